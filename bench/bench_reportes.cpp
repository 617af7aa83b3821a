// Reports on the large shop: the balance of a whole year from the queries to the
// finished image (target: median ≤ 500 ms), a table report of 1,000 sales (≤ 300 ms),
// and the PDF of a report beside the PNG encoding of the same image (≤ 2×).
//
//   build/bench/bench_reportes [--benchmark_repetitions=N]
//
// The shop is the one of bench_mostrador (DORVENA_BENCH_DB, else tienda_grande.db
// beside the program; made the first time). Its sales cover the two years up to the day it
// was made, so the year measured is the last whole calendar year before today.
#include "almacen/database.h"
#include "reportes/pdf_reporte.h"
#include "reportes/reporte.h"
#include "tienda_grande.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

// One connection for all the benchmarks here, opened in main before they run. Anything that reads
// the shop, including imagen_de_tabla, needs it set first.
std::unique_ptr<Database> g_db;
// Must stay above DESDE and HASTA: globals in one file are initialized in the order written, and
// both are built from this value.
const int ANIO = QDate::currentDate().year() - 1;
const QString DESDE = QStringLiteral("%1-01-01").arg(ANIO);
const QString HASTA = QStringLiteral("%1-12-31").arg(ANIO);

// Adds each column of the row to r as a number and returns the result. A key already present is
// overwritten; without a second argument the summary starts empty.
reporte::Resumen a_resumen(const Fila& f, reporte::Resumen r = {}) {
    for (const QString& k : f.keys()) r[k] = f[k].real();
    return r;
}

// What the reports page reads for "Exportar balance", without the window.
reporte::DatosBalance datos_del_anio() {
    Database& db = *g_db;
    reporte::DatosBalance d;
    d.nombre_farmacia = QStringLiteral("Pastelería La Esperanza");
    d.periodo_texto = QStringLiteral("Del ") + DESDE + QStringLiteral(" al ") + HASTA;
    // This call starts from an empty summary, so it must come before the two keys set below, which
    // it would wipe. The later calls pass d.resumen back in and so add to what is there.
    d.resumen = a_resumen(db.resumen_periodo(DESDE, HASTA));
    d.resumen[QStringLiteral("valor_inventario")] = db.valor_inventario().real("costo");
    d.resumen[QStringLiteral("caja_inicial")] = 500;
    d.resumen = a_resumen(db.resumen_abonos_periodo(DESDE, HASTA), d.resumen);
    d.resumen = a_resumen(db.resumen_movimientos_servicios_periodo(DESDE, HASTA), d.resumen);
    d.resumen = a_resumen(db.resumen_caja_servicios_periodo(DESDE, HASTA), d.resumen);
    // One call gives both rankings, ten products each. The lists are moved out, so ranking must
    // not be read again after menos_vendidos is taken.
    Database::RankingProductos ranking = db.ranking_productos(DESDE, HASTA, 10, 10);
    d.top_vendidos = std::move(ranking.mas_vendidos);
    d.stock_bajo = db.productos_stock_bajo();
    d.menos_vendidos = std::move(ranking.menos_vendidos);
    d.faltantes_caja = db.listar_faltantes_caja(DESDE, HASTA);
    d.ganancia_diaria = db.ganancia_por_dia(DESDE, HASTA);
    return d;
}

// ... and draws.
QImage balance_del_anio() { return reporte::generar_reporte_imagen(datos_del_anio()); }

Filas mil_ventas() {
    Filas v = g_db->historial_ventas(QStringLiteral("%1-03-01").arg(ANIO), QStringLiteral("%1-03-31").arg(ANIO));
    // The smaller of the two sizes, so resize can cut but never pad with empty rows: 1,340 sales
    // become 1,000, and 620 stay 620.
    v.resize(std::min<size_t>(v.size(), 1000));
    return v;
}

void BM_balance_de_un_anio(benchmark::State& s) {
    // Queries and drawing are both repeated in each iteration; nothing is kept from the previous
    // one here.
    for (auto _ : s) benchmark::DoNotOptimize(balance_del_anio());
}

// The same balance split in its two halves: the store's queries, and the drawing alone.
void BM_balance_solo_consultas(benchmark::State& s) {
    // The same nine calls datos_del_anio makes, without merging the results into a balance. A
    // query added there must be added here too, or the two halves stop matching the whole.
    Database& db = *g_db;
    for (auto _ : s) {
        benchmark::DoNotOptimize(db.resumen_periodo(DESDE, HASTA));
        benchmark::DoNotOptimize(db.ranking_productos(DESDE, HASTA, 10, 10));
        benchmark::DoNotOptimize(db.productos_stock_bajo());
        benchmark::DoNotOptimize(db.ganancia_por_dia(DESDE, HASTA));
        benchmark::DoNotOptimize(db.resumen_abonos_periodo(DESDE, HASTA));
        benchmark::DoNotOptimize(db.resumen_movimientos_servicios_periodo(DESDE, HASTA));
        benchmark::DoNotOptimize(db.resumen_caja_servicios_periodo(DESDE, HASTA));
        benchmark::DoNotOptimize(db.valor_inventario());
        benchmark::DoNotOptimize(db.listar_faltantes_caja(DESDE, HASTA));
    }
}

