/*
 * Starts a card charge on a physical terminal through Stripe or Mercado Pago, and later reads how
 * that charge is going. A charge runs in three steps: preparar fixes the amount and its key, pedir
 * talks to the provider using just that request, and concluir turns the answer into an Inicio or a
 * logged failure. The first and last steps touch the object's state (ultimo_error, the key, the
 * database), while the middle one works from its argument alone. The functions in
 * seguimiento_cobro keep no state and pick the provider by its text.
 */
#include "servicios/cobrador_terminal.h"

#include "almacen/database.h"
#include "servicios/http.h"
#include "servicios/terminal_mercadopago.h"
#include "servicios/terminal_stripe.h"

#include <QUuid>
#include <cmath>

namespace {

using http::error_de;

}  // namespace

CobradorTerminal::CobradorTerminal(Database& db, ConfigTerminal config, std::function<QString()> empleado_getter)
    : db_(db), config_(std::move(config)), empleado_(std::move(empleado_getter)) {}

// Without a getter the name is empty, since calling an empty std::function would throw. It is
// asked anew for each row written.
QString CobradorTerminal::usuario() const { return empleado_ ? empleado_() : QString(); }

// Repeating an amount reuses its key, so a retry is recognisable as the same charge. Just the last
// amount is remembered: calls with 100, 100, 120, 100 give keys A, A, B, C.
QString CobradorTerminal::clave_idempotencia(double monto) {
    // Exact comparison on purpose: any other amount is another charge.
    if (!clave_ || monto_clave_ != monto) {
        clave_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        monto_clave_ = monto;
    }
    return *clave_;
}

// Must run before pedir: it drops the previous attempt's error and settles the key that the
// request carries.
CobradorTerminal::Solicitud CobradorTerminal::preparar(double monto, const QString& descripcion) {
    ultimo_error.reset();
    return {config_, monto, descripcion, clave_idempotencia(monto)};
}

CobradorTerminal::Respuesta CobradorTerminal::pedir(const Solicitud& s) {
    // Never throws: the checkout waits for this answer to go on.
    try {
        return pedir_al_proveedor(s);
    } catch (const std::exception& e) {
        // An exception becomes an ordinary failed answer, so concluir logs it like a refusal by
        // the provider.
        Respuesta r;
        r.error = QString::fromUtf8(e.what());
        return r;
    }
}

// Stripe needs two calls, creating the intent and then sending it to the reader; Mercado Pago
// needs one. exito is set only once the last call has succeeded and an identifier is known.
CobradorTerminal::Respuesta CobradorTerminal::pedir_al_proveedor(const Solicitud& s) {
    Respuesta r;
    if (s.config.es_stripe()) {
        const Resultado intent = terminal_stripe::crear_payment_intent(s.config.stripe_secret_key, s.monto,
                                                                       QStringLiteral("mxn"), s.descripcion, s.clave);
        if (!intent) {
            r.error = error_de(intent);
            return r;
        }
        const nlohmann::json datos = intent.json() ? *intent.json() : nlohmann::json::object();
        const QString id = http::texto_de(datos, "id");
        if (id.isEmpty()) {
            r.error = QStringLiteral("Stripe no devolvió el identificador del cobro.");
            return r;
        }
        // Noted before the reader is called, so that if the reader fails the logged row still
        // names the intent already created.
        r.order_id = id;
        const Resultado lector = terminal_stripe::enviar_cobro_a_reader(s.config.stripe_secret_key,
                                                                        s.config.stripe_reader_id, id);
        if (!lector) {
            r.error = error_de(lector);
            return r;
        }
        r.exito = true;
        r.identificador = id;
        // The reader's answer is kept, not the intent's: leer looks for the "action" field of a
        // reader.
        r.respuesta = lector.json() ? *lector.json() : nlohmann::json::object();
        return r;
    }
    // The attempt's key is also its reference: a repeat under the same key is then the
    // very same request, which the provider can only answer with the first order.
    const Resultado orden = terminal_mercadopago::crear_cobro(s.config.mp_access_token, s.config.mp_terminal_id,
                                                              s.monto, s.clave, s.descripcion, s.clave);
    if (!orden) {
        r.error = error_de(orden);
        return r;
    }
    r.respuesta = orden.json() ? *orden.json() : nlohmann::json::object();
    r.identificador = http::texto_de(r.respuesta, "id");
    if (r.identificador.isEmpty()) {
        // Accepted but unfollowable: the order may exist, so it is logged as a failure
        // with the answer kept; the customer is not asked to pay.
        r.error = QStringLiteral("Mercado Pago no devolvió el identificador de la orden.");
        return r;
    }
    r.exito = true;
    r.order_id = r.identificador;
    return r;
}

