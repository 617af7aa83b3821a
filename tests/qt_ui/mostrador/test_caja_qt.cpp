// Cash shifts through their dialogs, and one whole sale through the widgets:
// scanned and typed, paid in cash, its ticket previewed and printed, and a piece
// of it returned.
#include "test_caja_apoyo_qt.h"
#include "modales.h"
#include "comandos_falsos.h"
#include "qt_ui/mostrador/devoluciones_qt.h"
#include "venta/ticket.h"
#include "qt_ui/mostrador/ticket_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace caja_qt;

// Opens and closes cash shifts through their dialogs, follows one sale from scanner to printer to
// partial return, and measures dialogs that have to show long texts. Tests build their own
// temporary shop, so the clock that some of them fix is the state they share, and it is released
// after each test. Functions that block on a modal dialog get their answers and a dialog handler
// prepared before the call; dialogs built directly are worked through their fields. Results are
// then checked on three sides: the messages shown, the labels, and the shift, sale or stock stored
// in the database. With `DORVENA_IMAGENES` set to a folder, two tests also save a picture there.
class PruebaCaja : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls `cleanup()` after each test function and data row, also after a failed one, so
    // a fixed time cannot leak into the next.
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
    void corte_con_tarjeta_cabe_entero();
    void nombres_largos_no_ensanchan_los_dialogos_data();
    void nombres_largos_no_ensanchan_los_dialogos();
};

void PruebaCaja::abrir_turno_pide_monto_y_confirmacion_data() {
    QTest::addColumn<double>("monto");
    QTest::addColumn<bool>("confirma");
    QTest::addColumn<bool>("abierto");
    // The opening amount as text in the settings, always with a decimal part: 500 is kept as
    // "500.0".
    QTest::addColumn<QString>("guardado");
    QTest::newRow("quinientos") << 500.0 << true << true << "500.0";
    QTest::newRow("con centavos") << 1234.5 << true << true << "1234.5";
    // Plain decimals at every size: never the exponent form ("1e+05").
    QTest::newRow("cien mil") << 100000.0 << true << true << "100000.0";
    QTest::newRow("el máximo") << 1000000.0 << true << true << "1000000.0";
    QTest::newRow("cero también se confirma") << 0.0 << true << true << "0.0";
    // Declining the confirmation must leave nothing behind: no open shift and no remembered
    // amount.
    QTest::newRow("confirmación rechazada") << 300.0 << false << false << "";
}

void PruebaCaja::abrir_turno_pide_monto_y_confirmacion() {
    QFETCH(double, monto);
    QFETCH(bool, confirma);
    QFETCH(bool, abierto);
    QFETCH(QString, guardado);
    Tienda t;
    Modales m;
    m.respuestas = {confirma};
    // The handler is set before `abrir_turno` is called, because that call does not return until
    // its dialog and the confirmation have been answered.
    m.al_dialogo = [&](QDialog* d) {
        auto* dlg = qobject_cast<DialogoAbrirTurno*>(d);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Abrir turno de caja"));
        // The field has the focus with its text selected: typing replaces the 0.
        QTest::keyClicks(dlg->monto, QString::number(monto, 'f', 2));
        boton(dlg, QStringLiteral("Abrir turno"))->click();
    };
    // The return value must agree with the database: true only in the rows where a shift is open
    // afterwards.
    QCOMPARE(abrir_turno(nullptr, *t.db, QStringLiteral("ana")), abierto);
    QCOMPARE(m.mensajes.size(), size_t(1));
    QCOMPARE(m.mensajes[0].titulo, QStringLiteral("Confirmar apertura de turno"));
    QCOMPARE(m.mensajes[0].texto, QStringLiteral("¿Abrir turno de caja con $%1?").arg(formato_numero(monto)));
    // Yes is the preselected answer here, which lets Enter accept it; the cash cut that does not
    // balance preselects no.
    QVERIFY(m.mensajes[0].si_por_omision);
    QCOMPARE(t.db->turno_abierto().has_value(), abierto);
    if (abierto) QCOMPARE(t.db->turno_abierto()->real("monto_apertura"), monto);
    QCOMPARE(t.db->get_config(QStringLiteral("monto_caja_inicial")), guardado);
}

