#pragma once
// The process: takes the lock, opens the database and brings the system up
// until the event loop runs.
#include "fila.h"

class Database;
class QWidget;

namespace app_qt {

inline constexpr int SALIDA_YA_ABIERTO = 1;
inline constexpr int SALIDA_BASE_INUTILIZABLE = 2;

int main(int argc, char** argv);

// First run when the database has no employee; yes when start-up may go on to the sign-in.
bool estrenar(Database& db);

// Yes when a cash shift is open afterwards (or may be taken as open).
bool resolver_turno(Database& db, const Empleado& empleado, QWidget* padre = nullptr);

}  // namespace app_qt
