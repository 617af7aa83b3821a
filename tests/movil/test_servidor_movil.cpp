// The phone server over real TCP on 127.0.0.1: who is here, the snapshot inside the
// envelope, the route table's error answers as raw requests, slow clients, the
// lifecycle of the listening socket and its thread, and the activity log.
#include "almacen/database.h"
#include "apoyo.h"
#include "movil/bandeja.h"
#include "movil/foto.h"
#include "movil/servidor_movil.h"
#include "movil/vinculacion.h"
#include "servicios/seguridad_secretos.h"
#include "telefono.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QtTest>
#include <thread>

using movil::json;
using namespace servidor_movil;

namespace {

const QString ESCANEA = QStringLiteral("Este teléfono no está vinculado con esta computadora, o la vinculación "
                                       "se renovó. Vuelve a escanear el código.");

// Threads of this process whose name is `nombre` (Linux: /proc/self/task/*/comm).
int hilos_llamados(const QString& nombre) {
    // The kernel keeps at most 15 characters of a thread's name, and "movil-mostrador" has exactly
    // 15. A longer name would be stored cut and never match.
    int n = 0;
    for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        // A thread may end between the listing and this open; the open then fails and the thread
        // is not counted. The file's content ends in a newline, hence the trim.
        if (f.open(QIODevice::ReadOnly) && QString::fromLatin1(f.readAll()).trimmed() == nombre) ++n;
    }
    return n;
}

// The port of a listener that is gone: free to take.
int puerto_libre() {
    // Port 0 lets the system choose. The probe stops listening when it is destroyed on return, so
    // the caller can bind the number it got.
    QTcpServer sonda;
    if (!sonda.listen(QHostAddress::AnyIPv4, 0)) qFatal("sin puertos libres");
    return sonda.serverPort();
}

}  // namespace

// One server, one database and one key serve all the slots, which Qt Test runs in the order they
// are declared. A slot that changes any of them must leave it usable for the next.
class PruebaServidorMovil : public QObject {
    Q_OBJECT

    BaseTemporal dir_;
    // Declared before srv_, which holds a reference to it: members are destroyed in reverse order,
    // so the server goes first.
    std::unique_ptr<Database> db_;
    std::unique_ptr<ServidorMovil> srv_;
    QString clave_;

    // The server is built with port 0, so the real number is known only once it is on.
    int puerto() const { return srv_->puerto(); }
    // Seals the data with the key given and sends it as one POST. The key is a parameter, not
    // always clave_, so that a slot can also talk with an outdated one.
    telefono::Respuesta pedir(const QString& ruta, const json& datos, const QString& clave) {
        return telefono::crudo(puerto(), telefono::post(ruta, telefono::sobre(datos, clave)));
    }

private slots:
    void initTestCase() {
        secretos::fijar_archivo_clave(dir_.ruta(QStringLiteral("clave_secretos")));
        db_ = dir_.abrir();
        // The employee named as "usuario" in the tray of bandeja_en_espera_se_anota_una_vez.
        db_->crear_empleado(QStringLiteral("beto"), QStringLiteral("secreta"), QStringLiteral("Beto Ruiz"), false);
        clave_ = clave_de_vinculacion(*db_);
        srv_ = std::make_unique<ServidorMovil>(*db_, 0);
        // Short deadlines, set before the server starts, keep the slow-client test brief. That
        // test sends bytes 300 ms apart and relies on the 1.5 s for headers and for the body.
        srv_->limites.ms_cabeceras = 1500;
        srv_->limites.ms_cuerpo = 1500;
        srv_->limites.ms_drenado = 300;
        srv_->encender();
        QVERIFY(srv_->encendido());
        QVERIFY(puerto() > 0);
    }
    void cleanupTestCase() {
        // The server stops before the key file setting is cleared, so no request can be served
        // with the setting half undone. The database is still alive at this point.
        srv_.reset();
        secretos::fijar_archivo_clave(QString());
    }

    void quien_en_claro() {
        const auto r = telefono::crudo(puerto(), telefono::get(QStringLiteral("/quien")));
        QCOMPARE(r.estado, 200);
        QCOMPARE(r.cuerpo, QStringLiteral(R"({"tipo":"dorvena_movil","version":1,"negocio":"Mi Pastelería"})").toUtf8());
        QVERIFY(r.cabeceras.contains("Content-Type: application/json; charset=utf-8"));
        // The length counts bytes, not characters: the í of the name takes two in UTF-8.
        QVERIFY(r.cabeceras.contains("Content-Length: " + QByteArray::number(r.cuerpo.size())));
    }

