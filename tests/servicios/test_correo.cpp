// The e-mail client against a real SMTP server on 127.0.0.1 (aiosmtpd, started per test).
#include "reportes/pdf_reporte.h"
#include "servicios/correo.h"
#include "servidor_smtp.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace correo;

namespace {

// Serves as the login name and as the address the tests expect in the envelope and the From
// header, so both sides of a comparison change together.
const QString USUARIO = QStringLiteral("ana@pasteleria.mx");
// The Ñ keeps the password outside ASCII, so a successful login also shows that client and server
// agree on how its bytes are encoded.
const QString CLAVE = QStringLiteral("s3creto-Ñ");

// Builds an account that points at the test's own server on the loopback address. TLS starts
// switched off, so the STARTTLS tests turn it on in their own copy; passing another `clave` gives
// an account whose login the server must refuse.
ConfigCorreo config(int puerto, const QString& clave = CLAVE) {
    ConfigCorreo c;
    c.host = QStringLiteral("127.0.0.1");
    c.puerto = puerto;
    c.usuario = USUARIO;
    c.remitente = QStringLiteral("Pastelería Dulce Día");
    c.contrasena = clave;
    c.usar_tls = false;
    return c;
}

// A certificate for 127.0.0.1 made for the test, with its key: what an SMTP server of the
// shop's provider shows, here signed by itself.
struct Certificado {
    // Must stay declared above the two paths, because members are initialised in declaration order
    // and both paths are computed from it. QTemporaryDir deletes the folder when the object dies,
    // so a Certificado has to outlive the server that was given its files.
    QTemporaryDir dir;
    QString cert = dir.filePath(QStringLiteral("cert.pem")), llave = dir.filePath(QStringLiteral("llave.pem"));
    bool hecho = false;
    Certificado() {
        QProcess p;
        // With stderr merged into stdout, the warning below can print what openssl complained
        // about.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                 QStringLiteral("-keyout"), llave, QStringLiteral("-out"), cert});
        // Covers an openssl that is not installed, one that hangs past 30 seconds, one that exits
        // with an error and one that writes nothing. A constructor cannot end a test, so the
        // result is kept in `hecho` and callers check it first.
        hecho = p.waitForFinished(30000) && p.exitCode() == 0 && QFile::exists(cert);
        if (!hecho) qWarning("%s", p.readAll().constData());
    }
};

// Renders a blank 300 x 200 image through the real report code, which gives the attachment tests
// genuine PDF bytes instead of a text placeholder.
QByteArray un_pdf() {
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    return reporte::pdf_de_imagen(img);
}

}  // namespace

