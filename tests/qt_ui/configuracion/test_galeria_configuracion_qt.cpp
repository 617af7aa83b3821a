// The configuration's dialogs drawn offscreen in the light and dark sheets, at their
// own size: the colours of the band and the buttons must reach the pixels. With
// DORVENA_GALERIA set to a folder, each picture is also saved there as PNG for a
// person to look at.
#include "qt_ui/configuracion/integraciones_qt.h"
#include "apoyo.h"
#include "qt_ui/kit/estilos_qt.h"
#include "servicios/seguridad_secretos.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

QImage foto(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(0);
    const QImage img = w->grab().toImage();
    const QString carpeta = qEnvironmentVariable("DORVENA_GALERIA");
    if (!carpeta.isEmpty()) img.save(carpeta + QLatin1Char('/') + nombre + QStringLiteral(".png"));
    return img;
}

// The colour at the middle of a child widget, as drawn in the window's picture.
QColor color_en(const QImage& img, QWidget* ventana, QWidget* hijo) {
    const QPoint centro = hijo->mapTo(ventana, QPoint(6, hijo->height() / 2));
    return img.pixelColor(centro * img.devicePixelRatio());
}

}  // namespace

class TestGaleriaConfiguracion : public PruebaConBase {
    Q_OBJECT

protected:
    void preparar() override { secretos::fijar_archivo_clave(base->ruta(QStringLiteral("clave_secretos"))); }
    void terminar() override { secretos::fijar_archivo_clave(QString()); }

private slots:
    void correo_data() {
        QTest::addColumn<bool>("oscuro");
        QTest::newRow("claro") << false;
        QTest::newRow("oscuro") << true;
    }
    void correo() {
        QFETCH(bool, oscuro);
        QWidget padre;
        padre.setStyleSheet(es::hoja(oscuro));
        integraciones::DialogoCorreo d(&padre, *db);
        const QImage img = foto(&d, QStringLiteral("correo_") + (oscuro ? QStringLiteral("oscuro") : QStringLiteral("claro")));
        QVERIFY(d.width() >= 760);
        QCOMPARE(color_en(img, &d, d.boton_guardar), QColor(es::EXITO));
        QCOMPARE(color_en(img, &d, d.boton_google), QColor(QStringLiteral("#f59e0b")));
        QCOMPARE(color_en(img, &d, d.boton_cancelar), QColor(es::FONDO_ALT));
        // Nothing of the dialog is cut: its size holds what it asks for.
        QVERIFY(d.height() >= d.minimumSizeHint().height());
    }
};

QTEST_MAIN(TestGaleriaConfiguracion)
#include "test_galeria_configuracion_qt.moc"
