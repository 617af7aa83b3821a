// The sales and balance report with the profit chart.
#include "base/utilidades.h"
#include "reportes/paleta.h"
#include "reportes/reporte.h"
#include "venta/ticket.h"

#include <cmath>
#include <stdexcept>

namespace reporte {
namespace {

constexpr double X_IZQ = 30, X_DER = 820;
// Vertical steps of a balance line and of a list row. The height sum in generar_reporte_imagen
// writes the list step as a literal 22, so the two must change together.
constexpr int ALTO_BALANCE = 24, ALTO_LISTA = 22;

// Throws with the missing key in the message. The balance lines are built before the canvas
// exists, so a missing figure stops the report with nothing drawn.
double requerido(const Resumen& r, const char* clave) {
    auto it = r.find(QString::fromUtf8(clave));
    if (it == r.end())
        throw std::out_of_range(QStringLiteral("Falta el dato «%1» del balance.").arg(QString::fromUtf8(clave)).toStdString());
    return it->second;
}

bool tiene(const Resumen& r, const char* clave) { return r.count(QString::fromUtf8(clave)) > 0; }

// Rounds to a whole number with halves away from zero, so 2.5 gives "3"; _monto_corto rounds its
// halves to even instead.
QString cuenta(double v) { return QString::number(qint64(std::llround(v))); }

// Size "500 ml" and flavour "Coco" turn "Suero" into "Suero (500 ml / Coco)". A part that is blank
// after trimming is left out, and with neither part the name comes back without parentheses.
QString con_variante(const Fila& f) {
    QStringList partes;
    for (const char* c : {"tamano", "sabor"}) {
        const QString t = f.texto(c).trimmed();
        if (!t.isEmpty()) partes << t;
    }
    const QString nombre = f.texto("nombre_producto");
    return partes.isEmpty() ? nombre : nombre + QStringLiteral(" (") + partes.join(QStringLiteral(" / ")) + QStringLiteral(")");
}

// Also serves generar_reporte_imagen as a check: calling it reads each field the chart needs, so a
// row lacking one raises there.
Barra barra_de(const Fila& f) {
    return {f.texto("dia"), f.real("ingresos"), f.real("costos"), f.real("ganancia"), f.real("num_ventas")};
}

}  // namespace

QString _nombre_en_ranking(const QString& nombre) {
    // Counted in characters (an emoji is one, not two halves): a ranking keeps its columns
    // clear without measuring.
    const QList<uint> letras = nombre.toUcs4();
    // A name of 46 characters becomes 42 plus three dots, 45 in all, so a cut name is no longer
    // than the longest whole one.
    if (letras.size() <= 45) return nombre;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(letras.constData()), 42) + QStringLiteral("...");
}

