// The promotions page and the price-change dialog: the four warnings, the creation
// box per scope with its stored type, end date and audit row, and the read-only page.
#include "apoyo.h"
#include "modales.h"
#include "almacen/database.h"
#include "base/reloj.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/trastienda/promociones_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

using namespace promociones_qt;

// Checks the promotions page by setting its controls, calling crear() or quitar(), and reading the
// result from the store and the footer. All tests start from the same product, cost 100 and price
// 120, and the same fixed clock, which end dates and the "corren hoy" count depend on. The price
// dialog is tested first alone and later through the page, which opens it when a special price is
// created.
class PruebaPromociones : public PruebaConBase {
    Q_OBJECT

    qint64 pastel_ = 0;

    void preparar() override {
        // Set before any page is built. A Monday matters because the 2x1 made below runs on
        // Mondays and Saturdays and has to count as running today.
        reloj::fijar(QDateTime(QDate(2026, 3, 9), QTime(10, 0)));  // a Monday
        DatosProducto p;
        p.nombre = QStringLiteral("Pastel de tres leches");
        p.categoria = QStringLiteral("Pasteles");
        p.precio_costo = 100;
        p.precio_venta = 120;
        DatosVariante v;
        v.controla_stock = false;
        pastel_ = db->agregar_producto_con_variantes(p, {v});
    }

private slots:
    // All rows use a cost of 100. The warning depends on the new price against the cost first,
    // then against the current price.
    void avisos_del_precio_data() {
        QTest::addColumn<double>("nuevo");
        QTest::addColumn<double>("actual");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("debajo del costo") << 90.0 << 120.0
                                          << "⚠ Queda por DEBAJO del costo ($100.00): cada uno que vendas pierde $10.00.";
        QTest::newRow("más caro") << 130.0 << 120.0
                                  << "⚠ Es MÁS CARO que el precio de ahora. Se va a cobrar así mientras corra la promoción.";
        QTest::newRow("igual") << 120.0 << 120.0 << "Es el mismo precio de ahora: no cambiaría nada.";
        QTest::newRow("baja") << 110.0 << 120.0 << "Baja $10.00 por pieza.";
        // 95 equals the current price, yet the cost warning wins over "same price": 100 - 95 gives
        // the $5.00 lost.
        QTest::newRow("ya estaba bajo el costo") << 95.0 << 95.0
                                                 << "⚠ Queda por DEBAJO del costo ($100.00): cada uno que vendas pierde $5.00.";
        // The field shows the stored price to the cent: what it shows is the same price.
        QTest::newRow("precio guardado con ruido, por arriba")
            << 120.0 << 120.004 << "Es el mismo precio de ahora: no cambiaría nada.";
        // 119.996 and 120 differ by less than half a cent, so both read 120.00. A plain comparison
        // would call 120 dearer here, and in the row above it would announce a drop of $0.00.
        QTest::newRow("precio guardado con ruido, por abajo")
            << 120.0 << 119.996 << "Es el mismo precio de ahora: no cambiaría nada.";
    }
    void avisos_del_precio() {
        QFETCH(double, nuevo);
        QFETCH(double, actual);
        QFETCH(QString, aviso);
        DialogoCambioDePrecio d(nullptr, QStringLiteral("Pastel de tres leches"), actual, 100.0);
        d.precio->setValue(nuevo);
        QCOMPARE(d.aviso->text(), aviso);
        d.aceptar();
        // The price is accepted in every row, even below cost: the warnings inform and never
        // block.
        QCOMPARE(d.resultado, std::optional<double>(nuevo));
    }

