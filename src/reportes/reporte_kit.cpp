// The kit every report shares: fonts, measures, cutting, alignment, wrapping,
// justified text, the logo, the canvas and the letterhead.
#include "base/errores.h"
#include "base/reloj.h"
#include "base/utilidades.h"
#include "reportes/paleta.h"
#include "reportes/reporte.h"
#include "venta/ticket.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <cmath>

namespace reporte {
namespace {

// The two families are kept as a pair from one source, so regular and bold text in a report share
// one design.
struct Familias {
    QString regular;
    QString negrita;
};

// Loads a font file once; answers its family, or empty when it cannot be read.
QString cargar(const QString& ruta) {
    // The lock covers both the lookup and the load, so two threads asking for the same path cannot
    // register the font twice. A failed load is stored too, as an empty family, so a missing file
    // is not tried again while the program runs.
    static QMutex candado;
    static QHash<QString, QString> cargadas;
    QMutexLocker l(&candado);
    auto it = cargadas.find(ruta);
    if (it != cargadas.end()) return *it;
    QString familia;
    if (QFile::exists(ruta)) {
        const int id = QFontDatabase::addApplicationFont(ruta);
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            familia = QFontDatabase::applicationFontFamilies(id).first();
    }
    cargadas.insert(ruta, familia);
    return familia;
}

// Worked out on the first call and kept for the life of the process. If either Segoe file fails to
// load, both entries are replaced, even the one that did load, so the weights never mix designs.
const Familias& familias() {
    static const Familias f = [] {
        Familias r;
        r.regular = cargar(QDir(WINDOWS_FONTS_DIR).filePath(QStringLiteral("segoeui.ttf")));
        r.negrita = cargar(QDir(WINDOWS_FONTS_DIR).filePath(QStringLiteral("segoeuib.ttf")));
        if (r.regular.isEmpty() || r.negrita.isEmpty()) {
            // The program's own sans (SIL Open Font License), built into its resources.
            r.regular = cargar(QStringLiteral(":/fuentes_reporte/OpenSans-Regular.ttf"));
            r.negrita = cargar(QStringLiteral(":/fuentes_reporte/OpenSans-Bold.ttf"));
        }
        return r;
    }();
    return f;
}

// Works in whole code points rather than UTF-16 units, so a cut cannot split a surrogate pair such
// as an emoji.
QList<uint> puntos(const QString& texto) { return texto.toUcs4(); }

// k counts code points, not QChars, and must lie between 0 and p.size(), because fromUcs4 reads
// exactly that many.
QString prefijo(const QList<uint>& p, qsizetype k) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(p.constData()), k);
}

}  // namespace

// The size is in pixels, not points, so the layout does not depend on the resolution of the
// screen. Sizes below 1 are raised to 1. When no family could be loaded, Qt's default font is
// used.
QFont _fuente(int tamano, bool negrita) {
    const Familias& f = familias();
    const QString familia = negrita ? f.negrita : f.regular;
    QFont fuente = familia.isEmpty() ? QFont() : QFont(familia);
    fuente.setPixelSize(std::max(1, tamano));
    fuente.setBold(negrita);
    // Same shapes on every machine: glyphs are not moved to the pixel grid.
    fuente.setHintingPreference(QFont::PreferNoHinting);
    fuente.setKerning(true);
    return fuente;
}

QString familia_de_reporte() { return familias().regular; }

// Measures the ink from the leftmost to the rightmost painted pixel, while _avance measures how
// far the pen moves. Text made only of spaces has no ink and gives 0.
int _ancho(const QString& texto, const QFont& fuente) {
    if (texto.isEmpty()) return 0;
    const QRectF r = QFontMetricsF(fuente).tightBoundingRect(texto);
    if (r.isEmpty()) return 0;
    // Rounds outward so partly covered pixels count: ink from 0.6 to 20.2 gives 21 - 0 = 21.
    return int(std::ceil(r.right()) - std::floor(r.left()));
}

double _avance(const QString& texto, const QFont& fuente) { return QFontMetricsF(fuente).horizontalAdvance(texto); }

// Returns the text untouched when it fits, and also when the limit is zero or negative, which here
// means no limit. If not even the ellipsis fits, the result is empty.
QString _recortar(const QString& texto, const QFont& fuente, double ancho_max_px) {
    if (texto.isEmpty() || ancho_max_px <= 0) return texto;
    if (_ancho(texto, fuente) <= ancho_max_px) return texto;
    static const QString ELIPSIS = QStringLiteral("…");
    const int ancho_elipsis = _ancho(ELIPSIS, fuente);
    if (ancho_elipsis > ancho_max_px) return QString();
    const QList<uint> p = puntos(texto);
    // Binary search for the longest prefix that fits with the ellipsis. A prefix of bajo points
    // fits at every step, starting from 0, since the ellipsis alone was checked above. The
    // midpoint rounds up: with bajo 3 and alto 4 it tries 4, whereas rounding down would try 3
    // again and could loop forever.
    qsizetype bajo = 0, alto = p.size();
    while (bajo < alto) {
        const qsizetype medio = (bajo + alto + 1) / 2;
        if (_ancho(prefijo(p, medio), fuente) + ancho_elipsis <= ancho_max_px)
            bajo = medio;
        else
            alto = medio - 1;
    }
    // Trailing spaces are dropped so the ellipsis sits right against the last letter.
    QString r = prefijo(p, bajo);
    while (!r.isEmpty() && r.back().isSpace()) r.chop(1);
    return r + ELIPSIS;
}

