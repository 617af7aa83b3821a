#pragma once
// The main window: menu bar, top bar with the notice counters and the shift
// button, the folding navigation rail and the page stack; its timers, keyboard
// shortcuts, theme, closing procedure and change of user.
//
// Pages follow the page protocol of qt_ui/kit/pagina_qt.h (`Pantalla`; the sale
// page `PantallaDeCaja`) and are built from the one list of paginas_qt.h. The
// window knows no page class; pages reach it as `VentanaDePantallas`.
#include "almacen/database.h"
#include "qt_ui/aplicacion/paginas_qt.h"
#include "qt_ui/configuracion/configuracion_qt.h"
#include "qt_ui/kit/pagina_qt.h"
#include "servicios/respaldos.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class EtiquetaQueSeEncoge;
class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace app_qt {

// ---- navigation table ----

enum class Derecho { ninguno, administrador, permiso };

struct ItemRail {
    QString ident;
    QString etiqueta;
    Derecho derecho = Derecho::ninguno;
    bool PermisosCajero::* permiso = nullptr;  // the cashier permission when `derecho` is `permiso`
};

struct Grupo {
    QString ident;
    QString etiqueta;
    QString icono;
    QString color;
    std::vector<ItemRail> items;
};

const std::vector<Grupo>& GRUPOS();
const ItemRail& VENTAS();
// Tips of the rail buttons, by page identifier.
const std::map<QString, QString>& AYUDAS();

// Who may see a rail item: everyone when it needs no right, an administrator
// always, a cashier the items whose permission is on.
bool puede_ver(const ItemRail& item, bool es_admin, const PermisosCajero& permisos);

// ---- page factory ----

// Yes when the program has a page for the identifier.
bool hay_pantalla(const QString& ident);

// The page for an identifier; the placeholder for one that has no page class.
// A construction that fails gives a page that shows the error.
Pantalla* construir_pantalla(const QString& ident, const QString& etiqueta, const ArgumentosPantalla& args);

// Shown for an identifier without a page class of its own: a safety net.
class PantallaPendiente : public Pantalla {
    Q_OBJECT
public:
    explicit PantallaPendiente(const QString& etiqueta, QWidget* padre = nullptr);
    void refrescar() override {}
};

// In place of a page whose construction failed: what went wrong; the rest works.
class PantallaConError : public Pantalla {
    Q_OBJECT
public:
    PantallaConError(const QString& etiqueta, const QString& error, QWidget* padre = nullptr);
    void refrescar() override {}
};

// ---- services the window starts and stops ----

// The phone server as the window uses it; the phone module provides it.
class ServidorDelMovil {
public:
    virtual ~ServidorDelMovil() = default;
    // Raises an operating-system error when the port is taken.
    virtual void encender() = 0;
    // Waits at most 3 s for its thread; harmless when already off.
    virtual void apagar() = 0;
    // Raised by the server's thread after each tray that applied something.
    virtual qint64 cambios() const = 0;
};

// The update checker as the window uses it; the update module provides it.
class BuscadorDeActualizaciones {
public:
    virtual ~BuscadorDeActualizaciones() = default;
    virtual void iniciar() = 0;
    virtual void detener() = 0;
};

// ---- the window ----

class VentanaPrincipal : public QWidget, public VentanaDePantallas, public configuracion::VentanaDelMenu {
    Q_OBJECT
public:
    static constexpr int MS_ENTRE_CONTADORES = 30000;
    static constexpr int MS_ENTRE_MIRADAS_AL_TELEFONO = 1500;

    VentanaPrincipal(Database& db, Empleado empleado, std::optional<bool> oscuro = std::nullopt,
                     QWidget* padre = nullptr);
    ~VentanaPrincipal() override;

    Database& db;
    Empleado empleado;
    bool oscuro = false;
    bool plegado = false;
    std::optional<QString> pantalla_actual;
    QStackedWidget* paginas = nullptr;
    std::map<QString, Pantalla*> pagina_por_id;
    std::map<QString, QScrollArea*> marco_por_id;
    std::map<QString, QPushButton*> botones_rail;

