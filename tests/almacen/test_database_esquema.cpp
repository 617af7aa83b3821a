// Opening, schema, migrations and the constraints the schema enforces.
#include "apoyo.h"
#include "almacen/database.h"

#include <QtTest>
#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace {

// SQLite's own objects, such as sqlite_sequence and the automatic indexes behind UNIQUE columns,
// are left out, so the counts in the tests cover what the program itself creates.
QStringList nombres(Database& db, const char* tipo) {
    QStringList n;
    for (const Fila& f : db.conn->consultar(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"),
             {tipo}))
        n << f.texto("name");
    return n;
}

// The business tables: every table but the catalogue's change counter, derived data.
QStringList tablas_de_negocio(Database& db) {
    QStringList n;
    // The prefix leaves out both cambios_catalogo and cambios_catalogo_productos.
    for (const QString& t : nombres(db, "table"))
        if (!t.startsWith(QLatin1String("cambios_catalogo"))) n << t;
    return n;
}

// The search (from its texts in memory) gives what LIKE over the tables gives.
void busqueda_igual_que_like(Database& db, const QString& texto) {
    // The query is the reference and both sides are cut at 15. Order is compared too, so the
    // search must sort by name without case, then size, flavour and id; the id settles ties. An
    // empty text becomes '%%', which matches every active variant of an active product. A percent
    // sign or underscore in the text would act as a wildcard in the reference.
    std::vector<qint64> esperados, hallados;
    for (const Fila& f : db.conn->consultar(
             QStringLiteral("SELECT v.id FROM variantes v JOIN productos p ON p.id = v.producto_id "
                            "WHERE (p.nombre LIKE ?1 OR v.codigo LIKE ?1 OR p.categoria LIKE ?1 OR v.tamano LIKE ?1 "
                            "OR v.sabor LIKE ?1) AND v.activo = 1 AND p.activo = 1 "
                            "ORDER BY p.nombre COLLATE NOCASE, v.tamano, v.sabor, v.id LIMIT 15"),
             {QLatin1Char('%') + texto + QLatin1Char('%')}))
        esperados.push_back(f.entero("id"));
    for (const Variante& v : db.buscar_variantes({.texto = texto, .limite = 15})) hallados.push_back(v.entero("id"));
    // A failed check here returns from this helper, not from the test that called it; the test is
    // still marked as failed.
    QVERIFY(hallados == esperados);
}

// The names come in the order of the columns in the table, which lets a caller ask for the last
// one.
QStringList columnas(Database& db, const QString& tabla) {
    QStringList n;
    for (const Fila& f : db.conn->consultar(QStringLiteral("PRAGMA table_info(%1)").arg(tabla)))
        n << f.texto("name");
    return n;
}

