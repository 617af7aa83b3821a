// Styles and colours: the colour arithmetic, the live constants, the saved
// appearance and the sheets built from them.
#include "qt_ui/kit/apariencia_qt.h"
#include "apoyo.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

// Checks how a chosen colour and the saved appearance reach the style sheets. The values in es are
// shared by the whole program: aplicar_color and aplicar_apariencia set them directly,
// cargar_apariencia sets them from the configuration, and hoja reads them while it builds its
// text. A sheet is therefore a snapshot, and colours have to be applied before it is asked for.
// Since those values outlive a test, init resets them first.
class TestEstilos : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test and also before each row of a table, so no row sees the
    // colours of the one before.
    void init() {
        es::aplicar_color(QString());
        es::aplicar_apariencia();
    }

    void aplicar_color_data() {
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("primario");
        QTest::addColumn<QString>("oscuro");
        // Blanks are trimmed but the case is kept. The dark tone fits three quarters of each
        // channel, rounded down: 255 gives 191, which is bf.
        QTest::newRow("blancos alrededor, mayusculas") << " #FF0000 " << "#FF0000" << "#bf0000";
        // Naming the factory blue is not the same as leaving the colour empty. Here the dark tone
        // is worked out (21, 101 and 192 become 15, 75 and 144, that is #0f4b90), while an empty
        // colour gets the fixed #0d47a1.
        QTest::newRow("azul de fabrica explicito") << "#1565c0" << "#1565c0" << "#0f4b90";
        // A short form or a colour name is accepted as the primary as it stands, but no dark tone
        // is worked out from it and the factory one is used.
        QTest::newRow("tres digitos") << "#abc" << "#abc" << "#0d47a1";
        QTest::newRow("nombre de color") << "red" << "red" << "#0d47a1";
        QTest::newRow("vacio") << "" << "#1565c0" << "#0d47a1";
        QTest::newRow("solo blancos") << "   " << "#1565c0" << "#0d47a1";
    }
    void aplicar_color() {
        QFETCH(QString, color);
        QFETCH(QString, primario);
        QFETCH(QString, oscuro);
        // Starts from a colour that no row expects, so a call that changed nothing would be
        // noticed.
        es::aplicar_color(QStringLiteral("#123456"));
        QCOMPARE(es::aplicar_color(color), primario);
        QCOMPARE(es::PRIMARIO, primario);
        QCOMPARE(es::PRIMARIO_OSCURO, oscuro);
    }

    void color_de_seccion() {
        // In the dark theme each channel moves 55 percent of the way to 255, rounded down: 141 +
        // 0.55 * 114 = 203.7 gives 203, which is cb. In the light theme the colour is returned
        // unchanged.
        QCOMPARE(es::color_de_seccion(QStringLiteral("#8d6e63"), true), QStringLiteral("#cbbdb8"));
        QCOMPARE(es::color_de_seccion(QStringLiteral("#8d6e63"), false), QStringLiteral("#8d6e63"));
        // Digits that are not hexadecimal give white and no error.
        QCOMPARE(es::_aclarar(QStringLiteral("#zz0000")), QStringLiteral("#ffffff"));
        QCOMPARE(es::color_del_rail(true), es::O_PANEL);
        QCOMPARE(es::color_del_rail(false), es::FONDO_ALT);
    }

    void preferencias_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<bool>("si");
        QTest::newRow("uno") << "1" << true;
        QTest::newRow("cero") << "0" << false;
        // Only the exact text "1" means yes; words and a "1" with a blank before it read as no.
        QTest::newRow("true en palabras") << "true" << false;
        QTest::newRow("yes en palabras") << "yes" << false;
        QTest::newRow("uno con blancos") << " 1" << false;
        QTest::newRow("vacio") << "" << false;
    }
    void preferencias() {
        QFETCH(QString, guardado);
        QFETCH(bool, si);
        BaseTemporal base;
        auto db = base.abrir();
        QVERIFY(!es::tema_oscuro_guardado(*db));  // missing key
        db->set_config(QStringLiteral("tema_oscuro"), guardado);
        QCOMPARE(es::tema_oscuro_guardado(*db), si);
    }

    void preferencias_se_guardan_como_uno_y_cero() {
        BaseTemporal base;
        auto db = base.abrir();
        es::guardar_menu_plegado(*db, true);
        QCOMPARE(db->get_config(QStringLiteral("menu_plegado")), QStringLiteral("1"));
        QVERIFY(es::menu_plegado_guardado(*db));
        es::guardar_menu_plegado(*db, false);
        QCOMPARE(db->get_config(QStringLiteral("menu_plegado")), QStringLiteral("0"));
    }

    void cargar_apariencia_con_encabezado_del_color_del_sistema() {
        BaseTemporal base;
        auto db = base.abrir();
        db->set_config(QStringLiteral("color_sistema"), QStringLiteral("#e91e63"));
        // "azul" stands for the system colour of the moment and not for a fixed blue, so the
        // headers come out #e91e63. The load has to apply the system colour before it resolves
        // this choice.
        db->set_config(QStringLiteral("color_encabezado_tabla"), QStringLiteral("azul"));
        // An unknown key falls back to the factory stripe, #f2f4f8, without upsetting the other
        // settings.
        db->set_config(QStringLiteral("estilo_zebra_tabla"), QStringLiteral("no-existe"));
        db->set_config(QStringLiteral("fuente_sistema"), QStringLiteral("georgia"));
        apariencia::cargar_apariencia(*db);
        QCOMPARE(es::PRIMARIO, QStringLiteral("#e91e63"));
        QCOMPARE(es::ENCABEZADO_TABLA, QStringLiteral("#e91e63"));
        QCOMPARE(es::TEXTO_ENCABEZADO_TABLA, QStringLiteral("white"));
        QCOMPARE(es::ZEBRA, QStringLiteral("#f2f4f8"));
        QCOMPARE(es::FAMILIA, QStringLiteral("Georgia"));
        QVERIFY(es::hoja().contains(QStringLiteral("QHeaderView::section { background: #e91e63; color: white;")));

        // A later change of the system colour reaches the headers at the next load.
        db->set_config(QStringLiteral("color_sistema"), QStringLiteral("#00897b"));
        apariencia::cargar_apariencia(*db);
        QCOMPARE(es::ENCABEZADO_TABLA, QStringLiteral("#00897b"));
    }

    void apariencia_que_no_se_puede_leer_vuelve_a_fabrica() {
        BaseTemporal base;
        auto db = base.abrir();
        // Sets values away from the factory ones first; otherwise the checks below would pass even
        // if the load did nothing.
        es::aplicar_color(QStringLiteral("#e91e63"));
        es::aplicar_apariencia(QStringLiteral("#111111"), QStringLiteral("#222"), QStringLiteral("#333333"),
                               QStringLiteral("Georgia"));
        // Without its table, reading the configuration fails, which forces the fallback path.
        db->conn->ejecutar_directo(QStringLiteral("DROP TABLE config"));
        apariencia::cargar_apariencia(*db);  // never throws
        QCOMPARE(es::PRIMARIO, es::PRIMARIO_DE_FABRICA);
        QCOMPARE(es::PRIMARIO_OSCURO, es::PRIMARIO_OSCURO_DE_FABRICA);
        QCOMPARE(es::ENCABEZADO_TABLA, es::ENCABEZADO_TABLA_DE_FABRICA);
        // The "#222" applied above is a different text from the factory "#222222", so a leftover
        // value would be caught here.
        QCOMPARE(es::TEXTO_ENCABEZADO_TABLA, QStringLiteral("#222222"));
        QCOMPARE(es::ZEBRA, es::ZEBRA_DE_FABRICA);
        QCOMPARE(es::FAMILIA, es::FAMILIA_DE_FABRICA);
        QCOMPARE(es::color_de_la_caja(*db), es::COLOR_VENTAS);
        QVERIFY(!es::tema_oscuro_guardado(*db));
        es::guardar_tema_oscuro(*db, true);  // ignored without a message
    }

    void hoja_oscura_ignora_encabezado_y_zebra_pero_no_letra_ni_color() {
        es::aplicar_color(QStringLiteral("#e91e63"));
        es::aplicar_apariencia(QStringLiteral("#123456"), QStringLiteral("#654321"), QStringLiteral("#abcdef"),
                               QStringLiteral("Georgia"));
        // Both sheets are built from the same state. The dark one has its own table colours, so
        // the three chosen ones must be absent, while the font and the system colour apply to
        // both.
        const QString oscura = es::hoja(true);
        QVERIFY(!oscura.contains(QStringLiteral("#123456")));
        QVERIFY(!oscura.contains(QStringLiteral("#654321")));
        QVERIFY(!oscura.contains(QStringLiteral("#abcdef")));
        QVERIFY(oscura.contains(QStringLiteral("font-family: \"Georgia\"")));
        QVERIFY(oscura.contains(QStringLiteral("QLabel#encabezado { background: #e91e63;")));
        QVERIFY(oscura.contains(QStringLiteral("QHeaderView::section { background: #2f3236; color: #e3e3e3;")));
        const QString clara = es::hoja(false);
        QVERIFY(clara.contains(QStringLiteral("QHeaderView::section { background: #123456; color: #654321;")));
        QVERIFY(clara.contains(QStringLiteral("alternate-background-color: #abcdef")));
    }

    void hoja_de_segun_el_padre() {
        QCOMPARE(es::hoja_de(nullptr), es::hoja());
        QWidget sin_hoja;
        // A parent with no sheet of its own counts like no parent at all: both get the light
        // sheet.
        QCOMPARE(es::hoja_de(&sin_hoja), es::hoja());
        QWidget oscuro;
        oscuro.setStyleSheet(es::hoja(true));
        QCOMPARE(es::hoja_de(&oscuro), es::hoja(true));
    }

    void estilo_boton_borde_y_hover() {
        const QString sin_borde = es::estilo_boton(QStringLiteral("#eeeeee"), QStringLiteral("#333333"));
        QVERIFY(sin_borde.contains(QStringLiteral("background: #eeeeee; color: #333333; border: none;")));
        // With no hover colour given, the hover rule repeats the normal background, so the button
        // does not change under the mouse.
        QVERIFY(sin_borde.contains(QStringLiteral("QPushButton:hover { background: #eeeeee; }")));
        const QString con_borde = es::estilo_boton(QStringLiteral("#ffffff"), QStringLiteral("#333333"),
                                                   QStringLiteral("#e3f2fd"), es::BORDE_BOTON);
        QVERIFY(con_borde.contains(QStringLiteral("border: 1px solid #b9bfc7;")));
        QVERIFY(con_borde.contains(QStringLiteral("QPushButton:hover { background: #e3f2fd; }")));
        QVERIFY(con_borde.contains(QStringLiteral("QPushButton:disabled { background: #eeeeee; color: #888888; }")));
    }

    void elecciones_desconocidas_dan_las_de_fabrica() {
        using P = std::pair<QString, QString>;
        QCOMPARE(apariencia::color_encabezado(QStringLiteral("no-existe")), P(QStringLiteral("#e3e7ef"), QStringLiteral("#222222")));
        QCOMPARE(apariencia::color_zebra(QStringLiteral("no-existe")), QStringLiteral("#f2f4f8"));
        QCOMPARE(apariencia::familia_de(QStringLiteral("no-existe")), QStringLiteral("Segoe UI"));
        QCOMPARE(apariencia::color_zebra(QStringLiteral("plano")), QStringLiteral("#ffffff"));
        es::aplicar_color(QStringLiteral("#6a4c93"));
        // The same key gives the colour applied just before, which shows that it is resolved at
        // each call and not stored.
        QCOMPARE(apariencia::color_encabezado(QStringLiteral("azul")).first, QStringLiteral("#6a4c93"));
    }

    void el_encabezado_se_pinta_con_el_color_del_momento() {
        es::aplicar_color(QStringLiteral("#2e7d32"));
        QWidget w;
        w.setStyleSheet(es::hoja());
        auto* l = new QLabel(QStringLiteral("🎨  Apariencia"), &w);
        // The sheet's header rule is written for QLabel#encabezado, so without this object name
        // the label would not be painted.
        l->setObjectName(QStringLiteral("encabezado"));
        l->resize(300, 60);
        w.resize(300, 60);
        const QImage img = w.grab().toImage();
        // The label centres its text vertically, so at 3 pixels from the top of 60 the image shows
        // the background and not a letter.
        QCOMPARE(img.pixelColor(3, 3), QColor(QStringLiteral("#2e7d32")));
    }
};

QTEST_MAIN(TestEstilos)
#include "test_estilos_qt.moc"
