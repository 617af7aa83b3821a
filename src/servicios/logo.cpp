/*
 * Stores a chosen image as the business logo and finds it again later. Storing works out the
 * target name first, then writes the new file whole, and only after that deletes logos with other
 * extensions, so a failed copy leaves the earlier logo in place. It returns the new name but does
 * not write the setting, which the lookup reads before it tries the known names in the folder.
 */
#include "servicios/logo.h"

#include "almacen/database.h"
#include "base/claves_config.h"
#include "base/rutas.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <stdexcept>

namespace logo {

const QStringList EXTENSIONES_LOGO = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                      QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".webp")};

namespace {

QString carpeta_o_base(const QString& carpeta) { return carpeta.isEmpty() ? rutas::BASE_DIR() : carpeta; }

QString extension_de(const QString& ruta) {
    const QString sufijo = QFileInfo(ruta).suffix();
    // Only the last suffix counts: "foto.final.PNG" gives ".png". Without a suffix the result is
    // empty, and the logo is then stored as plain "logo".
    return sufijo.isEmpty() ? QString() : QLatin1Char('.') + sufijo.toLower();
}

[[noreturn]] void fallar(const QString& texto) { throw std::runtime_error(texto.toStdString()); }

void escribir_completo(const QString& destino, const QByteArray& datos) {
    // The old file stays in place until the new one is whole.
    QSaveFile archivo(destino);
    if (!archivo.open(QIODevice::WriteOnly)) fallar(archivo.errorString());
    if (archivo.write(datos) != datos.size()) fallar(archivo.errorString());
    // The new content takes the real name only here; a throw before this point makes QSaveFile
    // discard its temporary file.
    if (!archivo.commit()) fallar(archivo.errorString());
}

}  // namespace

QString nombre_del_logo(const QString& ruta_origen) {
    const QString ext = extension_de(ruta_origen);
    return QStringLiteral("logo") + (ext == QLatin1String(".ico") ? QStringLiteral(".png") : ext);
}

QString guardar_logo(const QString& ruta_origen, const QString& carpeta) {
    const QDir dir(carpeta_o_base(carpeta));
    const QString nombre = nombre_del_logo(ruta_origen);
    const QString destino = dir.filePath(nombre);

    if (extension_de(ruta_origen) == QLatin1String(".ico")) {
        // logo.ico is the window icon: an icon chosen as the logo is kept as a PNG instead.
        const QImage imagen(ruta_origen);
        if (imagen.isNull()) fallar(QStringLiteral("No se pudo leer el archivo %1.").arg(ruta_origen));
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!imagen.save(&buffer, "PNG")) fallar(QStringLiteral("No se pudo convertir el icono a PNG."));
        }
        escribir_completo(destino, png);
    } else {
        const QFileInfo origen(ruta_origen), final_(destino);
        // exists() has to come first: canonicalFilePath() is empty for a missing file, so two
        // missing files would compare equal and the copy would be skipped without an error.
        const bool mismo = final_.exists() && origen.canonicalFilePath() == final_.canonicalFilePath();
        if (!mismo) {
            QFile archivo(ruta_origen);
            if (!archivo.open(QIODevice::ReadOnly)) fallar(archivo.errorString());
            const QByteArray datos = archivo.readAll();
            // readAll() reports no failure of its own; without this check a partly read image
            // would replace the logo.
            if (archivo.error() != QFileDevice::NoError) fallar(archivo.errorString());
            escribir_completo(destino, datos);
        }
    }

    // Taken from the stored file, not the chosen one: for "tienda.ico" this is ".png", so the loop
    // spares the logo.png just written.
    const QString elegida = extension_de(destino);
    for (const QString& ext : EXTENSIONES_LOGO)
        if (ext != elegida) QFile::remove(dir.filePath(QStringLiteral("logo") + ext));  // a failure is ignored
    return nombre;
}

std::optional<QString> ruta_del_logo(Database& db, const QString& carpeta) {
    const QDir dir(carpeta_o_base(carpeta));
    QString guardado;
    // A setting that cannot be read counts as empty, and the search in the folder still runs.
    try {
        guardado = db.get_config(clave_config::LOGO_PATH).trimmed();
    } catch (...) {
    }
    if (!guardado.isEmpty()) {
        const QString ruta = dir.filePath(guardado);  // an absolute stored path stays as it is
        if (QFileInfo(ruta).isFile()) return ruta;
    }
    // An older database with an empty setting keeps the logo file beside the program.
    for (const QString& ext : EXTENSIONES_LOGO) {
        const QString ruta = dir.filePath(QStringLiteral("logo") + ext);
        if (QFileInfo(ruta).isFile()) return ruta;
    }
    return std::nullopt;
}

}  // namespace logo
