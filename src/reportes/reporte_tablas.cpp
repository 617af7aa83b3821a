// The table reports: one layout (letterhead, header row, one row per record
// with every cell cut to its column, closing rule, footers) and the seven
// lists of the system drawn with it.
#include "base/utilidades.h"
#include "reportes/reporte.h"
#include "venta/ticket.h"

#include <QSet>
#include <algorithm>

namespace reporte {
namespace {

const QString RAYA = QStringLiteral("—");
const QString SEPARADOR = QStringLiteral("   |   ");

// Only a truly empty text becomes a dash; one made of spaces is left as it is.
QString o_raya(const QString& t) { return t.isEmpty() ? RAYA : t; }
QString texto(const Fila& f, const char* c) { return f.texto(c); }
QString texto_o_raya(const Fila& f, const char* c) { return o_raya(f.texto(c)); }
// A null counts as 0, and decimals are dropped rather than rounded: 7.9 prints as 7.
QString entero(const Fila& f, const char* c) { return QString::number(f[c].es_nulo() ? 0 : qint64(f.real(c))); }

// Builds a column that is cut to its width by default. The titles are UTF-8 literals, hence
// fromUtf8 for the accents. The key does not choose the data, which comes from celda; it lets a
// report find one of its columns later.
ColumnaReporte col(const char* clave, const char* titulo, int ancho, std::function<QString(const Fila&)> celda,
                   bool derecha = false) {
    return {QString::fromUtf8(clave), QString::fromUtf8(titulo), ancho, derecha, std::move(celda), true};
}

// Joins only the parts that have text, so a product with just one of them shows no stray slash,
// and one with neither gives an empty text that the caller turns into a dash.
QString tamano_sabor(const Fila& f) {
    QStringList partes;
    for (const char* c : {"tamano", "sabor"}) {
        const QString t = f.texto(c).trimmed();
        if (!t.isEmpty()) partes << t;
    }
    return partes.join(QStringLiteral(" / "));
}

// What is left of a drawn report: the layout with its row height and hooks.
struct Disposicion {
    int alto_renglon = 26;
    // Called once per row before its cells are painted, so whatever it draws stays behind the
    // text. It may be empty.
    std::function<void(QPainter&, const Fila&, double y, double x_izq, double x_der)> fondo;
    QString pie_chico;  // one more footer line in the row font (the shopping list's notes)
};

// Draws from top to bottom at fixed heights: letterhead, headers at 148, rule at 174, rows from
// 178, then the closing rule and footers. The canvas is sized before anything is drawn, so a
// change to any of these heights must also be made in the sum below.
QImage dibujar_tabla(const QString& nombre, const TablaReporte& t, const Filas& filas, const Disposicion& d) {
    const int ancho = t.ancho_px;
    const double x_izq = 30, x_der = ancho - 30;
    const int n = int(filas.size());
    // At least one row is reserved, for the message of an empty table. Ten rows of 26 give 164 +
    // 30 + 260 + 30 = 484 plus alto_extra. The sum is done in 64 bits so a huge list cannot
    // overflow it.
    const qint64 alto = 164 + 30 + qint64(d.alto_renglon) * std::max(1, n) + 30 + t.alto_extra;
    // A height over the limit is brought down to one pixel past it, which fits in an int and still
    // makes lienzo refuse the report.
    QImage img = lienzo(ancho, int(std::min<qint64>(alto, ALTO_MAXIMO_REPORTE + 1)), t.titulo);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    dibujar_membrete(img, p, {nombre, t.titulo, t.linea3, t.linea4, t.logo_path});

    const QFont f_cab = _fuente(13, true), f_fila = _fuente(13), f_pie = _fuente(15);
    // Left edge of each column, summed once and shared by headers and cells so they stay aligned.
    // Widths of 115 and 240 give starts at 40 and 155. Nothing is stretched or shrunk to ancho_px.
    std::vector<double> inicio;
    double x = 40;
    for (const ColumnaReporte& c : t.columnas) {
        inicio.push_back(x);
        x += c.ancho;
    }
    for (size_t i = 0; i < t.columnas.size(); ++i) {
        const ColumnaReporte& c = t.columnas[i];
        // Right-aligned columns end 10 pixels before the next one starts, which keeps figures from
        // touching the neighbouring text.
        if (c.derecha)
            _texto_der(p, c.titulo, inicio[i] + c.ancho - 10, 148, f_cab);
        else
            _texto(p, c.titulo, inicio[i], 148, f_cab);
    }
    p.fillRect(QRectF(x_izq, 174, x_der - x_izq + 1, 1), Qt::black);

    double y = 178;
    for (const Fila& f : filas) {
        if (d.fondo) d.fondo(p, f, y, x_izq, x_der);
        for (size_t i = 0; i < t.columnas.size(); ++i) {
            const ColumnaReporte& c = t.columnas[i];
            // The cut leaves AIRE_COLUMNA pixels free inside the column. With recortar off the
            // text is drawn whole and may run past its column.
            const QString celda = c.recortar ? _recortar(c.celda(f), f_fila, c.ancho - AIRE_COLUMNA) : c.celda(f);
            if (c.derecha)
                _texto_der(p, celda, inicio[i] + c.ancho - 10, y, f_fila);
            else
                _texto(p, celda, inicio[i], y, f_fila);
        }
        y += d.alto_renglon;
    }
    // The message takes the place of the first row, and y still moves on by one row so the closing
    // rule falls below it.
    if (filas.empty()) {
        _texto(p, t.vacio, 40, 178, f_fila, QColor("#888888"));
        y += d.alto_renglon;
    }
    p.fillRect(QRectF(x_izq, y, x_der - x_izq + 1, 1), QColor("#cccccc"));
    y += 8;
    // Under the closing rule there are 38 pixels plus alto_extra. One footer of 22 fits without
    // extra, but two need 44, so each report with more footers has to ask for the difference
    // through alto_extra.
    for (const QString& pie : t.pies) {
        _texto(p, pie, 40, y, f_pie);
        y += 22;
    }
    if (!d.pie_chico.isEmpty()) _texto(p, d.pie_chico, 40, y, f_fila);
    // Painting has to end before the image is read for trimming, since the painter still holds it
    // until then.
    p.end();
    return recortar_al_contenido(img);
}

}  // namespace

// Draws a table with the standard row height, turning the optional banda test into a row
// background. The lambda keeps a reference to tabla, which is valid because all the drawing
// finishes before this returns.
QImage generar_tabla_imagen(const QString& nombre_farmacia, const TablaReporte& tabla, const Filas& filas) {
    Disposicion d;
    if (tabla.banda)
        d.fondo = [&tabla](QPainter& p, const Fila& f, double y, double x_izq, double x_der) {
            // The band starts 2 pixels above the text and is 25 high in rows of 26, so two marked
            // rows in a row keep a white line of one pixel between them.
            if (tabla.banda(f)) p.fillRect(QRectF(x_izq, y - 2, x_der - x_izq + 1, 25), QColor("#ffe0e0"));
        };
    return dibujar_tabla(nombre_farmacia, tabla, filas, d);
}

// Builds a new list on each call, so a caller can change its copy freely. The widths add up to
// 1080, so from x = 40 the columns end at 1120; the page width must leave room for that plus the
// right margin.
std::vector<ColumnaReporte> COLUMNAS_INVENTARIO() {
    return {
        col("codigo", "Código", 115, [](const Fila& f) { return texto(f, "codigo"); }),
        col("nombre", "Nombre", 240, [](const Fila& f) { return texto(f, "nombre_producto"); }),
        col("tamano_sabor", "Tamaño/Sabor", 165, [](const Fila& f) { return o_raya(tamano_sabor(f)); }),
        col("categoria", "Categoría", 140, [](const Fila& f) { return texto(f, "categoria"); }),
        col("tipo", "Tipo", 100, [](const Fila& f) { return texto(f, "tipo_producto"); }),
        col("costo", "Costo", 90, [](const Fila& f) { return monto(f.real("precio_costo_efectivo")); }, true),
        col("venta", "P. Venta", 90, [](const Fila& f) { return monto(f.real("precio_venta_efectivo")); }, true),
        col("stock", "Stock", 70, [](const Fila& f) { return entero(f, "stock"); }, true),
        col("min", "Mín.", 70, [](const Fila& f) { return entero(f, "stock_minimo"); }, true),
    };
}

QImage generar_inventario_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& productos,
                                 int ancho_px, const QString& logo_path) {
    TablaReporte t{.titulo = QStringLiteral("Inventario de productos"),
                   .linea3 = filtro_texto,
                   .columnas = COLUMNAS_INVENTARIO(),
                   .ancho_px = ancho_px,
                   .logo_path = logo_path,
                   .vacio = QStringLiteral("No hay productos que coincidan con el filtro aplicado."),
                   .pies = {QStringLiteral("Total de productos listados: %1").arg(productos.size())}};
    // The rows the inventory page marks as low: counted stock at or below its minimum.
    t.banda = [](const Fila& f) {
        // Equality counts as low: stock 5 with minimum 5 is marked. Products whose stock is not
        // controlled are left unmarked even at 0.
        return f.booleano("controla_stock") && f.real("stock") <= f.real("stock_minimo");
    };
    return generar_tabla_imagen(nombre_farmacia, t, productos);
}

