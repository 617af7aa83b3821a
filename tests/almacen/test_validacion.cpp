// What enters the data store: every operation that takes money or pieces refuses what is
// not a number, what is negative where nothing can be, and what lies beyond the screens'
// fields, with a sentence and without writing anything. A sale takes only a known payment
// method, a real delivery moment and a customer that exists.
#include "apoyo.h"
#include "almacen/database.h"
#include "base/reloj.h"

#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Comparisons with NaN are false, so a check written as "less than zero" lets it through;
// validation has to look for it explicitly or demand that the value be inside the range.
const double NaN = std::numeric_limits<double>::quiet_NaN();
// Infinity passes a test for being positive, which is why it has cases of its own.
const double INF = std::numeric_limits<double>::infinity();
// Fixed so that the delivery of June 5 used across the cases lies two days ahead.
const QDateTime AHORA(QDate(2024, 6, 3), QTime(12, 0));

// What every case finds in the database.
struct Fijos {
    // The ids stay at 0 until preparar() fills them; the cases use them to reach rows that exist,
    // so that the bad figure is the only thing wrong.
    qint64 producto = 0;
    qint64 variante = 0;
    qint64 cliente = 0;
    qint64 proveedor = 0;
    qint64 venta = 0;    // cash, 2 pieces of Concha
    qint64 pedido = 0;   // special order owing 60
    qint64 turno = 0;    // open
    qint64 servicio = 0;
    // Gives a new, valid line with the same price and cost as the stored product. It is returned
    // by value, so a case can spoil its copy without affecting the others.
    RenglonCarrito concha() const {
        return {.variante_id = variante, .producto_id = producto, .nombre = QStringLiteral("Concha"), .cantidad = 1,
                .precio_unitario = 20, .costo_unitario = 5, .categoria = QStringLiteral("Pan")};
    }
};

// Fills an empty database with one of everything the cases touch, in order of dependence: product
// and customer before the sales that use them. Of the 10 pieces, 2 go to the cash sale and 5 to
// the order, which leaves 3, enough for a case that sells one.
Fijos preparar(Database& db) {
    Fijos f;
    DatosProducto p{.nombre = QStringLiteral("Concha"), .categoria = QStringLiteral("Pan"), .precio_costo = 5,
                    .precio_venta = 20};
    f.producto = db.agregar_producto_con_variantes(p, {DatosVariante{.stock = 10, .stock_minimo = 2}});
    f.variante = db.listar_variantes_producto(f.producto)[0].entero("id");
    f.cliente = db.agregar_cliente({.nombre = QStringLiteral("Lupita")});
    f.proveedor = db.agregar_proveedor({.nombre = QStringLiteral("Harinas")});
    RenglonCarrito dos = f.concha();
    dos.cantidad = 2;
    // The 40 received is exactly 2 × 20, so nothing is left owing on this sale.
    f.venta = db.registrar_venta({dos}, QStringLiteral("Efectivo"), {}, 40, {});
    RenglonCarrito cinco = f.concha();
    cinco.cantidad = 5;
    // Five pieces at 20 make 100; with 40 paid in advance the order owes the 60 that the payment
    // cases work against.
    f.pedido = db.registrar_venta({cinco}, QStringLiteral("Apartado"), QStringLiteral("Lupita"), 40, {},
                                  {.cliente_id = f.cliente, .fecha_entrega = QStringLiteral("2024-06-05 18:00")});
    // The closing cases need a shift that is open, and their bad counted amount must leave it
    // open.
    f.turno = db.abrir_turno(QStringLiteral("caja"), 500);
    f.servicio = db.agregar_servicio(QStringLiteral("Decorado"), 50);
    return f;
}

// Every row of every table, as text: a refusal must leave it exactly as it was.
QString huella(Database& db) {
    // The tables are read in order of name and their cells joined with separators, so two calls
    // give the same text if nothing changed. Comparing it before and after a refusal also catches
    // a write to a table that the case does not mention.
    QString h;
    // Leaves out the engine's internal tables and those whose name starts with busqueda, so a
    // change in those would go unnoticed here.
    for (const Fila& t : db.conn->consultar(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
             "AND name NOT LIKE 'busqueda%' ORDER BY name"))) {
        h += t.texto("name") + QLatin1Char(':');
        // The table name is put into the text because SQL cannot take an identifier as a bound
        // parameter; the names come from sqlite_master itself.
        for (const Fila& f : db.conn->consultar(QStringLiteral("SELECT * FROM %1").arg(t.texto("name"))))
            for (size_t i = 0; i < f.size(); ++i) h += f.at(i).texto() + QLatin1Char('|');
        h += QLatin1Char('\n');
    }
    return h;
}

