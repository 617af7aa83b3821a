#pragma once
// The two fixed colours of every report and the rule that lightens a colour.
// Reports keep these whatever system colour the screens use.
#include <QString>
#include <array>

namespace paleta {

inline const QString COLOR_PRIMARIO = QStringLiteral("#1565c0");
inline const QString COLOR_PELIGRO = QStringLiteral("#c62828");

// "#rrggbb" (the "#" optional) → three channels 0..255. A malformed text raises ErrorValidacion.
std::array<int, 3> _hex_a_rgb(const QString& color_hex);
// Three channels → "#rrggbb" in lower case; each rounded (halves to even) and clamped to 0..255.
QString _rgb_a_hex(const std::array<double, 3>& rgb);
// The colour moved the fraction `factor` (0 to 1) of the way to white.
QString _aclarar_color(const QString& color_hex, double factor);

}  // namespace paleta
