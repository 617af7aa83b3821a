#pragma once
// The sale ticket as a raster image: logo and business name, the sale's data,
// its lines in columns, totals and payment, the delivery block of a special
// order and the shop's fixed lines. The drawing is planned first, line by line;
// the canvas gets the height of that same plan, so nothing is ever cut off.
//
// Also here: the crop that every report image ends with, and the shop's fixed
// lines as the phone snapshot reads them.
#include "almacen/database.h"
#include "base/fila.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

// ---- Tables of the ticket settings (in the order the settings dialog lists them) ----
struct FuenteTicket {
    QString familia;
    QString archivo;          // regular TrueType file of the Windows fonts folder
    QString archivo_negrita;  // its bold file
};
extern const std::vector<FuenteTicket> FUENTES_TICKET;
// The file of a family (regular or bold); a family not in the table takes Courier New's.
QString archivo_fuente_ticket(const QString& familia, bool negrita);

extern const std::vector<std::pair<QString, int>> ANCHOS_PAPEL_TICKET;   // label → pixels
extern const std::vector<int> ESCALAS_CONTENIDO_TICKET;                  // per cent
extern const std::vector<std::pair<QString, QString>> POSICIONES_CAMPO_EXTRA;  // value → label
inline const QString POSICION_ARRIBA = QStringLiteral("arriba");
inline const QString POSICION_FINAL = QStringLiteral("final");

// ---- Fixed lines ----
struct CampoExtra {
    QString texto;
    QString posicion;  // "arriba" or "final"
    bool operator==(const CampoExtra&) const = default;
};
// The fixed lines in their order, normalised; the older {etiqueta, valor} form is read too.
std::vector<CampoExtra> campos_extra_activos(const nlohmann::json& campos_extra);
// The stored form: a list of {texto, posicion}.
nlohmann::json campos_extra_a_json(const std::vector<CampoExtra>& campos);

// ---- Delivery block of a special order ----
// Text lines of the block, or an empty list when the sale has no delivery date.
// `ancho` is the line width in characters.
QStringList lineas_de_entrega(const Venta& venta, int ancho);
bool ya_se_entrego(const Venta& venta);

// ---- Measures and plan ----
struct MedidasTicket {
    double escala = 1.0;
    int tamano_base = 20;
    int tamano_chico = 16;
    int alto_linea = 28;
    int margen = 16;
    int ancho_papel = 576;
    int izquierda = 16;  // L
    int derecha = 560;   // R
    double centro = 288;
    int ancho_logo = 160;
    double borde_cantidad = 0;  // right edge of the quantity column
    double borde_precio = 0;    // right edge of the unit-price column
    double ancho_nombre = 0;    // room for a product name beside its numbers
};
// Measures from a configuration; a malformed value raises ErrorValidacion.
MedidasTicket medidas_ticket(const ConfigTicket& config);

enum class EstiloTicket { Normal = 0, Negrita = 1, Chico = 2, ChicoNegrita = 3 };
enum class AlineacionTicket { Izquierda, Centro, Derecha };

struct PiezaTicket {
    QString texto;
    double x = 0;  // left edge, centre or right edge, by `alineacion`
    AlineacionTicket alineacion = AlineacionTicket::Izquierda;
    EstiloTicket estilo = EstiloTicket::Chico;
    double ancho = 0;  // measured once, when planned
};

struct RenglonTicket {
    enum class Tipo { Logo, Texto, Regla, Espacio };
    Tipo tipo = Tipo::Texto;
    int alto = 0;  // how far the pen moves down
    std::vector<PiezaTicket> piezas;
    QString texto() const;  // the pieces' texts joined by one blank
};

struct PlanTicket {
    MedidasTicket medidas;
    std::array<QFont, 4> fuentes;  // by EstiloTicket
    QImage logo;                   // already at its drawn size; null when not drawn
    std::vector<RenglonTicket> renglones;

    // The canvas height: both margins and every line of the plan.
    int alto_lienzo() const;
    // The texts of the text lines, top to bottom (empty lines included).
    QStringList textos() const;
};

PlanTicket planear_ticket(const QString& nombre_farmacia, const Venta& venta, const std::vector<VentaDetalle>& detalle,
                          const ConfigTicket& config, const QString& logo_path = QString());
// The plan on a white canvas of the paper's width and the plan's height, not cropped.
QImage dibujar_ticket(const PlanTicket& plan);

// The ticket image: white RGB, black ink, the paper's width, cropped below its last ink.
// `logo_path` empty: no logo. Errors of the sale's data or of the settings raise.
QImage generar_ticket_imagen(const QString& nombre_farmacia, const Venta& venta,
                             const std::vector<VentaDetalle>& detalle, const ConfigTicket& config,
                             const QString& logo_path = QString());

// The image cut `respiro` pixels below its lowest row holding a pixel darker than
// 250 (ITU-R 601-2 luma), never beyond its height; unchanged when it holds no ink.
QImage recortar_al_contenido(const QImage& img, int respiro = 2);

// Lanczos (a = 3) resize that keeps transparency; the toolkit has only bilinear.
QImage redimensionar_lanczos(const QImage& img, int ancho, int alto);
