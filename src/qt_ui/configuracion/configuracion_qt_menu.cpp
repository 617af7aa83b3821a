// The main window's menu bar. Each entry opens one dialog of its own module and
// then asks the window for what that setting changes: reload the business data,
// repaint, rebuild the shortcuts, or refresh the pages.
#include "qt_ui/configuracion/configuracion_qt.h"

#include "almacen/database.h"
#include "qt_ui/configuracion/integraciones_facturacion_qt.h"
#include "qt_ui/configuracion/integraciones_qt.h"
#include "qt_ui/configuracion/integraciones_terminal_qt.h"
#include "qt_ui/configuracion/mantenimiento_qt.h"
#include "qt_ui/configuracion/ver_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "qt_ui/kit/apariencia_qt.h"
#include "qt_ui/kit/pagina_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/mostrador/ticket_qt.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>

namespace configuracion {

namespace {

// The window a menu belongs to, so that a message does not hang on the closing popup.
QWidget* ventana_de_menu(QWidget* menu) {
    // Climbs through nested menus until something that is not a menu. From an entry of "Mi
    // Sistema" it passes "Configuración", stops at the menu bar, and window() then gives the
    // window that holds the bar. `menu` must not be null.
    QWidget* w = menu;
    while (qobject_cast<QMenu*>(w) && w->parentWidget()) w = w->parentWidget();
    return w->window();
}

}  // namespace

// The menu owns the action and is also the connection's context, so both end with it. The window
// is looked up when the entry is activated, not when it is created.
QAction* _accion(QMenu* menu, const QString& texto, std::function<void()> al_activar) {
    auto* a = new QAction(texto, menu);
    QObject::connect(a, &QAction::triggered, menu, [menu, al_activar = std::move(al_activar)] {
        messagebox::proteger(ventana_de_menu(menu), al_activar);
    });
    menu->addAction(a);
    return a;
}

// VentanaDelMenu is not a QObject, so qobject_cast cannot reach it; dynamic_cast crosses from the
// widget to the interface if the window's class has both. The result is null for a null window or
// one without the interface, and the callers here test for it.
VentanaDelMenu* _ventana_del_menu(QWidget* ventana) { return dynamic_cast<VentanaDelMenu*>(ventana); }

void _tras_configurar(QWidget* ventana) {
    if (VentanaDelMenu* v = _ventana_del_menu(ventana)) v->tras_configurar();
}

void _repintar(QWidget* ventana) {
    if (VentanaDelMenu* v = _ventana_del_menu(ventana)) v->repintar();
}

// Does not use _abrir, because a new colour calls for a repaint and not for a reload of the
// business data.
void _color(QWidget* ventana, Database& db) {
    DialogoColorSistema d(ventana, db);
    if (messagebox::ejecutar(d) == QDialog::Accepted && d.guardado) _repintar(ventana);
}

void _apariencia(QWidget* ventana, Database& db) {
    DialogoApariencia d(ventana, db);
    if (messagebox::ejecutar(d) == QDialog::Accepted && d.guardado) _repintar(ventana);
}

// Reads the page frames in stack order, so a frame whose property is "caja" gives "tab:caja" with
// its rail label. Frames without an identifier are skipped and a repeated one keeps its first
// place. The list is empty when the window has no interface or no stack.
std::vector<std::pair<QString, QString>> _destinos_de_atajos(QWidget* ventana) {
    std::vector<std::pair<QString, QString>> destinos;
    VentanaDelMenu* v = _ventana_del_menu(ventana);
    QStackedWidget* pila = v ? v->pila_de_paginas() : nullptr;
    if (!pila) return destinos;
    for (int i = 0; i < pila->count(); ++i) {
        const QString ident = pila->widget(i)->property("id_pantalla").toString();
        if (ident.isEmpty()) continue;
        const QString destino = QStringLiteral("tab:") + ident;
        bool repetido = false;
        // The list has one entry per page, so a plain scan is enough and keeps the stack order
        // that a sorted container would lose.
        for (const auto& [d, etiqueta] : destinos) repetido = repetido || d == destino;
        if (!repetido) destinos.emplace_back(destino, v->etiqueta_de(ident));
    }
    return destinos;
}

// The destinations are collected at each opening, so the dialog offers the pages the window holds
// at that time.
void _atajos(QWidget* ventana, Database& db) {
    DialogoAtajos d(ventana, db, _destinos_de_atajos(ventana));
    if (messagebox::ejecutar(d) == QDialog::Accepted && d.guardado)
        if (VentanaDelMenu* v = _ventana_del_menu(ventana)) v->aplicar_atajos();
}

// Takes the outcome of a maintenance action directly, so callers can pass its result without
// testing it; false leaves every page alone.
void _tras(QWidget* ventana, bool hubo_cambio) {
    if (!hubo_cambio) return;
    VentanaDelMenu* v = _ventana_del_menu(ventana);
    QStackedWidget* pila = v ? v->pila_de_paginas() : nullptr;
    if (!pila) return;
    for (int i = 0; i < pila->count(); ++i) {
        // pagina_en gives the page inside the frame, not the frame. One that is not a Pantalla has
        // no refrescar to call and is passed over.
        auto* pagina = qobject_cast<Pantalla*>(v->pagina_en(i));
        if (!pagina) continue;
        try {
            pagina->refrescar();
        } catch (...) {
            // One page that cannot refresh keeps what it showed; the others still refresh.
        }
    }
}

// The import runs first and the connection is tested only if it reported no replacement. A
// cancelled import with a usable connection therefore leaves the window open.
void _importar(QWidget* ventana, Database& db) {
    // Also when the replace failed after the connection was closed: no page can work on it.
    if (mantenimiento_qt::importar_bd(ventana, db) || !db.conexion_utilizable()) ventana->close();
}

void _borrar_historial(QWidget* ventana, Database& db, const std::function<QString()>& empleado_getter) {
    _tras(ventana, mantenimiento_qt::abrir_borrar_historial(ventana, db, empleado_getter));
}

namespace {

// A menu without entries is not shown: there is nothing in it to choose.
void quitar_vacios(QWidget* menu) {
    // Submenus are cleaned first, so a menu that held nothing but empty submenus is itself empty
    // by the time its parent checks it. The parameter is a QWidget because the first call passes
    // the menu bar and the inner ones pass menus.
    for (QAction* a : menu->actions())
        if (QMenu* sub = a->menu()) quitar_vacios(sub);
    // actions() returns a copy of the list, so entries can be removed while it is walked.
    for (QAction* a : menu->actions())
        if (QMenu* sub = a->menu(); sub && sub->isEmpty()) {
            // The action belongs to the submenu and dies with it, so it is taken out of the parent
            // before the submenu is deleted.
            menu->removeAction(a);
            delete sub;
        }
}

}  // namespace

// Builds the bar once for the user given: `es_admin` is read only here, so a change of user needs
// the menu built anew. Entries are appended, never cleared, so a second call on the same
// QMainWindow would add them twice. The entries keep `db` by reference and `ventana` as a pointer,
// and both must outlive the bar.
QMenuBar* armar_menu(QWidget* ventana, Database& db, bool es_admin, std::function<QString()> empleado_getter) {
    QMenuBar* barra = nullptr;
    // QMainWindow::menuBar creates the bar if there is none yet and keeps ownership; for any other
    // widget the new bar is simply its child.
    if (auto* principal = qobject_cast<QMainWindow*>(ventana))
        barra = principal->menuBar();
    else
        barra = new QMenuBar(ventana);
    barra->setNativeMenuBar(false);  // inside the window on every desktop, like the rest of the program
    // Room only: the colours are the window's sheet's, so a theme change reaches the menus too.
    barra->setStyleSheet(QStringLiteral(
        "QMenuBar { padding: 2px 8px; }"
        "QMenuBar::item { padding: 4px 10px; border-radius: 4px; background: transparent; }"
        "QMenuBar::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
        "QMenu { padding: 4px 0px; border: 1px solid palette(mid); }"
        "QMenu::item { padding: 6px 28px 6px 28px; }"
        "QMenu::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
        "QMenu::indicator { left: 8px; }"));

    if (es_admin) {
        QMenu* config = barra->addMenu(QStringLiteral("&Configuración"));

        QMenu* mi = config->addMenu(QStringLiteral("Mi Sistema"));
        // The dialog is created on each activation, so it reads the stored values afresh, and it
        // is destroyed when the handler ends. The same holds for the other dialogs built inside
        // these handlers.
        _accion(mi, QStringLiteral("Información de la tienda…"), [ventana, &db] {
            DialogoInfoNegocio d(ventana, db);
            _abrir(ventana, d);
        });
        _accion(mi, QStringLiteral("Cambiar logo…"), [ventana, &db] { _tras(ventana, sistema::cambiar_logo(ventana, db)); });
        // This entry and the next three only run their dialog: nothing is asked of the window
        // afterwards, whatever the dialog's result.
        _accion(mi, QStringLiteral("Correo…"), [ventana, &db] {
            integraciones::DialogoCorreo d(ventana, db);
            messagebox::ejecutar(d);
        });
        _accion(mi, QStringLiteral("Facturación (CFDI)…"), [ventana, &db] {
            integraciones::DialogoFacturacion d(ventana, db);
            messagebox::ejecutar(d);
        });
        _accion(mi, QStringLiteral("Terminal de cobro…"), [ventana, &db] {
            integraciones::DialogoTerminal d(ventana, db);
            messagebox::ejecutar(d);
        });
        _accion(mi, QStringLiteral("Cobros con terminal…"), [ventana, &db] {
            cobros_qt::DialogoCobrosTerminal d(ventana, db);
            messagebox::ejecutar(d);
        });

        QMenu* impl = config->addMenu(QStringLiteral("Implementación"));
        // _abrir is a template that reads `guardado`, so it takes any dialog with that member, and
        // the business data is reloaded after a save.
        _accion(impl, QStringLiteral("Ticket…"), [ventana, &db] {
            DialogoConfigTicket d(ventana, db);
            _abrir(ventana, d);
        });
        _accion(impl, QStringLiteral("Impresoras…"), [ventana, &db] {
            DialogoImpresoras d(ventana, db);
            messagebox::ejecutar(d);
        });
        _accion(impl, QStringLiteral("Atajos de teclado…"), [ventana, &db] { _atajos(ventana, db); });
        // Each handler that needs it holds its own copy of the getter, and the dialog calls it
        // when saving, so the name is the one valid then and not the one at the time the menu was
        // built.
        _accion(impl, QStringLiteral("Permisos de Cajero…"), [ventana, &db, empleado_getter] {
            DialogoPermisosCajero d(ventana, db, empleado_getter);
            _abrir(ventana, d);
        });

        QMenu* vis = config->addMenu(QStringLiteral("Visualización"));
        // Built by hand because _accion listens to triggered and passes no value, while this entry
        // needs the new checked state.
        auto* tema = new QAction(QStringLiteral("Tema oscuro"), vis);
        tema->setCheckable(true);
        vis->addAction(tema);
        VentanaDelMenu* v = _ventana_del_menu(ventana);
        // The tick is set before the signal is connected; the other way round, opening the window
        // in the dark theme would fire toggled and switch the theme while the menu is being built.
        tema->setChecked(v && v->tema_oscuro());
        QObject::connect(tema, &QAction::toggled, vis, [ventana](bool oscuro) {
            messagebox::proteger(ventana, [ventana, oscuro] {
                if (VentanaDelMenu* w = _ventana_del_menu(ventana)) w->cambiar_tema(oscuro);
            });
        });
        _accion(vis, QStringLiteral("Color del sistema…"), [ventana, &db] { _color(ventana, db); });
        _accion(vis, QStringLiteral("Apariencia (tablas, letra, Caja)…"), [ventana, &db] { _apariencia(ventana, db); });

        QMenu* bd = config->addMenu(QStringLiteral("BD"));
        _accion(bd, QStringLiteral("Exportar BD…"), [ventana, &db] { mantenimiento_qt::exportar_bd(ventana, db); });
        _accion(bd, QStringLiteral("Importar BD…"), [ventana, &db] { _importar(ventana, db); });
        bd->addSeparator();
        // Its result decides whether _tras refreshes the pages, the same path the logo and the
        // history wipe use.
        _accion(bd, QStringLiteral("Eliminar BD-Ejemplo…"), [ventana, &db, empleado_getter] {
            _tras(ventana, mantenimiento_qt::eliminar_bd_ejemplo(ventana, db, empleado_getter));
        });
        bd->addSeparator();
        _accion(bd, QStringLiteral("Depurar Sistema…"),
                [ventana, &db, empleado_getter] { mantenimiento_qt::abrir_depurar(ventana, db, empleado_getter); });
        _accion(bd, QStringLiteral("Empezar de cero (borrar historial)…"),
                [ventana, &db, empleado_getter] { _borrar_historial(ventana, db, empleado_getter); });
    }

    // Outside the administrator's block, so every user gets this menu.
    QMenu* ver = barra->addMenu(QStringLiteral("&Ver"));
    _accion(ver, QStringLiteral("Nosotros"), [ventana, &db] { messagebox::ejecutar(*ver_qt::abrir_nosotros(ventana, db)); });
    _accion(ver, QStringLiteral("Lineamientos"),
            [ventana, &db] { messagebox::ejecutar(*ver_qt::abrir_lineamientos(ventana, db)); });
    _accion(ver, QStringLiteral("Consejos"), [ventana, &db] { messagebox::ejecutar(*ver_qt::abrir_consejos(ventana, db)); });
    _accion(ver, QStringLiteral("Compatibilidad con el sistema"),
            [ventana, &db] { messagebox::ejecutar(*ver_qt::abrir_compatibilidad(ventana, db)); });
    _accion(ver, QStringLiteral("Contacto"), [ventana, &db] {
        ver_qt::DialogoContacto d(ventana, db);
        messagebox::ejecutar(d);
    });
    ver->addSeparator();
    _accion(ver, QStringLiteral("Versión"), [ventana, &db] {
        ver_qt::DialogoVersion d(ventana, db);
        messagebox::ejecutar(d);
    });

    // Has to run after all entries are added, since until then a menu still being filled would
    // look empty and be deleted.
    quitar_vacios(barra);
    if (barra->actions().isEmpty()) barra->hide();
    return barra;
}

}  // namespace configuracion
