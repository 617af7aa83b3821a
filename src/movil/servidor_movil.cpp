/*
 * Runs the thread that listens for phones and gives each connection at most one reply. encender
 * starts it and waits to hear whether the port opened; servir_con then takes connections one by
 * one, atender_conexion checks the HTTP text and cuts out the JSON envelope, and atender opens it,
 * builds the snapshot or applies the tray, and seals the answer. Log lines pass between threads
 * under mutex_, flags and counters through atomics. The thread's database and its port entry are
 * released at the end of servir_con, before the join in apagar returns.
 */
#include "movil/servidor_movil.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "movil/bandeja.h"
#include "movil/foto.h"
#include "movil/vinculacion.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTime>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace servidor_movil {

namespace {

// Servers of this process that hold a port, so that the window of the next user
// waits for the previous one to let go instead of starting without the phone.
std::mutex mutex_puertos;
std::condition_variable puerto_liberado;
// Keyed by the port asked for, with a count instead of a flag because several servers may ask for
// port 0 at once. Guarded by mutex_puertos.
std::map<int, int> puertos_del_proceso;

void tomar_puerto(int puerto) {
    std::lock_guard l(mutex_puertos);
    ++puertos_del_proceso[puerto];
}
void soltar_puerto(int puerto) {
    {
        std::lock_guard l(mutex_puertos);
        // An entry at zero is erased, because esperar_puerto tests for the key's presence and not
        // for its count.
        if (--puertos_del_proceso[puerto] <= 0) puertos_del_proceso.erase(puerto);
    }
    puerto_liberado.notify_all();
}
void esperar_puerto(int puerto, int ms) {
    if (puerto == 0) return;
    std::unique_lock l(mutex_puertos);
    // A timeout is not reported: the caller goes on to listen, and that is where a port still held
    // shows up as an error.
    puerto_liberado.wait_for(l, std::chrono::milliseconds(ms), [&] { return !puertos_del_proceso.count(puerto); });
}

const char* texto_de_estado(int estado) {
    switch (estado) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

Respuesta error(int estado, const QString& texto) { return {estado, json_ordenado{{"error", texto.toStdString()}}}; }

const QString NO_EXISTE = QStringLiteral("No existe esa dirección.");
const QString SIN_TAMANO = QStringLiteral("La petición llegó sin decir su tamaño. Actualiza la app.");
const QString DEMASIADO_GRANDE = QStringLiteral("Lo que mandaste es demasiado grande.");
const QString NO_SE_ENTIENDE = QStringLiteral("Lo que llegó no se entiende.");

// The connection is given up on: a deadline passed or the client went away.
struct Abandonar {};

// Reads what the socket has into `destino`, at most `maximo` bytes in all; waits
// until the deadline for more. Abandons when the deadline passes or the peer closes.
void leer_mas(QTcpSocket& s, QByteArray& destino, qint64 maximo, const QDeadlineTimer& plazo) {
    if (s.bytesAvailable() == 0) {
        if (plazo.hasExpired() || !s.waitForReadyRead(int(std::max<qint64>(1, plazo.remainingTime()))))
            throw Abandonar{};
    }
    const qint64 cabe = maximo - destino.size();
    // At the cap nothing is read and nothing is thrown, so callers must test the size themselves
    // or they would loop without waiting.
    if (cabe <= 0) return;
    destino += s.read(std::min<qint64>(cabe, s.bytesAvailable()));
}

void escribir(QTcpSocket& s, const Respuesta& r, int ms) {
    const std::string cuerpo = r.second.dump();  // UTF-8 as itself
    QByteArray bytes = QStringLiteral("HTTP/1.0 %1 %2\r\n").arg(r.first).arg(QLatin1String(texto_de_estado(r.first))).toLatin1();
    bytes += "Content-Type: application/json; charset=utf-8\r\n";
    bytes += "Content-Length: " + QByteArray::number(qint64(cuerpo.size())) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes.append(cuerpo.data(), qsizetype(cuerpo.size()));
    s.write(bytes);
    const QDeadlineTimer plazo(ms);
    // This thread runs no event loop, so the queued bytes leave inside waitForBytesWritten. A slow
    // reader ends the wait at the deadline, and whatever is still unsent later is discarded by the
    // abort in cerrar_con_calma.
    while (s.bytesToWrite() > 0 && s.state() == QAbstractSocket::ConnectedState) {
        if (plazo.hasExpired() || !s.waitForBytesWritten(int(std::max<qint64>(1, plazo.remainingTime())))) break;
    }
}

// Half-close, read and drop what the client still sends for a moment, then close:
// a client still sending its body reads the answer instead of a reset.
void cerrar_con_calma(QTcpSocket& s, int ms) {
    if (s.state() == QAbstractSocket::ConnectedState) {
        const auto fd = s.socketDescriptor();
#ifdef _WIN32
        ::shutdown(SOCKET(fd), SD_SEND);
#else
        ::shutdown(int(fd), SHUT_WR);
#endif
        const QDeadlineTimer plazo(ms);
        qint64 drenado = 0;
        while (!plazo.hasExpired() && drenado < MAX_BYTES_BANDEJA && s.state() == QAbstractSocket::ConnectedState) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(std::max<qint64>(1, plazo.remainingTime())))) break;
            drenado += s.read(65536).size();
        }
    }
    s.abort();
}