// Six lines are always present; the optional groups add 1, 3, 3 and 2, up to 15. One key opens
// each group, and once it is there the group's other figures are required too. The number of lines
// sets the height of the balance block and the widest one sets where the chart starts.
QStringList lineas_del_balance(const Resumen& r) {
    QStringList l;
    l << QStringLiteral("Ingresos: ") + monto(requerido(r, "ingresos"));
    l << QStringLiteral("Costos: ") + monto(requerido(r, "costos"));
    // A shortfall of zero gets no line. The minus sign is part of the text, so the amount is
    // expected to be positive.
    if (tiene(r, "faltantes_monto") && requerido(r, "faltantes_monto") != 0) {
        const double n = requerido(r, "faltantes_num");
        l << QStringLiteral("Faltantes de caja: -") + monto(requerido(r, "faltantes_monto")) + QStringLiteral(" (") +
                 cuenta(n) + QStringLiteral(" corte") + (std::llround(n) == 1 ? QString() : QStringLiteral("s")) +
                 QStringLiteral(" sin cuadrar)");
    }
    l << QStringLiteral("Ganancia: ") + monto(requerido(r, "ganancia"));
    l << QStringLiteral("No. de ventas: ") + cuenta(requerido(r, "num_ventas"));
    l << QStringLiteral("Valor inventario (costo): ") + monto(requerido(r, "valor_inventario"));
    l << QStringLiteral("Caja inicial: ") + monto(requerido(r, "caja_inicial"));
    if (tiene(r, "num_ventas_abono_apartado")) {
        l << QStringLiteral("Ventas a Apartado: ") + cuenta(requerido(r, "num_ventas_abono_apartado")) +
                 QStringLiteral(" (") + monto(requerido(r, "monto_ventas_abono_apartado")) + QStringLiteral(")");
        l << QStringLiteral("Abonos cobrados en el periodo: ") + monto(requerido(r, "abonos_cobrados_periodo"));
        l << QStringLiteral("Saldo pendiente (esas ventas): ") + monto(requerido(r, "saldo_pendiente_actual"));
    }
    if (tiene(r, "entradas_num")) {
        l << QStringLiteral("Entradas de inventario: ") + cuenta(requerido(r, "entradas_num")) + QStringLiteral(" (") +
                 cuenta(requerido(r, "entradas_cantidad")) + QStringLiteral(" unidades)");
        l << QStringLiteral("Salidas de inventario: ") + cuenta(requerido(r, "salidas_num")) + QStringLiteral(" (") +
                 cuenta(requerido(r, "salidas_cantidad")) + QStringLiteral(" unidades)");
        l << QStringLiteral("Servicios realizados: ") + cuenta(requerido(r, "servicios_num")) + QStringLiteral(" (") +
                 monto(requerido(r, "servicios_total")) + QStringLiteral(")");
    }
    if (tiene(r, "caja_entradas")) {
        l << QStringLiteral("Entradas de caja: ") + monto(requerido(r, "caja_entradas"));
        l << QStringLiteral("Salidas de caja: ") + monto(requerido(r, "caja_salidas"));
    }
    return l;
}

// Looks at the profit alone, and a loss counts as much as a gain. The place for the chart and the
// drawing both ask this function, so the height reserved agrees with the height used.
bool hay_algo_que_graficar(const Filas& serie) {
    for (const Fila& f : serie)
        if (f.real("ganancia") != 0) return true;
    return false;
}

std::pair<std::optional<double>, int> sitio_para_la_grafica(const QStringList& lineas_resumen, const QFont& fuente,
                                                            double x_izq, double x_der, const Filas& serie) {
    if (serie.empty()) return {std::nullopt, 0};
    int mas_ancha = 0;
    for (const QString& l : lineas_resumen) mas_ancha = std::max(mas_ancha, _ancho(l, fuente));
    // The 10 is the indent of the balance lines, drawn at 40, and the 30 is the gap before the
    // chart. With edges 30 and 820, a widest line of 450 gives x = 520 and leaves exactly 300,
    // which still fits; at 451 the chart is dropped.
    const double x = x_izq + 10 + mas_ancha + 30;
    if (x_der - x < ANCHO_MINIMO_GRAFICA) return {std::nullopt, 0};
    return {x, hay_algo_que_graficar(serie) ? ALTO_GRAFICA : ALTO_AVISO_SIN_VENTAS};
}

// Up to 31 rows give one bar each, up to 217 are summed by sevens, and more than that by thirties.
// Groups are runs of consecutive rows, not calendar weeks or months: 90 rows make 12 bars of seven
// and a last one of six.
std::pair<std::vector<Barra>, QString> _agrupar_serie(const Filas& serie) {
    const size_t n = serie.size();
    std::vector<Barra> barras;
    if (n <= size_t(MAX_BARRAS)) {
        for (const Fila& f : serie) barras.push_back(barra_de(f));
        return {barras, QStringLiteral("día")};
    }
    const size_t grupo = n <= size_t(MAX_BARRAS) * 7 ? 7 : 30;
    for (size_t i = 0; i < n; i += grupo) {
        // The group starts as a copy of its first row, so the bar carries that row's day as its
        // label.
        Barra b = barra_de(serie[i]);
        for (size_t j = i + 1; j < std::min(n, i + grupo); ++j) {
            const Barra o = barra_de(serie[j]);
            b.ingresos += o.ingresos;
            b.costos += o.costos;
            b.ganancia += o.ganancia;
            b.num_ventas += o.num_ventas;
        }
        barras.push_back(b);
    }
    return {barras, grupo == 7 ? QStringLiteral("semana") : QStringLiteral("mes")};
}

