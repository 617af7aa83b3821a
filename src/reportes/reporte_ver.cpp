/*
 * Draws three kinds of page as images: system requirements with an optional score, an about page,
 * and a card with one tip. Each generator works in two passes: it adds up the height of its
 * wrapped text and gaps, then opens a canvas of that height and draws downwards with a running y.
 * Both passes spell out the same fonts, wrap widths and gaps by hand, so a change in one must be
 * repeated in the other. The icons are vector drawings found by key in a map, and they share one
 * painter whose pen and brush are switched by pluma and relleno.
 */
#include "reportes/reporte_ver.h"

#include "base/rutas.h"
#include "reportes/paleta.h"
#include "venta/ticket.h"

#include <QDir>
#include <QImageReader>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace reporte {
namespace {

const QColor PRIMARIO(paleta::COLOR_PRIMARIO);

// Puts the painter in outline mode: a round-ended pen and no brush, so the shapes drawn next stay
// hollow. The mode stays on the painter until something replaces it, which is why each icon starts
// by calling this or relleno instead of relying on what was drawn before.
void pluma(QPainter& p, const QColor& c, double ancho = 3) {
    QPen pen(c);
    pen.setWidthF(ancho);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}
// The opposite mode, fill without a stroke. With no pen, a shape covers just its own geometry
// instead of growing by half a pen width on each side.
void relleno(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

// A one-pixel rule on row y, crisp (not smeared over two rows by antialiasing).
void linea_h(QPainter& p, double x1, double x2, double y, const QColor& c) {
    // The save and restore pair keeps the antialiasing change and the thin pen inside this
    // function; the pages go on drawing icons and text with antialiasing after a rule.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling of the painter.
    p.setPen(QPen(c, 0));
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
    p.restore();
}

// ---- icons ----

void icono_carrito(QPainter& p, double cx, double cy, double r, const QColor& c) {
    // The basket hangs from the integer width w: with r = 25.3, the size the tip card uses, w is
    // 45, so the left edge lies 22.5 px left of the centre and the right edge 14.4 px right of it.
    // The handle and the wheels have fixed pixel sizes and do not scale with r.
    const int w = static_cast<int>(1.8 * r);
    const QPointF a(cx - w / 2.0, cy - 0.3 * r), b(cx + 0.32 * w, cy + 0.55 * r);
    pluma(p, c);
    p.drawRect(QRectF(a, b));
    p.drawLine(QPointF(a.x() - 14, a.y() - 20), a);
    relleno(p, c);
    p.drawEllipse(QPointF(a.x() + 7, b.y() + 9), 7, 7);
    p.drawEllipse(QPointF(b.x() - 7, b.y() + 9), 7, 7);
}

// The long hand points straight up and the short one to the right and slightly down, so the dial
// reads a little past three. Both lengths are fractions of the dial radius and scale with it.
void icono_reloj(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const double rad = 0.95 * r;
    pluma(p, c);
    p.drawEllipse(QPointF(cx, cy), rad, rad);
    p.drawLine(QPointF(cx, cy), QPointF(cx, cy - 0.6 * rad));
    p.drawLine(QPointF(cx, cy), QPointF(cx + 0.45 * rad, cy + 0.18 * rad));
}

void icono_teclado(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const int w = static_cast<int>(1.9 * r), h = static_cast<int>(1.1 * r);
    const QRectF caja(cx - w / 2.0, cy - h / 2.0, w, h);
    pluma(p, c);
    p.drawRoundedRect(caja, 6, 6);
    const double hueco = 6;
    // Five keys need six gaps across and three rows need four gaps down, counting those against
    // the frame. For r = 25.3 the frame is 48 by 27, which leaves keys of 2.4 by 1 px. The gap
    // does not shrink with r, so the frame has to stay wider than 36 and taller than 24 for the
    // keys to have any size.
    const double tw = (w - hueco * 6) / 5.0, th = (h - hueco * 4) / 3.0;
    relleno(p, c);
    for (int fila = 0; fila < 3; ++fila)
        for (int col = 0; col < 5; ++col)
            p.drawRect(QRectF(caja.left() + hueco + col * (tw + hueco), caja.top() + hueco + fila * (th + hueco), tw, th));
}

void icono_alerta(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const QPolygonF t({QPointF(cx, cy - 1.1 * r), QPointF(cx + r, cy + 0.88 * r), QPointF(cx - r, cy + 0.88 * r)});
    pluma(p, c);
    p.drawPolygon(t);
    // The exclamation mark takes a heavier stroke than the triangle round it; its dot is a filled
    // circle, hence the change to relleno below.
    pluma(p, c, 4);
    p.drawLine(QPointF(cx, cy - 0.22 * r), QPointF(cx, cy + 0.275 * r));
    relleno(p, c);
    p.drawEllipse(QPointF(cx, cy + 0.55 * r), 2.5, 2.5);
}

// The circle is drawn after the middle line but in outline mode, so the line remains visible
// through it.
void icono_caja(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const int w = static_cast<int>(1.7 * r), h = static_cast<int>(1.1 * r);
    pluma(p, c);
    p.drawRoundedRect(QRectF(cx - w / 2.0, cy - h / 2.0, w, h), 6, 6);
    p.drawLine(QPointF(cx - w / 2.0, cy), QPointF(cx + w / 2.0, cy));
    p.drawEllipse(QPointF(cx, cy), 10, 10);
}

void icono_respaldo(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const int l = static_cast<int>(1.6 * r);
    const QRectF q(cx - l / 2.0, cy - l / 2.0, l, l);
    pluma(p, c);
    p.drawRect(q);
    // The solid block sits against the top right: it starts at 55 % of the side and is 30 % deep.
    // The second call to pluma is needed because relleno removed the pen, and without it the lower
    // rectangle would come out filled.
    relleno(p, c);
    p.drawRect(QRectF(QPointF(q.left() + 0.55 * l, q.top()), QPointF(q.right(), q.top() + 0.3 * l)));
    pluma(p, c);
    p.drawRect(QRectF(QPointF(q.left() + 0.18 * l, q.top() + 0.5 * l), QPointF(q.right() - 0.18 * l, q.bottom() - 0.12 * l)));
}

void icono_escudo(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const double w = 1.5 * r, h = 1.8 * r;
    // Five corners, clockwise from the top left: the sides drop straight to just below the centre
    // and then meet in the bottom point. The tick inside uses fixed pixel offsets, so it keeps its
    // size when r changes.
    const QPolygonF e({QPointF(cx - w / 2, cy - h / 2), QPointF(cx + w / 2, cy - h / 2), QPointF(cx + w / 2, cy + 0.08 * h),
                       QPointF(cx, cy + h / 2), QPointF(cx - w / 2, cy + 0.08 * h)});
    pluma(p, c);
    p.drawPolygon(e);
    p.drawPolyline(QPolygonF({QPointF(cx - 12, cy), QPointF(cx - 2, cy + 12), QPointF(cx + 16, cy - 10)}));
}

void icono_paleta(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const double w = 2.3 * r, h = 1.725 * r;
    relleno(p, c);
    p.drawEllipse(QPointF(cx, cy), w / 2, h / 2);
    // The holes are white shapes painted over the body, not cut out of it, so they look white on a
    // coloured background as well. They must come after the body or it would cover them.
    relleno(p, Qt::white);
    p.drawEllipse(QPointF(cx + 0.2 * r, cy + 0.4 * r), 0.17 * r, 0.17 * r);
    const double k = 1.15 * r;
    // Offsets of the four dots as fractions of k, pulled in by 0.8: a d.x of 0.45 lands 0.45 *
    // 1.15 * 0.8 = 0.414 r from the centre. The dots themselves have a fixed radius of 7.
    for (const QPointF d : {QPointF(-0.45, -0.35), QPointF(0, -0.55), QPointF(0.45, -0.35), QPointF(0.55, 0.1)})
        p.drawEllipse(QPointF(cx + d.x() * k * 0.8, cy + d.y() * k * 0.8), 7, 7);
}

void icono_impresora(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const double w = 1.9 * r, x0 = cx - w / 2;
    pluma(p, c);
    p.drawRect(QRectF(QPointF(x0 + 0.15 * w, cy - r), QPointF(x0 + w - 0.15 * w, cy - 0.35 * r)));
    p.drawRect(QRectF(QPointF(x0, cy - 0.35 * r), QPointF(x0 + w, cy + 0.45 * r)));
    // The filled sheet comes last and overlaps the lower edge of the outlined body, from 0.1 r to
    // 0.85 r below the centre, so it seems to come out of it.
    relleno(p, c);
    p.drawRect(QRectF(QPointF(x0 + 0.2 * w, cy + 0.1 * r), QPointF(x0 + w - 0.2 * w, cy + 0.85 * r)));
}

void icono_frasco(QPainter& p, double cx, double cy, double r, const QColor& c) {
    pluma(p, c);
    p.drawRect(QRectF(QPointF(cx - 0.25 * r, cy - 1.1 * r), QPointF(cx + 0.25 * r, cy - 0.5 * r)));
    const QRectF cuerpo(QPointF(cx - 0.65 * r, cy - 0.5 * r), QPointF(cx + 0.65 * r, cy + 1.1 * r));
    p.drawRoundedRect(cuerpo, 10, 10);
    // A thinner stroke sets the level line apart from the outline, and the 5 px inset at each end
    // keeps it off the walls.
    pluma(p, c, 2);
    p.drawLine(QPointF(cuerpo.left() + 5, cy + 0.2 * r), QPointF(cuerpo.right() - 5, cy + 0.2 * r));
}

void icono_sobre(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const double w = 1.9 * r, h = 1.3 * r;
    const QRectF s(cx - w / 2, cy - h / 2, w, h);
    pluma(p, c);
    p.drawRect(s);
    // Both flap lines end in this one point, a little below the centre of the envelope.
    const QPointF v(cx, cy + 0.12 * h);
    p.drawLine(s.topLeft(), v);
    p.drawLine(s.topRight(), v);
}

QPolygonF estrella(double cx, double cy, double radio) {
    QPolygonF e;
    // Its points on the axes at the full radius, those on the diagonals at 0.28 of it.
    for (int i = 0; i < 8; ++i) {
        // The first corner is at the top, and the following ones go clockwise in steps of 45
        // degrees because y grows downwards. With a radius of 10, i = 0 gives (cx, cy - 10) and i
        // = 1 gives about (cx + 2, cy - 2).
        const double ang = M_PI / 4 * i - M_PI / 2;
        const double rad = i % 2 == 0 ? radio : 0.28 * radio;
        e << QPointF(cx + rad * std::cos(ang), cy + rad * std::sin(ang));
    }
    return e;
}

// A large star and a small one up and to the right. The small centre lies on the diagonal, where
// the large star is pinched in, so the two do not touch.
void icono_destello(QPainter& p, double cx, double cy, double r, const QColor& c) {
    relleno(p, c);
    p.drawPolygon(estrella(cx, cy, 1.15 * r));
    p.drawPolygon(estrella(cx + 0.9 * r, cy - 0.9 * r, 0.4 * r));
}

void icono_monitor(QPainter& p, double cx, double cy, double r, const QColor& c) {
    const double w = 1.9 * r, h = 1.3 * r;
    // The screen is raised by 0.15 r to make room for the stand, which reaches 0.35 r below it;
    // the whole drawing then spans from 0.8 r above the centre to 0.85 r below.
    const QRectF pantalla(cx - w / 2, cy - h / 2 - 0.15 * r, w, h);
    pluma(p, c);
    p.drawRoundedRect(pantalla, 6, 6);
    p.drawLine(QPointF(cx, pantalla.bottom()), QPointF(cx, pantalla.bottom() + 0.35 * r));
    p.drawLine(QPointF(cx - 0.35 * r, pantalla.bottom() + 0.35 * r), QPointF(cx + 0.35 * r, pantalla.bottom() + 0.35 * r));
    const QPointF m = pantalla.center();
    p.drawPolyline(QPolygonF({QPointF(m.x() - 12, m.y()), QPointF(m.x() - 2, m.y() + 10), QPointF(m.x() + 14, m.y() - 9)}));
}

// The height of lines wrapped to a width, measured before the canvas exists.
int alto_de(const QString& texto, const QFont& f, double ancho, double alto_linea) {
    return static_cast<int>(_partir_lineas(texto, f, ancho).size() * alto_linea);
}

}  // namespace

QString LOGO_NUBRATESK() { return QDir(rutas::BASE_DIR()).filePath(QStringLiteral("logo_nubratesk.png")); }

// The keys must be the very strings that _color_por_puntaje returns: the compatibility page looks
// its colour up with at(), which throws for a key that is not here.
const std::map<QString, QString>& _FONDO_POR_COLOR() {
    static const std::map<QString, QString> m = {{QStringLiteral("#2e7d32"), QStringLiteral("#f0fdf4")},
                                                 {QStringLiteral("#f59e0b"), QStringLiteral("#fffbeb")},
                                                 {QStringLiteral("#c62828"), QStringLiteral("#fef2f2")}};
    return m;
}

QString _color_por_puntaje(int pts, int pts_max) {
    // The missing maximum is tested first, so 0 of 0 is green and not red. With a maximum of 20, a
    // score of 20 gives green, 10 amber and 0 red.
    if (pts_max <= 0 || pts >= pts_max) return QStringLiteral("#2e7d32");
    if (pts <= 0) return QStringLiteral("#c62828");
    return QStringLiteral("#f59e0b");
}

// Built once, on the first call. The key "alertas" has to stay, since generar_consejo_imagen falls
// back to it for an unknown key and fetches it with at().
const std::map<QString, DibujoIcono>& ICONOS_CONSEJOS() {
    static const std::map<QString, DibujoIcono> m = {
        {QStringLiteral("ventas"), icono_carrito},     {QStringLiteral("espera"), icono_reloj},
        {QStringLiteral("atajos"), icono_teclado},     {QStringLiteral("alertas"), icono_alerta},
        {QStringLiteral("caja"), icono_caja},          {QStringLiteral("respaldo"), icono_respaldo},
        {QStringLiteral("permisos"), icono_escudo},    {QStringLiteral("estilo"), icono_paleta},
        {QStringLiteral("impresion"), icono_impresora}, {QStringLiteral("ejemplo"), icono_frasco},
        {QStringLiteral("correo"), icono_sobre},       {QStringLiteral("destello"), icono_destello},
        {QStringLiteral("monitor"), icono_monitor},
    };
    return m;
}

std::optional<QImage> _cargar_logo_nubratesk(int alto_px) {
    QImageReader lector(LOGO_NUBRATESK());
    const QImage img = lector.read();
    // Covers a file that is absent or cannot be decoded, and also keeps the division by the height
    // below from meeting a zero.
    if (img.isNull() || img.height() <= 0) return std::nullopt;
    // Keeps the proportions: an 800 x 400 logo asked for at 250 px high becomes 500 px wide. The
    // lower bound of 1 stops a very narrow image from rounding to no width at all.
    const int ancho = std::max(1, static_cast<int>(std::lround(img.width() * static_cast<double>(alto_px) / img.height())));
    QImage escalada = redimensionar_lanczos(img.convertToFormat(QImage::Format_ARGB32), ancho, alto_px);
    // On white, as an RGB image.
    QImage rgb(escalada.size(), QImage::Format_RGB32);
    // The fill has to come before the drawing: a new QImage holds undefined pixels, and the
    // transparent parts of the logo are blended with whatever lies beneath.
    rgb.fill(Qt::white);
    QPainter p(&rgb);
    p.drawImage(0, 0, escalada);
    return rgb;
}

void _dibujar_logo_nubratesk(QPainter& p, double x_centro, double y, const QString& texto, const QFont& f_marca,
                             const QColor& color_principal, const QColor& color_acento) {
    // The text is split at its first hyphen, which goes with the second part: "ab-cd" becomes "ab"
    // and "-cd". Without a hyphen the second part is empty and the whole text takes the main
    // colour.
    const int guion = texto.indexOf(u'-');
    const QString primera = guion < 0 ? texto : texto.left(guion);
    const QString segunda = guion < 0 ? QString() : texto.mid(guion);
    // The whole text is measured to find the left end, and the second part then starts where the
    // first one's advance ends, so the two colours read as one centred word.
    const double total = _avance(texto, f_marca);
    const double x0 = x_centro - total / 2;
    _texto(p, primera, x0, y, f_marca, color_principal);
    _texto(p, segunda, x0 + _avance(primera, f_marca), y, f_marca, color_acento);
    const double tramo = 0.7 * total, inicio = x_centro - tramo / 2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i <= 12; ++i) {
        // Thirteen dots spread over 70 % of the text width. The sine swells them from a radius of
        // 3 at both ends to 5.5 at the middle one, i = 6; the even ones take the main colour, so
        // both ends match.
        const double x = inicio + i * tramo / 12, radio = 3 + 2.5 * std::sin(M_PI * i / 12);
        p.setBrush(i % 2 == 0 ? color_principal : color_acento);
        p.drawEllipse(QPointF(x, y + 46), radio, radio);
    }
}

