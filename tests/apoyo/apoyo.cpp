#include "apoyo.h"

#include "base/errores.h"
#include "base/reloj.h"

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

void PruebaConBase::init() {
    base = std::make_unique<BaseTemporal>();
    db = base->abrir();
    preparar();
}

void PruebaConBase::cleanup() {
    terminar();
    db.reset();
    base.reset();
    reloj::fijar(std::nullopt);
}