QImage generar_auditoria_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& registros,
                                const std::map<QString, QString>& etiquetas_acciones, int ancho_px,
                                const QString& logo_path) {
    // Translates the stored action code into its label. A code without a label is shown as it is,
    // so a new action still appears in the report. The map is held by reference and only has to
    // live until the image is drawn.
    auto accion = [&etiquetas_acciones](const Fila& f) {
        const QString codigo = f.texto("accion");
        auto it = etiquetas_acciones.find(codigo);
        return it == etiquetas_acciones.end() ? codigo : it->second;
    };
    // The detail column takes 620 of the 1080 pixels because it holds free text; anything longer
    // is cut with an ellipsis.
    TablaReporte t{.titulo = QStringLiteral("Auditoría — quién hizo qué"),
                   .linea3 = filtro_texto,
                   .columnas = {col("fecha", "Fecha", 150, [](const Fila& f) { return texto(f, "fecha"); }),
                                col("empleado", "Empleado", 140,
                                    [](const Fila& f) { return texto_o_raya(f, "empleado_usuario"); }),
                                col("accion", "Acción", 170, accion),
                                col("detalle", "Detalle", 620, [](const Fila& f) { return texto_o_raya(f, "detalle"); })},
                   .ancho_px = ancho_px,
                   .logo_path = logo_path,
                   .vacio = QStringLiteral("No hay movimientos de auditoría en el filtro aplicado."),
                   .pies = {QStringLiteral("Total de movimientos listados: %1").arg(registros.size())}};
    return generar_tabla_imagen(nombre_farmacia, t, registros);
}

