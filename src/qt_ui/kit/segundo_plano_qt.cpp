#include "qt_ui/kit/segundo_plano_qt.h"

#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QThread>
#include <exception>
#include <map>

namespace segundo_plano {

namespace {

// What the interface thread keeps of one call, by the call's number. Touched only
// on the interface thread; the worker knows its number alone.
struct Llamada {
    QThread* hilo = nullptr;
    QPointer<QWidget> ventana;
    QPointer<QWidget> ocupado;
    bool marcada = true;  // the busy cursor and the disabled widget are still on
    bool con_cursor = true;  // it set the busy cursor
};

void quitar_marcas(Llamada& llamada) {
    if (!llamada.marcada) return;
    llamada.marcada = false;
    if (llamada.con_cursor) QGuiApplication::restoreOverrideCursor();
    if (llamada.ocupado) llamada.ocupado->setEnabled(true);
}

std::map<int, Llamada>& llamadas() {
    static std::map<int, Llamada> en_marcha;
    return en_marcha;
}

// The worker's result arrives: the busy marks go, the window (when it still
// exists) gets the result through the kit's guard.
void entregar(int numero, const std::function<void()>& continuar, std::exception_ptr error) {
    auto it = llamadas().find(numero);
    if (it == llamadas().end()) return;  // already waited for at exit
    quitar_marcas(it->second);
    const QPointer<QWidget> ventana = it->second.ventana;
    if (!ventana) return;
    messagebox::proteger(ventana, [&] {
        if (error) std::rethrow_exception(error);
        if (continuar) continuar();
    });
}

// The thread has ended: it is released.
void soltar(int numero) {
    auto it = llamadas().find(numero);
    if (it == llamadas().end()) return;
    QThread* hilo = it->second.hilo;
    llamadas().erase(it);
    hilo->wait();  // it is past its last statement; this returns at once
    delete hilo;
}

}  // namespace

void lanzar(QWidget* ventana, QWidget* ocupado, std::function<std::function<void()>()> trabajo, Aviso aviso) {
    static int siguiente = 0;
    const int numero = ++siguiente;
    QObject* receptor = QCoreApplication::instance();
    QThread* hilo = QThread::create([numero, receptor, trabajo = std::move(trabajo)] {
        std::function<void()> continuar;
        std::exception_ptr error;
        try {
            continuar = trabajo();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued to the interface thread, where the receiver lives.
        QTimer::singleShot(0, receptor, [numero, continuar = std::move(continuar), error] {
            entregar(numero, continuar, error);
        });
    });
    hilo->setObjectName(QStringLiteral("segundo-plano"));
    QObject::connect(hilo, &QThread::finished, receptor, [numero] { soltar(numero); }, Qt::QueuedConnection);
    const bool con_cursor = aviso == Aviso::cursor_ocupado;
    llamadas()[numero] = {hilo, ventana, ocupado, true, con_cursor};
    if (ocupado) ocupado->setEnabled(false);
    if (con_cursor) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    hilo->start();
}

int en_curso() { return int(llamadas().size()); }

bool esperar_todo(int ms) {
    const QDeadlineTimer plazo(ms);
    for (auto it = llamadas().begin(); it != llamadas().end();) {
        QThread* hilo = it->second.hilo;
        if (!hilo->wait(plazo)) {
            ++it;
            continue;
        }
        // Ended: its result, if not delivered yet, is dropped with it.
        quitar_marcas(it->second);
        delete hilo;
        it = llamadas().erase(it);
    }
    return llamadas().empty();
}

std::unique_ptr<Database> abrir_base(const QString& ruta) { return std::make_unique<Database>(ruta); }

}  // namespace segundo_plano