// Splits year-month-day at the hyphens and answers day/month. A text with fewer than three parts
// comes back unchanged.
QString _rotulo_dia(const QString& dia, const QString&) {
    const QStringList partes = dia.split(QLatin1Char('-'));
    if (partes.size() < 3) return dia;
    return partes[2] + QLatin1Char('/') + partes[1];
}

// The sign goes after the "$": -1234 gives "$-1.2k", and -50 gives "$-50".
QString _monto_corto(double valor) {
    const QString signo = valor < 0 ? QStringLiteral("-") : QString();
    const double a = std::abs(valor);
    if (a >= 1000) return QStringLiteral("$") + signo + QString::number(a / 1000, 'f', 1) + QLatin1Char('k');
    return QStringLiteral("$") + signo + QString::number(qint64(std::nearbyint(a)));  // halves to even
}

int dibujar_grafica_ganancias(QPainter& p, const Filas& serie, double x, double y, double ancho, int alto,
                              const QFont& fuente, const QFont& fuente_titulo) {
    if (serie.empty() || ancho < ANCHO_MINIMO_GRAFICA) return 0;
    const auto [barras, unidad] = _agrupar_serie(serie);
    // Both limits start at 0, so the zero line lies inside the plot even when the bars are all
    // gains or all losses.
    double tope = 0, piso = 0;
    for (const Barra& b : barras) {
        tope = std::max(tope, b.ganancia);
        piso = std::min(piso, b.ganancia);
    }
    const QString titulo = QStringLiteral("Ganancia por ") + unidad;
    if (!hay_algo_que_graficar(serie)) {
        _texto(p, titulo, x, y, fuente_titulo);
        _texto(p, QStringLiteral("Sin ventas en el periodo."), x, y + 26, fuente, QColor(GRIS_ROTULO));
        return ALTO_AVISO_SIN_VENTAS;
    }
    _texto(p, titulo, x, y + 0, fuente_titulo);
    // Takes 26 for the title and 18 for the day labels; a height of 210 leaves 166 for the bars.
    const double y_area = y + 26, alto_area = alto - 26 - 18;
    // The 62 pixels on the left hold the amounts, which are right-aligned 6 pixels short of the
    // plot.
    const double x_area = x + 62, ancho_area = ancho - 62;
    double rango = tope - piso;
    // The gains and losses of a group can cancel out, leaving bars of 0 although single days are
    // not. The range of 1 avoids dividing by zero.
    if (rango == 0) rango = 1.0;
    // With a top of 300 and a bottom of -100 the range is 400, so zero lies at 166 × 300 / 400 =
    // 124.5 below the plot's upper edge.
    const double y_cero = y_area + alto_area * tope / rango;

    // Rules at the bottom, middle and top of the range. For -100 to 300 they read -100, 100 and
    // 300, so the middle one is not the zero line.
    for (double fraccion : {0.0, 0.5, 1.0}) {
        const double valor = piso + rango * fraccion;
        const double yl = y_area + alto_area * (1 - fraccion);
        // Rules on whole pixels, as crisp as the report's other lines.
        p.fillRect(QRectF(x_area, std::floor(yl), ancho_area + 1, 1), QColor(GRIS_EJE));
        _texto_der(p, _monto_corto(valor), x_area - 6, yl - 7, fuente, QColor(GRIS_ROTULO));
    }

    const double n = double(barras.size());
    // Shares the width among the bars with 3 pixels between them, within 2 to 46. In a plot 388
    // wide, 31 bars get (388 - 93) / 31, about 9.5 each, while 5 bars would get 74.6 and are held
    // at 46.
    const double ancho_barra = std::min<double>(ANCHO_MAX_BARRA, std::max(2.0, (ancho_area - 3 * n) / n));
    const double paso = ancho_barra + 3;
    // Centres the bars as a group. Where the minimum width makes them wider than the plot, they
    // start at its left edge.
    const double x0 = x_area + std::max(0.0, (ancho_area - paso * n) / 2);
    for (size_t i = 0; i < barras.size(); ++i) {
        const double v = barras[i].ganancia;
        const double xb = x0 + paso * double(i);
        const double h = std::abs(v) / rango * alto_area;
        double arriba = v >= 0 ? y_cero - h : y_cero;
        const double abajo = v >= 0 ? y_cero : y_cero + h;
        if (v != 0 && abajo - arriba < 1) arriba = abajo - 1;  // a sliver still shows: its top moves up
        p.fillRect(QRectF(xb, arriba, ancho_barra, abajo - arriba + 1),
                   QColor(v >= 0 ? VERDE_GANANCIA : ROJO_PERDIDA));
    }
    // Drawn after the bars, so that the zero line stays visible across their ends.
    p.fillRect(QRectF(x_area, std::floor(y_cero), ancho_area + 1, 1), QColor("#555555"));

    // Day labels: the first and the last always, the others where they keep their distance.
    const double y_rotulo = y_area + alto_area + 4;
    auto centro = [&](size_t i) { return x0 + paso * double(i) + ancho_barra / 2; };
    auto rotulo = [&](size_t i) { return _rotulo_dia(barras[i].dia, unidad); };
    const QColor gris(GRIS_ROTULO);
    _texto_centro(p, rotulo(0), centro(0), y_rotulo, fuente, gris);
    // Right edge of the last label placed so far, moved on by each label drawn in the loop; limite
    // is the left edge of the final label, which is already drawn.
    double ocupado = centro(0) + _ancho(rotulo(0), fuente) / 2.0;
    double limite = std::numeric_limits<double>::infinity();
    const size_t ultimo = barras.size() - 1;
    if (ultimo > 0) {
        _texto_centro(p, rotulo(ultimo), centro(ultimo), y_rotulo, fuente, gris);
        limite = centro(ultimo) - _ancho(rotulo(ultimo), fuente) / 2.0;
    }
    for (size_t i = 1; i < ultimo; ++i) {
        const double w = _ancho(rotulo(i), fuente);
        const double izq = centro(i) - w / 2, der = centro(i) + w / 2;
        // A label needs 8 free pixels on both sides. With ocupado at 100 it must start at 108 or
        // later, otherwise this bar goes unlabelled and the next one is tried.
        if (izq < ocupado + AIRE_ROTULO || der > limite - AIRE_ROTULO) continue;
        _texto_centro(p, rotulo(i), centro(i), y_rotulo, fuente, gris);
        ocupado = der;
    }
    return alto;
}