// "Content-Length": one run of digits, else unreadable. Runs too long to be a size
// count as too big.
std::pair<qint64, bool> leer_largo(const QByteArray& valor) {
    const QByteArray v = valor.trimmed();
    if (v.isEmpty()) return {0, false};
    for (char c : v)
        if (c < '0' || c > '9') return {0, false};
    // Fifteen digits always fit a qint64. Longer runs, leading zeros included, become the maximum,
    // so a POST to a known path gets 413 from the limit check instead of an overflowed number.
    if (v.size() > 15) return {std::numeric_limits<qint64>::max(), true};
    return {v.toLongLong(), true};
}

}  // namespace

// Keeps the database's name and not the reference, since connections are opened later by the
// thread that uses them. puerto_ may change to the bound port, while puerto_pedido_ stays fixed
// for listening and for the port count.
ServidorMovil::ServidorMovil(Database& db, std::optional<int> puerto, RutaDelLogo ruta_del_logo)
    : db_name_(db.db_name), ruta_del_logo_(std::move(ruta_del_logo)), puerto_(puerto ? *puerto : PUERTO),
      puerto_pedido_(puerto ? *puerto : PUERTO) {}

ServidorMovil::~ServidorMovil() { apagar(); }

QString ServidorMovil::direccion() const { return QStringLiteral("%1:%2").arg(ip_de_la_red()).arg(puerto()); }

// Gives the server's thread one connection that it keeps between requests, and any other caller a
// fresh one stored in `propia`. In that second case the reference is valid only while `propia`
// lives, so callers declare it in the scope where they use the database.
Database& ServidorMovil::base_del_hilo(std::unique_ptr<Database>& propia) {
    if (hilo_ && QThread::currentThread() == hilo_) {
        if (!db_hilo_) db_hilo_ = std::make_unique<Database>(db_name_);
        return *db_hilo_;
    }
    propia = std::make_unique<Database>(db_name_);
    return *propia;
}

QString ServidorMovil::nombre_negocio() {
    std::unique_ptr<Database> propia;
    Database& db = base_del_hilo(propia);
    return db.get_config(clave_config::NOMBRE_FARMACIA, movil::NEGOCIO_POR_OMISION);
}

// Stamps the line, as in "09:05  text", and files it twice: in pendientes_, which is emptied when
// read, and in historial_, which keeps the newest lines for later readers.
void ServidorMovil::anotar(const QString& texto) {
    const QString linea = QTime::currentTime().toString(QStringLiteral("HH:mm")) + QStringLiteral("  ") + texto;
    QMutexLocker l(&mutex_);
    pendientes_.append(linea);
    historial_.append(linea);
    if (historial_.size() > LINEAS_DE_HISTORIAL) historial_.remove(0, historial_.size() - LINEAS_DE_HISTORIAL);
    // Nobody looking: the pending list is bounded like the history.
    if (pendientes_.size() > LINEAS_DE_HISTORIAL) pendientes_.remove(0, pendientes_.size() - LINEAS_DE_HISTORIAL);
}

QStringList ServidorMovil::historial() const {
    QMutexLocker l(&mutex_);
    return historial_;
}

QStringList ServidorMovil::recoger_bitacora() {
    QMutexLocker l(&mutex_);
    QStringList lineas;
    lineas.swap(pendientes_);
    return lineas;
}

QStringList ServidorMovil::historial_y_descartar_pendientes() {
    QMutexLocker l(&mutex_);
    pendientes_.clear();
    return historial_;
}

