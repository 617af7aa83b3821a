// The counter's speed on a large shop: each figure next to the bare SQL doing the
// same work through the SQLite C API, which is the limit.
//
//   build/bench/bench_mostrador [--benchmark_repetitions=N]   (the file lives beside it)
#include "almacen/database.h"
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

TiendaGrande g_tienda;

// The sale page's search as the data store builds it, for the bare side: the probe of
// the search index, then the plan it chooses (the index's few ids in order, or the
// name-order walk that stops at the 15th row).
#define COLUMNAS_BUSQUEDA                                                                                  \
    "SELECT v.*, p.nombre AS nombre_producto, p.categoria AS categoria, "                                  \
    "COALESCE(v.precio_venta, p.precio_venta) AS precio_venta_efectivo, "                                  \
    "COALESCE(v.precio_costo, p.precio_costo) AS precio_costo_efectivo, p.tipo_producto AS tipo_producto, " \
    "p.proveedor AS proveedor, p.proveedor_id AS proveedor_id "
#define CONDICION_BUSQUEDA(n)                                                                              \
    "(p.nombre LIKE ?" n " OR v.codigo LIKE ?" n " OR p.categoria LIKE ?" n " OR v.tamano LIKE ?" n         \
    " OR v.sabor LIKE ?" n ") AND v.activo = 1 AND p.activo = 1 "                                           \
    "ORDER BY p.nombre COLLATE NOCASE, v.tamano, v.sabor, v.id "
const char* const SQL_INDICE_EXISTE =
    "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'busqueda_variantes')";
const char* const SQL_INDICE =
    "SELECT count(*), json_group_array(id) FROM (SELECT rowid AS id FROM busqueda_variantes "
    "WHERE busqueda_variantes MATCH ?1 LIMIT ?2)";
constexpr int TOPE_INDICE = 3000;
const char* const SQL_BUSQUEDA_POR_INDICE =
    COLUMNAS_BUSQUEDA "FROM variantes v JOIN productos p ON p.id = v.producto_id "
    "WHERE v.id IN (SELECT value FROM json_each(?1)) AND " CONDICION_BUSQUEDA("2") "LIMIT ?3";
const char* const SQL_BUSQUEDA =
    COLUMNAS_BUSQUEDA "FROM productos p CROSS JOIN variantes v ON v.producto_id = p.id WHERE "
    CONDICION_BUSQUEDA("1") "LIMIT ?2";
const char* const SQL_CODIGO =
    "SELECT v.*, p.nombre AS nombre_producto, p.categoria AS categoria, "
    "COALESCE(v.precio_venta, p.precio_venta) AS precio_venta_efectivo, "
    "COALESCE(v.precio_costo, p.precio_costo) AS precio_costo_efectivo FROM variantes v "
    "JOIN productos p ON p.id = v.producto_id WHERE v.codigo = ? AND v.activo = 1 AND p.activo = 1";
// A line's promotions: the product's own, then the scope ones on their covering index
// (the data store puts these few rows in order itself).
#define COLUMNAS_PROMOS "id, tipo, porcentaje, precio_especial, dias_semana, fecha_inicio, fecha_fin FROM promociones "
#define DE_ALCANCE                                      \
    " UNION ALL SELECT 1 AS de_alcance, " COLUMNAS_PROMOS \
    "WHERE activo = 1 AND NOT (tipo <> 'PORCENTAJE_DIA' AND producto_id IS NOT NULL) AND "
const char* const SQL_PROMOS =
    "SELECT 0 AS de_alcance, " COLUMNAS_PROMOS "WHERE producto_id = ?2 AND activo = 1 AND tipo <> 'PORCENTAJE_DIA' "
    DE_ALCANCE "alcance = 'CATEGORIA' AND alcance_categoria = ?1"
    DE_ALCANCE "alcance = 'PRODUCTO' AND producto_id = ?2"
    DE_ALCANCE "alcance < 'CATEGORIA'"
    DE_ALCANCE "alcance > 'CATEGORIA' AND alcance < 'PRODUCTO'"
    DE_ALCANCE "alcance > 'PRODUCTO'";

