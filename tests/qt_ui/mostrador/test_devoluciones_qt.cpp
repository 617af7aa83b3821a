// The returns dialog driven through its widgets over a real database file:
// finding the ticket, what each line can still give back, the refund at what
// was paid, and the return recorded (or refused) exactly as the store does it.
#include "apoyo.h"
#include "qt_ui/mostrador/devoluciones_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "base/reloj.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using messagebox::Mensaje;
using messagebox::Silenciar;

namespace {

// Drives the returns dialog through its widgets over a temporary database and checks both what it
// shows and what gets stored. Small helpers insert products and sales directly with SQL; a test
// then searches a ticket, adds lines to the return and records it. The dialog works out what is
// left and what is refunded, and the store checks and writes the return, the stock and the cash
// movement, so several tests compare the two. A Silenciar has to be alive before any step that may
// show a message, since it records the messages and answers the questions.
qint64 variante(Database& db, const QString& producto, const QString& tamano, int stock) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, precio_venta, precio_costo) VALUES (?, 45, 12)"),
                      {producto});
    // Read before the next insert, which would replace it with the variant's id.
    const qint64 p = db.conn->ultimo_id();
    // Stock control is on, so a return has a stock figure to put back. An empty size is stored as
    // NULL, and such an item is shown by its name alone.
    db.conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, stock, controla_stock) "
                                     "VALUES (?, ?, ?, 1)"),
                      {p, tamano.isEmpty() ? Valor() : Valor(tamano), stock});
    return db.conn->ultimo_id();
}

// One line of a sale as it will be stored. A line without variante_id is a service. The subtotal
// is given separately from quantity and price because an offer can make it smaller than their
// product.
struct Linea {
    std::optional<qint64> variante_id;
    QString nombre;
    QString desc;
    int cantidad;
    double precio;
    double subtotal;
};

// Inserts a finished sale directly, so it neither takes stock nor records a cash movement and each
// test starts from the figures it gave. saldo is the part of the total the customer still owes.
qint64 venta(Database& db, qint64 id, double total, const std::vector<Linea>& lineas,
             const QString& metodo = QStringLiteral("Efectivo"), double saldo = 0, const QString& cliente = {}) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO ventas (id, fecha, total, costo_total, metodo_pago, cliente, "
                                     "saldo_pendiente) VALUES (?, '2026-03-02 10:00:00', ?, 0, ?, ?, ?)"),
                      {id, total, metodo, cliente, saldo});
    for (const Linea& l : lineas)
        db.conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, "
                                         "variante_desc, cantidad, precio_unitario, costo_unitario, subtotal) "
                                         "VALUES (?, ?, ?, ?, ?, ?, 12, ?)"),
                          {id, l.variante_id, l.nombre, l.desc.isEmpty() ? Valor() : Valor(l.desc), l.cantidad,
                           l.precio, l.subtotal});
    // Needed so that a second connection to the same file, as in the test with another counter,
    // can see the sale.
    db.conn->commit();
    return id;
}

qint64 stock(Database& db, qint64 v) {
    return db.conn->escalar(QStringLiteral("SELECT stock FROM variantes WHERE id = ?"), {v}).entero();
}
// TOTAL gives 0.0 when there are no rows, where SUM would give NULL.
double salidas_caja(Database& db) {
    return db.conn->escalar(QStringLiteral("SELECT TOTAL(monto) FROM movimientos_caja WHERE tipo = 'SALIDA'")).real();
}
qint64 devoluciones(Database& db) {
    return db.conn->escalar(QStringLiteral("SELECT COUNT(*) FROM devoluciones")).entero();
}

QString celda(ModeloTabla* m, int fila, int columna) {
    return m->data(m->index(fila, columna)).toString();
}

// Searches as the cashier does, with Enter in the ticket field, so the key handling is tested
// along with the search.
void buscar(DialogoDevolucion& dlg, const QString& numero) {
    dlg.numero()->setText(numero);
    QTest::keyClick(dlg.numero(), Qt::Key_Return);
}

