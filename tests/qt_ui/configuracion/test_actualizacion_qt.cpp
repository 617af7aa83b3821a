// The background update checker and the top-bar button, against a real catalogue site
// on 127.0.0.1: announced once per version, retried after a failure, a late answer
// dropped, and the main window's button shown without taking the focus.
#include "apoyo.h"
#include "modales.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"
#include "qt_ui/configuracion/actualizacion_qt.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#ifndef Q_MOC_RUN
#include <httplib.h>
#endif
#include <mutex>
#include <thread>

using namespace actualizacion_qt;

namespace {

// A catalogue site whose answer the test changes while it runs.
class Sitio {
public:
    // Binding on the constructing thread fixes the port before the listener thread starts, so
    // base() is right as soon as the constructor returns. The wait for is_running keeps a test
    // from asking, or the destructor from stopping, a server that is not up yet.
    Sitio() {
        srv_.Get(version::RUTA_CATALOGO.toStdString(), [this](const httplib::Request&, httplib::Response& r) {
            // The handler runs on a server thread while the test thread may be replacing the body,
            // so both sides take m_.
            std::lock_guard<std::mutex> l(m_);
            r.set_content(cuerpo_, "application/json");
        });
        puerto_ = srv_.bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return, which lets join end. The join has to happen here
    // because the thread uses srv_, and destroying a std::thread that is still joinable ends the
    // program.
    ~Sitio() {
        srv_.stop();
        hilo_.join();
    }
    // extra is raw JSON pasted after the closing quote of the version, so it must begin with a
    // comma: ', "descargaTamanoMB": 148' becomes one more key of the same entry. Nothing is
    // escaped.
    void publicar(const std::string& version, const std::string& extra = {}) {
        std::lock_guard<std::mutex> l(m_);
        cuerpo_ = R"({"sistemas": [{"id": "dorvena", "descargaVersion": ")" + version + "\"" + extra + "}]}";
    }
    // Replaces the whole body, for answers publicar cannot form, such as a catalogue without the
    // dorvena entry.
    void contestar(const std::string& cuerpo) {
        std::lock_guard<std::mutex> l(m_);
        cuerpo_ = cuerpo;
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(puerto_); }
    // The address is copied into the returned function, which keeps no reference to the Sitio and
    // can still be called after the site is destroyed. una_falla_se_reintenta depends on that.
    Consultar consulta() const {
        const QString url = version::URL_CATALOGO(base());
        return [url](const std::atomic<bool>& c) { return version::consultar_ultima_version(url, version::ID_SISTEMA, &c); };
    }

private:
    httplib::Server srv_;
    std::thread hilo_;
    std::mutex m_;
    std::string cuerpo_ = "{}";
    int puerto_ = 0;
};

// One check, waited for until its answer was handled.
void una_busqueda(BuscadorDeActualizaciones& b) {
    b.buscar();
    // A timeout here returns from this helper only; the calling test goes on to its next line.
    QTRY_COMPARE(consultas_en_curso(), 0);
    // A count of zero does not by itself show that the answer was delivered, so events still
    // queued for this thread are run before the caller reads its spy.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

}  // namespace

class PruebaActualizacion : public QObject {
    Q_OBJECT

private slots:
    // Fails the run if a check is still in progress once the limit passes.
    void cleanupTestCase() { QVERIFY(terminar_consultas(5000)); }

    void anuncia_cada_version_una_vez() {
        Sitio s;
        s.publicar("2.3.2", R"(, "descargaTamanoMB": 148)");
        // The installed version is passed in, so the comparison does not depend on the version the
        // program was built with.
        BuscadorDeActualizaciones b(nullptr, s.consulta(), QStringLiteral("2.3.1"));
        QSignalSpy nueva(&b, &BuscadorDeActualizaciones::nueva);
        una_busqueda(b);
        QCOMPARE(nueva.count(), 1);
        // First emission, first argument. The catalogue's descargaTamanoMB arrives under the name
        // peso_mb.
        const auto datos = nueva.at(0).at(0).value<nlohmann::json>();
        QCOMPARE(datos["version"].get<std::string>(), std::string("2.3.2"));
        QCOMPARE(datos["peso_mb"].get<int>(), 148);
        una_busqueda(b);
        QCOMPARE(nueva.count(), 1);  // the same version again: nothing
        s.publicar("2.4.0");
        una_busqueda(b);
        QCOMPARE(nueva.count(), 2);
        QVERIFY(!b.timer_reintento->isActive());
    }

