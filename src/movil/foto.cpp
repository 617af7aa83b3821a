#include "movil/foto.h"

#include "almacen/catalogo_comun.h"
#include "almacen/database.h"
#include "base/reloj.h"
#include "base/utilidades.h"
#include "venta/ticket.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace movil {

namespace {

// A stored value as the phone reads it: its storage class kept (35.0 stays a real).
json valor_json(const Valor& v) {
    if (v.es_entero()) return v.entero();
    if (v.es_real()) return v.real();
    if (v.es_texto()) return texto_json(v.texto());
    return nullptr;
}

json texto_o_vacio(const Fila& f, const char* columna) { return texto_json(f.texto(columna)); }

json lista_de_textos(const QStringList& textos) {
    json l = json::array();
    for (const QString& t : textos) l.push_back(texto_json(t));
    return l;
}

// Everything read between begin and end sees one state of the file.
class LecturaConsistente {
public:
    explicit LecturaConsistente(Database& db) : db_(db) {
        if (!db_.conn->en_transaccion()) {
            db_.conn->ejecutar_directo(QStringLiteral("BEGIN"));
            propia_ = true;
        }
    }
    ~LecturaConsistente() {
        if (propia_) db_.conn->rollback();  // nothing was written: ending it is all
    }
    LecturaConsistente(const LecturaConsistente&) = delete;
    LecturaConsistente& operator=(const LecturaConsistente&) = delete;

private:
    Database& db_;
    bool propia_ = false;
};

bool muestra_logo(const ConfigTicket& config) {
    if (!config.is_object() || !config.contains("mostrar_logo")) return true;
    const json& v = config["mostrar_logo"];
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return !v.get<std::string>().empty();
    return !v.is_null() && !v.empty();
}

json articulo(const Variante& v) {
    const QString talla = v.texto("tamano");
    const QString color = v.texto("sabor");
    QStringList partes;
    if (!talla.isEmpty()) partes << talla;
    if (!color.isEmpty()) partes << color;
    const Valor& precio = v["precio_venta_efectivo"];
    return {
        {"id", v.entero("id")},
        {"producto_id", v.entero("producto_id")},
        {"codigo", texto_o_vacio(v, "codigo")},
        {"nombre", texto_o_vacio(v, "nombre_producto")},
        {"descripcion", texto_json(partes.join(QStringLiteral(" / ")))},
        {"talla", texto_json(talla)},
        {"color", texto_json(color)},
        {"marca", ""},
        {"categoria", texto_o_vacio(v, "categoria")},
        {"precio", precio.es_nulo() ? json(0) : valor_json(precio)},
        {"stock", v.entero("stock")},
        {"stock_minimo", v.entero("stock_minimo")},
        {"controla_stock", v.booleano("controla_stock")},
        {"alerta_stock", v.booleano("alerta_stock")},
        {"unidad", "pieza"},
        {"por_empaque", nullptr},
        {"caduca", ""},
    };
}

json pedido(const PedidoVigente& p) {
    const Venta& v = p.venta;
    json renglones = json::array();
    for (const VentaDetalle& d : p.renglones) {
        QString nombre = d.texto("nombre_producto");
        if (!d.texto("variante_desc").isEmpty()) nombre += QStringLiteral(" (%1)").arg(d.texto("variante_desc"));
        renglones.push_back({{"nombre", texto_json(nombre)},
                             {"cantidad", valor_json(d["cantidad"])},
                             {"precio", valor_json(d["precio_unitario"])},
                             {"importe", valor_json(d["subtotal"])}});
    }
    double abonado = 0;
    for (const Abono& a : p.abonos) abonado += a.real("monto");
    // The deposit is not stored apart: what was received less the later payments.
    const double anticipo = redondear_2(v.real("recibido") - abonado);
    json pagos = json::array();
    if (anticipo > 0)
        pagos.push_back({{"fecha", texto_o_vacio(v, "fecha")}, {"concepto", "Anticipo"}, {"monto", anticipo}});
    for (const Abono& a : p.abonos)
        pagos.push_back({{"fecha", texto_o_vacio(a, "fecha")}, {"concepto", "Abono"}, {"monto", valor_json(a["monto"])}});
    const QString cliente = v.texto("cliente");
    const QString estado = v.texto("estado_pedido");
    return {
        {"id", v.entero("id")},
        {"cliente_id", valor_json(v["cliente_id"])},
        {"cliente", texto_json(cliente.isEmpty() ? CLIENTE_SIN_FICHA : cliente)},
        {"fecha", texto_o_vacio(v, "fecha")},
        {"entrega", texto_o_vacio(v, "fecha_entrega")},
        {"instrucciones", texto_o_vacio(v, "instrucciones")},
        {"estado", texto_json(estado.isEmpty() ? QStringLiteral("Pendiente") : estado)},
        {"total", valor_json(v["total"])},
        {"saldo", redondear_2(v.real("saldo_pendiente"))},
        {"renglones", std::move(renglones)},
        {"pagos", std::move(pagos)},
    };
}

}  // namespace

