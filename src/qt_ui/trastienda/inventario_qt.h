#pragma once
// The catalogue seen, searched and stocked from one list of sizes/flavours: the
// inventory page (low stock first, in red), the product form and the stock entry.
#include "almacen/database.h"
#include "qt_ui/trastienda/trastienda_qt.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace inventario_qt {

inline const QString FONDO_STOCK_BAJO = QStringLiteral("#ffe0e0");
inline const QString FONDO_STOCK_BAJO_OSCURO = QStringLiteral("#5a2a2a");
inline const QStringList CATEGORIAS_CON_VARIANTE = {QStringLiteral("Pasteles")};

// Counted and at or below its minimum.
bool stock_bajo(const Fila& variante);
// "Chico / Chocolate", or empty.
QString descripcion_de_variante(const Fila& variante);
// "Pastel (Chico / Chocolate)", or the product's name alone.
QString nombre_completo(const Fila& variante);
// The choice of the minimum list for a stored size/flavour.
QString eleccion_minimo(const Fila& variante);
bool usa_variante(const QString& categoria);
// "Búsqueda: \"pastel\"" or "Todo el inventario".
QString filtro_inventario(const QString& busqueda);
// The text with its ASCII capitals in lower case and every other character unchanged:
// how the store's search (SQLite's LIKE) compares letters.
QString plegar_como_like(const QString& texto);
// Rows in the page's order, whatever order they came in: low stock first, then by
// product name lower-cased; within a name, the store's search order (the name with its
// ASCII capitals folded, then size, then flavour, nulls first, then id).
Filas en_orden_de_inventario(Filas filas);

}  // namespace inventario_qt

class TabInventario : public trastienda::PantallaLista {
    Q_OBJECT
public:
    TabInventario(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                  bool puede_agregar_producto = true, bool puede_editar_precios = true,
                  bool puede_eliminar_producto = true, std::function<void()> on_cambio = {}, QWidget* parent = nullptr);

    bool puede_agregar_producto;
    bool puede_editar_precios;
    bool puede_eliminar_producto;
    std::function<void()> on_cambio;

    QPushButton* btn_agregar = nullptr;
    QPushButton* btn_cantidad = nullptr;
    QPushButton* btn_editar = nullptr;
    QPushButton* btn_exportar = nullptr;
    QPushButton* btn_eliminar = nullptr;

    // Reads every listed size/flavour again, then shows those the search text matches.
    void refrescar() override;

    void agregar();
    void editar();
    void agregar_cantidad();
    void eliminar();
    void exportar();

protected:
    std::vector<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;
    QString pie_sin_eleccion(const Filas& filas) override;
    QString pie_con_eleccion(const Fila& elegida, const Filas& filas) override;

private:
    void tras_cambio(bool guardado, bool desaparecido);
    void ya_no_existe(const Fila& fila);

    // Every active size/flavour in the page's order, read by refrescar(); a keystroke
    // filters these. The searched texts, folded as the store's search folds them: per
    // product its name and category (shared by its sizes/flavours), per row its barcode,
    // size and flavour, each field ended by a line break, which a search never holds.
    // Each kind lies in one text, record after record (record k spans inicio[k] to
    // inicio[k + 1]): two allocations instead of one per row.
    struct Textos {
        QString todo;
        std::vector<qsizetype> inicio{0};
        QStringView de(size_t k) const { return QStringView(todo).sliced(inicio[k], inicio[k + 1] - inicio[k]); }
        size_t cuantos() const { return inicio.size() - 1; }
    };
    Filas todas_;
    Textos textos_producto_;
    std::vector<int> producto_de_;
    Textos textos_variante_;
};

class FormularioProducto : public trastienda::FormularioBase {
    Q_OBJECT
public:
    FormularioProducto(QWidget* padre, Database& db, std::optional<Producto> producto = std::nullopt,
                       std::optional<Variante> variante = std::nullopt, bool puede_editar_precios = true,
                       bool confirmar_antes_guardar = false, std::function<QString()> empleado_getter = {});

    QLineEdit* codigo = nullptr;
    QLineEdit* nombre = nullptr;
    QLineEdit* descripcion = nullptr;
    QComboBox* categoria = nullptr;
    QComboBox* proveedor = nullptr;
    QDoubleSpinBox* costo = nullptr;
    QDoubleSpinBox* venta = nullptr;
    QSpinBox* stock = nullptr;
    QComboBox* minimo = nullptr;
    QWidget* bloque_variante = nullptr;
    QLineEdit* tamano = nullptr;
    QLineEdit* sabor = nullptr;
    QLabel* aviso = nullptr;

    void cargar_categorias();
    void cargar_proveedores(std::optional<qint64> elegir);
    void al_cambiar_categoria();
    void al_cambiar_minimo();
    void al_cambiar_proveedor();

protected:
    std::optional<QString> revisar() override;
    bool sigue_ahi() override;
    QString texto_ya_no_existe() override;
    void escribir() override;
    std::optional<QString> frase_de_error(const ErrorBaseDatos& error) override;

private:
    Database& db_;
    std::optional<Producto> producto_;
    std::optional<Variante> variante_;
    bool confirmar_;
    std::function<QString()> empleado_getter_;
    QVariant proveedor_anterior_;
    DatosProducto datos_;
    DatosVariante datos_variante_;
};

class DialogoAgregarStock : public trastienda::DialogoUnMonto {
    Q_OBJECT
public:
    DialogoAgregarStock(QWidget* padre, Database& db, const Variante& variante,
                        std::function<QString()> empleado_getter = {});

    bool guardado = false;
    QSpinBox* cantidad = nullptr;
    QLabel* queda_en = nullptr;
    QLineEdit* nota = nullptr;

private:
    Database& db_;
    Variante variante_;
    std::function<QString()> empleado_getter_;
};
