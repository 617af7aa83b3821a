// The sale page as the cashier drives it: search, scanning, the cart within
// stock, promotions and the rounded total, held sales and services.
#include "test_caja_apoyo_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace caja_qt;

namespace {

// Shared fixture: a small stocked shop and the sale page shown over it, driven through the page's
// own widgets and slots. The page is built on *t.db, so t is declared before p: members are
// destroyed in reverse order, and the page goes before the database it uses.
struct Pagina {
    Tienda t;
    std::unique_ptr<TabVentas> p;

    Pagina() {
        // 7501 is a prefix of 75012, so a plain "contains" search finds both, and the tests can
        // tell an exact code from a partial match. The stocks of 5 and 2 are the limits that later
        // tests run into.
        t.producto(QStringLiteral("Pastel de chocolate"), 300,
                   {Tienda::variante(QStringLiteral("7501"), 5, QStringLiteral("Chico")),
                    Tienda::variante(QStringLiteral("75012"), 2, QStringLiteral("Grande"))});
        // BOL has a stock of 0 but no stock control, so it can still be sold; VELA, also at 0, is
        // controlled and must be refused.
        t.producto(QStringLiteral("Bolillo"), 2.5, {Tienda::variante(QStringLiteral("BOL"), 0, {}, {}, false)},
                   QStringLiteral("Panadería"));
        t.producto(QStringLiteral("Vela mágica"), 12, {Tienda::variante(QStringLiteral("VELA"), 0)},
                   QStringLiteral("Otros"));
        p = std::make_unique<TabVentas>(*t.db, [] { return QStringLiteral("ana"); });
        p->resize(1366, 700);
        p->show();
    }
    // Types as a scanner does, one key event per character, then Return. The field is cleared
    // first because a refused scan leaves its text there, and the new code would be added to it.
    // With enter false only the live search runs and the cart is untouched.
    void teclear(const QString& texto, bool enter = true) {
        p->busqueda->clear();
        QTest::keyClicks(p->busqueda, texto);
        if (enter) QTest::keyClick(p->busqueda, Qt::Key_Return);
    }
    QStringList resultados() const {
        QStringList r;
        auto* m = p->tabla_resultados->model();
        for (int i = 0; i < m->rowCount(); ++i) r << m->index(i, 0).data().toString();
        return r;
    }
    QString celda_carrito(int fila, int col) const { return p->tabla_carrito->model()->index(fila, col).data().toString(); }
    // Quantity of a code in the cart, or 0 if it has no line. Service lines carry no variante_id,
    // and an empty optional never equals an id, so they are passed over.
    int cantidad(const QString& codigo) {
        const qint64 id = t.id_de(codigo);
        for (const LineaCaja& l : p->carrito)
            if (l.renglon.variante_id == id) return l.renglon.cantidad;
        return 0;
    }
};

// The white text pixels of a coloured button, as a mask.
QImage tinta_blanca(QWidget* w) {
    // RGB32 gives a plain colour per pixel. A grey level above 200 counts as ink, which assumes
    // light text on a clearly darker button. Readers of the mask test for non-zero, not for a
    // given value.
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage mascara(img.size(), QImage::Format_Grayscale8);
    mascara.fill(0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) > 200) mascara.setPixel(x, y, 255);
    return mascara;
}

// Smallest rectangle holding all the ink, grown pixel by pixel. Uniting with the null start
// rectangle yields the other one, so the origin is not dragged in. Without ink the result stays
// null, with width 0.
QRect caja_de_tinta(const QImage& m) {
    QRect r;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            if (m.pixelIndex(x, y) || qGray(m.pixel(x, y))) r |= QRect(x, y, 1, 1);
    return r;
}

// bottom() and right() are the last row and column inside a QRect, hence the <= in both loops. The
// zone must lie within the mask; an empty zone has no ink.
bool tinta_en(const QImage& m, const QRect& zona) {
    for (int y = zona.top(); y <= zona.bottom(); ++y)
        for (int x = zona.left(); x <= zona.right(); ++x)
            if (qGray(m.pixel(x, y))) return true;
    return false;
}