QString _logo_en_base64(const std::optional<QString>& ruta) {
    // One entry, used only from the server's thread.
    static QString ruta_guardada;
    static QDateTime momento_guardado;
    static QString texto_guardado;
    if (!ruta || ruta->isEmpty()) return {};
    const QFileInfo info(*ruta);
    if (!info.exists()) return {};
    const QDateTime momento = info.lastModified();
    if (ruta_guardada == *ruta && momento_guardado == momento) return texto_guardado;

    QString texto;
    QImageReader lector(*ruta);
    QImage img = lector.read();
    if (!img.isNull()) {
        img = img.convertToFormat(QImage::Format_RGBA8888);
        if (img.width() > LADO_LOGO || img.height() > LADO_LOGO)
            img = img.scaled(LADO_LOGO, LADO_LOGO, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (img.save(&buffer, "PNG", 0)) texto = QString::fromLatin1(png.toBase64());
    }
    ruta_guardada = *ruta;
    momento_guardado = momento;
    texto_guardado = texto;
    return texto;
}

json generar_foto(Database& db, std::optional<QDate> hoy, const std::optional<QString>& ruta_logo) {
    const QDate dia = hoy ? *hoy : reloj::hoy();
    json foto;
    {
        LecturaConsistente lectura(db);
        const std::vector<Variante> variantes = db.buscar_variantes({.texto = QString()});
        const std::vector<PedidoVigente> pedidos =
            db.pedidos_vigentes(dia.addDays(-DIAS_DE_ENTREGADOS).toString(QStringLiteral("yyyy-MM-dd")));
        const QString negocio = db.get_config(clave_config::NOMBRE_FARMACIA, NEGOCIO_POR_OMISION);
        const std::vector<Servicio> servicios = db.listar_servicios();
        const std::vector<Cliente> clientes = db.listar_clientes();
        const QStringList categorias = categorias_disponibles(db);
        const ConfigTicket ticket = db.get_ticket_config();

        foto["version"] = VERSION;
        foto["sistema"] = SISTEMA;
        foto["negocio"] = texto_json(negocio);
        foto["hoy"] = texto_json(dia.toString(QStringLiteral("yyyy-MM-dd")));
        foto["operaciones_que_acepta"] = lista_de_textos(OPERACIONES_QUE_ACEPTA);
        foto["campos_de_variante"] = json::array({{{"clave", "talla"}, {"nombre", "Tamaño"}},
                                                  {{"clave", "color"}, {"nombre", "Sabor"}}});
        foto["lleva_marca"] = false;
        foto["lleva_cajas"] = false;
        foto["telefono_obligatorio"] = false;
        foto["clientes_sin_repetir"] = false;
        foto["caducidades"] = false;
        foto["dias_aviso_caducidad"] = 0;

        json lista = json::array();
        for (const Servicio& s : servicios)
            lista.push_back({{"id", s.entero("id")}, {"nombre", texto_o_vacio(s, "nombre")}, {"precio", valor_json(s["costo"])}});
        foto["servicios"] = std::move(lista);

        lista = json::array();
        for (const Cliente& c : clientes)
            lista.push_back({{"id", c.entero("id")},
                             {"nombre", texto_o_vacio(c, "nombre")},
                             {"telefono", texto_o_vacio(c, "telefono")},
                             {"correo", texto_o_vacio(c, "correo")},
                             {"direccion", texto_o_vacio(c, "direccion")}});
        foto["clientes"] = std::move(lista);

        lista = json::array();
        const size_t articulos = std::min<size_t>(variantes.size(), MAXIMO_DE_ARTICULOS);
        for (size_t i = 0; i < articulos; ++i) lista.push_back(articulo(variantes[i]));
        foto["productos"] = std::move(lista);
        foto["productos_de_mas"] = qint64(variantes.size() - articulos);
        foto["categorias_producto"] = lista_de_textos(categorias);
        foto["metodos_pago"] = lista_de_textos(METODOS_DE_PAGO);
        foto["cliente_sin_ficha"] = texto_json(CLIENTE_SIN_FICHA);

        json arriba = json::array(), final_ = json::array();
        const json campos = ticket.is_object() && ticket.contains("campos_extra") ? ticket["campos_extra"] : json::array();
        for (const CampoExtra& c : campos_extra_activos(campos))
            (c.posicion == POSICION_ARRIBA ? arriba : final_).push_back(texto_json(c.texto));
        foto["comprobante"] = {{"logo", texto_json(muestra_logo(ticket) ? _logo_en_base64(ruta_logo) : QString())},
                               {"arriba", std::move(arriba)},
                               {"final", std::move(final_)}};
        foto["pedidos_especiales"] = {{"etiqueta", texto_json(ETIQUETA_PEDIDO)},
                                      {"estados", lista_de_textos(ESTADOS_PEDIDO)},
                                      {"horas_entrega", lista_de_textos(HORAS_ENTREGA)},
                                      {"hora_por_omision", texto_json(HORA_ENTREGA_POR_OMISION)}};

        lista = json::array();
        const size_t cuantos = std::min<size_t>(pedidos.size(), MAXIMO_DE_PEDIDOS);
        for (size_t i = 0; i < cuantos; ++i) lista.push_back(pedido(pedidos[i]));
        foto["pedidos"] = std::move(lista);
        foto["pedidos_de_mas"] = qint64(pedidos.size() - cuantos);
    }
    foto["huella"] = texto_json(huella(foto));
    foto["generada"] = texto_json(reloj::ahora_texto());
    return foto;
}

}  // namespace movil
