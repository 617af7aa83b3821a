/*
 * Builds the snapshot of the shop that the phone reads, as canonical JSON bytes together with a
 * SHA-256 fingerprint of the content. armar_foto reads the database under one consistent read,
 * fills a JSON object member by member and writes the articles, the bulk of it, straight to text.
 * The members then go, each as finished bytes, into a sorted map, and objeto_de_miembros walks
 * that map twice: once to feed the hash and once to fill the output. Because the map sorts the
 * keys, the order in which members are set does not affect the result.
 */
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
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <string_view>

namespace movil {

namespace {

using json_ordenado = nlohmann::ordered_json;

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
    // Joins a transaction already open on the connection and leaves its end to whoever began it.
    // Otherwise it opens one: a plain BEGIN in SQLite takes no lock until the first read, and from
    // that read on the state seen stays fixed.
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

// A missing setting shows the logo. A stored value is judged by its truth: 0, "", null and an
// empty list hide it, while the text "0" is not empty and so shows it.
bool muestra_logo(const ConfigTicket& config) {
    if (!config.is_object() || !config.contains("mostrar_logo")) return true;
    const json& v = config["mostrar_logo"];
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return !v.get<std::string>().empty();
    return !v.is_null() && !v.empty();
}

// An object whose members are written in key order: what the canonical form sorts, at a
// fraction of the cost of a map of 17 entries for each of 20,000 articles.
template <size_t N>
json_ordenado objeto_en_orden(std::array<std::pair<std::string_view, json_ordenado>, N> campos) {
    std::sort(campos.begin(), campos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json_ordenado o = json_ordenado::object();
    // The object is filled through its underlying vector, whose emplace_back does not compare each
    // new key with those already there. The keys given must therefore be distinct.
    auto& miembros = o.get_ref<json_ordenado::object_t&>();
    miembros.reserve(N);
    for (auto& [clave, valor] : campos) miembros.emplace_back(std::string(clave), std::move(valor));
    return o;
}

json_ordenado texto_ordenado(const QString& s) { return s.toStdString(); }

// The twin of valor_json for the ordered type. The two must keep the same rules, or a price would
// be written one way in an article and another way in an order.
json_ordenado valor_ordenado(const Valor& v) {
    if (v.es_entero()) return v.entero();
    if (v.es_real()) return v.real();
    if (v.es_texto()) return v.texto().toStdString();
    return nullptr;
}

// Where each column an article reads sits in the search's rows: looked up once, not by
// name for every one of 20,000 rows.
struct ColumnasArticulo {
    int id, producto_id, codigo, nombre, tamano, sabor, categoria, precio, stock, stock_minimo, controla_stock,
        alerta_stock;
    // The positions hold for rows with the same columns as v, which is why armar_foto builds them
    // from the first row of the list it is about to write.
    explicit ColumnasArticulo(const Variante& v) {
        const QStringList& k = v.keys();
        const auto en = [&](const char* c) {
            const qsizetype i = k.indexOf(QLatin1String(c));
            if (i < 0) throw std::out_of_range(std::string("falta la columna ") + c);
            return int(i);
        };
        id = en("id"), producto_id = en("producto_id"), codigo = en("codigo"), nombre = en("nombre_producto");
        tamano = en("tamano"), sabor = en("sabor"), categoria = en("categoria"), precio = en("precio_venta_efectivo");
        stock = en("stock"), stock_minimo = en("stock_minimo"), controla_stock = en("controla_stock");
        alerta_stock = en("alerta_stock");
    }
};

// The phone's fields are general: talla is filled from tamano and color from sabor, under the
// labels that campos_de_variante sends. The description leaves out an empty part, so "500 ml" and
// "Fresa" give "500 ml / Fresa", and "500 ml" alone gives just that.
json_ordenado articulo(const Variante& v, const ColumnasArticulo& c) {
    const QString talla = v.at(c.tamano).texto();
    const QString color = v.at(c.sabor).texto();
    QStringList partes;
    if (!talla.isEmpty()) partes << talla;
    if (!color.isEmpty()) partes << color;
    const Valor& precio = v.at(c.precio);
    // The 17 must equal the number of pairs: with fewer, the rest of the array would hold empty
    // keys and nulls, and those would be written too.
    return objeto_en_orden<17>({{
        {"id", v.at(c.id).entero()},
        {"producto_id", v.at(c.producto_id).entero()},
        {"codigo", texto_ordenado(v.at(c.codigo).texto())},
        {"nombre", texto_ordenado(v.at(c.nombre).texto())},
        {"descripcion", texto_ordenado(partes.join(QStringLiteral(" / ")))},
        {"talla", texto_ordenado(talla)},
        {"color", texto_ordenado(color)},
        {"marca", ""},
        {"categoria", texto_ordenado(v.at(c.categoria).texto())},
        {"precio", precio.es_nulo() ? json_ordenado(0) : valor_ordenado(precio)},
        {"stock", v.at(c.stock).entero()},
        {"stock_minimo", v.at(c.stock_minimo).entero()},
        {"controla_stock", v.at(c.controla_stock).booleano()},
        {"alerta_stock", v.at(c.alerta_stock).booleano()},
        {"unidad", "pieza"},
        {"por_empaque", nullptr},
        {"caduca", ""},
    }});
}

// The canonical bytes of a value (UTF-8 checked, as json_canonico does).
std::string bytes_de(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::strict); }
std::string bytes_de(const json_ordenado& v) { return v.dump(-1, ' ', false, json_ordenado::error_handler_t::strict); }

// An object from its members' canonical bytes, in key order: exactly what json_canonico
// writes for the object itself, handed piece by piece to `escribir`.
template <typename F>
void objeto_de_miembros(const std::map<std::string, std::string>& miembros, F&& escribir) {
    // The values are written as they stand, so they must already be valid JSON, while the keys are
    // quoted and escaped here. Members a with 1 and b with [] come out as {"a":1,"b":[]}.
    bool primero = true;
    escribir(std::string_view("{"));
    for (const auto& [clave, valor] : miembros) {
        if (!primero) escribir(std::string_view(","));
        primero = false;
        escribir(std::string_view(bytes_de(json(clave))));
        escribir(std::string_view(":"));
        escribir(std::string_view(valor));
    }
    escribir(std::string_view("}"));
}

// SHA-256 in lower-case hexadecimal of what `objeto_de_miembros` writes, never held whole.
QString sha256_de_miembros(const std::map<std::string, std::string>& miembros) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 no arrancó");
    objeto_de_miembros(miembros, [&](std::string_view pedazo) {
        if (EVP_DigestUpdate(ctx.get(), pedazo.data(), pedazo.size()) != 1) throw std::runtime_error("SHA-256 falló");
    });
    unsigned char resumen[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_DigestFinal_ex(ctx.get(), resumen, &largo) != 1) throw std::runtime_error("SHA-256 falló");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(resumen), int(largo)).toHex());
}

