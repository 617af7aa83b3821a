// Catalogue: products, their variants (size, flavour, barcode, stock) and the
// shop's own categories.
#include "almacen/database.h"

#include "almacen/lista_busqueda.h"
#include "almacen/validacion.h"
#include "base/utilidades.h"

#include <QChar>
#include <nlohmann/json.hpp>

namespace {
// The product columns a catalogue lookup adds to a variant row.
#define COLUMNAS_VARIANTE_ENRIQUECIDA                                                        \
    "v.*, p.nombre AS nombre_producto, p.categoria AS categoria, "                           \
    "COALESCE(v.precio_venta, p.precio_venta) AS precio_venta_efectivo, "                    \
    "COALESCE(v.precio_costo, p.precio_costo) AS precio_costo_efectivo"

// A variant's stock columns as its stock mode leaves them.
struct StockVariante {
    // Kept as 1 or 0, the form in which the two flags are bound to their columns.
    int controla = 1;
    int alerta = 1;
    // Empty means that no figure was given. agregar_producto_con_variantes turns that into 0,
    // while the single-variant methods leave it for revisar_stock to refuse.
    std::optional<qint64> stock;
    std::optional<qint64> minimo;
};

// A variant whose stock is not controlled loses its figures and its alert, whatever was typed:
// stock 12 and minimum 3 become 0 and 0. With the alert also at 0, the low-stock queries leave it
// out, although 0 <= 0 would match their comparison.
StockVariante normalizar_stock(const DatosVariante& v) {
    StockVariante s{v.controla_stock ? 1 : 0, v.alerta_stock ? 1 : 0, v.stock, v.stock_minimo};
    if (!s.controla) {
        s.alerta = 0;
        s.stock = 0;
        s.minimo = 0;
    }
    return s;
}

const QString PRECIOS_NEGATIVOS = QStringLiteral("Los precios no pueden ser negativos.");

// The stock and the minimum; `negativo_minimo` is the sentence of a negative minimum.
void revisar_stock(const StockVariante& s, const QString& negativo_minimo) {
    // The same sentence serves a missing and a negative stock, so the user reads one message for
    // both.
    const QString negativo = QStringLiteral("El stock no puede ser negativo.");
    validacion::piezas(s.stock, QStringLiteral("el stock"), validacion::Minimo::cero,
                       {.falta = negativo, .bajo = negativo});
    validacion::piezas(s.minimo, QStringLiteral("el stock mínimo"), validacion::Minimo::cero,
                       {.falta = negativo_minimo, .bajo = negativo_minimo});
}

// A price or cost of a product or variant: a number, not negative, within the screens' fields.
void revisar_precio(std::optional<double> valor, const QString& que) {
    // Just the negative case gets its own sentence here; the other refusals are worded by
    // validacion with the name given in que.
    validacion::dinero(valor, que, validacion::Minimo::cero, {.bajo = PRECIOS_NEGATIVOS});
}

void revisar_precios(const DatosProducto& p) {
    revisar_precio(p.precio_costo, QStringLiteral("el precio de costo"));
    revisar_precio(p.precio_venta, QStringLiteral("el precio de venta"));
}

// The variant's own prices, when it has them (none = the product's).
void revisar_precios_propios(const DatosVariante& v) {
    // An empty own price is no error: the catalogue queries fall back on the product's price
    // through COALESCE.
    if (v.precio_costo) revisar_precio(v.precio_costo, QStringLiteral("el precio de costo del tamaño/sabor"));
    if (v.precio_venta) revisar_precio(v.precio_venta, QStringLiteral("el precio de venta del tamaño/sabor"));
}

void revisar_precios_y_nombre(const DatosProducto& p) {
    revisar_precios(p);
    if (p.nombre.trimmed().isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del producto es obligatorio."));
}

QString descripcion_o_sin(const QString& tamano, const QString& sabor) {
    // Gives the audit texts something readable when both the size and the flavour are blank.
    return Database::_formatear_variante_desc(tamano, sabor).value_or(QStringLiteral("sin tamaño/sabor"));
}

// A variant has history when any sale, stock movement, return or purchase names it.
bool variante_tiene_historial(Conexion& c, qint64 variante_id) {
    // The id is bound once and ?1 repeats it in the four subqueries. The answer decides whether
    // eliminar_variante may remove the row, so a new table that refers to variants needs its own
    // EXISTS here.
    return c.escalar(QStringLiteral(
                         "SELECT EXISTS(SELECT 1 FROM venta_detalle WHERE variante_id = ?1) "
                         "OR EXISTS(SELECT 1 FROM movimientos_inventario WHERE variante_id = ?1) "
                         "OR EXISTS(SELECT 1 FROM devolucion_detalle WHERE variante_id = ?1) "
                         "OR EXISTS(SELECT 1 FROM compra_detalle WHERE variante_id = ?1)"),
                     {variante_id})
        .booleano();
}

bool producto_tiene_historial(Conexion& c, qint64 producto_id) {
    // Promotions name the product directly, while the other four tables reach it through its
    // variants. Inactive variants count as well, since an old sale may name one of them. A new
    // table that refers to products or variants must be added here, or eliminar_producto would
    // take the product for one without history.
    return c.escalar(QStringLiteral(
                         "SELECT EXISTS(SELECT 1 FROM promociones WHERE producto_id = ?1) "
                         "OR EXISTS(SELECT 1 FROM venta_detalle d JOIN variantes v ON v.id = d.variante_id "
                         "          WHERE v.producto_id = ?1) "
                         "OR EXISTS(SELECT 1 FROM movimientos_inventario m JOIN variantes v ON v.id = m.variante_id "
                         "          WHERE v.producto_id = ?1) "
                         "OR EXISTS(SELECT 1 FROM devolucion_detalle d JOIN variantes v ON v.id = d.variante_id "
                         "          WHERE v.producto_id = ?1) "
                         "OR EXISTS(SELECT 1 FROM compra_detalle d JOIN variantes v ON v.id = d.variante_id "
                         "          WHERE v.producto_id = ?1)"),
                     {producto_id})
        .booleano();
}

}  // namespace

QString Database::_sin_acentos(const QString& texto) {
    // Form D splits an accented letter into the plain letter and a combining mark, and the loop
    // then drops the marks: "Café" becomes "Cafe". The tilde of ñ is such a mark too, so "Piña"
    // becomes "Pina".
    const QString descompuesto = texto.normalized(QString::NormalizationForm_D);
    QString resultado;
    // Characters are dropped and none added, so the decomposed length is enough room.
    resultado.reserve(descompuesto.size());
    for (const QChar c : descompuesto)
        if (c.category() != QChar::Mark_NonSpacing) resultado += c;
    return resultado;
}

// Joins just the parts that hold text: "500 ml" and "Fresa" give "500 ml / Fresa", and "500 ml"
// alone stays without a separator. With both blank there is no description at all, and the caller
// picks the wording.
std::optional<QString> Database::_formatear_variante_desc(const QString& tamano, const QString& sabor) {
    QStringList partes;
    if (!tamano.trimmed().isEmpty()) partes << tamano.trimmed();
    if (!sabor.trimmed().isEmpty()) partes << sabor.trimmed();
    if (partes.isEmpty()) return std::nullopt;
    return partes.join(QStringLiteral(" / "));
}

// Throws when another variant holds the code, and returns quietly when it is free. The search
// covers inactive variants too, because their codes remain taken.
void Database::_revisar_codigo_libre(const QString& codigo, std::optional<qint64> excepto_id) {
    // Having no code is allowed for any number of variants.
    if (codigo.isEmpty()) return;
    // The LEFT JOIN still finds the code's holder when no product row matches; the name is then
    // NULL and the message says "otro producto".
    const auto dueno = conn->consultar_uno(QStringLiteral("SELECT v.id, v.activo, p.nombre FROM variantes v "
                                                          "LEFT JOIN productos p ON p.id = v.producto_id "
                                                          "WHERE v.codigo = ?"),
                                           {codigo});
    // When editing, the variant's own id is passed in so that it can keep the code it already has.
    if (!dueno || (excepto_id && dueno->entero("id") == *excepto_id)) return;
    const QString nombre = dueno->es_nulo("nombre") ? QStringLiteral("otro producto") : dueno->texto("nombre");
    // An active holder can be found on screen, so its name is enough. The second message, for an
    // inactive one, has to explain why a code that is nowhere to be seen is still refused.
    if (dueno->booleano("activo"))
        throw ErrorValidacion(
            QStringLiteral("El código «%1» ya es de «%2».").arg(validacion::cita(codigo), validacion::cita(nombre)));
    throw ErrorValidacion(QStringLiteral("El código «%1» era de «%2», que está dado de baja. No aparece en el "
                                         "inventario pero su código sigue ocupado: usa otro.")
                              .arg(validacion::cita(codigo), validacion::cita(nombre)));
}

// Stores the product and its variants as one unit. The variants' figures and repeated pairs are
// checked inside the loop, after the product's insert, so a refusal there leaves before confirmar
// and the product is not confirmed without its variants.
qint64 Database::agregar_producto_con_variantes(const DatosProducto& producto,
                                                const std::vector<DatosVariante>& variantes) {
    if (producto.nombre.trimmed().isEmpty())
        throw ErrorValidacion(QStringLiteral("El nombre del producto es obligatorio."));
    revisar_precios(producto);
    if (variantes.empty()) throw ErrorValidacion(QStringLiteral("Agrega al menos un tamaño/sabor."));
    // Checked before the transaction opens, so a taken code is reported before anything is
    // written.
    for (const DatosVariante& v : variantes) _revisar_codigo_libre(v.codigo.trimmed());

    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, descripcion, categoria, tipo_producto, precio_costo, "
                                  "precio_venta, proveedor, proveedor_id, activo, es_ejemplo, clave_prod_serv, "
                                  "clave_unidad) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 0, ?, ?)"),
                   {producto.nombre.trimmed(), producto.descripcion, producto.categoria, producto.tipo_producto,
                    producto.precio_costo, producto.precio_venta, producto.proveedor, producto.proveedor_id,
                    nulo_si_vacio(producto.clave_prod_serv), nulo_si_vacio(producto.clave_unidad)});
    // Taken before the loop, since each variant inserted afterwards changes the connection's last
    // id.
    const qint64 producto_id = conn->ultimo_id();

    // The trimmed size and flavour pairs already accepted from this list. The comparison is exact,
    // capitals included: "500 ml" with "Fresa" and "500 ml" with no flavour are two different
    // pairs.
    std::vector<std::pair<QString, QString>> vistos;
    for (const DatosVariante& v : variantes) {
        const QString tamano = v.tamano.trimmed();
        const QString sabor = v.sabor.trimmed();
        StockVariante s = normalizar_stock(v);
        // Here a blank stock or minimum means zero. This has to come before revisar_stock, which
        // is given a sentence for missing figures, and before the two values are dereferenced for
        // the insert.
        if (!s.stock) s.stock = 0;
        if (!s.minimo) s.minimo = 0;
        revisar_stock(s, QStringLiteral("El stock no puede ser negativo."));
        revisar_precios_propios(v);
        const std::pair<QString, QString> par{tamano, sabor};
        if (std::find(vistos.begin(), vistos.end(), par) != vistos.end())
            throw ErrorValidacion(QStringLiteral("Hay dos tamaños/sabores repetidos en la lista."));
        vistos.push_back(par);
        // A variant's own prices go in as they came, empty or not, because an empty one is what
        // makes the queries use the product's price.
        conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, codigo, stock, stock_minimo, "
                                      "controla_stock, alerta_stock, precio_venta, precio_costo, activo, es_ejemplo) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0)"),
                       {producto_id, nulo_si_vacio(tamano), nulo_si_vacio(sabor), nulo_si_vacio(v.codigo.trimmed()),
                        *s.stock, *s.minimo, s.controla, s.alerta, v.precio_venta, v.precio_costo});
    }
    tx.confirmar();
    return producto_id;
}

