#pragma once
// The page "Reportes / Balance": how the business did in a period (today when it
// opens, the whole history with "Ver todo"): the balance with the operating and
// the final profit, the special orders apart, best and worst sellers, low stock,
// the period's sales and the last 20 cash shifts with their verdict. Its two
// buttons export the balance report and the sales history of the period shown.
// Every figure comes from the store's report queries; the page only arranges them.
#include "almacen/database.h"
#include "qt_ui/kit/pagina_qt.h"
#include "reportes/reporte.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class ModeloTabla;
class OrdenPorValor;
class TablaProporcional;

namespace reportes_qt {

inline const QString FONDO_DESCUADRE = QStringLiteral("#ffe0e0");
inline const QString FONDO_DESCUADRE_OSCURO = QStringLiteral("#5a2a2a");
inline constexpr double TOLERANCIA = 0.005;

QString _pesos(std::optional<double> valor);
QString nombre_con_variante(const Fila& fila);
// The shift's verdict: "—" (not counted), "cuadró", "faltaron $x", "sobraron $x";
// and whether the row is painted.
std::pair<QString, bool> veredicto_turno(const Fila& turno);

}  // namespace reportes_qt

class TabReportes : public Pantalla {
    Q_OBJECT
public:
    TabReportes(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                QWidget* padre = nullptr);

    void refrescar() override;
    // The period's bounds as "yyyy-MM-dd", or (none, none) without the filter.
    std::pair<std::optional<QString>, std::optional<QString>> rango() const;
    QString periodo_texto() const;
    // The figures the balance report draws.
    reporte::Resumen datos_del_balance(const std::optional<QString>& desde, const std::optional<QString>& hasta);
    // The balance report of the period on screen (raises on an error).
    QImage imagen_del_balance();
    void _exportar_balance();
    void _exportar_historial();
    void _ver_todo();

    Database& db;
    std::function<QString()> empleado_getter;

    QCheckBox* filtro = nullptr;
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QPushButton* btn_ver_todo = nullptr;
    QPushButton* btn_balance = nullptr;
    QPushButton* btn_ventas = nullptr;
    std::map<QString, QLabel*> etiquetas;  // by caption ("Ingresos", "Ganancia final", ...)
    ModeloTabla* modelo_mas = nullptr;
    ModeloTabla* modelo_menos = nullptr;
    ModeloTabla* modelo_stock = nullptr;
    ModeloTabla* modelo_ventas = nullptr;
    ModeloTabla* modelo_turnos = nullptr;
    TablaProporcional* tabla_ventas = nullptr;
    OrdenPorValor* proxy_ventas = nullptr;
    TablaProporcional* tabla_turnos = nullptr;

private:
    void poner(const QString& etiqueta, const QString& valor);
    void al_cambiar_fecha();
};