// Blocks until the thread reports through the promise: an empty text means it is listening,
// anything else is the reason it failed. Calls to this and to apagar must not overlap, because
// hilo_ has no lock.
void ServidorMovil::encender() {
    if (encendido_) return;
    esperar_puerto(puerto_pedido_, limites.ms_espera_del_anterior);
    auto resultado = std::make_shared<std::promise<QString>>();
    std::future<QString> listo = resultado->get_future();
    seguir_ = true;
    // The thread is created unstarted, so hilo_ is already set when base_del_hilo compares it from
    // inside. The listener is built in the lambda because Qt sockets belong to the thread that
    // creates them.
    hilo_ = QThread::create([this, resultado] {
        try {
            QTcpServer escucha;
            // Qt's default: SO_REUSEADDR on POSIX, exclusive use on Windows; never SO_REUSEPORT.
            if (!escucha.listen(QHostAddress::AnyIPv4, quint16(puerto_pedido_))) {
                resultado->set_value(escucha.errorString().isEmpty() ? QStringLiteral("No se pudo abrir el puerto.")
                                                                     : escucha.errorString());
                return;
            }
            puerto_ = escucha.serverPort();
            // Counted before success is reported, so a second server started after encender
            // returns will wait for this one. servir_con gives the entry back.
            tomar_puerto(puerto_pedido_);
            resultado->set_value(QString());
            servir_con(escucha);
        } catch (...) {
            // If success was already reported, a second set_value throws and the inner catch
            // absorbs it: an exception leaving the thread function would end the program.
            try {
                resultado->set_value(QStringLiteral("No se pudo arrancar el servidor de los teléfonos."));
            } catch (...) {
            }
        }
    });
    hilo_->setObjectName(QStringLiteral("movil-mostrador"));
    hilo_->start();
    const QString falla = listo.get();
    // The thread is already on its way out, so the join is brief. Thread pointer, flag and port go
    // back to their earlier values, which lets encender be tried again.
    if (!falla.isEmpty()) {
        hilo_->wait();
        delete hilo_;
        hilo_ = nullptr;
        seguir_ = false;
        puerto_ = puerto_pedido_;
        throw std::runtime_error(falla.toStdString());
    }
    encendido_ = true;
}

// An idle loop sees the flag within about 0.2 s; a busy one first finishes the connection in hand.
// Clearing the pointer after the join makes a repeated call harmless.
void ServidorMovil::apagar() {
    seguir_ = false;
    if (hilo_) {
        // Every wait inside the thread has its deadline, so this ends.
        hilo_->wait();
        delete hilo_;
        hilo_ = nullptr;
    }
    encendido_ = false;
}

}  // namespace servidor_movil

