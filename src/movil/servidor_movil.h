#pragma once
// The phone server: a small HTTP/1.0 server on the shop's network that answers who
// is here (in the clear), the snapshot and the tray of operations (inside the
// envelope). One request at a time on its own thread "movil-mostrador", with its own
// database connection; it never touches a widget. The window meets it through the
// change counter and the activity log.
//
// Against a hostile LAN: the request line, the header block, the header count and the
// body are bounded; headers, body and the reply each have a deadline, so a client that
// trickles bytes is dropped; "Content-Length" must be one run of digits and
// "Transfer-Encoding" is refused; 404, 400 and 413 are decided before the body is read;
// every reply ends with a lingering close (half-close, brief drain, close) so the client
// reads the answer instead of a reset. The listening socket allows address reuse the way
// QTcpServer does (SO_REUSEADDR on POSIX, never SO_REUSEPORT): a second listener on the
// port fails, a restart right after a phone talked does not.
#include "movil/sobre.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class Database;
class QThread;
class QTcpServer;
class QTcpSocket;

namespace servidor_movil {

inline constexpr const char* RESPUESTA = "dorvena_movil";
inline constexpr qint64 MAX_BYTES_PEDIDO = 65536;
inline constexpr qint64 MAX_BYTES_BANDEJA = 5242880;
inline constexpr double SEGUNDOS_ENTRE_MIRADAS = 0.2;
inline const QString RUTA_FOTO = QStringLiteral("/movil/foto");
inline const QString RUTA_BANDEJA = QStringLiteral("/movil/bandeja");
inline constexpr int LINEAS_DE_HISTORIAL = 200;

// The HTTP layer's bounds; tests shorten the deadlines.
struct LimitesHttp {
    int bytes_linea_peticion = 8192;
    int bytes_cabeceras = 16384;
    int numero_cabeceras = 64;
    int ms_cabeceras = 10000;
    int ms_cuerpo = 60000;  // 5 MiB over a poor Wi-Fi
    int ms_escritura = 30000;
    int ms_drenado = 500;
    // How long encender() waits for an earlier server of this process to release the port.
    int ms_espera_del_anterior = 5000;
};

// A reply: HTTP status and the JSON object of the body.
using Respuesta = std::pair<int, json_ordenado>;
using RutaDelLogo = std::function<std::optional<QString>(Database&)>;

class ServidorMovil {
public:
    explicit ServidorMovil(Database& db, std::optional<int> puerto = std::nullopt, RutaDelLogo ruta_del_logo = {});
    // Switches off and joins the thread: nothing of it outlives the object.
    ~ServidorMovil();
    ServidorMovil(const ServidorMovil&) = delete;
    ServidorMovil& operator=(const ServidorMovil&) = delete;

    bool encendido() const { return encendido_.load(); }
    // The port asked for; once switched on, the port actually bound.
    int puerto() const { return puerto_.load(); }
    QString direccion() const;
    // The business name, read through the calling thread's database.
    QString nombre_negocio();

    void anotar(const QString& texto);
    QStringList historial() const;
    QStringList recoger_bitacora();
    // The history, with the pending lines dropped under the same lock: each line
    // reaches a reader once, through one of the two.
    QStringList historial_y_descartar_pendientes();

    // Raises std::runtime_error with the system's text when the port cannot be bound;
    // nothing is left running then. Does nothing when already on.
    void encender();
    // Stops and joins the thread; any number of times.
    void apagar();

    // One request to "/movil/foto" or "/movil/bandeja", without HTTP.
    Respuesta atender(const QString& ruta, const json& sobre);

    qint64 cambios() const { return cambios_.load(); }

    LimitesHttp limites;

private:
    void servir_con(QTcpServer& escucha);
    void atender_conexion(QTcpSocket& socket);
    Respuesta quien();
    void anotar_acuse(const json& bandeja, const json& acuse);
    Database& base_del_hilo(std::unique_ptr<Database>& propia);

    QString db_name_;
    RutaDelLogo ruta_del_logo_;
    std::atomic<int> puerto_;
    int puerto_pedido_;
    std::atomic<bool> encendido_{false};
    std::atomic<bool> seguir_{false};
    QThread* hilo_ = nullptr;
    std::unique_ptr<Database> db_hilo_;  // opened by the thread with its first request
    mutable QMutex mutex_;
    QStringList pendientes_;
    QStringList historial_;
    std::set<QString> esperas_anotadas_;  // the thread's alone
    std::atomic<qint64> cambios_{0};
};

}  // namespace servidor_movil
