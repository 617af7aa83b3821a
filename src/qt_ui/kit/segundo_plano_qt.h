#pragma once
// Slow work off the user-interface thread: printing, and every call to an outside
// service. The one way the screens run a blocking call:
//   - the call runs on a thread of its own (with a `Database` of its own, when it
//     needs one: connections are never shared between threads);
//   - meanwhile the application shows the busy cursor and the widget that started it
//     (the print button) is disabled, so the counter goes on answering but the same
//     call is not started twice; work that nobody asked for (the periodic backup) runs
//     `Aviso::ninguno`, without the cursor, so the cashier sees nothing of it;
//   - its result reaches `al_terminar` on the interface thread only while `ventana`
//     still exists: a window closed before the result simply never hears of it;
//   - an exception of the call, or of `al_terminar`, is shown by the kit's guard;
//   - the program waits for every call still running before it ends (`esperar_todo`).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Database;

namespace segundo_plano {

// How a call shows that it runs: the busy cursor over the whole application while a
// user waits for what they asked for, or nothing for work of the program's own.
enum class Aviso { cursor_ocupado, ninguno };

// The untyped core: `trabajo` runs on the worker and returns what the interface
// thread runs afterwards with its result.
void lanzar(QWidget* ventana, QWidget* ocupado, std::function<std::function<void()>()> trabajo,
            Aviso aviso = Aviso::cursor_ocupado);

// Runs `trabajo()` off the interface thread; `al_terminar(result)` afterwards on it.
template <typename T>
void correr(QWidget* ventana, std::function<T()> trabajo, std::function<void(T)> al_terminar,
            QWidget* ocupado = nullptr, Aviso aviso = Aviso::cursor_ocupado) {
    lanzar(
        ventana, ocupado,
        [trabajo = std::move(trabajo), al_terminar = std::move(al_terminar)]() {
            auto resultado = std::make_shared<T>(trabajo());
            return std::function<void()>([al_terminar, resultado] { al_terminar(std::move(*resultado)); });
        },
        aviso);
}

// The same, with a `Database` of the worker's own on the file `ruta_base`, open only
// for the call.
template <typename T>
void correr_con_base(QWidget* ventana, const QString& ruta_base, std::function<T(Database&)> trabajo,
                     std::function<void(T)> al_terminar, QWidget* ocupado = nullptr);

// Calls still running.
int en_curso();

// Waits at most `ms` for every call still running; yes when none is left. The
// results still on their way are dropped. Start-up calls it after the event loop.
bool esperar_todo(int ms);

// What start-up waits at the end: printing gives up on its own after 30 s.
inline constexpr int MS_ESPERA_AL_SALIR = 35000;

// Opens a Database on `ruta` for the worker (defined with the core's store, so this
// header does not pull it in).
std::unique_ptr<Database> abrir_base(const QString& ruta);

template <typename T>
void correr_con_base(QWidget* ventana, const QString& ruta_base, std::function<T(Database&)> trabajo,
                     std::function<void(T)> al_terminar, QWidget* ocupado) {
    correr<T>(
        ventana,
        [ruta_base, trabajo = std::move(trabajo)]() -> T {
            const std::unique_ptr<Database> propia = abrir_base(ruta_base);
            return trabajo(*propia);
        },
        std::move(al_terminar), ocupado);
}

}  // namespace segundo_plano
