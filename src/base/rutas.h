#pragma once
// The program's folder and the fixed paths beside it. Creates no folder: each
// writer creates its own right before writing into it.
#include <QString>

namespace rutas {

// Folder of the running executable.
QString BASE_DIR();
QString DB_PATH();        // the default database file, dorvena.db
QString TICKETS_DIR();
QString REPORTES_DIR();
QString RESPALDOS_DIR();
QString FACTURAS_DIR();

// Tests point the program's folder elsewhere; an empty text returns to the executable's.
void fijar_base_dir(const QString& carpeta);

}  // namespace rutas