    void respuestas_de_error_data() {
        QTest::addColumn<QByteArray>("peticion");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("frase");
        const QString no_existe = QStringLiteral("No existe esa dirección.");
        const QString sin_tamano = QStringLiteral("La petición llegó sin decir su tamaño. Actualiza la app.");
        const QString grande = QStringLiteral("Lo que mandaste es demasiado grande.");
        const QString no_entiende = QStringLiteral("Lo que llegó no se entiende.");
        // The declared length is free text, independent of the body's real size, so a row can lie
        // about it or write it badly.
        const auto con_largo = [](const QByteArray& ruta, const QByteArray& largo, const QByteArray& cuerpo) {
            return "POST " + ruta + " HTTP/1.0\r\nContent-Length: " + largo + "\r\n\r\n" + cuerpo;
        };
        QTest::newRow("GET desconocido") << telefono::get(QStringLiteral("/otra")) << 404 << no_existe;
        QTest::newRow("GET con consulta") << telefono::get(QStringLiteral("/quien?x=1")) << 404 << no_existe;
        QTest::newRow("POST sin Content-Length") << QByteArray("POST /movil/foto HTTP/1.0\r\n\r\n{}") << 400 << sin_tamano;
        QTest::newRow("Content-Length 0") << con_largo("/movil/foto", "0", "") << 400 << sin_tamano;
        // The body does measure 2 bytes; it is the sign that is refused. Only plain digits count,
        // though many number parsers would take "+2" or "2e0".
        QTest::newRow("Content-Length con signo") << con_largo("/movil/foto", "+2", "{}") << 400 << sin_tamano;
        QTest::newRow("Content-Length con exponente") << con_largo("/movil/foto", "2e0", "{}") << 400 << sin_tamano;
        QTest::newRow("Content-Length doble y distinto")
            << QByteArray("POST /movil/foto HTTP/1.0\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}") << 400 << sin_tamano;
        // The Content-Length is correct here, yet the request is refused: two ways of stating
        // where the body ends could disagree.
        QTest::newRow("Transfer-Encoding")
            << QByteArray("POST /movil/foto HTTP/1.0\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n{}") << 400
            << sin_tamano;
        // One byte over 65536. The same size sent to /movil/bandeja gets past the size check and
        // fails only as JSON, so each route has its own limit.
        QTest::newRow("foto de 65537 bytes") << con_largo("/movil/foto", "65537", QByteArray(65537, ' ')) << 413 << grande;
        // The number does not fit in 64 bits. It must count as too large, not wrap around to a
        // small value or pass for a malformed header.
        QTest::newRow("largo sin fin") << con_largo("/movil/bandeja", "99999999999999999999999", "{}") << 413 << grande;
        QTest::newRow("bandeja de 65537 bytes se lee")
            << con_largo("/movil/bandeja", "65537", QByteArray(65537, 'x')) << 400 << no_entiende;
        QTest::newRow("POST desconocido de 10 bytes") << con_largo("/otra", "10", "0123456789") << 404 << no_existe;
        // The unknown path gives 404 even for a body larger than the photo route admits, so the
        // route is decided before the size limit.
        QTest::newRow("POST desconocido de 70000 bytes")
            << con_largo("/otra", "70000", QByteArray(70000, 'x')) << 404 << no_existe;
        QTest::newRow("no es JSON") << telefono::post(RUTA_FOTO, "{\"a\":") << 400 << no_entiende;
        QTest::newRow("no es UTF-8") << telefono::post(RUTA_FOTO, "[\"\xff\"]") << 400 << no_entiende;
        // 10000 bytes, far below the size limit, so it is the depth alone that gets it refused.
        QTest::newRow("JSON muy hondo") << telefono::post(RUTA_BANDEJA, QByteArray(5000, '[') + QByteArray(5000, ']'))
                                        << 400 << no_entiende;
        // Valid JSON that is no envelope gives 403, while text that cannot be read at all gives
        // 400.
        QTest::newRow("una lista no es sobre") << telefono::post(RUTA_FOTO, "[1,2]") << 403
                                               << QStringLiteral("Eso no es un sobre de Dorvena Móvil.");
        QTest::newRow("sobre de otra clave") << telefono::post(RUTA_FOTO, telefono::sobre(json::object(), QStringLiteral("otra")))
                                             << 403 << ESCANEA;
        QTest::newRow("otro método") << QByteArray("PUT /quien HTTP/1.0\r\n\r\n") << 405 << no_existe;
        QTest::newRow("línea de petición sin forma") << QByteArray("HOLA\r\n\r\n") << 400 << no_entiende;
        QTest::newRow("cabeceras enormes")
            << QByteArray("GET /quien HTTP/1.0\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n") << 431 << grande;
        QByteArray muchas = "GET /quien HTTP/1.0\r\n";
        // The hundred headers add up to only 890 bytes, so this 431 comes from their number and
        // not from their size, unlike the row before.
        for (int i = 0; i < 100; ++i) muchas += "X-" + QByteArray::number(i) + ": 1\r\n";
        QTest::newRow("demasiadas cabeceras") << muchas + "\r\n" << 431 << grande;
    }
    void respuestas_de_error() {
        QFETCH(QByteArray, peticion);
        QFETCH(int, estado);
        QFETCH(QString, frase);
        const auto r = telefono::crudo(puerto(), peticion);
        // The answer arrives whole, even when the body was never read (no reset).
        QCOMPARE(r.estado, estado);
        QCOMPARE(r.error(), frase);
        // One request per connection: the server closes after answering, errors included.
        QVERIFY(r.cerrada_por_el_servidor);
    }

