// The "Ver" dialogs: the paged cards wrap both ways, the version dialog asks a real
// catalogue site on 127.0.0.1 off the interface thread, and the contact dialog copies
// the address even where no mail program answers.
#include "apoyo.h"
#include "galeria.h"
#include "modales.h"
#include "base/rutas.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"
#include "qt_ui/configuracion/actualizacion_qt.h"
#include "qt_ui/configuracion/ver_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#ifndef Q_MOC_RUN
#include <httplib.h>
#endif
#include <thread>

using namespace ver_qt;

namespace {

// A small HTTP server that answers the catalogue path with a fixed body for as long as the object
// lives. By the time the constructor returns, the port is known and the server is accepting
// requests; the destructor ends both the server and its thread.
class Sitio {
public:
    // The handler keeps its own copy of the body, because the parameter is gone once the
    // constructor ends while requests arrive later.
    explicit Sitio(std::string cuerpo) {
        srv_.Get(version::RUTA_CATALOGO.toStdString(),
                 [cuerpo](const httplib::Request&, httplib::Response& r) { r.set_content(cuerpo, "application/json"); });
        // The system picks a free port, so test runs do not collide. Binding here, before the
        // thread starts, makes puerto_ ready for base().
        puerto_ = srv_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until the server is stopped, so it runs on its own thread. The
        // constructor then waits for is_running(), so that nobody asks, or stops the server,
        // before it is listening.
        hilo_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Sitio() {
        // The order matters: stop() makes the listening call return, and only then can join()
        // finish. Destroying a std::thread that is still joinable would end the program.
        srv_.stop();
        hilo_.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(puerto_); }

private:
    httplib::Server srv_;
    std::thread hilo_;
    int puerto_ = 0;
};

// Gives the widget the size its contents ask for before taking the picture, since these dialogs
// are never shown by the tests.
QImage foto(QWidget* w, const QString& nombre) {
    w->adjustSize();
    return galeria::foto(w, nombre);
}

}  // namespace

// Every link the dialogs open goes through a replaceable opener. The fixture installs one that
// records the address in abiertas and opens nothing, so the tests can check exactly what would
// have been opened. The list, the opener and the base folder are set again for each test.
class PruebaVer : public PruebaConBase {
    Q_OBJECT

    QList<QUrl> abiertas;
    void preparar() override {
        rutas::fijar_base_dir(base->dir().path());
        abiertas.clear();
        fijar_abridor([this](const QUrl& u) {
            abiertas << u;
            // True tells the dialog that something took the link; the contact test swaps in an
            // opener that answers false.
            return true;
        });
    }
    void terminar() override {
        // The installed opener captures this, so it must not stay in place after the fixture is
        // done.
        fijar_abridor({});
        rutas::fijar_base_dir(QString());
    }

private slots:
    // A version dialog can be closed while its question to the site is still under way, as in the
    // menu test, so pending questions have to end before the program does.
    void cleanupTestCase() { QVERIFY(actualizacion_qt::terminar_consultas(5000)); }

    // Every employee's window has the menu "Ver" with its six entries; each opens its dialog.
    void el_menu_ver_de_un_cajero() {
        db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave2"), QStringLiteral("Beto Ruiz"), false);
        // Relies on the new employee being first in the list.
        const Empleado beto = db->listar_empleados().front();
        app_qt::VentanaPrincipal w(*db, beto, false);
        QMenuBar* barra = w.findChild<QMenuBar*>();
        QVERIFY(barra);
        QMenu* ver = nullptr;
        QStringList menus;
        for (QAction* a : barra->actions()) {
            menus << a->text();
            if (a->text() == QLatin1String("&Ver")) ver = a->menu();
        }
        // The complete bar of a cashier: "&Ver" and nothing else, so a configuration menu would
        // fail here.
        QCOMPARE(menus, QStringList{QStringLiteral("&Ver")});
        QVERIFY(ver);
        QStringList entradas;
        QAction* version = nullptr;
        QAction* consejos = nullptr;
        for (QAction* a : ver->actions()) {
            entradas << (a->isSeparator() ? QStringLiteral("—") : a->text());
            if (a->text() == QStringLiteral("Versión")) version = a;
            if (a->text() == QLatin1String("Consejos")) consejos = a;
        }
        QCOMPARE(entradas, (QStringList{QStringLiteral("Nosotros"), QStringLiteral("Lineamientos"),
                                        QStringLiteral("Consejos"), QStringLiteral("Compatibilidad con el sistema"),
                                        QStringLiteral("Contacto"), QStringLiteral("—"), QStringLiteral("Versión")}));
        // The answers are used in order, so they must match the triggers below: the tips first,
        // then the version.
        Respondedor r({con<DialogoPaginado>([](DialogoPaginado* d) {
                           QCOMPARE(d->windowTitle(), QStringLiteral("Consejos del sistema"));
                           d->reject();
                       }),
                       con<DialogoVersion>([](DialogoVersion* d) { d->reject(); })});
        // Checked before either action is triggered, because a renamed entry would leave its
        // pointer null.
        QVERIFY(consejos && version);
        consejos->trigger();
        version->trigger();
        QVERIFY(r.terminado());
    }

