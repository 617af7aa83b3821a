// The checkout's money: totals, change, deposits, refusals; the customer the
// cashier picked; Enter pressing "Confirmar venta".
#include "test_caja_apoyo_qt.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

using namespace caja_qt;

namespace {

// Drives the checkout dialog over a temporary shop and compares what the cashier reads with what
// the database ends up holding. A test builds its own shop with one product and an open shift,
// turns the product into a cart line, shows the dialog without running it, and works its fields
// directly. Message boxes that the dialog raises are answered from a queue filled beforehand, so a
// click on the confirm button returns with the outcome already decided. From there the tests read
// the labels, the messages shown, the dialog's `venta_id`, which stays empty when the sale is
// refused, and the stored sale.
struct Cobro {
    Tienda t;
    qint64 producto = 0;

    // One product of `precio` with an optional special price, and a customer.
    explicit Cobro(double precio, double precio_especial = 0) {
        // Stock of 10 leaves room for the single piece that these tests sell.
        producto = t.producto(QStringLiteral("Pastel"), precio, {Tienda::variante(QStringLiteral("P1"), 10)});
        if (precio_especial > 0) {
            OpcionesPromocionProducto o;
            o.precio_especial = precio_especial;
            t.db->agregar_promocion_producto(producto, QStringLiteral("PRECIO_ESPECIAL"), o);
        }
        // The shift opens with no cash in the drawer and belongs to "ana", the same user the tests
        // hand to the dialog.
        t.db->abrir_turno(QStringLiteral("ana"), 0);
    }
    // The line is built from the variant as the database returns it, so ids, price and stock agree
    // with what was stored. The dereference relies on the constructor having created "P1".
    std::vector<RenglonCarrito> carrito(int cantidad = 1) {
        const Variante v = *t.db->variante_por_codigo(QStringLiteral("P1"));
        RenglonCarrito r;
        r.variante_id = v.entero("id");
        r.producto_id = v.entero("producto_id");
        r.nombre = v.texto("nombre_producto");
        r.cantidad = cantidad;
        r.precio_unitario = v.real("precio_venta_efectivo");
        r.stock_disponible = v.entero("stock");
        r.categoria = v.opt_texto("categoria");
        return {r};
    }
    // `descuento` is a percentage: 10 takes $20.00 off a $200.00 sale. `limite` is the most the
    // customer may owe, in the same money as the prices.
    qint64 cliente(const QString& nombre, double descuento = 0, double limite = 0) {
        Database::DatosCliente d;
        d.nombre = nombre;
        d.descuento = descuento;
        d.limite_credito = limite;
        return t.db->agregar_cliente(d);
    }
};

}  // namespace

// QtTest runs the private slots and feeds a test from the slot of the same name ending in `_data`.
// The fixture is a local variable inside the tests, so rows share no shop and can run alone or in
// another order.
class PruebaCobro : public QObject {
    Q_OBJECT
private slots:
    void dinero_data();
    void dinero();
    void cliente_elegido_por_id();
    void pedido_sin_cliente_registrado_pregunta();
    void etiquetas_enteras_a_880();
    void monto_que_no_es_numero_data();
    void monto_que_no_es_numero();
};