// A bare connection with the same settings as the data store's.
struct Bare {
    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*> cache;
    Bare() {
        sqlite3_open_v2(g_tienda.ruta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000; PRAGMA synchronous = FULL", nullptr,
                     nullptr, nullptr);
    }
    ~Bare() {
        for (auto& [_, s] : cache) sqlite3_finalize(s);
        sqlite3_close(db);
    }
    sqlite3_stmt* st(const char* sql) {
        auto& s = cache[sql];
        if (!s) sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        sqlite3_reset(s);
        return s;
    }
    // Steps to the end reading every column, as a caller that uses the rows must.
    int leer(sqlite3_stmt* s) {
        int filas = 0;
        const int n = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++filas;
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(s, c)) {
                    case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(s, c)); break;
                    case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(s, c)); break;
                    case SQLITE_TEXT: benchmark::DoNotOptimize(sqlite3_column_text(s, c)); break;
                    default: break;
                }
            }
        }
        sqlite3_reset(s);
        return filas;
    }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

Database& dorvena() {
    static Database db(g_tienda.ruta);
    return db;
}
Bare& bare() {
    static Bare b;
    return b;
}

QString texto_de_busqueda(int largo) {
    if (largo == 1) return QStringLiteral("a");
    if (largo == 3) return QStringLiteral("cho");
    if (largo == 6) return QStringLiteral("Volcán");  // a product's own word: its rows all sort late
    return g_tienda.codigo_existente;  // 13 characters: a scanned barcode
}

void BM_buscar_variantes(benchmark::State& state) {
    const QString texto = texto_de_busqueda(int(state.range(0)));
    size_t filas = 0;
    for (auto _ : state) filas = dorvena().buscar_variantes({.texto = texto, .limite = 15}).size();
    state.counters["filas"] = double(filas);
}
void BM_sql_buscar_variantes(benchmark::State& state) {
    const QString texto = texto_de_busqueda(int(state.range(0)));
    const QByteArray patron = ("%" + texto + "%").toUtf8();
    // Every benchmark text is one run without wildcards: one phrase.
    const QByteArray frase = ("\"" + texto + "\"").toUtf8();
    int filas = 0;
    for (auto _ : state) {
        Bare& b = bare();
        std::string ids;
        if (texto.size() >= 3) {
            sqlite3_stmt* e = b.st(SQL_INDICE_EXISTE);
            sqlite3_step(e);
            const bool hay = sqlite3_column_int(e, 0) != 0;
            sqlite3_reset(e);
            if (hay) {
                sqlite3_stmt* i = b.st(SQL_INDICE);
                sqlite3_bind_text(i, 1, frase.constData(), int(frase.size()), SQLITE_STATIC);
                sqlite3_bind_int(i, 2, TOPE_INDICE);
                sqlite3_step(i);
                if (sqlite3_column_int(i, 0) < TOPE_INDICE)
                    ids = reinterpret_cast<const char*>(sqlite3_column_text(i, 1));
                sqlite3_reset(i);
            }
        }
        sqlite3_stmt* s;
        if (!ids.empty()) {
            s = b.st(SQL_BUSQUEDA_POR_INDICE);
            sqlite3_bind_text(s, 1, ids.c_str(), int(ids.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 2, patron.constData(), int(patron.size()), SQLITE_STATIC);
            sqlite3_bind_int(s, 3, 15);
        } else {
            s = b.st(SQL_BUSQUEDA);
            sqlite3_bind_text(s, 1, patron.constData(), int(patron.size()), SQLITE_STATIC);
            sqlite3_bind_int(s, 2, 15);
        }
        filas = b.leer(s);
    }
    state.counters["filas"] = filas;
}

void BM_variante_por_codigo(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(dorvena().variante_por_codigo(g_tienda.codigo_existente));
}
void BM_sql_variante_por_codigo(benchmark::State& state) {
    const QByteArray codigo = g_tienda.codigo_existente.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* s = bare().st(SQL_CODIGO);
        sqlite3_bind_text(s, 1, codigo.constData(), int(codigo.size()), SQLITE_STATIC);
        benchmark::DoNotOptimize(bare().leer(s));
    }
}

