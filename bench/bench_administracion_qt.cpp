// The administration pages' speed on the large shop, offscreen: a keystroke in the sales
// history's search (200,000 sales) to the rows painted, and the audit page from building
// it to its first rows painted with 100,000 audit rows; a keystroke in the audit's search
// beside it.
//
//   build/bench/bench_administracion_qt   (shares tienda_50000.db beside it with bench_mostrador)
//
// The audit rows are written into a copy of the shop, so the shared file stays as the other
// benchmarks expect it.
#include "qt_ui/administracion/administracion_qt.h"
#include "almacen/database.h"
#include "tienda_grande.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

TiendaGrande g_tienda;
QTemporaryDir g_dir;
QString g_copia;  // the shop with 100,000 audit rows
constexpr int AUDITORIA = 100000;

// 100,000 audit rows over the two years of sales, with the actions and details the program writes.
void llenar_auditoria(const QString& ruta) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, entidad_id, detalle) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &s, nullptr);
    const char* const ACCIONES[] = {"EDITAR_PRODUCTO", "EDITAR_VARIANTE", "ELIMINAR_VARIANTE", "APP_MOVIL",
                                    "FALTANTE_CAJA", "ACTUALIZAR_ESTADO_PEDIDO", "EDITAR_EMPLEADO", "ELIMINAR_CLIENTE"};
    const char* const USUARIOS[] = {"admin", "caja", "ana", "movil"};
    const QDateTime hoy = QDateTime::currentDateTime();
    const qint64 segundos = qint64(730) * 24 * 3600;
    for (int i = 1; i <= AUDITORIA; ++i) {
        const QByteArray fecha =
            hoy.addSecs(-segundos + qint64(i) * segundos / AUDITORIA).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        const char* accion = ACCIONES[i % 8];
        const QByteArray detalle =
            QStringLiteral("Editó variante (Mediano / Fresa, stock %1) del producto %2").arg(i % 97).arg(i % 15000).toUtf8();
        sqlite3_bind_text(s, 1, fecha.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, USUARIOS[i % 4], -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, accion, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 4, "variante", -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 5, i % 50000);
        sqlite3_bind_text(s, 6, detalle.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A keystroke in the history's search: the box holds `antes`, `tecla` is typed (a
// backspace when it is '\b'), and the time runs until the table is painted.
void BM_historial_tecla(benchmark::State& state, const QString& antes, char tecla) {
    Database db(g_tienda.ruta);
    TabHistorial pagina(db, [] { return QStringLiteral("admin"); });
    pagina.resize(1366, 700);
    pagina.show();
    QTest::qWait(20);
    int filas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pagina.busqueda->setText(antes);
        pagina.busqueda->setFocus();
        pagina.busqueda->end(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (tecla == '\b')
            QTest::keyClick(pagina.busqueda, Qt::Key_Backspace);
        else
            QTest::keyClick(pagina.busqueda, tecla);
        pagina.tabla->viewport()->repaint();
        filas = int(pagina.modelo->filas.size());
    }
    state.counters["filas"] = filas;
}

void BM_auditoria_abre(benchmark::State& state) {
    Database db(g_copia);
    int filas = 0;
    for (auto _ : state) {
        TabAuditoria pagina(db, [] { return QStringLiteral("admin"); });
        pagina.resize(1366, 700);
        pagina.show();
        pagina.tabla->viewport()->repaint();
        filas = int(pagina.modelo->filas.size());
    }
    state.counters["filas"] = filas;
}

void BM_auditoria_tecla(benchmark::State& state, const QString& antes, char tecla) {
    Database db(g_copia);
    TabAuditoria pagina(db, [] { return QStringLiteral("admin"); });
    pagina.resize(1366, 700);
    pagina.show();
    QTest::qWait(20);
    int filas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pagina.busqueda->setText(antes);
        pagina.busqueda->end(false);
        state.ResumeTiming();
        QTest::keyClick(pagina.busqueda, tecla);
        pagina.tabla->viewport()->repaint();
        filas = int(pagina.modelo->filas.size());
    }
    state.counters["filas"] = filas;
}

// Every sale is matched ("c": "caja" and "Cliente …" are in all of them), a third of them
// ("tarjeta"), a few ("cliente 123"), and back to the empty box (every sale again).
BENCHMARK_CAPTURE(BM_historial_tecla, todas_c, QString(), 'c')->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK_CAPTURE(BM_historial_tecla, tarjeta, QStringLiteral("tarjet"), 'a')
    ->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK_CAPTURE(BM_historial_tecla, cliente_123, QStringLiteral("cliente 12"), '3')
    ->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK_CAPTURE(BM_historial_tecla, borrar_a_vacio, QStringLiteral("c"), '\b')
    ->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_auditoria_abre)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
// A text that the newest 500 rows hold, and one found in no row (every row is read).
BENCHMARK_CAPTURE(BM_auditoria_tecla, movil, QStringLiteral("app_movi"), 'l')
    ->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK_CAPTURE(BM_auditoria_tecla, nada, QStringLiteral("zzzz"), 'q')
    ->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_tienda = preparar_tienda_grande(ruta_de_tienda(QCoreApplication::applicationDirPath(), 50000), 50000);
    g_copia = g_dir.filePath(QStringLiteral("auditoria.db"));
    QFile::copy(g_tienda.ruta, g_copia);
    { Database abrir(g_copia); }  // the migrations, before any timing
    llenar_auditoria(g_copia);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
