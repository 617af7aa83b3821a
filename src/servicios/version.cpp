/*
 * Asks a web site's JSON catalogue which version of a system it publishes, and compares version
 * numbers. The usual path is sitio_de for the site, URL_CATALOGO for the address,
 * consultar_ultima_version for the record and hay_version_nueva for the verdict. The query blocks
 * its thread until libcurl finishes; meanwhile two callbacks share one Recibido, one collecting
 * the body up to a size limit and the other watching the caller's cancel flag. Failures come back
 * as a false flag with an `error` text.
 */
#include "servicios/version.h"

#include "almacen/database.h"
#include "base/claves_config.h"

#include <QUrl>
#include <curl/curl.h>
#include <mutex>
#include <string>

namespace version {
namespace {

const QString NO_CONECTA = QStringLiteral("No se pudo conectar. Revisa tu conexión a internet.");
const QString NO_SE_ENTIENDE = QStringLiteral("La página contestó algo que no se entiende.");

// libcurl's global set-up should run once, before any handle exists; call_once keeps that true
// when several threads make their first query together.
void curl_listo() {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks share during one transfer. It lives on the stack of consultar_ultima_version,
// which is enough because curl_easy_perform returns only when the transfer is over.
struct Recibido {
    std::string cuerpo;
    bool demasiado = false;
    const std::atomic<bool>* cancelar = nullptr;
};

size_t al_recibir(char* datos, size_t tam, size_t n, void* usuario) {
    auto* r = static_cast<Recibido*>(usuario);
    const size_t bytes = tam * n;
    // The check comes before the append, so the stored body never exceeds the limit; a body of
    // exactly that size is accepted. The flag later tells this stop apart from other write errors.
    if (r->cuerpo.size() + bytes > static_cast<size_t>(MAXIMO_BYTES_CATALOGO)) {
        r->demasiado = true;
        return 0;  // ends the transfer
    }
    r->cuerpo.append(datos, bytes);
    return bytes;
}

int al_avanzar(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<Recibido*>(usuario);
    // A result other than 0 makes libcurl abort the transfer. A null `cancelar` means that the
    // query cannot be cancelled.
    return r->cancelar && r->cancelar->load() ? 1 : 0;
}

// Strips spaces and all trailing slashes from the site, so `ruta` has to bring its own leading
// slash.
QString unir(const QString& sitio, const QString& ruta) {
    QString base = sitio.trimmed();
    while (base.endsWith(u'/')) base.chop(1);
    return base + ruta;
}

nlohmann::json error(const QString& texto) { return nlohmann::json{{"error", texto.toStdString()}}; }

}  // namespace

// A bare host name fails for lack of a scheme, and so do schemes other than http and https.
bool es_direccion_web(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && !u.host().isEmpty() &&
           (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http"));
}

QString sitio_de(Database& db) {
    // Without a stored site the environment may name one (a mirror, or the tests' own
    // server: a test bench never reaches outside the machine).
    const QString del_entorno = qEnvironmentVariable("DORVENA_SITIO_FABRICANTE").trimmed();
    const QString por_omision = es_direccion_web(del_entorno) ? del_entorno : SITIO_POR_OMISION;
    QString sitio;
    try {
        // If reading the setting throws, `sitio` stays empty, fails the check below and gives way
        // to the default, just as a malformed stored address does.
        sitio = db.get_config(clave_config::SITIO_FABRICANTE, por_omision).trimmed();
    } catch (const std::exception&) {
    }
    return es_direccion_web(sitio) ? sitio : por_omision;
}

QString URL_CATALOGO(const QString& sitio) { return unir(sitio, RUTA_CATALOGO); }
QString PAGINA_DEL_SISTEMA(const QString& sitio) { return unir(sitio, RUTA_DEL_SISTEMA); }
QString PAGINA_DESCARGAS(const QString& sitio) { return unir(sitio, RUTA_DESCARGAS); }

// Non-digits inside a piece are skipped, not treated as separators: "v1.10" gives {1, 10} and
// "3-b1" gives 31. A piece without digits counts as 0.
std::vector<long long> _numeros(const QString& version) {
    std::vector<long long> numeros;
    for (const QString& pieza : version.split(u'.')) {
        QString digitos;
        for (const QChar c : pieza)
            if (c >= u'0' && c <= u'9') digitos += c;
        bool ok = false;
        // Eighteen digits always fit in a long long, so the cut prevents overflow.
        const long long n = digitos.left(18).toLongLong(&ok);
        numeros.push_back(ok ? n : 0);
    }
    return numeros;
}

// Compares numbers, not text, so 1.9 comes before 1.10. An empty published version is never new,
// which covers a catalogue record without a version.
bool hay_version_nueva(const QString& instalada, const QString& publicada) {
    if (publicada.trimmed().isEmpty()) return false;
    return _numeros(instalada) < _numeros(publicada);  // lexicographic; a longer copy of the beginning is later
}

Consulta consultar_ultima_version(const QString& url, const QString& id_sistema, const std::atomic<bool>* cancelar) {
    try {
        curl_listo();
        CURL* curl = curl_easy_init();
        if (!curl) return {false, error(QStringLiteral("No se pudo preparar la consulta."))};
        Recibido recibido;
        recibido.cancelar = cancelar;
        // Zeroed so that an empty text later means libcurl left no message. Like `recibido`, it
        // must stay alive while the handle uses it.
        char mensaje[CURL_ERROR_SIZE] = {0};
        const QByteArray direccion = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, direccion.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
        // A redirect never leaves https for a plain address.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, url.startsWith(QLatin1String("https:")) ? "https" : "http,https");
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Nubra-Tesk");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(ESPERA_MAXIMA));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ESPERA_MAXIMA));
        // The asterisk matches every host, so proxies are bypassed, including those named in the
        // environment.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        // Keeps libcurl from using signals for its timeouts, which would be a problem in a program
        // with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Answers with status 400 or above become an error code, so an error page is not parsed as
        // a catalogue.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, mensaje);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, al_recibir);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &recibido);
        // libcurl calls the progress function only when this is 0; without it the cancel flag
        // would go unread.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, al_avanzar);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &recibido);
        const CURLcode rc = curl_easy_perform(curl);
        curl_off_t conectado = 0;
        // Must be read before the cleanup frees the handle. It stays 0 if no connection was made.
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &conectado);
        curl_easy_cleanup(curl);

        if (rc != CURLE_OK) {
            switch (rc) {
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_HTTP_RETURNED_ERROR:
            case CURLE_SSL_CONNECT_ERROR:
                return {false, error(NO_CONECTA)};
            case CURLE_OPERATION_TIMEDOUT:
                // A timeout before connecting is reported as a connection problem; one after it
                // falls through to libcurl's own message.
                if (conectado == 0) return {false, error(NO_CONECTA)};
                break;
            case CURLE_WRITE_ERROR:
                if (recibido.demasiado) return {false, error(NO_SE_ENTIENDE)};
                break;
            default:
                break;
            }
            // Prefers the detailed message for this transfer, then the generic text for the code.
            // A cancelled query also ends here.
            const QString texto = QString::fromUtf8(mensaje).trimmed();
            return {false, error(texto.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : texto)};
        }

        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(recibido.cuerpo);  // rejects text that is not UTF-8
        } catch (const nlohmann::json::exception&) {
            return {false, error(NO_SE_ENTIENDE)};
        }
        if (!doc.is_object() || !doc.contains("sistemas") || !doc["sistemas"].is_array())
            return {false, error(QStringLiteral("El catálogo del sitio no tiene el formato esperado."))};
        const std::string id = id_sistema.toStdString();
        for (const nlohmann::json& s : doc["sistemas"]) {
            if (!s.is_object()) continue;
            const auto it = s.find("id");
            // Ids must match exactly, and the first matching record decides; malformed records are
            // passed over.
            if (it == s.end() || !it->is_string() || it->get<std::string>() != id) continue;
            std::string publicada;
            // A version written as a number is accepted through its JSON text; a missing or null
            // one stays empty.
            if (const auto v = s.find("descargaVersion"); v != s.end() && !v->is_null())
                publicada = v->is_string() ? v->get<std::string>() : v->dump();
            QString destino;
            if (const auto u = s.find("descargaUrl"); u != s.end() && u->is_string())
                destino = QString::fromStdString(u->get<std::string>()).trimmed();
            // Without an address of its own, the download page is resolved against the catalogue
            // address that was requested.
            if (destino.isEmpty()) destino = QUrl(url).resolved(QUrl(RUTA_DESCARGAS)).toString();
            // The size is passed on as the catalogue gives it, of whatever JSON type, or null when
            // absent, so readers must check it.
            nlohmann::json peso = nullptr;
            if (const auto p = s.find("descargaTamanoMB"); p != s.end()) peso = *p;
            return {true, nlohmann::json{{"version", publicada}, {"url", destino.toStdString()}, {"peso_mb", peso}}};
        }
        return {false, error(QStringLiteral("El sitio todavía no publica este sistema."))};
    } catch (const std::exception& e) {
        return {false, error(QString::fromUtf8(e.what()))};
    }
}

}  // namespace version
