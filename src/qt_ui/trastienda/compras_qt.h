/*
 * Declares the purchase page, its quantity-and-cost dialog and the two dialogs that keep shopping
 * lists. TabCompras holds the purchase in progress in `carrito`, while DialogoEditarLista holds
 * the lines of one list in `items`. The two sides meet in a callback: PasarACompra takes the same
 * arguments as TabCompras::cargar_lista, so a stored list and its detail can be handed to the
 * cart. The page and the list dialogs keep the Database by reference, so it has to outlive them.
 */
#pragma once
// What arrives from a supplier: the purchase cart (the sale cart in reverse), its
// history, the quantity-and-cost dialog, and the shopping lists that plan a
// purchase without buying anything.
#include "almacen/database.h"
#include "qt_ui/kit/pagina_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/trastienda/trastienda_qt.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace compras_qt {

inline const QString SIN_PROVEEDOR = QStringLiteral("Sin definir");
inline constexpr int MAXIMO_RESULTADOS = 30;

// "Pastel (Chico / Chocolate)", or the name alone.
QString nombre_con_desc(const QString& nombre, const std::optional<QString>& desc);
// The 1-based positions of the lines whose cost is 0 or less.
QList<int> lineas_sin_costo(const std::vector<Database::ItemCompra>& carrito);
// The list editor's merge: one line per size/flavour; a non-zero cost replaces the old one.
void sumar_item(std::vector<Database::ItemListaCompra>& items, const Database::ItemListaCompra& nuevo);

}  // namespace compras_qt

// Both boxes are public, so whoever runs the dialog can read the quantity and the cost from it
// while the object still exists.
class DialogoCantidadCosto : public trastienda::DialogoUnMonto {
    Q_OBJECT
public:
    DialogoCantidadCosto(QWidget* padre, const Variante& variante);

    QSpinBox* cantidad = nullptr;
    QDoubleSpinBox* costo = nullptr;
};

class TabCompras : public Pantalla {
    Q_OBJECT
public:
    // Only the database is required. The two callbacks default to empty functions, and calling an
    // empty std::function throws std::bad_function_call.
    TabCompras(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
               std::function<void()> on_cambio = {}, QWidget* parent = nullptr);

    // May be empty, so it has to be tested before it is called.
    std::function<void()> on_cambio;
    std::vector<Database::ItemCompra> carrito;

    QComboBox* proveedor = nullptr;
    QLineEdit* busqueda = nullptr;
    ModeloTabla* modelo_resultados = nullptr;
    TablaProporcional* tabla_resultados = nullptr;
    OrdenPorValor* proxy_resultados = nullptr;
    QSpinBox* cantidad = nullptr;
    QDoubleSpinBox* costo = nullptr;
    ModeloTabla* modelo_carrito = nullptr;
    TablaProporcional* tabla_carrito = nullptr;
    OrdenPorValor* proxy_carrito = nullptr;
    QLabel* total = nullptr;
    QLineEdit* notas = nullptr;
    QComboBox* filtro = nullptr;
    ModeloTabla* modelo_historial = nullptr;
    TablaProporcional* tabla_historial = nullptr;

    double total_compra() const;
    void buscar();
    void agregar();
    void quitar();
    void vaciar();
    void registrar();
    // Takes the list and its lines by const reference: the stored list is only read here, and
    // `carrito` is what this page changes.
    void cargar_lista(const ListaCompra& lista, const std::vector<ListaCompraDetalle>& detalle);
    void cargar_historial();
    void exportar();
    void abrir_listas();

    void refrescar() override;

private:
    void pintar_carrito();
    // Calls the getter without testing it, so `empleado_getter_` must hold a callable by the time
    // this runs, even though the constructor's argument defaults to an empty one.
    QString usuario() const { return empleado_getter_(); }

    Database& db_;
    std::function<QString()> empleado_getter_;
};

class DialogoListasCompra : public DialogoQueCabe {
    Q_OBJECT
public:
    using PasarACompra = std::function<void(const ListaCompra&, const std::vector<ListaCompraDetalle>&)>;
    // `on_pasar_a_compra` is optional: without it the dialog has no cart to hand a list to.
    DialogoListasCompra(QWidget* padre, Database& db, std::function<QString()> empleado_getter = {},
                        PasarACompra on_pasar_a_compra = {});

    ModeloTabla* modelo = nullptr;
    TablaProporcional* tabla = nullptr;
    OrdenPorValor* proxy = nullptr;

    void refrescar();
    // No value means that there is no chosen list, a case each caller has to handle.
    std::optional<ListaCompra> elegida();
    void nueva();
    void editar();
    void eliminar();
    void imprimir();
    void pasar_a_compra();

private:
    // The chosen list read again from the store; said and refreshed when it is gone.
    std::optional<std::pair<ListaCompra, std::vector<ListaCompraDetalle>>> leer_elegida();

    Database& db_;
    std::function<QString()> empleado_getter_;
    PasarACompra on_pasar_;
};

class DialogoEditarLista : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoEditarLista(QWidget* padre, Database& db, std::optional<qint64> lista_id = std::nullopt,
                       std::function<QString()> empleado_getter = {});

    bool guardado = false;
    // Empty when the dialog was opened without the id of a stored list.
    std::optional<qint64> lista_id;
    std::vector<Database::ItemListaCompra> items;

    QLineEdit* nombre = nullptr;
    QComboBox* proveedor = nullptr;
    QLineEdit* busqueda = nullptr;
    ModeloTabla* modelo_busqueda = nullptr;
    TablaProporcional* tabla_busqueda = nullptr;
    OrdenPorValor* proxy_busqueda = nullptr;
    ModeloTabla* modelo_items = nullptr;
    TablaProporcional* tabla_items = nullptr;
    OrdenPorValor* proxy_items = nullptr;
    QLineEdit* notas = nullptr;
    QLabel* estimado = nullptr;

    void buscar();
    void sumar(const Database::ItemListaCompra& item);
    void agregar();
    void sugerir();
    void quitar();
    void vaciar();
    void guardar();

private:
    void pintar();

    Database& db_;
    std::function<QString()> empleado_getter_;
};
