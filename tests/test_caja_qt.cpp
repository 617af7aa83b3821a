// Cash shifts through their dialogs, and one whole sale through the widgets.
#include "test_caja_apoyo_qt.h"
#include "modales.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace caja_qt;

class PruebaCaja : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test, even a failed one, so a time fixed by one test does not
    // carry over into the next.
    void cleanup() { reloj::fijar(std::nullopt); }

    void abrir_turno_pide_monto_y_confirmacion_data();
    void abrir_turno_pide_monto_y_confirmacion();
    void abrir_turno_solo_con_teclado();
    void abrir_turno_rechazado_muestra_la_frase();
    void diferencia_del_corte_data();
    void diferencia_del_corte();
    void corte_que_no_cuadra_pregunta_y_registra();
    void bloque_de_tarjeta_solo_con_ventas_con_tarjeta();
    void venta_completa_por_los_widgets();
};

void PruebaCaja::abrir_turno_pide_monto_y_confirmacion_data() {
    QTest::addColumn<double>("monto");
    QTest::addColumn<bool>("confirma");
    QTest::addColumn<bool>("abierto");
    QTest::addColumn<QString>("guardado");
    // The opening amount is also stored as text in the settings, with at least one decimal: 500
    // becomes "500.0", not "500" or "500.00".
    QTest::newRow("quinientos") << 500.0 << true << true << "500.0";
    QTest::newRow("con centavos") << 1234.5 << true << true << "1234.5";
    QTest::newRow("cero también se confirma") << 0.0 << true << true << "0.0";
    // Declining must leave no trace: no open shift and no stored amount.
    QTest::newRow("confirmación rechazada") << 300.0 << false << false << "";
}

void PruebaCaja::abrir_turno_pide_monto_y_confirmacion() {
    QFETCH(double, monto);
    QFETCH(bool, confirma);
    QFETCH(bool, abierto);
    QFETCH(QString, guardado);
    Tienda t;
    Modales m;
    // One answer is queued because one question is expected; its text and default button are
    // checked afterwards.
    m.respuestas = {confirma};
    // This has to be set before abrir_turno is called, since that call does not return until the
    // dialog has been dealt with.
    m.al_dialogo = [&](QDialog* d) {
        auto* dlg = qobject_cast<DialogoAbrirTurno*>(d);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Abrir turno de caja"));
        // The field has the focus with its text selected: typing replaces the 0.
        QTest::keyClicks(dlg->monto, QString::number(monto, 'f', 2));
        boton(dlg, QStringLiteral("Abrir turno"))->click();
    };
    QCOMPARE(abrir_turno(nullptr, *t.db, QStringLiteral("ana")), abierto);
    // The count is checked first: a failure leaves the test here, before vistos[0] is read.
    QCOMPARE(m.vistos.size(), size_t(1));
    QCOMPARE(m.vistos[0].titulo, QStringLiteral("Confirmar apertura de turno"));
    QCOMPARE(m.vistos[0].texto, QStringLiteral("¿Abrir turno de caja con $%1?").arg(formato_numero(monto)));
    QVERIFY(m.vistos[0].si_por_omision);
    QCOMPARE(t.db->turno_abierto().has_value(), abierto);
    if (abierto) QCOMPARE(t.db->turno_abierto()->real("monto_apertura"), monto);
    QCOMPARE(t.db->get_config(QStringLiteral("monto_caja_inicial")), guardado);
}

void PruebaCaja::abrir_turno_solo_con_teclado() {
    // The amount, Enter, and Enter again on the confirmation: no mouse at all.
    Tienda t;
    QStringList vistos;
    bool monto_elegido = false;
    // The steps match the dialogs in order, first the amount and then the confirmation.
    // terminado() later tells whether both were used.
    Respondedor r({[&](QWidget* w) {
                       auto* dlg = qobject_cast<DialogoAbrirTurno*>(w);
                       QVERIFY(dlg);
                       // Enter presses the default button, so the opening button must hold that
                       // role and no other button in the dialog may.
                       QVERIFY(dlg->btn_abrir->isDefault());
                       for (QPushButton* b : dlg->findChildren<QPushButton*>())
                           if (b != dlg->btn_abrir) QVERIFY(!b->isDefault());
                       QTest::keyClicks(dlg->monto, QStringLiteral("750"));
                       monto_elegido = true;
                       QTest::keyClick(dlg->monto, Qt::Key_Return);
                   },
                   [&](QWidget* w) {
                       auto* caja = qobject_cast<QMessageBox*>(w);
                       QVERIFY(caja);
                       // Enter alone accepts here because "yes" is the default answer of this
                       // question.
                       QTest::keyClick(caja, Qt::Key_Return);
                   }});
    QVERIFY(abrir_turno(nullptr, *t.db, QStringLiteral("ana")));
    QVERIFY(r.terminado());
    QVERIFY(monto_elegido);
    // The amount dialog is recorded by its title alone, the message box as title and text. Typing
    // 750 shows up as $750.00.
    QCOMPARE(r.vistos, (QStringList{QStringLiteral("Abrir turno de caja"),
                                    QStringLiteral("Confirmar apertura de turno: ¿Abrir turno de caja con $750.00?")}));
    QCOMPARE(t.db->turno_abierto()->real("monto_apertura"), 750.0);
}

