/*
 * Keeps the rows of the tables impresoras, cobros_terminal and cfdis. Each write opens a
 * Transaccion on the shared conn, runs its statements and calls confirmar last; reads go straight
 * to conn and hand their rows back as typed records. The two listings by period build their SQL in
 * pieces, so bound values must be appended in the order of their placeholders.
 */
#include "almacen/database.h"

#include "almacen/validacion.h"

#include "base/reloj.h"

// ---- Printers ----

qint64 Database::agregar_impresora(const QString& alias, const QString& nombre_sistema, bool predeterminada) {
    const QString a = alias.trimmed();
    const QString n = nombre_sistema.trimmed();
    // Checked after trimming, so an alias of spaces alone is refused too, before any transaction
    // opens.
    if (a.isEmpty()) throw ErrorValidacion(QStringLiteral("El alias de la impresora es obligatorio."));
    if (n.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre de la impresora en el sistema es obligatorio."));
    Transaccion tx(*conn);
    // The old default is cleared in the same transaction and before the insert; run after it, this
    // would clear the new row's flag as well.
    if (predeterminada) conn->ejecutar(QStringLiteral("UPDATE impresoras SET predeterminada = 0"));
    conn->ejecutar(QStringLiteral("INSERT INTO impresoras (alias, nombre_sistema, predeterminada) VALUES (?, ?, ?)"),
                   {a, n, predeterminada});
    // Read before any other insert on this connection can replace it.
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

std::vector<ImpresoraConfigurada> Database::listar_impresoras() {
    // NOCASE folds ASCII letters only: "caja" and "Caja" tie and fall back to id, while "É" and
    // "é" stay apart.
    return conn->consultar(QStringLiteral("SELECT * FROM impresoras ORDER BY alias COLLATE NOCASE, id"));
}

std::optional<ImpresoraConfigurada> Database::obtener_impresora_predeterminada() {
    // Should several rows carry the flag, the lowest id wins, so the answer is stable.
    return conn->consultar_uno(
        QStringLiteral("SELECT * FROM impresoras WHERE predeterminada = 1 ORDER BY id LIMIT 1"));
}

// Expects the id of an existing printer: the first update clears every row, and the second flags
// only the row that matches.
void Database::establecer_impresora_predeterminada(qint64 impresora_id) {
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("UPDATE impresoras SET predeterminada = 0"));
    conn->ejecutar(QStringLiteral("UPDATE impresoras SET predeterminada = 1 WHERE id = ?"), {impresora_id});
    tx.confirmar();
}

// Deleting the default printer promotes no other one.
void Database::eliminar_impresora(qint64 impresora_id) {
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("DELETE FROM impresoras WHERE id = ?"), {impresora_id});
    tx.confirmar();
}

// ---- Terminal-charge log ----

