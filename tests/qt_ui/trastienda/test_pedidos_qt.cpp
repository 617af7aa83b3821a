// The special-orders window: delivery as a table of cases (paid, owing, cancelled,
// paid meanwhile from another connection), payments against a balance that moved,
// the debt line, the export's filter lines and the payment history's totals.
#include "apoyo.h"
#include "modales.h"
#include "almacen/database.h"
#include "base/reloj.h"
#include "qt_ui/trastienda/pedidos_qt.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace pedidos_qt;

namespace {

// The moment the clock is fixed at. Expectations that depend on today, such as the history's
// default dates, are worked out from it.
const QDateTime AHORA(QDate(2026, 3, 10), QTime(12, 0));

// A step that closes a dialog as Cancel would; anything that is not a QDialog is left alone.
void cerrar(QWidget* m) {
    if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
}

// Types the amount into the payment dialog and accepts it.
Respondedor::Paso pagar(double monto) {
    // The amount is captured by value because the step runs later, when the dialog opens and
    // pagar() has long returned. A failed QVERIFY leaves just the step, not the test.
    return [monto](QWidget* m) {
        auto* d = qobject_cast<DialogoRegistrarAbono*>(m);
        QVERIFY(d);
        d->campo->setValue(monto);
        d->btn_aceptar->click();
    };
}

}  // namespace

// The expected sentences contain ticket numbers such as #000001, so they hold just as long as each
// test and data row starts with an empty store and the order comes first.
class PruebaPedidos : public PruebaConBase {
    Q_OBJECT

    RenglonCarrito renglon_;

    // Registers an order of the given total with its deposit and returns the sale's id. The shared
    // line is copied before its price changes, so calls do not affect each other. Each call also
    // adds a new customer, even under a name already used.
    qint64 pedido(double total, double deposito, const QString& cliente = QStringLiteral("Lupita")) {
        RenglonCarrito r = renglon_;
        r.precio_unitario = total;
        const qint64 cid = db->agregar_cliente({.nombre = cliente});
        return db->registrar_venta({r}, METODO_PEDIDO, cliente, deposito, QStringLiteral("ana"),
                                    {.cliente_id = cid, .fecha_entrega = QStringLiteral("2026-03-12 18:00")});
    }
    // Finds the order through the proxy, as the window may sort it, and selects it. As QFAIL
    // leaves just this helper, the test goes on after a miss.
    void elegir(DialogoPedidosEspeciales& w, qint64 id) {
        for (int i = 0; i < w.proxy()->rowCount(); ++i)
            if (w.modelo()->fila(w.proxy()->mapToSource(w.proxy()->index(i, 0)).row())->entero("id") == id) {
                w.tabla()->selectRow(i);
                return;
            }
        QFAIL("order not listed");
    }
    // Reads the order from the store and not from the window, so a test can compare the two. The
    // id must exist, since the result is dereferenced unchecked.
    Venta venta(qint64 id) { return *db->obtener_venta(id).first; }