void PruebaCaja::abrir_turno_solo_con_teclado() {
    // The amount, Enter, and Enter again on the confirmation: no mouse at all.
    Tienda t;
    QStringList vistos;
    bool monto_elegido = false;
    // The steps are used in order, one per window: first the opening dialog, then the message box
    // that follows it.
    Respondedor r({[&](QWidget* w) {
                       auto* dlg = qobject_cast<DialogoAbrirTurno*>(w);
                       QVERIFY(dlg);
                       QVERIFY(dlg->btn_abrir->isDefault());
                       // Enter in a dialog presses its default button, so a second button marked
                       // as default could take the key away from "Abrir turno".
                       for (QPushButton* b : dlg->findChildren<QPushButton*>())
                           if (b != dlg->btn_abrir) QVERIFY(!b->isDefault());
                       QTest::keyClicks(dlg->monto, QStringLiteral("750"));
                       // Reached only when the checks above passed. A failed QVERIFY returns from
                       // the lambda alone, so the test needs this flag to know that the step ran
                       // to its end.
                       monto_elegido = true;
                       QTest::keyClick(dlg->monto, Qt::Key_Return);
                   },
                   [&](QWidget* w) {
                       auto* caja = qobject_cast<QMessageBox*>(w);
                       QVERIFY(caja);
                       // No button is named: Enter goes to the box's default one, so this also
                       // proves that the default is yes.
                       QTest::keyClick(caja, Qt::Key_Return);
                   }});
    QVERIFY(abrir_turno(nullptr, *t.db, QStringLiteral("ana")));
    // Both steps must have been used; a window that never appeared would leave one pending.
    QVERIFY(r.terminado());
    QVERIFY(monto_elegido);
    QCOMPARE(r.vistos, (QStringList{QStringLiteral("Abrir turno de caja"),
                                    QStringLiteral("Confirmar apertura de turno: ¿Abrir turno de caja con $750.00?")}));
    QCOMPARE(t.db->turno_abierto()->real("monto_apertura"), 750.0);
}

void PruebaCaja::abrir_turno_rechazado_muestra_la_frase() {
    Tienda t;
    // Luis holds the only shift, so Ana's attempt has to fail although she confirms it.
    t.db->abrir_turno(QStringLiteral("luis"), 100);
    Modales m;
    m.respuestas = {true};
    m.al_dialogo = [](QDialog* d) { boton(d, QStringLiteral("Abrir turno"))->click(); };
    QVERIFY(!abrir_turno(nullptr, *t.db, QStringLiteral("ana")));
    // The confirmation still comes first; the refusal follows once the opening is tried.
    QCOMPARE(m.titulos(), (QStringList{QStringLiteral("Confirmar apertura de turno"),
                                       QStringLiteral("No se pudo abrir el turno")}));
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Ya hay un turno de caja abierto."));
    // Without a user nothing is even asked.
    QVERIFY(!abrir_turno(nullptr, *t.db, QString()));
    // The count is still the two messages of the first attempt, so the call without a user showed
    // none.
    QCOMPARE(m.mensajes.size(), size_t(2));
}

// The difference is what was counted less what should be there, and its sign chooses between
// "Faltan", "Sobran" and the balanced text.
void PruebaCaja::diferencia_del_corte_data() {
    QTest::addColumn<double>("apertura");
    QTest::addColumn<double>("salidas");
    QTest::addColumn<double>("contado");
    QTest::addColumn<QString>("linea");
    QTest::addColumn<QString>("debe_haber");
    QTest::newRow("sin contar falta todo") << 500.0 << 0.0 << 0.0 << "Faltan $500.00" << "$500.00";
    // 500.004 is 0.004 over the expected 500, less than half a cent, so it must not be reported as
    // a surplus.
    QTest::newRow("menos de medio centavo cuadra") << 500.0 << 0.0 << 500.004 << "Cuadra exacto." << "$500.00";
    QTest::newRow("sobra") << 500.0 << 0.0 << 1500.0 << "Sobran $1,000.00" << "$500.00";
    // Taking 50 out of a drawer opened with 0 leaves an expected -50. An empty drawer is then 50
    // over, and the minus sign is printed after the "$".
    QTest::newRow("esperado negativo") << 0.0 << 50.0 << 0.0 << "Sobran $50.00" << "$-50.00";
}

