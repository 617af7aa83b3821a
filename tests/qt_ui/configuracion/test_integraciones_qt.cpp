// The e-mail settings dialog on the shared frame of the service dialogs: what it opens
// on, what it refuses, the record it stores (password enciphered, never in the clear,
// not even when it cannot be protected), and its test against a real SMTP server.
#include "qt_ui/configuracion/integraciones_qt.h"
#include "apoyo.h"
#include "modales.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "servicios/correo.h"
#include "servicios/seguridad_secretos.h"
#include "servidor_smtp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using integraciones::DialogoCorreo;

namespace {

const QString USUARIO = QStringLiteral("ana@pasteleria.mx");
const QString CLAVE = QStringLiteral(" s3creto-Ñ ");  // blanks at the ends belong to the password

// Fills every field the dialog saves. User and sender get stray blanks on purpose, to be trimmed
// by the dialog, and TLS is unticked because a fresh dialog has it ticked, so a saved false can
// only come from here. Host and password are passed through untouched, for each test to choose its
// own blanks.
void llenar(DialogoCorreo& d, const QString& host, int puerto, const QString& clave) {
    d.servidor->setText(host);
    d.puerto->setValue(puerto);
    d.usuario->setText(QStringLiteral("  ") + USUARIO + QStringLiteral(" "));
    d.contrasena->setText(clave);
    d.remitente->setText(QStringLiteral(" Pastelería Dulce Día "));
    d.usar_tls->setChecked(false);
}

// Needs a saved record, since parsing an empty setting throws. Key order is kept as written.
nlohmann::ordered_json guardado(Database& db) {
    return nlohmann::ordered_json::parse(db.get_config(clave_config::CONFIG_CORREO).toStdString());
}

}  // namespace

// Each test fills a dialog and clicks its buttons, then checks the stored record or the messages
// collected by Modales. The key file's path is kept from preparar() so that a test can check the
// file really was made.
class TestIntegraciones : public PruebaConBase {
    Q_OBJECT

