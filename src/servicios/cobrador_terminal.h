#pragma once
// One card charge on the configured reader, as the checkout drives it: the request
// to the provider under one idempotency key per attempt and amount, the attempt's
// row in the terminal-charge log (failures included, so that a charge approved but
// never tied to a sale can be found later), and the reading of the provider's
// answers while the customer pays.
//
// The provider's requests can run off the interface thread: `preparar` (interface
// thread) → `pedir` (any thread, touches no database) → `concluir` (interface thread,
// writes the log). `iniciar` does the three in a row.
#include "base/resultado.h"
#include "servicios/cobros_comun.h"

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

class Database;

// States of a row of `cobros_terminal` that this module writes.
namespace estado_cobro {
inline const QString ERROR = QStringLiteral("error");
inline const QString PENDIENTE = QStringLiteral("pendiente");
inline const QString APROBADO = QStringLiteral("aprobado");
inline const QString CANCELADO_POR_USUARIO = QStringLiteral("cancelado_por_usuario");
inline const QString CANCELACION_INCIERTA = QStringLiteral("cancelacion_incierta");
inline const QString RECHAZADO = QStringLiteral("rechazado");
}  // namespace estado_cobro

class CobradorTerminal {
public:
    CobradorTerminal(Database& db, ConfigTerminal config, std::function<QString()> empleado_getter);

    // "mercadopago" or "stripe".
    QString proveedor() const { return config_.proveedor_efectivo(); }
    // The reader that takes the charge.
    QString terminal_id() const { return config_.terminal_id(); }
    const ConfigTerminal& config() const { return config_; }

    // The key of this amount: the same while the amount stays, a new one when it changes.
    QString clave_idempotencia(double monto);
    // Forgets the key: the next start is another charge. For an attempt the provider took
    // and that surely ended unpaid (refused, expired, cancelled as confirmed); the same key
    // would only bring that finished charge back. After an unconfirmed cancellation the
    // key stays, so a repeat cannot charge the customer twice.
    void olvidar_clave() { clave_.reset(); }

    // What one start sends, prepared on the interface thread.
    struct Solicitud {
        ConfigTerminal config;
        double monto = 0;
        QString descripcion;
        QString clave;
    };
    // What the provider answered to a start.
    struct Respuesta {
        bool exito = false;
        QString identificador;         // the Mercado Pago order or the Stripe payment intent
        nlohmann::json respuesta;      // the answer that started the charge
        QString error;                 // when it failed
        std::optional<QString> order_id;  // known even on failure (a Stripe intent the reader refused)
    };
    using Inicio = std::pair<QString, nlohmann::json>;  // (identifier, provider's answer)

    // Clears `ultimo_error` and draws the attempt's key.
    Solicitud preparar(double monto, const QString& descripcion);
    // The provider's requests; no database, safe on any thread.
    static Respuesta pedir(const Solicitud& solicitud);
    // Logs a failure ("error" row) and sets `ultimo_error`; the start, or none.
    std::optional<Inicio> concluir(const Solicitud& solicitud, const Respuesta& respuesta);
    std::optional<Inicio> iniciar(double monto, const QString& descripcion);

    // The "pendiente" row of an accepted start; its id.
    qint64 anotar_pendiente(double monto, const QString& identificador, const nlohmann::json& respuesta);
    // (credential, what to follow): Stripe follows the reader, Mercado Pago the order.
    std::pair<QString, QString> credencial_y_seguimiento(const QString& identificador) const;

    std::optional<QString> ultimo_error;

private:
    static Respuesta pedir_al_proveedor(const Solicitud& solicitud);
    QString usuario() const;

    Database& db_;
    ConfigTerminal config_;
    std::function<QString()> empleado_;
    std::optional<QString> clave_;
    double monto_clave_ = 0;
};

// Reading the provider while the customer pays (no database; any thread).
namespace seguimiento_cobro {

enum class Fin { sigue, pagado, no_pagado };

struct Lectura {
    Fin fin = Fin::sigue;
    QString motivo;  // why it ended not paid
    QString texto;   // the status line while it goes on
};

inline const QString TEXTO_ENVIADO = QStringLiteral("Enviado a la terminal, esperando...");

// One answer of the provider, read: Mercado Pago's order `status`, Stripe's reader `action`.
Lectura leer(const QString& proveedor, const nlohmann::json& respuesta);
// Mercado Pago: the order; Stripe: the reader.
Resultado consultar(const QString& proveedor, const QString& credencial, const QString& identificador);
// Cancels on the provider; success means it confirmed the cancellation.
Resultado cancelar(const QString& proveedor, const QString& credencial, const QString& identificador);

// The log state after the wait: "aprobado" when paid, else the reason, or
// "rechazado" when there is none.
QString estado_tras_espera(bool pagado, const QString& detalle_error);

}  // namespace seguimiento_cobro