void PruebaCaja::diferencia_del_corte() {
    QFETCH(double, apertura);
    QFETCH(double, salidas);
    QFETCH(double, contado);
    QFETCH(QString, linea);
    QFETCH(QString, debe_haber);
    Tienda t;
    // The clock is fixed twice, at 9:00 for the opening and at 18:00 for the cut, so the shift has
    // a known length whenever the test runs.
    reloj::fijar(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
    t.db->abrir_turno(QStringLiteral("ana"), apertura);
    // The row with withdrawals is the one that records a movement; in the others the dialog must
    // not list withdrawals at all.
    if (salidas > 0) t.db->registrar_movimiento_caja(TIPO_SALIDA, salidas, QStringLiteral("Gas"), QStringLiteral("ana"));
    reloj::fijar(QDateTime(QDate(2024, 5, 6), QTime(18, 0)));
    DialogoCerrarTurno dlg(nullptr, *t.db, *t.db->turno_abierto());
    QCOMPARE(dlg.esperado, apertura - salidas);
    // Where 0 is counted, setting a field that already holds 0 emits no change, so the line has to
    // be right from the moment the dialog opens.
    dlg.contado->setValue(contado);
    QCOMPARE(dlg.linea_diferencia->text(), linea);
    QStringList textos;
    for (QLabel* l : dlg.findChildren<QLabel*>()) textos << l->text();
    // The expected amount is looked for among the texts of all labels, and a failure prints the
    // whole list.
    QVERIFY2(textos.contains(debe_haber), qPrintable(textos.join(QStringLiteral(" | "))));
    QCOMPARE(textos.contains(QStringLiteral("− Salidas de caja")), salidas > 0);
}

void PruebaCaja::corte_que_no_cuadra_pregunta_y_registra() {
    Tienda t;
    t.db->abrir_turno(QStringLiteral("ana"), 200);
    Modales m;
    // The first click is answered no and the second yes, both on the same dialog.
    m.respuestas = {false, true};
    DialogoCerrarTurno dlg(nullptr, *t.db, *t.db->turno_abierto());
    dlg.contado->setValue(150);
    dlg.notas->setText(QStringLiteral("  faltó cambio  "));
    // Declined: the dialog stays with what was typed, and the shift stays open.
    dlg.btn_cerrar->click();
    QCOMPARE(m.mensajes.size(), size_t(1));
    QCOMPARE(m.mensajes[0].titulo, QStringLiteral("La caja no cuadra"));
    QCOMPARE(m.mensajes[0].texto,
             QStringLiteral("Faltan $50.00 respecto a lo que debería haber.\n\nSi cierras el turno así, la diferencia "
                            "queda registrada como faltante a nombre de ana y aparece en el balance. El turno no se "
                            "puede reabrir para corregirla.\n\n¿Seguro que quieres cerrarlo?"));
    // Closing cannot be undone, so an Enter pressed without reading must not accept it.
    QVERIFY(!m.mensajes[0].si_por_omision);
    QVERIFY(!dlg.cerrado);
    QCOMPARE(dlg.contado->value(), 150.0);
    QVERIFY(t.db->turno_abierto());

    // Nothing is typed again before this second click: the amount and notes stored below are those
    // that survived the refusal.
    dlg.btn_cerrar->click();
    QVERIFY(dlg.cerrado);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!t.db->turno_abierto());
    const TurnoCaja cerrado = t.db->listar_turnos_caja(1).front();
    QCOMPARE(cerrado.real("monto_contado"), 150.0);
    // Counted less expected, 150 - 200: a shortage is stored as a negative number.
    QCOMPARE(cerrado.real("diferencia"), -50.0);
    // The blanks typed around the note are gone.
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
    // Two conchas at 15 paid in cash: 30, with no card sale in the shift yet.
    t.db->registrar_venta({r}, QStringLiteral("Efectivo"), QString(), 30, QStringLiteral("ana"));
    // A new dialog is built on each call, so it reads the shift with the sales made so far. The
    // texts are joined in the order of the widgets, which puts a caption right before its amount:
    // "caption|$75.00" checks the pair and not just that both exist.
    auto textos = [&] {
        DialogoCerrarTurno dlg(nullptr, *t.db, *t.db->turno_abierto());
        QStringList s;
        for (QLabel* l : dlg.findChildren<QLabel*>()) s << l->text();
        return s.join(QLatin1Char('|'));
    };
    QVERIFY(!textos().contains(QStringLiteral("Vendido en el turno")));
    r.cantidad = 3;
    // Three more conchas by card are 45, so the shift has sold 30 + 45 = 75 while the drawer
    // received just the 30.
    t.db->registrar_venta({r}, QStringLiteral("Tarjeta"), QString(), 45, QStringLiteral("ana"));
    const QString con_tarjeta = textos();
    QVERIFY(con_tarjeta.contains(QStringLiteral("Vendido en el turno (todos los métodos)|$75.00")));
    QVERIFY(con_tarjeta.contains(
        QStringLiteral("De eso, $45.00 se cobró con tarjeta o transferencia y no entra al cajón.")));
    // Cash sales alone count in the expected amount.
    QVERIFY(con_tarjeta.contains(QStringLiteral("+ Ventas en efectivo|$30.00")));
}