    // The clock is fixed before anything is stored, so that orders and payments get known dates.
    // The line kept here carries no stock, which leaves the tests free of inventory effects.
    void preparar() override {
        reloj::fijar(AHORA);
        renglon_ = renglon_sin_stock(*db, QStringLiteral("Pastel de tres leches"));
    }

private slots:
    // Each row gives the order's state, the money, and the full list of dialogs expected in order.
    // That list also drives the answers, so a row needs no code of its own.
    void entregar_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<double>("deposito");      // of a $500.00 order
        QTest::addColumn<double>("pago_de_otro");  // paid from a second connection after drawing
        QTest::addColumn<double>("abono");         // < 0: the payment dialog is cancelled
        QTest::addColumn<QString>("estado_final");
        QTest::addColumn<double>("saldo_final");
        QTest::addColumn<QStringList>("vistos");
        const QString t = QStringLiteral("Ticket #000001");
        const QString l = QStringLiteral("Listo para entregar");
        // 500 less a deposit of 350 leaves 150. Paying all of it delivers the order at once,
        // without a further question, and prints the ticket.
        QTest::newRow("pagado completo al entregar")
            << l << 350.0 << 0.0 << 150.0 << "Entregado" << 0.0 << QStringList{"Cobrar para entregar", t};
        // Paying 100 of the 150 leaves 50. The payment stays registered and has its ticket, but
        // the state does not move; the notice comes before the ticket.
        QTest::newRow("abono parcial: sigue debiendo")
            << l << 350.0 << 0.0 << 100.0 << l << 50.0
            << QStringList{"Cobrar para entregar",
                           "Todavía debe: Se registró el abono, pero el pedido #000001 todavía debe $50.00: se "
                           "entrega cuando quede pagado.",
                           t};
        // Without a payment nothing changes: no ticket, no notice, and the balance is still 150.
        QTest::newRow("cobro cancelado") << l << 350.0 << 0.0 << -1.0 << l << 150.0
                                         << QStringList{"Cobrar para entregar"};
        QTest::newRow("sin saldo: se confirma")
            << l << 500.0 << 0.0 << 0.0 << "Entregado" << 0.0
            << QStringList{"Confirmar: ¿Marcar el pedido #000001 como 'Entregado'?"};
        // The window was drawn with 150 owing and the other connection then paid it. Asking for
        // confirmation instead of money shows that the balance is read again before deciding.
        QTest::newRow("otra caja lo pagó mientras tanto")
            << l << 350.0 << 150.0 << 0.0 << "Entregado" << 0.0
            << QStringList{"Confirmar: ¿Marcar el pedido #000001 como 'Entregado'?"};
        // A balance holds back the delivery, not the step before it: this order becomes ready
        // while still owing 400.
        QTest::newRow("pendiente pasa a listo")
            << "Pendiente" << 100.0 << 0.0 << 0.0 << l << 400.0
            << QStringList{"Confirmar: ¿Marcar el pedido #000001 como 'Listo para entregar'?"};
        QTest::newRow("ya entregado") << "Entregado" << 500.0 << 0.0 << 0.0 << "Entregado" << 0.0
                                      << QStringList{"Aviso: Ese pedido ya está Entregado."};
    }
    void entregar() {
        QFETCH(QString, estado);
        QFETCH(double, deposito);
        QFETCH(double, pago_de_otro);
        QFETCH(double, abono);
        QFETCH(QString, estado_final);
        QFETCH(double, saldo_final);
        QFETCH(QStringList, vistos);
        const qint64 id = pedido(500, deposito);
        // A new order starts as "Pendiente". The others are led through the same steps as in the
        // shop, so a delivered one passes through "Listo para entregar" first.
        if (estado != QStringLiteral("Pendiente")) {
            db->actualizar_estado_pedido(id, QStringLiteral("Listo para entregar"));
            if (estado == QStringLiteral("Entregado")) db->actualizar_estado_pedido(id, estado);
        }
        DialogoPedidosEspeciales w(nullptr, *db, [] { return QStringLiteral("beto"); });
        elegir(w, id);
        // Done after the window has drawn and the order is chosen, which leaves the window holding
        // an old balance.
        if (pago_de_otro > 0) base->abrir()->registrar_abono(id, pago_de_otro, QStringLiteral("movil"));

        std::deque<Respondedor::Paso> pasos;
        // Turns each expected text into the answer for that dialog: the payment is typed or
        // cancelled, the question gets a yes, the ticket is closed, and any other message is
        // accepted.
        for (const QString& v : vistos) {
            if (v == QStringLiteral("Cobrar para entregar"))
                pasos.push_back(abono < 0 ? Respondedor::Paso(cerrar) : pagar(abono));
            else if (v.startsWith(QStringLiteral("Confirmar")))
                pasos.push_back([](QWidget* m) { pulsar(m, QStringLiteral("Sí")); });
            else if (v.startsWith(QStringLiteral("Ticket")))
                pasos.push_back([](QWidget* m) {
                    // A ticket printed now shows what the order is at this moment.
                    cerrar(m);
                });
            else
                pasos.push_back([](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); });
        }
        Respondedor r(std::move(pasos));
        w.avanzar_estado();
        // Compares the whole list, so a dialog too many, one missing or two swapped all fail,
        // besides a wrong sentence.
        QCOMPARE(r.vistos, vistos);
        const Venta v = venta(id);
        QCOMPARE(v.texto("estado_pedido"), estado_final);
        QCOMPARE(v.real("saldo_pendiente"), saldo_final);
        // The window shows what the store has, and keeps the order chosen.
        QCOMPARE(w.pedido_elegido()->texto("estado_pedido"), estado_final);
    }

    // Three stale balances in turn: paid off before the dialog opens, reduced while it is open,
    // and then a zero followed by a valid amount. The last part works on what the second left
    // behind.
    void abono_contra_un_saldo_que_cambio() {
        // Paid in full from another connection after drawing: nothing to pay.
        const qint64 a = pedido(500, 200);
        DialogoPedidosEspeciales w(nullptr, *db);
        elegir(w, a);
        base->abrir()->registrar_abono(a, 300, QStringLiteral("movil"));
        {
            Respondedor r({[](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }});
            // No dialog for the amount opens here: the balance is read anew, found to be zero, and
            // the call returns without a payment.
            QVERIFY(!w.registrar_abono());
            QCOMPARE(r.vistos, QStringList{"Aviso: Ese pedido ya no tiene saldo pendiente."});
        }
        // Paid in part from another connection while the payment dialog is open: the store
        // refuses the amount above the new balance and the window says its sentence.
        const qint64 b = pedido(500, 200);
        // The second order was created after the window drew its list, so it has to be read again
        // before the order can be chosen.
        w.refrescar();
        elegir(w, b);
        {
            // The order owes 300 when the dialog opens. The other payment of 250 lowers that to
            // 50, and the 300 typed afterwards, right a moment ago, is now too much.
            Respondedor r({[&](QWidget* m) {
                               base->abrir()->registrar_abono(b, 250, QStringLiteral("movil"));
                               pagar(300)(m);
                           },
                           [](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }});
            QVERIFY(!w.registrar_abono());
            QCOMPARE(r.vistos, (QStringList{"Registrar abono",
                                            "Error: El abono ($300.00) no puede ser mayor al saldo pendiente ($50.00)."}));
        }
        // 300 - 250 = 50: the refused payment left no trace.
        QCOMPARE(venta(b).real("saldo_pendiente"), 50.0);
        // A zero amount keeps the dialog open with its sentence; then a real payment goes through.
        {
            // After the error the payment dialog is on top again and takes the real amount.
            Respondedor r({pagar(0), [](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }, pagar(20), cerrar});
            QCOMPARE(w.registrar_abono(), std::optional<double>(20));
            QCOMPARE(r.vistos, (QStringList{"Registrar abono", "Error: El abono debe ser mayor a cero.",
                                            "Registrar abono", "Ticket #000002"}));
        }
        // 50 - 20 = 30, so of the two amounts typed just the second was registered.
        QCOMPARE(venta(b).real("saldo_pendiente"), 30.0);
        QCOMPARE(w.pedido_elegido()->entero("id"), b);
    }

    void filtro_y_linea_de_deuda() {
        pedido(500, 420);     // owes 80
        pedido(1500, 299.5);  // owes 1,200.50
        const qint64 c = pedido(300, 300);
        // Written straight into the table to get a remainder below one cent, as arithmetic with
        // decimals can leave. It must not count as debt, in the line or in the filter.
        db->conn->ejecutar(QStringLiteral("UPDATE ventas SET saldo_pendiente = 0.004 WHERE id = ?"), {c});
        db->conn->commit();
        DialogoPedidosEspeciales w(nullptr, *db);
        // 80.00 + 1,200.50 = 1,280.50. All three orders are listed, but the text counts the two
        // that owe.
        QCOMPARE(w.linea_deuda()->text(), QStringLiteral("Por cobrar: 2 pedidos deben $1,280.50"));
        QCOMPARE(w.modelo()->rowCount(), 3);
        w.solo_deben()->setChecked(true);
        QCOMPARE(w.modelo()->rowCount(), 2);  // $0.004 counts as paid
        w.elegir_estado(QStringLiteral("Pendiente"));
        QCOMPARE(w.ayuda()->text(), QStringLiteral("clic otra vez para ver todos"));
        QCOMPARE(filtro_pedidos(w.filtro(), true), QStringLiteral("Pendiente  ·  solo los que deben"));
        // Choosing the active state a second time removes the filter, as the help text announces.
        w.elegir_estado(QStringLiteral("Pendiente"));
        QCOMPARE(w.filtro(), TODOS_LOS_ESTADOS);
        QCOMPARE(w.ayuda()->text(), QStringLiteral("(se muestran todos)"));
        w.elegir_estado(QStringLiteral("Entregado"));
        QCOMPARE(w.modelo()->rowCount(), 0);
        // The line speaks of the orders listed, not of the whole store: none is delivered, so
        // nothing is owed here although two other orders still owe.
        QCOMPARE(w.linea_deuda()->text(), QStringLiteral("Sin saldo por cobrar"));
        QCOMPARE(filtro_pedidos(TODOS_LOS_ESTADOS, false), QStringLiteral("Todos los estados"));
        QCOMPARE(filtro_pedidos(QStringLiteral("Listo para entregar"), true),
                 QStringLiteral("Listo para entregar  ·  solo los que deben"));
        QCOMPARE(texto_deuda(db->listar_pedidos_especiales()), QStringLiteral("Por cobrar: 2 pedidos deben $1,280.50"));
        // With a single order, both the noun and the verb change to the singular.
        QCOMPARE(texto_deuda({db->listar_pedidos_especiales().front()}), QStringLiteral("Por cobrar: 1 pedido debe $80.00"));
    }

    void historial_de_pagos() {
        // The clock is moved before each operation, so the three payments fall on 5 January, 1
        // March and 9 March. It goes back to the fixed day before the window opens, because the
        // default dates depend on it.
        reloj::fijar(QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
        const qint64 a = pedido(500, 200, QStringLiteral("Lupita Ramírez"));
        reloj::fijar(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        db->registrar_abono(a, 100, QStringLiteral("beto"));
        reloj::fijar(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
        const qint64 c = pedido(300, 50, QStringLiteral("Marta"));
        reloj::fijar(AHORA);

        DialogoHistorialPagosGlobal h(nullptr, *db);
        QCOMPARE(h.modelo()->rowCount(), 3);
        // Deposits count as payments: 200 + 100 + 50 = 350. The debt is 500 - 300 = 200 for the
        // first order plus 300 - 50 = 250 for the second, 450 in all.
        QCOMPARE(h.pie()->text(), QStringLiteral("3 pago(s) · Cobrado: $350.00 · Resta de adeudo: $450.00"));
        QVERIFY(!h.desde()->isEnabled());
        // The default dates: the last month, today included.
        h.con_fechas()->setChecked(true);
        QVERIFY(h.desde()->isEnabled());
        // January falls outside the last month, so 100 + 50 = 150 was collected. Both orders still
        // have a payment listed, and the debt shown is their present balance, not one for the
        // period.
        QCOMPARE(h.pie()->text(), QStringLiteral("2 pago(s) · Cobrado: $150.00 · Resta de adeudo: $450.00"));
        h.hasta()->setDate(QDate(2026, 3, 5));
        // Ending on 5 March leaves the payment of 100 alone, and with it the debt of its order,
        // 200.
        QCOMPARE(h.pie()->text(), QStringLiteral("1 pago(s) · Cobrado: $100.00 · Resta de adeudo: $200.00"));
        h.con_fechas()->setChecked(false);
        // The search filters what was read, in any case; the debt covers that customer's orders once each.
        QTest::keyClicks(h.busqueda(), QStringLiteral("LUPI"));
        // Two payments of the same order are listed, yet its balance of 200 is added once; adding
        // it per row would give 400.
        QCOMPARE(h.pie()->text(), QStringLiteral("2 pago(s) · Cobrado: $300.00 · Resta de adeudo: $200.00"));
        QCOMPARE(filtro_historial(h.busqueda()->text(), false, {}, {}),
                 QStringLiteral("Cliente: \"LUPI\"  ·  Todas las fechas"));
        QCOMPARE(filtro_historial(QString(), true, QStringLiteral("2026-02-10"), QStringLiteral("2026-03-10")),
                 QStringLiteral("Del 2026-02-10 al 2026-03-10"));
        h.con_fechas()->setChecked(true);
        // Must undo both filters set just before, the customer and the dates, and list the three
        // payments again.
        h.ver_todo();
        QVERIFY(h.busqueda()->text().isEmpty());
        QVERIFY(!h.con_fechas()->isChecked());
        QCOMPARE(h.modelo()->rowCount(), 3);
        // Each row of an order carries the order's total and its current balance.
        for (const Fila& f : h.modelo()->filas)
            if (f.entero("venta_id") == c) QCOMPARE(f.real("saldo_pendiente"), 250.0);
    }

    // Seven columns in windows narrower than their declared widths: the cells may be cut,
    // every column title shows whole.
    void titulos_enteros() {
        pedido(500, 100, QStringLiteral("María Fernanda López Ibarra"));
        DialogoPedidosEspeciales w(nullptr, *db);
        DialogoHistorialPagosGlobal h(nullptr, *db);
        // The two windows have different types, so the list names the base class for the loop to
        // treat them alike. They are shown because the columns get their final widths in the
        // layout.
        for (QDialog* d : std::initializer_list<QDialog*>{&w, &h}) {
            d->resize(1100, 600);
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
        }
        for (TablaProporcional* t : {w.tabla(), h.tabla()}) {
            QHeaderView* cab = t->horizontalHeader();
            for (int c = 0; c < t->model()->columnCount(); ++c) {
                const QString titulo = t->model()->headerData(c, Qt::Horizontal).toString();
                // Measures each title with the header's own font and asks for at least that width.
                // The title goes with the check, so a failure names the column that is too narrow.
                QVERIFY2(cab->sectionSize(c) >= cab->fontMetrics().horizontalAdvance(titulo), qPrintable(titulo));
            }
        }
    }
};

QTEST_MAIN(PruebaPedidos)
#include "test_pedidos_qt.moc"
