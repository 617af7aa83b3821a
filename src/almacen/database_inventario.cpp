// Stock movements outside a sale and returns of goods from a recorded sale.
#include "almacen/database.h"

#include "almacen/validacion.h"

#include "base/reloj.h"
#include "base/utilidades.h"

#include <algorithm>

namespace {

// Size and flavour, those present, joined by " / "; none when neither is.
std::optional<QString> descripcion_variante(const Fila& v) {
    QStringList partes;
    // Size always goes before flavour. A value made only of spaces counts as absent, so a size of
    // "500 ml" with a blank flavour gives "500 ml" without a separator.
    for (const char* c : {"tamano", "sabor"}) {
        const QString t = v.texto(c).trimmed();
        if (!t.isEmpty()) partes << t;
    }
    if (partes.isEmpty()) return std::nullopt;
    return partes.join(QStringLiteral(" / "));
}

// Accepts the type in any case and with surrounding spaces, but returns the form that the
// comparisons with the constants need. Anything else throws before a transaction is opened.
QString tipo_normalizado(const QString& tipo) {
    const QString t = tipo.trimmed().toUpper();
    if (t != TIPO_ENTRADA && t != TIPO_SALIDA) throw ErrorValidacion(QStringLiteral("Tipo de movimiento inválido."));
    return t;
}

// What one key of a sale sold and took in; 64-bit, as two lines of 2^31 - 1 pieces overflow an int.
struct Vendido {
    qint64 cantidad = 0;
    double cobrado = 0;
};

}  // namespace

// Writes the history row only: it neither touches the stock nor opens a transaction. The caller
// must do both, so that figure and history are confirmed together, and may read the row's id right
// after the call.
void Database::_insertar_movimiento_inventario(Conexion& cur, qint64 variante_id, const QString& nombre_producto,
                                               const std::optional<QString>& variante_desc, const QString& tipo,
                                               int cantidad, const QString& motivo,
                                               const QString& empleado_usuario) {
    cur.ejecutar(QStringLiteral("INSERT INTO movimientos_inventario (fecha, variante_id, nombre_producto, "
                                "variante_desc, tipo, cantidad, motivo, empleado_usuario) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {reloj::ahora_texto(), variante_id, nombre_producto, variante_desc, tipo, cantidad,
                  motivo.trimmed(), empleado_usuario});
}

// Type and quantity are checked before the lock is taken; the stock is checked under it. Returns
// the id of the movement.
qint64 Database::registrar_movimiento_inventario(qint64 variante_id, const QString& tipo,
                                                 std::optional<int> cantidad, const QString& motivo,
                                                 const QString& empleado_usuario) {
    const QString t = tipo_normalizado(tipo);
    // A missing quantity has to be stopped here, because the code below dereferences the optional
    // without asking again.
    validacion::piezas(cantidad ? std::optional<qint64>(*cantidad) : std::nullopt, QStringLiteral("la cantidad"),
                       validacion::Minimo::mayor_que_cero,
                       {.falta = QStringLiteral("La cantidad debe ser mayor a cero."),
                        .bajo = QStringLiteral("La cantidad debe ser mayor a cero.")});

    // The phone's connection may sell this variant: hold the write lock from the
    // read of the stock to the write of the figure computed from it.
    Transaccion tx(*conn, true);
    const auto v = conn->consultar_uno(
        QStringLiteral("SELECT v.stock, v.controla_stock, v.tamano, v.sabor, p.nombre AS nombre_producto "
                       "FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE v.id = ?"),
        {variante_id});
    if (!v) throw ErrorValidacion(QStringLiteral("El producto no existe."));

    // A variant that does not control stock has no limit on exits and keeps its figure, yet the
    // movement is still recorded.
    if (v->booleano("controla_stock")) {
        const qint64 stock = v->entero("stock");
        // Taking out exactly what is left is allowed: with 5 in stock, an exit of 5 leaves 0 and
        // an exit of 6 throws.
        if (t == TIPO_SALIDA && *cantidad > stock)
            throw ErrorValidacion(
                QStringLiteral("Stock insuficiente. Disponible: %1, solicitado: %2").arg(stock).arg(*cantidad));
        const qint64 nuevo = t == TIPO_ENTRADA ? stock + *cantidad : stock - *cantidad;
        conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = ? WHERE id = ?"), {nuevo, variante_id});
    }
    _insertar_movimiento_inventario(*conn, variante_id, v->texto("nombre_producto"), descripcion_variante(*v), t,
                                    *cantidad, motivo, empleado_usuario);
    // Must follow the movement's insert directly, as it returns the id of the last row inserted on
    // this connection.
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

// Records an entry for a variant row the caller has already read, without reading it again. The
// row must carry id, controla_stock, tamano, sabor and nombre_producto; the tracking flag and the
// names are taken from it as they were when read.
qint64 Database::registrar_entrada_leida(const Variante& v, int cantidad, const QString& motivo,
                                        const QString& empleado_usuario) {
    validacion::piezas(cantidad, QStringLiteral("la cantidad"), validacion::Minimo::mayor_que_cero,
                       {.falta = QStringLiteral("La cantidad debe ser mayor a cero."),
                        .bajo = QStringLiteral("La cantidad debe ser mayor a cero.")});
    Transaccion tx(*conn, true);
    const qint64 variante_id = v.entero("id");
    // Added in SQL to the current figure, so a stock that changed since the row was read is not
    // overwritten. A NULL stock counts as 0.
    if (v.booleano("controla_stock"))
        conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = COALESCE(stock, 0) + ? WHERE id = ?"),
                       {cantidad, variante_id});
    _insertar_movimiento_inventario(*conn, variante_id, v.texto("nombre_producto"), descripcion_variante(v),
                                    TIPO_ENTRADA, cantidad, motivo, empleado_usuario);
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

std::vector<MovimientoInventario> Database::listar_movimientos_inventario(const std::optional<QString>& fecha_inicio,
                                                                          const std::optional<QString>& fecha_fin) {
    Parametros p;
    // The condition fills p while the text is being built, so the query must run after this
    // statement. The id orders movements that share a date text.
    const QString sql = QStringLiteral("SELECT * FROM movimientos_inventario WHERE 1 = 1") +
                        _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p) +
                        QStringLiteral(" ORDER BY fecha DESC, id DESC");
    return conn->consultar(sql, p);
}