namespace {

// A row has ink when one pixel is darker than 250 of 255, so near-white pixels pass as paper. The
// scan line is read as QRgb, which requires an image with 32 bits per pixel.
bool con_tinta(const QImage& img, int y) {
    const QRgb* fila = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
        if (qGray(fila[x]) < 250) return true;
    return false;
}

// A rule is dark, 40 or less, at every pixel from one margin to the other, both included. A row of
// text fails this because the gaps between letters are light.
bool es_regla(const QImage& img, int y, int izquierda, int derecha) {
    for (int x = izquierda; x <= derecha; ++x)
        if (qGray(img.pixel(x, y)) > 40) return false;
    return true;
}

// The ticket read as a person reads it: the bands of ink between its rules
// (a band is a run of rows holding ink; a rule splits the blocks).
std::vector<int> bandas_por_bloque(const QImage& img, int izquierda, int derecha) {
    // Counting starts inside a first block, so the result has one entry more than there are rules;
    // an image without rules gives a single entry.
    std::vector<int> bloques{0};
    bool en_tinta = false;
    for (int y = 0; y < img.height(); ++y) {
        // Every row that is a rule opens a new block, so a rule two rows thick would add an extra
        // block with 0 bands. The expected counts therefore also state that the rules are one row
        // high.
        if (es_regla(img, y, izquierda, derecha)) {
            bloques.push_back(0);
            // Cleared so that text starting right under a rule counts as a new band.
            en_tinta = false;
            continue;
        }
        const bool tinta = con_tinta(img, y);
        // A band is counted where paper turns to ink; the rows that follow in the same band add
        // nothing.
        if (tinta && !en_tinta) ++bloques.back();
        en_tinta = tinta;
    }
    return bloques;
}

}  // namespace