    void las_tarjetas_dan_la_vuelta() {
        auto consejos = abrir_consejos(nullptr, *db);
        QCOMPARE(consejos->windowTitle(), QStringLiteral("Consejos del sistema"));
        QCOMPARE(consejos->btn_siguiente->text(), QStringLiteral("Siguiente consejo ▶"));
        foto(consejos.get(), QStringLiteral("consejos"));
        QCOMPARE(consejos->actual, 0);
        consejos->btn_anterior->click();
        // Going back from the first card lands on the last: with 35 tips the positions run from 0
        // to 34. One step forward then returns to 0.
        QCOMPARE(consejos->actual, 34);  // tip 35
        consejos->btn_siguiente->click();
        QCOMPARE(consejos->actual, 0);
        QVERIFY(!consejos->imagen->pixmap().isNull());
        auto lineamientos = abrir_lineamientos(nullptr, *db);
        QCOMPARE(lineamientos->btn_siguiente->text(), QStringLiteral("Siguiente ▶"));
        // There are six guidelines, so six steps forward pass through 1, 2, 3, 4 and 5 and end at
        // 0 again. One step back from there gives 5.
        for (int i = 0; i < 6; ++i) lineamientos->siguiente();
        QCOMPARE(lineamientos->actual, 0);
        lineamientos->anterior();
        foto(lineamientos.get(), QStringLiteral("lineamiento_6"));
        QCOMPARE(lineamientos->actual, 5);
    }

    void nosotros_y_compatibilidad_sin_acciones() {
        auto n = abrir_nosotros(nullptr, *db);
        foto(n.get(), QStringLiteral("nosotros"));
        auto c = abrir_compatibilidad(nullptr, *db);
        foto(c.get(), QStringLiteral("compatibilidad"));
        // No action buttons: only "Cerrar" is offered.
        QStringList textos;
        // isVisibleTo tells whether a button would be seen if the dialog were shown, so hidden
        // buttons are left out even though the dialog is not open.
        for (QPushButton* b : c->findChildren<QPushButton*>())
            if (b->isVisibleTo(c.get())) textos << b->text();
        QVERIFY2(!textos.join(u' ').contains(QStringLiteral("PDF")), qPrintable(textos.join(u'|')));
        const contenido_ver::Diagnostico d = diagnostico_equipo(1920, 1080, 100);
        QCOMPARE(d.partes.size(), size_t(4));
        // The fourth part gets 25 points for a screen of 1920 by 1080 with the last argument at
        // 100.
        QCOMPARE(d.partes.at(3).puntos, 25);
    }

    void version_sin_red() {
        int puerto = 0;
        {
            // Starts a site only to learn a free port. It is destroyed at the end of the block, so
            // nothing listens there any more and the connection is refused at once.
            Sitio s("{}");
            puerto = QUrl(s.base()).port();
        }
        db->set_config(clave_config::SITIO_FABRICANTE, QStringLiteral("http://127.0.0.1:%1").arg(puerto));
        DialogoVersion d(nullptr, *db);
        // The question starts in the constructor, but its answer needs the event loop, which has
        // not run yet; the searching text is therefore still there to be read.
        QCOMPARE(d.estado->text(), QStringLiteral("Buscando actualizaciones…"));
        // isHidden() and not isVisible(): the dialog itself is never shown, so isVisible() would
        // be false for every button whatever its state.
        QVERIFY(d.btn_buscar->isHidden() && d.btn_descargar->isHidden());
        // Keeps the event loop running until the answer from the other thread arrives or the wait
        // runs out.
        QTRY_COMPARE(d.estado->text(), QStringLiteral("No se pudo conectar. Revisa tu conexión a internet."));
        QVERIFY(!d.btn_buscar->isHidden());
        QVERIFY(d.btn_descargar->isHidden());
    }