    // Creates one promotion per scope on the same page, one after another, so the controls left
    // over from one must not leak into the next.
    void crear_por_alcance() {
        int cambios = 0;
        TabPromociones p(*db, [] { return QStringLiteral("ana"); }, false, true, [&] { ++cambios; });
        // Special price, then a category: the type falls back to 2x1 and special price is disabled.
        p.tipo->setCurrentIndex(3);
        p.alcance->setCurrentIndex(1);
        QCOMPARE(p.tipo->currentText(), QStringLiteral("2x1"));
        // Item 3 is the special price, which applies to a single product. It is disabled in the
        // list's model, so it stays listed but can't be chosen for a category.
        QVERIFY(!qobject_cast<QStandardItemModel*>(p.tipo->model())->item(3)->isEnabled());
        // A 2x1 on Mondays and Saturdays for the category, for 7 days.
        p.categoria->setCurrentText(QStringLiteral("Pasteles"));
        // The boxes run from Monday at 0 to Sunday, so 5 is Saturday.
        p.dias[0]->setChecked(true);
        p.dias[5]->setChecked(true);
        p.duracion->setCurrentIndex(2);
        messagebox::Silenciar s;
        p.crear();
        QVERIFY(s.registro().empty());
        // The whole business: a percentage whatever the type list holds.
        p.alcance->setCurrentIndex(2);
        // isHidden() works although the page is never shown, where isVisible() would be false for
        // both.
        QVERIFY(p.tipo->isHidden() && !p.porcentaje->isHidden());
        p.porcentaje->setCurrentIndex(1);
        // Clears Monday and Saturday, since no ticked day means every day. Duration 0 likewise
        // means no end date.
        for (QCheckBox* b : p.dias) b->setChecked(false);
        p.duracion->setCurrentIndex(0);
        p.crear();
        // A product at 25%.
        p.alcance->setCurrentIndex(0);
        // Part of the name is enough for the search, and the promotion goes to the row chosen in
        // the result list, not to the typed text.
        p.buscar_producto->setText(QStringLiteral("tres"));
        QCOMPARE(p.productos->count(), 1);
        p.productos->setCurrentRow(0);
        p.tipo->setCurrentIndex(2);
        p.porcentaje->setCurrentIndex(3);
        p.crear();
        // One notice for each promotion created.
        QCOMPARE(cambios, 3);
        // A second one on the same product without days is the store's refusal.
        p.tipo->setCurrentIndex(0);
        p.crear();
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].titulo, QStringLiteral("No se pudo crear"));

        std::map<QString, Fila> por_tipo;
        // Type and scope joined make the key, so two promotions alike in both would collapse into
        // one entry and the size check would fail.
        for (const Fila& f : db->listar_promociones()) por_tipo[f.texto("tipo") + f.texto("alcance")] = f;
        QCOMPARE(por_tipo.size(), size_t(3));
        const Fila cat = por_tipo.at(QStringLiteral("2X1CATEGORIA"));
        // The fixed day plus the 7 days chosen.
        QCOMPARE(cat.texto("fecha_fin"), QStringLiteral("2026-03-16"));
        QCOMPARE(texto_dias(cat), QStringLiteral("Lunes y sábado"));
        QCOMPARE(texto_aplica(cat), QStringLiteral("Categoría 'Pasteles'"));
        const Fila todos = por_tipo.at(QStringLiteral("PORCENTAJE_DIATODOS"));
        QCOMPARE(todos.real("porcentaje"), 15.0);
        QVERIFY(todos.texto("fecha_fin").isEmpty());
        QCOMPARE(texto_dias(todos), QStringLiteral("Todos los días"));
        // The flag proves the loop found the promotion; without it the check inside could be
        // skipped and the test would still pass.
        bool producto = false;
        for (const Fila& f : db->listar_promociones())
            if (f.texto("tipo") == QStringLiteral("PORCENTAJE_PRODUCTO")) {
                producto = true;
                QCOMPARE(texto_tipo(f), QStringLiteral("25% de descuento"));
            }
        QVERIFY(producto);
        QCOMPARE(p.modelo->rowCount(), 3);
        // Two run every day and the 2x1 includes Monday, so all 3 run on the fixed day. The
        // refused one isn't counted.
        QCOMPARE(p.pie->text(), QStringLiteral("3 promoción(es) · 3 corren hoy"));

        // Removing writes its audit row.
        p.tabla->selectRow(0);
        QVERIFY(p.btn_quitar->isEnabled());
        messagebox::Silenciar si(true);
        p.quitar();
        QCOMPARE(p.modelo->rowCount(), 2);
        QCOMPARE(db->listar_auditoria().at(0).texto("accion"), QStringLiteral("ELIMINAR_PROMOCION"));
    }

    void precio_especial_y_solo_lectura() {
        TabPromociones p(*db);
        p.buscar_producto->setText(QStringLiteral("leches"));
        p.productos->setCurrentRow(0);
        p.tipo->setCurrentIndex(3);
        // Answers the price dialog that crear() opens. It must start at the stored price, 120; the
        // 99 entered is below the cost of 100 and is still accepted.
        Respondedor r({[](QWidget* m) {
            auto* d = qobject_cast<DialogoCambioDePrecio*>(m);
            QVERIFY(d);
            QCOMPARE(d->precio->value(), 120.0);
            d->precio->setValue(99);
            d->btn_aceptar->click();
        }});
        p.crear();
        const Fila f = db->listar_promociones().at(0);
        QCOMPARE(f.texto("tipo"), QStringLiteral("PRECIO_ESPECIAL"));
        QCOMPARE(texto_tipo(f), QStringLiteral("Cambio de precio ($99.00)"));

        // Without the right to edit, the creation box and the remove button don't exist and their
        // pointers are null, but the list and footer still work.
        TabPromociones cajero(*db, {}, false, false);
        QVERIFY(!cajero.caja && !cajero.btn_quitar);
        QCOMPARE(cajero.modelo->rowCount(), 1);
        QCOMPARE(cajero.pie->text(), QStringLiteral("1 promoción(es) · 1 corren hoy"));
    }
};

QTEST_MAIN(PruebaPromociones)
#include "test_promociones_qt.moc"