QImage generar_compras_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& compras,
                              int ancho_px, const QString& logo_path) {
    // Adds up the rows received, so the footer matches the filter used by the caller, not the
    // whole history.
    double total = 0;
    for (const Fila& c : compras) total += c.real("total");
    // The second footer needs more room than the base height leaves, hence alto_extra.
    TablaReporte t{.titulo = QStringLiteral("Historial de compras a proveedores"),
                   .linea3 = filtro_texto,
                   .columnas = {col("fecha", "Fecha", 150, [](const Fila& f) { return texto(f, "fecha"); }),
                                col("proveedor", "Proveedor", 250,
                                    [](const Fila& f) { return texto(f, "nombre_proveedor"); }),
                                col("total", "Total", 110, [](const Fila& f) { return monto(f.real("total")); }),
                                col("notas", "Notas", 350, [](const Fila& f) { return texto_o_raya(f, "notas"); }),
                                col("empleado", "Registró", 220,
                                    [](const Fila& f) { return texto_o_raya(f, "empleado_usuario"); })},
                   .ancho_px = ancho_px,
                   .logo_path = logo_path,
                   .vacio = QStringLiteral("No hay compras registradas en el filtro aplicado."),
                   .pies = {QStringLiteral("Total de compras listadas: %1").arg(compras.size()),
                            QStringLiteral("Total comprado: ") + monto(total)},
                   .alto_extra = 30};
    return generar_tabla_imagen(nombre_farmacia, t, compras);
}

