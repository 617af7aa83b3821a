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

QString ahora_texto() { return texto_de(ahora()); }
QString hoy_texto() { return texto_de(hoy()); }

void fijar(std::optional<QDateTime> momento) {
    std::lock_guard lock(g_mutex);
    g_fijo = std::move(momento);
}

QString texto_de(const QDateTime& momento) { return momento.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString texto_de(const QDate& dia) { return dia.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace reloj
