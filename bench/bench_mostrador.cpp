// The counter's speed on generated shops of 50,000 and 200,000 variants: each figure
// next to a bare side that is a true lower bound for the same answer.
//
//   build/bench/bench_mostrador --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//
// The shops live beside the program (or in $DORVENA_BENCH_DIR) and are made the first
// time; $DORVENA_BENCH_TAMANOS picks the sizes ("50000,200000" by default). The search
// texts are each class's slowest, chosen by measuring at start (printed first).
#include "almacen/database.h"
#ifndef DORVENA_BENCH_ANTES
#include "almacen/lista_busqueda.h"
#endif
#include "base/reloj.h"
#include "tienda_grande.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace {

// A macro and not a constant, so the compiler can join it to each query's tail. The tail must name
// the tables v and p. A variant's own price wins over the product's: with no price on the variant
// and 250 on the product, the effective price is 250.
#define COLUMNAS_BUSQUEDA                                                                                  \
    "SELECT v.*, p.nombre AS nombre_producto, p.categoria AS categoria, "                                  \
    "COALESCE(v.precio_venta, p.precio_venta) AS precio_venta_efectivo, "                                  \
    "COALESCE(v.precio_costo, p.precio_costo) AS precio_costo_efectivo, p.tipo_producto AS tipo_producto, " \
    "p.proveedor AS proveedor, p.proveedor_id AS proveedor_id "
// SQL's best plan for the search: products walked in name order, stopping at the 15th row.
const char* const SQL_BUSQUEDA =
    COLUMNAS_BUSQUEDA "FROM productos p CROSS JOIN variantes v ON v.producto_id = p.id WHERE "
    "(p.nombre LIKE ?1 OR v.codigo LIKE ?1 OR p.categoria LIKE ?1 OR v.tamano LIKE ?1 OR v.sabor LIKE ?1) "
    "AND v.activo = 1 AND p.activo = 1 ORDER BY p.nombre COLLATE NOCASE, v.tamano, v.sabor, v.id LIMIT 15";
// The kept rows by id, as any in-memory answer must read them.
const char* const SQL_FILA =
    COLUMNAS_BUSQUEDA "FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE v.id = ?";
// Written out because it leaves out the product type and supplier columns of COLUMNAS_BUSQUEDA. An
// inactive variant, or one of an inactive product, gives no row.
const char* const SQL_CODIGO =
    "SELECT v.*, p.nombre AS nombre_producto, p.categoria AS categoria, "
    "COALESCE(v.precio_venta, p.precio_venta) AS precio_venta_efectivo, "
    "COALESCE(v.precio_costo, p.precio_costo) AS precio_costo_efectivo FROM variantes v "
    "JOIN productos p ON p.id = v.producto_id WHERE v.codigo = ? AND v.activo = 1 AND p.activo = 1";
// The FROM is part of the macro, so whatever follows it must begin with WHERE.
#define COLUMNAS_PROMOS "id, tipo, porcentaje, precio_especial, dias_semana, fecha_inicio, fecha_fin FROM promociones "
// Opens one more UNION ALL branch and ends in AND, so each use adds its own scope condition. The
// NOT leaves out the promotions tied to a product with a type other than PORCENTAJE_DIA, which
// belong to the first branch; without it, one could come back twice.
#define DE_ALCANCE                                      \
    " UNION ALL SELECT 1 AS de_alcance, " COLUMNAS_PROMOS \
    "WHERE activo = 1 AND NOT (tipo <> 'PORCENTAJE_DIA' AND producto_id IS NOT NULL) AND "
