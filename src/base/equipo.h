#pragma once
// What the machine is: the facts the compatibility page measures, through one small
// layer with a Linux side and a Windows side. Every answer may be "unknown".
#include <QString>
#include <optional>

namespace equipo {

// The Windows build number (22000 and above is Windows 11); none on another system.
std::optional<int> build_de_windows();
// Total physical memory in bytes; none when the system does not say.
std::optional<qint64> memoria_total_bytes();
// Free bytes of the disk that holds `carpeta`; none when it cannot be read.
std::optional<qint64> espacio_libre_bytes(const QString& carpeta);

}  // namespace equipo