void BM_calcular_subtotal_linea(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(dorvena().calcular_subtotal_linea(g_tienda.producto_con_promociones,
                                                                   g_tienda.categoria_con_promociones, 3, 120.0, 10));
}
void BM_sql_calcular_subtotal_linea(benchmark::State& state) {
    const QByteArray categoria = g_tienda.categoria_con_promociones.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* a = bare().st(SQL_PROMOS);
        sqlite3_bind_text(a, 1, categoria.constData(), int(categoria.size()), SQLITE_STATIC);
        sqlite3_bind_int64(a, 2, g_tienda.producto_con_promociones);
        benchmark::DoNotOptimize(bare().leer(a));
    }
}

// A 10-line cash sale of counted variants with promotions around them.
std::vector<RenglonCarrito> carrito_de_diez() {
    std::vector<RenglonCarrito> carrito;
    for (int i = 0; i < 10; ++i) {
        const qint64 producto = g_tienda.producto_con_promociones + i * 37;
        const qint64 variante = producto * 5 + 1;
        carrito.push_back({.variante_id = variante, .producto_id = producto,
                           .nombre = QStringLiteral("Producto %1").arg(producto),
                           .variante_desc = QStringLiteral("Mediano / Fresa"), .cantidad = 1 + i % 3,
                           .precio_unitario = 50.0 + i, .costo_unitario = 20.0,
                           .categoria = g_tienda.categoria_con_promociones});
    }
    return carrito;
}

