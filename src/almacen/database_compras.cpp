// Purchases from suppliers (they raise stock and costs) and shopping lists (plans only).
#include "almacen/database.h"

#include "almacen/validacion.h"

#include "base/reloj.h"

namespace {
// Shared by the three methods that change a list by id, so a vanished list gives the same message
// whether it is saved, deleted or marked.
const QString LISTA_NO_EXISTE = QStringLiteral("Esa lista ya no existe.");
}  // namespace

// Both validation loops finish before the first INSERT, so a bad line is reported while nothing
// has been written. Then the header goes in, because its id is needed by each detail row and by
// the text of each stock movement. Returns that id.
qint64 Database::registrar_compra(qint64 proveedor_id, const std::vector<ItemCompra>& items,
                                  const QString& empleado_usuario, const QString& notas, bool actualizar_costo) {
    // Reads the supplier and each variant's stock flag before writing: one lock from the start.
    Transaccion tx(*conn, true);
    // An inactive supplier is treated exactly like a missing one: the query finds no row and the
    // purchase is rejected.
    const auto proveedor =
        conn->consultar_uno(QStringLiteral("SELECT nombre FROM proveedores WHERE id = ? AND activo = 1"), {proveedor_id});
    if (!proveedor) throw ErrorValidacion(QStringLiteral("El proveedor seleccionado no existe."));
    if (items.empty()) throw ErrorValidacion(QStringLiteral("Agrega al menos un producto a la compra."));

    double total = 0;
    for (const ItemCompra& item : items) {
        const QString nombre = validacion::cita(item.nombre);
        validacion::piezas(item.cantidad, QStringLiteral("la cantidad de '%1'").arg(nombre),
                           validacion::Minimo::mayor_que_cero,
                           {.bajo = QStringLiteral("La cantidad de '%1' debe ser mayor a cero.").arg(nombre)});
        validacion::dinero(item.costo_unitario, QStringLiteral("el costo de '%1'").arg(nombre), validacion::Minimo::cero,
                           {.bajo = QStringLiteral("El costo de '%1' no puede ser negativo.").arg(nombre)});
        // The same product is stored below as each line's subtotal, so header and lines agree: 3
        // pieces at 12.50 plus 2 at 4.00 give 37.50 + 8.00 = 45.50.
        total += item.cantidad * item.costo_unitario;
    }
    // The variant's own product gets the cost, whatever product id the screen carried.
    std::vector<Fila> variantes;
    // Runs parallel to items: one row is pushed per item, in the same order, and a missing variant
    // throws instead of being skipped. The write loop relies on this when it pairs items[i] with
    // variantes[i].
    for (const ItemCompra& item : items) {
        auto v = conn->consultar_uno(QStringLiteral("SELECT producto_id, controla_stock FROM variantes WHERE id = ?"),
                                     {item.variante_id});
        if (!v) throw ErrorValidacion(QStringLiteral("El producto '%1' ya no existe.").arg(validacion::cita(item.nombre)));
        variantes.push_back(std::move(*v));
    }

    // The name is copied into the purchase next to the id, so the record and its movement text
    // keep the name as it was on that day.
    const QString nombre_proveedor = proveedor->texto("nombre");
    conn->ejecutar(QStringLiteral("INSERT INTO compras (fecha, proveedor_id, nombre_proveedor, total, notas, "
                                  "empleado_usuario) VALUES (?, ?, ?, ?, ?, ?)"),
                   {reloj::ahora_texto(), proveedor_id, nombre_proveedor, total, notas.trimmed(), empleado_usuario});
    // Must be read before the loop: the detail and movement inserts that follow produce ids of
    // their own.
    const qint64 compra_id = conn->ultimo_id();
    const QString motivo = QStringLiteral("Compra a '%1' (folio #%2)").arg(nombre_proveedor).arg(compra_id);
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemCompra& item = items[i];
        conn->ejecutar(QStringLiteral("INSERT INTO compra_detalle (compra_id, variante_id, nombre_producto, "
                                      "variante_desc, cantidad, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {compra_id, item.variante_id, item.nombre, item.variante_desc, item.cantidad,
                        item.costo_unitario, item.cantidad * item.costo_unitario});
        // The sum is done in SQL, so two lines of the same variant add up: from a stock of 5,
        // lines of 3 and 2 pieces leave 10. A variant that does not control stock keeps its
        // figure, but its detail row and its movement are still written.
        if (variantes[i].booleano("controla_stock"))
            conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = stock + ? WHERE id = ?"),
                           {item.cantidad, item.variante_id});
        // The cost belongs to the product, so it reaches all its variants that have no cost of
        // their own. When two lines share a product the later one wins: 10.00 followed by 12.00
        // leaves 12.00.
        if (actualizar_costo)
            conn->ejecutar(QStringLiteral("UPDATE productos SET precio_costo = ? WHERE id = ?"),
                           {item.costo_unitario, variantes[i].entero("producto_id")});
        _insertar_movimiento_inventario(*conn, item.variante_id, item.nombre, item.variante_desc, TIPO_ENTRADA,
                                        item.cantidad, motivo, empleado_usuario);
    }
    tx.confirmar();
    return compra_id;
}

