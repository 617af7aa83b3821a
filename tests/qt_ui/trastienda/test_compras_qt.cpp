// The purchases page and the shopping lists: two lines of one size/flavour, an
// uncounted line, the refusal of lines without cost, the list's merge rule, the
// suggestion from low stock, and a list deleted meanwhile.
#include "apoyo.h"
#include "modales.h"
#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/trastienda/compras_qt.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using namespace compras_qt;

namespace {

// Joins each recorded message into "title: text", so a test can compare the whole list at once and
// notice an extra message as well as a missing one.
QStringList vistos(const messagebox::Silenciar& s) {
    QStringList l;
    for (const auto& m : s.registro()) l << m.titulo + QStringLiteral(": ") + m.texto;
    return l;
}

}  // namespace

// Each test stores products under one supplier, then drives a page or dialog through its own
// widgets and checks both sides: what the screen shows and what the database holds. Message boxes
// are caught by a Silenciar object, which must exist before the action that raises them. The
// products' starting stock and cost are the base for the sums expected afterwards.
class PruebaCompras : public PruebaConBase {
    Q_OBJECT

    qint64 proveedor_ = 0;

    // Stores a product with one size/flavour and returns the id of that size/flavour, which
    // purchase lines and stock use, not the product's. Counting and the low-stock alert are
    // switched together. It reads proveedor_, so the supplier must have been stored before.
    qint64 producto(const QString& nombre, qint64 stock, qint64 minimo, bool controla = true, double costo = 10) {
        DatosProducto p;
        p.nombre = nombre;
        p.categoria = QStringLiteral("Insumos");
        p.precio_costo = costo;
        p.precio_venta = 30;
        p.proveedor_id = proveedor_;
        DatosVariante v;
        v.stock = stock;
        v.stock_minimo = minimo;
        v.controla_stock = controla;
        v.alerta_stock = controla;
        const qint64 pid = db->agregar_producto_con_variantes(p, {v});
        return db->listar_variantes_producto(pid).at(0).entero("id");
    }
    // Types into the search, chooses the first result and adds it with quantity and cost.
    void capturar(TabCompras& t, const QString& texto, int cantidad, double costo) {
        t.busqueda->setText(texto);
        // The results are expected as soon as the text is set, with no wait in between. On failure
        // QVERIFY leaves this helper alone; the calling test runs on, already marked as failed.
        QVERIFY(t.modelo_resultados->rowCount() > 0);
        t.tabla_resultados->selectRow(0);
        t.cantidad->setValue(cantidad);
        t.costo->setValue(costo);
        // Takes no arguments: it reads the selected result, the quantity and the cost, so those
        // three are set first.
        t.agregar();
    }

    void preparar() override {
        // Kept for the whole test, because products and saved lists refer to this supplier.
        proveedor_ = db->agregar_proveedor({.nombre = QStringLiteral("Harinas del Norte")});
    }

private slots:
    // The two flour lines stay apart because each has its own cost: 3 x 12 + 2 x 15 + 10 x 4.5 =
    // 111. Registering empties the cart and adds the purchase to the history table.
    void dos_lineas_de_una_variante_y_una_sin_stock() {
        const qint64 harina = producto(QStringLiteral("Harina"), 4, 2);
        const qint64 caja = producto(QStringLiteral("Caja para pastel"), 0, 0, false);
        int cambios = 0;
        TabCompras t(*db, [] { return QStringLiteral("ana"); }, false, [&] { ++cambios; });
        capturar(t, QStringLiteral("Harina"), 3, 12);
        capturar(t, QStringLiteral("Harina"), 2, 15);
        capturar(t, QStringLiteral("Caja"), 10, 4.5);
        QCOMPARE(t.carrito.size(), size_t(3));  // never merged
        QCOMPARE(t.total->text(), QStringLiteral("TOTAL: $111.00"));
        // Answers yes to the confirmation, without which nothing would be registered.
        messagebox::Silenciar si(true);
        t.registrar();
        QCOMPARE(vistos(si).value(0),
                 QStringLiteral("Confirmar compra: ¿Registrar la compra a 'Harinas del Norte' por $111.00?\n\nSe suma el "
                                "stock y se actualiza el precio de costo de cada producto."));
        // The callback runs once for the purchase, not once for each of its three lines.
        QCOMPARE(cambios, 1);
        QVERIFY(t.carrito.empty());
        const auto h = db->obtener_variante(harina);
        // 4 in stock plus 3 and 2 from the separate lines.
        QCOMPARE(h->entero("stock"), 9);
        QCOMPARE(h->real("precio_costo_efectivo"), 15.0);  // the last line wins
        const auto c = db->obtener_variante(caja);
        // The boxes are not counted, so buying 10 leaves the stock at 0, yet their cost still
        // moves from 10 to 4.5.
        QCOMPARE(c->entero("stock"), 0);
        QCOMPARE(c->real("precio_costo_efectivo"), 4.5);
        // One movement for each line, the uncounted one included.
        QCOMPARE(db->listar_movimientos_inventario().size(), size_t(3));
        QCOMPARE(t.modelo_historial->rowCount(), 1);
    }

