/*
 * Turns a sale into a receipt image in three steps: plan, draw and crop. Planning reads the
 * settings, works out the measures, loads the fonts and the logo, and lists the rows with the
 * position and width of each text already settled. Drawing only walks down those rows, advancing
 * by each row's height, and cropping cuts the white left under the last ink. Settings that are
 * absent take their defaults, while numbers that cannot be read raise ErrorValidacion. The last
 * resized logo is kept between calls, behind a mutex, because the Lanczos resize is the costly
 * part.
 */
#include "venta/ticket.h"

#include "base/fuentes.h"
#include "base/utilidades.h"

#include <QColorSpace>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

using nlohmann::json;

// Family name, regular file and bold file. The first entry is the fallback of
// archivo_fuente_ticket, so the list must not be empty and its order matters.
const std::vector<FuenteTicket> FUENTES_TICKET = {
    {QStringLiteral("Courier New"), QStringLiteral("cour.ttf"), QStringLiteral("courbd.ttf")},
    {QStringLiteral("Consolas"), QStringLiteral("consola.ttf"), QStringLiteral("consolab.ttf")},
    {QStringLiteral("Arial"), QStringLiteral("arial.ttf"), QStringLiteral("arialbd.ttf")},
    {QStringLiteral("Segoe UI"), QStringLiteral("segoeui.ttf"), QStringLiteral("segoeuib.ttf")},
    {QStringLiteral("Times New Roman"), QStringLiteral("times.ttf"), QStringLiteral("timesbd.ttf")},
    {QStringLiteral("Verdana"), QStringLiteral("verdana.ttf"), QStringLiteral("verdanab.ttf")},
    {QStringLiteral("Tahoma"), QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")},
    {QStringLiteral("Calibri"), QStringLiteral("calibri.ttf"), QStringLiteral("calibrib.ttf")},
};

// Widths in pixels of the image. medidas_ticket does not require one of these: it takes other
// positive widths too.
const std::vector<std::pair<QString, int>> ANCHOS_PAPEL_TICKET = {
    {QStringLiteral("58mm (térmico angosto)"), 384},
    {QStringLiteral("80mm (térmico estándar)"), 576},
    {QStringLiteral("Carta / A4 (impresora normal)"), 850},
};

// Percentages. medidas_ticket accepts other values as well, limited to the range from 50 to 200.
const std::vector<int> ESCALAS_CONTENIDO_TICKET = {75, 90, 100, 110, 125, 150};

const std::vector<std::pair<QString, QString>> POSICIONES_CAMPO_EXTRA = {
    {QStringLiteral("arriba"), QStringLiteral("Debajo de «Atendido por»")},
    {QStringLiteral("final"), QStringLiteral("Al final del ticket")},
};

// The name must match exactly, case included; an unknown or empty family gets the files of the
// first entry.
QString archivo_fuente_ticket(const QString& familia, bool negrita) {
    for (const FuenteTicket& f : FUENTES_TICKET)
        if (f.familia == familia) return negrita ? f.archivo_negrita : f.archivo;
    return negrita ? FUENTES_TICKET.front().archivo_negrita : FUENTES_TICKET.front().archivo;
}

namespace {

// Something that is not an object, a missing key and a value that is not text all read as empty,
// so a malformed entry is dropped by its reader instead of raising.
QString texto_json(const json& objeto, const char* clave) {
    if (!objeto.is_object()) return {};
    auto it = objeto.find(clave);
    if (it == objeto.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// Halves to the even neighbour, the rounding the measures are defined with.
int redondeo_par(double x) { return int(std::nearbyint(x)); }

// Marked as not returning, which lets entero_config end in a call to it without a return value.
[[noreturn]] void valor_invalido(const char* clave) {
    throw ErrorValidacion(QStringLiteral("La configuración del ticket tiene un valor no válido en «%1».")
                              .arg(QString::fromUtf8(clave)));
}

// The default is used only when the key is missing: a key stored as null is returned as null. The
// result may refer to memory inside `config`, so it must not outlive it.
const json& valor_config(const ConfigTicket& config, const char* clave) {
    if (config.is_object()) {
        auto it = config.find(clave);
        if (it != config.end()) return *it;
    }
    return TICKET_CONFIG_DEFAULT().at(clave);
}

// The integer part of a number, or of a text holding a whole number.
int entero_config(const ConfigTicket& config, const char* clave) {
    const json& v = valor_config(config, clave);
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // The limits keep the value within an int, so the products computed from it in medidas_ticket
    // do not overflow.
    if (v.is_number_integer()) return int(std::clamp<long long>(v.get<long long>(), -1000000, 1000000));
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) valor_invalido(clave);
        // Drops the fraction toward zero: 12.9 gives 12 and -12.9 gives -12.
        return int(std::clamp(std::trunc(d), -1e6, 1e6));
    }
    if (v.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v.get<std::string>()).trimmed().toInt(&ok);
        // " 14 " is accepted as 14. "14.5" or an empty text falls through to valor_invalido, as do
        // null, lists and objects.
        if (ok) return n;
    }
    valor_invalido(clave);
}

// Reads other types by whether they hold something: zero, null and empty values are no, the rest
// is yes. The text "false" therefore counts as yes, since it is not empty.
bool si_no_config(const ConfigTicket& config, const char* clave) {
    const json& v = valor_config(config, clave);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_null()) return false;
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return !v.get<std::string>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return false;
}

