#pragma once
// Trays of phone operations, applied in order and each exactly once: its effects,
// its record in movil_operaciones and its audit row are one transaction, so a resent
// operation is answered from its record and never applied twice. Operations that must
// wait (no cash shift open, or they name an order that is itself waiting) are answered
// "en_espera" and left unrecorded, so the phone sends them again.
#include "movil/json_canonico.h"

#include <QString>
#include <optional>

class Database;

namespace movil {

inline const QString APLICADA = QStringLiteral("aplicada");
inline const QString CON_AVISO = QStringLiteral("con_aviso");
inline const QString RECHAZADA = QStringLiteral("rechazada");
inline const QString INVALIDA = QStringLiteral("invalida");
inline const QString EN_ESPERA = QStringLiteral("en_espera");

inline const QString MENSAJE_SIN_TURNO = QStringLiteral(
    "No hay turno de caja abierto en la computadora: la venta espera en el teléfono y entra en cuanto abran la caja.");
inline const QString MENSAJE_PEDIDO_SIN_TURNO = QStringLiteral(
    "No hay turno de caja abierto en la computadora: el pedido espera en el teléfono y entra en cuanto abran la caja.");
inline const QString MENSAJE_PEDIDO_SIN_LLEGAR = QStringLiteral(
    "El pedido todavía no llega a la computadora (espera a que abran la caja): esto entra en cuanto llegue.");

// The reply {procesadas, resumen}. A payload that is not a tray is an ErrorValidacion
// (400 at the server); a failure of another kind ends the tray where it happened, the
// operations before it staying applied and recorded.
json aplicar_bandeja(Database& db, const json& datos);
QString resumen(const json& procesadas);
bool hubo_cambios(const json& acuse);

// "" for null; a text trimmed; anything else its compact JSON form, trimmed.
QString _texto(const json& valor);
// The first `n` characters counted as code points: an emoji is never split.
QString cortar(const QString& texto, int n);
std::optional<QString> _usuario_valido(Database& db, const json& usuario);
// One operation's acknowledgement.
json _aplicar_una(Database& db, const json& op, const QString& telefono, const std::optional<QString>& usuario);

}  // namespace movil
