#pragma once
// The three read-mostly administration pages: the sales history, the audit trail and
// the cash and stock movements. A sale or a movement is never edited or deleted here:
// a wrong one is corrected by a return or an offsetting movement, so the trail stays whole.
#include "almacen/database.h"
#include "qt_ui/kit/pagina_qt.h"
#include "qt_ui/trastienda/trastienda_qt.h"

#include <QHash>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace administracion_qt {

// The payment method's label ("Apartado" reads "Pedido especial"), or "—".
QString etiqueta_metodo(const QString& metodo);
// total − costo_total, each empty one taken as 0.
double ganancia(const Fila& venta);

// Action codes of the audit log and their labels, in display order.
const std::vector<std::pair<QString, QString>>& ETIQUETAS_ACCION();
// The label of a code; the bare code without one; "—" for an empty code.
QString etiqueta_de(const QString& accion);

inline const QString COLOR_ENTRADA = QStringLiteral("#2e7d32");
inline const QString COLOR_SALIDA = QStringLiteral("#c62828");
inline const QString ENTRADA = QStringLiteral("ENTRADA");
inline const QString SALIDA = QStringLiteral("SALIDA");
// The colour of a movement type.
QString color_tipo(const QString& tipo);

}  // namespace administracion_qt

// The sales history. Every sale is read once per refresh (the page shown, settings or
// the phone changed data); a keystroke filters the rows kept, so typing stays instant
// on a shop with years of sales.
class TabHistorial : public trastienda::PantallaLista {
    Q_OBJECT
public:
    TabHistorial(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                 QWidget* parent = nullptr);

    QPushButton* btn_ticket = nullptr;
    QPushButton* btn_factura = nullptr;
    QPushButton* btn_devolucion = nullptr;

    void refrescar() override;
    void ver_ticket();
    void generar_factura();
    void devolver();

protected:
    std::vector<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;
    QString pie_sin_eleccion(const Filas& filas) override;
    QString pie_con_eleccion(const Fila& elegida, const Filas& filas) override;

private:
    // Every sale, newest first; the distinct lower-cased texts the search looks in, and
    // for each sale the one it has and its total.
    std::vector<Venta> todas_;
    std::vector<QString> claves_;
    std::vector<int> clave_de_;
    std::vector<double> totales_;
    size_t pie_filas_ = 0;
    double pie_suma_ = 0;
};

// The audit trail: the newest 500 rows, the search passed to the store.
class TabAuditoria : public trastienda::PantallaLista {
    Q_OBJECT
public:
    TabAuditoria(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                 QWidget* parent = nullptr);

    QPushButton* btn_exportar = nullptr;

    // The line that says what the export covers.
    QString linea_filtro() const;
    void exportar();

protected:
    std::vector<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    QString pie_sin_eleccion(const Filas& filas) override;
};

namespace administracion_qt {
class EntradasProducto;
}

// Cash movements beside stock movements; new manual ones are added, none is changed.
class TabMovimientos : public Pantalla {
    Q_OBJECT
public:
    TabMovimientos(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                   std::function<void()> on_cambio_inventario = {}, QWidget* parent = nullptr);

    std::function<void()> on_cambio_inventario;

    QComboBox* tipo_caja = nullptr;
    QDoubleSpinBox* monto = nullptr;
    QLineEdit* concepto = nullptr;
    QPushButton* btn_caja = nullptr;
    QLabel* saldo = nullptr;
    ModeloTabla* modelo_caja = nullptr;
    TablaProporcional* tabla_caja = nullptr;
    OrdenPorValor* proxy_caja = nullptr;

    QComboBox* tipo_inv = nullptr;
    QComboBox* producto = nullptr;
    QSpinBox* cantidad = nullptr;
    QLineEdit* motivo = nullptr;
    QPushButton* btn_inv = nullptr;
    QLabel* nota = nullptr;
    ModeloTabla* modelo_inv = nullptr;
    TablaProporcional* tabla_inv = nullptr;
    OrdenPorValor* proxy_inv = nullptr;

    void refrescar() override;
    void registrar_caja();
    void registrar_inventario();
    // The chosen size/flavour id: an entry is current and the text is exactly its text.
    std::optional<qint64> variante_elegida() const;

private:
    void cargar_productos();
    QString usuario() const { return empleado_getter_(); }

    Database& db_;
    std::function<QString()> empleado_getter_;
    QHash<qint64, bool> cuenta_stock_;
    // The picker's entries, and the catalogue's version they were read at: a refresh reads
    // them again only when the catalogue has changed since.
    administracion_qt::EntradasProducto* entradas_ = nullptr;
    std::optional<qint64> version_entradas_;
};
