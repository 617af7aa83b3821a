#pragma once
// Pictures of screens for the tests that read pixels, and for a person to look at:
// with DORVENA_GALERIA set to a folder, every picture taken here is also saved there
// as <nombre>.png. Header-only: only the *_qt tests, which link the user interface,
// include it.
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace galeria {

// Saves the picture in the gallery folder, when there is one.
inline void guardar(const QImage& img, const QString& nombre) {
    const QString carpeta = qEnvironmentVariable("DORVENA_GALERIA");
    if (!carpeta.isEmpty()) img.save(carpeta + QLatin1Char('/') + nombre + QStringLiteral(".png"));
}

// The widget as it draws now.
inline QImage foto(QWidget* w, const QString& nombre) {
    const QImage img = w->grab().toImage();
    guardar(img, nombre);
    return img;
}

// A window as it opens: shown, its pending events run.
inline QImage foto_mostrada(QWidget* w, const QString& nombre) {
    w->show();
    QCoreApplication::processEvents();
    return foto(w, nombre);
}

// A page as the shop sees it: at 1366 x 768, shown.
inline QImage foto_de_pagina(QWidget* w, const QString& nombre) {
    w->resize(1366, 768);
    return foto_mostrada(w, nombre);
}

// Whether some pixel of the image has exactly this colour.
inline bool tiene_color(const QImage& img, const QString& color) {
    const QRgb buscado = QColor(color).rgb();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == buscado) return true;
    return false;
}

// The table of a test drawn in both sheets: its column "oscuro", rows "claro" and "oscuro".
inline void temas() {
    QTest::addColumn<bool>("oscuro");
    QTest::newRow("claro") << false;
    QTest::newRow("oscuro") << true;
}

// The sheet's name in a picture's name.
inline QString tema(bool oscuro) { return oscuro ? QStringLiteral("oscuro") : QStringLiteral("claro"); }

}  // namespace galeria
