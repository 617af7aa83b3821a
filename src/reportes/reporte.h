#pragma once
// Every printable document other than the sale ticket is drawn here as one tall
// white raster image, exactly as tall as its content: the sales and balance
// report with its profit chart, the table reports, and the kit they share
// (fonts, the two measures of a text, cutting to a width, alignment, wrapping,
// justified text, the logo, the letterhead, the canvas).
//
// Nothing here reads the database or a setting: callers pass the rows, the
// texts, the business name and the logo's path. A row that lacks a field a
// report reads raises (std::out_of_range from Fila) to the caller, which shows it.
#include "base/fila.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace reporte {

// ---- Kit constants ----
inline const QString WINDOWS_FONTS_DIR = QStringLiteral("C:\\Windows\\Fonts");
inline constexpr int ALTO_LOGO_REPORTE = 92;
inline constexpr int ANCHO_MAX_LOGO_REPORTE = 190;
inline constexpr int AIRE_COLUMNA = 14;
// The tallest canvas a report may take. Beyond it the report is refused with a
// sentence (ErrorValidacion) before anything is allocated: a canvas of 1150 × 32,000
// is 147 MB in memory, about 1,200 table rows, and still one PDF page that viewers open.
inline constexpr int ALTO_MAXIMO_REPORTE = 32000;

// ---- Fonts ----
// Segoe UI at `tamano` pixels from the Windows fonts folder when it is there; else the
// program's own Open Sans (bundled in its resources), never a font that ignores the size.
QFont _fuente(int tamano, bool negrita = false);
// The family _fuente draws with on this machine (tests pin it).
QString familia_de_reporte();

// ---- Measures ----
// Width of the ink of `texto` (left to right edge of the drawn glyphs), whole pixels.
int _ancho(const QString& texto, const QFont& fuente);
// Distance the pen moves (side bearings and trailing blanks included).
double _avance(const QString& texto, const QFont& fuente);
// `texto` when its ink fits in `ancho_max_px`; else its longest fitting beginning, trailing
// blanks dropped, followed by "…"; empty when not even "…" fits.
QString _recortar(const QString& texto, const QFont& fuente, double ancho_max_px);

// ---- Drawing text (y is the line's ascender line) ----
void _texto(QPainter& p, const QString& texto, double x, double y, const QFont& fuente,
            const QColor& fill = Qt::black);
void _texto_der(QPainter& p, const QString& texto, double x_derecha, double y, const QFont& fuente,
                const QColor& fill = Qt::black);
void _texto_centro(QPainter& p, const QString& texto, double x_centro, double y, const QFont& fuente,
                   const QColor& fill = Qt::black);

using Lineas = std::vector<QStringList>;  // each line its words, not yet joined
// Greedy wrap at single blanks; a word wider than the width stays whole on its own line.
Lineas _partir_lineas(const QString& texto, const QFont& fuente, double ancho_max_px);
// Justified lines; the last line and lines of one word left-aligned. Answers the y below them.
double _dibujar_lineas_justificadas(QPainter& p, const Lineas& lineas, const QFont& fuente, double x_izq,
                                    double ancho_max_px, double y, double alto_linea,
                                    const QColor& fill = Qt::black);
double _dibujar_bullets_justificados(QPainter& p, const QStringList& items, const QFont& fuente, double x_izq,
                                     double x_der, double y, double alto_linea, double indent = 18,
                                     double espacio_entre_items = 10, const QColor& fill = QColor("#333333"));
// A filled box with a coloured bar on its left, a title and justified body lines
// (wrapped by the caller to x_der − x_izq − 48). Answers the box's bottom edge.
double _dibujar_caja_destacada(QPainter& p, double x_izq, double x_der, double y, const QString& titulo,
                               const Lineas& lineas_cuerpo, const QFont& f_titulo, const QFont& f_texto,
                               const QColor& color_barra, const QColor& color_fondo, double alto_linea = 20);

// ---- Logo, canvas, letterhead ----
// Pastes the logo scaled to `alto_px` high (at most 190 wide), Lanczos, through its own
// transparency. Answers what was pasted, or (0, 0) when there is no usable logo. Never fails.
QSize pegar_logo_negocio(QImage& img, const QString& logo_path, int x = 30, int y = 22,
                         int alto_px = ALTO_LOGO_REPORTE);
// A white canvas; a height beyond ALTO_MAXIMO_REPORTE raises ErrorValidacion with `que`
// (what is too long, e.g. "El historial de ventas") in the sentence.
QImage lienzo(int ancho, int alto, const QString& que = QStringLiteral("El reporte"));

struct Membrete {
    QString nombre;       // the business name
    QString titulo;       // second line
    QString linea3;       // the filter or period
    std::optional<QString> linea4;  // default "Generado el " + now
    QString logo_path;
};
// The standard letterhead: logo, name, three centred lines, the black rule at y = 138.
void dibujar_membrete(QImage& img, QPainter& p, const Membrete& m);
// "Generado el %Y-%m-%d %H:%M" of the clock's now.
QString generado_el();

// "$1,234.50"; "#000042".
QString monto(double valor);
QString numero_venta(qint64 id);

