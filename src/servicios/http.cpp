/*
 * Sends one HTTP request through libcurl and turns the answer into a Resultado. enviar gathers the
 * body through al_escribir under a size limit and sorts transport failures into those where no
 * connection was made and the rest; resultado_json then judges the status and parses the JSON.
 * UrlBase holds a provider's base address, which can be overridden and is read under a lock.
 */
#include "servicios/http.h"

#include <QMutexLocker>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace http {
namespace {

void iniciar_curl() {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Recibido {
    QByteArray datos;
    bool demasiado = false;
};

// Receives the body in pieces. The limit is tested before appending, so datos never grows past
// MAXIMO_CUERPO, and demasiado lets enviar tell this stop from other write errors.
size_t al_escribir(char* datos, size_t tam, size_t n, void* usuario) {
    auto* r = static_cast<Recibido*>(usuario);
    const size_t total = tam * n;
    if (r->datos.size() + qint64(total) > MAXIMO_CUERPO) {
        r->demasiado = true;
        return 0;  // libcurl stops with a write error
    }
    r->datos.append(datos, qsizetype(total));
    return total;
}

}  // namespace

QByteArray codificar(const QString& valor, bool espacio_mas) {
    // A literal plus is already %2B at this point, so turning %20 into "+" is unambiguous: "a b+c"
    // becomes "a%20b%2Bc" and then "a+b%2Bc".
    QByteArray r = QUrl::toPercentEncoding(valor);
    if (espacio_mas) r.replace("%20", "+");
    return r;
}

Respuesta enviar(const Peticion& p) {
    iniciar_curl();
    Respuesta r;
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.falla = Respuesta::Falla::otra;
        r.motivo = QStringLiteral("no se pudo preparar la conexión.");
        return r;
    }
    char error[CURL_ERROR_SIZE] = {0};
    Recibido recibido;
    const QByteArray url = p.url.toUtf8();
    curl_slist* encabezados = nullptr;
    // curl_slist_append copies the text, so the temporary may vanish, but the list itself is only
    // borrowed by the handle and is freed after the transfer.
    for (const auto& [nombre, valor] : p.encabezados)
        encabezados = curl_slist_append(encabezados, QByteArray(nombre + ": " + valor).constData());
    // A body sent at once, without waiting for "100 Continue".
    encabezados = curl_slist_append(encabezados, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(p.segundos));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(p.segundos));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: the 3xx answer is returned as it came, and the request's headers
    // go to no other address.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, encabezados);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, al_escribir);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &recibido);
    const QByteArray metodo = p.metodo.toUpper();
    if (metodo == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        // A POST without a body sends an empty one. Other methods with a body use the same POST
        // machinery, and CURLOPT_CUSTOMREQUEST then replaces the verb. A GET ignores cuerpo.
        if (metodo == "POST" || p.cuerpo) {
            const QByteArray& cuerpo = p.cuerpo ? *p.cuerpo : QByteArray();
            // The size must be set before COPYPOSTFIELDS, which copies the data during the call;
            // without it libcurl would measure the body up to its first NUL byte.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(cuerpo.size()));
            curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, cuerpo.constData());
        }
        if (metodo != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, metodo.constData());
    }

    const CURLcode codigo = curl_easy_perform(curl);
    curl_off_t conectado = 0;
    // Both values have to be read before the cleanup destroys the handle.
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &conectado);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.estado);
    curl_slist_free_all(encabezados);
    curl_easy_cleanup(curl);

    // CURLE_OK means an answer arrived, whatever its status: a 404 also leaves here with its body,
    // and falla is not touched.
    if (codigo == CURLE_OK) {
        r.cuerpo = std::move(recibido.datos);
        return r;
    }
    QString motivo = QString::fromUtf8(error).trimmed();
    if (motivo.isEmpty()) motivo = QString::fromUtf8(curl_easy_strerror(codigo));
    if (recibido.demasiado) motivo = QStringLiteral("la respuesta del servidor es demasiado grande.");
    r.motivo = motivo;
    // A timeout counts as no connection only when the connect time is still 0. Once connected, the
    // server may have received the request and acted on it, so that timeout is reported as otra.
    const bool sin_conexion = codigo == CURLE_COULDNT_RESOLVE_HOST || codigo == CURLE_COULDNT_RESOLVE_PROXY ||
                              codigo == CURLE_COULDNT_CONNECT ||
                              (codigo == CURLE_OPERATION_TIMEDOUT && conectado == 0);
    r.falla = sin_conexion ? Respuesta::Falla::conexion : Respuesta::Falla::otra;
    return r;
}

// The checks go from transport to content: a failed exchange has no status to judge, and the body
// of a refused request goes to mensaje_de_error, not to the JSON parser.
Resultado resultado_json(const Respuesta& r, const QString& servicio,
                         QString (*mensaje_de_error)(long estado, const QByteArray& cuerpo)) {
    if (r.falla == Respuesta::Falla::conexion)
        return Resultado::fallo_registro(QStringLiteral("No se pudo conectar con %1: ").arg(servicio) + r.motivo);
    if (r.falla != Respuesta::Falla::ninguna) return Resultado::fallo_registro(r.motivo);
    if (!r.exito()) return Resultado::fallo_registro(mensaje_de_error(r.estado, r.cuerpo));
    // A success without a body, such as a 204, gives an empty object, so callers can look up keys
    // as usual.
    if (r.cuerpo.trimmed().isEmpty()) return Resultado::bien(nlohmann::json::object());
    const nlohmann::json j = nlohmann::json::parse(r.cuerpo.toStdString(), nullptr, false);
    if (j.is_discarded())
        return Resultado::fallo_registro(
            QStringLiteral("%1 respondió algo que no es JSON (HTTP %2).").arg(servicio).arg(r.estado));
    return Resultado::bien(j);
}

QString error_de(const Resultado& r) {
    const QString m = r.mensaje();
    return m.isEmpty() ? QStringLiteral("Error desconocido") : m;
}

QString UrlBase::actual() const {
    QMutexLocker l(&candado_);
    return fijada_.isEmpty() ? del_proveedor_ : fijada_;
}

// Trailing slashes are dropped, so "base//" is kept as "base". An empty text, or one made only of
// slashes, ends empty and brings actual back to the provider's address.
void UrlBase::fijar(const QString& url) {
    QMutexLocker l(&candado_);
    fijada_ = url;
    while (fijada_.endsWith(QLatin1Char('/'))) fijada_.chop(1);
}

}  // namespace http