// A field of the sale or of a line; a missing one reads as empty.
QString campo(const Fila& f, const char* c) {
    if (!f.contiene(c)) return {};
    return f[c].texto();
}
double campo_real(const Fila& f, const char* c) { return f.contiene(c) ? f[c].real() : 0.0; }
// Tells a missing or null amount from a real zero, a difference that campo_real alone cannot show
// for an absent field.
bool tiene_valor(const Fila& f, const char* c) { return f.contiene(c) && !f[c].es_nulo(); }

QString cantidad_texto(const Valor& v) {
    if (v.es_real()) {
        const double d = v.real();
        // A whole quantity kept as a real is written without decimals: 2.0 gives "2", while 2.5
        // goes through the value's own text. Below 1e15 the conversion to a 64-bit integer is
        // exact.
        if (d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    }
    return v.texto();
}

}  // namespace

// ---- Fixed lines ----

std::vector<CampoExtra> campos_extra_activos(const json& campos_extra) {
    std::vector<CampoExtra> activos;
    if (!campos_extra.is_array()) return activos;
    for (const json& c : campos_extra) {
        QString texto = texto_json(c, "texto").trimmed();
        // Entries come in two shapes: a ready `texto`, or an `etiqueta` with its `valor`. The pair
        // is read only when `texto` is blank.
        if (texto.isEmpty()) {
            const QString etiqueta = texto_json(c, "etiqueta").trimmed();
            const QString valor = texto_json(c, "valor").trimmed();
            // "Tel" and "555" give "Tel: 555". A value without a label stands alone, and a label
            // without a value leaves the text empty, so the entry is dropped below.
            if (!etiqueta.isEmpty() && !valor.isEmpty())
                texto = QStringLiteral("%1: %2").arg(etiqueta, valor);
            else
                texto = valor;
        }
        if (texto.isEmpty()) continue;
        // A missing or unknown position becomes the end, so the callers have just two cases to
        // handle.
        const bool arriba = texto_json(c, "posicion") == POSICION_ARRIBA;
        activos.push_back({texto, arriba ? POSICION_ARRIBA : POSICION_FINAL});
    }
    return activos;
}

// Writes the shape that campos_extra_activos reads first. An entry that came as label and value is
// therefore stored from then on as one joined text.
json campos_extra_a_json(const std::vector<CampoExtra>& campos) {
    json lista = json::array();
    for (const CampoExtra& c : campos)
        lista.push_back({{"texto", c.texto.toStdString()}, {"posicion", c.posicion.toStdString()}});
    return lista;
}

// ---- Delivery block ----

bool ya_se_entrego(const Venta& venta) { return campo(venta, "estado_pedido") == QLatin1String("Entregado"); }

// `ancho` counts characters, not pixels. An empty list means that the sale has no delivery date,
// and planear_ticket uses that to choose the closing sentence.
QStringList lineas_de_entrega(const Venta& venta, int ancho) {
    QStringList lineas;
    const QString fecha_entrega = campo(venta, "fecha_entrega");
    if (fecha_entrega.trimmed().isEmpty()) return lineas;

    // The empty string becomes a row without ink but with full height, which separates this block
    // from the payment lines.
    lineas << QString();
    const QString titulo = QStringLiteral("ENTREGA");
    // With a width of 24, the 7 letters leave 17 blanks: 8 go before the title and 9 after it.
    const int blancos = std::max(0, ancho - int(titulo.size()));
    lineas << QString(blancos / 2, QLatin1Char(' ')) + titulo + QString(blancos - blancos / 2, QLatin1Char(' '));

    const auto [dia, hora] = fecha_en_palabras(fecha_entrega);
    lineas << QStringLiteral("Recoger el ") + dia;
    if (!hora.isEmpty()) lineas << QStringLiteral("a partir de las ") + hora;

    const QString instrucciones = campo(venta, "instrucciones").trimmed();
    if (!instrucciones.isEmpty()) {
        lineas << QStringLiteral("Nota:");
        // Splitting on any run of blanks also joins the lines of a note that was typed with line
        // breaks.
        const QStringList palabras = instrucciones.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QString linea;
        for (const QString& p : palabras) {
            // Two characters are reserved for the indent, so a width of 24 leaves 22 for the
            // words. A longer word is not cut: it gets a line of its own.
            if (!linea.isEmpty() && linea.size() + 1 + p.size() > ancho - 2) {
                lineas << QStringLiteral("  ") + linea;
                linea = p;
            } else {
                linea = linea.isEmpty() ? p : linea + QLatin1Char(' ') + p;
            }
        }
        if (!linea.isEmpty()) lineas << QStringLiteral("  ") + linea;
    }
    return lineas;
}