    void version_nueva_y_su_descarga_data() {
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("abre");  // "" : no download button; "$" the site's downloads page
        QTest::newRow("nueva con tamano")
            << R"({"sistemas": [{"id": "dorvena", "descargaVersion": "2.4.0", "descargaTamanoMB": 150, "descargaUrl": "https://x.test/dorvena-2.4.0.exe"}]})"
            << "Hay una versión nueva en la página: 2.4.0  (150 MB)" << "https://x.test/dorvena-2.4.0.exe";
        QTest::newRow("nueva sin url") << R"({"sistemas": [{"id": "dorvena", "descargaVersion": "2.4.0"}]})"
                                       << "Hay una versión nueva en la página: 2.4.0" << "$";
        QTest::newRow("url que no es web")
            << R"({"sistemas": [{"id": "dorvena", "descargaVersion": "2.4.0", "descargaUrl": "file:///C:/x.exe"}]})"
            << "Hay una versión nueva en la página: 2.4.0" << "$";
        QTest::newRow("la instalada") << R"({"sistemas": [{"id": "dorvena", "descargaVersion": "2.3.1"}]})"
                                      << "Tu sistema está actualizado." << "";
    }
    void version_nueva_y_su_descarga() {
        QFETCH(QString, cuerpo);
        QFETCH(QString, estado);
        QFETCH(QString, abre);
        // Declared before the dialog, so the site is still answering for as long as the dialog
        // exists.
        Sitio s(cuerpo.toStdString());
        db->set_config(clave_config::SITIO_FABRICANTE, s.base());
        DialogoVersion d(nullptr, *db);
        // The search button stays hidden while the question is under way, so its return marks the
        // moment when the result can be read.
        QTRY_VERIFY(!d.btn_buscar->isHidden());
        QCOMPARE(d.estado->text(), estado);
        QCOMPARE(d.btn_descargar->isHidden(), abre.isEmpty());
        if (abre.isEmpty()) return;
        foto(&d, QStringLiteral("version"));
        d.btn_descargar->click();
        // "$" is only turned into the downloads page here, because the site's port is not known
        // when the rows are written. The list must hold exactly this one address.
        QCOMPARE(abiertas, QList<QUrl>{QUrl(abre == QLatin1String("$") ? version::PAGINA_DESCARGAS(s.base()) : abre)});
    }

    void contacto_copia_el_correo() {
        db->set_config(clave_config::CORREO_FABRICANTE, QStringLiteral("ventas@fabricante.test"));
        DialogoContacto d(nullptr, *db);
        foto(&d, QStringLiteral("contacto"));
        QVERIFY(!d.video);
        // Without the animation the web site button comes first, right under the header.
        auto* cuerpo = qobject_cast<QVBoxLayout*>(d.layout()->itemAt(1)->layout());
        QVERIFY(cuerpo);
        QCOMPARE(cuerpo->itemAt(0)->widget(), d.btn_sitio);
        QCOMPARE(d.btn_correo->text(), QStringLiteral("✉  ventas@fabricante.test"));
        // Nobody answers the mail link here: the address is copied all the same.
        fijar_abridor([this](const QUrl& u) {
            // Still records the address but reports that no program took it, which is the case
            // this test is about.
            abiertas << u;
            return false;
        });
        d.btn_correo->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ventas@fabricante.test"));
        QCOMPARE(d.aviso_correo->text(), QStringLiteral("Dirección copiada al portapapeles"));
        // The mail link is tried exactly once, even though the address is copied as well.
        QCOMPARE(abiertas, QList<QUrl>{QUrl(QStringLiteral("mailto:ventas@fabricante.test"))});
        d.btn_sitio->click();
        QCOMPARE(abiertas.last(), QUrl(version::sitio_de(*db)));
    }
};

QTEST_MAIN(PruebaVer)
#include "test_ver_qt.moc"