// What the window manager does once a dialog over the page has closed: the page's
// window is active again and its focus goes where the page left it.
void volver_a_la_ventana(QWidget* pagina) {
    pagina->activateWindow();
    // A failure here is recorded but returns only from this helper, so the calling test goes on to
    // its own checks.
    QVERIFY(QTest::qWaitForWindowActive(pagina));
    QCoreApplication::processEvents();
}

}  // namespace

// Each test function builds its own Pagina, once per data row, so carts, held sales and stock
// changes are not handed on through the fixture. The system colour is shared by the whole process
// instead, and the test that changes it has to put it back.
class PruebaVentas : public QObject {
    Q_OBJECT
private slots:
    void teclado_data();
    void teclado();
    void busqueda_muestra_quince_y_el_aviso();
    void mas_usa_el_stock_de_la_linea();
    void menos_quita_la_linea_sin_preguntar();
    void promocion_y_total_redondeado();
    void ventas_en_espera_primero_en_entrar();
    void servicios_por_id();
    void cobrar_pide_turno_y_carrito();
    void el_foco_vuelve_a_la_busqueda_data();
    void el_foco_vuelve_a_la_busqueda();
    void escaneo_rechazado_queda_seleccionado_data();
    void escaneo_rechazado_queda_seleccionado();
    void textos_largos_no_ensanchan_la_pagina_data();
    void textos_largos_no_ensanchan_la_pagina();
    void mas_y_menos_muestran_su_signo_data();
    void mas_y_menos_muestran_su_signo();
    void color_del_sistema_en_los_botones_de_espera();
};

// Each row: what is typed (";" separates the scans), then the cart as "code=qty"
// and the warnings shown, in order.
void PruebaVentas::teclado_data() {
    QTest::addColumn<QString>("tecleos");
    QTest::addColumn<QString>("carrito");
    QTest::addColumn<QStringList>("avisos");
    QTest::newRow("código exacto aunque otro lo contenga") << "7501" << "7501=1" << QStringList{};
    QTest::newRow("código exacto largo") << "75012" << "75012=1" << QStringList{};
    // "chocolate" matches both cake sizes; Return takes the first result, Chico, which is 7501.
    QTest::newRow("Enter toma la primera fila") << "chocolate" << "7501=1" << QStringList{};
    // An unknown code opens no dialog: both the cart and the list of warnings stay empty.
    QTest::newRow("código desconocido no agrega") << "999999" << "" << QStringList{};
    // Stock is 2, so the first two scans add up to a quantity of 2 and the third is refused with
    // one warning.
    QTest::newRow("tope de stock") << "75012;75012;75012" << "75012=2"
                                   << QStringList{QStringLiteral("Stock insuficiente")};
    QTest::newRow("sin stock") << "VELA" << "" << QStringList{QStringLiteral("Sin stock")};
    QTest::newRow("sin control de stock no tiene tope") << "BOL;BOL;BOL;BOL" << "BOL=4" << QStringList{};
}

void PruebaVentas::teclado() {
    QFETCH(QString, tecleos);
    QFETCH(QString, carrito);
    QFETCH(QStringList, avisos);
    Pagina pg;
    // Must exist before the first scan, since the warnings raised while typing are read from it
    // afterwards.
    Modales m;
    for (const QString& t : tecleos.split(QLatin1Char(';'))) pg.teclear(t);
    QStringList visto;
    for (const LineaCaja& l : pg.p->carrito) {
        // Both dereferences rely on scans making only product lines; a service line would have no
        // variante_id to look up.
        const Variante v = *pg.t.db->obtener_variante(*l.renglon.variante_id);
        visto << QStringLiteral("%1=%2").arg(v.texto("codigo")).arg(l.renglon.cantidad);
    }
    QCOMPARE(visto.join(QLatin1Char(',')), carrito);
    QCOMPARE(m.titulos(), avisos);
    // The 2 in the expected text is the stock of 75012, the only row that ends in this warning.
    if (avisos == QStringList{QStringLiteral("Stock insuficiente")})
        QCOMPARE(m.ultimo_texto(), QStringLiteral("Solo hay 2 unidades disponibles."));
    // A refused scan keeps its text in the field; an added one clears it.
    QCOMPARE(pg.p->busqueda->text().isEmpty(), avisos.isEmpty() && !carrito.isEmpty());
}

