// Special orders: payments at the one-cent tolerance, the delivery rule, the
// states with their audit, the order lists, and two payments at the same moment.
#include "apoyo.h"
#include "almacen/database.h"
#include "base/reloj.h"

#include <QtTest>
#include <atomic>
#include <barrier>
#include <thread>

namespace {

// The fixed "now" of these tests. The delivery dates further down are picked around it, from
// 2024-04-01, two months back, to 2024-06-10, a week ahead, so moving it changes which orders
// count as recent.
const QDateTime AHORA(QDate(2024, 6, 3), QTime(12, 0));

}  // namespace

// The tests place orders through pedido(), act on them through Database and read the rows back
// with venta() or plain SQL. The exact ids, list contents and audit counts they expect hold only
// if no rows are left over from another test or data row.
class PruebaPedidos : public PruebaConBase {
    Q_OBJECT

    RenglonCarrito renglon_;
    // Id of the customer inserted by preparar(); pedido() falls back to it when no other customer
    // is given.
    qint64 cliente_ = 0;

    // Registers an order of one line priced at the whole total and returns the sale id. What is
    // owed is total minus deposito: pedido(500, 200) leaves 300, and equal amounts give an order
    // with nothing pending.
    qint64 pedido(double total, double deposito, const QString& entrega = QStringLiteral("2024-06-05 18:00"),
                  std::optional<qint64> cliente = std::nullopt) {
        // The price is changed on a copy, because other tests sell renglon_ as it is in plain cash
        // sales.
        RenglonCarrito r = renglon_;
        r.precio_unitario = total;
        return db->registrar_venta({r}, METODO_PEDIDO, QStringLiteral("Lupita"), deposito, QStringLiteral("ana"),
                                    {.cliente_id = cliente.value_or(cliente_), .fecha_entrega = entrega});
    }
    // The result is dereferenced without a check, so the id must belong to a sale that exists.
    Venta venta(qint64 id) { return *db->obtener_venta(id).first; }
    // Writes state and balance straight into the row, going round actualizar_estado_pedido(),
    // which refuses "Entregado" while money is owed. That is how a test gets an order both
    // delivered and in debt.
    void poner_estado(qint64 id, const QString& estado, double saldo) {
        db->conn->ejecutar(QStringLiteral("UPDATE ventas SET estado_pedido = ?, saldo_pendiente = ? WHERE id = ?"),
                            {estado, saldo, id});
        db->conn->commit();
    }

    // The clock is fixed before anything is stored, so later dates are measured from AHORA. The
    // customer's id has to be read right after its INSERT, since another insert on this connection
    // would replace the last id.
    void preparar() override {
        reloj::fijar(AHORA);
        renglon_ = renglon_sin_stock(*db, QStringLiteral("Pastel"));
        db->conn->ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES ('Lupita', '555')"));
        cliente_ = db->conn->ultimo_id();
        db->conn->commit();
    }

private slots:
    // The rows start from a balance of 300. Paying 300.01 goes over by one cent and is accepted
    // with the balance ending at 0, not at -0.01; 300.02 is refused and the 300 stay owed. The
    // partial row leaves 300 - 120.5 = 179.5.
    void abono_en_la_tolerancia_data() {
        QTest::addColumn<double>("monto");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<double>("saldo");
        QTest::newRow("un centavo de más salda") << 300.01 << "" << 0.0;
        QTest::newRow("dos centavos de más")
            << 300.02 << "El abono ($300.02) no puede ser mayor al saldo pendiente ($300.00)." << 300.0;
        QTest::newRow("parcial") << 120.5 << "" << 179.5;
        QTest::newRow("cero") << 0.0 << "El monto del abono debe ser mayor a cero." << 300.0;
    }
    void abono_en_la_tolerancia() {
        QFETCH(double, monto);
        QFETCH(QString, mensaje);
        QFETCH(double, saldo);
        const qint64 id = pedido(500, 200);
        double devuelto = -1;
        // rechazo() gives the refusal's message, or "(sin rechazo)" when the call goes through, so
        // one comparison covers accepted and refused rows.
        QCOMPARE(rechazo([&] { devuelto = db->registrar_abono(id, monto, QStringLiteral("beto")); }),
                 mensaje.isEmpty() ? QStringLiteral("(sin rechazo)") : mensaje);
        const Venta v = venta(id);
        QCOMPARE(v.real("saldo_pendiente"), saldo);
        const double pagado = mensaje.isEmpty() ? monto : 0;
        // The payment is added in full to both columns, even the cent that the balance ignores:
        // 300.01 takes recibido from 200 to 500.01 and cambio from -300 to 0.01. The margin of
        // 1e-9 absorbs binary rounding in those sums.
        QVERIFY(qAbs(v.real("recibido") - (200 + pagado)) < 1e-9);
        QVERIFY(qAbs(v.real("cambio") - (-300 + pagado)) < 1e-9);
        if (mensaje.isEmpty()) QCOMPARE(devuelto, saldo);
        // The deposit of 200 is not listed as a payment, so an accepted row shows one entry and a
        // refused row none.
        QCOMPARE(db->listar_abonos_venta(id).size(), size_t(mensaje.isEmpty() ? 1 : 0));
    }