    // A missing cost is stopped at two points: when a line is captured, and again when
    // registering, since a saved list can bring in lines that never went through the capture row.
    void lineas_sin_costo_no_se_registran() {
        producto(QStringLiteral("Harina"), 4, 2);
        TabCompras t(*db);
        {
            // The capture row refuses 0.
            messagebox::Silenciar s;
            capturar(t, QStringLiteral("Harina"), 3, 0);
            QCOMPARE(vistos(s), QStringList{"Falta el costo: Captura a cuánto te lo vendió el proveedor."});
            QVERIFY(t.carrito.empty());
        }
        // A list loaded with a line without cost: registering is refused and says which line.
        const qint64 id = db->guardar_lista_compra(
            QStringLiteral("Semana"),
            {{.variante_id = db->buscar_variantes({}).at(0).entero("id"), .nombre_producto = QStringLiteral("Harina"),
              .cantidad = 5}},
            {.proveedor_id = proveedor_});
        auto [lista, detalle] = db->obtener_lista_compra(id);
        t.cargar_lista(*lista, detalle);
        QCOMPARE(t.carrito.size(), size_t(1));
        // Lines are numbered from 1, as the message shows them: the first cart entry is reported
        // as 1 and named "1. Harina".
        QCOMPARE(lineas_sin_costo(t.carrito), QList<int>{1});
        // Would answer yes, yet the refusal comes before any confirmation, so exactly one message
        // is recorded.
        messagebox::Silenciar s(true);
        t.registrar();
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].titulo, QStringLiteral("Falta el costo"));
        QVERIFY(s.registro()[0].texto.contains(QStringLiteral("1. Harina")));
        QVERIFY(db->listar_compras().empty());
        // Still the default cost given by producto(): the refused purchase wrote no stock or cost.
        QCOMPARE(db->buscar_variantes({}).at(0).real("precio_costo_efectivo"), 10.0);
    }

    // Quantities always add up, while the cost is replaced by a later one unless that is zero.
    // With 50, 0 and 55 the zero leaves 50 in place and 55 then takes over, for 3 + 2 + 2 = 7
    // pieces.
    void suma_de_la_lista_data() {
        QTest::addColumn<QList<int>>("cantidades");
        QTest::addColumn<QList<double>>("costos");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<double>("costo");
        QTest::newRow("un costo cero conserva el anterior") << QList<int>{3, 2} << QList<double>{50, 0} << 5 << 50.0;
        QTest::newRow("un costo nuevo lo reemplaza") << QList<int>{3, 2, 2} << QList<double>{50, 0, 55} << 7 << 55.0;
    }
    void suma_de_la_lista() {
        QFETCH(QList<int>, cantidades);
        QFETCH(QList<double>, costos);
        QFETCH(int, cantidad);
        QFETCH(double, costo);
        std::vector<Database::ItemListaCompra> items;
        for (int i = 0; i < cantidades.size(); ++i)
            sumar_item(items, {.variante_id = 7, .nombre_producto = QStringLiteral("Harina"), .cantidad = cantidades[i],
                               .costo_estimado = costos[i]});
        // Same name but another size/flavour, so it must become a second item and leave the first
        // one's sum alone.
        sumar_item(items, {.variante_id = 8, .nombre_producto = QStringLiteral("Harina"), .cantidad = 1});
        QCOMPARE(items.size(), size_t(2));  // compared by size/flavour, never by product
        QCOMPARE(items[0].cantidad, cantidad);
        QCOMPARE(*items[0].costo_estimado, costo);
    }

    // The suggested quantity is what is missing to reach the minimum, and at least 1: sugar at 5
    // of 5 gives 1, flour at 3 of 8 gives 5. The uncounted boxes are left out though their 0
    // equals their minimum. The estimate is 1 x 10 + 5 x 22 = 120.
    void sugerencia_desde_el_stock_bajo() {
        DialogoEditarLista e(nullptr, *db);
        {
            messagebox::Silenciar s;
            e.sugerir();
            QCOMPARE(vistos(s), QStringList{"Todo surtido: Ningún producto está en o por debajo de su mínimo."});
        }
        producto(QStringLiteral("Azúcar"), 5, 5);
        producto(QStringLiteral("Harina"), 3, 8, true, 22);
        producto(QStringLiteral("Cajas"), 0, 0, false);
        messagebox::Silenciar s;
        e.sugerir();
        QCOMPARE(e.items.size(), size_t(2));
        std::map<QString, std::pair<int, double>> vistas;
        // Keyed by name so the order of the suggestions does not matter. A missing cost becomes
        // -1, which cannot be mistaken for a cost of zero.
        for (const auto& it : e.items) vistas[it.nombre_producto] = {it.cantidad, it.costo_estimado.value_or(-1)};
        QCOMPARE(vistas[QStringLiteral("Azúcar")].first, 1);
        QCOMPARE(vistas[QStringLiteral("Harina")].first, 5);
        // The effective cost (the product's), so the list does not arrive at $0.00.
        QCOMPARE(vistas[QStringLiteral("Harina")].second, 22.0);
        QCOMPARE(e.estimado->text(), QStringLiteral("Estimado: $120.00"));
    }

    void lista_borrada_mientras_tanto() {
        const qint64 v = producto(QStringLiteral("Harina"), 4, 2);
        const qint64 id = db->guardar_lista_compra(
            QStringLiteral("Semana"),
            {{.variante_id = v, .nombre_producto = QStringLiteral("Harina"), .cantidad = 5, .costo_estimado = 12}},
            {.proveedor_id = proveedor_});
        int pasadas = 0;
        DialogoListasCompra d(nullptr, *db, {}, [&](const ListaCompra&, const std::vector<ListaCompraDetalle>&) {
            ++pasadas;
        });
        d.tabla->selectRow(0);
        // Deleted through a second opening of the same database, so the dialog keeps showing a row
        // whose list is gone.
        base->abrir()->eliminar_lista_compra(id, QStringLiteral("movil"));
        messagebox::Silenciar s;
        d.pasar_a_compra();
        // The failed attempt has already refreshed the table, so there is no row to select and
        // printing finds no choice.
        d.tabla->selectRow(0);
        d.imprimir();
        // Said once and refreshed: the list is gone, so there is nothing left to print.
        QCOMPARE(vistos(s), (QStringList{"Ya no existe: Esa lista ya no existe: se eliminó mientras tanto.",
                                         "Aviso: Elige una lista primero."}));
        QCOMPARE(pasadas, 0);
        QCOMPARE(d.modelo->rowCount(), 0);
    }
};

QTEST_MAIN(PruebaCompras)
#include "test_compras_qt.moc"
