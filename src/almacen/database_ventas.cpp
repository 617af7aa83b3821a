// Sale recording and sale lookups: a cart becomes a stored sale, its lines and
// the lower stock in one transaction, priced again here so that what is stored
// never depends on what a screen computed.
#include "almacen/database.h"

#include "almacen/validacion.h"
#include "base/reloj.h"
#include "base/utilidades.h"

#include <QHash>
#include <cmath>

namespace {
// A sum above a bound by more than a cent; the small slack keeps 0.01 of binary noise on the right side.
bool sobrepasa(double monto, double tope, double tolerancia) { return monto - tope > tolerancia + 1e-9; }

}  // namespace

// All refusals by ErrorValidacion come before the first INSERT, and the result is the id of the
// new row in ventas. `recibido` may be left out for an ordinary sale, but an order (a method in
// METODOS_PAGO_SALDO_PENDIENTE) needs it, together with a registered customer and a delivery date.
qint64 Database::registrar_venta(const std::vector<RenglonCarrito>& carrito, const QString& metodo_pago_dado,
                                 const QString& cliente, std::optional<double> recibido,
                                 const QString& empleado_usuario, const OpcionesVenta& o) {
    using validacion::cita;
    using validacion::Minimo;
    if (carrito.empty()) throw ErrorValidacion(QStringLiteral("El carrito está vacío."));
    validacion::porcentaje(o.descuento_porcentaje,
                           QStringLiteral("El porcentaje de descuento debe estar entre 0 y 100."));
    // An unknown method would be counted under no method in the cash cut.
    const QString metodo_pago = validacion::metodo_pago(metodo_pago_dado);
    // This one flag decides whether a part payment is accepted, whether the credit limit is looked
    // at and whether the sale gets an order state.
    const bool es_pedido = METODOS_PAGO_SALDO_PENDIENTE.contains(metodo_pago);
    if (es_pedido && !o.cliente_id)
        throw ErrorValidacion(QStringLiteral("Debes elegir un cliente registrado para las ventas a Apartado."));
    if (es_pedido && o.fecha_entrega.trimmed().isEmpty())
        throw ErrorValidacion(
            QStringLiteral("Los pedidos especiales (Apartado) necesitan una fecha de entrega."));
    // An order whose moment is no date would drop out of every order list.
    const QString fecha_entrega =
        o.fecha_entrega.trimmed().isEmpty() ? QString() : validacion::momento_de_entrega(o.fecha_entrega);

    // The write lock is taken before the stock test, so no other connection can sell
    // the same pieces between the test and the update. Inside a grouped unit it is already held.
    Transaccion tx(*conn, true);
    // Tested inside the transaction, so the customer cannot be removed by another connection
    // between this look and the insert.
    if (o.cliente_id &&
        !conn->consultar_uno(QStringLiteral("SELECT id FROM clientes WHERE id = ?"), {*o.cliente_id}))
        throw ErrorValidacion(QStringLiteral("El cliente seleccionado no existe."));

    // Stock is compared per variant: several lines of one variant are summed.
    QHash<qint64, qint64> pedidas;
    // Two lines of 3 and 4 pieces against a stock of 5 would each pass alone; their sum of 7 does
    // not. Quantities are not yet validated here, but a zero or negative one that distorts a sum
    // is refused by the loop below before anything is written.
    for (const RenglonCarrito& r : carrito)
        if (r.variante_id) pedidas[*r.variante_id] += r.cantidad;
    // Remembers for each variant whether its stock is counted, so the update after the inserts
    // needs no second query.
    QHash<qint64, bool> controla;
    for (const RenglonCarrito& r : carrito) {
        // The plain tests run first so that the quoted name and the messages are built only for a
        // line that fails; the calls inside then name the value at fault.
        if (!validacion::piezas_pasan(r.cantidad, Minimo::mayor_que_cero) ||
            !validacion::dinero_pasa(r.precio_unitario, Minimo::cero) ||
            !validacion::dinero_pasa(r.costo_unitario, Minimo::cero)) {
            const QString nombre = cita(r.nombre);
            validacion::piezas(r.cantidad, QStringLiteral("la cantidad de '%1'").arg(nombre), Minimo::mayor_que_cero,
                               {.bajo = QStringLiteral("La cantidad de '%1' debe ser mayor a cero.").arg(nombre)});
            validacion::dinero(r.precio_unitario, QStringLiteral("el precio de '%1'").arg(nombre), Minimo::cero);
            validacion::dinero(r.costo_unitario, QStringLiteral("el costo de '%1'").arg(nombre), Minimo::cero);
        }
        // A line without a variant has no stock to test or lower, yet it is still priced and
        // stored with the sale.
        if (!r.variante_id) continue;
        const auto v = conn->consultar_uno(QStringLiteral("SELECT stock, controla_stock FROM variantes WHERE id = ?"),
                                           {*r.variante_id});
        if (!v) throw ErrorValidacion(QStringLiteral("El producto '%1' ya no existe.").arg(cita(r.nombre)));
        // Has to be noted before the `continue` below: a sale allowed without stock skips the test
        // but still lowers the stock later, and an unset entry would read as not counted.
        controla[*r.variante_id] = v->booleano("controla_stock");
        if (!v->booleano("controla_stock") || o.permitir_sin_stock) continue;
        const qint64 stock = v->entero("stock");
        // The sum over the whole cart, so the message may show more pieces than this line asks
        // for.
        const qint64 solicitado = pedidas.value(*r.variante_id);
        if (stock < solicitado)
            throw ErrorValidacion(QStringLiteral("Stock insuficiente para '%1'. Disponible: %2, solicitado: %3")
                                      .arg(cita(r.nombre))
                                      .arg(stock)
                                      .arg(solicitado));
    }

    // At list price and without rounding, as the base from which the discount is measured;
    // `suma_lineas` adds the amounts really charged.
    double subtotal_lista = 0;
    double costo_total = 0;
    double suma_lineas = 0;
    std::vector<double> importes;
    importes.reserve(carrito.size());
    for (const RenglonCarrito& r : carrito) {
        subtotal_lista += r.cantidad * r.precio_unitario;
        costo_total += r.cantidad * r.costo_unitario;
        // With fixed prices the cart's unit price is taken as agreed and `descuento_porcentaje`
        // does not touch the amount; otherwise the line is worked out again from product,
        // category, quantity and percentage.
        const double importe =
            o.precios_fijos ? redondear_2(r.cantidad * r.precio_unitario)
                            : calcular_subtotal_linea(r.producto_id, r.categoria, r.cantidad, r.precio_unitario,
                                                      o.descuento_porcentaje)
                                  .subtotal;
        // Kept in cart order, since the detail insert pairs `importes[i]` with `carrito[i]`.
        importes.push_back(importe);
        suma_lineas += importe;
    }
    const double total = redondear_moneda(suma_lineas);
    // Taken as a difference, so it holds the rounding as well as the discounts. A list sum of 100
    // with a total of 90 gives 10, whatever mix of rules led there.
    const double descuento_monto = subtotal_lista - total;
    // An order is checked even when no amount was given, which is the case `falta` answers; an
    // ordinary sale without an amount skips the check.
    if (recibido || es_pedido)
        validacion::dinero(recibido, es_pedido ? QStringLiteral("el monto que abona") : QStringLiteral("el monto recibido"),
                           es_pedido ? Minimo::mayor_que_cero : Minimo::cero,
                           {.falta = QStringLiteral("El monto que abona debe ser mayor a cero."),
                            .bajo = es_pedido ? QStringLiteral("El monto que abona debe ser mayor a cero.")
                                              : QStringLiteral("El monto recibido es menor al total de la venta.")});
    const std::optional<double> cambio = recibido ? std::optional<double>(*recibido - total) : std::nullopt;

    // An order may be paid in part with anything above zero, while other methods must cover the
    // whole total once an amount is given.
    if (es_pedido) {
        if (!recibido || *recibido <= 0)
            throw ErrorValidacion(QStringLiteral("El monto que abona debe ser mayor a cero."));
    } else if (recibido && *recibido < total) {
        throw ErrorValidacion(QStringLiteral("El monto recibido es menor al total de la venta."));
    }
    // An order of 500 with 200 paid leaves 300; paying 600 would give -100, which the lower bound
    // turns into 0. Ordinary sales end at 0 because they were refused above if they fell short.
    const double saldo = recibido ? std::max(0.0, redondear_2(total - *recibido)) : 0.0;

    // A balance of half a cent or less counts as paid, so a fully paid order is never held back by
    // the customer's older debt.
    if (es_pedido && saldo > 0.005 && o.respetar_limite_credito) {
        const double limite =
            conn->escalar(QStringLiteral("SELECT limite_credito FROM clientes WHERE id = ?"), {o.cliente_id}).real();
        // A limit of 0 means that no limit is set, not that no credit is given.
        if (limite != 0) {
            // This sale is not stored yet, so its own balance is missing from the sum and is added
            // just below.
            const double debe = conn->escalar(QStringLiteral("SELECT COALESCE(SUM(saldo_pendiente), 0) FROM ventas "
                                                             "WHERE cliente_id = ? AND saldo_pendiente > 0.005"),
                                              {o.cliente_id})
                                    .real();
            const double deberia = debe + saldo;
            // With a limit of 1000 and 800 owed, a new balance of 200.01 still passes, as it is
            // one cent over; 200.02 is refused.
            if (sobrepasa(deberia, limite, 0.01))
                throw ErrorValidacion(
                    QStringLiteral("Esta venta dejaría al cliente debiendo $%1, por arriba de su límite de crédito "
                                   "($%2). Ya debe $%3; le quedan $%4 disponibles de crédito.")
                        .arg(formato_numero(deberia), formato_numero(limite), formato_numero(debe),
                             formato_numero(std::max(0.0, limite - debe))));
        }
    }

    if (o.cobro_terminal_id) {
        // Only a charge still waiting for its sale, and of this sale's amount: one
        // linked elsewhere meanwhile, or charged for another total, pays no other.
        const auto cobro = conn->consultar_uno(
            QStringLiteral("SELECT monto, venta_id FROM cobros_terminal WHERE id = ?"), {*o.cobro_terminal_id});
        if (!cobro || !cobro->es_nulo("venta_id"))
            throw ErrorValidacion(QStringLiteral("El cobro con terminal de esta venta ya no está disponible para "
                                                 "asociarlo (ya pertenece a otra venta o no existe)."));
        // Compared in both directions: a charge of 250.00 fits neither a total of 250.02 nor one
        // of 249.98.
        if (std::abs(cobro->real("monto") - total) > 0.01)
            throw ErrorValidacion(QStringLiteral("El cobro con terminal fue por $%1 y la venta suma $%2: vuelve a "
                                                 "cobrar en la terminal.")
                                      .arg(formato_numero(cobro->real("monto")), formato_numero(total)));
    }

    const QString instrucciones = o.instrucciones.trimmed();
    // Delivery date and instructions are stored as null when empty, and `estado_pedido` stays null
    // for a sale that is no order; an order starts in the first of ESTADOS_PEDIDO.
    conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id, "
                                  "recibido, cambio, empleado_usuario, descuento_porcentaje, descuento_monto, "
                                  "saldo_pendiente, fecha_entrega, instrucciones, estado_pedido) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {reloj::ahora_texto(), total, costo_total, metodo_pago, cliente, o.cliente_id, recibido, cambio,
                    empleado_usuario, o.descuento_porcentaje, descuento_monto, saldo, nulo_si_vacio(fecha_entrega),
                    nulo_si_vacio(instrucciones), es_pedido ? Valor(ESTADOS_PEDIDO.front()) : Valor()});
    // Read before the detail inserts, which would replace the last id with their own.
    const qint64 venta_id = conn->ultimo_id();

    // Each line stores its own name, description, price and cost, so later changes to the product
    // leave the recorded sale as it was.
    for (size_t i = 0; i < carrito.size(); ++i) {
        const RenglonCarrito& r = carrito[i];
        conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, "
                                      "variante_desc, cantidad, precio_unitario, costo_unitario, subtotal) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {venta_id, r.variante_id, r.nombre, r.variante_desc, r.cantidad, r.precio_unitario,
                        r.costo_unitario, importes[i]});
    }
    // Lowered line by line, so repeated variants add up by themselves. With permission to sell
    // without stock, lines of 3 and 4 take a stock of 5 to 2 and then to 0, never below.
    for (const RenglonCarrito& r : carrito) {
        if (!r.variante_id || !controla.value(*r.variante_id)) continue;
        conn->ejecutar(o.permitir_sin_stock
                           ? QStringLiteral("UPDATE variantes SET stock = MAX(0, stock - ?) WHERE id = ?")
                           : QStringLiteral("UPDATE variantes SET stock = stock - ? WHERE id = ?"),
                       {r.cantidad, *r.variante_id});
    }
    // Setting `venta_id` is what makes the test above refuse this charge for any later sale.
    if (o.cobro_terminal_id)
        conn->ejecutar(QStringLiteral("UPDATE cobros_terminal SET estado = 'aprobado', venta_id = ? WHERE id = ?"),
                       {venta_id, *o.cobro_terminal_id});
    // The sale, its lines, the stock and the charge link take effect together here; an exception
    // before this point must not reach it.
    tx.confirmar();
    return venta_id;
}