void PruebaVentas::busqueda_muestra_quince_y_el_aviso() {
    Pagina pg;
    std::vector<DatosVariante> muchas;
    // Codes run from G0 to G19 and names from T00 to T19, padded to two digits. With the four
    // variants of the fixture there are 24 in all, more than the page lists.
    for (int i = 0; i < 20; ++i)
        muchas.push_back(Tienda::variante(QStringLiteral("G%1").arg(i), 10, QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'))));
    pg.t.producto(QStringLiteral("Galleta"), 8, muchas, QStringLiteral("Galletas"));
    // Blanks alone match everything, so the list stops at its limit of 15 out of 24. A really
    // empty field, tested at the end, lists nothing.
    pg.teclear(QStringLiteral("   "), false);
    QCOMPARE(pg.resultados().size(), 15);
    QVERIFY(pg.p->aviso_busqueda->isHidden());
    pg.teclear(QStringLiteral("chocolate"), false);
    QCOMPARE(pg.resultados(), (QStringList{QStringLiteral("Pastel de chocolate (Chico)"),
                                           QStringLiteral("Pastel de chocolate (Grande)")}));
    QCOMPARE(pg.p->tabla_resultados->model()->index(0, 3).data().toString(), QStringLiteral("5"));
    pg.teclear(QStringLiteral("bolillo"), false);
    // Column 3 shows a dash for a product without stock control; its stored stock of 0 would read
    // as sold out.
    QCOMPARE(pg.p->tabla_resultados->model()->index(0, 3).data().toString(), QStringLiteral("—"));
    QCOMPARE(pg.p->tabla_resultados->model()->index(0, 2).data().toString(), QStringLiteral("$2.50"));
    // The notice quotes the text without its outer blanks: " 123abc " is shown as «123abc».
    pg.teclear(QStringLiteral(" 123abc "), false);
    QVERIFY(pg.resultados().isEmpty());
    QVERIFY(!pg.p->aviso_busqueda->isHidden());
    QVERIFY(pg.p->aviso_busqueda->text().startsWith(QStringLiteral("Nada con «123abc». Si lo escaneaste")));
    pg.p->busqueda->clear();
    QVERIFY(pg.resultados().isEmpty());
    QVERIFY(pg.p->aviso_busqueda->isHidden());
}

void PruebaVentas::mas_usa_el_stock_de_la_linea() {
    Pagina pg;
    Modales m;
    pg.teclear(QStringLiteral("7501"));
    // The stock drops to 3 after the line was made with 5.
    DatosVariante v = Tienda::variante(QStringLiteral("7501"), 3, QStringLiteral("Chico"));
    pg.t.db->editar_variante(pg.t.id_de(QStringLiteral("7501")), v);
    // _mas and _menos act on the selected cart row, so a row has to be selected first.
    pg.p->tabla_carrito->selectRow(0);
    // The line starts at 1: four presses bring it to 5 and the fifth is refused, which gives
    // exactly one warning. The limit is the 5 stored in the line, not the 3 now in the database.
    for (int i = 0; i < 5; ++i) pg.p->_mas();
    QCOMPARE(pg.cantidad(QStringLiteral("7501")), 5);
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Stock insuficiente")});
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Solo hay 5 unidades disponibles de 'Pastel de chocolate (Chico)'."));
    // The same line stays selected after each redraw.
    QCOMPARE(pg.p->tabla_carrito->selectionModel()->selectedRows().size(), 1);
    // Adding from the search reads the fresh stock and refuses.
    pg.teclear(QStringLiteral("7501"));
    // The refused scan leaves the line at 5; it is not cut down to the new stock of 3.
    QCOMPARE(pg.cantidad(QStringLiteral("7501")), 5);
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Solo hay 3 unidades disponibles."));
    // Without a selection the buttons say so.
    pg.p->tabla_carrito->clearSelection();
    pg.p->_mas();
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Selecciona un producto del carrito primero."));
}

void PruebaVentas::menos_quita_la_linea_sin_preguntar() {
    Pagina pg;
    Modales m;
    pg.teclear(QStringLiteral("7501"));
    pg.teclear(QStringLiteral("BOL"));
    pg.teclear(QStringLiteral("BOL"));
    pg.p->tabla_carrito->selectRow(0);
    // The selected cake line has quantity 1, so one step down removes the whole line, and no
    // question is recorded.
    pg.p->_menos();
    QCOMPARE(pg.p->carrito.size(), size_t(1));
    QVERIFY(m.mensajes.empty());
    // The line now in its place is selected: "－" goes on with it.
    pg.p->_menos();
    QCOMPARE(pg.cantidad(QStringLiteral("BOL")), 1);
    // "Vaciar" asks; No keeps the cart.
    boton(pg.p.get(), QStringLiteral("Vaciar"))->click();
    // No answer was queued in m.respuestas, and the question then counts as a No.
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Confirmar")});
    QCOMPARE(pg.p->carrito.size(), size_t(1));
}

void PruebaVentas::promocion_y_total_redondeado() {
    Pagina pg;
    // A promotion belongs to the product, not to one of its variants, so the product id is fetched
    // through a variant's code.
    const qint64 pastel = pg.t.db->variante_por_codigo(QStringLiteral("7501"))->entero("producto_id");
    pg.t.db->agregar_promocion_producto(pastel, QStringLiteral("2X1"));
    pg.teclear(QStringLiteral("7501"));
    pg.teclear(QStringLiteral("7501"));
    for (int i = 0; i < 3; ++i) pg.teclear(QStringLiteral("BOL"));
    // Only the start is compared: name, size and promotion tag. The wording after the tag is left
    // open.
    QVERIFY2(pg.celda_carrito(0, 0).startsWith(QStringLiteral("Pastel de chocolate (Chico) 🏷 ")),
             qPrintable(pg.celda_carrito(0, 0)));
    // Two cakes at 300 come to 600; 2X1 charges one of them, so the line costs 300.
    QCOMPARE(pg.celda_carrito(0, 3), QStringLiteral("$300.00"));
    QCOMPARE(pg.celda_carrito(1, 0), QStringLiteral("Bolillo"));
    QCOMPARE(pg.celda_carrito(1, 3), QStringLiteral("$7.50"));
    // 307.50 rounds to whole pesos, halves up.
    QCOMPARE(pg.p->etiqueta_total->text(), QStringLiteral("TOTAL: $308.00"));
}

void PruebaVentas::ventas_en_espera_primero_en_entrar() {
    Pagina pg;
    Modales m;
    // With an empty cart there is nothing to hold: a warning is shown and no held sale is made.
    pg.p->_poner_en_espera();
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Carrito vacío")});
    pg.teclear(QStringLiteral("7501"));  // A
    // Holding also empties the cart. Otherwise the BOL typed next would join sale A instead of
    // starting sale B.
    pg.p->_poner_en_espera();
    pg.teclear(QStringLiteral("BOL"));  // B
    pg.p->_poner_en_espera();
    QCOMPARE(pg.p->ventas_en_espera.size(), size_t(2));
    QCOMPARE(pg.p->btn_en_espera->text(), QStringLiteral("📋 En espera (2)"));
    // The cart is empty here, so the oldest held sale comes back without a question.
    pg.p->_ver_en_espera();
    QCOMPARE(pg.cantidad(QStringLiteral("7501")), 1);  // A comes back first
    // Resuming again with A in the cart asks; Yes swaps A behind everything.
    m.respuestas = {true};
    // B is the only sale held at this point. Yes puts B in the cart and A in the held list, so the
    // list still has one entry.
    pg.p->_ver_en_espera();
    QCOMPARE(m.titulos().last(), QStringLiteral("Hay una venta en curso"));
    QCOMPARE(pg.cantidad(QStringLiteral("BOL")), 1);
    QCOMPARE(pg.p->ventas_en_espera.size(), size_t(1));
    QCOMPARE(*pg.p->ventas_en_espera[0].carrito[0].renglon.variante_id, pg.t.id_de(QStringLiteral("7501")));
    // No changes nothing.
    pg.p->_ver_en_espera();
    // The single queued Yes was used up by the swap, so this second question is answered No.
    QCOMPARE(pg.cantidad(QStringLiteral("BOL")), 1);
    QCOMPARE(pg.p->ventas_en_espera.size(), size_t(1));
}

void PruebaVentas::servicios_por_id() {
    Pagina pg;
    const qint64 a = pg.t.db->agregar_servicio(QStringLiteral("Decoración"), 50);
    pg.t.db->agregar_servicio(QStringLiteral("Decoración"), 80);  // same name, another price
    Modales m;
    // The handler captures this by reference, so changing it between calls picks another service
    // without installing a new handler.
    int elegir = 0;
    m.al_dialogo = [&](QDialog* d) {
        auto* dlg = qobject_cast<DialogoElegirServicio*>(d);
        QVERIFY(dlg && dlg->lista);
        dlg->lista->setCurrentIndex(elegir);
        boton(dlg, QStringLiteral("Agregar"))->click();
    };
    pg.p->_servicio();
    // Choosing the same service again raises the quantity of its line to 2 and adds no second
    // line.
    pg.p->_servicio();
    elegir = 1;
    // The second service has the same name but another id, so it gets its own line. Merging by
    // name would have charged it at 50.
    pg.p->_servicio();
    QCOMPARE(pg.p->carrito.size(), size_t(2));
    QCOMPARE(pg.p->carrito[0].servicio_id, std::optional<qint64>(a));
    QCOMPARE(pg.p->carrito[0].renglon.cantidad, 2);
    QCOMPARE(pg.p->carrito[1].renglon.precio_unitario, 80.0);
    QVERIFY(!pg.p->carrito[1].renglon.variante_id);
    // 2 × 50 + 1 × 80 = 180.
    QCOMPARE(pg.p->etiqueta_total->text(), QStringLiteral("TOTAL: $180.00"));
}

void PruebaVentas::cobrar_pide_turno_y_carrito() {
    Pagina pg;
    Modales m;
    // The cart is filled first, so the missing shift is the only thing that can stop the checkout.
    pg.teclear(QStringLiteral("7501"));
    pg.p->_finalizar();
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Sin turno de caja abierto")});
    // The shift is opened for "ana", the name that the fixture's callback gives the page as its
    // user.
    pg.t.db->abrir_turno(QStringLiteral("ana"), 0);
    // A cancelled checkout keeps the cart.
    bool abierto = false;
    m.al_dialogo = [&](QDialog* d) {
        // Noting the dialog's type proves the checkout was reached; an untouched cart alone would
        // also fit a refusal before it opened.
        abierto = qobject_cast<DialogoFinalizarVenta*>(d) != nullptr;
        d->reject();
    };
    pg.p->_finalizar();
    QVERIFY(abierto);
    QCOMPARE(pg.p->carrito.size(), size_t(1));
    // Emptied directly, so no confirmation is asked; the shift stays open, which leaves the empty
    // cart as the only obstacle.
    pg.p->carrito.clear();
    pg.p->_finalizar();
    QCOMPARE(m.titulos().last(), QStringLiteral("Carrito vacío"));
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Agrega al menos un producto antes de vender."));
}

// Whatever the cashier opened from the page, once it closes the next scan must land
// in the search field: focused, its text selected or empty.
void PruebaVentas::el_foco_vuelve_a_la_busqueda_data() {
    QTest::addColumn<QString>("boton");
    QTest::addColumn<bool>("acepta");  // the dialog that opens is accepted (else cancelled)
    // The buttons are found by their full text, count included, so this row depends on the test
    // holding exactly one sale.
    QTest::newRow("reanudar la venta en espera") << "📋 En espera (1)" << false;
    QTest::newRow("cobro cancelado") << "Finalizar venta" << false;
    QTest::newRow("servicio agregado") << "✨ Servicio" << true;
    QTest::newRow("servicio cancelado") << "✨ Servicio" << false;
    QTest::newRow("devolución cerrada") << "↩ Devolución" << false;
}

void PruebaVentas::el_foco_vuelve_a_la_busqueda() {
    QFETCH(QString, boton);
    QFETCH(bool, acepta);
    Pagina pg;
    pg.t.db->abrir_turno(QStringLiteral("ana"), 0);
    pg.t.db->agregar_servicio(QStringLiteral("Decorado"), 50);
    // One sale is held and another stays in the cart. Resuming therefore has to ask first, and the
    // checkout has something to charge.
    pg.teclear(QStringLiteral("BOL"));
    pg.p->_poner_en_espera();
    pg.teclear(QStringLiteral("7501"));
    pg.p->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // check needs an active window from the start.
    QVERIFY(QTest::qWaitForWindowActive(pg.p.get()));
    Modales m;
    m.respuestas = {true};
    QString abierto;
    m.al_dialogo = [&](QDialog* d) {
        abierto = d->windowTitle();
        // Only the service dialog is ever accepted; the others are cancelled whatever the row
        // says.
        if (auto* s = qobject_cast<DialogoElegirServicio*>(d); s && acepta)
            ::boton(s, QStringLiteral("Agregar"))->click();
        else
            d->reject();
    };
    // The fetched column "boton" hides the helper function of the same name, hence the leading
    // "::".
    QPushButton* b = ::boton(pg.p.get(), boton);
    QVERIFY2(b, qPrintable(boton));
    // Leaves unfinished text in the field, so the last check has something that must be either
    // cleared or selected.
    QTest::keyClicks(pg.p->busqueda, QStringLiteral("pan"));
    QTest::mouseClick(b, Qt::LeftButton);  // returns once what it opened has closed
    // Guards against an empty pass: if the click opened neither a message nor a dialog, the focus
    // would never have been at stake.
    QVERIFY(!m.vistos.empty() || !abierto.isEmpty());
    volver_a_la_ventana(pg.p.get());
    QCOMPARE(QApplication::focusWidget(), pg.p->busqueda);
    QVERIFY(pg.p->busqueda->text().isEmpty() || pg.p->busqueda->selectedText() == pg.p->busqueda->text());
}

// A scan that matched nothing, or that the stock refused, is selected: the next scan
// replaces it instead of being glued to it, and Escape clears it.
void PruebaVentas::escaneo_rechazado_queda_seleccionado_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QStringList>("avisos");
    // Starts with the digits of 7501, yet must not be taken for that product.
    QTest::newRow("código desconocido") << "7501234567890" << QStringList{};
    QTest::newRow("sin stock") << "VELA" << QStringList{QStringLiteral("Sin stock")};
    QTest::newRow("tope de stock") << "75012" << QStringList{QStringLiteral("Stock insuficiente")};
}

void PruebaVentas::escaneo_rechazado_queda_seleccionado() {
    QFETCH(QString, codigo);
    QFETCH(QStringList, avisos);
    Pagina pg;
    Modales m;
    pg.p->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pg.p.get()));
    if (codigo == QStringLiteral("75012")) {
        pg.teclear(codigo);
        pg.teclear(codigo);  // both pieces are in the cart now
    }
    // The field is typed into directly and not through teclear, whose clear() would interfere with
    // the text and selection under test.
    pg.p->busqueda->setFocus();
    QTest::keyClicks(pg.p->busqueda, codigo);
    QTest::keyClick(pg.p->busqueda, Qt::Key_Return);
    QCOMPARE(m.titulos(), avisos);
    volver_a_la_ventana(pg.p.get());
    QCOMPARE(QApplication::focusWidget(), pg.p->busqueda);
    // The selection has to cover the whole code; a partial one would leave digits in front of the
    // next scan.
    QCOMPARE(pg.p->busqueda->selectedText(), codigo);
    // The next scan replaces it.
    QTest::keyClicks(pg.p->busqueda, QStringLiteral("BOL"));
    QCOMPARE(pg.p->busqueda->text(), QStringLiteral("BOL"));
    QTest::keyClick(pg.p->busqueda, Qt::Key_Escape);
    QCOMPARE(pg.p->busqueda->text(), QString());
}

