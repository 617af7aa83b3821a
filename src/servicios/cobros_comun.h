#pragma once
// The card terminal's settings record and the rule that says whether it can charge.
// Stored as JSON under `config_terminal`; both secrets (`mp_access_token`,
// `stripe_secret_key`) are enciphered there and held deciphered only in memory.
#include <QString>
#include <nlohmann/json.hpp>

class Database;

inline const QString PROVEEDOR_MERCADOPAGO = QStringLiteral("mercadopago");
inline const QString PROVEEDOR_STRIPE = QStringLiteral("stripe");

struct ConfigTerminal {
    QString proveedor;  // "mercadopago" (also when empty) or "stripe"
    QString mp_access_token;
    QString mp_store_id;
    QString mp_pos_id;
    QString mp_terminal_id;
    QString stripe_secret_key;
    QString stripe_location_id;
    QString stripe_reader_id;

    // "stripe" when so stored; "mercadopago" for anything else, a missing one included.
    QString proveedor_efectivo() const;
    bool es_stripe() const { return proveedor_efectivo() == PROVEEDOR_STRIPE; }
    // The reader that takes the charges: the Stripe reader or the Mercado Pago terminal.
    QString terminal_id() const { return es_stripe() ? stripe_reader_id : mp_terminal_id; }
};

// The stored record with both secrets deciphered. A missing setting, an empty text, or
// text that is not a JSON object gives an empty record.
ConfigTerminal cargar_config_terminal(Database& db);
// The record from its stored JSON (secrets as stored: not deciphered).
ConfigTerminal config_terminal_desde_json(const nlohmann::json& j);

// Stores the whole record, every key of both providers in a fixed order, both secrets
// enciphered. Raises ErrorProteccionSecreto (and stores nothing) when a secret cannot
// be protected.
void guardar_config_terminal(Database& db, const ConfigTerminal& config);
// The record as it is stored (keys in their order), with the secrets as given.
nlohmann::ordered_json config_terminal_a_json(const ConfigTerminal& config);

// Whether the terminal can charge: Stripe needs its key, location and reader; any other
// provider (a missing one included) the Mercado Pago token and terminal.
bool terminal_configurada(const ConfigTerminal& config);
