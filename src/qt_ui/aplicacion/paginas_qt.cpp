/*
 * Maps page identifiers to factories that build the main window's pages from one shared set of
 * arguments. PANTALLAS is the fixed list; en_uso holds a changeable copy of it, which is what
 * fabricas_en_uso hands out. Replacements touch only the copy, so the fixed list is always there
 * to restore from. Each factory returns a newly allocated page without giving it a parent, so its
 * caller has to take it over.
 */
#include "qt_ui/aplicacion/paginas_qt.h"

#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/aplicacion/servidor_de_la_ventana_qt.h"
#include "qt_ui/kit/pagina_qt.h"
#include "qt_ui/movil/app_movil_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/reportes/reportes_qt.h"
#include "qt_ui/trastienda/compras_qt.h"
#include "qt_ui/trastienda/inventario_qt.h"
#include "qt_ui/trastienda/personas_qt.h"
#include "qt_ui/trastienda/promociones_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"

namespace app_qt {

// One line per page. The list is read by the window itself, so no page can be
// dropped by the linker the way a self-registering static object would be.
const std::map<QString, FabricaPantalla>& PANTALLAS() {
    // Created on the first call and never changed afterwards. The map is sorted by identifier, so
    // the order of the lines here has no effect on iteration, and a repeated identifier would keep
    // only its first entry.
    static const std::map<QString, FabricaPantalla> pantallas = {
        {QStringLiteral("ventas"),
         [](const ArgumentosPantalla& a) -> Pantalla* { return new caja_qt::TabVentas(a.db, a.empleado_getter, a.oscuro); }},
        {QStringLiteral("reportes"),
         [](const ArgumentosPantalla& a) -> Pantalla* { return new TabReportes(a.db, a.empleado_getter, a.oscuro); }},
        {QStringLiteral("clientes"),
         [](const ArgumentosPantalla& a) -> Pantalla* {
             return new TabClientes(a.db, a.empleado_getter, a.oscuro, a.permisos.eliminar_clientes);
         }},
        {QStringLiteral("inventario"),
         [](const ArgumentosPantalla& a) -> Pantalla* {
             // The three rights are passed by position: add, edit prices, delete. Keep this order
             // in step with the constructor of TabInventario.
             return new TabInventario(a.db, a.empleado_getter, a.oscuro,
                                      a.permisos.agregar_producto, a.permisos.editar_precios,
                                      a.permisos.eliminar_producto, a.on_cambio);
         }},
        {QStringLiteral("compras"),
         [](const ArgumentosPantalla& a) -> Pantalla* {
             return new TabCompras(a.db, a.empleado_getter, a.oscuro, a.on_cambio);
         }},
        {QStringLiteral("promociones"),
         [](const ArgumentosPantalla& a) -> Pantalla* {
             return new TabPromociones(a.db, a.empleado_getter, a.oscuro, a.permisos.gestionar_promociones,
                                       a.on_cambio);
         }},
        {QStringLiteral("proveedores"),
         [](const ArgumentosPantalla& a) -> Pantalla* {
             return new TabProveedores(a.db, a.empleado_getter, a.oscuro, a.on_cambio);
         }},
        {QStringLiteral("empleados"),
         [](const ArgumentosPantalla& a) -> Pantalla* { return new TabEmpleados(a.db, a.empleado_getter, a.oscuro); }},
        {QStringLiteral("servicios"),
         [](const ArgumentosPantalla& a) -> Pantalla* { return new TabServicios(a.db, a.empleado_getter, a.oscuro); }},
        {QStringLiteral("tickets"),
         [](const ArgumentosPantalla& a) -> Pantalla* { return new TabHistorial(a.db, a.empleado_getter, a.oscuro); }},
        {QStringLiteral("auditoria"),
         [](const ArgumentosPantalla& a) -> Pantalla* { return new TabAuditoria(a.db, a.empleado_getter, a.oscuro); }},
        {QStringLiteral("movimientos"),
         [](const ArgumentosPantalla& a) -> Pantalla* {
             return new TabMovimientos(a.db, a.empleado_getter, a.oscuro, a.on_cambio);
         }},
        {QStringLiteral("app_movil"),
         [](const ArgumentosPantalla& a) -> Pantalla* {
             // The arguments carry the server under its base type, but this page needs the
             // concrete one to reach its servidor member. The cast gives null both when no server
             // was passed and when it is of another kind, and either case throws instead of
             // building the page.
             auto* s = dynamic_cast<ServidorDeLaVentana*>(a.servidor_movil);
             if (!s) throw std::runtime_error("La ventana no tiene servidor de los teléfonos.");
             return new app_movil_qt::TabAppMovil(a.db, s->servidor, a.oscuro);
         }},
    };
    return pantallas;
}

namespace {
// The copy is made on the first use and then lives for the rest of the program. It is the single
// state shared by the three functions below.
std::map<QString, FabricaPantalla>& en_uso() {
    static std::map<QString, FabricaPantalla> fabricas = PANTALLAS();
    return fabricas;
}
}  // namespace

// Gives a read-only view of the live map, not a snapshot: a reference kept from an earlier call
// also shows later replacements.
const std::map<QString, FabricaPantalla>& fabricas_en_uso() { return en_uso(); }

// The index operator covers both cases: it overwrites the factory of a known identifier and adds
// an entry for a new one. Pages already built are not affected.
void sustituir_pantalla(const QString& ident, FabricaPantalla fabrica) { en_uso()[ident] = std::move(fabrica); }

// Assigns the whole map, so identifiers that were added disappear as well as replacements being
// undone. References to the map itself stay valid, but iterators and references to its entries
// must not be kept across this call.
void restaurar_pantallas() { en_uso() = PANTALLAS(); }

}  // namespace app_qt