// A file as an early version left it: none of the columns later versions added.
void crear_base_antigua(const QString& ruta) {
    // Written with the bare SQLite interface, because opening the file through Database would
    // migrate it at once.
    sqlite3* h = nullptr;
    QCOMPARE(sqlite3_open(ruta.toUtf8().constData(), &h), SQLITE_OK);
    // It holds 8 of the 25 business tables, so a migration has to add the other 17. The rows are
    // chosen to be recognised later: stock 4 under code 750100, a sale of 350, a customer with no
    // credit limit column, and two promotions with dia_semana 4 and 2.
    const char* sql = R"(
        CREATE TABLE productos (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL, descripcion TEXT,
            categoria TEXT, precio_costo REAL NOT NULL DEFAULT 0, precio_venta REAL NOT NULL DEFAULT 0,
            proveedor TEXT, activo INTEGER NOT NULL DEFAULT 1);
        CREATE TABLE variantes (id INTEGER PRIMARY KEY AUTOINCREMENT, producto_id INTEGER NOT NULL REFERENCES productos(id),
            tamano TEXT, sabor TEXT, codigo TEXT UNIQUE, stock INTEGER NOT NULL DEFAULT 0,
            stock_minimo INTEGER NOT NULL DEFAULT 5, precio_venta REAL, precio_costo REAL,
            activo INTEGER NOT NULL DEFAULT 1, es_ejemplo INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE ventas (id INTEGER PRIMARY KEY AUTOINCREMENT, fecha TEXT NOT NULL, total REAL NOT NULL,
            costo_total REAL NOT NULL, metodo_pago TEXT, cliente TEXT, recibido REAL, cambio REAL,
            fecha_entrega TEXT, instrucciones TEXT, estado_pedido TEXT);
        CREATE TABLE empleados (id INTEGER PRIMARY KEY AUTOINCREMENT, usuario TEXT UNIQUE NOT NULL,
            password_hash TEXT NOT NULL, nombre_completo TEXT NOT NULL, es_admin INTEGER NOT NULL DEFAULT 0,
            activo INTEGER NOT NULL DEFAULT 1);
        CREATE TABLE clientes (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL, telefono TEXT NOT NULL,
            correo TEXT, direccion TEXT, activo INTEGER NOT NULL DEFAULT 1);
        CREATE TABLE proveedores (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL, contacto TEXT,
            telefono TEXT, correo TEXT, direccion TEXT, notas TEXT, activo INTEGER NOT NULL DEFAULT 1);
        CREATE TABLE servicios (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL, costo REAL NOT NULL,
            activo INTEGER NOT NULL DEFAULT 1);
        CREATE TABLE promociones (id INTEGER PRIMARY KEY AUTOINCREMENT, tipo TEXT NOT NULL,
            producto_id INTEGER REFERENCES productos(id), nombre_producto TEXT, porcentaje REAL,
            dia_semana INTEGER, activo INTEGER NOT NULL DEFAULT 1);
        INSERT INTO productos (nombre, precio_venta) VALUES ('Pastel de chocolate', 350);
        INSERT INTO variantes (producto_id, tamano, codigo, stock) VALUES (1, 'Grande', '750100', 4);
        INSERT INTO ventas (fecha, total, costo_total, metodo_pago) VALUES ('2025-01-02 10:00:00', 350, 120, 'Efectivo');
        INSERT INTO clientes (nombre, telefono) VALUES ('Ana López', '5512345678');
        INSERT INTO promociones (tipo, producto_id, porcentaje, dia_semana) VALUES ('PORCENTAJE_PRODUCTO', 1, 10, 4);
        INSERT INTO promociones (tipo, producto_id, porcentaje, dia_semana) VALUES ('PORCENTAJE_PRODUCTO', 1, 10, 2);
    )";
    QCOMPARE(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // The second promotion already carries its weekdays in the newer column.
    QCOMPARE(sqlite3_exec(h, "ALTER TABLE promociones ADD COLUMN dias_semana TEXT;"
                             "UPDATE promociones SET dias_semana = '0,2' WHERE id = 2;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // The handle is closed so that the program later opens the file with no other connection on
    // it.
    sqlite3_close(h);
}

// A file of the version just before the schema was numbered: the early file with the two
// columns that version added without their foreign keys, holding references to rows that
// do not exist (which it let through), and a customer counter past its last row.
void crear_base_intermedia(const QString& ruta) {
    crear_base_antigua(ruta);
    sqlite3* h = nullptr;
    QCOMPARE(sqlite3_open(ruta.toUtf8().constData(), &h), SQLITE_OK);
    // Customers are 1 Ana, 2 Beto and 3 Ciro, and then 3 is deleted while AUTOINCREMENT keeps its
    // counter at 3. Sale 2 points to Beto and is valid; sale 3 points to the deleted Ciro, and
    // product 1 to supplier 77 in an empty table. The added columns declare no REFERENCES, so
    // SQLite accepts all of it.
    const char* sql = R"(
        ALTER TABLE ventas ADD COLUMN cliente_id INTEGER;
        ALTER TABLE productos ADD COLUMN proveedor_id INTEGER;
        INSERT INTO clientes (nombre, telefono) VALUES ('Beto Ruiz', '5587654321');
        INSERT INTO clientes (nombre, telefono) VALUES ('Ciro Paz', '5511112222');
        DELETE FROM clientes WHERE id = 3;
        INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id)
            VALUES ('2025-02-01 11:00:00', 90, 30, 'Tarjeta', 'Beto Ruiz', 2);
        INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id)
            VALUES ('2025-02-02 12:00:00', 45, 15, 'Efectivo', 'Ciro Paz', 3);
        UPDATE productos SET proveedor_id = 77 WHERE id = 1;
    )";
    QCOMPARE(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

// Everything the engine knows of a file's schema: each object with its statement, each
// table's columns and its foreign keys.
QStringList esquema_completo(Database& db) {
    // Joins every value of a row into one line, so two schemas can be compared as plain lists and
    // a failure shows the line that differs.
    auto renglon = [](const Fila& f) {
        QStringList campos;
        for (int i = 0; i < f.size(); ++i) campos << f.at(i).texto();
        return campos.join(QLatin1Char('|'));
    };
    QStringList e;
    // The statement text covers indexes and triggers as well as tables. The root page is not
    // selected, since it depends on how each file was filled and would differ between equal
    // schemas.
    for (const Fila& f :
         db.conn->consultar(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name")))
        e << renglon(f);
    for (const Fila& t : db.conn->consultar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                           "ORDER BY name"))) {
        const QString tabla = t.texto("name");
        // Each line begins with the column's position, so the same columns in another order count
        // as a difference. This matters because ALTER TABLE can add columns just at the end.
        for (const Fila& c : db.conn->consultar(QStringLiteral("PRAGMA table_info(\"%1\")").arg(tabla)))
            e << tabla + QStringLiteral(" columna ") + renglon(c);
        // Shows a missing foreign key even when the column itself is there, which is the state
        // crear_base_intermedia leaves.
        for (const Fila& k : db.conn->consultar(QStringLiteral("PRAGMA foreign_key_list(\"%1\")").arg(tabla)))
            e << tabla + QStringLiteral(" llave ") + renglon(k);
    }
    return e;
}

// The expected schema is taken from a database the program has just created, so there is no second
// copy of it here to keep up to date.
QStringList esquema_de_una_base_nueva() {
    BaseTemporal tmp;
    auto db = tmp.abrir();
    return esquema_completo(*db);
}

}  // namespace

// Each test makes its own BaseTemporal instead of inheriting an open database, because many need
// to prepare the file, or open it more than once, before checking it.
class PruebaEsquema : public QObject {
    Q_OBJECT

private slots:
    void base_nueva_completa() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const QStringList tablas = tablas_de_negocio(*db);
        // The count and the 25 names below together prove that the set is exact: a new table needs
        // both the number and the list changed.
        QCOMPARE(tablas.size(), 25);
        for (const char* t : {"productos", "variantes", "ventas", "abonos", "venta_detalle", "cobros_terminal", "cfdis",
                              "config", "empleados", "impresoras", "clientes", "proveedores", "servicios",
                              "promociones", "movimientos_caja", "movimientos_inventario", "devoluciones",
                              "devolucion_detalle", "compras", "compra_detalle", "listas_compra",
                              "lista_compra_detalle", "turnos_caja", "auditoria", "movil_operaciones"})
            QVERIFY2(tablas.contains(QLatin1String(t)), t);
        // For indexes the test asks just for presence, so an additional one does not fail here.
        const QStringList indices = nombres(*db, "index");
        for (const char* i :
             {"idx_variantes_producto_tamano_sabor", "idx_variantes_producto_id", "idx_ventas_fecha",
              "idx_ventas_cliente_id", "idx_abonos_venta_id", "idx_venta_detalle_venta_id",
              "idx_venta_detalle_variante_id", "idx_cobros_terminal_venta_id", "idx_cfdis_venta_id",
              "idx_movimientos_caja_fecha", "idx_movimientos_inventario_fecha",
              "idx_movimientos_inventario_variante_id", "idx_promociones_producto_id", "idx_devoluciones_venta_id",
              "idx_devolucion_detalle_variante_id", "idx_turnos_caja_fecha_apertura", "idx_auditoria_fecha",
              "idx_compras_fecha", "idx_compras_proveedor_id", "idx_compra_detalle_compra_id",
              "idx_compra_detalle_variante_id", "idx_productos_proveedor_id", "idx_promociones_de_alcance",
              "idx_variantes_stock_bajo", "idx_ventas_pedidos_abiertos", "idx_ventas_pedidos_fecha",
              "idx_productos_inactivos"})
            QVERIFY2(indices.contains(QLatin1String(i)), i);
        QVERIFY(nombres(*db, "table").contains(QStringLiteral("cambios_catalogo")));
        // Exactly 8, and the trigger of the earlier design must not be among them: that one moved
        // the counter without noting which product changed.
        QCOMPARE(nombres(*db, "trigger").size(), 8);
        QVERIFY(!nombres(*db, "trigger").contains(QStringLiteral("cambios_producto_cambiado")));
        QVERIFY(nombres(*db, "table").contains(QStringLiteral("cambios_catalogo_productos")));
        QCOMPARE(columnas(*db, QStringLiteral("ventas")).last(), QStringLiteral("empleado_usuario"));
        // SQLite keeps this setting per connection, normally off, so it must be switched on at
        // each opening; user_version, in contrast, is stored in the file.
        QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA foreign_keys")).entero(), 1);
        QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA user_version")).entero(), 1);
        QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA synchronous")).entero(), 3);  // EXTRA
        QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA journal_mode")).texto(), QStringLiteral("delete"));
    }

    void abrir_dos_veces_no_cambia_nada() {
        BaseTemporal tmp;
        QString antes;
        {
            // The block closes the first connection before the second opening, which must find the
            // schema complete and leave every statement as it was.
            auto db = tmp.abrir();
            for (const Fila& f : db->conn->consultar(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")))
                antes += f.texto("sql");
        }
        auto db = tmp.abrir();
        QString despues;
        for (const Fila& f : db->conn->consultar(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")))
            despues += f.texto("sql");
        QCOMPARE(despues, antes);
    }

    void migra_una_base_antigua_sin_perder_filas() {
        BaseTemporal tmp;
        // The file must exist in its old form before tmp.abrir() runs, since the migration happens
        // while opening.
        crear_base_antigua(tmp.ruta());
        auto db = tmp.abrir();

        QCOMPARE(tablas_de_negocio(*db).size(), 25);
        QVERIFY(nombres(*db, "table").contains(QStringLiteral("cambios_catalogo")));
        // An empty text asks for every active variant, so this shows that the rows from before the
        // migration reach the search.
        busqueda_igual_que_like(*db, QString());
        // Columns the early file lacked, over seven of its tables. A missing one is reported by
        // its column name.
        for (const auto& [tabla, columna] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"promociones", "precio_especial"}, {"ventas", "empleado_usuario"}, {"variantes", "controla_stock"},
                 {"variantes", "alerta_stock"},      {"productos", "clave_unidad"},  {"productos", "es_ejemplo"},
                 {"proveedores", "es_ejemplo"},      {"servicios", "es_ejemplo"},    {"empleados", "permisos_json"},
                 {"clientes", "limite_credito"},     {"clientes", "rfc"},            {"promociones", "alcance"},
                 {"promociones", "fecha_inicio"},    {"ventas", "saldo_pendiente"},  {"ventas", "cliente_id"}})
            QVERIFY2(columnas(*db, QString::fromLatin1(tabla)).contains(QLatin1String(columna)), columna);

        auto cliente = db->conn->consultar_uno(QStringLiteral("SELECT * FROM clientes"));
        QVERIFY(cliente);
        QCOMPARE(cliente->texto("nombre"), QStringLiteral("Ana López"));
        QCOMPARE(cliente->real("limite_credito"), 0.0);
        QCOMPARE(cliente->entero("descuento"), 0);

        auto variante = db->conn->consultar_uno(QStringLiteral("SELECT * FROM variantes"));
        QCOMPARE(variante->entero("stock"), 4);
        // Variants from before these columns existed must go on controlling stock and giving
        // alerts, so the value filled in is 1 and not 0.
        QCOMPARE(variante->entero("controla_stock"), 1);
        QCOMPARE(variante->entero("alerta_stock"), 1);

        auto venta = db->conn->consultar_uno(QStringLiteral("SELECT * FROM ventas"));
        QCOMPARE(venta->real("total"), 350.0);
        // Nobody recorded who made the old sale, so the seller stays null; the pending balance, in
        // contrast, becomes 0, a sale with nothing owed.
        QVERIFY(venta->es_nulo("empleado_usuario"));
        QCOMPARE(venta->real("saldo_pendiente"), 0.0);

        const Filas promos = db->conn->consultar(QStringLiteral("SELECT dias_semana, alcance FROM promociones ORDER BY id"));
        // Promotion 1 had just the old single day, 4, which is copied as '4'. Promotion 2 already
        // had '0,2' beside its old day 2, and that list must survive: copying the day over it
        // would lose day 0.
        QCOMPARE(promos[0].texto("dias_semana"), QStringLiteral("4"));
        QCOMPARE(promos[1].texto("dias_semana"), QStringLiteral("0,2"));
        QCOMPARE(promos[0].texto("alcance"), QStringLiteral("TODOS"));

        const QStringList indices = nombres(*db, "index");
        // These two indexes stand on columns the early file did not have, so the migration must
        // add the columns before it creates the indexes.
        QVERIFY(indices.contains(QStringLiteral("idx_ventas_cliente_id")));
        QVERIFY(indices.contains(QStringLiteral("idx_productos_proveedor_id")));
    }

    // An old file ends with exactly the schema, constraints included, of a new one.
    void base_migrada_igual_a_una_nueva_data() {
        QTest::addColumn<bool>("intermedia");
        QTest::newRow("sin las columnas nuevas") << false;
        QTest::newRow("con las columnas sin llave foránea") << true;
    }
    void base_migrada_igual_a_una_nueva() {
        QFETCH(bool, intermedia);
        BaseTemporal tmp;
        intermedia ? crear_base_intermedia(tmp.ruta()) : crear_base_antigua(tmp.ruta());
        {
            auto db = tmp.abrir();
            // Compared first on the connection that did the migration, and again below on a new
            // one, so a change that was not committed to the file would show.
            QCOMPARE(esquema_completo(*db), esquema_de_una_base_nueva());
        }
        auto db = tmp.abrir();  // read back from the file
        QCOMPARE(esquema_completo(*db), esquema_de_una_base_nueva());
        QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA user_version")).entero(), 1);
        QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA foreign_keys")).entero(), 1);
        // The check returns one row for each reference without a target, and it looks at existing
        // rows too, which enforcement on new writes does not do.
        QVERIFY(db->conn->consultar(QStringLiteral("PRAGMA foreign_key_check")).empty());
        busqueda_igual_que_like(*db, QString());
        QCOMPARE(db->buscar_variantes({.texto = QStringLiteral("chocolate"), .limite = 15}).size(), size_t(1));

        // The rows kept their ids and data; a sale for a customer that does not exist is refused now.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT nombre FROM clientes WHERE id = 1")).texto(),
                 QStringLiteral("Ana López"));
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT stock FROM variantes WHERE codigo = '750100'")).entero(), 4);
        try {
            db->conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, cliente_id) "
                                              "VALUES ('2026-01-01', 10, 4, 999)"));
            QFAIL("a sale for a customer that does not exist must be refused");
        } catch (const ErrorBaseDatos& e) {
            // The extended code tells a foreign key refusal from a missing NOT NULL value or a
            // duplicate; the plain code is the same for all of them.
            QCOMPARE(e.codigo_extendido(), SQLITE_CONSTRAINT_FOREIGNKEY);
        }
        // Ends whatever transaction the refused insert left open before the test goes on with the
        // same connection.
        db->conn->rollback();
        if (!intermedia) return;

        // The references that pointed nowhere are cleared, the ones that hold are kept, and
        // the sale still names its customer.
        const Filas ventas = db->conn->consultar(QStringLiteral("SELECT id, cliente, cliente_id FROM ventas ORDER BY id"));
        // One sale from the early file and two from the intermediate one. Customer 2 exists and is
        // kept; the link to 3 becomes null, but the name written in the sale stays readable.
        QCOMPARE(ventas.size(), size_t(3));
        QCOMPARE(ventas[1].entero("cliente_id"), 2);
        QVERIFY(ventas[2].es_nulo("cliente_id"));
        QCOMPARE(ventas[2].texto("cliente"), QStringLiteral("Ciro Paz"));
        // Supplier 77 is not in the table, so the link is cleared and the product itself remains.
        QVERIFY(db->conn->escalar(QStringLiteral("SELECT proveedor_id FROM productos WHERE id = 1")).es_nulo());
        // No id is given twice: the removed customer's number stays used.
        Database::DatosCliente nuevo;
        nuevo.nombre = QStringLiteral("Dora Luna");
        nuevo.telefono = QStringLiteral("5533334444");
        // The highest customer left is 2, but the counter had reached 3, so the next id is 4. A
        // migration that rebuilt the table without carrying the counter over would give 3, the
        // number old records used for someone else.
        QCOMPARE(db->agregar_cliente(nuevo), 4);
    }

    // Two programs opening one old file at the same moment: one migrates, the other waits
    // for it and finds the work done; both open, and nothing is done twice.
    void dos_programas_abren_una_base_antigua_a_la_vez() {
        const QStringList nuevo = esquema_de_una_base_nueva();
        // How the two threads interleave changes from run to run, so the race is tried three
        // times, each on a fresh old file.
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            BaseTemporal tmp;
            crear_base_intermedia(tmp.ruta());
            // Each thread adds one and spins until it reads 2, so neither starts opening before
            // the other is running.
            std::atomic<int> listos{0};
            std::atomic<int> abiertos{0};
            QStringList errores;
            std::mutex m;
            auto abrir = [&] {
                ++listos;
                while (listos < 2) std::this_thread::yield();
                // An exception that leaves a thread function ends the whole process, so it is
                // caught here and its text is kept for the main thread to report.
                try {
                    // The connection is created, used and closed inside its own thread, so the two
                    // openings share nothing but the file.
                    Database db(tmp.ruta());
                    ++abiertos;
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> g(m);
                    errores << QString::fromUtf8(e.what());
                }
            };
            std::thread a(abrir), b(abrir);
            // Both threads hold references to these locals, so they must finish before the round
            // ends; after the joins errores can be read without the mutex.
            a.join();
            b.join();
            QVERIFY2(errores.isEmpty(), qPrintable(errores.join(QLatin1Char('\n'))));
            QCOMPARE(abiertos.load(), 2);
            auto db = tmp.abrir();
            QCOMPARE(esquema_completo(*db), nuevo);
            // 1 + 2 sales and 1 + 2 - 1 customers. Rows copied twice or lost by two migrations
            // running over each other would change these numbers.
            QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM ventas")).entero(), 3);
            QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM clientes")).entero(), 2);
        }
    }

    // A file that lost its change counter, whole, its row or one trigger (changes then went
    // unrecorded), gets it back complete on the next opening; the trigram index of earlier
    // versions is dropped.
    void contador_de_cambios_perdido_se_rehace_data() {
        QTest::addColumn<QString>("perdida");
        // Sets the order of the two steps: when true the loss comes before the rename, so the
        // counter misses it; when false the rename comes first.
        QTest::addColumn<bool>("cambio_sin_registrar");
        // Without the table its triggers refuse every change: the loss comes last.
        QTest::newRow("sin la tabla") << "DROP TABLE cambios_catalogo" << false;
        // With its row gone the triggers have nothing to update, so a rename succeeds and leaves
        // no trace, unlike the case without the table.
        QTest::newRow("sin la fila") << "DELETE FROM cambios_catalogo" << true;
        QTest::newRow("sin un disparador") << "DROP TRIGGER cambios_nota_producto_cambiado" << true;
        QTest::newRow("sin las notas") << "DROP TABLE cambios_catalogo_productos" << false;
        // The previous version's triggers, which moved the number without noting the product.
        QTest::newRow("disparadores de antes")
            << "CREATE TRIGGER cambios_producto_cambiado AFTER UPDATE OF nombre ON productos BEGIN "
               "UPDATE cambios_catalogo SET n = n + 1 WHERE id = 1; END"
            << false;
        // The virtual table needs an SQLite built with FTS5 and its trigram tokenizer. Both the
        // table and the trigger that feeds it must be gone after the next opening.
        QTest::newRow("índice de antes")
            << "CREATE VIRTUAL TABLE busqueda_variantes USING fts5(nombre, tokenize = 'trigram'); "
               "CREATE TRIGGER busqueda_variante_nueva AFTER INSERT ON variantes BEGIN "
               "INSERT INTO busqueda_variantes (rowid, nombre) VALUES (NEW.id, ''); END"
            << false;
    }
    void contador_de_cambios_perdido_se_rehace() {
        QFETCH(QString, perdida);
        QFETCH(bool, cambio_sin_registrar);
        BaseTemporal tmp;
        {
            auto db = tmp.abrir();
            DatosProducto p;
            p.nombre = QStringLiteral("Concha");
            p.categoria = QStringLiteral("Pan");
            DatosVariante v;
            v.codigo = QStringLiteral("750200");
            v.sabor = QStringLiteral("Vainilla");
            db->agregar_producto_con_variantes(p, {v});
            const QString cambio = QStringLiteral("UPDATE productos SET nombre = 'Concha de nata'");
            // Whichever order is used, the file ends with the product named 'Concha de nata' and
            // its counter damaged. Both statements belong to the first connection, which closes
            // before the repair is checked.
            db->conn->ejecutar_directo(cambio_sin_registrar ? perdida : cambio);
            db->conn->ejecutar_directo(cambio_sin_registrar ? cambio : perdida);
        }
        auto db = tmp.abrir();
        QCOMPARE(nombres(*db, "trigger").size(), 8);
        QVERIFY(!nombres(*db, "trigger").contains(QStringLiteral("cambios_producto_cambiado")));
        QVERIFY(nombres(*db, "table").contains(QStringLiteral("cambios_catalogo_productos")));
        // The count of 8 alone would accept a leftover that took the place of a good trigger; the
        // prefix rules out the one from the old search index.
        for (const QString& t : nombres(*db, "trigger")) QVERIFY2(t.startsWith(QLatin1String("cambios_")), qPrintable(t));
        QVERIFY(!nombres(*db, "table").contains(QStringLiteral("busqueda_variantes")));
        // One row exactly: the repair must restore a lost row without adding a second when it was
        // still there.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT count(*) FROM cambios_catalogo")).entero(), 1);
        // The rename that went unrecorded must be found as well, so the search cannot rely on
        // anything noted before the repair.
        QCOMPARE(db->buscar_variantes({.texto = QStringLiteral("de nata"), .limite = 15}).size(), size_t(1));
        // And it counts again: a rename made now is found at once.
        auto otra = tmp.abrir();
        // The rename is made on a second connection. db still has the old texts in memory and can
        // learn of the change just through the file, where the triggers record it.
        otra->conn->ejecutar(QStringLiteral("UPDATE productos SET nombre = 'Oreja'"));
        // Until the commit, the other connection goes on seeing the old name.
        otra->conn->commit();
        busqueda_igual_que_like(*db, QStringLiteral("oreja"));
        // 'nata' must give nothing now: a search that added the new name without dropping the old
        // text would pass the check above and fail this one.
        busqueda_igual_que_like(*db, QStringLiteral("nata"));
    }

    void llaves_foraneas_se_cumplen() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // In a new file each first insert gets id 1, which is why the rows below refer to 1
        // directly.
        db->conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('Concha')"));
        db->conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id) VALUES (1)"));
        db->conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2026-01-01', 10, 4)"));
        db->conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, cantidad, "
                                          "precio_unitario, costo_unitario, subtotal) VALUES (1, 1, 'Concha', 1, 10, 4, 10)"));
        db->conn->commit();
        try {
            // The sale line still refers to this variant. If the delete went through, the sale
            // would lose the link to what was sold.
            db->conn->ejecutar(QStringLiteral("DELETE FROM variantes WHERE id = 1"));
            QFAIL("deleting a sold variant must fail");
        } catch (const ErrorBaseDatos& e) {
            QCOMPARE(e.codigo(), SQLITE_CONSTRAINT);
        }
        db->conn->rollback();
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM variantes")).entero(), 1);
    }

    void indice_unico_de_variantes_data() {
        QTest::addColumn<QVariant>("tamano1");
        QTest::addColumn<QVariant>("sabor1");
        QTest::addColumn<bool>("activa1");
        QTest::addColumn<QVariant>("tamano2");
        QTest::addColumn<QVariant>("sabor2");
        QTest::addColumn<bool>("choca");
        // An invalid QVariant stands for SQL NULL; the lambda valor in the test turns it into an
        // empty Valor.
        const QVariant nulo;
        QTest::newRow("mismo tamaño y sabor") << QVariant("Grande") << QVariant("Fresa") << true << QVariant("Grande")
                                              << QVariant("Fresa") << true;
        // The index covers inactive rows too, so a size and flavour that were retired cannot be
        // added again as a new row.
        QTest::newRow("la primera inactiva también choca")
            << QVariant("Grande") << QVariant("Fresa") << false << QVariant("Grande") << QVariant("Fresa") << true;
        // SQLite treats nulls in a unique index as different from each other, so a product may
        // have several variants without size or flavour. One null is enough, as the next row shows
        // with an equal size.
        QTest::newRow("sin tamaño ni sabor no chocan") << nulo << nulo << true << nulo << nulo << false;
        QTest::newRow("sabor nulo no choca") << QVariant("Grande") << nulo << true << QVariant("Grande") << nulo << false;
        QTest::newRow("otro sabor") << QVariant("Grande") << QVariant("Fresa") << true << QVariant("Grande")
                                    << QVariant("Vainilla") << false;
    }

    void indice_unico_de_variantes() {
        QFETCH(QVariant, tamano1);
        QFETCH(QVariant, sabor1);
        QFETCH(bool, activa1);
        QFETCH(QVariant, tamano2);
        QFETCH(QVariant, sabor2);
        QFETCH(bool, choca);
        auto valor = [](const QVariant& v) { return v.isNull() ? Valor() : Valor(v.toString()); };
        BaseTemporal tmp;
        auto db = tmp.abrir();
        db->conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('Pastel')"));
        const QString ins = QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, activo) VALUES (1, ?, ?, ?)");
        // Stands outside the try block: the first variant must go in, and an error here is a
        // failure of the test, not the collision being looked for.
        db->conn->ejecutar(ins, {valor(tamano1), valor(sabor1), activa1});
        bool fallo = false;
        try {
            db->conn->ejecutar(ins, {valor(tamano2), valor(sabor2), true});
        } catch (const ErrorBaseDatos& e) {
            fallo = e.codigo() == SQLITE_CONSTRAINT;
        }
        QCOMPARE(fallo, choca);
    }

    void ruta_inutilizable_lanza_el_error_del_motor() {
        BaseTemporal tmp;
        // SQLite creates a missing file but not the missing folders above it, so the opening must
        // fail and the constructor must pass the error on.
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos, Database(tmp.ruta(QStringLiteral("no/existe/x.db"))));

        const QString basura = tmp.ruta(QStringLiteral("basura.db"));
        QFile f(basura);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 equal bytes without the header SQLite expects: long enough to be read as a
        // database, and refused for its content rather than for being empty, since an empty file
        // is accepted as a new database.
        const QByteArray contenido(4096, 'z');
        f.write(contenido);
        // Closing writes the buffered bytes to the disk before SQLite reads the file.
        f.close();
        try {
            Database db(basura);
            QFAIL("a file that is not a database must not open");
        } catch (const ErrorBaseDatos& e) {
            QVERIFY(e.texto().contains(QStringLiteral("not a database")));
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), contenido);  // untouched
    }

    void fila_por_nombre_y_posicion() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // One column of each kind, real, text, null and integer, so the typed readers can be told
        // apart on a single row.
        auto f = db->conn->consultar_uno(QStringLiteral("SELECT 12.5 AS descuento, 'x' AS t, NULL AS n, 3 AS e"));
        QVERIFY(f);
        QCOMPARE(f->keys(), (QStringList{"descuento", "t", "n", "e"}));
        QVERIFY(f->at(0).es_real());
        QCOMPARE(f->entero("e"), 3);
        QVERIFY((*f)["e"].es_entero());
        QCOMPARE(f->real("descuento"), 12.5);
        QVERIFY(f->es_nulo("n"));
        QCOMPARE(f->opt_texto("n"), std::nullopt);
        // Asking for a column the query did not select is an error, unlike a null value, which
        // opt_texto returns as an empty optional. A misspelt name therefore does not pass for
        // missing data.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, f->texto("no_seleccionada"));
        // Copies share their values until one of them changes: the others keep theirs.
        Fila copia = *f;
        // poner replaces the value when the name exists and adds a column when it does not. Both
        // are tried on the copy, because each must detach it from the shared values before
        // writing.
        copia.poner(QStringLiteral("t"), QStringLiteral("y"));
        copia.poner(QStringLiteral("nueva"), 7);
        QCOMPARE(f->texto("t"), QStringLiteral("x"));
        QVERIFY(!f->contiene("nueva"));
        QCOMPARE(copia.texto("t"), QStringLiteral("y"));
        QCOMPARE(copia.entero("nueva"), 7);
        // A row that came from no query can also be filled by hand, starting from zero columns.
        Fila vacia;
        vacia.poner(QStringLiteral("id"), 1);
        QCOMPARE(vacia.size(), 1);
    }
};

QTEST_GUILESS_MAIN(PruebaEsquema)
#include "test_database_esquema.moc"
