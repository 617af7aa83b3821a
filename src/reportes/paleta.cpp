/*
 * Turns hex colour texts into channel numbers and back, and lightens a colour by parsing it,
 * blending each channel towards 255 and formatting the result.
 */
#include "reportes/paleta.h"

#include "base/errores.h"

#include <algorithm>
#include <cmath>

namespace paleta {

std::array<int, 3> _hex_a_rgb(const QString& color_hex) {
    QString h = color_hex.trimmed();
    if (h.startsWith(QLatin1Char('#'))) h.remove(0, 1);
    bool ok = h.size() == 6;
    std::array<int, 3> rgb{};
    // A bad pair clears ok and ends the loop, so a later good pair cannot hide it.
    for (int i = 0; ok && i < 3; ++i) rgb[size_t(i)] = h.mid(2 * i, 2).toInt(&ok, 16);
    if (!ok) throw ErrorValidacion(QStringLiteral("El color «%1» no es válido.").arg(color_hex));
    return rgb;
}

QString _rgb_a_hex(const std::array<double, 3>& rgb) {
    QString s = QStringLiteral("#");
    for (double c : rgb) {
        // nearbyint under the default rounding mode rounds halves to even.
        const int v = std::clamp(int(std::nearbyint(c)), 0, 255);
        s += QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
    }
    return s;
}

QString _aclarar_color(const QString& color_hex, double factor) {
    const auto rgb = _hex_a_rgb(color_hex);
    std::array<double, 3> r{};
    // Channel 21 with factor 0.5 gives 21 + 234 × 0.5 = 138.
    for (size_t i = 0; i < 3; ++i) r[i] = rgb[i] + (255 - rgb[i]) * factor;
    return _rgb_a_hex(r);
}

}  // namespace paleta
