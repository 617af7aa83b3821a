#pragma once
// One running copy per database file, on this PC or on another that reaches the
// same folder: a non-blocking lock of byte 0 of the database's lock file, held
// for the life of the process. The operating system releases it however the
// process ends, so a lock file left on disk never blocks the next start.
#include <QString>

namespace instancia {

// The lock file of a database: its extension replaced by ".lock" (appended when it has none).
QString ruta_del_candado(const QString& ruta_db);

// Yes when this process now holds the lock; no when another process holds it
// (or the lock file is refused for lack of permission). Any other failure of
// the operating system answers yes: not starting is worse than the risk.
bool adquirir(const QString& ruta_db);

// Releases the lock held by this process, if any.
void soltar();

}  // namespace instancia