void PruebaCaja::venta_completa_por_los_widgets() {
    Tienda t;
    t.producto(QStringLiteral("Pastel de tres leches"), 350,
               {Tienda::variante(QStringLiteral("750100"), 4, QStringLiteral("Grande"), QStringLiteral("Fresa"))},
               QStringLiteral("Pasteles"), 180);
    const qint64 concha = t.producto(QStringLiteral("Concha"), 14.5, {Tienda::variante(QStringLiteral("750200"), 30)},
                                     QStringLiteral("Panadería"), 6);
    // Two for one: the pair of conchas costs 14.50, which later shows in the total, in the savings
    // on the ticket and in the refund.
    t.db->agregar_promocion_producto(concha, QStringLiteral("2X1"));
    t.db->abrir_turno(QStringLiteral("ana"), 500);
    ComandosFalsosDePath falsos;  // the system's default printer: keeps what it was sent
    // The script runs through its arguments and keeps the last one, the file to print, copies it
    // aside as `recibido.png`, and then answers with a line like the one `lp` prints for an
    // accepted job.
    falsos.escribir(QStringLiteral("lp"), QStringLiteral("for a; do f=\"$a\"; done; /bin/cp \"$f\" \"$D/recibido.png\"\n"
                                                         "echo 'request id is recibos-1 (1 file(s))'"));

    TabVentas pagina(*t.db, [] { return QStringLiteral("ana"); });
    pagina.resize(1366, 700);
    pagina.show();

    // Scanned: the code and Enter, as a reader types them.
    QTest::keyClicks(pagina.busqueda, QStringLiteral("750100"));
    QTest::keyClick(pagina.busqueda, Qt::Key_Return);
    QTest::keyClicks(pagina.busqueda, QStringLiteral("750200"));
    QTest::keyClick(pagina.busqueda, Qt::Key_Return);
    // Typed: part of a name, Enter takes the first row.
    QTest::keyClicks(pagina.busqueda, QStringLiteral("conch"));
    QTest::keyClick(pagina.busqueda, Qt::Key_Return);
    // Three entries but two lines: the concha found by name joined the scanned one and raised its
    // quantity to 2.
    QCOMPARE(pagina.carrito.size(), size_t(2));
    QCOMPARE(pagina.carrito[1].renglon.cantidad, 2);
    QVERIFY(pagina.busqueda->text().isEmpty());
    // 350 + two conchas for the price of one (14.50) = 364.50, due as 365.
    QCOMPARE(pagina.etiqueta_total->text(), QStringLiteral("TOTAL: $365.00"));

    // Declared outside the handler because the preview is gone by the time its image is compared.
    QImage en_vista;
    Modales m;
    m.respuestas = {true, true};  // "Confirmar venta", then "Confirmar devolución"
    // One handler serves the checkout, the ticket and later the return, and tells them apart by
    // their type.
    m.al_dialogo = [&](QDialog* d) {
        if (auto* cobro = qobject_cast<DialogoFinalizarVenta*>(d)) {
            QTest::keyClicks(cobro->recibido, QStringLiteral("400"));
            QTest::keyClick(cobro->recibido, Qt::Key_Return);  // the default button
        } else if (auto* ticket = qobject_cast<DialogoTicket*>(d)) {
            // The image is copied while the dialog is alive; if there was none, `en_vista` stays
            // null and a later check fails.
            if (ticket->imagen()) en_vista = *ticket->imagen();
            QTest::mouseClick(ticket->boton_imprimir(), Qt::LeftButton);
            // The ticket is closed only after the "Enviado" message has arrived, so printing has
            // finished before the copied file is read.
            QTRY_VERIFY(m.titulos().contains(QStringLiteral("Enviado")));  // printed off the interface thread
            ticket->reject();
        } else if (auto* dev = qobject_cast<DialogoDevolucion*>(d)) {
            // The sale number is typed with its "#", and the field has to accept it that way.
            QTest::keyClicks(dev->numero(), QStringLiteral("#1"));
            QTest::keyClick(dev->numero(), Qt::Key_Return);
            dev->tabla_venta()->selectRow(1);  // the conchas
            // One of the two conchas goes back, so the sale is returned in part.
            dev->cantidad()->setValue(1);
            boton(dev, QStringLiteral("Agregar a la devolución"))->click();
            dev->motivo()->setText(QStringLiteral("Se le cayó"));
            boton(dev, QStringLiteral("Registrar devolución"))->click();
        } else {
            // Any other dialog is dismissed, so an unexpected one cannot leave the test waiting.
            d->reject();
        }
    };
    // This single click carries the whole checkout: payment, confirmation, ticket preview and
    // printing are done when it returns.
    pagina.btn_finalizar->click();

    QCOMPARE(m.titulos(), (QStringList{QStringLiteral("Confirmar venta"), QStringLiteral("Enviado")}));
    // 400 received less the 365 due.
    QVERIFY(m.mensajes[0].texto.contains(QStringLiteral("Cambio a entregar: $35.00")));
    auto [venta, lineas] = t.db->obtener_venta(1);
    QVERIFY(venta);
    QCOMPARE(venta->real("total"), 365.0);
    QCOMPARE(venta->real("recibido"), 400.0);
    QCOMPARE(venta->real("cambio"), 35.0);
    QCOMPARE(venta->texto("metodo_pago"), QStringLiteral("Efectivo"));
    // No customer was chosen, so the sale carries the counter's general name.
    QCOMPARE(venta->texto("cliente"), QStringLiteral("Cliente Mostrador"));
    QCOMPARE(venta->texto("empleado_usuario"), QStringLiteral("ana"));
    QCOMPARE(lineas.size(), size_t(2));
    QCOMPARE(lineas[0].texto("nombre_producto"), QStringLiteral("Pastel de tres leches"));
    QCOMPARE(lineas[0].texto("variante_desc"), QStringLiteral("Grande / Fresa"));
    QCOMPARE(lineas[1].entero("cantidad"), qint64(2));
    // Quantity 2 but a subtotal of 14.50: the promotion is in the line, while the rounding is not.
    // The lines add up to 364.50 and the sale says 365.
    QCOMPARE(lineas[1].real("subtotal"), 14.5);
    // One cake out of 4 leaves 3, and two conchas out of 30 leave 28.
    QCOMPARE(t.stock_de(QStringLiteral("750100")), qint64(3));
    QCOMPARE(t.stock_de(QStringLiteral("750200")), qint64(28));
    // The page is ready for the next customer.
    QVERIFY(pagina.carrito.empty());
    QCOMPARE(pagina.etiqueta_total->text(), QStringLiteral("TOTAL: $0.00"));

    // The preview drew this sale with the stored settings, and that image, whole, went to the printer.
    QVERIFY(!en_vista.isNull());
    const ConfigTicket config = t.db->get_ticket_config();
    // Drawn again from the stored sale and compared whole, so the preview cannot differ from what
    // a reprint with the same settings would give.
    QCOMPARE(en_vista, generar_ticket_imagen(QStringLiteral("Mi Pastelería"), *venta, lineas, config));
    // The file is converted first because it may load in another pixel format, and QImage treats
    // images of different formats as unequal.
    QCOMPARE(QImage(falsos.ruta(QStringLiteral("recibido.png"))).convertToFormat(en_vista.format()), en_vista);
    // Its blocks in order: the name; "Ticket No", "Fecha", "Cliente", "Atendido por"; the headings,
    // the cake's name too wide for its column on a line of its own, its numbers, the conchas; "TOTAL", the savings of the 2x1, "Pago", "Recibido", "Cambio"; the two closing lines.
    const MedidasTicket medidas = medidas_ticket(config);
    QCOMPARE(en_vista.width(), 576);
    // Five blocks mean four rules. Adding a line to the ticket, or letting one wrap, changes one
    // of these counts.
    QCOMPARE(bandas_por_bloque(en_vista, medidas.izquierda, medidas.derecha), (std::vector<int>{1, 4, 4, 5, 2}));
    const QStringList textos = planear_ticket(QStringLiteral("Mi Pastelería"), *venta, lineas, config).textos();
    // The text at position 0 is the shop's name, so the sale's data are the four after it.
    QCOMPARE(textos.mid(1, 4), (QStringList{QStringLiteral("Ticket No: 000001"), QStringLiteral("Fecha: ") +
                                            venta->texto("fecha"), QStringLiteral("Cliente: Cliente Mostrador"),
                                            QStringLiteral("Atendido por: ana")}));
    // The first three blocks hold 1 + 4 + 4 = 9 texts, so the totals begin at position 9. The
    // savings of 14.50 are the second concha.
    QCOMPARE(textos.mid(9), (QStringList{QStringLiteral("TOTAL: 365.00"), QStringLiteral("Ahorraste (promoción): 14.50"),
                                         QStringLiteral("Pago: Efectivo"), QStringLiteral("Recibido: 400.00"),
                                         QStringLiteral("Cambio: 35.00"), QStringLiteral("¡Gracias por su compra!"),
                                         QStringLiteral("Conserve su ticket")}));
    // Nothing cut: the last line's ink ends 2 px above the bottom, below it only paper.
    QVERIFY(con_tinta(en_vista, en_vista.height() - 3));
    QVERIFY(!con_tinta(en_vista, en_vista.height() - 2) && !con_tinta(en_vista, en_vista.height() - 1));
    if (const QString carpeta = qEnvironmentVariable("DORVENA_IMAGENES"); !carpeta.isEmpty())
        en_vista.save(carpeta + QStringLiteral("/ticket_de_la_venta.png"));

    // A piece of the sale comes back: refunded at what it was paid (half of the 2x1), stock back.
    QTest::keyClicks(pagina.busqueda, QStringLiteral("conch"));
    // The search text typed just before is left in place, so the results still list the concha
    // when its stock is checked at the end. The handler set for the sale also fills in the return
    // dialog.
    boton(&pagina, QStringLiteral("↩ Devolución"))->click();
    // The first two titles belong to the sale. The second queued yes is used up here.
    QCOMPARE(m.titulos().mid(2), (QStringList{QStringLiteral("Confirmar devolución"),
                                              QStringLiteral("Devolución registrada")}));
    // The pair was paid at 14.50, so one piece is worth 7.25 and not its list price of 14.50.
    QVERIFY(m.mensajes[2].texto.contains(QStringLiteral("Se reembolsan $7.25")));
    QCOMPARE(t.stock_de(QStringLiteral("750200")), qint64(29));
    QCOMPARE(t.stock_de(QStringLiteral("750100")), qint64(3));
    // The refund leaves the drawer as a cash withdrawal. TOTAL gives 0.0 and not NULL when no row
    // matches, so a missing movement fails as a plain difference in amount.
    QCOMPARE(t.db->conn->escalar(QStringLiteral("SELECT TOTAL(monto) FROM movimientos_caja WHERE tipo = ?"),
                                 {TIPO_SALIDA}).real(), 7.25);
    QCOMPARE(t.db->conn->escalar(QStringLiteral("SELECT motivo FROM devoluciones WHERE venta_id = 1")).texto(),
             QStringLiteral("Se le cayó"));
    // The results show the stock the return put back.
    QCOMPARE(pagina.modelo_resultados->data(pagina.modelo_resultados->index(0, 3)).toString(), QStringLiteral("29"));
}