void PruebaCaja::abrir_turno_rechazado_muestra_la_frase() {
    Tienda t;
    // The shift belongs to another user, yet it still blocks ana: there is one open shift for the
    // whole database, not one for each user.
    t.db->abrir_turno(QStringLiteral("luis"), 100);
    Modales m;
    // The confirmation comes before the attempt to open, so a refusal shows two boxes, the
    // question and then the error. Only the first needs an answer of yes.
    m.respuestas = {true};
    m.al_dialogo = [](QDialog* d) { boton(d, QStringLiteral("Abrir turno"))->click(); };
    QVERIFY(!abrir_turno(nullptr, *t.db, QStringLiteral("ana")));
    QCOMPARE(m.titulos(), (QStringList{QStringLiteral("Confirmar apertura de turno"),
                                       QStringLiteral("No se pudo abrir el turno")}));
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Ya hay un turno de caja abierto."));
    // Without a user nothing is even asked.
    QVERIFY(!abrir_turno(nullptr, *t.db, QString()));
    QCOMPARE(m.vistos.size(), size_t(2));
}

void PruebaCaja::diferencia_del_corte_data() {
    QTest::addColumn<double>("apertura");
    QTest::addColumn<double>("salidas");
    QTest::addColumn<double>("contado");
    QTest::addColumn<QString>("linea");
    QTest::addColumn<QString>("debe_haber");
    QTest::newRow("sin contar falta todo") << 500.0 << 0.0 << 0.0 << "Faltan $500.00" << "$500.00";
    // The difference is 500.004 - 500 = 0.004, below half a cent, so it must not be reported as
    // money left over.
    QTest::newRow("menos de medio centavo cuadra") << 500.0 << 0.0 << 500.004 << "Cuadra exacto." << "$500.00";
    QTest::newRow("sobra") << 500.0 << 0.0 << 1500.0 << "Sobran $1,000.00" << "$500.00";
    // Nothing at opening and 50 taken out give an expected amount of 0 - 50 = -50. Counting 0 is
    // then 0 - (-50) = 50 too much. The minus sign goes after the currency sign.
    QTest::newRow("esperado negativo") << 0.0 << 50.0 << 0.0 << "Sobran $50.00" << "$-50.00";
}

