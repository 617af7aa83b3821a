#pragma once
// The images of the "Ver" pages, drawn with the report kit: the compatibility page with
// this machine's score, the about page with the maker's wordmark, and the one-card pages
// of tips and guidelines, each card with a drawn icon.
#include "reportes/contenido_ver.h"
#include "reportes/reporte.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace reporte {

// The maker's logo beside the program; optional.
QString LOGO_NUBRATESK();
// Pale background of the score box for each score colour.
const std::map<QString, QString>& _FONDO_POR_COLOR();
// Green at or above the maximum (or with no maximum), red at 0 or below, amber otherwise.
QString _color_por_puntaje(int pts, int pts_max);

using DibujoIcono = std::function<void(QPainter&, double cx, double cy, double r, const QColor& color)>;
const std::map<QString, DibujoIcono>& ICONOS_CONSEJOS();

QImage generar_compatibilidad_imagen(const QString& nombre_farmacia, int ancho_px = 900,
                                     const std::optional<contenido_ver::Diagnostico>& diagnostico = std::nullopt);
QImage generar_nosotros_imagen(const QString& marca, const QString& subtitulo_marca, const QString& nombre_farmacia,
                               const std::vector<QString>& parrafos, const QString& mision_titulo,
                               const QString& mision_texto, const QString& cierre, int ancho_px = 900);
QImage generar_consejo_imagen(const QString& nombre_farmacia, int numero, int total, const QString& titulo,
                              const QString& texto, const QString& icono_clave, int ancho_px = 640,
                              const QString& categoria = QStringLiteral("Consejos del sistema"),
                              const QString& etiqueta = QStringLiteral("Consejo"));

// The maker's logo scaled to `alto_px` high, or nothing when the file is missing or unreadable.
std::optional<QImage> _cargar_logo_nubratesk(int alto_px);
// The two-colour wordmark centred on `x_centro`, with its row of 13 dots 46 px below.
void _dibujar_logo_nubratesk(QPainter& p, double x_centro, double y, const QString& texto, const QFont& f_marca,
                             const QColor& color_principal = Qt::white,
                             const QColor& color_acento = QColor(QStringLiteral("#90caf9")));

}  // namespace reporte