// Creates the product alone. Until agregar_variante gives it a variant it does not appear in the
// variant searches, which join the two tables. Unlike agregar_producto_con_variantes, it stores
// the example mark it is given.
qint64 Database::agregar_producto(const DatosProducto& producto) {
    revisar_precios_y_nombre(producto);
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, descripcion, categoria, tipo_producto, precio_costo, "
                                  "precio_venta, proveedor, proveedor_id, activo, es_ejemplo, clave_prod_serv, "
                                  "clave_unidad) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
                   {producto.nombre.trimmed(), producto.descripcion, producto.categoria, producto.tipo_producto,
                    producto.precio_costo, producto.precio_venta, producto.proveedor, producto.proveedor_id,
                    producto.es_ejemplo, nulo_si_vacio(producto.clave_prod_serv),
                    nulo_si_vacio(producto.clave_unidad)});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

// Replaces the product's editable columns and leaves activo as it is. Variants without prices of
// their own follow the new ones at once, because their effective price is worked out on each read.
void Database::editar_producto(qint64 producto_id, const DatosProducto& producto, const QString& empleado_usuario) {
    revisar_precios_y_nombre(producto);
    const QString nombre = producto.nombre.trimmed();
    Transaccion tx(*conn);
    // Any edit clears es_ejemplo, so an example product that was changed no longer counts as an
    // example.
    conn->ejecutar(QStringLiteral("UPDATE productos SET nombre = ?, descripcion = ?, categoria = ?, tipo_producto = ?, "
                                  "precio_costo = ?, precio_venta = ?, proveedor = ?, proveedor_id = ?, "
                                  "clave_prod_serv = ?, clave_unidad = ?, es_ejemplo = 0 WHERE id = ?"),
                   {nombre, producto.descripcion, producto.categoria, producto.tipo_producto, producto.precio_costo,
                    producto.precio_venta, producto.proveedor, producto.proveedor_id,
                    nulo_si_vacio(producto.clave_prod_serv), nulo_si_vacio(producto.clave_unidad), producto_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("producto"),
                         producto_id,
                         QStringLiteral("Editó '%1' (costo $%2, venta $%3)")
                             .arg(nombre, formato_numero(producto.precio_costo), formato_numero(producto.precio_venta)));
    tx.confirmar();
}

void Database::eliminar_producto(qint64 producto_id, const QString& empleado_usuario) {
    // Whether it has history decides the delete: no sale on the phone's connection may
    // come between the look and the write.
    Transaccion tx(*conn, true);
    // Read before the rows go, because the audit text needs the name afterwards. If no name is
    // found, the text says "id 7" for product 7.
    const Valor nombre_leido =
        conn->escalar(QStringLiteral("SELECT nombre FROM productos WHERE id = ?"), {producto_id});
    const QString nombre = nombre_leido.es_nulo() ? QStringLiteral("id %1").arg(producto_id) : nombre_leido.texto();
    // With history the product and its variants are just marked inactive; without it they are
    // removed. The audit row below uses the same action name for both outcomes.
    if (producto_tiene_historial(*conn, producto_id)) {
        // Kept for the sales and movements that name it; its list lines keep their links.
        conn->ejecutar(QStringLiteral("UPDATE variantes SET activo = 0 WHERE producto_id = ?"), {producto_id});
        conn->ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {producto_id});
    } else {
        // The shopping-list links must be cleared first: the subquery finds the variants through
        // their producto_id, and after the next DELETE it would find none.
        conn->ejecutar(QStringLiteral("UPDATE lista_compra_detalle SET variante_id = NULL WHERE variante_id IN "
                                      "(SELECT id FROM variantes WHERE producto_id = ?)"),
                       {producto_id});
        // Variants go before the product they refer to, as the foreign key requires.
        conn->ejecutar(QStringLiteral("DELETE FROM variantes WHERE producto_id = ?"), {producto_id});
        conn->ejecutar(QStringLiteral("DELETE FROM productos WHERE id = ?"), {producto_id});
    }
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_PRODUCTO"), QStringLiteral("producto"),
                         producto_id, QStringLiteral("Eliminó '%1'").arg(nombre));
    tx.confirmar();
}

