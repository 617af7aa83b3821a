// Drawing a 10-line ticket image, as the preview does after every sale and the
// ticket settings do on every change. Target: 20 ms.
//
//   build/bench/bench_ticket [--benchmark_repetitions=N]
//
// Cases: the factory settings (80 mm, 20 pt), the largest the settings offer
// (letter paper, 30 pt at 150 %, bold), and the factory settings with a logo:
// once as every drawing after the first finds it (the resized logo is kept), and
// once with a file just changed, so that each drawing reads and resizes it again.
#include "almacen/database.h"
#include "venta/ticket.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

Venta venta_de_diez_lineas() {
    Venta v;
    v.poner(QStringLiteral("id"), 4821);
    v.poner(QStringLiteral("fecha"), QStringLiteral("2026-08-20 10:15:00"));
    v.poner(QStringLiteral("cliente"), QStringLiteral("Marta Ruiz"));
    v.poner(QStringLiteral("empleado_nombre_completo"), QStringLiteral("Ana López Ruiz"));
    v.poner(QStringLiteral("total"), 1310.0);
    v.poner(QStringLiteral("metodo_pago"), QStringLiteral("Efectivo"));
    v.poner(QStringLiteral("recibido"), 1500.0);
    v.poner(QStringLiteral("cambio"), 190.0);
    return v;
}

std::vector<VentaDetalle> diez_lineas() {
    std::vector<VentaDetalle> d;
    const char* nombres[] = {"Pastel de Chocolate", "Galletas decoradas", "Concha", "Pay de queso", "Flan napolitano",
                             "Cuernito", "Gelatina de mosaico", "Brownie", "Rol de canela", "Café americano"};
    for (int i = 0; i < 10; ++i) {
        VentaDetalle l;
        l.poner(QStringLiteral("nombre_producto"), QString::fromUtf8(nombres[i]));
        l.poner(QStringLiteral("variante_desc"), i % 2 ? QStringLiteral("Grande / Con fresas") : QStringLiteral("Chico"));
        l.poner(QStringLiteral("cantidad"), 1 + i % 3);
        l.poner(QStringLiteral("precio_unitario"), 65.0 + i);
        l.poner(QStringLiteral("subtotal"), (65.0 + i) * (1 + i % 3));
        d.push_back(l);
    }
    return d;
}

ConfigTicket config(int papel, int tamano, int escala, bool negrita) {
    ConfigTicket c = TICKET_CONFIG_DEFAULT();
    c["ancho_papel_px"] = papel;
    c["fuente_tamano"] = tamano;
    c["escala_contenido"] = escala;
    c["negrita"] = negrita;
    c["campos_extra"] = nlohmann::json::array({{{"texto", "RFC PAS010101AB1"}, {"posicion", "arriba"}},
                                               {{"texto", "Síguenos en Facebook"}, {"posicion", "final"}}});
    return c;
}

// A 600 x 600 logo with transparency, as a shop would choose one.
QString logo_de_prueba(const QTemporaryDir& dir) {
    QImage img(600, 600, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    p.drawEllipse(50, 50, 500, 500);
    p.end();
    const QString ruta = dir.filePath(QStringLiteral("logo.png"));
    img.save(ruta);
    return ruta;
}

void dibujar(benchmark::State& state, const ConfigTicket& c, const QString& logo) {
    const Venta v = venta_de_diez_lineas();
    const std::vector<VentaDetalle> d = diez_lineas();
    for (auto _ : state) {
        QImage img = generar_ticket_imagen(QStringLiteral("Pastelería La Espiga"), v, d, c, logo);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_ticket_10_lineas_80mm(benchmark::State& state) { dibujar(state, config(576, 20, 100, false), {}); }
void BM_ticket_10_lineas_carta_30pt_150(benchmark::State& state) { dibujar(state, config(850, 30, 150, true), {}); }
void BM_ticket_10_lineas_80mm_con_logo(benchmark::State& state) {
    QTemporaryDir dir;
    dibujar(state, config(576, 20, 100, false), logo_de_prueba(dir));
}

// Every drawing finds the logo file touched since the last one, as after choosing a new logo.
void BM_ticket_10_lineas_80mm_logo_nuevo(benchmark::State& state) {
    QTemporaryDir dir;
    const QString ruta = logo_de_prueba(dir);
    const ConfigTicket c = config(576, 20, 100, false);
    const Venta v = venta_de_diez_lineas();
    const std::vector<VentaDetalle> d = diez_lineas();
    QDateTime hora = QFileInfo(ruta).lastModified();
    for (auto _ : state) {
        state.PauseTiming();
        hora = hora.addSecs(1);
        QFile f(ruta);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(hora, QFileDevice::FileModificationTime);
        f.close();
        state.ResumeTiming();
        QImage img = generar_ticket_imagen(QStringLiteral("Pastelería La Espiga"), v, d, c, ruta);
        benchmark::DoNotOptimize(img.constBits());
    }
}

}  // namespace

BENCHMARK(BM_ticket_10_lineas_80mm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ticket_10_lineas_carta_30pt_150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ticket_10_lineas_80mm_con_logo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ticket_10_lineas_80mm_logo_nuevo)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Fonts need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
