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

struct CampoTexto {
    const char* clave;
    QString titulo;
    int largo_maximo;  // 0: none
};
// The text fields of the customer form, in their order.
const std::vector<CampoTexto>& CAMPOS();

}  // namespace personas_qt

class TabClientes : public trastienda::PantallaLista {
    Q_OBJECT
public:
    TabClientes(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                bool puede_eliminar = true, QWidget* parent = nullptr);

    bool puede_eliminar;
    QPushButton* btn_agregar = nullptr;
    QPushButton* btn_editar = nullptr;
    QPushButton* btn_historial = nullptr;
    QPushButton* btn_eliminar = nullptr;  // only with the right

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

private:
    // The chosen customer as the store has it now; said and refreshed when gone.
    std::optional<Cliente> elegido_vigente();
};

class FormularioCliente : public trastienda::FormularioBase {
    Q_OBJECT
public:
    FormularioCliente(QWidget* padre, Database& db, std::optional<Cliente> cliente = std::nullopt);

    std::map<QString, QLineEdit*> campos;  // by key of CAMPOS
    QComboBox* regimen = nullptr;
    QComboBox* uso_cfdi = nullptr;
    QDoubleSpinBox* descuento = nullptr;
    QCheckBox* tiene_tarjeta = nullptr;
    QLineEdit* numero_tarjeta = nullptr;
    QCheckBox* tiene_limite = nullptr;
    QDoubleSpinBox* limite = nullptr;

protected:
    std::optional<QString> revisar() override;
    bool sigue_ahi() override;
    QString texto_ya_no_existe() override;
    void escribir() override;

private:
    Database& db_;
    std::optional<Cliente> cliente_;
    Database::DatosCliente datos_;
};

class DialogoHistorialCompras : public trastienda::DialogoHistorial {
    Q_OBJECT
public:
    DialogoHistorialCompras(QWidget* padre, Database& db, const Cliente& cliente);

private:
    DialogoHistorialCompras(QWidget* padre, const Cliente& cliente, const HistorialComprasCliente& historial);
};
