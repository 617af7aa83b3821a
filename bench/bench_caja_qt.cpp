// The sale page and the main window on the generated shops, through their real widgets
// offscreen: a keystroke until the results table is painted, a barcode typed key by key
// as a keyboard scanner sends it (8 ms a key) with its Enter until the cart is painted,
// the top bar's recount, and how long the automatic backup holds the window.
//
//   build/bench/bench_caja_qt --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//   (shares the shops beside it with bench_mostrador; $DORVENA_BENCH_TAMANOS picks the sizes)
#include "qt_ui/aplicacion/ventana_principal_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "almacen/database.h"
#include "base/rutas.h"
#include "tienda_grande.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

struct Mostrador {
    TiendaGrande t;
    std::unique_ptr<Database> db;
    std::unique_ptr<caja_qt::TabVentas> pagina;
    std::unique_ptr<app_qt::VentanaPrincipal> ventana;
    std::vector<TextoDePrueba> textos;
    double peor_tecla_ms = 0;  // the longest single keystroke of every scan typed
    std::vector<double> teclas_ms, teclas_cpu_ms;  // every keystroke of every scan typed
};
std::vector<std::unique_ptr<Mostrador>> g_mostradores;

double ms_desde(const QElapsedTimer& r) { return double(r.nsecsElapsed()) / 1e6; }

// Processor time of this thread: the work a keystroke really did, without the time the
// machine's other processes held the processor.
double cpu_ms() {
#ifdef _WIN32
    FILETIME a, b, k, u;
    GetThreadTimes(GetCurrentThread(), &a, &b, &k, &u);
    return (double(k.dwLowDateTime) + double(u.dwLowDateTime) + 4294967296.0 * (k.dwHighDateTime + u.dwHighDateTime)) / 1e4;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
#endif
}