// The refusal's sentence; a storage error (the engine's NOT NULL on a NaN) is an answer too, a wrong one.
QString respuesta(const std::function<void()>& accion) {
    try {
        return rechazo(accion);
    } catch (const ErrorBaseDatos& e) {
        // The prefix keeps a storage error from matching an expected sentence. The case then fails
        // showing the engine's text, instead of ending with an uncaught exception.
        return QStringLiteral("error del motor: ") + e.texto();
    }
}

// One row of the table of refusals. The action receives the database and the ids as parameters
// because the table is built once, while each data row works on a database of its own.
struct Caso {
    const char* nombre;
    std::function<void(Database&, const Fijos&)> accion;
    QString esperado;
};

using D = Database;
const QString EF = QStringLiteral("Efectivo");
const QString AP = QStringLiteral("Apartado");

// Takes the line by value, lets the lambda spoil one field and returns the result, so a case can
// be written as a valid line with a single change.
RenglonCarrito con(RenglonCarrito r, std::function<void(RenglonCarrito&)> cambio) {
    cambio(r);
    return r;
}

// Registers an order of one piece that is valid except for the advance under test: it has a
// customer and a delivery date, so those rules cannot answer first.
void pedido_con(D& db, const Fijos& f, double anticipo) {
    db.registrar_venta({f.concha()}, AP, {}, anticipo, {},
                       {.cliente_id = f.cliente, .fecha_entrega = QStringLiteral("2024-06-05 18:00")});
}