// Tests that talk to a server start their own as a local variable, so `recibidos()` holds just the
// messages of that test and the expected counts do not depend on the order in which tests run.
class TestCorreo : public QObject {
    Q_OBJECT

private slots:
    void un_reporte_llega_con_sus_encabezados_y_su_pdf() {
        // The server gets the same user and password pair that config() puts into the client, so
        // the login is accepted.
        ServidorSmtp s({QStringLiteral("--auth"), USUARIO + QLatin1Char(':') + CLAVE});
        QVERIFY(s.listo());
        const QByteArray pdf = un_pdf();
        const QString asunto = QStringLiteral("Pastelería — historial ventas 20260902 1805");
        // The blanks around the recipient are deliberate: the envelope check further down expects
        // the address without them. The subject, the body and the sender name all carry non-ASCII
        // text, so each has to survive its own encoding.
        const Resultado r = enviar_correo(config(s.puerto()), QStringLiteral(" cliente@correo.mx "), asunto,
                                          QStringLiteral("Te comparto el reporte adjunto en PDF.\nSaludos, Ñoño"), pdf,
                                          QStringLiteral("historial_ventas_20260902_1805.pdf"));
        QVERIFY2(r.exito, qPrintable(r.mensaje()));
        QCOMPARE(r.mensaje(), QStringLiteral("Correo enviado correctamente."));
        const auto m = s.recibidos();
        QCOMPARE(m.size(), 1);
        const QJsonObject c = m[0];
        QVERIFY(c[QStringLiteral("autenticado")].toBool());
        QCOMPARE(c[QStringLiteral("mail_from")].toString(), USUARIO);
        QCOMPARE(c[QStringLiteral("rcpt")].toArray(), QJsonArray{QStringLiteral("cliente@correo.mx")});
        // Looks at the header as it travelled, where it must be a base64 encoded word; the next
        // check compares the decoded text. Testing just the decoded form would also accept raw
        // UTF-8 in the header.
        QVERIFY(c[QStringLiteral("subject_crudo")].toString().startsWith(QStringLiteral("=?UTF-8?B?")));
        QCOMPARE(c[QStringLiteral("subject")].toString(), asunto);
        QCOMPARE(c[QStringLiteral("from")].toString(), QStringLiteral("Pastelería Dulce Día <ana@pasteleria.mx>"));
        // The body was handed over with a bare \n and must arrive with \r\n, the line ending SMTP
        // requires.
        QCOMPARE(c[QStringLiteral("cuerpo")].toString(), QStringLiteral("Te comparto el reporte adjunto en PDF.\r\nSaludos, Ñoño"));
        QVERIFY(!c[QStringLiteral("lineas_largas")].toBool());
        const QJsonArray adj = c[QStringLiteral("adjuntos")].toArray();
        QCOMPARE(adj.size(), 1);
        QCOMPARE(adj[0].toObject()[QStringLiteral("tipo")].toString(), QStringLiteral("application/pdf"));
        QCOMPARE(adj[0].toObject()[QStringLiteral("nombre")].toString(), QStringLiteral("historial_ventas_20260902_1805.pdf"));
        // Compares the decoded attachment byte for byte with what was sent, so a lost or altered
        // byte in the base64 transfer fails here even if the type and name are right.
        QCOMPARE(QByteArray::fromBase64(adj[0].toObject()[QStringLiteral("datos")].toString().toLatin1()), pdf);
    }

    void adjunto_sin_nombre_sin_adjunto_y_saltos_en_encabezados() {
        ServidorSmtp s({QStringLiteral("--auth"), USUARIO + QLatin1Char(':') + CLAVE});
        QVERIFY(s.listo());
        ConfigCorreo c = config(s.puerto());
        // A name made of blanks has to count as no name at all, which the From check below
        // confirms.
        c.remitente = QStringLiteral("   ");
        // The empty file name makes the client fall back to reporte.pdf, while the subject tries
        // to smuggle in a Bcc line through its line break.
        QVERIFY(enviar_correo(c, QStringLiteral("a@correo.mx"), QStringLiteral("Hola\r\nBcc: b@correo.mx"),
                              QStringLiteral("x"), un_pdf(), QString())
                    .exito);
        // Here the line break sits at the end of the recipient, and leaving out the last two
        // arguments sends a message with no attachment part.
        QVERIFY(enviar_correo(c, QStringLiteral("a@correo.mx\r\n"), QStringLiteral("Sin adjunto"), QStringLiteral("y"))
                    .exito);
        const auto m = s.recibidos();
        QCOMPARE(m.size(), 2);
        // A line break in a header value cannot add a header or a recipient.
        QCOMPARE(m[0][QStringLiteral("subject")].toString(), QStringLiteral("HolaBcc: b@correo.mx"));
        QCOMPARE(m[0][QStringLiteral("rcpt")].toArray(), QJsonArray{QStringLiteral("a@correo.mx")});
        QCOMPARE(m[0][QStringLiteral("from")].toString(), USUARIO);  // blank sender name: the bare address
        QCOMPARE(m[0][QStringLiteral("adjuntos")].toArray()[0].toObject()[QStringLiteral("nombre")].toString(),
                 QStringLiteral("reporte.pdf"));
        QVERIFY(m[1][QStringLiteral("adjuntos")].toArray().isEmpty());
        QCOMPARE(m[1][QStringLiteral("cuerpo")].toString(), QStringLiteral("y"));
    }

