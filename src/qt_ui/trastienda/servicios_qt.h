/*
 * Declares the services list and the form it opens, which both work on the same Database; the list
 * supplies the pieces its base screen asks for, and the form checks and then writes one service.
 */
#pragma once
// The services the shop charges for that are not merchandise (decorating a cake
// the customer brought, a home delivery): no stock, no barcode.
#include "almacen/database.h"
#include "qt_ui/trastienda/trastienda_qt.h"

#include <functional>
#include <optional>

class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

class TabServicios : public trastienda::PantallaLista {
    Q_OBJECT
public:
    TabServicios(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                 std::function<void()> on_cambio = {}, QWidget* parent = nullptr);

    // Null until poner_botones() creates them.
    QPushButton* btn_editar = nullptr;
    QPushButton* btn_eliminar = nullptr;

    void agregar();
    void editar();
    void eliminar();

protected:
    std::vector<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;
    QString pie_sin_eleccion(const Filas& filas) override;
};

class FormularioServicio : public trastienda::FormularioBase {
    Q_OBJECT
public:
    FormularioServicio(QWidget* padre, Database& db, std::optional<Servicio> servicio = std::nullopt);

    QLineEdit* nombre = nullptr;
    QDoubleSpinBox* costo = nullptr;

protected:
    std::optional<QString> revisar() override;
    void escribir() override;

private:
    // Held by reference, so the database has to outlive the form.
    Database& db_;
    // Empty for a new service; otherwise the row being edited, whose id escribir() uses.
    std::optional<Servicio> servicio_;
    // The trimmed name that passed revisar(), kept for escribir().
    QString nombre_;
};