// ?1 is the category and ?2 the product. The last three branches take every scope that is neither
// CATEGORIA nor PRODUCTO by ranges: before the first, between the two, and after the second. A
// scope 'M', for example, falls in the middle range. UNION ALL does not remove duplicates, so the
// branches must not overlap.
const char* const SQL_PROMOS =
    "SELECT 0 AS de_alcance, " COLUMNAS_PROMOS "WHERE producto_id = ?2 AND activo = 1 AND tipo <> 'PORCENTAJE_DIA' "
    DE_ALCANCE "alcance = 'CATEGORIA' AND alcance_categoria = ?1"
    DE_ALCANCE "alcance = 'PRODUCTO' AND producto_id = ?2"
    DE_ALCANCE "alcance < 'CATEGORIA'"
    DE_ALCANCE "alcance > 'CATEGORIA' AND alcance < 'PRODUCTO'"
    DE_ALCANCE "alcance > 'PRODUCTO'";
// The counters' least work: the best plan of each count over its partial indexes, and the
// other counters' own statements.
const char* const SQL_CONTADORES[] = {
    "SELECT id FROM turnos_caja WHERE fecha_cierre IS NULL ORDER BY id DESC LIMIT 1",
    "SELECT (SELECT count(*) FROM variantes v WHERE v.activo = 1 AND v.alerta_stock = 1 AND v.stock <= v.stock_minimo) "
    "- (SELECT count(*) FROM productos p CROSS JOIN variantes v ON v.producto_id = p.id WHERE p.activo IS NOT 1 AND "
    "v.activo = 1 AND v.alerta_stock = 1 AND v.stock <= v.stock_minimo)",
    "SELECT count(*) FROM ventas INDEXED BY idx_ventas_pedidos_abiertos "
    "WHERE metodo_pago = 'Apartado' AND estado_pedido IS NOT 'Entregado'",
    "SELECT EXISTS(SELECT 1 FROM promociones WHERE activo = 1 AND fecha_fin IS NOT NULL AND fecha_fin <> '' "
    "AND fecha_fin < date('now'))",
    "SELECT dias_semana, fecha_inicio, fecha_fin FROM promociones WHERE activo = 1",
    "SELECT valor FROM config WHERE clave = 'notas_personalizadas'"};

// A bare connection with the same settings as the data store's.
struct Bare {
    // Owned by this struct and closed in its destructor; the benchmarks also use it directly for
    // the last row id and for reading the list.
    sqlite3* db = nullptr;
    // Keyed by the statement's text, not by its address, so equal texts share one statement. The
    // lookup builds a std::string on each call, and that small cost is part of the bare figures.
    std::map<std::string, sqlite3_stmt*> cache;
    explicit Bare(const QString& ruta) {
        sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000; PRAGMA synchronous = EXTRA", nullptr,
                     nullptr, nullptr);
    }
    // Statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has any.
    ~Bare() {
        for (auto& [_, s] : cache) sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // Prepares the statement on its first use and returns it reset, ready to bind. A reset does
    // not clear the bindings, so callers must bind every parameter whose value changes. The reset
    // also readies the inserts and updates that a caller stepped and left as they were.
    sqlite3_stmt* st(const char* sql) {
        auto& s = cache[sql];
        if (!s) sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        sqlite3_reset(s);
        return s;
    }
    // Steps to the end reading every column, as a caller that uses the rows must.
    int leer(sqlite3_stmt* s) {
        int filas = 0;
        // The column count is fixed by the statement, so it is asked once and not for every row.
        const int n = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++filas;
            for (int c = 0; c < n; ++c) {
                // Each value is read in its stored type, so no conversion is added to the time.
                // Nulls and blobs are counted with their row but not read.
                switch (sqlite3_column_type(s, c)) {
                    case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(s, c)); break;
                    case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(s, c)); break;
                    case SQLITE_TEXT: benchmark::DoNotOptimize(sqlite3_column_text(s, c)); break;
                    default: break;
                }
            }
        }
        // Outside a transaction, this reset is what ends the read and lets go of the shared lock.
        // Inside one, the lock stays until the COMMIT.
        sqlite3_reset(s);
        return filas;
    }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// One shop seen from both sides: the data store and a bare connection open on the same file, with