// Built on the first call and kept for the rest of the run, so the references and the name
// pointers taken from it stay valid. The expected sentence depends on the operation: for a NaN, a
// payment on an order says that it is not a valid number, while a cash movement says that the
// amount must be greater than zero.
const std::vector<Caso>& casos() {
    static const std::vector<Caso> c = {
        // ---- Sale lines ----
        {"venta: cantidad 0", [](D& db, const Fijos& f) {
             db.registrar_venta({con(f.concha(), [](auto& r) { r.cantidad = 0; })}, EF, {}, 100, {});
         }, "La cantidad de 'Concha' debe ser mayor a cero."},
        {"venta: cantidad sobre el máximo", [](D& db, const Fijos& f) {
             // One piece over the maximum. Lack of stock is allowed here so that the stock check,
             // with only 3 pieces left, cannot be the one that refuses.
             db.registrar_venta({con(f.concha(), [](auto& r) { r.cantidad = 1'000'001; })}, EF, {}, {}, {},
                                {.permitir_sin_stock = true});
         }, "La cantidad de 'Concha' no puede pasar de 1,000,000 piezas."},
        {"venta: cantidad de int máximo", [](D& db, const Fijos& f) {
             // The largest int, 2,147,483,647, must be refused by the same limit before it takes
             // part in sums where one more piece would no longer fit in an int.
             db.registrar_venta({con(f.concha(), [](auto& r) { r.cantidad = std::numeric_limits<int>::max(); })}, EF,
                                {}, {}, {}, {.permitir_sin_stock = true});
         }, "La cantidad de 'Concha' no puede pasar de 1,000,000 piezas."},
        {"venta: precio NaN", [](D& db, const Fijos& f) {
             // With a NaN price the total would be NaN too, and comparing it with the 100 received
             // would be false in either direction.
             db.registrar_venta({con(f.concha(), [](auto& r) { r.precio_unitario = NaN; })}, EF, {}, 100, {});
         }, "El precio de 'Concha' no es un número válido."},
        {"venta: precio infinito", [](D& db, const Fijos& f) {
             db.registrar_venta({con(f.concha(), [](auto& r) { r.precio_unitario = INF; })}, EF, {}, {}, {});
         }, "El precio de 'Concha' no es un número válido."},
        {"venta: precio -inf", [](D& db, const Fijos& f) {
             // Negative infinity is reported as not a number, not as negative: the check for a
             // finite value has to come before the one for the sign.
             db.registrar_venta({con(f.concha(), [](auto& r) { r.precio_unitario = -INF; })}, EF, {}, {}, {});
         }, "El precio de 'Concha' no es un número válido."},
        {"venta: precio negativo", [](D& db, const Fijos& f) {
             // The received amount is 0 on purpose. It would cover a total of -50, so the payment
             // check would not stop this line; only the check on the price does.
             db.registrar_venta({con(f.concha(), [](auto& r) { r.precio_unitario = -50; })}, EF, {}, 0, {});
         }, "El precio de 'Concha' no puede ser negativo."},
        {"venta: precio 1e15", [](D& db, const Fijos& f) {
             // A finite but absurd price passes the checks for number and sign, so it needs the
             // upper limit. No amount received is given, which leaves the price as the only figure
             // to judge.
             db.registrar_venta({con(f.concha(), [](auto& r) { r.precio_unitario = 1e15; })}, QStringLiteral("Tarjeta"),
                                {}, {}, {});
         }, "El precio de 'Concha' no puede pasar de $1,000,000.00."},
        {"venta: costo NaN", [](D& db, const Fijos& f) {
             // The customer does not pay the cost, but it is added into the sale's costo_total, so
             // a NaN here would spoil the stored cost although the charge is right.
             db.registrar_venta({con(f.concha(), [](auto& r) { r.costo_unitario = NaN; })}, EF, {}, 100, {});
         }, "El costo de 'Concha' no es un número válido."},
        {"venta: costo negativo", [](D& db, const Fijos& f) {
             db.registrar_venta({con(f.concha(), [](auto& r) { r.costo_unitario = -1; })}, EF, {}, 100, {});
         }, "El costo de 'Concha' no puede ser negativo."},
        {"venta: costo 1e15", [](D& db, const Fijos& f) {
             db.registrar_venta({con(f.concha(), [](auto& r) { r.costo_unitario = 1e15; })}, EF, {}, 100, {});
         }, "El costo de 'Concha' no puede pasar de $1,000,000.00."},
        {"venta de servicio: precio negativo", [](D& db, const Fijos&) {
             // A service has no variant behind it, yet its price follows the same rule as that of
             // a product line.
             db.registrar_venta({{.nombre = QStringLiteral("Decorado"), .cantidad = 1, .precio_unitario = -50}}, EF, {},
                                {}, {});
         }, "El precio de 'Decorado' no puede ser negativo."},
        // ---- What the sale received ----
        {"venta: recibido NaN", [](D& db, const Fijos& f) { db.registrar_venta({f.concha()}, EF, {}, NaN, {}); },
         "El monto recibido no es un número válido."},
        {"venta: recibido infinito", [](D& db, const Fijos& f) { db.registrar_venta({f.concha()}, EF, {}, INF, {}); },
         "El monto recibido no es un número válido."},
        {"venta: recibido 1e15", [](D& db, const Fijos& f) { db.registrar_venta({f.concha()}, EF, {}, 1e15, {}); },
         "El monto recibido no puede pasar de $1,000,000.00."},
        {"venta: recibido negativo", [](D& db, const Fijos& f) { db.registrar_venta({f.concha()}, EF, {}, -5, {}); },
         "El monto recibido es menor al total de la venta."},
        {"pedido: anticipo NaN", [](D& db, const Fijos& f) { pedido_con(db, f, NaN); },
         "El monto que abona no es un número válido."},
        {"pedido: anticipo infinito", [](D& db, const Fijos& f) { pedido_con(db, f, INF); },
         "El monto que abona no es un número válido."},
        {"pedido: anticipo 1e15", [](D& db, const Fijos& f) { pedido_con(db, f, 1e15); },
         "El monto que abona no puede pasar de $1,000,000.00."},
        {"pedido: anticipo negativo", [](D& db, const Fijos& f) { pedido_con(db, f, -5); },
         "El monto que abona debe ser mayor a cero."},
        {"venta: descuento NaN", [](D& db, const Fijos& f) {
             // NaN is neither below 0 nor above 100, so the range check has to be one that it
             // fails; it gets the same sentence as a percentage out of range.
             db.registrar_venta({f.concha()}, EF, {}, 100, {}, {.descuento_porcentaje = NaN});
         }, "El porcentaje de descuento debe estar entre 0 y 100."},
        // ---- Payments on orders ----
        {"abono NaN", [](D& db, const Fijos& f) { db.registrar_abono(f.pedido, NaN); },
         "El monto del abono no es un número válido."},
        {"abono infinito", [](D& db, const Fijos& f) { db.registrar_abono(f.pedido, INF); },
         "El monto del abono no es un número válido."},
        {"abono -inf", [](D& db, const Fijos& f) { db.registrar_abono(f.pedido, -INF); },
         "El monto del abono no es un número válido."},
        {"abono negativo", [](D& db, const Fijos& f) { db.registrar_abono(f.pedido, -5); },
         "El monto del abono debe ser mayor a cero."},
        {"abono 1e15", [](D& db, const Fijos& f) { db.registrar_abono(f.pedido, 1e15); },
         "El monto del abono no puede pasar de $1,000,000.00."},
        // ---- Returns ----
        {"devolución: cantidad 0", [](D& db, const Fijos& f) {
             // The sale, the variant and the name all match what was sold, so the zero is the only
             // reason left to refuse.
             db.registrar_devolucion(f.venta, {{.variante_id = f.variante, .nombre_producto = "Concha", .cantidad = 0}},
                                     QStringLiteral("Dura"), {});
         }, "La cantidad a devolver debe ser mayor a cero."},
        {"devolución: cantidad sobre el máximo", [](D& db, const Fijos& f) {
             // The sale had just 2 pieces, so this is also more than was sold; the expected
             // sentence is the one about the maximum, which means that limit is checked first.
             db.registrar_devolucion(f.venta,
                                     {{.variante_id = f.variante, .nombre_producto = "Concha", .cantidad = 1'000'001}},
                                     QStringLiteral("Dura"), {});
         }, "La cantidad a devolver no puede pasar de 1,000,000 piezas."},
        // ---- Stock movements ----
        {"movimiento de stock: 0", [](D& db, const Fijos& f) {
             db.registrar_movimiento_inventario(f.variante, QStringLiteral("ENTRADA"), 0, {}, {});
         }, "La cantidad debe ser mayor a cero."},
        {"movimiento de stock: negativo", [](D& db, const Fijos& f) {
             // The direction comes from the type of movement, so a negative entry is refused
             // instead of being taken as an exit.
             db.registrar_movimiento_inventario(f.variante, QStringLiteral("ENTRADA"), -3, {}, {});
         }, "La cantidad debe ser mayor a cero."},
        {"movimiento de stock: int máximo", [](D& db, const Fijos& f) {
             db.registrar_movimiento_inventario(f.variante, QStringLiteral("ENTRADA"),
                                                std::numeric_limits<int>::max(), {}, {});
         }, "La cantidad no puede pasar de 1,000,000 piezas."},
        // ---- Cash ----
        {"movimiento de caja: NaN", [](D& db, const Fijos&) { db.registrar_movimiento_caja("ENTRADA", NaN); },
         "El monto debe ser mayor a cero."},
        {"movimiento de caja: infinito", [](D& db, const Fijos&) { db.registrar_movimiento_caja("SALIDA", INF); },
         "El monto debe ser mayor a cero."},
        {"movimiento de caja: negativo", [](D& db, const Fijos&) { db.registrar_movimiento_caja("SALIDA", -5); },
         "El monto debe ser mayor a cero."},
        {"movimiento de caja: 1e15", [](D& db, const Fijos&) { db.registrar_movimiento_caja("ENTRADA", 1e15); },
         "El monto no puede pasar de $1,000,000.00."},
        {"apertura: NaN", [](D& db, const Fijos&) { db.abrir_turno(QStringLiteral("caja"), NaN); },
         "El monto de apertura no puede ser negativo."},
        {"apertura: 1e15", [](D& db, const Fijos&) { db.abrir_turno(QStringLiteral("caja"), 1e15); },
         "El monto de apertura no puede pasar de $1,000,000.00."},
        {"cierre: infinito", [](D& db, const Fijos& f) { db.cerrar_turno(f.turno, INF); },
         "El monto contado no puede ser negativo."},
        {"cierre: negativo", [](D& db, const Fijos& f) { db.cerrar_turno(f.turno, -1); },
         "El monto contado no puede ser negativo."},
        {"cierre: 1e15", [](D& db, const Fijos& f) { db.cerrar_turno(f.turno, 1e15); },
         "El monto contado no puede pasar de $1,000,000.00."},
        // ---- Catalogue ----
        {"producto nuevo: precio NaN", [](D& db, const Fijos&) {
             // Fields not named in the braces keep their defaults, so in these cases the price is
             // the only figure out of place.
             db.agregar_producto_con_variantes({.nombre = "Bolillo", .precio_venta = NaN}, {DatosVariante{.stock = 1}});
         }, "El precio de venta no es un número válido."},
        {"producto nuevo: costo negativo", [](D& db, const Fijos&) {
             db.agregar_producto_con_variantes({.nombre = "Bolillo", .precio_costo = -1}, {DatosVariante{.stock = 1}});
         }, "Los precios no pueden ser negativos."},
        {"producto nuevo: precio 1e15", [](D& db, const Fijos&) {
             db.agregar_producto_con_variantes({.nombre = "Bolillo", .precio_venta = 1e15}, {DatosVariante{.stock = 1}});
         }, "El precio de venta no puede pasar de $1,000,000.00."},
        {"producto nuevo: precio propio negativo", [](D& db, const Fijos&) {
             // A variant can carry a price of its own in place of the product's. The product's 3
             // is valid here, so it is the variant's price that has to be checked.
             db.agregar_producto_con_variantes({.nombre = "Bolillo", .precio_venta = 3},
                                               {DatosVariante{.stock = 1, .precio_venta = -5}});
         }, "Los precios no pueden ser negativos."},
        {"producto nuevo: precio propio NaN", [](D& db, const Fijos&) {
             // The sentence mentions the size or flavour, which tells the user that the bad price
             // is the variant's and not the product's.
             db.agregar_producto_con_variantes({.nombre = "Bolillo", .precio_venta = 3},
                                               {DatosVariante{.stock = 1, .precio_venta = NaN}});
         }, "El precio de venta del tamaño/sabor no es un número válido."},
        {"producto nuevo: stock sobre el máximo", [](D& db, const Fijos&) {
             db.agregar_producto_con_variantes({.nombre = "Bolillo", .precio_venta = 3},
                                               {DatosVariante{.stock = 1'000'001}});
         }, "El stock no puede pasar de 1,000,000 piezas."},
        {"producto sin variantes: precio infinito", [](D& db, const Fijos&) {
             // Adding a product without variants is a separate entry point, and it has to apply
             // the same price rule.
             db.agregar_producto({.nombre = "Bolillo", .precio_venta = INF});
         }, "El precio de venta no es un número válido."},
        {"editar producto: costo 1e15", [](D& db, const Fijos& f) {
             // The sale price stays at its valid 20, and editing must refuse the cost just as
             // creating does. The unchanged database then proves that the edit was not applied in
             // part.
             db.editar_producto(f.producto, {.nombre = "Concha", .precio_costo = 1e15, .precio_venta = 20});
         }, "El precio de costo no puede pasar de $1,000,000.00."},
        {"variante nueva: mínimo negativo", [](D& db, const Fijos& f) {
             // The stock of 1 is valid, so the minimum is judged on its own; the same holds for
             // the next case with two million.
             db.agregar_variante(f.producto, {.tamano = "Grande", .stock = 1, .stock_minimo = -1});
         }, "El stock mínimo no puede ser negativo."},
        {"variante nueva: mínimo sobre el máximo", [](D& db, const Fijos& f) {
             db.agregar_variante(f.producto, {.tamano = "Grande", .stock = 1, .stock_minimo = 2'000'000});
         }, "El stock mínimo no puede pasar de 1,000,000 piezas."},
        {"variante nueva: precio propio negativo", [](D& db, const Fijos& f) {
             db.agregar_variante(f.producto, {.tamano = "Grande", .stock = 1, .stock_minimo = 1, .precio_venta = -5});
         }, "Los precios no pueden ser negativos."},
        {"editar variante: stock 1e15", [](D& db, const Fijos& f) {
             // This value does not fit in 32 bits; it can be written here because the stock field
             // is a 64-bit integer, and it reaches the limit check without being truncated.
             db.editar_variante(f.variante, {.stock = 1'000'000'000'000'000, .stock_minimo = 2});
         }, "El stock no puede pasar de 1,000,000 piezas."},
        {"editar variante: costo propio NaN", [](D& db, const Fijos& f) {
             // Repeats the current stock and minimum of the fixture's creation, so the variant's
             // own cost is the only bad figure in the edit.
             db.editar_variante(f.variante, {.stock = 10, .stock_minimo = 2, .precio_costo = NaN});
         }, "El precio de costo del tamaño/sabor no es un número válido."},
        // ---- Price changes ----
        {"cambio de precio: NaN", [](D& db, const Fijos& f) {
             // A NaN counts as a price not given and asks for one, while the -1 of the next case
             // gets the sentence about being greater than zero.
             db.agregar_promocion_producto(f.producto, QStringLiteral("PRECIO_ESPECIAL"), {.precio_especial = NaN});
         }, "Escribe el precio nuevo."},
        {"cambio de precio: negativo", [](D& db, const Fijos& f) {
             db.agregar_promocion_producto(f.producto, QStringLiteral("PRECIO_ESPECIAL"), {.precio_especial = -1});
         }, "El precio nuevo tiene que ser mayor que cero."},
        {"cambio de precio: 1e15", [](D& db, const Fijos& f) {
             // A special price is a price too, so it has the same ceiling as the catalogue's.
             db.agregar_promocion_producto(f.producto, QStringLiteral("PRECIO_ESPECIAL"), {.precio_especial = 1e15});
         }, "El precio nuevo no puede pasar de $1,000,000.00."},
        // ---- Customers and services ----
        {"cliente: descuento 150 %", [](D& db, const Fijos&) {
             // Above 100% the discount would turn a charge into a negative amount; below 0, as in
             // the next case, it would raise the price.
             db.agregar_cliente({.nombre = "Rosa", .descuento = 150});
         }, "El porcentaje de descuento debe estar entre 0 y 100."},
        {"cliente: descuento -10 %", [](D& db, const Fijos&) {
             db.agregar_cliente({.nombre = "Rosa", .descuento = -10});
         }, "El porcentaje de descuento debe estar entre 0 y 100."},
        {"editar cliente: descuento NaN", [](D& db, const Fijos& f) {
             // Editing an existing customer goes through the same percentage rule as adding one,
             // and the stored discount must stay as it was.
             db.editar_cliente(f.cliente, {.nombre = "Lupita", .descuento = NaN});
         }, "El porcentaje de descuento debe estar entre 0 y 100."},
        {"cliente: límite 1e15", [](D& db, const Fijos&) {
             db.agregar_cliente({.nombre = "Rosa", .limite_credito = 1e15});
         }, "El límite de crédito no puede pasar de $1,000,000.00."},
        {"servicio: costo NaN", [](D& db, const Fijos&) { db.agregar_servicio(QStringLiteral("Entrega"), NaN); },
         "El costo del servicio debe ser mayor a cero."},
        {"servicio: costo 1e15", [](D& db, const Fijos&) { db.agregar_servicio(QStringLiteral("Entrega"), 1e15); },
         "El costo del servicio no puede pasar de $1,000,000.00."},
        {"editar servicio: negativo", [](D& db, const Fijos& f) {
             // Adding a service with NaN gives this same sentence, so a cost that is not a number
             // is treated as one that is not positive.
             db.editar_servicio(f.servicio, QStringLiteral("Decorado"), -1);
         }, "El costo del servicio debe ser mayor a cero."},
        // ---- Purchases and shopping lists ----
        {"compra: cantidad sobre el máximo", [](D& db, const Fijos& f) {
             // A purchase adds pieces to the stock, and each of its lines is held to the same
             // maximum as a line of a sale.
             db.registrar_compra(f.proveedor, {{.variante_id = f.variante, .nombre = "Concha", .cantidad = 1'000'001}},
                                 {});
         }, "La cantidad de 'Concha' no puede pasar de 1,000,000 piezas."},
        {"compra: costo NaN", [](D& db, const Fijos& f) {
             // Quantity, supplier and variant are valid, so the refusal can only come from the
             // cost.
             db.registrar_compra(f.proveedor,
                                 {{.variante_id = f.variante, .nombre = "Concha", .cantidad = 1, .costo_unitario = NaN}},
                                 {});
         }, "El costo de 'Concha' no es un número válido."},
        {"compra: costo 1e15", [](D& db, const Fijos& f) {
             db.registrar_compra(f.proveedor,
                                 {{.variante_id = f.variante, .nombre = "Concha", .cantidad = 1, .costo_unitario = 1e15}},
                                 {});
         }, "El costo de 'Concha' no puede pasar de $1,000,000.00."},
        {"lista: cantidad sobre el máximo", [](D& db, const Fijos&) {
             // A line of a shopping list needs just a name, with no variant behind it, but its
             // quantity has the same limit as a purchase.
             db.guardar_lista_compra(QStringLiteral("Lunes"), {{.nombre_producto = "Concha", .cantidad = 2'000'000}});
         }, "La cantidad de 'Concha' no puede pasar de 1,000,000 piezas."},
        {"lista: costo estimado negativo", [](D& db, const Fijos&) {
             // The estimated cost is optional, as the previous case leaves it out; once given, it
             // has to be a valid amount.
             db.guardar_lista_compra(QStringLiteral("Lunes"),
                                     {{.nombre_producto = "Concha", .cantidad = 2, .costo_estimado = -1}});
         }, "El costo estimado de 'Concha' no puede ser negativo."},
        {"lista: costo estimado NaN", [](D& db, const Fijos&) {
             db.guardar_lista_compra(QStringLiteral("Lunes"),
                                     {{.nombre_producto = "Concha", .cantidad = 2, .costo_estimado = NaN}});
         }, "El costo estimado de 'Concha' no es un número válido."},
        // ---- Records of outside services ----
        {"cobro en terminal: NaN", [](D& db, const Fijos&) {
             // The record of a terminal charge is checked on its way in, so a bad amount is
             // refused here even though the charge itself is made elsewhere.
             db.registrar_cobro_terminal({.estado = "pendiente", .proveedor = "stripe", .monto = NaN});
         }, "El monto del cobro no es un número válido."},
        {"factura: total negativo", [](D& db, const Fijos& f) {
             // The invoice refers to a sale that exists, so the negative total is what gets
             // refused.
             db.registrar_cfdi({.venta_id = f.venta, .estado = "error", .receptor_rfc = "XAXX010101000",
                                .receptor_nombre = "Público", .total = -1});
         }, "El total de la factura no puede ser negativo."},
    };
    return c;
}

}  // namespace

// Checks that a refusal has the right sentence and changes nothing. It keeps no database as a
// member: each test, and each data row, opens a temporary one and fills it with preparar(), so a
// case that wrongly writes something cannot affect the next.
class PruebaValidacion : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and each of its data rows, so they all start
    // from the same moment.
    void init() { reloj::fijar(AHORA); }

    void cifras_fuera_de_rango_data() {
        QTest::addColumn<int>("caso");
        // The row carries just the position in casos(), since the action itself is not a type that
        // the data table can hold without registering it. The case's name becomes the row's name
        // in the results.
        for (size_t i = 0; i < casos().size(); ++i) QTest::newRow(casos()[i].nombre) << int(i);
    }
    void cifras_fuera_de_rango() {
        QFETCH(int, caso);
        const Caso& c = casos()[size_t(caso)];
        // Declared before db so that it is destroyed after it: the connection closes before its
        // temporary database goes away.
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const Fijos f = preparar(*db);
        // Taken after preparar(), so the comparison covers only what the refused action did.
        const QString antes = huella(*db);
        QCOMPARE(respuesta([&] { c.accion(*db, f); }), c.esperado);
        // A refusal must also close what it opened. A transaction left pending would be joined by
        // later writes and could hide an unfinished change.
        QVERIFY(!db->conn->en_transaccion());
        QCOMPARE(huella(*db), antes);
    }

    // The screens' own maxima still pass.
    void los_maximos_de_las_pantallas_pasan() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const Fijos f = preparar(*db);
        // The limit is inclusive: exactly 1,000,000 is accepted as cash, pieces, service cost and
        // price.
        db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 1'000'000);
        db->registrar_movimiento_inventario(f.variante, QStringLiteral("ENTRADA"), 1'000'000, {}, {});
        db->agregar_servicio(QStringLiteral("Pastel de boda"), 1'000'000);
        const qint64 id = db->registrar_venta({con(f.concha(), [](auto& r) { r.precio_unitario = 1'000'000; })}, EF,
                                              {}, 1'000'000, {});
        QCOMPARE(db->obtener_venta(id).first->real("total"), 1'000'000.0);
        // The result is 1,000,002, above the maximum. The limit applies to each quantity entered,
        // not to the stock it adds up to.
        QCOMPARE(db->obtener_variante(f.variante)->entero("stock"), 1'000'000 + 10 - 2 - 5 - 1);
    }

    void la_venta_pide_datos_reales_data() {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("entrega");
        QTest::addColumn<bool>("cliente_inexistente");
        QTest::addColumn<QString>("esperado");
        // The refused text is put in place of %1, so the user sees in the sentence exactly what
        // was sent.
        const QString forma = QStringLiteral("La forma de pago «%1» no existe: usa Efectivo, Tarjeta, Transferencia o "
                                             "Pedido especial.");
        QTest::newRow("Bitcoin") << "Bitcoin" << "" << false << forma.arg("Bitcoin");
        QTest::newRow("vacío") << "" << "" << false << forma.arg("");
        QTest::newRow("SQL") << "'; DROP TABLE ventas; --" << "" << false << forma.arg("'; DROP TABLE ventas; --");
        // The method must match in its capitals as well; it is not corrected to Efectivo.
        QTest::newRow("minúsculas") << "efectivo" << "" << false << forma.arg("efectivo");
        const QString fecha = QStringLiteral("La fecha de entrega «%1» no es una fecha y hora válidas.");
        QTest::newRow("mañana") << "Apartado" << "mañana" << false << fecha.arg("mañana");
        QTest::newRow("mes 13") << "Apartado" << "2024-13-45 99:99" << false << fecha.arg("2024-13-45 99:99");
        // The text has the right shape but names a day that does not exist, so checking the format
        // alone would let it pass.
        QTest::newRow("30 de febrero") << "Apartado" << "2024-02-30 10:00" << false << fecha.arg("2024-02-30 10:00");
        QTest::newRow("hora 25") << "Apartado" << "2024-06-05 25:00" << false << fecha.arg("2024-06-05 25:00");
        // A real moment, refused because the accepted time ends at the minutes.
        QTest::newRow("segundos") << "Apartado" << "2024-06-05 18:00:00" << false << fecha.arg("2024-06-05 18:00:00");
        QTest::newRow("cliente que no existe, pedido")
            << "Apartado" << "2024-06-05 18:00" << true << "El cliente seleccionado no existe.";
        // A cash sale does not need a customer, but if it names one, that customer has to exist.
        QTest::newRow("cliente que no existe, efectivo")
            << "Efectivo" << "" << true << "El cliente seleccionado no existe.";
    }
    // The 40 received covers the piece of 20, and the fixture leaves enough stock, so neither
    // money nor pieces can cause the refusal.
    void la_venta_pide_datos_reales() {
        QFETCH(QString, metodo);
        QFETCH(QString, entrega);
        QFETCH(bool, cliente_inexistente);
        QFETCH(QString, esperado);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const Fijos f = preparar(*db);
        const QString antes = huella(*db);
        QCOMPARE(respuesta([&] {
                     // The id 9999 is far from the single customer that preparar() created. The
                     // delivery text is passed even when empty, and the cash rows show that it
                     // does not bring up the sentence about dates.
                     db->registrar_venta({f.concha()}, metodo, QStringLiteral("Lupita"), 40, {},
                                         {.cliente_id = cliente_inexistente ? 9999 : f.cliente, .fecha_entrega = entrega});
                 }),
                 esperado);
        QCOMPARE(huella(*db), antes);
    }

    // A text of a million characters: every search answers (the engine refused patterns past
    // 50,000 bytes as "too complex") and every refusal that quotes it stays a short sentence.
    void textos_enormes() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const Fijos f = preparar(*db);
        const QString enorme(1'000'000, QLatin1Char('x'));
        // A QVERIFY that fails inside the lambda leaves only the lambda, so the remaining searches
        // are skipped but the test function goes on. The outer comparison adds that none of the
        // searches threw a refusal or a storage error.
        QCOMPARE(respuesta([&] {
                     QVERIFY(db->buscar_variantes({.texto = enorme}).empty());
                     QVERIFY(db->buscar_variantes({.texto = enorme, .limite = 15}).empty());
                     QVERIFY(db->buscar_productos({.texto = enorme}).empty());
                     QVERIFY(db->buscar_clientes(enorme).empty());
                     QVERIFY(db->buscar_proveedores(enorme).empty());
                     QVERIFY(db->buscar_servicios(enorme).empty());
                     QVERIFY(db->listar_auditoria(std::nullopt, std::nullopt, enorme).empty());
                 }),
                 QStringLiteral("(sin rechazo)"));
        // What is searched is cut, not lost: a long text still finds what its start names.
        QCOMPARE(db->buscar_variantes({.texto = QStringLiteral("Concha") + enorme.left(300)}).size(), size_t(0));
        QCOMPARE(db->buscar_variantes({.texto = QStringLiteral("Conch")}).size(), size_t(1));

        DatosProducto otro{.nombre = QStringLiteral("Bolillo"), .precio_venta = 3};
        // This variant has to exist before the list below is built, because its last action gives
        // another product's variant this same code of 5000 characters.
        db->agregar_producto_con_variantes(otro, {DatosVariante{.codigo = enorme.left(5000), .stock = 1}});
        // The actions run in the order written. Each one puts the long text in a different place:
        // product name, payment method, order state, purchase line, returned product and variant
        // code.
        const QList<QString> refusals = {
            respuesta([&] {
                db->registrar_venta({{.nombre = enorme, .cantidad = 0, .precio_unitario = 1}}, EF, {}, {}, {});
            }),
            respuesta([&] { db->registrar_venta({f.concha()}, enorme, {}, 100, {}); }),
            respuesta([&] { db->actualizar_estado_pedido(f.pedido, enorme); }),
            respuesta([&] {
                db->registrar_compra(f.proveedor, {{.variante_id = f.variante, .nombre = enorme, .cantidad = 0}}, {});
            }),
            respuesta([&] {
                // The variant 999 is not part of the sale, so the refusal has to name the product
                // by the long text it was given.
                db->registrar_devolucion(f.venta, {{.variante_id = 999, .nombre_producto = enorme, .cantidad = 1}},
                                         QStringLiteral("x"), {});
            }),
            respuesta([&] { db->agregar_variante(f.producto, {.codigo = enorme.left(5000), .stock = 1, .stock_minimo = 1}); }),
        };
        for (const QString& r : refusals) {
            // On failure only the first 200 characters are printed, so a sentence that did carry
            // the whole text would not flood the output.
            QVERIFY2(r.size() < 200, qPrintable(r.left(200)));
            // The ellipsis after the last x shows that the text was cut and marked as such. It
            // also catches an action that was not refused: (sin rechazo) is short enough for the
            // previous check but has no x in it.
            QVERIFY2(r.contains(QStringLiteral("xxx…")), qPrintable(r));
        }
        // Fixes the exact cut: the first 60 characters, then the ellipsis, with the closing quote
        // and the rest of the sentence intact.
        QCOMPARE(refusals.front(), QStringLiteral("La cantidad de '") + enorme.left(60) +
                                       QStringLiteral("…' debe ser mayor a cero."));
    }

    // Two valid orders that need some tidying: the label shown to the user is stored as Apartado,
    // and the spaces around the delivery are removed.
    void la_etiqueta_y_las_formas_validas_se_guardan() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const Fijos f = preparar(*db);
        const qint64 con_hora = db->registrar_venta({f.concha()}, QStringLiteral("Pedido especial"), {}, 10, {},
                                                    {.cliente_id = f.cliente, .fecha_entrega = " 2024-06-05 18:00 "});
        const auto venta = db->obtener_venta(con_hora).first;
        QCOMPARE(venta->texto("metodo_pago"), QStringLiteral("Apartado"));
        QCOMPARE(venta->texto("fecha_entrega"), QStringLiteral("2024-06-05 18:00"));
        // The hour is optional: a date alone is accepted and stored as it is, with no time added.
        // The list asked for June 5 then has three orders, these two and the one from preparar(),
        // so it matches dates with and without an hour.
        const qint64 solo_dia = db->registrar_venta({f.concha()}, AP, {}, 10, {},
                                                    {.cliente_id = f.cliente, .fecha_entrega = "2024-06-05"});
        QCOMPARE(db->obtener_venta(solo_dia).first->texto("fecha_entrega"), QStringLiteral("2024-06-05"));
        // Both stay in the order lists of their day.
        QCOMPARE(db->listar_pedidos_especiales(std::nullopt, QStringLiteral("2024-06-05"), QStringLiteral("2024-06-05"))
                     .size(),
                 size_t(3));
    }
};

// Runs the tests with a core application, without needing a display. The .moc file is included
// below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(PruebaValidacion)
#include "test_validacion.moc"