// Both an absent supplier and the id 0 mean no supplier filter.
std::vector<Compra> Database::listar_compras(const std::optional<QString>& fecha_inicio,
                                             const std::optional<QString>& fecha_fin,
                                             std::optional<qint64> proveedor_id) {
    // Placeholders are matched by position: the period's values must enter p before the
    // supplier's, in the order their conditions appear in the text. The neutral "1 = 1" lets each
    // optional condition start with AND.
    Parametros p;
    QString sql = QStringLiteral("SELECT * FROM compras WHERE 1 = 1") +
                  _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p);
    if (proveedor_id && *proveedor_id != 0) {
        sql += QStringLiteral(" AND proveedor_id = ?");
        p.emplace_back(*proveedor_id);
    }
    // The id breaks ties between purchases with the same date text, so the order stays stable,
    // newest first.
    sql += QStringLiteral(" ORDER BY fecha DESC, id DESC");
    return conn->consultar(sql, p);
}

// Creates a list when opciones.lista_id is empty and otherwise rewrites that one, returning the id
// in both cases. Stock, product costs and purchases are not touched. The checks on name and lines
// run before the lock is taken.
qint64 Database::guardar_lista_compra(const QString& nombre, const std::vector<ItemListaCompra>& items,
                                      const OpcionesListaCompra& opciones) {
    const QString nombre_limpio = nombre.trimmed();
    if (nombre_limpio.isEmpty())
        throw ErrorValidacion(QStringLiteral("La lista necesita un nombre para poder encontrarla después."));
    if (items.empty()) throw ErrorValidacion(QStringLiteral("La lista está vacía: agrégale al menos un producto."));
    for (const ItemListaCompra& item : items) {
        // This name hides the parameter, which is the list's. The "?" is used only in error
        // messages; the row stores the product name as it came.
        const QString nombre =
            item.nombre_producto.isEmpty() ? QStringLiteral("?") : validacion::cita(item.nombre_producto);
        validacion::piezas(item.cantidad, QStringLiteral("la cantidad de '%1'").arg(nombre),
                           validacion::Minimo::mayor_que_cero,
                           {.bajo = QStringLiteral("La cantidad de '%1' debe ser mayor a cero.").arg(nombre)});
        // An estimate is optional, and zero is a valid one. A line without it counts as 0 in the
        // total that listar_listas_compra computes.
        if (item.costo_estimado)
            validacion::dinero(item.costo_estimado, QStringLiteral("el costo estimado de '%1'").arg(nombre),
                               validacion::Minimo::cero);
    }

    Transaccion tx(*conn, true);
    Valor nombre_proveedor;
    // The supplier is looked up without the active filter that registrar_compra applies, so a plan
    // can still name one that has been deactivated.
    if (opciones.proveedor_id)
        nombre_proveedor = conn->escalar(QStringLiteral("SELECT nombre FROM proveedores WHERE id = ?"),
                                         {*opciones.proveedor_id});
    qint64 lista_id;
    if (!opciones.lista_id) {
        conn->ejecutar(QStringLiteral("INSERT INTO listas_compra (nombre, fecha, proveedor_id, nombre_proveedor, notas, "
                                      "comprada, empleado_usuario) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                       {nombre_limpio, reloj::ahora_texto(), opciones.proveedor_id, nombre_proveedor,
                        nulo_si_vacio(opciones.notas.trimmed()), opciones.empleado_usuario});
        lista_id = conn->ultimo_id();
    } else {
        lista_id = *opciones.lista_id;
        // Without this check the UPDATE would match no row and pass silently, and the inserts
        // further down would write lines for a list that is not there.
        if (!conn->consultar_uno(QStringLiteral("SELECT id FROM listas_compra WHERE id = ?"), {lista_id}))
            throw ErrorValidacion(LISTA_NO_EXISTE);
        // The creation date, the bought mark and the employee who created the list are left out on
        // purpose of this statement's columns, so editing does not alter them.
        conn->ejecutar(QStringLiteral("UPDATE listas_compra SET nombre = ?, proveedor_id = ?, nombre_proveedor = ?, "
                                      "notas = ? WHERE id = ?"),
                       {nombre_limpio, opciones.proveedor_id, nombre_proveedor,
                        nulo_si_vacio(opciones.notas.trimmed()), lista_id});
        // Lines are replaced as a whole, not merged: whatever is missing from items is gone, and
        // the remaining lines get new rows. Do not keep a detail id across a save.
        conn->ejecutar(QStringLiteral("DELETE FROM lista_compra_detalle WHERE lista_id = ?"), {lista_id});
    }
    for (const ItemListaCompra& item : items) {
        // A size/flavour removed since the line was picked keeps its line by name only.
        Valor variante;
        if (item.variante_id &&
            conn->consultar_uno(QStringLiteral("SELECT id FROM variantes WHERE id = ?"), {*item.variante_id}))
            variante = *item.variante_id;
        conn->ejecutar(QStringLiteral("INSERT INTO lista_compra_detalle (lista_id, variante_id, nombre_producto, "
                                      "variante_desc, cantidad, costo_estimado) VALUES (?, ?, ?, ?, ?, ?)"),
                       {lista_id, variante, item.nombre_producto, item.variante_desc, item.cantidad,
                        item.costo_estimado});
    }
    tx.confirmar();
    return lista_id;
}

