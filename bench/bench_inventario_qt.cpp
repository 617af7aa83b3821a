// The inventory page's speed on the large shop (50,000 sizes/flavours), offscreen:
// from building the page to its first rows painted, a keystroke in its search to
// the rows painted, and saving a product with 10 sizes/flavours next to the bare
// statements that write the same rows.
//
//   build/bench/bench_inventario_qt   (shares tienda_50000.db beside it with bench_mostrador)
#include "qt_ui/trastienda/inventario_qt.h"
#include "almacen/database.h"
#include "tienda_grande.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

// The reading benchmarks open this shop in place; main fills it in before any of them runs.
TiendaGrande g_tienda;
// The folder and the copied shop in it are deleted when this object is destroyed at exit.
QTemporaryDir g_dir;
QString g_copia;  // the shop copied, where the saves write
// Shared by both save benchmarks and not reset between repetitions, so no product name or code is
// used twice in a run.
int g_serie = 0;

void BM_inventario_abre(benchmark::State& state) {
    Database db(g_tienda.ruta);
    int filas = 0;
    for (auto _ : state) {
        // The page is built and destroyed inside the loop, so its teardown counts in the figure
        // too.
        TabInventario pagina(db, [] { return QStringLiteral("ana"); });
        pagina.resize(1366, 700);
        pagina.show();
        // repaint() paints before it returns; update() would only queue the painting and leave it
        // out of the time.
        pagina.tabla->viewport()->repaint();
        filas = int(pagina.modelo->filas.size());
    }
    state.counters["filas"] = filas;
}

void BM_inventario_tecla(benchmark::State& state) {
    Database db(g_tienda.ruta);
    TabInventario pagina(db, [] { return QStringLiteral("ana"); });
    pagina.resize(1366, 700);
    pagina.show();
    // Lets the event loop finish the work of the first show before the timing starts.
    QTest::qWait(20);
    int filas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // setText leaves the cursor at the end, so the timed key turns "ch" into "cho".
        pagina.busqueda->setText(QStringLiteral("ch"));
        state.ResumeTiming();
        QTest::keyClick(pagina.busqueda, 'o');
        pagina.tabla->viewport()->repaint();
        filas = int(pagina.modelo->filas.size());
    }
    state.counters["filas"] = filas;
}

// Both save benchmarks take their rows from here, so they write the same sizes, flavour and code
// pattern.
std::vector<DatosVariante> diez_variantes(int serie) {
    std::vector<DatosVariante> v;
    for (int i = 0; i < 10; ++i) {
        DatosVariante d;
        d.tamano = QStringLiteral("T%1").arg(i);
        d.sabor = QStringLiteral("Vainilla");
        // The serial is padded to 8 digits and the row to 2: serial 7, row 3 gives "990000000703".
        d.codigo = QStringLiteral("99%1%2").arg(serie, 8, 10, QLatin1Char('0')).arg(i, 2, 10, QLatin1Char('0'));
        d.stock = 10;
        d.stock_minimo = 2;
        v.push_back(d);
    }
    return v;
}

// Each pass leaves a product and its ten variants in the copy, so the tables grow as it runs: 30
// iterations in 3 repetitions add 90 products.
void BM_producto_10_variantes(benchmark::State& state) {
    Database db(g_copia);
    for (auto _ : state) {
        DatosProducto p;
        p.nombre = QStringLiteral("Pastel de prueba %1").arg(++g_serie);
        p.categoria = QStringLiteral("Pasteles");
        p.precio_costo = 100;
        p.precio_venta = 250;
        // The serial was raised when the name was built, so the name and the ten codes carry the
        // same number.
        db.agregar_producto_con_variantes(p, diez_variantes(g_serie));
    }
}

// The statements are prepared once before the loop, so the time holds only binding, stepping and
// the commit.
void BM_producto_10_variantes_sentencias(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_copia.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // This setting belongs to the connection, not to the file, so it has to be set after each
    // open.
    sqlite3_exec(db, "PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr);
    sqlite3_stmt* prod = nullptr;
    sqlite3_stmt* var = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO productos (nombre, descripcion, categoria, precio_costo, precio_venta, activo) "
                       "VALUES (?, '', 'Pasteles', 100, 250, 1)",
                       -1, &prod, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO variantes (producto_id, tamano, sabor, codigo, stock, stock_minimo, "
                       "controla_stock, alerta_stock, activo) VALUES (?, ?, 'Vainilla', ?, 10, 2, 1, 1, 1)",
                       -1, &var, nullptr);
    for (auto _ : state) {
        ++g_serie;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const QByteArray nombre = QStringLiteral("Pastel de prueba %1").arg(g_serie).toUtf8();
        sqlite3_bind_text(prod, 1, nombre.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(prod);
        sqlite3_reset(prod);
        // Read before the variants go in, because each insert on this connection replaces the last
        // row id.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        for (const DatosVariante& d : diez_variantes(g_serie)) {
            const QByteArray t = d.tamano.toUtf8(), c = d.codigo.toUtf8();
            // A reset keeps the old bindings, so all three parameters are bound again for each
            // row.
            sqlite3_bind_int64(var, 1, id);
            sqlite3_bind_text(var, 2, t.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(var, 3, c.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(var);
            sqlite3_reset(var);
        }
        // One commit covers the product and its ten variants, so the disk sync is paid once for
        // the 11 rows.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Both statements go before the close, since sqlite3_close refuses while a prepared statement
    // is left.
    sqlite3_finalize(prod);
    sqlite3_finalize(var);
    sqlite3_close(db);
}

BENCHMARK(BM_inventario_abre)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_inventario_tecla)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
// The fixed iteration count makes both save benchmarks write the same number of rows.
BENCHMARK(BM_producto_10_variantes)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);
BENCHMARK(BM_producto_10_variantes_sentencias)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is built, so this has to come first; a
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_tienda = preparar_tienda_grande(ruta_de_tienda(QCoreApplication::applicationDirPath(), 50000), 50000);
    g_copia = g_dir.filePath(QStringLiteral("copia.db"));
    // QFile::copy does not overwrite, which is enough here because the temporary folder starts
    // empty.
    QFile::copy(g_tienda.ruta, g_copia);
    { Database abrir(g_copia); }  // the migrations, before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
