#pragma once
// The Stripe web API for card readers driven from the server: card-present payment
// intents handed to a registered reader, the reader's action, locations and readers.
// One function per request; none throws: every call answers a Resultado, as the
// Mercado Pago client does. Requests are form-encoded, amounts go in cents, and the
// secret key authenticates by HTTP Basic; it is never logged.
#include "base/resultado.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace terminal_stripe {

// The provider's API address with its version path.
inline const QString URL_BASE = QStringLiteral("https://api.stripe.com/v1");
inline const QString DESCRIPCION_DEFAULT = QStringLiteral("Venta Dorvena");
inline constexpr int SEGUNDOS_PETICION = 20;

// Where the requests go; URL_BASE unless set (tests point it at a server of their own).
QString url_base();
void fijar_url_base(const QString& url);

Resultado crear_location(const QString& secret_key, const QString& nombre, const QString& calle,
                         const QString& ciudad, const QString& estado, const QString& codigo_postal,
                         const QString& pais = QStringLiteral("MX"));
// (yes, list of location records) or (no, error text).
Resultado listar_locations(const QString& secret_key);
Resultado registrar_reader(const QString& secret_key, const QString& registration_code, const QString& location_id,
                           const QString& etiqueta = QStringLiteral("Caja"));
// (yes, list of reader records with `id` and `label`) or (no, error text); all readers
// when no location is given.
Resultado listar_readers(const QString& secret_key, const QString& location_id = QString());
// An empty description becomes "Venta Dorvena"; an empty key sends no idempotency header.
Resultado crear_payment_intent(const QString& secret_key, double monto, const QString& moneda = QStringLiteral("mxn"),
                               const QString& descripcion = QString(), const QString& idempotency_key = QString());
Resultado enviar_cobro_a_reader(const QString& secret_key, const QString& reader_id,
                                const QString& payment_intent_id);
// The reader; its `action`.`status` is what the waiting dialog follows.
Resultado consultar_reader(const QString& secret_key, const QString& reader_id);
Resultado consultar_payment_intent(const QString& secret_key, const QString& payment_intent_id);
Resultado cancelar_accion_reader(const QString& secret_key, const QString& reader_id);
// Lists the locations; charges nothing. The data is the sentence to show.
Resultado probar_credenciales(const QString& secret_key);

// ---- Pieces of the requests (public for tests) ----
using Pares = std::vector<std::pair<QString, QString>>;
// A record flattened into name/value pairs in its order: nested records as
// outer[inner], lists as key[] once per element, nulls left out.
Pares aplanar(const nlohmann::ordered_json& campos);
// The pairs as a form: "a=1&b=x+y", every reserved character percent-encoded.
QByteArray codificar_formulario(const Pares& pares);
// The fields of crear_payment_intent, in their order; `descripcion` null is left out.
nlohmann::ordered_json campos_payment_intent(double monto, const QString& moneda, const nlohmann::ordered_json& descripcion);
// Whole cents, rounded to the nearest.
qint64 centavos(double pesos);
// The readable message of an error answer.
QString mensaje_de_error(long estado, const QByteArray& cuerpo);

}  // namespace terminal_stripe
