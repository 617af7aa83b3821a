#pragma once
// Promotions: created and removed, never edited (editing one that already ran would
// change the price of past sales); the price-change dialog with its warnings.
#include "almacen/database.h"
#include "qt_ui/kit/pagina_qt.h"
#include "qt_ui/trastienda/trastienda_qt.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace promociones_qt {

inline const QString SIN_VENCIMIENTO = QStringLiteral("Sin vencimiento");
// The warning of the price dialog: the first rule that holds.
QString aviso_de_precio(double nuevo, double actual, std::optional<double> costo);
// "25% de descuento", "Cambio de precio ($90.00)", "2x1", "3x2".
QString texto_tipo(const Fila& promocion);
QString texto_aplica(const Fila& promocion);
QString texto_dias(const Fila& promocion);

}  // namespace promociones_qt

class DialogoCambioDePrecio : public trastienda::DialogoUnMonto {
    Q_OBJECT
public:
    DialogoCambioDePrecio(QWidget* padre, const QString& producto, double precio_actual,
                          std::optional<double> costo = std::nullopt);

    std::optional<double> resultado;
    QDoubleSpinBox* precio = nullptr;
    QLabel* aviso = nullptr;
};

class TabPromociones : public Pantalla {
    Q_OBJECT
public:
    TabPromociones(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                   bool puede_gestionar = true, std::function<void()> on_cambio = {}, QWidget* parent = nullptr);

    bool puede_gestionar;
    std::function<void()> on_cambio;

    QGroupBox* caja = nullptr;  // only when managing
    QComboBox* alcance = nullptr;
    QLabel* ayuda = nullptr;
    QLineEdit* buscar_producto = nullptr;
    QListWidget* productos = nullptr;
    QComboBox* categoria = nullptr;
    QComboBox* tipo = nullptr;
    QComboBox* porcentaje = nullptr;
    QComboBox* duracion = nullptr;
    std::vector<QCheckBox*> dias;
    ModeloTabla* modelo = nullptr;
    TablaProporcional* tabla = nullptr;
    OrdenPorValor* proxy = nullptr;
    QLabel* pie = nullptr;
    QPushButton* btn_quitar = nullptr;

    void refrescar() override;
    void al_cambiar_caja();
    void buscar();
    void crear();
    void quitar();

private:
    void cargar_categorias();
    QString usuario() const { return empleado_getter_(); }

    Database& db_;
    std::function<QString()> empleado_getter_;
};
