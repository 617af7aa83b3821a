// The "Reportes / Balance" page over a real database file.
#include "apoyo.h"
#include "base/reloj.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/reportes/reportes_qt.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QtTest>

using messagebox::Silenciar;
using namespace reportes_qt;

namespace {

// Stores a product with a single size/flavour, counted and stocked at 100, and hands back a cart
// line for one piece of it. Price and cost go into both the product and the line, so a test can
// work out income and profit from the two numbers it passed in.
RenglonCarrito articulo(Database& db, const QString& nombre, double precio, double costo) {
    DatosProducto p;
    p.nombre = nombre;
    p.categoria = QStringLiteral("Pasteles");
    p.precio_venta = precio;
    p.precio_costo = costo;
    DatosVariante v;
    v.stock = 100;
    v.stock_minimo = 0;
    v.controla_stock = true;
    const qint64 pid = db.agregar_producto_con_variantes(p, {v});
    // Adding a product returns the product's id, while a sale line also needs the size/flavour's.
    // Index 0 is enough because exactly one was stored above.
    const qint64 vid = db.listar_variantes_producto(pid)[0].entero("id");
    return {.variante_id = vid, .producto_id = pid, .nombre = nombre, .cantidad = 1, .precio_unitario = precio,
            .costo_unitario = costo, .categoria = p.categoria};
}

// Pins the program's clock to the given day, at ten unless told otherwise. Sales registered
// afterwards take that day, which is how a test places one in the past.
void en(const QDate& dia, int hora = 10) { reloj::fijar(QDateTime(dia, QTime(hora, 0))); }

QString texto(TabReportes& t, const QString& etiqueta) { return t.etiquetas.at(etiqueta)->text(); }

// Builds a shift row by hand, without a database. Names and values are matched by position, so
// both lists must keep the same order. An empty closing text becomes an empty value, which stands
// for a shift still open; any other text counts as closed, hence the plain "x" in the verdict
// rows.
Fila turno(std::optional<double> esperado, std::optional<double> contado, const QString& cierre = QString()) {
    return Fila(std::make_shared<const QStringList>(QStringList{"monto_esperado", "monto_contado", "fecha_cierre"}),
                {Valor(esperado), Valor(contado), cierre.isEmpty() ? Valor() : Valor(cierre)});
}

// The fixed today of these tests. The expected period text and the order's delivery date are
// written out as literals around it, so moving this day means changing them too.
const QDate HOY(2026, 9, 2);

}  // namespace

