// Catalogue: products with their variants, barcodes, deletion with and without
// history, the search, low stock and the shop's categories.
#include "a_media_operacion.h"
#include "apoyo.h"
#include "almacen/catalogo_comun.h"
#include "almacen/database.h"
#include "almacen/datos_ejemplo.h"
#include "almacen/lista_busqueda.h"
#include "base/reloj.h"

#include <QtTest>
#include <cstring>
#include <map>
#include <random>
#include <sqlite3.h>

// Runs the catalogue operations of a Database on a base opened by the PruebaConBase fixture and
// checks the stored rows, the refusal messages and the last audit text. Plain SQL helpers give a
// variant a sale or a shopping list line, which decides whether a later delete removes it or
// leaves it inactive. Search results are compared, ids and order together, with a LIKE query
// written here, also after edits by the same or another connection, when the copy of texts in
// memory must have followed. Plain writes stay in an open transaction, so the helpers commit
// before another connection looks. The two metatype declarations let these types be columns of the
// data tables.
Q_DECLARE_METATYPE(std::vector<DatosVariante>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Builds a size/flavour with stock 10 and minimum 5 unless told otherwise, so a test writes out
// just what it is about. Fields not set here, such as the own prices, stock_leido and the two
// stock switches, keep the defaults of DatosVariante.
DatosVariante var(const QString& tamano, const QString& sabor, const QString& codigo = {}, qint64 stock = 10,
                  qint64 minimo = 5) {
    DatosVariante v;
    v.tamano = tamano;
    v.sabor = sabor;
    v.codigo = codigo;
    v.stock = stock;
    v.stock_minimo = minimo;
    return v;
}

// The cost is half the sale price: a product sold at 60 costs 30. por_codigo and buscar_variantes
// expect these halves as effective costs, so a change here changes what they must expect.
DatosProducto prod(const QString& nombre, double venta = 100, const QString& categoria = QStringLiteral("Pasteles")) {
    DatosProducto p;
    p.nombre = nombre;
    p.categoria = categoria;
    p.precio_costo = venta / 2;
    p.precio_venta = venta;
    return p;
}

// The table name is joined into the SQL because SQLite binds values, not identifiers. Inactive
// rows are counted too, so a variant that was switched off instead of deleted still adds one.
qint64 contar(Database& db, const QString& tabla) {
    return db.conn->escalar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).entero();
}

// The search written plainly, LIKE over the joined tables, as the reference for what the
// search must give in every plan.
std::vector<qint64> ids_con_like(Database& db, const QString& texto, bool solo_nombre, bool solo_activos,
                                 std::optional<int> limite, std::optional<qint64> proveedor_id = std::nullopt) {
    // WHERE 1 is always true, so each filter below can add its own AND without knowing whether
    // another came first.
    QString sql = QStringLiteral("SELECT v.id FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE 1");
    Parametros p;
    // A blank text filters nothing. The parameter list then stays empty, which is right because no
    // ?1 has been put into the SQL.
    if (!texto.trimmed().isEmpty()) {
        // The text is trimmed but its own % and _ are not escaped, so they stay wildcards: "50%"
        // is searched as "%50%%", and "_x" asks for any one character before the x.
        p.emplace_back(QLatin1Char('%') + texto.trimmed() + QLatin1Char('%'));
        // The single bound text serves all five columns through ?1. A null column gives null in
        // LIKE, which neither matches nor spoils a match in another column of the OR.
        sql += solo_nombre ? QStringLiteral(" AND p.nombre LIKE ?1")
                           : QStringLiteral(" AND (p.nombre LIKE ?1 OR v.codigo LIKE ?1 OR p.categoria LIKE ?1 "
                                            "OR v.tamano LIKE ?1 OR v.sabor LIKE ?1)");
    }
    // Both flags are needed: a product can be switched off by itself while its variants keep
    // activo = 1.
    if (solo_activos) sql += QStringLiteral(" AND v.activo = 1 AND p.activo = 1");
    if (proveedor_id) sql += QStringLiteral(" AND p.proveedor_id = %1").arg(*proveedor_id);
    // SQLite puts nulls first, so a variant without size leads its product. The id at the end
    // breaks the remaining ties; without it two products of one name could come in either order
    // and a LIMIT would cut at an unpredictable row.
    sql += QStringLiteral(" ORDER BY p.nombre COLLATE NOCASE, v.tamano, v.sabor, v.id");
    // LIMIT comes after ORDER BY and so cuts the ordered rows: a limited result is the start of
    // the full one.
    if (limite) sql += QStringLiteral(" LIMIT %1").arg(*limite);
    std::vector<qint64> ids;
    for (const Fila& f : db.conn->consultar(sql, p)) ids.push_back(f.entero("id"));
    return ids;
}

// Keeps the order of the rows, so comparing two of these vectors checks which rows came and in
// what order at once.
std::vector<qint64> ids_de(const std::vector<Variante>& filas) {
    std::vector<qint64> ids;
    for (const Variante& v : filas) ids.push_back(v.entero("id"));
    return ids;
}

// Gives the detail with the highest audit id, so it must be read right after the operation under
// test, before another one writes its own line.
QString ultimo_detalle(Database& db) {
    return db.conn->escalar(QStringLiteral("SELECT detalle FROM auditoria ORDER BY id DESC LIMIT 1")).texto();
}

}  // namespace

// The two helpers stand before the private slots section, so Qt Test does not run them as tests. A
// slot with a partner ending in _data runs once for each row of that partner. Tests that count
// tables need a base that starts without products: several expect exactly 0 after a refusal.
class PruebaCatalogo : public PruebaConBase {
    Q_OBJECT


    // A shopping list with one line naming the variant.
    void en_lista(qint64 variante_id) {
        db->conn->ejecutar(QStringLiteral("INSERT INTO listas_compra (nombre, fecha) VALUES ('Lunes', '2024-01-01')"));
        // Read before the next insert, which would replace the last id with that of the detail
        // line.
        const qint64 lista = db->conn->ultimo_id();
        db->conn->ejecutar(QStringLiteral("INSERT INTO lista_compra_detalle (lista_id, variante_id, nombre_producto, "
                                           "cantidad) VALUES (?, ?, 'x', 1)"),
                            {lista, variante_id});
        // Ends the transaction the inserts left open, so the line is stored for good and other
        // connections can see it.
        db->conn->commit();
    }
    // Writes a sale straight into the tables, without registrar_venta, so the variant gains
    // history but its stock does not move. Called before a delete, it makes the delete leave the
    // variant inactive instead of removing it.
    void vendida(qint64 variante_id) {
        db->conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2024-01-01', 1, 0)"));
        db->conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, cantidad, "
                                           "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, 'x', 1, 1, 0, 1)"),
                            {db->conn->ultimo_id(), variante_id});
        db->conn->commit();
    }