void PruebaCaja::diferencia_del_corte() {
    QFETCH(double, apertura);
    QFETCH(double, salidas);
    QFETCH(double, contado);
    QFETCH(QString, linea);
    QFETCH(QString, debe_haber);
    Tienda t;
    // Fixed times put the opening and the withdrawal at 9:00 and the count at 18:00, so the result
    // does not depend on when the test runs.
    reloj::fijar(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
    t.db->abrir_turno(QStringLiteral("ana"), apertura);
    // Rows without withdrawals record no movement at all, which is what lets the last check expect
    // their line to be missing from the dialog.
    if (salidas > 0) t.db->registrar_movimiento_caja(TIPO_SALIDA, salidas, QStringLiteral("Gas"), QStringLiteral("ana"));
    reloj::fijar(QDateTime(QDate(2024, 5, 6), QTime(18, 0)));
    // The dialog is never shown. It works out the expected amount when it is built, so the shift
    // and its movements must already be in the database.
    DialogoCerrarTurno dlg(nullptr, *t.db, *t.db->turno_abierto());
    QCOMPARE(dlg.esperado, apertura - salidas);
    dlg.contado->setValue(contado);
    QCOMPARE(dlg.linea_diferencia->text(), linea);
    QStringList textos;
    for (QLabel* l : dlg.findChildren<QLabel*>()) textos << l->text();
    // The amounts are looked up among all the labels, and the joined list is printed if the
    // expected one is missing.
    QVERIFY2(textos.contains(debe_haber), qPrintable(textos.join(QStringLiteral(" | "))));
    QCOMPARE(textos.contains(QStringLiteral("− Salidas de caja")), salidas > 0);
}

void PruebaCaja::corte_que_no_cuadra_pregunta_y_registra() {
    Tienda t;
    t.db->abrir_turno(QStringLiteral("ana"), 200);
    Modales m;
    // One answer for each click on the closing button: the first declines, the second accepts.
    m.respuestas = {false, true};
    DialogoCerrarTurno dlg(nullptr, *t.db, *t.db->turno_abierto());
    // 150 counted against 200 expected gives -50, shown as "Faltan $50.00" and stored with its
    // sign as the difference.
    dlg.contado->setValue(150);
    // The spaces at both ends must be gone from the stored note.
    dlg.notas->setText(QStringLiteral("  faltó cambio  "));
    // Declined: the dialog stays with what was typed, and the shift stays open.
    dlg.btn_cerrar->click();
    QCOMPARE(m.vistos.size(), size_t(1));
    QCOMPARE(m.vistos[0].titulo, QStringLiteral("La caja no cuadra"));
    QCOMPARE(m.vistos[0].texto,
             QStringLiteral("Faltan $50.00 respecto a lo que debería haber.\n\nSi cierras el turno así, la diferencia "
                            "queda registrada como faltante a nombre de ana y aparece en el balance. El turno no se "
                            "puede reabrir para corregirla.\n\n¿Seguro que quieres cerrarlo?"));
    // Unlike the question at opening, the default here is "no", so a stray Enter does not close a
    // shift that cannot be reopened.
    QVERIFY(!m.vistos[0].si_por_omision);
    QVERIFY(!dlg.cerrado);
    QCOMPARE(dlg.contado->value(), 150.0);
    QVERIFY(t.db->turno_abierto());

    dlg.btn_cerrar->click();
    QVERIFY(dlg.cerrado);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!t.db->turno_abierto());
    // This database has had a single shift, so the first one listed is the one just closed.
    const TurnoCaja cerrado = t.db->listar_turnos_caja(1).front();
    QCOMPARE(cerrado.real("monto_contado"), 150.0);
    QCOMPARE(cerrado.real("diferencia"), -50.0);
    QCOMPARE(cerrado.texto("notas_cierre"), QStringLiteral("faltó cambio"));
}