    void probar_la_cuenta() {
        ServidorSmtp s({QStringLiteral("--auth"), USUARIO + QLatin1Char(':') + CLAVE});
        QVERIFY(s.listo());
        // Checking the account logs in without sending a message; the empty inbox at the end of
        // this test depends on that.
        const Resultado bien = probar_conexion(config(s.puerto()));
        QVERIFY2(bien.exito, qPrintable(bien.mensaje()));
        QCOMPARE(bien.mensaje(), QStringLiteral("Conexión exitosa: las credenciales son válidas."));
        // A distinctive value, so finding it inside an error message could not be a coincidence.
        const QString mala = QStringLiteral("clave-equivocada-123");
        const Resultado no = probar_conexion(config(s.puerto(), mala));
        QVERIFY(!no.exito);
        QVERIFY2(no.mensaje().startsWith(QStringLiteral("No se pudo conectar: ")), qPrintable(no.mensaje()));
        // These messages are meant to be shown to a person, so the password must not be echoed in
        // them, whether the failure comes from the account check or from a send.
        QVERIFY(!no.mensaje().contains(mala));
        const Resultado envio = enviar_correo(config(s.puerto(), mala), QStringLiteral("a@correo.mx"), QStringLiteral("x"),
                                              QStringLiteral("y"));
        QVERIFY(!envio.exito);
        QVERIFY(envio.mensaje().startsWith(QStringLiteral("No se pudo enviar el correo: ")));
        QVERIFY(!envio.mensaje().contains(mala));
        QVERIFY(s.recibidos().isEmpty());
    }

    void un_servidor_que_no_pide_login_no_recibe_nada() {
        // libcurl would send without logging in: the configured login must have happened.
        ServidorSmtp s({QStringLiteral("--sin-auth")});
        QVERIFY(s.listo());
        // Credentials are configured but the server never asks for them. Success here would tell
        // the user that a password is valid when nobody had looked at it.
        const Resultado prueba = probar_conexion(config(s.puerto()));
        QVERIFY(!prueba.exito);
        QVERIFY2(prueba.mensaje().contains(QStringLiteral("no pidió iniciar sesión")), qPrintable(prueba.mensaje()));
        const Resultado envio = enviar_correo(config(s.puerto()), QStringLiteral("a@correo.mx"), QStringLiteral("x"),
                                              QStringLiteral("y"), un_pdf());
        QVERIFY(!envio.exito);
        // The prefix names the operation that failed and the text after it gives the reason, so
        // the account check and the send share a reason under different prefixes.
        QVERIFY(envio.mensaje().startsWith(QStringLiteral("No se pudo enviar el correo: el servidor no pidió")));
        QVERIFY(s.recibidos().isEmpty());
    }

    // The server is started without `--tls`, so it has no STARTTLS to offer. The client must give
    // up and name what is missing instead of carrying on in plain text with the password.
    void tls_pedido_a_un_servidor_sin_starttls() {
        ServidorSmtp s({QStringLiteral("--auth"), USUARIO + QLatin1Char(':') + CLAVE});
        QVERIFY(s.listo());
        ConfigCorreo c = config(s.puerto());
        c.usar_tls = true;
        const Resultado r = enviar_correo(c, QStringLiteral("a@correo.mx"), QStringLiteral("x"), QStringLiteral("y"));
        QVERIFY(!r.exito);
        QVERIFY2(r.mensaje().contains(QStringLiteral("STARTTLS")), qPrintable(r.mensaje()));
        QVERIFY(s.recibidos().isEmpty());
    }