QImage generar_compatibilidad_imagen(const QString& nombre_farmacia, int ancho_px,
                                     const std::optional<contenido_ver::Diagnostico>& diagnostico) {
    const int margen = 30;
    const double ancho_texto = ancho_px - 2 * margen;
    const QFont f_titulo = _fuente(28, true), f_sub = _fuente(15), f_sec = _fuente(16, true), f_txt = _fuente(13);
    const double alto_linea = 20;
    const QString intro = QStringLiteral(
        "El programa ya trae todo lo que necesita para funcionar: su motor, la interfaz gráfica y las demás "
        "bibliotecas van incluidas. No hay que instalar nada más en la computadora.");
    const QStringList minimos = {
        QStringLiteral("Sistema operativo: Windows 10 de 64 bits (la versión de las herramientas con las que se construye "
                       "el programa ya no es compatible con Windows 8.1 ni anteriores)."),
        QStringLiteral("Procesador: cualquier procesador x64 de los últimos 10 años aproximadamente."),
        QStringLiteral("Memoria RAM: 4 GB."),
        QStringLiteral("Espacio en disco: 200 MB libres (instalación, base de datos y primeros respaldos)."),
        QStringLiteral("Pantalla: resolución 1366 x 768."),
        QStringLiteral("Impresora: no es obligatoria — sin ninguna configurada, el sistema funciona igual, solo no podrá "
                       "imprimir tickets."),
        QStringLiteral("Conexión a internet: no es obligatoria para el uso diario (ventas, inventario, clientes, "
                       "reportes, etc.), pero si usas cobro con terminal física (Mercado Pago Point / Stripe) o "
                       "facturación electrónica, se necesita internet para esas funciones en particular."),
        QStringLiteral("Permisos: ninguno especial; no se necesita ser administrador de Windows para instalarlo ni para "
                       "usarlo."),
    };
    const QStringList recomendados = {
        QStringLiteral("Sistema operativo: Windows 11 de 64 bits."),
        QStringLiteral("Procesador: cualquier x64 reciente (de gama i3 / Ryzen 3 en adelante sobra)."),
        QStringLiteral("Memoria RAM: 8 GB."),
        QStringLiteral("Espacio en disco: 1 GB libre, para que los respaldos y reportes exportados no se queden sin "
                       "espacio con el tiempo."),
        QStringLiteral("Pantalla: 1920 x 1080, con el escalado de Windows al 100% (con escalados mayores el texto se "
                       "puede ver un poco borroso — una limitación normal de este tipo de programas de escritorio, no un "
                       "error del sistema)."),
        QStringLiteral("Impresora: térmica de tickets o una impresora normal, instalada y configurada desde Windows."),
        QStringLiteral("Antivirus: agregar una excepción para el programa (las protecciones de Windows, Windows Defender y "
                       "SmartScreen, a veces marcan como sospechoso la primera vez un programa entregado así, aunque no "
                       "lo sea)."),
    };
    const QString limitacion = QStringLiteral(
        "Este sistema está pensado para usarse en una sola computadora a la vez: un candado interno impide que dos "
        "equipos abran la misma base de datos al mismo tiempo, incluso si la carpeta estuviera compartida en red. Si "
        "en algún momento se necesitan varias cajas trabajando de forma simultánea, eso correspondería a una edición "
        "distinta del sistema (multi-caja), no a esta versión.");

    // Height of a bullet list: each item is wrapped 18 px narrower than the page text, for its
    // indent, and followed by 10 px. These figures have to agree with what
    // _dibujar_bullets_justificados uses when it draws.
    auto alto_bullets = [&](const QStringList& items) {
        int h = 0;
        for (const QString& it : items) h += alto_de(it, f_txt, ancho_texto - 18, alto_linea) + 10;
        return h;
    };
    // The terms follow the drawing order below: heading area, introduction, the two lists with
    // their 28 px titles, and the box, whose own share is the group in brackets. The last 40 px
    // are spare room at the foot.
    int alto = 110 + alto_de(intro, f_txt, ancho_texto, alto_linea) + 16 + 28 + alto_bullets(minimos) + 16 + 28 +
               alto_bullets(recomendados) + 16 + (16 + 26 + alto_de(limitacion, f_txt, 792, alto_linea) + 16) + 40;
    if (diagnostico) {
        // The same sum for the diagnosis: gap, title, box with the verdict, gap, and then each
        // part with 6 px after it.
        alto += 16 + 28 + 16 + 26 + alto_de(diagnostico->veredicto, f_txt, 792, alto_linea) + 16 + 16;
        for (const auto& parte : diagnostico->partes)
            alto += alto_de(parte.elemento + QStringLiteral(": ") + parte.descripcion, f_txt, 814, alto_linea) + 6;
    }
    // The height is final from here on, so the y below must step through the same gaps as the sum
    // above. Each drawing helper returns the y at which the next block continues.
    QImage img = lienzo(ancho_px, alto, QStringLiteral("La página de compatibilidad"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double centro = ancho_px / 2.0;
    _texto_centro(p, nombre_farmacia, centro, 30, f_titulo, PRIMARIO);
    _texto_centro(p, QStringLiteral("Compatibilidad con el sistema"), centro, 66, f_sub);
    linea_h(p, margen, ancho_px - margen, 90, Qt::black);
    double y = _dibujar_lineas_justificadas(p, _partir_lineas(intro, f_txt, ancho_texto), f_txt, margen, ancho_texto, 110,
                                            alto_linea, QColor(QStringLiteral("#555555")));
    y += 16;
    _texto(p, QStringLiteral("Requisitos mínimos"), margen, y, f_sec, PRIMARIO);
    y = _dibujar_bullets_justificados(p, minimos, f_txt, margen, ancho_px - margen, y + 28, alto_linea);
    y += 16;
    _texto(p, QStringLiteral("Requisitos recomendados"), margen, y, f_sec, QColor(QStringLiteral("#2e7d32")));
    y = _dibujar_bullets_justificados(p, recomendados, f_txt, margen, ancho_px - margen, y + 28, alto_linea);
    y += 16;
    y = _dibujar_caja_destacada(p, margen, ancho_px - margen, y, QStringLiteral("Una limitación a tener en cuenta"),
                                _partir_lineas(limitacion, f_txt, 792), f_sec, f_txt, QColor(QStringLiteral("#f59e0b")),
                                QColor(QStringLiteral("#fffbeb")), alto_linea);
    if (diagnostico) {
        y += 16;
        _texto(p, QStringLiteral("Tu equipo"), margen, y, f_sec, PRIMARIO);
        y += 28;
        // The overall score is judged out of 100, so 100 is green, 99 amber and 0 red; the same
        // string then selects the pale background of the box.
        const QString color = _color_por_puntaje(diagnostico->puntaje, 100);
        y = _dibujar_caja_destacada(p, margen, ancho_px - margen, y,
                                    QStringLiteral("Puntaje de compatibilidad: %1/100").arg(diagnostico->puntaje),
                                    _partir_lineas(diagnostico->veredicto, f_txt, 792), f_sec, f_txt, QColor(color),
                                    QColor(_FONDO_POR_COLOR().at(color)), alto_linea);
        y += 16;
        for (const auto& parte : diagnostico->partes) {
            // Set again for each part, because the colour depends on that part's own points and
            // the text drawn in between may have changed the painter.
            relleno(p, QColor(_color_por_puntaje(parte.puntos, parte.maximo)));
            p.drawEllipse(QRectF(QPointF(32, y + 6), QPointF(42, y + 16)));
            const QString linea = parte.elemento + QStringLiteral(": ") + parte.descripcion;
            // Wrapped at 814, as in the height sum, so that the number of lines agrees. The text
            // starts at 52 and is 818 wide, ending at 870, the right margin of a 900 px page;
            // these widths are fixed and do not follow ancho_px.
            y = _dibujar_lineas_justificadas(p, _partir_lineas(linea, f_txt, 814), f_txt, 52, 818, y, alto_linea,
                                             QColor(QStringLiteral("#333333")));
            y += 6;
        }
    }
    // The painter is closed before the image is handed on, so that no painting is still open on
    // it.
    p.end();
    return recortar_al_contenido(img);
}

QImage generar_nosotros_imagen(const QString& marca, const QString& subtitulo_marca, const QString& nombre_farmacia,
                               const std::vector<QString>& parrafos, const QString& mision_titulo,
                               const QString& mision_texto, const QString& cierre, int ancho_px) {
    const int margen = 30;
    const double ancho_texto = ancho_px - 2 * margen, alto_linea = 22;
    const QFont f_marca = _fuente(36, true), f_sub_marca = _fuente(15), f_sub = _fuente(14), f_txt = _fuente(14),
                f_mision = _fuente(17, true), f_cierre = _fuente(19, true);
    const std::optional<QImage> logo = _cargar_logo_nubratesk(250);
    // With a logo the band is its height plus 20 px above and below, 290 for the 250 asked for.
    // Without one it is a fixed 130, enough for the wordmark, its dots and the subtitle.
    const int banda = logo ? logo->height() + 40 : 130;
    int alto = banda + 20 + 20 + 16;
    for (const QString& par : parrafos) alto += alto_de(par, f_txt, ancho_texto, alto_linea) + 14;
    alto += 10 + 16 + 26 + alto_de(mision_texto, f_txt, 792, alto_linea) + 16;
    // The closing text has a larger font and its own line step of 26 instead of 22, so its height
    // is worked out here with the same 26 that the last loop adds.
    alto += 30 + static_cast<int>(_partir_lineas(cierre, f_cierre, ancho_texto).size()) * 26 + 40;
    QImage img = lienzo(ancho_px, alto, QStringLiteral("La página Nosotros"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double centro = ancho_px / 2.0;
    if (logo) {
        p.drawImage(QPointF((ancho_px - logo->width()) / 2.0, 20), *logo);
        linea_h(p, 0, ancho_px, banda, QColor(QStringLiteral("#dddddd")));
    } else {
        // The name and the subtitle of the brand are used only in this branch; when the logo
        // loads, it stands in for both. The wordmark at 22 puts its dots at 68, above the subtitle
        // at 88.
        p.fillRect(QRect(0, 0, ancho_px, banda), PRIMARIO);
        _dibujar_logo_nubratesk(p, centro, 22, marca, f_marca);
        _texto_centro(p, subtitulo_marca, centro, 88, f_sub_marca, QColor(QStringLiteral("#e3f0fd")));
    }
    double y = banda + 20;
    _texto_centro(p, QStringLiteral("Nosotros — ") + nombre_farmacia, centro, y, f_sub, QColor(QStringLiteral("#666666")));
    y += 20;
    linea_h(p, margen, ancho_px - margen, y, QColor(QStringLiteral("#dddddd")));
    y += 16;
    for (const QString& par : parrafos) {
        y = _dibujar_lineas_justificadas(p, _partir_lineas(par, f_txt, ancho_texto), f_txt, margen, ancho_texto, y,
                                         alto_linea, QColor(QStringLiteral("#333333")));
        y += 14;
    }
    y += 10;
    y = _dibujar_caja_destacada(p, margen, ancho_px - margen, y, mision_titulo, _partir_lineas(mision_texto, f_txt, 792),
                                f_mision, f_txt, PRIMARIO, QColor(paleta::_aclarar_color(paleta::COLOR_PRIMARIO, 0.92)),
                                alto_linea);
    y += 30;
    // Each line comes as a list of words, joined here with single spaces because centred text is
    // not justified.
    for (const QStringList& l : _partir_lineas(cierre, f_cierre, ancho_texto)) {
        _texto_centro(p, l.join(u' '), centro, y, f_cierre, PRIMARIO);
        y += 26;
    }
    p.end();
    return recortar_al_contenido(img);
}

QImage generar_consejo_imagen(const QString& nombre_farmacia, int numero, int total, const QString& titulo,
                              const QString& texto, const QString& icono_clave, int ancho_px, const QString& categoria,
                              const QString& etiqueta) {
    const int margen = 30;
    const double ancho_texto = ancho_px - 2 * margen, alto_linea = 26;
    const QFont f_nombre = _fuente(22, true), f_sub = _fuente(15), f_titulo = _fuente(19, true), f_txt = _fuente(17);
    // A title wider than the card wraps, centred line by line, and moves the body down.
    const Lineas lineas_titulo = _partir_lineas(titulo, f_titulo, ancho_texto);
    // Only the lines after the first push the body down: three title lines give 2 * 26 = 52, so
    // the body starts at 302 instead of 250. An empty title would give -1, which the maximum turns
    // into 0.
    const double bajada = std::max<double>(0, static_cast<double>(lineas_titulo.size()) - 1) * alto_linea;
    const int alto = 250 + static_cast<int>(bajada) + alto_de(texto, f_txt, ancho_texto, alto_linea) + 18 + 40;
    QImage img = lienzo(ancho_px, alto, QStringLiteral("La tarjeta"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double centro = ancho_px / 2.0;
    _texto_centro(p, nombre_farmacia, centro, 30, f_nombre, PRIMARIO);
    _texto_centro(p, categoria, centro, 58, f_sub, QColor(QStringLiteral("#666666")));
    linea_h(p, margen, ancho_px - margen, 78, QColor(QStringLiteral("#dddddd")));
    relleno(p, QColor(QStringLiteral("#eaf1fb")));
    p.drawEllipse(QPointF(centro, 148), 46, 46);
    const auto& iconos = ICONOS_CONSEJOS();
    // An unknown key is not an error: the card then shows the "alertas" icon. The icon gets 0.55
    // of the disc's radius, 25.3 px, and so stays inside it.
    const auto it = iconos.find(icono_clave);
    (it == iconos.end() ? iconos.at(QStringLiteral("alertas")) : it->second)(p, centro, 148, 46 * 0.55, PRIMARIO);
    double y_titulo = 216;
    for (const QStringList& l : lineas_titulo) {
        _texto_centro(p, l.join(u' '), centro, y_titulo, f_titulo, QColor(QStringLiteral("#222222")));
        y_titulo += alto_linea;
    }
    double y = _dibujar_lineas_justificadas(p, _partir_lineas(texto, f_txt, ancho_texto), f_txt, margen, ancho_texto,
                                            250 + bajada, alto_linea, QColor(QStringLiteral("#333333")));
    // The footer follows the end of the body, for instance "Consejo 3 de 12". Its 18 px gap and
    // the 40 px below it are the last two terms of the height.
    _texto_centro(p, QStringLiteral("%1 %2 de %3").arg(etiqueta).arg(numero).arg(total), centro, y + 18, f_sub,
                  QColor(QStringLiteral("#999999")));
    p.end();
    return recortar_al_contenido(img);
}

}  // namespace reporte