void PruebaCobro::dinero_data() {
    QTest::addColumn<double>("precio");
    QTest::addColumn<double>("especial");
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<double>("deuda_previa");  // an earlier order of the customer leaving this owing
    QTest::addColumn<double>("recibido");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("ahorro");
    // An empty value means the line is not compared, not that it must be blank; `ahorro`, in
    // contrast, is compared even when empty.
    QTest::addColumn<QString>("cambio");
    QTest::addColumn<QString>("error");  // the refusal shown, or empty when the sale is recorded
    QTest::addColumn<double>("saldo");

    // The amount due is in whole pesos: 99.50 goes up to 100. Receiving exactly that is enough,
    // with zero change.
    QTest::newRow("99.50 se cobra 100") << 99.5 << 0.0 << "Efectivo" << 0.0 << 100.0 << "Total a pagar: $100.00" << ""
                                        << "Cambio a entregar: $0.00" << "" << 0.0;
    // The savings come from the promotional price before rounding, 200 - 180.40 = 19.60, while the
    // change comes from the rounded total, 500 - 180 = 320.
    QTest::newRow("promoción 180.40 de 200") << 200.0 << 180.4 << "Efectivo" << 0.0 << 500.0
                                             << "Total: $200.00  →  $180.00" << "Promoción aplicada: ahorras $19.60"
                                             << "Cambio a entregar: $320.00" << "" << 0.0;
    // 99.99 covers the unrounded 99.50 but not the 100 that is due, so one missing cent is enough
    // to refuse the sale.
    QTest::newRow("recibido menor al total") << 99.5 << 0.0 << "Efectivo" << 0.0 << 99.99 << "Total a pagar: $100.00"
                                             << "" << "Falta: $0.01" << "El monto recibido es menor al total." << 0.0;
    // The amount field is hidden for cards, so the 0 in `recibido` is never entered; the stored
    // sale must still say that the full 250 was received.
    QTest::newRow("tarjeta cobra el total") << 250.0 << 0.0 << "Tarjeta" << 0.0 << 0.0 << "Total a pagar: $250.00"
                                            << "" << "" << "" << 0.0;
    // An order may leave a balance, but not start with no deposit: the pending line shows the
    // whole 500 and confirming is refused.
    QTest::newRow("pedido con anticipo cero") << 500.0 << 0.0 << "Pedido especial" << 0.0 << 0.0
                                              << "Total a pagar: $500.00" << "" << "Saldo pendiente: $500.00"
                                              << "El monto que abona debe ser mayor a cero." << 0.0;
    QTest::newRow("pedido con saldo") << 500.0 << 0.0 << "Pedido especial" << 0.0 << 200.0 << "Total a pagar: $500.00"
                                      << "" << "Saldo pendiente: $300.00" << "" << 300.0;
    // The new balance is 500 - 200 = 300; added to the 800 already owed it makes 1,100, over the
    // limit of 1,000. The credit left before this order is 1,000 - 800 = 200.
    QTest::newRow("pedido sobre el límite de crédito")
        << 500.0 << 0.0 << "Pedido especial" << 800.0 << 200.0 << "Total a pagar: $500.00" << ""
        << "Saldo pendiente: $300.00"
        << "Esta venta dejaría al cliente debiendo $1,100.00, por arriba de su límite de crédito ($1,000.00). Ya debe "
           "$800.00; le quedan $200.00 disponibles de crédito."
        << 0.0;
}

