// The phone protocol's byte-level contract: the canonical JSON and its fingerprint,
// the Fernet envelope checked against an independent implementation (Python's
// `cryptography`), the pairing key at rest and the QR payload.
#include "almacen/database.h"
#include "apoyo.h"
#include "movil/bandeja.h"
#include "movil/foto.h"
#include "movil/sobre.h"
#include "movil/vinculacion.h"
#include "servicios/seguridad_secretos.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using movil::json;
using namespace servidor_movil;

namespace {

// Runs a Python snippet with the system's interpreter; its stdout, trimmed of the final newline.
QByteArray python(const QString& guion, const QByteArray& entrada = QByteArray()) {
    // The snippet goes as a single argument after -c, so no shell quoting applies to it. A failure
    // at any stage ends the whole test program through qFatal, which is why callers use the
    // returned bytes without checking for errors.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), guion});
    if (!p.waitForStarted(5000)) qFatal("no se pudo arrancar /usr/bin/python3");
    p.write(entrada);
    // The snippets read stdin up to end of file. Without closing the channel they would block
    // until the 20 s wait runs out.
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) qFatal("python3 no terminó");
    if (p.exitCode() != 0) qFatal("python3 falló: %s", p.readAllStandardError().constData());
    QByteArray salida = p.readAllStandardOutput();
    // One newline at most is removed, the one print() adds. Snippets that write to
    // sys.stdout.buffer add none, so their output must not end in a newline that matters.
    if (salida.endsWith('\n')) salida.chop(1);
    return salida;
}

// Prefix glued in front of other snippets, which therefore use json, sys and Fernet without
// importing them. Its llave() takes SHA-256 of the key's UTF-8 bytes and writes the 32 bytes in
// URL-safe base64, the form Fernet takes.
const QString LLAVE_PY = QStringLiteral(
    "import sys, json, base64, hashlib\n"
    "from cryptography.fernet import Fernet\n"
    "def llave(clave): return base64.urlsafe_b64encode(hashlib.sha256(clave.encode('utf-8')).digest())\n");

}  // namespace

class PruebaProtocoloMovil : public QObject {
    Q_OBJECT

    BaseTemporal dir_;

private slots:
    // Must run before any slot stores a pairing key, because the stored key is enciphered with the
    // secret kept in this file. Placing it in dir_ keeps the run apart from the user's real one.
    void initTestCase() { secretos::fijar_archivo_clave(dir_.ruta(QStringLiteral("clave_secretos"))); }
    void cleanupTestCase() { secretos::fijar_archivo_clave(QString()); }

