// Screen fitting: the size that fits, the fitting of dialogs and the label that
// gives way with an ellipsis.
#include "qt_ui/kit/pantalla_qt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A dialog whose children need `necesita` (its minimum size hint).
std::unique_ptr<QDialog> dialogo_que_necesita(QSize necesita) {
    auto d = std::make_unique<QDialog>();
    auto* l = new QVBoxLayout(d.get());
    // Without this the layout's default margins would be added to necesita, and the sizes expected
    // in the tables would be off.
    l->setContentsMargins(0, 0, 0, 0);
    auto* hijo = new QWidget;
    hijo->setMinimumSize(necesita);
    // Adding it to the layout makes the widget a child of the dialog, which then deletes it.
    l->addWidget(hijo);
    return d;
}

// Content that learns what it needs only when it is shown (a table that measures its
// columns, a footer filled in late): the dialog opens smaller and must grow.
class CreceAlMostrarse : public QWidget {
public:
    explicit CreceAlMostrarse(QSize necesita) : necesita_(necesita) {}

protected:
    void showEvent(QShowEvent* evento) override {
        QWidget::showEvent(evento);
        // Raising the minimum only here means the dialog has already chosen its opening size
        // without it. The change asks the parent layout for more room, and the dialog has to grow
        // while it is being shown.
        setMinimumSize(necesita_);
    }

private:
    QSize necesita_;
};

}  // namespace