void _texto(QPainter& p, const QString& texto, double x, double y, const QFont& fuente, const QColor& fill) {
    if (texto.isEmpty()) return;
    p.setFont(fuente);
    p.setPen(fill);
    // drawText expects the baseline, so adding the ascent lets callers pass y as the top of the
    // line.
    p.drawText(QPointF(x, y + QFontMetricsF(fuente).ascent()), texto);
}

void _texto_der(QPainter& p, const QString& texto, double x_derecha, double y, const QFont& fuente,
                const QColor& fill) {
    // Uses the advance, not the ink width, so right-aligned figures line up by their pen
    // positions.
    _texto(p, texto, x_derecha - _avance(texto, fuente), y, fuente, fill);
}

void _texto_centro(QPainter& p, const QString& texto, double x_centro, double y, const QFont& fuente,
                   const QColor& fill) {
    _texto(p, texto, x_centro - _avance(texto, fuente) / 2, y, fuente, fill);
}

// Greedy wrap: each word joins the current line while the joined text fits. A single word wider
// than the limit gets its own line and is not broken. Splitting keeps empty parts, so an empty
// text still yields one line.
Lineas _partir_lineas(const QString& texto, const QFont& fuente, double ancho_max_px) {
    Lineas lineas;
    QStringList actual;
    for (const QString& palabra : texto.split(QLatin1Char(' '))) {
        QStringList candidata = actual;
        candidata << palabra;
        if (actual.isEmpty() || _avance(candidata.join(QLatin1Char(' ')), fuente) <= ancho_max_px) {
            actual = std::move(candidata);
        } else {
            lineas.push_back(actual);
            actual = QStringList{palabra};
        }
    }
    if (!actual.isEmpty()) lineas.push_back(actual);
    return lineas;
}

// Spreads the words of each line to fill the width, except on the last line and on lines of one
// word, which stay left-aligned. The lines must have been wrapped with the same font and width, or
// the gaps come out wrong. Returns the y just below the last line.
double _dibujar_lineas_justificadas(QPainter& p, const Lineas& lineas, const QFont& fuente, double x_izq,
                                    double ancho_max_px, double y, double alto_linea, const QColor& fill) {
    for (size_t i = 0; i < lineas.size(); ++i) {
        const QStringList& palabras = lineas[i];
        if (i + 1 == lineas.size() || palabras.size() <= 1) {
            _texto(p, palabras.join(QLatin1Char(' ')), x_izq, y, fuente, fill);
        } else {
            double suma = 0;
            for (const QString& w : palabras) suma += _avance(w, fuente);
            // The free space is shared equally: three words adding up to 240 in a width of 300
            // leave two gaps of 30.
            const double hueco = (ancho_max_px - suma) / double(palabras.size() - 1);
            double x = x_izq;
            for (const QString& w : palabras) {
                _texto(p, w, x, y, fuente, fill);
                x += _avance(w, fuente) + hueco;
            }
        }
        y += alto_linea;
    }
    return y;
}

double _dibujar_bullets_justificados(QPainter& p, const QStringList& items, const QFont& fuente, double x_izq,
                                     double x_der, double y, double alto_linea, double indent,
                                     double espacio_entre_items, const QColor& fill) {
    // Wrapping and justifying must use this same width, which leaves out the indent kept for the
    // bullet.
    const double ancho = x_der - x_izq - indent;
    for (const QString& item : items) {
        const Lineas lineas = _partir_lineas(item, fuente, ancho);
        _texto(p, QStringLiteral("•"), x_izq, y, fuente, fill);
        y = _dibujar_lineas_justificadas(p, lineas, fuente, x_izq + indent, ancho, y, alto_linea, fill) +
            espacio_entre_items;
    }
    return y;
}

double _dibujar_caja_destacada(QPainter& p, double x_izq, double x_der, double y, const QString& titulo,
                               const Lineas& lineas_cuerpo, const QFont& f_titulo, const QFont& f_texto,
                               const QColor& color_barra, const QColor& color_fondo, double alto_linea) {
    // Top margin, title, body lines and bottom margin: three lines of 20 give 16 + 26 + 60 + 16 =
    // 118.
    const double alto = 16 + 26 + alto_linea * double(lineas_cuerpo.size()) + 16;
    // Both corners inclusive, as the rectangles of every report.
    p.fillRect(QRectF(x_izq, y, x_der - x_izq + 1, alto + 1), color_fondo);
    p.fillRect(QRectF(x_izq, y, 6, alto + 1), color_barra);
    _texto(p, titulo, x_izq + 24, y + 16, f_titulo, color_barra);
    // The body has 24 pixels of margin on each side, so the caller must wrap lineas_cuerpo to
    // x_der - x_izq - 48 with f_texto.
    _dibujar_lineas_justificadas(p, lineas_cuerpo, f_texto, x_izq + 24, x_der - x_izq - 48, y + 16 + 26,
                                 alto_linea, QColor("#333333"));
    return y + alto;
}

