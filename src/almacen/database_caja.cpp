/*
 * Runs the cash till: money put in or taken out, shifts with an opening amount, and the cut that
 * sets expected cash against counted cash. Sales and movements carry no shift id here; the cut
 * sums those whose fecha lies between the shift's opening and the present moment. Closing a shift
 * takes the write lock, computes that same cut, stores its figures on the shift's row and adds an
 * audit row for a shortage beyond the tolerance. The shortage reports then read the stored figures
 * instead of computing them again.
 */
#include "almacen/database.h"

#include "almacen/validacion.h"

#include "base/reloj.h"
#include "base/utilidades.h"

#include <cmath>

namespace {

// A shortage is a difference below minus the tolerance; NULL differences never count.
const QString CONDICION_FALTANTE = QStringLiteral("fecha_cierre IS NOT NULL AND diferencia < ?");

}  // namespace

// ---- Cash movements ----

qint64 Database::_insertar_movimiento_caja(Conexion& cur, const QString& tipo, std::optional<double> monto,
                                           const QString& concepto, const QString& empleado_usuario) {
    // The sums in this file compare tipo with the exact words ENTRADA and SALIDA, so " entrada "
    // is trimmed and put in capitals before it is checked and stored.
    const QString t = tipo.trimmed().toUpper();
    if (t != TIPO_ENTRADA && t != TIPO_SALIDA) throw ErrorValidacion(QStringLiteral("Tipo de movimiento inválido."));
    // NaN and infinity would pass a plain "> 0" test and poison every cash cut after them.
    validacion::dinero(monto, QStringLiteral("el monto"), validacion::Minimo::mayor_que_cero,
                       {.falta = QStringLiteral("El monto debe ser mayor a cero."),
                        .no_numero = QStringLiteral("El monto debe ser mayor a cero."),
                        .bajo = QStringLiteral("El monto debe ser mayor a cero.")});
    // *monto is read without another test, so the check above must already have thrown for a
    // missing amount.
    cur.ejecutar(QStringLiteral("INSERT INTO movimientos_caja (fecha, tipo, monto, concepto, empleado_usuario) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {reloj::ahora_texto(), t, *monto, concepto.trimmed(),
                  empleado_usuario.isEmpty() ? Valor() : Valor(empleado_usuario)});
    return cur.ultimo_id();
}

qint64 Database::registrar_movimiento_caja(const QString& tipo, std::optional<double> monto, const QString& concepto,
                                           const QString& empleado_usuario) {
    // The insert helper opens no transaction, which lets other methods use it inside their own;
    // this one supplies it for a movement that stands alone.
    Transaccion tx(*conn);
    const qint64 id = _insertar_movimiento_caja(*conn, tipo, monto, concepto, empleado_usuario);
    tx.confirmar();
    return id;
}

std::vector<MovimientoCaja> Database::listar_movimientos_caja(const std::optional<QString>& fecha_inicio,
                                                              const std::optional<QString>& fecha_fin) {
    QString sql = QStringLiteral("SELECT * FROM movimientos_caja WHERE 1 = 1");
    Parametros p;
    sql += _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p);
    sql += QStringLiteral(" ORDER BY fecha DESC, id DESC");
    return conn->consultar(sql, p);
}

// Both totals come from one pass over the table. A CASE without ELSE gives NULL for the other
// type, which SUM skips, and COALESCE turns a period with no rows into 0. Entries of 500 and
// withdrawals of 120 give a saldo of 380.
Database::SaldoMovimientosCaja Database::saldo_movimientos_caja(const std::optional<QString>& fecha_inicio,
                                                                const std::optional<QString>& fecha_fin) {
    QString sql = QStringLiteral(
        "SELECT COALESCE(SUM(CASE WHEN tipo = 'ENTRADA' THEN monto END), 0) AS entradas, "
        "COALESCE(SUM(CASE WHEN tipo = 'SALIDA' THEN monto END), 0) AS salidas FROM movimientos_caja WHERE 1 = 1");
    Parametros p;
    sql += _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p);
    // An aggregate without GROUP BY returns one row even over an empty table, which is why f is
    // read without a test.
    auto f = conn->consultar_uno(sql, p);
    SaldoMovimientosCaja s;
    s.entradas = f->real("entradas");
    s.salidas = f->real("salidas");
    s.saldo = s.entradas - s.salidas;
    return s;
}

// ---- Cash shifts ----