// A long paste, a long branch line or product name: the page never asks for more width
// than it had, so no button, "Finalizar venta" included, leaves the screen.
void PruebaVentas::textos_largos_no_ensanchan_la_pagina_data() {
    QTest::addColumn<QString>("pegado");
    QTest::addColumn<QString>("direccion");
    QTest::addColumn<QString>("producto");
    const QString largo = QString(5000, QLatin1Char('7'));
    // Ten characters repeated 500 times make 5,000, the length of the row above, but with blanks
    // where a label could break the line.
    const QString con_blancos = QStringLiteral("pan dulce ").repeated(500);
    QTest::newRow("5,000 cifras pegadas") << largo << QString() << QString();
    QTest::newRow("5,000 caracteres con blancos") << con_blancos << QString() << QString();
    QTest::newRow("dirección larga") << QString() << QStringLiteral("Avenida ").repeated(60) << QString();
    // The pasted word is found in the long product name, so this row fills the results table and
    // skips the notice checks at the end.
    QTest::newRow("producto de nombre largo") << QStringLiteral("Pastelote") << QString()
                                              << QStringLiteral("Pastelote").repeated(80);
}

void PruebaVentas::textos_largos_no_ensanchan_la_pagina() {
    QFETCH(QString, pegado);
    QFETCH(QString, direccion);
    QFETCH(QString, producto);
    Pagina pg;
    // Pending layout work is finished first, so the starting width is that of a settled page.
    QCoreApplication::processEvents();
    const int antes = pg.p->minimumSizeHint().width();
    if (!direccion.isEmpty()) {
        pg.t.db->set_config(QStringLiteral("direccion_farmacia"), direccion);
        pg.p->refrescar();
    }
    if (!producto.isEmpty()) {
        pg.t.producto(producto, 10, {Tienda::variante(QStringLiteral("LARGO"), 5)});
        // Puts the long name in the cart; the paste that follows brings it up in the search
        // results as well.
        pg.teclear(QStringLiteral("LARGO"));
    }
    if (!pegado.isEmpty()) {
        pg.p->busqueda->setFocus();
        pg.p->busqueda->insert(pegado);  // as a paste: one change of the text
    }
    QCoreApplication::processEvents();
    QCOMPARE(pg.p->minimumSizeHint().width(), antes);
    QVERIFY(pg.p->btn_finalizar->isVisible());
    // geometry() is relative to the button's parent. Adding the parent's offset within the page
    // gives page coordinates, so the whole button is checked, not just a corner.
    QVERIFY(pg.p->rect().contains(pg.p->btn_finalizar->geometry().translated(
        pg.p->btn_finalizar->parentWidget()->mapTo(pg.p.get(), QPoint(0, 0)))));
    if (pg.resultados().isEmpty() && !pegado.isEmpty()) {
        QVERIFY(pg.p->aviso_busqueda->isVisible());
        // The notice quotes at most 60 characters and then an ellipsis. For "pan dulce " that is
        // six repeats, the last blank included, because trimming comes before the cut.
        QVERIFY(pg.p->aviso_busqueda->text().startsWith(QStringLiteral("Nada con «") + pegado.trimmed().left(60) +
                                                       QStringLiteral("…». Si lo escaneaste")));
        QVERIFY(pg.p->aviso_busqueda->width() <= pg.p->width());
    }
}

