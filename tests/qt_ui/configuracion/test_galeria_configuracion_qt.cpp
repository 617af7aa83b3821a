// The configuration's dialogs drawn offscreen in the light and dark sheets, at their
// own size: the colours of the band and the buttons must reach the pixels. With
// DORVENA_GALERIA set to a folder, each picture is also saved there as PNG for a
// person to look at.
#include "qt_ui/configuracion/configuracion_qt.h"
#include "qt_ui/configuracion/integraciones_qt.h"
#include "apoyo.h"
#include "galeria.h"
#include "base/rutas.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "servicios/seguridad_secretos.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Shows the widget and lets Qt run its pending events once before the picture is taken, so layout
// and style have been applied by the time colours are read. The returned image is the one color_en
// samples.
QImage foto(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(0);
    return galeria::foto(w, nombre);
}

// The colour at the middle of a child widget, as drawn in the window's picture.
QColor color_en(const QImage& img, QWidget* ventana, QWidget* hijo) {
    // The point lies 6 pixels in from the child's left edge and halfway down, which keeps it on
    // the fill and off a centred caption. A button 36 high placed at (100, 400) in the window
    // gives (106, 418).
    const QPoint centro = hijo->mapTo(ventana, QPoint(6, hijo->height() / 2));
    // The picture is stored in device pixels while mapTo answers in logical ones. At a ratio of 2,
    // (106, 418) must be read at (212, 836).
    return img.pixelColor(centro * img.devicePixelRatio());
}

// The caption must match exactly, accents and ellipsis included; with no match the result is null.
// Callers use the pointer straight away, so a caption changed in a dialog has to be changed here
// too.
QPushButton* boton(QWidget& w, const QString& texto) {
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == texto) return b;
    return nullptr;
}

using galeria::tema;

}  // namespace

// Tests with an "oscuro" column run once per row that galeria::temas() adds. Most follow one path:
// store data, build a parent carrying the sheet, open the dialog under it, photograph it and
// sample pixels.
class TestGaleriaConfiguracion : public PruebaConBase {
    Q_OBJECT

protected:
    void preparar() override { secretos_en_la_carpeta(QStringLiteral("clave_secretos")); }

private slots:
    void correo_data() { galeria::temas(); }
    void correo() {
        QFETCH(bool, oscuro);
        QWidget padre;
        // The sheet goes on the parent because Qt passes a widget's style sheet down to its
        // children, dialogs included.
        padre.setStyleSheet(es::hoja(oscuro));
        integraciones::DialogoCorreo d(&padre, *db);
        const QImage img = foto(&d, QStringLiteral("correo_") + (oscuro ? QStringLiteral("oscuro") : QStringLiteral("claro")));
        QVERIFY(d.width() >= 760);
        // Colours are compared exactly, with no tolerance, so the sampled point has to fall on a
        // flat fill and not on a border, a gradient or text.
        QCOMPARE(color_en(img, &d, d.boton_guardar), QColor(es::EXITO));
        QCOMPARE(color_en(img, &d, d.boton_google), QColor(QStringLiteral("#f59e0b")));
        QCOMPARE(color_en(img, &d, d.boton_cancelar), QColor(es::FONDO_ALT));
        // Nothing of the dialog is cut: its size holds what it asks for.
        QVERIFY(d.height() >= d.minimumSizeHint().height());
    }

    void informacion_data() { galeria::temas(); }
    void informacion() {
        QFETCH(bool, oscuro);
        // Both values are stored before the dialog is built, so it can open with them already in
        // place.
        db->set_config(clave_config::NOMBRE_FARMACIA, QStringLiteral("Pastelería Dulce Día"));
        db->set_config(clave_config::REGIMEN_FISCAL_FARMACIA, QStringLiteral("625"));
        QWidget padre;
        padre.setStyleSheet(es::hoja(oscuro));
        configuracion::DialogoInfoNegocio d(&padre, *db);
        const QImage img = foto(&d, QStringLiteral("info_") + tema(oscuro));
        QVERIFY(d.width() >= 760);
        QCOMPARE(color_en(img, &d, boton(d, QStringLiteral("Guardar"))), QColor(es::EXITO));
        QVERIFY(boton(d, QStringLiteral("Guardar"))->height() >= 36);
        // The longest regime does not widen the dialog past its columns.
        QVERIFY(d.regimen->width() <= d.campo(clave_config::NOMBRE_FARMACIA)->width());
    }