namespace servidor_movil {

void ServidorMovil::servir_con(QTcpServer& escucha) {
    while (seguir_) {
        try {
            if (!escucha.waitForNewConnection(int(SEGUNDOS_ENTRE_MIRADAS * 1000))) continue;
            while (QTcpSocket* s = escucha.nextPendingConnection()) {
                // Owned here so each socket is freed when its turn ends, instead of piling up as a
                // child of the listener until shutdown.
                std::unique_ptr<QTcpSocket> socket(s);
                try {
                    atender_conexion(*socket);
                } catch (...) {
                    socket->abort();  // one bad request never stops the server
                }
            }
        } catch (...) {
        }
    }
    try {
        db_hilo_.reset();
    } catch (...) {
    }
    // Close first, then release: a server waiting in esperar_puerto must not wake while this one
    // is still listening.
    escucha.close();
    soltar_puerto(puerto_pedido_);
}

void ServidorMovil::atender_conexion(QTcpSocket& s) {
    s.setReadBufferSize(65536);
    const LimitesHttp lim = limites;
    QByteArray leido;
    const auto contestar = [&](const Respuesta& r) {
        escribir(s, r, lim.ms_escritura);
        cerrar_con_calma(s, lim.ms_drenado);
    };
    try {
        // ---- request line and headers, bounded in size and time ----
        const QDeadlineTimer plazo_cabeceras(lim.ms_cabeceras);
        qsizetype fin = -1;
        for (;;) {
            fin = leido.indexOf("\r\n\r\n");
            if (fin >= 0) break;
            const qsizetype primera = leido.indexOf('\n');
            // Until the first newline arrives, everything received counts as the request line.
            if ((primera < 0 ? leido.size() : primera) > lim.bytes_linea_peticion || leido.size() > lim.bytes_cabeceras)
                return contestar(error(431, DEMASIADO_GRANDE));
            // The 4 extra bytes leave room for the blank line after a full-size block, and let the
            // size pass the limit so that the test above can fire. Capped at the limit itself, a
            // full buffer without that blank line would make the loop spin.
            leer_mas(s, leido, lim.bytes_cabeceras + 4, plazo_cabeceras);
        }
        const QList<QByteArray> lineas = leido.left(fin).split('\n');
        const QList<QByteArray> partes = lineas.first().trimmed().split(' ');
        if (partes.size() != 3 || !partes[2].startsWith("HTTP/") || !partes[1].startsWith('/'))
            return contestar(error(400, NO_SE_ENTIENDE));
        const QByteArray metodo = partes[0];
        const QString ruta = QString::fromLatin1(partes[1]);
        if (lineas.size() - 1 > lim.numero_cabeceras) return contestar(error(431, DEMASIADO_GRANDE));
        std::optional<QByteArray> largo_texto;
        bool largo_repetido = false, codificada = false;
        for (qsizetype i = 1; i < lineas.size(); ++i) {
            const QByteArray linea = lineas[i].endsWith('\r') ? lineas[i].chopped(1) : lineas[i];
            const qsizetype dos_puntos = linea.indexOf(':');
            // Refuses a line without a colon, an empty name and a space in the name, as in
            // "Content-Length : 5". A continuation line that starts with a space falls here too.
            if (dos_puntos <= 0 || linea.left(dos_puntos).contains(' ')) return contestar(error(400, NO_SE_ENTIENDE));
            const QByteArray nombre = linea.left(dos_puntos).toLower();
            const QByteArray valor = linea.mid(dos_puntos + 1);
            if (nombre == "content-length") {
                // The same length twice is accepted; 5 and then 7 leaves no telling where the body
                // ends, so the length counts as absent.
                if (largo_texto && largo_texto->trimmed() != valor.trimmed()) largo_repetido = true;
                largo_texto = valor;
            } else if (nombre == "transfer-encoding") {
                codificada = true;
            }
        }
        if (codificada) return contestar(error(400, SIN_TAMANO));
        const auto [largo, legible] = largo_repetido || !largo_texto ? std::pair<qint64, bool>{0, false}
                                                                   : leer_largo(*largo_texto);
        (void)legible;  // an unreadable length counts as 0

        if (metodo == "GET") {
            if (ruta == QLatin1String("/quien")) return contestar(quien());
            return contestar(error(404, NO_EXISTE));
        }
        if (metodo != "POST") return contestar(error(405, NO_EXISTE));

        QByteArray cuerpo = leido.mid(fin + 4);
        const QDeadlineTimer plazo_cuerpo(lim.ms_cuerpo);
        if (ruta != RUTA_FOTO && ruta != RUTA_BANDEJA) {
            if (largo > 0 && largo <= MAX_BYTES_PEDIDO)
                while (cuerpo.size() < largo) leer_mas(s, cuerpo, largo, plazo_cuerpo);
            return contestar(error(404, NO_EXISTE));
        }
        const qint64 limite = ruta == RUTA_BANDEJA ? MAX_BYTES_BANDEJA : MAX_BYTES_PEDIDO;
        if (largo <= 0) return contestar(error(400, SIN_TAMANO));
        // Checked before the reserve, so a declared size never makes the server set aside more
        // than the route's limit.
        if (largo > limite) return contestar(error(413, DEMASIADO_GRANDE));
        if (cuerpo.size() > largo) return contestar(error(400, NO_SE_ENTIENDE));  // more than it said
        cuerpo.reserve(largo);
        while (cuerpo.size() < largo) leer_mas(s, cuerpo, largo, plazo_cuerpo);
        json sobre;
        try {
            sobre = movil::leer_json_ajeno(cuerpo);
        } catch (const movil::ErrorJsonAjeno&) {
            return contestar(error(400, NO_SE_ENTIENDE));
        }
        return contestar(atender(ruta, sobre));
    } catch (const Abandonar&) {
        s.abort();  // too slow or gone: nothing is answered
    }
}

// Answers without an envelope, so it gives out just the business name and the protocol data. A
// database failure becomes a plain 500 without its cause.
Respuesta ServidorMovil::quien() {
    try {
        json_ordenado r;
        r["tipo"] = RESPUESTA;
        r["version"] = VERSION_PROTOCOLO;
        r["negocio"] = nombre_negocio().toStdString();
        return {200, r};
    } catch (...) {
        return error(500, QStringLiteral("La computadora no pudo con eso."));
    }
}

Respuesta ServidorMovil::atender(const QString& ruta, const json& sobre) {
    bool abierto = false;
    std::unique_ptr<Database> propia;
    try {
        Database& db = base_del_hilo(propia);
        // Derived once per request and used both to open the envelope and to seal the reply, so
        // one exchange keeps one key even if the stored one changes midway.
        const QString llave = llave_de_sesion(clave_de_vinculacion(db));
        json datos;
        try {
            datos = abrir_con_llave(sobre, llave);
        } catch (const ErrorValidacion& e) {
            return error(403, e.mensaje());
        }
        abierto = true;
        if (ruta == RUTA_FOTO) {
            std::optional<QString> ruta_logo;
            if (ruta_del_logo_) {
                try {
                    ruta_logo = ruta_del_logo_(db);
                } catch (...) {
                    ruta_logo.reset();  // no logo rather than no snapshot
                }
            }
            // The snapshot is built even when the phone already has it, because the fingerprint to
            // compare is known only afterwards; what a match saves is the transfer.
            const movil::FotoArmada foto = movil::armar_foto(db, std::nullopt, ruta_logo);
            const json huella = movil::texto_json(foto.huella);
            const auto pedida = datos.find("huella");
            if (pedida != datos.end() && *pedida == huella)
                return {200, envolver_con_llave(QString::fromLatin1(TIPO_FOTO),
                                                json{{"sin_cambios", true}, {"huella", huella}}, llave)};
            return {200, envolver_canonico(QString::fromLatin1(TIPO_FOTO), foto.canonico, llave)};
        }
        if (ruta == RUTA_BANDEJA) {
            json acuse;
            try {
                acuse = movil::aplicar_bandeja(db, datos);
            } catch (const ErrorValidacion& e) {
                return error(400, e.mensaje());
            }
            anotar_acuse(datos, acuse);
            // One step per tray, not per operation: a tray with five applied sales moves the
            // counter by 1.
            if (movil::hubo_cambios(acuse)) ++cambios_;
            return {200, envolver_con_llave(QString::fromLatin1(TIPO_ACUSE), acuse, llave)};
        }
        return error(404, NO_EXISTE);
    } catch (const std::exception& e) {
        // Until the envelope opened the caller is unknown: it learns nothing of the engine.
        if (!abierto) return error(500, QStringLiteral("La computadora no pudo con eso."));
        const ErrorValidacion* v = dynamic_cast<const ErrorValidacion*>(&e);
        return error(500, QStringLiteral("La computadora no pudo con eso: %1")
                              .arg(v ? v->mensaje() : QString::fromUtf8(e.what())));
    } catch (...) {
        return error(500, QStringLiteral("La computadora no pudo con eso."));
    }
}

// Turns the receipt of a tray into log lines a person can read, leaving out what was told before.
// The sender's name comes from the phone, so it is cut to 80 and replaced when empty.
void ServidorMovil::anotar_acuse(const json& bandeja, const json& acuse) {
    QString remitente = bandeja.contains("telefono") ? movil::_texto(bandeja["telefono"]) : QString();
    remitente = movil::cortar(remitente, 80);
    if (remitente.isEmpty()) remitente = QStringLiteral("Un teléfono");
    if (!acuse.contains("procesadas") || !acuse["procesadas"].is_array()) return;
    for (const json& a : acuse["procesadas"]) {
        if (a.value("repetida", false)) continue;
        const QString resultado = movil::_texto(a.value("resultado", json()));
        const QString texto = movil::_texto(a.value("texto", json()));
        const QString mensaje = movil::_texto(a.value("mensaje", json()));
        if (resultado == QLatin1String("en_espera")) {
            // Comes before the insert, so an operation that first met a busy file is still
            // announced if it later waits for a cash shift.
            if (mensaje == movil::OCUPADA) continue;  // the file was busy for a moment: nothing to tell
            const QString uuid = movil::_texto(a.value("uuid", json()));
            // insert tells whether the uuid is new, so an operation that stays waiting through
            // several trays gets one line. The set lasts as long as the object, even across apagar
            // and encender.
            if (esperas_anotadas_.insert(uuid).second)
                anotar(QStringLiteral("%1 tiene %2 esperando: no hay turno de caja abierto. Entra en cuanto lo abran.")
                           .arg(remitente, texto.isEmpty() ? QStringLiteral("una venta") : texto));
        } else if (resultado == QLatin1String("aplicada") || resultado == QLatin1String("con_aviso")) {
            anotar(QStringLiteral("%1 %2.").arg(remitente, texto.isEmpty() ? QStringLiteral("lo dejó como estaba") : texto));
            if (!mensaje.isEmpty()) anotar(QStringLiteral("   ⚠ %1").arg(mensaje));
        } else {
            // Any result not named above ends here, so an unfamiliar one is logged as not applied
            // instead of being lost.
            anotar(QStringLiteral("%1 mandó algo que no se aplicó: %2").arg(remitente, mensaje));
        }
    }
}

}  // namespace servidor_movil