// the texts that the search benchmarks type.
struct Tienda {
    TiendaGrande t;
    std::unique_ptr<Database> db;
    std::unique_ptr<Bare> bare;
#ifndef DORVENA_BENCH_ANTES
    std::unique_ptr<ListaBusqueda> lista;  // the bare side's copy, read once outside the timing
#endif
    std::vector<TextoDePrueba> textos;
};
// Benchmarks keep raw Tienda pointers, so each shop is held by its own unique_ptr and does not
// move when the vector grows.
std::vector<std::unique_ptr<Tienda>> g_tiendas;

// The limit of 15 is the same in the in-memory and LIKE versions, so the "filas" counter should be
// compared between them before their times are.
void BM_buscar(benchmark::State& state, Tienda* t, QString texto) {
    size_t filas = 0;
    for (auto _ : state) filas = t->db->buscar_variantes({.texto = texto, .limite = 15}).size();
    state.counters["filas"] = double(filas);
}

#ifndef DORVENA_BENCH_ANTES
// The least an in-memory answer can do: scan a copy read beforehand (no check that it is
// still the catalogue's) and read the kept rows by id on a bare connection, under one lock.
void BM_bare_buscar(benchmark::State& state, Tienda* t, QString texto) {
    int filas = 0;
    for (auto _ : state) {
        // Rows are added up id by id, so the count starts again in each pass; otherwise the
        // counter would grow with the iterations.
        filas = 0;
        const std::vector<qint64> ids = t->lista->buscar(texto, {.limite = 15});
        // With no match there is nothing to read, so the pass costs only the memory scan and opens
        // no transaction.
        if (ids.empty()) continue;
        t->bare->exec("BEGIN");  // one read lock for all the rows
        for (const qint64 id : ids) {
            // The same cached statement serves every id: st() resets it and only the id is bound
            // again.
            sqlite3_stmt* s = t->bare->st(SQL_FILA);
            sqlite3_bind_int64(s, 1, id);
            filas += t->bare->leer(s);
        }
        t->bare->exec("COMMIT");
    }
    state.counters["filas"] = filas;
}
// The first search after a change to the catalogue reads the copy again (a sale does not).
void BM_leer_lista(benchmark::State& state, Tienda* t) {
    for (auto _ : state) {
        t->bare->exec("BEGIN");
        // The result is a temporary, so releasing the copy is timed along with reading it.
        benchmark::DoNotOptimize(ListaBusqueda::leer(t->bare->db, 0));
        t->bare->exec("COMMIT");
    }
}
#endif

// The first search after an edit to the catalogue: the first product in the order renamed
// to the end of it and back, so each edit moves the copy's whole tail twice, then the text.
// Its bare side is the same search without the edit ("buscar").
void BM_buscar_tras_editar(benchmark::State& state, Tienda* t, QString texto) {
    // The result is dereferenced at once, so the shop must hold at least one product with a
    // variant.
    const Fila primero = *t->db->conn->consultar_uno(QStringLiteral(
        "SELECT p.id, p.nombre FROM productos p WHERE EXISTS (SELECT 1 FROM variantes v WHERE v.producto_id = p.id) "
        "ORDER BY p.nombre COLLATE NOCASE LIMIT 1"));
    const QString original = primero.texto("nombre");
    // Tells which of the two names is in the table now; it flips before each rename, so the passes
    // alternate between the end of the order and the original place.
    bool al_final = false;
    // Goes through the data store's own connection and commits, so no transaction is left open
    // when the timed search begins.
    auto renombrar = [&](const QString& nombre) {
        t->db->conn->ejecutar(QStringLiteral("UPDATE productos SET nombre = ? WHERE id = ?"),
                              {nombre, primero.entero("id")});
        t->db->conn->commit();
    };
    for (auto _ : state) {
        // The rename and its commit stay outside the clock; only the search that follows the edit
        // is timed.
        state.PauseTiming();
        al_final = !al_final;
        renombrar(al_final ? QStringLiteral("zzz ") + original : original);
        state.ResumeTiming();
        benchmark::DoNotOptimize(t->db->buscar_variantes({.texto = texto, .limite = 15}));
    }
    // An odd number of passes ends on the "zzz" name: three passes write it, undo it and write it
    // again. The shop file is kept for later runs, so the original name is put back.
    if (al_final) renombrar(original);
}

