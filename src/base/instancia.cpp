/*
 * Keeps a second copy of the program off the same database by locking one byte of a file beside
 * it. adquirir drops any lock already held, derives the file name with ruta_del_candado, opens or
 * creates the file, and tries the lock without waiting. The open handle or descriptor stays in a
 * file-level variable, since closing it ends the lock; soltar does exactly that.
 */
#include "base/instancia.h"

#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace instancia {

QString ruta_del_candado(const QString& ruta_db) {
    // The extension is the last component's part from its last dot on.
    int barra = std::max(ruta_db.lastIndexOf(QLatin1Char('/')), ruta_db.lastIndexOf(QLatin1Char('\\')));
    const int punto = ruta_db.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last separator: "/a.b/tienda.db" gives "/a.b/tienda.lock", while
    // "/a.b/tienda" has its dot at 2 and its slash at 4, so ".lock" is appended.
    if (punto > barra) return ruta_db.left(punto) + QStringLiteral(".lock");
    return ruta_db + QStringLiteral(".lock");
}

#ifdef _WIN32

namespace {
HANDLE g_archivo = INVALID_HANDLE_VALUE;
}

bool adquirir(const QString& ruta_db) {
    soltar();
    const std::wstring ruta = ruta_del_candado(ruta_db).toStdWString();
    // Sharing read and write lets a second copy open the file too, so the conflict shows up at
    // LockFileEx and not here.
    HANDLE h = CreateFileW(ruta.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_ACCESS_DENIED;
    LARGE_INTEGER tam{};
    if (GetFileSizeEx(h, &tam) && tam.QuadPart == 0) {
        DWORD escritos = 0;
        WriteFile(h, "x", 1, &escritos, nullptr);
        FlushFileBuffers(h);
    }
    OVERLAPPED ov{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        return !(error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED);
    }
    g_archivo = h;
    return true;
}

void soltar() {
    if (g_archivo != INVALID_HANDLE_VALUE) {
        CloseHandle(g_archivo);
        g_archivo = INVALID_HANDLE_VALUE;
    }
}

#else

namespace {
int g_fd = -1;
}

bool adquirir(const QString& ruta_db) {
    soltar();
    const QByteArray ruta = QFileInfo(ruta_del_candado(ruta_db)).filePath().toLocal8Bit();
    const int fd = ::open(ruta.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return !(errno == EACCES || errno == EPERM);
    // One byte "x" so there is a byte to lock; content already there is kept.
    char c;
    if (::pread(fd, &c, 1, 0) == 0) {
        if (::pwrite(fd, "x", 1, 0) == 1) ::fsync(fd);
    }
    struct flock candado {};
    candado.l_type = F_WRLCK;
    candado.l_whence = SEEK_SET;
    candado.l_start = 0;
    candado.l_len = 1;
    if (::fcntl(fd, F_SETLK, &candado) != 0) {
        // close may overwrite errno, so the cause is saved first. EACCES and EAGAIN are both ways
        // fcntl reports a byte locked by another process.
        const int error = errno;
        ::close(fd);
        return !(error == EACCES || error == EAGAIN || error == EPERM);
    }
    g_fd = fd;
    return true;
}

void soltar() {
    if (g_fd >= 0) {
        ::close(g_fd);
        g_fd = -1;
    }
}

#endif

}  // namespace instancia
