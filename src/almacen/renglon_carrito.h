#pragma once
// Records handed to the catalogue, price, sale and order operations of Database:
// the cart line and the option sets of the calls with many optional values.
#include "base/fila.h"
#include "base/vocabulario.h"

#include <QString>
#include <limits>
#include <optional>
#include <vector>

// One cart line as the sale page and the phone build it.
struct RenglonCarrito {
    std::optional<qint64> variante_id;   // none for a service line (no stock)
    std::optional<qint64> producto_id;   // only used to find promotions
    QString nombre;                      // stored as the line's nombre_producto
    std::optional<QString> variante_desc;
    int cantidad = 1;
    double precio_unitario = 0;
    double costo_unitario = 0;
    // Stock when the line was made; infinity when stock is not counted. Only the sale page reads it.
    double stock_disponible = std::numeric_limits<double>::infinity();
    std::optional<QString> categoria;
};

// ---- Catalogue ----

// The product columns every product write takes.
struct DatosProducto {
    QString nombre;
    QString descripcion;
    QString categoria;
    double precio_costo = 0;
    double precio_venta = 0;
    QString proveedor;
    QString tipo_producto;
    std::optional<qint64> proveedor_id;
    QString clave_prod_serv;
    QString clave_unidad;
    bool es_ejemplo = false;  // only agregar_producto reads it; an edit always clears the mark
};

// One size/flavour as a product form or the phone hands it over.
struct DatosVariante {
    QString tamano;
    QString sabor;
    QString codigo;
    std::optional<qint64> stock;
    // On an edit: the stock the form showed. When the form still says that, the stored stock is kept,
    // so a sale made while the form was open is not undone by saving it.
    std::optional<qint64> stock_leido;
    std::optional<qint64> stock_minimo;
    bool controla_stock = true;
    bool alerta_stock = true;
    std::optional<double> precio_venta;  // none = the product's
    std::optional<double> precio_costo;
};

struct FiltroProductos {
    QString texto;
    bool solo_activos = true;
    QString campo = QStringLiteral("todo");  // "nombre": only the name
    std::optional<qint64> proveedor_id;
};

struct FiltroVariantes {
    QString texto;
    bool solo_activos = true;
    std::optional<qint64> proveedor_id;
    QString campo = QStringLiteral("todo");  // "nombre": only the product's name
    // Rows the caller keeps (15 on the sale page); the cut is made by the engine.
    std::optional<int> limite;
};

// ---- Prices and promotions ----

struct OpcionesPromocionProducto {
    std::optional<double> porcentaje;
    std::optional<int> dias_duracion;  // none = open-ended
    QString empleado_usuario;
    std::vector<int> dias_semana;      // empty = every day
    std::optional<double> precio_especial;
};

struct OpcionesPromocionDia {
    std::optional<double> porcentaje;
    std::optional<int> dia_semana;  // older single weekday, used when dias_semana is not given
    QString alcance = ALCANCE_TODOS;
    QString alcance_categoria;
    QString empleado_usuario;
    std::optional<std::vector<int>> dias_semana;
    std::optional<qint64> producto_id;
    std::optional<int> dias_duracion;
    QString tipo = PROMO_PORCENTAJE_DIA;
};

// The price of one cart line and the name of the rule that set it (none: the list price).
struct SubtotalLinea {
    double subtotal = 0;
    std::optional<QString> etiqueta;
};

// ---- Sales ----

struct OpcionesVenta {
    double descuento_porcentaje = 0;
    std::optional<qint64> cliente_id;
    QString fecha_entrega;  // "%Y-%m-%d %H:%M"; empty = none
    QString instrucciones;
    bool precios_fijos = false;       // the phone's own prices, no promotions
    bool permitir_sin_stock = false;  // the phone: sell past the stock, which stops at 0
    bool respetar_limite_credito = true;
    // An approved card-terminal charge that paid this sale: linked to it in the sale's
    // own transaction, so a sale paid on the reader is never stored without its charge.
    std::optional<qint64> cobro_terminal_id;
};

struct HistorialComprasCliente {
    std::vector<Venta> ventas;
    qint64 num_compras = 0;
    double total_gastado = 0;
};

// ---- Special orders ----

// One order as the phone snapshot takes it: the sale, its lines by id, its payments by date.
struct PedidoVigente {
    Venta venta;
    std::vector<VentaDetalle> renglones;
    std::vector<Abono> abonos;
};
