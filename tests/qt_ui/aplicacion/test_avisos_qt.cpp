// The top-bar notices: cards of alerts and promotions, the staff notes and the four-way choice.
#include "apoyo.h"
#include "qt_ui/aplicacion/avisos_qt.h"
#include "qt_ui/kit/dialogos_qt.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// (heading, text) of every card of a dialog, in order.
QList<QPair<QString, QString>> tarjetas(QWidget* d) {
    QList<QPair<QString, QString>> t;
    // findChildren walks the whole tree under the dialog, so cards nested inside layouts or scroll
    // areas are found too. Both labels must exist in each card, because the findChild result is
    // used without a null check.
    for (QWidget* c : d->findChildren<QWidget*>(QStringLiteral("tarjeta")))
        t << qMakePair(c->findChild<QLabel*>(QStringLiteral("cabeza_tarjeta"))->text(),
                       c->findChild<QLabel*>(QStringLiteral("texto_tarjeta"))->text());
    return t;
}

void promocion(Database& db, const QString& tipo, const Valor& porcentaje, const Valor& producto,
               const Valor& precio = {}, const QString& alcance = QStringLiteral("TODOS"), const Valor& dias = {}) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO promociones (tipo, nombre_producto, porcentaje, precio_especial, "
                                     "dias_semana, alcance, alcance_categoria, activo) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                      {tipo, producto, porcentaje, precio, dias, alcance, QStringLiteral("Pasteles")});
    db.conn->commit();
}

}  // namespace

// The tests that need a database open a BaseTemporal of their own, so rows added by one do not
// reach another. A slot ending in _data fills the table for the slot of the same name, which Qt
// Test then runs once per row.
class PruebaAvisos : public QObject {
    Q_OBJECT

private slots:
    void alertas_verdes_y_en_rojo_con_una_venta_en_espera() {
        BaseTemporal base;
        auto db = base.abrir();
        {
            avisos_qt::DialogoAlertas vacio(nullptr, *db);
            const auto t = tarjetas(&vacio);
            QCOMPARE(t.size(), 2);
            QCOMPARE(t[0], qMakePair(QStringLiteral("📉  Stock bajo (0)"), QStringLiteral("Sin productos con stock bajo.")));
            QCOMPARE(t[1],
                     qMakePair(QStringLiteral("⏸  Ventas en espera (0)"), QStringLiteral("Sin ventas en espera.")));
            // Index 1 is the card of waiting sales, the same order that tarjetas returns. The
            // colour is looked for as a substring, so the rest of the style sheet may change
            // freely.
            QVERIFY(vacio.findChildren<QWidget*>(QStringLiteral("tarjeta"))[1]->styleSheet().contains(
                avisos_qt::VERDE_SUAVE));
        }
        // One full timestamp and one empty entry: "2026-03-10 14:05:31" must shrink to "14:05",
        // while the empty one reads "sin hora" and still counts towards the (2) in the heading.
        avisos_qt::DialogoAlertas una(nullptr, *db, {QStringLiteral("2026-03-10 14:05:31"), QString()});
        const auto t = tarjetas(&una);
        QCOMPARE(t[1].first, QStringLiteral("⏸  Ventas en espera (2)"));
        QCOMPARE(t[1].second, QStringLiteral("•  14:05\n•  sin hora"));
        QVERIFY(una.findChildren<QWidget*>(QStringLiteral("tarjeta"))[1]->styleSheet().contains(avisos_qt::ROJO_SUAVE));
    }

    // Counts cut the percentage; texts round it half to even, as "%.0f" does.
    void promociones_de_hoy() {
        BaseTemporal base;
        auto db = base.abrir();
        {
            avisos_qt::DialogoPromociones ninguna(nullptr, *db);
            QCOMPARE(tarjetas(&ninguna),
                     (QList<QPair<QString, QString>>{{QStringLiteral("🕊  Sin promociones (0)"),
                                                      QStringLiteral("No hay promociones activas hoy.")}}));
        }
        // 15.5 tells cutting from rounding: the heading shows 15 and the text 16.
        promocion(*db, QStringLiteral("PORCENTAJE_DIA"), 15.5, {});
        // 12.5 tells half to even from half up: the text must say 12, where rounding up would give
        // 13.
        promocion(*db, QStringLiteral("PORCENTAJE_DIA"), 12.5, {}, {}, QStringLiteral("CATEGORIA"));
        promocion(*db, QStringLiteral("2X1"), {}, QStringLiteral("Bolillo"));
        // With no product, the heading falls back to the category; the rows without a percentage
        // show 0 as their count.
        promocion(*db, QStringLiteral("3X2"), {}, {}, {}, QStringLiteral("CATEGORIA"));
        promocion(*db, QStringLiteral("PRECIO_ESPECIAL"), {}, QStringLiteral("Dona glaseada"), 1234.5);
        promocion(*db, QStringLiteral("PORCENTAJE_PRODUCTO"), 20.0, QStringLiteral("Cupcake decorado"));
        avisos_qt::DialogoPromociones d(nullptr, *db);
        // In the order the data store lists them; compared as a whole, sorted.
        auto t = tarjetas(&d);
        QList<QPair<QString, QString>> esperadas = {
            {QStringLiteral("📅  Descuento del día (15)"), QStringLiteral("Todos los días — 16% en todos los productos")},
            {QStringLiteral("📅  Descuento del día (12)"), QStringLiteral("Todos los días — 12% en categoría 'Pasteles'")},
            {QStringLiteral("🎁  Bolillo (0)"), QStringLiteral("2x1")},
            {QStringLiteral("🎁  Categoría 'Pasteles' (0)"), QStringLiteral("Todos los días — 3x2")},
            {QStringLiteral("🏷  Dona glaseada (0)"), QStringLiteral("Precio especial: $1,234.50")},
            {QStringLiteral("💲  Cupcake decorado (20)"), QStringLiteral("20% de descuento")},
        };
        std::sort(t.begin(), t.end());
        std::sort(esperadas.begin(), esperadas.end());
        QCOMPARE(t, esperadas);
        // The caption is a label outside the cards, so tarjetas does not return it and all labels
        // are searched. Its 6 matches the six rows inserted above.
        bool hay_caption = false;
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Vigentes hoy (6)")) hay_caption = true;
        QVERIFY(hay_caption);
    }