// The bound flag switches the filter off: when true, "? OR ..." holds for each row; when false
// only pending lists pass. TOTAL returns 0.0 for a list without lines, where SUM would return
// NULL. Lines of 3 at 10.00 and 2 with no estimate give 30.00. Pending lists sort ahead of bought
// ones.
std::vector<ListaCompra> Database::listar_listas_compra(bool incluir_compradas) {
    return conn->consultar(
        QStringLiteral("SELECT l.*, "
                       "(SELECT COUNT(*) FROM lista_compra_detalle d WHERE d.lista_id = l.id) AS renglones, "
                       "(SELECT TOTAL(d.cantidad * COALESCE(d.costo_estimado, 0)) FROM lista_compra_detalle d "
                       " WHERE d.lista_id = l.id) AS total_estimado "
                       "FROM listas_compra l WHERE ? OR l.comprada = 0 "
                       "ORDER BY l.comprada ASC, l.fecha DESC, l.id DESC"),
        {incluir_compradas});
}

// A missing list gives an empty optional and no lines rather than an exception. Ordering by id
// returns the lines as guardar_lista_compra inserted them.
std::pair<std::optional<ListaCompra>, std::vector<ListaCompraDetalle>> Database::obtener_lista_compra(qint64 lista_id) {
    auto lista = conn->consultar_uno(QStringLiteral("SELECT * FROM listas_compra WHERE id = ?"), {lista_id});
    if (!lista) return {std::nullopt, {}};
    return {lista, conn->consultar(QStringLiteral("SELECT * FROM lista_compra_detalle WHERE lista_id = ? ORDER BY id"),
                                   {lista_id})};
}

