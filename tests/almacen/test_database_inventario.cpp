// Manual stock movements and returns: stock, refund and cash-out move together or not at all.
#include "a_media_operacion.h"
#include "apoyo.h"
#include "almacen/database.h"
#include "base/reloj.h"
#include "base/utilidades.h"

#include <QtTest>
#include <algorithm>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

// Fixture rows written with plain SQL, as the catalogue and the sale would leave them.
qint64 producto(Database& db, const QString& nombre) {
    // Every product gets the same price of 45 and cost of 12, so rows that need other figures set
    // them on the sale line. The id has to be read straight after the insert on the same
    // connection, before another insert replaces it.
    db.conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, precio_venta, precio_costo) VALUES (?, 45, 12)"),
                      {nombre});
    return db.conn->ultimo_id();
}
// An empty size or flavour is bound as a default Valor rather than as an empty text. The controla
// flag is bound twice, to controla_stock and to alerta_stock, so an uncounted variant also starts
// without its low-stock alert.
qint64 variante(Database& db, qint64 producto_id, int stock, bool controla = true, const QString& tamano = {},
                const QString& sabor = {}) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, stock, controla_stock, "
                                     "alerta_stock) VALUES (?, ?, ?, ?, ?, ?)"),
                      {producto_id, tamano.isEmpty() ? Valor() : Valor(tamano),
                       sabor.isEmpty() ? Valor() : Valor(sabor), stock, controla, controla});
    return db.conn->ultimo_id();
}
// With no id given, the id column is left for the database to fill; a test that needs a known sale
// number passes its own. The sale is dated 2 March 2026, three days before the clock that init()
// sets. The saldo argument is the part of the total still owed.
qint64 venta(Database& db, double total, const QString& metodo = QStringLiteral("Efectivo"), double saldo = 0,
             std::optional<qint64> id = std::nullopt) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO ventas (id, fecha, total, costo_total, metodo_pago, saldo_pendiente) "
                                     "VALUES (?, '2026-03-02 10:00:00', ?, 0, ?, ?)"),
                      {id, total, metodo, saldo});
    return db.conn->ultimo_id();
}
// The subtotal is passed apart from quantity and price because the two need not agree: a 2x1 line
// is 2 pieces at 45 with a subtotal of 45. None of these fixture helpers commit, so the caller
// does it before it runs the method under test.
void linea(Database& db, qint64 venta_id, std::optional<qint64> variante_id, const QString& nombre, int cantidad,
           double precio, double subtotal) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, cantidad, "
                                     "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, 12, ?)"),
                      {venta_id, variante_id, nombre, cantidad, precio, subtotal});
}
qint64 stock(Database& db, qint64 variante_id) {
    return db.conn->escalar(QStringLiteral("SELECT stock FROM variantes WHERE id = ?"), {variante_id}).entero();
}
// A table name cannot be bound as an SQL parameter, hence the concatenation. Pass literals written
// in the tests, not text from elsewhere.
qint64 contar(Database& db, const QString& tabla) {
    return db.conn->escalar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).entero();
}
double salidas_caja(Database& db) {
    // TOTAL gives 0.0 when there are no rows, where SUM would give NULL, so the result can be
    // compared even if no cash has gone out.
    return db.conn->escalar(QStringLiteral("SELECT TOTAL(monto) FROM movimientos_caja WHERE tipo = 'SALIDA'")).real();
}

}  // namespace