    // Saved trimmed, a blank field empties its note; cancelling stores nothing.
    void notas_se_guardan_recortadas() {
        BaseTemporal base;
        auto db = base.abrir();
        // The notes are stored before the dialog is built, because its fields are expected to show
        // them as soon as it exists.
        db->set_notas_personalizadas({QStringLiteral("vieja"), QStringLiteral("otra"), QString()});
        avisos_qt::DialogoNotas d(nullptr, *db);
        QCOMPARE(d.campos[0]->text(), QStringLiteral("vieja"));
        d.campos[0]->setText(QStringLiteral("  Surtir el viernes  "));
        d.campos[1]->setText(QStringLiteral("   "));
        // click() runs the connected slots before returning, so the result can be checked without
        // exec().
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Guardar")) b->click();
        QVERIFY(d.guardado);
        // Only the outer blanks go; those between words stay. The field of three blanks replaces
        // "otra" with an empty note, and the untouched third one stays empty. QString compares a
        // null and an empty string as equal.
        QCOMPARE(db->get_notas_personalizadas(), QStringList({QStringLiteral("Surtir el viernes"), QString(), QString()}));
    }

    void eleccion_del_turno_abierto_data() {
        // The index into botones, then the choice expected from that button and the dialog's
        // result code.
        QTest::addColumn<int>("boton");
        QTest::addColumn<QString>("eleccion");
        QTest::addColumn<int>("resultado");
        QTest::newRow("corte") << 0 << "corte" << int(QDialog::Accepted);
        QTest::newRow("solo corte") << 1 << "solo_corte" << int(QDialog::Accepted);
        QTest::newRow("cambiar") << 2 << "cambiar" << int(QDialog::Accepted);
        QTest::newRow("cancelar") << 3 << "" << int(QDialog::Rejected);
    }
    void eleccion_del_turno_abierto() {
        QFETCH(int, boton);
        QFETCH(QString, eleccion);
        QFETCH(int, resultado);
        avisos_qt::DialogoTurnoAbierto d;
        // Checked before indexing: a failed QCOMPARE leaves the function, so botones[boton] is
        // never read out of range.
        QCOMPARE(d.botones.size(), size_t(4));
        d.botones[boton]->click();
        // An unset choice becomes an empty string here, which is what the "cancelar" row expects.
        QCOMPARE(d.eleccion.value_or(QString()), eleccion);
        QCOMPARE(d.result(), resultado);
    }

    // Each notice comes up at the height of its content: nothing left over for the
    // header band to swallow.
    void a_la_altura_de_su_contenido_data() {
        QTest::addColumn<QString>("cual");
        QTest::newRow("alertas") << "alertas";
        QTest::newRow("notas") << "notas";
        QTest::newRow("promociones") << "promociones";
        QTest::newRow("turno abierto") << "turno";
    }
    void a_la_altura_de_su_contenido() {
        QFETCH(QString, cual);
        BaseTemporal base;
        auto db = base.abrir();
        // Declared after base and db, so the dialog is destroyed before the database it was built
        // on.
        std::unique_ptr<QDialog> d;
        // The names in the data table must match these four exactly; with any other, d would stay
        // null and show() would dereference it.
        if (cual == QLatin1String("alertas")) d = std::make_unique<avisos_qt::DialogoAlertas>(nullptr, *db);
        if (cual == QLatin1String("notas")) d = std::make_unique<avisos_qt::DialogoNotas>(nullptr, *db);
        if (cual == QLatin1String("promociones")) d = std::make_unique<avisos_qt::DialogoPromociones>(nullptr, *db);
        if (cual == QLatin1String("turno")) d = std::make_unique<avisos_qt::DialogoTurnoAbierto>(nullptr);
        d->show();
        // Sizes are read only once the window is on screen, when the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QLabel* cabeza = d->findChild<QLabel*>(QStringLiteral("encabezado"));
        QVERIFY(cabeza);
        // Spare height would stretch the heading beyond its size hint.
        QCOMPARE(cabeza->height(), cabeza->sizeHint().height());
        // The height is asked for the actual width, since wrapped text grows taller as the window
        // gets narrower.
        QCOMPARE(d->height(), d->layout()->totalHeightForWidth(d->width()));
        QVERIFY(d->width() >= d->minimumWidth());
    }
};

QTEST_MAIN(PruebaAvisos)
#include "test_avisos_qt.moc"