void reponer_stock(const std::vector<RenglonCarrito>& carrito) {
    for (const RenglonCarrito& r : carrito) {
        sqlite3_stmt* s = bare().st("UPDATE variantes SET stock = 1000000000, controla_stock = 1 WHERE id = ?");
        sqlite3_bind_int64(s, 1, *r.variante_id);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
}

void BM_registrar_venta(benchmark::State& state) {
    const auto carrito = carrito_de_diez();
    reponer_stock(carrito);
    for (auto _ : state)
        benchmark::DoNotOptimize(dorvena().registrar_venta(carrito, QStringLiteral("Efectivo"),
                                                           QStringLiteral("Cliente Mostrador"), 5000,
                                                           QStringLiteral("caja")));
}
// The same statements in one immediate transaction: stock test, the promotion
// query of each line, the sale, its lines and the stock updates.
void BM_sql_registrar_venta(benchmark::State& state) {
    const auto carrito = carrito_de_diez();
    reponer_stock(carrito);
    const QByteArray categoria = g_tienda.categoria_con_promociones.toUtf8();
    Bare& b = bare();
    for (auto _ : state) {
        b.exec("BEGIN IMMEDIATE");
        for (const RenglonCarrito& r : carrito) {
            sqlite3_stmt* s = b.st("SELECT stock, controla_stock FROM variantes WHERE id = ?");
            sqlite3_bind_int64(s, 1, *r.variante_id);
            b.leer(s);
        }
        for (const RenglonCarrito& r : carrito) {
            sqlite3_stmt* a = b.st(SQL_PROMOS);
            sqlite3_bind_text(a, 1, categoria.constData(), int(categoria.size()), SQLITE_STATIC);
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
        sqlite3_bind_double(v, 2, 1000);
        sqlite3_bind_double(v, 3, 400);
        sqlite3_bind_double(v, 4, 4000);
        sqlite3_step(v);
        const sqlite3_int64 venta = sqlite3_last_insert_rowid(b.db);
        for (const RenglonCarrito& r : carrito) {
            const QByteArray nombre = r.nombre.toUtf8();
            const QByteArray desc = r.variante_desc->toUtf8();
            sqlite3_stmt* d = b.st("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, variante_desc, "
                                   "cantidad, precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            sqlite3_bind_int64(d, 1, venta);
            sqlite3_bind_int64(d, 2, *r.variante_id);
            sqlite3_bind_text(d, 3, nombre.constData(), int(nombre.size()), SQLITE_STATIC);
            sqlite3_bind_text(d, 4, desc.constData(), int(desc.size()), SQLITE_STATIC);
            sqlite3_bind_int(d, 5, r.cantidad);
            sqlite3_bind_double(d, 6, r.precio_unitario);
            sqlite3_bind_double(d, 7, r.costo_unitario);
            sqlite3_bind_double(d, 8, r.cantidad * r.precio_unitario);
            sqlite3_step(d);
            sqlite3_stmt* u = b.st("UPDATE variantes SET stock = stock - ? WHERE id = ?");
            sqlite3_bind_int(u, 1, r.cantidad);
            sqlite3_bind_int64(u, 2, *r.variante_id);
            sqlite3_step(u);
        }
        b.exec("COMMIT");
    }
}

BENCHMARK(BM_buscar_variantes)->Arg(1)->Arg(3)->Arg(6)->Arg(13)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sql_buscar_variantes)->Arg(1)->Arg(3)->Arg(6)->Arg(13)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_variante_por_codigo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sql_variante_por_codigo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_calcular_subtotal_linea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sql_calcular_subtotal_linea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_registrar_venta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sql_registrar_venta)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's median (or its single run) and prints the ratios at the end.
class InformeConRazones : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medianas;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const std::string nombre = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate || !medianas.count(nombre)) medianas[nombre] = r.GetAdjustedRealTime();
        }
    }
    void resumen() const {
        struct Meta {
            const char* nombre;
            const char* bare;
            double max_us;     // 0 = none
            double max_razon;  // 0 = none
        };
        const Meta metas[] = {
            {"BM_buscar_variantes/1", "BM_sql_buscar_variantes/1", 5000, 1.5},
            {"BM_buscar_variantes/3", "BM_sql_buscar_variantes/3", 5000, 1.5},
            {"BM_buscar_variantes/6", "BM_sql_buscar_variantes/6", 5000, 1.5},
            {"BM_buscar_variantes/13", "BM_sql_buscar_variantes/13", 5000, 1.5},
            {"BM_variante_por_codigo", "BM_sql_variante_por_codigo", 100, 0},
            {"BM_calcular_subtotal_linea", "BM_sql_calcular_subtotal_linea", 50, 0},
            {"BM_registrar_venta", "BM_sql_registrar_venta", 0, 1.3},
        };
        std::printf("\n%-28s %12s %12s %7s  %s\n", "figure", "dorvena(us)", "bare(us)", "ratio", "target");
        for (const Meta& m : metas) {
            const auto a = medianas.find(m.nombre);
            const auto b = medianas.find(m.bare);
            if (a == medianas.end() || b == medianas.end()) continue;
            const double razon = a->second / b->second;
            const bool ok = (m.max_us == 0 || a->second <= m.max_us) && (m.max_razon == 0 || razon <= m.max_razon);
            char meta[64];
            if (m.max_us && m.max_razon) std::snprintf(meta, sizeof meta, "<= %g us, <= %gx", m.max_us, m.max_razon);
            else if (m.max_us) std::snprintf(meta, sizeof meta, "<= %g us", m.max_us);
            else std::snprintf(meta, sizeof meta, "<= %gx", m.max_razon);
            std::printf("%-28s %12.2f %12.2f %7.2f  %s %s\n", m.nombre, a->second, b->second, razon, meta,
                        ok ? "ok" : "NOT MET");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString ruta = qEnvironmentVariable("DORVENA_BENCH_DB",
                                              QDir(QCoreApplication::applicationDirPath()).filePath("tienda_grande.db"));
    std::fprintf(stderr, "Tienda grande en %s (se genera la primera vez)...\n", qPrintable(ruta));
    g_tienda = preparar_tienda_grande(ruta);
    benchmark::Initialize(&argc, argv);
    InformeConRazones informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    informe.resumen();
    benchmark::Shutdown();
    return 0;
}
