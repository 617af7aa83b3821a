#pragma once
// The counter: the sale page, its checkout and the cash-shift dialogs, with the
// module's own button factory and the two naming helpers of results and cart.
#include "almacen/database.h"
#include "qt_ui/kit/pagina_qt.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

class CobradorTerminal;
class EtiquetaQueSeEncoge;
class ModeloTabla;

namespace caja_qt {

// ---- Button factory and cash shifts ----

// A push button with the pointing-hand cursor, at least 34 px high (46 px when
// `grande`), styled on `fondo`, with its tip as tooltip; a click runs
// `al_pulsar` through the kit's guard. No button of this module is a default
// button unless a dialog makes it one on purpose: a barcode reader's Enter must
// not press buttons.
QPushButton* _boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                    const QString& color_texto = QStringLiteral("white"), bool grande = false,
                    QWidget* padre = nullptr);

// Asks the opening amount, confirms it and opens the shift. Yes when one was opened.
bool abrir_turno(QWidget* padre, Database& db, const QString& usuario);

// The opening amount; after exec() the caller reads `monto`.
class DialogoAbrirTurno : public QDialog {
    Q_OBJECT
public:
    DialogoAbrirTurno(QWidget* padre, Database* db);
    QDoubleSpinBox* monto = nullptr;
    QPushButton* btn_abrir = nullptr;  // the default button: Enter opens
};

// The cash cut of the open shift: expected, counted and their difference.
class DialogoCerrarTurno : public QDialog {
    Q_OBJECT
public:
    DialogoCerrarTurno(QWidget* padre, Database& db, const TurnoCaja& turno);

    double diferencia() const;
    bool cuadra() const;

    TurnoCaja turno;
    double esperado = 0;
    double vendido_total = 0;             // every sale of the shift's window
    double vendido_tarjeta_o_transf = 0;  // of which paid by card or transfer
    bool cerrado = false;

    QDoubleSpinBox* contado = nullptr;
    QLineEdit* notas = nullptr;
    QLabel* linea_diferencia = nullptr;
    QPushButton* btn_cerrar = nullptr;

private:
    void _pintar_diferencia();
    void _cerrar();

    Database& db_;
};

// ---- Naming of results and cart lines ----

// Size and flavour, the non-empty ones joined by " / "; none when both are empty.
std::optional<QString> descripcion_de_variante(const Variante& variante);
// "name (description)", or the name alone.
QString nombre_con_variante(const QString& nombre, const std::optional<QString>& variante_desc);

// ---- Sale page ----

// One line of the counter's cart: what the data store sells, plus the service it
// came from (services are told apart by id, since two may share a name).
struct LineaCaja {
    RenglonCarrito renglon;
    std::optional<qint64> servicio_id;
};
using CarritoCaja = std::vector<LineaCaja>;

struct VentaEnEspera {
    QString hora;  // "%Y-%m-%d %H:%M:%S" when it was put on hold
    CarritoCaja carrito;
};

// Chooses one active service; the outcome is in `servicio`.
class DialogoElegirServicio : public QDialog {
    Q_OBJECT
public:
    DialogoElegirServicio(QWidget* padre, Database& db);
    std::optional<Servicio> servicio;
    QComboBox* lista = nullptr;  // null when there is no service

private:
    void _agregar();
    std::vector<Servicio> servicios_;
};

class TabVentas : public PantallaDeCaja {
    Q_OBJECT
public:
    TabVentas(Database& db, std::function<QString()> empleado_getter, bool oscuro = false, QWidget* padre = nullptr);

    std::vector<VentaEnEspera> ventas_en_espera;
    CarritoCaja carrito;

    // Yes when the variant went into the cart.
    bool agregar_variante(const Variante& variante);

    QLineEdit* busqueda = nullptr;
    QLabel* aviso_busqueda = nullptr;
    QTableView* tabla_resultados = nullptr;
    QTableView* tabla_carrito = nullptr;
    QLabel* etiqueta_total = nullptr;
    QLabel* reloj_etiqueta = nullptr;
    // Not QLabel*: its setText is its own (a long address is elided, never widens the page).
    EtiquetaQueSeEncoge* linea_sucursal = nullptr;
    QPushButton* btn_en_espera = nullptr;
    QPushButton* btn_poner_en_espera = nullptr;
    QPushButton* btn_finalizar = nullptr;
    ModeloTabla* modelo_resultados = nullptr;
    ModeloTabla* modelo_carrito = nullptr;

    // After a sale: the sale read back with its lines, handed to the ticket
    // preview. Tests and the ticket dialog's caller replace it.
    std::function<void(QWidget* padre, const Venta& venta, const std::vector<VentaDetalle>& lineas)> mostrar_ticket;

    QStringList horas_en_espera() const override;

public slots:
    void refrescar() override;
    void _buscar() override;
    void enfocar_busqueda();
    void _turno() override;
    void _cerrar_turno() override;
    void _ver_en_espera() override;