std::optional<TurnoCaja> Database::turno_abierto() {
    // A shift counts as open while its fecha_cierre is NULL. Should there be more than one, the
    // highest id is taken.
    return conn->consultar_uno(
        QStringLiteral("SELECT * FROM turnos_caja WHERE fecha_cierre IS NULL ORDER BY id DESC LIMIT 1"));
}

// A zero opening amount is accepted, but a missing one is refused like a negative one. The user is
// trimmed first, so a name made of spaces counts as no user.
qint64 Database::abrir_turno(const QString& empleado_usuario, std::optional<double> monto_apertura) {
    const QString usuario = empleado_usuario.trimmed();
    if (usuario.isEmpty())
        throw ErrorValidacion(QStringLiteral("Se requiere un empleado con sesión iniciada para abrir un turno."));
    validacion::dinero(monto_apertura, QStringLiteral("el monto de apertura"), validacion::Minimo::cero,
                       {.falta = QStringLiteral("El monto de apertura no puede ser negativo."),
                        .no_numero = QStringLiteral("El monto de apertura no puede ser negativo."),
                        .bajo = QStringLiteral("El monto de apertura no puede ser negativo.")});
    // The look for an open shift and the insert happen under one write lock: one till, one shift.
    Transaccion tx(*conn, true);
    if (turno_abierto()) throw ErrorValidacion(QStringLiteral("Ya hay un turno de caja abierto."));
    conn->ejecutar(
        QStringLiteral("INSERT INTO turnos_caja (empleado_usuario, fecha_apertura, monto_apertura) VALUES (?, ?, ?)"),
        {usuario, reloj::ahora_texto(), *monto_apertura});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

// Reads and adds up without writing, so it can be called at any time during a shift. The window
// ends at the moment of the call, whatever the row's fecha_cierre says.
Database::CorteCaja Database::calcular_corte_caja(qint64 turno_id) {
    auto turno = conn->consultar_uno(QStringLiteral("SELECT * FROM turnos_caja WHERE id = ?"), {turno_id});
    if (!turno) throw ErrorValidacion(QStringLiteral("Ese turno no existe."));
    CorteCaja c;
    c.turno_id = turno_id;
    c.empleado_usuario = turno->texto("empleado_usuario");
    c.fecha_apertura = turno->texto("fecha_apertura");
    // The clock is read once. Both sums use this limit and cerrar_turno stores it as fecha_cierre,
    // so the stored close matches the window that was added up.
    c.fecha_hasta = reloj::ahora_texto();
    c.monto_apertura = turno->real("monto_apertura");
    // Other payment methods put no notes in the till, so they stay out of the expected amount.
    // Both ends of the window are included.
    c.ventas_efectivo =
        conn->escalar(QStringLiteral("SELECT COALESCE(SUM(total), 0) FROM ventas WHERE metodo_pago = 'Efectivo' "
                                     "AND fecha >= ? AND fecha <= ?"),
                      {c.fecha_apertura, c.fecha_hasta})
            .real();
    auto mov = conn->consultar_uno(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN tipo = 'ENTRADA' THEN monto END), 0) AS entradas, "
                       "COALESCE(SUM(CASE WHEN tipo = 'SALIDA' THEN monto END), 0) AS salidas "
                       "FROM movimientos_caja WHERE fecha >= ? AND fecha <= ?"),
        {c.fecha_apertura, c.fecha_hasta});
    c.entradas_caja = mov->real("entradas");
    c.salidas_caja = mov->real("salidas");
    // Opening with 500, selling 1200 in cash, putting in 100 and taking out 300 leaves 1500
    // expected.
    c.monto_esperado = c.monto_apertura + c.ventas_efectivo + c.entradas_caja - c.salidas_caja;
    return c;
}

Database::VendidoEnVentana Database::vendido_en_ventana(const QString& desde, const QString& hasta) {
    // The numbered placeholders follow the parameter list, not their place in the text: ?1 and ?2
    // are the window, ?3 and ?4 the two payment methods. The tarjeta figure therefore includes
    // transfers.
    auto f = conn->consultar_uno(
        QStringLiteral("SELECT COALESCE(SUM(total), 0) AS todo, "
                       "COALESCE(SUM(CASE WHEN metodo_pago IN (?3, ?4) THEN total END), 0) AS tarjeta "
                       "FROM ventas WHERE fecha >= ?1 AND fecha <= ?2"),
        {desde, hasta, METODO_TARJETA, METODO_TRANSFERENCIA});
    return {f->real("todo"), f->real("tarjeta")};
}