    // These are answers that arrive well but bring nothing newer than 2.3.1. An empty version
    // belongs here and not among the failures.
    void nada_que_anunciar_data() {
        QTest::addColumn<QString>("publicada");
        QTest::newRow("la instalada") << "2.3.1";
        QTest::newRow("anterior") << "2.3.0";
        QTest::newRow("vacia") << "";
    }
    void nada_que_anunciar() {
        QFETCH(QString, publicada);
        Sitio s;
        s.publicar(publicada.toStdString());
        BuscadorDeActualizaciones b(nullptr, s.consulta(), QStringLiteral("2.3.1"));
        QSignalSpy nueva(&b, &BuscadorDeActualizaciones::nueva);
        // Started by hand with a delay far longer than the test, so if it is found stopped, the
        // check stopped it and it did not simply run out.
        b.timer_reintento->start(100000);
        una_busqueda(b);
        QCOMPARE(nueva.count(), 0);
        QVERIFY(!b.timer_reintento->isActive());  // a success stops the retry
    }

    // Two kinds of failure must end the same way: no server at all, and a valid catalogue that
    // lacks this system's id.
    void una_falla_se_reintenta_data() {
        QTest::addColumn<bool>("con_sitio");
        QTest::newRow("sin red") << false;
        QTest::newRow("el catalogo no lo publica") << true;
    }
    void una_falla_se_reintenta() {
        QFETCH(bool, con_sitio);
        auto s = std::make_unique<Sitio>();
        s->contestar(R"({"sistemas": [{"id": "otro"}]})");
        Consultar consulta = s->consulta();
        if (!con_sitio) s.reset();  // nothing listens there any more
        BuscadorDeActualizaciones b(nullptr, consulta);
        QSignalSpy nueva(&b, &BuscadorDeActualizaciones::nueva);
        // Both delays outlast the test, so the explicit search below is the only one that runs.
        b.iniciar(100000, 200000);
        una_busqueda(b);
        QCOMPARE(nueva.count(), 0);
        QVERIFY(b.timer_reintento->isActive());
        QCOMPARE(b.timer_reintento->interval(), REINTENTO_MS);
        QVERIFY(b.timer_regular->isActive());  // the regular period goes on whatever the outcome
        QCOMPARE(b.timer_regular->interval(), 200000);
        b.detener();
        QVERIFY(!b.timer_reintento->isActive() && !b.timer_regular->isActive() && !b.timer_primera->isActive());
    }

