#pragma once
// One blocking HTTPS request to an outside web service, through libcurl: TLS verified,
// proxy variables of the environment ignored, one overall time-out. The clients of the
// card terminals build their requests on it and turn the answer into a Resultado.
// Nothing here logs: the headers carry tokens and keys.
#include "base/resultado.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace http {

using Encabezados = std::vector<std::pair<QByteArray, QByteArray>>;

struct Peticion {
    QByteArray metodo = "GET";  // GET, POST, PATCH, DELETE…
    QString url;
    Encabezados encabezados;
    // Sent as the body when given; a POST without one sends an empty body.
    std::optional<QByteArray> cuerpo;
    int segundos = 20;
};

struct Respuesta {
    enum class Falla {
        ninguna,   // the server answered; `estado` holds its status
        conexion,  // no connection: the name did not resolve, it was refused, or the connection timed out
        otra,      // any other failure (a time-out while reading, a broken TLS exchange…)
    };
    Falla falla = Falla::ninguna;
    long estado = 0;
    QByteArray cuerpo;
    QString motivo;  // libcurl's reason when it failed

    bool exito() const { return falla == Falla::ninguna && estado >= 200 && estado < 300; }
};

// An answer body larger than this is cut off as a failure: no provider sends that much.
inline constexpr qint64 MAXIMO_CUERPO = 16 * 1024 * 1024;

Respuesta enviar(const Peticion& peticion);

// A JSON service's answer as a Resultado: the decoded answer (an empty body reads as an
// empty record), or a failure record {"error": text} with "No se pudo conectar con
// <servicio>: " and libcurl's reason, libcurl's reason alone, the service's own error
// (`mensaje_de_error` reads it from the status and body), or "<servicio> respondió algo que
// no es JSON (HTTP n)."
Resultado resultado_json(const Respuesta& respuesta, const QString& servicio,
                         QString (*mensaje_de_error)(long estado, const QByteArray& cuerpo));
// A failed call's text, or "Error desconocido" when it has none.
QString error_de(const Resultado& resultado);

// A field of a JSON record as text: a text as it is, any other value as its JSON, nothing
// for a missing or null field (or a value that is not a record).
inline QString texto_de(const nlohmann::json& registro, const char* clave) {
    auto it = registro.find(clave);
    if (it == registro.end() || it->is_null()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// Percent-encoding of a query or form value: unreserved characters stay, the rest as %XX
// (square brackets included); blanks as "+" when `espacio_mas`.
QByteArray codificar(const QString& valor, bool espacio_mas = false);

// Where a client sends its requests: its provider's address unless set (tests point it at
// a server of their own); an empty text goes back to the provider's. Safe across threads.
class UrlBase {
public:
    explicit UrlBase(QString del_proveedor) : del_proveedor_(std::move(del_proveedor)) {}
    QString actual() const;
    void fijar(const QString& url);

private:
    mutable QMutex candado_;
    const QString del_proveedor_;
    QString fijada_;
};

}  // namespace http
