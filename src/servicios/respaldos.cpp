#include "servicios/respaldos.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "base/reloj.h"
#include "base/rutas.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace respaldos {

QString nombre_de_respaldo(const std::optional<QDateTime>& ahora) {
    return PREFIJO + ahora.value_or(reloj::ahora()).toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".db");
}

QString crear_respaldo(Database& db, int maximo) {
    const QString carpeta = rutas::RESPALDOS_DIR();
    if (!QDir().mkpath(carpeta))
        throw std::runtime_error(
            QStringLiteral("No se pudo crear la carpeta de respaldos: %1").arg(carpeta).toStdString());
    const QString ruta = QDir(carpeta).filePath(nombre_de_respaldo());
    db.respaldar_a(ruta);
    try {
        limpiar_respaldos_antiguos(maximo);
    } catch (...) {
        // The copy is made; an old copy that stays one more round harms nothing.
    }
    return ruta;
}

QStringList respaldos_ordenados() {
    const QDir carpeta(rutas::RESPALDOS_DIR());
    QStringList rutas;
    const QStringList nombres = carpeta.entryList({PREFIJO + QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    for (const QString& nombre : nombres)
        // The name filter is case-blind on some systems; the rotation relies on the exact prefix.
        if (nombre.startsWith(PREFIJO) && nombre.endsWith(QStringLiteral(".db"))) rutas << carpeta.filePath(nombre);
    rutas.sort();
    return rutas;
}

void limpiar_respaldos_antiguos(int maximo) {
    if (maximo <= 0) return;
    const QStringList todos = respaldos_ordenados();
    for (qsizetype i = 0; i + maximo < todos.size(); ++i) QFile::remove(todos[i]);
}

bool toca_avisar_del_respaldo_externo(Database& db, const std::optional<QDateTime>& ahora) {
    const QDateTime momento = ahora.value_or(reloj::ahora());
    const QString guardado = db.get_config(CLAVE_ULTIMO_AVISO).trimmed();
    if (!guardado.isEmpty()) {
        const QDate ultimo = QDate::fromString(guardado, QStringLiteral("yyyy-MM-dd"));
        // Complete days from that day's midnight to now: the calendar days between the two dates.
        if (ultimo.isValid() && ultimo.daysTo(momento.date()) < DIAS_ENTRE_AVISOS_EXTERNOS) return false;
    }
    db.set_config(CLAVE_ULTIMO_AVISO, reloj::texto_de(momento.date()));
    return true;
}

}  // namespace respaldos