// The engine's best plan for the LIKE, for reference: what any search over the tables costs.
void BM_sql_buscar(benchmark::State& state, Tienda* t, QString texto) {
    // The text may appear anywhere in a column: "cho" becomes "%cho%". The buffer outlives the
    // loop, so SQLite can use it without making a copy.
    const QByteArray patron = ("%" + texto + "%").toUtf8();
    int filas = 0;
    for (auto _ : state) {
        sqlite3_stmt* s = t->bare->st(SQL_BUSQUEDA);
        sqlite3_bind_text(s, 1, patron.constData(), int(patron.size()), SQLITE_STATIC);
        filas = t->bare->leer(s);
    }
    state.counters["filas"] = filas;
}

// The top bar's recount as the window did it before: every low-stock row and every
// special order read and counted.
void BM_contadores_listando(benchmark::State& state, Tienda* t) {
    for (auto _ : state) {
        // The sum has no meaning of its own; it keeps each result in use so that the compiler
        // cannot drop the calls.
        long long n = 0;
        benchmark::DoNotOptimize(t->db->turno_abierto());
        n += (long long)t->db->productos_stock_bajo().size();
        for (const Venta& v : t->db->listar_pedidos_especiales())
            if (v.texto("estado_pedido") != QLatin1String("Entregado")) ++n;
        n += (long long)t->db->promociones_activas_hoy().size();
        n += t->db->get_notas_personalizadas().size();
        benchmark::DoNotOptimize(n);
    }
}
#ifndef DORVENA_BENCH_ANTES
// The recount as the window does it now.
void BM_contadores(benchmark::State& state, Tienda* t) {
    // Asks for the same five things as BM_contadores_listando, with counts in place of lists for
    // low stock, orders and promotions, so the two times can be compared.
    for (auto _ : state) {
        long long n = 0;
        benchmark::DoNotOptimize(t->db->turno_abierto());
        n += t->db->contar_stock_bajo();
        n += t->db->contar_pedidos_sin_entregar();
        n += t->db->contar_promociones_activas_hoy();
        n += t->db->get_notas_personalizadas().size();
        benchmark::DoNotOptimize(n);
    }
}
#endif
void BM_bare_contadores(benchmark::State& state, Tienda* t) {
    // No transaction surrounds the statements, so each of the six takes and releases its own read
    // lock.
    for (auto _ : state)
        for (const char* sql : SQL_CONTADORES) benchmark::DoNotOptimize(t->bare->leer(t->bare->st(sql)));
}

void BM_variante_por_codigo(benchmark::State& state, Tienda* t) {
    for (auto _ : state) benchmark::DoNotOptimize(t->db->variante_por_codigo(t->t.codigo_existente));
}
void BM_bare_variante_por_codigo(benchmark::State& state, Tienda* t) {
    // Converted to UTF-8 once, before the loop, so the bare side pays only for the lookup and for
    // reading its row.
    const QByteArray codigo = t->t.codigo_existente.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* s = t->bare->st(SQL_CODIGO);
        sqlite3_bind_text(s, 1, codigo.constData(), int(codigo.size()), SQLITE_STATIC);
        benchmark::DoNotOptimize(t->bare->leer(s));
    }
}

void BM_calcular_subtotal_linea(benchmark::State& state, Tienda* t) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            t->db->calcular_subtotal_linea(t->t.producto_con_promociones, t->t.categoria_con_promociones, 3, 120.0, 10));
}
void BM_bare_calcular_subtotal_linea(benchmark::State& state, Tienda* t) {
    const QByteArray categoria = t->t.categoria_con_promociones.toUtf8();
    // Only reads the promotion rows and works out no subtotal, which keeps it below what the full
    // calculation has to do.
    for (auto _ : state) {
        sqlite3_stmt* a = t->bare->st(SQL_PROMOS);
        // The numbered parameters are bound once each, though several branches of the query use
        // them.
        sqlite3_bind_text(a, 1, categoria.constData(), int(categoria.size()), SQLITE_STATIC);
        sqlite3_bind_int64(a, 2, t->t.producto_con_promociones);
        benchmark::DoNotOptimize(t->bare->leer(a));
    }
}

