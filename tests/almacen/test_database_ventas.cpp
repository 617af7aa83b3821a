// Sale recording: stock, rounding, special orders and credit limits in one
// transaction; the phone's flags; the lookups; two connections selling the last piece.
#include "apoyo.h"
#include "almacen/database.h"
#include "base/reloj.h"

#include <QtTest>
#include <atomic>
#include <barrier>
#include <thread>

namespace {

// A fixed noon lets the stored sale date be compared as the exact text 2024-06-03 12:00:00, and it
// puts the deliveries of June 5 two days ahead.
const QDateTime AHORA(QDate(2024, 6, 3), QTime(12, 0));

}  // namespace

// Runs real sales against a database and reads back what was stored, using db for the operations
// and db->conn for direct SQL. The helpers create the rows a sale needs and hand back cart lines
// or ids. The tests count sales from zero, so they rely on starting with an empty database; those
// that need another day move the clock themselves.
class PruebaVentas : public PruebaConBase {
    Q_OBJECT


    // A product with one variant; returns the cart line of one piece.
    RenglonCarrito articulo(const QString& nombre, double precio, qint64 stock, bool controla = true,
                            const QString& categoria = QStringLiteral("Pan")) {
        DatosProducto p;
        p.nombre = nombre;
        p.categoria = categoria;
        p.precio_venta = precio;
        // The cost is a quarter of the price, and the expected costo_total is worked out from
        // that: a piece of 12.25 costs 3.0625.
        p.precio_costo = precio / 4;
        DatosVariante v;
        v.stock = stock;
        v.stock_minimo = 0;
        v.controla_stock = controla;
        const qint64 pid = db->agregar_producto_con_variantes(p, {v});
        // The product was just created with a single variant, so index 0 can only be that one.
        const qint64 vid = db->listar_variantes_producto(pid)[0].entero("id");
        // The line is returned by value with one piece; a test that needs more changes cantidad on
        // its own copy, and the stored stock moves only when the sale is registered.
        return {.variante_id = vid, .producto_id = pid, .nombre = nombre, .cantidad = 1, .precio_unitario = precio,
                .costo_unitario = precio / 4, .categoria = categoria};
    }
    // Inserts the customer directly and returns its id. A limit of 0 does not block credit:
    // pedido_especial leaves 300 owing with it and the sale goes through.
    qint64 cliente(double limite, double descuento = 0) {
        db->conn->ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, descuento, limite_credito) "
                                           "VALUES ('Lupita', '555', ?, ?)"),
                            {descuento, limite});
        const qint64 id = db->conn->ultimo_id();
        // Ends this write before the sale starts, so a transaction found open afterwards can be
        // blamed on the sale and not on the setup.
        db->conn->commit();
        return id;
    }
    // Reads the current stock from the database, not from the cart line. The line must have a
    // variant: variante_id is dereferenced without a check, so a line from servicio() cannot be
    // passed here.
    qint64 stock(const RenglonCarrito& r) { return db->obtener_variante(*r.variante_id)->entero("stock"); }
    qint64 ventas() { return db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM ventas")).entero(); }
    // A service is a line with neither variant nor product, so it has no stock to check or lower.
    // Its cost is left at the default, which sin_control_de_stock_y_servicio expects to be stored
    // as 0.
    RenglonCarrito servicio(const QString& nombre, double precio) {
        return {.nombre = nombre, .cantidad = 1, .precio_unitario = precio};
    }

    void preparar() override {
        reloj::fijar(AHORA);
    }

private slots:
    // The number in each row is an index into the casos array of rechazos(), so a new row and its
    // action must be added at the same position.
    void rechazos_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("carrito vacío") << 0 << "El carrito está vacío.";
        QTest::newRow("descuento") << 1 << "El porcentaje de descuento debe estar entre 0 y 100.";
        QTest::newRow("apartado sin cliente") << 2 << "Debes elegir un cliente registrado para las ventas a Apartado.";
        QTest::newRow("apartado sin entrega") << 3 << "Los pedidos especiales (Apartado) necesitan una fecha de entrega.";
        QTest::newRow("cantidad cero") << 4 << "La cantidad de 'Concha' debe ser mayor a cero.";
        QTest::newRow("variante borrada") << 5 << "El producto 'Concha' ya no existe.";
        QTest::newRow("stock") << 6 << "Stock insuficiente para 'Concha'. Disponible: 3, solicitado: 4";
        QTest::newRow("stock sumado por variante") << 7 << "Stock insuficiente para 'Concha'. Disponible: 3, solicitado: 4";
        QTest::newRow("abono cero") << 8 << "El monto que abona debe ser mayor a cero.";
        QTest::newRow("recibido menor") << 9 << "El monto recibido es menor al total de la venta.";
    }
    void rechazos() {
        QFETCH(int, caso);
        QFETCH(QString, mensaje);
        // A price of 99.5 makes the rounding matter in the last case: the total becomes 100, so
        // 99.99 is refused even though it covers the unrounded price. The stock of 3 is what the
        // two stock cases exceed with 4.
        RenglonCarrito r = articulo(QStringLiteral("Concha"), 99.5, 3);
        const qint64 c = cliente(0);
        const QString ef = QStringLiteral("Efectivo");
        const QString ap = METODO_PEDIDO;
        // The actions share r by reference and some of them alter it. That does no harm because
        // one action runs per data row and r is built again for the next. In the case with two
        // lines of Concha each asks for 2, which fits in 3, but together they ask for 4; the
        // service between them shows that the sum does not depend on the lines being adjacent.
        const std::function<void()> casos[] = {
            [&] { db->registrar_venta({}, ef, {}, 100, {}); },
            [&] { db->registrar_venta({r}, ef, {}, 100, {}, {.descuento_porcentaje = 100.5}); },
            [&] { db->registrar_venta({r}, ap, {}, 50, {}, {.fecha_entrega = "2024-06-05 18:00"}); },
            [&] { db->registrar_venta({r}, ap, {}, 50, {}, {.cliente_id = c}); },
            [&] { r.cantidad = 0; db->registrar_venta({r}, ef, {}, 100, {}); },
            [&] { r.variante_id = 9999; db->registrar_venta({r}, ef, {}, 100, {}); },
            [&] { r.cantidad = 4; db->registrar_venta({r}, ef, {}, 1000, {}); },
            [&] { r.cantidad = 2; db->registrar_venta({r, servicio("Decorado", 50), r}, ef, {}, 1000, {}); },
            [&] { db->registrar_venta({r}, ap, {}, 0, {}, {.cliente_id = c, .fecha_entrega = "2024-06-05 18:00"}); },
            [&] { db->registrar_venta({r}, ef, {}, 99.99, {}); },
        };
        QCOMPARE(rechazo(casos[caso]), mensaje);
        // Nothing stored, the stock untouched, and no transaction left open.
        QCOMPARE(ventas(), 0);
        // The query needs no WHERE because articulo() created the only variant in this test.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT stock FROM variantes")).entero(), 3);
        QVERIFY(!db->conn->en_transaccion());
    }

    // Two pieces of 12.25 and one of 75 come to 99.50, charged as 100 pesos. The rounding is kept
    // in descuento_monto with its sign: 99.50 - 100 = -0.5, a negative discount, while the line
    // subtotals keep their cents.
    void venta_en_efectivo_redondea_a_pesos() {
        RenglonCarrito a = articulo(QStringLiteral("Concha"), 12.25, 10);
        a.cantidad = 2;
        a.variante_desc = QStringLiteral("Chico / Vainilla");
        const RenglonCarrito b = articulo(QStringLiteral("Café"), 75.0, 5);
        const qint64 id = db->registrar_venta({a, b}, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"),
                                               100, QStringLiteral("ana"));
        const auto [venta, lineas] = db->obtener_venta(id);
        QVERIFY(venta);
        QCOMPARE(venta->real("total"), 100.0);  // 99.50 → 100
        QCOMPARE(venta->real("cambio"), 0.0);
        QCOMPARE(venta->real("descuento_monto"), -0.5);
        // The cost is not rounded to pesos like the total: 6.125 + 18.75 = 24.875.
        QCOMPARE(venta->real("costo_total"), 2 * 12.25 / 4 + 75.0 / 4);
        QCOMPARE(venta->real("saldo_pendiente"), 0.0);
        QVERIFY(venta->es_nulo("estado_pedido"));
        QVERIFY(venta->es_nulo("fecha_entrega"));
        QCOMPARE(venta->texto("fecha"), QStringLiteral("2024-06-03 12:00:00"));
        QCOMPARE(venta->texto("cliente"), QStringLiteral("Cliente Mostrador"));
        // The sale names the user ana, but no such row exists in empleados here, so the lookup
        // gives null for the full name instead of dropping the sale.
        QVERIFY(venta->es_nulo("empleado_nombre_completo"));
        QCOMPARE(lineas.size(), size_t(2));
        QCOMPARE(lineas[0].texto("variante_desc"), QStringLiteral("Chico / Vainilla"));
        QCOMPARE(lineas[0].real("subtotal"), 24.5);
        QCOMPARE(lineas[1].texto("nombre_producto"), QStringLiteral("Café"));
        QCOMPARE(stock(a), 8);
        QCOMPARE(stock(b), 4);
        // A sale writes nothing else.
        for (const char* tabla : {"auditoria", "abonos", "movimientos_caja"})
            QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).entero(), 0);
    }

    // The line prices are worked out again from the stored promotion and the discount, and the
    // better of the two wins per line. Five pieces of 20 at 2X1 pay for three, 60, against 90 with
    // 10% off. The coffee has no promotion and goes from 30 to 27.
    void precios_recalculados_con_promocion_y_cliente() {
        RenglonCarrito a = articulo(QStringLiteral("Concha"), 20, 10);
        a.cantidad = 5;
        db->agregar_promocion_producto(*a.producto_id, QStringLiteral("2X1"));
        RenglonCarrito b = articulo(QStringLiteral("Café"), 30, 10, true, QStringLiteral("Bebidas"));
        const qint64 c = cliente(0, 10);
        // The 10% comes both from the customer and from the sale's options, yet it is applied
        // once: twice would leave the coffee at 24.30.
        const qint64 id = db->registrar_venta({a, b}, QStringLiteral("Tarjeta"), QStringLiteral("Lupita"), std::nullopt,
                                               {}, {.descuento_porcentaje = 10, .cliente_id = c});
        const auto [venta, lineas] = db->obtener_venta(id);
        QCOMPARE(lineas[0].real("subtotal"), 60.0);  // 2x1 beats 10%
        QCOMPARE(lineas[1].real("subtotal"), 27.0);
        QCOMPARE(venta->real("total"), 87.0);
        QCOMPARE(venta->real("descuento_monto"), 130.0 - 87.0);
        // A sale registered without a received amount stores null for it and for the change, not
        // zero.
        QVERIFY(venta->es_nulo("recibido"));
        QVERIFY(venta->es_nulo("cambio"));
        QCOMPARE(venta->real("descuento_porcentaje"), 10.0);
    }

    // A variant that does not control stock can be sold beyond what it has: four pieces with a
    // stock of 0 pass, and the stock stays at 0 instead of going to -4. The total is 4 × 300 + 50
    // = 1250.
    void sin_control_de_stock_y_servicio() {
        RenglonCarrito r = articulo(QStringLiteral("Pastel"), 300, 0, false);
        r.cantidad = 4;
        const qint64 id =
            db->registrar_venta({r, servicio("Decorado", 50)}, QStringLiteral("Efectivo"), {}, std::nullopt, {});
        const auto [venta, lineas] = db->obtener_venta(id);
        QCOMPARE(venta->real("total"), 1250.0);
        QVERIFY(lineas[1].es_nulo("variante_id"));
        QCOMPARE(lineas[1].real("costo_unitario"), 0.0);
        QCOMPARE(stock(r), 0);
    }

    // A special order may be paid in part. With 200 received for 500, the remaining 300 becomes
    // saldo_pendiente, and cambio holds received minus total, so it is negative here. The
    // instructions lose their outer spaces before being stored.
    void pedido_especial() {
        const RenglonCarrito r = articulo(QStringLiteral("Pastel"), 500, 2);
        const qint64 c = cliente(0);
        const qint64 id = db->registrar_venta({r}, METODO_PEDIDO, QStringLiteral("Lupita"), 200, QStringLiteral("ana"),
                                               {.cliente_id = c, .fecha_entrega = QStringLiteral("2024-06-05 18:00"),
                                                .instrucciones = QStringLiteral("  Feliz cumpleaños  ")});
        // The sale is copied out because the pair returned by obtener_venta is a temporary that
        // ends with this statement.
        const Venta v = *db->obtener_venta(id).first;
        QCOMPARE(v.real("saldo_pendiente"), 300.0);
        QCOMPARE(v.real("cambio"), -300.0);
        QCOMPARE(v.texto("estado_pedido"), QStringLiteral("Pendiente"));
        QCOMPARE(v.texto("instrucciones"), QStringLiteral("Feliz cumpleaños"));
        QCOMPARE(v.texto("fecha_entrega"), QStringLiteral("2024-06-05 18:00"));
        QCOMPARE(v.entero("cliente_id"), c);
    }

    // The customer of this test owes 800 and has a limit of 1000, so what counts is 800 plus the
    // part of the 500 left unpaid. A received amount of 200 leaves 300 and reaches 1100. An empty
    // message means that the sale must pass.
    void limite_de_credito_data() {
        QTest::addColumn<double>("recibido");
        QTest::addColumn<bool>("respetar");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("deja 300") << 200.0 << true
                                  << "Esta venta dejaría al cliente debiendo $1,100.00, por arriba de su límite de "
                                     "crédito ($1,000.00). Ya debe $800.00; le quedan $200.00 disponibles de crédito.";
        // The debt would be 1000.01, one cent over the limit, and is still accepted; the next row,
        // at 1000.02, is the first one refused.
        QTest::newRow("deja 200.01, dentro del centavo") << 299.99 << true << "";
        QTest::newRow("deja 200.02") << 299.98 << true
                                     << "Esta venta dejaría al cliente debiendo $1,000.02, por arriba de su límite de "
                                        "crédito ($1,000.00). Ya debe $800.00; le quedan $200.00 disponibles de "
                                        "crédito.";
        // The same amounts as the first row, but with respetar_limite_credito off the debt of 1100
        // is let through.
        QTest::newRow("desde el teléfono") << 200.0 << false << "";
    }
    void limite_de_credito() {
        QFETCH(double, recibido);
        QFETCH(bool, respetar);
        QFETCH(QString, mensaje);
        const RenglonCarrito r = articulo(QStringLiteral("Pastel"), 500, 10);
        const qint64 c = cliente(1000);
        // Owes 800 over two sales, one of them not a special order.
        db->conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente_id, "
                                           "saldo_pendiente) VALUES ('2024-06-01', 900, 0, 'Apartado', ?1, 500), "
                                           "('2024-06-01', 300, 0, 'Efectivo', ?1, 300), "
                                           "('2024-06-01', 300, 0, 'Apartado', ?1, 0.004)"),
                            {c});
        // The three inserted sales must be settled before registrar_venta runs. The third owes
        // 0.004, less than a cent, and the expected messages still speak of $800.00.
        db->conn->commit();
        const QString r_msg = rechazo([&] {
            db->registrar_venta({r}, METODO_PEDIDO, {}, recibido, {},
                                 {.cliente_id = c, .fecha_entrega = QStringLiteral("2024-06-05"),
                                  .respetar_limite_credito = respetar});
        });
        // rechazo() gives the text (sin rechazo) when the action throws no refusal, so the empty
        // message of the data rows is translated to it before comparing.
        QCOMPARE(r_msg, mensaje.isEmpty() ? QStringLiteral("(sin rechazo)") : mensaje);
        // Three sales were inserted by hand; the fourth exists only if the order was accepted.
        QCOMPARE(ventas(), mensaje.isEmpty() ? 4 : 3);
    }

    // With precios_fijos the line is charged at the price it brings, although a 3X2 is stored that
    // would make three pieces cost two. With permitir_sin_stock, selling 3 from a stock of 2 is
    // accepted.
    void banderas_del_telefono() {
        RenglonCarrito r = articulo(QStringLiteral("Concha"), 10, 2);
        db->agregar_promocion_producto(*r.producto_id, QStringLiteral("3X2"));
        r.cantidad = 3;
        r.precio_unitario = 10.333;
        const qint64 id = db->registrar_venta({r}, QStringLiteral("Efectivo"), {}, std::nullopt, {},
                                               {.precios_fijos = true, .permitir_sin_stock = true});
        const auto [venta, lineas] = db->obtener_venta(id);
        QCOMPARE(lineas[0].real("subtotal"), 31.0);  // 3 × 10.333 to cents, no 3x2
        QCOMPARE(venta->real("total"), 31.0);
        QCOMPARE(stock(r), 0);  // 2 sold 3: stops at 0
    }

    // Covers a sale that does not exist, the join with the employee's name, the date filters and
    // the totals per customer. An unknown id gives an empty sale and no lines rather than an
    // error.
    void obtener_venta_y_historiales() {
        QVERIFY(!db->obtener_venta(42).first);
        QVERIFY(db->obtener_venta(42).second.empty());
        db->conn->ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo) "
                                           "VALUES ('ana', 'x', 'Ana María López')"));
        db->conn->commit();
        const RenglonCarrito r = articulo(QStringLiteral("Concha"), 10, 100);
        const qint64 c = cliente(0);
        QList<qint64> ids;
        // One sale a day from June 1 to 3, made by moving the clock before each. The third has no
        // customer, so the customer's history must count two.
        for (int dia = 1; dia <= 3; ++dia) {
            reloj::fijar(QDateTime(QDate(2024, 6, dia), QTime(9, 0)));
            ids << db->registrar_venta({r}, QStringLiteral("Efectivo"), {}, 10, QStringLiteral("ana"),
                                        {.cliente_id = dia < 3 ? std::optional<qint64>(c) : std::nullopt});
        }
        QCOMPARE(db->obtener_venta(ids[0]).first->texto("empleado_nombre_completo"), QStringLiteral("Ana María López"));
        auto ids_de = [](const std::vector<Venta>& vs) {
            QList<qint64> t;
            for (const Venta& v : vs) t << v.entero("id");
            return t;
        };
        // The newest sale comes first. Both ends of the period are inclusive, as the single day of
        // June 2 shows, and an open end reaches the latest sale.
        QCOMPARE(ids_de(db->historial_ventas()), (QList<qint64>{ids[2], ids[1], ids[0]}));
        QCOMPARE(ids_de(db->historial_ventas(QStringLiteral("2024-06-02"), QStringLiteral("2024-06-02"))),
                 QList<qint64>{ids[1]});
        QCOMPARE(ids_de(db->historial_ventas(QStringLiteral("2024-06-02"))), (QList<qint64>{ids[2], ids[1]}));
        // A date that cannot be read gives an empty list, not the unfiltered history.
        QVERIFY(db->historial_ventas(QStringLiteral("no es fecha")).empty());

        // The limit of 1 shortens the list only: the number of purchases and the amount spent, 2
        // and 20, still cover both sales.
        const HistorialComprasCliente h = db->historial_compras_cliente(c, 1);
        QCOMPARE(ids_de(h.ventas), QList<qint64>{ids[1]});
        QCOMPARE(h.num_compras, 2);
        QCOMPARE(h.total_gastado, 20.0);
        QCOMPARE(db->historial_compras_cliente(c + 50).total_gastado, 0.0);
    }

    // The history joins two sources, the money received with the order and the payments made
    // later, newest first. In the initial row saldo_pendiente is what the sale owes now, 200,
    // while resta is what was left after that payment, 300.
    void historial_de_abonos() {
        const RenglonCarrito r = articulo(QStringLiteral("Pastel"), 500, 10);
        const qint64 c = cliente(0);
        const qint64 id = db->registrar_venta({r}, METODO_PEDIDO, QStringLiteral("Lupita"), 200, QStringLiteral("ana"),
                                               {.cliente_id = c, .fecha_entrega = QStringLiteral("2024-06-05 18:00")});
        // The payment falls on the day after the order, which lets the filter by June 4 separate
        // the two rows.
        reloj::fijar(QDateTime(QDate(2024, 6, 4), QTime(10, 0)));
        db->registrar_abono(id, 100, QStringLiteral("beto"));
        const Filas filas = db->historial_abonos();
        QCOMPARE(filas.size(), size_t(2));
        QCOMPARE(filas[0].texto("origen"), QStringLiteral("Abono"));
        QCOMPARE(filas[0].real("monto"), 100.0);
        QCOMPARE(filas[0].texto("empleado_usuario"), QStringLiteral("beto"));
        QCOMPARE(filas[1].texto("origen"), QStringLiteral("Pago inicial"));
        QCOMPARE(filas[1].real("monto"), 200.0);
        QCOMPARE(filas[1].real("saldo_pendiente"), 200.0);
        QCOMPARE(filas[1].real("venta_total"), 500.0);
        QCOMPARE(filas[1].texto("cliente"), QStringLiteral("Lupita"));
        // What was still owed after each payment counts every payment of the sale, also
        // those a period filter leaves out of the list.
        QCOMPARE(filas[1].real("resta"), 300.0);
        QCOMPARE(filas[0].real("resta"), 200.0);
        const Filas del_dia = db->historial_abonos(QStringLiteral("2024-06-04"));
        QCOMPARE(del_dia.size(), size_t(1));
        QCOMPARE(del_dia[0].real("resta"), 200.0);
        // The initial payment is not in this list, which holds just the later one.
        QCOMPARE(db->listar_abonos_venta(id).size(), size_t(1));
    }

    // Sales inside a UnidadAgrupada join its transaction instead of committing on their own. The
    // results are read after each block closes, when the unit is already gone.
    void dentro_de_una_unidad_agrupada() {
        const RenglonCarrito r = articulo(QStringLiteral("Concha"), 10, 5);
        {
            UnidadAgrupada unidad(*db);
            db->set_config(QStringLiteral("x"), QStringLiteral("1"));  // the unit's first write opens it
            db->registrar_venta({r}, QStringLiteral("Efectivo"), {}, 10, {});
            db->registrar_venta({r}, QStringLiteral("Efectivo"), {}, 10, {});
            QVERIFY(unidad.confirmar());
        }
        QCOMPARE(ventas(), 2);
        QCOMPARE(stock(r), 3);
        {
            // A refusal inside the unit undoes the whole unit.
            UnidadAgrupada unidad(*db);
            // This sale is valid by itself and is undone because the next one is refused: 10
            // pieces against the 2 left. Sales and stock return to 2 and 3, as the first unit left
            // them.
            db->registrar_venta({r}, QStringLiteral("Efectivo"), {}, 10, {});
            RenglonCarrito demasiado = r;
            demasiado.cantidad = 10;
            QVERIFY_THROWS_EXCEPTION(ErrorValidacion,
                                     db->registrar_venta({demasiado}, QStringLiteral("Efectivo"), {}, 1000, {}));
            QVERIFY(!unidad.confirmar());
        }
        QCOMPARE(ventas(), 2);
        QCOMPARE(stock(r), 3);
    }

    // Two threads, each with its own connection to the same file, try to sell a single piece. One
    // must succeed and the other must see a stock of 0, which holds only if checking and lowering
    // the stock cannot interleave between connections.
    void ultima_pieza_en_dos_conexiones() {
        const RenglonCarrito r = articulo(QStringLiteral("Rosca"), 350, 0);
        Database otra(base->ruta());
        for (int ronda = 0; ronda < 10; ++ronda) {
            db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 1 WHERE id = ?"), {*r.variante_id});
            // Without the commit the other connection would not see the piece that was just put
            // back.
            db->conn->commit();
            std::atomic<int> vendidas = 0;
            std::atomic<int> rechazadas = 0;
            // Holds both threads until the two have arrived, so the sales start as close together
            // as possible.
            std::barrier salida(2);
            auto vender = [&](Database& db) {
                salida.arrive_and_wait();
                // Only the validation refusal is caught. Any other exception leaving the thread,
                // such as a storage error, ends the whole process.
                try {
                    db.registrar_venta({r}, QStringLiteral("Efectivo"), {}, 350, {});
                    ++vendidas;
                } catch (const ErrorValidacion& e) {
                    // A refusal with another sentence is not counted, so the check on rechazadas
                    // fails for it.
                    if (e.mensaje() == QStringLiteral("Stock insuficiente para 'Rosca'. Disponible: 0, solicitado: 1"))
                        ++rechazadas;
                }
            };
            std::thread a(vender, std::ref(*db));
            std::thread b(vender, std::ref(otra));
            // Both joins come before the checks because a failed QCOMPARE returns at once, and
            // destroying a thread not yet joined terminates the program.
            a.join();
            b.join();
            QCOMPARE(vendidas.load(), 1);
            QCOMPARE(rechazadas.load(), 1);
            QCOMPARE(stock(r), 0);
        }
        QCOMPARE(ventas(), 10);
    }
};

QTEST_GUILESS_MAIN(PruebaVentas)
#include "test_database_ventas.moc"
