/*
 * Back-office pages and dialogs for customers, suppliers and employees, built on a few shared base
 * classes. A list page fills in hooks for its columns, rows, buttons and footer, while its public
 * actions work on the people listed. The forms split saving between revisar and escribir, and take
 * an optional record so that one class serves both a new entry and an existing one. Forms and the
 * inactive employees dialog keep the Database by reference, so it must outlive them.
 */
#pragma once
// The people of the shop: the customers page with its form and purchase history.
#include "almacen/database.h"
#include "qt_ui/trastienda/trastienda_qt.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace personas_qt {

// Only the pointer to clave is stored, so its text must outlive the struct, as a string literal
// does.
struct CampoTexto {
    const char* clave;
    QString titulo;
    // Handle 0 before passing this to QLineEdit::setMaxLength, where 0 would allow no text at all.
    int largo_maximo;  // 0: none
};
// The text fields of the customer form, in their order.
const std::vector<CampoTexto>& CAMPOS();

struct CampoSimple {
    const char* clave;
    QString titulo;
};
const std::vector<CampoSimple>& CAMPOS_PROVEEDOR();

inline const QString FONDO_INACTIVO = QStringLiteral("#eeeeee");
inline const QString FONDO_INACTIVO_OSCURO = QStringLiteral("#3a3a3a");

}  // namespace personas_qt

class TabClientes : public trastienda::PantallaLista {
    Q_OBJECT
public:
    // An empty std::function throws when called, so empleado_getter must be tested before use.
    // Being a callable, it can give the current employee at each action rather than the one at
    // construction.
    TabClientes(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                bool puede_eliminar = true, QWidget* parent = nullptr);

    // Has no default value, so the constructor must set it before anything reads it.
    bool puede_eliminar;
    QPushButton* btn_agregar = nullptr;
    QPushButton* btn_editar = nullptr;
    QPushButton* btn_historial = nullptr;
    // Stays null otherwise, so code that enables or disables buttons must test it first.
    QPushButton* btn_eliminar = nullptr;  // only with the right

    void agregar();
    void editar();
    void historial();
    void eliminar();

protected:
    // Virtual calls made while the base constructor runs don't reach these overrides, so the first
    // fill has to come later.
    std::vector<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;
    QString pie_sin_eleccion(const Filas& filas) override;
    QString pie_con_eleccion(const Fila& elegida, const Filas& filas) override;
};

class FormularioCliente : public trastienda::FormularioBase {
    Q_OBJECT
public:
    FormularioCliente(QWidget* padre, Database& db, std::optional<Cliente> cliente = std::nullopt);

    // Lookup is by the text of the key, not by the address of clave.
    std::map<QString, QLineEdit*> campos;  // by key of CAMPOS
    QComboBox* regimen = nullptr;
    QComboBox* uso_cfdi = nullptr;
    QDoubleSpinBox* descuento = nullptr;
    QCheckBox* tiene_tarjeta = nullptr;
    QLineEdit* numero_tarjeta = nullptr;
    // Kept apart from the amount, so that a limit of 0 can differ from having no limit.
    QCheckBox* tiene_limite = nullptr;
    QDoubleSpinBox* limite = nullptr;

protected:
    std::optional<QString> revisar() override;
    void escribir() override;

private:
    Database& db_;
    // The form's own copy: later changes to the caller's record don't show here.
    std::optional<Cliente> cliente_;
    // revisar and escribir take no arguments, so values prepared by one for the other must pass
    // through a member like this.
    Database::DatosCliente datos_;
};

class DialogoHistorialCompras : public trastienda::DialogoHistorial {
    Q_OBJECT
public:
    DialogoHistorialCompras(QWidget* padre, Database& db, const Cliente& cliente);

private:
    // Takes a history already read, which lets one query serve the whole construction. The
    // reference need only last for the call.
    DialogoHistorialCompras(QWidget* padre, const Cliente& cliente, const HistorialComprasCliente& historial);
};

// ---- Suppliers ----

class TabProveedores : public trastienda::PantallaLista {
    Q_OBJECT
public:
    // on_cambio is optional too and needs the same test for empty before it is called.
    TabProveedores(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                   std::function<void()> on_cambio = {}, QWidget* parent = nullptr);

    QPushButton* btn_editar = nullptr;
    QPushButton* btn_historial = nullptr;
    QPushButton* btn_eliminar = nullptr;

    void agregar();
    void editar();
    void historial();
    void eliminar();

protected:
    std::vector<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;
    QString pie_sin_eleccion(const Filas& filas) override;
    QString pie_con_eleccion(const Fila& elegida, const Filas& filas) override;
};

class FormularioProveedor : public trastienda::FormularioBase {
    Q_OBJECT
public:
    FormularioProveedor(QWidget* padre, Database& db, std::optional<Proveedor> proveedor = std::nullopt);

    std::map<QString, QLineEdit*> campos;
    // Empty from the start, so callers must check it before reading the id.
    std::optional<qint64> nuevo_id;  // the supplier added

protected:
    std::optional<QString> revisar() override;
    void escribir() override;

private:
    Database& db_;
    std::optional<Proveedor> proveedor_;
    Database::DatosProveedor datos_;
};

class DialogoHistorialProveedor : public trastienda::DialogoHistorial {
    Q_OBJECT
public:
    DialogoHistorialProveedor(QWidget* padre, Database& db, const Proveedor& proveedor);

private:
    DialogoHistorialProveedor(QWidget* padre, const Proveedor& proveedor, const Database::HistorialProveedor& h);
};

// ---- Employees ----

class TabEmpleados : public trastienda::PantallaLista {
    Q_OBJECT
public:
    TabEmpleados(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                 QWidget* parent = nullptr);

    QPushButton* btn_editar = nullptr;
    QPushButton* btn_eliminar = nullptr;

    void agregar();
    void editar();
    void eliminar();
    void inactivos();

protected:
    std::vector<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;
    // The footer for a chosen row is left to the base class, unlike on the other two pages.
    QString pie_sin_eleccion(const Filas& filas) override;
};

class FormularioEmpleado : public trastienda::FormularioBase {
    Q_OBJECT
public:
    FormularioEmpleado(QWidget* padre, Database& db, std::optional<Empleado> empleado = std::nullopt,
                       std::function<QString()> empleado_getter = {});

    QLineEdit* nombre = nullptr;
    QLineEdit* usuario = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* password2 = nullptr;
    QCheckBox* es_admin = nullptr;
    QCheckBox* activo = nullptr;

protected:
    std::optional<QString> revisar() override;
    void escribir() override;
    // The optional result lets the form give its own wording for some database errors and decline
    // others.
    std::optional<QString> frase_de_error(const ErrorBaseDatos& error) override;

private:
    Database& db_;
    std::optional<Empleado> empleado_;
    std::function<QString()> empleado_getter_;
    // The password has no member here; it stays in its input fields.
    QString nombre_, usuario_;
};

class DialogoEmpleadosInactivos : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoEmpleadosInactivos(QWidget* padre, Database& db, std::function<QString()> empleado_getter = {});

    ModeloTabla* modelo = nullptr;
    TablaProporcional* tabla = nullptr;
    // With sorting between model and table, a visible row is not a model row: visible row 0 may be
    // model row 5. Map the index before looking up the employee, or the wrong one may be deleted.
    OrdenPorValor* proxy = nullptr;

    void refrescar();
    void eliminar_para_siempre();

private:
    Database& db_;
    std::function<QString()> empleado_getter_;
};
