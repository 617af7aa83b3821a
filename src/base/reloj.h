#pragma once
// The one source of "now" and "today". Tests fix it; production reads the system clock.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace reloj {

QDateTime ahora();
QDate hoy();
// "%Y-%m-%d %H:%M:%S" of now, the form every stored moment takes.
QString ahora_texto();
QString hoy_texto();

// Fixes the clock at a moment (tests); std::nullopt returns to the system clock.
void fijar(std::optional<QDateTime> momento);

// Stored forms of a moment and a day.
QString texto_de(const QDateTime& momento);
QString texto_de(const QDate& dia);

}  // namespace reloj