// The LEFT JOIN keeps a sale whose user matches no employee, with a null full name. An unknown id
// gives an empty optional and no lines, without a second query.
std::pair<std::optional<Venta>, std::vector<VentaDetalle>> Database::obtener_venta(qint64 venta_id) {
    auto venta = conn->consultar_uno(QStringLiteral("SELECT v.*, e.nombre_completo AS empleado_nombre_completo "
                                                    "FROM ventas v LEFT JOIN empleados e ON e.usuario = v.empleado_usuario "
                                                    "WHERE v.id = ?"),
                                     {venta_id});
    if (!venta) return {std::nullopt, {}};
    return {std::move(venta),
            conn->consultar(QStringLiteral("SELECT * FROM venta_detalle WHERE venta_id = ? ORDER BY id"), {venta_id})};
}

std::vector<Venta> Database::historial_ventas(const std::optional<QString>& fecha_inicio,
                                              const std::optional<QString>& fecha_fin) {
    // The always-true condition lets the period filter be appended as a further condition, or left
    // out, without changing the rest of the text.
    QString sql = QStringLiteral("SELECT * FROM ventas WHERE 1 = 1");
    Parametros p;
    sql += _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p);
    // The id settles the order of sales with the same moment, newest first.
    sql += QStringLiteral(" ORDER BY fecha DESC, id DESC");
    return conn->consultar(sql, p);
}