    void _al_enter_busqueda();
    void _agregar_elegido();
    void _mas();
    void _menos();
    void _quitar();
    void _vaciar();
    void _poner_en_espera();
    void _servicio();
    void _devolucion();
    void _finalizar();

private:
    void _pintar_carrito(std::optional<int> seleccionar = std::nullopt);
    std::optional<int> _linea_elegida() const;
    void _pintar_reloj();
    void _pintar_sucursal();
    void _avisar_ventana_turno();
    void _tras_venta(qint64 venta_id);

    Database& db_;
    std::function<QString()> empleado_;
    QTimer* reloj_ = nullptr;
    QSortFilterProxyModel* proxy_resultados_ = nullptr;
    QSortFilterProxyModel* proxy_carrito_ = nullptr;
};

// ---- Checkout ----

inline const QString CLIENTE_MOSTRADOR = QStringLiteral("Cliente Mostrador");
// The methods offered at the checkout, in their order.
inline const QStringList METODOS_PAGO = {METODO_EFECTIVO, METODO_TARJETA, METODO_TRANSFERENCIA};

// Registers a customer from inside the checkout; `creado` is {id, name} or none.
class DialogoClienteRapido : public QDialog {
    Q_OBJECT
public:
    struct Creado {
        qint64 id = 0;
        QString nombre;
    };
    DialogoClienteRapido(QWidget* padre, Database& db, const QString& sugerido = QString());
    std::optional<Creado> creado;
    QLineEdit* nombre = nullptr;
    QLineEdit* telefono = nullptr;
    QLineEdit* correo = nullptr;

private:
    void _guardar();
    Database& db_;
};

class DialogoFinalizarVenta : public QDialog {
    Q_OBJECT
public:
    DialogoFinalizarVenta(QWidget* padre, Database& db, std::vector<RenglonCarrito> carrito,
                          std::function<QString()> empleado_getter);
    ~DialogoFinalizarVenta() override;

    // The stored method of the current choice ("Apartado" for a special order).
    QString metodo() const;
    bool es_pedido() const;
    // The registered customer the cashier chose or typed exactly, or none.
    std::optional<Cliente> cliente() const;
    // "%Y-%m-%d %H:%M" of the delivery date and hour.
    QString entrega() const;

    std::vector<RenglonCarrito> carrito;
    double subtotal = 0;
    double total = 0;
    double ahorro = 0;
    double descuento_porcentaje = 0;
    std::vector<Cliente> clientes;  // active customers, in the list's order
    std::optional<qint64> venta_id;

    QComboBox* combo_cliente = nullptr;
    QComboBox* combo_metodo = nullptr;
    QDoubleSpinBox* recibido = nullptr;
    QDateEdit* fecha = nullptr;
    QComboBox* hora = nullptr;
    QPlainTextEdit* instrucciones = nullptr;
    QLabel* etiqueta_total = nullptr;
    QLabel* etiqueta_ahorro = nullptr;
    QLabel* etiqueta_cliente = nullptr;
    QLabel* etiqueta_recibido = nullptr;
    QLabel* linea_cambio = nullptr;
    QLabel* faltan = nullptr;
    QWidget* bloque_pedido = nullptr;  // the delivery date, hour and time left
    QPushButton* btn_confirmar = nullptr;
    QPushButton* btn_nuevo_cliente = nullptr;

    // The card reader, offered for "Tarjeta" when a terminal is configured.
    std::unique_ptr<CobradorTerminal> cobrador;  // none without a configured terminal
    QPushButton* btn_terminal = nullptr;
    QLabel* estado_terminal = nullptr;
    bool cobro_terminal_aprobado = false;
    std::optional<qint64> cobro_terminal_id;   // the log row of the last attempt
    std::optional<qint64> cobro_aprobado_id;   // the log row of the approved charge the sale takes
    double monto_cobrado_terminal = 0;

    // The summary asked before recording, lines joined by line breaks.
    QString resumen() const;

public slots:
    void _recalcular();
    void _al_cambiar_metodo();
    void _pintar_cambio();
    void _pintar_faltan();
    void _nuevo_cliente();
    void _confirmar();
    void _cobrar_en_terminal();
    // Cancelar, Escape and the close button: asks first when the reader already charged.
    void reject() override;

private:
    void _pintar_terminal(const QString& texto, const QString& color);
    bool iniciando_terminal_ = false;  // a start is on its way to the provider

    void _cargar_clientes(std::optional<qint64> elegir = std::nullopt);
    std::optional<Cliente> _cliente_por_nombre(const QString& nombre) const;

    Database& db_;
    std::function<QString()> empleado_;
    std::vector<QWidget*> partes_pedido_;  // shown only for a special order
};

}  // namespace caja_qt