    void foto_y_sin_cambios() {
        auto r = pedir(RUTA_FOTO, json::object(), clave_);
        QCOMPARE(r.estado, 200);
        const json sobre = r.datos();
        QCOMPARE(QString::fromStdString(sobre["tipo"]), QStringLiteral("movil_foto"));
        QCOMPARE(sobre["version"], 1);
        QCOMPARE(sobre["cifrado"], json({{"kdf", "sha256-directo"}}));
        json foto = telefono::abrir(r, clave_);
        const std::string h = foto["huella"];
        // The fingerprint cannot cover itself, and the moment of generation is left out because it
        // would make each snapshot look new. The rest of the object must hash to the value sent.
        json cubierto = foto;
        cubierto.erase("huella");
        cubierto.erase("generada");
        QCOMPARE(movil::huella(cubierto).toStdString(), h);
        QCOMPARE(QString::fromStdString(foto["negocio"]), QStringLiteral("Mi Pastelería"));

        // A phone that reports the current fingerprint gets a two-field answer without the
        // catalogue. This holds as long as nothing in the database changes between the two
        // requests.
        r = pedir(RUTA_FOTO, {{"huella", h}}, clave_);
        QCOMPARE(telefono::abrir(r, clave_), json({{"sin_cambios", true}, {"huella", h}}));
        // An unknown fingerprint is no error: the phone is simply out of date and receives the
        // full snapshot.
        r = pedir(RUTA_FOTO, {{"huella", "otra"}}, clave_);
        QVERIFY(telefono::abrir(r, clave_).contains("productos"));
    }

    void bandeja_que_no_es_bandeja() {
        // The envelope is well sealed and opens; the refusal is about "operaciones" being a text
        // where a list is needed. The sentence comes back in the clear, readable without the key.
        const auto r = pedir(RUTA_BANDEJA, {{"operaciones", "no"}}, clave_);
        QCOMPARE(r.estado, 400);
        QCOMPARE(r.error(), QStringLiteral("Lo que llegó no es una bandeja de Dorvena Móvil."));
    }

    void bandeja_en_espera_se_anota_una_vez() {
        // Discards lines left by earlier slots, so the count below covers only this tray.
        srv_->recoger_bitacora();
        const qint64 antes = srv_->cambios();
        const json bandeja = {{"telefono", "Caja 2"}, {"usuario", "beto"},
                              {"operaciones", {{{"uuid", "venta-0001"}, {"tipo", "venta"}, {"datos", json::object()}}}}};
        // A waiting sale is not recorded as processed: the same uuid sent three times is answered
        // "en_espera" each time and never as repeated, so it can still go in later. The log gets
        // one line for the three.
        for (int i = 0; i < 3; ++i) {
            const auto r = pedir(RUTA_BANDEJA, bandeja, clave_);
            QCOMPARE(r.estado, 200);
            const json acuse = telefono::abrir(r, clave_);
            QCOMPARE(QString::fromStdString(acuse["procesadas"][0]["resultado"]), QStringLiteral("en_espera"));
            QCOMPARE(QString::fromStdString(acuse["resumen"]), QStringLiteral("1 en espera"));
        }
        const QStringList lineas = srv_->recoger_bitacora();
        QCOMPARE(lineas.size(), 1);
        QVERIFY(lineas[0].endsWith(
            QStringLiteral("  Caja 2 tiene una venta esperando: no hay turno de caja abierto. Entra en cuanto lo abran.")));
        QCOMPARE(srv_->cambios(), antes);
    }

