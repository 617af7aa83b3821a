// Purchases raise stock and costs in one transaction; shopping lists only plan.
#include "apoyo.h"
#include "almacen/database.h"
#include "base/reloj.h"

#include <QtTest>

namespace {

// Exercises supplier purchases and shopping lists against a fresh temporary database in each test.
// The helpers insert suppliers, products and sizes with plain SQL, the tests commit them, and then
// the Database calls run on the same connection. Results are checked both through the listing
// calls and by direct queries, so a getter cannot hide a wrong row. Purchases are followed through
// to stock, cost and the movement log, while lists are followed through saving, replacing,
// marking, deleting and suggesting. The clock is fixed before each test and moved forward inside
// some, which makes dates and ordering exact.
qint64 proveedor(Database& db, const QString& nombre, bool activo = true) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO proveedores (nombre, activo) VALUES (?, ?)"), {nombre, activo});
    // Read straight after the insert, before another insert on this connection can replace the id.
    return db.conn->ultimo_id();
}
// The default cost of 8 is relied on further down: it is the value a purchase must leave alone
// when costs are not updated, and the one a size without its own cost falls back to.
qint64 producto(Database& db, const QString& nombre, double costo = 8, bool activo = true) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, precio_costo, precio_venta, activo) "
                                     "VALUES (?, ?, 20, ?)"),
                      {nombre, costo, activo});
    return db.conn->ultimo_id();
}
// The defaults describe an active, counted size with 0 in stock and a minimum of 5, so it is
// already due for restocking unless a test says otherwise. Tests set fields by name, and C++ wants
// those names in declaration order, so reordering the fields breaks the callers.
struct DatosVariante {
    int stock = 0;
    int minimo = 5;
    bool controla = true;
    bool alerta = true;
    // Left empty, the size has no cost of its own and its product's cost applies.
    std::optional<double> costo;
    QString tamano;
    bool activa = true;
};
qint64 variante(Database& db, qint64 producto_id, const DatosVariante& d = {}) {
    // An empty size name is bound as a default Valor instead of an empty string, so a product with
    // a single unnamed size has no size text at all.
    db.conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, stock, stock_minimo, controla_stock, "
                                     "alerta_stock, precio_costo, activo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {producto_id, d.tamano.isEmpty() ? Valor() : Valor(d.tamano), d.stock, d.minimo, d.controla,
                       d.alerta, d.costo, d.activa});
    return db.conn->ultimo_id();
}
// Reads one value over the connection under test. That connection also sees its own uncommitted
// writes, so a correct value here does not prove that a commit took place.
qint64 entero(Database& db, const QString& sql, const Parametros& p = {}) { return db.conn->escalar(sql, p).entero(); }
double real(Database& db, const QString& sql, const Parametros& p = {}) { return db.conn->escalar(sql, p).real(); }

}  // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row with its own database.
class PruebaCompras : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and before each data row, so the starting moment is 2026-04-10
    // 09:30:00 even after a test that moved the clock.
    void init() { reloj::fijar(QDateTime(QDate(2026, 4, 10), QTime(9, 30))); }
    // Runs after a failed check too, so a moved clock does not outlive its test.
    void cleanup() { reloj::fijar(std::nullopt); }

    void compra_sube_stock_y_costo_data() {
        QTest::addColumn<bool>("actualizar_costo");
        QTest::addColumn<double>("costo_final");
        // Both lines of the purchase belong to the same product, at 10.0 and then 12.0, so the
        // later line decides the cost.
        QTest::newRow("con actualización: queda el último costo") << true << 12.0;
        QTest::newRow("sin actualización: el costo no cambia") << false << 8.0;
    }
    void compra_sube_stock_y_costo() {
        QFETCH(bool, actualizar_costo);
        QFETCH(double, costo_final);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 prov = proveedor(*db, QStringLiteral("Harinas del Norte"));
        const qint64 pan = producto(*db, QStringLiteral("Bolillo"));
        const qint64 otro = producto(*db, QStringLiteral("Dona"));
        // Counted size: 4 in stock plus 2 bought must give 6.
        const qint64 chico = variante(*db, pan, {.stock = 4, .tamano = QStringLiteral("Chico")});
        // This size is not counted and has its own cost, so it shows that buying 3 moves neither
        // its stock nor that 9.5.
        const qint64 grande = variante(*db, pan, {.stock = 0, .controla = false, .costo = 9.5,
                                                  .tamano = QStringLiteral("Grande")});
        db->conn->commit();
        // The screen carries a wrong product id on the second line: the variant's own product gets the cost.
        const qint64 id = db->registrar_compra(
            prov,
            {{chico, pan, QStringLiteral("Bolillo"), QStringLiteral("Chico"), 2, 10.0},
             {grande, otro, QStringLiteral("Bolillo"), QStringLiteral("Grande"), 3, 12.0}},
            QStringLiteral("ana"), QStringLiteral("  factura 77  "), actualizar_costo);

        const auto compra = db->conn->consultar_uno(QStringLiteral("SELECT * FROM compras WHERE id = ?"), {id});
        // The supplier's name is read from the purchase row itself, not through a join, so the row
        // holds its own copy.
        QCOMPARE(compra->texto("nombre_proveedor"), QStringLiteral("Harinas del Norte"));
        // 2 x 10.0 + 3 x 12.0 = 20 + 36 = 56.
        QCOMPARE(compra->real("total"), 56.0);
        // The blanks around the note are trimmed before it is stored.
        QCOMPARE(compra->texto("notas"), QStringLiteral("factura 77"));
        QCOMPARE(compra->texto("fecha"), QStringLiteral("2026-04-10 09:30:00"));
        QCOMPARE(entero(*db, QStringLiteral("SELECT COUNT(*) FROM compra_detalle WHERE compra_id = ?"), {id}), 2);
        QCOMPARE(real(*db, QStringLiteral("SELECT subtotal FROM compra_detalle WHERE variante_id = ?"), {grande}), 36.0);
        QCOMPARE(entero(*db, QStringLiteral("SELECT stock FROM variantes WHERE id = ?"), {chico}), 6);
        // Three units were bought, but with controla_stock off the figure stays where it was.
        QCOMPARE(entero(*db, QStringLiteral("SELECT stock FROM variantes WHERE id = ?"), {grande}), 0);
        QCOMPARE(real(*db, QStringLiteral("SELECT precio_costo FROM productos WHERE id = ?"), {pan}), costo_final);
        // The product wrongly named on the second line keeps its cost in both data rows.
        QCOMPARE(real(*db, QStringLiteral("SELECT precio_costo FROM productos WHERE id = ?"), {otro}), 8.0);
        // Updating costs reaches the product only; a size's own cost stays, even when the flag is
        // on.
        QCOMPARE(real(*db, QStringLiteral("SELECT precio_costo FROM variantes WHERE id = ?"), {grande}), 9.5);
        // One entry per line, also for the size whose stock is not counted.
        const auto movimientos = db->listar_movimientos_inventario();
        QCOMPARE(movimientos.size(), size_t(2));
        for (const Fila& m : movimientos) {
            QCOMPARE(m.texto("tipo"), QStringLiteral("ENTRADA"));
            // The reason carries the purchase id as its folio, which ties a movement back to its
            // purchase.
            QCOMPARE(m.texto("motivo"), QStringLiteral("Compra a 'Harinas del Norte' (folio #%1)").arg(id));
        }
    }

    // Each row breaks a single rule and keeps the other values valid, so the expected message can
    // come from that rule alone.
    void compra_rechazada_no_escribe_nada_data() {
        QTest::addColumn<bool>("proveedor_activo");
        QTest::addColumn<bool>("sin_items");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<double>("costo");
        // Zero means the size the test creates. Another value is used as it is, and 999 matches
        // nothing because a fresh database holds one size.
        QTest::addColumn<qint64>("variante");
        QTest::addColumn<QString>("error");
        // An inactive supplier is refused with the message for one that does not exist.
        QTest::newRow("proveedor dado de baja") << false << false << 1 << 1.0 << qint64(0)
                                                << "El proveedor seleccionado no existe.";
        QTest::newRow("sin productos") << true << true << 1 << 1.0 << qint64(0)
                                       << "Agrega al menos un producto a la compra.";
        QTest::newRow("cantidad cero") << true << false << 0 << 1.0 << qint64(0)
                                       << "La cantidad de 'Harina' debe ser mayor a cero.";
        // Only below zero is refused; a cost of exactly 0.0 is accepted, as
        // compra_de_costo_cero_y_fallo_a_medias shows.
        QTest::newRow("costo negativo") << true << false << 1 << -0.5 << qint64(0)
                                        << "El costo de 'Harina' no puede ser negativo.";
        QTest::newRow("tamaño que ya no existe") << true << false << 1 << 1.0 << qint64(999)
                                                 << "El producto 'Harina' ya no existe.";
    }
    void compra_rechazada_no_escribe_nada() {
        QFETCH(bool, proveedor_activo);
        QFETCH(bool, sin_items);
        QFETCH(int, cantidad);
        QFETCH(double, costo);
        QFETCH(qint64, variante);
        QFETCH(QString, error);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 prov = proveedor(*db, QStringLiteral("Molino"), proveedor_activo);
        const qint64 p = producto(*db, QStringLiteral("Harina"));
        // QFETCH declared a local called variante that hides the helper, so the leading :: is
        // needed to reach the function.
        const qint64 v = ::variante(*db, p, {.stock = 3});
        // Commits the fixtures first, so a rollback inside the refused call cannot take the
        // supplier and the size away with it.
        db->conn->commit();
        std::vector<Database::ItemCompra> items;
        if (!sin_items) {
            // A good first line, so a refusal of the second must also drop the first.
            items.push_back({v, p, QStringLiteral("Harina"), std::nullopt, 1, 2.0});
            items.push_back({variante ? variante : v, p, QStringLiteral("Harina"), std::nullopt, cantidad, costo});
        }
        // The exception is caught by hand because its text is compared too. An error of another
        // type is not caught here and fails the test.
        try {
            db->registrar_compra(prov, items, QStringLiteral("ana"));
            QFAIL("should have been refused");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), error);
        }
        QCOMPARE(entero(*db, QStringLiteral("SELECT COUNT(*) FROM compras")), 0);
        // Still 3 and not 4: the valid first line, for one unit, left no trace either.
        QCOMPARE(entero(*db, QStringLiteral("SELECT stock FROM variantes WHERE id = ?"), {v}), 3);
        QCOMPARE(entero(*db, QStringLiteral("SELECT COUNT(*) FROM movimientos_inventario")), 0);
        // A refusal must also close the transaction, or the next write on this connection would
        // join one left open.
        QVERIFY(!db->conn->en_transaccion());
    }

    void compra_de_costo_cero_y_fallo_a_medias() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 prov = proveedor(*db, QStringLiteral("Molino"));
        const qint64 p = producto(*db, QStringLiteral("Harina"));
        const qint64 v = variante(*db, p, {.stock = 3});
        db->conn->commit();
        // The last two arguments are left out, and the cost is updated all the same: the 0.0
        // replaces the product's 8.
        const qint64 id = db->registrar_compra(prov, {{v, p, QStringLiteral("Harina"), std::nullopt, 2, 0.0}},
                                               QStringLiteral("ana"));
        QCOMPARE(real(*db, QStringLiteral("SELECT total FROM compras WHERE id = ?"), {id}), 0.0);
        QCOMPARE(entero(*db, QStringLiteral("SELECT stock FROM variantes WHERE id = ?"), {v}), 5);

        // The movement log fails after the stock and the cost were written: all of it goes.
        db->conn->ejecutar(QStringLiteral("CREATE TRIGGER bitacora_rota BEFORE INSERT ON movimientos_inventario "
                                          "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
        // Committed on its own so that undoing the purchase does not undo the trigger as well.
        db->conn->commit();
        // In SQLite, ABORT undoes only the statement that failed and leaves the transaction open.
        // The earlier writes of this purchase therefore vanish only if registrar_compra rolls back
        // itself. The failure arrives as ErrorBaseDatos, not as a validation error.
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos,
                                 db->registrar_compra(prov, {{v, p, QStringLiteral("Harina"), std::nullopt, 4, 7.0}},
                                                      QStringLiteral("ana")));
        // The one left is the first purchase. Stock stays at 3 + 2 = 5 and does not reach 9.
        QCOMPARE(entero(*db, QStringLiteral("SELECT COUNT(*) FROM compras")), 1);
        QCOMPARE(entero(*db, QStringLiteral("SELECT stock FROM variantes WHERE id = ?"), {v}), 5);
        // The 0.0 comes from the first purchase; a surviving write from the second would show 7.0.
        QCOMPARE(real(*db, QStringLiteral("SELECT precio_costo FROM productos WHERE id = ?"), {p}), 0.0);
    }

    void listar_compras_por_proveedor_y_dia() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 a = proveedor(*db, QStringLiteral("A"));
        const qint64 b = proveedor(*db, QStringLiteral("B"));
        const qint64 p = producto(*db, QStringLiteral("Harina"));
        const qint64 v = variante(*db, p);
        db->conn->commit();
        const Database::ItemCompra item{v, p, QStringLiteral("Harina"), std::nullopt, 1, 1.0};
        const qint64 c1 = db->registrar_compra(a, {item}, QStringLiteral("ana"));
        // The next two purchases share this timestamp, so the date alone cannot order them and the
        // listing has to put the higher id first.
        reloj::fijar(QDateTime(QDate(2026, 4, 12), QTime(8, 0)));
        const qint64 c2 = db->registrar_compra(b, {item}, QStringLiteral("ana"));
        const qint64 c3 = db->registrar_compra(a, {item}, QStringLiteral("ana"));
        // Reduces the rows to their ids in the order received, so one comparison checks both which
        // rows came back and their order.
        auto ids = [](const std::vector<Compra>& filas) {
            QList<qint64> r;
            for (const Fila& f : filas) r << f.entero("id");
            return r;
        };
        QCOMPARE(ids(db->listar_compras()), (QList<qint64>{c3, c2, c1}));
        // A supplier id of 0 means no supplier filter, the same as leaving it out.
        QCOMPARE(ids(db->listar_compras(std::nullopt, std::nullopt, 0)), (QList<qint64>{c3, c2, c1}));
        QCOMPARE(ids(db->listar_compras(std::nullopt, std::nullopt, a)), (QList<qint64>{c3, c1}));
        // Both ends are whole days and inclusive: the same day twice finds the purchases made at
        // 08:00 that day.
        QCOMPARE(ids(db->listar_compras(QStringLiteral("2026-04-12"), QStringLiteral("2026-04-12"))),
                 (QList<qint64>{c3, c2}));
        // Supplier B bought only on the 12th, so both filters apply together and the result is
        // empty.
        QCOMPARE(ids(db->listar_compras(QStringLiteral("2026-04-01"), QStringLiteral("2026-04-10"), b)),
                 QList<qint64>{});
    }

    void lista_nueva_y_reemplazada() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 prov = proveedor(*db, QStringLiteral("Lácteos Sofía"), false);
        const qint64 p = producto(*db, QStringLiteral("Leche"));
        const qint64 v = variante(*db, p);
        db->conn->commit();
        std::vector<Database::ItemListaCompra> cinco;
        // All five lines name the same size with quantities 1 to 5; they must stay five lines and
        // not be merged into one.
        for (int i = 1; i <= 5; ++i) cinco.push_back({v, QStringLiteral("Leche"), std::nullopt, i, 10.0});
        // No lista_id is given, so this creates a list. The name is trimmed, and a note of blanks
        // only is stored as null.
        const qint64 id = db->guardar_lista_compra(
            QStringLiteral("  Semana  "), cinco,
            {.proveedor_id = prov, .notas = QStringLiteral("   "), .empleado_usuario = QStringLiteral("ana")});
        // Bound by value and not const, because both names are assigned again after the list is
        // replaced.
        auto [lista, lineas] = db->obtener_lista_compra(id);
        QVERIFY(lista);
        QCOMPARE(lista->texto("nombre"), QStringLiteral("Semana"));
        QCOMPARE(lista->texto("nombre_proveedor"), QStringLiteral("Lácteos Sofía"));  // copied even when inactive
        QVERIFY(lista->es_nulo("notas"));
        QCOMPARE(lista->entero("comprada"), 0);
        QCOMPARE(lineas.size(), size_t(5));
        // Marked as bought before the replacement, so the later check can tell whether saving
        // again resets the mark.
        db->marcar_lista_comprada(id);
        const QString creada = lista->texto("fecha");

        // A day later, so a creation date rewritten by the second save would differ from the
        // first.
        reloj::fijar(QDateTime(QDate(2026, 4, 11), QTime(9, 0)));
        // The second line names a size removed since: it keeps its line by name.
        const qint64 mismo = db->guardar_lista_compra(
            QStringLiteral("Semana 2"),
            {{v, QStringLiteral("Leche"), std::nullopt, 2, std::nullopt}, {4242, QStringLiteral("Crema"), std::nullopt, 1, 30.0}},
            {.notas = QStringLiteral("urgente"), .empleado_usuario = QStringLiteral("beto"), .lista_id = id});
        // With lista_id set, the list is replaced in place and keeps its id.
        QCOMPARE(mismo, id);
        std::tie(lista, lineas) = db->obtener_lista_compra(id);
        QCOMPARE(lista->texto("nombre"), QStringLiteral("Semana 2"));
        QCOMPARE(lista->texto("fecha"), creada);
        QCOMPARE(lista->entero("comprada"), 1);
        // The second save came from beto, but the list keeps the user who created it.
        QCOMPARE(lista->texto("empleado_usuario"), QStringLiteral("ana"));
        // Replacing does not merge: leaving the supplier out clears both its id and the copied
        // name.
        QVERIFY(lista->es_nulo("proveedor_id"));
        QVERIFY(lista->es_nulo("nombre_proveedor"));
        QCOMPARE(lista->texto("notas"), QStringLiteral("urgente"));
        // Two and not seven: the old lines are removed before the new ones count.
        QCOMPARE(lineas.size(), size_t(2));
        // A missing estimate stays null and is not turned into 0.
        QVERIFY(lineas[0].es_nulo("costo_estimado"));
        // No size has id 4242, so the link is dropped while the product name keeps the line
        // readable.
        QVERIFY(lineas[1].es_nulo("variante_id"));
        QCOMPARE(lineas[1].texto("nombre_producto"), QStringLiteral("Crema"));
    }

    void lista_rechazada_deja_todo_como_estaba_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<bool>("sin_items");
        // 1 is the list the test saves first, and 77 is an id that was never handed out.
        QTest::addColumn<qint64>("lista");
        QTest::addColumn<QString>("error");
        QTest::newRow("sin nombre") << "  " << 1 << false << qint64(1)
                                    << "La lista necesita un nombre para poder encontrarla después.";
        QTest::newRow("vacía") << "Semana" << 1 << true << qint64(1)
                               << "La lista está vacía: agrégale al menos un producto.";
        QTest::newRow("cantidad cero") << "Semana" << 0 << false << qint64(1)
                                       << "La cantidad de 'Leche' debe ser mayor a cero.";
        QTest::newRow("lista borrada") << "Semana" << 1 << false << qint64(77) << "Esa lista ya no existe.";
    }
    void lista_rechazada_deja_todo_como_estaba() {
        QFETCH(QString, nombre);
        QFETCH(int, cantidad);
        QFETCH(bool, sin_items);
        QFETCH(qint64, lista);
        QFETCH(QString, error);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // A line may carry only a name, with no size behind it, so this test needs no product
        // fixtures.
        const qint64 id = db->guardar_lista_compra(QStringLiteral("Original"),
                                                   {{std::nullopt, QStringLiteral("Azúcar"), std::nullopt, 3, 5.0}});
        // The data rows name the list by the literal 1, so they mean what they say only while this
        // holds.
        QCOMPARE(id, 1);
        std::vector<Database::ItemListaCompra> items;
        if (!sin_items) {
            // A valid line comes first, so the zero quantity is found only at the second one.
            items.push_back({std::nullopt, QStringLiteral("Huevo"), std::nullopt, 2, 1.0});
            items.push_back({std::nullopt, QStringLiteral("Leche"), std::nullopt, cantidad, 1.0});
        }
        try {
            db->guardar_lista_compra(nombre, items, {.lista_id = lista});
            QFAIL("should have been refused");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), error);
        }
        const auto [guardada, lineas] = db->obtener_lista_compra(id);
        QCOMPARE(guardada->texto("nombre"), QStringLiteral("Original"));
        // The original single line is still there, so a refused replacement has not already
        // cleared the old lines.
        QCOMPARE(lineas.size(), size_t(1));
        // For the unknown id 77, this shows that no new list was created in its place.
        QCOMPARE(entero(*db, QStringLiteral("SELECT COUNT(*) FROM listas_compra")), 1);
    }

    void listas_pendientes_primero_con_totales() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 vieja = db->guardar_lista_compra(
            QStringLiteral("Vieja"), {{std::nullopt, QStringLiteral("A"), std::nullopt, 2, 2.5},
                                      {std::nullopt, QStringLiteral("B"), std::nullopt, 4, std::nullopt}});
        reloj::fijar(QDateTime(QDate(2026, 4, 11), QTime(9, 0)));
        // Newer than the first list, so only its bought mark can place it after that one.
        const qint64 comprada = db->guardar_lista_compra(QStringLiteral("Comprada"),
                                                         {{std::nullopt, QStringLiteral("C"), std::nullopt, 1, 1.0}});
        reloj::fijar(QDateTime(QDate(2026, 4, 12), QTime(9, 0)));
        const qint64 nueva = db->guardar_lista_compra(QStringLiteral("Nueva"),
                                                      {{std::nullopt, QStringLiteral("D"), std::nullopt, 1, 1.0}});
        // The clock now stands at the 12th while this list was saved on the 11th, so the date
        // checked next is that of the marking.
        db->marcar_lista_comprada(comprada);
        QCOMPARE(db->obtener_lista_compra(comprada).first->texto("fecha_comprada"),
                 QStringLiteral("2026-04-12 09:00:00"));

        auto ids = [](const std::vector<ListaCompra>& filas) {
            QList<qint64> r;
            for (const Fila& f : filas) r << f.entero("id");
            return r;
        };
        const auto todas = db->listar_listas_compra();
        // Pending lists come first, newest to oldest, and the bought one goes last although it is
        // newer than vieja.
        QCOMPARE(ids(todas), (QList<qint64>{nueva, vieja, comprada}));
        // Both lines are counted, while the total below comes from the first alone: 2 x 2.5 = 5.0.
        QCOMPARE(todas[1].entero("renglones"), 2);
        QCOMPARE(todas[1].real("total_estimado"), 5.0);  // a line without a cost counts 0
        QCOMPARE(ids(db->listar_listas_compra(false)), (QList<qint64>{nueva, vieja}));

        // Unmarking clears the purchase date and puts the list back among the pending ones.
        db->marcar_lista_comprada(comprada, false);
        QVERIFY(db->obtener_lista_compra(comprada).first->es_nulo("fecha_comprada"));
        QCOMPARE(ids(db->listar_listas_compra(false)).size(), 3);
        // An unknown id raises an error; an update that matches no row would otherwise pass in
        // silence.
        QVERIFY_THROWS_EXCEPTION(ErrorValidacion, db->marcar_lista_comprada(999));
    }

    void eliminar_lista_deja_auditoria() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 id = db->guardar_lista_compra(QStringLiteral("Fiesta"),
                                                   {{std::nullopt, QStringLiteral("A"), std::nullopt, 2, 2.5}});
        db->eliminar_lista_compra(id, QStringLiteral("ana"));
        // A missing list comes back with an empty first member, which must be tested before it is
        // dereferenced.
        QVERIFY(!db->obtener_lista_compra(id).first);
        // The lines go together with their list, so none is left pointing at a deleted id.
        QCOMPARE(entero(*db, QStringLiteral("SELECT COUNT(*) FROM lista_compra_detalle")), 0);
        const auto auditoria = db->listar_auditoria();
        // Saving the list wrote no audit entry; only the deletion did.
        QCOMPARE(auditoria.size(), size_t(1));
        QCOMPARE(auditoria[0].texto("accion"), QStringLiteral("ELIMINAR_LISTA_COMPRA"));
        QCOMPARE(auditoria[0].texto("entidad"), QStringLiteral("listas_compra"));
        QCOMPARE(auditoria[0].entero("entidad_id"), id);
        // The entry quotes the list's name, which is no longer available from the row once it is
        // deleted.
        QCOMPARE(auditoria[0].texto("detalle"), QStringLiteral("Se eliminó la lista de compra 'Fiesta'."));
        QCOMPARE(auditoria[0].texto("empleado_usuario"), QStringLiteral("ana"));
        try {
            db->eliminar_lista_compra(id, QStringLiteral("ana"));
            QFAIL("should have been refused");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("Esa lista ya no existe."));
        }
        // The refused second deletion adds no entry.
        QCOMPARE(db->listar_auditoria().size(), size_t(1));
    }

    void sugerencia_de_lo_que_esta_bajo_minimo() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 pastel = producto(*db, QStringLiteral("Pastel"));
        const qint64 baja = producto(*db, QStringLiteral("Descontinuado"), 8, false);
        // Stock equal to the minimum already counts as low.
        const qint64 en_minimo = variante(*db, pastel, {.stock = 5, .minimo = 5, .costo = 40.0, .tamano = QStringLiteral("Grande")});
        const qint64 debajo = variante(*db, pastel, {.stock = 2, .minimo = 5, .tamano = QStringLiteral("Chico")});
        // With a minimum of 0, an empty size still qualifies, because 0 is not above 0.
        const qint64 agotado_sin_minimo = variante(*db, pastel, {.stock = 0, .minimo = 0, .tamano = QStringLiteral("Mini")});
        // From here each size misses one condition: no alert wanted, 6 above a minimum of 5, an
        // inactive size, and an active size of an inactive product.
        variante(*db, pastel, {.stock = 0, .alerta = false, .tamano = QStringLiteral("Sin alerta")});
        variante(*db, pastel, {.stock = 6, .minimo = 5, .tamano = QStringLiteral("Surtido")});
        variante(*db, pastel, {.stock = 1, .tamano = QStringLiteral("Inactivo"), .activa = false});
        variante(*db, baja, {.stock = 1});
        db->conn->commit();

        const auto s = db->sugerencia_lista_compra();
        QList<qint64> ids;
        for (const Fila& f : s) ids << f.entero("variante_id");
        // Stocks 0, 2 and 5 come lowest first, the reverse of the order in which they were
        // inserted.
        QCOMPARE(ids, (QList<qint64>{agotado_sin_minimo, debajo, en_minimo}));
        QCOMPARE(s[0].entero("cantidad"), 1);  // nothing missing still proposes one
        // The proposal is the minimum less the stock, 5 - 2 = 3, and at least one.
        QCOMPARE(s[1].entero("cantidad"), 3);
        QCOMPARE(s[2].entero("cantidad"), 1);
        // The size's own cost wins over its product's 8.
        QCOMPARE(s[2].real("costo_estimado"), 40.0);
        // Without a cost of its own it proposes its product's, so the list does not arrive at $0.00.
        QCOMPARE(s[1].real("costo_estimado"), 8.0);
        QCOMPARE(s[1].texto("variante_desc"), QStringLiteral("Chico"));
        QCOMPARE(s[1].texto("nombre_producto"), QStringLiteral("Pastel"));
        QCOMPARE(s[1].entero("stock"), 2);
        QCOMPARE(s[1].entero("stock_minimo"), 5);
    }
};

// Runs without a display, on a core application only. The moc include after it is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(PruebaCompras)
#include "test_database_compras.moc"