json pedido(const PedidoVigente& p) {
    const Venta& v = p.venta;
    json renglones = json::array();
    for (const VentaDetalle& d : p.renglones) {
        QString nombre = d.texto("nombre_producto");
        // The variant goes into the name, as in "Malteada (500 ml)", since the line sent has no
        // field of its own for it.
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

// Answers from the cache while both the path and the modification time match, so the image is
// decoded again only after the file's time changes or another path is asked for. No path, or a
// file that is not there, gives "" and leaves the cache alone.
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
        // Shrinks but never enlarges. The longer side becomes LADO_LOGO, so a large image twice as
        // wide as high ends up LADO_LOGO wide and half of that high.
        if (img.width() > LADO_LOGO || img.height() > LADO_LOGO)
            img = img.scaled(LADO_LOGO, LADO_LOGO, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // For PNG, Qt takes quality 0 as the strongest compression, and the pixels are unaffected.
        // A failed save leaves the text empty.
        if (img.save(&buffer, "PNG", 0)) texto = QString::fromLatin1(png.toBase64());
    }
    // Stored even when the image could not be read: the empty result spares decoding an unreadable
    // file again for each snapshot until its time changes.
    ruta_guardada = *ruta;
    momento_guardado = momento;
    texto_guardado = texto;
    return texto;
}

FotoArmada armar_foto(Database& db, std::optional<QDate> hoy, const std::optional<QString>& ruta_logo) {
    // One day rules both the date sent and the cut-off passed to pedidos_vigentes, so a caller
    // that gives hoy fixes the two together.
    const QDate dia = hoy ? *hoy : reloj::hoy();
    json foto;
    std::string productos;
    {
        // The read ends with this block, before the hashing and the final assembly, which need no
        // database.
        LecturaConsistente lectura(db);
        // Only what travels is read, in the search's order; the rest is only counted.
        const std::vector<Variante> variantes = db.variantes_para_el_telefono(MAXIMO_DE_ARTICULOS);
        const qint64 activas = db.contar_variantes_activas();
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

        // The articles go straight to their bytes, one after another.
        const size_t articulos = std::min<size_t>(variantes.size(), MAXIMO_DE_ARTICULOS);
        productos.reserve(articulos * 330 + 2);
        productos += '[';
        // Calling front() on an empty vector is undefined, so a shop without articles skips this
        // part and sends [].
        if (articulos > 0) {
            const ColumnasArticulo columnas(variantes.front());
            for (size_t i = 0; i < articulos; ++i) {
                if (i) productos += ',';
                productos += bytes_de(articulo(variantes[i], columnas));
            }
        }
        productos += ']';
        // How many active articles were left out: 120 active with 100 sent gives 20. The floor of
        // 0 keeps a negative number from travelling, as the two figures come from separate
        // queries.
        foto["productos_de_mas"] = std::max<qint64>(0, activas - qint64(articulos));
        foto["categorias_producto"] = lista_de_textos(categorias);
        foto["metodos_pago"] = lista_de_textos(METODOS_DE_PAGO);
        foto["cliente_sin_ficha"] = texto_json(CLIENTE_SIN_FICHA);

        json arriba = json::array(), final_ = json::array();
        const json campos = ticket.is_object() && ticket.contains("campos_extra") ? ticket["campos_extra"] : json::array();
        // Whatever is not placed at the top goes to the end, so a line with some other position is
        // still sent.
        for (const CampoExtra& c : campos_extra_activos(campos))
            (c.posicion == POSICION_ARRIBA ? arriba : final_).push_back(texto_json(c.texto));
        // The logo's file is not touched when the setting hides it; the member is sent all the
        // same, as "".
        foto["comprobante"] = {{"logo", texto_json(muestra_logo(ticket) ? _logo_en_base64(ruta_logo) : QString())},
                               {"arriba", std::move(arriba)},
                               {"final", std::move(final_)}};
        foto["pedidos_especiales"] = {{"etiqueta", texto_json(ETIQUETA_PEDIDO)},
                                      {"estados", lista_de_textos(ESTADOS_PEDIDO)},
                                      {"horas_entrega", lista_de_textos(HORAS_ENTREGA)},
                                      {"hora_por_omision", texto_json(HORA_ENTREGA_POR_OMISION)}};

        lista = json::array();
        // pedidos_vigentes is given no limit on the count, so the cut is made here and the
        // remainder is reported in pedidos_de_mas.
        const size_t cuantos = std::min<size_t>(pedidos.size(), MAXIMO_DE_PEDIDOS);
        for (size_t i = 0; i < cuantos; ++i) lista.push_back(pedido(pedidos[i]));
        foto["pedidos"] = std::move(lista);
        foto["pedidos_de_mas"] = qint64(pedidos.size() - cuantos);
    }
    // The fingerprint is taken over everything but itself and the moment; the snapshot
    // that travels is the same object with both: each member is serialised once.
    std::map<std::string, std::string> miembros;
    for (const auto& [clave, valor] : foto.items()) miembros.emplace(clave, bytes_de(valor));
    // The articles are kept out of foto because their finished text would be quoted there as a
    // string. emplace keeps an existing key, so a productos member set in foto would win over
    // these bytes.
    miembros.emplace("productos", std::move(productos));
    FotoArmada armada;
    armada.huella = sha256_de_miembros(miembros);
    // Adding this member and the next one before the hash would change the fingerprint as the
    // clock moves, even with the same data.
    miembros.emplace("huella", bytes_de(texto_json(armada.huella)));
    miembros.emplace("generada", bytes_de(texto_json(reloj::ahora_texto())));
    size_t largo = 2;
    // A member takes 4 bytes beyond its key and value (two quotes, a colon and a comma), so 8
    // leaves room: hoy with its 12-byte date writes 19 and reserves 23.
    for (const auto& [k, v] : miembros) largo += k.size() + v.size() + 8;
    armada.canonico.reserve(qsizetype(largo));
    objeto_de_miembros(miembros, [&](std::string_view pedazo) {
        armada.canonico.append(pedazo.data(), qsizetype(pedazo.size()));
    });
    return armada;
}

// Parses the finished bytes back instead of building the object separately, so its members and
// fingerprint are the ones armar_foto wrote.
json generar_foto(Database& db, std::optional<QDate> hoy, const std::optional<QString>& ruta_logo) {
    const QByteArray bytes = armar_foto(db, hoy, ruta_logo).canonico;
    return json::parse(bytes.constBegin(), bytes.constEnd());
}

}  // namespace movil