// ---- Measures ----

MedidasTicket medidas_ticket(const ConfigTicket& config) {
    MedidasTicket m;
    // Computed first because the font, the margin and the logo depend on it. A setting of 125
    // gives 1.25, and one of 500 is held at 2.0.
    m.escala = std::clamp(entero_config(config, "escala_contenido"), 50, 200) / 100.0;
    // Halves go to the even number: size 14 at 1.25 is 17.5 and gives 18, at 0.75 it is 10.5 and
    // gives 10. Sizes below 8 are raised to 8.
    m.tamano_base = std::max(8, redondeo_par(entero_config(config, "fuente_tamano") * m.escala));
    m.tamano_chico = std::max(8, m.tamano_base - 4);
    // The height truncates: a base of 14 gives 19 pixels. Small text uses the same height, so rows
    // keep an even step.
    m.alto_linea = int(m.tamano_base * 1.4);
    m.margen = std::max(4, redondeo_par(16 * m.escala));
    // The paper's width is not scaled: enlarging the contents leaves less room per line, not a
    // wider ticket.
    m.ancho_papel = entero_config(config, "ancho_papel_px");
    if (m.ancho_papel < 1) valor_invalido("ancho_papel_px");
    m.izquierda = m.margen;
    m.derecha = m.ancho_papel - m.margen;
    m.centro = m.ancho_papel / 2.0;
    m.ancho_logo = std::max(40, redondeo_par(160 * m.escala));
    // The columns are fractions of the space between the margins. Paper of 384 at scale 1 has
    // margins at 16 and 368, hence 352 usable: quantities end at 209.6, prices at 280, and a name
    // may take 185.6.
    const double util = m.derecha - m.izquierda;
    m.borde_cantidad = m.izquierda + util * 0.55;
    m.borde_precio = m.izquierda + util * 0.75;
    m.ancho_nombre = m.borde_cantidad - m.izquierda - 8;
    return m;
}

// ---- Plan ----

QString RenglonTicket::texto() const {
    // The pieces are joined in the order in which they were added, so the planner has to add them
    // from left to right for the text to read naturally.
    QStringList partes;
    for (const PiezaTicket& p : piezas) partes << p.texto;
    return partes.join(QLatin1Char(' '));
}

// Must agree with dibujar_ticket, which starts at one margin and advances by the same heights; a
// row drawn taller than its `alto` would run into the next one.
int PlanTicket::alto_lienzo() const {
    int alto = 2 * medidas.margen;
    for (const RenglonTicket& r : renglones) alto += r.alto;
    return alto;
}

// Rules, spaces and the logo are left out, so these positions do not match those of `renglones`.
QStringList PlanTicket::textos() const {
    QStringList t;
    for (const RenglonTicket& r : renglones)
        if (r.tipo == RenglonTicket::Tipo::Texto) t << r.texto();
    return t;
}

namespace {

// Appends rows to a plan that it does not own. The plan's fonts and measures must be set before it
// is built, because the font metrics are taken once in the constructor.
class Planeador {
public:
    explicit Planeador(PlanTicket& plan) : plan_(plan) {
        // One entry for each text style, in the order of EstiloTicket, since `medir` uses the
        // style as an index.
        for (int i = 0; i < 4; ++i) metricas_.emplace_back(plan_.fuentes[size_t(i)]);
    }

    double medir(const QString& texto, EstiloTicket estilo) const {
        return metricas_[size_t(estilo)].horizontalAdvance(texto);
    }

    // `x` is the left edge, the centre or the right edge of the text, depending on the alignment.
    // A width measured earlier can be passed in to avoid measuring again.
    PiezaTicket pieza(const QString& texto, double x, AlineacionTicket al, EstiloTicket estilo,
                      std::optional<double> ancho = std::nullopt) const {
        return {texto, x, al, estilo, ancho ? *ancho : medir(texto, estilo)};
    }