std::optional<Producto> Database::obtener_producto(qint64 producto_id) {
    // There is no filter on activo, so a product taken out of the catalogue is still returned.
    return conn->consultar_uno(QStringLiteral("SELECT * FROM productos WHERE id = ?"), {producto_id});
}

std::vector<Producto> Database::buscar_productos(const FiltroProductos& filtro) {
    // When the cleaned text is empty the pattern is %%, which matches any name that is not NULL.
    const QString patron = QLatin1Char('%') + validacion::texto_de_busqueda(filtro.texto) + QLatin1Char('%');
    // A campo other than "nombre" searches the category as well. The numbered ?1 lets both columns
    // share a single bound pattern.
    QString sql = filtro.campo == QLatin1String("nombre")
                      ? QStringLiteral("SELECT * FROM productos WHERE nombre LIKE ?1")
                      : QStringLiteral("SELECT * FROM productos WHERE (nombre LIKE ?1 OR categoria LIKE ?1)");
    Parametros p{patron};
    if (filtro.solo_activos) sql += QStringLiteral(" AND activo = 1");
    // The supplier can be written as a fixed ?2 because the pattern is the one parameter before
    // it. Another optional filter would have to work out its number, as buscar_variantes does.
    if (filtro.proveedor_id) {
        sql += QStringLiteral(" AND proveedor_id = ?2");
        p.emplace_back(*filtro.proveedor_id);
    }
    sql += QStringLiteral(" ORDER BY nombre COLLATE NOCASE, id");
    return conn->consultar(sql, p);
}

