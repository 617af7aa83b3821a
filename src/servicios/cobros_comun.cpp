/*
 * Turns the card terminal's settings into stored JSON and back. Loading parses one setting and
 * deciphers its two secrets last; saving enciphers them in a copy first, so the JSON converters in
 * between move secrets exactly as given. A setting that cannot be parsed ends as an empty record,
 * which terminal_configurada then reports as unable to charge.
 */
#include "servicios/cobros_comun.h"

#include "almacen/database.h"
#include "servicios/http.h"
#include "servicios/seguridad_secretos.h"

namespace {

using http::texto_de;

std::string s(const QString& t) { return t.toStdString(); }

}  // namespace

QString ConfigTerminal::proveedor_efectivo() const {
    // The comparison is exact: "Stripe" with a capital gives mercadopago, just as an empty text
    // does.
    return proveedor == PROVEEDOR_STRIPE ? PROVEEDOR_STRIPE : PROVEEDOR_MERCADOPAGO;
}

ConfigTerminal config_terminal_desde_json(const nlohmann::json& j) {
    ConfigTerminal c;
    if (!j.is_object()) return c;
    c.proveedor = texto_de(j, "proveedor");
    c.mp_access_token = texto_de(j, "mp_access_token");
    c.mp_store_id = texto_de(j, "mp_store_id");
    c.mp_pos_id = texto_de(j, "mp_pos_id");
    c.mp_terminal_id = texto_de(j, "mp_terminal_id");
    c.stripe_secret_key = texto_de(j, "stripe_secret_key");
    c.stripe_location_id = texto_de(j, "stripe_location_id");
    c.stripe_reader_id = texto_de(j, "stripe_reader_id");
    return c;
}

ConfigTerminal cargar_config_terminal(Database& db) {
    const QString guardado = db.get_config(clave_config::CONFIG_TERMINAL);
    if (guardado.trimmed().isEmpty()) return {};
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
    // tests.
    const nlohmann::json j = nlohmann::json::parse(guardado.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return {};
    ConfigTerminal c = config_terminal_desde_json(j);
    // An empty secret stays empty and skips the decipher step.
    if (!c.mp_access_token.isEmpty()) c.mp_access_token = descifrar_texto(c.mp_access_token);
    if (!c.stripe_secret_key.isEmpty()) c.stripe_secret_key = descifrar_texto(c.stripe_secret_key);
    return c;
}

nlohmann::ordered_json config_terminal_a_json(const ConfigTerminal& c) {
    // ordered_json keeps the keys as inserted here; the plain json type would sort them by name.
    nlohmann::ordered_json j;
    j["proveedor"] = s(c.proveedor);
    j["mp_access_token"] = s(c.mp_access_token);
    j["mp_store_id"] = s(c.mp_store_id);
    j["mp_pos_id"] = s(c.mp_pos_id);
    j["mp_terminal_id"] = s(c.mp_terminal_id);
    j["stripe_secret_key"] = s(c.stripe_secret_key);
    j["stripe_location_id"] = s(c.stripe_location_id);
    j["stripe_reader_id"] = s(c.stripe_reader_id);
    return j;
}

void guardar_config_terminal(Database& db, const ConfigTerminal& config) {
    ConfigTerminal guardar = config;
    // Both, also the one of the provider not chosen: no secret is ever left in the clear.
    guardar.mp_access_token = cifrar_texto(config.mp_access_token);
    guardar.stripe_secret_key = cifrar_texto(config.stripe_secret_key);
    // Both secrets are already enciphered at this point, so an exception from either one leaves
    // the earlier record in place.
    db.set_config(clave_config::CONFIG_TERMINAL, QString::fromStdString(config_terminal_a_json(guardar).dump()));
}

bool terminal_configurada(const ConfigTerminal& c) {
    if (c.proveedor == PROVEEDOR_STRIPE)
        return !c.stripe_secret_key.isEmpty() && !c.stripe_location_id.isEmpty() && !c.stripe_reader_id.isEmpty();
    return !c.mp_access_token.isEmpty() && !c.mp_terminal_id.isEmpty();
}
