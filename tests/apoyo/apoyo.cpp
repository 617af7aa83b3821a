/*
 * Builds the throwaway databases that tests run on and puts back the global clock and key file
 * they change. Both fixtures open through abrir_base() before preparar() and end in cerrar_base().
 * One does so around each test function, the other once around them all, so there a change made by
 * one function is still seen by the next.
 */
#include "apoyo.h"

#include "base/errores.h"
#include "base/reloj.h"
#include "servicios/seguridad_secretos.h"

#include <QFile>

BaseTemporal::BaseTemporal() { dir_.setAutoRemove(true); }

std::unique_ptr<Database> BaseTemporal::abrir(const QString& nombre) const {
    return std::make_unique<Database>(ruta(nombre));
}

TiendaConEmpleados::TiendaConEmpleados() {
    db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana María López"), true);
    db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave2"), QStringLiteral("Beto Ruiz Paz"), false);
    // The conditional picks which member gets assigned, so this relies on one employee of each
    // kind; with more, the last listed would win.
    for (const Empleado& e : db->listar_empleados()) (e.booleano("es_admin") ? admin : cajero) = e;
}

RenglonCarrito renglon_sin_stock(Database& db, const QString& nombre) {
    DatosProducto p;
    p.nombre = nombre;
    DatosVariante v;
    v.controla_stock = false;
    const qint64 pid = db.agregar_producto_con_variantes(p, {v});
    return {.variante_id = db.listar_variantes_producto(pid)[0].entero("id"), .producto_id = pid, .nombre = nombre,
            .cantidad = 1};
}

void registrar_impresoras(Database& db, const QStringList& filas) {
    for (const QString& fila : filas) {
        // "caja|cola|1" gives p[0]="caja", p[1]="cola" and a default printer; a row needs all
        // three fields, since they are indexed directly.
        const QStringList p = fila.split(QLatin1Char('|'));
        db.agregar_impresora(p[0], p[1], p[2] == QLatin1String("1"));
    }
}

QString rechazo(const std::function<void()>& accion) {
    try {
        accion();
    } catch (const ErrorValidacion& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin rechazo)");
}

void PruebaConArchivo::abrir_base() {
    base = std::make_unique<BaseTemporal>();
    db = base->abrir();
}

void PruebaConArchivo::cerrar_base() {
    // The database goes first, while the folder holding its file still exists.
    db.reset();
    base.reset();
    reloj::fijar(std::nullopt);
}

void PruebaConBase::init() {
    abrir_base();
    preparar();
}

QString PruebaConBase::secretos_en_la_carpeta(const QString& nombre) {
    const QString archivo = base->ruta(nombre);
    secretos::fijar_archivo_clave(archivo);
    secretos_propios_ = true;
    return archivo;
}

bool PruebaConBase::secretos_sin_proteccion() {
    QFile estorbo(base->ruta(QStringLiteral("estorbo")));
    if (!estorbo.open(QIODevice::WriteOnly)) return false;
    estorbo.close();
    // "estorbo" is now a plain file, so no folder can be made beneath it.
    secretos_en_la_carpeta(QStringLiteral("estorbo/dorvena/clave_secretos"));
    return true;
}

void PruebaConBase::cleanup() {
    terminar();
    // Only a test that moved the key file resets its path.
    if (secretos_propios_) secretos::fijar_archivo_clave(QString());
    secretos_propios_ = false;
    cerrar_base();
}

void PruebaConTiendaDeEjemplo::initTestCase() {
    reloj::fijar(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    abrir_base();
    db->cargar_bd_ejemplo();
    preparar();
}

void PruebaConTiendaDeEjemplo::cleanupTestCase() { cerrar_base(); }
