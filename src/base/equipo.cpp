/*
 * Asks the operating system about the machine, with the platform branch fixed at compile time, and
 * turns a failed or impossible reading into an empty optional rather than a zero or an exception.
 */
#include "base/equipo.h"

#include <QStorageInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace equipo {

std::optional<int> build_de_windows() {
#ifdef _WIN32
    // GetVersionEx lies to programs without a manifest; RtlGetVersion tells the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    // The handle is borrowed: GetModuleHandleW adds no reference, so it must not be released with
    // FreeLibrary.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return std::nullopt;
    auto fn = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
    if (!fn) return std::nullopt;
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (fn(&info) != 0) return std::nullopt;
    return static_cast<int>(info.dwBuildNumber);
#else
    return std::nullopt;
#endif
}

std::optional<qint64> memoria_total_bytes() {
#ifdef _WIN32
    MEMORYSTATUSEX estado{};
    // The call fails unless the structure carries its own size.
    estado.dwLength = sizeof estado;
    if (!GlobalMemoryStatusEx(&estado)) return std::nullopt;
    return static_cast<qint64>(estado.ullTotalPhys);
#else
    const long paginas = sysconf(_SC_PHYS_PAGES);
    const long tam = sysconf(_SC_PAGE_SIZE);
    if (paginas <= 0 || tam <= 0) return std::nullopt;
    // Widened before multiplying: where long has 32 bits, 1048576 pages of 4096 bytes (4294967296)
    // would overflow.
    return static_cast<qint64>(paginas) * tam;
#endif
}

std::optional<qint64> espacio_libre_bytes(const QString& carpeta) {
    QStorageInfo disco(carpeta);
    if (!disco.isValid() || !disco.isReady()) return std::nullopt;
    const qint64 libre = disco.bytesAvailable();
    if (libre < 0) return std::nullopt;
    return libre;
}

}  // namespace equipo