    void permisos_data() { galeria::temas(); }
    void permisos() {
        QFETCH(bool, oscuro);
        // With this employee stored the dialog offers Guardar; permisos_sin_cajeros covers the
        // empty case, where the button is Cerrar.
        db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave3"), QStringLiteral("Beto Ruiz"), false);
        QWidget padre;
        padre.setStyleSheet(es::hoja(oscuro));
        configuracion::DialogoPermisosCajero d(&padre, *db, [] { return QStringLiteral("ana"); });
        const QImage img = foto(&d, QStringLiteral("permisos_") + tema(oscuro));
        QVERIFY(d.width() >= 620);
        QCOMPARE(color_en(img, &d, boton(d, QStringLiteral("Guardar"))), QColor(es::EXITO));
        // Every label of the two columns shows whole.
        for (QCheckBox* c : d.casillas) QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(c->text()));
    }

    void permisos_sin_cajeros() {
        // There is no parent here, so no sheet is handed down by the test and the picture is taken
        // only once, without themes.
        configuracion::DialogoPermisosCajero d(nullptr, *db, [] { return QString(); });
        const QImage img = foto(&d, QStringLiteral("permisos_sin_cajeros"));
        QCOMPARE(color_en(img, &d, boton(d, QStringLiteral("Cerrar"))), QColor(es::FONDO_ALT));
    }

    void color_data() { galeria::temas(); }
    void color() {
        QFETCH(bool, oscuro);
        db->set_config(clave_config::COLOR_SISTEMA, QStringLiteral("#6a1b9a"));
        QWidget padre;
        padre.setStyleSheet(es::hoja(oscuro));
        configuracion::DialogoColorSistema d(&padre, *db);
        const QImage img = foto(&d, QStringLiteral("color_") + tema(oscuro));
        // The swatch must show the very colour stored above, which proves the value travels from
        // the configuration to the screen.
        QCOMPARE(color_en(img, &d, d.muestra), QColor(QStringLiteral("#6a1b9a")));
        QCOMPARE(color_en(img, &d, boton(d, QStringLiteral("Elegir color…"))), QColor(es::PRIMARIO));
    }

    void barra_de_menus_data() { galeria::temas(); }
    void barra_de_menus() {
        QFETCH(bool, oscuro);
        QTemporaryDir carpeta;
        // The base folder is a setting of the whole process, so it is put back to empty at the end
        // of the test.
        rutas::fijar_base_dir(carpeta.path());
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López"), true);
        const Empleado admin = db->listar_empleados().front();
        {
            // The inner block destroys the window before the base folder is reset and the
            // temporary folder is removed.
            app_qt::VentanaPrincipal w(*db, admin, oscuro);
            w.resize(1366, 768);
            const QImage img = foto(&w, QStringLiteral("ventana_") + tema(oscuro));
            QMenuBar* barra = w.findChild<QMenuBar*>();
            QVERIFY(barra->isVisible());
            // The bar sits above the top bar, across the window.
            QCOMPARE(barra->mapTo(&w, QPoint(0, 0)), QPoint(0, 0));
            QCOMPARE(barra->width(), w.width());
            QMenu* config = barra->actions().first()->menu();
            // popup() returns at once, unlike exec(), so the test can go on and photograph the
            // open menu.
            config->popup(barra->mapToGlobal(QPoint(0, barra->height())));
            // Marks the first entry as active so the picture includes the highlighted state.
            config->setActiveAction(config->actions().first());
            foto(config, QStringLiteral("menu_configuracion_") + tema(oscuro));
            foto(barra, QStringLiteral("barra_") + tema(oscuro));
            for (QAction* a : config->actions()) {
                // Plain entries and separators have no submenu to draw.
                if (!a->menu()) continue;
                a->menu()->popup(QPoint(300, 40));
                // The entry's text becomes part of the file name: "Uno Dos" gives a name starting
                // with "menu_uno_dos_".
                foto(a->menu(), QStringLiteral("menu_") + a->text().toLower().replace(u' ', u'_') + u'_' + tema(oscuro));
                a->menu()->hide();
            }
            config->hide();
            Q_UNUSED(img);
        }
        rutas::fijar_base_dir(QString());
    }
};

QTEST_MAIN(TestGaleriaConfiguracion)
#include "test_galeria_configuracion_qt.moc"
