#include "apoyo.h"

BaseTemporal::BaseTemporal() { dir_.setAutoRemove(true); }

std::unique_ptr<Database> BaseTemporal::abrir(const QString& nombre) const {
    return std::make_unique<Database>(ruta(nombre));
}
