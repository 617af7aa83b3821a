// The sale page's speed on a large shop, through its widgets offscreen:
// a keystroke in the search field until the results table holds its rows and
// has been painted, and a scanned barcode with its Enter until the cart shows it.
//
//   build/bench/bench_caja_qt   (shares tienda_grande.db beside it with bench_mostrador)
#include "qt_ui/mostrador/caja_qt.h"
#include "almacen/database.h"
#include "tienda_grande.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

TiendaGrande g_tienda;
QString g_codigo_con_stock;  // a counted variant with plenty of stock, of a product with promotions

struct Mostrador {
    Database db{g_tienda.ruta};
    caja_qt::TabVentas pagina{db, [] { return QStringLiteral("ana"); }};
    Mostrador() {
        pagina.resize(1366, 700);
        pagina.show();
        QTest::qWait(20);
    }
};

Mostrador& mostrador() {
    static Mostrador m;
    return m;
}

QString texto_de_busqueda(int largo) {
    if (largo == 1) return QStringLiteral("a");
    if (largo == 3) return QStringLiteral("cho");
    return g_tienda.codigo_existente;  // 13 characters: a barcode typed by hand
}

// The last key of the text: from the keystroke to the painted table.
void BM_tecla_hasta_la_tabla(benchmark::State& state) {
    Mostrador& m = mostrador();
    const QString texto = texto_de_busqueda(int(state.range(0)));
    const QChar ultima = texto.back();
    int filas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m.pagina.busqueda->setText(texto.chopped(1));
        state.ResumeTiming();
        QTest::keyClick(m.pagina.busqueda, ultima.toLatin1());
        m.pagina.tabla_resultados->viewport()->repaint();
        filas = m.pagina.tabla_resultados->model()->rowCount();
    }
    state.counters["filas"] = filas;
}

// Enter after a scanned code: exact lookup, fresh read, the cart with its promotions redrawn.
void BM_escaneo_al_carrito(benchmark::State& state) {
    Mostrador& m = mostrador();
    size_t lineas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m.pagina.carrito.clear();
        m.pagina.busqueda->setText(g_codigo_con_stock);
        state.ResumeTiming();
        QTest::keyClick(m.pagina.busqueda, Qt::Key_Return);
        m.pagina.tabla_carrito->viewport()->repaint();
        lineas = m.pagina.carrito.size();
    }
    if (lineas != 1) state.SkipWithError("el código no entró al carrito");
}

BENCHMARK(BM_tecla_hasta_la_tabla)->Arg(1)->Arg(3)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escaneo_al_carrito)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_tienda = preparar_tienda_grande(QDir(QCoreApplication::applicationDirPath()).filePath("tienda_grande.db"));
    {
        Database db(g_tienda.ruta);
        auto f = db.conn->consultar_uno(QStringLiteral("SELECT codigo FROM variantes WHERE producto_id = ? "
                                                       "AND controla_stock = 1 AND stock > 5 AND activo = 1 LIMIT 1"),
                                        {g_tienda.producto_con_promociones});
        if (!f) f = db.conn->consultar_uno(QStringLiteral("SELECT codigo FROM variantes WHERE controla_stock = 1 "
                                                          "AND stock > 5 AND activo = 1 LIMIT 1"));
        g_codigo_con_stock = f->texto("codigo");
        // Every run starts from an open shift, as a counter does.
        if (!db.turno_abierto()) db.abrir_turno(QStringLiteral("ana"), 0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