void PruebaCobro::dinero() {
    QFETCH(double, precio);
    QFETCH(double, especial);
    QFETCH(QString, metodo);
    QFETCH(double, deuda_previa);
    QFETCH(double, recibido);
    QFETCH(QString, total);
    QFETCH(QString, ahorro);
    QFETCH(QString, cambio);
    QFETCH(QString, error);
    QFETCH(double, saldo);
    Cobro c(precio, especial);
    const bool pedido = metodo == ETIQUETA_PEDIDO;
    // The customer is registered in every row, also for cash and card, so the final check that
    // those sales carry no customer means something.
    const qint64 cliente = c.cliente(QStringLiteral("Marta Ruiz"), 0, 1000);
    // The debt is made by a real earlier order: its price is the wanted debt plus 100 and its
    // deposit is 100, so for 800 it costs 900 and leaves 800 owing. Its line names no product of
    // the shop.
    if (deuda_previa > 0) {
        OpcionesVenta o;
        o.cliente_id = cliente;
        o.fecha_entrega = QStringLiteral("2099-01-01 18:00");
        RenglonCarrito r;
        r.nombre = QStringLiteral("Anticipo anterior");
        r.precio_unitario = deuda_previa + 100;
        c.t.db->registrar_venta({r}, METODO_PEDIDO, QStringLiteral("Marta Ruiz"), 100, QStringLiteral("ana"), o);
    }
    Modales m;
    m.respuestas = {true};
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    m.no_tocar = &dlg;
    // The dialog has to be on screen before the visibility checks below: `isVisible()` is false
    // for a child of a hidden window, whatever the payment method.
    dlg.show();
    dlg.combo_metodo->setCurrentText(metodo);
    if (pedido) {
        dlg.combo_cliente->setCurrentIndex(dlg.combo_cliente->findText(QStringLiteral("Marta Ruiz")));
        // The blanks at both ends are there on purpose; the stored instructions must come back
        // without them.
        dlg.instrucciones->setPlainText(QStringLiteral("  Feliz cumpleaños, Sofi  "));
    }
    QCOMPARE(dlg.recibido->isVisible(), metodo != QStringLiteral("Tarjeta"));
    QCOMPARE(dlg.bloque_pedido->isVisible(), pedido);
    if (dlg.recibido->isVisible()) dlg.recibido->setValue(recibido);
    QCOMPARE(dlg.etiqueta_total->text(), total);
    QCOMPARE(dlg.etiqueta_ahorro->text(), ahorro);
    if (!cambio.isEmpty()) QCOMPARE(dlg.linea_cambio->text(), cambio);

    // The confirmation box is answered while this click is being handled, so the result can be
    // read on the next line without waiting.
    dlg.btn_confirmar->click();
    if (!error.isEmpty()) {
        // The last message is the one compared, which leaves room for a question asked before the
        // refusal.
        QCOMPARE(m.titulos().last(), QStringLiteral("Error"));
        QCOMPARE(m.ultimo_texto(), error);
        QVERIFY(!dlg.venta_id);
        QVERIFY(dlg.isVisible());  // it stays, with everything as it was
        QCOMPARE(dlg.linea_cambio->text(), cambio);
        return;
    }
    // If no sale was recorded, the failure prints the titles shown and the last message, which
    // tell why.
    QVERIFY2(dlg.venta_id, qPrintable(m.titulos().join(QLatin1Char('|')) + QLatin1Char(' ') + m.ultimo_texto()));
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Confirmar venta")});
    const Venta v = *c.t.db->obtener_venta(*dlg.venta_id).first;
    QCOMPARE(v.texto("metodo_pago"), metodo_pago_guardado(metodo));
    QCOMPARE(v.real("saldo_pendiente"), saldo);
    // A card sale stores its total as received; the other methods store what was entered.
    QCOMPARE(v.real("recibido"), metodo == QStringLiteral("Tarjeta") ? v.real("total") : recibido);
    if (pedido) {
        QCOMPARE(v.entero("cliente_id"), cliente);
        // The test never touches the delivery date, so this checks the proposed one: today at
        // 18:00.
        QCOMPARE(v.texto("fecha_entrega"), reloj::hoy_texto() + QStringLiteral(" 18:00"));
        QCOMPARE(v.texto("instrucciones"), QStringLiteral("Feliz cumpleaños, Sofi"));
        QVERIFY(m.mensajes[0].texto.contains(QStringLiteral("Saldo pendiente: $300.00")));
    } else {
        QVERIFY(v.es_nulo("fecha_entrega"));
        QVERIFY(v.es_nulo("cliente_id"));
    }
}

