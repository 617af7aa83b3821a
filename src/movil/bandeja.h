#pragma once
// Trays of phone operations, applied in order and each exactly once. A tray is one
// grouped transaction on the server's connection, each operation a savepoint in it:
// an operation's effects, its record in movil_operaciones and its audit row stand or
// fall together, a refused operation leaves nothing but its record, and a failure in
// the middle keeps exactly the operations before it. A resent operation is answered
// from its record and never applied twice. Operations that must wait (no cash shift
// open, a row they name still on its way, the file busy) are answered "en_espera" and
// left unrecorded, so the phone sends them again.
#include "base/fila.h"
#include "movil/aplicadores.h"

#include <QString>
#include <functional>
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
inline const QString MENSAJE_SIN_EMPLEADO = QStringLiteral(
    "Este teléfono no está a nombre de un empleado activo de la computadora: vuelve a vincularlo con el código, "
    "eligiendo a quien lo usa.");

// The reply {procesadas, resumen}. A payload that is not a tray is an ErrorValidacion
// (400 at the server); a failure that ends the tray is raised again after the
// operations before it were committed.
json aplicar_bandeja(Database& db, const json& datos);
QString resumen(const json& procesadas);
bool hubo_cambios(const json& acuse);

// The active employee with exactly that user name (trimmed, cut to 80), else none.
std::optional<Empleado> _usuario_valido(Database& db, const json& usuario);
// Whether a reference names, by uuid only, a phone operation with no record yet.
bool _todavia_no_llega(Database& db, const json& ref);
// What a tray works out once for all its operations. Whether a cash shift is open is
// read at the first operation that asks: the tray holds the write lock from its start
// and no operation opens or closes a shift, so the answer holds to its end.
struct LeidoDeLaBandeja {
    QString firma;  // the audit texts' "Desde el teléfono de %s: "
    std::optional<bool> hay_turno;
};
// One operation's acknowledgement, inside the tray's transaction. `intacta` says
// whether the tray's transaction is still whole.
json _aplicar_una(Database& db, const json& op, const ContextoOperacion& tray, LeidoDeLaBandeja& leido,
                  const std::function<bool()>& intacta);

}  // namespace movil