// Chooses the sale row `fila` (in the view's order) and adds `cantidad` of it.
void agregar(DialogoDevolucion& dlg, int fila, int cantidad) {
    // The row has to be selected and the quantity set before the call, which takes both from the
    // widgets. A refused quantity shows up as a recorded message.
    dlg.tabla_venta()->selectRow(fila);
    dlg.cantidad()->setValue(cantidad);
    dlg.agregar();
}

// Gives an empty message when nothing was recorded, so a comparison fails with a readable
// difference instead of reading past an empty list.
Mensaje ultimo(const Silenciar& s) { return s.registro().empty() ? Mensaje{} : s.registro().back(); }

}  // namespace

// Every test opens its own temporary database and dialog, so the tests share nothing but the
// program's clock.
class PruebaDevolucionesQt : public QObject {
    Q_OBJECT

private slots:
    // Fixes the clock three days after the date of the inserted sales, so results do not depend on
    // the day the tests run.
    void init() { reloj::fijar(QDateTime(QDate(2026, 3, 5), QTime(12, 0))); }
    void cleanup() { reloj::fijar(std::nullopt); }

    void buscar_ticket_data() {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("titulo");  // empty: sale 42 found
        QTest::addColumn<QString>("texto");
        QTest::newRow("tal cual") << "42" << "" << "";
        // Spaces, the # and the leading zeros are dropped, so a number copied as printed on the
        // ticket finds sale 42.
        QTest::newRow("con # y ceros") << " #00042 " << "" << "";
        QTest::newRow("varios #") << "##42" << "" << "";
        QTest::newRow("vacío") << "  " << "Aviso" << "Ingresa un número de ticket.";
        // Nothing remains once the # is removed, so this is treated as an empty field and not as a
        // malformed number.
        QTest::newRow("solo #") << "#" << "Aviso" << "Ingresa un número de ticket.";
        QTest::newRow("con letras") << "4a2" << "Error" << "El número de ticket debe ser numérico.";
        QTest::newRow("negativo") << "-42" << "Error" << "El número de ticket debe ser numérico.";
        // These characters are digits in Unicode and QChar::isDigit would accept them; only 0 to 9
        // count here.
        QTest::newRow("dígitos de otra escritura") << "٤٢" << "Error" << "El número de ticket debe ser numérico.";
        // Zero is a valid number that no sale has, so the answer is not found and not a format
        // error.
        QTest::newRow("solo ceros") << "000" << "No se encontró" << "No hay ninguna venta con ese número.";
        QTest::newRow("no existe") << "43" << "No se encontró" << "No hay ninguna venta con ese número.";
        // Too large for a 64-bit integer, yet made only of digits: it must be reported as a
        // missing sale, neither rejected as text nor wrapped round to some other ticket.
        QTest::newRow("demasiado largo") << "99999999999999999999999" << "No se encontró"
                                         << "No hay ninguna venta con ese número.";
    }
    void buscar_ticket() {
        QFETCH(QString, tecleado);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 v = variante(*db, QStringLiteral("Pastel"), QStringLiteral("Grande"), 0);
        // Sale 7 is loaded first in every row, so a failed search can be seen to leave it on
        // screen.
        venta(*db, 7, 45, {{v, QStringLiteral("Pastel"), QStringLiteral("Grande"), 1, 45, 45}});
        venta(*db, 42, 1234.5, {{v, QStringLiteral("Pastel"), QStringLiteral("Grande"), 3, 411.5, 1234.5}},
              QStringLiteral("Efectivo"), 0, QStringLiteral("Marta Ruiz"));

        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        Silenciar s;
        // A sale already shown stays when the next search finds nothing.
        buscar(dlg, QStringLiteral("7"));
        QVERIFY(s.registro().empty());
        buscar(dlg, tecleado);
        if (titulo.isEmpty()) {
            QVERIFY(s.registro().empty());
            QCOMPARE(dlg.linea_venta()->text(), QStringLiteral("Venta #000042 · 2026-03-02 10:00:00 · $1,234.50 · Marta Ruiz"));
            QCOMPARE(celda(dlg.modelo_venta(), 0, 0), QStringLiteral("Pastel (Grande)"));
        } else {
            QCOMPARE(s.registro().size(), size_t(1));
            QCOMPARE(ultimo(s).titulo, titulo);
            QCOMPARE(ultimo(s).texto, texto);
            // Still the earlier sale: a failed search changes neither the sale held by the dialog
            // nor the line describing it.
            QCOMPARE(dlg.venta()->entero("id"), 7);
            QVERIFY(dlg.linea_venta()->text().startsWith(QStringLiteral("Venta #000007 · ")));
            // Sale 7 was inserted without a customer, so the line ends with the generic counter
            // customer.
            QVERIFY(dlg.linea_venta()->text().endsWith(QStringLiteral(" · Cliente Mostrador")));
        }
    }