    // The query ignores its cancel flag and blocks until soltar is set. The answer therefore does
    // arrive after detener, and it is the checker that has to discard it.
    void una_respuesta_tardia_se_descarta() {
        std::atomic<bool> soltar{false};
        BuscadorDeActualizaciones b(nullptr, [&soltar](const std::atomic<bool>&) {
            while (!soltar) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return version::Consulta{true, nlohmann::json{{"version", "9.0.0"}, {"url", "https://x.test"}, {"peso_mb", nullptr}}};
        });
        QSignalSpy nueva(&b, &BuscadorDeActualizaciones::nueva);
        b.buscar();
        b.detener();
        soltar = true;
        QTRY_COMPARE(consultas_en_curso(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(nueva.count(), 0);
        // Only the latest of two overlapping checks counts.
        soltar = false;
        // Searching works again after detener. The count going from 0 to 1 also shows that the
        // dropped answer did not mark 9.0.0 as already announced.
        b.buscar();
        b.buscar();
        soltar = true;
        // Besides settling the count, this keeps soltar alive until the workers that read it by
        // reference have finished.
        QTRY_COMPARE(consultas_en_curso(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(nueva.count(), 1);
    }

    void el_boton_anuncia_y_abre_la_pagina() {
        QList<QUrl> abiertas;
        // The injected opener records addresses instead of starting a browser. The click must open
        // the page given here, not the "url" value passed to mostrar.
        BotonActualizacion boton(nullptr, [&](const QUrl& u) { abiertas << u; }, QStringLiteral("https://x.test/sistema/dorvena"));
        QVERIFY(boton.isHidden());
        QCOMPARE(boton.text(), QStringLiteral("Nueva Actualización Disponible"));
        QCOMPARE(boton.objectName(), QStringLiteral("actualizacion"));
        QCOMPARE(boton.focusPolicy(), Qt::NoFocus);
        boton.mostrar(nlohmann::json{{"version", "2.3.2"}, {"url", "u"}, {"peso_mb", 148}});
        QVERIFY(!boton.isHidden());
        QCOMPARE(boton.toolTip(), QStringLiteral("Ya salió la versión 2.3.2 (148 MB). Tienes la 2.3.1.\nClic para ir a la "
                                                 "página del sistema y ver lo que trae."));
        // With a null size the tooltip drops the whole parenthesis, not just the number.
        boton.mostrar(nlohmann::json{{"version", "2.4.0"}, {"url", "u"}, {"peso_mb", nullptr}});
        QCOMPARE(boton.toolTip(), QStringLiteral("Ya salió la versión 2.4.0. Tienes la 2.3.1.\nClic para ir a la página "
                                                 "del sistema y ver lo que trae."));
        boton.click();
        QCOMPARE(abiertas, QList<QUrl>{QUrl(QStringLiteral("https://x.test/sistema/dorvena"))});
    }

    // The real window: the site comes from the settings, the button shows in the top bar
    // and a click leaves the keyboard focus where it was.
    void la_ventana_muestra_el_boton_sin_quitar_el_foco() {
        Sitio s;
        s.publicar("3.0.0", R"(, "descargaTamanoMB": 150)");
        BaseTemporal base;
        auto db = base.abrir();
        // The window learns the server's address through this setting, and both its checker and
        // the page its button opens are expected to use it.
        db->set_config(clave_config::SITIO_FABRICANTE, s.base());
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López"), true);
        const Empleado ana = db->listar_empleados().front();
        app_qt::VentanaPrincipal w(*db, ana);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.btn_actualizacion && w.btn_actualizacion->isHidden());
        auto* b = dynamic_cast<BuscadorDeActualizaciones*>(w.buscador_actualizaciones.get());
        QVERIFY(b);
        b->buscar();
        QTRY_VERIFY(!w.btn_actualizacion->isHidden());
        QVERIFY(w.btn_actualizacion->toolTip().startsWith(QStringLiteral("Ya salió la versión 3.0.0 (150 MB).")));
        QWidget* con_foco = QApplication::focusWidget();
        QList<QUrl> abiertas;
        reporte_salida_abridor(abiertas);
        // A simulated mouse click, unlike click(), goes through the press handling that could move
        // the focus.
        QTest::mouseClick(w.btn_actualizacion, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), con_foco);
        QCOMPARE(abiertas, QList<QUrl>{QUrl(s.base() + QStringLiteral("/sistema/dorvena"))});
        w.detener_todo();
        restaurar_abridor();
    }

private:
    static void reporte_salida_abridor(QList<QUrl>& abiertas);
    static void restaurar_abridor();
};

#include "qt_ui/reportes/reporte_salida_qt.h"
// The opener keeps a reference to the list, so restaurar_abridor must run before the list goes out
// of scope.
void PruebaActualizacion::reporte_salida_abridor(QList<QUrl>& abiertas) {
    reporte_salida::fijar_abridor_url([&abiertas](const QUrl& u) {
        abiertas << u;
        return true;
    });
}
void PruebaActualizacion::restaurar_abridor() { reporte_salida::fijar_abridor_url({}); }

// The moc output is included at the end because the Q_OBJECT class is declared in a .cpp, not in a
// header.
QTEST_MAIN(PruebaActualizacion)
#include "test_actualizacion_qt.moc"
