#pragma once
// The file side of database maintenance: reading which tables a chosen file holds,
// the byte-for-byte copy and the atomic replace of an import, and the folders the
// clean-up empties. Every failure raises std::runtime_error with a readable text
// (the engine's or the operating system's), which the maintenance screens show.
#include <QFileInfoList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mantenimiento_bd {

// The names of the tables of the SQLite file at `ruta`, opened read-only; raises with the
// engine's text when the file is missing or is not a database.
QStringList tablas_del_archivo(const QString& ruta);

// Copies `origen` to `destino` byte for byte (overwriting it) and flushes it to the disk.
// On failure nothing is left at `destino`.
void copiar_archivo(const QString& origen, const QString& destino);

// Moves `origen` over `destino` in one step: either the old file or the new one, never a mix.
void reemplazar_archivo(const QString& origen, const QString& destino);

// The regular files directly inside `carpeta` (none for a missing folder).
QFileInfoList archivos_de(const QString& carpeta);
qint64 bytes_de(const QFileInfoList& archivos);
// Deletes each file; those that cannot be deleted are passed over. Answers how many went.
int borrar_archivos(const QFileInfoList& archivos);

// The size of a file in bytes, or nothing when it cannot be read.
std::optional<qint64> tamano_de(const QString& ruta);

// Megabytes of 1,048,576 bytes with two decimals ("3.25").
QString megas(qint64 bytes);

}  // namespace mantenimiento_bd