// Each test opens its own temporary database, writes a sale or a variant with the helpers above,
// commits, and then calls the public stock or return method. Results are read back with plain SQL
// as well as through Database, so a wrong row shows up even where a reading method would hide it.
// Refusals are expected as ErrorValidacion and storage failures as ErrorBaseDatos; after either,
// the tests look for leftover rows and an open transaction.
class PruebaInventario : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row. With the clock held at
    // noon on 5 March 2026, stored dates can be compared as exact text.
    void init() { reloj::fijar(QDateTime(QDate(2026, 3, 5), QTime(12, 0))); }
    // Runs after a failed test too, so the fixed time does not leak into the next one.
    void cleanup() { reloj::fijar(std::nullopt); }

    void movimiento_manual_data() {
        QTest::addColumn<bool>("controla");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<int>("stock_final");
        QTest::addColumn<QString>("tipo_guardado");
        // An empty error means the movement must be accepted. Rows with a text expect exactly that
        // refusal and leave tipo_guardado empty, since nothing is stored.
        QTest::addColumn<QString>("error");
        // Every row starts from a stock of 3, so this one ends at 3 + 5 = 8.
        QTest::newRow("entrada suma") << true << "ENTRADA" << 5 << 8 << "ENTRADA" << "";
        // The type is accepted with blanks around it and in lower case, but has to be stored as
        // SALIDA; 3 - 2 leaves 1.
        QTest::newRow("salida en minúsculas con blancos") << true << " salida " << 2 << 1 << "SALIDA" << "";
        // The boundary of the stock check: taking out exactly what is there is allowed and leaves
        // 0.
        QTest::newRow("salida toda la existencia") << true << "SALIDA" << 3 << 0 << "SALIDA" << "";
        QTest::newRow("salida mayor al stock")
            << true << "SALIDA" << 5 << 3 << "" << "Stock insuficiente. Disponible: 3, solicitado: 5";
        // The same 5 out of 3 that is refused above goes through here: the movement is recorded,
        // yet the stock stays at 3 because this variant is not counted.
        QTest::newRow("sin control de stock no se niega ni cambia") << false << "SALIDA" << 5 << 3 << "SALIDA" << "";
        QTest::newRow("cantidad cero") << true << "ENTRADA" << 0 << 3 << "" << "La cantidad debe ser mayor a cero.";
        QTest::newRow("cantidad negativa") << true << "ENTRADA" << -1 << 3 << "" << "La cantidad debe ser mayor a cero.";
        QTest::newRow("tipo desconocido") << true << "OTRO" << 1 << 3 << "" << "Tipo de movimiento inválido.";
    }
    void movimiento_manual() {
        QFETCH(bool, controla);
        QFETCH(QString, tipo);
        QFETCH(int, cantidad);
        QFETCH(int, stock_final);
        QFETCH(QString, tipo_guardado);
        QFETCH(QString, error);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 v = variante(*db, producto(*db, QStringLiteral("Pastel de chocolate")), 3, controla,
                                  QStringLiteral("Grande"), QStringLiteral("Fresa"));
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 3 WHERE id = ?"), {v});
        // The fixture must be committed before the call. The stock is read again after a refusal,
        // and a rollback inside the call would otherwise take the variant away with it.
        db->conn->commit();
        try {
            const qint64 id = db->registrar_movimiento_inventario(v, tipo, cantidad, QStringLiteral("  merma  "),
                                                                  QStringLiteral("ana"));
            // Reached when the call did not throw, so a row that expects a refusal fails here. The
            // opposite mistake, an unexpected refusal, fails in the catch block, where the message
            // is compared with an empty error.
            QVERIFY2(error.isEmpty(), "should have been refused");
            const auto filas = db->listar_movimientos_inventario();
            // The database is new for each row, so the list must hold just this one movement.
            QCOMPARE(filas.size(), size_t(1));
            const Fila& m = filas.front();
            QCOMPARE(m.entero("id"), id);
            QCOMPARE(m.texto("tipo"), tipo_guardado);
            QCOMPARE(m.entero("cantidad"), cantidad);
            QCOMPARE(m.texto("nombre_producto"), QStringLiteral("Pastel de chocolate"));
            // The description joins size and flavour with a slash between blanks.
            QCOMPARE(m.texto("variante_desc"), QStringLiteral("Grande / Fresa"));
            // The reason was passed with blanks on both sides and must come back trimmed.
            QCOMPARE(m.texto("motivo"), QStringLiteral("merma"));
            QCOMPARE(m.texto("empleado_usuario"), QStringLiteral("ana"));
            QCOMPARE(m.texto("fecha"), QStringLiteral("2026-03-05 12:00:00"));
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), error);
            QCOMPARE(contar(*db, QStringLiteral("movimientos_inventario")), 0);
            QVERIFY(!db->conn->en_transaccion());  // a refusal leaves no lock behind
        }
        // Checked after both outcomes: a refused movement has to leave the 3 pieces as they were.
        QCOMPARE(stock(*db, v), stock_final);
    }

    void movimiento_de_variante_inexistente() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        try {
            // No variant was inserted, so id 99 cannot exist.
            db->registrar_movimiento_inventario(99, QStringLiteral("ENTRADA"), 1, {}, QStringLiteral("ana"));
            QFAIL("should have been refused");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("El producto no existe."));
        }
        try {
            // Both arguments are bad here, the variant and the quantity. The message expected is
            // the one about the quantity, which fixes the order of the checks: quantity first,
            // then the lookup of the variant.
            db->registrar_movimiento_inventario(99, QStringLiteral("ENTRADA"), std::nullopt, {}, QStringLiteral("ana"));
            QFAIL("a missing quantity should have been refused");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("La cantidad debe ser mayor a cero."));
        }
    }

    // The phone's connection tries to sell the same variant between the read of
    // the stock and the write of the new figure: its sale must never be overwritten.
    void venta_del_telefono_entre_lectura_y_escritura() {
        BaseTemporal tmp;
        auto mostrador = tmp.abrir();
        const qint64 v = variante(*mostrador, producto(*mostrador, QStringLiteral("Concha")), 10);
        // Without this commit the second connection would not see the variant.
        mostrador->conn->commit();
        auto telefono = tmp.abrir();
        // Both connections run on this one thread, so the counter cannot release its lock while
        // the phone waits. A short wait of 100 ms lets the attempt fail quickly instead of
        // stalling the test.
        telefono->conn->ejecutar_directo(QStringLiteral("PRAGMA busy_timeout = 100"));

        bool vendio = false;
        // The lambda is tied to the counter's UPDATE on variantes, the point where the stock has
        // been read and the new figure is about to be written. The phone subtracts within its own
        // SQL statement, so it works from the stored figure and not from one it read earlier.
        AMediaOperacion a_media(*mostrador, "UPDATE variantes", [&] {
            try {
                telefono->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = stock - 2 WHERE id = ?"), {v});
                telefono->conn->commit();
                vendio = true;
            } catch (const ErrorBaseDatos&) {
                telefono->conn->rollback();  // the phone retries later: its sale is not lost
            }
        });
        mostrador->registrar_movimiento_inventario(v, QStringLiteral("ENTRADA"), 5, {}, QStringLiteral("ana"));

        // Guards against an empty pass: if the hook had not fired, the stock would still be 15 and
        // vendio still false, and the other two checks would succeed without any clash having
        // taken place.
        QVERIFY(a_media.ocurrio());
        // 10 + 5 gives 15, or 13 if the phone got its sale in. A lost sale would show as 15 with
        // vendio set.
        QCOMPARE(stock(*telefono, v), 10 + 5 - (vendio ? 2 : 0));
        QVERIFY(!vendio);  // the counter held the write lock from its read on
    }

    // Each row runs its returns in order against one sale of one line; a negative
    // expected refund means the return is refused with `error`.
    void reembolso_data() {
        QTest::addColumn<bool>("servicio");
        QTest::addColumn<int>("vendidas");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("metodo");
        // The part still owed. What the shop has received is total minus saldo, and that is the
        // ceiling for all refunds of the sale together.
        QTest::addColumn<double>("saldo");
        // Runs in parallel with reembolsos: entry i of one list is the quantity returned, entry i
        // of the other the refund expected for it. Both lists need the same length.
        QTest::addColumn<QList<int>>("devoluciones");
        QTest::addColumn<QList<double>>("reembolsos");
        QTest::addColumn<QString>("error");
        const QString ef = QStringLiteral("Efectivo");
        // 2x1: two pieces at list 45 sold for 45 in all.
        QTest::newRow("2x1 parcial") << false << 2 << 45.0 << 45.0 << ef << 0.0 << QList<int>{1} << QList<double>{22.5}
                                     << "";
        QTest::newRow("2x1 completa") << false << 2 << 45.0 << 45.0 << ef << 0.0 << QList<int>{2}
                                      << QList<double>{45.0} << "";
        // Paid by card, yet each half still has to produce its own cash-out of 22.50.
        QTest::newRow("2x1 en dos devoluciones")
            << false << 2 << 45.0 << 45.0 << QStringLiteral("Tarjeta") << 0.0 << QList<int>{1, 1}
            << QList<double>{22.5, 22.5} << "";
        // 10 % customer discount on three pieces at 100.
        QTest::newRow("venta con descuento") << false << 3 << 270.0 << 270.0 << ef << 0.0 << QList<int>{1}
                                             << QList<double>{90.0} << "";
        // The piece took in 500 on paper, but 300 is still owed, so the refund is cut to 500 - 300
        // = 200.
        QTest::newRow("pedido que todavía debe: hasta lo recibido")
            << false << 1 << 500.0 << 500.0 << METODO_PEDIDO << 300.0 << QList<int>{1} << QList<double>{200.0} << "";
        // One of the two pieces is worth 250 and is cut to the 200 received. That uses up the
        // money, so the second return would refund 0 and is refused although a piece is left.
        QTest::newRow("pedido ya reembolsado en lo recibido")
            << false << 2 << 500.0 << 500.0 << METODO_PEDIDO << 300.0 << QList<int>{1, 1}
            << QList<double>{200.0, -1} << "El monto a reembolsar debe ser mayor a cero.";
        QTest::newRow("servicio") << true << 1 << 50.0 << 50.0 << ef << 0.0 << QList<int>{1} << QList<double>{50.0}
                                  << "";
        // Rounding each third alone would give 33.33 three times and lose a cent. The expected
        // figures follow the running total instead: 33.33, then 66.67 - 33.33 = 33.34, then 100 -
        // 66.67 = 33.33.
        QTest::newRow("tres tercios suman lo cobrado")
            << false << 3 << 100.0 << 100.0 << ef << 0.0 << QList<int>{1, 1, 1}
            << QList<double>{33.33, 33.34, 33.33} << "";
        // Lines took in 60.40, the rounded total 60: the till never pays out more.
        QTest::newRow("nunca más de lo que entró") << false << 2 << 60.40 << 60.0 << ef << 0.0 << QList<int>{1, 1}
                                                   << QList<double>{30.20, 29.80} << "";
        // Two of three pieces refund 150 * 2 / 3 = 100. Asking for two more fails as a whole, with
        // no partial return of the one piece left.
        QTest::newRow("lo que queda por devolver")
            << false << 3 << 150.0 << 150.0 << ef << 0.0 << QList<int>{2, 2} << QList<double>{100.0, -1}
            << "No puedes devolver 2 de 'Pastel'. Disponible para devolución: 1";
    }
    void reembolso() {
        QFETCH(bool, servicio);
        QFETCH(int, vendidas);
        QFETCH(double, subtotal);
        QFETCH(double, total);
        QFETCH(QString, metodo);
        QFETCH(double, saldo);
        QFETCH(QList<int>, devoluciones);
        QFETCH(QList<double>, reembolsos);
        QFETCH(QString, error);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // The stock starts at 0, so at the end it must equal the number of pieces returned.
        const qint64 v = variante(*db, producto(*db, QStringLiteral("Pastel")), 0);
        // A service line has no variant, so its key is empty. The variant is still created in that
        // case, which lets the last stock check prove that returning a service does not touch it.
        const std::optional<qint64> clave = servicio ? std::nullopt : std::optional<qint64>(v);
        const qint64 id = venta(*db, total, metodo, saldo);
        linea(*db, id, clave, QStringLiteral("Pastel"), vendidas, 45, subtotal);
        db->conn->commit();

        double pagado = 0;
        int repuesto = 0;
        for (int i = 0; i < devoluciones.size(); ++i) {
            const int cantidad = devoluciones[i];
            // The screen's list price must not matter: only what the line took in.
            const Database::ItemDevolucion item{clave, QStringLiteral("Pastel"), std::nullopt, cantidad, 45.0};
            // A refused return skips the sums below, so pagado and repuesto count accepted returns
            // and the final checks also show that the refusal added nothing.
            if (reembolsos[i] < 0) {
                try {
                    db->registrar_devolucion(id, {item}, QStringLiteral("No le gustó"), QStringLiteral("ana"));
                    QFAIL("should have been refused");
                } catch (const ErrorValidacion& e) {
                    QCOMPARE(e.mensaje(), error);
                }
                continue;
            }
            const qint64 dev = db->registrar_devolucion(id, {item}, QStringLiteral("No le gustó"),
                                                        QStringLiteral("ana"));
            const double monto =
                db->conn->escalar(QStringLiteral("SELECT monto_total FROM devoluciones WHERE id = ?"), {dev}).real();
            QCOMPARE(monto, reembolsos[i]);
            // The lines of a return add up to its refund, also when the refund was cut.
            const double lineas = db->conn->escalar(QStringLiteral("SELECT TOTAL(subtotal) FROM devolucion_detalle "
                                                                   "WHERE devolucion_id = ?"),
                                                    {dev})
                                      .real();
            QCOMPARE(lineas, monto);
            pagado += monto;
            repuesto += cantidad;
        }
        // The amounts are sums of doubles, so they are compared within a tenth of a cent instead
        // of exactly.
        QVERIFY(std::abs(salidas_caja(*db) - pagado) < 0.001);  // one cash-out per return, for every method
        // Counts the refunds that are not negative, that is, the accepted returns. For 200
        // followed by a refusal there must be one cash movement.
        QCOMPARE(contar(*db, QStringLiteral("movimientos_caja")), qint64(std::count_if(
                                                                       reembolsos.begin(), reembolsos.end(),
                                                                       [](double r) { return r >= 0; })));
        QCOMPARE(db->cantidades_devueltas(id)[clave], repuesto);
        QCOMPARE(stock(*db, v), servicio ? 0 : repuesto);
        // Holds across several returns: with a total of 60 and lines worth 60.40, the refunds
        // 30.20 and 29.80 reach 60 and no more.
        QVERIFY(pagado <= total - saldo + 0.001);
        // The balance subtracts what left the till, not what the lines would have refunded.
        QCOMPARE(db->resumen_periodo().real("devoluciones_monto"), redondear_2(pagado));
    }

    // "Decorado" at 50 and "Entrega a domicilio" at 100 in one sale: returning the delivery
    // refunds 100 and stores 100 as its price, not the 75 of both services averaged.
    void cada_servicio_se_devuelve_a_su_precio() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 id = venta(*db, 150);
        linea(*db, id, std::nullopt, QStringLiteral("Decorado"), 1, 50, 50);
        linea(*db, id, std::nullopt, QStringLiteral("Entrega a domicilio"), 1, 100, 100);
        db->conn->commit();
        // With no variant id, the name is what tells one service line from another, so it has to
        // match the name on the sale line.
        const Database::ItemDevolucion entrega{std::nullopt, QStringLiteral("Entrega a domicilio"), std::nullopt, 1, 100};
        const qint64 dev = db->registrar_devolucion(id, {entrega}, QStringLiteral("No se entregó"), QStringLiteral("ana"));
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT monto_total FROM devoluciones WHERE id = ?"), {dev}).real(),
                 100.0);
        const auto detalle = db->conn->consultar_uno(
            QStringLiteral("SELECT nombre_producto, precio_unitario, subtotal FROM devolucion_detalle"));
        QCOMPARE(detalle->texto("nombre_producto"), QStringLiteral("Entrega a domicilio"));
        QCOMPARE(detalle->real("precio_unitario"), 100.0);
        QCOMPARE(detalle->real("subtotal"), 100.0);
        // "Decorado" still has one unit to give back at this point. The refusal with 0 available
        // shows that the count is kept per service and not over all lines without a variant.
        QCOMPARE(rechazo([&] { db->registrar_devolucion(id, {entrega}, QStringLiteral("otra vez"), {}); }),
                 QStringLiteral("No puedes devolver 1 de 'Entrega a domicilio'. Disponible para devolución: 0"));
        const qint64 dev2 = db->registrar_devolucion(
            id, {{std::nullopt, QStringLiteral("Decorado"), std::nullopt, 1, 50}}, QStringLiteral("Mal escrito"), {});
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT monto_total FROM devoluciones WHERE id = ?"), {dev2}).real(),
                 50.0);
        QCOMPARE(salidas_caja(*db), 150.0);
        QCOMPARE(db->cantidades_devueltas(id)[std::nullopt], 2);  // all services, as before
        // Splits the 2 returned services into one of each. Reading with at() throws if a key is
        // absent, where the [] operator would quietly add a zero.
        const auto por_clave = db->devueltas_por_clave(id);
        QCOMPARE(por_clave.at(Database::clave_devolucion(std::nullopt, QStringLiteral("Decorado"))), 1);
        QCOMPARE(por_clave.at(Database::clave_devolucion(std::nullopt, QStringLiteral("Entrega a domicilio"))), 1);
    }

    // Two lines of 2^31 - 1 pieces add up past an int: the pieces left to give back are
    // counted in 64 bits ("Disponible para devolución: -2" was the overflow).
    void lo_disponible_se_cuenta_en_64_bits() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // Not counted, so this large return leaves the stock figure out of the test.
        const qint64 v = variante(*db, producto(*db, QStringLiteral("Pastel")), 0, false);
        const qint64 id = venta(*db, 2e9);
        // The two lines hold 2 * 2147483647 = 4294967294 pieces, which wraps to -2 in a 32-bit
        // int. The subtotals are large so that a million pieces, at about 0.47 each, still refund
        // a positive amount and are not refused for that reason.
        linea(*db, id, v, QStringLiteral("Pastel"), std::numeric_limits<int>::max(), 1, 1e9);
        linea(*db, id, v, QStringLiteral("Pastel"), std::numeric_limits<int>::max(), 1, 1e9);
        db->conn->commit();
        const Database::ItemDevolucion uno{v, QStringLiteral("Pastel"), std::nullopt, 1'000'000, 1};
        // The text in brackets is what rechazo() gives back when the call raises no refusal.
        QCOMPARE(rechazo([&] { db->registrar_devolucion(id, {uno}, QStringLiteral("Dura"), {}); }),
                 QStringLiteral("(sin rechazo)"));
        QCOMPARE(db->cantidades_devueltas(id)[v], 1'000'000);
        // The return was made under the name "Pastel", and the key built without a name still
        // finds it: a variant is identified by its id, and the name does not take part.
        QCOMPARE(db->devueltas_por_clave(id).at(Database::clave_devolucion(v, {})), 1'000'000);
    }

    void devolucion_escribe_detalle_stock_y_salida_de_caja() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 p = producto(*db, QStringLiteral("Galleta"));
        const qint64 contada = variante(*db, p, 4, true, QStringLiteral("Chica"));
        const qint64 libre = variante(*db, p, 0, false, QStringLiteral("Grande"));
        // The sale number is set to 42 so that the six-digit form in the cash concept can be
        // checked as fixed text. Its total matches the three lines: 60 + 40 + 10 = 110.
        const qint64 id = venta(*db, 110, QStringLiteral("Transferencia"), 0, 42);
        linea(*db, id, contada, QStringLiteral("Galleta"), 2, 30, 60);
        linea(*db, id, libre, QStringLiteral("Galleta"), 1, 40, 40);
        linea(*db, id, std::nullopt, QStringLiteral("Decorado"), 1, 10, 10);
        db->conn->commit();

        // One call mixes the three kinds of line: a counted variant, an uncounted one and a
        // service. They must give one return, three detail rows and a single cash-out.
        const qint64 dev = db->registrar_devolucion(
            id,
            {{contada, QStringLiteral("Galleta"), QStringLiteral("Chica"), 2, 30},
             {libre, QStringLiteral("Galleta"), QStringLiteral("Grande"), 1, 40},
             {std::nullopt, QStringLiteral("Decorado"), std::nullopt, 1, 10}},
            QStringLiteral("  Se rompieron  "), QStringLiteral("ana"));

        const auto d = db->conn->consultar_uno(QStringLiteral("SELECT * FROM devoluciones WHERE id = ?"), {dev});
        QCOMPARE(d->entero("venta_id"), 42);
        QCOMPARE(d->texto("motivo"), QStringLiteral("Se rompieron"));
        QCOMPARE(d->real("monto_total"), 110.0);
        QCOMPARE(d->texto("fecha"), QStringLiteral("2026-03-05 12:00:00"));
        // Ordering by id gives the rows in the order they were inserted, so index 0 is the counted
        // size and index 2 the service.
        const Filas detalle = db->conn->consultar(
            QStringLiteral("SELECT variante_id, cantidad, precio_unitario, subtotal FROM devolucion_detalle "
                           "WHERE devolucion_id = ? ORDER BY id"),
            {dev});
        QCOMPARE(detalle.size(), size_t(3));
        QCOMPARE(detalle[0].real("precio_unitario"), 30.0);
        QCOMPARE(detalle[0].real("subtotal"), 60.0);
        QVERIFY(detalle[2].es_nulo("variante_id"));
        // Started at 4 and got 2 pieces back.
        QCOMPARE(stock(*db, contada), 6);
        QCOMPARE(stock(*db, libre), 0);  // an uncounted size stays as it was
        const auto caja = db->conn->consultar_uno(QStringLiteral("SELECT * FROM movimientos_caja"));
        QCOMPARE(caja->texto("tipo"), QStringLiteral("SALIDA"));
        QCOMPARE(caja->real("monto"), 110.0);
        QCOMPARE(caja->texto("concepto"), QStringLiteral("Devolución venta #000042"));
        QCOMPARE(caja->texto("empleado_usuario"), QStringLiteral("ana"));
        // Even a full refund leaves the total of the sale at 110. The return is stored beside the
        // sale and does not rewrite it.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT total FROM ventas WHERE id = 42")).real(), 110.0);
    }

    void devolucion_rechazada_no_escribe_nada_data() {
        // 0 stands for the normal sale and -1 for the one given away, because their ids are not
        // known until the fixture is written. Other values are used as the id itself.
        QTest::addColumn<qint64>("venta");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<bool>("variante_ajena");
        QTest::addColumn<bool>("sin_items");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("error");
        QTest::newRow("venta inexistente") << qint64(999) << 1 << false << false << "x" << "La venta no existe.";
        QTest::newRow("sin productos") << qint64(0) << 1 << false << true << "x"
                                       << "Selecciona al menos un producto para devolver.";
        QTest::newRow("motivo en blanco") << qint64(0) << 1 << false << false << "   "
                                          << "El motivo de la devolución es obligatorio.";
        QTest::newRow("cantidad cero") << qint64(0) << 0 << false << false << "x"
                                       << "La cantidad a devolver debe ser mayor a cero.";
        // The other product exists and has stock, so the refusal comes from its absence in this
        // sale, reported as 0 available.
        QTest::newRow("producto que no estaba en la venta")
            << qint64(0) << 1 << true << false << "x" << "No puedes devolver 1 de 'Otro'. Disponible para devolución: 0";
        // The line has one piece to give back but a subtotal of 0, so the refund works out at 0
        // and is refused.
        QTest::newRow("línea regalada: nada que reembolsar")
            << qint64(-1) << 1 << false << false << "x" << "El monto a reembolsar debe ser mayor a cero.";
    }
    void devolucion_rechazada_no_escribe_nada() {
        QFETCH(qint64, venta);
        QFETCH(int, cantidad);
        QFETCH(bool, variante_ajena);
        QFETCH(bool, sin_items);
        QFETCH(QString, motivo);
        QFETCH(QString, error);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 v = variante(*db, producto(*db, QStringLiteral("Pastel")), 5);
        const qint64 otra = variante(*db, producto(*db, QStringLiteral("Otro")), 5);
        // The fetched column hides the helper of the same name inside this function, hence the
        // leading colons.
        const qint64 id = ::venta(*db, 90);
        linea(*db, id, v, QStringLiteral("Pastel"), 2, 45, 90);
        const qint64 regalo = ::venta(*db, 0);
        linea(*db, regalo, v, QStringLiteral("Pastel"), 1, 45, 0);
        db->conn->commit();
        // Turns the markers of the data table into real ids; 999 passes through and matches no
        // sale.
        const qint64 objetivo = venta == 0 ? id : venta == -1 ? regalo : venta;
        std::vector<Database::ItemDevolucion> items;
        if (!sin_items)
            items.push_back({variante_ajena ? otra : v, variante_ajena ? QStringLiteral("Otro") : QStringLiteral("Pastel"),
                             std::nullopt, cantidad, 45});
        try {
            db->registrar_devolucion(objetivo, items, motivo, QStringLiteral("ana"));
            QFAIL("should have been refused");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), error);
        }
        // Together these checks cover the return, the cash-out and the stock, so a refusal that
        // came after a first write would be caught unless it was rolled back.
        QCOMPARE(contar(*db, QStringLiteral("devoluciones")), 0);
        QCOMPARE(contar(*db, QStringLiteral("movimientos_caja")), 0);
        QCOMPARE(stock(*db, v), 5);
        QVERIFY(!db->conn->en_transaccion());
    }

    // A failure after the stock went back up must take the stock down again with it.
    void fallo_de_la_salida_de_caja_deshace_todo() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 v = variante(*db, producto(*db, QStringLiteral("Pastel")), 5);
        const qint64 id = venta(*db, 90);
        linea(*db, id, v, QStringLiteral("Pastel"), 2, 45, 90);
        // Makes the cash-out fail inside SQLite, as a real write error would. RAISE(ABORT) undoes
        // just the failing statement and leaves the transaction open with its earlier writes, so
        // undoing the rest is up to registrar_devolucion.
        db->conn->ejecutar(QStringLiteral("CREATE TRIGGER caja_rota BEFORE INSERT ON movimientos_caja "
                                          "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
        // Creating a trigger is part of the transaction in SQLite, so it is committed along with
        // the sale before the failing call rolls back.
        db->conn->commit();
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos,
                                 db->registrar_devolucion(id, {{v, QStringLiteral("Pastel"), std::nullopt, 2, 45}},
                                                          QStringLiteral("x"), QStringLiteral("ana")));
        // 5 and not 7: the two returned pieces must not stay in stock without a refund.
        QCOMPARE(stock(*db, v), 5);
        QCOMPARE(contar(*db, QStringLiteral("devoluciones")), 0);
        QCOMPARE(contar(*db, QStringLiteral("devolucion_detalle")), 0);
        QVERIFY(!db->conn->en_transaccion());
    }
};

// Runs with a QCoreApplication, so the tests need no display. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PruebaInventario)
#include "test_database_inventario.moc"