QImage generar_lista_compra_imagen(const QString& nombre_farmacia, const Fila& lista, const Filas& detalle,
                                   int ancho_px, const QString& logo_path) {
    // A missing cost and a cost of 0 both mean there is no estimate. The two cost columns and the
    // total share this test, so a row shown with dashes is also left out of the sum.
    auto costo = [](const Fila& f) -> std::optional<double> {
        if (f.es_nulo("costo_estimado")) return std::nullopt;
        const double c = f.real("costo_estimado");
        if (c == 0) return std::nullopt;
        return c;
    };
    // Three units at 12.50 add 37.50; rows without an estimate add nothing, so the total covers
    // only the rows that have one.
    double total = 0;
    for (const Fila& f : detalle)
        if (auto c = costo(f)) total += *c * double(f.entero("cantidad"));
    const QString proveedor = lista.texto("nombre_proveedor").trimmed();
    // The fourth line carries the date of the list itself, replacing the generation time that the
    // letterhead prints by default. The first column has neither title nor text: it only reserves
    // 40 pixels for the box drawn by the row hook. The larger alto_extra makes room for the notes
    // line under the two footers.
    TablaReporte t{
        .titulo = QStringLiteral("Lista de compra: ") + lista.texto("nombre"),
        .linea3 = QStringLiteral("Proveedor: ") + (proveedor.isEmpty() ? QStringLiteral("Sin definir") : proveedor),
        .linea4 = QStringLiteral("Generada el ") + lista.texto("fecha"),
        .columnas = {col("check", "", 40, [](const Fila&) { return QString(); }),
                     col("producto", "Producto", 420,
                         [](const Fila& f) {
                             // The variant goes in parentheses after the name, and without one
                             // there are no empty parentheses.
                             const QString desc = f.texto("variante_desc");
                             return f.texto("nombre_producto") +
                                    (desc.isEmpty() ? QString() : QStringLiteral(" (") + desc + QStringLiteral(")"));
                         }),
                     col("cantidad", "Cantidad", 120, [](const Fila& f) { return QString::number(f.entero("cantidad")); }),
                     col("costo", "Costo estimado", 170,
                         [costo](const Fila& f) {
                             auto c = costo(f);
                             return c ? monto(*c) : RAYA;
                         }),
                     col("subtotal", "Subtotal", 150,
                         [costo](const Fila& f) {
                             auto c = costo(f);
                             return c ? monto(*c * double(f.entero("cantidad"))) : RAYA;
                         })},
        .ancho_px = ancho_px,
        .logo_path = logo_path,
        .vacio = QStringLiteral("La lista está vacía."),
        .pies = {QStringLiteral("Renglones: %1").arg(detalle.size()),
                 QStringLiteral("Costo estimado total: ") + monto(total)},
        .alto_extra = 60};
    // Only the product is cut; the numbers of a shopping list are short.
    for (ColumnaReporte& c : t.columnas) c.recortar = c.clave == QLatin1String("producto");
    Disposicion d;
    // Taller rows than the other reports, to give the tick box some air.
    d.alto_renglon = 30;
    // Draws the empty box to tick by hand. Its x of 40 has to match where the first column starts
    // in dibujar_tabla. The state is saved and restored so that the cells painted next get
    // antialiasing back.
    d.fondo = [](QPainter& p, const Fila&, double y, double, double) {
        p.save();
        // Without antialiasing the one-pixel outline comes out sharp instead of blurred over two
        // pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(40, y + 2, 15, 15));
        p.restore();
    };
    // Trimmed only to decide whether there is something to print: notes made of spaces add no
    // line, while real notes are printed as they were written.
    const QString notas = lista.texto("notas").trimmed();
    if (!notas.isEmpty()) d.pie_chico = QStringLiteral("Notas: ") + lista.texto("notas");
    // Calls dibujar_tabla directly because generar_tabla_imagen builds its own layout and would
    // lose the row height, the boxes and the notes. For the same reason a banda set on t would
    // have no effect here.
    return dibujar_tabla(nombre_farmacia, t, detalle, d);
}

