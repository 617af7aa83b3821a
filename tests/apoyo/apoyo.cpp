#include "apoyo.h"

#include "base/errores.h"

BaseTemporal::BaseTemporal() { dir_.setAutoRemove(true); }

std::unique_ptr<Database> BaseTemporal::abrir(const QString& nombre) const {
    return std::make_unique<Database>(ruta(nombre));
}

QString rechazo(const std::function<void()>& accion) {
    try {
        accion();
    } catch (const ErrorValidacion& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin rechazo)");
}