// Adds up earlier returns of a sale by variant. All services fall together under the empty key,
// and a variant never returned has no entry. Use devueltas_por_clave where services must be told
// apart.
std::map<std::optional<qint64>, qint64> Database::cantidades_devueltas(qint64 venta_id) {
    std::map<std::optional<qint64>, qint64> devueltas;
    const Filas filas = conn->consultar(
        QStringLiteral("SELECT dd.variante_id, SUM(dd.cantidad) AS cantidad FROM devolucion_detalle dd "
                       "JOIN devoluciones d ON d.id = dd.devolucion_id WHERE d.venta_id = ? GROUP BY dd.variante_id"),
        {venta_id});
    for (const Fila& f : filas) devueltas[f.opt_entero("variante_id")] = f.entero("cantidad");
    return devueltas;
}

Database::ClaveDevolucion Database::clave_devolucion(std::optional<qint64> variante_id, const QString& nombre_producto) {
    // A variant is identified by its id alone, with the name left blank, so lines that carry
    // different names still match. A service has no id, so its name is the key.
    return variante_id ? ClaveDevolucion{variante_id, QString()} : ClaveDevolucion{std::nullopt, nombre_producto};
}

std::map<Database::ClaveDevolucion, qint64> Database::devueltas_por_clave(qint64 venta_id) {
    std::map<ClaveDevolucion, qint64> devueltas;
    // The CASE drops the name for variants, so a product returned under two names still forms one
    // group. Without that, the second group would overwrite the first in the map instead of adding
    // to it.
    const Filas filas = conn->consultar(
        QStringLiteral("SELECT dd.variante_id, CASE WHEN dd.variante_id IS NULL THEN dd.nombre_producto END AS servicio, "
                       "SUM(dd.cantidad) AS cantidad FROM devolucion_detalle dd "
                       "JOIN devoluciones d ON d.id = dd.devolucion_id WHERE d.venta_id = ? "
                       "GROUP BY dd.variante_id, servicio"),
        {venta_id});
    for (const Fila& f : filas)
        devueltas[clave_devolucion(f.opt_entero("variante_id"), f.texto("servicio"))] = f.entero("cantidad");
    return devueltas;
}

