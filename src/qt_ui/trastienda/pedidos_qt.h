#pragma once
// Special orders: the window that lists them (what is still to bake and deliver,
// and what is still owed), the payment dialog and the history of every payment.
// Every balance acted on is read from the store at that moment, never from the
// drawn row: another till or the phone may have paid meanwhile.
#include "almacen/database.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/trastienda/trastienda_qt.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pedidos_qt {

inline const QString ESTADO_ENTREGADO = QStringLiteral("Entregado");
inline const QString TODOS_LOS_ESTADOS = QStringLiteral("Todos");
inline constexpr double CENTAVO = 0.005;
inline const QString TEXTO_ESTADO = QStringLiteral("#000000");

struct ColoresEstado {
    QString fuerte;
    QString palido;
};
const std::map<QString, ColoresEstado>& COLORES_ESTADO();

// What an order has paid: total minus balance.
double pagado_de(const Fila& pedido);
// "Sin saldo por cobrar", or "Por cobrar: 2 pedidos deben $1,280.50", over the rows given.
QString texto_deuda(const Filas& pedidos);
// The export's filter line of the window.
QString filtro_pedidos(const QString& estado, bool solo_deben);
// The export's filter line of the payment history.
QString filtro_historial(const QString& busqueda, bool con_fechas, const QString& desde, const QString& hasta);
// "%d pago(s) · Cobrado: $%s · Resta de adeudo: $%s": each order's balance counted once.
QString pie_historial(const Filas& pagos);

}  // namespace pedidos_qt

// The payment of one order: normal, or to deliver one that still owes.
class DialogoRegistrarAbono : public trastienda::DialogoUnMonto {
    Q_OBJECT
public:
    DialogoRegistrarAbono(QWidget* padre, const QString& cliente, double saldo, bool para_entregar = false);

    double saldo;
    std::optional<double> monto;  // nothing when cancelled
    QDoubleSpinBox* campo = nullptr;
};

class DialogoPedidosEspeciales : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoPedidosEspeciales(QWidget* padre, Database& db, std::function<QString()> empleado_getter = {});

    void refrescar();
    std::optional<Venta> pedido_elegido() const;
    // The balance read from the store now; 0 when the read fails or the sale is gone.
    double saldo_de(qint64 venta_id);
    void imprimir_ticket(qint64 venta_id);

    // Clicking a state's button: filter by it, or again to show every state.
    void elegir_estado(const QString& estado);
    void avanzar_estado();
    // The amount paid, or nothing.
    std::optional<double> registrar_abono(bool para_entregar = false);
    void exportar();
    void abrir_historial();

    QString filtro() const { return filtro_; }
    QCheckBox* solo_deben() const { return solo_deben_; }
    QLabel* linea_deuda() const { return deuda_; }
    QLabel* ayuda() const { return ayuda_; }
    QPushButton* boton_estado(const QString& estado) const { return botones_estado_.at(estado); }
    ModeloTabla* modelo() const { return modelo_; }
    TablaProporcional* tabla() const { return tabla_; }
    OrdenPorValor* proxy() const { return proxy_; }

private:
    void pintar_estados();
    QString usuario() const;

    Database& db_;
    std::function<QString()> empleado_getter_;
    QString filtro_ = pedidos_qt::TODOS_LOS_ESTADOS;
    std::map<QString, QPushButton*> botones_estado_;
    QLabel* ayuda_ = nullptr;
    QCheckBox* solo_deben_ = nullptr;
    ModeloTabla* modelo_ = nullptr;
    TablaProporcional* tabla_ = nullptr;
    OrdenPorValor* proxy_ = nullptr;
    QLabel* deuda_ = nullptr;
};

// Every payment received on special orders, of every customer.
class DialogoHistorialPagosGlobal : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoHistorialPagosGlobal(QWidget* padre, Database& db);

    // Reads the store again (the date filter changed).
    void recargar();
    // Filters what was read by the customer text, without reading again.
    void redibujar();
    void ver_todo();
    void exportar();

    QLineEdit* busqueda() const { return busqueda_; }
    QCheckBox* con_fechas() const { return con_fechas_; }
    QDateEdit* desde() const { return desde_; }
    QDateEdit* hasta() const { return hasta_; }
    QLabel* pie() const { return pie_; }
    ModeloTabla* modelo() const { return modelo_; }
    TablaProporcional* tabla() const { return tabla_; }

private:
    Database& db_;
    Filas leidas_;
    QLineEdit* busqueda_ = nullptr;
    QCheckBox* con_fechas_ = nullptr;
    QDateEdit* desde_ = nullptr;
    QDateEdit* hasta_ = nullptr;
    ModeloTabla* modelo_ = nullptr;
    TablaProporcional* tabla_ = nullptr;
    QLabel* pie_ = nullptr;
};
