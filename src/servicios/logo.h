#pragma once
// The business logo: one file named `logo` beside the program (or where the setting
// `logo_path` says), looked up the same way everywhere. No widget is touched, so the
// phone server's thread calls it too.
#include <QString>
#include <QStringList>
#include <optional>

class Database;

namespace logo {

// Known extensions of the logo file, in the order they are searched.
extern const QStringList EXTENSIONES_LOGO;

// The file name a chosen file is stored under: "logo" plus its extension in lower case.
// An ".ico" is stored as "logo.png", so that it never replaces logo.ico, the window icon.
QString nombre_del_logo(const QString& ruta_origen);
// Stores the image as the logo in `carpeta` (default: the program's folder), deletes the
// logo files of the other known extensions and answers the new file name. The new file is
// complete before anything old is removed. Throws std::runtime_error when it cannot copy.
QString guardar_logo(const QString& ruta_origen, const QString& carpeta = QString());
// The logo's file: the stored setting when that file exists, else the first logo file
// beside the program; none when there is no logo.
std::optional<QString> ruta_del_logo(Database& db, const QString& carpeta = QString());

}  // namespace logo
