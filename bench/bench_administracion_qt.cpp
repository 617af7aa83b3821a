// The administration pages' speed on the large shop, offscreen: a keystroke in the sales
// history's search (200,000 sales) to the rows painted, and the audit page from building
// it to its first rows painted with 100,000 audit rows; a keystroke in the audit's search
// beside it. And the start-up on the largest shop (200,000 variants, 200,000 sales): from
// the signed-in employee to the main window shown with the counter ready, with what each
// page costs when the window builds it and when it is first shown.
//
//   build/bench/bench_administracion_qt   (shares tienda_50000.db and tienda_200000.db beside
//   it with bench_mostrador)
//
// The audit rows and the administrator are written into copies of the shops, so the shared
// files stay as the other benchmarks expect them.
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "almacen/database.h"
#include "tienda_grande.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace {

TiendaGrande g_tienda;
QTemporaryDir g_dir;
QString g_copia;  // the shop with 100,000 audit rows
// The shops of the start-up, by size, each a copy with an administrator and an open shift.
std::map<int, QString> g_arranque;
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

Empleado empleado_de(Database& db, const QString& usuario) {
    for (const Empleado& e : db.listar_empleados())
        if (e.texto("usuario") == usuario) return e;
    return {};
}

// Turns the event loop until nothing is pending: what the window still had to do once shown.
void vaciar_eventos() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Start-up after the sign-in and the shift, as app_qt runs it: the main window built for the
// employee, shown, and painted with the sale page's search field taking the keys. Each time on
// a connection opened just before, as the sign-in leaves it (no search copy in memory yet).
void BM_arranque(benchmark::State& state, const QString& ruta, const QString& usuario) {
    int paginas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<Database>(ruta);
        const Empleado e = empleado_de(*db, usuario);
        state.ResumeTiming();
        auto w = std::make_unique<app_qt::VentanaPrincipal>(*db, e);
        w->resize(1366, 768);
        w->show();
        while (!w->windowHandle() || !w->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        vaciar_eventos();
        w->repaint();
        auto* caja = qobject_cast<caja_qt::TabVentas*>(w->pagina_por_id.at(QStringLiteral("ventas")));
        if (!caja || !caja->busqueda->hasFocus()) state.SkipWithError("la caja no quedó lista para teclear");
        paginas = int(w->pagina_por_id.size());
        state.PauseTiming();
        w->detener_todo();
        w.reset();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["paginas"] = paginas;
}

// One page built as the window builds it at start-up (its arguments, the administrator's rights).
void BM_pagina_al_construir(benchmark::State& state, const QString& ruta, const QString& ident) {
    Database db(ruta);
    const Empleado e = empleado_de(db, QStringLiteral("admin"));
    app_qt::VentanaPrincipal w(db, e);
    w.detener_todo();
    const app_qt::ArgumentosPantalla args{db, false, w.empleado_getter(), PermisosCajero::todos(), [] {},
                                          w.servidor_movil.get()};
    for (auto _ : state) {
        std::unique_ptr<Pantalla> p(app_qt::construir_pantalla(ident, ident, args));
        benchmark::DoNotOptimize(p.get());
    }
}

// A page shown from the sale page in the live window: its refresh and its first paint.
void BM_pagina_al_mostrarse(benchmark::State& state, const QString& ruta, const QString& ident) {
    Database db(ruta);
    const Empleado e = empleado_de(db, QStringLiteral("admin"));
    app_qt::VentanaPrincipal w(db, e);
    w.detener_todo();
    w.resize(1366, 768);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) state.SkipWithError("la ventana no se mostró");
    for (auto _ : state) {
        state.PauseTiming();
        w.mostrar(QStringLiteral("ventas"));
        vaciar_eventos();
        state.ResumeTiming();
        w.mostrar(ident);
        w.repaint();
    }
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
    // $DORVENA_BENCH_ARRANQUE picks the shops of the start-up (50,000 and 200,000 variants).
    for (const QString& n : qEnvironmentVariable("DORVENA_BENCH_ARRANQUE", QStringLiteral("50000,200000"))
                                .split(u',', Qt::SkipEmptyParts)) {
        const TiendaGrande t =
            preparar_tienda_grande(ruta_de_tienda(QCoreApplication::applicationDirPath(), n.toInt()), n.toInt());
        const QString ruta = g_dir.filePath(QStringLiteral("arranque_%1.db").arg(n));
        QFile::copy(t.ruta, ruta);
        Database db(ruta);
        db.crear_empleado(QStringLiteral("admin"), QStringLiteral("clave-admin"), QStringLiteral("Dueña"), true);
        if (!db.turno_abierto()) db.abrir_turno(QStringLiteral("caja"), 0);
        g_arranque[n.toInt()] = ruta;
    }
    for (const auto& [n, ruta] : g_arranque) {
        const std::string tam = std::to_string(n);
        for (const QString& usuario : {QStringLiteral("caja"), QStringLiteral("admin")})
            benchmark::RegisterBenchmark(("arranque/" + tam + "/" + usuario.toStdString()).c_str(), BM_arranque, ruta,
                                         usuario)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->Repetitions(3);
        for (const auto& [ident, fabrica] : app_qt::PANTALLAS()) {
            benchmark::RegisterBenchmark(("pagina_al_construir/" + tam + "/" + ident.toStdString()).c_str(),
                                         BM_pagina_al_construir, ruta, ident)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            if (ident != QLatin1String("ventas"))
                benchmark::RegisterBenchmark(("pagina_al_mostrarse/" + tam + "/" + ident.toStdString()).c_str(),
                                             BM_pagina_al_mostrarse, ruta, ident)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(3);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    segundo_plano::esperar_todo(segundo_plano::MS_ESPERA_AL_SALIR);
    return 0;
}