qint64 Database::registrar_cobro_terminal(const DatosCobroTerminal& d) {
    validacion::dinero(d.monto, QStringLiteral("el monto del cobro"), validacion::Minimo::cero);
    Transaccion tx(*conn);
    // The moment comes from the clock here, not from the caller's data.
    conn->ejecutar(QStringLiteral("INSERT INTO cobros_terminal (venta_id, fecha, estado, proveedor, order_id, "
                                  "terminal_id, monto, respuesta_raw, error, empleado_usuario) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {d.venta_id, reloj::ahora_texto(), d.estado, d.proveedor, d.order_id, d.terminal_id, d.monto,
                    d.respuesta_raw, d.error, d.empleado_usuario});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

void Database::actualizar_cobro_terminal(qint64 cobro_id, const QString& estado, std::optional<qint64> venta_id,
                                         const std::optional<QString>& respuesta_raw,
                                         const std::optional<QString>& error) {
    // Estado is always written; an optional without a value leaves its column as it was, so this
    // method cannot set one back to null. With only error given, the text becomes "SET estado = ?,
    // error = ? WHERE id = ?" and p holds estado, error, cobro_id.
    QString sql = QStringLiteral("UPDATE cobros_terminal SET estado = ?");
    Parametros p{estado};
    if (venta_id) {
        sql += QStringLiteral(", venta_id = ?");
        p.emplace_back(*venta_id);
    }
    if (respuesta_raw) {
        sql += QStringLiteral(", respuesta_raw = ?");
        p.emplace_back(*respuesta_raw);
    }
    if (error) {
        sql += QStringLiteral(", error = ?");
        p.emplace_back(*error);
    }
    sql += QStringLiteral(" WHERE id = ?");
    // Goes in last because its placeholder closes the statement.
    p.emplace_back(cobro_id);
    Transaccion tx(*conn);
    conn->ejecutar(sql, p);
    tx.confirmar();
}

std::optional<CobroTerminal> Database::obtener_cobro_terminal(qint64 cobro_id) {
    return conn->consultar_uno(QStringLiteral("SELECT * FROM cobros_terminal WHERE id = ?"), {cobro_id});
}

std::vector<CobroTerminal> Database::cobros_terminal_por_venta(qint64 venta_id) {
    return conn->consultar(QStringLiteral("SELECT * FROM cobros_terminal WHERE venta_id = ? ORDER BY id DESC"),
                           {venta_id});
}

std::vector<CobroTerminal> Database::listar_cobros_terminal(const std::optional<QString>& fecha_inicio,
                                                            const std::optional<QString>& fecha_fin, int limite) {
    // The condition that is always true lets each period bound begin with " AND", and keeps the
    // statement valid when there is none.
    QString sql = QStringLiteral("SELECT * FROM cobros_terminal WHERE 1 = 1");
    Parametros p;
    // Each valid bound adds two values to p. From 2026-03-05 to 2026-03-05, p holds that day three
    // times, then "2026-03-05~", and the limit becomes the fifth. A day no calendar has adds " AND
    // 0" and no value, so nothing is listed.
    sql += _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p);
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    // SQLite takes a negative LIMIT as no limit.
    p.emplace_back(limite);
    return conn->consultar(sql, p);
}

// ---- Invoice records ----

qint64 Database::registrar_cfdi(const DatosCfdi& d) {
    validacion::dinero(d.total, QStringLiteral("el total de la factura"), validacion::Minimo::cero);
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO cfdis (venta_id, fecha, estado, uuid, serie, folio, receptor_rfc, "
                                  "receptor_nombre, total, xml, pdf_base64, error, empleado_usuario) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {d.venta_id, reloj::ahora_texto(), d.estado, d.uuid, d.serie, d.folio, d.receptor_rfc,
                    d.receptor_nombre, d.total, d.xml, d.pdf_base64, d.error, d.empleado_usuario});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

std::vector<FacturaCfdi> Database::cfdis_por_venta(qint64 venta_id) {
    return conn->consultar(QStringLiteral("SELECT * FROM cfdis WHERE venta_id = ? ORDER BY id DESC"), {venta_id});
}

std::optional<FacturaCfdi> Database::obtener_cfdi(qint64 cfdi_id) {
    return conn->consultar_uno(QStringLiteral("SELECT * FROM cfdis WHERE id = ?"), {cfdi_id});
}

void Database::marcar_cfdi_cancelado(qint64 cfdi_id) {
    Transaccion tx(*conn);
    // Only estado changes: the row keeps its uuid and xml, and the listings still return it, since
    // they do not filter by estado.
    conn->ejecutar(QStringLiteral("UPDATE cfdis SET estado = 'cancelada' WHERE id = ?"), {cfdi_id});
    tx.confirmar();
}

std::vector<FacturaCfdi> Database::listar_cfdis(const std::optional<QString>& fecha_inicio,
                                                const std::optional<QString>& fecha_fin, int limite) {
    QString sql = QStringLiteral("SELECT * FROM cfdis WHERE 1 = 1");
    Parametros p;
    // Must run before limite is appended, as the period's placeholders precede the one of LIMIT.
    sql += _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p);
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    p.emplace_back(limite);
    return conn->consultar(sql, p);
}