    // Made by their own modules; null until those exist.
    std::unique_ptr<ServidorDelMovil> servidor_movil;
    std::unique_ptr<BuscadorDeActualizaciones> buscador_actualizaciones;

    // Top bar.
    // Not QLabel*: their setText is their own (it keeps the full text to elide).
    EtiquetaQueSeEncoge* nombre_negocio = nullptr;
    EtiquetaQueSeEncoge* etiqueta_usuario = nullptr;
    QPushButton* btn_alertas = nullptr;
    QPushButton* btn_pedidos = nullptr;
    QPushButton* btn_notas = nullptr;
    QPushButton* btn_promociones = nullptr;
    QPushButton* btn_turno = nullptr;
    QPushButton* btn_cambiar_usuario = nullptr;
    QPushButton* btn_plegar = nullptr;
    QWidget* barra_superior = nullptr;
    QScrollArea* marco_barra = nullptr;
    QScrollArea* marco_rail = nullptr;
    bool barra_plegada = false;

    QTimer* timer_contadores = nullptr;
    QTimer* timer_respaldo = nullptr;
    // Yes while the automatic backup runs off this thread (through the kit's `segundo_plano`).
    bool respaldo_en_curso = false;
    QTimer* timer_telefono = nullptr;
    std::vector<QShortcut*> atajos;

    bool es_admin() const;
    std::function<QString()> empleado_getter() const;

    void mostrar(const QString& ident) override;
    QString etiqueta_de(const QString& ident) const override;
    Pantalla* pagina_actual() const;
    QWidget* pagina_en(int n) const override;
    void alternar_plegado();
    void texto_barra(QPushButton* boton, const QString& texto);

    void actualizar_contadores() override;
    void aplicar_atajos() override;
    void repintar() override;
    void tras_configurar() override;
    void cambiar_tema(bool oscuro) override;
    bool tema_oscuro() const override { return oscuro; }
    QStackedWidget* pila_de_paginas() const override { return paginas; }
    bool encender_movil();
    void avisar_del_respaldo_externo();
    // Stops the timers and the update checker: the window is about to be released.
    void detener_todo();

    // Held sales of the sale page, oldest first, as their stored moments.
    QStringList horas_en_espera() const;

    void pintar_turno() override;
    void _cambiar_usuario();

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void _armar_barra(QVBoxLayout* raiz);
    void _armar_rail(QWidget* rail, QVBoxLayout* lr);
    void _agregar_pagina(const QString& ident, Pantalla* pagina);
    QPushButton* _boton_barra(const QString& texto, std::function<void()> al_pulsar);
    void _pintar_boton_barra(QPushButton* b);
    void _ajustar_barra();
    void _pintar_boton_rail(const QString& ident, bool activo);
    void _pintar_rail();
    void _aplicar_plegado();
    void _leer_nombre_negocio();
    void _al_cambiar_catalogo();
    void _respaldo_periodico();
    void _mirar_telefono();
    void _turno();
    void _abrir_alertas();
    void _abrir_notas();
    void _abrir_promociones();
    void _abrir_pedidos();
    bool _conexion_utilizable();
    // Sale-page operations; each does nothing without a sale page.
    bool _hay_venta_en_espera() const;
    void _caja_ver_en_espera();
    void _caja_cerrar_turno();
    void _caja_turno();
    void _caja_buscar();

    struct ColoresRail {
        QString fondo;
        QString texto;
        QString etiqueta;
    };
    std::map<QString, ColoresRail> colores_rail_;
    std::vector<std::pair<QLabel*, QString>> titulos_seccion_;  // with the section's colour
    std::vector<QPushButton*> botones_plegables_;
    PantallaDeCaja* caja_ = nullptr;  // the sale page; null when it could not be built
    QWidget* rail_ = nullptr;
    bool cerrando_ = false;
    bool cierre_sin_corte_ = false;  // a change of user that keeps the shift open
    qint64 ultimo_cambio_visto_ = 0;
};

// The live main window of the process: start-up puts the first one here and a
// change of user replaces it (the old one is released once it has closed).
std::unique_ptr<VentanaPrincipal>& _ventana_viva();

}  // namespace app_qt
