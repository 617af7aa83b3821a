/*
 * Applies operations recorded on a phone to the shop database: customers, products, sales and
 * special orders. aplicador_de turns an operation's type into a handler; the handler reads the
 * operation's JSON, resolves the records it names, writes through Database and returns an Efecto
 * with the table, the record id, a detail text and warnings. An empty detail goes with an
 * operation that wrote nothing. Handlers refuse by throwing, while differences they can live with
 * become warnings. clasificar then maps a thrown exception to an outcome and a message, using
 * falla_de and the CLASIFICACION table.
 */
#include "movil/aplicadores.h"

#include "almacen/database.h"
#include "base/utilidades.h"
#include "movil/foto.h"

#include <QRegularExpression>
#include <map>
#include <sqlite3.h>

namespace movil {

namespace {

// A null with static lifetime, so that campo can return a reference to it. The other references
// campo returns point into the object it was given, so that object has to outlive them.
const json NADA;

// The field of an object, or null when absent (or when it is no object).
const json& campo(const json& objeto, const char* nombre) {
    if (!objeto.is_object()) return NADA;
    const auto it = objeto.find(nombre);
    return it == objeto.end() ? NADA : *it;
}
// Zero and false are not empty: a cost sent as 0 counts as sent, while null or "" counts as left
// out.
bool vacio(const json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()); }
// True also for a key that holds null, which campo cannot tell from a missing key.
bool tiene(const json& objeto, const char* nombre) { return objeto.is_object() && objeto.contains(nombre); }

// Pads to six digits: 42 gives #000042. Longer ids keep all their digits.
QString numero_de_pedido(qint64 id) { return QStringLiteral("#%1").arg(id, 6, 10, QLatin1Char('0')); }
// Asks contiene before reading, so a row fetched without the column gets the fallback, just as one
// with empty text does.
QString texto_o(const Fila& f, const char* columna, const QString& otro = QString()) {
    const QString t = f.contiene(columna) ? f.texto(columna) : QString();
    return t.isEmpty() ? otro : t;
}

// ---- customers ----

Efecto cliente_nuevo(Database& db, const json& op, const ContextoOperacion&) {
    const json& d = _datos(op);
    const QString nombre = cortar(_texto(campo(d, "nombre")), 120);
    const QString telefono = _solo_digitos(campo(d, "telefono"));
    // The phone number is the only key used to find a duplicate. Without one the search is skipped
    // and a record is created, even if the name is already there.
    if (!telefono.isEmpty()) {
        // A match returns the existing id with an empty detail, and the name, email and address
        // that were sent are not written over that record.
        for (const Cliente& c : db.listar_clientes())
            if (c.texto("telefono") == telefono)
                return {QStringLiteral("clientes"), c.entero("id"), QString(),
                        {QStringLiteral("Ya estaba en la computadora como «%1» (%2): se usó esa ficha.")
                             .arg(c.texto("nombre"), telefono)}};
    }
    Database::DatosCliente datos;
    datos.nombre = nombre;
    datos.telefono = telefono;
    datos.correo = _texto(campo(d, "correo"));
    datos.direccion = _texto(campo(d, "direccion"));
    const qint64 id = db.agregar_cliente(datos);
    return {QStringLiteral("clientes"), id, QStringLiteral("dio de alta al cliente %1").arg(nombre), {}};
}

// Merges the phone's edit into the record as it stands now instead of overwriting it, since both
// sides may have changed since the phone last read it. A customer that is gone or inactive rejects
// the edit.
Efecto cliente_modificado(Database& db, const json& op, const ContextoOperacion&) {
    const qint64 id = _resolver(db, campo(op, "cliente"), QStringLiteral("el cliente"));
    const auto c = db.obtener_cliente(id);
    if (!c || !c->booleano("activo")) throw ErrorValidacion(QStringLiteral("Ese cliente ya no está en la computadora."));
    const json& d = _datos(op);
    // Uses the same keys as the phone's data, so that _fusionar can compare the two field by
    // field.
    const json actual = {{"nombre", texto_json(c->texto("nombre"))},
                         {"telefono", texto_json(c->texto("telefono"))},
                         {"correo", texto_json(c->texto("correo"))},
                         {"direccion", texto_json(c->texto("direccion"))}};
    // Three inputs decide each field: the value here now, the value sent, and the one under
    // "antes". The result carries the values to save and the fields in conflict.
    const Fusion f = _fusionar(actual, d, campo(op, "antes"), CAMPOS_CLIENTE);
    Database::DatosCliente datos;
    datos.nombre = _texto(f.valores["nombre"]);
    datos.telefono = _solo_digitos(f.valores["telefono"]);
    datos.correo = _texto(f.valores["correo"]);
    datos.direccion = _texto(f.valores["direccion"]);
    // The merge does not cover the fields from here down to the credit limit. They are copied from
    // the row just read, because editar_cliente receives the whole struct and would otherwise be
    // given defaults.
    datos.descuento = c->real("descuento");
    datos.tiene_tarjeta = c->booleano("tiene_tarjeta");
    datos.numero_tarjeta = c->texto("numero_tarjeta");
    datos.rfc = c->texto("rfc");
    datos.uso_cfdi = c->texto("uso_cfdi");
    datos.regimen_fiscal = c->texto("regimen_fiscal");
    datos.codigo_postal_fiscal = c->texto("codigo_postal_fiscal");
    // A null limit becomes 0, which pedido_nuevo treats as having no limit to check.
    datos.limite_credito = c->opt_real("limite_credito").value_or(0);
    db.editar_cliente(id, datos);
    Efecto e{QStringLiteral("clientes"), id, QStringLiteral("corrigió al cliente %1").arg(datos.nombre), {}};
    // A conflict does not undo the edit: the merged values are already saved, and the warning
    // tells what clashed.
    if (!f.conflictos.isEmpty()) e.avisos << _aviso_de_conflictos(f.conflictos);
    return e;
}

// ---- products ----

Efecto producto_nuevo(Database& db, const json& op, const ContextoOperacion& c) {
    // The steps go from reuse to creation: a known code returns the existing variant, and only an
    // unknown or empty code leads to the permission check and the insert.
    const json& d = _datos(op);
    const QString nombre = cortar(_texto(campo(d, "nombre")), 150);
    if (nombre.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del producto es obligatorio."));
    const QString codigo = cortar(_texto(campo(d, "codigo")), 60);
    // The first lookup finds the code on any variant, the second only on an active one. Found by
    // the first but not the second means the code belongs to a dropped product, so it is refused
    // instead of being duplicated.
    if (!codigo.isEmpty() && db.variante_por_codigo_cualquiera(codigo)) {
        const auto activa = db.variante_por_codigo(codigo);
        if (!activa)
            throw ErrorValidacion(
                QStringLiteral("El código %1 es de un producto dado de baja en la computadora.").arg(codigo));
        // Reuse comes before the permission check because it creates nothing. The stock and prices
        // sent by the phone are ignored here.
        return {QStringLiteral("variantes"), activa->entero("id"), QString(),
                {QStringLiteral("Ya había un producto con el código %1 en la computadora: «%2». Se usó ése y su "
                                "existencia se quedó como estaba allá.")
                     .arg(codigo, _texto_articulo(*activa))}};
    }
    // From here on something is created: as at the counter, that takes the right.
    if (!c.puede_agregar_producto) throw ErrorValidacion(SIN_PERMISO_PRODUCTOS);
    // The cost is optional and defaults to 0; the sale price has no default and goes straight to
    // _dinero.
    const double costo = vacio(campo(d, "precio_costo")) ? 0 : _dinero(campo(d, "precio_costo"), QStringLiteral("el costo"));
    const double precio = _dinero(campo(d, "precio_venta"), QStringLiteral("el precio de venta"));
    // Only a literal false turns stock keeping off. A missing or null field still means that stock
    // is counted.
    const bool controla = campo(d, "controla_stock") != json(false);
    int stock = 0, minimo = 0;
    // For an uncounted product, any stock or minimum that was sent is not even read, so both stay
    // 0 and bad values there cannot reject it.
    if (controla) {
        if (!vacio(campo(d, "stock"))) stock = _piezas(campo(d, "stock"), QStringLiteral("la existencia"), true);
        if (!vacio(campo(d, "stock_minimo")))
            minimo = _piezas(campo(d, "stock_minimo"), QStringLiteral("el mínimo"), true);
    }
    const QString categoria = _categoria(db, campo(d, "categoria"));

    DatosProducto p;
    p.nombre = nombre;
    p.categoria = categoria;
    p.precio_costo = costo;
    p.precio_venta = precio;
    DatosVariante v;
    v.tamano = cortar(_texto(campo(d, "talla")), 60);
    v.sabor = cortar(_texto(campo(d, "color")), 60);
    v.codigo = codigo;
    v.stock = stock;
    v.stock_minimo = minimo;
    v.controla_stock = controla;
    // A minimum of 0 means no alert: counted stock with a minimum of 3 turns it on, and with 0 it
    // stays off.
    v.alerta_stock = controla && minimo > 0;
    const qint64 producto_id = db.agregar_producto_con_variantes(p, {v});
    // The insert returns the product id, but the effect must name the variant, so the list is read
    // back. Exactly one variant was passed, hence at(0).
    const auto variantes = db.listar_variantes_producto(producto_id, false);
    const qint64 id = variantes.at(0).entero("id");
    const QString detalle =
        QStringLiteral("dio de alta el producto %1 (%2%3)")
            .arg(nombre,
                 codigo.isEmpty() ? QStringLiteral("sin código, ") : QStringLiteral("código %1, ").arg(codigo),
                 controla ? QStringLiteral("%1 en existencia").arg(stock) : QStringLiteral("sin llevarle existencia"));
    return {QStringLiteral("variantes"), id, detalle, {}};
}

// Adds received pieces to a variant's stock. Products that keep no stock are refused, since there
// is no count to add to.
Efecto producto_entrada(Database& db, const json& op, const ContextoOperacion& c) {
    const qint64 id = _resolver(db, campo(op, "producto"), QStringLiteral("el producto"));
    const auto v = db.obtener_variante_breve(id);
    if (!v) throw ErrorValidacion(QStringLiteral("Ese producto ya no está en la computadora."));
    const QString articulo = _texto_articulo(*v);
    if (!v->booleano("controla_stock"))
        throw ErrorValidacion(QStringLiteral("A %1 no se le lleva existencia en la computadora («Omitir stock»): no se "
                                             "le suman entradas.")
                                  .arg(articulo));
    const json& d = _datos(op);
    const json& empaques = campo(d, "empaques");
    // Null, "", false and 0 all mean that no boxes were sent. Anything else, such as 2, refuses
    // the entry before the quantity is read, so a count of boxes is never added as pieces.
    const bool sin_cajas = vacio(empaques) || empaques == json(false) || (empaques.is_number() && empaques.get<double>() == 0);
    if (!sin_cajas) throw ErrorValidacion(QStringLiteral("En la pastelería no se reciben cajas: súmalo en piezas."));
    const int cantidad = _piezas(campo(d, "cantidad"), QStringLiteral("la cantidad"));
    // The reason names the phone when the context has one, so stock movements can be traced to the
    // device. The phone's own reason is appended after a colon.
    const QString origen = c.telefono.isEmpty() ? NOMBRE_APP : QStringLiteral("%1 (%2)").arg(NOMBRE_APP, c.telefono);
    QString motivo = QStringLiteral("Entrada desde %1").arg(origen);
    const QString suyo = cortar(_texto(campo(d, "motivo")), 150);
    if (!suyo.isEmpty()) motivo += QStringLiteral(": ") + suyo;
    // The variant was read just now under the tray's write lock: the entry takes it as read.
    db.registrar_entrada_leida(*v, cantidad, motivo, c.usuario.value_or(QString()));
    Efecto e{QStringLiteral("variantes"), id, QStringLiteral("sumó %1 pz a %2").arg(cantidad).arg(articulo), {}};
    // An inactive variant or product only causes a warning, and the pieces are still added.
    // producto_modificado, in contrast, refuses inactive ones.
    if (!v->booleano("activo") || !v->booleano("producto_activo"))
        e.avisos << QStringLiteral("%1 está dado de baja en la computadora; la entrada se sumó igual.").arg(articulo);
    return e;
}

// The id names a variant, but the edit covers two records: name and category belong to the
// product, size, colour and minimum to the variant, and prices to whichever of the two holds them.
Efecto producto_modificado(Database& db, const json& op, const ContextoOperacion& c) {
    const qint64 id = _resolver(db, campo(op, "producto"), QStringLiteral("el producto"));
    const auto v = db.obtener_variante(id);
    const auto p = v ? db.obtener_producto(v->entero("producto_id")) : std::nullopt;
    if (!v || !p || !v->booleano("activo") || !p->booleano("activo"))
        throw ErrorValidacion(QStringLiteral("Ese producto ya no está en la computadora."));
    const json& d = _datos(op);
    // The price in force is what the merge, the permission check and the detail compare against,
    // wherever that price is stored.
    const double precio_antes = v->real("precio_venta_efectivo");
    const json actual = {{"nombre", texto_json(p->texto("nombre"))},
                         {"categoria", texto_json(p->texto("categoria"))},
                         {"precio_venta", precio_antes},
                         {"stock_minimo", v->opt_entero("stock_minimo").value_or(0)},
                         {"talla", texto_json(v->texto("tamano"))},
                         {"color", texto_json(v->texto("sabor"))}};
    const Fusion f = _fusionar(actual, d, campo(op, "antes"), CAMPOS_ARTICULO);

    const QString nombre = cortar(_texto(f.valores["nombre"]), 150);
    if (nombre.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del producto es obligatorio."));
    const double precio = _dinero(f.valores["precio_venta"], QStringLiteral("el precio de venta"));
    const int minimo = _piezas(f.valores["stock_minimo"], QStringLiteral("el mínimo"), true);
    // The cost is taken directly from the data and is not among the current values given to the
    // merge. No value means the phone sent none, and the stored cost stays.
    const std::optional<double> costo =
        vacio(campo(d, "precio_costo")) ? std::nullopt
                                        : std::optional<double>(_dinero(campo(d, "precio_costo"), QStringLiteral("el costo")));
    // Prices change only with the right, as at the counter.
    const bool cambia_precio = !montos_iguales(precio, precio_antes) ||
                               (costo && !montos_iguales(*costo, v->opt_real("precio_costo_efectivo").value_or(0)));
    // Sending back the same price or cost passes without the right, because only a real difference
    // counts. A refusal also drops the other changes, as it is thrown before either record is
    // saved.
    if (cambia_precio && !c.puede_editar_precios) throw ErrorValidacion(SIN_PERMISO_PRECIOS);
    // An unchanged category keeps the product's stored text as it is; only a changed one goes
    // through _categoria.
    const QString categoria = _igual(f.valores["categoria"], actual["categoria"])
                                  ? p->texto("categoria")
                                  : _categoria(db, f.valores["categoria"]);

    // A null price on the variant means the product's price applies, and the edit is written at
    // the level that holds it. With product 50 and variant null, sending 55 sets the product to
    // 55. With product 50 and variant 60, sending 65 leaves the product at 50 and sets the variant
    // to 65. The cost follows the same rule.
    const bool precio_propio = !v->es_nulo("precio_venta");
    const bool costo_propio = !v->es_nulo("precio_costo");
    DatosProducto dp;
    dp.nombre = nombre;
    dp.descripcion = p->texto("descripcion");
    dp.categoria = categoria;
    dp.precio_costo = (costo && !costo_propio) ? *costo : p->real("precio_costo");
    dp.precio_venta = precio_propio ? p->real("precio_venta") : precio;
    // From here on the product fields the phone does not edit are copied back unchanged, for the
    // same reason as in cliente_modificado.
    dp.proveedor = p->texto("proveedor");
    dp.tipo_producto = p->texto("tipo_producto");
    dp.proveedor_id = p->opt_entero("proveedor_id");
    dp.clave_prod_serv = p->texto("clave_prod_serv");
    dp.clave_unidad = p->texto("clave_unidad");
    const QString usuario = c.usuario.value_or(QString());
    db.editar_producto(p->entero("id"), dp, usuario);

    DatosVariante dv;
    dv.tamano = cortar(_texto(f.valores["talla"]), 60);
    dv.sabor = cortar(_texto(f.valores["color"]), 60);
    dv.codigo = v->texto("codigo");
    // Stock goes back exactly as read, null included: an edit never changes the count, which is
    // the job of producto_entrada.
    dv.stock = v->opt_entero("stock");
    dv.stock_minimo = minimo;
    dv.controla_stock = v->booleano("controla_stock");
    dv.alerta_stock = dv.controla_stock && minimo > 0;
    // Left unset when the variant has no price of its own, so that it keeps following the product.
    if (precio_propio) dv.precio_venta = precio;
    if (costo_propio) dv.precio_costo = costo ? *costo : v->real("precio_costo");
    db.editar_variante(id, dv, usuario);

    QStringList cambios;
    if (!montos_iguales(precio, precio_antes))
        cambios << QStringLiteral("precio %1 → %2").arg(_pesos(precio_antes), _pesos(precio));
    // The cost is listed whenever it was sent, even if equal to the stored one; the price only
    // when it differs.
    if (costo) cambios << QStringLiteral("costo %1").arg(_pesos(*costo));
    // Read again so that the detail describes the article with its new name, size and colour.
    const auto despues = db.obtener_variante(id);
    QString detalle = QStringLiteral("corrigió el producto %1").arg(despues ? _texto_articulo(*despues) : nombre);
    if (!cambios.isEmpty()) detalle += QStringLiteral(" (%1)").arg(cambios.join(QStringLiteral(", ")));
    Efecto e{QStringLiteral("variantes"), id, detalle, {}};
    if (!f.conflictos.isEmpty()) e.avisos << _aviso_de_conflictos(f.conflictos);
    return e;
}

// ---- sales and special orders ----

struct Cobro {
    // Lines for services, and for products that could not be found, carry no variante_id and so
    // take no part in the stock check.
    std::vector<RenglonCarrito> carrito;
    double total = 0;
};

// The variants the lines name, as read for them: the stock test below reads them from here
// (nothing is written between the two), not from the file a second time.
using VariantesLeidas = std::map<qint64, Variante>;

// Builds one cart line. A malformed line throws and rejects the whole operation, but a product
// that cannot be found is still charged, with a warning, because the customer has already taken it
// at that price.
RenglonCarrito renglon_de_venta(Database& db, const json& r, QStringList& avisos, VariantesLeidas& leidas) {
    if (!r.is_object()) throw ErrorValidacion(QStringLiteral("Un renglón de la venta llegó incompleto."));
    const QString tipo = _texto(campo(r, "tipo"));
    if (tipo != QLatin1String("producto") && tipo != QLatin1String("servicio"))
        throw ErrorValidacion(QStringLiteral("Un renglón de la venta no se entiende («%1»).").arg(cortar(tipo, 30)));
    QString nombre = cortar(_texto(campo(r, "nombre")), 150);
    if (nombre.isEmpty()) nombre = _mayuscula(tipo);
    RenglonCarrito c;
    c.nombre = nombre;
    // A missing quantity means 1. A quantity present but null is passed to _piezas instead of
    // getting that default.
    c.cantidad = tiene(r, "cantidad") ? _piezas(r["cantidad"], QStringLiteral("la cantidad de «%1»").arg(nombre)) : 1;
    // The price is the one charged on the phone, and it stays even when the catalogue is found
    // below.
    c.precio_unitario = _dinero(campo(r, "precio"), QStringLiteral("el precio de «%1»").arg(nombre));
    c.costo_unitario = 0;
    if (tipo == QLatin1String("servicio")) return c;
    std::optional<Variante> v;
    QString porque;
    try {
        v = db.obtener_variante_breve(_resolver(db, campo(r, "producto"), QStringLiteral("el producto")));
        if (!v) porque = QStringLiteral("«%1» ya no está en el inventario de la computadora.").arg(nombre);
    } catch (const ErrorValidacion& e) {
        porque = e.mensaje();
    }
    // Both ways of failing, an unresolved id and a variant that is gone, meet here. The line
    // returns with the phone's name, no variant and a cost of 0.
    if (!v) {
        avisos << porque + QStringLiteral(" Se cobró sin descontarlo del inventario.");
        return c;
    }
    c.variante_id = v->entero("id");
    // emplace keeps the first reading when several lines name the same variant.
    leidas.emplace(*c.variante_id, *v);
    c.producto_id = v->entero("producto_id");
    // From here the catalogue replaces the phone's name and supplies variant, cost and category;
    // quantity and price stay as sent.
    c.nombre = v->texto("nombre_producto");
    const QString desc = _descripcion(*v);
    if (!desc.isEmpty()) c.variante_desc = desc;
    c.costo_unitario = v->opt_real("precio_costo_efectivo").value_or(0);
    if (!v->es_nulo("categoria")) c.categoria = v->texto("categoria");
    return c;
}

// Lines, stock warnings and the total, as a sale and a special order both take them.
Cobro cobro_de(Database& db, const json& renglones, const json& d, const QString& verbo, QStringList& avisos) {
    // Prepares the cart without writing anything, so the stock it compares with is the stock
    // before this sale. The caller registers the result.
    Cobro cobro;
    VariantesLeidas leidas;
    for (const json& r : renglones) cobro.carrito.push_back(renglon_de_venta(db, r, avisos, leidas));

    // What the lines take from each counted variant, against what there is now.
    std::vector<std::pair<qint64, int>> por_variante;
    // Lines for the same variant are added up first: with 4 in stock, lines of 2 and 3 would each
    // pass alone, but together they take 5. A vector keeps the warnings in the order of the lines.
    for (const RenglonCarrito& r : cobro.carrito) {
        if (!r.variante_id) continue;
        auto it = std::find_if(por_variante.begin(), por_variante.end(), [&](const auto& p) { return p.first == *r.variante_id; });
        if (it == por_variante.end()) por_variante.emplace_back(*r.variante_id, r.cantidad);
        else it->second += r.cantidad;
    }
    for (const auto& [id, cantidad] : por_variante) {
        const auto leida = leidas.find(id);
        const std::optional<Variante> v =
            leida != leidas.end() ? std::optional<Variante>(leida->second) : db.obtener_variante_breve(id);
        // Variants that keep no stock cannot run short, so they give no warning.
        if (!v || !v->booleano("controla_stock")) continue;
        const qint64 hay = v->entero("stock");
        // Short stock warns but does not refuse: 5 sold with 3 in stock is still charged. Both
        // callers set permitir_sin_stock to match.
        if (hay < cantidad)
            avisos << QStringLiteral("De %1 se vendieron %2 y en la computadora había %3: la existencia quedó en 0. "
                                     "Conviene contarlo.")
                          .arg(_texto_articulo(*v))
                          .arg(cantidad)
                          .arg(hay);
    }

    // Each line is rounded before it is added, so the total equals the sum of the amounts per
    // line: 3 at 10.50 and 2 at 7.25 give 31.50 + 14.50 = 46.00, before redondear_moneda.
    double suma = 0;
    for (const RenglonCarrito& r : cobro.carrito) suma += redondear_2(r.cantidad * r.precio_unitario);
    cobro.total = redondear_moneda(redondear_2(suma));
    const json& del_telefono = campo(d, "total");
    // The total from the lines wins over the phone's, and a difference only warns. A missing or
    // non-numeric total is not compared.
    if (del_telefono.is_number() && !montos_iguales(del_telefono.get<double>(), cobro.total))
        avisos << QStringLiteral("El teléfono %1 %2 y los renglones suman %3: se guardó lo de los renglones.")
                      .arg(verbo, _pesos(del_telefono.get<double>()), _pesos(cobro.total));
    return cobro;
}

// Registers a sale already charged on the phone. A bad payment method or an empty list of lines
// rejects it; trouble with the customer only leaves the sale unlinked.
Efecto venta(Database& db, const json& op, const ContextoOperacion& c) {
    const json& d = _datos(op);
    const QString metodo = _texto(campo(d, "metodo_pago"));
    if (!METODOS_DE_PAGO.contains(metodo))
        throw ErrorValidacion(QStringLiteral("Desde el teléfono no se cobra con «%1»: los pedidos especiales se "
                                             "levantan en Pedidos.")
                                  .arg(cortar(metodo, 30)));
    const json& renglones = campo(d, "renglones");
    if (!renglones.is_array() || renglones.empty())
        throw ErrorValidacion(QStringLiteral("La venta llegó sin nada que cobrar."));

    QStringList avisos;
    std::optional<Cliente> cliente;
    // This test also guards op["cliente"] below: on a const object, reading a missing key with []
    // is undefined behaviour.
    if (!campo(op, "cliente").is_null()) {
        try {
            cliente = db.obtener_cliente(_resolver(db, op["cliente"], QStringLiteral("el cliente")));
            if (!cliente || !cliente->booleano("activo")) {
                // Reset so that neither the id nor the name of an inactive customer reaches the
                // sale.
                cliente.reset();
                avisos << QStringLiteral("El cliente ya no está en la computadora: la venta se guardó sin ligarla.");
            }
        } catch (const ErrorValidacion& e) {
            avisos << e.mensaje() + QStringLiteral(" La venta se guardó sin ligarla al cliente.");
        }
    }

    const Cobro cobro = cobro_de(db, renglones, d, QStringLiteral("cobró"), avisos);
    // Only cash can exceed the total. With a total of 85, receiving 100 is kept as 100, while 80
    // or an amount that _dinero rejects becomes 85, so the change is never negative.
    double recibido = cobro.total;
    if (metodo == QLatin1String("Efectivo")) {
        try {
            recibido = std::max(_dinero(campo(d, "recibido"), QStringLiteral("lo recibido")), cobro.total);
        } catch (const ErrorValidacion&) {
            recibido = cobro.total;
        }
    }
    // The name typed on the phone comes first, then that of the linked customer. With neither, the
    // sale is stored under CLIENTE_SIN_FICHA and the detail leaves the name out.
    QString nombre = cortar(_texto(campo(d, "nombre_cliente")), 120);
    if (nombre.isEmpty() && cliente) nombre = cliente->texto("nombre");

    OpcionesVenta o;
    if (cliente) o.cliente_id = cliente->entero("id");
    // The goods have changed hands, so the phone's prices must stand and missing stock must not
    // block the record.
    o.precios_fijos = true;
    o.permitir_sin_stock = true;
    const qint64 id = db.registrar_venta(cobro.carrito, metodo, nombre.isEmpty() ? CLIENTE_SIN_FICHA : nombre, recibido,
                                         c.usuario.value_or(QString()), o);
    QString detalle = QStringLiteral("cobró %1 (%2)").arg(_pesos(cobro.total), metodo.toLower());
    if (!nombre.isEmpty()) detalle += QStringLiteral(" a %1").arg(nombre);
    detalle += QStringLiteral("; venta #%1").arg(id);
    const QString folio = cortar(_texto(campo(d, "folio")), 40);
    if (!folio.isEmpty())
        detalle += QStringLiteral(", comprobante %1 del %2")
                       .arg(folio, _momento(campo(op, "creada")).toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return {QStringLiteral("ventas"), id, detalle, avisos};
}

// Normalises a delivery text of the form year-month-day, optionally followed by a space and
// hour:minute. One-digit parts are accepted and padded, so 9:5 becomes 09:05. Without an hour,
// unir_fecha_hora receives an empty one.
QString fecha_de_entrega(const json& entrega) {
    static const QRegularExpression forma_fecha(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
    static const QRegularExpression forma_hora(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})$)"));
    // Built once, as every failed check below throws this same message.
    const ErrorValidacion no_se_entiende(QStringLiteral("La fecha de entrega del pedido no se entiende."));
    const QString texto = _texto(entrega);
    const qsizetype espacio = texto.indexOf(QLatin1Char(' '));
    const QString f = espacio < 0 ? texto : texto.left(espacio);
    const QString h = espacio < 0 ? QString() : texto.mid(espacio + 1).trimmed();
    const auto mf = forma_fecha.match(f);
    if (!mf.hasMatch()) throw no_se_entiende;
    const QDate fecha(mf.captured(1).toInt(), mf.captured(2).toInt(), mf.captured(3).toInt());
    // The pattern only checks the shape; QDate refuses days that do not exist, such as 31 April,
    // and QTime below does the same for an hour like 25:00.
    if (!fecha.isValid()) throw no_se_entiende;
    QString hora;
    if (!h.isEmpty()) {
        const auto mh = forma_hora.match(h);
        if (!mh.hasMatch()) throw no_se_entiende;
        const QTime t(mh.captured(1).toInt(), mh.captured(2).toInt());
        if (!t.isValid()) throw no_se_entiende;
        hora = t.toString(QStringLiteral("HH:mm"));
    }
    return unir_fecha_hora(fecha.toString(QStringLiteral("yyyy-MM-dd")), hora);
}

// Registers a special order, which needs a customer record, a delivery date and a deposit. A sale
// can go without a customer, but here one is created if it cannot be found.
Efecto pedido_nuevo(Database& db, const json& op, const ContextoOperacion& c) {
    const json& d = _datos(op);
    const json& renglones = campo(d, "renglones");
    if (!renglones.is_array() || renglones.empty())
        throw ErrorValidacion(QStringLiteral("El pedido llegó sin lo que se encargó."));
    // Read before the customer step, so an unreadable date rejects the order before a new customer
    // is added.
    const QString entrega = fecha_de_entrega(campo(d, "entrega"));

    QStringList avisos;
    std::optional<Cliente> cliente;
    if (!campo(op, "cliente").is_null()) {
        try {
            cliente = db.obtener_cliente(_resolver(db, op["cliente"], QStringLiteral("el cliente")));
        } catch (const ErrorValidacion&) {
            cliente.reset();  // a new customer below, so the order is not lost
        }
        // An inactive customer stays linked to the order, unlike in venta, which drops the link.
        if (cliente && !cliente->booleano("activo"))
            avisos << QStringLiteral("«%1» está dado de baja en la computadora; el pedido quedó a su nombre de todos "
                                     "modos.")
                          .arg(cliente->texto("nombre"));
    }
    // Reached when no customer was named, the id did not resolve or the record is gone. The new
    // record is read back so that the steps below work on a Cliente in every case.
    if (!cliente) {
        const QString nombre = cortar(_texto(campo(d, "nombre_cliente")), 120);
        if (nombre.isEmpty()) throw ErrorValidacion(QStringLiteral("El pedido llegó sin decir de quién es."));
        Database::DatosCliente nuevo;
        nuevo.nombre = nombre;
        cliente = db.obtener_cliente(db.agregar_cliente(nuevo));
        avisos << QStringLiteral("El cliente del pedido no estaba en la computadora: se dio de alta a «%1» para no "
                                 "perder el pedido.")
                      .arg(nombre);
    }
    const QString nombre = cliente->texto("nombre");
    const qint64 cliente_id = cliente->entero("id");

    const Cobro cobro = cobro_de(db, renglones, d, QStringLiteral("calculó"), avisos);
    // Nothing catches a rejected deposit here, unlike the cash received in venta: without a usable
    // amount the order is refused.
    double anticipo = _dinero(campo(d, "anticipo"), QStringLiteral("el anticipo"));
    if (anticipo == 0) throw ErrorValidacion(QStringLiteral("El anticipo del pedido tiene que ser mayor a cero."));
    // A deposit above the total is cut to it: 350 on a total of 300 is stored as 300, leaving a
    // balance of 0 and skipping the credit check.
    if (anticipo > cobro.total) {
        avisos << QStringLiteral("El anticipo (%1) era más que el total (%2): el pedido quedó pagado por completo.")
                      .arg(_pesos(anticipo), _pesos(cobro.total));
        anticipo = cobro.total;
    }
    const double saldo = redondear_2(cobro.total - anticipo);
    const double limite = cliente->opt_real("limite_credito").value_or(0);
    // The 0.005 ignores rounding remains below half a cent. A limit of 0 or null means there is
    // nothing to compare.
    if (saldo > 0.005 && limite > 0) {
        double debe = 0;
        // Has to run before registrar_venta, or this order's balance would be counted twice. With
        // 300 owed, a balance of 250 and a limit of 500, the sum of 550 gives a warning.
        for (const Venta& v : db.listar_ventas_con_saldo_pendiente(cliente_id))
            if (v.real("saldo_pendiente") > 0.005) debe += v.real("saldo_pendiente");
        if (debe + saldo > limite + 0.01)
            avisos << QStringLiteral("Con este pedido, %1 debe %2: más que su límite de crédito (%3).")
                          .arg(nombre, _pesos(debe + saldo), _pesos(limite));
    }

    OpcionesVenta o;
    o.cliente_id = cliente_id;
    o.fecha_entrega = entrega;
    o.instrucciones = cortar(_texto(campo(d, "instrucciones")), 500);
    o.precios_fijos = true;
    o.permitir_sin_stock = true;
    // Going over the limit was already reported above as a warning, so it must not stop the order
    // now.
    o.respetar_limite_credito = false;
    // METODO_PEDIDO marks the sale as a special order, and pedido_de relies on it to find it
    // later. The deposit goes where venta passes the amount received.
    const qint64 id = db.registrar_venta(cobro.carrito, METODO_PEDIDO, nombre, anticipo, c.usuario.value_or(QString()), o);
    QString detalle = QStringLiteral("levantó el pedido especial %1 de %2 para el %3 (%4, anticipo %5)")
                          .arg(numero_de_pedido(id), nombre, entrega, _pesos(cobro.total), _pesos(anticipo));
    const QString folio = cortar(_texto(campo(d, "folio")), 40);
    if (!folio.isEmpty()) detalle += QStringLiteral(", comprobante %1").arg(folio);
    return {QStringLiteral("ventas"), id, detalle, avisos};
}

// Orders are stored as sales, so the payment method is checked too: an id that leads to an
// ordinary sale is refused like a missing one.
Venta pedido_de(Database& db, const json& op) {
    const qint64 id = _resolver(db, campo(op, "pedido"), QStringLiteral("el pedido"));
    const auto venta = db.obtener_venta(id).first;
    if (!venta || venta->texto("metodo_pago") != METODO_PEDIDO)
        throw ErrorValidacion(QStringLiteral("Ese pedido ya no está en la computadora."));
    return *venta;
}

// Records a payment towards an order, never more than the balance here, which may be lower than
// the one the phone knew.
Efecto pedido_abono(Database& db, const json& op, const ContextoOperacion& c) {
    const Venta pedido = pedido_de(db, op);
    const qint64 id = pedido.entero("id");
    const json& d = _datos(op);
    double monto = _dinero(campo(d, "monto"), QStringLiteral("el abono"));
    if (monto == 0) throw ErrorValidacion(QStringLiteral("El abono tiene que ser mayor a cero."));
    const double saldo = redondear_2(pedido.opt_real("saldo_pendiente").value_or(0));
    const QString cliente = texto_o(pedido, "cliente", CLIENTE_SIN_FICHA);
    // With nothing owed, no part of the payment can be recorded, so it is rejected with the amount
    // to give back. A null balance counts as 0 and ends here too.
    if (saldo <= 0.005)
        throw ErrorValidacion(QStringLiteral("El pedido %1 de %2 ya estaba pagado en la computadora: los %3 cobrados "
                                             "en el teléfono sobran y hay que devolvérselos.")
                                  .arg(numero_de_pedido(id), cliente, _pesos(monto)));
    QStringList avisos;
    // A partial excess is accepted up to the balance: owing 120 and collecting 150 records 120 and
    // warns that 30 must be returned.
    if (monto > saldo + 0.005) {
        avisos << QStringLiteral("El pedido debía %1 en la computadora y en el teléfono se cobraron %2: se "
                                 "registraron %3, y los %4 de más hay que devolvérselos.")
                      .arg(_pesos(saldo), _pesos(monto), _pesos(saldo), _pesos(redondear_2(monto - saldo)));
        monto = saldo;
    }
    // The detail uses the balance that registrar_abono returns, not one computed here.
    const double resta = db.registrar_abono(id, monto, c.usuario.value_or(QString()));
    const QString como = resta <= 0.005 ? QStringLiteral("quedó pagado") : QStringLiteral("le resta %1").arg(_pesos(resta));
    return {QStringLiteral("ventas"), id,
            QStringLiteral("cobró %1 a cuenta del pedido especial %2 de %3 (%4)")
                .arg(_pesos(monto), numero_de_pedido(id), cliente, como),
            avisos};
}

// Moves an order forward through ESTADOS_PEDIDO, whose order in the list defines progress. Steps
// may be skipped but not undone, so a late operation from a phone cannot take an order back.
Efecto pedido_estado(Database& db, const json& op, const ContextoOperacion& c) {
    const Venta pedido = pedido_de(db, op);
    const qint64 id = pedido.entero("id");
    const json& d = _datos(op);
    const QString nuevo = _texto(campo(d, "estado"));
    if (!ESTADOS_PEDIDO.contains(nuevo))
        throw ErrorValidacion(QStringLiteral("«%1» no es un estado de pedido.").arg(cortar(nuevo, 40)));
    const QString actual = texto_o(pedido, "estado_pedido", ESTADOS_PEDIDO.first());
    const QString cliente = texto_o(pedido, "cliente", CLIENTE_SIN_FICHA);
    // indexOf gives -1 for a stored state not in the list; raising it to 0 treats it as the first
    // state, so any later one is still accepted.
    const qsizetype i_actual = std::max<qsizetype>(0, ESTADOS_PEDIDO.indexOf(actual));
    if (ESTADOS_PEDIDO.indexOf(nuevo) <= i_actual) {
        Efecto e{QStringLiteral("ventas"), id, QString(), {}};
        // Repeating the current state passes silently, while an earlier one gets a warning.
        // Neither writes anything.
        if (nuevo != actual)
            e.avisos << QStringLiteral("En la computadora el pedido %1 de %2 ya estaba «%3»; se quedó así.")
                            .arg(numero_de_pedido(id), cliente, actual);
        return e;
    }
    db.actualizar_estado_pedido(id, nuevo, c.usuario.value_or(QString()));
    return {QStringLiteral("ventas"), id,
            QStringLiteral("marcó el pedido especial %1 de %2 como «%3»").arg(numero_de_pedido(id), cliente, nuevo), {}};
}

// Built on first use and never changed afterwards. The keys are the operation types, so a new
// handler cannot be reached until it has a row here.
const std::map<QString, Aplicador>& APLICADORES() {
    static const std::map<QString, Aplicador> tabla = {
        {QStringLiteral("cliente_nuevo"), cliente_nuevo},
        {QStringLiteral("cliente_modificado"), cliente_modificado},
        {QStringLiteral("venta"), venta},
        {QStringLiteral("producto_nuevo"), producto_nuevo},
        {QStringLiteral("producto_entrada"), producto_entrada},
        {QStringLiteral("producto_modificado"), producto_modificado},
        {QStringLiteral("pedido_nuevo"), pedido_nuevo},
        {QStringLiteral("pedido_abono"), pedido_abono},
        {QStringLiteral("pedido_estado"), pedido_estado},
    };
    return tabla;
}

}  // namespace

// Returns null for an unknown type, which the caller must test. Otherwise the pointer stays valid,
// because the table is static and constant.
const Aplicador* aplicador_de(const QString& tipo) {
    const auto it = APLICADORES().find(tipo);
    return it == APLICADORES().end() ? nullptr : &it->second;
}

// Needs a row for every value falla_de can return, because clasificar uses the match without
// testing for the end. An empty message means that the exception's own text is used.
const std::vector<std::pair<Falla, Clasificacion>>& CLASIFICACION() {
    static const std::vector<std::pair<Falla, Clasificacion>> tabla = {
        {Falla::todavia_no_llega, {Desenlace::en_espera, QString()}},
        {Falla::validacion, {Desenlace::rechazada, QString()}},
        {Falla::tipo_de_dato, {Desenlace::rechazada, QStringLiteral("La operación llegó incompleta.")}},
        {Falla::falta_un_campo, {Desenlace::rechazada, QStringLiteral("La operación llegó incompleta.")}},
        {Falla::integridad, {Desenlace::rechazada, QStringLiteral("Lo que nombra ya no está en la computadora.")}},
        {Falla::ocupada, {Desenlace::en_espera, OCUPADA}},
        {Falla::bloqueada, {Desenlace::en_espera, OCUPADA}},
        {Falla::otra_de_la_base, {Desenlace::fin_de_bandeja, QString()}},
        {Falla::otra, {Desenlace::fin_de_bandeja, QString()}},
    };
    return tabla;
}

// Rethrows the stored exception so that the catch clauses can sort it by type. The pointer must
// not be null, as rethrowing a null one is undefined behaviour.
Falla falla_de(std::exception_ptr falla) {
    try {
        std::rethrow_exception(falla);
    } catch (const ErrorTodaviaNoLlega&) {
        return Falla::todavia_no_llega;
    } catch (const ErrorValidacion&) {
        return Falla::validacion;
    } catch (const json::type_error&) {
        return Falla::tipo_de_dato;
    } catch (const json::out_of_range&) {
        return Falla::falta_un_campo;
    } catch (const ErrorBaseDatos& e) {
        // Constraint, busy and locked errors have their own outcomes: the first rejects the
        // operation, the other two leave it waiting. Any other code falls to default.
        switch (e.codigo()) {
        case SQLITE_CONSTRAINT: return Falla::integridad;
        case SQLITE_BUSY: return Falla::ocupada;
        case SQLITE_LOCKED: return Falla::bloqueada;
        default: return Falla::otra_de_la_base;
        }
    } catch (...) {
        return Falla::otra;
    }
}

// Starts from a copy of the table's row, so filling in the message does not alter the shared
// table.
Clasificacion clasificar(std::exception_ptr falla) {
    const Falla f = falla_de(falla);
    Clasificacion c = std::find_if(CLASIFICACION().begin(), CLASIFICACION().end(),
                                   [&](const auto& fila) { return fila.first == f; })
                          ->second;
    // A fixed message takes priority over the exception's text, which for JSON errors would be
    // technical and in English.
    if (!c.mensaje.isEmpty()) return c;
    try {
        // Thrown a second time just to read its text. The specific types come before
        // std::exception, which would otherwise catch any of them that derives from it.
        std::rethrow_exception(falla);
    } catch (const ErrorValidacion& e) {
        c.mensaje = e.mensaje();
    } catch (const ErrorBaseDatos& e) {
        c.mensaje = e.texto();
    } catch (const std::exception& e) {
        c.mensaje = QString::fromUtf8(e.what());
    } catch (...) {
        c.mensaje = QStringLiteral("falla desconocida");
    }
    return c;
}

}  // namespace movil
