// The report kit on pixels, the table reports and the PDF of a report.
#include "apoyo.h"
#include "base/errores.h"
#include "base/reloj.h"
#include "reportes/paleta.h"
#include "reportes/pdf_reporte.h"
#include "reportes/reporte.h"

#include <QFile>
#include <QFontMetricsF>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace reporte;

namespace {

// Builds a row from name and value pairs. Names and values go into two lists in the same order, so
// a value's position is the position of its column. Each call makes its own shared column list,
// which lets two rows of one test have different fields.
Fila fila(std::initializer_list<std::pair<const char*, Valor>> campos) {
    QStringList columnas;
    std::vector<Valor> valores;
    for (const auto& [c, v] : campos) {
        columnas << QString::fromUtf8(c);
        valores.push_back(v);
    }
    return Fila(std::make_shared<const QStringList>(columnas), valores);
}

// The weights add up to 1000, so the sum is the pixel's brightness times 1000 and the limit stands
// for a brightness of 250. White (255,000) is blank, the faint edge of a smoothed letter is ink,
// and so is a pale fill: the pink #ffe0e0 gives 233,269. Tests on a tinted background therefore
// need another measure.
bool es_tinta(QRgb c) { return qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 < 250 * 1000; }

// Leftmost and rightmost inked columns of a region (-1 when blank).
std::pair<int, int> columnas_con_tinta(const QImage& img, const QRect& r) {
    // Both ends are inclusive, so a width is der - izq + 1. The columns are visited from left to
    // right and each is left at its first inked pixel, so izq keeps the first hit and der the
    // last. The region must lie inside the image, because the pixels are read without a bounds
    // check here.
    int izq = -1, der = -1;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (es_tinta(img.pixel(x, y))) {
                if (izq < 0) izq = x;
                der = x;
                break;
            }
    return {izq, der};
}

// The same scan turned on its side: rows outside, columns inside, giving the first and last inked
// rows, or -1 twice when the region is blank.
std::pair<int, int> filas_con_tinta(const QImage& img, const QRect& r) {
    int arriba = -1, abajo = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (es_tinta(img.pixel(x, y))) {
                if (arriba < 0) arriba = y;
                abajo = y;
                break;
            }
    return {arriba, abajo};
}

// A new QImage holds undefined pixels, so it is filled before anything is drawn. RGB32 keeps every
// pixel opaque, which lets the tests compare directly against qRgb values.
QImage blanco(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// A sale in which only the id and the two amounts vary. The date, customer, employee and payment
// method are fixed, so two sales differ only in what a test asks for.
Fila venta(qint64 id, double total, double costo) {
    return fila({{"id", id},
                 {"fecha", "2026-09-02 10:00:00"},
                 {"cliente", "Lupita"},
                 {"empleado_usuario", "ana"},
                 {"metodo_pago", "Efectivo"},
                 {"total", total},
                 {"costo_total", costo}});
}

// An inventory row whose stock, minimum and stock control are chosen by the test, since these
// decide the low-stock colour. The flavour is an empty Valor, so each inventory drawing also meets
// a missing value.
Fila variante(const char* nombre, qint64 stock, qint64 minimo, bool controla) {
    return fila({{"codigo", "750100"},
                 {"nombre_producto", nombre},
                 {"tamano", "Grande"},
                 {"sabor", Valor()},
                 {"categoria", "Pasteles"},
                 {"tipo_producto", "Pieza"},
                 {"precio_costo_efectivo", 100.0},
                 {"precio_venta_efectivo", 250.0},
                 {"stock", stock},
                 {"stock_minimo", minimo},
                 {"controla_stock", controla}});
}


// One row per consecutive day from 1 January 2026, with the gain given by the day's index from 0.
// Income minus costs always equals the gain: 300 becomes 600 − 300, and −120 becomes 0 − 120.
// Every day carries one sale, so adding up num_ventas over a group counts its days.
Filas serie(int dias, const std::function<double(int)>& ganancia) {
    Filas s;
    for (int i = 0; i < dias; ++i) {
        const double g = ganancia(i);
        s.push_back(fila({{"dia", QDate(2026, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-dd"))},
                          {"ingresos", g > 0 ? g * 2 : 0.0},
                          {"costos", g > 0 ? g : -g},
                          {"ganancia", g},
                          {"num_ventas", 1}}));
    }
    return s;
}

// The smallest summary the tests use, with no optional group in it; lineas_del_balance makes six
// lines of it. The amounts agree with each other: 12,500.50 − 4,200 = 8,300.50.
Resumen resumen_base() {
    return {{QStringLiteral("ingresos"), 12500.5}, {QStringLiteral("costos"), 4200},
            {QStringLiteral("ganancia"), 8300.5},  {QStringLiteral("num_ventas"), 57},
            {QStringLiteral("valor_inventario"), 3100}, {QStringLiteral("caja_inicial"), 500}};
}

// A balance with something in every list, a cash shortfall and a day of loss, so one drawing goes
// through all the sections the data can fill. Tests that need another case change their own copy.
DatosBalance balance_de_prueba() {
    DatosBalance d;
    d.nombre_farmacia = QStringLiteral("Pastelería La Esperanza");
    d.periodo_texto = QStringLiteral("Del 2026-01-01 al 2026-01-12");
    d.resumen = resumen_base();
    d.resumen[QStringLiteral("faltantes_monto")] = 35.5;
    d.resumen[QStringLiteral("faltantes_num")] = 1;
    // These four keys go in together, because they make up one optional group of the summary. The
    // value 3 has no meaning of its own; what matters is that the keys are present.
    for (const char* k : {"num_ventas_abono_apartado", "monto_ventas_abono_apartado", "abonos_cobrados_periodo",
                          "saldo_pendiente_actual"})
        d.resumen[QString::fromUtf8(k)] = 3;
    auto producto = [](const char* n, qint64 c, double t) {
        return fila({{"nombre_producto", n}, {"cantidad_total", c}, {"total_vendido", t}});
    };
    // The second name has 51 characters, above the 45 that _nombre_en_ranking leaves whole, so the
    // full report also draws a shortened name.
    d.top_vendidos = {producto("Concha de vainilla", 120, 1440), producto("Pastel de chocolate con fresas y crema batida extra", 8, 3360)};
    d.menos_vendidos = {producto("Galleta de avena", 1, 12)};
    d.stock_bajo = {fila({{"nombre_producto", "Pastel"}, {"tamano", "Grande"}, {"sabor", "Fresa"}, {"stock", 1}})};
    d.faltantes_caja = {fila({{"fecha_cierre", "2026-01-05 21:00:00"}, {"empleado_usuario", "beto"}, {"diferencia", -35.5}})};
    // Twelve days fit as one bar each. The fifth (index 4) loses 250 and the rest climb from 300
    // to 740, so the chart needs room on both sides of its zero line.
    d.ganancia_diaria = serie(12, [](int i) { return i == 4 ? -250.0 : 300.0 + 40 * i; });
    return d;
}
}  // namespace

class TestReporte : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the tests, so the whole suite works with the same fixed
    // date and time and the reports do not vary with the day they are drawn.
    void initTestCase() { reloj::fijar(QDateTime(QDate(2026, 9, 2), QTime(18, 30))); }

    void la_fuente_es_la_del_programa_y_sigue_el_tamano() {
        // Pixel tests below depend on it: the bundled Open Sans where Segoe UI is missing.
        QCOMPARE(familia_de_reporte(), QStringLiteral("Open Sans"));
        // Twice the size should give about twice the width; 1.8 leaves room for the rounding of
        // glyph widths to pixels. A font that ignored the requested size would give a ratio of 1
        // and fail.
        QVERIFY(_ancho(QStringLiteral("Ingresos"), _fuente(28)) > 1.8 * _ancho(QStringLiteral("Ingresos"), _fuente(14)));
        QVERIFY(_ancho(QStringLiteral("Ingresos"), _fuente(14, true)) > _ancho(QStringLiteral("Ingresos"), _fuente(14)));
    }

    void el_texto_se_apoya_en_su_linea_de_ascenso() {
        QImage img = blanco(200, 100);
        QPainter p(&img);
        const QFont f = _fuente(30);
        // An H has a flat top and flat feet and nothing under the baseline, so its first and last
        // inked rows are the cap height and the baseline themselves. A round or descending letter
        // would overshoot them.
        _texto(p, QStringLiteral("H"), 20, 40, f);
        p.end();
        const QFontMetricsF m(f);
        // The last inked row is inclusive, so its lower edge is abajo + 1, and that edge is what
        // is compared with the baseline at 40 plus the ascent. The top gets a slightly wider
        // tolerance because smoothing may add a faint row there.
        const auto [arriba, abajo] = filas_con_tinta(img, img.rect());
        // The baseline lies one ascent below the given y; the cap rises its height above it.
        QVERIFY2(std::abs(abajo + 1 - (40 + m.ascent())) <= 1.0, qPrintable(QString::number(abajo)));
        QVERIFY(std::abs(arriba - (40 + m.ascent() - m.capHeight())) <= 1.5);
    }

    void el_ancho_es_el_de_la_tinta_y_la_alineacion_el_del_avance() {
        const QFont f = _fuente(15);
        const QString t = QStringLiteral("Total vendido: $1,234.50");
        QImage img = blanco(600, 60);
        QPainter p(&img);
        // The x given here is the right edge, not the start. The ink is measured over the whole
        // image, so text that spilled past 500 would be noticed as well.
        _texto_der(p, t, 500, 10, f);
        p.end();
        const auto [izq, der] = columnas_con_tinta(img, img.rect());
        QVERIFY(std::abs((der - izq + 1) - _ancho(t, f)) <= 1);
        QVERIFY(der <= 500 && der >= 497);  // ends at the right edge, minus the last glyph's bearing

        QImage c = blanco(600, 60);
        QPainter q(&c);
        _texto_centro(q, t, 300, 10, f);
        q.end();
        const auto [ci, cd] = columnas_con_tinta(c, c.rect());
        // The midpoint of the two inked ends is compared with the requested centre. Two pixels of
        // play cover the uneven blank space that the first and last glyphs carry at their sides.
        QVERIFY(std::abs((ci + cd) / 2.0 - 300) <= 2);
    }

    // The rows stand on both sides of the limit: a text given exactly its own width stays whole,
    // and one pixel less already forces a cut. The last one lacks 150 pixels, so many characters
    // have to go.
    void recortar_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("holgura");  // the width given minus the text's own ink width
        QTest::addColumn<bool>("entero");
        QTest::newRow("cabe justo") << QStringLiteral("Pastel de tres leches") << 0 << true;
        QTest::newRow("sobra") << QStringLiteral("Pastel") << 30 << true;
        QTest::newRow("falta un pixel") << QStringLiteral("Pastel de tres leches") << -1 << false;
        QTest::newRow("mucho más largo") << QStringLiteral("Pastel de tres leches con fresas y crema batida") << -150
                                         << false;
    }
    void recortar() {
        QFETCH(QString, texto);
        QFETCH(int, holgura);
        QFETCH(bool, entero);
        const QFont f = _fuente(13);
        // The width is derived from the text's own measure and not written as a number, so the
        // cases stay exactly on the limit whatever the font's metrics are.
        const int ancho = _ancho(texto, f) + holgura;
        const QString r = _recortar(texto, f, ancho);
        QVERIFY(_ancho(r, f) <= ancho);
        if (entero) {
            QCOMPARE(r, texto);
        } else {
            QVERIFY(r.endsWith(QStringLiteral("…")));
            QVERIFY(!r.endsWith(QStringLiteral(" …")));
            // Without its last character, the ellipsis, the result must be an untouched beginning
            // of the text.
            QVERIFY(texto.startsWith(r.chopped(1)));
            // The longest beginning: one more character would not fit.
            const QString mas = texto.left(r.size());
            QVERIFY(_ancho(mas.trimmed() + QStringLiteral("…"), f) > ancho || mas.endsWith(QLatin1Char(' ')));
        }
    }

    void recortar_casos_limite() {
        const QFont f = _fuente(13);
        // Three limits: a width below that of the ellipsis itself leaves nothing to draw, an empty
        // text stays empty, and a width of 0 means no limit, so the text comes back whole and not
        // cut to nothing.
        QCOMPARE(_recortar(QStringLiteral("abc"), f, _ancho(QStringLiteral("…"), f) - 1), QString());
        QCOMPARE(_recortar(QString(), f, 10), QString());
        QCOMPARE(_recortar(QStringLiteral("abc"), f, 0), QStringLiteral("abc"));
        // A cut that lands after a blank drops it: "Pan …" never, "Pan…" yes.
        const QString t = QStringLiteral("Pan dulce de temporada");
        // One pixel short of "Pan d" with its ellipsis. The cut falls back to "Pan ", and dropping
        // that blank gives the expected "Pan…".
        const int ancho = _ancho(QStringLiteral("Pan d"), f) + _ancho(QStringLiteral("…"), f) - 1;
        QCOMPARE(_recortar(t, f, ancho), QStringLiteral("Pan…"));
    }

    void partir_y_justificar() {
        const QFont f = _fuente(14);
        // A word wider than the 60 pixels of the line cannot fit anywhere. It must get a line to
        // itself, neither split nor joined to its neighbours, and the wrapping must go on after
        // it.
        const Lineas l = _partir_lineas(QStringLiteral("uno dos tres supercalifragilisticoespialidoso cuatro"), f, 60);
        QVERIFY(l.size() >= 3);
        bool larga_sola = false;
        for (const QStringList& linea : l)
            if (linea.contains(QStringLiteral("supercalifragilisticoespialidoso"))) larga_sola = linea.size() == 1;
        QVERIFY(larga_sola);

        const QString parrafo = QStringLiteral("La pastelería abre todos los días desde temprano y cierra tarde "
                                               "para que nadie se quede sin su pan");
        const Lineas lineas = _partir_lineas(parrafo, f, 300);
        QVERIFY(lineas.size() >= 3);
        QImage img = blanco(400, 200);
        QPainter p(&img);
        const double fin = _dibujar_lineas_justificadas(p, lineas, f, 20, 300, 10, 24);
        p.end();
        // The function returns the y under the last line, which is where a caller continues: the
        // start at 10 plus 24 per line, so three lines end at 82.
        QCOMPARE(fin, 10 + 24.0 * double(lineas.size()));
        // Full lines reach the right margin; the last one does not stretch.
        const auto [i0, d0] = columnas_con_tinta(img, QRect(0, 10, 400, 22));
        QVERIFY(i0 >= 20 && i0 <= 22);
        QVERIFY2(d0 >= 316 && d0 <= 320, qPrintable(QString::number(d0)));
        const int y_ultima = 10 + 24 * int(lineas.size() - 1);
        const auto [iu, du] = columnas_con_tinta(img, QRect(0, y_ultima, 400, 22));
        // The last line is compared with its natural advance using single blanks. Had it been
        // stretched like the others, its ink would end close to 320 instead.
        QVERIFY(du < 20 + _avance(lineas.back().join(QLatin1Char(' ')), f) + 2);
        Q_UNUSED(iu);
    }

    // The callout: its box from edge to edge (both inclusive) in its colour, the coloured
    // bar, the title in the bar's colour, the body justified inside its margins in grey.
    void caja_destacada() {
        const QFont titulo = _fuente(17, true), texto = _fuente(14);
        const QColor barra(QStringLiteral("#1565c0")), fondo(QStringLiteral("#e3f2fd"));
        // The body is wrapped to the box's 500 pixels minus a margin of 24 on each side. It must
        // be the same width the callout justifies to, or the lines would be stretched too far or
        // run over the margin.
        const Lineas cuerpo = _partir_lineas(QStringLiteral("Respalda la base de datos en una memoria USB cada semana "
                                                            "y guárdala fuera de la pastelería, lejos de la caja."),
                                             texto, 500 - 48);
        QVERIFY(cuerpo.size() >= 2);
        QImage img = blanco(600, 300);
        QPainter p(&img);
        const double fin = _dibujar_caja_destacada(p, 50, 550, 20, QStringLiteral("Consejo"), cuerpo, titulo, texto,
                                                   barra, fondo, 20);
        p.end();
        // 16 above, 26 for the title, 20 for each body line and 16 below: two body lines make 98,
        // so a box that starts at 20 returns 118.
        const int alto = 16 + 26 + 20 * int(cuerpo.size()) + 16;
        QCOMPARE(fin, 20.0 + alto);
        QCOMPARE(img.pixelColor(540, 21), fondo);                 // the box,
        QCOMPARE(img.pixelColor(550, 20 + alto), fondo);          // to its last pixel on both sides,
        QCOMPARE(img.pixelColor(551, 30), QColor(Qt::white));      // and no further
        QCOMPARE(img.pixelColor(50, 20 + alto + 1), QColor(Qt::white));
        QCOMPARE(img.pixelColor(50, 30), barra);                   // the bar, six wide
        QCOMPARE(img.pixelColor(55, 20 + alto), barra);
        QCOMPARE(img.pixelColor(56, 30), fondo);
        // The title's ink starts at the text margin, in the bar's colour.
        bool titulo_azul = false;
        // The search starts at 50 + 24 = 74, clear of the bar, and in the rows of the title. It
        // looks for the exact colour because only the solid core of a letter has it; the smoothed
        // edges are blends with the background.
        for (int x = 74; x < 200 && !titulo_azul; ++x)
            for (int y = 36; y < 58; ++y)
                if (img.pixelColor(x, y) == barra) titulo_azul = true;
        QVERIFY(titulo_azul);
        // A full body line reaches the right margin (550 − 24); the last one does not stretch.
        const int y1 = 20 + 16 + 26;
        // es_tinta would count the pale blue background as ink, so the body is found by a darker
        // limit, a grey below 140. The scan begins at 57, past the bar, and takes 18 of the line's
        // 20 rows, so only the first body line is measured.
        int izq = 600, der = -1;
        for (int x = 57; x < 600; ++x)
            for (int y = y1; y < y1 + 18; ++y)
                if (qGray(img.pixel(x, y)) < 140) {
                    izq = std::min(izq, x);
                    der = std::max(der, x);
                }
        QVERIFY2(izq >= 74 && izq <= 77, qPrintable(QString::number(izq)));
        QVERIFY2(der >= 520 && der <= 527, qPrintable(QString::number(der)));
    }

    // Bullets: the dot at the left edge, each item's lines justified from the indent to the
    // right edge, items apart by their gap, and the answer is the y below the last one.
    void vinetas_justificadas() {
        const QFont f = _fuente(14);
        const QStringList items = {QStringLiteral("Cuenta el efectivo de la caja al cerrar el turno y anota lo que "
                                                  "falte o sobre en el corte para que quede en el historial."),
                                   QStringLiteral("Corto.")};
        QImage img = blanco(500, 300);
        QPainter p(&img);
        const double fin = _dibujar_bullets_justificados(p, items, f, 30, 430, 10, 22);
        p.end();
        // The text is indented 18 pixels from the bullet's edge, so it is wrapped to 430 − 30 − 18
        // = 382. Wrapping here in the same way tells how many lines the first item takes, and the
        // later positions depend on that.
        const int lineas_primero = int(_partir_lineas(items[0], f, 430 - 30 - 18).size());
        QVERIFY(lineas_primero >= 2);
        // Each of the two items is followed by a gap of 10, the last one included. If the first
        // takes two lines, the end is 10 + 22 × 3 + 20 = 96.
        QCOMPARE(fin, 10 + 22.0 * (lineas_primero + 1) + 2 * 10);
        // The strip stops at x = 46, just before the indent at 48, so it can hold the dot and no
        // letter. The next one starts at 47 and runs to the image's edge, and so finds the text
        // alone.
        const auto [i_punto, d_punto] = columnas_con_tinta(img, QRect(0, 10, 47, 20));
        QVERIFY2(i_punto >= 30 && d_punto < 47, qPrintable(QStringLiteral("%1 %2").arg(i_punto).arg(d_punto)));
        const auto [i1, d1] = columnas_con_tinta(img, QRect(47, 10, 453, 20));
        QVERIFY2(i1 >= 48 && i1 <= 50, qPrintable(QString::number(i1)));
        QVERIFY2(d1 >= 424 && d1 <= 430, qPrintable(QString::number(d1)));
        // The second item starts below the first and its gap, with its own dot.
        const int y2 = 10 + 22 * lineas_primero + 10;
        const auto [i2, d2] = columnas_con_tinta(img, QRect(0, y2, 47, 20));
        QVERIFY(i2 >= 30 && d2 < 47);
        QCOMPARE(columnas_con_tinta(img, QRect(0, y2 - 10, 500, 10)).first, -1);  // the gap is blank
    }

    // The logo is scaled to fit a box of 190 by 92 with its proportions kept. At 1000 × 100 the
    // width rules and gives 190 × 19; at 100 × 400 the height rules and gives 23 × 92. A small
    // logo is enlarged too: 50 × 50 becomes 92 × 92.
    void logo_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<QSize>("pegado");
        QTest::newRow("ancho") << 1000 << 100 << QSize(190, 19);
        QTest::newRow("alto") << 100 << 400 << QSize(23, 92);
        QTest::newRow("cuadrado") << 50 << 50 << QSize(92, 92);
    }
    void logo() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(QSize, pegado);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("logo.png"));
        QImage logo(ancho, alto, QImage::Format_ARGB32);
        logo.fill(QColor(200, 30, 30));
        QVERIFY(logo.save(ruta));
        QImage img = blanco(400, 200);
        QCOMPARE(pegar_logo_negocio(img, ruta), pegado);
        // The logo's corner is at (30, 22). The colour is read at its centre, far from edges that
        // scaling may blend, and the pixel just past its right side must still be white.
        QCOMPARE(QColor(img.pixel(30 + pegado.width() / 2, 22 + pegado.height() / 2)).red(), 200);
        QCOMPARE(img.pixel(30 + pegado.width() + 1, 22), qRgb(255, 255, 255));
    }

    void logo_que_no_sirve() {
        QTemporaryDir dir;
        const QString corrupto = dir.filePath(QStringLiteral("logo.png"));
        QFile f(corrupto);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no es una imagen");
        f.close();
        QImage img = blanco(100, 100);
        // QImage shares its pixels until one copy is written to, so this keeps the state before
        // the calls even if one of them painted on img.
        const QImage antes = img;
        // An empty path, a missing file and a file that is no image all answer with a size of 0 ×
        // 0 and leave the picture as it was, so a report can still be drawn without a logo.
        for (const QString& ruta : {QString(), dir.filePath(QStringLiteral("no_existe.png")), corrupto})
            QCOMPARE(pegar_logo_negocio(img, ruta), QSize(0, 0));
        QCOMPARE(img, antes);
    }

    void aclarar_color() {
        // Each channel moves 92 % of its way to 255: 0x15 is 21, and 21 + 234 × 0.92 = 236.28,
        // which rounds to 236 or ec. A factor of 0 gives the same colour back in lower case, a
        // factor of 1 gives white, and the leading # may be missing.
        QCOMPARE(paleta::_aclarar_color(QStringLiteral("#1565c0"), 0.92), QStringLiteral("#ecf3fa"));
        QCOMPARE(paleta::_aclarar_color(QStringLiteral("#1565C0"), 0), QStringLiteral("#1565c0"));
        QCOMPARE(paleta::_aclarar_color(QStringLiteral("1565c0"), 1), QStringLiteral("#ffffff"));
        QCOMPARE(paleta::_rgb_a_hex({0.5, 1.5, 300}), QStringLiteral("#0002ff"));  // halves to even, clamped
        // Five digits cannot be split into three channels, so the colour is refused with a message
        // instead of being read halfway.
        QVERIFY(!rechazo([] { paleta::_hex_a_rgb(QStringLiteral("#12345")); }).isEmpty());
    }

    // ---- table reports ----

    void la_tabla_dibuja_sus_columnas_cortadas_y_su_pie() {
        // Two columns are enough for the geometry: the first starts at x = 40 and is 100 wide, the
        // second takes the next 200 and is aligned to the right. The function in each column turns
        // a row into the text of its cell.
        TablaReporte t{.titulo = QStringLiteral("Prueba"),
                       .linea3 = QStringLiteral("Todo"),
                       .columnas = {{QStringLiteral("a"), QStringLiteral("A"), 100, false,
                                     [](const Fila& f) { return f.texto("a"); }},
                                    {QStringLiteral("b"), QStringLiteral("B"), 200, true,
                                     [](const Fila& f) { return f.texto("b"); }}},
                       .vacio = QStringLiteral("Nada"),
                       .pies = {QStringLiteral("Total: 2")}};
        const Filas filas = {fila({{"a", "Un texto muy largo que no cabe en cien pixeles"}, {"b", "$1.00"}}),
                             fila({{"a", "Corto"}, {"b", "$2.00"}})};
        const QImage img = generar_tabla_imagen(QStringLiteral("Mi Pastelería"), t, filas);
        QCOMPARE(img.width(), 1150);
        // The black rule under the header, across the table.
        QCOMPARE(img.pixel(30, 174), qRgb(0, 0, 0));
        QCOMPARE(img.pixel(1120, 174), qRgb(0, 0, 0));
        // The long cell stays inside 100 − 14 pixels from x = 40.
        const auto [izq, der] = columnas_con_tinta(img, QRect(40, 178, 120, 20));
        QVERIFY(izq >= 40 && der <= 40 + 100 - AIRE_COLUMNA);
        // The right-aligned cell ends 10 pixels before its column's end (x = 340).
        const auto [bi, bd] = columnas_con_tinta(img, QRect(140, 178, 200, 20));
        QVERIFY2(bd <= 330 && bd >= 326, qPrintable(QString::number(bd)));
        Q_UNUSED(bi);
        // The grey rule at the rows' end, the footer 8 below it; the image cut after it.
        QCOMPARE(img.pixel(500, 178 + 2 * 26), qRgb(0xcc, 0xcc, 0xcc));
        const auto [arriba, abajo] = filas_con_tinta(img, QRect(0, 178 + 2 * 26 + 1, 1150, img.height() - 231));
        QVERIFY(arriba >= 178 + 52 + 8);
        // abajo is the index of the last inked row, so abajo + 1 rows reach the footer's end, and
        // the height leaves two blank rows under it.
        QCOMPARE(img.height(), abajo + 3);
    }

    void el_inventario_pinta_el_stock_bajo() {
        // The three cases around the limit: stock equal to the minimum already counts as low, one
        // unit more does not, and a variant without stock control is never marked, even at 0.
        const Filas filas = {variante("Igual al mínimo", 5, 5, true), variante("Sobre el mínimo", 6, 5, true),
                             variante("Sin control", 0, 0, false)};
        const QImage img = generar_inventario_imagen(QStringLiteral("Mi Pastelería"), QStringLiteral("Todo el inventario"),
                                                     filas);
        const QRgb rosa = qRgb(0xff, 0xe0, 0xe0);
        // The pink band is read at x = 32 and x = 1118, outside the text, which starts at 40. It
        // begins 2 pixels above the row's text and reaches at least 22 below it, while the next
        // two rows stay white.
        QCOMPARE(img.pixel(32, 178 - 2), rosa);
        QCOMPARE(img.pixel(1118, 178 + 22), rosa);
        QCOMPARE(img.pixel(32, 178 + 26 + 5), qRgb(255, 255, 255));
        QCOMPARE(img.pixel(32, 178 + 52 + 5), qRgb(255, 255, 255));
    }

    void una_lista_vacia_ocupa_un_renglon() {
        const QImage vacia = generar_historial_ventas_imagen(QStringLiteral("Mi Pastelería"), QStringLiteral("Hoy"), {});
        const QImage una = generar_historial_ventas_imagen(QStringLiteral("Mi Pastelería"), QStringLiteral("Hoy"),
                                                           {venta(1, 100, 60)});
        // Equal heights show that the message for an empty list takes the place of exactly one
        // row, so the footer stays where a list with one sale would put it.
        QCOMPARE(vacia.height(), una.height());
        // The grey line of the empty list is grey, not black.
        bool gris = false;
        for (int x = 40; x < 400 && !gris; ++x)
            for (int y = 178; y < 198; ++y)
                if (qGray(vacia.pixel(x, y)) > 100 && qGray(vacia.pixel(x, y)) < 200) gris = true;
        QVERIFY(gris);
    }

    void la_lista_de_compra_lleva_casillas_y_notas_si_hay() {
        const Fila sin_notas = fila({{"nombre", "Lunes"}, {"nombre_proveedor", Valor()}, {"fecha", "2026-09-01 08:00:00"},
                                     {"notas", ""}});
        const Fila con_notas = fila({{"nombre", "Lunes"}, {"nombre_proveedor", "Harinas"}, {"fecha", "2026-09-01 08:00:00"},
                                     {"notas", "Pedir factura"}});
        const Filas detalle = {fila({{"nombre_producto", "Harina"}, {"variante_desc", "25 kg"}, {"cantidad", 2},
                                     {"costo_estimado", 350.0}}),
                               fila({{"nombre_producto", "Azúcar"}, {"variante_desc", Valor()}, {"cantidad", 1},
                                     {"costo_estimado", Valor()}})};
        // The two lists differ only in their supplier and notes, so the difference in height is
        // the notes line alone; empty notes must not reserve any space. The second product has
        // neither variant nor cost, which the drawing has to accept.
        const QImage a = generar_lista_compra_imagen(QStringLiteral("Mi Pastelería"), sin_notas, detalle);
        const QImage b = generar_lista_compra_imagen(QStringLiteral("Mi Pastelería"), con_notas, detalle);
        QCOMPARE(a.width(), 1000);
        // The notes line, 22 below the last footer line, in the smaller row font.
        QVERIFY(b.height() - a.height() >= 18 && b.height() - a.height() <= 24);
        // The empty square of the first line, outline only.
        QVERIFY(es_tinta(a.pixel(40, 178 + 2)) && es_tinta(a.pixel(55, 178 + 17)));
        QCOMPARE(a.pixel(47, 178 + 9), qRgb(255, 255, 255));
        QVERIFY(es_tinta(a.pixel(40, 178 + 30 + 2)));
    }

    void una_fila_sin_un_campo_se_rechaza() {
        // The row has an id and a date but lacks the other columns of the sales history. A missing
        // field raises an exception and is not drawn as a blank cell, unlike a field that is
        // present with an empty value.
        Filas filas = {fila({{"id", 1}, {"fecha", "2026-09-02"}})};
        QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                                 generar_historial_ventas_imagen(QStringLiteral("x"), QStringLiteral("y"), filas));
    }

    void un_reporte_demasiado_alto_se_rechaza_con_una_frase() {
        // 164 + 30 + 26 n + 30 + 62 ≤ 32,000 holds up to n = 1,219.
        Filas filas;
        // With 1,219 sales the sum is 286 + 31,694 = 31,980, which still fits. One more row makes
        // 32,006 and passes the limit, so the two calls stand on either side of it.
        for (int i = 0; i < 1219; ++i) filas.push_back(venta(i + 1, 100, 50));
        const QImage cabe = generar_historial_ventas_imagen(QStringLiteral("Mi Pastelería"), QStringLiteral("Todo"), filas);
        QVERIFY(!cabe.isNull());
        QVERIFY(cabe.height() <= ALTO_MAXIMO_REPORTE);
        filas.push_back(venta(1220, 100, 50));
        const QString frase = rechazo([&] {
            generar_historial_ventas_imagen(QStringLiteral("Mi Pastelería"), QStringLiteral("Todo"), filas);
        });
        QVERIFY2(frase.contains(QStringLiteral("no cabe en una sola hoja")), qPrintable(frase));
        // The message also names the report, so the user knows which one did not fit.
        QVERIFY(frase.contains(QStringLiteral("Historial de ventas")));
    }


    // ---- balance report ----

    void agrupar_serie_data() {
        // No more than 31 bars are drawn, so the unit grows with the days. 32 days are four weeks
        // and 4 days, five bars. 217 days are exactly 31 weeks; one day more would need a 32nd
        // bar, so it passes to months. These are blocks of 30 days, not calendar months: 218 = 7 ×
        // 30 + 8, eight bars with 8 days in the last.
        QTest::addColumn<int>("dias");
        QTest::addColumn<QString>("unidad");
        QTest::addColumn<int>("barras");
        QTest::addColumn<int>("ultima");  // days in the last bar
        QTest::newRow("31") << 31 << QStringLiteral("día") << 31 << 1;
        QTest::newRow("32") << 32 << QStringLiteral("semana") << 5 << 4;
        QTest::newRow("217") << 217 << QStringLiteral("semana") << 31 << 7;
        QTest::newRow("218") << 218 << QStringLiteral("mes") << 8 << 8;
    }
    void agrupar_serie() {
        QFETCH(int, dias);
        QFETCH(QString, unidad);
        QFETCH(int, barras);
        QFETCH(int, ultima);
        const Filas s = serie(dias, [](int) { return 10.0; });
        const auto [b, u] = _agrupar_serie(s);
        QCOMPARE(u, unidad);
        QCOMPARE(int(b.size()), barras);
        // With one sale a day, the sales in the last bar are the days it covers. The first bar
        // keeps the date of the first day, and the sum of all the gains shows that no day was lost
        // or counted twice.
        QCOMPARE(b.back().num_ventas, double(ultima));
        QCOMPARE(b.front().dia, s.front().texto("dia"));
        double total = 0;
        for (const Barra& x : b) total += x.ganancia;
        QCOMPARE(total, 10.0 * dias);
    }

    void montos_cortos_y_rotulos() {
        // The short form is chosen by the amount before rounding: 999.6 is below 1,000, so it is
        // written as $1000 and not as $1.0k. From there on it is thousands with one decimal, and
        // the minus sign goes after the $.
        QCOMPARE(_monto_corto(999.6), QStringLiteral("$1000"));
        QCOMPARE(_monto_corto(28263), QStringLiteral("$28.3k"));
        QCOMPARE(_monto_corto(-1500), QStringLiteral("$-1.5k"));
        QCOMPARE(_monto_corto(414.5), QStringLiteral("$414"));  // halves to even
        QCOMPARE(_monto_corto(0), QStringLiteral("$0"));
        QCOMPARE(_rotulo_dia(QStringLiteral("2026-09-02")), QStringLiteral("02/09"));
        // A label that is not a date comes back unchanged.
        QCOMPARE(_rotulo_dia(QStringLiteral("semana 3")), QStringLiteral("semana 3"));
    }

    void nombre_en_ranking_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("visto");
        // 45 characters is the most a name may take. A longer one keeps 42 and adds three dots, so
        // the result is again 45 long.
        const QString a45 = QString(45, QLatin1Char('a'));
        QTest::newRow("45 letras, entero") << a45 << a45;
        QTest::newRow("46 letras, 42 y puntos") << a45 + "b" << QString(42, QLatin1Char('a')) + "...";
        // An emoji is one character, not the two halves it takes in memory.
        QTest::newRow("44 letras y un emoji, entero") << QString(44, QLatin1Char('a')) + "🎂"
                                                      << QString(44, QLatin1Char('a')) + "🎂";
        // 41 letters and five emojis are 46 characters, one too many, so 42 are kept: the letters
        // and one whole emoji. Counting QString units, where an emoji takes two, would cut through
        // the middle of it.
        QTest::newRow("emoji en el corte") << QString(41, QLatin1Char('a')) + "🎂🎂🎂🎂🎂"
                                           << QString(41, QLatin1Char('a')) + "🎂...";
    }
    void nombre_en_ranking() {
        QFETCH(QString, nombre);
        QFETCH(QString, visto);
        QCOMPARE(_nombre_en_ranking(nombre), visto);
    }

    void lineas_del_balance_con_todos_los_grupos() {
        Resumen r = resumen_base();
        // With none of the optional groups there are six lines. The keys added next bring the
        // total to 15, with the shortfall in third place.
        QCOMPARE(lineas_del_balance(r).size(), 6);
        r[QStringLiteral("faltantes_monto")] = 35.5;
        r[QStringLiteral("faltantes_num")] = 1;
        for (const char* k : {"num_ventas_abono_apartado", "monto_ventas_abono_apartado", "abonos_cobrados_periodo",
                              "saldo_pendiente_actual", "entradas_num", "entradas_cantidad", "salidas_num",
                              "salidas_cantidad", "servicios_num", "servicios_total", "caja_entradas", "caja_salidas"})
            r[QString::fromUtf8(k)] = 2;
        const QStringList l = lineas_del_balance(r);
        QCOMPARE(l.size(), 15);
        QCOMPARE(l[2], QStringLiteral("Faltantes de caja: -$35.50 (1 corte sin cuadrar)"));
        r[QStringLiteral("faltantes_num")] = 2;
        QCOMPARE(lineas_del_balance(r)[2], QStringLiteral("Faltantes de caja: -$35.50 (2 cortes sin cuadrar)"));
        // caja_entradas is still there, so its group is half filled. That raises an exception and
        // does not silently drop the line or show a zero.
        r.erase(QStringLiteral("caja_salidas"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, lineas_del_balance(r));
    }

    void una_perdida_cuelga_roja_desde_arriba() {
        QImage img = blanco(600, 260);
        QPainter p(&img);
        const int alto = dibujar_grafica_ganancias(p, serie(1, [](int) { return -120.0; }), 0, 0, 500, ALTO_GRAFICA,
                                                   _fuente(14), _fuente(14, true));
        p.end();
        QCOMPARE(alto, ALTO_GRAFICA);
        // Zero at the top of the plot (y = 26), the bar down to its bottom (26 + 166).
        const int xb = 62 + (500 - 62) / 2;
        QCOMPARE(img.pixel(xb, 26 + 80), qRgb(0xc6, 0x28, 0x28));
        QCOMPARE(img.pixel(xb, 26 + 165), qRgb(0xc6, 0x28, 0x28));
        QCOMPARE(img.pixel(xb, 26 + 170), qRgb(255, 255, 255));
        QCOMPARE(img.pixel(xb, 26), qRgb(0x55, 0x55, 0x55));  // the zero line over the bar
    }

    void ganancias_y_perdidas_reparten_la_linea_cero() {
        QImage img = blanco(600, 260);
        QPainter p(&img);
        dibujar_grafica_ganancias(p, serie(4, [](int i) { return i % 2 ? -100.0 : 300.0; }), 0, 0, 500, ALTO_GRAFICA,
                                  _fuente(14), _fuente(14, true));
        p.end();
        // Range 400: zero at 26 + 166 × 300 / 400 = 150.5.
        bool verde_arriba = false, rojo_abajo = false;
        // The gains end at the zero line near row 150 and the losses start there, so row 100 can
        // only show green and row 170 only red. The whole width is scanned so that the test does
        // not depend on where each bar stands.
        for (int x = 62; x < 500; ++x) {
            verde_arriba |= img.pixel(x, 100) == qRgb(0x2e, 0x7d, 0x32);
            rojo_abajo |= img.pixel(x, 170) == qRgb(0xc6, 0x28, 0x28);
        }
        QVERIFY(verde_arriba && rojo_abajo);
        QCOMPARE(img.pixel(300, 150), qRgb(0x55, 0x55, 0x55));
    }

    void sin_ganancia_un_aviso_corto() {
        // Five days of zero gain are data but give nothing to plot, so the place reserved is only
        // as high as the notice. With no days at all, the height is 0.
        QVERIFY(!hay_algo_que_graficar(serie(5, [](int) { return 0.0; })));
        const auto [x, alto] = sitio_para_la_grafica(lineas_del_balance(resumen_base()), _fuente(14), 30, 820,
                                                     serie(5, [](int) { return 0.0; }));
        QVERIFY(x.has_value());
        QCOMPARE(alto, ALTO_AVISO_SIN_VENTAS);
        QCOMPARE(sitio_para_la_grafica({}, _fuente(14), 30, 820, {}).second, 0);
        // Too little room beside a very wide line: no chart at all.
        QVERIFY(!sitio_para_la_grafica({QString(QStringLiteral("W")).repeated(60)}, _fuente(14), 30, 820,
                                       serie(5, [](int) { return 1.0; }))
                     .first);
    }

    void el_reporte_de_balance_completo() {
        DatosBalance d = balance_de_prueba();
        const QImage img = generar_reporte_imagen(d);
        QCOMPARE(img.width(), 850);
        if (qEnvironmentVariableIsSet("DORVENA_CAPTURAS")) img.save(QStringLiteral("/tmp/reporte_balance.png"));
        // The business name in the report blue, the shortfall in red.
        bool azul = false, rojo = false;
        for (int y = 30; y < 66; ++y)
            for (int x = 300; x < 550; ++x) azul |= img.pixel(x, y) == qRgb(0x15, 0x65, 0xc0);
        // The shortfall is looked for in the last 40 rows and near the right edge. The limits are
        // loose because thin letters are mostly smoothed edges and few of their pixels keep the
        // pure red.
        for (int y = img.height() - 40; y < img.height(); ++y)
            for (int x = 700; x < 820; ++x) rojo |= qRed(img.pixel(x, y)) > 150 && qGreen(img.pixel(x, y)) < 100;
        QVERIFY(azul && rojo);
        // Thousands of low variants: the list is cut to what fits one sheet, never refused.
        DatosBalance muchos = d;
        muchos.stock_bajo = Filas(5000, d.stock_bajo.front());
        const QImage alto = generar_reporte_imagen(muchos);
        // The lower limit matters as much as the upper one: ending within 200 pixels of the
        // maximum shows that the list was filled as far as the sheet allows and not cut short
        // early.
        QVERIFY(alto.height() <= ALTO_MAXIMO_REPORTE && alto.height() > ALTO_MAXIMO_REPORTE - 200);
        // A best seller missing a field draws nothing and raises.
        d.top_vendidos = {fila({{"nombre_producto", "x"}})};
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, generar_reporte_imagen(d));
    }

    void galeria_de_tablas() {
        // Every table report on a small fixture; DORVENA_CAPTURAS=1 leaves them in /tmp to look at.
        const QString n = QStringLiteral("Pastelería La Esperanza");
        const Filas ventas = {venta(1, 420, 100), venta(2, 43, 10)};
        const Filas pagos = {fila({{"venta_id", 7}, {"fecha", "2026-09-02 12:00:00"}, {"orden", 2}, {"cliente", "Lupita"},
                                   {"metodo_pago", "Apartado"}, {"monto", 100.0}, {"origen", "Abono"},
                                   {"empleado_usuario", "ana"}, {"venta_total", 1000.0}, {"saldo_pendiente", 400.0},
                                   {"resta", 400.0}})};
        const Filas pedidos = {fila({{"id", 7}, {"fecha_entrega", "2026-09-05 18:00"}, {"cliente", "Lupita"},
                                     {"instrucciones", "Feliz cumpleaños Sofía, con fresas y betún de chocolate"},
                                     {"estado_pedido", "Pendiente"}, {"saldo_pendiente", 400.0}})};
        const Filas compras = {fila({{"fecha", "2026-09-01 09:00:00"}, {"nombre_proveedor", "Harinas del Bajío"},
                                     {"total", 250.5}, {"notas", ""}, {"empleado_usuario", "ana"}})};
        const Filas auditoria = {fila({{"fecha", "2026-09-02 08:00:00"}, {"empleado_usuario", "ana"},
                                       {"accion", "VENTA_ANULADA"}, {"detalle", "Detalle"}})};
        // The names are used only for the files saved to look at. The test itself checks that
        // every table is drawn without an exception and has the common width of 1150.
        const std::vector<std::pair<QString, QImage>> imagenes = {
            {"ventas", generar_historial_ventas_imagen(n, QStringLiteral("Del 2026-09-02 al 2026-09-02"), ventas)},
            {"abonos", generar_historial_abonos_imagen(n, QStringLiteral("Todo"), pagos)},
            {"pedidos", generar_pedidos_especiales_imagen(n, QStringLiteral("Pendientes"), pedidos)},
            {"compras", generar_compras_imagen(n, QStringLiteral("Todo"), compras)},
            {"auditoria", generar_auditoria_imagen(n, QStringLiteral("Todo"), auditoria, {})},
            {"inventario", generar_inventario_imagen(n, QStringLiteral("Todo el inventario"),
                                                     {variante("Pastel de tres leches con fresas y nuez", 5, 5, true)})},
        };
        for (const auto& [nombre, img] : imagenes) {
            QCOMPARE(img.width(), 1150);
            if (qEnvironmentVariableIsSet("DORVENA_CAPTURAS")) img.save(QStringLiteral("/tmp/reporte_%1.png").arg(nombre));
        }
    }

    // ---- PDF ----

    void el_pdf_es_una_pagina_del_tamano_de_la_imagen() {
        const QImage img = generar_historial_ventas_imagen(QStringLiteral("Mi Pastelería"), QStringLiteral("Hoy"),
                                                           {venta(1, 120, 70), venta(2, 80, 20)});
        const QByteArray pdf = pdf_de_imagen(img);
        QVERIFY(pdf.startsWith("%PDF"));
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("reporte.pdf"));
        // An empty optional means that the file was written; on failure it holds the message.
        QCOMPARE(escribir_pdf(img, ruta), std::optional<QString>());

        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {ruta});
        // The checks on the PDF use the Poppler command-line tools, so pdfinfo, pdfimages and
        // pdftoppm must be installed. If a tool cannot be started the wait returns false and the
        // test fails here.
        QVERIFY(info.waitForFinished(20000));
        const QString salida = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(salida.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(salida));
        // One pixel of the image is one point of the page. That is why rendering at 72 dpi, one
        // pixel per point, must give the image's size back further down.
        QVERIFY2(salida.contains(QRegularExpression(
                     QStringLiteral("Page size:\\s+%1 x %2 pts\\n").arg(img.width()).arg(img.height()))),
                 qPrintable(salida));

        // The embedded image is the report itself, pixel for pixel: lossless, never JPEG.
        QProcess extraer;
        extraer.start(QStringLiteral("pdfimages"), {QStringLiteral("-png"), ruta, dir.filePath(QStringLiteral("img"))});
        QVERIFY(extraer.waitForFinished(20000));
        const QImage dentro(dir.filePath(QStringLiteral("img-000.png")));
        // Both sides are converted to RGB32 because the PNG may be loaded in another format, and
        // QImage does not take images of different formats as equal. /DCTDecode is the PDF filter
        // for JPEG data, so its absence confirms that nothing was compressed with loss.
        QCOMPARE(dentro.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32));
        QVERIFY(!pdf.contains("/DCTDecode"));

        // And the page shows it: rendered back at 72 dpi it has the image's size and its ink.
        QProcess png;
        png.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                               QStringLiteral("-singlefile"), ruta, dir.filePath(QStringLiteral("p"))});
        QVERIFY(png.waitForFinished(20000));
        const QImage vuelta(dir.filePath(QStringLiteral("p.png")));
        QCOMPARE(vuelta.size(), img.size());
        QCOMPARE(filas_con_tinta(vuelta, QRect(0, 150, 1150, 40)).first >= 0, true);
    }

    void un_pdf_que_no_se_puede_guardar_no_deja_medio_archivo() {
        const QImage img = generar_historial_ventas_imagen(QStringLiteral("Mi Pastelería"), QStringLiteral("Hoy"), {});
        QTemporaryDir dir;
        // A folder where the file should be, and a file where its folder should be.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("soy_carpeta.pdf")));
        QFile archivo(dir.filePath(QStringLiteral("soy_archivo")));
        QVERIFY(archivo.open(QIODevice::WriteOnly));
        archivo.close();
        // Both paths fail for every user, root included: a file cannot take the place of a folder,
        // and a plain file cannot contain another. Each must return a message that is not empty.
        for (const QString& ruta : {dir.filePath(QStringLiteral("soy_carpeta.pdf")),
                                    dir.filePath(QStringLiteral("soy_archivo/reporte.pdf"))}) {
            const auto fallo = escribir_pdf(img, ruta);
            QVERIFY(fallo && !fallo->isEmpty());
        }
        // Only the file made by the test is left, so a failed write leaves neither a partial PDF
        // nor a temporary file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("soy_archivo")});
        // Root is not held back by permission bits, so the write would succeed and the check would
        // fail. It runs only for other users.
        if (geteuid() != 0) {
            const QString solo_lectura = dir.filePath(QStringLiteral("solo_lectura"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("solo_lectura")));
            // Read and execute without write: the folder can be entered and listed, which isEmpty
            // needs afterwards, but no file can be created in it.
            QFile::setPermissions(solo_lectura, QFile::ReadOwner | QFile::ExeOwner);
            QVERIFY(escribir_pdf(img, solo_lectura + QStringLiteral("/r.pdf")).has_value());
            QVERIFY(QDir(solo_lectura).isEmpty());
        }
    }
};

// Supplies main(), with the Qt application that fonts and painting need. The .moc include has to
// follow because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestReporte)
#include "test_reporte.moc"