    // What each line can still give back: earlier returns count, and so does the list being made.
    void lo_que_queda_data() {
        QTest::addColumn<int>("devueltas_antes");
        // Quantities requested one after another from the same line. When a notice is expected, it
        // belongs to the last request and the ones before it are accepted.
        QTest::addColumn<QList<int>>("pedidas");
        QTest::addColumn<QString>("aviso");  // of the last request; empty: all accepted
        QTest::newRow("3 vendidas, 2 devueltas, pide 2")
            << 2 << QList<int>{2} << "De 'Pastel (Grande)' quedan 1 por devolver.";
        // One of three is left. The first request takes it, so the second is refused and the
        // notice also mentions the one already in the list.
        QTest::newRow("1 y luego 1 más de la única que queda")
            << 2 << QList<int>{1, 1} << "De 'Pastel (Grande)' quedan 1 por devolver y ya llevas 1 en esta devolución.";
        QTest::newRow("las 3 en dos veces") << 0 << QList<int>{2, 1} << "";
        QTest::newRow("ya no queda ninguna") << 3 << QList<int>{1} << "De 'Pastel (Grande)' quedan 0 por devolver.";
    }
    void lo_que_queda() {
        QFETCH(int, devueltas_antes);
        QFETCH(QList<int>, pedidas);
        QFETCH(QString, aviso);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 v = variante(*db, QStringLiteral("Pastel"), QStringLiteral("Grande"), 0);
        venta(*db, 42, 150, {{v, QStringLiteral("Pastel"), QStringLiteral("Grande"), 3, 50, 150}});
        // The earlier return goes through the store's own function and not through SQL, so the
        // dialog counts it from the records a real return leaves.
        if (devueltas_antes > 0)
            db->registrar_devolucion(42, {{v, QStringLiteral("Pastel"), QStringLiteral("Grande"), devueltas_antes, 50}},
                                     QStringLiteral("antes"), QStringLiteral("ana"));

        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        Silenciar s;
        buscar(dlg, QStringLiteral("42"));
        QCOMPARE(celda(dlg.modelo_venta(), 0, 1), QStringLiteral("3"));
        QCOMPARE(celda(dlg.modelo_venta(), 0, 2), QString::number(devueltas_antes));
        QCOMPARE(celda(dlg.modelo_venta(), 0, 3), QString::number(3 - devueltas_antes));
        int aceptadas = 0;
        for (int i = 0; i < pedidas.size(); ++i) {
            agregar(dlg, 0, pedidas[i]);
            // Every request but the last is accepted, and the last one too when no notice is
            // expected. For 1 and 1 with a notice the sum is 1; for 2 and 1 without one it is 3.
            if (i + 1 < pedidas.size() || aviso.isEmpty()) aceptadas += pedidas[i];
        }
        if (aviso.isEmpty()) {
            QVERIFY(s.registro().empty());
        } else {
            QCOMPARE(s.registro().size(), size_t(1));
            QCOMPARE(ultimo(s).titulo, QStringLiteral("No se puede devolver tanto"));
            QCOMPARE(ultimo(s).texto, aviso);
        }
        // The list holds one item of the variant with what was accepted.
        QCOMPARE(dlg.items().size(), size_t(aceptadas > 0 ? 1 : 0));
        // Repeated requests for the same variant are added into one item, so 2 and then 1 give a
        // single row of 3.
        if (aceptadas > 0) QCOMPARE(dlg.items().front().cantidad, aceptadas);
        QCOMPARE(dlg.modelo_devolucion()->rowCount(), aceptadas > 0 ? 1 : 0);
    }