// Groups what the sale sold, subtracts what was already returned, and prices each requested line.
// The sum is then limited to the money the sale still holds, and return, lines, stock and cash-out
// are written. All checks come before the first write. Returns the id of the return.
qint64 Database::registrar_devolucion(qint64 venta_id, const std::vector<ItemDevolucion>& items,
                                      const QString& motivo, const QString& empleado_usuario) {
    // Two returns of one sale at once must not both take the same pieces.
    Transaccion tx(*conn, true);
    const auto venta = conn->consultar_uno(
        QStringLiteral("SELECT total, metodo_pago, saldo_pendiente FROM ventas WHERE id = ?"), {venta_id});
    if (!venta) throw ErrorValidacion(QStringLiteral("La venta no existe."));
    if (items.empty()) throw ErrorValidacion(QStringLiteral("Selecciona al menos un producto para devolver."));
    const QString motivo_limpio = motivo.trimmed();
    if (motivo_limpio.isEmpty()) throw ErrorValidacion(QStringLiteral("El motivo de la devolución es obligatorio."));

    // Lines of one variant together; each service on its own, so returning the delivery
    // refunds the delivery and not the average of every service of the sale.
    std::map<ClaveDevolucion, Vendido> vendido;
    // Holds the name under which each key was sold, used later for the detail rows.
    std::map<ClaveDevolucion, QString> nombre_linea;
    QStringList servicios;
    for (const Fila& l : conn->consultar(QStringLiteral("SELECT variante_id, nombre_producto, cantidad, subtotal "
                                                        "FROM venta_detalle WHERE venta_id = ? ORDER BY id"),
                                         {venta_id})) {
        const ClaveDevolucion clave = clave_devolucion(l.opt_entero("variante_id"), l.texto("nombre_producto"));
        // Creates a zeroed entry the first time a key appears; later lines of the same variant add
        // to it.
        Vendido& v = vendido[clave];
        v.cantidad += l.entero("cantidad");
        v.cobrado += l.real("subtotal");
        // try_emplace keeps the first name seen, which by the ORDER BY is that of the earliest
        // line.
        nombre_linea.try_emplace(clave, l.texto("nombre_producto"));
        // Each service name is listed once, so two lines of the same service still count as the
        // sale's only service.
        if (!clave.first && !servicios.contains(clave.second)) servicios << clave.second;
    }
    std::map<ClaveDevolucion, qint64> devueltas = devueltas_por_clave(venta_id);
    // A service item names its line; without a name, the sale's only service is meant.
    auto clave_de = [&](const ItemDevolucion& item) {
        // With several services a blank name is ambiguous: it falls through to a key with that
        // blank name instead of picking one.
        if (!item.variante_id && item.nombre_producto.trimmed().isEmpty() && servicios.size() == 1)
            return clave_devolucion(std::nullopt, servicios.front());
        return clave_devolucion(item.variante_id, item.nombre_producto);
    };

    // Holds a pointer into items, which outlives it because the vector belongs to the caller and
    // is not modified here.
    struct Renglon {
        const ItemDevolucion* item;
        ClaveDevolucion clave;
        double precio_pagado;
        double subtotal;
    };
    std::vector<Renglon> renglones;
    double suma_renglones = 0;
    for (const ItemDevolucion& item : items) {
        validacion::piezas(item.cantidad, QStringLiteral("la cantidad a devolver"), validacion::Minimo::mayor_que_cero,
                           {.bajo = QStringLiteral("La cantidad a devolver debe ser mayor a cero.")});
        const ClaveDevolucion clave = clave_de(item);
        // A key the sale does not contain gives zero pieces, so nothing is left to return and the
        // item is rejected below. That also keeps the divisions by v.cantidad away from zero.
        const Vendido v = vendido.count(clave) ? vendido.at(clave) : Vendido{};
        // A reference into the map, raised further down: a second item with the same key in this
        // request sees the first one's pieces as already returned. With 3 sold, items of 2 and 2
        // fail on the second, which has 1 left.
        qint64& ya = devueltas[clave];
        const qint64 restante = std::max<qint64>(0, v.cantidad - ya);
        if (item.cantidad > restante)
            throw ErrorValidacion(QStringLiteral("No puedes devolver %1 de '%2'. Disponible para devolución: %3")
                                      .arg(item.cantidad)
                                      .arg(validacion::cita(item.nombre_producto))
                                      .arg(restante));
        // Pieces refund what the line took in. Counting from the pieces already
        // returned keeps several partial returns from adding up to a cent more.
        const double antes = redondear_2(v.cobrado * ya / v.cantidad);
        // Example: 3 pieces charged at 10.00 and returned one at a time have running figures of
        // 3.33, 6.67 and 10.00, so the refunds are 3.33, 3.34 and 3.33. Rounding each piece
        // separately would give 9.99.
        const double despues = redondear_2(v.cobrado * (ya + item.cantidad) / v.cantidad);
        ya += item.cantidad;
        renglones.push_back({&item, clave, v.cobrado / v.cantidad, redondear_2(despues - antes)});
        suma_renglones += renglones.back().subtotal;
    }

    // What the sale took in: its total, or what a special order has received so far.
    const double total = venta->real("total");
    // A special order of 500 with 300 still pending has taken in 200, and no more than that can go
    // back. The clamp keeps an odd balance from giving less than zero or more than the total.
    const double cobrado = venta->texto("metodo_pago") == METODO_PEDIDO
                               ? std::clamp(total - venta->real("saldo_pendiente"), 0.0, total)
                               : total;
    const double reembolsado = conn->escalar(QStringLiteral("SELECT TOTAL(monto_total) FROM devoluciones "
                                                            "WHERE venta_id = ?"),
                                             {venta_id})
                                   .real();
    // Earlier refunds of the sale are subtracted first, so all its returns together cannot exceed
    // what it took in. Lines worth 250 on an order that received 200, with no earlier return,
    // refund 200.
    const double reembolso = redondear_2(std::min(suma_renglones, cobrado - reembolsado));
    if (reembolso <= 0) throw ErrorValidacion(QStringLiteral("El monto a reembolsar debe ser mayor a cero."));
    // A refund cut to what the sale took in is cut on its lines too, from the last one
    // back: the lines of a return add up to what left the till, which is what the period
    // summary subtracts from the income.
    double exceso = redondear_2(suma_renglones - reembolso);
    // With lines of 150 and 100 and a refund of 200, the excess is 50: the last line drops to 50
    // and the first stays at 150. A line can fall to 0 but not below, and the rest moves to the
    // one before. The half-cent margin keeps rounding residue from starting another round.
    for (auto r = renglones.rbegin(); r != renglones.rend() && exceso > 0.005; ++r) {
        const double quita = std::min(exceso, r->subtotal);
        r->subtotal = redondear_2(r->subtotal - quita);
        // Keeps unit price and subtotal consistent after the cut: 50 over 2 pieces is 25. The
        // quantity was validated as greater than zero.
        r->precio_pagado = r->subtotal / r->item->cantidad;
        exceso = redondear_2(exceso - quita);
    }

    conn->ejecutar(QStringLiteral("INSERT INTO devoluciones (venta_id, fecha, motivo, monto_total, empleado_usuario) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {venta_id, reloj::ahora_texto(), motivo_limpio, reembolso, empleado_usuario});
    // Taken before the detail inserts, which would replace the last id.
    const qint64 devolucion_id = conn->ultimo_id();
    // Looking up the line name cannot miss: an item whose key was not sold has already been
    // rejected.
    for (const Renglon& r : renglones) {
        const ItemDevolucion& item = *r.item;
        // A service keeps its line's own name, which is what later returns count it by.
        const QString nombre = !item.variante_id || item.nombre_producto.trimmed().isEmpty()
                                   ? nombre_linea.at(r.clave)
                                   : item.nombre_producto;
        conn->ejecutar(QStringLiteral("INSERT INTO devolucion_detalle (devolucion_id, variante_id, nombre_producto, "
                                      "variante_desc, cantidad, precio_unitario, subtotal) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {devolucion_id, item.variante_id, nombre, item.variante_desc, item.cantidad, r.precio_pagado,
                        r.subtotal});
        // Services have no stock to restore. For variants the flag is tested in the WHERE, so
        // today's setting decides, and a variant that does not control stock is left alone without
        // an error.
        if (item.variante_id)
            conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = stock + ? WHERE id = ? AND controla_stock = 1"),
                           {item.cantidad, *item.variante_id});
    }
    // The cash-out belongs to the return: written inside its transaction, for every payment method.
    _insertar_movimiento_caja(*conn, TIPO_SALIDA, reembolso,
                              QStringLiteral("Devolución venta #%1").arg(venta_id, 6, 10, QLatin1Char('0')),
                              empleado_usuario);
    tx.confirmar();
    return devolucion_id;
}
