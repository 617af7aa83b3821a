#pragma once
// Automatic copies of the database into the `respaldos` folder beside the
// program, their rotation, and the monthly reminder to carry them elsewhere.
// Raises on failure; the caller decides what to tell the user.
#include "base/claves_config.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

namespace respaldos {

inline constexpr int INTERVALO_RESPALDO_PERIODICO_MS = 1200000;  // 20 minutes
inline constexpr int MAXIMO_RESPALDOS = 20;
inline const QString PREFIJO = QStringLiteral("dorvena_respaldo_");
inline constexpr int DIAS_ENTRE_AVISOS_EXTERNOS = 30;
inline const QString& CLAVE_ULTIMO_AVISO = clave_config::ULTIMO_AVISO_RESPALDO_EXTERNO;

// "dorvena_respaldo_%Y%m%d_%H%M%S.db": alphabetical order is chronological order.
QString nombre_de_respaldo(const std::optional<QDateTime>& ahora = std::nullopt);
// Copies the database into the folder (created when missing) and rotates; returns the new copy's path.
QString crear_respaldo(Database& db, int maximo = MAXIMO_RESPALDOS);
// The automatic copies in the folder, oldest first.
QStringList respaldos_ordenados();
// Keeps the newest `maximo`; a file that cannot be deleted is passed over. 0 or less deletes nothing.
void limpiar_respaldos_antiguos(int maximo = MAXIMO_RESPALDOS);
// Whether the reminder is due; when it is, today is stored so it is not due again for 30 days.
bool toca_avisar_del_respaldo_externo(Database& db, const std::optional<QDateTime>& ahora = std::nullopt);

}  // namespace respaldos