// The full-width signs are drawn as signs, not as the empty box of a missing glyph:
// "＋" is a cross (ink through its centre, none in its corners), "－" a flat bar.
void PruebaVentas::mas_y_menos_muestran_su_signo_data() {
    QTest::addColumn<QString>("signo");
    QTest::newRow("más") << QStringLiteral("＋");
    QTest::newRow("menos") << QStringLiteral("－");
}

void PruebaVentas::mas_y_menos_muestran_su_signo() {
    QFETCH(QString, signo);
    Pagina pg;
    QPushButton* b = ::boton(pg.p.get(), signo);
    QVERIFY(b);
    QCOMPARE(b->text(), signo);
    // Both signs fit in a single UTF-16 unit, so the first one is the whole character.
    QVERIFY2(QFontMetrics(b->font()).inFontUcs4(signo.at(0).unicode()),
             qPrintable(QStringLiteral("sin letra con %1 para «%2»").arg(signo, b->font().family())));
    const QImage m = tinta_blanca(b);
    const QRect c = caja_de_tinta(m);
    // With no ink the box is null and its width 0, so a blank button fails here before any shape
    // is judged.
    QVERIFY2(c.width() >= 6, qPrintable(QStringLiteral("%1x%2").arg(c.width()).arg(c.height())));
    const int w = c.width(), h = c.height();
    if (signo == QStringLiteral("－")) {
        // A bar is at least three times as wide as it is high: 12x4 passes, 12x5 does not.
        QVERIFY2(h * 3 <= w, qPrintable(QStringLiteral("%1x%2").arg(w).arg(h)));
        return;
    }
    QVERIFY2(std::abs(w - h) <= 2, qPrintable(QStringLiteral("%1x%2").arg(w).arg(h)));
    // A 3x3 patch is used because a box of even size has no exact middle pixel; the outline of an
    // empty box leaves it blank.
    QVERIFY(tinta_en(m, QRect(c.center() - QPoint(1, 1), QSize(3, 3))));
    // The width is at least 6 and the height within 2 of it, so both quarters are at least 1 pixel
    // and no corner zone is empty.
    const QSize esquina(w / 4, h / 4);
    // right() and bottom() are inclusive, hence the + 1. For a box 12 wide starting at 0, right()
    // is 11 and w / 4 is 3, so the right-hand corners cover columns 9 to 11.
    for (const QPoint& p : {c.topLeft(), QPoint(c.right() - w / 4 + 1, c.top()), QPoint(c.left(), c.bottom() - h / 4 + 1),
                            QPoint(c.right() - w / 4 + 1, c.bottom() - h / 4 + 1)})
        QVERIFY2(!tinta_en(m, QRect(p, esquina)), "tinta en una esquina: una caja vacía, no una cruz");
}