// The cash cut opens tall enough for all it shows: the wrapped card-and-transfer note
// neither overlaps the row above it nor is cut, and nothing below it is squeezed.
void PruebaCaja::corte_con_tarjeta_cabe_entero() {
    Tienda t;
    t.producto(QStringLiteral("Concha"), 15, {Tienda::variante(QStringLiteral("C1"), 50)});
    t.db->abrir_turno(QStringLiteral("ana"), 100);
    const Variante v = *t.db->variante_por_codigo(QStringLiteral("C1"));
    RenglonCarrito r{.variante_id = v.entero("id"), .producto_id = v.entero("producto_id"),
                     .nombre = QStringLiteral("Concha"), .variante_desc = std::nullopt, .cantidad = 3,
                     .precio_unitario = 15, .costo_unitario = 0, .stock_disponible = 50, .categoria = std::nullopt};
    // The note under test appears only when the shift has a card or transfer sale, here 3 x 15 =
    // 45.
    t.db->registrar_venta({r}, QStringLiteral("Tarjeta"), QString(), 45, QStringLiteral("ana"));
    DialogoCerrarTurno dlg(nullptr, *t.db, *t.db->turno_abierto());
    dlg.show();
    // Positions and sizes mean nothing until the window is shown and its layout has settled, so
    // the measuring waits for both.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCoreApplication::processEvents();
    QLabel *nota = nullptr, *vendido = nullptr;
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
        if (l->text().startsWith(QStringLiteral("De eso,"))) nota = l;
        if (l->text().startsWith(QStringLiteral("Vendido en el turno"))) vendido = l;
    }
    // Both labels are found by how their text begins; this stops the test before the lambdas below
    // would use a null pointer.
    QVERIFY(nota && vendido);
    // Widgets may sit in different containers, so their rectangles are brought to the dialog's
    // coordinates before being compared.
    auto en_dialogo = [&](QWidget* w) { return QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size()); };
    auto cabe_entero = [&] {
        QVERIFY2(en_dialogo(nota).top() >= en_dialogo(vendido).bottom(),
                 qPrintable(QStringLiteral("la nota empieza en %1, la fila de arriba acaba en %2")
                                .arg(en_dialogo(nota).top())
                                .arg(en_dialogo(vendido).bottom())));
        // A wrapped label needs more height the narrower it is, so it is compared with the height
        // for its present width, not with a fixed hint.
        QVERIFY2(nota->height() >= nota->heightForWidth(nota->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(nota->height()).arg(nota->heightForWidth(nota->width()))));
        // Everything below keeps the height it asks for.
        for (QWidget* w : std::initializer_list<QWidget*>{dlg.contado, dlg.notas, dlg.btn_cerrar})
            QVERIFY2(w->height() >= w->sizeHint().height(), qPrintable(w->metaObject()->className()));
        // `bottom()` is the last row inside the button, so being below the height means the whole
        // button is within the window.
        QVERIFY(en_dialogo(dlg.btn_cerrar).bottom() < dlg.height());
    };
    cabe_entero();
    // A check that fails inside the lambda does not end the test, so it is asked here before going
    // on to resize.
    if (QTest::currentTestFailed()) return;
    // Widened, the note takes one line; narrowed back, it wraps again and the dialog grows for it.
    dlg.resize(1100, dlg.height());
    QCoreApplication::processEvents();
    // The height asked for is the smallest the dialog allows, so it has to come back to one that
    // holds the wrapped note.
    dlg.resize(dlg.minimumWidth(), dlg.minimumHeight());
    QCoreApplication::processEvents();
    cabe_entero();
    if (const QString carpeta = qEnvironmentVariable("DORVENA_IMAGENES"); !carpeta.isEmpty())
        dlg.grab().save(carpeta + QStringLiteral("/corte_con_tarjeta.png"));
}