// Builds the balance lines, reads the rows' fields, works out the full height, and then draws from
// top to bottom with y as a running position. The height is summed before drawing, so a change to
// a step or section below needs the same change in sin_stock.
QImage generar_reporte_imagen(const DatosBalance& d) {
    const QFont f_seccion = _fuente(17, true), f_texto = _fuente(14), f_negrita = _fuente(14, true);
    const QStringList lineas = lineas_del_balance(d.resumen);
    // Every row field is read before drawing, so a missing one draws nothing.
    for (const Filas* lista : {&d.top_vendidos, &d.menos_vendidos})
        for (const Fila& f : *lista) {
            f.texto("nombre_producto");
            f.real("cantidad_total");
            f.real("total_vendido");
        }
    for (const Fila& f : d.stock_bajo) con_variante(f), f.real("stock");
    for (const Fila& f : d.faltantes_caja) f.texto("fecha_cierre"), f.texto("empleado_usuario"), f.real("diferencia");
    for (const Fila& f : d.ganancia_diaria) barra_de(f);

    const double x_der = d.ancho_px - 30;
    const auto [x_grafica, alto_grafica] = sitio_para_la_grafica(lineas, f_texto, X_IZQ, x_der, d.ganancia_diaria);
    // The block takes the taller of text and chart: 6 lines need 144, so a chart of 210 decides,
    // while 9 lines need 216 and outgrow it.
    const int B = std::max(ALTO_BALANCE * int(lineas.size()), alto_grafica);
    const int t = int(d.top_vendidos.size()), m = int(d.menos_vendidos.size()), s = int(d.stock_bajo.size()),
              f = int(d.faltantes_caja.size());
    // Everything except the low-stock rows, in drawing order: 30 + 124 is the first heading's y of
    // 154, and the last 30 is the bottom margin. An empty ranking still counts one row, for its
    // grey sentence.
    const qint64 sin_stock = 30 + 124 + (26 + B + 20) + (26 + 22 + 22 * std::max(1, t) + 20) +
                             (26 + 22 + 22 * std::max(1, m) + 20) + (26 + 22) +
                             (f > 0 ? 46 + 22 + 22 * qint64(f) : 0) + 30;
    // A shop with thousands of low variants would make the balance too tall for one sheet:
    // then the list shows as many as fit and says how many more the inventory holds.
    int s_dibujados = s;
    // The row subtracted makes room for the "… y N más" line. With sin_stock at 1000, 31000 / 22
    // gives 1409, so 1408 products are drawn and the height comes to 1000 + 22 × 1409 = 31998.
    if (sin_stock + 22 * qint64(std::max(1, s)) > ALTO_MAXIMO_REPORTE)
        s_dibujados = int(std::max<qint64>(0, (ALTO_MAXIMO_REPORTE - sin_stock) / 22 - 1));
    const qint64 alto = sin_stock + 22 * qint64(std::max(1, s_dibujados) + (s_dibujados < s ? 1 : 0));
    // Shortening the stock list cannot help when the other sections alone are too tall. The cap at
    // one above the maximum keeps the conversion to int in range and still makes lienzo refuse the
    // canvas.
    QImage img = lienzo(d.ancho_px, int(std::min<qint64>(alto, ALTO_MAXIMO_REPORTE + 1)),
                        QStringLiteral("El reporte de ventas y balance"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    dibujar_membrete(img, p, {d.nombre_farmacia, QStringLiteral("Reporte de Ventas y Balance"), d.periodo_texto,
                              std::nullopt, d.logo_path});

    _texto(p, QStringLiteral("Balance del periodo"), X_IZQ, 154, f_seccion);
    double y = 180;
    for (const QString& l : lineas) {
        _texto(p, l, 40, y, f_texto);
        y += ALTO_BALANCE;
    }
    if (x_grafica)
        dibujar_grafica_ganancias(p, d.ganancia_diaria, *x_grafica, 180, x_der - *x_grafica, alto_grafica, f_texto,
                                  f_negrita);
    // Set from the block's height and not from the last line's y, because the chart may reach
    // lower than the text.
    y = 180 + B + 10;
    // Draws at the current y and moves it down 10. With the 10 added before most calls, this makes
    // the 20 between sections that sin_stock counts.
    auto regla = [&] {
        p.fillRect(QRectF(X_IZQ, y, x_der - X_IZQ + 1, 1), QColor("#cccccc"));
        y += 10;
    };
    regla();

    // Right edge of the quantities, at 70% of the usable width: 30 + 0.7 × 790 = 583 on a report
    // 850 wide. The cashier column further down starts 120 to its left.
    const double col_cantidad = X_IZQ + 0.7 * (x_der - X_IZQ);
    const QColor gris("#888888");
    // Draws one ranking from the current y and leaves y just below it. Its steps are 26 for the
    // title, 22 for the header and 22 for each row or for the empty sentence, as sin_stock counts
    // them.
    auto ranking = [&](const QString& titulo, const Filas& filas, const QString& vacio) {
        _texto(p, titulo, X_IZQ, y, f_seccion);
        y += 26;
        _texto(p, QStringLiteral("Producto"), 40, y, f_negrita);
        _texto_der(p, QStringLiteral("Cant."), col_cantidad, y, f_negrita);
        _texto_der(p, QStringLiteral("Total"), x_der, y, f_negrita);
        y += ALTO_LISTA;
        int n = 0;
        for (const Fila& r : filas) {
            ++n;
            _texto(p, QStringLiteral("%1. ").arg(n) + _nombre_en_ranking(r.texto("nombre_producto")), 40, y, f_texto);
            _texto_der(p, cuenta(r.real("cantidad_total")), col_cantidad, y, f_texto);
            _texto_der(p, monto(r.real("total_vendido")), x_der, y, f_texto);
            y += ALTO_LISTA;
        }
        if (filas.empty()) {
            _texto(p, vacio, 40, y, f_texto, gris);
            y += ALTO_LISTA;
        }
    };
    ranking(QStringLiteral("Top 10 productos más vendidos"), d.top_vendidos,
            QStringLiteral("Sin ventas registradas en este periodo."));
    y += 10;
    regla();
    ranking(QStringLiteral("Top 10 que casi no se venden"), d.menos_vendidos,
            QStringLiteral("No hay productos activos para mostrar."));
    y += 10;
    regla();

    _texto(p, QStringLiteral("Alerta: stock bajo"), X_IZQ, y, f_seccion);
    y += 26;
    _texto(p, QStringLiteral("Producto"), 40, y, f_negrita);
    _texto_der(p, QStringLiteral("Stock"), x_der, y, f_negrita);
    y += ALTO_LISTA;
    // Takes rows from the front of the list, so the caller's order decides which products remain
    // when it is shortened.
    for (int i = 0; i < s_dibujados; ++i) {
        const Fila& r = d.stock_bajo[size_t(i)];
        _texto(p, con_variante(r), 40, y, f_texto);
        _texto_der(p, cuenta(r.real("stock")), x_der, y, f_texto);
        y += ALTO_LISTA;
    }
    if (s_dibujados < s) {
        _texto(p, QStringLiteral("… y %1 más con stock bajo: la lista completa está en Inventario.")
                      .arg(formato_numero(s - s_dibujados, 0)),
               40, y, f_texto, gris);
        y += ALTO_LISTA;
    }
    if (d.stock_bajo.empty()) {
        _texto(p, QStringLiteral("Sin productos con stock bajo."), 40, y, f_texto, gris);
        y += ALTO_LISTA;
    }

    // Without shortfalls the section is left out entirely, heading included, which matches the f >
    // 0 term of the height. Its 46 is 10 + 10 for the rule and 26 for the title.
    if (!d.faltantes_caja.empty()) {
        const QColor rojo(paleta::COLOR_PELIGRO);
        y += 10;
        regla();
        _texto(p, QStringLiteral("Faltantes de caja del periodo"), X_IZQ, y, f_seccion, rojo);
        y += 26;
        _texto(p, QStringLiteral("Cierre"), 40, y, f_negrita);
        _texto(p, QStringLiteral("Cajero"), col_cantidad - 120, y, f_negrita);
        _texto_der(p, QStringLiteral("Faltó"), x_der, y, f_negrita);
        y += ALTO_LISTA;
        for (const Fila& r : d.faltantes_caja) {
            const QString cierre = r.texto("fecha_cierre");
            _texto(p, cierre.isEmpty() ? QStringLiteral("—") : cierre, 40, y, f_texto);
            _texto(p, r.texto("empleado_usuario"), col_cantidad - 120, y, f_texto);
            // The sign is dropped and a minus written in front, so a difference of -50 or 50 shows
            // as "-$50.00".
            _texto_der(p, QStringLiteral("-") + monto(std::abs(r.real("diferencia"))), x_der, y, f_texto, rojo);
            y += ALTO_LISTA;
        }
    }
    // Ends painting on the image before it is passed on for cropping.
    p.end();
    return recortar_al_contenido(img);
}

}  // namespace reporte