// Each test opens its own temporary database, registers sales or shifts through the same calls the
// program uses, and then builds the page over it. The page reads its data when built and again
// when the filter or a date changes, so the data must be in place first. Expectations are read
// from the page's labels by name, from its table models, and from the balance figures it would
// export.
class TestReportesQt : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test and every data row, so each starts on the same day
    // whatever the previous one did to the clock.
    void init() { en(HOY); }
    // Gives the real clock back even after a failed check, since Qt Test calls it in that case as
    // well.
    void cleanup() { reloj::fijar(std::nullopt); }

    void abre_en_hoy_y_ver_todo_abre_el_historial() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const RenglonCarrito pastel = articulo(*db, QStringLiteral("Pastel"), 420, 100);
        const RenglonCarrito concha = articulo(*db, QStringLiteral("Concha"), 43, 10);
        // The clock goes back one day for the first sale and returns before the second. It must be
        // on today again before the page is built, because the page opens on the current day.
        en(HOY.addDays(-1));
        db->registrar_venta({pastel}, QStringLiteral("Efectivo"), {}, 420, QStringLiteral("ana"));
        en(HOY);
        // Paid with 50 for a price of 43: income must show the 43 charged, not the cash received.
        // Profit is then 43 - 10 = 33, with yesterday's cake left out.
        db->registrar_venta({concha}, QStringLiteral("Efectivo"), {}, 50, QStringLiteral("ana"));
        TabReportes t(*db);
        QCOMPARE(t.periodo_texto(), QStringLiteral("Del 2026-09-02 al 2026-09-02"));
        QCOMPARE(texto(t, QStringLiteral("Ingresos")), QStringLiteral("Ingresos: $43.00"));
        QCOMPARE(texto(t, QStringLiteral("No. de ventas")), QStringLiteral("No. de ventas: 1"));
        QCOMPARE(texto(t, QStringLiteral("Ganancia operativa")), QStringLiteral("Ganancia operativa: $33.00"));
        QCOMPARE(t.modelo_ventas->rowCount(), 1);

        // An optional picture for a person to look at; no check depends on it.
        if (qEnvironmentVariableIsSet("DORVENA_CAPTURAS")) {
            t.resize(1400, 900);
            t.grab().save(QStringLiteral("/tmp/pagina_reportes.png"));
        }
        // Showing everything unticks the filter, so yesterday's cake comes in: 420 + 43 = 463, in
        // two rows.
        t._ver_todo();
        QVERIFY(!t.filtro->isChecked());
        QCOMPARE(t.periodo_texto(), QStringLiteral("Todo el historial"));
        QCOMPARE(texto(t, QStringLiteral("Ingresos")), QStringLiteral("Ingresos: $463.00"));
        QCOMPARE(t.modelo_ventas->rowCount(), 2);

        // Sorting by "Total" sorts the numbers: $43.00 before $420.00.
        t.tabla_ventas->sortByColumn(4, Qt::AscendingOrder);
        // Read through the proxy, which holds the sorted order. The pair of amounts is chosen to
        // tell the two orders apart: as text "$420.00" would come before "$43.00".
        QCOMPARE(t.proxy_ventas->index(0, 4).data().toString(), QStringLiteral("$43.00"));
        QCOMPARE(t.proxy_ventas->index(1, 4).data().toString(), QStringLiteral("$420.00"));

        // A date changed switches the filter back on.
        t.desde->setDate(HOY.addDays(-1));
        // The range is now 1 to 2 September and covers both sales, so the count alone would not
        // show whether the filter came back; the box is checked as well.
        QVERIFY(t.filtro->isChecked());
        QCOMPARE(texto(t, QStringLiteral("No. de ventas")), QStringLiteral("No. de ventas: 2"));
        QCOMPARE(texto(t, QStringLiteral("Turnos abiertos")), QStringLiteral("Turnos abiertos: no"));
        QLabel* final_ = t.etiquetas.at(QStringLiteral("Ganancia final"));
        QVERIFY(final_->styleSheet().contains(QStringLiteral("color: %1;").arg(es::EXITO)));
        // Each figure at the page's medium size, as the page's own sheet would otherwise set it.
        t.show();
        // The style sheet reaches the label fonts once the window is shown, so the sizes below are
        // measured after that.
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        for (const auto& [nombre, etiqueta] : t.etiquetas) {
            QCOMPARE(QFontInfo(etiqueta->font()).pointSize(), es::PT_MEDIANA);
            // Compared for equality, so a label that turns bold without being in this rule fails
            // just like one that loses its bold.
            const bool negrita = nombre.startsWith(QStringLiteral("Ganancia")) || nombre == QLatin1String("Saldo pendiente hoy");
            QVERIFY2(etiqueta->font().bold() == negrita, qPrintable(nombre));
        }
    }

    // The start moves to 3 September while the end stays on the 2nd. Such a range counts as an
    // empty period: no message, zero income and empty tables, and the balance can still be drawn
    // at its 850-pixel width.
    void desde_despues_de_hasta_no_da_nada_y_el_balance_no_lleva_grafica() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        db->registrar_venta({articulo(*db, QStringLiteral("Pan"), 10, 2)}, QStringLiteral("Efectivo"), {}, 10, {});
        TabReportes t(*db);
        // Created before the date changes, so a message raised by the change would be recorded.
        Silenciar s;
        t.desde->setDate(HOY.addDays(1));
        QVERIFY(s.registro().empty());
        QCOMPARE(texto(t, QStringLiteral("Ingresos")), QStringLiteral("Ingresos: $0.00"));
        QCOMPARE(t.modelo_ventas->rowCount(), 0);
        QCOMPARE(t.modelo_mas->rowCount(), 0);
        const QImage img = t.imagen_del_balance();
        QCOMPARE(img.width(), 850);
    }

    void un_pedido_especial_y_los_encargos_del_balance() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        db->conn->ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, descuento, limite_credito) "
                                          "VALUES ('Lupita', '555', 0, 0)"));
        // Read right after the insert, before the product and the sale add rows of their own.
        const qint64 c = db->conn->ultimo_id();
        db->conn->commit();
        const RenglonCarrito pastel = articulo(*db, QStringLiteral("Pastel"), 500, 100);
        const qint64 id = db->registrar_venta({pastel}, METODO_PEDIDO, QStringLiteral("Lupita"), 200, QStringLiteral("ana"),
                                              {.cliente_id = c, .fecha_entrega = QStringLiteral("2026-09-05 18:00")});
        // The order costs 500 with 200 paid on placing it. This 100 brings the paid amount to 300
        // and leaves 200 owing, the figures expected on the labels, in the summary and in the
        // printed lines.
        db->registrar_abono(id, 100, QStringLiteral("ana"));
        TabReportes t(*db);
        QCOMPARE(t.modelo_ventas->index(0, 3).data().toString(), QStringLiteral("Pedido especial"));
        QCOMPARE(texto(t, QStringLiteral("Encargos del periodo")), QStringLiteral("Encargos del periodo: 1"));
        QCOMPARE(texto(t, QStringLiteral("Saldo pendiente hoy")), QStringLiteral("Saldo pendiente hoy: $200.00"));
        const auto [a, b] = t.rango();
        const reporte::Resumen r = t.datos_del_balance(a, b);
        // The summary holds counts and amounts alike as doubles, so one order is compared with
        // 1.0.
        QCOMPARE(r.at(QStringLiteral("num_ventas_abono_apartado")), 1.0);
        QCOMPARE(r.at(QStringLiteral("abonos_cobrados_periodo")), 300.0);
        QCOMPARE(r.at(QStringLiteral("saldo_pendiente_actual")), 200.0);
        QCOMPARE(texto(t, QStringLiteral("Abonado en el periodo")), QStringLiteral("Abonado en el periodo: $300.00"));
        const QStringList lineas = reporte::lineas_del_balance(r);
        QVERIFY(lineas.contains(QStringLiteral("Ventas a Apartado: 1 ($500.00)")));
        QVERIFY(lineas.contains(QStringLiteral("Saldo pendiente (esas ventas): $200.00")));
    }

    // Beside the open rail of a 1366-pixel screen: the figures of a long history never widen
    // the page (their lines wrap), and a narrow table cuts its cells, never a title.
    void la_pagina_cabe_con_cifras_grandes_y_titulos_enteros() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // Minimum width of the page with no sales at all, taken from a page that is destroyed
        // before the large sales exist. It is the measure the full page must match.
        int vacia = 0;
        {
            TabReportes t(*db);
            vacia = t.minimumSizeHint().width();
        }
        const RenglonCarrito boda = articulo(*db, QStringLiteral("Pastel de boda de cinco pisos"), 999999, 98765);
        for (int i = 0; i < 3; ++i)
            db->registrar_venta({boda}, QStringLiteral("Efectivo"), {}, 999999, QStringLiteral("ana"));
        TabReportes t(*db);
        // Three sales with a profit of 999999 - 98765 = 901234 each give 2,703,702, a figure long
        // enough to stretch a label that did not wrap.
        QCOMPARE(texto(t, QStringLiteral("Ganancia operativa")), QStringLiteral("Ganancia operativa: $2,703,702.00"));
        QCOMPARE(t.minimumSizeHint().width(), vacia);

        // The narrowest width the page accepts, where the tables have the least room for their
        // titles.
        t.resize(vacia, 700);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        const auto tablas = t.findChildren<TablaProporcional*>();
        // The exact count also keeps the loop from passing without having looked at any table.
        QCOMPARE(tablas.size(), qsizetype(5));
        for (TablaProporcional* tabla : tablas) {
            QHeaderView* h = tabla->horizontalHeader();
            for (int c = 0; c < tabla->model()->columnCount(); ++c) {
                const QString titulo = tabla->model()->headerData(c, Qt::Horizontal).toString();
                // The title and the 8-pixel padding the style sheet gives a header on each side.
                QVERIFY2(h->sectionSize(c) >= h->fontMetrics().horizontalAdvance(titulo) + 16, qPrintable(titulo));
            }
        }
    }

    // The starting cash is stored as words instead of a number. The page still builds; exporting
    // stops with one message that quotes the stored text, so the user can see which value to
    // correct.
    void una_caja_inicial_ilegible_no_arma_el_reporte() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        db->set_config(QStringLiteral("monto_caja_inicial"), QStringLiteral("mil pesos"));
        TabReportes t(*db);
        Silenciar s(true, true);
        t._exportar_balance();
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].titulo, QStringLiteral("No se pudo armar el reporte"));
        QVERIFY(s.registro()[0].texto.contains(QStringLiteral("mil pesos")));
    }

    // Differences under a cent count as a match: 100 against 99.996 rounds to nothing, while 99.99
    // is already one cent short and painted. A closed shift without an expected amount is measured
    // against zero, so 20 counted is 20 over.
    void veredicto_data() {
        QTest::addColumn<Fila>("turno");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("pintado");
        QTest::newRow("abierto") << turno(std::nullopt, std::nullopt) << QStringLiteral("—") << false;
        QTest::newRow("0.004 abajo") << turno(100, 99.996, "x") << QStringLiteral("cuadró") << false;
        QTest::newRow("0.01 abajo") << turno(100, 99.99, "x") << QStringLiteral("faltaron $0.01") << true;
        QTest::newRow("50 arriba") << turno(100, 150, "x") << QStringLiteral("sobraron $50.00") << true;
        QTest::newRow("sin esperado") << turno(std::nullopt, 20, "x") << QStringLiteral("sobraron $20.00") << true;
    }
    void veredicto() {
        // The fetched locals hide the helpers turno() and texto() inside this test; the rows were
        // already built by the data function.
        QFETCH(Fila, turno);
        QFETCH(QString, texto);
        QFETCH(bool, pintado);
        QCOMPARE(veredicto_turno(turno), std::make_pair(texto, pintado));
    }

    // An open shift has nothing counted yet, so the counted-dependent columns show a dash instead
    // of a zero that could pass for a real amount.
    void la_tabla_de_turnos_muestra_el_abierto_y_pinta_el_descuadre() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        db->abrir_turno(QStringLiteral("ana"), 500);
        TabReportes t(*db);
        QCOMPARE(t.modelo_turnos->rowCount(), 1);
        QCOMPARE(t.modelo_turnos->index(0, 3).data().toString(), QStringLiteral("abierto"));
        QCOMPARE(t.modelo_turnos->index(0, 5).data().toString(), QStringLiteral("—"));
        QCOMPARE(t.modelo_turnos->index(0, 6).data().toString(), QStringLiteral("—"));
        QCOMPARE(texto(t, QStringLiteral("Turnos abiertos")), QStringLiteral("Turnos abiertos: sí"));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestReportesQt)
#include "test_reportes_qt.moc"
