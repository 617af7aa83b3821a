#pragma once
// The appliers of the nine kinds of phone operation, and how one operation runs as
// one transaction with its record and audit row. Every failure is classified by one
// table: what can never succeed is settled as refused with a sentence; only a passing
// condition (the write lock held elsewhere, a referenced row still on its way) asks the
// phone to send again; anything else ends the tray.
#include "movil/json_canonico.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class Database;

namespace movil {

// A reference to a row that a phone operation creates, not recorded yet: passing.
class ErrorTodaviaNoLlega : public std::runtime_error {
public:
    explicit ErrorTodaviaNoLlega(const QString& mensaje)
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}
    const QString& mensaje() const noexcept { return mensaje_; }

private:
    QString mensaje_;
};

struct ContextoOperacion {
    QString uuid;
    QString tipo;
    QString telefono;                // "" when the tray named none
    std::optional<QString> usuario;  // the acting employee
};

struct Efecto {
    QString entidad;
    std::optional<qint64> id;
    QString detalle;      // what was done, without the phone's signature
    QStringList avisos;   // warnings: the operation is "con_aviso"
};

using Aplicador = std::function<Efecto(Database&, const json& op, const ContextoOperacion&)>;

// The applier of a type, or none for a type this system does not know.
const Aplicador* aplicador_de(const QString& tipo);

// How a failure inside an operation is settled.
enum class Desenlace {
    rechazada,     // recorded "rechazada" with the sentence; the tray goes on
    en_espera,     // not recorded; the phone sends it again
    fin_de_bandeja // not recorded; the tray stops here, the server answers 500
};
struct Clasificacion {
    Desenlace desenlace;
    QString mensaje;
};
Clasificacion clasificar(std::exception_ptr falla);

// Runs the applier, records the uuid and writes the audit row as one transaction;
// the acknowledgement. A failure classified as ending the tray is raised again.
json aplicar_en_una_transaccion(Database& db, const Aplicador& aplicador, const json& op, const QString& uuid,
                                const QString& tipo, const QString& telefono, const std::optional<QString>& usuario);

}  // namespace movil