// One key as the keyboard (or a keyboard scanner) sends it: press and release with its text.
void teclear(QWidget* w, const QString& texto) {
    QKeyEvent pulsada(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(w, &pulsada);
    QKeyEvent soltada(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(w, &soltada);
}

// The last key of the text: from the keystroke to the painted table.
void BM_tecla_hasta_la_tabla(benchmark::State& state, Mostrador* m, QString texto) {
    int filas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m->pagina->busqueda->setText(texto.chopped(1));
        state.ResumeTiming();
        teclear(m->pagina->busqueda, texto.right(1));
        m->pagina->tabla_resultados->viewport()->repaint();
        filas = m->pagina->tabla_resultados->model()->rowCount();
    }
    state.counters["filas"] = filas;
}

// A scanner's code typed key by key, 8 ms apart, then Enter. The time is from Enter to
// the painted cart; "tecla_max_ms" is the longest any keystroke on the way held the page
// (search and painted results included).
void BM_escaneo_tecla_por_tecla(benchmark::State& state, Mostrador* m) {
    const QString codigo = m->t.codigo_con_stock;
    double tecla_max = 0, tecla_cpu_max = 0;
    size_t lineas = 0;
    for (auto _ : state) {
        m->pagina->carrito.clear();
        m->pagina->busqueda->clear();
        for (const QChar c : codigo) {
            QElapsedTimer r;
            r.start();
            const double cpu = cpu_ms();
            teclear(m->pagina->busqueda, QString(c));
            m->pagina->tabla_resultados->viewport()->repaint();
            const double pared = ms_desde(r), propio = cpu_ms() - cpu;
            tecla_max = std::max(tecla_max, pared);
            tecla_cpu_max = std::max(tecla_cpu_max, propio);
            m->teclas_ms.push_back(pared);
            m->teclas_cpu_ms.push_back(propio);
            QTest::qWait(8);
        }
        QElapsedTimer r;
        r.start();
        QTest::keyClick(m->pagina->busqueda, Qt::Key_Return);
        m->pagina->tabla_carrito->viewport()->repaint();
        state.SetIterationTime(double(r.nsecsElapsed()) / 1e9);
        lineas = m->pagina->carrito.size();
    }
    m->peor_tecla_ms = std::max(m->peor_tecla_ms, tecla_max);
    state.counters["tecla_max_ms"] = tecla_max;
    state.counters["tecla_cpu_max_ms"] = tecla_cpu_max;
    if (lineas != 1) state.SkipWithError("el código no entró al carrito");
}

// The top bar's recount in the real main window.
void BM_contadores_ventana(benchmark::State& state, Mostrador* m) {
    for (auto _ : state) m->ventana->actualizar_contadores();
}

// The same watch over an idle window: what the machine's load alone costs the event loop.
void BM_ventana_en_reposo(benchmark::State& state, Mostrador*) {
    for (auto _ : state) {
        QElapsedTimer reloj, entre;
        double bloqueo = 0;
        QTimer pulso;
        pulso.setInterval(1);
        QObject::connect(&pulso, &QTimer::timeout, [&] {
            bloqueo = std::max(bloqueo, ms_desde(entre));
            entre.restart();
        });
        reloj.start();
        entre.start();
        pulso.start();
        while (reloj.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pulso.stop();
        state.SetIterationTime(bloqueo / 1000.0);
    }
}

// The automatic backup as its timer starts it: the longest the window's event loop went
// without turning (a 1 ms timer ticks through it) from the start until the copy is there.
void BM_respaldo_automatico(benchmark::State& state, Mostrador* m) {
    double peor = 0;
    for (auto _ : state) {
        QTemporaryDir programa;
        rutas::fijar_base_dir(programa.path());
        QElapsedTimer reloj, entre;
        double bloqueo = 0;
        QTimer pulso;
        pulso.setInterval(1);
        QObject::connect(&pulso, &QTimer::timeout, [&] {
            bloqueo = std::max(bloqueo, ms_desde(entre));
            entre.restart();
        });
        reloj.start();
        entre.start();
        pulso.start();
        m->ventana->timer_respaldo->setSingleShot(true);
        m->ventana->timer_respaldo->start(1);
        const QDir carpeta(rutas::RESPALDOS_DIR());
        while (carpeta.entryList({QStringLiteral("dorvena_respaldo_*.db")}, QDir::Files).isEmpty() &&
               reloj.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The outcome comes back through the event loop. Not QTest::qWait: it sleeps 10 ms
        // between turns of the loop, which this watch counted as the backup's.
        QElapsedTimer despues;
        despues.start();
        while (despues.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        bloqueo = std::max(bloqueo, ms_desde(entre));
        pulso.stop();
        state.SetIterationTime(bloqueo / 1000.0);
        state.counters["respaldo_ms"] = double(reloj.elapsed());
        peor = std::max(peor, bloqueo);
        m->ventana->timer_respaldo->stop();
        // The copy is complete once named; wait for the worker before the folder goes.
        QTest::qWaitFor([] { return segundo_plano::en_curso() == 0; }, 60000);
    }
    state.counters["bloqueo_max_ms"] = peor;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList tamanos =
        qEnvironmentVariable("DORVENA_BENCH_TAMANOS", QStringLiteral("50000,200000")).split(u',', Qt::SkipEmptyParts);
    for (const QString& n : tamanos) {
        auto m = std::make_unique<Mostrador>();
        m->t = preparar_tienda_grande(ruta_de_tienda(QCoreApplication::applicationDirPath(), n.toInt()), n.toInt());
        m->db = std::make_unique<Database>(m->t.ruta);
        // Every run starts from an open shift, as a counter does.
        if (!m->db->turno_abierto()) m->db->abrir_turno(QStringLiteral("caja"), 0);
        m->pagina = std::make_unique<caja_qt::TabVentas>(*m->db, [] { return QStringLiteral("caja"); });
        m->pagina->resize(1366, 700);
        m->pagina->show();
        Empleado caja;
        for (const Empleado& e : m->db->listar_empleados())
            if (e.texto("usuario") == QLatin1String("caja")) caja = e;
        m->ventana = std::make_unique<app_qt::VentanaPrincipal>(*m->db, caja, false);
        m->ventana->detener_todo();  // its own timers stay out of the figures
        QTest::qWait(20);
        Database& db = *m->db;
        m->textos = peores_textos(db, m->t, [&db](const QString& texto) {
            db.buscar_variantes({.texto = texto, .limite = 15});
        });
        for (const TextoDePrueba& x : m->textos)
            std::fprintf(stderr, "  %s: %-18s «%s» (%.2f ms al elegirlo)\n", qPrintable(n), qPrintable(x.clase),
                         qPrintable(x.texto), x.ms);
        g_mostradores.push_back(std::move(m));
    }
    for (const auto& mp : g_mostradores) {
        Mostrador* m = mp.get();
        const std::string n = std::to_string(m->t.variantes);
        for (const TextoDePrueba& x : m->textos)
            benchmark::RegisterBenchmark(("tecla_hasta_la_tabla/" + n + "/" + (x.clase + QStringLiteral(":") + x.texto).toStdString()).c_str(),
                                         BM_tecla_hasta_la_tabla, m, x.texto)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("escaneo_tecla_por_tecla/" + n).c_str(), BM_escaneo_tecla_por_tecla, m)
            ->UseManualTime()
            ->Iterations(20)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("contadores_ventana/" + n).c_str(), BM_contadores_ventana, m)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ventana_en_reposo/" + n).c_str(), BM_ventana_en_reposo, m)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("respaldo_automatico/" + n).c_str(), BM_respaldo_automatico, m)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& m : g_mostradores) {
        auto cuantil = [](std::vector<double> v, double q) {
            if (v.empty()) return 0.0;
            std::sort(v.begin(), v.end());
            return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
        };
        std::printf("escaneo/%d: %zu teclas; reloj mediana %.2f, p90 %.2f, p99 %.2f, máx %.2f ms; "
                    "CPU del hilo mediana %.2f, p99 %.2f, máx %.2f ms\n",
                    m->t.variantes, m->teclas_ms.size(), cuantil(m->teclas_ms, 0.5), cuantil(m->teclas_ms, 0.9),
                    cuantil(m->teclas_ms, 0.99), m->peor_tecla_ms, cuantil(m->teclas_cpu_ms, 0.5),
                    cuantil(m->teclas_cpu_ms, 0.99), cuantil(m->teclas_cpu_ms, 1.0));
    }
    benchmark::Shutdown();
    segundo_plano::esperar_todo(segundo_plano::MS_ESPERA_AL_SALIR);
    // Every widget goes before the application object (it crashed at exit otherwise).
    g_mostradores.clear();
    return 0;
}