qint64 Database::agregar_variante(qint64 producto_id, const DatosVariante& variante, bool es_ejemplo) {
    const QString tamano = variante.tamano.trimmed();
    const QString sabor = variante.sabor.trimmed();
    const QString codigo = variante.codigo.trimmed();
    // Unlike agregar_producto_con_variantes, a blank stock is not turned into 0 here.
    // revisar_stock has to refuse it, because the insert dereferences both figures.
    const StockVariante s = normalizar_stock(variante);
    revisar_stock(s, QStringLiteral("El stock mínimo no puede ser negativo."));
    revisar_precios_propios(variante);
    _revisar_codigo_libre(codigo);
    // An inactive product is treated like one that does not exist, so no active variant is added
    // under it.
    if (!conn->escalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM productos WHERE id = ? AND activo = 1)"),
                       {producto_id})
             .booleano())
        throw ErrorValidacion(QStringLiteral("El producto seleccionado no existe."));
    // IS treats two NULLs as equal, where = would not match them. A variant with size "500 ml" and
    // no flavour has a NULL sabor, and its duplicate would otherwise go unnoticed. Inactive
    // variants are left out, so a size and flavour once taken out of the catalogue can be added
    // again.
    if (conn->escalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM variantes WHERE producto_id = ? AND activo = 1 "
                                     "AND tamano IS ? AND sabor IS ?)"),
                      {producto_id, nulo_si_vacio(tamano), nulo_si_vacio(sabor)})
            .booleano())
        throw ErrorValidacion(QStringLiteral("Ya existe una variante con ese tamaño/sabor para este producto."));
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, codigo, stock, stock_minimo, "
                                  "controla_stock, alerta_stock, precio_venta, precio_costo, activo, es_ejemplo) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
                   {producto_id, nulo_si_vacio(tamano), nulo_si_vacio(sabor), nulo_si_vacio(codigo), *s.stock,
                    *s.minimo, s.controla, s.alerta, variante.precio_venta, variante.precio_costo, es_ejemplo});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

void Database::editar_producto_y_variante(qint64 producto_id, const DatosProducto& producto, qint64 variante_id,
                                          const DatosVariante& variante, const QString& empleado_usuario) {
    // Both calls below open a Transaccion of their own on this connection, so the class has to
    // allow nesting. Holding the write lock out here makes the two edits a single unit: if the
    // product's edit is refused, the variant's is not confirmed either.
    Transaccion tx(*conn, true);
    // The size/flavour first: its refusals name the product as it is stored.
    editar_variante(variante_id, variante, empleado_usuario);
    editar_producto(producto_id, producto, empleado_usuario);
    tx.confirmar();
}