void PruebaCaja::bloque_de_tarjeta_solo_con_ventas_con_tarjeta() {
    Tienda t;
    t.producto(QStringLiteral("Concha"), 15, {Tienda::variante(QStringLiteral("C1"), 50)});
    reloj::fijar(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
    t.db->abrir_turno(QStringLiteral("ana"), 100);
    reloj::fijar(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    const Variante v = *t.db->variante_por_codigo(QStringLiteral("C1"));
    RenglonCarrito r{.variante_id = v.entero("id"), .producto_id = v.entero("producto_id"),
                     .nombre = QStringLiteral("Concha"), .variante_desc = std::nullopt, .cantidad = 2,
                     .precio_unitario = 15, .costo_unitario = 0,
                     .stock_disponible = 50, .categoria = QStringLiteral("Pasteles")};
    // Two at $15 in cash make the $30 that should be in the drawer on top of the opening amount.
    t.db->registrar_venta({r}, QStringLiteral("Efectivo"), QString(), 30, QStringLiteral("ana"));
    // Each call builds a new dialog, because the figures come from the database at that moment; a
    // dialog built before the card sale would not include it.
    auto textos = [&] {
        DialogoCerrarTurno dlg(nullptr, *t.db, *t.db->turno_abierto());
        QStringList s;
        for (QLabel* l : dlg.findChildren<QLabel*>()) s << l->text();
        // Joining with a bar lets the checks below look for a caption followed directly by its
        // amount, not just for both somewhere in the dialog.
        return s.join(QLatin1Char('|'));
    };
    QVERIFY(!textos().contains(QStringLiteral("Vendido en el turno")));
    // Three more at $15 make $45 by card, so the shift has sold 30 + 45 = $75 in total.
    r.cantidad = 3;
    t.db->registrar_venta({r}, QStringLiteral("Tarjeta"), QString(), 45, QStringLiteral("ana"));
    const QString con_tarjeta = textos();
    QVERIFY(con_tarjeta.contains(QStringLiteral("Vendido en el turno (todos los métodos)|$75.00")));
    QVERIFY(con_tarjeta.contains(
        QStringLiteral("De eso, $45.00 se cobró con tarjeta o transferencia y no entra al cajón.")));
    // Cash sales alone count in the expected amount.
    QVERIFY(con_tarjeta.contains(QStringLiteral("+ Ventas en efectivo|$30.00")));
}

void PruebaCaja::venta_completa_por_los_widgets() {
    Tienda t;
    t.producto(QStringLiteral("Pastel de tres leches"), 350,
               {Tienda::variante(QStringLiteral("750100"), 4, QStringLiteral("Grande"), QStringLiteral("Fresa"))}, 
               QStringLiteral("Pasteles"), 180);
    t.producto(QStringLiteral("Concha"), 14.5, {Tienda::variante(QStringLiteral("750200"), 30)},
               QStringLiteral("Panadería"), 6);
    t.db->abrir_turno(QStringLiteral("ana"), 500);

    // The page receives the user as a function it can call, not as a fixed name.
    TabVentas pagina(*t.db, [] { return QStringLiteral("ana"); });
    pagina.resize(1366, 700);
    pagina.show();
    std::optional<Venta> en_ticket;
    std::vector<VentaDetalle> lineas_ticket;
    // Replaces the ticket window with a copy of what it would show. The arguments are references,
    // so they are copied to be checked after the sale.
    pagina.mostrar_ticket = [&](QWidget*, const Venta& v, const std::vector<VentaDetalle>& l) {
        en_ticket = v;
        lineas_ticket = l;
    };

    // Scanned: the code and Enter, as a reader types them.
    QTest::keyClicks(pagina.busqueda, QStringLiteral("750100"));
    // Enter adds the product and empties the search box; otherwise the next code would be typed
    // after the previous one and match nothing.
    QTest::keyClick(pagina.busqueda, Qt::Key_Return);
    QTest::keyClicks(pagina.busqueda, QStringLiteral("750200"));
    QTest::keyClick(pagina.busqueda, Qt::Key_Return);
    // Typed: part of a name, Enter takes the first row.
    QTest::keyClicks(pagina.busqueda, QStringLiteral("conch"));
    QTest::keyClick(pagina.busqueda, Qt::Key_Return);
    // Three entries make two lines: the one found by name is the product already scanned, so its
    // quantity rises to 2 and no line is added.
    QCOMPARE(pagina.carrito.size(), size_t(2));
    QCOMPARE(pagina.carrito[1].renglon.cantidad, 2);
    QVERIFY(pagina.busqueda->text().isEmpty());
    // 350 + 2 × 14.50 = 379.
    QCOMPARE(pagina.etiqueta_total->text(), QStringLiteral("TOTAL: $379.00"));

    Modales m;
    m.respuestas = {true};
    m.al_dialogo = [](QDialog* d) {
        auto* cobro = qobject_cast<DialogoFinalizarVenta*>(d);
        // Any other dialog is rejected, so an unexpected one does not leave the test waiting.
        if (!cobro) return d->reject();
        QTest::keyClicks(cobro->recibido, QStringLiteral("400"));
        QTest::keyClick(cobro->recibido, Qt::Key_Return);  // the default button
    };
    // The payment dialog, the confirmation and the ticket all run inside this click, so the
    // handlers and the answer have to be ready before it.
    pagina.btn_finalizar->click();

    // The ticket is filled in only if the sale went through, so this is checked before its values
    // are read.
    QVERIFY(en_ticket);
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Confirmar venta")});
    // 400 received minus 379 gives 21 in change, and the cashier sees it before confirming.
    QVERIFY(m.vistos[0].texto.contains(QStringLiteral("Cambio a entregar: $21.00")));
    QCOMPARE(en_ticket->real("total"), 379.0);
    QCOMPARE(en_ticket->real("recibido"), 400.0);
    QCOMPARE(en_ticket->real("cambio"), 21.0);
    // The test chose neither the payment method nor the customer, so these are the values the
    // payment dialog starts with.
    QCOMPARE(en_ticket->texto("metodo_pago"), QStringLiteral("Efectivo"));
    QCOMPARE(en_ticket->texto("cliente"), QStringLiteral("Cliente Mostrador"));
    QCOMPARE(en_ticket->texto("empleado_usuario"), QStringLiteral("ana"));
    QCOMPARE(lineas_ticket.size(), size_t(2));
    QCOMPARE(lineas_ticket[0].texto("nombre_producto"), QStringLiteral("Pastel de tres leches"));
    // The size and flavour of the variant are joined into one description with " / ".
    QCOMPARE(lineas_ticket[0].texto("variante_desc"), QStringLiteral("Grande / Fresa"));
    QCOMPARE(lineas_ticket[1].entero("cantidad"), qint64(2));
    QCOMPARE(lineas_ticket[1].real("subtotal"), 29.0);
    // The sale lowers the stock by the quantity sold: 4 - 1 = 3 cakes and 30 - 2 = 28 conchas.
    QCOMPARE(t.stock_de(QStringLiteral("750100")), qint64(3));
    QCOMPARE(t.stock_de(QStringLiteral("750200")), qint64(28));
    // The page is ready for the next customer.
    QVERIFY(pagina.carrito.empty());
    QCOMPARE(pagina.etiqueta_total->text(), QStringLiteral("TOTAL: $0.00"));
}

QTEST_MAIN(PruebaCaja)
#include "test_caja_qt.moc"