    // STARTTLS for real: the server refuses the login and the mail before it, the client
    // checks the server's certificate (here the test's own, trusted for the test).
    void starttls_con_un_certificado_de_verdad() {
        // Declared before the server so that it is destroyed after it, which keeps the certificate
        // and key files on disk while the server may read them.
        Certificado cert;
        QVERIFY(cert.hecho);
        ServidorSmtp s({QStringLiteral("--auth"), USUARIO + QLatin1Char(':') + CLAVE, QStringLiteral("--tls"), cert.cert,
                        cert.llave});
        QVERIFY(s.listo());
        ConfigCorreo c = config(s.puerto());
        c.usar_tls = true;
        // This trust is set outside the ConfigCorreo and stays in force for later calls, so it
        // must be withdrawn before the test ends.
        _confiar_en_certificados(cert.cert);
        const Resultado prueba = probar_conexion(c);
        const Resultado envio = enviar_correo(c, QStringLiteral("cliente@correo.mx"), QStringLiteral("Reporte 🎂"),
                                              QStringLiteral("Va el PDF."), un_pdf(), QStringLiteral("reporte.pdf"));
        // Withdrawn before the results are checked, because a failing QVERIFY returns from the
        // function at once. Trust left behind would let the next test accept a certificate it
        // expects to be refused.
        _confiar_en_certificados(QString());
        QVERIFY2(prueba.exito, qPrintable(prueba.mensaje()));
        QVERIFY2(envio.exito, qPrintable(envio.mensaje()));
        const auto m = s.recibidos();
        // Two operations succeeded but one message arrived: the account check leaves nothing in
        // the inbox.
        QCOMPARE(m.size(), 1);
        QVERIFY(m[0][QStringLiteral("tls")].toBool());
        QVERIFY(m[0][QStringLiteral("autenticado")].toBool());
        QCOMPARE(m[0][QStringLiteral("subject")].toString(), QStringLiteral("Reporte 🎂"));
        QCOMPARE(m[0][QStringLiteral("adjuntos")].toArray().size(), 1);

        // Without usar_tls the same server takes neither the login nor the mail.
        c.usar_tls = false;
        const Resultado en_claro = enviar_correo(c, QStringLiteral("cliente@correo.mx"), QStringLiteral("x"),
                                                 QStringLiteral("y"), un_pdf());
        QVERIFY(!en_claro.exito);
        // Still the one message from the encrypted send, so the attempt in plain text added
        // nothing.
        QCOMPARE(s.recibidos().size(), 1);
    }

    // A certificate nobody vouches for is a refusal in Spanish before anything leaves.
    void starttls_con_un_certificado_que_nadie_respalda() {
        Certificado cert;
        QVERIFY(cert.hecho);
        ServidorSmtp s({QStringLiteral("--auth"), USUARIO + QLatin1Char(':') + CLAVE, QStringLiteral("--tls"), cert.cert,
                        cert.llave});
        QVERIFY(s.listo());
        ConfigCorreo c = config(s.puerto());
        c.usar_tls = true;
        // Same server setup as in the previous test but with no call that trusts the certificate,
        // so the self-signed one has to fail verification.
        const Resultado prueba = probar_conexion(c);
        QVERIFY(!prueba.exito);
        QVERIFY2(prueba.mensaje().startsWith(QStringLiteral("No se pudo conectar: no se pudo establecer la conexión segura")),
                 qPrintable(prueba.mensaje()));
        QVERIFY(!prueba.mensaje().contains(CLAVE));
        const Resultado envio = enviar_correo(c, QStringLiteral("cliente@correo.mx"), QStringLiteral("x"),
                                              QStringLiteral("y"), un_pdf());
        QVERIFY(!envio.exito);
        QVERIFY2(envio.mensaje().contains(QStringLiteral("conexión segura")), qPrintable(envio.mensaje()));
        QVERIFY(s.recibidos().isEmpty());
    }

    void un_puerto_cerrado() {
        // No server is started: the port comes from puerto_libre() and nobody listens on it, so
        // the connection itself is refused before any SMTP dialogue.
        const Resultado r = probar_conexion(config(puerto_libre()));
        QVERIFY(!r.exito);
        QVERIFY2(r.mensaje().startsWith(QStringLiteral("No se pudo conectar: el servidor no aceptó la conexión")),
                 qPrintable(r.mensaje()));
    }