// `limite` shortens only the list of sales; the count and the sum cover all of the customer's
// purchases.
HistorialComprasCliente Database::historial_compras_cliente(qint64 cliente_id, int limite) {
    HistorialComprasCliente h;
    h.ventas = conn->consultar(
        QStringLiteral("SELECT * FROM ventas WHERE cliente_id = ? ORDER BY fecha DESC, id DESC LIMIT ?"),
        {cliente_id, limite});
    const auto suma = conn->consultar_uno(
        QStringLiteral("SELECT COUNT(*) AS num, COALESCE(SUM(total), 0) AS suma FROM ventas WHERE cliente_id = ?"),
        {cliente_id});
    // An aggregate without GROUP BY gives one row even for a customer with no sales, so `suma` is
    // read without a test.
    h.num_compras = suma->entero("num");
    h.total_gastado = suma->real("suma");
    return h;
}

// Oldest first, unlike the sale histories, with the id deciding between payments of the same
// moment.
std::vector<Abono> Database::listar_abonos_venta(qint64 venta_id) {
    return conn->consultar(QStringLiteral("SELECT * FROM abonos WHERE venta_id = ? ORDER BY fecha, id"), {venta_id});
}

// The first payment has no row of its own in abonos, so it is derived: a total of 500 with 100
// pending and 250 in later payments gives 150. `resta` then starts at 350 and ends at 100. This
// holds only while each stored payment also lowers `saldo_pendiente`. `orden` 0 puts the first
// payment before later ones of the same moment, and amounts of half a cent or less are dropped.
Filas Database::historial_abonos(const std::optional<QString>& fecha_inicio, const std::optional<QString>& fecha_fin) {
    // `resta`: what the sale still owed after each payment, counted over all of its
    // payments in time order, before the period filter leaves some of them out.
    QString sql = QStringLiteral(
        "SELECT * FROM ("
        " SELECT u.*, u.venta_total - SUM(u.monto) OVER (PARTITION BY u.venta_id ORDER BY u.fecha, u.orden"
        "  ROWS UNBOUNDED PRECEDING) AS resta FROM ("
        " SELECT v.id AS venta_id, v.fecha AS fecha, v.cliente AS cliente, v.metodo_pago AS metodo_pago,"
        "  v.total - v.saldo_pendiente - COALESCE((SELECT SUM(a.monto) FROM abonos a WHERE a.venta_id = v.id), 0)"
        "   AS monto,"
        "  'Pago inicial' AS origen, v.empleado_usuario AS empleado_usuario, v.total AS venta_total,"
        "  v.saldo_pendiente AS saldo_pendiente, 0 AS orden"
        " FROM ventas v WHERE v.metodo_pago = ?"
        " UNION ALL"
        " SELECT a.venta_id, a.fecha, v.cliente, v.metodo_pago, a.monto, 'Abono', a.empleado_usuario, v.total,"
        "  v.saldo_pendiente, a.id"
        " FROM abonos a JOIN ventas v ON v.id = a.venta_id) u"
        ") WHERE monto > 0.005");
    // The payment method must be the first parameter, because its placeholder stands inside the
    // subquery, ahead of those the period adds.
    Parametros p{METODO_PEDIDO};
    sql += _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p);
    // With the same moment, the later payment comes first and the initial one last, the reverse of
    // the order in which `resta` is counted.
    sql += QStringLiteral(" ORDER BY fecha DESC, orden DESC");
    return conn->consultar(sql, p);
}
