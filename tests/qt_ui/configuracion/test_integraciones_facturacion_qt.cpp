// The invoicing account's settings dialog: what it opens on, what it refuses, the
// record it stores (password enciphered, never in the clear), and its credentials
// test against a real HTTP server that plays Facturama. With DORVENA_GALERIA set to a
// folder, the dialog is also saved there as PNG.
#include "qt_ui/configuracion/integraciones_facturacion_qt.h"
#include "apoyo.h"
#include "facturama_falso.h"
#include "modales.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "servicios/cfdi.h"
#include "servicios/seguridad_secretos.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using integraciones::DialogoFacturacion;

namespace {

const QString USUARIO = QStringLiteral("pasteleria@ejemplo.mx");
// The Ñ checks that text outside ASCII survives enciphering and sending. The colon matters because
// HTTP Basic joins user and password with one, and only the first colon separates them.
const QString CLAVE = QStringLiteral("clave-Ñ:secreta");

// Call it only once something has been saved: parsing an empty setting throws. The ordered type
// keeps the keys as they were written, which the order check depends on.
nlohmann::ordered_json guardado(Database& db) {
    return nlohmann::ordered_json::parse(db.get_config(clave_config::CONFIG_FACTURACION).toStdString());
}

// Gathers the text of the labels at any depth below the widget. Callers look for a text with
// contains(), so the order of the list does not matter.
QStringList textos(QWidget& w) {
    QStringList t;
    for (QLabel* l : w.findChildren<QLabel*>()) t << l->text();
    return t;
}

}  // namespace

// The tests drive the dialog through its public fields and buttons, then look at what reached the
// database, the fake server or the message boxes. Those three are checked together on refusals,
// because a refusal must leave no trace in any of them.
class TestIntegracionesFacturacion : public PruebaConBase {
    Q_OBJECT

    QString archivo_clave_;

protected:
    void preparar() override { archivo_clave_ = secretos_en_la_carpeta(); }
    // The opener is shared by the whole process, and the one set in
    // el_boton_abre_el_sitio_de_pruebas captures a local list by reference. It has to be dropped
    // before that list can be used after its end.
    void terminar() override { reporte_salida::fijar_abridor_url({}); }

private slots:
    void abre_en_sandbox_cuando_no_hay_nada() {
        DialogoFacturacion d(nullptr, *db);
        QCOMPARE(d.windowTitle(), QStringLiteral("Facturación (CFDI)"));
        QCOMPARE(d.findChild<QLabel*>(QStringLiteral("encabezado"))->text(), QStringLiteral("🧾  Facturación (CFDI)"));
        QVERIFY(d.isModal());
        QCOMPARE(d.minimumWidth(), 620);
        QVERIFY(d.usuario->text().isEmpty());
        QVERIFY(d.contrasena->text().isEmpty());
        QCOMPARE(d.contrasena->echoMode(), QLineEdit::Password);
        // Sandbox is the starting state when nothing is stored, so no real invoice can be stamped
        // until someone unticks it and saves.
        QVERIFY(d.sandbox->isChecked());
        QCOMPARE(d.sandbox->text(), QStringLiteral("Modo sandbox (pruebas, no timbra facturas reales)"));
        QStringList botones;
        for (QPushButton* b : {d.boton_probar, d.boton_guardar, d.boton_cancelar}) botones << b->text();
        QCOMPARE(botones, (QStringList{"Probar conexión", "Guardar", "Cancelar"}));
        QCOMPARE(d.boton_sitio->text(), QStringLiteral("Abrir dev.facturama.mx"));
        const QStringList t = textos(d);
        // The texts are UTF-8 literals, hence fromUtf8. The literal is also the failure message,
        // so a failed run names the text that is not there.
        for (const char* esperado :
             {"Usuario (correo de Facturama) *", "Contraseña *",
              "El correo con el que te registraste en Facturama, NO tu correo personal.",
              "Credenciales de tu cuenta en Facturama, el PAC que timbra las facturas. Si todavía no tienes cuenta, crea "
              "una gratis en modo sandbox (pruebas): no cuesta nada y no timbra facturas reales.",
              "Nadie debería estrenar la facturación con un CFDI de verdad: deja el sandbox encendido hasta que hayas "
              "timbrado una de prueba y la hayas revisado."})
            QVERIFY2(t.contains(QString::fromUtf8(esperado)), esperado);
        const QString carpeta = qEnvironmentVariable("DORVENA_GALERIA");
        if (!carpeta.isEmpty()) {
            d.show();
            // Lets the layout settle before the window is grabbed.
            QCoreApplication::processEvents();
            d.grab().save(carpeta + QStringLiteral("/configuracion_facturacion.png"));
        }
    }

