// The appearance dialog: what it opens on, restoring the factory look, saving and
// the look that results.
#include "qt_ui/kit/apariencia_qt.h"
#include "apoyo.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

namespace {

// Reads the four appearance settings in a fixed order: table header, zebra, font, sales
// background. A setting never saved reads "(nada)", so writing a default where there was nothing
// shows up as a difference.
QStringList guardados(Database& db) {
    QStringList l;
    for (const char* k : {"color_encabezado_tabla", "estilo_zebra_tabla", "fuente_sistema", "color_ventas_fondo"})
        l << db.get_config(QString::fromLatin1(k), QStringLiteral("(nada)"));
    return l;
}

// Finds a button by its exact text and gives null when there is none. The tests click the result
// directly, so the texts must match the dialog's.
QPushButton* boton(QWidget& w, const QString& texto) {
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == texto) return b;
    return nullptr;
}

}  // namespace

class TestApariencia : public QObject {
    Q_OBJECT

private slots:
    // Colours and appearance live in es:: globals shared by the whole program, so each test first
    // goes back to the starting look, whatever the one before left behind.
    void init() {
        es::aplicar_color(QString());
        es::aplicar_apariencia();
    }

    void abre_en_lo_guardado_y_en_la_primera_fila_si_no_existe() {
        BaseTemporal base;
        auto db = base.abrir();
        db->set_config(QStringLiteral("color_encabezado_tabla"), QStringLiteral("marino"));
        // "a-cuadros" is not one of the styles on offer, so the dialog falls back to its first
        // row, "gris".
        db->set_config(QStringLiteral("estilo_zebra_tabla"), QStringLiteral("a-cuadros"));
        DialogoApariencia d(nullptr, *db);
        QCOMPARE(d.windowTitle(), QStringLiteral("Apariencia"));
        QCOMPARE(d.clave_encabezado(), QStringLiteral("marino"));
        QCOMPARE(d.clave_zebra(), QStringLiteral("gris"));
        // findChildren returns the lists in the order they were added to the dialog: [0] is the
        // table header and [1] the zebra.
        QCOMPARE(d.findChildren<QComboBox*>()[1]->currentText(), QStringLiteral("Gris claro"));
        QCOMPARE(d.clave_fuente(), QStringLiteral("segoe"));
        QCOMPARE(d.color_caja(), apariencia::COLOR_CAJA_DE_FABRICA);
        apariencia::cargar_apariencia(*db);
        // Loading treats the unknown style as the dialog does and uses the light grey.
        QCOMPARE(es::ZEBRA, QStringLiteral("#f2f4f8"));
    }

    void restaurar_y_cancelar_no_guarda_nada() {
        BaseTemporal base;
        auto db = base.abrir();
        db->set_config(QStringLiteral("color_ventas_fondo"), QStringLiteral("#e91e63"));
        db->set_config(QStringLiteral("fuente_sistema"), QStringLiteral("georgia"));
        const QStringList antes = guardados(*db);
        DialogoApariencia d(nullptr, *db);
        QCOMPARE(d.color_caja(), QStringLiteral("#e91e63"));
        // Changes only what the dialog holds: the sample goes from #e91e63 to #ffb74d while the
        // stored settings stay as they were.
        boton(d, QStringLiteral("Restaurar lo de fábrica"))->click();
        QCOMPARE(d.color_caja(), QStringLiteral("#ffb74d"));
        boton(d, QStringLiteral("Cancelar"))->click();
        QVERIFY(!d.guardado);
        QCOMPARE(guardados(*db), antes);
    }