    void linea(std::vector<PiezaTicket> piezas) {
        plan_.renglones.push_back({RenglonTicket::Tipo::Texto, plan_.medidas.alto_linea, std::move(piezas)});
    }
    // A text wider than the paper between its margins goes on as many lines as it
    // needs, split between words, so that nothing runs off the edge; its indent is
    // kept on every line, trailing blanks are dropped, and a single word wider than
    // the paper stays whole.
    QStringList partir(const QString& texto, EstiloTicket estilo) const {
        const double ancho = plan_.medidas.derecha - plan_.medidas.izquierda;
        // A text that fits is returned untouched, including its blanks.
        if (medir(texto, estilo) <= ancho) return {texto};
        qsizetype fin = texto.size();
        while (fin > 0 && texto.at(fin - 1).isSpace()) --fin;
        qsizetype inicio = 0;
        while (inicio < fin && texto.at(inicio).isSpace()) ++inicio;
        const QString sangria = texto.left(inicio);
        const QString sin_blancos = texto.left(fin);
        // Only the trailing blanks made it too wide. A text made wholly of blanks ends here as
        // well and still yields one empty line.
        if (medir(sin_blancos, estilo) <= ancho) return {sin_blancos};
        QStringList lineas;
        QString linea;
        // Runs of blanks between words shrink to one, but only in texts that have to be split.
        for (const QString& palabra : texto.mid(inicio, fin - inicio).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString con = linea.isEmpty() ? palabra : linea + QLatin1Char(' ') + palabra;
            // The check for an empty line lets an oversized first word in; without it a line
            // holding only the indent would be added before that word.
            if (!linea.isEmpty() && medir(sangria + con, estilo) > ancho) {
                lineas << sangria + linea;
                linea = palabra;
            } else {
                linea = con;
            }
        }
        if (!linea.isEmpty()) lineas << sangria + linea;
        return lineas;
    }
    void izquierda(const QString& texto, EstiloTicket estilo = EstiloTicket::Chico) {
        for (const QString& t : partir(texto, estilo))
            linea({pieza(t, plan_.medidas.izquierda, AlineacionTicket::Izquierda, estilo)});
    }
    void centrada(const QString& texto, EstiloTicket estilo = EstiloTicket::Chico) {
        for (const QString& t : partir(texto, estilo))
            linea({pieza(t, plan_.medidas.centro, AlineacionTicket::Centro, estilo)});
    }
    // A label at L and its amount right-aligned to R.
    void monto(const QString& etiqueta, double valor) {
        // Label and amount share one row and are not wrapped, unlike the texts that go through
        // `izquierda` and `centrada`.
        linea({pieza(etiqueta, plan_.medidas.izquierda, AlineacionTicket::Izquierda, EstiloTicket::Chico),
               pieza(formato_numero(valor, 2), plan_.medidas.derecha, AlineacionTicket::Derecha, EstiloTicket::Chico)});
    }
    void regla() { plan_.renglones.push_back({RenglonTicket::Tipo::Regla, plan_.medidas.alto_linea, {}}); }
    void espacio() { plan_.renglones.push_back({RenglonTicket::Tipo::Espacio, plan_.medidas.alto_linea, {}}); }

private:
    PlanTicket& plan_;
    std::vector<QFontMetricsF> metricas_;
};

QImage cargar_logo_sin_guardar(const QString& ruta, int ancho) {
    QImage original(ruta);
    // An unreadable file gives a null image, which planear_ticket takes as no logo, so the ticket
    // still comes out.
    if (original.isNull() || original.width() <= 0 || original.height() <= 0) return {};
    // Keeps the proportions: a file of 400x300 at a width of 160 gets a height of 120. A very flat
    // logo keeps at least one row.
    const int alto = std::max(1, redondeo_par(double(ancho) * original.height() / original.width()));
    return redimensionar_lanczos(original, ancho, alto);
}

// The last logo drawn, already resized: the settings' live preview redraws on
// every change, and the Lanczos resize would otherwise cost more than the ticket.
// A new file, a touched file or another width resizes again.
struct LogoGuardado {
    QString ruta;
    QDateTime modificado;
    // No file has a size of -1, so the empty entry cannot match on the first call.
    qint64 bytes = -1;
    int ancho = 0;
    QImage imagen;
};

// Compares path, date, size and width with the stored logo and resizes only when one of them
// differs. A file that could not be read is stored too, as a null image, and is not tried again
// until it changes.
QImage cargar_logo(const QString& ruta, int ancho) {
    if (ruta.isEmpty()) return {};
    const QFileInfo info(ruta);
    if (!info.exists()) return {};
    static std::mutex candado;
    static LogoGuardado guardado;
    const QString absoluta = info.absoluteFilePath();
    const QDateTime modificado = info.lastModified();
    {
        // The lock is released before the resize, so other threads are not held up by it. Two of
        // them may then do the same work; the later one simply replaces the entry.
        std::lock_guard<std::mutex> cerrojo(candado);
        if (guardado.ruta == absoluta && guardado.modificado == modificado && guardado.bytes == info.size() &&
            guardado.ancho == ancho)
            return guardado.imagen;
    }
    QImage logo = cargar_logo_sin_guardar(ruta, ancho);
    std::lock_guard<std::mutex> cerrojo(candado);
    guardado = {absoluta, modificado, info.size(), ancho, logo};
    return logo;
}

}  // namespace