// A 10-line cash sale of counted variants of products with promotions around them.
std::vector<RenglonCarrito> carrito_de_diez(Tienda* t) {
    // The order is fixed, so both sale benchmarks get the same ten variants. 1013 is prime and
    // does not divide 7919, so only ids that are multiples of 1013 give remainder 0 and sort
    // first: a large shop yields 1013, 2026, 3039 and so on, passing over inactive ones. The lines
    // are thus spread over the table. Quantities go 1, 2, 3, 1 and prices rise from 50 to 59.
    std::vector<RenglonCarrito> carrito;
    for (const Fila& f : t->db->conn->consultar(QStringLiteral(
             "SELECT v.id, v.producto_id, p.categoria FROM variantes v JOIN productos p ON p.id = v.producto_id "
             "WHERE v.activo = 1 AND p.activo = 1 ORDER BY (v.id * 7919) % 1013, v.id LIMIT 10")))
        carrito.push_back({.variante_id = f.entero("id"), .producto_id = f.entero("producto_id"),
                           .nombre = QStringLiteral("Producto %1").arg(f.entero("producto_id")),
                           .variante_desc = QStringLiteral("Mediano / Fresa"), .cantidad = 1 + int(carrito.size()) % 3,
                           .precio_unitario = 50.0 + double(carrito.size()), .costo_unitario = 20.0,
                           .categoria = f.texto("categoria")});
    // The cart is sold again in every pass, so the stock is raised far beyond what a run can use:
    // at 3 units a sale, a billion lasts over 300 million sales. The change is written to the shop
    // file and stays there.
    for (const RenglonCarrito& r : carrito) {
        sqlite3_stmt* s = t->bare->st("UPDATE variantes SET stock = 1000000000, controla_stock = 1 WHERE id = ?");
        sqlite3_bind_int64(s, 1, *r.variante_id);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    return carrito;
}

void BM_registrar_venta(benchmark::State& state, Tienda* t) {
    // Built before the loop, so choosing the variants and raising their stock is not timed.
    const auto carrito = carrito_de_diez(t);
    for (auto _ : state)
        benchmark::DoNotOptimize(t->db->registrar_venta(carrito, QStringLiteral("Efectivo"),
                                                        QStringLiteral("Cliente Mostrador"), 5000, QStringLiteral("caja")));
}
// The same statements in one immediate transaction: stock test, the promotion query of
// each line, the sale, its lines and the stock updates.
void BM_bare_registrar_venta(benchmark::State& state, Tienda* t) {
    const auto carrito = carrito_de_diez(t);
    // Every statement below comes from this connection's cache, so it is prepared in the first
    // pass and reused in the later ones.
    Bare& b = *t->bare;
    for (auto _ : state) {
        // IMMEDIATE takes the write lock before the stock is read, so no other connection can
        // change it between the read and the update.
        b.exec("BEGIN IMMEDIATE");
        for (const RenglonCarrito& r : carrito) {
            // The stock is read but not compared with the quantity; only the cost of the query
            // matters here.
            sqlite3_stmt* s = b.st("SELECT stock, controla_stock FROM variantes WHERE id = ?");
            sqlite3_bind_int64(s, 1, *r.variante_id);
            b.leer(s);
        }
        for (const RenglonCarrito& r : carrito) {
            // The category is optional in a cart line, and so are the ids and the description;
            // carrito_de_diez sets them all, so they can be dereferenced.
            const QByteArray categoria = r.categoria->toUtf8();
            sqlite3_stmt* a = b.st(SQL_PROMOS);
            sqlite3_bind_text(a, 1, categoria.constData(), int(categoria.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(a, 2, *r.producto_id);
            b.leer(a);
        }
        const QByteArray fecha = reloj::ahora_texto().toUtf8();
        sqlite3_stmt* v = b.st(
            "INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id, recibido, cambio, "
            "empleado_usuario, descuento_porcentaje, descuento_monto, saldo_pendiente, fecha_entrega, instrucciones, "
            "estado_pedido) VALUES (?, ?, ?, 'Efectivo', 'Cliente Mostrador', NULL, 5000, ?, 'caja', 0, 0, 0, NULL, "
            "NULL, NULL)");
        sqlite3_bind_text(v, 1, fecha.constData(), int(fecha.size()), SQLITE_STATIC);
        // Constants, not sums over the cart. They agree with each other: 5000 received less a
        // total of 1000 leaves 4000 of change.
        sqlite3_bind_double(v, 2, 1000);
        sqlite3_bind_double(v, 3, 400);
        sqlite3_bind_double(v, 4, 4000);
        sqlite3_step(v);
        // Taken before the first detail line is inserted, since that insert replaces the last row
        // id.
        const sqlite3_int64 venta = sqlite3_last_insert_rowid(b.db);
        for (const RenglonCarrito& r : carrito) {
            const QByteArray nombre = r.nombre.toUtf8();
            const QByteArray desc = r.variante_desc->toUtf8();
            sqlite3_stmt* d = b.st("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, variante_desc, "
                                   "cantidad, precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            sqlite3_bind_int64(d, 1, venta);
            sqlite3_bind_int64(d, 2, *r.variante_id);
            // The two buffers last until the end of this pass and the step runs before that, so
            // SQLite needs no copy; the next pass binds new ones.
            sqlite3_bind_text(d, 3, nombre.constData(), int(nombre.size()), SQLITE_STATIC);
            sqlite3_bind_text(d, 4, desc.constData(), int(desc.size()), SQLITE_STATIC);
            sqlite3_bind_int(d, 5, r.cantidad);
            sqlite3_bind_double(d, 6, r.precio_unitario);
            sqlite3_bind_double(d, 7, r.costo_unitario);
            // Plain quantity times price, with no promotion applied: the second line is 2 x 51 =
            // 102.
            sqlite3_bind_double(d, 8, r.cantidad * r.precio_unitario);
            sqlite3_step(d);
            sqlite3_stmt* u = b.st("UPDATE variantes SET stock = stock - ? WHERE id = ?");
            sqlite3_bind_int(u, 1, r.cantidad);
            sqlite3_bind_int64(u, 2, *r.variante_id);
            sqlite3_step(u);
        }
        // The sale, its ten lines and the ten stock updates share this commit, so the sync to disk
        // is paid once per sale.
        b.exec("COMMIT");
    }
}

// Keeps each benchmark's median (or its single run) and prints them side by side at the end.
class Informe : public benchmark::ConsoleReporter {
public:
    // Keyed by the full benchmark name, with the time in the unit that the benchmark was
    // registered with.
    std::map<std::string, double> medianas;
    // The base class prints its usual lines first, and then the runs are kept. A run that ended in
    // error is skipped, so its name may have no entry.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // Of the aggregates, only the median is kept; the mean, the deviation and the rest are
            // passed over.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const std::string nombre = r.run_name.str();
            // A single run is stored only while its name has no entry, but a median always
            // replaces what is there. With runs of 12, 10 and 11, the 12 is kept at first and the
            // median 11 then takes its place.
            if (r.run_type == Run::RT_Aggregate || !medianas.count(nombre))
                medianas[nombre] = r.GetAdjustedRealTime();
        }
    }
    // Gives -1 for a name with no time, as when a filter on the command line left that benchmark
    // out.
    double de(const std::string& n) const {
        const auto it = medianas.find(n);
        return it == medianas.end() ? -1 : it->second;
    }
};

// Registration and the final table both build their names here, and the report looks them up by
// exact text, as in "buscar/50000/fijo:a". Setting ->Iterations or ->Repetitions on a benchmark
// adds a suffix to its run name, and the table would no longer find it.
std::string nombre(const char* que, const Tienda* t, const QString& detalle = {}) {
    std::string n = std::string(que) + "/" + std::to_string(t->t.variantes);
    if (!detalle.isEmpty()) n += "/" + detalle.toStdString();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before applicationDirPath() is called, which the default place of the shops
    // depends on.
    QCoreApplication app(argc, argv);
    const QStringList tamanos =
        qEnvironmentVariable("DORVENA_BENCH_TAMANOS", QStringLiteral("50000,200000")).split(u',', Qt::SkipEmptyParts);
    for (const QString& n : tamanos) {
        auto t = std::make_unique<Tienda>();
        const QString ruta = ruta_de_tienda(QCoreApplication::applicationDirPath(), n.toInt());
        // Progress goes to stderr, so stdout holds only the results.
        std::fprintf(stderr, "Tienda de %s variantes en %s (se genera la primera vez)...\n", qPrintable(n),
                     qPrintable(ruta));
        // The shop must be complete before the two connections below open it.
        t->t = preparar_tienda_grande(ruta, n.toInt());
        t->db = std::make_unique<Database>(ruta);
        t->bare = std::make_unique<Bare>(ruta);
#ifndef DORVENA_BENCH_ANTES
        {
            // Holds one read transaction while the list is loaded.
            t->bare->exec("BEGIN");
            t->lista = ListaBusqueda::leer(t->bare->db, 0);
            t->bare->exec("COMMIT");
        }
#endif
        Database& db = *t->db;
        // The texts are chosen with the same call and limit that BM_buscar times, so the slowest
        // here are slow there too.
        t->textos = peores_textos(db, t->t, [&db](const QString& texto) {
            db.buscar_variantes({.texto = texto, .limite = 15});
        });
        // The measured texts can differ from one run to another; this fixed one is the same in all
        // of them. Its 0 ms means that it was not measured.
        t->textos.insert(t->textos.begin(), {QStringLiteral("fijo"), QStringLiteral("a"), 0});
        for (const TextoDePrueba& x : t->textos)
            std::fprintf(stderr, "  %-18s «%s» (%.2f ms al elegirlo)\n", qPrintable(x.clase), qPrintable(x.texto), x.ms);
        g_tiendas.push_back(std::move(t));
    }

    // Registration waits until every shop is ready, so no shop is being generated or opened while
    // a benchmark runs.
    for (const auto& tp : g_tiendas) {
        Tienda* t = tp.get();
        for (const TextoDePrueba& x : t->textos) {
            const QString d = x.clase + QStringLiteral(":") + x.texto;
            benchmark::RegisterBenchmark(nombre("buscar", t, d).c_str(), BM_buscar, t, x.texto)
                ->Unit(benchmark::kMicrosecond);
#ifndef DORVENA_BENCH_ANTES
            benchmark::RegisterBenchmark(nombre("bare_memoria", t, d).c_str(), BM_bare_buscar, t, x.texto)
                ->Unit(benchmark::kMicrosecond);
#endif
            benchmark::RegisterBenchmark(nombre("sql_like", t, d).c_str(), BM_sql_buscar, t, x.texto)
                ->Unit(benchmark::kMicrosecond);
        }
        // Only the texts of class "nada" are repeated after an edit; the final table uses the same
        // test, so the two must change together.
        for (const TextoDePrueba& x : t->textos)
            if (x.clase == QLatin1String("nada"))
                benchmark::RegisterBenchmark(nombre("buscar_tras_editar", t, x.clase + QStringLiteral(":") + x.texto).c_str(),
                                             BM_buscar_tras_editar, t, x.texto)
                    ->Unit(benchmark::kMicrosecond);
#ifndef DORVENA_BENCH_ANTES
        benchmark::RegisterBenchmark(nombre("leer_lista", t).c_str(), BM_leer_lista, t)->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(nombre("contadores_listando", t).c_str(), BM_contadores_listando, t)
            ->Unit(benchmark::kMicrosecond);
#ifndef DORVENA_BENCH_ANTES
        benchmark::RegisterBenchmark(nombre("contadores", t).c_str(), BM_contadores, t)->Unit(benchmark::kMicrosecond);
#endif
        benchmark::RegisterBenchmark(nombre("bare_contadores", t).c_str(), BM_bare_contadores, t)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(nombre("variante_por_codigo", t).c_str(), BM_variante_por_codigo, t)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(nombre("bare_variante_por_codigo", t).c_str(), BM_bare_variante_por_codigo, t)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(nombre("calcular_subtotal_linea", t).c_str(), BM_calcular_subtotal_linea, t)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(nombre("bare_calcular_subtotal_linea", t).c_str(), BM_bare_calcular_subtotal_linea,
                                     t)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(nombre("registrar_venta", t).c_str(), BM_registrar_venta, t)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(nombre("bare_registrar_venta", t).c_str(), BM_bare_registrar_venta, t)
            ->Unit(benchmark::kMicrosecond);
    }

    // Reads the benchmark flags, such as the filter and the repetitions, so it has to come before
    // the run.
    benchmark::Initialize(&argc, argv);
    Informe informe;
    // Passed as the display reporter, it takes the place of the default console output and
    // collects the medians.
    benchmark::RunSpecifiedBenchmarks(&informe);

    std::printf("\n%-48s %12s %12s %12s %7s\n", "mediana (us)", "dorvena", "bare", "sql LIKE", "razón");
    for (const auto& tp : g_tiendas) {
        Tienda* t = tp.get();
        for (const TextoDePrueba& x : t->textos) {
            const QString d = x.clase + QStringLiteral(":") + x.texto;
            const double a = informe.de(nombre("buscar", t, d)), b = informe.de(nombre("bare_memoria", t, d)),
                         c = informe.de(nombre("sql_like", t, d));
            // The ratio is the data store's time over the bare one: 30 against 20 prints 1.50.
            // Without a bare time, as when DORVENA_BENCH_ANTES leaves that benchmark out, b is -1
            // and the ratio prints as 0.
            std::printf("%-48s %12.1f %12.1f %12.1f %7.2f\n", nombre("buscar", t, d).c_str(), a, b, c, b > 0 ? a / b : 0);
        }
        for (const TextoDePrueba& x : t->textos)
            if (x.clase == QLatin1String("nada")) {
                const QString d = x.clase + QStringLiteral(":") + x.texto;
                // The second column holds the plain search for the same text, so the ratio tells
                // how many times dearer the edit makes the next search.
                const double a = informe.de(nombre("buscar_tras_editar", t, d)), b = informe.de(nombre("buscar", t, d));
                std::printf("%-48s %12.1f %12.1f %12s %7.2f\n", nombre("buscar_tras_editar", t, d).c_str(), a, b, "",
                            b > 0 ? a / b : 0);
            }
        std::printf("%-48s %12.1f\n", nombre("leer_lista", t).c_str(), informe.de(nombre("leer_lista", t)));
        // Each name in this list is paired with its "bare_" twin by prefix alone, so a new entry
        // needs a benchmark registered under both names.
        for (const char* que : {"contadores", "variante_por_codigo", "calcular_subtotal_linea", "registrar_venta"}) {
            const double a = informe.de(nombre(que, t)), b = informe.de(nombre((std::string("bare_") + que).c_str(), t));
            std::printf("%-48s %12.1f %12.1f %12s %7.2f\n", nombre(que, t).c_str(), a, b, "", b > 0 ? a / b : 0);
        }
        std::printf("%-48s %12.1f\n", nombre("contadores_listando", t).c_str(), informe.de(nombre("contadores_listando", t)));
    }
    benchmark::Shutdown();
    // Closes the connections and finalizes their statements here, while the application object is
    // still alive, and not during static destruction.
    g_tiendas.clear();
    return 0;
}