// A customer or service named at length asks the dialog for no more width than a short
// name does: nothing is pushed past the screen's edge.
void PruebaCaja::nombres_largos_no_ensanchan_los_dialogos_data() {
    QTest::addColumn<QString>("dialogo");
    QTest::addColumn<QString>("largo");
    // 300 letters without a blank offer no place to break the line, while the other name, 315
    // characters long, can wrap between words. The two stretch a layout in different ways.
    const QString sin_blancos = QStringLiteral("Pastelería").repeated(30);
    const QString con_blancos = QStringLiteral("María de los Ángeles ").repeated(15);
    // Three dialogs with two names give six rows. The names go through `fromUtf8` because
    // "devolución" holds a letter outside ASCII.
    for (const char* d : {"cobro", "servicio", "devolución"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, sin blancos").arg(QString::fromUtf8(d))))
            << QString::fromUtf8(d) << sin_blancos;
        QTest::newRow(qPrintable(QStringLiteral("%1, con blancos").arg(QString::fromUtf8(d))))
            << QString::fromUtf8(d) << con_blancos;
    }
}

void PruebaCaja::nombres_largos_no_ensanchan_los_dialogos() {
    QFETCH(QString, dialogo);
    QFETCH(QString, largo);
    // Builds a whole shop around one name and returns the width its dialog asks for, so two calls
    // differ in nothing but the name.
    auto ancho_con = [&](const QString& nombre) -> int {
        Tienda t;
        t.producto(QStringLiteral("Concha"), 15, {Tienda::variante(QStringLiteral("C1"), 50)});
        t.db->abrir_turno(QStringLiteral("ana"), 100);
        Database::DatosCliente c;
        c.nombre = nombre;
        t.db->agregar_cliente(c);
        // The same name goes to the customer, the service and the sale, so whichever dialog the
        // row opens will meet it.
        t.db->agregar_servicio(nombre, 50);
        RenglonCarrito r{.variante_id = t.id_de(QStringLiteral("C1")), .producto_id = std::nullopt,
                         .nombre = QStringLiteral("Concha"), .variante_desc = std::nullopt, .cantidad = 1,
                         .precio_unitario = 15, .costo_unitario = 0, .stock_disponible = 50,
                         .categoria = std::nullopt};
        t.db->registrar_venta({r}, QStringLiteral("Efectivo"), nombre, 15, QStringLiteral("ana"));
        // Declared after the shop and so destroyed before it: the dialog was given the shop's
        // database and must not outlive it.
        std::unique_ptr<QDialog> d;
        if (dialogo == QStringLiteral("cobro")) {
            auto* cobro = new DialogoFinalizarVenta(nullptr, *t.db, {r}, [] { return QStringLiteral("ana"); });
            cobro->combo_cliente->setCurrentIndex(1);
            d.reset(cobro);
        } else if (dialogo == QStringLiteral("servicio")) {
            d = std::make_unique<DialogoElegirServicio>(nullptr, *t.db);
        } else {
            auto* dev = new DialogoDevolucion(nullptr, *t.db, [] { return QStringLiteral("ana"); });
            // The sale just recorded is the first of a new shop, so number 1 brings it up with the
            // long customer name.
            dev->numero()->setText(QStringLiteral("1"));
            dev->buscar();
            d.reset(dev);
        }
        d->show();
        QCoreApplication::processEvents();
        // The width the contents demand is measured, not the one the window has, so the screen and
        // the starting size play no part.
        return d->minimumSizeHint().width();
    };
    const int corto = ancho_con(QStringLiteral("Ana"));
    // Equal, not merely close: even a small growth would mean that the name takes part in the
    // dialog's minimum width.
    QCOMPARE(ancho_con(largo), corto);
}

QTEST_MAIN(PruebaCaja)
#include "test_caja_qt.moc"
