/*
 * Exercises the database's maintenance operations against real SQLite files: loading and removing
 * the sample data, wiping the sales history, compacting, and taking backup copies. The tests set
 * up rows with raw SQL through `db->conn`, call one operation of `db`, then check both its
 * returned summary and the rows or files it leaves. Their exact counts depend on starting from a
 * database without rows from another test. The backup tests add a second connection to the same
 * file, to write or to hold a lock while the copy runs.
 */
#include "apoyo.h"
#include "almacen/datos_ejemplo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <sqlite3.h>
#include <thread>

namespace {

// Opens a copy read-only and tells whether it is a whole, consistent database; its sales count in `ventas`.
bool copia_sana(const QString& ruta, qint64* ventas) {
    // Each step runs only if `sana` is still true, so the first failure skips the rest and falls
    // through to the clean-up. SQLite accepts a null statement in `sqlite3_finalize` and a null
    // handle in `sqlite3_close`, which is why the clean-up needs no conditions.
    sqlite3* db = nullptr;
    // Read-only mode also means that a missing file fails to open instead of being created as an
    // empty database, which would hide a copy that was never written.
    bool sana = sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    sana = sana && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
           sqlite3_step(st) == SQLITE_ROW &&
           std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") == 0;
    sqlite3_finalize(st);
    // Cleared because the next prepare is skipped when `sana` is already false; the second
    // finalize would otherwise receive the statement just released.
    st = nullptr;
    sana = sana && sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ventas", -1, &st, nullptr) == SQLITE_OK &&
           sqlite3_step(st) == SQLITE_ROW;
    // Written only on success. On failure the caller keeps its own starting value, -1 in the tests
    // below.
    if (sana) *ventas = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    // Closed even after a failed open, since SQLite can hand back a handle then too, and after
    // both finalizes, since a connection with live statements refuses to close.
    sqlite3_close(db);
    return sana;
}

// Sets the file's modification time to `segundos` before now, creating a one-byte file first if
// there is none. With 3600 the file looks an hour old.
void envejecer(const QString& ruta, qint64 segundos) {
    QFile f(ruta);
    if (!f.exists()) {
        f.open(QIODevice::WriteOnly);
        f.write("x");
        // Closed before the date is changed, so that flushing the written byte cannot bring the
        // modification time back to the present.
        f.close();
    }
    // `setFileTime` works only on an open file. `ReadWrite` keeps the existing contents.
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(-segundos), QFileDevice::FileModificationTime);
}

}  // namespace

// The helpers read or insert rows directly, so a test can build a past state without passing
// through the operations that would normally produce it. `db` is the connection under test and
// `base` gives the paths, and further connections, in the same temporary folder.
class TestDatabaseMantenimiento : public PruebaConBase {
    Q_OBJECT

    qint64 contar(const QString& sql, const Parametros& p = {}) { return db->conn->escalar(sql, p).entero(); }
    // The table name is pasted into the SQL because SQLite cannot bind identifiers as parameters;
    // pass only fixed names.
    qint64 filas(const QString& tabla) { return contar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)); }
    qint64 variante(const QString& codigo) {
        return contar(QStringLiteral("SELECT id FROM variantes WHERE codigo = ?"), {codigo});
    }
    qint64 producto(const QString& nombre) {
        return contar(QStringLiteral("SELECT id FROM productos WHERE nombre = ?"), {nombre});
    }
    qint64 stock(const QString& codigo) {
        return contar(QStringLiteral("SELECT stock FROM variantes WHERE codigo = ?"), {codigo});
    }
    // Inserts a sale with one line and returns its id. It leaves the variant's stock alone: after
    // selling 6 of PAN-BOL this way its stock still reads 80. Tests that need a lowered stock must
    // set it themselves. The header amounts are fixed and unrelated to `cantidad`.
    qint64 venta_con(const QString& codigo, int cantidad) {
        db->conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago) VALUES "
                                          "('2026-03-02 10:00:00', 10, 5, 'Efectivo')"));
        // Read before the detail insert, which would replace the last id with its own.
        const qint64 venta = db->conn->ultimo_id();
        db->conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, cantidad, "
                                          "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, 'x', ?, 1, 1, ?)"),
                           {venta, variante(codigo), cantidad, cantidad});
        return venta;
    }
    // Inserts a return with one line against `venta`. Nothing here checks that the variant was in
    // that sale or that the quantity fits, which lets a test return more than was sold. Stock is
    // not touched either.
    void devolucion_de(qint64 venta, const QString& codigo, int cantidad) {
        db->conn->ejecutar(QStringLiteral("INSERT INTO devoluciones (venta_id, fecha, motivo, monto_total) VALUES "
                                          "(?, '2026-03-02 11:00:00', 'mal estado', ?)"),
                           {venta, cantidad});
        // `ultimo_id()` is evaluated while the parameters are being built, before this insert
        // runs, so it still refers to the header row inserted just above.
        db->conn->ejecutar(QStringLiteral("INSERT INTO devolucion_detalle (devolucion_id, variante_id, nombre_producto, "
                                          "cantidad, precio_unitario, subtotal) VALUES (?, ?, 'x', ?, 1, ?)"),
                           {db->conn->ultimo_id(), variante(codigo), cantidad, cantidad});
    }

