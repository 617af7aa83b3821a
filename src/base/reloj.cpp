#include "base/reloj.h"

#include <atomic>
#include <mutex>

namespace reloj {
namespace {
std::mutex g_mutex;
std::optional<QDateTime> g_fijo;
}  // namespace

QDateTime ahora() {
    std::lock_guard lock(g_mutex);
    return g_fijo ? *g_fijo : QDateTime::currentDateTime();
}

QDate hoy() { return ahora().date(); }

QString ahora_texto() {
    // The text changes once a second; reading the local time costs the C library a look at
    // the zone file every time, and a phone tray writes hundreds of these in a few milliseconds.
    static QString texto_guardado;
    static qint64 segundo_guardado = -1;
    std::lock_guard lock(g_mutex);
    if (g_fijo) return texto_de(*g_fijo);
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 segundo = ms / 1000;
    if (segundo != segundo_guardado) {
        texto_guardado = texto_de(QDateTime::fromMSecsSinceEpoch(segundo * 1000));
        segundo_guardado = segundo;
    }
    return texto_guardado;
}
QString hoy_texto() { return texto_de(hoy()); }

void fijar(std::optional<QDateTime> momento) {
    std::lock_guard lock(g_mutex);
    g_fijo = std::move(momento);
}

QString texto_de(const QDateTime& momento) { return momento.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString texto_de(const QDate& dia) { return dia.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace reloj