    QString archivo_clave_;

protected:
    void preparar() override { archivo_clave_ = secretos_en_la_carpeta(); }
    // The address opener outlives the dialog and the test, and the one set in the Google button's
    // test points at a local list, so it is cleared after each test.
    void terminar() override { reporte_salida::fijar_abridor_url({}); }

private slots:
    void leer_config_descifra_y_tolera_lo_ilegible_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("esperado");
        // A null QString, not just an empty one: the test sees isNull() and skips the write, so
        // the setting is truly absent.
        QTest::newRow("nada") << QString() << QStringLiteral("{}");
        QTest::newRow("no es JSON") << QStringLiteral("{host: smtp") << QStringLiteral("{}");
        // Valid JSON is not enough; a list at the top level has no named fields, so it reads as an
        // empty object.
        QTest::newRow("JSON que no es objeto") << QStringLiteral("[1,2]") << QStringLiteral("{}");
        // An empty password is left empty, with no attempt to treat it as cipher text.
        QTest::newRow("clave vacía se queda") << QStringLiteral(R"({"contrasena":"","host":"h"})")
                                              << QStringLiteral(R"({"contrasena":"","host":"h"})");
        QTest::newRow("texto plano de antes") << QStringLiteral(R"({"contrasena":"vieja clave"})")
                                              << QStringLiteral(R"({"contrasena":"vieja clave"})");
        // The marker is replaced in the test by a record enciphered in that run. The port must
        // come back as the number 25, since only the named field is deciphered.
        QTest::newRow("cifrada") << QStringLiteral("CIFRADA") << QStringLiteral(R"({"contrasena":"ñandú 9","puerto":25})");
    }
    void leer_config_descifra_y_tolera_lo_ilegible() {
        QFETCH(QString, guardado);
        QFETCH(QString, esperado);
        if (guardado == QStringLiteral("CIFRADA"))
            guardado = QStringLiteral(R"({"contrasena":"%1","puerto":25})").arg(cifrar_texto(QStringLiteral("ñandú 9")));
        if (!guardado.isNull()) db->set_config(clave_config::CONFIG_CORREO, guardado);
        // The last argument names the fields to decipher. The result is the ordinary json type,
        // which sorts its keys, so dump() gives one fixed text and the expected strings list
        // contrasena before host and puerto.
        const nlohmann::json r = integraciones::_leer_config(*db, clave_config::CONFIG_CORREO, {QStringLiteral("contrasena")});
        QCOMPARE(QString::fromStdString(r.dump()), esperado);
    }

    void abre_con_lo_de_gmail_cuando_no_hay_nada() {
        DialogoCorreo d(nullptr, *db);
        QCOMPARE(d.windowTitle(), QStringLiteral("Configuración de correo"));
        QCOMPARE(d.findChild<QLabel*>(QStringLiteral("encabezado"))->text(), QStringLiteral("✉  Configuración de correo"));
        QVERIFY(d.isModal());
        QCOMPARE(d.minimumWidth(), 760);
        QCOMPARE(d.servidor->text(), integraciones::SMTP_GMAIL);
        // The starting port goes with TLS ticked: on a fresh dialog the two defaults belong
        // together.
        QCOMPARE(d.puerto->value(), 587);
        QVERIFY(d.usar_tls->isChecked());
        QVERIFY(d.contrasena->text().isEmpty());
        QCOMPARE(d.contrasena->echoMode(), QLineEdit::Password);
        QVERIFY(!d.guardado);
        // The closing row in its order, with the test button first.
        QStringList textos;
        for (QPushButton* b : {d.boton_probar, d.boton_guardar, d.boton_cancelar}) textos << b->text();
        QCOMPARE(textos, (QStringList{"Probar conexión", "Guardar", "Cancelar"}));
        for (QPushButton* b : {d.boton_probar, d.boton_guardar, d.boton_cancelar}) QVERIFY(b->minimumHeight() >= 34);
        // The five numbered steps.
        QStringList pasos;
        // A step is a label with one digit followed by a dot and two blanks: "4.  Crea" passes,
        // "10.  Crea" would not. The size check comes first so that an empty label is never
        // indexed.
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->text().size() > 3 && l->text()[0].isDigit() && l->text().mid(1, 3) == QStringLiteral(".  ")) pasos << l->text();
        QCOMPARE(pasos.size(), 5);
        // Index 3 is the fourth step, which relies on the labels being found in the order in which
        // the dialog created them.
        QVERIFY(pasos[3].startsWith(QStringLiteral("4.  Crea una nueva, ponle un nombre como «Pastelería»")));
    }

    void abre_con_lo_guardado_y_puerto_cero_es_587() {
        // Port 0 stands in the record as a number, yet it is no usable port, so the dialog must
        // fall back to 587 while keeping the other stored values. The cipher text is put in place
        // of %1.
        db->set_config(clave_config::CONFIG_CORREO,
                       QStringLiteral(R"({"host":"smtp.office365.com","puerto":0,"usuario":"u@x.mx","remitente":"Caja",)"
                                      R"("contrasena":"%1","usar_tls":false})")
                           .arg(cifrar_texto(QStringLiteral("clave 1"))));
        DialogoCorreo d(nullptr, *db);
        QCOMPARE(d.servidor->text(), QStringLiteral("smtp.office365.com"));
        QCOMPARE(d.puerto->value(), 587);
        QCOMPARE(d.usuario->text(), QStringLiteral("u@x.mx"));
        QCOMPARE(d.remitente->text(), QStringLiteral("Caja"));
        QCOMPARE(d.contrasena->text(), QStringLiteral("clave 1"));
        QVERIFY(!d.usar_tls->isChecked());
    }

    void faltan_datos_no_guarda_nada_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("clave");
        QTest::newRow("sin contraseña") << QStringLiteral("smtp.gmail.com") << QString();
        // Blanks alone count as no server, just as an empty password counts as none.
        QTest::newRow("servidor en blanco") << QStringLiteral("   ") << CLAVE;
    }
    void faltan_datos_no_guarda_nada() {
        QFETCH(QString, host);
        QFETCH(QString, clave);
        DialogoCorreo d(nullptr, *db);
        llenar(d, host, 587, clave);
        Modales m;
        d.boton_guardar->click();
        // One message covers the three required fields. The sender is not among them and may be
        // left empty.
        QCOMPARE(m.vistos, QStringList{"Faltan datos: Servidor, usuario y contraseña son obligatorios."});
        QVERIFY(!d.guardado);
        QVERIFY(db->get_config(clave_config::CONFIG_CORREO).isEmpty());
        // A refusal must not clear what was typed.
        QCOMPARE(d.contrasena->text(), clave);
    }

    void guarda_el_registro_en_orden_con_la_contrasena_cifrada() {
        DialogoCorreo d(nullptr, *db);
        // The host has blanks around it and must be stored without them. Port 465 differs from the
        // default, so finding it later proves the field was read.
        llenar(d, QStringLiteral(" smtp.gmail.com "), 465, CLAVE);
        d.show();
        d.boton_guardar->click();
        QVERIFY(d.guardado);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const nlohmann::ordered_json r = guardado(*db);
        QStringList claves;
        for (const auto& [k, v] : r.items()) claves << QString::fromStdString(k);
        // The order is the dialog's own. Sorted keys would start with contrasena, so reading the
        // record with the ordinary json type would break this check.
        QCOMPARE(claves, (QStringList{"host", "puerto", "usuario", "remitente", "contrasena", "usar_tls"}));
        QCOMPARE(r["host"].get<std::string>(), "smtp.gmail.com");
        QCOMPARE(r["puerto"].get<int>(), 465);
        QCOMPARE(QString::fromStdString(r["usuario"].get<std::string>()), USUARIO);
        // Only the outer blanks go; those between the words stay.
        QCOMPARE(QString::fromStdString(r["remitente"].get<std::string>()), QStringLiteral("Pastelería Dulce Día"));
        QCOMPARE(r["usar_tls"].get<bool>(), false);
        // On disk the password is not readable, and it reads back exactly as typed.
        const QString en_disco = QString::fromStdString(r["contrasena"].get<std::string>());
        // The whole stored text is searched, not just the password field, so the password cannot
        // have slipped into another key. The ASCII part is enough to find it.
        QVERIFY(!db->get_config(clave_config::CONFIG_CORREO).contains(QStringLiteral("s3creto")));
        QVERIFY(en_disco != CLAVE);
        // The blanks at both ends survive the round trip, unlike those of the host, user and
        // sender.
        QCOMPARE(descifrar_texto(en_disco), CLAVE);
        // Saving is what needed the key, so by now its file must be in the test's folder.
        QVERIFY(QFile::exists(archivo_clave_));
        // And the dialog reopens on it.
        DialogoCorreo otra(nullptr, *db);
        QCOMPARE(otra.contrasena->text(), CLAVE);
        QCOMPARE(otra.puerto->value(), 465);
    }

    void una_contrasena_de_antes_en_claro_se_guarda_cifrada() {
        // This record has neither sender nor TLS setting, and the dialog must still open on it and
        // save.
        db->set_config(clave_config::CONFIG_CORREO,
                       QStringLiteral(R"({"host":"smtp.gmail.com","puerto":587,"usuario":"u@x.mx","contrasena":"abcd efgh"})"));
        DialogoCorreo d(nullptr, *db);
        QCOMPARE(d.contrasena->text(), QStringLiteral("abcd efgh"));
        // Nothing is edited first: pressing Guardar is enough to turn an old plain password into
        // an enciphered one.
        d.boton_guardar->click();
        QVERIFY(d.guardado);
        const QString en_disco = QString::fromStdString(guardado(*db)["contrasena"].get<std::string>());
        QVERIFY(en_disco != QStringLiteral("abcd efgh"));
        QCOMPARE(descifrar_texto(en_disco), QStringLiteral("abcd efgh"));
    }

    void si_no_se_puede_cifrar_no_guarda_nada_ni_en_claro() {
        // A record is already in place so that "left as it was" can be told apart from "emptied".
        // Its password is empty, so opening the dialog has nothing to decipher and the failure
        // comes only on saving.
        const QString antes = QStringLiteral(R"({"host":"viejo","contrasena":""})");
        db->set_config(clave_config::CONFIG_CORREO, antes);
        // The key's folder cannot be made: a plain file stands where it should be.
        QVERIFY(secretos_sin_proteccion());
        DialogoCorreo d(nullptr, *db);
        llenar(d, QStringLiteral("smtp.gmail.com"), 587, CLAVE);
        d.show();
        Modales m;
        d.boton_guardar->click();
        // The failure has to be told to the user and the dialog has to stay open, with the fields
        // intact, so nothing typed is lost.
        QCOMPARE(m.titulos(), QStringList{"No se pudo guardar"});
        QVERIFY(m.ultimo_texto().startsWith(QStringLiteral("No se pudo cifrar")));
        QVERIFY(!m.ultimo_texto().contains(QStringLiteral("s3creto")));
        QVERIFY(!d.guardado);
        QVERIFY(d.isVisible());
        // The old record is compared as a whole: no part of the new one, such as the host, may be
        // written when the password cannot be.
        QCOMPARE(db->get_config(clave_config::CONFIG_CORREO), antes);
        QCOMPARE(d.contrasena->text(), CLAVE);
        QCOMPARE(d.servidor->text(), QStringLiteral("smtp.gmail.com"));
    }

    void cancelar_no_guarda() {
        DialogoCorreo d(nullptr, *db);
        // The data is complete and would be accepted by Guardar, so an empty setting afterwards is
        // due to the cancel alone.
        llenar(d, QStringLiteral("smtp.gmail.com"), 587, CLAVE);
        d.boton_cancelar->click();
        QVERIFY(!d.guardado);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(db->get_config(clave_config::CONFIG_CORREO).isEmpty());
    }

    void probar_contra_un_servidor_de_verdad() {
        // The server is told the user without blanks, while llenar types it with blanks around it.
        // A login therefore succeeds only if the dialog trims the user for the test as well as for
        // saving.
        ServidorSmtp s({QStringLiteral("--auth"), USUARIO + QLatin1Char(':') + CLAVE});
        QVERIFY(s.listo());
        DialogoCorreo d(nullptr, *db);
        d.show();

        // A wrong password: the server's refusal and the hint.
        llenar(d, QStringLiteral("127.0.0.1"), s.puerto(), QStringLiteral("otra-clave"));
        {
            // Each attempt has its own Modales in its own block, so the count of messages starts
            // again from zero.
            Modales m;
            d.boton_probar->click();
            // The test runs while the event loop goes on, so its message is waited for and not
            // expected right after the click.
            QTRY_COMPARE_WITH_TIMEOUT(m.mensajes.size(), std::size_t(1), 20000);
            QCOMPARE(m.mensajes[0].titulo, QStringLiteral("No se pudo conectar"));
            // The middle of the text is the reason for the failure, which is not fixed here; only
            // the opening words and the closing hint are compared.
            QVERIFY2(m.mensajes[0].texto.startsWith(QStringLiteral("No se pudo conectar: ")), qPrintable(m.mensajes[0].texto));
            QVERIFY(m.mensajes[0].texto.endsWith(
                QStringLiteral("\n\nRevisa el servidor, el puerto y la contraseña de aplicación.")));
            QVERIFY(!m.mensajes[0].texto.contains(QStringLiteral("otra-clave")));
        }
        // click() on a disabled button does nothing, so the second attempt has to wait until the
        // first has given the button back.
        QTRY_VERIFY(d.boton_probar->isEnabled());

        // The right one, exactly as typed (blanks included).
        llenar(d, QStringLiteral("127.0.0.1"), s.puerto(), CLAVE);
        {
            Modales m;
            d.boton_probar->click();
            QTRY_COMPARE_WITH_TIMEOUT(m.mensajes.size(), std::size_t(1), 20000);
            QCOMPARE(m.vistos, QStringList{"Conexión correcta: El servidor aceptó las credenciales."});
        }
        QVERIFY(s.recibidos().isEmpty());  // a test sends nothing
        QVERIFY(!d.guardado);               // nor saves anything
        QVERIFY(db->get_config(clave_config::CONFIG_CORREO).isEmpty());

        // Saved, the record is what the report's sender reads back and sends with.
        d.boton_guardar->click();
        QVERIFY(d.guardado);
        // Follows the same road as a real sending: the record is read and deciphered, turned into
        // a ConfigCorreo, and handed to enviar_correo.
        const nlohmann::json leido = integraciones::_leer_config(*db, clave_config::CONFIG_CORREO, {QStringLiteral("contrasena")});
        correo::ConfigCorreo c = correo::config_desde_json(leido);
        QCOMPARE(c.contrasena, CLAVE);
        const Resultado r = correo::enviar_correo(c, QStringLiteral("cliente@correo.mx"), QStringLiteral("Reporte"),
                                                  QStringLiteral("Adjunto."));
        QVERIFY2(r.exito, qPrintable(r.mensaje()));
        QCOMPARE(s.recibidos().size(), 1);
        // Delivery alone would not show that the password was used; the server's own note of the
        // login does.
        QVERIFY(s.recibidos()[0][QStringLiteral("autenticado")].toBool());
    }

    void un_puerto_cerrado_no_conecta() {
        DialogoCorreo d(nullptr, *db);
        d.show();
        // Nothing listens on this port, so the attempt fails on connecting, before any password is
        // asked for.
        llenar(d, QStringLiteral("127.0.0.1"), puerto_libre(), CLAVE);
        Modales m;
        d.boton_probar->click();
        QTRY_COMPARE_WITH_TIMEOUT(m.mensajes.size(), std::size_t(1), 20000);
        QCOMPARE(m.mensajes[0].titulo, QStringLiteral("No se pudo conectar"));
        // The rest of the text depends on the system, so only its opening is compared.
        QVERIFY(m.mensajes[0].texto.startsWith(QStringLiteral("No se pudo conectar: ")));
    }

    void el_boton_de_google_abre_la_pagina_de_contrasenas() {
        QList<QUrl> abiertas;
        // Notes the address instead of starting a browser, and answers true as if it had been
        // opened.
        reporte_salida::fijar_abridor_url([&](const QUrl& u) {
            abiertas << u;
            return true;
        });
        DialogoCorreo d(nullptr, *db);
        QCOMPARE(d.boton_google->text(), QStringLiteral("Abrir la página de Google"));
        d.boton_google->click();
        // The list must hold this one address, so a second opening by the same click would fail
        // the test.
        QCOMPARE(abiertas, QList<QUrl>{QUrl(integraciones::URL_CONTRASENAS_GOOGLE)});
    }
};

QTEST_MAIN(TestIntegraciones)
#include "test_integraciones_qt.moc"