void Database::editar_variante(qint64 variante_id, const DatosVariante& variante, const QString& empleado_usuario) {
    const QString tamano = variante.tamano.trimmed();
    const QString sabor = variante.sabor.trimmed();
    const QString codigo = variante.codigo.trimmed();
    // As in agregar_variante, blank figures are left for revisar_stock to refuse before they are
    // dereferenced.
    const StockVariante s = normalizar_stock(variante);
    revisar_stock(s, QStringLiteral("El stock mínimo no puede ser negativo."));
    revisar_precios_propios(variante);
    // The caller gives just the variant's id, and the search for a duplicate needs to know which
    // product it belongs to.
    const auto actual =
        conn->consultar_uno(QStringLiteral("SELECT producto_id FROM variantes WHERE id = ?"), {variante_id});
    if (!actual) throw ErrorValidacion(QStringLiteral("Esa variante ya no existe."));
    _revisar_codigo_libre(codigo, variante_id);
    // Without id <> ? a variant saved with the same size and flavour would be taken for its own
    // duplicate. IS again lets an empty size or flavour match a NULL one.
    if (conn->escalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM variantes WHERE producto_id = ? AND id <> ? "
                                     "AND activo = 1 AND tamano IS ? AND sabor IS ?)"),
                      {actual->entero("producto_id"), variante_id, nulo_si_vacio(tamano), nulo_si_vacio(sabor)})
            .booleano())
        throw ErrorValidacion(QStringLiteral("Ya existe una variante con ese tamaño/sabor para este producto."));
    Transaccion tx(*conn);
    // The stock given replaces the stored figure and is not added to it. No row goes into
    // movimientos_inventario here; the audit text below carries the new stock.
    conn->ejecutar(QStringLiteral("UPDATE variantes SET tamano = ?, sabor = ?, codigo = ?, stock = ?, stock_minimo = ?, "
                                  "controla_stock = ?, alerta_stock = ?, precio_venta = ?, precio_costo = ?, "
                                  "es_ejemplo = 0 WHERE id = ?"),
                   {nulo_si_vacio(tamano), nulo_si_vacio(sabor), nulo_si_vacio(codigo), *s.stock, *s.minimo,
                    s.controla, s.alerta, variante.precio_venta, variante.precio_costo, variante_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("EDITAR_VARIANTE"), QStringLiteral("variante"),
                         variante_id,
                         QStringLiteral("Editó variante (%1, stock %2)")
                             .arg(descripcion_o_sin(tamano, sabor))
                             .arg(*s.stock));
    tx.confirmar();
}