// Success writes nothing to the database; the pending row is anotar_pendiente's job. Failure
// stores an ERROR row and leaves its sentence in ultimo_error.
std::optional<CobradorTerminal::Inicio> CobradorTerminal::concluir(const Solicitud& s, const Respuesta& r) {
    if (r.exito) return Inicio{r.identificador, r.respuesta};
    ultimo_error = r.error.isEmpty() ? QStringLiteral("Error desconocido") : r.error;
    Database::DatosCobroTerminal d;
    d.estado = estado_cobro::ERROR;
    d.proveedor = s.config.proveedor_efectivo();
    d.monto = s.monto;
    d.order_id = r.order_id;
    d.terminal_id = s.config.terminal_id();
    // A null answer means nothing was received; dumping it would store the text "null".
    if (!r.respuesta.is_null()) d.respuesta_raw = QString::fromStdString(r.respuesta.dump());
    d.error = *ultimo_error;
    d.empleado_usuario = usuario();
    db_.registrar_cobro_terminal(d);
    return std::nullopt;
}

std::optional<CobradorTerminal::Inicio> CobradorTerminal::iniciar(double monto, const QString& descripcion) {
    const Solicitud s = preparar(monto, descripcion);
    return concluir(s, pedir(s));
}

qint64 CobradorTerminal::anotar_pendiente(double monto, const QString& identificador, const nlohmann::json& respuesta) {
    Database::DatosCobroTerminal d;
    d.estado = estado_cobro::PENDIENTE;
    d.proveedor = proveedor();
    d.monto = monto;
    d.order_id = identificador;
    d.terminal_id = terminal_id();
    d.respuesta_raw = QString::fromStdString(respuesta.dump());
    d.empleado_usuario = usuario();
    return db_.registrar_cobro_terminal(d);
}

// The second value is what consultar and cancelar expect: the reader's id for Stripe, where
// identificador is ignored, and the order's id for Mercado Pago.
std::pair<QString, QString> CobradorTerminal::credencial_y_seguimiento(const QString& identificador) const {
    if (config_.es_stripe()) return {config_.stripe_secret_key, config_.stripe_reader_id};
    return {config_.mp_access_token, identificador};
}

namespace seguimiento_cobro {

// Sets fin only on a final status; otherwise it fills texto for the screen and the wait goes on.
// An unknown status therefore never ends a charge.
Lectura leer(const QString& proveedor, const nlohmann::json& respuesta) {
    Lectura l;
    if (proveedor == PROVEEDOR_STRIPE) {
        // The key is checked first because operator[] on a const json is undefined behaviour when
        // the key is missing.
        const nlohmann::json accion =
            respuesta.is_object() && respuesta.contains("action") ? respuesta["action"] : nlohmann::json();
        const QString estado = http::texto_de(accion, "status");
        if (estado == QLatin1String("succeeded")) {
            l.fin = Fin::pagado;
        } else if (estado == QLatin1String("failed")) {
            l.fin = Fin::no_pagado;
            l.motivo = http::texto_de(accion, "failure_message");
            if (l.motivo.isEmpty()) l.motivo = QStringLiteral("failed");
        } else {
            l.texto = QStringLiteral("El cliente puede pagar ahora en el lector...");
        }
        return l;
    }
    const QString estado = http::texto_de(respuesta, "status");
    if (estado == QLatin1String("processed")) {
        l.fin = Fin::pagado;
    } else if (estado == QLatin1String("failed") || estado == QLatin1String("expired") ||
               estado == QLatin1String("canceled")) {
        l.fin = Fin::no_pagado;
        l.motivo = estado;
    } else if (estado == QLatin1String("created")) {
        l.texto = TEXTO_ENVIADO;
    } else if (estado == QLatin1String("at_terminal")) {
        l.texto = QStringLiteral("El cliente puede pagar ahora en la terminal...");
    } else if (estado == QLatin1String("action_required")) {
        l.texto = QStringLiteral("Esperando confirmación en la terminal...");
    } else {
        // An unlisted status is shown as it came: "abc" reads "Estado: abc".
        l.texto = QStringLiteral("Estado: ") + estado;
    }
    return l;
}

Resultado consultar(const QString& proveedor, const QString& credencial, const QString& identificador) {
    if (proveedor == PROVEEDOR_STRIPE) return terminal_stripe::consultar_reader(credencial, identificador);
    return terminal_mercadopago::consultar_cobro(credencial, identificador);
}

// For Stripe the identifier is the reader's, so the request names no particular charge.
Resultado cancelar(const QString& proveedor, const QString& credencial, const QString& identificador) {
    if (proveedor == PROVEEDOR_STRIPE) return terminal_stripe::cancelar_accion_reader(credencial, identificador);
    return terminal_mercadopago::cancelar_cobro(credencial, identificador);
}

// Payment wins over any detail. Unpaid with no detail gives RECHAZADO; unpaid with "expired" gives
// "expired" itself, so the result may be a text outside the estado_cobro constants.
QString estado_tras_espera(bool pagado, const QString& detalle_error) {
    if (pagado) return estado_cobro::APROBADO;
    return detalle_error.isEmpty() ? estado_cobro::RECHAZADO : detalle_error;
}

}  // namespace seguimiento_cobro