    void abre_con_lo_guardado_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("sandbox");
        // "CIFRADA" is only a marker. The test swaps it for a record enciphered during the run,
        // because the cipher text is not a constant that could be written in a table.
        QTest::newRow("cifrada, producción") << "CIFRADA" << CLAVE << false;
        // An older plain-text password is shown as it is (and saved enciphered next time).
        QTest::newRow("en claro, sin sandbox") << R"({"usuario":"pasteleria@ejemplo.mx","contrasena":"vieja"})"
                                               << "vieja" << true;
        // Broken JSON must not stop the dialog from opening: the fields stay blank and sandbox
        // stays ticked, as with nothing stored.
        QTest::newRow("ilegible") << "{usuario" << "" << true;
    }
    void abre_con_lo_guardado() {
        QFETCH(QString, guardado);
        QFETCH(QString, clave);
        QFETCH(bool, sandbox);
        if (guardado == QLatin1String("CIFRADA"))
            guardado = QStringLiteral(R"({"usuario":"pasteleria@ejemplo.mx","contrasena":"%1","sandbox":false})")
                           .arg(cifrar_texto(CLAVE));
        db->set_config(clave_config::CONFIG_FACTURACION, guardado);
        DialogoFacturacion d(nullptr, *db);
        // An empty expected password occurs only in the unreadable row, where the user must be
        // blank too.
        QCOMPARE(d.usuario->text(), clave.isEmpty() ? QString() : USUARIO);
        QCOMPARE(d.contrasena->text(), clave);
        QCOMPARE(d.sandbox->isChecked(), sandbox);
        // Only the plain-text row goes on to save; the other rows end here.
        if (clave != QLatin1String("vieja")) return;
        d.boton_guardar->click();
        QVERIFY(d.guardado);
        const QString en_disco = QString::fromStdString(nlohmann::json::parse(
            db->get_config(clave_config::CONFIG_FACTURACION).toStdString())["contrasena"].get<std::string>());
        // Two checks are needed: the first shows the old password is no longer stored as it was,
        // the second that what replaced it deciphers to the same password.
        QVERIFY(en_disco != QStringLiteral("vieja"));
        QCOMPARE(descifrar_texto(en_disco), QStringLiteral("vieja"));
    }

    void guarda_el_registro_en_orden_con_la_contrasena_cifrada() {
        DialogoFacturacion d(nullptr, *db);
        // The blanks around the user must be trimmed on saving, so the record holds plain USUARIO,
        // while the blank before the password must be kept.
        d.usuario->setText(QStringLiteral("  ") + USUARIO + QStringLiteral(" "));
        d.contrasena->setText(QStringLiteral(" ") + CLAVE);  // blanks belong to the password
        d.sandbox->setChecked(false);
        d.show();
        d.boton_guardar->click();
        QVERIFY(d.guardado);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const nlohmann::ordered_json r = guardado(*db);
        QStringList claves;
        for (const auto& [k, v] : r.items()) claves << QString::fromStdString(k);
        // This holds only because the record is read as ordered_json. The ordinary json type sorts
        // its keys and would give contrasena, sandbox, usuario whatever the dialog wrote.
        QCOMPARE(claves, (QStringList{"usuario", "contrasena", "sandbox"}));
        QCOMPARE(QString::fromStdString(r["usuario"].get<std::string>()), USUARIO);
        QCOMPARE(r["sandbox"].get<bool>(), false);
        // Looks for the ASCII tail of the password, so the search does not depend on how the Ñ
        // might be written in the JSON text.
        QVERIFY(!db->get_config(clave_config::CONFIG_FACTURACION).contains(QStringLiteral("secreta")));
        QCOMPARE(descifrar_texto(QString::fromStdString(r["contrasena"].get<std::string>())), QStringLiteral(" ") + CLAVE);

        // What the invoice dialog reads back to stamp with.
        const cfdi::CuentaLeida c = cfdi::leer_config_facturacion(*db);
        QCOMPARE(c.estado, cfdi::CuentaLeida::Estado::lista);
        // The account read here already carries the deciphered password, leading blank included.
        QCOMPARE(c.config.contrasena, QStringLiteral(" ") + CLAVE);
        QCOMPARE(c.config.sandbox, false);
    }

    void faltan_datos_no_guarda_ni_prueba_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("probar");
        QTest::newRow("sin contraseña, guardar") << USUARIO << QString() << false;
        // Three blanks count as no user at all, so the check has to look at the trimmed text.
        QTest::newRow("usuario en blanco, guardar") << QStringLiteral("   ") << CLAVE << false;
        QTest::newRow("sin contraseña, probar") << USUARIO << QString() << true;
    }
    void faltan_datos_no_guarda_ni_prueba() {
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(bool, probar);
        // The fake server is up even though no request is expected: an empty list of requests at
        // the end is what proves the dialog stopped before calling out.
        FacturamaFalso pac;
        DialogoFacturacion d(nullptr, *db);
        d.usuario->setText(usuario);
        d.contrasena->setText(clave);
        // It must exist before the click, because it collects the messages the dialog puts up.
        // Each entry in vistos reads "title: text".
        Modales m;
        (probar ? d.boton_probar : d.boton_guardar)->click();
        // Saving and testing share one check and one message, so the same expectation serves all
        // three rows.
        QCOMPARE(m.vistos, QStringList{"Faltan datos: El usuario y la contraseña de Facturama son obligatorios."});
        QVERIFY(!d.guardado);
        QVERIFY(db->get_config(clave_config::CONFIG_FACTURACION).isEmpty());
        QVERIFY(pac.peticiones().empty());
    }

    void si_no_se_puede_cifrar_no_guarda_nada() {
        // The key's folder cannot be made: a plain file stands where it should be.
        QVERIFY(secretos_sin_proteccion());
        DialogoFacturacion d(nullptr, *db);
        d.usuario->setText(USUARIO);
        d.contrasena->setText(CLAVE);
        d.show();
        Modales m;
        d.boton_guardar->click();
        QCOMPARE(m.titulos(), QStringList{"No se pudo guardar"});
        // The error text must not carry the password it failed to protect.
        QVERIFY(!m.ultimo_texto().contains(CLAVE));
        QVERIFY(!d.guardado);
        QVERIFY(db->get_config(clave_config::CONFIG_FACTURACION).isEmpty());
        // The typed password stays in its field, so the user can try again without entering it
        // twice.
        QCOMPARE(d.contrasena->text(), CLAVE);
    }

    // The test goes where the sandbox box says, with exactly what was typed, and saves nothing.
    void prueba_las_credenciales_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("sandbox");
        QTest::addColumn<QString>("visto");
        // The two good rows expect the same message; what tells them apart is the path the server
        // sees.
        QTest::newRow("buena en sandbox") << CLAVE << true << "Conexión correcta: Facturama aceptó las credenciales.";
        QTest::newRow("buena en producción") << CLAVE << false << "Conexión correcta: Facturama aceptó las credenciales.";
        QTest::newRow("mala en sandbox") << QStringLiteral("otra") << true
                                         << "No se pudo conectar: Usuario o contraseña incorrectos.";
    }
    void prueba_las_credenciales() {
        QFETCH(QString, clave);
        QFETCH(bool, sandbox);
        QFETCH(QString, visto);
        FacturamaFalso pac;
        DialogoFacturacion d(nullptr, *db);
        d.usuario->setText(USUARIO);
        d.contrasena->setText(clave);
        d.sandbox->setChecked(sandbox);
        d.show();
        Modales m;
        m.no_tocar = &d;  // driven here, not answered
        d.boton_probar->click();
        // The answer arrives after click() has returned, so this keeps the event loop running
        // until one message is seen, for up to 20 seconds. A plain comparison here would run too
        // early.
        QTRY_COMPARE_WITH_TIMEOUT(m.mensajes.size(), std::size_t(1), 20000);
        QCOMPARE(m.vistos, QStringList{visto});
        QVERIFY(!m.ultimo_texto().contains(clave));
        const auto p = pac.peticiones();
        // Exactly one request: a single click must neither repeat the call nor try the other
        // environment.
        QCOMPARE(p.size(), size_t(1));
        // The sandbox box alone picks the first part of the path: ticked gives /sandbox/...,
        // unticked gives /produccion/...
        QCOMPARE(p[0].ruta, sandbox ? QStringLiteral("/sandbox/catalogs/FiscalRegimens")
                                    : QStringLiteral("/produccion/catalogs/FiscalRegimens"));
        // The expected header is built from the clean user and the password as typed, so a change
        // to either on the way would show.
        QCOMPARE(p[0].autorizacion, FacturamaFalso::basic(USUARIO, clave));
        QVERIFY(!d.guardado);
        QVERIFY(db->get_config(clave_config::CONFIG_FACTURACION).isEmpty());
        // The button may come back a little after the message is counted, so this is polled too.
        // It also lets the dialog finish its work before it is destroyed at the end of the test.
        QTRY_VERIFY(d.boton_probar->isEnabled());
    }

    void el_boton_abre_el_sitio_de_pruebas() {
        QList<QUrl> abiertas;
        // Takes the place of the real opener, so no browser starts. It notes the address and
        // answers true, as an opener that succeeded would.
        reporte_salida::fijar_abridor_url([&](const QUrl& u) {
            abiertas << u;
            return true;
        });
        DialogoFacturacion d(nullptr, *db);
        d.boton_sitio->click();
        // Comparing the whole list also proves that one click opens one page.
        QCOMPARE(abiertas, QList<QUrl>{QUrl(integraciones::URL_FACTURAMA_SANDBOX)});
    }
};

QTEST_MAIN(TestIntegracionesFacturacion)
#include "test_integraciones_facturacion_qt.moc"
