#pragma once
// Returns: goods taken back from a recorded sale. The cashier finds the sale by
// the number printed on its ticket, picks lines and quantities and gives a
// reason; the data store puts the pieces back in stock and writes the cash-out
// of the refund in one transaction. Each piece refunds what the sale actually
// took in for it, and that is the price this dialog shows.
#include "almacen/database.h"
#include "base/fila.h"
#include "qt_ui/kit/pantalla_qt.h"

#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QSpinBox;
class ModeloTabla;
class OrdenPorValor;
class TablaProporcional;

namespace devoluciones_qt {

// What one key of a sale can still give back: the lines that share a variant id are counted
// together, each service line on its own (Database::clave_devolucion), as the data store counts them.
struct Vendido {
    qint64 cantidad = 0;  // pieces sold over those lines
    double cobrado = 0;   // what those lines took in (their subtotals)
    qint64 devuelto = 0;  // pieces already returned from this sale
    qint64 disponible() const { return std::max<qint64>(0, cantidad - devuelto); }
};

// The refund of `cantidad` more pieces after `ya` were returned, to the cent. Counting from the
// pieces already returned keeps several partial returns from adding up to a cent more.
double reembolso_de(const Vendido& v, qint64 ya, qint64 cantidad);

// The ticket number typed by the cashier: trimmed, leading "#" signs dropped, digits only.
// No value when it is not a number; `vacio` tells an empty text apart.
std::optional<qint64> numero_de_ticket(const QString& texto, bool* vacio = nullptr);

// "%s (%s)" with the variant description, the name alone, or "—".
QString nombre_de_linea(const QString& nombre, const std::optional<QString>& descripcion);

}  // namespace devoluciones_qt

class DialogoDevolucion : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoDevolucion(QWidget* padre, Database& db, std::function<QString()> empleado_getter);

    bool registrada = false;

    void buscar();
    void agregar();
    void quitar();
    void registrar();

    // The return being put together, in the order its items were first added.
    const std::vector<Database::ItemDevolucion>& items() const { return items_; }
    // The refund the data store will write for the current list.
    double total_reembolso() const;
    const std::optional<Venta>& venta() const { return venta_; }

    QLineEdit* numero() const { return numero_; }
    EtiquetaQueSeEncoge* linea_venta() const { return linea_venta_; }
    TablaProporcional* tabla_venta() const { return tabla_venta_; }
    ModeloTabla* modelo_venta() const { return modelo_venta_; }
    QSpinBox* cantidad() const { return cantidad_; }
    TablaProporcional* tabla_devolucion() const { return tabla_devolucion_; }
    ModeloTabla* modelo_devolucion() const { return modelo_devolucion_; }
    QLabel* etiqueta_total() const { return total_; }
    QLineEdit* motivo() const { return motivo_; }

private:
    void pintar_devolucion();
    std::vector<double> reembolsos() const;
    std::vector<double> reembolsos_a_pagar() const;
    double por_reembolsar() const;

    Database& db_;
    std::function<QString()> empleado_getter_;
    std::optional<Venta> venta_;
    std::vector<VentaDetalle> detalle_;
    std::map<Database::ClaveDevolucion, devoluciones_qt::Vendido> vendido_;
    std::vector<Database::ItemDevolucion> items_;

    QLineEdit* numero_ = nullptr;
    EtiquetaQueSeEncoge* linea_venta_ = nullptr;
    ModeloTabla* modelo_venta_ = nullptr;
    TablaProporcional* tabla_venta_ = nullptr;
    OrdenPorValor* proxy_venta_ = nullptr;
    QSpinBox* cantidad_ = nullptr;
    ModeloTabla* modelo_devolucion_ = nullptr;
    TablaProporcional* tabla_devolucion_ = nullptr;
    OrdenPorValor* proxy_devolucion_ = nullptr;
    QLabel* total_ = nullptr;
    QLineEdit* motivo_ = nullptr;
};