QImage generar_historial_abonos_imagen(const QString& nombre_tienda, const QString& filtro_texto, const Filas& pagos,
                                       int ancho_px, const QString& logo_path) {
    // The payments add up row by row, but the balance belongs to the sale, and one sale can appear
    // in several rows.
    double cobrado = 0, resta_total = 0;
    QSet<qint64> ventas;
    for (const Fila& f : pagos) {
        cobrado += f.real("monto");
        // The balance is taken from the first row of each sale and skipped in the rest. Two
        // payments on a sale that still owes 300 add 300 to the total, not 600. This relies on
        // every row of a sale carrying the same saldo_pendiente.
        if (!ventas.contains(f.entero("venta_id"))) {
            ventas.insert(f.entero("venta_id"));
            resta_total += f.real("saldo_pendiente");
        }
    }
    // Adding 0.0 after rounding turns a negative zero into a plain zero, so a tiny negative
    // remainder such as -0.001 does not print with a minus sign.
    TablaReporte t{
        .titulo = QStringLiteral("Historial de pagos (Apartado)"),
        .linea3 = filtro_texto,
        .columnas = {col("fecha", "Fecha", 130, [](const Fila& f) { return texto(f, "fecha"); }),
                     col("cliente", "Cliente", 170, [](const Fila& f) { return texto_o_raya(f, "cliente"); }),
                     col("venta", "Venta", 80, [](const Fila& f) { return numero_venta(f.entero("venta_id")); }),
                     col("metodo", "Método", 100,
                         [](const Fila& f) {
                             // The label is looked up only when a method was recorded; an empty
                             // one shows a dash.
                             const QString m = f.texto("metodo_pago");
                             return m.isEmpty() ? RAYA : etiqueta_metodo_pago(m);
                         }),
                     col("origen", "Origen", 100, [](const Fila& f) { return texto(f, "origen"); }),
                     col("monto", "Monto", 90, [](const Fila& f) { return monto(f.real("monto")); }),
                     col("debe", "Debe (total)", 110, [](const Fila& f) { return monto(f.real("venta_total")); }),
                     col("resta", "Resta", 90, [](const Fila& f) { return monto(redondear_2(f.real("resta")) + 0.0); }),
                     col("registro", "Registró", 120,
                         [](const Fila& f) { return texto_o_raya(f, "empleado_usuario"); })},
        .ancho_px = ancho_px,
        .logo_path = logo_path,
        .vacio = QStringLiteral("No hay pagos registrados en el filtro aplicado."),
        .pies = {QStringLiteral("Total de pagos listados: %1").arg(pagos.size()) + SEPARADOR +
                     QStringLiteral("Total cobrado: ") + monto(cobrado),
                 QStringLiteral("Total que resta de adeudo: ") + monto(redondear_2(resta_total) + 0.0)},
        .alto_extra = 62};
    return generar_tabla_imagen(nombre_tienda, t, pagos);
}