PlanTicket planear_ticket(const QString& nombre_farmacia, const Venta& venta, const std::vector<VentaDetalle>& detalle,
                          const ConfigTicket& config, const QString& logo_path) {
    // Checked before anything is built, because the ticket number printed below is read from this
    // field.
    if (!venta.contiene("id") || venta["id"].es_nulo())
        throw ErrorValidacion(QStringLiteral("La venta no tiene número: no se puede generar su ticket."));

    PlanTicket plan;
    plan.medidas = medidas_ticket(config);
    const MedidasTicket& m = plan.medidas;
    const json& fam = valor_config(config, "fuente_familia");
    // A family that is not text is treated as unknown and gets the first font of the list instead
    // of an error.
    const QString familia = fam.is_string() ? QString::fromStdString(fam.get<std::string>()) : QString();
    const bool negrita = si_no_config(config, "negrita");
    const QString regular = archivo_fuente_ticket(familia, false);
    // With bold turned off, the two bold styles use the regular file, so the rest of the planning
    // does not need to know about the setting.
    const QString gruesa = negrita ? archivo_fuente_ticket(familia, true) : regular;
    plan.fuentes[size_t(EstiloTicket::Normal)] = fuentes::fuente_de(regular, m.tamano_base);
    plan.fuentes[size_t(EstiloTicket::Negrita)] = fuentes::fuente_de(gruesa, m.tamano_base, negrita);
    plan.fuentes[size_t(EstiloTicket::Chico)] = fuentes::fuente_de(regular, m.tamano_chico);
    plan.fuentes[size_t(EstiloTicket::ChicoNegrita)] = fuentes::fuente_de(gruesa, m.tamano_chico, negrita);

    // Built only now because it measures with the four fonts set just above.
    Planeador p(plan);
    const auto L = double(m.izquierda), R = double(m.derecha);

    // 1. Logo and 2. business name.
    if (si_no_config(config, "mostrar_logo")) plan.logo = cargar_logo(logo_path, m.ancho_logo);
    // The 10 extra pixels leave white between the logo and the name, as the drawing places the
    // logo at the top of its row.
    if (!plan.logo.isNull()) plan.renglones.push_back({RenglonTicket::Tipo::Logo, plan.logo.height() + 10, {}});
    p.centrada(nombre_farmacia, EstiloTicket::Negrita);
    p.regla();

    // 4. Information lines and the fixed lines placed under them.
    p.izquierda(QStringLiteral("Ticket No: %1").arg(venta["id"].entero(), 6, 10, QLatin1Char('0')));
    p.izquierda(QStringLiteral("Fecha: ") + campo(venta, "fecha"));
    const QString cliente = campo(venta, "cliente");
    if (!cliente.trimmed().isEmpty()) p.izquierda(QStringLiteral("Cliente: ") + cliente);
    QString atendio = campo(venta, "empleado_nombre_completo").trimmed();
    // The user name stands in when the full name is blank; with neither, the line is left out.
    if (atendio.isEmpty()) atendio = campo(venta, "empleado_usuario").trimmed();
    if (!atendio.isEmpty()) p.izquierda(QStringLiteral("Atendido por: ") + atendio);
    const std::vector<CampoExtra> extras = campos_extra_activos(valor_config(config, "campos_extra"));
    for (const CampoExtra& c : extras)
        if (c.posicion == POSICION_ARRIBA) p.izquierda(c.texto);
    p.regla();

    // 6. Headings and 7. the sale's lines.
    p.linea({p.pieza(QStringLiteral("Producto"), L, AlineacionTicket::Izquierda, EstiloTicket::ChicoNegrita),
             p.pieza(QStringLiteral("Cant"), m.borde_cantidad, AlineacionTicket::Derecha, EstiloTicket::ChicoNegrita),
             p.pieza(QStringLiteral("P.Unit"), m.borde_precio, AlineacionTicket::Derecha, EstiloTicket::ChicoNegrita),
             p.pieza(QStringLiteral("Subt."), R, AlineacionTicket::Derecha, EstiloTicket::ChicoNegrita)});
    // `lista` adds quantity times unit price and `suma_subtotales` what was really charged; their
    // difference is the saving shown under the total.
    double lista = 0, suma_subtotales = 0;
    for (const VentaDetalle& d : detalle) {
        QString nombre = campo(d, "nombre_producto");
        const QString variante = campo(d, "variante_desc");
        if (!variante.isEmpty()) nombre += QStringLiteral(" (%1)").arg(variante);
        const double precio = campo_real(d, "precio_unitario");
        const double subtotal = campo_real(d, "subtotal");
        lista += campo_real(d, "cantidad") * precio;
        suma_subtotales += subtotal;

        // Measured once, both to decide whether the name fits its column and to fill its piece.
        const double ancho = p.medir(nombre, EstiloTicket::Chico);
        auto numeros = std::vector<PiezaTicket>{
            p.pieza(d.contiene("cantidad") ? cantidad_texto(d["cantidad"]) : QStringLiteral("0"), m.borde_cantidad,
                    AlineacionTicket::Derecha, EstiloTicket::Chico),
            p.pieza(formato_numero(precio, 2), m.borde_precio, AlineacionTicket::Derecha, EstiloTicket::Chico),
            p.pieza(formato_numero(subtotal, 2), R, AlineacionTicket::Derecha, EstiloTicket::Chico)};
        if (ancho <= m.ancho_nombre) {
            // Goes in front of the numbers so that the row's joined text begins with the product.
            numeros.insert(numeros.begin(), p.pieza(nombre, L, AlineacionTicket::Izquierda, EstiloTicket::Chico, ancho));
            p.linea(std::move(numeros));
        } else {
            // Too wide for its column: the name takes a line of its own (more than one
            // when it is wider than the paper), and the numbers go below it.
            p.izquierda(nombre);
            p.linea(std::move(numeros));
        }
    }
    p.regla();

    // 9. Total and 10. the footer.
    p.linea({p.pieza(QStringLiteral("TOTAL: ") + formato_numero(campo_real(venta, "total"), 2), R,
                     AlineacionTicket::Derecha, EstiloTicket::Negrita)});
    // Two units at 50.00 with a subtotal of 90.00 give 100 - 90 = 10.00 saved.
    const double ahorro = lista - suma_subtotales;
    // Half a cent is the threshold, so the residue of adding reals does not print a saving of
    // 0.00.
    if (ahorro > 0.005) {
        // A missing or zero percentage does not hide the saving; the label then speaks of a
        // promotion.
        const qint64 porcentaje = tiene_valor(venta, "descuento_porcentaje") ? venta["descuento_porcentaje"].entero() : 0;
        p.monto(porcentaje != 0 ? QStringLiteral("Ahorraste (%1%):").arg(porcentaje)
                                : QStringLiteral("Ahorraste (promoción):"),
                ahorro);
    }
    const QString metodo = campo(venta, "metodo_pago");
    if (!metodo.isEmpty()) p.izquierda(QStringLiteral("Pago: ") + etiqueta_metodo_pago(metodo));
    // Without a received amount, neither the balance nor the change is printed. A received zero
    // does print.
    if (tiene_valor(venta, "recibido")) {
        p.monto(QStringLiteral("Recibido:"), campo_real(venta, "recibido"));
        const double saldo = campo_real(venta, "saldo_pendiente");
        // Balance and change exclude each other: a debt over half a cent is shown in place of the
        // change.
        if (saldo > 0.005)
            p.monto(QStringLiteral("Saldo pendiente:"), saldo);
        else
            p.monto(QStringLiteral("Cambio:"), campo_real(venta, "cambio"));
    }
    // Turns the paper's width into characters for lineas_de_entrega. With 352 usable pixels and an
    // M of 8 that is 44; the fallback of 6 prevents a division by zero, and 24 is the minimum.
    double ancho_m = p.medir(QStringLiteral("M"), EstiloTicket::Chico);
    if (ancho_m <= 0) ancho_m = 6;
    const int caracteres = std::max(24, int((R - L) / ancho_m));
    const QStringList entrega = lineas_de_entrega(venta, caracteres);
    // The block was wrapped by characters; `izquierda` measures it again in pixels and splits
    // whatever is still too wide.
    for (const QString& l : entrega) p.izquierda(l);
    p.regla();

    // 12-14. Closing lines and the fixed lines of the end.
    p.centrada(QStringLiteral("¡Gracias por su compra!"));
    // The reminder to bring the receipt appears only while an order with a delivery date has not
    // been handed over.
    p.centrada(!entrega.isEmpty() && !ya_se_entrego(venta) ? QStringLiteral("Presente este comprobante para recoger")
                                                           : QStringLiteral("Conserve su ticket"));
    bool primera_final = true;
    for (const CampoExtra& c : extras) {
        if (c.posicion != POSICION_FINAL) continue;
        // One blank row goes before the first of these lines only, and none when there are no
        // lines for the end.
        if (primera_final) p.espacio();
        primera_final = false;
        p.centrada(c.texto);
    }
    return plan;
}

