#include "qt_ui/kit/apariencia_qt.h"
#include "qt_ui/aplicacion/app_qt.h"
#include "qt_ui/configuracion/actualizacion_qt.h"
#include "servicios/logo.h"

#include "qt_ui/kit/campos_qt.h"
#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "base/instancia.h"
#include "qt_ui/aplicacion/login_qt.h"
#include "qt_ui/aplicacion/primer_arranque_qt.h"
#include "base/rutas.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"

#include "qt_ui/mostrador/caja_qt.h"

#include "qt_ui/kit/idioma_qt.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace app_qt {

const QString TEXTO_SIN_PANTALLA = QStringLiteral(
    "Dorvena necesita una sesión gráfica (un escritorio con pantalla) y aquí no hay ninguna a la que "
    "pueda conectarse.\n"
    "Ábrelo desde el escritorio de la computadora, o por SSH con reenvío de X (ssh -X).");

bool sin_sesion_grafica() {
#if defined(_WIN32) || defined(__APPLE__)
    return false;
#else
    auto vacia = [](const char* nombre) { return qEnvironmentVariableIsEmpty(nombre); };
    return vacia("QT_QPA_PLATFORM") && vacia("DISPLAY") && vacia("WAYLAND_DISPLAY");
#endif
}

namespace {

[[noreturn]] void salir_sin_pantalla() {
    std::fputs(qUtf8Printable(TEXTO_SIN_PANTALLA + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
    std::_Exit(SALIDA_SIN_PANTALLA);
}

// While the application object is being made, a fatal message can only mean that no
// platform could be started (a display that is set but does not answer): Qt would abort
// and leave a core dump. The program says why and ends with its own exit code instead.
// Qt's own lines of that moment are kept back and printed only when it does start.
QStringList retenidos;
void al_arrancar_qt(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (tipo == QtFatalMsg) salir_sin_pantalla();
    retenidos << qFormatLogMessage(tipo, contexto, texto);
}

}  // namespace

Aplicacion::Aplicacion(int& argc, char** argv) : QApplication(argc, argv) {}

bool Aplicacion::notify(QObject* receptor, QEvent* evento) {
    try {
        return QApplication::notify(receptor, evento);
    } catch (...) {
        avisar_error_escapado(std::current_exception());
        return false;
    }
}

void avisar_error_escapado(std::exception_ptr error) {
    static bool mostrando = false;
    if (mostrando) {
        qWarning("Error sin atender mientras se mostraba otro: %s",
                 qUtf8Printable(messagebox::texto_del_error(error)));
        return;
    }
    mostrando = true;
    // The guard of every action: a refusal with its own sentence, anything else with
    // the general one. It catches whatever the message itself could raise.
    messagebox::proteger(QApplication::activeWindow(), [&] { std::rethrow_exception(error); });
    mostrando = false;
}

bool estrenar(Database& db) {
    if (!primer_arranque_qt::hace_falta_estrenar(db)) return true;
    const auto [nombre, logo] =
        primer_arranque_qt::pedir_nombre_y_logo(nullptr, [](const QString& ruta) { return logo::guardar_logo(ruta); });
    // Stored now, so that a first run left at the administrator keeps the name.
    db.set_config(clave_config::NOMBRE_FARMACIA, nombre);
    if (logo) db.set_config(clave_config::LOGO_PATH, *logo);
    return primer_arranque_qt::crear_primer_admin(db);
}

bool resolver_turno(Database& db, const Empleado& empleado, QWidget* padre) {
    try {
        if (db.turno_abierto()) return true;  // whoever opened it
    } catch (const std::exception&) {
        return true;
    }
    return caja_qt::abrir_turno(padre, db, empleado.texto("usuario"));
}

int main(int argc, char** argv) {
    std::unique_ptr<QApplication> propia;
    if (!QApplication::instance()) {
        if (sin_sesion_grafica()) salir_sin_pantalla();
        const QtMessageHandler anterior = qInstallMessageHandler(al_arrancar_qt);
        propia = std::make_unique<Aplicacion>(argc, argv);
        qInstallMessageHandler(anterior);
        for (const QString& linea : std::exchange(retenidos, {})) qWarning("%s", qUtf8Printable(linea));
    }
    idioma::poner_en_espanol(qApp);
    campos::que_las_cantidades_se_reemplacen(qApp);

    // The only argument read is the database path.
    const QString ruta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : rutas::DB_PATH();

    if (!instancia::adquirir(ruta)) {
        messagebox::showerror(QStringLiteral("El sistema ya está abierto"),
                  QStringLiteral("El programa ya se está ejecutando: en esta computadora, o en otra si la "
                                 "carpeta de la base de datos está compartida.\n\nCierra esa ventana antes de "
                                 "abrir una nueva, para no perder información al guardar."));
        return SALIDA_YA_ABIERTO;
    }

    std::unique_ptr<Database> db;
    try {
        db = std::make_unique<Database>(ruta);
    } catch (const std::exception& e) {
        messagebox::showerror(QStringLiteral("No se pudo abrir la base de datos"),
                  QStringLiteral("No se pudo abrir ni preparar la base de datos:\n%1\n\n%2")
                      .arg(QFileInfo(ruta).absoluteFilePath(), QString::fromUtf8(e.what())));
        return SALIDA_BASE_INUTILIZABLE;
    }

    std::unique_ptr<VentanaPrincipal>& viva = _ventana_viva();
    try {
        apariencia::cargar_apariencia(*db);
        if (!estrenar(*db)) return 0;

        login_qt::VentanaLogin login(*db);
        messagebox::ejecutar(login);
        if (login.result() != QDialog::Accepted || !login.empleado) return 0;
        const Empleado empleado = *login.empleado;

        if (!resolver_turno(*db, empleado)) return 0;

        viva = std::make_unique<VentanaPrincipal>(*db, empleado);
        viva->showMaximized();
        if (viva->buscador_actualizaciones) viva->buscador_actualizaciones->iniciar();
        viva->encender_movil();  // a port in use leaves the phone off; the program goes on
        viva->avisar_del_respaldo_externo();
    } catch (const std::exception& e) {
        viva.reset();
        messagebox::showerror(QStringLiteral("Error al iniciar"),
                  QStringLiteral("No se pudo leer o guardar en la base de datos:\n%1\n\n%2")
                      .arg(QFileInfo(ruta).absoluteFilePath(), QString::fromUtf8(e.what())));
        return SALIDA_BASE_INUTILIZABLE;
    }

    const int salida = QApplication::exec();
    // Windows die before the application object and the database they use; no call
    // started off the interface thread outlives them.
    viva.reset();
    // An update check still waiting for the site gives up: it never holds up the end.
    actualizacion_qt::terminar_consultas();
    if (!segundo_plano::esperar_todo(segundo_plano::MS_ESPERA_AL_SALIR))
        qWarning("Una llamada en segundo plano no terminó antes de salir.");
    return salida;
}

}  // namespace app_qt