// ---- Table reports ----
struct ColumnaReporte {
    QString clave;
    QString titulo;
    int ancho = 100;
    bool derecha = false;
    std::function<QString(const Fila&)> celda;
    bool recortar = true;  // cut to the column's width − AIRE_COLUMNA
};

struct TablaReporte {
    QString titulo;
    QString linea3;
    std::optional<QString> linea4;  // default "Generado el …"
    std::vector<ColumnaReporte> columnas;
    int ancho_px = 1150;
    QString logo_path;
    QString vacio;     // the grey line of an empty list
    QStringList pies;  // footer lines (one or two)
    int alto_extra = 0;                       // room of the footer beyond the common 30
    std::function<bool(const Fila&)> banda;   // rows painted "#ffe0e0"
};

// The common layout of the 1150-pixel tables: letterhead, header row at 148, black rule at
// 174, rows 26 apart from 178 with every cell cut to its column, grey rule, footers, crop.
QImage generar_tabla_imagen(const QString& nombre_farmacia, const TablaReporte& tabla, const Filas& filas);

// The columns of the inventory report.
std::vector<ColumnaReporte> COLUMNAS_INVENTARIO();

QImage generar_inventario_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& productos,
                                 int ancho_px = 1150, const QString& logo_path = QString());
QImage generar_auditoria_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& registros,
                                const std::map<QString, QString>& etiquetas_acciones, int ancho_px = 1150,
                                const QString& logo_path = QString());
QImage generar_compras_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& compras,
                              int ancho_px = 1150, const QString& logo_path = QString());
QImage generar_lista_compra_imagen(const QString& nombre_farmacia, const Fila& lista, const Filas& detalle,
                                   int ancho_px = 1000, const QString& logo_path = QString());
// Each row's "Resta" is its `resta` field: what the sale still owed after that payment,
// counted over all of the sale's payments (Database::historial_abonos), whatever the filter.
QImage generar_historial_abonos_imagen(const QString& nombre_tienda, const QString& filtro_texto, const Filas& pagos,
                                       int ancho_px = 1150, const QString& logo_path = QString());
QImage generar_historial_ventas_imagen(const QString& nombre_tienda, const QString& filtro_texto, const Filas& ventas,
                                       int ancho_px = 1150, const QString& logo_path = QString());
QImage generar_pedidos_especiales_imagen(const QString& nombre_tienda, const QString& filtro_texto,
                                         const Filas& pedidos, int ancho_px = 1150,
                                         const QString& logo_path = QString());

// ---- Sales and balance report ----
inline const QString VERDE_GANANCIA = QStringLiteral("#2e7d32");
inline const QString ROJO_PERDIDA = QStringLiteral("#c62828");
inline const QString GRIS_EJE = QStringLiteral("#bbbbbb");
inline const QString GRIS_ROTULO = QStringLiteral("#777777");
inline constexpr int ALTO_GRAFICA = 210;
inline constexpr int ANCHO_MAX_BARRA = 46;
inline constexpr int AIRE_ROTULO = 8;
inline constexpr int ANCHO_MINIMO_GRAFICA = 300;
inline constexpr int MAX_BARRAS = 31;
inline constexpr int ALTO_AVISO_SIN_VENTAS = 52;

// Named figures of the balance (see generar_reporte_imagen).
using Resumen = std::map<QString, double>;

struct DatosBalance {
    QString nombre_farmacia;
    QString periodo_texto;
    Resumen resumen;
    Filas top_vendidos;
    Filas stock_bajo;
    Filas menos_vendidos;
    Filas faltantes_caja;
    int ancho_px = 850;
    QString logo_path;
    Filas ganancia_diaria;  // dia, ingresos, costos, ganancia, num_ventas; empty: no chart
};

// The "Reporte de Ventas y Balance". A missing required figure raises.
QImage generar_reporte_imagen(const DatosBalance& datos);

// The balance lines in their order.
QStringList lineas_del_balance(const Resumen& resumen);
// A best or least seller's name in its list: whole up to 45 characters, else its first 42
// and "...".
QString _nombre_en_ranking(const QString& nombre);

struct Barra {
    QString dia;
    double ingresos = 0, costos = 0, ganancia = 0, num_ventas = 0;
};
bool hay_algo_que_graficar(const Filas& serie);
// (x where the chart starts, its height), or (none, 0) for no chart.
std::pair<std::optional<double>, int> sitio_para_la_grafica(const QStringList& lineas_resumen, const QFont& fuente,
                                                            double x_izq, double x_der, const Filas& serie);
// (bars, unit "día", "semana" or "mes").
std::pair<std::vector<Barra>, QString> _agrupar_serie(const Filas& serie);
QString _rotulo_dia(const QString& dia, const QString& unidad = QString());
QString _monto_corto(double valor);
// Draws the chart; answers the height used (0 when nothing was drawn).
int dibujar_grafica_ganancias(QPainter& p, const Filas& serie, double x, double y, double ancho, int alto,
                              const QFont& fuente, const QFont& fuente_titulo);

}  // namespace reporte
