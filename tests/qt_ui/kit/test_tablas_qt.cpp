// The table kit (model, sorting by value, proportional widths, the cell painter)
// and the list-page base.
#include "apoyo.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "base/utilidades.h"

#include <QAbstractItemModelTester>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <stdexcept>

namespace {

// Calls poner() once per pair, in the order written, so a test can list just the columns it needs.
// Values of different types fit in one list because each converts to Valor.
Fila fila_de(std::initializer_list<std::pair<QString, Valor>> valores) {
    Fila f;
    for (const auto& [columna, valor] : valores) f.poner(columna, valor);
    return f;
}

// The lambda holds its own copy of campo, since the reference parameter is gone by the time a
// model draws a cell. With ordenar and color left unset, such a column also exercises the model's
// defaults.
Columna texto(const QString& etiqueta, const QString& campo) {
    return Columna{.etiqueta = etiqueta, .dibujar = [campo](const Fila& f) -> QVariant { return f.texto(campo); }};
}

// Reads the display text of one column, top to bottom. Given the proxy it returns the order on
// screen; given the source model, the order of its rows. It covers just the rows handed out so
// far, as rowCount() is the limit.
QStringList columna_vista(const QAbstractItemModel& m, int c) {
    QStringList l;
    for (int r = 0; r < m.rowCount(); ++r) l << m.index(r, c).data().toString();
    return l;
}

}  // namespace

// A page that overrides every hook and records what the base asked of it.
class PaginaPrueba : public PantallaTabla {
public:
    // datos is borrowed: the page reads it again at each search and does not free it, so the
    // caller's vector must outlive the page. Changing that vector and then calling refrescar() is
    // how a test simulates a change in the database.
    PaginaPrueba(Database& db, Filas* datos, bool puede_borrar, bool con_titulo = true)
        : PantallaTabla(db, [] { return QStringLiteral("cajero1"); }), datos_(datos), puede_borrar_(puede_borrar) {
        if (con_titulo) {
            titulo = QStringLiteral("👥  Clientes");
            ayuda_busqueda = QStringLiteral("Busca por nombre o teléfono");
        }
        // An empty string means no colour of its own. Among the clientes() rows, just Beto Ruiz
        // (id 3) turns red.
        color_fila = [](const Fila& f) { return f.entero("id") == 3 ? QStringLiteral("#c62828") : QString(); };
        // Must come last, and from this constructor: construir() calls the virtual hooks, which
        // would not reach these overrides from the base constructor, and it uses the title, the
        // help text and the flags set above.
        construir();
    }

    // The counters have initialisers because construir() runs in the constructor body and already
    // increments them; setting them after that call would wipe what it recorded.
    int llamadas_columnas = 0, llamadas_botones = 0, dobles_clics = 0;
    QStringList textos_buscados;
    bool fallar = false;
    bool puede_borrar_visto = false;
    // Stays null when the page is built without permission to delete, which is how a test tells
    // that the button was not made.
    QPushButton* btn_borrar = nullptr;

protected:
    // Nombre sorts by its lower-case text, so "ana" comes before "Beto" and "Zoila". Saldo is
    // drawn as money but sorts by the number, because as text "$1,000.00" would come before
    // "$200.00".
    std::vector<Columna> columnas() override {
        ++llamadas_columnas;
        return {Columna{.etiqueta = QStringLiteral("Nombre"),
                        .dibujar = [](const Fila& f) -> QVariant { return f.texto("nombre"); },
                        .ancho = 200,
                        .ordenar = [](const Fila& f) -> QVariant { return f.texto("nombre").toLower(); }},
                Columna{.etiqueta = QStringLiteral("Saldo"),
                        .dibujar = [](const Fila& f) -> QVariant { return formato_moneda(f.real("saldo")); },
                        .ordenar = [](const Fila& f) -> QVariant { return f.real("saldo"); },
                        .centrada = true}};
    }
    // The text is recorded before the possible throw, so a failed search also leaves its trace. An
    // empty text is contained in every name and therefore returns all the rows.
    Filas buscar(const QString& t) override {
        textos_buscados << t;
        if (fallar) throw ErrorBaseDatos(QStringLiteral("disk I/O error"), 10);
        Filas r;
        for (const Fila& f : *datos_)
            if (f.texto("nombre").contains(t, Qt::CaseInsensitive)) r.push_back(f);
        return r;
    }
    // Copies the flag as it stands when the hook runs, so a test can prove that it was set before
    // construir() and not after.
    void poner_botones(QHBoxLayout* barra) override {
        ++llamadas_botones;
        puede_borrar_visto = puede_borrar_;
        barra->addWidget(boton(QStringLiteral("➕ Nuevo"), es::EXITO));
        if (puede_borrar_) barra->addWidget(btn_borrar = boton(QStringLiteral("🗑 Eliminar"), es::PELIGRO));
    }
    void al_doble_clic() override { ++dobles_clics; }
    // Asks fila_elegida() while the footer is being written, so the text also shows whether the
    // selection was already settled at that moment.
    QString texto_pie(const Filas& filas) override {
        return QStringLiteral("%1 clientes · %2").arg(filas.size()).arg(fila_elegida() ? QStringLiteral("uno elegido")
                                                                                        : QStringLiteral("ninguno elegido"));
    }

private:
    Filas* datos_;
    bool puede_borrar_;
};