    // A payment returns the balance left, hence 0.0 after paying the 300 owed. The next one is
    // refused because nothing is pending, and id + 1 is refused as unknown because just one sale
    // exists at that point.
    void abono_sobre_venta_pagada_o_inexistente() {
        const qint64 id = pedido(500, 200);
        QCOMPARE(db->registrar_abono(id, 300), 0.0);
        QCOMPARE(rechazo([&] { db->registrar_abono(id, 10); }), QStringLiteral("Esta venta ya no tiene saldo pendiente."));
        QCOMPARE(rechazo([&] { db->registrar_abono(id + 1, 10); }), QStringLiteral("La venta no existe."));
        // Any sale that owes takes payments, and a null recibido/cambio counts as 0.
        db->conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, saldo_pendiente) "
                                           "VALUES ('2024-06-01', 80, 0, 'Efectivo', 80)"));
        const qint64 otra = db->conn->ultimo_id();
        db->conn->commit();
        QCOMPARE(db->registrar_abono(otra, 30), 50.0);
        QCOMPARE(venta(otra).real("recibido"), 30.0);
        QCOMPARE(venta(otra).real("cambio"), 30.0);
    }

    void estados_y_regla_de_entrega() {
        // Sets SQLite's AUTOINCREMENT counter for ventas to 41, so the first sale gets id 42 and
        // the messages can be compared with a fixed "#000042". It must run before a sale is
        // registered, while the table has no counter row of its own.
        db->conn->ejecutar(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('ventas', 41)"));
        db->conn->commit();
        const qint64 id = pedido(350, 200);
        QCOMPARE(id, 42);
        // 350 - 200 leaves 150 owed, which blocks delivery. The two changes after it show that an
        // order may move to ready and back to pending while it still owes.
        QCOMPARE(rechazo([&] { db->actualizar_estado_pedido(id, QStringLiteral("Entregado"), QStringLiteral("ana")); }),
                 QStringLiteral("El pedido #000042 todavía debe $150.00: no se entrega hasta que quede pagado."));
        db->actualizar_estado_pedido(id, QStringLiteral("Listo para entregar"), QStringLiteral("ana"));
        db->actualizar_estado_pedido(id, QStringLiteral("Pendiente"), QStringLiteral("ana"));
        QCOMPARE(venta(id).texto("estado_pedido"), QStringLiteral("Pendiente"));
        const Filas audit = db->conn->consultar(
            QStringLiteral("SELECT accion, entidad, entidad_id, detalle, empleado_usuario FROM auditoria ORDER BY id"));
        // Two audit rows for three attempts: the refused delivery wrote none.
        QCOMPARE(audit.size(), size_t(2));
        QCOMPARE(audit[0].texto("accion"), QStringLiteral("ACTUALIZAR_ESTADO_PEDIDO"));
        QCOMPARE(audit[0].texto("entidad"), QStringLiteral("venta"));
        QCOMPARE(audit[0].entero("entidad_id"), 42);
        QCOMPARE(audit[0].texto("detalle"), QStringLiteral("Pedido especial #000042: Pendiente -> Listo para entregar"));
        QCOMPARE(audit[1].texto("detalle"), QStringLiteral("Pedido especial #000042: Listo para entregar -> Pendiente"));

        // Paying the 150 brings the balance to 0, and the same change to "Entregado" that was
        // refused above now passes.
        db->registrar_abono(id, 150);
        db->actualizar_estado_pedido(id, QStringLiteral("Entregado"));
        QCOMPARE(venta(id).texto("estado_pedido"), QStringLiteral("Entregado"));

        // A row with no state can still be changed; the audit text then shows "(sin estado)" as
        // the old value.
        db->conn->ejecutar(QStringLiteral("UPDATE ventas SET estado_pedido = NULL WHERE id = ?"), {id});
        db->conn->commit();
        db->actualizar_estado_pedido(id, QStringLiteral("Pendiente"));
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT detalle FROM auditoria ORDER BY id DESC LIMIT 1")).texto(),
                 QStringLiteral("Pedido especial #000042: (sin estado) -> Pendiente"));
    }

    // caso is a position in the casos array of estado_rechazado(), so rows and lambdas must be
    // kept in the same order.
    void estado_rechazado_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("estado") << 0 << "Estado de pedido inválido: Perdido";
        QTest::newRow("no existe") << 1 << "Ese pedido ya no existe.";
        QTest::newRow("venta en efectivo") << 2 << "Esa venta no es un pedido especial.";
    }
    void estado_rechazado() {
        QFETCH(int, caso);
        QFETCH(QString, mensaje);
        const qint64 id = pedido(100, 100);
        // Registered after the order, so contado is the highest sale id and contado + 1 belongs to
        // no sale.
        const qint64 contado =
            db->registrar_venta({renglon_}, QStringLiteral("Efectivo"), {}, std::nullopt, {});
        const std::function<void()> casos[] = {
            [&] { db->actualizar_estado_pedido(id, QStringLiteral("Perdido")); },
            [&] { db->actualizar_estado_pedido(contado + 1, QStringLiteral("Pendiente")); },
            [&] { db->actualizar_estado_pedido(contado, QStringLiteral("Pendiente")); },
        };
        QCOMPARE(rechazo(casos[caso]), mensaje);
        // A refused change leaves no audit row, and neither do the two sales registered above.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM auditoria")).entero(), 0);
    }

    void listas_de_pedidos() {
        const qint64 hoy = pedido(500, 100, QStringLiteral("2024-06-03 18:00"));
        const qint64 manana_temprano = pedido(500, 500, QStringLiteral("2024-06-04 09:00"));
        // A delivery date without an hour sorts ahead of "2024-06-04 09:00". This order is created
        // after manana_temprano yet listed before it, which shows that the list follows the
        // delivery date and not the id.
        const qint64 manana = pedido(500, 500, QStringLiteral("2024-06-04"));
        db->actualizar_estado_pedido(manana_temprano, QStringLiteral("Listo para entregar"));
        auto ids = [](const std::vector<Venta>& vs) {
            QList<qint64> t;
            for (const Venta& v : vs) t << v.entero("id");
            return t;
        };
        QCOMPARE(ids(db->listar_pedidos_especiales()), (QList<qint64>{hoy, manana, manana_temprano}));
        // With the same day as both limits, the 09:00 order is still found, so the upper limit
        // covers the whole day and not just its midnight.
        QCOMPARE(ids(db->listar_pedidos_especiales(std::nullopt, QStringLiteral("2024-06-04"),
                                                    QStringLiteral("2024-06-04"))),
                 (QList<qint64>{manana, manana_temprano}));
        QCOMPARE(ids(db->listar_pedidos_especiales(QStringLiteral("Pendiente"))), (QList<qint64>{hoy, manana}));
        // The top bar counts those not delivered, a missing state included.
        QCOMPARE(db->contar_pedidos_sin_entregar(), 3);
        db->actualizar_estado_pedido(manana_temprano, QStringLiteral("Entregado"));
        db->conn->ejecutar(QStringLiteral("UPDATE ventas SET estado_pedido = NULL WHERE id = ?"), {manana});
        db->conn->commit();
        QCOMPARE(db->contar_pedidos_sin_entregar(), 2);

        db->conn->ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES ('Otro', '1')"));
        const qint64 otro = db->conn->ultimo_id();
        db->conn->commit();
        const qint64 ajeno = pedido(300, 100, QStringLiteral("2024-06-06"), otro);
        // hoy owes 400 and ajeno 200. The two orders of 2024-06-04 were paid in full by their
        // deposit, so they stay out whatever their state.
        QCOMPARE(ids(db->listar_ventas_con_saldo_pendiente()), (QList<qint64>{hoy, ajeno}));
        QCOMPARE(ids(db->listar_ventas_con_saldo_pendiente(otro)), QList<qint64>{ajeno});
    }

    void pedidos_vigentes() {
        // Delivered and paid 40 days ago: left out. Delivered 10 days ago: in. Delivered owing: in.
        const qint64 viejo = pedido(500, 500, QStringLiteral("2024-04-24 18:00"));
        const qint64 reciente = pedido(500, 500, QStringLiteral("2024-05-24 18:00"));
        const qint64 debe = pedido(500, 100, QStringLiteral("2024-04-01"));
        const qint64 pendiente = pedido(300, 100, QStringLiteral("2024-06-10 10:00"));
        // Moves the clock a minute past the moment the orders were placed, so the steps that
        // follow do not share it.
        reloj::fijar(AHORA.addSecs(60));
        db->registrar_abono(pendiente, 50);
        db->registrar_abono(pendiente, 25);
        db->actualizar_estado_pedido(viejo, QStringLiteral("Entregado"));
        db->actualizar_estado_pedido(reciente, QStringLiteral("Entregado"));
        poner_estado(debe, QStringLiteral("Entregado"), 400);
        db->registrar_venta({renglon_}, QStringLiteral("Efectivo"), {}, std::nullopt, {});

        // The cut-off is 30 days before AHORA. viejo falls before it and is settled, so it goes;
        // debe is older still but owes 400, so it stays. The cash sale above must not appear
        // either.
        const auto vigentes = db->pedidos_vigentes(QStringLiteral("2024-05-04"));
        QList<qint64> ids;
        for (const PedidoVigente& p : vigentes) {
            ids << p.venta.entero("id");
            QCOMPARE(p.renglones.size(), size_t(1));
            QCOMPARE(p.renglones[0].entero("venta_id"), p.venta.entero("id"));
        }
        // Sorted by delivery date: 2024-04-01, 2024-05-24, 2024-06-10. By id, reciente would come
        // before debe.
        QCOMPARE(ids, (QList<qint64>{debe, reciente, pendiente}));
        QCOMPARE(vigentes[2].abonos.size(), size_t(2));
        QCOMPARE(vigentes[2].abonos[0].real("monto"), 50.0);
        QVERIFY(vigentes[0].abonos.empty());
        QVERIFY(vigentes[0].venta.contiene("empleado_usuario"));
    }

    // Two connections to the same file each try to pay the whole balance of 300 at once. One must
    // win, and the other must see the balance already at 0. Ten rounds give the threads more
    // chances to overlap.
    void dos_abonos_a_la_vez() {
        Database otra(base->ruta());
        for (int ronda = 0; ronda < 10; ++ronda) {
            const qint64 id = pedido(500, 200);
            std::atomic<int> pasaron = 0;
            std::atomic<int> rechazados = 0;
            std::barrier salida(2);
            auto abonar = [&](Database& db) {
                // Neither thread goes on until both have arrived, so the two payments start as
                // close together as possible.
                salida.arrive_and_wait();
                try {
                    db.registrar_abono(id, 300);
                    ++pasaron;
                } catch (const ErrorValidacion& e) {
                    // Only this message counts. A refusal for another reason leaves rechazados at
                    // 0 and the round fails.
                    if (e.mensaje() == QStringLiteral("Esta venta ya no tiene saldo pendiente.")) ++rechazados;
                }
            };
            std::thread a(abonar, std::ref(*db));
            std::thread b(abonar, std::ref(otra));
            a.join();
            b.join();
            QCOMPARE(pasaron.load(), 1);
            QCOMPARE(rechazados.load(), 1);
            const Venta v = venta(id);
            // 200 of deposit plus a single 300. Had both payments gone in, recibido would be 800.
            QCOMPARE(v.real("recibido"), 500.0);
            QCOMPARE(v.real("saldo_pendiente"), 0.0);
        }
    }
};

QTEST_GUILESS_MAIN(PruebaPedidos)
#include "test_database_pedidos.moc"