void PruebaCobro::cliente_elegido_por_id() {
    Cobro c(200);
    const qint64 con_descuento = c.cliente(QStringLiteral("Juan Pérez"), 10);
    c.cliente(QStringLiteral("Juan Pérez"), 0);  // same name, no discount, later in the list
    Modales m;
    m.respuestas = {true};
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    m.no_tocar = &dlg;
    dlg.show();
    // Typed, the name reaches the last customer of that name: no discount.
    dlg.combo_cliente->setEditText(QStringLiteral("Juan Pérez"));
    // Here the amount stays at 200 because the text alone leads to the second Juan Pérez. It is
    // the starting point that lets the next step show the discount coming from the chosen entry.
    QCOMPARE(dlg.etiqueta_total->text(), QStringLiteral("Total a pagar: $200.00"));
    // Picked from the list, the entry's own customer.
    dlg.combo_cliente->setCurrentIndex(dlg.combo_cliente->findData(QVariant::fromValue(con_descuento)));
    QCOMPARE(dlg.etiqueta_total->text(), QStringLiteral("Total: $200.00  →  $180.00"));
    QCOMPARE(dlg.etiqueta_ahorro->text(), QStringLiteral("Descuento cliente (10%): ahorras $20.00"));
    // Exactly the discounted total: had the dialog gone back to the full 200, this would be 20
    // short and the sale would be refused.
    dlg.recibido->setValue(180);
    // Enter in the customer field presses "Confirmar venta", never adds an entry.
    const int entradas = dlg.combo_cliente->count();
    // An editable QComboBox by default inserts the typed text as a new entry on Enter, hence the
    // count taken before the key and compared after it.
    QTest::keyClick(dlg.combo_cliente->lineEdit(), Qt::Key_Return);
    QCOMPARE(dlg.combo_cliente->count(), entradas);
    QVERIFY(dlg.venta_id);
    QVERIFY(m.mensajes[0].texto.startsWith(QStringLiteral("Descuento cliente (10%): -$20.00\n")));
    const Venta v = *c.t.db->obtener_venta(*dlg.venta_id).first;
    // Both customers have the same name, so only the id tells which of them the sale was recorded
    // for.
    QCOMPARE(v.entero("cliente_id"), con_descuento);
    QCOMPARE(v.real("total"), 180.0);
    QCOMPARE(v.real("descuento_porcentaje"), 10.0);
}

void PruebaCobro::pedido_sin_cliente_registrado_pregunta() {
    Cobro c(300);
    // No answers are queued yet, and the first question is then taken as declined.
    Modales m;
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    m.no_tocar = &dlg;
    dlg.show();
    dlg.combo_metodo->setCurrentText(ETIQUETA_PEDIDO);
    dlg.combo_cliente->setEditText(QStringLiteral("Doña Rosa"));
    QCOMPARE(dlg.etiqueta_cliente->text(), QStringLiteral("Cliente (obligatorio para pedido especial)"));
    dlg.recibido->setValue(100);
    // No: nothing is recorded.
    dlg.btn_confirmar->click();
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Falta el cliente")});
    QCOMPARE(m.ultimo_texto(),
             QStringLiteral("Un pedido especial necesita saber de quién es.\n\n¿Registrar al cliente ahora?"));
    QVERIFY(!dlg.venta_id);
    // Yes: the quick form proposes the typed name; once saved, the order is hers.
    m.respuestas = {true, true};
    QString propuesto;
    m.al_dialogo = [&](QDialog* d) {
        auto* rapido = qobject_cast<DialogoClienteRapido*>(d);
        QVERIFY(rapido);
        // The name is copied out and compared after the click. A failed check inside the lambda
        // leaves just the lambda, not the test.
        propuesto = rapido->nombre->text();
        boton(rapido, QStringLiteral("Guardar"))->click();
    };
    dlg.btn_confirmar->click();
    QCOMPARE(propuesto, QStringLiteral("Doña Rosa"));
    QVERIFY(dlg.venta_id);
    const Venta v = *c.t.db->obtener_venta(*dlg.venta_id).first;
    QCOMPARE(c.t.db->obtener_cliente(v.entero("cliente_id"))->texto("nombre"), QStringLiteral("Doña Rosa"));
    // 300 for the order less the 100 deposit.
    QCOMPARE(v.real("saldo_pendiente"), 200.0);
}