// Each private slot is a test that Qt Test runs by itself; a slot ending in _data fills the table
// of cases for the one of the same name.
class TestTablas : public QObject {
    Q_OBJECT

    Filas clientes() {
        // The three orders differ on purpose: as listed the ids are 1, 2, 3; by name ignoring case
        // 2, 3, 1; by ascending balance 3, 1, 2. A mix-up between view rows and source rows
        // therefore shows in the id.
        return {fila_de({{"id", 1}, {"nombre", "Zoila Pérez"}, {"saldo", 200.0}}),
                fila_de({{"id", 2}, {"nombre", "ana López"}, {"saldo", 1000.0}}),
                fila_de({{"id", 3}, {"nombre", "Beto Ruiz"}, {"saldo", 5.5}})};
    }

private slots:
    // Qt Test calls this before each test and each data row, so the colour and appearance are
    // applied afresh and do not depend on which test ran before.
    void init() {
        es::aplicar_color(QString());
        es::aplicar_apariencia();
    }

    // One tester listens to the model and another to the sorted proxy, and both report broken
    // signals or indexes as test failures. Emptying and refilling while the proxy is sorted makes
    // them check the resets in both layers.
    void el_modelo_cumple_el_contrato_de_qt() {
        ModeloTabla m({texto(QStringLiteral("Nombre"), QStringLiteral("nombre"))}, clientes());
        QAbstractItemModelTester probador(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        OrdenPorValor proxy;
        proxy.setSourceModel(&m);
        QAbstractItemModelTester probador_proxy(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.sort(0);
        m.poner({});
        m.poner(clientes());
        QCOMPARE(m.rowCount(), 3);
        // fila() answers null outside 0 to rowCount() - 1, so callers can pass a row that may not
        // exist, such as -1 for no row.
        QVERIFY(!m.fila(-1));
        QVERIFY(!m.fila(3));
        QCOMPARE(m.fila(2)->entero("id"), 3);
    }

    // A long list hands its rows by batches: the first at once, the next as the view
    // scrolls to the end; a sort orders every row, and a chosen row beyond the first
    // batch is found again after a reload.
    void las_filas_largas_llegan_por_tandas() {
        Filas muchas;
        // 7919 shares no factor with 2500, so the balances are the numbers 0 to 2499, each once
        // and out of order. The largest, 2499, falls at i = 2321, beyond the first two batches, so
        // it can come first only if the sort has all the rows. The names are padded to four digits
        // so that text order equals number order.
        for (int i = 0; i < 2500; ++i)
            muchas.push_back(fila_de({{"id", i + 1}, {"nombre", QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0'))},
                                      {"saldo", double((i * 7919) % 2500)}}));
        ModeloTabla m({texto(QStringLiteral("Nombre"), QStringLiteral("nombre")),
                       Columna{.etiqueta = QStringLiteral("Saldo"),
                               .dibujar = [](const Fila& f) -> QVariant { return f.real("saldo"); }}},
                      {});
        // Set while the model is still empty, so that the poner() below already hands out just the
        // first 1000 rows.
        m.por_tandas(1000);
        m.poner(muchas);
        QCOMPARE(m.rowCount(), 1000);
        QCOMPARE(m.filas.size(), size_t(2500));
        QVERIFY(m.canFetchMore({}));
        // Row 1000 exists in filas but has not been handed out, so its index is invalid and gives
        // no data.
        QVERIFY(!m.index(1000, 0).data().isValid());
        m.fetchMore({});
        QCOMPARE(m.rowCount(), 2000);
        // (The tester fetches by itself while it checks a reset, so it watches the batches only.)
        auto probador = std::make_unique<QAbstractItemModelTester>(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // 500 rows remain after 2000, so this call reaches 2500 and the next one has nothing to
        // add; calling it again must leave the count as it is.
        m.fetchMore({});
        m.fetchMore({});
        QCOMPARE(m.rowCount(), 2500);
        QVERIFY(!m.canFetchMore({}));
        probador.reset();

        auto [vista, proxy] = armar_tabla(&m);
        // Declared after the model, so the view is destroyed first, while the model it shows still
        // exists.
        std::unique_ptr<QWidget> dueno(vista);
        // All 2500 rows were out before this call; poner() goes back to the first batch instead of
        // keeping the earlier count.
        m.poner(muchas);
        QCOMPARE(proxy->rowCount(), 1000);
        // Scrolled to the end, the view asks for the next batch.
        vista->resize(400, 300);
        vista->show();
        // Until the view is laid out its scroll range is 0, and moving to the maximum would not
        // scroll at all, hence the wait.
        QTRY_VERIFY(vista->verticalScrollBar()->maximum() > 0);
        vista->verticalScrollBar()->setValue(vista->verticalScrollBar()->maximum());
        QTRY_COMPARE(proxy->rowCount(), 2000);
        // Sorted by a column: every row, the largest balance of all first, also after a reload.
        vista->sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(proxy->rowCount(), 2500);
        QCOMPARE(proxy->index(0, 1).data(Qt::EditRole).toDouble(), 2499.0);
        m.poner(muchas);
        QCOMPARE(proxy->rowCount(), 2500);
        QCOMPARE(proxy->index(0, 1).data(Qt::EditRole).toDouble(), 2499.0);
        // Section -1 removes the sort. With no order to work out over the whole list, the next
        // poner() can go back to handing out 1000 rows.
        vista->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        m.poner(muchas);
        QCOMPARE(proxy->rowCount(), 1000);
    }

    // Ids are i + 1, so view row 1400 holds id 1401. After the refresh the model shows 1401 rows,
    // exactly enough to include row 1400: neither the first 1000 alone, nor a full second batch.
    void la_fila_elegida_mas_alla_de_la_primera_tanda_sobrevive() {
        BaseTemporal base;
        auto db = base.abrir();
        Filas datos;
        for (int i = 0; i < 1500; ++i)
            datos.push_back(fila_de({{"id", i + 1}, {"nombre", QStringLiteral("Cliente %1").arg(i)}, {"saldo", 1.0}}));
        PaginaPrueba p(*db, &datos, true);
        p.modelo->por_tandas(1000);
        // selectRow() can only reach rows already handed out, so row 1400 must be shown before it
        // is chosen.
        p.modelo->mostrar_hasta(1500);
        p.tabla->selectRow(1400);
        QCOMPARE(p.fila_elegida()->entero("id"), 1401);
        p.refrescar();
        QCOMPARE(p.fila_elegida()->entero("id"), 1401);
        QCOMPARE(p.modelo->rowCount(), 1401);
    }

    void papeles_de_la_celda() {
        // The colour depends on the value: 1000 passes 100 and is green, 5.5 does not and gives an
        // empty string.
        Columna saldo{.etiqueta = QStringLiteral("Saldo"),
                      .dibujar = [](const Fila& f) -> QVariant { return f.real("saldo"); },
                      .centrada = true,
                      .color = [](const Fila& f) { return f.real("saldo") > 100 ? QStringLiteral("#2e7d32") : QString(); }};
        Columna piezas{.etiqueta = QStringLiteral("Piezas"),
                       .dibujar = [](const Fila& f) -> QVariant { return f.entero("id") * 1000; }};
        // The first function colours the text of every row red, the second gives a background to
        // id 1 alone. Row 2 shows how they combine: its balance cell has no colour, because its
        // column has a colour function that gave none, while its Piezas cell, whose column has no
        // such function, takes the row's red.
        ModeloTabla m({saldo, piezas}, clientes(), [](const Fila&) { return QStringLiteral("#c62828"); },
                      [](const Fila& f) { return f.entero("id") == 1 ? QStringLiteral("#fff8e1") : QString(); });
        // Numbers are drawn by the locale-independent helper; the sort key stays the raw value.
        QCOMPARE(m.index(1, 0).data().toString(), QStringLiteral("1,000.00"));
        QCOMPARE(m.index(1, 0).data(Qt::EditRole).toDouble(), 1000.0);
        // An integer is shown without a thousands comma or decimals, unlike the double above.
        QCOMPARE(m.index(1, 1).data().toString(), QStringLiteral("2000"));
        // The column's colour wins for its cells, even when it gives none.
        QCOMPARE(m.index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#2e7d32")));
        QVERIFY(!m.index(2, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(m.index(2, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#c62828")));
        QCOMPARE(m.index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(QStringLiteral("#fff8e1")));
        QVERIFY(!m.index(1, 1).data(Qt::BackgroundRole).isValid());
        QCOMPARE(m.index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QCOMPARE(m.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Saldo"));
        QVERIFY(!m.headerData(0, Qt::Vertical).isValid());
        // A role the model has nothing for must give an invalid QVariant; the view then uses its
        // own default.
        QVERIFY(!m.index(0, 0).data(Qt::ToolTipRole).isValid());
    }

    // Each key belongs to the row in the same position: $1,000.00, $200.00 and $5.00, in that
    // order.
    void ordena_por_valor_no_por_texto_data() {
        QTest::addColumn<QVariantList>("claves");
        QTest::addColumn<QStringList>("orden");  // the shown texts, ascending
        QTest::newRow("dinero") << QVariantList{1000.0, 200.0, 5.0} << QStringList{"$5.00", "$200.00", "$1,000.00"};
        // No keys, so the shown text decides, character by character: "1" comes before "2" and "2"
        // before "5", which puts the largest amount first.
        QTest::newRow("sin funcion: por el texto") << QVariantList{} << QStringList{"$1,000.00", "$200.00", "$5.00"};
        // A null key sorts before any number: the $200.00 row has none and comes first, then 3
        // ($5.00) and 10 ($1,000.00).
        QTest::newRow("numeros y nada") << QVariantList{10, QVariant(), 3} << QStringList{"$200.00", "$5.00", "$1,000.00"};
        // Lists compare element by element: (0, z) goes first in spite of its z, and the tie on 1
        // is settled by a before b.
        QTest::newRow("tuplas")
            << QVariantList{QVariantList{1, QStringLiteral("b")}, QVariantList{1, QStringLiteral("a")},
                            QVariantList{0, QStringLiteral("z")}}
            << QStringList{"$5.00", "$200.00", "$1,000.00"};
        // false comes before true, and the two rows tied on true keep their source order,
        // $1,000.00 before $5.00.
        QTest::newRow("si y no") << QVariantList{true, false, true} << QStringList{"$200.00", "$1,000.00", "$5.00"};
    }
    void ordena_por_valor_no_por_texto() {
        QFETCH(QVariantList, claves);
        QFETCH(QStringList, orden);
        Columna c{.etiqueta = QStringLiteral("Monto"),
                  .dibujar = [](const Fila& f) -> QVariant { return formato_moneda(f.real("monto")); }};
        // An empty list leaves ordenar unset instead of installing a function that would index
        // past its end.
        if (!claves.isEmpty())
            c.ordenar = [claves](const Fila& f) { return claves[f.entero("i")]; };
        ModeloTabla m({c}, {fila_de({{"i", 0}, {"monto", 1000.0}}), fila_de({{"i", 1}, {"monto", 200.0}}),
                            fila_de({{"i", 2}, {"monto", 5.0}})});
        auto [vista, proxy] = armar_tabla(&m);
        std::unique_ptr<QTableView> dueno(vista);
        vista->sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(columna_vista(*proxy, 0), orden);
    }

    void la_tabla_empieza_sin_ordenar_y_conserva_el_orden_elegido() {
        ModeloTabla m({texto(QStringLiteral("Nombre"), QStringLiteral("nombre"))}, clientes());
        int dobles = 0;
        auto [vista, proxy] = armar_tabla(&m, [&dobles] { ++dobles; });
        std::unique_ptr<QTableView> dueno(vista);
        QCOMPARE(proxy->sortColumn(), -1);
        QCOMPARE(columna_vista(*proxy, 0), (QStringList{"Zoila Pérez", "ana López", "Beto Ruiz"}));
        QCOMPARE(vista->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(vista->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(vista->alternatingRowColors());
        QVERIFY(!vista->showGrid());
        QVERIFY(vista->verticalHeader()->isHidden());
        QCOMPARE(vista->verticalHeader()->defaultSectionSize(), 30);

        vista->sortByColumn(0, Qt::DescendingOrder);
        vista->selectRow(0);
        m.poner(clientes());
        // Refilling the model drops the selection but not the sort. Restoring the choice is the
        // page's work, in refrescar().
        QVERIFY(!vista->selectionModel()->hasSelection());
        QCOMPARE(proxy->sortColumn(), 0);
        // This column has no ordenar, so its text is compared by character code: lower-case "a"
        // comes after "Z", and "ana" leads the descending order.
        QCOMPARE(columna_vista(*proxy, 0), (QStringList{"ana López", "Zoila Pérez", "Beto Ruiz"}));

        vista->resize(400, 300);
        vista->show();
        QVERIFY(QTest::qWaitForWindowExposed(vista));
        const QRect celda = vista->visualRect(proxy->index(1, 0));
        // The plain click must not fire the callback; the count of 1 at the end comes from the
        // double click alone.
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, celda.center());
        QTest::mouseDClick(vista->viewport(), Qt::LeftButton, {}, celda.center());
        QCOMPARE(dobles, 1);
    }

    void anchos_proporcionales_data() {
        QTest::addColumn<int>("disponible");
        QTest::addColumn<std::vector<int>>("pesos");
        QTest::addColumn<std::vector<int>>("anchos");
        // The weights add up to 300: 1000 * 120 / 300 = 400 twice, and 1000 * 60 / 300 = 200.
        QTest::newRow("1000 en 120/120/60") << 1000 << std::vector<int>{120, 120, 60} << std::vector<int>{400, 400, 200};
        // Each share would be 50 and is raised to 60, so the total, 180, goes past the 150
        // available: the floor matters more than the fit.
        QTest::newRow("pisos de 60") << 150 << std::vector<int>{100, 100, 100} << std::vector<int>{60, 60, 60};
        // 1001 / 2 = 500.5 rounds to the even 500, and the last column takes the remaining 501. In
        // the next case 501.5 rounds to 502 and leaves 501, so the sum stays exact in both.
        QTest::newRow("mitad al par") << 1001 << std::vector<int>{1, 1} << std::vector<int>{500, 501};
        QTest::newRow("mitad al par hacia arriba") << 1003 << std::vector<int>{1, 1} << std::vector<int>{502, 501};
        QTest::newRow("sin ancho") << 0 << std::vector<int>{1, 1} << std::vector<int>{};
    }
    void anchos_proporcionales() {
        QFETCH(int, disponible);
        QFETCH(std::vector<int>, pesos);
        QFETCH(std::vector<int>, anchos);
        // The leading :: is needed because this slot has the same name as the free function and
        // hides it inside the class.
        QCOMPARE(::anchos_proporcionales(disponible, pesos), anchos);
    }

    void anchos_con_minimos_data() {
        QTest::addColumn<int>("disponible");
        QTest::addColumn<std::vector<int>>("pesos");
        QTest::addColumn<std::vector<int>>("minimos");
        QTest::addColumn<std::vector<int>>("anchos");
        QTest::newRow("todos sobre su mínimo") << 1000 << std::vector<int>{120, 120, 60} << std::vector<int>{60, 60, 60}
                                               << std::vector<int>{400, 400, 200};
        // The third column's share (100) is below its title (150): it gets 150, the rest share 850.
        QTest::newRow("uno fijo en su mínimo") << 1000 << std::vector<int>{450, 450, 100}
                                               << std::vector<int>{60, 60, 150} << std::vector<int>{425, 425, 150};
        // The minimums add up to 270 and only 200 are available; each column keeps its 90 and the
        // table becomes wider than its space instead of cutting the titles.
        QTest::newRow("no caben: cada uno su mínimo") << 200 << std::vector<int>{1, 1, 1}
                                                      << std::vector<int>{90, 90, 90} << std::vector<int>{90, 90, 90};
        QTest::newRow("sin ancho") << 0 << std::vector<int>{1} << std::vector<int>{60} << std::vector<int>{};
    }
    void anchos_con_minimos() {
        QFETCH(int, disponible);
        QFETCH(std::vector<int>, pesos);
        QFETCH(std::vector<int>, minimos);
        QFETCH(std::vector<int>, anchos);
        QCOMPARE(::anchos_con_minimos(disponible, pesos, minimos), anchos);
    }

    void la_tabla_reparte_su_ancho_y_respeta_las_ocultas() {
        auto col = [](int ancho) {
            return Columna{.etiqueta = QStringLiteral("c"), .dibujar = [](const Fila&) -> QVariant { return {}; }, .ancho = ancho};
        };
        ModeloTabla m({col(120), col(0), col(60)});
        auto [vista, proxy] = armar_tabla(&m);
        std::unique_ptr<QTableView> dueno(vista);
        // The frame takes its width on both sides, so adding it twice leaves exactly 181 for the
        // columns, the sum of the weights 120, 1 and 60.
        vista->resize(181 + 2 * vista->frameWidth(), 200);
        vista->show();
        QVERIFY(QTest::qWaitForWindowExposed(vista));
        QCOMPARE(vista->ancho_disponible(), 181);
        // Width 0 still weighs 1: 181*120/181 = 120, 181*1/181 = 1 -> floor 60, last takes the rest (floor 60).
        QCOMPARE(vista->columnWidth(0), 120);
        QCOMPARE(vista->columnWidth(1), 60);
        QCOMPARE(vista->columnWidth(2), 60);
        vista->resize(1000 + 2 * vista->frameWidth(), 200);
        // Hiding a column must share the width again with no further resize: its weight of 120
        // leaves the sum, 61 remains, and the last column gets 1000 - 60 = 940.
        vista->setColumnHidden(0, true);
        QCOMPARE(vista->columnWidth(1), 60);  // 1000*1/61 = 16 -> floor
        QCOMPARE(vista->columnWidth(2), 940);
    }

    // A column whose cells must show whole keeps its sample's width in the table's font
    // however narrow the table, grows with a larger font, and the others share the rest.
    void las_celdas_enteras_no_se_cortan() {
        const QString fecha = QStringLiteral("2026-12-31 23:59:59");
        ModeloTabla m({texto(QStringLiteral("Fecha"), QStringLiteral("fecha")), texto(QStringLiteral("Concepto"), QStringLiteral("concepto"))},
                      {fila_de({{QStringLiteral("fecha"), fecha}, {QStringLiteral("concepto"), QStringLiteral("Gas")}})});
        // With weights 60 and 400 in about 300 pixels, the date's share is about 39, raised to the
        // floor. Any width beyond that can only come from celdas_enteras().
        m.columnas[0].ancho = 60;
        m.columnas[1].ancho = 400;
        auto [vista, proxy] = armar_tabla(&m);
        std::unique_ptr<QTableView> dueno(vista);
        // The sample has the same shape as the date, with an 8 for every digit. The view measures
        // its text instead of the rows, so the width does not depend on what is loaded.
        vista->celdas_enteras(0, QStringLiteral("8888-88-88 88:88:88"));
        vista->resize(300, 200);
        vista->show();
        QVERIFY(QTest::qWaitForWindowExposed(vista));
        // Its share alone would be the least a column gets, which cuts the date.
        QVERIFY(vista->sizeHintForIndex(vista->model()->index(0, 0)).width() > TablaProporcional::ANCHO_MINIMO);
        QVERIFY2(vista->columnWidth(0) >= vista->sizeHintForIndex(vista->model()->index(0, 0)).width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(vista->columnWidth(0)).arg(vista->sizeHintForIndex(vista->model()->index(0, 0)).width())));
        // The width given to the date is taken from the other column, not added: together they
        // fill the space exactly, without overflow.
        QCOMPARE(vista->columnWidth(0) + vista->columnWidth(1), vista->ancho_disponible());
        QFont grande = vista->font();
        grande.setPointSizeF(grande.pointSizeF() * 1.6);
        const int antes = vista->columnWidth(0);
        // The width is read right after the font changes, with no pass through the event loop, so
        // the view has to measure and share again inside this call.
        vista->setFont(grande);
        QVERIFY(vista->columnWidth(0) > antes);
        QVERIFY(vista->columnWidth(0) >= vista->sizeHintForIndex(vista->model()->index(0, 0)).width());
    }

    void la_celda_elegida_se_pinta_en_blanco_aunque_este_marcada() {
        // Solid blocks paint most of the cell in the text colour, so counting red pixels tells
        // which colour the painter used without depending on the shape of letters.
        Columna c{.etiqueta = QStringLiteral("Tipo"),
                  .dibujar = [](const Fila&) -> QVariant { return QStringLiteral("██████████"); },
                  .ancho = 300,
                  .color = [](const Fila&) { return QStringLiteral("#ff0000"); }};
        ModeloTabla m({c}, {fila_de({{"id", 1}}), fila_de({{"id", 2}})});
        auto [vista, proxy] = armar_tabla(&m);
        std::unique_ptr<QTableView> dueno(vista);
        vista->setStyleSheet(es::hoja());
        vista->resize(320, 120);
        vista->show();
        QVERIFY(QTest::qWaitForWindowExposed(vista));
        vista->selectRow(0);
        // Counts the nearly pure red pixels of a row's cell. It grabs the viewport and not the
        // whole view because visualRect() uses viewport coordinates; with the header in the image,
        // the rectangle would fall on the wrong row.
        auto rojos = [&](int fila) {
            const QImage img = vista->viewport()->grab().toImage();
            const QRect r = vista->visualRect(proxy->index(fila, 0));
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor p = img.pixelColor(x, y);
                    n += p.red() > 200 && p.green() < 60 && p.blue() < 60;
                }
            return n;
        };
        QCOMPARE(rojos(0), 0);
        QVERIFY(rojos(1) > 50);  // the unselected row keeps its mark
    }

    void la_pagina_se_arma_con_sus_ganchos_y_sus_banderas() {
        BaseTemporal base;
        auto db = base.abrir();
        Filas datos = clientes();
        PaginaPrueba p(*db, &datos, true);
        QCOMPARE(p.llamadas_columnas, 1);
        QCOMPARE(p.llamadas_botones, 1);
        QVERIFY(p.puede_borrar_visto);  // the flag set before construir() reached the hook
        QVERIFY(p.btn_borrar);
        // One search with an empty text, made by construir(); a list holding one empty string is
        // not the same as an empty list, which would mean no search.
        QCOMPARE(p.textos_buscados, QStringList{QString()});
        QCOMPARE(p.modelo->rowCount(), 3);
        QCOMPARE(p.pie->text(), QStringLiteral("3 clientes · ninguno elegido"));
        QCOMPARE(p.empleado_getter(), QStringLiteral("cajero1"));
        QCOMPARE(p.styleSheet(), es::hoja(false));
        QCOMPARE(p.busqueda->maximumWidth(), 320);
        auto* encabezado = p.findChild<QLabel*>(QStringLiteral("encabezado"));
        QVERIFY(encabezado);
        QCOMPARE(encabezado->text(), QStringLiteral("👥  Clientes"));
        QCOMPARE(p.findChild<QLabel*>(QStringLiteral("ayuda"))->text(), QStringLiteral("Busca por nombre o teléfono"));
        QCOMPARE(p.modelo->index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#c62828")));
        p.construir();  // a second call builds nothing more
        QCOMPARE(p.llamadas_columnas, 1);

        // With no title or help text the labels are not created at all, instead of being left
        // empty and taking up room.
        PaginaPrueba sin(*db, &datos, false, false);
        QVERIFY(!sin.btn_borrar);
        QVERIFY(!sin.findChild<QLabel*>(QStringLiteral("encabezado")));
        QVERIFY(!sin.findChild<QLabel*>(QStringLiteral("ayuda")));
    }

    // Built while the main window builds its pages, a page reads nothing until its first
    // refresh (the window's first show of it); built on its own, it reads at once.
    void construida_sin_leer_lee_al_refrescarse() {
        BaseTemporal base;
        auto db = base.abrir();
        Filas datos = clientes();
        std::unique_ptr<PaginaPrueba> p;
        {
            // The flag lasts as long as this object, so the inner block marks the stretch without
            // reading. The page pointer is declared outside to outlive it.
            const SinLeerAlConstruir sin_leer;
            QVERIFY(!SinLeerAlConstruir::leer_al_construir());
            p = std::make_unique<PaginaPrueba>(*db, &datos, true);
        }
        QVERIFY(SinLeerAlConstruir::leer_al_construir());
        // Proves that buscar() was not called, not merely that its rows were thrown away.
        QVERIFY(p->textos_buscados.isEmpty());
        QCOMPARE(p->modelo->rowCount(), 0);
        QVERIFY(p->btn_borrar);  // the widgets are all there
        p->refrescar();
        QCOMPARE(p->textos_buscados, QStringList{QString()});
        QCOMPARE(p->modelo->rowCount(), 3);
        PaginaPrueba suelta(*db, &datos, true);
        QCOMPARE(suelta.modelo->rowCount(), 3);
    }

    void la_busqueda_filtra_al_teclear_y_la_fila_elegida_sobrevive() {
        BaseTemporal base;
        auto db = base.abrir();
        Filas datos = clientes();
        PaginaPrueba p(*db, &datos, true);
        // Choose "ana López" (id 2) after sorting by balance, descending: view order differs from source order.
        p.tabla->sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(columna_vista(*p.proxy, 1), (QStringList{"$1,000.00", "$200.00", "$5.50"}));
        p.tabla->selectRow(0);
        // View row 0 is source row 1, so fila_elegida() has to translate through the proxy;
        // reading the model with the view's row would give id 1.
        QCOMPARE(p.fila_elegida()->entero("id"), 2);
        p.refrescar();
        QCOMPARE(p.fila_elegida()->entero("id"), 2);

        QTest::keyClicks(p.busqueda, QStringLiteral("ana"));
        // The first empty text is from the construction and the second from refrescar(); then
        // there is one search per key, made at once and without a delay.
        QCOMPARE(p.textos_buscados, (QStringList{"", "", "a", "an", "ana"}));
        QCOMPARE(p.modelo->rowCount(), 1);
        QCOMPARE(p.fila_elegida()->entero("id"), 2);

        // Filtered out, then cleared: the choice is lost at the first refresh without it.
        QTest::keyClicks(p.busqueda, QStringLiteral("x"));
        QCOMPARE(p.modelo->rowCount(), 0);
        p.busqueda->clear();
        QCOMPARE(p.modelo->rowCount(), 3);
        QVERIFY(!p.fila_elegida());

        // The chosen row deleted: no choice and the footer says so.
        p.tabla->selectRow(0);
        QCOMPARE(p.fila_elegida()->entero("id"), 2);
        // Position 1 is ana López in the source vector, although she is row 0 in the sorted view.
        // The page sees the removal because it reads this same vector.
        datos.erase(datos.begin() + 1);
        p.refrescar();
        QVERIFY(!p.fila_elegida());
        QCOMPARE(p.pie->text(), QStringLiteral("2 clientes · ninguno elegido"));
    }

    // The same failure takes two paths: while typing, the page catches it, shows a message and
    // keeps the rows it had; from refrescar() the exception goes on to the caller.
    void una_busqueda_que_falla_deja_las_filas_y_se_queda_en_la_pagina() {
        BaseTemporal base;
        auto db = base.abrir();
        Filas datos = clientes();
        PaginaPrueba p(*db, &datos, true);
        // Set after the construction, whose own first search has to succeed for there to be rows
        // to keep.
        p.fallar = true;
        // Must exist before the typing, since the message is raised during the key press and is
        // read afterwards from registro().
        messagebox::Silenciar s;
        QTest::keyClicks(p.busqueda, QStringLiteral("a"));
        QCOMPARE(p.modelo->rowCount(), 3);
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].texto, QStringLiteral("No se pudo buscar:\ndisk I/O error"));
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos, p.refrescar());  // the shell decides what to do with its own refresh
    }

    // Minima overrides two hooks and has no constructor that calls construir(), so the factory
    // must do it once the object is complete. The null function gives an empty employee, the true
    // reaches hoja(), and the footer stays empty without texto_pie().
    void la_fabrica_construye_la_pagina() {
        struct Minima : PantallaTabla {
            using PantallaTabla::PantallaTabla;
            std::vector<Columna> columnas() override { return {texto(QStringLiteral("Nombre"), QStringLiteral("nombre"))}; }
            Filas buscar(const QString&) override { return {fila_de({{"id", 1}, {"nombre", "Pan"}})}; }
        };
        BaseTemporal base;
        auto db = base.abrir();
        std::unique_ptr<Minima> p(crear_pantalla<Minima>(*db, nullptr, true));
        QVERIFY(p->construida());
        QCOMPARE(p->modelo->rowCount(), 1);
        QCOMPARE(p->empleado_getter(), QString());
        QCOMPARE(p->styleSheet(), es::hoja(true));
        QCOMPARE(p->pie->text(), QString());
    }
};

// Creates the application object the widgets need and runs the slots. The .moc is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestTablas)
#include "test_tablas_qt.moc"
