// Special orders after the sale: later payments until nothing is owed, the
// preparation states, and the lists of orders for the window, the counter and the phone.
#include "almacen/database.h"

#include "almacen/validacion.h"

#include "base/reloj.h"
#include "base/utilidades.h"

#include <QHash>

namespace {

QString numero_pedido(qint64 id) { return QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0')); }

// Orders that still matter at the counter: not delivered, owing, or delivered recently.
const QString CONDICION_VIGENTE = QStringLiteral(
    "v.metodo_pago = 'Apartado' AND (COALESCE(v.estado_pedido, '') <> 'Entregado' "
    "OR v.saldo_pendiente > 0.005 OR date(v.fecha_entrega) >= date(?))");

}  // namespace

double Database::registrar_abono(qint64 venta_id, double monto, const QString& empleado_usuario) {
    // The balance is read and a balance computed from it is written: the write lock is
    // taken first, so two payments on one order can never both pass against the same balance.
    Transaccion tx(*conn, true);
    const auto venta =
        conn->consultar_uno(QStringLiteral("SELECT saldo_pendiente FROM ventas WHERE id = ?"), {venta_id});
    if (!venta) throw ErrorValidacion(QStringLiteral("La venta no existe."));
    const double saldo = venta->real("saldo_pendiente");
    if (saldo <= 0.005) throw ErrorValidacion(QStringLiteral("Esta venta ya no tiene saldo pendiente."));
    validacion::dinero(monto, QStringLiteral("el monto del abono"), validacion::Minimo::mayor_que_cero,
                       {.bajo = QStringLiteral("El monto del abono debe ser mayor a cero.")});
    // Up to one cent above the balance settles it; the slack absorbs binary noise of the subtraction.
    if (monto - saldo > 0.01 + 1e-9)
        throw ErrorValidacion(QStringLiteral("El abono ($%1) no puede ser mayor al saldo pendiente ($%2).")
                                  .arg(formato_numero(monto), formato_numero(saldo)));
    const double nuevo = std::max(0.0, redondear_2(saldo - monto));
    conn->ejecutar(QStringLiteral("INSERT INTO abonos (venta_id, fecha, monto, empleado_usuario) VALUES (?, ?, ?, ?)"),
                   {venta_id, reloj::ahora_texto(), monto, empleado_usuario.isEmpty() ? Valor() : Valor(empleado_usuario)});
    conn->ejecutar(QStringLiteral("UPDATE ventas SET saldo_pendiente = ?, recibido = COALESCE(recibido, 0) + ?, "
                                  "cambio = COALESCE(cambio, 0) + ? WHERE id = ?"),
                   {nuevo, monto, monto, venta_id});
    tx.confirmar();
    return nuevo;
}

void Database::actualizar_estado_pedido(qint64 venta_id, const QString& nuevo_estado,
                                        const QString& empleado_usuario) {
    if (!ESTADOS_PEDIDO.contains(nuevo_estado))
        throw ErrorValidacion(QStringLiteral("Estado de pedido inválido: ") + validacion::cita(nuevo_estado));
    Transaccion tx(*conn, true);
    const auto venta = conn->consultar_uno(
        QStringLiteral("SELECT metodo_pago, saldo_pendiente, estado_pedido FROM ventas WHERE id = ?"), {venta_id});
    if (!venta) throw ErrorValidacion(QStringLiteral("Ese pedido ya no existe."));
    if (venta->texto("metodo_pago") != METODO_PEDIDO)
        throw ErrorValidacion(QStringLiteral("Esa venta no es un pedido especial."));
    const double saldo = venta->real("saldo_pendiente");
    // No order leaves unpaid, whoever marks it delivered.
    if (nuevo_estado == ESTADOS_PEDIDO.back() && saldo > 0.005)
        throw ErrorValidacion(QStringLiteral("El pedido #%1 todavía debe $%2: no se entrega hasta que quede pagado.")
                                  .arg(numero_pedido(venta_id), formato_numero(saldo)));
    const QString anterior = venta->texto("estado_pedido");
    conn->ejecutar(QStringLiteral("UPDATE ventas SET estado_pedido = ? WHERE id = ?"), {nuevo_estado, venta_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ACTUALIZAR_ESTADO_PEDIDO"), QStringLiteral("venta"),
                         venta_id,
                         QStringLiteral("Pedido especial #%1: %2 -> %3")
                             .arg(numero_pedido(venta_id),
                                  anterior.isEmpty() ? QStringLiteral("(sin estado)") : anterior, nuevo_estado));
    tx.confirmar();
}

std::vector<Venta> Database::listar_ventas_con_saldo_pendiente(std::optional<qint64> cliente_id) {
    if (cliente_id)
        return conn->consultar(QStringLiteral("SELECT * FROM ventas WHERE saldo_pendiente > 0.005 AND cliente_id = ? "
                                              "ORDER BY fecha, id"),
                               {*cliente_id});
    return conn->consultar(QStringLiteral("SELECT * FROM ventas WHERE saldo_pendiente > 0.005 ORDER BY fecha, id"));
}

std::vector<Venta> Database::listar_pedidos_especiales(const std::optional<QString>& estado,
                                                       const std::optional<QString>& fecha_inicio,
                                                       const std::optional<QString>& fecha_fin) {
    QString sql = QStringLiteral("SELECT * FROM ventas WHERE metodo_pago = ?");
    Parametros p{METODO_PEDIDO};
    if (estado) {
        sql += QStringLiteral(" AND estado_pedido = ?");
        p.emplace_back(*estado);
    }
    sql += _condicion_periodo(QStringLiteral("fecha_entrega"), fecha_inicio, fecha_fin, p);
    sql += QStringLiteral(" ORDER BY fecha_entrega, fecha, id");
    return conn->consultar(sql, p);
}

qint64 Database::contar_pedidos_sin_entregar() {
    // The same rows as the listing without filters whose state is not "Entregado" (a
    // missing state counts); the condition is the partial index's own, so only its rows are read.
    // Named, because the planner took the index of every special order (thousands) instead.
    return conn->escalar(QStringLiteral("SELECT count(*) FROM ventas INDEXED BY idx_ventas_pedidos_abiertos "
                                        "WHERE metodo_pago = 'Apartado' AND estado_pedido IS NOT 'Entregado'"))
        .entero();
}

std::vector<PedidoVigente> Database::pedidos_vigentes(const QString& entregados_desde) {
    std::vector<PedidoVigente> pedidos;
    QHash<qint64, size_t> posicion;
    for (Fila& v : conn->consultar(QStringLiteral("SELECT v.* FROM ventas v WHERE ") + CONDICION_VIGENTE +
                                       QStringLiteral(" ORDER BY v.fecha_entrega, v.fecha, v.id"),
                                   // A day no calendar has brings in no delivered order.
                                   {validacion::es_dia(entregados_desde) ? Valor(entregados_desde) : Valor()})) {
        posicion.insert(v.entero("id"), pedidos.size());
        pedidos.push_back({std::move(v), {}, {}});
    }
    if (pedidos.empty()) return pedidos;
    // Lines and payments are read for exactly the orders selected, so an order never
    // travels without its lines even when the other connection changes one in between.
    QStringList ids;
    for (const PedidoVigente& pv : pedidos) ids << QString::number(pv.venta.entero("id"));
    const QString lista = QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
    for (Fila& d : conn->consultar(QStringLiteral("SELECT * FROM venta_detalle WHERE venta_id IN "
                                                  "(SELECT value FROM json_each(?)) ORDER BY id"),
                                   {lista}))
        pedidos[posicion.value(d.entero("venta_id"))].renglones.push_back(std::move(d));
    for (Fila& a : conn->consultar(QStringLiteral("SELECT * FROM abonos WHERE venta_id IN "
                                                  "(SELECT value FROM json_each(?)) ORDER BY fecha, id"),
                                   {lista}))
        pedidos[posicion.value(a.entero("venta_id"))].abonos.push_back(std::move(a));
    return pedidos;
}
