/*
 * Draws an emoji as text on a pixmap and gives the result to a window as its icon. Both functions
 * share one static cache without a lock and paint on a QPixmap, so they belong on the interface
 * thread.
 */
#include "qt_ui/kit/iconos_qt.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace iconos {

QIcon icono_para_emoji(const QString& emoji) {
    static QHash<QString, QIcon> cache;
    if (auto it = cache.constFind(emoji); it != cache.constEnd()) return *it;
    QIcon icono;
    try {
        QPixmap lienzo(_TAMANO, _TAMANO);
        lienzo.fill(Qt::transparent);
        {
            // The inner block ends the painter before the icon takes the canvas.
            QPainter p(&lienzo);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            QFont fuente;
            // The Windows emoji font first; elsewhere the system's colour emoji font.
            fuente.setFamilies({QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji")});
            // Truncated to whole pixels: 128 * 0.78 = 99.84 gives 99.
            fuente.setPixelSize(int(_TAMANO * 0.78));
            p.setFont(fuente);
            p.drawText(QRect(0, 0, _TAMANO, _TAMANO), Qt::AlignCenter, emoji);
        }
        icono = QIcon(lienzo);
    } catch (...) {
        icono = QIcon();
    }
    // The empty icon of a failed drawing is kept too, so that emoji is not tried again.
    cache.insert(emoji, icono);
    return icono;
}

void poner_icono_ventana(QWidget* ventana, const QString& emoji) {
    if (!ventana) return;
    try {
        const QIcon icono = icono_para_emoji(emoji);
        if (!icono.isNull()) ventana->setWindowIcon(icono);
    } catch (...) {
    }
}

}  // namespace iconos