namespace {
// The logo at its drawn size, or null when there is no usable logo.
QImage logo_escalado(const QString& logo_path, int alto_px) {
    try {
        if (logo_path.isEmpty() || !QFile::exists(logo_path)) return {};
        QImageReader lector(logo_path);
        // Must be set before read(), so a photo's stored rotation is applied and the proportions
        // below are those of the upright picture.
        lector.setAutoTransform(true);
        const QImage logo = lector.read();
        if (logo.isNull() || logo.width() <= 0 || logo.height() <= 0) return {};
        // Keeps the proportions at the requested height: a 400 x 100 logo at 50 high becomes 200
        // wide. If that exceeds the maximum width, the height is recomputed from the original size
        // instead.
        int ancho = std::max(1, int(std::lround(double(logo.width()) * alto_px / logo.height())));
        int alto = alto_px;
        if (ancho > ANCHO_MAX_LOGO_REPORTE) {
            ancho = ANCHO_MAX_LOGO_REPORTE;
            alto = std::max(1, int(std::lround(double(logo.height()) * ANCHO_MAX_LOGO_REPORTE / logo.width())));
        }
        return redimensionar_lanczos(logo.convertToFormat(QImage::Format_ARGB32), ancho, alto);
    } catch (...) {
        return {};  // the report goes out without its logo
    }
}
}  // namespace

// Returns the size actually drawn, or 0 x 0 without a logo, so the caller can place things around
// it. It opens its own painter, and an image accepts only one at a time, so the caller must not
// have one active on img.
QSize pegar_logo_negocio(QImage& img, const QString& logo_path, int x, int y, int alto_px) {
    const QImage chico = logo_escalado(logo_path, alto_px);
    if (chico.isNull()) return {0, 0};
    QPainter p(&img);
    p.drawImage(QPoint(x, y), chico);
    return chico.size();
}

// que names the report in the error shown to the user. The height is checked before memory is
// reserved, and a null image after that means the reservation failed.
QImage lienzo(int ancho, int alto, const QString& que) {
    if (alto > ALTO_MAXIMO_REPORTE)
        throw ErrorValidacion(QStringLiteral("%1 no cabe en una sola hoja: mediría %2 pixeles de alto y el máximo "
                                             "es %3. Elige un periodo más corto o un filtro que deje menos renglones.")
                                  .arg(que, formato_numero(alto, 0), formato_numero(ALTO_MAXIMO_REPORTE, 0)));
    QImage img(std::max(1, ancho), std::max(1, alto), QImage::Format_RGB32);
    if (img.isNull())
        throw ErrorValidacion(QStringLiteral("%1 no cabe en la memoria del equipo. Elige un periodo más corto o un "
                                             "filtro que deje menos renglones.")
                                  .arg(que));
    // A new QImage holds uninitialised pixels, so it has to be filled before drawing.
    img.fill(Qt::white);
    return img;
}

QString generado_el() {
    return QStringLiteral("Generado el ") + reloj::ahora().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// p must already be painting on img, which is read here only for its width. All heights are fixed
// and the closing rule falls at 138, so content below has to start after it.
void dibujar_membrete(QImage& img, QPainter& p, const Membrete& m) {
    const int ancho = img.width();
    const double centro = ancho / 2.0;
    const QImage logo = logo_escalado(m.logo_path, ALTO_LOGO_REPORTE);
    if (!logo.isNull()) p.drawImage(QPoint(30, 22), logo);
    _texto_centro(p, m.nombre, centro, 30, _fuente(30, true), QColor(paleta::COLOR_PRIMARIO));
    const QFont f15 = _fuente(15);
    _texto_centro(p, m.titulo, centro, 70, f15);
    _texto_centro(p, m.linea3, centro, 94, f15);
    // Without a fourth line the generation time is printed; a fourth line that is present but
    // empty leaves the space blank.
    _texto_centro(p, m.linea4.value_or(generado_el()), centro, 116, f15);
    p.fillRect(QRect(30, 138, ancho - 60 + 1, 1), Qt::black);
}

QString monto(double valor) { return formato_moneda(valor); }

// Pads to six digits, so 42 becomes #000042; longer numbers are printed whole.
QString numero_venta(qint64 id) { return QStringLiteral("#%1").arg(id, 6, 10, QLatin1Char('0')); }

}  // namespace reporte