private slots:
    // Each row breaks one thing and leaves the rest valid, so the expected message can come from
    // just that rule.
    void alta_con_variantes_rechazada_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<double>("precio");
        QTest::addColumn<std::vector<DatosVariante>>("variantes");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("sin nombre") << "  " << 10.0 << std::vector{var("Chico", "")}
                                    << "El nombre del producto es obligatorio.";
        QTest::newRow("precio negativo") << "Pastel" << -1.0 << std::vector{var("Chico", "")}
                                         << "Los precios no pueden ser negativos.";
        QTest::newRow("sin variantes") << "Pastel" << 10.0 << std::vector<DatosVariante>{}
                                       << "Agrega al menos un tamaño/sabor.";
        // The pairs differ as typed but are both Chico and Chocolate once trimmed, so the
        // comparison for repeats must come after the trimming.
        QTest::newRow("repetidas tras recortar")
            << "Pastel" << 10.0 << std::vector{var("Chico", "Chocolate"), var(" Chico ", "Chocolate ")}
            << "Hay dos tamaños/sabores repetidos en la lista.";
        // The first variant is valid with stock 10 and the second has -1, so the check has to go
        // through the whole list and not stop at the first entry.
        QTest::newRow("stock negativo") << "Pastel" << 10.0 << std::vector{var("Chico", ""), var("Grande", "", {}, -1)}
                                        << "El stock no puede ser negativo.";
        QTest::newRow("mínimo negativo") << "Pastel" << 10.0 << std::vector{var("Chico", "", {}, 1, -1)}
                                         << "El stock no puede ser negativo.";
    }
    void alta_con_variantes_rechazada() {
        QFETCH(QString, nombre);
        QFETCH(double, precio);
        QFETCH(std::vector<DatosVariante>, variantes);
        QFETCH(QString, mensaje);
        DatosProducto p = prod(nombre, precio);
        // prod would make the cost half the price, -0.5 for a price of -1. With the cost at 0 the
        // sale price is the one negative value.
        p.precio_costo = 0;
        try {
            db->agregar_producto_con_variantes(p, variantes);
            // Reached when the call throws nothing. Just ErrorValidacion is caught below, so an
            // error from the database in its place would also fail the test.
            QFAIL("se esperaba un rechazo");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), mensaje);
        }
        // No product is ever left without its variants.
        QCOMPARE(contar(*db, "productos"), 0);
        QCOMPARE(contar(*db, "variantes"), 0);
    }

    // Follows three variants from what is typed to what is stored: texts are trimmed, blank ones
    // become null, and quantities are dropped where stock is not controlled.
    void alta_guarda_modos_de_stock_y_nulos() {
        // Sent with stock 7 and minimum 3 but without stock control, so both must be stored as 0
        // and the low stock alert must end up off as well.
        DatosVariante sin_stock = var(" Grande ", "", "  ", 7, 3);
        sin_stock.controla_stock = false;
        // Switching off the alert alone does not touch the quantity: the stock of 4 must be kept.
        DatosVariante sin_alerta = var("", "Fresa", "750100", 4, 0);
        sin_alerta.alerta_stock = false;
        // Has a size and no quantities, so stock and minimum must come back as 0 rather than null.
        DatosVariante sin_cantidades;
        sin_cantidades.tamano = QStringLiteral("Mini");
        DatosProducto p = prod(QStringLiteral("  Pastel tres leches "));
        // A null text must be stored as a null in the table, not as an empty string.
        p.clave_prod_serv = QString();
        const qint64 id = db->agregar_producto_con_variantes(p, {sin_stock, sin_alerta, sin_cantidades});
        const Producto guardado = *db->obtener_producto(id);
        QCOMPARE(guardado.texto("nombre"), QStringLiteral("Pastel tres leches"));
        QVERIFY(guardado.es_nulo("clave_prod_serv"));
        const auto vs = db->listar_variantes_producto(id);
        QCOMPARE(vs.size(), size_t(3));
        // Order: a null size first, then by text.
        QVERIFY(vs[0].es_nulo("tamano"));
        // The variants were given as Grande, Fresa, Mini and come back as Fresa, Grande, Mini,
        // because the empty size of the second one was stored as null and sorts first.
        QCOMPARE(vs[0].texto("sabor"), QStringLiteral("Fresa"));
        QCOMPARE(vs[0].entero("alerta_stock"), 0);
        QCOMPARE(vs[0].entero("stock"), 4);
        QCOMPARE(vs[1].texto("tamano"), QStringLiteral("Grande"));
        // The code was two blanks. Stored as text it would take part in the unique codes and clash
        // with the next variant without a barcode.
        QVERIFY(vs[1].es_nulo("codigo"));
        QCOMPARE(vs[1].entero("controla_stock"), 0);
        QCOMPARE(vs[1].entero("alerta_stock"), 0);
        QCOMPARE(vs[1].entero("stock"), 0);
        QCOMPARE(vs[1].entero("stock_minimo"), 0);
        QCOMPARE(vs[2].entero("stock"), 0);
        QCOMPARE(vs[2].entero("stock_minimo"), 0);
        // A null own price means the price of the product applies; por_codigo checks the effective
        // price that follows from it.
        QVERIFY(vs[2].es_nulo("precio_venta"));
    }

    // The check for repeats in the list looks at size and flavour, which differ here, so the
    // shared code 111 goes as far as the unique constraint. That is why a database error is
    // expected and not a validation message.
    void codigo_repetido_en_la_lista_lo_para_la_tabla() {
        try {
            db->agregar_producto_con_variantes(prod(QStringLiteral("Pastel")),
                                                {var("Chico", "", "111"), var("Grande", "", "111")});
            QFAIL("se esperaba el error de unicidad");
        } catch (const ErrorBaseDatos& e) {
            QVERIFY(e.texto().contains(QStringLiteral("UNIQUE")));
        }
        // The product had no fault of its own, so a count of 0 shows that product and variants are
        // written in one transaction that is undone as a whole.
        QCOMPARE(contar(*db, "productos"), 0);
    }

    // A taken barcode has two refusals: one for a code whose owner is still on sale, another for a
    // code held by an inactive variant, which the user could not find in the inventory.
    void codigo_ocupado() {
        const qint64 concha = db->agregar_producto_con_variantes(prod(QStringLiteral("Concha")),
                                                                  {var("", "Vainilla", "C-1"), var("", "Nata", "C-2")});
        QCOMPARE(db->listar_variantes_producto(concha).size(), size_t(2));
        const qint64 vainilla = db->variante_por_codigo(QStringLiteral("C-1"))->entero("id");
        const qint64 nata = db->variante_por_codigo(QStringLiteral("C-2"))->entero("id");
        const qint64 otra = db->agregar_producto_con_variantes(prod(QStringLiteral("Bolillo")), {var("", "", "B-1")});
        // The sale has to come before the delete. Without history the row would be removed and C-1
        // would be free again.
        vendida(vainilla);
        db->eliminar_variante(vainilla);  // sold: kept, inactive

        QCOMPARE(rechazo([&] { db->agregar_variante(otra, var("Grande", "", "C-1")); }),
                 QStringLiteral("El código «C-1» era de «Concha», que está dado de baja. No aparece en el inventario "
                                "pero su código sigue ocupado: usa otro."));
        QCOMPARE(rechazo([&] { db->agregar_variante(otra, var("Grande", "", "C-2")); }),
                 QStringLiteral("El código «C-2» ya es de «Concha»."));
        // Keeping its own barcode while editing passes.
        db->editar_variante(nata, var("", "Nata", "C-2", 20), QStringLiteral("ana"));
        // No stock_leido was given, so the stock sent, 20, is written as it stands.
        QCOMPARE(db->obtener_variante(nata)->entero("stock"), 20);
        QCOMPARE(ultimo_detalle(*db), QStringLiteral("Editó variante (Nata, stock 20)"));
    }

    // The pair of size and flavour must be unique within a product. SQLite counts nulls as
    // different from one another in a unique index over plain columns, so the refusal for a
    // variant with neither size nor flavour needs a comparison that treats null as equal to null.
    void variante_repetida() {
        const qint64 id = db->agregar_producto_con_variantes(prod(QStringLiteral("Pay")),
                                                              {var("Chico", "Limón"), var("", "")});
        // The null size sorts first, so vs[0] is the variant without size or flavour and vs[1] is
        // Chico / Limón.
        const auto vs = db->listar_variantes_producto(id);
        try {
            db->agregar_variante(id, var(" Chico", "Limón "));
            QFAIL("se esperaba un rechazo");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("Ya existe una variante con ese tamaño/sabor para este producto."));
        }
        // A null matches a null in the refusal.
        QVERIFY_THROWS_EXCEPTION(ErrorValidacion, db->agregar_variante(id, var("", "")));
        // An inactive variant keeps its pair in the unique index.
        vendida(vs[1].entero("id"));
        db->eliminar_variante(vs[1].entero("id"));
        // The error type changes from the first refusal: the validation passes over the inactive
        // variant, and it is the database that stops the insert.
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos, db->agregar_variante(id, var("Chico", "Limón")));
        // An unknown product id and an unknown variant id are both refused as validation errors,
        // before a row could be written for them.
        QVERIFY_THROWS_EXCEPTION(ErrorValidacion, db->agregar_variante(9999, var("Otro", "")));
        QVERIFY_THROWS_EXCEPTION(ErrorValidacion, db->editar_variante(9999, var("Otro", "")));
    }

    // The form showed 10; two were sold while it was open (stored 8). Saving what it showed keeps
    // the sale's effect; a stock the owner typed is written as typed.
    void editar_variante_tras_una_venta_data() {
        QTest::addColumn<std::optional<qint64>>("leido");
        QTest::addColumn<qint64>("enviado");
        QTest::addColumn<qint64>("esperado");
        QTest::newRow("sin tocar el stock") << std::optional<qint64>(10) << qint64(10) << qint64(8);
        QTest::newRow("stock escrito") << std::optional<qint64>(10) << qint64(15) << qint64(15);
        QTest::newRow("escrito igual a lo guardado") << std::optional<qint64>(10) << qint64(8) << qint64(8);
        QTest::newRow("sin lo leído") << std::optional<qint64>() << qint64(10) << qint64(10);
    }
    void editar_variante_tras_una_venta() {
        QFETCH(std::optional<qint64>, leido);
        QFETCH(qint64, enviado);
        QFETCH(qint64, esperado);
        const qint64 id = db->agregar_producto_con_variantes(prod(QStringLiteral("Rol")), {var("", "Canela", "R-1")});
        const qint64 v = db->listar_variantes_producto(id).front().entero("id");
        // Sets the stock from 10 to 8 as a sale would, without writing the sale, since just the
        // stored number matters here.
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 8 WHERE id = ?"), {v});
        db->conn->commit();
        DatosVariante d = var("", "Canela", "R-1", enviado);
        // The stock sent is compared with the one read. Equal, 10 and 10, means it was not touched
        // and the stored 8 stays; 15 or 8 against 10 was typed and is written. With nothing read
        // there is no comparison and the 10 sent is written.
        d.stock_leido = leido;
        db->editar_variante(v, d, QStringLiteral("ana"));
        QCOMPARE(db->obtener_variante(v)->entero("stock"), esperado);
        // The audit line carries the stock that ended up stored, so in the first row it says 8
        // although the form sent 10.
        QCOMPARE(ultimo_detalle(*db), QStringLiteral("Editó variante (Canela, stock %1)").arg(esperado));
    }

    // A sale counts as history and a shopping list line does not: the sold variant stays with
    // activo = 0, the other one is removed. The sold one is also put in a list, to see that its
    // list line is released in that case too.
    void eliminar_variante_con_y_sin_historial() {
        const qint64 id = db->agregar_producto_con_variantes(prod(QStringLiteral("Dona")),
                                                              {var("", "Chocolate"), var("", "Azúcar")});
        const auto vs = db->listar_variantes_producto(id);
        const qint64 vendida_id = vs[1].entero("id");  // Chocolate sorts after Azúcar
        const qint64 en_lista_id = vs[0].entero("id");
        vendida(vendida_id);
        en_lista(vendida_id);
        en_lista(en_lista_id);

        db->eliminar_variante(vendida_id, QStringLiteral("ana"));
        QCOMPARE(db->obtener_variante(vendida_id)->entero("activo"), 0);
        QCOMPARE(ultimo_detalle(*db), QStringLiteral("Eliminó variante (Chocolate) de 'Dona'"));
        db->eliminar_variante(en_lista_id, QStringLiteral("ana"));
        // The optional is empty because the row itself is gone, unlike the sold variant, which can
        // still be read by its id.
        QVERIFY(!db->obtener_variante(en_lista_id));
        // Both list lines lost the link.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM lista_compra_detalle "
                                                   "WHERE variante_id IS NULL")).entero(),
                 2);
        // Deleting the same id again is refused with a message, not passed over in silence.
        try {
            db->eliminar_variante(en_lista_id);
            QFAIL("ya no existe");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("Esa variante ya no existe."));
        }
    }

    // Rosca has a promotion and Galleta just a shopping list line, so the first must be kept
    // inactive and the second removed with its variants.
    void eliminar_producto() {
        const qint64 con_promo = db->agregar_producto_con_variantes(prod(QStringLiteral("Rosca")), {var("", "")});
        // The promotion is inactive and ended long ago, yet it still refers to the product, and
        // that is enough to keep the product although it was never sold.
        db->conn->ejecutar(QStringLiteral("INSERT INTO promociones (tipo, producto_id, fecha_fin, activo) "
                                           "VALUES ('2X1', ?, '2020-01-01', 0)"),
                            {con_promo});
        db->conn->commit();
        const qint64 limpio = db->agregar_producto_con_variantes(prod(QStringLiteral("Galleta")),
                                                                  {var("", "Nuez"), var("", "Avena")});
        en_lista(db->listar_variantes_producto(limpio)[0].entero("id"));

        db->eliminar_producto(con_promo, QStringLiteral("ana"));
        QCOMPARE(db->obtener_producto(con_promo)->entero("activo"), 0);
        // The false asks for inactive variants too; they are switched off together with their
        // product.
        QCOMPARE(db->listar_variantes_producto(con_promo, false)[0].entero("activo"), 0);
        db->eliminar_producto(limpio, QStringLiteral("ana"));
        QVERIFY(!db->obtener_producto(limpio));
        // The one row left is the inactive variant of Rosca; the two of Galleta were deleted.
        QCOMPARE(contar(*db, "variantes"), 1);
        QCOMPARE(ultimo_detalle(*db), QStringLiteral("Eliminó 'Galleta'"));
        // An unknown product id is not refused, unlike an unknown variant in eliminar_variante.
        // The audit names it by its id because there is no name to write.
        db->eliminar_producto(777);
        QCOMPARE(ultimo_detalle(*db), QStringLiteral("Eliminó 'id 777'"));
    }

    // The phone's connection sells a piece of the product between the counter's look at
    // its history and its delete: the delete must neither fail nor take the sold variant.
    void venta_del_telefono_mientras_se_elimina() {
        const qint64 id = db->agregar_producto_con_variantes(prod(QStringLiteral("Galleta")), {var("", "Nuez")});
        const qint64 v = db->listar_variantes_producto(id)[0].entero("id");
        auto telefono = base->abrir();
        // Both connections run in one thread, so the counter cannot go on while the phone waits
        // for the lock. A short wait of 100 ms lets the sale give up and the delete continue.
        telefono->conn->ejecutar_directo(QStringLiteral("PRAGMA busy_timeout = 100"));
        bool vendio = false;
        // The sale is tried when the delete reaches its update of the list lines, which is after
        // it has looked at the history and before the rows are gone.
        AMediaOperacion a_media(*db, "UPDATE lista_compra_detalle", [&] {
            try {
                RenglonCarrito r;
                r.variante_id = v;
                r.nombre = QStringLiteral("Galleta");
                r.precio_unitario = 100;
                telefono->registrar_venta({r}, QStringLiteral("Efectivo"), {}, 100, QStringLiteral("movil"));
                vendio = true;
            } catch (const ErrorBaseDatos&) {
                // busy: the phone retries later, its sale is not lost
            }
        });
        db->eliminar_producto(id, QStringLiteral("ana"));

        // Shows that the sale was really tried. If the delete no longer ran a statement like the
        // one named above, the checks below would pass without having tested anything.
        QVERIFY(a_media.ocurrio());
        QVERIFY(!vendio);  // the counter held the write lock from its look on
        QVERIFY(!telefono->obtener_producto(id));
        // Counted through the phone's connection, so it sees what the counter committed and finds
        // no part of the failed sale.
        QCOMPARE(contar(*telefono, QStringLiteral("ventas")), 0);
    }

    void editar_producto_quita_marca_de_ejemplo() {
        DatosProducto p = prod(QStringLiteral("Pan de muerto"));
        p.es_ejemplo = true;
        const qint64 id = db->agregar_producto(p);
        QCOMPARE(db->obtener_producto(id)->entero("es_ejemplo"), 1);
        p.precio_costo = 1234.5;
        p.precio_venta = 2000;
        // p still carries es_ejemplo = true when it is sent. The mark must become 0 all the same,
        // because an edited product is the shop's own from then on.
        db->editar_producto(id, p, QStringLiteral("ana"));
        QCOMPARE(db->obtener_producto(id)->entero("es_ejemplo"), 0);
        // Amounts are written with a thousands comma and two decimals: 1234.5 becomes $1,234.50.
        QCOMPARE(ultimo_detalle(*db), QStringLiteral("Editó 'Pan de muerto' (costo $1,234.50, venta $2,000.00)"));
    }

    void buscar_variantes() {
        const qint64 choco = db->agregar_producto_con_variantes(
            prod(QStringLiteral("Chocolatería fina"), 50, QStringLiteral("Postres individuales")), {var("", "Menta")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("brownie")), {var("Grande", "Chocolate"), var("", "Nuez")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("Agua")), {var("1 L", "", "XCHO-9")});
        // Sold and then deleted, Cholado stays in the tables as inactive. It matches "cho" by
        // name, so it shows whether the search leaves inactive products out.
        const qint64 baja = db->agregar_producto_con_variantes(prod(QStringLiteral("Cholado")), {var("", "")});
        vendida(db->listar_variantes_producto(baja)[0].entero("id"));
        db->eliminar_producto(baja);

        // Joins name, size and flavour into one text per row so whole results can be compared in
        // order; a null size or flavour shows as nothing between the bars.
        auto nombres = [](const std::vector<Variante>& filas) {
            QStringList t;
            for (const Variante& v : filas)
                t << v.texto("nombre_producto") + QLatin1Char('|') + v.texto("tamano") + QLatin1Char('|') +
                         v.texto("sabor");
            return t;
        };
        // The blanks around the text are dropped. Agua is found by its code XCHO-9, brownie by the
        // flavour Chocolate and Chocolatería fina by its name, each from a different column.
        QCOMPARE(nombres(db->buscar_variantes({.texto = QStringLiteral(" cho ")})),
                 (QStringList{"Agua|1 L|", "brownie|Grande|Chocolate", "Chocolatería fina||Menta"}));
        // Name order without regard to case; a null size first.
        QCOMPARE(nombres(db->buscar_variantes()),
                 (QStringList{"Agua|1 L|", "brownie||Nuez", "brownie|Grande|Chocolate", "Chocolatería fina||Menta"}));
        QCOMPARE(nombres(db->buscar_variantes({.limite = 2})), (QStringList{"Agua|1 L|", "brownie||Nuez"}));
        QCOMPARE(nombres(db->buscar_variantes({.texto = QStringLiteral("cho"), .campo = QStringLiteral("nombre")})),
                 (QStringList{"Chocolatería fina||Menta"}));
        // The three rows found before plus the inactive Cholado.
        QCOMPARE(db->buscar_variantes({.texto = QStringLiteral("cho"), .solo_activos = false}).size(), size_t(4));

        const Variante v = db->buscar_variantes({.texto = QStringLiteral("menta")}).front();
        QCOMPARE(v.entero("producto_id"), choco);
        QCOMPARE(v.texto("categoria"), QStringLiteral("Postres individuales"));
        // The variant has no prices of its own, so the effective ones are those of the product:
        // 50, and half of it, 25, as cost.
        QCOMPARE(v.real("precio_venta_efectivo"), 50.0);
        QCOMPARE(v.real("precio_costo_efectivo"), 25.0);
        // The columns must be present in the row even when they hold null, as for a product
        // without supplier.
        QVERIFY(v.contiene("proveedor_id") && v.contiene("tipo_producto") && v.contiene("proveedor"));
    }

    // Whatever plan the search takes (the search index or the walk over the tables), it
    // gives the rows and the order of the plain LIKE: ASCII case-blind only, % and _ as
    // wildcards, quotes and the index's own query words as plain text.
    void busqueda_igual_que_like_data() {
        // The texts include ones of a single character, ones with nothing but wildcards, an empty
        // one, one with outer blanks and one that finds nothing. The text also serves as the row's
        // tag, which names it in a failure.
        QTest::addColumn<QString>("texto");
        for (const char* t :
             {"cho", "CHO", "choc%te", "cho_o", "crème", "CRÈME", "brûl", "ñandú", "Ñandú", "de nata", "50%",
              "50% off", "_x", "%", "%%%", "___", "\"dulce\"", "o'neil", "AND-NEAR*", "nombre:pan", "a", "ch", "é",
              "", "  Grande  ", "750-00", "zzz"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void busqueda_igual_que_like() {
        QFETCH(QString, texto);
        db->agregar_producto_con_variantes(prod(QStringLiteral("Chocolatería fina"), 50, QStringLiteral("Postres")),
                                            {var("", "Menta", "750-001"), var("Grande", "Chocolate", "750-002")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("brownie")), {var("Grande", "Chocolate"), var("", "Nuez")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("CHOCO loco"), 30, QString()), {var("Chico", "")});
        // Together with "CRÈME de leche" this shows the limit of ignoring case: "crème" finds just
        // this one and "CRÈME" just the other, since C and c are equal in LIKE but È and è are
        // not.
        db->agregar_producto_con_variantes(prod(QStringLiteral("Crème brûlée")), {var("Individual", "Vainilla")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("CRÈME de leche")), {var("", "")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("Ñandú de nata"), 40, QStringLiteral("Pan")),
                                            {var("Chico", "Nata")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("Pan \"dulce\" 50% off_x"), 15, QStringLiteral("Pan")),
                                            {var("Chico", "O'Neil", "AND-NEAR*")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("Agua")), {var("1 L", "", "XCHO-9")});
        const qint64 baja = db->agregar_producto_con_variantes(prod(QStringLiteral("Cholado")), {var("Grande", "")});
        vendida(db->listar_variantes_producto(baja)[0].entero("id"));
        db->eliminar_producto(baja);

        // Eight searches for each text: two choices of columns, active or everything, and no limit
        // or a limit of 2. The limited ones fail if the right rows are cut in the wrong order.
        for (const bool solo_nombre : {false, true})
            for (const bool solo_activos : {true, false})
                for (const std::optional<int> limite : {std::optional<int>(), std::optional<int>(2)}) {
                    const auto filas = db->buscar_variantes(
                        {.texto = texto,
                         .solo_activos = solo_activos,
                         .campo = solo_nombre ? QStringLiteral("nombre") : QStringLiteral("todo"),
                         .limite = limite});
                    // Names the combination for the failure message; a limit of 0 in it stands for
                    // none.
                    const QByteArray donde = QStringLiteral("nombre=%1 activos=%2 límite=%3")
                                                 .arg(solo_nombre)
                                                 .arg(solo_activos)
                                                 .arg(limite.value_or(0))
                                                 .toUtf8();
                    QVERIFY2(ids_de(filas) == ids_con_like(*db, texto, solo_nombre, solo_activos, limite),
                             donde.constData());
                }
    }

    // So many matches that the search walks the tables in name order instead of ordering them.
    void muchas_coincidencias_igual_que_like() {
        const qint64 producto = db->agregar_producto(prod(QStringLiteral("Galleta surtida")));
        // One transaction for the 3100 inserts, which would otherwise run on their own and take
        // far longer.
        Transaccion tx(*db->conn);
        for (int i = 0; i < 3100; ++i)
            db->conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, activo) "
                                               "VALUES (?, ?, 'Fresa', ?)"),
                                {producto, QStringLiteral("Caja %1").arg(3100 - i, 4, 10, QLatin1Char('0')), i % 7 != 0});
        tx.confirmar();
        // Inserted last but first by name, so its row must lead the result. The lower case flavour
        // also has to match in spite of its case.
        db->agregar_producto_con_variantes(prod(QStringLiteral("Alfajor")), {var("Chico", "fresa")});
        const auto filas = db->buscar_variantes({.texto = QStringLiteral("fresa"), .limite = 15});
        QCOMPARE(filas.size(), size_t(15));
        QVERIFY(ids_de(filas) == ids_con_like(*db, QStringLiteral("fresa"), false, true, 15));
    }

    // The texts in memory follow every write to the catalogue, by any operation or
    // connection: with the copy already read before the change, the search by the new
    // text gives what LIKE over the tables gives.
    void lista_sigue_al_catalogo_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("solo_activos");
        QTest::addColumn<int>("encontradas");
        QTest::newRow("alta de producto") << "temporada" << true << 1;
        QTest::newRow("nombre y categoría del producto") << "hojaldre" << true << 2;
        QTest::newRow("nombre anterior") << "concha" << true << 0;
        QTest::newRow("código, tamaño y sabor") << "990-1" << true << 1;
        QTest::newRow("variante nueva") << "cajeta" << true << 1;
        QTest::newRow("variante borrada") << "nata" << true << 0;
        QTest::newRow("producto borrado") << "concha" << false << 0;
        // The same delete is seen with and without inactive rows: both variants are still found
        // when they are asked for, and none in the next row.
        QTest::newRow("producto dado de baja") << "concha" << false << 2;
        QTest::newRow("baja vista por la venta") << "concha" << true << 0;
        QTest::newRow("datos de ejemplo cargados")
            << PRODUCTOS_EJEMPLO.front().nombre << true << int(PRODUCTOS_EJEMPLO.front().variantes.size());
        QTest::newRow("datos de ejemplo quitados") << PRODUCTOS_EJEMPLO.front().nombre << true << 0;
        QTest::newRow("historial borrado") << "concha" << true << 2;
        QTest::newRow("cambio desde otra conexión") << "mango" << true << 1;
        QTest::newRow("alta desde otra conexión") << "rosca" << true << 1;
        QTest::newRow("baja desde otra conexión") << "concha" << true << 0;
        QTest::newRow("SQL directo desde otra conexión") << "bolillo" << true << 2;
        QTest::newRow("deshecho en su transacción") << "concha" << true << 2;
    }
    void lista_sigue_al_catalogo() {
        QFETCH(QString, texto);
        QFETCH(bool, solo_activos);
        QFETCH(int, encontradas);
        const qint64 concha = db->agregar_producto_con_variantes(
            prod(QStringLiteral("Concha"), 12, QStringLiteral("Pan")),
            {var("Chico", "Vainilla", "750-1"), var("Grande", "Nata", "750-2")});
        const std::vector<Variante> variantes = db->listar_variantes_producto(concha);
        // Ordered by size, Chico comes before Grande, so position 0 is the Vainilla one and
        // position 1 the Nata one.
        const qint64 chica = variantes[0].entero("id"), grande = variantes[1].entero("id");
        auto buscar = [&](const QString& t) {
            return db->buscar_variantes({.texto = t, .solo_activos = solo_activos, .limite = 15});
        };
        // The copy is read now, before the change.
        QCOMPARE(ids_de(buscar(texto)), ids_con_like(*db, texto, false, solo_activos, 15));

        const QString caso = QString::fromUtf8(QTest::currentDataTag());
        if (caso == QStringLiteral("alta de producto")) {
            db->agregar_producto_con_variantes(prod(QStringLiteral("Rosca"), 300, QStringLiteral("Temporada")),
                                                {var("Grande", "", "750-9")});
        } else if (caso == QStringLiteral("nombre y categoría del producto") || caso == QStringLiteral("nombre anterior")) {
            // One edit serves two rows: the new category must find both variants, and the old name
            // must find none.
            db->editar_producto(concha, prod(QStringLiteral("Oreja"), 12, QStringLiteral("Hojaldre")));
        } else if (caso == QStringLiteral("código, tamaño y sabor")) {
            db->editar_variante(chica, var("Familiar", "Fresa", "990-1"));
            // The old flavour must be gone from the copy too, not just the new texts added.
            QVERIFY(buscar(QStringLiteral("vainilla")).empty());
        } else if (caso == QStringLiteral("variante nueva")) {
            db->agregar_variante(concha, var("Mediano", "Cajeta", "750-3"));
        } else if (caso == QStringLiteral("variante borrada")) {
            db->eliminar_variante(grande);
        } else if (caso == QStringLiteral("producto borrado")) {
            db->eliminar_producto(concha);
        } else if (caso == QStringLiteral("producto dado de baja") || caso == QStringLiteral("baja vista por la venta")) {
            // One variant with a sale is enough for the delete to keep the product and both its
            // variants as inactive.
            vendida(chica);
            db->eliminar_producto(concha);
        } else if (caso == QStringLiteral("datos de ejemplo cargados")) {
            db->cargar_bd_ejemplo();
        } else if (caso == QStringLiteral("datos de ejemplo quitados")) {
            db->cargar_bd_ejemplo();
            // Seen here first, so that finding nothing at the end is the effect of the removal and
            // not of a copy that never had the sample data.
            QVERIFY(!buscar(texto).empty());
            db->eliminar_bd_ejemplo();
        } else if (caso == QStringLiteral("historial borrado")) {
            vendida(chica);
            // Clearing the sales must leave the catalogue as it was: both variants of Concha are
            // still expected.
            db->borrar_historial(true);
        } else if (caso == QStringLiteral("cambio desde otra conexión")) {
            auto otra = base->abrir();
            // The change is committed by another connection, so db gets no call of its own that
            // could tell it; it has to notice at its next search.
            otra->editar_variante(grande, var("Grande", "Mango", "750-2"));
        } else if (caso == QStringLiteral("alta desde otra conexión")) {
            auto otra = base->abrir();
            otra->agregar_producto_con_variantes(prod(QStringLiteral("Rosca de reyes")), {var("Grande", "")});
        } else if (caso == QStringLiteral("baja desde otra conexión")) {
            auto otra = base->abrir();
            // The sale is written through db and committed, so the other connection sees the
            // history and switches the product off instead of deleting it.
            vendida(chica);
            otra->eliminar_producto(concha);
        } else if (caso == QStringLiteral("SQL directo desde otra conexión")) {
            auto otra = base->abrir();
            otra->conn->ejecutar(QStringLiteral("UPDATE productos SET nombre = 'Bolillo' WHERE id = ?"), {concha});
            // Without the commit the new name would stay private to that connection and be undone
            // when it closes.
            otra->conn->commit();
        } else if (caso == QStringLiteral("deshecho en su transacción")) {
            // Inside its own open transaction the search sees the uncommitted name; once
            // that is rolled back the copy must not keep it.
            db->conn->ejecutar(QStringLiteral("UPDATE productos SET nombre = 'Bolillo' WHERE id = ?"), {concha});
            QCOMPARE(int(buscar(QStringLiteral("bolillo")).size()), 2);
            QVERIFY(buscar(QStringLiteral("concha")).empty());
            // Plain writes stay in an open transaction until a commit or a rollback, so this takes
            // the name back to Concha, and the copy has to go back with it.
            db->conn->rollback();
            QVERIFY(buscar(QStringLiteral("bolillo")).empty());
        }

        const auto filas = buscar(texto);
        QCOMPARE(ids_de(filas), ids_con_like(*db, texto, false, solo_activos, 15));
        // The fixed number guards against an agreement by accident: if the change had not taken
        // place, search and LIKE would still agree with each other.
        QCOMPARE(int(filas.size()), encontradas);
    }

    // The product picker's rows are the search's rows without text, in its order; the
    // catalogue's version moves with what they show, from any connection, and not with
    // the stock.
    void variantes_para_elegir_y_version() {
        db->cargar_bd_ejemplo();
        const qint64 concha = db->agregar_producto_con_variantes(
            prod(QStringLiteral("Concha"), 12, QStringLiteral("Pan")), {var("Chico", "Vainilla", "750-1"), var("", "")});
        const qint64 chica = db->listar_variantes_producto(concha)[0].entero("id");
        // Sizes are compared first because the rows are then matched by position, which checks the
        // order as well as the values.
        auto iguales = [&] {
            const std::vector<Variante> todas = db->buscar_variantes({});
            const std::vector<Variante> elegir = db->variantes_para_elegir();
            QCOMPARE(elegir.size(), todas.size());
            for (size_t i = 0; i < todas.size(); ++i)
                for (const char* c : {"id", "nombre_producto", "tamano", "sabor", "controla_stock"})
                    QVERIFY2(elegir[i][c] == todas[i][c], c);
        };
        iguales();
        const qint64 v0 = db->version_catalogo();
        // Takes two pieces out of stock. Neither this nor the sale after it alters a name, size or
        // flavour, so the version must stay exactly at v0.
        db->registrar_movimiento_inventario(chica, QStringLiteral("SALIDA"), 2, QStringLiteral("merma"), {});
        vendida(chica);
        QCOMPARE(db->version_catalogo(), v0);
        db->editar_producto(concha, prod(QStringLiteral("Oreja"), 12, QStringLiteral("Hojaldre")));
        const qint64 v1 = db->version_catalogo();
        // Just a larger number is asked for, since one edit may move the version by more than one.
        QVERIFY(v1 > v0);
        iguales();
        {
            // The inner block closes the second connection before the version is read again
            // through db.
            auto otra = base->abrir();
            otra->agregar_producto_con_variantes(prod(QStringLiteral("Rosca")), {var("Grande", "")});
        }
        QVERIFY(db->version_catalogo() > v1);
        iguales();
    }

    // The copy follows edits in place: a run of random edits (new products, renames onto
    // names other products share, switched off and on again, moved and deleted variants,
    // new sizes, flavours and codes, stock, from this connection, from another and by plain
    // SQL), and after each one the copy is still the same object, every search gives
    // LIKE's rows in LIKE's order, and the whole copy is in the order of one read afresh;
    // with the copy in one block and in many small ones (a name group never cut).
    void copia_al_dia_por_partes_data() {
        // 100000 is far above the number of rows made here, so they fit in one block. With 1 or 7
        // the blocks are small and edits keep splitting and joining them.
        QTest::addColumn<int>("filas_por_bloque");
        QTest::newRow("un bloque") << 100000;
        QTest::newRow("bloques de 1") << 1;
        QTest::newRow("bloques de 7") << 7;
    }
    void copia_al_dia_por_partes() {
        QFETCH(int, filas_por_bloque);
        const size_t antes = ListaBusqueda::filas_por_bloque;
        ListaBusqueda::filas_por_bloque = size_t(filas_por_bloque);
        // The block size is static and so shared with the tests that follow. The guard puts it
        // back even when a failed check returns early.
        const auto restaurar = qScopeGuard([antes] { ListaBusqueda::filas_por_bloque = antes; });
        // The fixed seed repeats the same run of edits, so a failure can be reproduced with the
        // same standard library.
        std::mt19937 azar(77);
        // Gives a whole number from 0 to caras - 1, ready to use as an index; caras must be at
        // least 1.
        auto dado = [&](int caras) { return std::uniform_int_distribution<int>(0, caras - 1)(azar); };
        const QStringList palabras = {"Pan", "pan", "PAN", "Concha", "concha", "Crème", "creme", "Dona", "dona",
                                      "Ñandú", "Bolillo", "de", "Éclair", "a_b", "50%"};
        auto nombre = [&] {
            // One name in three is a single word, so several products end up with the same name,
            // or with names that differ just in case, and their variants must be sorted among each
            // other.
            return dado(3) == 0 ? palabras[dado(int(palabras.size()))]
                                : palabras[dado(int(palabras.size()))] + QLatin1Char(' ') + palabras[dado(int(palabras.size()))];
        };
        const QStringList tamanos = {"", "Chico", "chico", "Grande", "1 L"};
        auto variantes = [&] {
            std::vector<DatosVariante> vs;
            const int n = 1 + dado(3);
            for (int k = 0; k < n; ++k)
                vs.push_back(var(tamanos[dado(int(tamanos.size()))] + QString::number(k), dado(2) ? palabras[dado(6)] : QString(),
                                 dado(2) ? QStringLiteral("75%1").arg(dado(100000)) : QString(), dado(20), 5));
            return vs;
        };
        // Picks the id of a random row, inactive ones included, or nothing when the table is
        // empty, because dado cannot draw from zero choices.
        auto uno_de = [&](const QString& sql) -> std::optional<qint64> {
            const auto filas = db->conn->consultar(sql);
            if (filas.empty()) return std::nullopt;
            return filas[size_t(dado(int(filas.size())))].entero("id");
        };
        for (int i = 0; i < 40; ++i) {
            try {
                db->agregar_producto_con_variantes(prod(nombre(), 10, palabras[dado(5)]), variantes());
            } catch (const std::exception&) {
                // A repeated code: that product is simply not there.
            }
        }
        const QStringList textos = {"", "a", "pan", "ch", "o", "gr", "75", "zq", "de ", "%", "_n", "ñ", "crème", "1 l"};
        // Runs 56 searches after an edit, 14 texts with and without inactive rows and with two
        // limits. The limit of 100000 compares the full order, the limit of 15 the cut.
        auto comparar = [&](const char* edicion) {
            for (const QString& t : textos)
                for (const bool solo_activos : {true, false})
                    for (const int limite : {15, 100000}) {
                        const auto filas = db->buscar_variantes({.texto = t, .solo_activos = solo_activos, .limite = limite});
                        const QByteArray donde =
                            QStringLiteral("%1: «%2» activos=%3 límite=%4").arg(edicion, t).arg(solo_activos).arg(limite).toUtf8();
                        QVERIFY2(ids_de(filas) == ids_con_like(*db, t, false, solo_activos, limite), donde.constData());
                        // The stock is asked of the table again for each row found, so a stock
                        // kept from an earlier read would be noticed.
                        for (const Variante& v : filas)
                            QVERIFY2(v.entero("stock") == db->conn->escalar(QStringLiteral("SELECT stock FROM variantes "
                                                                                            "WHERE id = ?"),
                                                                             {v.entero("id")})
                                                              .entero(),
                                     donde.constData());
                    }
            // The patched copy, row by row, against one read from the tables now.
            const auto fresca = ListaBusqueda::leer(db->conn->nativa(), 0);
            for (const QString& t : textos) {
                // With inactive rows included and a limit above the number of rows nothing is left
                // out, so the order of the patched copy is compared down to its last match.
                const ListaBusqueda::Filtro todo{.solo_activos = false, .limite = 100000};
                QVERIFY2(db->lista_busqueda_->buscar(t, todo) == fresca->buscar(t, todo), edicion);
            }
        };
        QVERIFY(!db->buscar_variantes({.texto = QStringLiteral("a"), .limite = 15}).empty());  // the copy is read
        // Kept as a bare address to compare with later, never to read through; if the copy is
        // replaced, this pointer no longer leads to a valid object.
        const ListaBusqueda* copia = db->lista_busqueda_.get();
        // Stays open during the whole run, so its edits in case 7 alternate with those of db.
        auto otra = base->abrir();
        for (int paso = 0; paso < 80; ++paso) {
            // The 11 must agree with the number of names in NOMBRES and of cases in the switch; an
            // edit added to one needs the others.
            const int caso = dado(11);
            static const char* const NOMBRES[] = {"alta", "renombre", "variante apagada", "producto apagado",
                                                  "stock", "variante editada", "variante borrada", "renombre en otra conexión",
                                                  "encendido por SQL", "categoría por SQL", "variante movida por SQL"};
            const auto producto = uno_de(QStringLiteral("SELECT id FROM productos"));
            const auto variante = uno_de(QStringLiteral("SELECT id FROM variantes"));
            try {
                switch (caso) {
                    case 0: db->agregar_producto_con_variantes(prod(nombre(), 10, palabras[dado(5)]), variantes()); break;
                    case 1: if (producto) db->editar_producto(*producto, prod(nombre(), 10, palabras[dado(5)])); break;
                    case 2:
                        if (variante) {
                            // The sale first makes the delete switch the variant off. Case 6 has
                            // no such step, so there a variant never sold is really removed.
                            vendida(*variante);
                            db->eliminar_variante(*variante);
                        }
                        break;
                    case 3:
                        // Switches off the product alone and leaves its variants active, a state
                        // eliminar_producto does not produce. Id 0 stands for no product and
                        // updates no row.
                        db->conn->ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {producto.value_or(0)});
                        db->conn->commit();
                        break;
                    case 4:
                        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = ? WHERE id = ?"),
                                            {dado(50), variante.value_or(0)});
                        db->conn->commit();
                        break;
                    // Takes the first of a generated list, so size, flavour, code and stock change
                    // in one edit, which may be refused for a repeated code or pair.
                    case 5: if (variante) db->editar_variante(*variante, variantes().front()); break;
                    case 6: if (variante) db->eliminar_variante(*variante); break;
                    case 7: if (producto) otra->editar_producto(*producto, prod(nombre(), 12, palabras[dado(5)])); break;
                    case 8:
                        // Variant and product are drawn separately, so a variant may be switched
                        // on under a product that is still off and must then stay out of the
                        // active results.
                        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET activo = 1 WHERE id = ?"), {variante.value_or(0)});
                        db->conn->ejecutar(QStringLiteral("UPDATE productos SET activo = 1 WHERE id = ?"), {producto.value_or(0)});
                        db->conn->commit();
                        break;
                    case 9:
                        db->conn->ejecutar(QStringLiteral("UPDATE productos SET categoria = ? WHERE id = ?"),
                                            {palabras[dado(int(palabras.size()))], producto.value_or(0)});
                        db->conn->commit();
                        break;
                    case 10:
                        // The variant changes its product and with it the name it is sorted under,
                        // so it has to leave one name group of the copy and enter another.
                        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET producto_id = ? WHERE id = ?"),
                                            {producto.value_or(0), variante.value_or(0)});
                        db->conn->commit();
                        break;
                }
            } catch (const std::exception&) {
                // A refused edit (a repeated code or size/flavour) changes nothing.
                if (db->conn->en_transaccion()) db->conn->rollback();
            }
            // Compared also after a refused edit, when the copy must equal tables that did not
            // change.
            comparar(NOMBRES[caso]);
            QVERIFY2(db->lista_busqueda_.get() == copia, NOMBRES[caso]);  // brought up to date, not read again
        }
    }

    // When the notes cannot say what changed (a copy more than a thousand steps behind, a
    // step whose note is missing) the copy is read whole, and the search is still LIKE's.
    void copia_sin_notas_se_lee_entera_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("más de mil pasos") << "mil";
        QTest::newRow("un paso sin nota") << "sin nota";
    }
    void copia_sin_notas_se_lee_entera() {
        QFETCH(QString, caso);
        const qint64 concha = db->agregar_producto_con_variantes(prod(QStringLiteral("Concha")), {var("Chico", "")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("Dona")), {var("Grande", "Fresa")});
        // Both names contain an o. This search also makes the copy be read now, so the changes
        // below find one that is already out of date.
        QCOMPARE(db->buscar_variantes({.texto = QStringLiteral("o"), .limite = 15}).size(), size_t(2));
        const ListaBusqueda* copia = db->lista_busqueda_.get();
        auto otra = base->abrir();
        {
            Transaccion tx(*otra->conn);
            // 1001 steps are one more than the thousand the notes can cover. The other case needs
            // a single step, whose note is then deleted.
            const int pasos = caso == QLatin1String("mil") ? 1001 : 1;
            for (int i = 0; i < pasos; ++i)
                otra->conn->ejecutar(QStringLiteral("UPDATE productos SET nombre = ? WHERE id = ?"),
                                     {QStringLiteral("Oreja %1").arg(i), concha});
            // Empties the notes after the update, so the catalogue has moved on but nothing says
            // which product changed.
            if (caso == QLatin1String("sin nota"))
                otra->conn->ejecutar(QStringLiteral("DELETE FROM cambios_catalogo_productos"));
            tx.confirmar();
        }
        // The name left is the last one written, so "oreja" must find the variant and "concha"
        // nothing; an old copy would give it the other way round.
        for (const QString& t : {QStringLiteral("oreja"), QStringLiteral("concha"), QStringLiteral("o")})
            QCOMPARE(ids_de(db->buscar_variantes({.texto = t, .limite = 15})), ids_con_like(*db, t, false, true, 15));
        // A different object shows that the copy was replaced, where copia_al_dia_por_partes
        // requires the same one to be kept.
        QVERIFY(db->lista_busqueda_.get() != copia);
    }

    // A sale changes the stock the rows show, never which rows are found: the rows come
    // fresh from the tables.
    void busqueda_muestra_el_stock_del_momento() {
        const qint64 concha = db->agregar_producto_con_variantes(prod(QStringLiteral("Concha")), {var("Chico", "", "", 10)});
        const qint64 id = db->listar_variantes_producto(concha)[0].entero("id");
        // This first search reads the copy while the stock is 10, so the second one shows whether
        // the number came from there or from the table.
        QCOMPARE(db->buscar_variantes({.texto = QStringLiteral("concha"), .limite = 15}).at(0).entero("stock"), 10);
        auto otra = base->abrir();
        otra->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 3 WHERE id = ?"), {id});
        otra->conn->commit();
        QCOMPARE(db->buscar_variantes({.texto = QStringLiteral("concha"), .limite = 15}).at(0).entero("stock"), 3);
    }

    // A generated catalogue with what trips a search up: names that differ only in case
    // or accents, products of one name whose variants interleave, nulls and empty texts,
    // inactive rows, suppliers, wildcards in the data and in the texts. Every text, with
    // every filter and cut, gives LIKE's rows in LIKE's order.
    void busqueda_generada_igual_que_like_data() {
        QTest::addColumn<int>("filas_por_bloque");
        QTest::newRow("un bloque") << 100000;
        QTest::newRow("bloques de 3") << 3;
    }
    void busqueda_generada_igual_que_like() {
        QFETCH(int, filas_por_bloque);
        const size_t antes = ListaBusqueda::filas_por_bloque;
        ListaBusqueda::filas_por_bloque = size_t(filas_por_bloque);
        // Restores the shared block size on any way out of the test, as in
        // copia_al_dia_por_partes.
        const auto restaurar = qScopeGuard([antes] { ListaBusqueda::filas_por_bloque = antes; });
        std::mt19937 azar(1234);
        auto uno = [&](const QStringList& l) { return l[std::uniform_int_distribution<int>(0, int(l.size()) - 1)(azar)]; };
        auto dado = [&](int caras) { return std::uniform_int_distribution<int>(0, caras - 1)(azar); };
        const QStringList palabras = {"Pan", "pan", "PAN", "Pán", "Concha", "concha", "Ñandú", "ñandu", "Crème", "creme",
                                      "50%", "a_b", "de", "De", "Éclair", "eclair", "ß", "Ω", "x", "", " "};
        const QStringList tamanos = {"", "Chico", "chico", "Grande", "GRANDE", "1 L", "Ración_2"};
        const QStringList categorias = {"", "Pan", "Pasteles", "pasteles", "Bebidas", "Ñ"};
        db->conn->ejecutar(QStringLiteral("INSERT INTO proveedores (nombre) VALUES ('Uno')"));
        const qint64 prov1 = db->conn->ultimo_id();
        // Closes the transaction the plain insert opened before Transaccion starts one of its own.
        db->conn->commit();
        Transaccion tx(*db->conn);
        for (int i = 0; i < 120; ++i) {
            QString nombre = uno(palabras) + QLatin1Char(' ') + uno(palabras);
            if (dado(4) == 0) nombre = uno(palabras);  // short names, many of them equal
            // Plain SQL instead of the operations, so names that are empty or just blanks, which
            // agregar_producto_con_variantes would refuse, are in the tables too.
            db->conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, categoria, activo, proveedor_id) "
                                               "VALUES (?, ?, ?, ?)"),
                                {nombre, dado(5) == 0 ? Valor() : Valor(uno(categorias)), dado(6) != 0 ? 1 : 0,
                                 dado(3) == 0 ? Valor(prov1) : Valor()});
            const qint64 producto = db->conn->ultimo_id();
            const int n = 1 + dado(4);
            for (int k = 0; k < n; ++k)
                db->conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, codigo, activo) "
                                                   "VALUES (?, ?, ?, ?, ?)"),
                                    {producto, dado(3) == 0 ? Valor() : Valor(uno(tamanos) + QString::number(k)),
                                     dado(3) == 0 ? Valor() : Valor(uno(palabras)),
                                     dado(2) == 0 ? Valor() : Valor(QStringLiteral("75%1%2").arg(i).arg(k)),
                                     dado(8) != 0 ? 1 : 0});
        }
        tx.confirmar();
        QStringList textos = {"", "a", "e", "é", "É", "pan", "PÁN", "an c", "n", "%", "_", "%%", "__", "%_%", "a_b",
                              "a\\_b", "50%", "5_%", "7", "75", "750", "ch", "x x", "ß", "Ω", "ω", "de pan", "1 l",
                              "ración", "zq", "nandu", "ñandú", "ÑANDÚ", "crÈme", "eclair"};
        for (int i = 0; i < 40; ++i) {
            QString t = uno(palabras);
            // Cuts a piece of one to three characters out of a word, so short texts from the
            // middle of names are searched as well, not just their beginnings.
            if (t.size() > 2) t = t.mid(dado(int(t.size()) - 1), 1 + dado(3));
            textos << t;
        }
        // Each text goes through 32 searches: two choices of columns, active or everything, with
        // or without supplier, and four limits. There are at most 480 variants, so the limit of
        // 1000 cuts nothing and shows the full order.
        for (const QString& t : std::as_const(textos))
            for (const bool solo_nombre : {false, true})
                for (const bool solo_activos : {true, false})
                    for (const std::optional<qint64> proveedor : {std::optional<qint64>(), std::optional<qint64>(prov1)})
                        for (const int limite : {1, 7, 15, 1000}) {
                            const auto filas = db->buscar_variantes(
                                {.texto = t,
                                 .solo_activos = solo_activos,
                                 .proveedor_id = proveedor,
                                 .campo = solo_nombre ? QStringLiteral("nombre") : QStringLiteral("todo"),
                                 .limite = limite});
                            const QByteArray donde = QStringLiteral("«%1» nombre=%2 activos=%3 proveedor=%4 límite=%5")
                                                         .arg(t)
                                                         .arg(solo_nombre)
                                                         .arg(solo_activos)
                                                         .arg(proveedor.has_value())
                                                         .arg(limite)
                                                         .toUtf8();
                            QVERIFY2(ids_de(filas) ==
                                         ids_con_like(*db, t, solo_nombre, solo_activos, limite, proveedor),
                                     donde.constData());
                        }
    }

    // The inventory's own read is the search without text, column for column and value for
    // value, storage class included: active sizes/flavours of active products only, none of
    // a product without sizes/flavours, no service.
    void variantes_del_inventario_son_las_de_la_busqueda() {
        std::mt19937 azar(4321);
        auto uno = [&](const QStringList& l) { return l[std::uniform_int_distribution<int>(0, int(l.size()) - 1)(azar)]; };
        auto dado = [&](int caras) { return std::uniform_int_distribution<int>(0, caras - 1)(azar); };
        const QStringList palabras = {"Pan", "pan", "PAN", "Pán", "Éclair", "éclair", "eclair", "Ñandú", "ñandu",
                                      "🎂", "Ａ", "ａ", "Ω", "ω", "ß", "50%", "a_b", ""};
        Transaccion tx(*db->conn);
        for (int i = 0; i < 120; ++i) {
            const QString nombre = dado(3) == 0 ? uno(palabras) : uno(palabras) + QLatin1Char(' ') + uno(palabras);
            // Prices are reals such as 10.5 and costs whole numbers, so the comparison at the end
            // also sees a value that comes back with another storage class.
            db->conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, categoria, tipo_producto, precio_venta, "
                                               "precio_costo, activo) VALUES (?, ?, ?, ?, ?, ?)"),
                                {nombre, dado(4) == 0 ? Valor() : Valor(uno(palabras)),
                                 dado(2) == 0 ? Valor() : Valor(uno({"Clásico", "Especial"})), 10.5 * dado(20),
                                 Valor(qint64(dado(90))), dado(6) != 0 ? 1 : 0});
            const qint64 producto = db->conn->ultimo_id();
            // n can be 0, which leaves a product without variants; it must appear in neither of
            // the two results.
            for (int k = 0, n = dado(4); k < n; ++k) {
                // Sizes null, empty (stored before empty meant null) or texts whose UTF-8 and UTF-16 orders differ ("🎂", "Ａ").
                const int forma = dado(4);
                // At most the first variant of a product gets an empty size, so no two empty ones
                // meet in it; with k above 0 that case falls through to a word with k at its end.
                const Valor tamano = forma == 0                ? Valor()
                                     : forma == 1 && k == 0 ? Valor(QStringLiteral(""))
                                                            : Valor(uno(palabras) + QString::number(k));
                // Plain SQL lets in what the operations refuse, such as a stock below zero:
                // dado(12) - 2 runs from -2 to 9. Own prices are sometimes null, so both the own
                // price and the fallback to the product are compared.
                db->conn->ejecutar(
                    QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, codigo, stock, stock_minimo, "
                                   "controla_stock, alerta_stock, precio_venta, precio_costo, activo) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {producto, tamano, dado(3) == 0 ? Valor() : Valor(uno(palabras)),
                     dado(2) == 0 ? Valor() : Valor(QStringLiteral("75%1%2").arg(i).arg(k)), dado(12) - 2, dado(6),
                     dado(4) != 0 ? 1 : 0, dado(3) != 0 ? 1 : 0, dado(2) == 0 ? Valor() : Valor(99.5 + k),
                     dado(2) == 0 ? Valor() : Valor(qint64(40 + k)), dado(7) != 0 ? 1 : 0});
            }
        }
        tx.confirmar();
        db->agregar_producto(prod(QStringLiteral("Pan sin tamaños")));
        // A service and the product without sizes added above it must be absent from the result;
        // the equal sizes below would fail if one reading had them and the other not.
        db->agregar_servicio(QStringLiteral("Pan decorado"), 50);

        const std::vector<Variante> busqueda = db->buscar_variantes({});
        const std::vector<Variante> ligeras = db->variantes_del_inventario();
        // Makes sure there is enough to compare; two nearly empty results would agree and prove
        // little.
        QVERIFY(busqueda.size() > 100);
        QCOMPARE(ligeras.size(), busqueda.size());
        const QStringList columnas = {"id",        "producto_id",  "codigo",         "nombre_producto",
                                      "tamano",    "sabor",        "categoria",      "tipo_producto",
                                      "precio_costo_efectivo",     "precio_venta_efectivo", "stock",
                                      "stock_minimo", "controla_stock", "alerta_stock"};
        // Compares the names in their order too, so a column added to the inventory's read,
        // dropped or moved has to be changed here as well.
        QCOMPARE(ligeras.front().keys(), columnas);
        std::map<qint64, const Variante*> por_id;
        // Rows are matched by id because the order of this read is not what is tested. The
        // pointers go into ligeras, which is not changed while they are in use.
        for (const Variante& v : ligeras) por_id[v.entero("id")] = &v;
        // An id given twice would make the map smaller than the list. With equal sizes and each id
        // of the search found, both results hold the same variants.
        QCOMPARE(por_id.size(), ligeras.size());
        for (const Variante& b : busqueda) {
            const auto it = por_id.find(b.entero("id"));
            QVERIFY2(it != por_id.end(), qPrintable(QStringLiteral("falta la variante %1").arg(b.entero("id"))));
            for (const QString& c : columnas)
                QVERIFY2((*it->second)[c] == b[c], qPrintable(QStringLiteral("variante %1, %2: «%3» en lugar de «%4»")
                                                                   .arg(b.entero("id"))
                                                                   .arg(c, (*it->second)[c].texto(), b[c].texto())));
        }
    }

    // Texts with the separators the copy is built with, stored or searched, still give
    // LIKE's rows: the tables answer them.
    void separadores_en_los_textos() {
        // The literal is split after \x1F because a hexadecimal escape takes in as many hex digits
        // as follow, and the d of dulce is one.
        db->agregar_producto_con_variantes(prod(QStringLiteral("Pan\x1F" "dulce")), {var("Chico", "Nata\x1E")});
        db->agregar_producto_con_variantes(prod(QStringLiteral("Pandulce")), {var("Grande", "")});
        // "nd" must find just Pandulce: in the other name the separator stands between the n and
        // the d. A copy that dropped the separator from the stored name would find both.
        for (const QString& t : {QStringLiteral("n\x1F" "d"), QStringLiteral("nd"), QStringLiteral("a\x1E"),
                                 QStringLiteral("pan"), QStringLiteral("chico")})
            QCOMPARE(ids_de(db->buscar_variantes({.texto = t, .limite = 15})), ids_con_like(*db, t, false, true, 15));
    }

    void por_codigo() {
        DatosVariante propia = var("Grande", "", "750-1");
        // The own price of 80 must win over the 60 of the product, while the cost, not set here,
        // falls back to the product's 30.
        propia.precio_venta = 80;
        const qint64 id = db->agregar_producto_con_variantes(prod(QStringLiteral("Pay"), 60), {propia, var("", "", "750-2")});
        const Variante v = *db->variante_por_codigo(QStringLiteral("750-1"));
        QCOMPARE(v.real("precio_venta_efectivo"), 80.0);
        QCOMPARE(v.real("precio_costo_efectivo"), 30.0);
        QCOMPARE(v.texto("nombre_producto"), QStringLiteral("Pay"));
        // A barcode has to match whole; the beginning of one finds nothing, unlike in the search.
        QVERIFY(!db->variante_por_codigo(QStringLiteral("750")));
        const qint64 otra = db->variante_por_codigo(QStringLiteral("750-2"))->entero("id");
        vendida(otra);
        db->eliminar_variante(otra);
        // The lookup by code passes over inactive variants, as a sale needs.
        // variante_por_codigo_cualquiera still finds it, and that is how a code can be reported as
        // taken by a product no longer on sale.
        QVERIFY(!db->variante_por_codigo(QStringLiteral("750-2")));
        QCOMPARE(db->variante_por_codigo_cualquiera(QStringLiteral("750-2"))->entero("id"), otra);
        QVERIFY(db->obtener_variante(otra));
        QCOMPARE(db->obtener_variante(otra)->entero("producto_id"), id);
    }

    // A variant is low when its stock is at or below its minimum, it controls stock, its alert is
    // on and both it and its product are active. The list and the count must agree on this.
    void stock_bajo() {
        DatosVariante sin_alerta = var("", "Omitir", {}, 0, 0);
        sin_alerta.alerta_stock = false;
        DatosVariante sin_stock = var("", "Sin", {}, 0, 0);
        sin_stock.controla_stock = false;
        // Justo is low with 5 of 5 and Cero with 0 of 2; Sobra has 6 of 5 and is not. The other
        // two have 0 of 0 and would count if the switches were ignored.
        db->agregar_producto_con_variantes(prod(QStringLiteral("Bolillo")),
                                            {sin_alerta, sin_stock, var("", "Justo", {}, 5, 5),
                                             var("", "Sobra", {}, 6, 5), var("", "Cero", {}, 0, 2)});
        QStringList t;
        for (const Variante& v : db->productos_stock_bajo()) {
            QCOMPARE(v.texto("nombre_producto"), QStringLiteral("Bolillo"));
            t << v.texto("sabor");
        }
        QCOMPARE(t, (QStringList{"Cero", "Justo"}));
        QCOMPARE(db->contar_stock_bajo(), 2);
        // The count follows a sale's stock, a dropped product and a product given back.
        const qint64 sobra = db->buscar_variantes({.texto = QStringLiteral("Sobra")}).at(0).entero("id");
        // From 6 down to 1 against a minimum of 5, Sobra becomes the third low one, without an
        // operation of db being called.
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 1 WHERE id = ?"), {sobra});
        db->conn->commit();
        QCOMPARE(db->contar_stock_bajo(), 3);
        QCOMPARE(qint64(db->productos_stock_bajo().size()), 3);
        // Switches off the product and leaves its variants active, so the count has to look at the
        // product's flag as well.
        db->conn->ejecutar(QStringLiteral("UPDATE productos SET activo = 0"));
        db->conn->commit();
        QCOMPARE(db->contar_stock_bajo(), 0);
        QVERIFY(db->productos_stock_bajo().empty());
    }

    void categoria_propia_rechazada_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("mensaje");
        // Names are compared without regard to case, accents or outer blanks, and the message
        // shows the spelling already stored, not the one typed.
        QTest::newRow("minúsculas") << "gelatinas" << "La categoría «Gelatinas» ya existe.";
        QTest::newRow("acento") << " Gelátinas " << "La categoría «Gelatinas» ya existe.";
        // This clashes with a category of OPCIONES_CATEGORIA and not with one the shop added, so
        // the fixed list has to be compared too.
        QTest::newRow("de fábrica") << "Panaderia" << "La categoría «Panadería» ya existe.";
        QTest::newRow("vacía") << "   " << "Escribe el nombre de la categoría.";
        // One character over the limit of 30; the test categorias accepts exactly 30.
        QTest::newRow("31 caracteres") << QString(31, QLatin1Char('x'))
                                       << "El nombre de la categoría es demasiado largo (máximo 30 caracteres).";
    }
    void categoria_propia_rechazada() {
        QFETCH(QString, nombre);
        QFETCH(QString, mensaje);
        // The existing category the first two rows collide with. At the end it must still be the
        // only one stored.
        db->agregar_categoria_propia(QStringLiteral("Gelatinas"), OPCIONES_CATEGORIA);
        try {
            db->agregar_categoria_propia(nombre, OPCIONES_CATEGORIA);
            QFAIL("se esperaba un rechazo");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), mensaje);
        }
        QCOMPARE(db->listar_categorias_propias(), QStringList{QStringLiteral("Gelatinas")});
    }

    void categorias() {
        QCOMPARE(db->agregar_categoria_propia(QStringLiteral(" Gelatinas "), OPCIONES_CATEGORIA),
                 QStringLiteral("Gelatinas"));
        // Thirty ñ take 60 bytes in UTF-8 and are still accepted, so the limit counts characters
        // and not bytes.
        QCOMPARE(db->agregar_categoria_propia(QString(30, QChar(0x00F1))), QString(30, QChar(0x00F1)));
        // Stored with characters as they are.
        QVERIFY(db->get_config(Database::CLAVE_CONFIG_CATEGORIAS).contains(QChar(0x00F1)));
        db->agregar_producto(prod(QStringLiteral("Gelatina de leche"), 20, QStringLiteral("gelatinas")));
        db->agregar_producto(prod(QStringLiteral("Café"), 20, QStringLiteral("Bebidas")));
        // A category of blanks must add no entry to the available ones.
        db->agregar_producto(prod(QStringLiteral("Flan"), 20, QStringLiteral("  ")));
        const QStringList todas = categorias_disponibles(*db);
        QCOMPARE(todas.mid(0, 7), OPCIONES_CATEGORIA);
        // After the seven fixed categories come the shop's own in the order they were added, then
        // those found just in products. The lower case "gelatinas" stays as an entry of its own,
        // because the product holds that spelling.
        QCOMPARE(todas.mid(7), (QStringList{QStringLiteral("Gelatinas"), QString(30, QChar(0x00F1)),
                                            QStringLiteral("gelatinas")}));
        // Both "Gelatinas" and "gelatinas" would match without regard to case; the first in the
        // list is the one given back.
        QCOMPARE(categoria_equivalente(QStringLiteral(" GELATINAS "), todas), QStringLiteral("Gelatinas"));
        QCOMPARE(categoria_equivalente(QStringLiteral("panaderia"), todas), QStringLiteral("Panadería"));
        // A blank text and an unknown name both give an empty optional, so the caller must check
        // before using the result.
        QVERIFY(!categoria_equivalente(QStringLiteral("  "), todas));
        QVERIFY(!categoria_equivalente(QStringLiteral("Helados"), todas));

        // A setting that cannot be read as JSON gives an empty list instead of an error, so the
        // categories of the shop are lost but the screen still opens.
        db->set_config(Database::CLAVE_CONFIG_CATEGORIAS, QStringLiteral("{roto"));
        QVERIFY(db->listar_categorias_propias().isEmpty());
        // The number and the blank text in the array are skipped and the valid name next to them
        // is kept.
        db->set_config(Database::CLAVE_CONFIG_CATEGORIAS, QStringLiteral("[\"Helados\", 3, \"  \"]"));
        QCOMPARE(db->listar_categorias_propias(), QStringList{QStringLiteral("Helados")});
    }

    void sin_acentos() {
        QCOMPARE(Database::_sin_acentos(QStringLiteral("Panadería")), QStringLiteral("Panaderia"));
        // The Ñ loses its tilde here like any accent. The product search does not do this: there ñ
        // and n stay different letters.
        QCOMPARE(Database::_sin_acentos(QStringLiteral("Ñ")), QStringLiteral("N"));
        QCOMPARE(Database::_sin_acentos(QString()), QString());
        QCOMPARE(Database::_formatear_variante_desc(QStringLiteral("Chico"), QStringLiteral("Fresa")),
                 QStringLiteral("Chico / Fresa"));
        // Null and blank both count as missing. With neither size nor flavour the result is an
        // empty optional and not an empty text.
        QVERIFY(!Database::_formatear_variante_desc(QString(), QStringLiteral(" ")));
        // The mark for a new supplier must not equal a supplier id of 0 or an empty value, which
        // could otherwise be taken for it.
        QVERIFY(NUEVO_PROVEEDOR != QVariant(qint64(0)) && NUEVO_PROVEEDOR != QVariant());
        // Two marks made separately must compare equal, so code can recognise the mark by its
        // value.
        QCOMPARE(NUEVO_PROVEEDOR, QVariant::fromValue(MarcaNuevoProveedor{}));
    }
};

// Makes a main with a core application and no GUI, so the tests run without a display. The class
// with Q_OBJECT lives in this source and not in a header, which is why the moc output is included
// at the end.
QTEST_GUILESS_MAIN(PruebaCatalogo)
#include "test_database_catalogo.moc"