void BM_balance_solo_dibujo(benchmark::State& s) {
    // Read once before the loop, so the iterations time the drawing alone.
    const reporte::DatosBalance d = datos_del_anio();
    for (auto _ : s) benchmark::DoNotOptimize(reporte::generar_reporte_imagen(d));
}

void BM_tabla_de_1000_ventas(benchmark::State& s) {
    const Filas ventas = mil_ventas();
    // Shows in the results how many rows were really drawn, which can be fewer than 1,000 if the
    // month had fewer sales.
    s.counters["renglones"] = double(ventas.size());
    for (auto _ : s)
        benchmark::DoNotOptimize(reporte::generar_historial_ventas_imagen(
            QStringLiteral("Pastelería La Esperanza"), QStringLiteral("Marzo de %1").arg(ANIO), ventas));
}

const QImage& imagen_de_tabla() {
    // Built on the first call and then shared, so the PDF and the PNG encode the same image. Being
    // local, it waits until main has the application and g_db ready, which a global would not.
    static const QImage img = reporte::generar_historial_ventas_imagen(QStringLiteral("Pastelería La Esperanza"),
                                                                       QStringLiteral("Marzo de %1").arg(ANIO), mil_ventas());
    return img;
}

void BM_pdf_de_la_tabla(benchmark::State& s) {
    // Fetched before the loop, so whichever benchmark comes first builds the table outside its
    // timed part.
    const QImage& img = imagen_de_tabla();
    for (auto _ : s) benchmark::DoNotOptimize(reporte::pdf_de_imagen(img));
}

void BM_png_de_la_tabla(benchmark::State& s) {
    const QImage& img = imagen_de_tabla();
    for (auto _ : s) {
        // A fresh array and buffer per iteration, so each PNG is written from empty. The buffer
        // must be open for writing before save can use it.
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

// Registered before main starts, while g_db is still null; the functions themselves run later,
// from RunSpecifiedBenchmarks.
BENCHMARK(BM_balance_de_un_anio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_balance_solo_consultas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_balance_solo_dibujo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tabla_de_1000_ventas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pdf_de_la_tabla)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_png_de_la_tabla)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QGuiApplication is constructed, so this has to come first.
    // It replaces any value from the environment and lets images be drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString ruta = qEnvironmentVariable("DORVENA_BENCH_DB",
                                              QDir(QCoreApplication::applicationDirPath()).filePath("tienda_grande.db"));
    std::fprintf(stderr, "Tienda grande en %s (se genera la primera vez)...\n", qPrintable(ruta));
    preparar_tienda_grande(ruta);
    g_db = std::make_unique<Database>(ruta);
    // What counts is that the variable exists; even an empty value turns this on. It adds one
    // benchmark per query to the six above.
    if (qEnvironmentVariableIsSet("DORVENA_BENCH_POR_CONSULTA")) {
        Database& db = *g_db;
        // The two single rankings are listed beside ranking_productos, so the combined call can be
        // compared with the sum of both. The lambdas use the Database owned by g_db, which must
        // outlive the run.
        const std::vector<std::pair<const char*, std::function<void()>>> consultas = {
            {"resumen_periodo", [&] { db.resumen_periodo(DESDE, HASTA); }},
            {"mas_vendidos", [&] { db.productos_mas_vendidos(DESDE, HASTA, 10); }},
            {"menos_vendidos", [&] { db.productos_menos_vendidos(DESDE, HASTA, 10); }},
            {"ranking_de_productos", [&] { db.ranking_productos(DESDE, HASTA, 10, 10); }},
            {"stock_bajo", [&] { db.productos_stock_bajo(); }},
            {"ganancia_por_dia", [&] { db.ganancia_por_dia(DESDE, HASTA); }},
            {"abonos", [&] { db.resumen_abonos_periodo(DESDE, HASTA); }},
            {"movimientos", [&] { db.resumen_movimientos_servicios_periodo(DESDE, HASTA); }},
            {"caja", [&] { db.resumen_caja_servicios_periodo(DESDE, HASTA); }},
            {"valor_inventario", [&] { db.valor_inventario(); }},
            {"faltantes", [&] { db.listar_faltantes_caja(DESDE, HASTA); }},
        };
        // The init-capture gives each benchmark its own copy of the function. The vector is gone
        // when this block ends, before any of them runs, so a reference into it would dangle.
        for (const auto& [nombre, f] : consultas)
            benchmark::RegisterBenchmark(nombre, [f = f](benchmark::State& st) {
                for (auto _ : st) f();
            })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the store while the application object still exists; left to the global's destructor,
    // it would happen after app is gone.
    g_db.reset();
    return 0;
}