    void bandeja_repetida_no_cambia_nada() {
        // Neither phone nor user is given, and the tray is still accepted.
        const json bandeja = {{"operaciones", {{{"uuid", "inventario-0001"}, {"tipo", "inventario_fisico"}}}}};
        auto acuse = telefono::abrir(pedir(RUTA_BANDEJA, bandeja, clave_), clave_);
        QCOMPARE(QString::fromStdString(acuse["procesadas"][0]["mensaje"]),
                 QStringLiteral("La computadora no sabe hacer «inventario_fisico». Hay que actualizar el sistema."));
        // Log and counter are taken after the first delivery, so only the repeated one is
        // measured.
        srv_->recoger_bitacora();
        const qint64 antes = srv_->cambios();
        acuse = telefono::abrir(pedir(RUTA_BANDEJA, bandeja, clave_), clave_);
        // Even an operation the computer cannot do is remembered by its uuid. The second delivery
        // is marked as repeated and leaves no trace in the log or the counter.
        QCOMPARE(acuse["procesadas"][0]["repetida"], true);
        QCOMPARE(QString::fromStdString(acuse["resumen"]), QStringLiteral("nada nuevo"));
        QCOMPARE(srv_->cambios(), antes);
        QVERIFY(srv_->recoger_bitacora().isEmpty());
    }

    void clave_renovada_desvincula() {
        QCOMPARE(pedir(RUTA_FOTO, json::object(), clave_).estado, 200);
        // The key changes in the database while the server keeps running. The very next request
        // with the old one fails, so the server cannot be holding on to a copy from when it
        // started.
        const QString nueva = renovar_clave_de_vinculacion(*db_);
        const auto vieja = pedir(RUTA_FOTO, json::object(), clave_);
        QCOMPARE(vieja.estado, 403);
        QCOMPARE(vieja.error(), ESCANEA);
        QCOMPARE(pedir(RUTA_FOTO, json::object(), nueva).estado, 200);
        // Keeps the member equal to the stored key for the slots that follow.
        clave_ = nueva;
    }

    void cliente_lento_se_suelta() {
        // One byte every 300 ms: the header deadline (1.5 s) passes long before the end.
        QList<QByteArray> bytes;
        // Over fifty bytes at 300 ms each would take more than 15 s. Every byte arrives well
        // within 1.5 s of the last, so a timeout restarted by each byte would never fire; the
        // deadline has to cover the headers as a whole.
        for (char c : QByteArray("GET /quien HTTP/1.0\r\nX-Relleno: aaaaaaaaaaaaaaaaaaaa\r\n\r\n")) bytes << QByteArray(1, c);
        const auto lento = telefono::crudo(puerto(), bytes, 300, 20000);
        // State 0 together with the close means that the client was dropped without an answer.
        QCOMPARE(lento.estado, 0);
        QVERIFY(lento.cerrada_por_el_servidor);
        // A body that never comes whole is dropped the same way, and the next phone is served.
        const auto sin_cuerpo = telefono::crudo(puerto(), {QByteArray("POST /movil/foto HTTP/1.0\r\nContent-Length: 50\r\n\r\n{")}, 0, 5000);
        // One byte of the 50 announced arrives, and the client waits 5 s, longer than the body
        // deadline.
        QCOMPARE(sin_cuerpo.estado, 0);
        QCOMPARE(telefono::crudo(puerto(), telefono::get(QStringLiteral("/quien"))).estado, 200);
    }

    void falla_antes_del_sobre_no_cuenta_nada() {
        // No key stored and none can be enciphered: a general sentence, nothing of the cause.
        auto otra = dir_.abrir(QStringLiteral("sin_clave.db"));
        // This server is never turned on: atender is called directly, on the test's own thread and
        // without a socket.
        ServidorMovil srv(*otra, 0);
        QDir().mkpath(dir_.ruta(QStringLiteral("bloqueo")));
        secretos::fijar_archivo_clave(dir_.ruta(QStringLiteral("bloqueo")));  // a folder, not a key file
        const auto [estado, cuerpo] = srv.atender(RUTA_FOTO, json::parse(telefono::sobre(json::object(), clave_).toStdString()));
        // Restored before the checks, because a failed QCOMPARE returns from the slot at once and
        // the following slots would inherit the unusable path.
        secretos::fijar_archivo_clave(dir_.ruta(QStringLiteral("clave_secretos")));
        // The envelope is well formed, but the key to open it cannot be obtained, so the answer is
        // 500 and not the 403 of a wrong key.
        QCOMPARE(estado, 500);
        QCOMPARE(QString::fromStdString(cuerpo["error"]), QStringLiteral("La computadora no pudo con eso."));
        QCOMPARE(otra->get_config(CONFIG_CLAVE), QString());  // nothing stored in the clear
    }

