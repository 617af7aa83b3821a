/*
 * Lists the audit log on a searchable page and exports the listed rows as a report. One fixed
 * table pairs action codes with Spanish labels, and both the Acción column and the export read it.
 * The search text goes to the store, which is given a row cap, and the footer compares its row
 * count with that same cap. The export takes its rows from the table's model instead of asking the
 * store again.
 */
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "reportes/reporte.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <map>

namespace administracion_qt {

// Built on the first call and kept until the program ends, so the reference stays valid. Codes
// must not repeat: etiqueta_de() would take the first label, while the map in exportar() would
// keep the last.
const std::vector<std::pair<QString, QString>>& ETIQUETAS_ACCION() {
    static const std::vector<std::pair<QString, QString>> etiquetas = {
        {QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("Editar producto")},
        {QStringLiteral("ELIMINAR_PRODUCTO"), QStringLiteral("Eliminar producto")},
        {QStringLiteral("EDITAR_VARIANTE"), QStringLiteral("Editar tamaño/sabor")},
        {QStringLiteral("ELIMINAR_VARIANTE"), QStringLiteral("Eliminar tamaño/sabor")},
        {QStringLiteral("AGREGAR_PROMOCION"), QStringLiteral("Agregar promoción")},
        {QStringLiteral("ELIMINAR_PROMOCION"), QStringLiteral("Eliminar promoción")},
        {QStringLiteral("EDITAR_EMPLEADO"), QStringLiteral("Editar empleado")},
        {QStringLiteral("ELIMINAR_EMPLEADO"), QStringLiteral("Eliminar empleado")},
        {QStringLiteral("ELIMINAR_EMPLEADO_PERMANENTE"), QStringLiteral("Eliminar empleado (permanente)")},
        {QStringLiteral("EDITAR_PERMISOS"), QStringLiteral("Editar permisos de cajero")},
        {QStringLiteral("ELIMINAR_CLIENTE"), QStringLiteral("Eliminar cliente")},
        {QStringLiteral("APP_MOVIL"), QStringLiteral("Desde Dorvena Móvil")},
        {QStringLiteral("ELIMINAR_PROVEEDOR"), QStringLiteral("Eliminar proveedor")},
        {QStringLiteral("ELIMINAR_LISTA_COMPRA"), QStringLiteral("Eliminar lista de compra")},
        {QStringLiteral("ELIMINAR_AUDITORIA_ANTIGUA"), QStringLiteral("Eliminar auditoría antigua")},
        {QStringLiteral("OPTIMIZAR_BD"), QStringLiteral("Optimizar base de datos")},
        {QStringLiteral("BORRAR_HISTORIAL"), QStringLiteral("Borrar historial (empezar de cero)")},
        {QStringLiteral("FALTANTE_CAJA"), QStringLiteral("Faltante en el corte de caja")},
        {QStringLiteral("ACTUALIZAR_ESTADO_PEDIDO"), QStringLiteral("Actualizar estado de pedido especial")},
    };
    return etiquetas;
}

// A code without a label comes back as stored, so a new action still shows in the table by its raw
// code until it gets an entry in the list.
QString etiqueta_de(const QString& accion) {
    if (accion.isEmpty()) return QStringLiteral("—");
    for (const auto& [codigo, etiqueta] : ETIQUETAS_ACCION())
        if (codigo == accion) return etiqueta;
    return accion;
}

}  // namespace administracion_qt

using namespace administracion_qt;
using trastienda::o_raya;

namespace {
constexpr int LIMITE_AUDITORIA = 500;
}

TabAuditoria::TabAuditoria(Database& db_, std::function<QString()> getter, bool oscuro_, QWidget* parent)
    : PantallaLista(db_, std::move(getter), oscuro_, parent) {
    titulo = QStringLiteral("🔍  Auditoría");
    ayuda_busqueda = QStringLiteral("(empleado, acción o detalle)");
    // Called from this body and not from the base constructor, where virtual calls would not yet
    // reach this class's overrides.
    armar();
}

std::vector<Columna> TabAuditoria::columnas() {
    // Where a column has a second function, it gives the lower-cased text behind the cell, without
    // the dash that o_raya() puts in place of an empty value.
    return {
        {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 180, {}, true},
        {QStringLiteral("Empleado"), [](const Fila& f) { return QVariant(o_raya(f.texto("empleado_usuario"))); }, 180,
         [](const Fila& f) { return QVariant(f.texto("empleado_usuario").toLower()); }, true},
        {QStringLiteral("Acción"), [](const Fila& f) { return QVariant(etiqueta_de(f.texto("accion"))); }, 240,
         [](const Fila& f) { return QVariant(etiqueta_de(f.texto("accion")).toLower()); }, true},
        {QStringLiteral("Detalle"), [](const Fila& f) { return QVariant(o_raya(f.texto("detalle"))); }, 520,
         [](const Fila& f) { return QVariant(f.texto("detalle").toLower()); }},
    };
}

// The store matches the text and cuts at 500, newest first: the page never reads the whole log.
Filas TabAuditoria::buscar(const QString& texto) {
    return db.listar_auditoria(std::nullopt, std::nullopt, texto.trimmed(), LIMITE_AUDITORIA);
}

void TabAuditoria::poner_botones(QHBoxLayout* b) {
    btn_exportar = boton(QStringLiteral("📄 Exportar"), es::PRIMARIO, QStringLiteral("white"), QString(),
                         [this] { exportar(); });
    btn_exportar->setAutoDefault(false);
    b->addWidget(btn_exportar);
}

QString TabAuditoria::pie_sin_eleccion(const Filas& filas) {
    // The count alone cannot tell whether more rows exist, so a full 500 gets the capped text and
    // 499 gets the plain count. The sentence spells out the number: change it together with
    // LIMITE_AUDITORIA.
    if (filas.size() >= size_t(LIMITE_AUDITORIA))
        return QStringLiteral("Se muestran los 500 movimientos más recientes. Usa la búsqueda para acotar.");
    return QStringLiteral("%1 movimiento(s) registrado(s).").arg(filas.size());
}

QString TabAuditoria::linea_filtro() const {
    // Typing "  luis " gives Búsqueda: "luis"; a box with only spaces counts as no search.
    const QString t = busqueda->text().trimmed();
    return t.isEmpty() ? QStringLiteral("Todo el historial") : QStringLiteral("Búsqueda: \"%1\"").arg(t);
}

void TabAuditoria::exportar() {
    const QString filtro = linea_filtro();
    const Filas filas = modelo->filas;
    std::map<QString, QString> etiquetas;
    for (const auto& [codigo, etiqueta] : ETIQUETAS_ACCION()) etiquetas[codigo] = etiqueta;
    // The lambda holds filtro, filas and etiquetas by reference, so it must not be kept or run
    // after this method returns.
    reporte_salida::exportar(this, db, QStringLiteral("auditoria_"),
                             [&](const QString& negocio, const QString& logo) {
                                 return reporte::generar_auditoria_imagen(negocio, filtro, filas, etiquetas, 1150, logo);
                             });
}