    void encabezados_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("codificado");
        QTest::newRow("ascii") << QStringLiteral("Reporte de ventas") << false;
        QTest::newRow("acentos") << QStringLiteral("Pastelería — reporte") << true;
        // Six characters repeated 30 times make 180 characters and 240 bytes in UTF-8. A
        // 75-character word leaves 63 for base64 after its 12 of framing, so 60 usable ones or 45
        // bytes: this row needs at least six words and forces folding.
        QTest::newRow("largo") << QString(QStringLiteral("Ñandú ")).repeated(30) << true;
    }
    void encabezados() {
        QFETCH(QString, texto);
        QFETCH(bool, codificado);
        const QByteArray h = codificar_encabezado(texto);
        QCOMPARE(h.startsWith("=?UTF-8?B?"), codificado);
        QString vuelta;
        // A folded header continues on a new line that starts with a blank. Splitting at \n and
        // trimming removes the line ending and that blank, which are not part of the text.
        for (QByteArray palabra : h.split('\n')) {
            palabra = palabra.trimmed();
            // RFC 2047 limits an encoded word to 75 characters, framing included.
            QVERIFY(palabra.size() <= 75);
            // The opening mark is 10 characters long and the closing ?= is 2, hence 10 and 12.
            // Each word is decoded to text by itself, so a letter such as Ñ whose two bytes were
            // split between words would come out damaged and fail the final comparison.
            if (palabra.startsWith("=?UTF-8?B?"))
                vuelta += QString::fromUtf8(QByteArray::fromBase64(palabra.mid(10, palabra.size() - 12)));
            else
                vuelta += QString::fromLatin1(palabra);
        }
        QCOMPARE(vuelta, texto);
    }

    void direcciones_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("valida");
        QTest::newRow("normal") << QStringLiteral("a@b.mx") << true;
        // Blanks at the ends are accepted, in step with the sending code, which drops them; a
        // blank inside the address is rejected by the last row.
        QTest::newRow("con blancos alrededor") << QStringLiteral("  a@b.mx ") << true;
        QTest::newRow("sin arroba") << QStringLiteral("ab.mx") << false;
        QTest::newRow("dos arrobas") << QStringLiteral("a@b@c.mx") << false;
        // An angle bracket delimits addresses in SMTP commands and headers, so it cannot be let
        // through as part of one.
        QTest::newRow("corchetes") << QStringLiteral("a@b.mx>") << false;
        QTest::newRow("blanco dentro") << QStringLiteral("a b@c.mx") << false;
    }
    void direcciones() {
        QFETCH(QString, direccion);
        QFETCH(bool, valida);
        QCOMPARE(direccion_valida(direccion), valida);
    }

    void la_configuracion_guardada() {
        // Only the host and the user are given, so the checks below show the defaults for absent
        // keys: port 587 and TLS on.
        const ConfigCorreo c = config_desde_json(nlohmann::json::parse(R"({"host":"smtp.x.mx","usuario":"a@x.mx"})"));
        QCOMPARE(c.puerto, 587);
        QVERIFY(c.usar_tls);  // missing: upgraded
        // A round trip through JSON. config() has TLS off, so this also proves that a stored false
        // is kept and not mistaken for a missing key.
        const ConfigCorreo d = config_desde_json(config_a_json(config(25)));
        QCOMPARE(d.remitente, QStringLiteral("Pastelería Dulce Día"));
        QVERIFY(!d.usar_tls);
        // Valid JSON of the wrong shape must throw instead of quietly producing an account made of
        // defaults.
        QVERIFY_THROWS_EXCEPTION(std::exception, config_desde_json(nlohmann::json::array()));
    }
};

QTEST_MAIN(TestCorreo)
#include "test_correo.moc"