// Paints the plan from top to bottom without measuring widths again. The 32-bit format it uses
// lets the crop read the pixels without converting them.
QImage dibujar_ticket(const PlanTicket& plan) {
    const MedidasTicket& m = plan.medidas;
    QImage lienzo(m.ancho_papel, plan.alto_lienzo(), QImage::Format_RGB32);
    lienzo.fill(Qt::white);
    QPainter pintor(&lienzo);
    pintor.setRenderHint(QPainter::TextAntialiasing, true);
    pintor.setPen(Qt::black);
    // Text is drawn from its baseline, so adding the font's ascent to `y` places the top of the
    // letters at the top of the row.
    std::array<double, 4> ascensos{};
    for (size_t i = 0; i < 4; ++i) ascensos[i] = QFontMetricsF(plan.fuentes[i]).ascent();

    int y = m.margen;
    for (const RenglonTicket& r : plan.renglones) {
        switch (r.tipo) {
        case RenglonTicket::Tipo::Logo:
            pintor.drawImage(QPointF((m.ancho_papel - plan.logo.width()) / 2, y), plan.logo);
            break;
        case RenglonTicket::Tipo::Regla:
            // The line lies a quarter of the way down its row. The right margin's pixel is
            // included: from 16 to 368 it is 353 wide.
            pintor.fillRect(QRect(m.izquierda, y + r.alto / 4, std::max(1, m.derecha - m.izquierda + 1), 1), Qt::black);
            break;
        case RenglonTicket::Tipo::Espacio:
            break;
        case RenglonTicket::Tipo::Texto:
            for (const PiezaTicket& p : r.piezas) {
                // An empty piece draws nothing, but its row still takes up its height.
                if (p.texto.isEmpty()) continue;
                double x = p.x;
                // Uses the width stored while planning, so a plan must be drawn with the same
                // fonts it was measured with.
                if (p.alineacion == AlineacionTicket::Derecha) x -= p.ancho;
                if (p.alineacion == AlineacionTicket::Centro) x -= p.ancho / 2;
                pintor.setFont(plan.fuentes[size_t(p.estilo)]);
                pintor.drawText(QPointF(x, y + ascensos[size_t(p.estilo)]), p.texto);
            }
            break;
        }
        y += r.alto;
    }
    // The painter must let go of the image before it is returned.
    pintor.end();
    return lienzo;
}