// The held-sale buttons wear the system colour: a new one shows at the page's next
// refresh (what its "Guardar" leads to), not at the next start.
void PruebaVentas::color_del_sistema_en_los_botones_de_espera() {
    Pagina pg;
    auto fondo = [](QWidget* b) {
        QCoreApplication::processEvents();
        const QImage img = b->grab().toImage();
        return QColor(img.pixel(6, img.height() / 2)).name();  // inside the rounded edge, left of the text
    };
    // Holds only while the factory colour is in force, so a colour left over from another test
    // would make it fail.
    QCOMPARE(fondo(pg.p->btn_poner_en_espera), es::PRIMARIO_DE_FABRICA);
    es::aplicar_color(QStringLiteral("#8e24aa"));
    pg.p->refrescar();
    const QString poner = fondo(pg.p->btn_poner_en_espera);
    const QString hoja_en_espera = pg.p->btn_en_espera->styleSheet();
    // Copied by value, because the next aplicar_color changes the shared shade.
    const QString oscuro = es::PRIMARIO_OSCURO;
    // The colour is put back before the checks: a failing QCOMPARE leaves the function at once,
    // and the violet would stay for whatever runs next.
    es::aplicar_color(QString());
    QCOMPARE(poner, QStringLiteral("#8e24aa"));
    // Makes the following check meaningful: if the dark shade had not changed, finding it in the
    // style sheet would prove nothing.
    QVERIFY(oscuro != es::PRIMARIO_OSCURO_DE_FABRICA);
    QVERIFY2(hoja_en_espera.contains(oscuro), qPrintable(hoja_en_espera));
}

QTEST_MAIN(PruebaVentas)
#include "test_caja_ventas_qt.moc"
