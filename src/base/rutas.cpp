/*
 * Works out the program's folder once and builds the fixed paths from it. BASE_DIR fills g_base on
 * first use and the path functions call it each time, so a folder set with fijar_base_dir applies
 * to later calls. g_mutex guards g_base against concurrent use.
 */
#include "base/rutas.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace rutas {
namespace {
std::mutex g_mutex;
QString g_base;

QString carpeta_del_ejecutable() {
#ifdef _WIN32
    wchar_t ruta[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, ruta, DWORD(std::size(ruta)));
    return QFileInfo(QString::fromWCharArray(ruta, int(n))).absolutePath();
#else
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // When the /proc link can't be resolved, the current directory stands in.
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
#endif
}
}  // namespace

QString BASE_DIR() {
    std::lock_guard lock(g_mutex);
    // Empty means not yet known, which is why fijar_base_dir with an empty text brings the
    // executable's folder back.
    if (g_base.isEmpty()) g_base = carpeta_del_ejecutable();
    return g_base;
}

void fijar_base_dir(const QString& carpeta) {
    std::lock_guard lock(g_mutex);
    g_base = carpeta;
}

QString DB_PATH() { return QDir(BASE_DIR()).filePath(QStringLiteral("dorvena.db")); }
QString TICKETS_DIR() { return QDir(BASE_DIR()).filePath(QStringLiteral("tickets")); }
QString REPORTES_DIR() { return QDir(BASE_DIR()).filePath(QStringLiteral("reportes")); }
QString RESPALDOS_DIR() { return QDir(BASE_DIR()).filePath(QStringLiteral("respaldos")); }
QString FACTURAS_DIR() { return QDir(BASE_DIR()).filePath(QStringLiteral("facturas")); }

}  // namespace rutas