Database::CorteCaja Database::cerrar_turno(qint64 turno_id, std::optional<double> monto_contado,
                                           const QString& notas_cierre) {
    validacion::dinero(monto_contado, QStringLiteral("el monto contado"), validacion::Minimo::cero,
                       {.falta = QStringLiteral("El monto contado no puede ser negativo."),
                        .no_numero = QStringLiteral("El monto contado no puede ser negativo."),
                        .bajo = QStringLiteral("El monto contado no puede ser negativo.")});
    // Nothing may be sold between the cut and its storing: take the write lock first.
    Transaccion tx(*conn, true);
    // A second close would overwrite the figures already stored, so the shift is looked at again
    // under the lock.
    auto turno = conn->consultar_uno(QStringLiteral("SELECT fecha_cierre FROM turnos_caja WHERE id = ?"), {turno_id});
    if (!turno) throw ErrorValidacion(QStringLiteral("Ese turno no existe."));
    if (!turno->es_nulo("fecha_cierre")) throw ErrorValidacion(QStringLiteral("Ese turno ya está cerrado."));

    CorteCaja c = calcular_corte_caja(turno_id);
    c.monto_contado = *monto_contado;
    // Negative means money is missing: 1450 counted against 1500 expected gives -50.
    c.diferencia = *monto_contado - c.monto_esperado;
    conn->ejecutar(QStringLiteral("UPDATE turnos_caja SET fecha_cierre = ?, monto_esperado = ?, monto_contado = ?, "
                                  "diferencia = ?, notas_cierre = ? WHERE id = ?"),
                   {c.fecha_hasta, c.monto_esperado, *c.monto_contado, *c.diferencia, notas_cierre.trimmed(), turno_id});
    // The comparison is strict, so a shortage equal to the tolerance leaves no audit row, and
    // neither does a surplus. The row names the employee stored on the shift, and the sign is
    // turned so that -50 reads as a shortage of 50.
    if (*c.diferencia < -TOLERANCIA_DESCUADRE_CAJA) {
        _registrar_auditoria(*conn, c.empleado_usuario, QStringLiteral("FALTANTE_CAJA"), QStringLiteral("turnos_caja"),
                             turno_id,
                             QStringLiteral("Faltante de %1 al cerrar el turno (esperado %2, contado %3)")
                                 .arg(formato_moneda(-*c.diferencia), formato_moneda(c.monto_esperado),
                                      formato_moneda(*c.monto_contado)));
    }
    tx.confirmar();
    return c;
}

Database::ResumenFaltantesCaja Database::resumen_faltantes_caja(const std::optional<QString>& fecha_inicio,
                                                                const std::optional<QString>& fecha_fin) {
    // Turning the sign makes the total positive: differences of -50 and -20 add up to 70.
    QString sql = QStringLiteral("SELECT COALESCE(SUM(-diferencia), 0) AS monto, COUNT(*) AS n FROM turnos_caja WHERE ") +
                  CONDICION_FALTANTE;
    // The tolerance goes first because the condition's placeholder stands before those of the
    // period.
    Parametros p{-TOLERANCIA_DESCUADRE_CAJA};
    sql += _condicion_periodo(QStringLiteral("fecha_cierre"), fecha_inicio, fecha_fin, p);
    auto f = conn->consultar_uno(sql, p);
    return {f->real("monto"), f->entero("n")};
}

std::vector<TurnoCaja> Database::listar_faltantes_caja(const std::optional<QString>& fecha_inicio,
                                                       const std::optional<QString>& fecha_fin) {
    // Uses the same condition and period column as resumen_faltantes_caja, so equal dates list the
    // very shifts that it counts.
    QString sql = QStringLiteral("SELECT * FROM turnos_caja WHERE ") + CONDICION_FALTANTE;
    Parametros p{-TOLERANCIA_DESCUADRE_CAJA};
    sql += _condicion_periodo(QStringLiteral("fecha_cierre"), fecha_inicio, fecha_fin, p);
    sql += QStringLiteral(" ORDER BY fecha_cierre DESC, id DESC");
    return conn->consultar(sql, p);
}

std::vector<TurnoCaja> Database::listar_turnos_caja(int limite) {
    // Shifts that are still open are listed too.
    return conn->consultar(QStringLiteral("SELECT * FROM turnos_caja ORDER BY fecha_apertura DESC, id DESC LIMIT ?"),
                           {limite});
}
