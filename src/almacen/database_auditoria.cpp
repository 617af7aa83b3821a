/*
 * Writes and reads the audit trail, and keeps one row per uuid-tagged operation in
 * movil_operaciones. Audit rows go through a private insert that takes the connection and opens no
 * transaction, so a method can store its own change and the audit row as one unit. Listing builds
 * the SQL text and its parameters side by side, and the two must grow in the same order. Purging
 * old rows adds a fresh row that tells how many went.
 */
#include "almacen/database.h"

#include "almacen/validacion.h"

#include "base/reloj.h"

// Opens no transaction and commits nothing: the calling method must hold one and confirm it, or
// the audit row is not tied to the change it describes.
void Database::_registrar_auditoria(Conexion& cur, const QString& empleado_usuario, const QString& accion,
                                    const QString& entidad, std::optional<qint64> entidad_id,
                                    const QString& detalle) {
    cur.ejecutar(QStringLiteral("INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, entidad_id, detalle) "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {reloj::ahora_texto(), nulo_si_vacio(empleado_usuario), accion, entidad, entidad_id, detalle});
}

void Database::registrar_auditoria(const QString& empleado_usuario, const QString& accion, const QString& entidad,
                                   std::optional<qint64> entidad_id, const QString& detalle) {
    Transaccion tx(*conn);
    _registrar_auditoria(*conn, empleado_usuario, accion, entidad, entidad_id, detalle);
    tx.confirmar();
}

std::vector<RegistroAuditoria> Database::listar_auditoria(const std::optional<QString>& fecha_inicio,
                                                          const std::optional<QString>& fecha_fin,
                                                          const QString& texto, int limite) {
    // The 1 = 1 lets each later condition start with AND, whether or not another one came before
    // it.
    QString sql = QStringLiteral("SELECT * FROM auditoria WHERE 1 = 1");
    Parametros p;
    // The placeholders are positional, so the period's values must enter p before the search
    // patterns.
    sql += _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p);
    const QString buscado = validacion::texto_de_busqueda(texto);
    if (!buscado.isEmpty()) {
        sql += QStringLiteral(" AND (empleado_usuario LIKE ? OR accion LIKE ? OR detalle LIKE ?)");
        const QString patron = QLatin1Char('%') + buscado + QLatin1Char('%');
        // One copy of the pattern for each of the three LIKE placeholders.
        p.insert(p.end(), {patron, patron, patron});
    }
    // The id settles the order of rows that carry the same fecha.
    sql += QStringLiteral(" ORDER BY fecha DESC, id DESC LIMIT ?");
    p.emplace_back(limite);
    return conn->consultar(sql, p);
}

qint64 Database::contar_auditoria() {
    return conn->escalar(QStringLiteral("SELECT COUNT(*) FROM auditoria")).entero();
}

int Database::eliminar_auditoria_antigua(int dias, const QString& empleado_usuario) {
    // With dias = 90 the cut is this moment ninety days ago. Rows are compared with it as text, so
    // reloj must write dates that sort in time order.
    const QString corte = reloj::texto_de(reloj::ahora().addDays(-dias));
    const int cuantos =
        int(conn->escalar(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE fecha < ?"), {corte}).entero());
    // Nothing to purge means no transaction and no audit row either.
    if (cuantos == 0) return 0;
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("DELETE FROM auditoria WHERE fecha < ?"), {corte});
    // Written in the same transaction as the DELETE, so the purge and its trace are stored
    // together.
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_AUDITORIA_ANTIGUA"),
                         QStringLiteral("sistema"), std::nullopt,
                         QStringLiteral("Se eliminaron %1 registro(s) de auditoría con más de %2 días de antigüedad.")
                             .arg(cuantos)
                             .arg(dias));
    tx.confirmar();
    return cuantos;
}

std::optional<MovilOperacion> Database::movil_operacion(const QString& uuid) {
    return conn->consultar_uno(QStringLiteral("SELECT * FROM movil_operaciones WHERE uuid = ?"), {uuid});
}

// The operation's row and its audit row share one transaction. entidad reaches just the audit row,
// and an empty detalle means that no audit row is written.
void Database::anotar_movil_operacion(const QString& uuid, const QString& tipo, const QString& resultado,
                                      const QString& entidad, std::optional<qint64> entidad_id,
                                      const QString& mensaje, const QString& telefono, const QString& detalle,
                                      const QString& empleado_usuario) {
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, mensaje, "
                                  "telefono, procesada) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {uuid, tipo, resultado, entidad_id, nulo_si_vacio(mensaje), telefono, reloj::ahora_texto()});
    if (!detalle.isEmpty())
        _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("APP_MOVIL"), entidad, entidad_id, detalle);
    tx.confirmar();
}