    // A line sold 2 for 1 refunds what it took in, not its list price; the screen shows what the store writes.
    void reembolsa_lo_pagado_y_registra() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 galleta = variante(*db, QStringLiteral("Galletas"), QString(), 4);
        const qint64 pastel = variante(*db, QStringLiteral("Pastel"), QStringLiteral("Grande"), 1);
        // Two packets at 45 were sold for 45 in all, so each one gives back 22.50, half the
        // subtotal and not the list price.
        venta(*db, 42, 465, {{galleta, QStringLiteral("Galletas"), QString(), 2, 45, 45},
                             {pastel, QStringLiteral("Pastel"), QStringLiteral("Grande"), 1, 420, 420}});

        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        // The argument makes it answer yes, which the confirmation question in registrar needs to
        // go ahead.
        Silenciar s(true);
        buscar(dlg, QStringLiteral("42"));
        agregar(dlg, 0, 1);
        agregar(dlg, 1, 1);
        QCOMPARE(celda(dlg.modelo_devolucion(), 0, 0), QStringLiteral("Galletas"));
        QCOMPARE(celda(dlg.modelo_devolucion(), 0, 2), QStringLiteral("$22.50"));
        QCOMPARE(celda(dlg.modelo_devolucion(), 1, 2), QStringLiteral("$420.00"));
        // 22.50 for one packet plus 420.00 for the cake.
        QCOMPARE(dlg.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: $442.50"));

        // Removing the chosen item redraws the total; removing with nothing chosen does nothing.
        dlg.tabla_devolucion()->selectRow(1);
        dlg.quitar();
        // The first call removed the chosen row and left nothing selected. The second must not
        // take the remaining item.
        dlg.quitar();
        QCOMPARE(dlg.items().size(), size_t(1));
        QCOMPARE(dlg.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: $22.50"));

        dlg.motivo()->setText(QStringLiteral("  Llegaron rotas  "));
        dlg.registrar();
        // Checked first because the next line reads the message before the last: the question
        // comes there, followed by the notice of success.
        QVERIFY(s.registro().size() >= 2);
        const Mensaje pregunta = s.registro()[s.registro().size() - 2];
        QCOMPARE(pregunta.titulo, QStringLiteral("Confirmar devolución"));
        QCOMPARE(pregunta.texto, QStringLiteral("Se van a devolver 1 producto(s) de la venta #000042.\n\n"
                                                "Se reembolsan $22.50, se repone el stock y queda registrada una "
                                                "SALIDA DE CAJA por ese monto.\n\n¿Continuar?"));
        QCOMPARE(ultimo(s).titulo, QStringLiteral("Devolución registrada"));
        QCOMPARE(ultimo(s).texto, QStringLiteral("El stock ya se repuso y la salida de caja quedó anotada."));
        QVERIFY(dlg.registrada);
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT monto_total FROM devoluciones")).real(), 22.5);
        // Stored without the spaces typed around it.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT motivo FROM devoluciones")).texto(),
                 QStringLiteral("Llegaron rotas"));
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT empleado_usuario FROM devoluciones")).texto(),
                 QStringLiteral("ana"));
        // The returned packet takes the stock from 4 to 5. The cake was removed from the list
        // before recording, so its stock stays at 1.
        QCOMPARE(stock(*db, galleta), 5);
        QCOMPARE(stock(*db, pastel), 1);
        // The cash that leaves the drawer is the same amount as the refund stored and shown.
        QCOMPARE(salidas_caja(*db), 22.5);
    }

    // A special order refunds at most what has been paid so far, and the dialog says so before
    // recording: every figure it shows, each line's too, is what will be refunded.
    void pedido_con_saldo_reembolsa_lo_abonado_data() {
        QTest::addColumn<QList<int>>("filas");         // sale rows added, in order
        QTest::addColumn<QStringList>("por_linea");    // "Se reembolsa" of each item
        QTest::addColumn<QString>("total");
        // The order totals 530 with 330 still owed, so only 200 has been paid. The line of 380 is
        // therefore limited to 200.
        QTest::newRow("una línea de 380 con 200 abonados") << QList<int>{0} << QStringList{"$200.00"} << "$200.00";
        // The paid amount is used up in the order the lines were added: the candles take 150 of
        // the 200 and leave 50 for the cake.
        QTest::newRow("dos líneas, lo abonado alcanza la primera")
            << QList<int>{1, 0} << QStringList{"$150.00", "$50.00"} << "$200.00";
        // 150 is below the 200 paid, so the limit does not apply and the line is refunded in full.
        QTest::newRow("la línea chica sola") << QList<int>{1} << QStringList{"$150.00"} << "$150.00";
    }
    void pedido_con_saldo_reembolsa_lo_abonado() {
        QFETCH(QList<int>, filas);
        QFETCH(QStringList, por_linea);
        QFETCH(QString, total);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 pastel = variante(*db, QStringLiteral("Pastel"), QStringLiteral("Grande"), 0);
        const qint64 velas = variante(*db, QStringLiteral("Velas"), QString(), 0);
        venta(*db, 42, 530,
              {{pastel, QStringLiteral("Pastel"), QStringLiteral("Grande"), 1, 380, 380},
               {velas, QStringLiteral("Velas"), QString(), 1, 150, 150}},
              QStringLiteral("Apartado"), 330);
        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        Silenciar s(true);
        buscar(dlg, QStringLiteral("42"));
        for (int f : filas) agregar(dlg, f, 1);
        QStringList vistos;
        for (int i = 0; i < dlg.modelo_devolucion()->rowCount(); ++i) vistos << celda(dlg.modelo_devolucion(), i, 2);
        QCOMPARE(vistos, por_linea);
        QCOMPARE(dlg.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: ") + total);
        dlg.motivo()->setText(QStringLiteral("Se canceló"));
        dlg.registrar();
        QVERIFY(dlg.registrada);
        // The question quotes the limited amount, so the cashier agrees to the figure that is then
        // stored.
        QVERIFY(s.registro().front().texto.contains(QStringLiteral("Se reembolsan ") + total));
        // Drops the dollar sign from the expected text to get a number, "$200.00" becoming 200.0,
        // so the row's expectation is also checked against the database.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT monto_total FROM devoluciones")).real(),
                 QString(total).remove(0, 1).toDouble());
    }

    // Each service line is its own line: returning the delivery refunds the delivery, never
    // the average of the sale's services, in the dialog and in the store alike.
    void cada_servicio_es_su_propia_linea() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // Neither line has a variant id, so they can be told apart only by their other data.
        // Treating them as one would refund the average, 75, for either of them.
        venta(*db, 42, 150, {{std::nullopt, QStringLiteral("Decorado"), QString(), 1, 50, 50},
                             {std::nullopt, QStringLiteral("Entrega a domicilio"), QString(), 1, 100, 100}});
        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        Silenciar s(true);
        buscar(dlg, QStringLiteral("42"));
        QCOMPARE(celda(dlg.modelo_venta(), 1, 3), QStringLiteral("1"));
        agregar(dlg, 1, 1);
        QVERIFY(s.registro().empty());
        QCOMPARE(dlg.items().size(), size_t(1));
        QCOMPARE(dlg.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: $100.00"));
        // The single delivery is already in the list, so a second is refused, although the sale
        // has another service line left.
        agregar(dlg, 1, 1);
        QCOMPARE(ultimo(s).texto,
                 QStringLiteral("De 'Entrega a domicilio' quedan 1 por devolver y ya llevas 1 en esta devolución."));
        dlg.motivo()->setText(QStringLiteral("No se entregó"));
        dlg.registrar();
        QVERIFY(dlg.registrada);
        // The whole 100 of the delivery, in the cash movement here and in the stored unit price
        // below.
        QCOMPARE(salidas_caja(*db), 100.0);
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT precio_unitario FROM devolucion_detalle")).real(), 100.0);

        // The decoration is still there to give back, at its own price.
        DialogoDevolucion otra(nullptr, *db, [] { return QStringLiteral("ana"); });
        // A new dialog reads the sale again from the database, which shows which of the two
        // services the store marked as returned.
        buscar(otra, QStringLiteral("42"));
        QCOMPARE(celda(otra.modelo_venta(), 0, 3), QStringLiteral("1"));
        QCOMPARE(celda(otra.modelo_venta(), 1, 3), QStringLiteral("0"));
        agregar(otra, 0, 1);
        QCOMPARE(otra.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: $50.00"));
    }

    void se_niega_sin_perder_nada_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("sin venta") << "sin venta" << "Devolución vacía" << "Agrega al menos un producto.";
        QTest::newRow("lista vacía") << "lista vacia" << "Devolución vacía" << "Agrega al menos un producto.";
        QTest::newRow("sin motivo") << "sin motivo" << "Falta el motivo" << "Escribe por qué se devuelve.";
        // The last message is the question itself, because nothing follows a no. The empty text
        // means that its wording is not compared in this row.
        QTest::newRow("contesta que no") << "no" << "Confirmar devolución" << "";
        // Another counter returned the last piece meanwhile: the store's sentence, unchanged.
        QTest::newRow("otra caja se adelantó") << "otra caja" << "No se pudo registrar"
                                               << "No puedes devolver 1 de 'Pastel'. Disponible para devolución: 0";
    }
    void se_niega_sin_perder_nada() {
        QFETCH(QString, caso);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 pastel = variante(*db, QStringLiteral("Pastel"), QStringLiteral("Grande"), 0);
        venta(*db, 42, 100, {{pastel, QStringLiteral("Pastel"), QStringLiteral("Grande"), 1, 100, 100}});
        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        // Only the row that declines gets a no as its answer; the others would go ahead if the
        // dialog let them.
        Silenciar s(caso != QLatin1String("no"));
        // Each case leaves out one step of a normal return, so the refusal checked below can come
        // only from what is missing.
        if (caso != QLatin1String("sin venta")) buscar(dlg, QStringLiteral("42"));
        if (caso != QLatin1String("sin venta") && caso != QLatin1String("lista vacia")) agregar(dlg, 0, 1);
        if (caso != QLatin1String("sin motivo")) dlg.motivo()->setText(QStringLiteral("Equivocado"));
        if (caso == QLatin1String("otra caja")) {
            // A second connection to the same file plays the other counter. The dialog has already
            // loaded the sale and still believes one piece is left, so it is the store that
            // refuses when the return is recorded.
            auto otra = tmp.abrir();
            otra->registrar_devolucion(42, {{pastel, QStringLiteral("Pastel"), std::nullopt, 1, 100}},
                                       QStringLiteral("otra"), QStringLiteral("luis"));
        }
        // Counted after the other counter's return, so that one is not taken for a return made by
        // this dialog.
        const qint64 antes = devoluciones(*db);
        dlg.registrar();
        QCOMPARE(ultimo(s).titulo, titulo);
        if (!texto.isEmpty()) QCOMPARE(ultimo(s).texto, texto);
        QVERIFY(!dlg.registrada);
        QCOMPARE(devoluciones(*db), antes);
        // The dialog keeps what the cashier put together.
        if (caso == QLatin1String("otra caja") || caso == QLatin1String("no")) QCOMPARE(dlg.items().size(), size_t(1));
    }

    void otra_busqueda_vacia_la_lista() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 v = variante(*db, QStringLiteral("Pastel"), QString(), 0);
        // Both sales hold the same variant at the same price, so an item left over from sale 41
        // would look valid in sale 42.
        venta(*db, 41, 100, {{v, QStringLiteral("Pastel"), QString(), 1, 100, 100}});
        venta(*db, 42, 100, {{v, QStringLiteral("Pastel"), QString(), 1, 100, 100}});
        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        Silenciar s;
        buscar(dlg, QStringLiteral("41"));
        agregar(dlg, 0, 1);
        dlg.motivo()->setText(QStringLiteral("Se queda"));
        QCOMPARE(dlg.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: $100.00"));
        buscar(dlg, QStringLiteral("42"));
        // The chosen items belong to the sale on screen, so a new sale discards them and the total
        // with them. The typed reason is kept.
        QVERIFY(dlg.items().empty());
        QCOMPARE(dlg.modelo_devolucion()->rowCount(), 0);
        QCOMPARE(dlg.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: $0.00"));
        QCOMPARE(dlg.motivo()->text(), QStringLiteral("Se queda"));
        QCOMPARE(dlg.cantidad()->value(), 1);
    }

    // The dialog opens with $0.00 to refund; the amount it later shows is never cut.
    void el_total_cabe_entero() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 v = variante(*db, QStringLiteral("Pastel de boda"), QString(), 0);
        venta(*db, 41, 246912, {{v, QStringLiteral("Pastel de boda"), QString(), 2, 123456, 246912}});
        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        // Shown because the widths compared below are real only once the window has been laid out.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Silenciar s;
        buscar(dlg, QStringLiteral("41"));
        agregar(dlg, 0, 2);
        QCOMPARE(dlg.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: $246,912.00"));
        // Lets the layout react to the longer text before it is measured.
        QCoreApplication::processEvents();
        QLabel* total = dlg.etiqueta_total();
        // The label was laid out for the short opening amount. Its inner width must now reach the
        // width of the whole text in its own font, or the end of the amount would be cut off.
        QVERIFY2(total->contentsRect().width() >= total->fontMetrics().horizontalAdvance(total->text()),
                 qPrintable(QStringLiteral("%1 px for %2 px of text")
                                .arg(total->contentsRect().width())
                                .arg(total->fontMetrics().horizontalAdvance(total->text()))));
    }

    // On the open dialog Enter searches only from the ticket number: Enter in the quantity
    // or the reason keeps the return being put together.
    void enter_fuera_del_numero_no_busca_de_nuevo() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 v = variante(*db, QStringLiteral("Pastel"), QString(), 0);
        venta(*db, 41, 200, {{v, QStringLiteral("Pastel"), QString(), 2, 100, 200}});
        DialogoDevolucion dlg(nullptr, *db, [] { return QStringLiteral("ana"); });
        // On Enter, QDialog clicks its default button only if that button is visible, so on a
        // hidden dialog this test would prove nothing.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Silenciar s;
        QTest::keyClicks(dlg.numero(), QStringLiteral("41"));
        QTest::keyClick(dlg.numero(), Qt::Key_Return);
        QCOMPARE(dlg.venta()->entero("id"), 41);
        agregar(dlg, 0, 1);
        QTest::keyClick(dlg.cantidad(), Qt::Key_Return);
        QTest::keyClicks(dlg.motivo(), QStringLiteral("Llego aplastado"));
        QTest::keyClick(dlg.motivo(), Qt::Key_Return);
        // A second search would have emptied the list, as loading a sale does, so the item still
        // being there shows that Enter did not search.
        QCOMPARE(dlg.items().size(), size_t(1));
        QCOMPARE(dlg.etiqueta_total()->text(), QStringLiteral("A REEMBOLSAR: $100.00"));
        // Enter did not record the return either: with an item and a reason in place, that would
        // have asked for confirmation.
        QVERIFY(s.registro().empty());
        QVERIFY(dlg.isVisible());
    }
};

QTEST_MAIN(PruebaDevolucionesQt)
#include "test_devoluciones_qt.moc"