// At its own width of 880 px every caption of the checkout shows whole, the special
// order's long one included.
void PruebaCobro::etiquetas_enteras_a_880() {
    Cobro c(300);
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The test screen is narrower than a counter's: give the dialog back the width it takes there.
    dlg.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Both methods are measured because the order shows its own block and a longer customer
    // caption. The height is taken again after each change, since the visible fields differ.
    for (const QString& metodo : {QStringLiteral("Efectivo"), ETIQUETA_PEDIDO}) {
        dlg.combo_metodo->setCurrentText(metodo);
        dlg.resize(880, dlg.sizeHint().height());
        QCoreApplication::processEvents();
        // Confirms that no size limit overrode the request; otherwise the labels would be measured
        // at some other width.
        QCOMPARE(dlg.width(), 880);
        for (QLabel* l : dlg.findChildren<QLabel*>()) {
            // A wrapped label trades width for height, so being narrower than its hint does not
            // mean its text is cut.
            if (!l->isVisible() || l->text().isEmpty() || l->wordWrap()) continue;
            QVERIFY2(l->width() >= l->sizeHint().width(),
                     qPrintable(QStringLiteral("«%1»: %2 px de %3").arg(l->text()).arg(l->width()).arg(l->sizeHint().width())));
        }
    }
    QCOMPARE(dlg.etiqueta_cliente->text(), QStringLiteral("Cliente (obligatorio para pedido especial)"));
}

// The cashier had typed a large amount, then replaces it with something that is no
// number: the field must use 0 from then on, show it, and the sale must be refused.
void PruebaCobro::monto_que_no_es_numero_data() {
    QTest::addColumn<QString>("tecleo");  // typed over the selected number; empty: erased
    QTest::addColumn<bool>("con_signo");  // Ctrl+A first, so the "$ " goes too
    // A lone sign or point is an unfinished number. QDoubleSpinBox by default keeps its last valid
    // value in that state, which here would be the 999999 typed earlier.
    QTest::newRow("un guion") << "-" << false;
    QTest::newRow("un punto") << "." << false;
    QTest::newRow("guion y letras") << "-abc" << false;
    QTest::newRow("borrado") << "" << false;
    QTest::newRow("borrado con el signo") << "" << true;
}

void PruebaCobro::monto_que_no_es_numero() {
    QFETCH(QString, tecleo);
    QFETCH(bool, con_signo);
    Cobro c(467);
    Modales m;
    m.respuestas = {true};
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    m.no_tocar = &dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClicks(dlg.recibido, QStringLiteral("999999"));
    QCOMPARE(dlg.recibido->value(), 999999.0);
    // 999,999 - 467 = 999,532: a change this large would be offered if the old amount survived the
    // replacement.
    QCOMPARE(dlg.linea_cambio->text(), QStringLiteral("Cambio a entregar: $999,532.00"));
    // On a spin box `selectAll()` leaves the prefix out, while Ctrl+A in its editor takes the "$ "
    // too, so the two ways of erasing leave different texts behind.
    dlg.recibido->selectAll();
    if (con_signo) QTest::keyClick(dlg.recibido, Qt::Key_A, Qt::ControlModifier);
    if (tecleo.isEmpty())
        QTest::keyClick(dlg.recibido, Qt::Key_Delete);
    else
        QTest::keyClicks(dlg.recibido, tecleo);
    // Before anything is confirmed, what the dialog will use is 0, not the old amount.
    QCOMPARE(dlg.recibido->value(), 0.0);
    QCOMPARE(dlg.linea_cambio->text(), QStringLiteral("Falta: $467.00"));
    QTest::keyClick(dlg.recibido, Qt::Key_Return);
    QCOMPARE(dlg.recibido->text(), QStringLiteral("$ 0.00"));
    // A single message: the refusal comes before any confirmation. The queued yes would have let a
    // wrongly accepted sale go through, and `venta_id` would show it.
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Error")});
    QCOMPARE(m.ultimo_texto(), QStringLiteral("El monto recibido es menor al total."));
    QVERIFY(!dlg.venta_id);
}

// The class with Q_OBJECT is defined in this source and not in a header, so its generated moc code
// has to be included below it.
QTEST_MAIN(PruebaCobro)
#include "test_caja_cobro_qt.moc"
