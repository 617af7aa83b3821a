#pragma once
// The configuration: the main window's menu bar ("Configuración" for an
// administrator, "Ver" for everyone) and three settings dialogs of the
// administrator: the business information, the cashiers' permissions and the
// system colour. Each dialog tells a successful save through `guardado`; the menu
// then asks the window to reload what the setting changes.
//
// Adding an entry to the menu is one line in armar_menu (configuracion_qt_menu.cpp):
//   _accion(submenu, "Texto…", [=, &db] { MiDialogo d(ventana, db); _abrir(ventana, d); });
// A submenu or menu left without entries is not shown.
#include "qt_ui/kit/dialogos_qt.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <utility>
#include <vector>

class Database;
class Pantalla;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;

namespace configuracion {

// ---- The main window, as the menu reaches it ----
class VentanaDelMenu {
public:
    virtual ~VentanaDelMenu() = default;
    // Re-reads the business data and refreshes every page.
    virtual void tras_configurar() = 0;
    // Reloads the look (colour, appearance, theme) and repaints every page.
    virtual void repintar() = 0;
    // Switches the theme, stores it and repaints.
    virtual void cambiar_tema(bool oscuro) = 0;
    virtual bool tema_oscuro() const = 0;
    // Rebuilds the keyboard shortcuts from the stored setting.
    virtual void aplicar_atajos() = 0;
    // The stack of page frames, each carrying the property "id_pantalla", in rail order.
    virtual QStackedWidget* pila_de_paginas() const = 0;
    // The page inside the n-th frame of the stack (not the frame).
    virtual QWidget* pagina_en(int n) const = 0;
    // The rail's label of a page.
    virtual QString etiqueta_de(const QString& ident) const = 0;
};

// ---- The menu bar ----

// Builds the main window's menu bar: the window's own when it offers one, else a new
// one owned by the window. Administration entries only for an administrator.
QMenuBar* armar_menu(QWidget* ventana, Database& db, bool es_admin, std::function<QString()> empleado_getter);

// An entry of `menu` with that text; its activation runs `al_activar` through the kit's guard.
QAction* _accion(QMenu* menu, const QString& texto, std::function<void()> al_activar);

// The window's operations, each done only when the window offers them.
VentanaDelMenu* _ventana_del_menu(QWidget* ventana);
void _tras_configurar(QWidget* ventana);
void _repintar(QWidget* ventana);

// Runs a settings dialog; when it was accepted and saved, the window reloads its business data.
template <typename D>
void _abrir(QWidget* ventana, D& dialogo) {
    if (messagebox::ejecutar(dialogo) == QDialog::Accepted && dialogo.guardado) _tras_configurar(ventana);
}
// The system colour and the appearance: when saved, the window repaints.
void _color(QWidget* ventana, Database& db);
void _apariencia(QWidget* ventana, Database& db);
// The keyboard shortcuts over the pages this window holds; when saved, they are rebuilt.
void _atajos(QWidget* ventana, Database& db);
// The shortcut destinations of the window's pages: "tab:" + identifier -> rail label, in stack order.
std::vector<std::pair<QString, QString>> _destinos_de_atajos(QWidget* ventana);
// When `hubo_cambio`, every page of the window is refreshed; one page's error does not stop the rest.
void _tras(QWidget* ventana, bool hubo_cambio);
// The database import; when the file was replaced the window closes, since every page
// was built on the connection that is now closed.
void _importar(QWidget* ventana, Database& db);
// Starting from zero; when the history was wiped every page is refreshed.
void _borrar_historial(QWidget* ventana, Database& db, const std::function<QString()>& empleado_getter);

// ---- Business information ----

struct CampoNegocio {
    QString clave;
    QString etiqueta;
    int maximo = 0;  // characters; 0 is no limit
};
// The nine text fields in their order.
const std::array<CampoNegocio, 9>& CAMPOS_NEGOCIO();

// The module's button: at least 36 px high, pointing hand, its click through the guard.
QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto = QStringLiteral("white"));

class DialogoInfoNegocio : public QDialog {
    Q_OBJECT
public:
    DialogoInfoNegocio(QWidget* padre, Database& db);

    bool guardado = false;
    // The text box of a key of CAMPOS_NEGOCIO.
    QLineEdit* campo(const QString& clave) const;
    QComboBox* regimen = nullptr;

    void guardar();

private:
    Database& db_;
    std::vector<std::pair<QString, QLineEdit*>> campos_;
};

class DialogoPermisosCajero : public QDialog {
    Q_OBJECT
public:
    DialogoPermisosCajero(QWidget* padre, Database& db, std::function<QString()> empleado_getter);

    bool guardado = false;
    // Null when there is no employee to give permissions to.
    QComboBox* empleado = nullptr;
    // One box per permission, in the order of PERMISOS_CAJERO_DEFAULT; empty without employees.
    std::vector<QCheckBox*> casillas;

    void cargar();
    void guardar();

private:
    Database& db_;
    std::function<QString()> empleado_getter_;
};

class DialogoColorSistema : public QDialog {
    Q_OBJECT
public:
    DialogoColorSistema(QWidget* padre, Database& db);

    bool guardado = false;
    QString color;  // the working colour, "#rrggbb"
    QLabel* muestra = nullptr;

    void elegir();
    void guardar();

private:
    void pintar_muestra();
    Database& db_;
};

}  // namespace configuracion
