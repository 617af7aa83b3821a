#pragma once
// The appliers of the nine kinds of phone operation, and the one table that settles
// every failure inside an operation: what can never succeed is refused with a
// sentence, only a passing condition (the write lock held elsewhere, a referenced row
// still on its way) asks the phone to send again, and anything else ends the tray.
//
// What the phone already did in front of a customer is never refused for what changed
// here meanwhile: a sale or an order is stored with the phone's prices even past the
// stock or the credit limit, with a warning that tells the shop what to check.
#include "movil/valores.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class Database;

namespace movil {

struct ContextoOperacion {
    QString uuid;
    QString tipo;
    QString telefono;                // "" when the tray named none
    std::optional<QString> usuario;  // the acting employee's user name
    // The acting employee's rights, as at the counter.
    bool puede_agregar_producto = false;
    bool puede_editar_precios = false;
};

struct Efecto {
    QString entidad;
    std::optional<qint64> id;
    QString detalle;     // what was done, without the phone's signature; "" = nothing changed
    QStringList avisos;  // warnings: the operation is "con_aviso"
};

using Aplicador = std::function<Efecto(Database&, const json& op, const ContextoOperacion&)>;

// The applier of a type, or none for a type this system does not know.
const Aplicador* aplicador_de(const QString& tipo);

inline const QString SIN_PERMISO_PRODUCTOS = QStringLiteral(
    "Quien usa este teléfono no tiene permiso para dar de alta productos en la computadora.");
inline const QString SIN_PERMISO_PRECIOS = QStringLiteral(
    "Quien usa este teléfono no tiene permiso para cambiar precios en la computadora.");
inline const QString OCUPADA = QStringLiteral(
    "La computadora estaba ocupada guardando otra cosa: esto entra en el siguiente envío.");

// ---- How a failure inside an operation is settled ----
enum class Desenlace {
    rechazada,      // recorded "rechazada" with the sentence; the tray goes on
    en_espera,      // not recorded; the phone sends it again
    fin_de_bandeja  // not recorded; the tray stops here and the server answers 500
};
enum class Falla {
    todavia_no_llega,  // a referenced row created by a phone operation not recorded yet
    validacion,        // a refusal with its sentence
    tipo_de_dato,      // a field of the wrong JSON type
    falta_un_campo,    // a field the operation needs is absent
    integridad,        // a row the operation names is gone (foreign key, unique)
    ocupada,           // the write lock is held by the counter
    bloqueada,         // a table is locked by this connection's own reader
    otra_de_la_base,   // disk full, I/O error, corrupt file...
    otra               // anything else: a fault of this program
};
struct Clasificacion {
    Desenlace desenlace;
    QString mensaje;  // "" = the refusal's own sentence
};
// The table, one row per kind of failure.
const std::vector<std::pair<Falla, Clasificacion>>& CLASIFICACION();
Falla falla_de(std::exception_ptr falla);
// The row of the table for that failure, with the sentence filled in.
Clasificacion clasificar(std::exception_ptr falla);

}  // namespace movil
