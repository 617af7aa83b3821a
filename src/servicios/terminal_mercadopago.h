#pragma once
// The Mercado Pago Point web API: the account's terminals, payment orders on a
// terminal, their state and their cancellation. One function per request; none
// throws: every call answers a Resultado. On success the data is the provider's
// decoded answer; on failure the raw requests answer a record whose "error" holds a
// readable text, and the list and set-up calls answer that text itself.
// The access token travels only in the Authorization header; it is never logged.
#include "base/resultado.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace terminal_mercadopago {

// The provider's API address (test and production alike: a test token never moves money).
inline const QString URL_BASE = QStringLiteral("https://api.mercadopago.com");
// The order expires by itself after 16 minutes.
inline const QString EXPIRACION_DEFAULT = QStringLiteral("PT16M");
inline const QString DESCRIPCION_DEFAULT = QStringLiteral("Venta Dorvena");
inline constexpr int SEGUNDOS_PETICION = 20;

// Where the requests go; URL_BASE unless set (tests point it at a server of their own).
// An empty text goes back to URL_BASE.
QString url_base();
void fijar_url_base(const QString& url);

// (yes, list of terminal records with `id` and `operating_mode`) or (no, error text).
Resultado listar_terminales(const QString& access_token, const QString& store_id = QString(),
                            const QString& pos_id = QString());
// Makes the terminal take its charges from the API ("PDV" mode).
Resultado poner_terminal_en_modo_pdv(const QString& access_token, const QString& terminal_id);
// A payment order on the terminal; the answer's `id` is the order to follow. Empty
// reference, description or key are replaced by a new UUID, "Venta Dorvena" and a new UUID.
Resultado crear_cobro(const QString& access_token, const QString& terminal_id, double monto,
                      const QString& referencia_externa = QString(), const QString& descripcion = QString(),
                      const QString& idempotency_key = QString());
// The order; its `status` tells its state.
Resultado consultar_cobro(const QString& access_token, const QString& order_id);
Resultado cancelar_cobro(const QString& access_token, const QString& order_id);
// Lists the terminals without filters; charges nothing. The data is the sentence to show.
Resultado probar_credenciales(const QString& access_token);

// ---- Pieces of the requests (public for tests) ----
// The body of crear_cobro, keys in their order; the amount as text with two decimals.
nlohmann::ordered_json cuerpo_cobro(const QString& terminal_id, double monto, const QString& referencia_externa,
                                    const QString& descripcion);
// The readable message of an error answer (status and body).
QString mensaje_de_error(long estado, const QByteArray& cuerpo);

}  // namespace terminal_mercadopago
