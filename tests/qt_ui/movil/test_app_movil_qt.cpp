// The pairing page offscreen with the real phone server: switching on, choosing the
// owner, the QR code read back by a real scanner (zbarimg), hiding it on leaving,
// unlinking every phone, and the activity log without repeats.
#include "almacen/database.h"
#include "apoyo.h"
#include "modales.h"
#include "movil/servidor_movil.h"
#include "movil/vinculacion.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/movil/app_movil_qt.h"
#include "servicios/seguridad_secretos.h"
#include "telefono.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

using app_movil_qt::DialogoElegirDueno;
using app_movil_qt::TabAppMovil;
using movil::json;
using namespace servidor_movil;

namespace {

int puerto_libre() {
    QTcpServer sonda;
    if (!sonda.listen(QHostAddress::AnyIPv4, 0)) qFatal("sin puertos libres");
    return sonda.serverPort();
}

// Clicks the owner's button (by the start of its label) or "Cancelar" in the chooser.
Respondedor::Paso elegir(const QString& inicio) {
    // The text is captured by copy because the step runs later, when the chooser opens and elegir
    // has already returned. An empty inicio presses "Cancelar"; a label that matches no button
    // fails the test.
    return [inicio](QWidget* m) {
        auto* d = qobject_cast<DialogoElegirDueno*>(m);
        QVERIFY(d);
        if (inicio.isEmpty()) return d->cancelar->click();
        for (QPushButton* b : d->botones)
            if (b->text().startsWith(inicio)) return b->click();
        QFAIL("no hay botón para ese dueño");
    };
}

void esperar(const Respondedor& r) { QTRY_VERIFY_WITH_TIMEOUT(r.terminado(), 5000); }

// What a phone's scanner reads from the code on screen.
QString escanear(const QLabel* qr, const QString& archivo) {
    // The helper returns a QString, so it cannot use QVERIFY, which expands to a bare return;
    // qFatal stops the whole run instead.
    if (!qr->pixmap().save(archivo)) qFatal("no se pudo guardar el código");
    QProcess z;
    // --raw leaves out the symbol type that zbarimg prints before the data and -q its closing
    // summary. With the final newline trimmed, the result can be compared directly with
    // texto_del_codigo().
    z.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), archivo});
    if (!z.waitForFinished(10000) || z.exitCode() != 0) qFatal("zbarimg no leyó el código");
    return QString::fromUtf8(z.readAllStandardOutput()).trimmed();
}

}  // namespace

// Each test builds its own server and page, but all of them share one database, so what a test
// changes there, such as the key renewed by desvincular_todos, is still in place for the tests
// after it.
class PruebaAppMovilQt : public QObject {
    Q_OBJECT

    BaseTemporal dir_;
    // Declared after dir_ so that it is destroyed first: the database closes before its temporary
    // folder is removed.
    std::unique_ptr<Database> db_;

private slots:
    void initTestCase() {
        // Set before the database is opened, so that the key file for secrets lies in the
        // temporary folder from the start. cleanupTestCase undoes both in reverse.
        secretos::fijar_archivo_clave(dir_.ruta(QStringLiteral("clave_secretos")));
        db_ = dir_.abrir();
        // The last argument makes Ana an administrator and leaves Beto without that role, which is
        // why her button in the chooser reads "Ana Pérez  ·  administrador".
        db_->crear_empleado(QStringLiteral("ana"), QStringLiteral("1234"), QStringLiteral("Ana Pérez"), true);
        db_->crear_empleado(QStringLiteral("beto"), QStringLiteral("1234"), QStringLiteral("Beto Ruiz"), false);
    }
    void cleanupTestCase() {
        db_.reset();
        secretos::fijar_archivo_clave(QString());
    }