    void encendido_y_apagado() {
        Database& db = *db_;
        const int libre = puerto_libre();
        // The shared srv_ is on and has a thread of the same name, so the counts below are
        // relative to this one.
        const int hilos_antes = hilos_llamados(QStringLiteral("movil-mostrador"));
        ServidorMovil a(db, libre);
        a.apagar();  // never on: nothing happens
        a.encender();
        a.encender();  // already on: nothing
        QCOMPARE(a.puerto(), libre);
        // Polled, since the new thread may not show its name yet when encender returns.
        QTRY_COMPARE(hilos_llamados(QStringLiteral("movil-mostrador")), hilos_antes + 1);
        QCOMPARE(telefono::crudo(libre, telefono::get(QStringLiteral("/quien"))).estado, 200);

        // A second listener on the same port fails and stays off, without a thread left behind.
        ServidorMovil b(db, libre);
        // With no waiting time the occupied port fails at once; siguiente_espera_al_anterior
        // covers the case where the server waits.
        b.limites.ms_espera_del_anterior = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, b.encender());
        QVERIFY(!b.encendido());
        // A joined thread can linger in /proc for a moment after it ended; a leaked one stays.
        QTRY_COMPARE(hilos_llamados(QStringLiteral("movil-mostrador")), hilos_antes + 1);

        // Off, and on again at once on the same port right after a phone talked.
        a.apagar();
        a.apagar();
        QVERIFY(!a.encendido());
        QTRY_COMPARE(hilos_llamados(QStringLiteral("movil-mostrador")), hilos_antes);
        // The port has just had a connection, which the system may keep in TIME_WAIT. Binding
        // again must work regardless.
        a.encender();
        QCOMPARE(telefono::crudo(libre, telefono::get(QStringLiteral("/quien"))).estado, 200);
        a.apagar();
        // The next user's server takes the port the previous one let go.
        b.encender();
        QVERIFY(b.encendido());
        QCOMPARE(telefono::crudo(libre, telefono::get(QStringLiteral("/quien"))).estado, 200);
    }

    void siguiente_espera_al_anterior() {
        // While an earlier server of this process still holds the port, the next one
        // waits for it to let go instead of starting without the phone.
        const int p = puerto_libre();
        ServidorMovil a(*db_, p);
        a.encender();
        ServidorMovil b(*db_, p);
        // Far longer than the 300 ms that the other thread takes to turn a off, so a slow machine
        // does not make the wait expire.
        b.limites.ms_espera_del_anterior = 5000;
        std::thread apagador([&] {
            QThread::msleep(300);
            a.apagar();
        });
        b.encender();
        // Joined before the checks: a failed QVERIFY returns from the slot, and destroying a
        // thread that is still joinable ends the program. The thread also uses a by reference.
        apagador.join();
        QVERIFY(b.encendido());
        QCOMPARE(telefono::crudo(p, telefono::get(QStringLiteral("/quien"))).estado, 200);
    }

    void bitacora() {
        ServidorMovil s(*db_, 0);
        // One more than the 200 lines kept, so "línea 1" drops out and the history starts at 2.
        // Lines can be noted with the server off.
        for (int i = 1; i <= 201; ++i) s.anotar(QStringLiteral("línea %1").arg(i));
        const QStringList h = s.historial();
        QCOMPARE(h.size(), 200);
        QVERIFY(h.first().endsWith(QStringLiteral("  línea 2")));
        QVERIFY(h.last().endsWith(QStringLiteral("  línea 201")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d  línea 201$")).match(h.last()).hasMatch());
        // Reading the history did not consume the pending lines; they are all still here, under
        // the same cap of 200. Collecting them is what empties the list.
        QCOMPARE(s.recoger_bitacora().size(), 200);
        QVERIFY(s.recoger_bitacora().isEmpty());
        s.anotar(QStringLiteral("otra"));
        // "otra" pushed out the oldest line, so the size stays at 200. This call returns the
        // history and drops the pending lines in one step, so a caller showing it does not get
        // "otra" twice.
        QCOMPARE(s.historial_y_descartar_pendientes().size(), 200);
        QVERIFY(s.recoger_bitacora().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PruebaServidorMovil)
#include "test_servidor_movil.moc"