class TestPantalla : public QObject {
    Q_OBJECT

private slots:
    void tamano_que_cabe_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("pedido");
        QTest::addColumn<QSize>("esperado");
        // The height loses 40 pixels for the window frame: 728 - 40 = 688. The width loses
        // nothing, so 1600 is cut to the 1366 available.
        QTest::newRow("1366x728 con 1600x900") << QRect(0, 0, 1366, 728) << QSize(1600, 900) << QSize(1366, 688);
        // 150 - 40 leaves 110, which the floor raises to 200, even though that is taller than the
        // area.
        QTest::newRow("area baja: piso de 200") << QRect(0, 0, 1366, 150) << QSize(1600, 900) << QSize(1366, 200);
        // 1040 - 40 = 1000 is enough for 900, so the size asked for comes back unchanged.
        QTest::newRow("cabe entero") << QRect(0, 0, 1920, 1040) << QSize(1600, 900) << QSize(1600, 900);
    }
    void tamano_que_cabe() {
        QFETCH(QRect, area);
        QFETCH(QSize, pedido);
        QFETCH(QSize, esperado);
        QCOMPARE(pantalla::tamano_que_cabe(nullptr, pedido.width(), pedido.height(), area), esperado);
    }

    void encajar_en_la_pantalla_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("margen");
        QTest::addColumn<QSize>("necesita");
        QTest::addColumn<QSize>("inicial");
        QTest::addColumn<QSize>("maximo");
        QTest::addColumn<QSize>("tamano");
        // The limit is 1366 x 688. The dialog grows from 400 to the 900 its children need in
        // width, while the 800 needed in height is cut to 688.
        QTest::newRow("necesita mas de lo que hay") << QRect(0, 0, 1366, 728) << 0 << QSize(900, 800) << QSize(400, 300)
                                                    << QSize(1366, 688) << QSize(900, 688);
        // 300 x 160 would be left after the frame, so the maximum is raised to its floors. The
        // floors apply to the maximum alone: the 100 x 100 dialog is not enlarged.
        QTest::newRow("pisos de 320x240") << QRect(0, 0, 300, 200) << 0 << QSize(100, 100) << QSize(100, 100)
                                          << QSize(320, 240) << QSize(100, 100);
        // The children need little here; it is the starting size that exceeds the limit in both
        // directions.
        QTest::newRow("mas grande que el limite se encoge") << QRect(0, 0, 1366, 728) << 0 << QSize(200, 200)
                                                            << QSize(2000, 1000) << QSize(1366, 688) << QSize(1366, 688);
        // The margin comes off both sides of the limit: 1366 - 100 = 1266 and 728 - 40 - 100 =
        // 588. The 1300 x 700 needed is over both.
        QTest::newRow("con margen") << QRect(0, 0, 1366, 728) << 100 << QSize(1300, 700) << QSize(400, 300)
                                    << QSize(1266, 588) << QSize(1266, 588);
    }
    void encajar_en_la_pantalla() {
        QFETCH(QRect, area);
        QFETCH(int, margen);
        QFETCH(QSize, necesita);
        QFETCH(QSize, inicial);
        QFETCH(QSize, maximo);
        QFETCH(QSize, tamano);
        auto d = dialogo_que_necesita(necesita);
        d->layout()->activate();  // the layout pins the minimum at what the children need
        d->resize(inicial);
        pantalla::encajar_en_la_pantalla(d.get(), margen, area);
        QCOMPARE(d->maximumSize(), maximo);
        // Lowering the maximum is not enough. Qt applies the minimum last when it resizes, so a
        // minimum height of 800 would win over a maximum of 688; the fitting has to bring the
        // minimum down as well.
        QVERIFY(d->minimumWidth() <= maximo.width());
        QVERIFY(d->minimumHeight() <= maximo.height());
        QCOMPARE(d->size(), tamano);
    }

    void el_dialogo_cabe_al_abrir_y_luego_respeta_al_usuario() {
        const QRect area = *pantalla::area_disponible(nullptr);
        auto* d = new DialogoQueCabe;
        // Owns the dialog; the raw pointer d is only for convenience.
        std::unique_ptr<QDialog> dueno(d);
        auto* l = new QVBoxLayout(d);
        auto* hijo = new QWidget;
        // Needs 300 pixels more than the screen each way, so the first showing has to limit the
        // dialog.
        hijo->setMinimumSize(area.width() + 300, area.height() + 300);
        l->addWidget(hijo);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QCOMPARE(d->maximumSize(), QSize(area.width(), area.height() - pantalla::ALTO_DEL_MARCO));
        QVERIFY(d->height() <= area.height() - pantalla::ALTO_DEL_MARCO);
        d->hide();

        // Shown again it keeps what the user gave it: no second fitting.
        hijo->setMinimumSize(100, 100);
        // Both limits left by the first fitting are lifted before the resize, or they could
        // override 500 x 400. QWIDGETSIZE_MAX is Qt's value for "no maximum": a second fitting
        // would replace it, and the last check would show that.
        d->setMinimumSize(0, 0);
        d->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        d->resize(500, 400);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QCOMPARE(d->size(), QSize(500, 400));
        QCOMPARE(d->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    // The screen is the counter's 1366 x 768 with window frames (see main). A dialog centred
    // at its first size and grown afterwards must still lie inside the available area.
    void el_dialogo_que_crece_al_abrir_queda_dentro_de_la_pantalla_data() {
        QTest::addColumn<QSize>("inicial");
        QTest::addColumn<QSize>("necesita");
        // Centred at 500 wide the dialog starts near x = 433, and 433 + 1250 is past 1366. It must
        // be moved left after growing, not just widened.
        QTest::newRow("crece a lo ancho") << QSize(500, 300) << QSize(1250, 300);
        // The same vertically: centred at 300 high it starts near y = 234, and 234 + 660 is past
        // 768.
        QTest::newRow("crece a lo alto") << QSize(500, 300) << QSize(500, 660);
        QTest::newRow("necesita mas que la pantalla") << QSize(400, 300) << QSize(1600, 900);
    }
    void el_dialogo_que_crece_al_abrir_queda_dentro_de_la_pantalla() {
        QFETCH(QSize, inicial);
        QFETCH(QSize, necesita);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Confirms that the screen set up in main is in use; the sizes in the table make sense
        // only on it.
        QCOMPARE(area.size(), QSize(1366, 768));
        auto d = std::make_unique<DialogoQueCabe>();
        auto* l = new QVBoxLayout(d.get());
        l->addWidget(new CreceAlMostrarse(necesita));
        // The small size is set before show(), so the dialog is first placed by it and grows
        // afterwards.
        d->resize(inicial);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // Where the need is larger than the screen, 40 pixels of slack are allowed: min(1600, 1366
        // - 40) = 1326. For a need of 1250 the full 1250 is required.
        QVERIFY2(d->width() >= std::min(necesita.width(), area.width() - 40), "the dialog did not grow");
        // Inside the area; a dialog at the limit whose frame is wider than the screen keeps
        // its title bar and left edge on it.
        const auto dentro = [&] {
            const QRect m = d->frameGeometry();
            // QRect::right() is left + width - 1, the last pixel inside, so both ends are compared
            // with "or equal".
            const bool x = m.width() <= area.width() ? m.left() >= area.left() && m.right() <= area.right()
                                                     : m.left() == area.left();
            const bool y = m.height() <= area.height() ? m.top() >= area.top() && m.bottom() <= area.bottom()
                                                       : m.top() == area.top();
            return x && y;
        };
        // Polled, because the growth and the move may arrive through the event loop after the
        // window is exposed. A failure prints the frame as x,y width x height.
        QTRY_VERIFY2(dentro(), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                              .arg(d->frameGeometry().x())
                                              .arg(d->frameGeometry().y())
                                              .arg(d->frameGeometry().width())
                                              .arg(d->frameGeometry().height())));
    }

    void la_etiqueta_se_encoge_con_puntos_suspensivos() {
        const QString nombre = QStringLiteral("Pastelería La Esperanza de San Juan de los Lagos, sucursal Centro");
        QWidget barra;
        auto* l = new QHBoxLayout(&barra);
        auto* etiqueta = new EtiquetaQueSeEncoge(nombre);
        QCOMPARE(etiqueta->text(), nombre);  // not shown yet: the whole text
        l->addWidget(etiqueta);
        // The small minimum lets a layout squeeze the label; the full width is asked for only
        // through sizeHint.
        QCOMPARE(etiqueta->minimumSizeHint().width(), 24);
        QCOMPARE(etiqueta->sizeHint().width(), etiqueta->fontMetrics().horizontalAdvance(nombre) + 6);
        // Far narrower than the name, so the label has to shorten it.
        barra.setFixedWidth(160);
        barra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&barra));
        QTRY_VERIFY(etiqueta->text().endsWith(QChar(0x2026)));
        // With the ellipsis chopped off, the rest must be a prefix of the name: text is lost only
        // at the end.
        QVERIFY(nombre.startsWith(etiqueta->text().chopped(1)));
        QCOMPARE(etiqueta->toolTip(), nombre);
        QCOMPARE(etiqueta->texto_completo(), nombre);

        // A text that fits is shown whole, and the tooltip must follow it and not keep the earlier
        // name.
        etiqueta->setText(QStringLiteral("Ana"));
        QCOMPARE(etiqueta->text(), QStringLiteral("Ana"));
        QCOMPARE(etiqueta->toolTip(), QStringLiteral("Ana"));
    }

    void el_marco_con_barras() {
        auto* interior = new QWidget;
        // The scroll area takes ownership of interior, so deleting marco deletes both.
        std::unique_ptr<QScrollArea> marco(pantalla::area_con_barras(interior, false));
        QCOMPARE(marco->widget(), interior);
        QVERIFY(marco->widgetResizable());
        QCOMPARE(marco->frameShape(), QFrame::NoFrame);
        QCOMPARE(marco->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(marco->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
};

// A known screen: the counter's 1366 x 768, with frames around windows so that the
// fitting has to count them.
int main(int argc, char** argv) {
    // Declared before the application so that the folder and the screen file in it outlive it.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("pantalla.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(R"({"windowFrameMargins": true,
                "screens": [{"name": "caja", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96}]})");
    // Closing flushes the text to disk; the platform plugin reads this file when QApplication is
    // built.
    f.close();
    // Qt chooses its platform plugin inside the QApplication constructor, so the variable must be
    // set before it. That is why there is a main here and not QTEST_MAIN.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestPantalla t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_pantalla_qt.moc"
