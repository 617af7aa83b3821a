#include "qt_ui/kit/idioma_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace idioma {

QLocale local() { return QLocale(QLocale::Spanish, QLocale::Mexico); }

bool poner_en_espanol(QCoreApplication* app) {
    QLocale::setDefault(local());
    if (!app) return false;
    // Where the system keeps Qt's translations (Debian: qt6-translations-l10n), then a
    // "translations" folder beside the program, as a Windows installation ships them.
    const QStringList carpetas = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString& carpeta : carpetas) {
        auto* traductor = new QTranslator(app);
        // "qtbase_es" for es_MX, falling back through the locale's names to plain Spanish.
        if (traductor->load(local(), QStringLiteral("qtbase"), QStringLiteral("_"), carpeta)) {
            QCoreApplication::installTranslator(traductor);
            return true;
        }
        delete traductor;
    }
    return false;
}

}  // namespace idioma