private slots:
    void carga_del_ejemplo() {
        db->cargar_bd_ejemplo();
        QCOMPARE(filas(QStringLiteral("productos")), 21);
        QCOMPARE(filas(QStringLiteral("variantes")), 36);
        QCOMPARE(filas(QStringLiteral("proveedores")), 6);
        QCOMPARE(filas(QStringLiteral("clientes")), 5);
        QCOMPARE(filas(QStringLiteral("servicios")), 3);
        // Both flags matter to the removal test below: a row whose `es_ejemplo` is set to 0 is
        // treated as the shop's own, and `activo` tells a live row from one kept only as history.
        for (const char* tabla : {"productos", "variantes", "proveedores", "clientes", "servicios"})
            QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE es_ejemplo <> 1 OR activo <> 1")
                                .arg(QLatin1String(tabla))),
                     0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM variantes WHERE producto_id = ?"),
                        {producto(QStringLiteral("Pastel de Chocolate"))}),
                 5);
        // Every product is linked to the sample supplier it names, never by the free-text field.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM productos p JOIN proveedores s ON s.id = p.proveedor_id "
                                       "WHERE p.proveedor = ''")),
                 21);
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT s.nombre FROM productos p JOIN proveedores s ON "
                                                  "s.id = p.proveedor_id WHERE p.nombre = 'Bolillo'"))
                     .texto(),
                 QStringLiteral("Molinos La Espiga"));
        // No sample variant carries a price of its own, and all of them track stock and raise
        // alerts. The query counts the exceptions, so 0 is the passing result.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM variantes WHERE precio_venta IS NOT NULL OR "
                                       "precio_costo IS NOT NULL OR controla_stock <> 1 OR alerta_stock <> 1")),
                 0);
        auto bolillo = db->conn->consultar_uno(QStringLiteral("SELECT * FROM variantes WHERE codigo = 'PAN-BOL'"));
        // A product without sizes or flavours must hold NULL in these columns, not an empty text.
        QVERIFY(bolillo->es_nulo("tamano") && bolillo->es_nulo("sabor"));
        QCOMPARE(bolillo->entero("stock"), 80);
        QCOMPARE(bolillo->entero("stock_minimo"), 30);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM clientes WHERE descuento IN (5, 10)")), 2);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM clientes WHERE tiene_tarjeta = 0 AND numero_tarjeta IS NULL "
                                       "AND length(telefono) = 10")),
                 5);
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT notas FROM proveedores ORDER BY id LIMIT 1")).texto(),
                 QStringLiteral("Entrega los lunes y jueves"));
    }

    void carga_es_todo_o_nada() {
        // A barcode already taken by the shop stops the load halfway through the products.
        db->conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('Velas propias')"));
        db->conn->ejecutar(
            QStringLiteral("INSERT INTO variantes (producto_id, codigo) VALUES (?, 'OTR-VEL')"), {db->conn->ultimo_id()});
        // Committed first, so that undoing the failed load cannot take the shop's own two rows
        // with it.
        db->conn->commit();
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos, db->cargar_bd_ejemplo());
        // The one product and one variant are those inserted above. Zero suppliers and customers
        // shows that nothing the load had inserted before or after the clash survives.
        QCOMPARE(filas(QStringLiteral("productos")), 1);
        QCOMPARE(filas(QStringLiteral("variantes")), 1);
        QCOMPARE(filas(QStringLiteral("proveedores")), 0);
        QCOMPARE(filas(QStringLiteral("clientes")), 0);
    }

    // Covers the ways in which the shop can make sample data its own, and what removal does in
    // each: a sold product is switched off, an edited or extended one stays active, and one
    // without history is deleted.
    void quitar_el_ejemplo_respeta_lo_de_la_tienda() {
        db->cargar_bd_ejemplo();
        db->conn->ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES ('Cliente propio', '')"));
        db->conn->commit();
        // Sold: stays as history, switched off.
        venta_con(QStringLiteral("PAN-BOL"), 2);
        // Edited: the product itself.
        db->conn->ejecutar(QStringLiteral("UPDATE productos SET nombre = 'Dona de la casa', es_ejemplo = 0 WHERE id = ?"),
                           {producto(QStringLiteral("Dona glaseada"))});
        // Edited: one size/flavour of a sample product.
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 3, es_ejemplo = 0 WHERE codigo = 'RVE-CH-SEN'"));
        // Extended: the shop added a size/flavour to a sample product.
        db->conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, codigo) VALUES (?, 'Familiar', 'MIO-1')"),
                           {producto(QStringLiteral("Pastel de Vainilla"))});
        // A sample product on a shopping list and without history goes, and the list line loses it.
        db->conn->ejecutar(QStringLiteral("INSERT INTO listas_compra (nombre, fecha) VALUES ('Lunes', '2026-03-01')"));
        db->conn->ejecutar(QStringLiteral("INSERT INTO lista_compra_detalle (lista_id, variante_id, nombre_producto, cantidad) "
                                          "VALUES (?, ?, 'Velas', 3)"),
                           {db->conn->ultimo_id(), variante(QStringLiteral("OTR-VEL"))});
        // An edited sample customer is the shop's own.
        db->conn->ejecutar(QStringLiteral("UPDATE clientes SET es_ejemplo = 0 WHERE id = (SELECT MIN(id) FROM clientes)"));
        db->conn->commit();

        const auto r = db->eliminar_bd_ejemplo(QStringLiteral("jefa"));
        // 18 of 21: the renamed doughnut, the Red Velvet with an edited variant and the Vainilla
        // with an added one are left out. Bolillo is counted although its row remains, switched
        // off.
        QCOMPARE(r.productos, 18);
        QCOMPARE(r.clientes, 4);
        QCOMPARE(r.servicios, 3);
        QCOMPARE(r.proveedores, 6);

        QStringList quedan;
        // Builds "name:active" strings. The order is by character code, where capitals come before
        // lower case, so "Pastel Red Velvet" precedes "Pastel de Vainilla".
        for (const Fila& f : db->conn->consultar(
                 QStringLiteral("SELECT nombre, activo FROM productos ORDER BY nombre")))
            quedan << f.texto("nombre") + QLatin1Char(':') + f.texto("activo");
        QCOMPARE(quedan, (QStringList{"Bolillo:0", "Dona de la casa:1", "Pastel Red Velvet:1", "Pastel de Vainilla:1"}));
        QCOMPARE(contar(QStringLiteral("SELECT activo FROM variantes WHERE codigo = 'PAN-BOL'")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM variantes WHERE producto_id = ? AND activo = 1"),
                        {producto(QStringLiteral("Pastel de Vainilla"))}),
                 4);
        // The shopping-list line outlives its variant: only the reference becomes NULL.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM lista_compra_detalle WHERE variante_id IS NULL")), 1);
        // The two left are the customer the shop added and the sample customer it edited.
        QCOMPARE(db->listar_clientes().size(), size_t(2));
        QVERIFY(db->listar_servicios().empty());
        QVERIFY(db->listar_proveedores().empty());
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE accion = 'ELIMINAR_PRODUCTO' AND "
                                       "empleado_usuario = 'jefa'")),
                 18);
        // Doubled quotes are SQL's escape, so the stored text is Eliminó 'Bolillo'. A product that
        // was only switched off is audited like a deleted one.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE detalle = 'Eliminó ''Bolillo'''")), 1);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE accion = 'ELIMINAR_CLIENTE'")), 4);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE accion = 'ELIMINAR_PROVEEDOR'")), 6);

        // Nothing is left to remove the second time.
        const auto otra = db->eliminar_bd_ejemplo(QStringLiteral("jefa"));
        // Bolillo's switched-off row is still in the table, yet it must not be counted again.
        QCOMPARE(otra.productos + otra.clientes + otra.servicios + otra.proveedores, 0);
    }

    // The result follows the order of `TABLAS_HISTORIAL` and includes empty tables, so callers can
    // pair both by index.
    void contar_historial_en_base_nueva() {
        const auto conteo = db->contar_historial();
        QCOMPARE(conteo.size(), size_t(11));
        for (size_t i = 0; i < conteo.size(); ++i) {
            QCOMPARE(conteo[i].first, Database::TABLAS_HISTORIAL[qsizetype(i)]);
            QCOMPARE(conteo[i].second, 0);
        }
    }

    // Wiping the history puts back what each tracked variant sold, less what was returned, and
    // never below 0. The set-up gives one variant to each case: net sales, untracked stock,
    // returns equal to sales, and returns above sales.
    void borrar_historial_devuelve_el_stock() {
        db->cargar_bd_ejemplo();
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 4 WHERE codigo = 'PAN-BOL'"));
        // Sells 5 later on, but with `controla_stock` at 0 those must not be added to its stock.
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET controla_stock = 0, alerta_stock = 0, stock = 0, "
                                          "stock_minimo = 0 WHERE codigo = 'BEB-CAF-AME'"));
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 2 WHERE codigo = 'POS-CUP'"));
        db->conn->commit();
        const qint64 v1 = venta_con(QStringLiteral("PAN-BOL"), 6);
        venta_con(QStringLiteral("PAN-BOL"), 4);
        devolucion_de(v1, QStringLiteral("PAN-BOL"), 3);
        const qint64 v3 = venta_con(QStringLiteral("BEB-CAF-AME"), 5);
        const qint64 v4 = venta_con(QStringLiteral("GAL-AVE"), 2);
        devolucion_de(v4, QStringLiteral("GAL-AVE"), 2);
        // More returned than sold (an old sale typed by hand): never below 0.
        devolucion_de(v3, QStringLiteral("POS-CUP"), 5);
        db->conn->ejecutar(QStringLiteral("INSERT INTO abonos (venta_id, fecha, monto) VALUES (?, '2026-03-02', 50)"), {v3});
        db->conn->ejecutar(QStringLiteral("INSERT INTO cobros_terminal (venta_id, fecha, estado, proveedor, monto) "
                                          "VALUES (?, '2026-03-02', 'aprobado', 'stripe', 10)"),
                           {v1});
        db->conn->ejecutar(QStringLiteral("INSERT INTO cfdis (venta_id, fecha, estado, receptor_rfc, receptor_nombre, total) "
                                          "VALUES (?, '2026-03-02', 'timbrada', 'X', 'Y', 10)"),
                           {v1});
        // Purchases, shopping lists and the phone's operations are not history tables; these rows
        // are here to prove that the wipe keeps them.
        db->conn->ejecutar(QStringLiteral("INSERT INTO compras (fecha, proveedor_id, nombre_proveedor, total) "
                                          "VALUES ('2026-03-01', 1, 'Molinos La Espiga', 300)"));
        db->conn->ejecutar(QStringLiteral("INSERT INTO listas_compra (nombre, fecha) VALUES ('Lunes', '2026-03-01')"));
        db->conn->ejecutar(QStringLiteral("INSERT INTO movimientos_inventario (fecha, variante_id, nombre_producto, tipo, "
                                          "cantidad) VALUES ('2026-03-01', ?, 'Bolillo', 'ENTRADA', 10)"),
                           {variante(QStringLiteral("PAN-BOL"))});
        // One operation points to a sale and the other to a customer, because only the first loses
        // its target in the wipe.
        db->conn->ejecutar(QStringLiteral("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, telefono, "
                                          "procesada) VALUES ('u1', 'venta', 'aplicada', ?, 'Ana', '2026-03-02'), "
                                          "('u2', 'cliente_nuevo', 'aplicada', 3, 'Ana', '2026-03-02')"),
                           {v1});
        db->conn->commit();
        const qint64 t = db->abrir_turno(QStringLiteral("ana"), 100);
        // The shift must be closed before the wipe, which refuses to run while one is open.
        db->cerrar_turno(t, 0);  // a shortage: one audit row
        db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 20);

        const auto antes = db->contar_historial();
        const auto r = db->borrar_historial(true, QStringLiteral("jefa"));
        QCOMPARE(r.conteo, antes);
        // 21 rows: 4 sales with 4 lines, 3 returns with 3 lines, and one row in each of the other
        // seven tables.
        QCOMPARE(r.borradas, 3 + 3 + 1 + 1 + 1 + 4 + 4 + 1 + 1 + 1 + 1);
        QCOMPARE(stock(QStringLiteral("PAN-BOL")), 11);     // 4 + 10 sold - 3 returned
        QCOMPARE(stock(QStringLiteral("BEB-CAF-AME")), 0);  // stock not counted
        QCOMPARE(stock(QStringLiteral("GAL-AVE")), 30);     // returns equal sales
        // 2 in stock + 0 sold - 5 returned would be -3, which is held at 0.
        QCOMPARE(stock(QStringLiteral("POS-CUP")), 0);
        // Lists only variants whose stock changed. GAL-AVE ends where it began and BEB-CAF-AME is
        // untracked, so neither appears; POS-CUP does, although its stock went down from 2 to 0.
        QCOMPARE(r.stock_restaurado.size(), size_t(2));
        QCOMPARE(r.stock_restaurado[0].producto, QStringLiteral("Bolillo"));
        QCOMPARE(r.stock_restaurado[0].codigo, QStringLiteral("PAN-BOL"));
        QCOMPARE(r.stock_restaurado[0].antes, 4);
        QCOMPARE(r.stock_restaurado[0].despues, 11);
        QCOMPARE(r.stock_restaurado[1].codigo, QStringLiteral("POS-CUP"));
        QCOMPARE(r.stock_restaurado[1].despues, 0);

        // The audit trail is wiped too, and the wipe then records itself, so that table alone ends
        // with one row.
        for (const auto& [tabla, n] : db->contar_historial())
            QCOMPARE(n, tabla == QStringLiteral("auditoria") ? 1 : 0);
        auto a = db->listar_auditoria();
        QCOMPARE(a.size(), size_t(1));
        // The shortage had already used an audit id, so 1 here means the numbering restarted
        // before this entry was written.
        QCOMPARE(a[0].entero("id"), 1);
        QCOMPARE(a[0].texto("accion"), QStringLiteral("BORRAR_HISTORIAL"));
        QCOMPARE(a[0].texto("entidad"), QStringLiteral("sistema"));
        QVERIFY(a[0].es_nulo("entidad_id"));
        QCOMPARE(a[0].texto("detalle"), r.detalle);
        QCOMPARE(r.detalle, QStringLiteral("Se borró el historial de operaciones: 21 registro(s) en 11 tablas (ventas: 4, "
                                           "abonos: 1, turnos de caja: 1, registros de auditoría: 1). Se devolvió al "
                                           "stock lo vendido en 2 variante(s)."));
        QCOMPARE(filas(QStringLiteral("compras")), 1);
        QCOMPARE(filas(QStringLiteral("listas_compra")), 1);
        QCOMPARE(filas(QStringLiteral("productos")), 21);
        // The phone's operation on the deleted sale stays, with its reference cleared; the
        // customer operation keeps its id 3.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM movil_operaciones WHERE entidad_id IS NULL")), 1);
        QCOMPARE(contar(QStringLiteral("SELECT entidad_id FROM movil_operaciones WHERE uuid = 'u2'")), 3);

        // Ids start again: the next sale is #000001.
        QCOMPARE(venta_con(QStringLiteral("PAN-BOL"), 1), 1);
    }

    void borrar_historial_sin_devolver_stock() {
        db->cargar_bd_ejemplo();
        venta_con(QStringLiteral("PAN-BOL"), 6);
        db->conn->commit();
        const auto r = db->borrar_historial(false);
        QVERIFY(r.detalle.endsWith(QStringLiteral(" El stock no se modificó.")));
        QVERIFY(r.stock_restaurado.empty());
        // Neither the sale inserted by hand nor the wipe changes the stock, so the sample's 80
        // remains.
        QCOMPARE(stock(QStringLiteral("PAN-BOL")), 80);
    }

    void borrar_historial_con_turno_abierto_no_toca_nada() {
        db->abrir_turno(QStringLiteral("ana"), 100);
        db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 10);
        try {
            db->borrar_historial();
            // Reached only if the wipe went ahead; `QFAIL` ends the test there.
            QFAIL("debió rechazarse");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("Hay un turno de caja abierto. Ciérralo antes de borrar el historial."));
        }
        // The open shift and its cash movement are intact, and the refused attempt leaves no audit
        // entry.
        QCOMPARE(filas(QStringLiteral("turnos_caja")), 1);
        QCOMPARE(filas(QStringLiteral("movimientos_caja")), 1);
        QCOMPARE(filas(QStringLiteral("auditoria")), 0);
    }

    void optimizar_audita_y_compacta() {
        db->cargar_bd_ejemplo();
        db->conn->ejecutar(QStringLiteral("DELETE FROM variantes WHERE codigo LIKE 'PAN-%'"));
        // SQLite cannot run VACUUM inside an open transaction, so the delete has to be committed
        // first.
        db->conn->commit();
        db->optimizar_bd(QStringLiteral("jefa"));
        auto a = db->listar_auditoria();
        QCOMPARE(a.size(), size_t(1));
        QCOMPARE(a[0].texto("accion"), QStringLiteral("OPTIMIZAR_BD"));
        QCOMPARE(a[0].texto("detalle"), QStringLiteral("Se optimizó (VACUUM) la base de datos."));
        // Deleted rows can leave unused pages inside the file; VACUUM rebuilds it without them, so
        // the free list must be empty.
        QCOMPARE(contar(QStringLiteral("PRAGMA freelist_count")), 0);
    }

    void respaldar_a_hace_una_copia_completa() {
        db->cargar_bd_ejemplo();
        const QString ruta = base->ruta(QStringLiteral("copia.db"));
        db->respaldar_a(ruta);
        // The copy is built under a working name containing "copia_en_curso" in the target's
        // folder; none may remain after success.
        QCOMPARE(QDir(base->dir().path()).entryList(QDir::Files).filter(QStringLiteral("copia_en_curso")).size(), 0);
        auto copia = base->abrir(QStringLiteral("copia.db"));
        QCOMPARE(copia->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM variantes")).entero(), 36);
        copia.reset();
        // A folder that does not exist fails and leaves nothing behind.
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos, db->respaldar_a(base->ruta(QStringLiteral("no/existe/x.db"))));
    }

    // The phone's connection records sales while copies are taken: every copy completes
    // and is consistent, and no sale of the other connection fails waiting for a copy.
    // (One backup step with no retry failed most of the time with "database is locked".)
    void respaldo_mientras_otra_conexion_escribe() {
        std::atomic<bool> parar{false};
        std::atomic<int> vendidas{0};
        std::atomic<int> fallidas{0};
        // The thread opens its own `Database`, so the two sides compete for the file as separate
        // connections. The atomics are the only variables they share.
        std::thread movil([&] {
            Database otra(base->ruta());
            const RenglonCarrito r{.nombre = QStringLiteral("Decorado"), .cantidad = 1, .precio_unitario = 50};
            QElapsedTimer t;
            t.start();
            // The 60-second limit ends the thread even if `parar` is never set.
            while (!parar && t.elapsed() < 60000) {
                try {
                    otra.registrar_venta({r}, QStringLiteral("Efectivo"), {}, 50, QStringLiteral("movil"));
                    ++vendidas;
                } catch (const std::exception&) {
                    // Counted instead of passed on, because an exception leaving a thread's
                    // function terminates the program.
                    ++fallidas;
                }
            }
        });
        // Waits for five sales, or ten seconds at most, so that the copies start while the other
        // connection is really writing.
        QElapsedTimer espera;
        espera.start();
        while (vendidas < 5 && espera.elapsed() < 10000) QTest::qWait(5);
        // Failures are collected, not asserted, inside the loop: a failed check returns from the
        // function, and destroying a thread that has not been joined terminates the program.
        QStringList errores;
        std::vector<qint64> vistas;
        for (int i = 0; i < 12; ++i) {
            const QString ruta = base->ruta(QStringLiteral("copia_%1.db").arg(i));
            try {
                db->respaldar_a(ruta);
                // Stays at -1 if the copy is unsound, in which case an error has been recorded as
                // well.
                qint64 ventas = -1;
                if (!copia_sana(ruta, &ventas)) errores << QStringLiteral("copia %1 dañada").arg(i);
                vistas.push_back(ventas);
            } catch (const std::exception& e) {
                errores << QString::fromUtf8(e.what());
            }
        }
        parar = true;
        // From here on no thread is running, so the checks can return early and the counters are
        // final.
        movil.join();
        QVERIFY2(errores.isEmpty(), qPrintable(errores.join(QStringLiteral("; "))));
        QCOMPARE(fallidas.load(), 0);
        QVERIFY(vendidas > 5);
        // The copies followed the sales as they were made.
        QVERIFY(std::is_sorted(vistas.begin(), vistas.end()));
        // A copy must leave the connection's wait for locks at 5000 ms, whatever time-out it used
        // itself.
        QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA busy_timeout")).entero(), 5000);
    }

    // While the other connection holds the file, the copy gives up after its time-out with a
    // sentence, leaves nothing behind, and the next one works once the file is free.
    void respaldo_que_no_puede_leer_se_rinde_con_una_frase() {
        auto otra = base->abrir();
        // Holds the file until the rollback further down; nothing is written in this transaction.
        otra->conn->ejecutar_directo(QStringLiteral("BEGIN EXCLUSIVE"));
        const QString ruta = base->ruta(QStringLiteral("copia.db"));
        QString texto;
        try {
            // The second argument is the time-out in milliseconds. A limit of 300 still reads as
            // "1 segundo" in the message.
            db->respaldar_a(ruta, 300);
        } catch (const ErrorBaseDatos& e) {
            // Filled only here, so a copy that wrongly succeeded would fail the comparison below.
            texto = e.texto();
        }
        QCOMPARE(texto, QStringLiteral("La copia de la base de datos no terminó: otra conexión la estuvo usando durante "
                                       "más de 1 segundo. Vuelve a intentarlo en un momento."));
        QVERIFY(!QFile::exists(ruta));
        QCOMPARE(QDir(base->dir().path()).entryList(QDir::Files).filter(QStringLiteral("copia_en_curso")).size(), 0);
        otra->conn->rollback();
        // Same target and same time-out as before: the lock was the only obstacle, and the failed
        // attempt must not block a new one.
        db->respaldar_a(ruta, 300);
        qint64 ventas = -1;
        QVERIFY(copia_sana(ruta, &ventas));
        QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA busy_timeout")).entero(), 5000);
    }

    // A copy interrupted long ago (a power cut, a closed program) leaves its working file:
    // the next copy into that folder sweeps it. A recent one and other files stay.
    void los_trabajos_abandonados_se_barren() {
        const QDir carpeta(base->dir().path());
        const QString viejo = carpeta.filePath(QStringLiteral("copia_en_curso_dorvena_respaldo_20260101_000000.db.tmp"));
        // Both name and age decide. This file and its "-journal" companion have the working prefix
        // and are an hour old, so they go; the 5-second-old one could belong to a copy still
        // running, and notas.tmp is old but lacks the prefix.
        envejecer(viejo, 3600);
        envejecer(viejo + QStringLiteral("-journal"), 3600);
        const QString reciente = carpeta.filePath(QStringLiteral("copia_en_curso_otra.db.tmp"));
        envejecer(reciente, 5);
        const QString ajeno = carpeta.filePath(QStringLiteral("notas.tmp"));
        envejecer(ajeno, 3600);
        // The sweep is part of taking a copy and acts on the target's folder, so the copy goes
        // beside the aged files.
        db->respaldar_a(base->ruta(QStringLiteral("copia.db")));
        QVERIFY(!QFile::exists(viejo));
        QVERIFY(!QFile::exists(viejo + QStringLiteral("-journal")));
        QVERIFY(QFile::exists(reciente));
        QVERIFY(QFile::exists(ajeno));
        QVERIFY(QFile::exists(base->ruta(QStringLiteral("copia.db"))));
    }
};

// Runs the private slots as tests without needing a graphical session. The `.moc` include after it
// is required because the `Q_OBJECT` class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestDatabaseMantenimiento)
#include "test_database_mantenimiento.moc"
