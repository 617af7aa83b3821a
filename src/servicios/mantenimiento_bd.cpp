/*
 * Does the file work behind a database import and the clean-up of folders. An import can list the
 * tables of a chosen file, copy it to a working file and then rename that over the target; the
 * copy is already flushed to the disk by then, so the rename only has to make the folder entry
 * durable. The clean-up lists a folder's files once and passes that same list on to be measured or
 * deleted. No state is kept between calls.
 */
#include "servicios/mantenimiento_bd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace mantenimiento_bd {
namespace {

[[noreturn]] void fallar(const QString& texto) { throw std::runtime_error(texto.toStdString()); }

// Goes through UTF-16 so that accented names do not depend on the system's code page on Windows.
std::filesystem::path ruta_fs(const QString& ruta) { return std::filesystem::path(ruta.toStdU16String()); }

// The data of a written file on the disk before it is renamed into place: a power cut
// right after the rename must not find an empty or half-written database.
void al_disco(const QString& ruta) {
#ifdef _WIN32
    // FlushFileBuffers needs a handle with write access; OPEN_EXISTING neither creates nor empties
    // the file.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(ruta.utf16()), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fallar(QStringLiteral("No se pudo abrir %1 para guardarlo.").arg(ruta));
    const BOOL ok = FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok) fallar(QStringLiteral("No se pudo guardar %1 en el disco.").arg(ruta));
#else
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY);
    if (fd < 0) fallar(QStringLiteral("No se pudo abrir %1 para guardarlo.").arg(ruta));
    // fsync accepts a read-only descriptor, and it flushes the file's data, including what was
    // written through another descriptor that is now closed.
    const int r = ::fsync(fd);
    ::close(fd);
    if (r != 0) fallar(QStringLiteral("No se pudo guardar %1 en el disco.").arg(ruta));
#endif
}

// The folder's entry of a renamed file, on the disk too (POSIX only; Windows does it itself).
void carpeta_al_disco(const QString& ruta) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(QFileInfo(ruta).absolutePath()).constData(), O_RDONLY);
    // Failures are passed over here: the rename has already happened, so raising would report a
    // replacement that did take place as failed.
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
#else
    (void)ruta;
#endif
}

}  // namespace

QStringList tablas_del_archivo(const QString& ruta) {
    if (!QFileInfo(ruta).isFile()) fallar(QStringLiteral("El archivo no existe: %1").arg(ruta));
    sqlite3* db = nullptr;
    // Read-only and without creating anything: the chosen file is never touched.
    int rc = sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Prefers the connection's detailed message; without a connection, or when it holds no error,
    // the general text for the code is used.
    auto texto = [&](int codigo) {
        return db && sqlite3_errcode(db) != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(db))
                                                      : QString::fromUtf8(sqlite3_errstr(codigo));
    };
    if (rc != SQLITE_OK) {
        const QString t = texto(rc);
        // SQLite usually hands back a connection even when opening fails, and it must be closed;
        // closing a null one does nothing.
        sqlite3_close_v2(db);
        fallar(t);
    }
    sqlite3_stmt* st = nullptr;
    // SQLite reads the file's content only when first needed, so a file that is not a database
    // normally opens well and fails here.
    rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    QStringList tablas;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            tablas << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // SQLITE_DONE is the normal end of the rows; any other code that ended the loop stays in
        // rc as the failure.
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    // The message belongs to the connection, so it is copied before the statement and the
    // connection are released.
    const QString t = rc == SQLITE_OK ? QString() : texto(rc);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) fallar(t);
    return tablas;
}

void copiar_archivo(const QString& origen, const QString& destino) {
    QFile entrada(origen);
    // The source is opened first, so an unreadable one fails before the destination is emptied.
    if (!entrada.open(QIODevice::ReadOnly)) fallar(entrada.errorString());
    QFile salida(destino);
    if (!salida.open(QIODevice::WriteOnly | QIODevice::Truncate)) fallar(salida.errorString());
    // Closes before removing, because Windows does not delete a file that is still open this way;
    // fallar then throws, so no caller continues after it.
    auto abandonar = [&](const QString& porque) {
        salida.close();
        QFile::remove(destino);
        fallar(porque);
    };
    constexpr qint64 BLOQUE = 1 << 20;
    while (!entrada.atEnd()) {
        const QByteArray trozo = entrada.read(BLOQUE);
        if (trozo.isEmpty() && entrada.error() != QFileDevice::NoError) abandonar(entrada.errorString());
        if (salida.write(trozo) != trozo.size()) abandonar(salida.errorString());
    }
    if (entrada.error() != QFileDevice::NoError) abandonar(entrada.errorString());
    // QFile buffers its writes, so a full disk may show only here; the size check below also needs
    // the data handed over.
    if (!salida.flush()) abandonar(salida.errorString());
    salida.close();
    if (QFileInfo(destino).size() != QFileInfo(origen).size())
        abandonar(QStringLiteral("La copia quedó incompleta."));
    try {
        al_disco(destino);
    } catch (const std::exception&) {
        // The output is already closed, so only the removal is left; the bare throw keeps
        // al_disco's own text.
        QFile::remove(destino);
        throw;
    }
}

void reemplazar_archivo(const QString& origen, const QString& destino) {
    std::error_code ec;
    // rename() replaces an existing destination in one step (MoveFileEx with REPLACE_EXISTING on Windows).
    std::filesystem::rename(ruta_fs(origen), ruta_fs(destino), ec);
    // On POSIX systems a rename works only within one file system, so a source on another one ends
    // here with the destination unchanged.
    if (ec) fallar(QString::fromLocal8Bit(ec.message().c_str()));
    carpeta_al_disco(destino);
}

QFileInfoList archivos_de(const QString& carpeta) {
    QDir dir(carpeta);
    // An empty path would make QDir mean the current folder, and the clean-up would then list
    // files that are not its own.
    if (carpeta.isEmpty() || !dir.exists()) return {};
    return dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

qint64 bytes_de(const QFileInfoList& archivos) {
    qint64 total = 0;
    for (const QFileInfo& f : archivos) total += f.size();
    return total;
}

int borrar_archivos(const QFileInfoList& archivos) {
    int borrados = 0;
    for (const QFileInfo& f : archivos)
        if (QFile::remove(f.absoluteFilePath())) ++borrados;
    return borrados;
}

std::optional<qint64> tamano_de(const QString& ruta) {
    const QFileInfo f(ruta);
    if (ruta.isEmpty() || !f.isFile()) return std::nullopt;
    return f.size();
}

QString megas(qint64 bytes) {
    char texto[64];
    // For example, 3407872 / 1048576 = 3.25 gives "3.25".
    std::snprintf(texto, sizeof texto, "%.2f", static_cast<double>(bytes) / 1048576.0);
    return QString::fromLatin1(texto);
}

}  // namespace mantenimiento_bd