void Database::eliminar_lista_compra(qint64 lista_id, const QString& empleado_usuario) {
    Transaccion tx(*conn, true);
    // The name has to be read before the delete, since the audit text below quotes it.
    const auto lista = conn->consultar_uno(QStringLiteral("SELECT nombre FROM listas_compra WHERE id = ?"), {lista_id});
    if (!lista) throw ErrorValidacion(LISTA_NO_EXISTE);
    // Lines go before their header, so no line points at a missing list at any moment. The audit
    // row shares the transaction: deletion and trace are kept together or not at all.
    conn->ejecutar(QStringLiteral("DELETE FROM lista_compra_detalle WHERE lista_id = ?"), {lista_id});
    conn->ejecutar(QStringLiteral("DELETE FROM listas_compra WHERE id = ?"), {lista_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_LISTA_COMPRA"),
                         QStringLiteral("listas_compra"), lista_id,
                         QStringLiteral("Se eliminó la lista de compra '%1'.").arg(lista->texto("nombre")));
    tx.confirmar();
}

// Marking only sets the flag and its date; it registers no purchase and raises no stock. Unmarking
// clears the date, and marking again renews it.
void Database::marcar_lista_comprada(qint64 lista_id, bool comprada) {
    Transaccion tx(*conn);
    const int cambiadas = conn->ejecutar(
        QStringLiteral("UPDATE listas_compra SET comprada = ?, fecha_comprada = ? WHERE id = ?"),
        {comprada, comprada ? Valor(reloj::ahora_texto()) : Valor(), lista_id});
    // No prior read is needed: SQLite counts the rows matched, even when the values do not change,
    // so zero means that the id does not exist.
    if (cambiadas == 0) throw ErrorValidacion(LISTA_NO_EXISTE);
    tx.confirmar();
}

// Proposes the active variants with the stock alert on that are at or under their minimum. With a
// minimum of 5, a stock of 2 suggests 3 pieces, and a stock of 5 gives 0, which MAX raises to 1 so
// that the line is valid in a list. A NULL stock or minimum fails the comparison and stays out.
// The column aliases match the fields of a shopping list item.
std::vector<Fila> Database::sugerencia_lista_compra() {
    return conn->consultar(QStringLiteral(
        "SELECT v.id AS variante_id, p.nombre AS nombre_producto, "
        "CASE WHEN COALESCE(TRIM(v.tamano), '') <> '' AND COALESCE(TRIM(v.sabor), '') <> '' "
        "     THEN TRIM(v.tamano) || ' / ' || TRIM(v.sabor) "
        "     WHEN COALESCE(TRIM(v.tamano), '') <> '' THEN TRIM(v.tamano) "
        "     WHEN COALESCE(TRIM(v.sabor), '') <> '' THEN TRIM(v.sabor) END AS variante_desc, "
        "MAX(1, COALESCE(v.stock_minimo, 0) - COALESCE(v.stock, 0)) AS cantidad, "
        "COALESCE(v.precio_costo, p.precio_costo) AS costo_estimado, v.stock, v.stock_minimo "
        "FROM variantes v JOIN productos p ON p.id = v.producto_id "
        "WHERE v.activo = 1 AND p.activo = 1 AND v.alerta_stock = 1 AND v.stock <= v.stock_minimo "
        "ORDER BY v.stock ASC, p.nombre, v.id"));
}