QImage generar_historial_ventas_imagen(const QString& nombre_tienda, const QString& filtro_texto, const Filas& ventas,
                                       int ancho_px, const QString& logo_path) {
    // Both sums come from the same rows as the table, so the profit in the footer is the sum of
    // the profit column: sales of 500 with a cost of 320 give 180.
    double total = 0, costo = 0;
    for (const Fila& v : ventas) {
        total += v.real("total");
        costo += v.real("costo_total");
    }
    // Profit is not read from the rows but worked out as total minus cost, and it comes out
    // negative when a sale was made below cost.
    TablaReporte t{
        .titulo = QStringLiteral("Historial de ventas"),
        .linea3 = filtro_texto,
        .columnas = {col("venta", "Venta", 90, [](const Fila& f) { return numero_venta(f.entero("id")); }),
                     col("fecha", "Fecha", 150, [](const Fila& f) { return texto(f, "fecha"); }),
                     col("cliente", "Cliente", 190, [](const Fila& f) { return texto_o_raya(f, "cliente"); }),
                     col("empleado", "Atendió", 130,
                         [](const Fila& f) {
                             // The rows may come without the employee column, so its presence is
                             // checked before reading it; a missing column and an empty value both
                             // show a dash.
                             return f.contiene("empleado_usuario") ? texto_o_raya(f, "empleado_usuario") : RAYA;
                         }),
                     col("metodo", "Pago", 110,
                         [](const Fila& f) {
                             // As in the payments report, an empty method becomes a dash without
                             // asking for its label.
                             const QString m = f.texto("metodo_pago");
                             return m.isEmpty() ? RAYA : etiqueta_metodo_pago(m);
                         }),
                     col("total", "Total", 110, [](const Fila& f) { return monto(f.real("total")); }),
                     col("costo", "Costo", 110, [](const Fila& f) { return monto(f.real("costo_total")); }),
                     col("ganancia", "Ganancia", 110,
                         [](const Fila& f) { return monto(f.real("total") - f.real("costo_total")); })},
        .ancho_px = ancho_px,
        .logo_path = logo_path,
        .vacio = QStringLiteral("No hay ventas en el periodo seleccionado."),
        .pies = {QStringLiteral("Ventas listadas: %1").arg(ventas.size()) + SEPARADOR + QStringLiteral("Total vendido: ") +
                     monto(total),
                 QStringLiteral("Costo: ") + monto(costo) + SEPARADOR + QStringLiteral("Ganancia: ") +
                     monto(total - costo)},
        .alto_extra = 62};
    return generar_tabla_imagen(nombre_tienda, t, ventas);
}

QImage generar_pedidos_especiales_imagen(const QString& nombre_tienda, const QString& filtro_texto,
                                         const Filas& pedidos, int ancho_px, const QString& logo_path) {
    // The order is identified by its sale number, taken from id, in the same padded form as in the
    // sales list. Instructions get the widest column, 380 pixels, and are cut to a single line, so
    // a long text does not appear whole here.
    TablaReporte t{
        .titulo = QStringLiteral("Pedidos especiales"),
        .linea3 = filtro_texto,
        .columnas = {col("entrega", "Entrega", 100, [](const Fila& f) { return texto_o_raya(f, "fecha_entrega"); }),
                     col("cliente", "Cliente", 160, [](const Fila& f) { return texto_o_raya(f, "cliente"); }),
                     col("venta", "Venta", 70, [](const Fila& f) { return numero_venta(f.entero("id")); }),
                     col("instrucciones", "Instrucciones", 380,
                         [](const Fila& f) { return texto_o_raya(f, "instrucciones"); }),
                     col("estado", "Estado", 140, [](const Fila& f) { return texto_o_raya(f, "estado_pedido"); }),
                     col("saldo", "Saldo", 90, [](const Fila& f) { return monto(f.real("saldo_pendiente")); })},
        .ancho_px = ancho_px,
        .logo_path = logo_path,
        .vacio = QStringLiteral("No hay pedidos especiales en el filtro aplicado."),
        .pies = {QStringLiteral("Total de pedidos listados: %1").arg(pedidos.size())},
        .alto_extra = 40};
    return generar_tabla_imagen(nombre_tienda, t, pedidos);
}

}  // namespace reporte
