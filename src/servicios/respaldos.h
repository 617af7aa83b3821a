#pragma once
// Automatic copies of the database into the `respaldos` folder beside the
// program, their rotation, and the monthly reminder to carry them elsewhere.
// Raises on failure; the caller decides what to tell the user.
#include "base/claves_config.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class Database;
class QObject;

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

// The automatic backup away from the user-interface thread: a thread of its own opens a
// connection of its own on the same file and makes the copy there, so the window keeps
// answering however big the file is. The outcome comes back on the thread of `contexto`.
class RespaldoAparte {
public:
    RespaldoAparte() = default;
    ~RespaldoAparte() { esperar(); }
    RespaldoAparte(const RespaldoAparte&) = delete;
    RespaldoAparte& operator=(const RespaldoAparte&) = delete;

    // Starts a backup of the database file at `ruta_bd`; `al_terminar` gets the error's
    // text, empty when the copy was made. No when the previous one is still running.
    bool iniciar(const QString& ruta_bd, QObject* contexto, std::function<void(const QString&)> al_terminar);
    bool en_curso() const { return en_curso_; }
    // Blocks until the running backup (if any) has ended; its outcome is still delivered.
    void esperar();

private:
    std::thread hilo_;
    std::atomic<bool> en_curso_{false};
};

}  // namespace respaldos
