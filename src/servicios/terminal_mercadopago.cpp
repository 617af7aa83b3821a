/*
 * Sends requests to the Mercado Pago Point API and turns the outcomes into Resultado values. The
 * request functions all go through peticion, which joins the path to the current base address,
 * adds the token and hands error answers to mensaje_de_error. Reads, charges and cancellations
 * return its result as it is, while the list and set-up calls turn a failure record into bare text
 * with error_de. The credential check is a plain listing put into a sentence. The only state kept
 * between calls is the base address held in destino.
 */
#include "servicios/terminal_mercadopago.h"

#include "servicios/http.h"

#include <QStringList>
#include <QUuid>

namespace terminal_mercadopago {
namespace {

using http::error_de;

// The single address object that url_base reads and fijar_url_base changes. It is built on first
// use, and peticion reads it per request, so a change takes effect from the next request on.
http::UrlBase& destino() {
    static http::UrlBase u(URL_BASE);
    return u;
}

QString uuid_nuevo() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A string gives its bare characters, without JSON quotes; other kinds give their JSON text, so
// the number 42 becomes "42".
QString texto_de(const nlohmann::json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

// A field that counts as given: present, not null, not an empty text.
const nlohmann::json* campo(const nlohmann::json& j, const char* clave) {
    // The pointer returned points into `j`, so it must not outlive that record.
    auto it = j.find(clave);
    if (it == j.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) return nullptr;
    return &*it;
}

// One request: the answer decoded, or a record {"error": text}.
Resultado peticion(const QString& access_token, const QByteArray& metodo, const QString& ruta,
                   const std::optional<nlohmann::ordered_json>& cuerpo = std::nullopt,
                   const QString& idempotency_key = QString()) {
    // Building, sending and decoding all sit inside the try, so an exception from any of them
    // becomes the same kind of failure record as a refused request.
    try {
        http::Peticion p;
        p.metodo = metodo;
        p.url = url_base() + ruta;
        p.segundos = SEGUNDOS_PETICION;
        p.encabezados = {{"Content-Type", "application/json"},
                         {"Authorization", "Bearer " + access_token.toUtf8()}};
        // Only crear_cobro passes a key; reads, the mode change and cancellations go without this
        // header.
        if (!idempotency_key.isEmpty()) p.encabezados.emplace_back("X-Idempotency-Key", idempotency_key.toUtf8());
        // Non-ASCII escaped: the text travels as plain ASCII JSON.
        if (cuerpo) p.cuerpo = QByteArray::fromStdString(cuerpo->dump(-1, ' ', true));
        return http::resultado_json(http::enviar(p), QStringLiteral("Mercado Pago"), mensaje_de_error);
    } catch (const std::exception& e) {
        return Resultado::fallo_registro(QString::fromUtf8(e.what()));
    }
}

}  // namespace

QString url_base() { return destino().actual(); }

void fijar_url_base(const QString& url) { destino().fijar(url); }

QString mensaje_de_error(long estado, const QByteArray& cuerpo) {
    // With exceptions turned off, a body that is not JSON yields a discarded value. An HTML page
    // sent with status 502 therefore reads "Error HTTP 502".
    const nlohmann::json j = nlohmann::json::parse(cuerpo.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return QStringLiteral("Error HTTP %1").arg(estado);
    // The first usable field wins: an empty "message" beside "error": "not_found" gives
    // "not_found". With neither, the whole record is shown.
    if (const nlohmann::json* m = campo(j, "message")) return texto_de(*m);
    if (const nlohmann::json* e = campo(j, "error")) return texto_de(*e);
    return QString::fromStdString(j.dump());
}

nlohmann::ordered_json cuerpo_cobro(const QString& terminal_id, double monto, const QString& referencia_externa,
                                    const QString& descripcion) {
    nlohmann::ordered_json pago;
    // Sent as text, not as a JSON number: 12.5 becomes "12.50".
    pago["amount"] = QString::asprintf("%.2f", monto).toStdString();
    nlohmann::ordered_json punto;
    punto["terminal_id"] = terminal_id.toStdString();
    punto["print_on_terminal"] = "no_ticket";
    nlohmann::ordered_json j;
    j["type"] = "point";
    j["external_reference"] = (referencia_externa.isEmpty() ? uuid_nuevo() : referencia_externa).toStdString();
    j["expiration_time"] = EXPIRACION_DEFAULT.toStdString();
    // The inner pair makes an object with the key "payments"; the explicit array keeps the single
    // payment inside a list.
    j["transactions"] = {{"payments", nlohmann::ordered_json::array({pago})}};
    j["config"] = {{"point", punto}};
    j["description"] = (descripcion.isEmpty() ? DESCRIPCION_DEFAULT : descripcion).toStdString();
    return j;
}

// Asks for one page of at most 50 terminals, and adds a filter only when its text is not empty.
Resultado listar_terminales(const QString& access_token, const QString& store_id, const QString& pos_id) {
    QString ruta = QStringLiteral("/terminals/v1/list?limit=50&offset=0");
    if (!store_id.isEmpty()) ruta += QStringLiteral("&store_id=") + QString::fromLatin1(http::codificar(store_id));
    if (!pos_id.isEmpty()) ruta += QStringLiteral("&pos_id=") + QString::fromLatin1(http::codificar(pos_id));
    const Resultado r = peticion(access_token, "GET", ruta);
    if (!r) return Resultado::fallo(error_de(r));
    // An answer without a `data.terminals` list still counts as success, with an empty list.
    nlohmann::json lista = nlohmann::json::array();
    if (const nlohmann::json* j = r.json(); j && j->is_object()) {
        auto datos = j->find("data");
        if (datos != j->end() && datos->is_object()) {
            auto terminales = datos->find("terminals");
            if (terminales != datos->end() && terminales->is_array()) lista = *terminales;
        }
    }
    return Resultado::bien(std::move(lista));
}

Resultado poner_terminal_en_modo_pdv(const QString& access_token, const QString& terminal_id) {
    nlohmann::ordered_json t;
    t["id"] = terminal_id.toStdString();
    t["operating_mode"] = "PDV";
    nlohmann::ordered_json cuerpo;
    cuerpo["terminals"] = nlohmann::ordered_json::array({t});
    const Resultado r = peticion(access_token, "PATCH", QStringLiteral("/terminals/v1/setup"), cuerpo);
    if (!r) return Resultado::fallo(error_de(r));
    return r;
}

// The key lets the provider recognise a repeated request. A caller that retries the same charge
// must pass the same key again, since an empty one gets a new UUID on each call.
Resultado crear_cobro(const QString& access_token, const QString& terminal_id, double monto,
                      const QString& referencia_externa, const QString& descripcion, const QString& idempotency_key) {
    return peticion(access_token, "POST", QStringLiteral("/v1/orders"),
                    cuerpo_cobro(terminal_id, monto, referencia_externa, descripcion),
                    idempotency_key.isEmpty() ? uuid_nuevo() : idempotency_key);
}

Resultado consultar_cobro(const QString& access_token, const QString& order_id) {
    return peticion(access_token, "GET", QStringLiteral("/v1/orders/") + QString::fromLatin1(http::codificar(order_id)));
}

Resultado cancelar_cobro(const QString& access_token, const QString& order_id) {
    return peticion(access_token, "POST",
                    QStringLiteral("/v1/orders/") + QString::fromLatin1(http::codificar(order_id)) +
                        QStringLiteral("/cancel"));
}

Resultado probar_credenciales(const QString& access_token) {
    const Resultado r = listar_terminales(access_token);
    if (!r) return Resultado::fallo(QStringLiteral("No se pudo conectar: ") + error_de(r));
    const nlohmann::json* lista = r.json();
    // Reached only after a successful listing, so an empty list still means that the token was
    // accepted.
    if (!lista || lista->empty())
        return Resultado::bien(
            "Conexión exitosa, pero no se encontró ninguna terminal Point asociada a esta cuenta.");
    QStringList ids;
    for (const nlohmann::json& t : *lista) {
        // A terminal without a usable id is shown as "?", so the sentence still has one entry per
        // terminal.
        const nlohmann::json* id = t.is_object() ? campo(t, "id") : nullptr;
        ids << (id ? texto_de(*id) : QStringLiteral("?"));
    }
    return Resultado::bien(QStringLiteral("Conexión exitosa. Terminales encontradas: ") + ids.join(QStringLiteral(", ")));
}

}  // namespace terminal_mercadopago