QImage generar_ticket_imagen(const QString& nombre_farmacia, const Venta& venta,
                             const std::vector<VentaDetalle>& detalle, const ConfigTicket& config,
                             const QString& logo_path) {
    // Two white rows are kept under the last ink in place of the full bottom margin, which saves
    // paper on a roll.
    return recortar_al_contenido(dibujar_ticket(planear_ticket(nombre_farmacia, venta, detalle, config, logo_path)), 2);
}

// ---- Crop ----

namespace {

// ITU-R 601-2 luma in the fixed-point form of the common imaging libraries.
bool es_tinta(QRgb c) { return ((qRed(c) * 19595 + qGreen(c) * 38470 + qBlue(c) * 7471 + 0x8000) >> 16) < 250; }

// The lowest row holding ink, or -1. Reads 32-bit pixels in place (transparency
// ignored, straight colours); other formats are converted first.
int ultima_fila_con_tinta(const QImage& img) {
    // The scan reads each pixel as a 32-bit value, so only formats with that layout may skip the
    // conversion.
    const bool directo = img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32;
    const QImage convertida = directo ? QImage() : img.convertToFormat(QImage::Format_ARGB32);
    const QImage& rgb = directo ? img : convertida;
    // Goes up from the bottom and stops at the first ink, so usually only the white tail is read.
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const QRgb* fila = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (es_tinta(fila[x])) return y;
    }
    return -1;
}

}  // namespace

// Cuts only at the bottom; the width and the top margin stay as they are.
QImage recortar_al_contenido(const QImage& img, int respiro) {
    if (img.isNull()) return img;
    const int ultima = ultima_fila_con_tinta(img);
    // An image without ink is returned whole rather than cut down to nothing.
    if (ultima < 0) return img;
    // With a height of 600, the last ink on row 500 and a `respiro` of 2, rows 0 to 502 remain,
    // 503 in all. A negative `respiro` counts as 0.
    const int alto = std::min(img.height(), ultima + 1 + std::max(0, respiro));
    if (alto == img.height()) return img;
    // The top rows of the same pixels, without copying them: the cut image keeps its
    // source alive, and is read-only, so any later change to it copies first.
    auto* fuente = new QImage(img);
    QImage cortada(fuente->constBits(), fuente->width(), alto, fuente->bytesPerLine(), fuente->format(),
                   [](void* p) { delete static_cast<QImage*>(p); }, fuente);
    // An image built over raw pixels starts without these properties, and an indexed one could not
    // show its colours without the table.
    cortada.setColorTable(fuente->colorTable());
    cortada.setDotsPerMeterX(fuente->dotsPerMeterX());
    cortada.setDotsPerMeterY(fuente->dotsPerMeterY());
    cortada.setColorSpace(fuente->colorSpace());
    return cortada;
}