    void json_canonico_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QByteArray>("esperado");
        QTest::newRow("claves en orden, sin blancos") << QStringLiteral(R"({"b": 1, "a": [1, 2], "A": null})")
                                                     << QByteArray(R"({"A":null,"a":[1,2],"b":1})");
        // 35.0 and 35 stay different in the text, so a real and an integer of equal value also
        // give different fingerprints.
        QTest::newRow("real entero con .0") << QStringLiteral(R"({"precio": 35.0, "stock": 35})")
                                            << QByteArray(R"({"precio":35.0,"stock":35})");
        // Reals use the shortest digits that read back to the same value, with a signed exponent
        // of at least two digits: 1e16 comes out as 1e+16.
        QTest::newRow("reales cortos") << QStringLiteral("[0.1, 12.5, 1e16, 1e-07, -0.5, 1234567.891]")
                                       << QByteArray("[0.1,12.5,1e+16,1e-07,-0.5,1234567.891]");
        QTest::newRow("acentos y eñe como son") << QStringLiteral(R"({"negocio": "Mi Pastelería", "ñ": "Año"})")
                                                << QByteArray(R"({"negocio":"Mi Pastelería","ñ":"Año"})");
        QTest::newRow("emoji como es") << QStringLiteral(R"(["🎂 pastel"])") << QByteArray(R"(["🎂 pastel"])");
        QTest::newRow("controles y comillas escapados") << QStringLiteral("[\"a\\\"b\\\\c\\n\\t\\u0001\"]")
                                                        << QByteArray("[\"a\\\"b\\\\c\\n\\t\\u0001\"]");
        // The code points are 5A, 7A, E9 and 1F382, the order Python's sort_keys follows. A
        // dictionary order would place é before z and break the match.
        QTest::newRow("orden por punto de código") << QStringLiteral(R"({"é": 1, "z": 2, "🎂": 3, "Z": 4})")
                                                   << QByteArray(R"({"Z":4,"z":2,"é":1,"🎂":3})");
        QTest::newRow("sí, no y anidados") << QStringLiteral(R"({"x": {"d": false, "c": true}, "v": []})")
                                           << QByteArray(R"({"v":[],"x":{"c":true,"d":false}})");
    }
    void json_canonico() {
        QFETCH(QString, entrada);
        QFETCH(QByteArray, esperado);
        const json j = json::parse(entrada.toStdString());
        QCOMPARE(movil::json_canonico(j), esperado);
        // Python's own canonical writer agrees byte for byte, and so does the fingerprint.
        const QByteArray py = python(
            QStringLiteral("import sys, json, hashlib\n"
                           "d = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                           "t = json.dumps(d, sort_keys=True, separators=(',', ':'), ensure_ascii=False).encode('utf-8')\n"
                           "sys.stdout.buffer.write(t + b'\\n' + hashlib.sha256(t).hexdigest().encode())\n"),
            entrada.toUtf8());
        // The snippet prints the canonical text, a newline and the hex digest. The digest holds no
        // newline, so the last one is the border between the two parts.
        const qsizetype corte = py.lastIndexOf('\n');
        QCOMPARE(py.left(corte), esperado);
        QCOMPARE(movil::huella(j), QString::fromLatin1(py.mid(corte + 1)));
    }

    void json_ajeno_acotado() {
        // n opening brackets followed by n closing ones: anidado(2) is [[]], two levels deep.
        const auto anidado = [](int n) { return QByteArray(n, '[') + QByteArray(n, ']'); };
        // The limit is inclusive: exactly PROFUNDIDAD_MAXIMA_JSON levels are read, and one more is
        // refused.
        QVERIFY(movil::leer_json_ajeno(anidado(movil::PROFUNDIDAD_MAXIMA_JSON)).is_array());
        QVERIFY_THROWS_EXCEPTION(movil::ErrorJsonAjeno, movil::leer_json_ajeno(anidado(movil::PROFUNDIDAD_MAXIMA_JSON + 1)));
        // At this depth a recursive reader could exhaust the stack, so the refusal has to come as
        // the ordinary exception and not as a crash.
        QVERIFY_THROWS_EXCEPTION(movil::ErrorJsonAjeno, movil::leer_json_ajeno(anidado(100000)));
        // The bytes FF and FE never occur in UTF-8. Bad encoding, a cut-off text and excess depth
        // all raise the same type, so a caller needs one handler.
        QVERIFY_THROWS_EXCEPTION(movil::ErrorJsonAjeno, movil::leer_json_ajeno(QByteArray("[\"\xff\xfe\"]")));
        QVERIFY_THROWS_EXCEPTION(movil::ErrorJsonAjeno, movil::leer_json_ajeno(QByteArray("{\"a\":")));
    }

    void llave_igual_que_python() {
        const QString clave = QStringLiteral("Kq3-xZ_9aBcDeFgHiJkLmNoPqRsTuVwX");
        // The key reaches Python without a trailing newline; an extra byte would change the
        // digest.
        QCOMPARE(llave_de_sesion(clave).toLatin1(),
                 python(LLAVE_PY + QStringLiteral("print(llave(sys.stdin.read()).decode())"), clave.toUtf8()));
        // 32 bytes make 11 groups of three, the last one padded, and each group takes 4
        // characters: 44.
        QCOMPARE(llave_de_sesion(clave).size(), 44);
        // An empty key is refused instead of being hashed, since its digest would be a
        // valid-looking key that everybody can compute.
        QCOMPARE(rechazo([] { llave_de_sesion(QString()); }), QStringLiteral("Hace falta la clave de la vinculación."));
    }

    void fernet_vector_fijo() {
        // The same key, moment and IV give the very same token in both implementations.
        const QByteArray llave = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        // 16 bytes, one AES block. A token normally carries a random IV and the current time, so
        // both are fixed here to make the two outputs comparable.
        const QByteArray iv = QByteArray::fromHex("f0e0d0c0b0a090807060504030201000");
        const QByteArray mensaje = QStringLiteral(R"({"negocio":"Mi Pastelería","🎂":1})").toUtf8();
        // fernet_cifrar takes the 32 raw bytes of the key, while the Python side has to encode the
        // same bytes in base64 for its constructor.
        const QByteArray nuestro = fernet_cifrar(llave, mensaje, 499162800, iv);
        // _encrypt_from_parts is a private method of the Python library, used because the public
        // encrypt() does not let the caller choose the IV. This test therefore depends on the
        // library's internals.
        const QByteArray suyo = python(
            QStringLiteral("import sys, base64\nfrom cryptography.fernet import Fernet\n"
                           "k = bytes(range(32)); iv = bytes.fromhex('f0e0d0c0b0a090807060504030201000')\n"
                           "f = Fernet(base64.urlsafe_b64encode(k))\n"
                           "print(f._encrypt_from_parts(sys.stdin.buffer.read(), 499162800, iv).decode())"),
            mensaje);
        QCOMPARE(nuestro, suyo);
        // The token's moment lies decades back, so opening it also shows that no age limit is
        // applied.
        QCOMPARE(*fernet_descifrar(llave, nuestro), mensaje);
    }

    void fernet_en_los_dos_sentidos() {
        const QString clave = clave_nueva();
        const QString llave = llave_de_sesion(clave);
        // The keys are out of order on purpose for the comparison below: the canonical payload has
        // huella, n, texto, and n stays 35.0.
        const json datos = {{"huella", "abc"}, {"texto", "Año 🎂"}, {"n", 35.0}};
        // Ours, opened by Python: the payload is the canonical JSON.
        const QByteArray sobre = QByteArray::fromStdString(envolver_con_llave(QStringLiteral("movil_foto"), datos, llave).dump());
        // Key and envelope share stdin and are split at the first newline, which works because a
        // generated key contains none. The assertion also fixes the order of the envelope's
        // fields, which is not alphabetical.
        const QByteArray abierto = python(
            LLAVE_PY + QStringLiteral("clave, sobre = sys.stdin.read().split('\\n', 1)\n"
                                      "s = json.loads(sobre)\n"
                                      "assert list(s.keys()) == ['tipo', 'version', 'cifrado', 'carga'], list(s.keys())\n"
                                      "sys.stdout.buffer.write(Fernet(llave(clave)).decrypt(s['carga'].encode()))"),
            clave.toUtf8() + '\n' + sobre);
        QCOMPARE(abierto, movil::json_canonico(datos));
        // Python's, opened by us.
        const QByteArray carga = python(
            LLAVE_PY + QStringLiteral("clave = sys.stdin.read()\n"
                                      "t = json.dumps({'huella': 'x', 'ñ': 'Pastelería'}, ensure_ascii=False).encode()\n"
                                      "print(Fernet(llave(clave)).encrypt(t).decode())"),
            clave.toUtf8());
        // Python's default separators leave blanks after commas and colons, so this payload is not
        // canonical. Opening must accept any valid JSON object, whatever its spacing.
        const json recibido =
            abrir_con_llave({{"tipo", "x"}, {"version", 1}, {"cifrado", {{"kdf", "sha256-directo"}}}, {"carga", carga.toStdString()}}, llave);
        QCOMPARE(QString::fromStdString(recibido["ñ"].get<std::string>()), QStringLiteral("Pastelería"));
    }

    void sobres_rechazados_data() {
        QTest::addColumn<QByteArray>("sobre");
        QTest::addColumn<QString>("frase");
        // sobres_rechazados derives its key from this same text. If the two differed, every
        // envelope with a well-formed token would fail for its key and hide the reason its row is
        // about.
        const QString clave = QStringLiteral("clave-de-prueba-0123456789abcdef");
        const QString llave = llave_de_sesion(clave);
        const json bueno = json::parse(envolver_con_llave(QStringLiteral("x"), json{{"a", 1}}, llave).dump());
        const QString no_es = QStringLiteral("Eso no es un sobre de Dorvena Móvil.");
        const QString no_es_de_esta = QStringLiteral("Ese sobre no es de esta vinculación.");
        const QString escanea = QStringLiteral("Este teléfono no está vinculado con esta computadora, o la vinculación "
                                               "se renovó. Vuelve a escanear el código.");
        QTest::newRow("una lista") << QByteArray("[1,2]") << no_es;
        QTest::newRow("sin carga") << QByteArray(R"({"cifrado":{"kdf":"sha256-directo"}})") << no_es;
        QTest::newRow("carga que no es texto") << QByteArray(R"({"carga":5,"cifrado":{"kdf":"sha256-directo"}})") << no_es;
        json sin_kdf = bueno;
        // The token is still good here, so the different sentence shows that the kdf is checked on
        // its own and a valid token does not make up for it.
        sin_kdf["cifrado"] = json::object();
        QTest::newRow("cifrado sin kdf, carga buena") << QByteArray::fromStdString(sin_kdf.dump()) << no_es_de_esta;
        json otro_kdf = bueno;
        otro_kdf["cifrado"]["kdf"] = "pbkdf2";
        QTest::newRow("otro kdf") << QByteArray::fromStdString(otro_kdf.dump()) << no_es_de_esta;
        const json de_otra = json::parse(
            envolver_con_llave(QStringLiteral("x"), json{{"a", 1}}, llave_de_sesion(QStringLiteral("otra clave"))).dump());
        QTest::newRow("otra clave") << QByteArray::fromStdString(de_otra.dump()) << escanea;
        json alterado = bueno;
        std::string carga = alterado["carga"];
        // The choice between A and B guarantees a real change. Character 30 carries bits 180 to
        // 185, in bytes 22 and 23, inside the IV that fills bytes 9 to 24. A changed IV leaves the
        // padding of a longer message intact, so it is the token's signature that has to catch it.
        carga[30] = carga[30] == 'A' ? 'B' : 'A';
        alterado["carga"] = carga;
        QTest::newRow("carga alterada") << QByteArray::fromStdString(alterado.dump()) << escanea;
        json basura = bueno;
        basura["carga"] = "no-es-un-token";
        QTest::newRow("carga sin forma") << QByteArray::fromStdString(basura.dump()) << escanea;
        // Signed with the right key, so it passes every check on the envelope and fails only
        // because the opened content is not an object. The key's base64 text is decoded first, as
        // fernet_cifrar wants raw bytes.
        const QByteArray lista = QByteArray::fromStdString(json::object(
            {{"carga", fernet_cifrar(QByteArray::fromBase64(llave.toLatin1(), QByteArray::Base64UrlEncoding), "[1,2]").toStdString()},
             {"cifrado", {{"kdf", "sha256-directo"}}}}).dump());
        QTest::newRow("la carga es una lista") << lista << QStringLiteral("Lo que llegó no se entiende.");
    }
    void sobres_rechazados() {
        QFETCH(QByteArray, sobre);
        QFETCH(QString, frase);
        const QString llave = llave_de_sesion(QStringLiteral("clave-de-prueba-0123456789abcdef"));
        QCOMPARE(rechazo([&] { abrir_con_llave(json::parse(sobre.toStdString()), llave); }), frase);
    }

    void clave_de_vinculacion_cifrada() {
        auto db = dir_.abrir();
        // The first call finds nothing stored, so it creates a key and saves it; the later calls
        // must read that one back.
        const QString clave = clave_de_vinculacion(*db);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{32}$")).match(clave).hasMatch());
        QCOMPARE(clave_de_vinculacion(*db), clave);  // it lasts
        const QString guardada = db->get_config(CONFIG_CLAVE);
        QVERIFY(!guardada.contains(clave));  // never in the clear
        QCOMPARE(descifrar_texto(guardada), clave);
        const QString nueva = renovar_clave_de_vinculacion(*db);
        QVERIFY(nueva != clave);
        QCOMPARE(clave_de_vinculacion(*db), nueva);
        // A key saved in the clear by an older copy still reads.
        db->set_config(CONFIG_CLAVE, QStringLiteral("clave-vieja-en-claro"));
        QCOMPARE(clave_de_vinculacion(*db), QStringLiteral("clave-vieja-en-claro"));
    }

    void texto_de_vinculacion_en_ascii() {
        const QString t = texto_de_vinculacion(QStringLiteral("Mi Pastelería 🎂"), QStringLiteral("K"),
                                               QStringLiteral("192.168.1.20"), std::nullopt);
        // Everything outside ASCII has to be escaped, so the text means the same whatever
        // character set a QR reader assumes.
        for (QChar c : t) QVERIFY2(c.unicode() < 128, qPrintable(t));
        // With no port given the text carries 45464. The cake, U+1F382, lies beyond 16 bits and is
        // escaped as the surrogate pair d83c df82. The fields keep this fixed order, unlike in the
        // canonical JSON.
        QCOMPARE(t, QStringLiteral(R"({"app":"dorvena-movil","v":1,"ip":"192.168.1.20","puerto":45464,)"
                                   R"("negocio":"Mi Pasteler\u00eda \ud83c\udf82","clave":"K"})"));
        const QString con_dueno = texto_de_vinculacion(QStringLiteral("N"), QStringLiteral("K"), QStringLiteral("10.0.0.2"),
                                                       4000, QStringLiteral("Ana Pérez"), QStringLiteral("ana"));
        // The owner's two fields go at the end and appear only when given; the first text has
        // neither.
        QVERIFY(con_dueno.endsWith(QStringLiteral(R"("clave":"K","dueno":"Ana P\u00e9rez","usuario":"ana"})")));
        QVERIFY(con_dueno.contains(QStringLiteral(R"("puerto":4000)")));
        // Depends on the machine running the test: the address itself is not compared, only that
        // there is one.
        QVERIFY(!ip_de_la_red().isEmpty());
    }

    void cortes_por_punto_de_codigo() {
        // The emoji takes two QChars, so three code points are four units here. Cutting at three
        // units would leave half a surrogate pair.
        QCOMPARE(movil::cortar(QStringLiteral("ab🎂cd"), 3), QStringLiteral("ab🎂"));
        QCOMPARE(movil::cortar(QStringLiteral("ab🎂cd"), 2), QStringLiteral("ab"));
        QCOMPARE(movil::cortar(QStringLiteral("🎂🎂🎂"), 2), QStringLiteral("🎂🎂"));
        // A limit beyond the length returns the text unchanged.
        QCOMPARE(movil::cortar(QStringLiteral("año"), 80), QStringLiteral("año"));
    }
};

QTEST_GUILESS_MAIN(PruebaProtocoloMovil)
#include "test_protocolo_movil.moc"