void Database::eliminar_variante(qint64 variante_id, const QString& empleado_usuario) {
    // As in eliminar_producto, the write lock comes before the look at the history, so that no
    // sale can slip in between that look and the delete.
    Transaccion tx(*conn, true);
    // Size, flavour and product name are read now because the audit row is written after the
    // variant may be gone. The LEFT JOIN lets a variant be deleted even when no product row
    // matches it.
    const auto v = conn->consultar_uno(QStringLiteral("SELECT v.tamano, v.sabor, p.nombre FROM variantes v "
                                                      "LEFT JOIN productos p ON p.id = v.producto_id WHERE v.id = ?"),
                                       {variante_id});
    if (!v) throw ErrorValidacion(QStringLiteral("Esa variante ya no existe."));
    // A shopping list never holds on to a deleted variant, whether it is kept or removed.
    conn->ejecutar(QStringLiteral("UPDATE lista_compra_detalle SET variante_id = NULL WHERE variante_id = ?"),
                   {variante_id});
    // A variant named by a sale, movement, return or purchase is kept as inactive so that those
    // rows still lead somewhere. It goes on holding its code, which _revisar_codigo_libre takes
    // into account.
    if (variante_tiene_historial(*conn, variante_id))
        conn->ejecutar(QStringLiteral("UPDATE variantes SET activo = 0 WHERE id = ?"), {variante_id});
    else
        conn->ejecutar(QStringLiteral("DELETE FROM variantes WHERE id = ?"), {variante_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_VARIANTE"), QStringLiteral("variante"),
                         variante_id,
                         QStringLiteral("Eliminó variante (%1) de '%2'")
                             .arg(descripcion_o_sin(v->texto("tamano"), v->texto("sabor")), v->texto("nombre")));
    tx.confirmar();
}

std::optional<Variante> Database::obtener_variante(qint64 variante_id) {
    // The joined columns give the prices that apply: with no sale price of its own and 25 on the
    // product, precio_venta_efectivo is 25. Inactive variants are returned too.
    return conn->consultar_uno(QStringLiteral("SELECT " COLUMNAS_VARIANTE_ENRIQUECIDA " FROM variantes v "
                                              "JOIN productos p ON p.id = v.producto_id WHERE v.id = ?"),
                               {variante_id});
}

std::optional<Variante> Database::obtener_variante_breve(qint64 variante_id) {
    // Reads fewer columns and adds whether the product is active. The cost is the one effective
    // price in it, so code that needs the sale price has to use obtener_variante.
    return conn->consultar_uno(
        QStringLiteral("SELECT v.id, v.producto_id, v.tamano, v.sabor, v.stock, v.controla_stock, v.activo, "
                       "p.nombre AS nombre_producto, p.categoria AS categoria, p.activo AS producto_activo, "
                       "COALESCE(v.precio_costo, p.precio_costo) AS precio_costo_efectivo "
                       "FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE v.id = ?"),
        {variante_id});
}

std::vector<Variante> Database::listar_variantes_producto(qint64 producto_id, bool solo_activas) {
    // The rows carry the variant's own columns alone: an own price may be NULL here, with no
    // product price put in its place.
    return conn->consultar(solo_activas ? QStringLiteral("SELECT * FROM variantes WHERE producto_id = ? AND activo = 1 "
                                                         "ORDER BY tamano, sabor, id")
                                        : QStringLiteral("SELECT * FROM variantes WHERE producto_id = ? "
                                                         "ORDER BY tamano, sabor, id"),
                           {producto_id});
}

namespace {

// A macro rather than a QString, so that the compiler joins it to the literals around it. It ends
// in a space, which lets FROM follow directly.
#define COLUMNAS_BUSQUEDA                                                                        \
    "SELECT " COLUMNAS_VARIANTE_ENRIQUECIDA ", p.tipo_producto AS tipo_producto, p.proveedor AS proveedor, " \
    "p.proveedor_id AS proveedor_id "
// Starts with a space, so it can be put right after a condition. The final v.id leaves no ties, so
// a search with a limit cuts the list at the same row whichever way it is answered.
#define ORDEN_BUSQUEDA " ORDER BY p.nombre COLLATE NOCASE, v.tamano, v.sabor, v.id"

// Ends a read transaction of its own, whatever happens inside it.
struct Lectura {
    // A reference that is not owned: the connection must outlive this object.
    Conexion& c;
    // SQLite refuses a BEGIN inside an open transaction, so en_transaccion has to be tested before
    // one of these is created, as buscar_variantes does.
    explicit Lectura(Conexion& conexion) : c(conexion) { c.ejecutar_directo(QStringLiteral("BEGIN")); }
    ~Lectura() {
        // An exception that left a destructor would end the program. A failed commit is therefore
        // caught here, and the rollback closes the transaction instead.
        try {
            c.commit();
        } catch (...) {
            c.rollback();
        }
    }
};

}  // namespace

// Inside the search's read transaction: the copy follows the catalogue to `version`. When
// every step since the copy's own is noted with its product, only those products are read
// again; a gap in the notes (too far behind, or a step no trigger noted) reads it whole.
void Database::_poner_al_dia_lista_busqueda(qint64 version) {
    // A missing copy, a counter that is not ahead of it, or a gap of more than 1000 steps goes
    // straight to the full read at the end.
    if (lista_busqueda_ && version > lista_busqueda_->version() && version - lista_busqueda_->version() <= 1000) {
        const std::vector<Fila> notas =
            conn->consultar(QStringLiteral("SELECT producto_id FROM cambios_catalogo_productos WHERE n > ?1 AND n <= ?2"),
                            {lista_busqueda_->version(), version});
        // With the copy at 40 and the catalogue at 43, the notes 41, 42 and 43 must all be there,
        // which makes three rows. Two rows would mean that a step left no note, and updating from
        // them would miss a change.
        if (qint64(notas.size()) == version - lista_busqueda_->version()) {
            std::vector<qint64> productos;
            // A note without a product still counts towards the total above, but gives nothing to
            // read again.
            for (const Fila& f : notas)
                if (!f.es_nulo("producto_id")) productos.push_back(f.entero("producto_id"));
            // If the partial update reports that it did not succeed, control falls through to the
            // full read.
            if (lista_busqueda_->actualizar(conn->nativa(), productos, version)) return;
        }
    }
    // Replaces the whole copy, including one that a partial update could not bring up to date.
    lista_busqueda_ = ListaBusqueda::leer(conn->nativa(), version);
}

// A search that keeps a number of rows (the sale page's 15, the other pages' 30 or 40)
// is answered from the texts in memory: the counter, the copy when it has to be read
// again and the kept rows all come from one read transaction, so the rows are the
// tables' own at one moment. Inside a transaction of this connection (uncommitted
// changes the copy must never take in), for a search that keeps every row, and for the
// rare text the copy cannot answer, the engine runs the LIKE itself. Both ways give the
// same rows in the same order.
std::vector<Variante> Database::buscar_variantes(const FiltroVariantes& filtro) {
    const QString texto = validacion::texto_de_busqueda(filtro.texto);
    // A campo other than "nombre" searches the name, code, category, size and flavour.
    const bool solo_nombre = filtro.campo == QLatin1String("nombre");
    if (filtro.limite && *filtro.limite > 0 && !conn->en_transaccion() && ListaBusqueda::admite(texto)) {
        // An empty optional means that the copy gave no answer and the SQL below must run. An
        // optional that holds an empty vector is an answer: nothing matched, and it is returned as
        // it is.
        std::optional<std::vector<Variante>> filas;
        {
            // The inner block exists for this object: its end closes the read transaction before
            // the method returns or goes on to the engine's own search.
            Lectura lectura(*conn);
            const Valor version = conn->escalar(QStringLiteral("SELECT n FROM cambios_catalogo WHERE id = 1"));
            // Without the counter's row there is no way to tell whether the copy is current, so
            // the engine answers.
            if (!version.es_nulo()) {
                // When nothing in the catalogue has changed, the counter equals the copy's version
                // and no catalogue text is read again.
                if (!lista_busqueda_ || lista_busqueda_->version() != version.entero())
                    _poner_al_dia_lista_busqueda(version.entero());
                if (lista_busqueda_->usable()) {
                    // The copy yields just ids. The rows themselves are read from the tables
                    // below, inside the same transaction.
                    const std::vector<qint64> ids =
                        lista_busqueda_->buscar(texto, {.solo_nombre = solo_nombre,
                                                        .solo_activos = filtro.solo_activos,
                                                        .proveedor_id = filtro.proveedor_id,
                                                        .limite = *filtro.limite});
                    filas.emplace();
                    if (!ids.empty()) {
                        // Builds a JSON array such as [3,17,42], which json_each spreads into
                        // rows. The statement keeps one parameter and the same text however many
                        // ids there are.
                        QString lista = QStringLiteral("[");
                        for (size_t i = 0; i < ids.size(); ++i) {
                            if (i) lista += QLatin1Char(',');
                            lista += QString::number(ids[i]);
                        }
                        lista += QLatin1Char(']');
                        *filas = conn->consultar(QStringLiteral(COLUMNAS_BUSQUEDA
                                                                "FROM variantes v JOIN productos p ON p.id = v.producto_id "
                                                                "WHERE v.id IN (SELECT value FROM json_each(?1))" ORDEN_BUSQUEDA),
                                                 {lista});
                    }
                }
            }
        }
        if (filas) return std::move(*filas);
    }

    // With a cut, products are walked in name order so the engine stops at the last row
    // kept; without one, every row is read anyway and the plain join is cheaper.
    QString sql = QStringLiteral(COLUMNAS_BUSQUEDA);
    // In SQLite, CROSS JOIN fixes the order of the loops with the left table outside; a plain JOIN
    // lets the planner choose.
    sql += filtro.limite ? QStringLiteral("FROM productos p CROSS JOIN variantes v ON v.producto_id = p.id WHERE ")
                         : QStringLiteral("FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE ");
    Parametros p;
    if (texto.isEmpty()) {
        // A constant true condition keeps the WHERE valid with no text, so the filters below can
        // still begin with AND.
        sql += QStringLiteral("1");
    } else {
        // Must be the first parameter added, because the conditions below refer to it as ?1.
        p.emplace_back(QLatin1Char('%') + texto + QLatin1Char('%'));
        sql += solo_nombre ? QStringLiteral("p.nombre LIKE ?1")
                           : QStringLiteral("(p.nombre LIKE ?1 OR v.codigo LIKE ?1 OR p.categoria LIKE ?1 "
                                            "OR v.tamano LIKE ?1 OR v.sabor LIKE ?1)");
    }
    if (filtro.solo_activos) sql += QStringLiteral(" AND v.activo = 1 AND p.activo = 1");
    if (filtro.proveedor_id) {
        p.emplace_back(*filtro.proveedor_id);
        // The number is the parameter's place in p. With a text the supplier is ?2 and the limit
        // ?3; without one they are ?1 and ?2. Each value must therefore be added before its number
        // is taken.
        sql += QStringLiteral(" AND p.proveedor_id = ?%1").arg(p.size());
    }
    sql += QStringLiteral(ORDEN_BUSQUEDA);
    if (filtro.limite) {
        p.emplace_back(*filtro.limite);
        sql += QStringLiteral(" LIMIT ?%1").arg(p.size());
    }
    return conn->consultar(sql, p);
}

// The inventory's whole read. Sorting every row by name in the engine was most of the
// page's opening, and the page sorts them anyway: nothing is sorted here. (Reading the
// products apart and joining them in memory, to share their texts, measured slower.)
std::vector<Variante> Database::variantes_del_inventario() {
    // Both the variant and its product must be active. Callers must not count on any order of the
    // rows.
    return conn->consultar(QStringLiteral("SELECT v.id, v.producto_id, v.codigo, p.nombre AS nombre_producto, v.tamano, "
                                          "v.sabor, p.categoria AS categoria, p.tipo_producto AS tipo_producto, "
                                          "COALESCE(v.precio_costo, p.precio_costo) AS precio_costo_efectivo, "
                                          "COALESCE(v.precio_venta, p.precio_venta) AS precio_venta_efectivo, v.stock, "
                                          "v.stock_minimo, v.controla_stock, v.alerta_stock "
                                          "FROM variantes v JOIN productos p ON p.id = v.producto_id "
                                          "WHERE v.activo = 1 AND p.activo = 1"));
}

std::optional<Variante> Database::variante_por_codigo(const QString& codigo) {
    // The code must match exactly, and both the variant and its product must be active; otherwise
    // nothing is returned, even if the code is taken.
    return conn->consultar_uno(QStringLiteral("SELECT " COLUMNAS_VARIANTE_ENRIQUECIDA " FROM variantes v "
                                              "JOIN productos p ON p.id = v.producto_id "
                                              "WHERE v.codigo = ? AND v.activo = 1 AND p.activo = 1"),
                               {codigo});
}

std::optional<Variante> Database::variante_por_codigo_cualquiera(const QString& codigo) {
    // Finds the holder of a code whether it is active or not. It reads the variant's table alone,
    // so the product's name and the effective prices are not in the row.
    return conn->consultar_uno(QStringLiteral("SELECT * FROM variantes WHERE codigo = ?"), {codigo});
}

qint64 Database::contar_stock_bajo() {
    // The listing's rows, counted without joining each one to its product: the partial index
    // holding every active variant at or below its minimum is counted alone, less those of
    // the few inactive products (found on their own partial index). Every variant has its
    // product (the foreign key), so the two counts differ by exactly the listing's rows.
#define BAJO "v.activo = 1 AND v.alerta_stock = 1 AND v.stock <= v.stock_minimo"
    // If 12 active variants are at or below their minimum and 2 of them belong to inactive
    // products, the result is 10. IS NOT 1 also takes in a NULL activo, which the listing's
    // p.activo = 1 leaves out. The conditions here and in productos_stock_bajo must change
    // together.
    return conn->escalar(QStringLiteral("SELECT (SELECT count(*) FROM variantes v WHERE " BAJO ") - "
                                        "(SELECT count(*) FROM productos p CROSS JOIN variantes v ON v.producto_id = p.id "
                                        "WHERE p.activo IS NOT 1 AND " BAJO ")"))
        .entero();
#undef BAJO
}

std::vector<Variante> Database::productos_stock_bajo() {
    // A stock equal to its minimum is already low: 3 with a minimum of 3 is listed. The lowest
    // stock comes first.
    return conn->consultar(QStringLiteral("SELECT v.*, p.nombre AS nombre_producto, p.categoria AS categoria "
                                          "FROM variantes v JOIN productos p ON p.id = v.producto_id "
                                          "WHERE v.activo = 1 AND p.activo = 1 AND v.alerta_stock = 1 "
                                          "AND v.stock <= v.stock_minimo "
                                          "ORDER BY v.stock, p.nombre COLLATE NOCASE, v.tamano, v.sabor, v.id"));
}

QStringList Database::listar_categorias_propias() {
    const QString guardado = get_config(CLAVE_CONFIG_CATEGORIAS);
    QStringList lista;
    if (guardado.trimmed().isEmpty()) return lista;
    // The false tells the parser not to throw. Text that is not valid JSON gives a discarded
    // value, which is not an array, so the next test returns an empty list.
    const nlohmann::json datos = nlohmann::json::parse(guardado.toStdString(), nullptr, false);
    if (!datos.is_array()) return lista;
    // Entries that are not strings, or that are blank, are skipped one by one and the rest of the
    // list is kept.
    for (const auto& e : datos)
        if (e.is_string()) {
            const QString nombre = QString::fromStdString(e.get<std::string>());
            if (!nombre.trimmed().isEmpty()) lista << nombre;
        }
    return lista;
}

QString Database::agregar_categoria_propia(const QString& nombre, const QStringList& existentes) {
    const QString limpio = nombre.trimmed();
    if (limpio.isEmpty()) throw ErrorValidacion(QStringLiteral("Escribe el nombre de la categoría."));
    // Counts code points, not QString's UTF-16 units, so an emoji of two units counts as one.
    // Thirty are accepted and thirty-one refused.
    if (limpio.toUcs4().size() > 30)
        throw ErrorValidacion(QStringLiteral("El nombre de la categoría es demasiado largo (máximo 30 caracteres)."));
    // Names are compared without accents or capitals, so "Cafe" is refused when "Café" exists. The
    // name is stored as typed, apart from the trimmed ends.
    const QString forma = _sin_acentos(limpio).toLower();
    // The list is read and written back as one unit: the phone's connection may add one too.
    Transaccion tx(*conn, true);
    QStringList propias = listar_categorias_propias();
    // Walks the caller's categories and the stored ones through pointers, without copying either
    // list. The cast gives both pointers the same type, which the braced list needs.
    for (const QStringList* lista : {&existentes, static_cast<const QStringList*>(&propias)})
        for (const QString& ya : *lista)
            if (_sin_acentos(ya.trimmed()).toLower() == forma)
                throw ErrorValidacion(QStringLiteral("La categoría «%1» ya existe.").arg(ya));
    propias << limpio;
    nlohmann::json arreglo = nlohmann::json::array();
    // as_const keeps the loop from detaching the list, which would copy it if its data were
    // shared.
    for (const QString& c : std::as_const(propias)) arreglo.push_back(c.toStdString());
    // The whole array is written back, so the names read above have to be in it along with the new
    // one.
    set_config(CLAVE_CONFIG_CATEGORIAS, QString::fromStdString(arreglo.dump()));
    tx.confirmar();
    return limpio;
}

qint64 Database::contar_variantes_activas() {
    // Has the same join and conditions as variantes_del_inventario, so it counts the rows which
    // that method returns.
    return conn->escalar(QStringLiteral("SELECT count(*) FROM variantes v JOIN productos p ON p.id = v.producto_id "
                                        "WHERE v.activo = 1 AND p.activo = 1"))
        .entero();
}

std::vector<Variante> Database::variantes_para_elegir() {
    // Reads just what is needed to name a variant, and whether its stock is controlled; prices and
    // stock are left out.
    return conn->consultar(QStringLiteral("SELECT v.id, p.nombre AS nombre_producto, v.tamano, v.sabor, v.controla_stock "
                                          "FROM variantes v JOIN productos p ON p.id = v.producto_id "
                                          "WHERE v.activo = 1 AND p.activo = 1" ORDEN_BUSQUEDA));
}

qint64 Database::version_catalogo() {
    // The same counter that buscar_variantes compares with its copy. A caller that keeps the
    // number can tell later whether the catalogue has moved on.
    return conn->escalar(QStringLiteral("SELECT n FROM cambios_catalogo WHERE id = 1")).entero();
}

std::vector<Variante> Database::variantes_para_el_telefono(int limite) {
    // Walks the products first, as the limited search does, and keeps the first limite rows in
    // name order. The sale price is the effective one, and the cost is not among the columns.
    return conn->consultar(QStringLiteral("SELECT v.id, v.producto_id, v.codigo, p.nombre AS nombre_producto, v.tamano, "
                                          "v.sabor, p.categoria AS categoria, "
                                          "COALESCE(v.precio_venta, p.precio_venta) AS precio_venta_efectivo, v.stock, "
                                          "v.stock_minimo, v.controla_stock, v.alerta_stock "
                                          "FROM productos p CROSS JOIN variantes v ON v.producto_id = p.id "
                                          "WHERE v.activo = 1 AND p.activo = 1" ORDEN_BUSQUEDA " LIMIT ?"),
                           {limite});
}
