#pragma once
// The process: takes the lock, opens the database and brings the system up
// until the event loop runs.
#include "base/fila.h"

#include <QApplication>
#include <exception>

class Database;
class QWidget;

namespace app_qt {

inline constexpr int SALIDA_YA_ABIERTO = 1;
inline constexpr int SALIDA_BASE_INUTILIZABLE = 2;
// There is no graphical session to show a window in (no display, or one that does not answer).
inline constexpr int SALIDA_SIN_PANTALLA = 3;

// What the program says on its error output when it has no graphical session.
extern const QString TEXTO_SIN_PANTALLA;
// Yes when this process can tell there is no graphical session before asking Qt for
// one: on Linux and other X11/Wayland systems, neither DISPLAY nor WAYLAND_DISPLAY is
// set and no platform was chosen with QT_QPA_PLATFORM. Windows always has one.
bool sin_sesion_grafica();

int main(int argc, char** argv);

// The program's application object. Every user action already runs through the
// kit's guard; this is the net under it: whatever still escapes an event handler,
// a slot or a timer is caught here before it can cross Qt's event dispatch, and is
// shown like the guard shows it. The program goes on.
class Aplicacion : public QApplication {
public:
    Aplicacion(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;
};

// Shows an error that escaped to the event loop. One that escapes while such a
// message is still on screen is only logged: never a box inside the box.
void avisar_error_escapado(std::exception_ptr error);

// First run when the database has no employee; yes when start-up may go on to the sign-in.
bool estrenar(Database& db);

// Yes when a cash shift is open afterwards (or may be taken as open).
bool resolver_turno(Database& db, const Empleado& empleado, QWidget* padre = nullptr);

}  // namespace app_qt