    void apagado_y_puerto_ocupado() {
        // This socket holds its port until the test ends, so the phone server given the same
        // number cannot listen on it.
        QTcpServer otro;
        QVERIFY(otro.listen(QHostAddress::AnyIPv4, 0));
        ServidorMovil srv(*db_, otro.serverPort());
        srv.limites.ms_espera_del_anterior = 0;
        TabAppMovil p(*db_, srv);
        QCOMPARE(p.btn_codigo->text(), QStringLiteral("Encender y mostrar el código…"));
        QVERIFY(!p.btn_desvincular->isEnabled());
        // Message boxes are recorded here instead of waiting for an answer, so alternar_codigo()
        // returns and its notice can be read at once.
        messagebox::Silenciar s;
        p.alternar_codigo();
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro().at(0).titulo, QStringLiteral("No se pudo encender"));
        // Only the fixed part is compared, since the detail after it comes from the system.
        QVERIFY(s.registro().at(0).texto.startsWith(
            QStringLiteral("No se pudo abrir la conexión con los teléfonos. Lo más probable es que el sistema ya esté "
                           "abierto en otra ventana.\n\nDetalle: ")));
        QVERIFY(!p.codigo_visible());
        QVERIFY(!srv.encendido());
    }

    void cancelar_no_muestra_codigo() {
        // Port 0 lets the system pick a free port; srv.puerto() gives the real one. The server is
        // switched on before the page is built, so the button offers linking and not switching on.
        ServidorMovil srv(*db_, 0);
        srv.encender();
        TabAppMovil p(*db_, srv);
        p.show();
        QCOMPARE(p.btn_codigo->text(), QStringLiteral("Vincular un teléfono…"));
        QVERIFY(p.estado->text().startsWith(QStringLiteral("Escuchando en ")));
        // The answer has to be ready before the click, because the chooser is modal and waits for
        // it.
        Respondedor r({elegir(QString())});
        p.btn_codigo->click();
        esperar(r);
        QVERIFY(!p.codigo_visible());
        QVERIFY(!p.dueno);
        QCOMPARE(p.btn_codigo->text(), QStringLiteral("Vincular un teléfono…"));
    }

    void codigo_que_escanea_un_telefono() {
        ServidorMovil srv(*db_, 0);
        TabAppMovil p(*db_, srv);
        p.resize(1200, 980);
        p.show();
        // Off at first: the first button switches the server on, then asks whose phone it is.
        Respondedor r({elegir(QStringLiteral("Beto Ruiz"))});
        p.btn_codigo->click();
        esperar(r);
        QVERIFY(srv.encendido());
        QVERIFY(p.codigo_visible());
        QCOMPARE(p.btn_codigo->text(), QStringLiteral("Ocultar el código"));
        QVERIFY(p.estado->text().startsWith(QStringLiteral("Abre Dorvena Móvil en el teléfono de Beto Ruiz y escanea")));
        QTest::qWait(50);  // the layout settles before the picture
        p.grab().save(QStringLiteral("/tmp/movil_pagina_codigo.png"));

        const QString leido = escanear(p.qr, dir_.ruta(QStringLiteral("qr.png")));
        QCOMPARE(leido, p.texto_del_codigo());
        const json carga = json::parse(leido.toStdString());
        QCOMPARE(carga["app"], "dorvena-movil");
        QCOMPARE(carga["puerto"], srv.puerto());
        // A database with no business name set gives this default.
        QCOMPARE(carga["negocio"], "Mi Pastelería");
        QCOMPARE(carga["dueno"], "Beto Ruiz");
        QCOMPARE(carga["usuario"], "beto");
        const QString clave = QString::fromStdString(carga["clave"]);
        // The scanned key must be the stored one, because the request below is accepted on the
        // strength of it.
        QCOMPARE(clave, clave_de_vinculacion(*db_));
        QVERIFY(!p.estado->text().contains(clave));  // the key shows only inside the code

        // The phone that scanned it is paired: it gets its snapshot.
        const auto r200 = telefono::crudo(srv.puerto(), telefono::post(RUTA_FOTO, telefono::sobre(json::object(), clave)));
        QCOMPARE(r200.estado, 200);

        // Another owner: the same address, port and key.
        p.btn_codigo->click();
        QVERIFY(!p.codigo_visible());
        // The longer prefix also checks that the chooser shows the role beside the name.
        Respondedor r2({elegir(QStringLiteral("Ana Pérez  ·  administrador"))});
        p.btn_codigo->click();
        esperar(r2);
        json otra = json::parse(p.texto_del_codigo().toStdString());
        QCOMPARE(otra["dueno"], "Ana Pérez");
        QCOMPARE(otra["usuario"], "ana");
        // With the two owner fields gone, everything left in both payloads must match, so changing
        // owner renews neither the key nor the address.
        otra.erase("dueno"), otra.erase("usuario");
        json primera = carga;
        primera.erase("dueno"), primera.erase("usuario");
        QCOMPARE(otra, primera);

        // Leaving the page hides the code; coming back shows the page without it.
        p.hide();
        QVERIFY(!p.codigo_visible());
        p.show();
        p.refrescar();
        QVERIFY(!p.codigo_visible());
        QCOMPARE(p.btn_codigo->text(), QStringLiteral("Vincular un teléfono…"));
        QTest::qWait(50);
        p.grab().save(QStringLiteral("/tmp/movil_pagina_escuchando.png"));
    }

    void desvincular_todos() {
        ServidorMovil srv(*db_, 0);
        srv.encender();
        // Read before unlinking, since afterwards the database holds only the new key and the
        // refusal below needs the old one.
        const QString vieja = clave_de_vinculacion(*db_);
        TabAppMovil p(*db_, srv);
        p.show();
        p.refrescar();
        // Two boxes come one after the other: the confirmation, answered "Sí", and then the
        // notice, closed with "Aceptar". The notice is therefore entry 1 of vistos.
        Respondedor r({[](QWidget* m) { pulsar(m, QStringLiteral("Sí")); }, [](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }});
        p.btn_desvincular->click();
        esperar(r);
        QCOMPARE(r.vistos.at(1), QStringLiteral("Listo: Clave nueva. Vuelve a vincular cada teléfono con su código."));
        QVERIFY(p.bitacora->toPlainText().endsWith(QStringLiteral("  Se desvincularon todos los teléfonos: clave nueva.")));
        QVERIFY(clave_de_vinculacion(*db_) != vieja);
        // The same server, never restarted, must refuse the old key with 403, so the change has to
        // reach a running server.
        const auto r403 = telefono::crudo(srv.puerto(), telefono::post(RUTA_FOTO, telefono::sobre(json::object(), vieja)));
        QCOMPARE(r403.estado, 403);
    }

    void bitacora_sin_repetidos() {
        ServidorMovil srv(*db_, 0);
        srv.encender();
        TabAppMovil p(*db_, srv);
        p.show();
        p.refrescar();
        srv.anotar(QStringLiteral("<b>Caja 1</b> primera"));
        // Nothing calls refrescar() after the note, so the visible page has to pick it up by
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(p.bitacora->toPlainText().contains(QStringLiteral("primera")), 3000);
        p.hide();
        // Written while the page is hidden. Showing it, refreshing it and the periodic check could
        // each add entries again, so the wait below lasts longer than one interval before the
        // lines are counted.
        srv.anotar(QStringLiteral("segunda"));
        p.show();
        p.refrescar();
        QTest::qWait(app_movil_qt::MS_ENTRE_VIGILANCIAS + 300);
        const QStringList lineas = p.bitacora->toPlainText().split(QLatin1Char('\n'));
        // Exactly two lines: "primera" was already on the page before hiding and must not appear
        // again, and "segunda" must not be lost.
        QCOMPARE(lineas.size(), 2);
        QVERIFY(lineas[0].endsWith(QStringLiteral("  <b>Caja 1</b> primera")));  // as written, never markup
        QVERIFY(lineas[1].endsWith(QStringLiteral("  segunda")));
        srv.apagar();
        // One interval and a margin give the periodic check time to notice that the server is off
        // and stop its own timer.
        QTest::qWait(app_movil_qt::MS_ENTRE_VIGILANCIAS + 300);
        QVERIFY(!p.timer->isActive());
    }
};

QTEST_MAIN(PruebaAppMovilQt)
#include "test_app_movil_qt.moc"