// ---- Lanczos resize ----

namespace {

// The three-lobed Lanczos window. It has negative parts, for example about -0.135 at 1.5, which is
// why the sums in redimensionar_lanczos can leave the range of a channel.
double lanczos3(double x) {
    x = std::fabs(x);
    // At the centre the formula would be 0/0; its limit is 1.
    if (x < 1e-12) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The weights of one output pixel: `w[k]` belongs to source position `inicio + k`.
struct Pesos {
    int inicio = 0;
    std::vector<double> w;
};

// The taps of each output pixel along one axis, widened when shrinking.
std::vector<Pesos> pesos(int origen, int destino) {
    std::vector<Pesos> todos(static_cast<size_t>(destino));
    const double escala = double(origen) / destino;
    // When shrinking, the window widens with the ratio so that each source pixel contributes; when
    // enlarging, it stays at three pixels to each side.
    const double filtro = std::max(1.0, escala);
    const double soporte = 3.0 * filtro;
    for (int i = 0; i < destino; ++i) {
        const double centro = (i + 0.5) * escala;
        // From 400 to 160 the ratio is 2.5 and the reach 7.5. Output pixel 80 has its centre at
        // 201.25 and takes sources 194 to 208; pixel 0, cut off by the border, takes 0 to 8.
        const int a = std::max(0, int(centro - soporte + 0.5));
        const int b = std::min(origen, int(centro + soporte + 0.5));
        Pesos& p = todos[size_t(i)];
        p.inicio = a;
        double total = 0;
        for (int j = a; j < b; ++j) {
            const double w = lanczos3((j - centro + 0.5) / filtro);
            p.w.push_back(w);
            total += w;
        }
        // Makes the weights add up to 1, so a flat colour keeps its value, also at the borders
        // where part of the window is missing.
        if (total != 0)
            for (double& w : p.w) w /= total;
    }
    return todos;
}

}  // namespace

QImage redimensionar_lanczos(const QImage& img, int ancho, int alto) {
    if (img.isNull() || ancho <= 0 || alto <= 0) return {};
    // Premultiplied, so that transparent pixels lend no colour to their neighbours.
    const QImage src = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = src.width(), sh = src.height();
    // The resize works in two passes, first along the rows and then along the columns, which needs
    // far fewer products than one pass over a square window.
    const auto ph = pesos(sw, ancho);
    const auto pv = pesos(sh, alto);

    // New width by old height, four channels per pixel. Keeping reals here avoids rounding or
    // clipping between the passes.
    std::vector<double> medio(size_t(ancho) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y) {
        const QRgb* fila = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < ancho; ++x) {
            double c[4] = {0, 0, 0, 0};
            const Pesos& p = ph[size_t(x)];
            for (size_t k = 0; k < p.w.size(); ++k) {
                const QRgb v = fila[p.inicio + int(k)];
                c[0] += qRed(v) * p.w[k];
                c[1] += qGreen(v) * p.w[k];
                c[2] += qBlue(v) * p.w[k];
                c[3] += qAlpha(v) * p.w[k];
            }
            std::copy(c, c + 4, medio.begin() + (size_t(y) * size_t(ancho) + size_t(x)) * 4);
        }
    }

    QImage dst(ancho, alto, QImage::Format_ARGB32_Premultiplied);
    // Rounds and holds the value within 0 to 255, since the negative weights can overshoot at
    // sharp edges.
    auto canal = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    for (int y = 0; y < alto; ++y) {
        QRgb* fila = reinterpret_cast<QRgb*>(dst.scanLine(y));
        const Pesos& p = pv[size_t(y)];
        for (int x = 0; x < ancho; ++x) {
            double c[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < p.w.size(); ++k) {
                // Walks down one column of the intermediate image, starting at the first source
                // row of this output row.
                const double* v = &medio[(size_t(p.inicio + int(k)) * size_t(ancho) + size_t(x)) * 4];
                for (int i = 0; i < 4; ++i) c[i] += v[i] * p.w[k];
            }
            const int a = canal(c[3]);
            // In premultiplied form no colour may exceed its alpha. Overshoot could break that, so
            // with an alpha of 100 a red of 104 becomes 100.
            fila[x] = qRgba(std::min(canal(c[0]), a), std::min(canal(c[1]), a), std::min(canal(c[2]), a), a);
        }
    }
    return dst;
}