    void restaurar_y_guardar_guarda_lo_de_fabrica() {
        BaseTemporal base;
        auto db = base.abrir();
        db->set_config(QStringLiteral("color_encabezado_tabla"), QStringLiteral("rosa"));
        db->set_config(QStringLiteral("color_ventas_fondo"), QStringLiteral("#e91e63"));
        // Loads the pink header first, so the check after saving proves that the look really
        // changed back.
        apariencia::cargar_apariencia(*db);
        QCOMPARE(es::ENCABEZADO_TABLA, QStringLiteral("#f8d7e3"));
        DialogoApariencia d(nullptr, *db);
        boton(d, QStringLiteral("Restaurar lo de fábrica"))->click();
        boton(d, QStringLiteral("Guardar"))->click();
        QVERIFY(d.guardado);
        // The factory values are written out as ordinary settings, not removed: "(nada)" in any
        // position would fail.
        QCOMPARE(guardados(*db), (QStringList{"gris", "gris", "segoe", "#ffb74d"}));
        QCOMPARE(es::ENCABEZADO_TABLA, QStringLiteral("#e3e7ef"));  // reloaded on saving
    }

    void cancelar_el_selector_de_color_deja_la_muestra() {
        BaseTemporal base;
        auto db = base.abrir();
        DialogoApariencia d(nullptr, *db);
        messagebox::Silenciar s(true, true);
        boton(d, QStringLiteral("Elegir color…"))->click();
        // With no colour chosen, the sample stays at the factory colour and nothing counts as
        // saved.
        QCOMPARE(d.color_caja(), QStringLiteral("#ffb74d"));
        QVERIFY(!d.guardado);
    }

    void sin_zebra_todas_las_filas_son_blancas() {
        BaseTemporal base;
        auto db = base.abrir();
        DialogoApariencia d(nullptr, *db);
        auto* zebra = d.findChildren<QComboBox*>()[1];
        zebra->setCurrentIndex(zebra->findData(QStringLiteral("plano")));
        d.guardar();
        QCOMPARE(db->get_config(QStringLiteral("estilo_zebra_tabla")), QStringLiteral("plano"));
        QCOMPARE(es::ZEBRA, QStringLiteral("#ffffff"));

        Fila f;
        f.poner(QStringLiteral("id"), 1);
        // The cells draw an empty text, so the pixel at the centre of a row is pure background.
        // Three rows are enough for an alternating colour to show in the middle one.
        ModeloTabla m({Columna{.etiqueta = QStringLiteral("x"), .dibujar = [](const Fila&) -> QVariant { return QString(); }}},
                      {f, f, f});
        auto [vista, proxy] = armar_tabla(&m);
        // The view came without a parent, so the test owns it. Being declared after m, it is
        // destroyed before the model it shows.
        std::unique_ptr<QTableView> dueno(vista);
        // The sheet is made after guardar(), so it already carries the new zebra colour.
        vista->setStyleSheet(es::hoja(false));
        vista->resize(300, 200);
        vista->show();
        QVERIFY(QTest::qWaitForWindowExposed(vista));
        // A current or focused cell could be painted with a highlight, so both are cleared before
        // the pixels are read.
        vista->setCurrentIndex(QModelIndex());
        vista->clearFocus();
        const QImage img = vista->viewport()->grab().toImage();
        for (int fila = 0; fila < 3; ++fila) {
            // The view shows the proxy and not m, so visualRect needs an index that belongs to the
            // proxy.
            const QPoint centro = vista->visualRect(proxy->index(fila, 0)).center();
            QVERIFY2(img.pixelColor(centro) == QColor(Qt::white), qPrintable(QString::number(fila)));
        }
    }

    void el_encabezado_azul_sigue_al_color_del_sistema() {
        BaseTemporal base;
        auto db = base.abrir();
        DialogoApariencia d(nullptr, *db);
        auto* encabezado = d.findChildren<QComboBox*>()[0];
        encabezado->setCurrentIndex(encabezado->findData(QStringLiteral("azul")));
        d.guardar();
        // The colour changes after "azul" was saved. The header still follows it on the next load,
        // so the setting keeps the choice "azul" and not the colour it stood for at that moment.
        db->set_config(QStringLiteral("color_sistema"), QStringLiteral("#6a1b9a"));
        apariencia::cargar_apariencia(*db);  // the main window's repaint
        QCOMPARE(es::ENCABEZADO_TABLA, QStringLiteral("#6a1b9a"));
        QVERIFY(es::hoja().contains(QStringLiteral("QHeaderView::section { background: #6a1b9a; color: white;")));
    }
};

QTEST_MAIN(TestApariencia)
#include "test_apariencia_qt.moc"
