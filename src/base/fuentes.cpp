/*
 * Finds a font file for a Windows TrueType name, registers it with Qt at most once per path, and
 * builds fonts from it. ruta_de turns the name into an existing path, through the Fonts folder on
 * Windows or the gemelos table elsewhere. cargar then registers that path and remembers the
 * resulting family, and both disponible and fuente_de go through these two steps. The cache is
 * shared between callers and guarded by candado.
 */
#include "base/fuentes.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace fuentes {
namespace {

#ifndef _WIN32
// Windows font file → files that stand for it here, best first. Liberation is
// metric-compatible with Courier New, Arial and Times New Roman; the others take
// the nearest design available in the installed packages.
QStringList gemelos(const QString& archivo) {
    static const QString lib = QStringLiteral("/usr/share/fonts/truetype/liberation2/");
    static const QString lib1 = QStringLiteral("/usr/share/fonts/truetype/liberation/");
    static const QString dj = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    auto liberation = [&](const char* nombre) {
        return QStringList{lib + QLatin1String(nombre), lib1 + QLatin1String(nombre)};
    };
    static const QHash<QString, QStringList> tabla = [&] {
        QHash<QString, QStringList> t;
        t.insert(QStringLiteral("cour.ttf"), liberation("LiberationMono-Regular.ttf"));
        t.insert(QStringLiteral("courbd.ttf"), liberation("LiberationMono-Bold.ttf"));
        t.insert(QStringLiteral("consola.ttf"), {dj + QStringLiteral("DejaVuSansMono.ttf")});
        t.insert(QStringLiteral("consolab.ttf"), {dj + QStringLiteral("DejaVuSansMono-Bold.ttf")});
        t.insert(QStringLiteral("arial.ttf"), liberation("LiberationSans-Regular.ttf"));
        t.insert(QStringLiteral("arialbd.ttf"), liberation("LiberationSans-Bold.ttf"));
        t.insert(QStringLiteral("segoeui.ttf"), liberation("LiberationSans-Regular.ttf"));
        t.insert(QStringLiteral("segoeuib.ttf"), liberation("LiberationSans-Bold.ttf"));
        t.insert(QStringLiteral("times.ttf"), liberation("LiberationSerif-Regular.ttf"));
        t.insert(QStringLiteral("timesbd.ttf"), liberation("LiberationSerif-Bold.ttf"));
        t.insert(QStringLiteral("verdana.ttf"), {dj + QStringLiteral("DejaVuSans.ttf")});
        t.insert(QStringLiteral("verdanab.ttf"), {dj + QStringLiteral("DejaVuSans-Bold.ttf")});
        // The condensed face is preferred, and the regular width serves when only that file
        // exists.
        t.insert(QStringLiteral("tahoma.ttf"),
                 {dj + QStringLiteral("DejaVuSansCondensed.ttf"), dj + QStringLiteral("DejaVuSans.ttf")});
        t.insert(QStringLiteral("tahomabd.ttf"),
                 {dj + QStringLiteral("DejaVuSansCondensed-Bold.ttf"), dj + QStringLiteral("DejaVuSans-Bold.ttf")});
        t.insert(QStringLiteral("calibri.ttf"), liberation("LiberationSans-Regular.ttf"));
        t.insert(QStringLiteral("calibrib.ttf"), liberation("LiberationSans-Bold.ttf"));
        return t;
    }();
    // The lookup ignores case because the keys are all lower case: "ARIAL.TTF" finds "arial.ttf".
    // A name outside the table gives an empty list, which ruta_de turns into an empty path.
    return tabla.value(archivo.toLower());
}
#endif

struct Cargada {
    QString familia;  // empty when the file could not be read
    QString estilo;
};

QMutex candado;
QHash<QString, Cargada> cargadas;  // by path

// The lock stays held through the registration, so two threads asking for the same path can't both
// register it. A failed load is stored too, with an empty familia, so that path isn't tried again
// in this process.
Cargada cargar(const QString& ruta) {
    QMutexLocker l(&candado);
    auto it = cargadas.find(ruta);
    if (it != cargadas.end()) return *it;
    Cargada c;
    const int id = QFontDatabase::addApplicationFont(ruta);
    if (id >= 0) {
        const QStringList familias = QFontDatabase::applicationFontFamilies(id);
        if (!familias.isEmpty()) c.familia = familias.first();
    }
    cargadas.insert(ruta, c);
    return c;
}

}  // namespace

QString ruta_de(const QString& archivo_windows) {
#ifdef _WIN32
    QString carpeta = qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"));
    const QString ruta = QDir(carpeta).filePath(QStringLiteral("Fonts/") + archivo_windows);
    return QFile::exists(ruta) ? ruta : QString();
#else
    for (const QString& ruta : gemelos(archivo_windows))
        if (QFile::exists(ruta)) return ruta;
    return {};
#endif
}

bool disponible(const QString& archivo_windows) {
    const QString ruta = ruta_de(archivo_windows);
    return !ruta.isEmpty() && !cargar(ruta).familia.isEmpty();
}

QFont fuente_de(const QString& archivo_windows, int pixeles, bool negrita) {
    QFont f;
    const QString ruta = ruta_de(archivo_windows);
    if (!ruta.isEmpty()) {
        const Cargada c = cargar(ruta);
        // Qt picks the face by family name, so the weight of the named file doesn't carry over:
        // "courbd.ttf" with negrita false asks for the normal weight.
        if (!c.familia.isEmpty()) f = QFont(c.familia);
    }
    // QFont needs a pixel size above zero, so 0 or a negative value becomes 1.
    f.setPixelSize(qMax(1, pixeles));
    f.setBold(negrita);
    // Same shapes on every machine: no hinting that moves glyphs to the pixel grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

}  // namespace fuentes
