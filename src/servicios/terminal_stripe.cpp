/*
 * Drives Stripe card readers through form-encoded requests. Each operation builds an ordered JSON
 * record, which peticion flattens with aplanar, encodes with codificar_formulario and sends as the
 * query of a GET or the body of a POST. A charge takes several calls in order:
 * crear_payment_intent, then enviar_cobro_a_reader with the id from its answer, then
 * consultar_reader or consultar_payment_intent to follow it. A reader must first be registered
 * against a location. List calls pass through lista_de, which reduces the answer to its `data`
 * array. The base address in destino is the only shared state.
 */
#include "servicios/terminal_stripe.h"

#include "servicios/http.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace terminal_stripe {
namespace {

using http::error_de;

// Built on first use and shared by url_base and fijar_url_base; a new address applies from the
// next request on.
http::UrlBase& destino() {
    static http::UrlBase u(URL_BASE);
    return u;
}

// Form values are plain text, so strings lose their JSON quotes while 1999 becomes "1999" and true
// becomes "true".
QString texto_de(const nlohmann::ordered_json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// Walks the value depth first, lengthening the name at each level, and adds a pair only at a plain
// value. The record {"address": {"city": "X"}} gives address[city] = X. Empty records and lists
// add nothing.
void aplanar_en(const nlohmann::ordered_json& valor, const QString& nombre, Pares& pares) {
    if (valor.is_null()) return;
    if (valor.is_object()) {
        for (auto it = valor.begin(); it != valor.end(); ++it)
            aplanar_en(it.value(), nombre + u'[' + QString::fromStdString(it.key()) + u']', pares);
        return;
    }
    if (valor.is_array()) {
        // Elements carry no index, so their order in the list is all that tells them apart: ["a",
        // "b"] under `k` gives k[] = a, then k[] = b.
        for (const auto& elemento : valor) aplanar_en(elemento, nombre + QStringLiteral("[]"), pares);
        return;
    }
    pares.emplace_back(nombre, texto_de(valor));
}

QString segmento(const QString& id) { return QString::fromLatin1(http::codificar(id)); }

Resultado peticion(const QString& secret_key, const QByteArray& metodo, const QString& ruta,
                   const nlohmann::ordered_json& campos = nlohmann::ordered_json::object(),
                   const QString& idempotency_key = QString()) {
    try {
        http::Peticion p;
        p.metodo = metodo;
        p.url = url_base() + ruta;
        p.segundos = SEGUNDOS_PETICION;
        // The same encoded fields serve both kinds of request; the method alone decides whether
        // they go in the address or in the body.
        const QByteArray formulario = codificar_formulario(aplanar(campos));
        if (metodo == "GET") {
            // Without fields no question mark is added, so the address stays just the path.
            if (!formulario.isEmpty()) p.url += u'?' + QString::fromLatin1(formulario);
        } else {
            p.cuerpo = formulario;
            p.encabezados.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        }
        // HTTP Basic expects "user:password" in Base64. The key is the user and the password is
        // empty, which is why the colon must stay.
        p.encabezados.emplace_back("Authorization", "Basic " + (secret_key + u':').toUtf8().toBase64());
        if (!idempotency_key.isEmpty()) p.encabezados.emplace_back("Idempotency-Key", idempotency_key.toUtf8());
        return http::resultado_json(http::enviar(p), QStringLiteral("Stripe"), mensaje_de_error);
    } catch (const std::exception& e) {
        return Resultado::fallo_registro(QString::fromUtf8(e.what()));
    }
}

// The answer's `data` list, empty when absent.
Resultado lista_de(const Resultado& r) {
    // A failure record becomes its bare text here, so both list calls fail with a text rather than
    // a record.
    if (!r) return Resultado::fallo(error_de(r));
    nlohmann::json lista = nlohmann::json::array();
    if (const nlohmann::json* j = r.json(); j && j->is_object()) {
        // Only the `data` array is kept; the other fields of the answer are dropped.
        auto datos = j->find("data");
        if (datos != j->end() && datos->is_array()) lista = *datos;
    }
    return Resultado::bien(std::move(lista));
}

}  // namespace

QString url_base() { return destino().actual(); }

void fijar_url_base(const QString& url) { destino().fijar(url); }

// Top-level names go without brackets, which start at the first nested level. A value that is not
// a record gives no pairs, hence an empty form.
Pares aplanar(const nlohmann::ordered_json& campos) {
    Pares pares;
    if (!campos.is_object()) return pares;
    for (auto it = campos.begin(); it != campos.end(); ++it)
        aplanar_en(it.value(), QString::fromStdString(it.key()), pares);
    return pares;
}

QByteArray codificar_formulario(const Pares& pares) {
    QByteArray r;
    for (const auto& [nombre, valor] : pares) {
        // Each pair adds at least its "=", so an empty result means that this is the first pair
        // and needs no separator.
        if (!r.isEmpty()) r += '&';
        // Brackets in names are encoded too: payment_method_types[] travels as
        // payment_method_types%5B%5D.
        r += http::codificar(nombre, true) + '=' + http::codificar(valor, true);
    }
    return r;
}

// Rounding matters because most decimal amounts have no exact binary form: 19.99 * 100 comes out
// just under 1999, and cutting it off would charge 1998.
qint64 centavos(double pesos) { return std::llround(pesos * 100.0); }

nlohmann::ordered_json campos_payment_intent(double monto, const QString& moneda,
                                             const nlohmann::ordered_json& descripcion) {
    nlohmann::ordered_json c;
    c["amount"] = centavos(monto);
    c["currency"] = (moneda.isEmpty() ? QStringLiteral("mxn") : moneda).toStdString();
    // Must stay a list even with a single entry, so that aplanar writes the name with its []
    // suffix.
    c["payment_method_types"] = nlohmann::ordered_json::array({"card_present"});
    // The money is collected as soon as the payment is authorised, with no separate capture
    // request.
    c["capture_method"] = "automatic";
    // Taken as JSON rather than text so that a null can reach aplanar, which leaves it out.
    // crear_payment_intent always passes a string.
    c["description"] = descripcion;
    return c;
}

QString mensaje_de_error(long estado, const QByteArray& cuerpo) {
    const nlohmann::json j = nlohmann::json::parse(cuerpo.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return QStringLiteral("Error HTTP %1").arg(estado);
    auto it = j.find("error");
    const nlohmann::json error = it == j.end() ? nlohmann::json::object() : *it;
    // Stripe nests its message inside an `error` record. When `error` is something else, such as a
    // plain string, only the status is reported.
    if (!error.is_object()) return QStringLiteral("Error HTTP %1").arg(estado);
    auto m = error.find("message");
    if (m != error.end() && !m->is_null() && !(m->is_string() && m->get<std::string>().empty()))
        return m->is_string() ? QString::fromStdString(m->get<std::string>()) : QString::fromStdString(m->dump());
    // Without a usable message the whole error record is shown, so its code and type are not lost.
    return QString::fromStdString(error.dump());
}

Resultado crear_location(const QString& secret_key, const QString& nombre, const QString& calle,
                         const QString& ciudad, const QString& estado, const QString& codigo_postal,
                         const QString& pais) {
    // Nested on purpose: aplanar turns these into address[line1], address[city] and so on. Empty
    // texts are not nulls, so they are still sent, as blank values.
    nlohmann::ordered_json direccion;
    direccion["line1"] = calle.toStdString();
    direccion["city"] = ciudad.toStdString();
    direccion["state"] = estado.toStdString();
    direccion["postal_code"] = codigo_postal.toStdString();
    // The default argument covers only an omitted country; this also covers a caller that passes
    // an empty text.
    direccion["country"] = (pais.isEmpty() ? QStringLiteral("MX") : pais).toStdString();
    nlohmann::ordered_json c;
    c["display_name"] = nombre.toStdString();
    c["address"] = direccion;
    return peticion(secret_key, "POST", QStringLiteral("/terminal/locations"), c);
}

Resultado listar_locations(const QString& secret_key) {
    return lista_de(peticion(secret_key, "GET", QStringLiteral("/terminal/locations")));
}

Resultado registrar_reader(const QString& secret_key, const QString& registration_code, const QString& location_id,
                           const QString& etiqueta) {
    nlohmann::ordered_json c;
    c["registration_code"] = registration_code.toStdString();
    c["location"] = location_id.toStdString();
    c["label"] = (etiqueta.isEmpty() ? QStringLiteral("Caja") : etiqueta).toStdString();
    return peticion(secret_key, "POST", QStringLiteral("/terminal/readers"), c);
}

Resultado listar_readers(const QString& secret_key, const QString& location_id) {
    nlohmann::ordered_json c = nlohmann::ordered_json::object();
    // An empty filter has to be left out here, because aplanar drops only nulls and would send a
    // blank `location`.
    if (!location_id.isEmpty()) c["location"] = location_id.toStdString();
    return lista_de(peticion(secret_key, "GET", QStringLiteral("/terminal/readers"), c));
}

// Only creates the intent; no reader is involved yet. Unlike the Mercado Pago client, no key is
// generated, so a caller that may retry has to supply its own and repeat it.
Resultado crear_payment_intent(const QString& secret_key, double monto, const QString& moneda,
                               const QString& descripcion, const QString& idempotency_key) {
    return peticion(secret_key, "POST", QStringLiteral("/payment_intents"),
                    campos_payment_intent(monto, moneda,
                                          (descripcion.isEmpty() ? DESCRIPCION_DEFAULT : descripcion).toStdString()),
                    idempotency_key);
}

// Needs an intent that already exists. Success means that the reader was given the task, not that
// the card was charged; the outcome has to be asked for afterwards.
Resultado enviar_cobro_a_reader(const QString& secret_key, const QString& reader_id,
                                const QString& payment_intent_id) {
    nlohmann::ordered_json c;
    c["payment_intent"] = payment_intent_id.toStdString();
    return peticion(secret_key, "POST",
                    QStringLiteral("/terminal/readers/") + segmento(reader_id) +
                        QStringLiteral("/process_payment_intent"),
                    c);
}

Resultado consultar_reader(const QString& secret_key, const QString& reader_id) {
    return peticion(secret_key, "GET", QStringLiteral("/terminal/readers/") + segmento(reader_id));
}

Resultado consultar_payment_intent(const QString& secret_key, const QString& payment_intent_id) {
    return peticion(secret_key, "GET", QStringLiteral("/payment_intents/") + segmento(payment_intent_id));
}

// Names only the reader. The payment intent is not part of this request, so its state has to be
// checked separately.
Resultado cancelar_accion_reader(const QString& secret_key, const QString& reader_id) {
    return peticion(secret_key, "POST",
                    QStringLiteral("/terminal/readers/") + segmento(reader_id) + QStringLiteral("/cancel_action"));
}

Resultado probar_credenciales(const QString& secret_key) {
    const Resultado r = listar_locations(secret_key);
    if (!r) return Resultado::fallo(QStringLiteral("No se pudo conectar: ") + error_de(r));
    const nlohmann::json* lista = r.json();
    if (!lista || lista->empty())
        return Resultado::bien("Conexión exitosa, pero no hay ningún Location creado todavía — crea uno antes de "
                               "registrar un lector.");
    QStringList nombres;
    for (const nlohmann::json& l : *lista) {
        // For an element that is not a record `it` is the end position, and the checks below run
        // left to right, so it is never dereferenced in that case. Such elements, and locations
        // without a usable name, show as "?".
        auto it = l.is_object() ? l.find("display_name") : l.end();
        const bool hay = l.is_object() && it != l.end() && !it->is_null() &&
                         !(it->is_string() && it->get<std::string>().empty());
        nombres << (hay ? (it->is_string() ? QString::fromStdString(it->get<std::string>())
                                           : QString::fromStdString(it->dump()))
                        : QStringLiteral("?"));
    }
    return Resultado::bien(QStringLiteral("Conexión exitosa. Locations encontrados: ") +
                           nombres.join(QStringLiteral(", ")));
}

}  // namespace terminal_stripe
