#pragma once
// Database: the one data-access object over the SQLite file. Its methods are
// spread over database_<family>.cpp files; every public write commits on its
// own, a write of several rows is one transaction, and a refusal raises
// ErrorValidacion with the sentence the screen shows.
//
// Every operation reaches the connection through `conn` at the moment of the
// call: the phone sync swaps in a ConexionAgrupada for the length of one unit.
#include "base/claves_config.h"
#include "base/conexion.h"
#include "base/errores.h"
#include "base/fila.h"
#include "base/vocabulario.h"
#include "almacen/renglon_carrito.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

class ListaBusqueda;

// Whole pesos, halves up: the largest whole number not above monto + 0.5 (a half that
// binary arithmetic left a hair short still counts as a half).
double redondear_moneda(double monto);

// ---- Cashier permissions ----
struct PermisosCajero {
    bool agregar_producto = false;
    bool editar_precios = false;
    bool eliminar_producto = false;
    bool ver_reportes = false;
    bool gestionar_promociones = true;
    bool eliminar_clientes = true;

    // Every right: what an administrator holds.
    static constexpr PermisosCajero todos() { return {true, true, true, true, true, true}; }
    // By stored key (permisos_json); an unknown key reads no and is ignored when set.
    bool valor(const QString& clave) const;
    void fijar(const QString& clave, bool valor);
    bool operator==(const PermisosCajero&) const = default;
};

struct PermisoCajeroDef {
    const char* clave;  // its key in the stored JSON: never change one
    bool PermisosCajero::* miembro;
    bool por_omision;
    const char* etiqueta;
};
// The six permissions in their order, with defaults and labels: the one place their keys are written.
inline constexpr std::array<PermisoCajeroDef, 6> PERMISOS_CAJERO_DEFAULT = {{
    {"agregar_producto", &PermisosCajero::agregar_producto, false, "Agregar productos nuevos al inventario"},
    {"editar_precios", &PermisosCajero::editar_precios, false, "Editar precios de costo/venta de productos"},
    {"eliminar_producto", &PermisosCajero::eliminar_producto, false, "Eliminar productos del inventario"},
    {"ver_reportes", &PermisosCajero::ver_reportes, false, "Ver la pestaña Reportes / Balance"},
    {"gestionar_promociones", &PermisosCajero::gestionar_promociones, true, "Crear y eliminar promociones"},
    {"eliminar_clientes", &PermisosCajero::eliminar_clientes, true, "Eliminar clientes"},
}};

// ---- Ticket settings: a JSON object laid over these defaults ----
using ConfigTicket = nlohmann::json;
const ConfigTicket& TICKET_CONFIG_DEFAULT();

class Database {
public:
    explicit Database(const QString& db_name = QStringLiteral("dorvena.db"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void close();
    // Yes while the file still answers (no after an import replaced it or the disk went away).
    bool conexion_utilizable() noexcept;

    // Takes the write lock now unless a transaction is already open.
    void begin_immediate() { conn->begin_immediate(); }

    QString db_name;
    std::shared_ptr<Conexion> conn;

    // The search's texts in memory (lista_busqueda.h), brought up to date when the catalogue changed.
    std::shared_ptr<ListaBusqueda> lista_busqueda_;
    void _poner_al_dia_lista_busqueda(qint64 version);

    // ---- Settings (database_config.cpp) ----
    QString get_config(const QString& clave, const QString& por_omision = QString());
    void set_config(const QString& clave, const QString& valor);
    PermisosCajero get_permisos_empleado(qint64 empleado_id);
    // Stores all six permissions of one employee and audits it.
    void set_permisos_empleado(qint64 empleado_id, const PermisosCajero& permisos,
                               const QString& empleado_usuario = QString());
    ConfigTicket get_ticket_config();
    void set_ticket_config(const ConfigTicket& config);
    QStringList get_notas_personalizadas();
    void set_notas_personalizadas(const QStringList& notas);

    // ---- Audit log and phone-operation records (database_auditoria.cpp) ----
    void registrar_auditoria(const QString& empleado_usuario, const QString& accion, const QString& entidad,
                             std::optional<qint64> entidad_id, const QString& detalle);
    std::vector<RegistroAuditoria> listar_auditoria(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                    const std::optional<QString>& fecha_fin = std::nullopt,
                                                    const QString& texto = QString(), int limite = 500);
    qint64 contar_auditoria();
    int eliminar_auditoria_antigua(int dias, const QString& empleado_usuario);
    std::optional<MovilOperacion> movil_operacion(const QString& uuid);
    void anotar_movil_operacion(const QString& uuid, const QString& tipo, const QString& resultado,
                                const QString& entidad, std::optional<qint64> entidad_id,
                                const QString& mensaje, const QString& telefono, const QString& detalle,
                                const QString& empleado_usuario);

    // ---- Catalogue: products, variants, categories (database_catalogo.cpp) ----
    static inline const QString& CLAVE_CONFIG_CATEGORIAS = clave_config::CATEGORIAS_PRODUCTO_PROPIAS;

    qint64 agregar_producto_con_variantes(const DatosProducto& producto, const std::vector<DatosVariante>& variantes);
    qint64 agregar_producto(const DatosProducto& producto);
    void editar_producto(qint64 producto_id, const DatosProducto& producto, const QString& empleado_usuario = {});
    // The product and one of its size/flavours as one unit: a refused size/flavour leaves
    // the product exactly as it was.
    void editar_producto_y_variante(qint64 producto_id, const DatosProducto& producto, qint64 variante_id,
                                    const DatosVariante& variante, const QString& empleado_usuario = {});
    void eliminar_producto(qint64 producto_id, const QString& empleado_usuario = {});
    std::optional<Producto> obtener_producto(qint64 producto_id);
    std::vector<Producto> buscar_productos(const FiltroProductos& filtro = {});
    qint64 agregar_variante(qint64 producto_id, const DatosVariante& variante, bool es_ejemplo = false);
    void editar_variante(qint64 variante_id, const DatosVariante& variante, const QString& empleado_usuario = {});
    void eliminar_variante(qint64 variante_id, const QString& empleado_usuario = {});
    // Variant rows with nombre_producto, categoria, precio_venta_efectivo, precio_costo_efectivo.
    std::optional<Variante> obtener_variante(qint64 variante_id);
    // Only what a sale line or a stock entry of the phone reads: id, producto_id, tamano,
    // sabor, stock, controla_stock, activo, nombre_producto, categoria, producto_activo,
    // precio_costo_efectivo. None when the variant or its product is missing.
    std::optional<Variante> obtener_variante_breve(qint64 variante_id);
    std::vector<Variante> listar_variantes_producto(qint64 producto_id, bool solo_activas = true);
    // The search also adds tipo_producto, proveedor and proveedor_id.
    std::vector<Variante> buscar_variantes(const FiltroVariantes& filtro = {});
    // How many variants `productos_stock_bajo` lists, without reading them.
    qint64 contar_stock_bajo();
    // How many rows `buscar_variantes` gives without text and without a cut (active
    // variants of active products), without reading them.
    qint64 contar_variantes_activas();
    // The first `limite` of those rows, in the search's order, with only what the phone's
    // snapshot reads: id, producto_id, codigo, nombre_producto, tamano, sabor, categoria,
    // precio_venta_efectivo, stock, stock_minimo, controla_stock, alerta_stock.
    std::vector<Variante> variantes_para_el_telefono(int limite);
    // The same rows, all of them, with only what a product picker shows and checks: id,
    // nombre_producto, tamano, sabor, controla_stock.
    std::vector<Variante> variantes_para_elegir();
    // The catalogue's change counter: it moves, from any connection, whenever what
    // `buscar_variantes` lists or shows may have changed (names, sizes, flavours, barcodes,
    // categories, active marks, suppliers); a sale's stock or a variant's stock mode does not.
    qint64 version_catalogo();
    // The rows `buscar_variantes` gives without text, with only what the inventory page
    // shows and acts on: id, producto_id, codigo, nombre_producto, tamano, sabor, categoria,
    // tipo_producto, precio_costo_efectivo, precio_venta_efectivo, stock, stock_minimo,
    // controla_stock, alerta_stock. In no set order: the page sorts them.
    std::vector<Variante> variantes_del_inventario();
    std::optional<Variante> variante_por_codigo(const QString& codigo);
    std::optional<Variante> variante_por_codigo_cualquiera(const QString& codigo);
    std::vector<Variante> productos_stock_bajo();
    QStringList listar_categorias_propias();
    QString agregar_categoria_propia(const QString& nombre, const QStringList& existentes = {});
    // Raises the barcode refusal when a variant other than `excepto_id` holds `codigo`.
    void _revisar_codigo_libre(const QString& codigo, std::optional<qint64> excepto_id = std::nullopt);
    // Comparison form of a name: NFD with the combining marks removed, case kept.
    static QString _sin_acentos(const QString& texto);
    // "Chico / Chocolate": the non-empty ones of size and flavour; none when both are empty.
    static std::optional<QString> _formatear_variante_desc(const QString& tamano, const QString& sabor);

    // ---- Prices and promotions (database_precios.cpp) ----
    static inline const QList<int> DURACIONES_PROMOCION_DIAS = {3, 7, 15, 30};
    static inline const QList<int> PORCENTAJES_DESCUENTO = {10, 15, 20, 25, 30, 40, 50, 60};
    static inline const QStringList ALCANCES_PROMOCION_DIA = {ALCANCE_TODOS, ALCANCE_CATEGORIA, ALCANCE_PRODUCTO};
    static inline const std::map<QString, QStringList> TIPOS_POR_ALCANCE = {
        {ALCANCE_TODOS, {PROMO_PORCENTAJE_DIA}},
        {ALCANCE_CATEGORIA, {PROMO_PORCENTAJE_DIA, PROMO_2X1, PROMO_3X2}},
        {ALCANCE_PRODUCTO, {PROMO_PORCENTAJE_DIA}},
    };

    static std::optional<QString> dias_a_texto(const std::vector<int>& dias);
    static std::vector<int> dias_de_texto(const QString& texto);
    static QString texto_de_dias(const QString& texto_dias);
    static QString texto_alcance_promocion_dia(const QString& alcance, const QString& alcance_categoria,
                                               const QString& nombre_producto);
    void desactivar_promociones_vencidas();
    std::vector<Promocion> listar_promociones();
    std::vector<Promocion> promociones_activas_hoy();
    // Their number, as the top bar shows it, reading only the columns that decide it.
    qint64 contar_promociones_activas_hoy();
    qint64 agregar_promocion_producto(qint64 producto_id, const QString& tipo,
                                      const OpcionesPromocionProducto& opciones = {});
    qint64 agregar_promocion_dia(const OpcionesPromocionDia& opciones);
    void eliminar_promocion(qint64 promocion_id, const QString& empleado_usuario = {});
    SubtotalLinea calcular_subtotal_linea(std::optional<qint64> producto_id, const std::optional<QString>& categoria,
                                          int cantidad, double precio_unitario,
                                          double descuento_cliente_porcentaje = 0);

    // ---- Sales and sale lookups (database_ventas.cpp) ----
    qint64 registrar_venta(const std::vector<RenglonCarrito>& carrito, const QString& metodo_pago,
                           const QString& cliente, std::optional<double> recibido,
                           const QString& empleado_usuario, const OpcionesVenta& opciones = {});
    // (sale with empleado_nombre_completo, its lines by id); (none, empty) when it does not exist.
    std::pair<std::optional<Venta>, std::vector<VentaDetalle>> obtener_venta(qint64 venta_id);
    std::vector<Venta> historial_ventas(const std::optional<QString>& fecha_inicio = std::nullopt,
                                        const std::optional<QString>& fecha_fin = std::nullopt);
    HistorialComprasCliente historial_compras_cliente(qint64 cliente_id, int limite = 100);
    std::vector<Abono> listar_abonos_venta(qint64 venta_id);
    // Deposits ("Pago inicial") and later payments ("Abono") of special orders, newest first.
    Filas historial_abonos(const std::optional<QString>& fecha_inicio = std::nullopt,
                           const std::optional<QString>& fecha_fin = std::nullopt);

    // ---- Special orders (database_pedidos.cpp) ----
    // Returns the balance left, 2 decimals.
    double registrar_abono(qint64 venta_id, double monto, const QString& empleado_usuario = {});
    void actualizar_estado_pedido(qint64 venta_id, const QString& nuevo_estado, const QString& empleado_usuario = {});
    std::vector<Venta> listar_ventas_con_saldo_pendiente(std::optional<qint64> cliente_id = std::nullopt);
    std::vector<Venta> listar_pedidos_especiales(const std::optional<QString>& estado = std::nullopt,
                                                 const std::optional<QString>& fecha_inicio = std::nullopt,
                                                 const std::optional<QString>& fecha_fin = std::nullopt);
    // How many special orders are not yet delivered (the top bar's counter).
    qint64 contar_pedidos_sin_entregar();
    std::vector<PedidoVigente> pedidos_vigentes(const QString& entregados_desde);

    // ---- Employees and sign-in (database_empleados.cpp) ----
    bool hay_empleados();
    // Refusals in order: user name, full name, password of fewer than 4 characters.
    // A repeated user name raises the engine's UNIQUE error.
    qint64 crear_empleado(const QString& usuario, const QString& password, const QString& nombre_completo,
                          bool es_admin, bool activo = true);
    void editar_empleado(qint64 empleado_id, const QString& nombre_completo, bool es_admin, bool activo,
                         const std::optional<QString>& nueva_password = std::nullopt,
                         const QString& empleado_usuario = QString());
    // Logical delete: the row stays, switched off.
    void eliminar_empleado(qint64 empleado_id, const QString& empleado_usuario = QString());
    // Only for an employee already switched off.
    void eliminar_empleado_permanente(qint64 empleado_id, const QString& empleado_usuario = QString());
    std::vector<Empleado> listar_empleados();
    std::vector<Empleado> listar_empleados_activos();
    std::optional<Empleado> obtener_empleado(qint64 empleado_id);
    // The active employee of that name whose password matches, or nothing; never says why.
    std::optional<Empleado> autenticar(const QString& usuario, const QString& password);

    // Password hash text: salt hex (16 bytes) "$" PBKDF2-HMAC-SHA256 hex (100,000 rounds, 32 bytes).
    // Without a salt a new one is drawn; a salt that is not hexadecimal raises std::invalid_argument.
    static QString _hash_password(const QString& password, const std::optional<QString>& salt_hex = std::nullopt);
    // Constant-time check; a stored value of any other form is simply no.
    static bool _verificar_password(const QString& password, const std::optional<QString>& hash_guardado);

    // ---- Customers, suppliers, services (database_personas.cpp) ----
    struct DatosCliente {
        QString nombre{};
        QString telefono{};
        QString correo{};
        QString direccion{};
        double descuento = 0;
        bool tiene_tarjeta = false;
        QString numero_tarjeta{};
        bool es_ejemplo = false;  // ignored by editar_cliente, which always clears it
        QString rfc{};
        QString uso_cfdi{};
        QString regimen_fiscal{};
        QString codigo_postal_fiscal{};
        double limite_credito = 0;  // 0 = no limit
    };
    struct DatosProveedor {
        QString nombre{};
        QString contacto{};
        QString telefono{};
        QString correo{};
        QString direccion{};
        QString notas{};
        bool es_ejemplo = false;  // ignored by editar_proveedor
    };
    struct HistorialProveedor {
        std::vector<Compra> compras{};  // newest first, at most the limit
        qint64 num_compras = 0;       // all of them
        double total_comprado = 0;    // all of them
    };

    std::vector<Cliente> listar_clientes();
    std::vector<Cliente> buscar_clientes(const QString& texto);
    std::optional<Cliente> obtener_cliente(qint64 cliente_id);
    qint64 agregar_cliente(const DatosCliente& datos);
    void editar_cliente(qint64 cliente_id, const DatosCliente& datos);
    void eliminar_cliente(qint64 cliente_id, const QString& empleado_usuario = QString());

    std::vector<Proveedor> listar_proveedores();
    std::vector<Proveedor> buscar_proveedores(const QString& texto);
    std::optional<Proveedor> obtener_proveedor(qint64 proveedor_id);
    qint64 agregar_proveedor(const DatosProveedor& datos);
    void editar_proveedor(qint64 proveedor_id, const DatosProveedor& datos);
    void eliminar_proveedor(qint64 proveedor_id, const QString& empleado_usuario = QString());
    HistorialProveedor historial_compras_proveedor(qint64 proveedor_id, int limite = 100);

    std::vector<Servicio> listar_servicios();
    std::vector<Servicio> buscar_servicios(const QString& texto);
    std::optional<Servicio> obtener_servicio(qint64 servicio_id);
    qint64 agregar_servicio(const QString& nombre, std::optional<double> costo, bool es_ejemplo = false);
    void editar_servicio(qint64 servicio_id, const QString& nombre, std::optional<double> costo);
    void eliminar_servicio(qint64 servicio_id);

    // ---- Cash movements and shifts (database_caja.cpp) ----
    // What the till should hold; the close fills the last two fields.
    struct CorteCaja {
        qint64 turno_id = 0;
        QString empleado_usuario{};  // who opened the shift
        QString fecha_apertura{};
        QString fecha_hasta{};  // the moment of the computation
        double monto_apertura = 0;
        double ventas_efectivo = 0;
        double entradas_caja = 0;
        double salidas_caja = 0;
        double monto_esperado = 0;
        std::optional<double> monto_contado{};
        std::optional<double> diferencia{};  // counted minus expected, not rounded
    };
    struct SaldoMovimientosCaja {
        double entradas = 0;
        double salidas = 0;
        double saldo = 0;
    };
    struct ResumenFaltantesCaja {
        double faltantes_monto = 0;  // positive pesos
        qint64 faltantes_num = 0;
    };

    qint64 registrar_movimiento_caja(const QString& tipo, std::optional<double> monto,
                                     const QString& concepto = QString(),
                                     const QString& empleado_usuario = QString());
    std::vector<MovimientoCaja> listar_movimientos_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                        const std::optional<QString>& fecha_fin = std::nullopt);
    SaldoMovimientosCaja saldo_movimientos_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                const std::optional<QString>& fecha_fin = std::nullopt);

    std::optional<TurnoCaja> turno_abierto();
    qint64 abrir_turno(const QString& empleado_usuario, std::optional<double> monto_apertura);
    CorteCaja calcular_corte_caja(qint64 turno_id);
    // Sales between two stored moments, both included: every method, and card or transfer alone.
    struct VendidoEnVentana {
        double todo = 0;
        double tarjeta_o_transferencia = 0;
    };
    VendidoEnVentana vendido_en_ventana(const QString& desde, const QString& hasta);
    CorteCaja cerrar_turno(qint64 turno_id, std::optional<double> monto_contado,
                           const QString& notas_cierre = QString());
    ResumenFaltantesCaja resumen_faltantes_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                const std::optional<QString>& fecha_fin = std::nullopt);
    std::vector<TurnoCaja> listar_faltantes_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                 const std::optional<QString>& fecha_fin = std::nullopt);
    std::vector<TurnoCaja> listar_turnos_caja(int limite = 50);

    // ---- Stock movements and returns (database_inventario.cpp) ----
    // One returned item. The refund is never taken from here: each piece refunds
    // what the sale line actually took in (its subtotal over its quantity).
    struct ItemDevolucion {
        std::optional<qint64> variante_id;  // none for a service line
        QString nombre_producto;
        std::optional<QString> variante_desc;
        int cantidad = 0;
        double precio_unitario = 0;  // the list price the screen shows; informative only
    };
    // Manual entry or exit; takes the write lock before reading the stock.
    qint64 registrar_movimiento_inventario(qint64 variante_id, const QString& tipo, std::optional<int> cantidad,
                                           const QString& motivo, const QString& empleado_usuario);
    // An entry of a variant the caller has just read inside its own write transaction (the
    // phone's tray, which holds the lock from its start): id, controla_stock, tamano, sabor
    // and nombre_producto come from that row, and the stock rises in the file itself, so
    // no figure read earlier is written back.
    qint64 registrar_entrada_leida(const Variante& variante, int cantidad, const QString& motivo,
                                   const QString& empleado_usuario);
    std::vector<MovimientoInventario> listar_movimientos_inventario(
        const std::optional<QString>& fecha_inicio = std::nullopt,
        const std::optional<QString>& fecha_fin = std::nullopt);
    // Pieces already returned per variant id; every service line under the null key.
    std::map<std::optional<qint64>, qint64> cantidades_devueltas(qint64 venta_id);
    // What a return counts together: the lines of one variant, or one service line (by its
    // name, since a service has no variant). Two services of one sale never share a price.
    using ClaveDevolucion = std::pair<std::optional<qint64>, QString>;
    static ClaveDevolucion clave_devolucion(std::optional<qint64> variante_id, const QString& nombre_producto);
    // Pieces already returned from a sale per key.
    std::map<ClaveDevolucion, qint64> devueltas_por_clave(qint64 venta_id);
    qint64 registrar_devolucion(qint64 venta_id, const std::vector<ItemDevolucion>& items, const QString& motivo,
                                const QString& empleado_usuario);

    // ---- Purchases and shopping lists (database_compras.cpp) ----
    struct ItemCompra {
        qint64 variante_id = 0;
        std::optional<qint64> producto_id;  // the variant's own product is what counts
        QString nombre;
        std::optional<QString> variante_desc;
        int cantidad = 0;
        double costo_unitario = 0;
    };
    struct ItemListaCompra {
        std::optional<qint64> variante_id;
        QString nombre_producto;
        std::optional<QString> variante_desc;
        int cantidad = 0;
        std::optional<double> costo_estimado;
    };
    struct OpcionesListaCompra {
        std::optional<qint64> proveedor_id;
        QString notas;
        QString empleado_usuario;
        std::optional<qint64> lista_id;  // none creates a list; an id replaces that list's content
    };
    qint64 registrar_compra(qint64 proveedor_id, const std::vector<ItemCompra>& items,
                            const QString& empleado_usuario, const QString& notas = QString(),
                            bool actualizar_costo = true);
    std::vector<Compra> listar_compras(const std::optional<QString>& fecha_inicio = std::nullopt,
                                       const std::optional<QString>& fecha_fin = std::nullopt,
                                       std::optional<qint64> proveedor_id = std::nullopt);
    qint64 guardar_lista_compra(const QString& nombre, const std::vector<ItemListaCompra>& items,
                                const OpcionesListaCompra& opciones = {});
    // Each row carries `renglones` and `total_estimado`.
    std::vector<ListaCompra> listar_listas_compra(bool incluir_compradas = true);
    std::pair<std::optional<ListaCompra>, std::vector<ListaCompraDetalle>> obtener_lista_compra(qint64 lista_id);
    void eliminar_lista_compra(qint64 lista_id, const QString& empleado_usuario);
    void marcar_lista_comprada(qint64 lista_id, bool comprada = true);
    // Rows `variante_id`, `nombre_producto`, `variante_desc`, `cantidad`, `costo_estimado`, `stock`, `stock_minimo`.
    std::vector<Fila> sugerencia_lista_compra();

    // ---- Printers, terminal charges, invoices (database_registros.cpp) ----
    struct DatosCobroTerminal {
        QString estado{};
        QString proveedor{};  // "mercadopago" or "stripe"
        double monto = 0;
        std::optional<qint64> venta_id{};
        std::optional<QString> order_id{};
        std::optional<QString> terminal_id{};
        std::optional<QString> respuesta_raw{};
        std::optional<QString> error{};
        std::optional<QString> empleado_usuario{};
    };
    struct DatosCfdi {
        qint64 venta_id = 0;
        QString estado{};  // "timbrada", "error" or "cancelada"
        QString receptor_rfc{};
        QString receptor_nombre{};
        double total = 0;
        std::optional<QString> uuid{};
        std::optional<QString> serie{};
        std::optional<QString> folio{};
        std::optional<QString> xml{};
        std::optional<QString> pdf_base64{};
        std::optional<QString> error{};
        std::optional<QString> empleado_usuario{};
    };

    qint64 agregar_impresora(const QString& alias, const QString& nombre_sistema, bool predeterminada = false);
    std::vector<ImpresoraConfigurada> listar_impresoras();
    std::optional<ImpresoraConfigurada> obtener_impresora_predeterminada();
    void establecer_impresora_predeterminada(qint64 impresora_id);
    void eliminar_impresora(qint64 impresora_id);

    qint64 registrar_cobro_terminal(const DatosCobroTerminal& datos);
    // Only the values given change, besides the state.
    void actualizar_cobro_terminal(qint64 cobro_id, const QString& estado,
                                   std::optional<qint64> venta_id = std::nullopt,
                                   const std::optional<QString>& respuesta_raw = std::nullopt,
                                   const std::optional<QString>& error = std::nullopt);
    std::optional<CobroTerminal> obtener_cobro_terminal(qint64 cobro_id);
    std::vector<CobroTerminal> cobros_terminal_por_venta(qint64 venta_id);
    std::vector<CobroTerminal> listar_cobros_terminal(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                      const std::optional<QString>& fecha_fin = std::nullopt,
                                                      int limite = 200);

    qint64 registrar_cfdi(const DatosCfdi& datos);
    std::vector<FacturaCfdi> cfdis_por_venta(qint64 venta_id);
    std::optional<FacturaCfdi> obtener_cfdi(qint64 cfdi_id);
    void marcar_cfdi_cancelado(qint64 cfdi_id);
    std::vector<FacturaCfdi> listar_cfdis(const std::optional<QString>& fecha_inicio = std::nullopt,
                                          const std::optional<QString>& fecha_fin = std::nullopt,
                                          int limite = 200);

    // ---- Reports (database_reportes.cpp) ----
    // Bounds are days "%Y-%m-%d" compared with the day of each stored moment, both
    // inclusive; no value leaves that side open; text that is not a date matches nothing.
    // Summaries are records of named figures (money as reals, counts as integers).
    Fila resumen_periodo(const std::optional<QString>& fecha_inicio = std::nullopt,
                         const std::optional<QString>& fecha_fin = std::nullopt);
    // One row per calendar day (`dia`, `ingresos`, `costos`, `ganancia`, `num_ventas`), days without sales at 0.
    std::vector<Fila> ganancia_por_dia(const std::optional<QString>& fecha_inicio = std::nullopt,
                                       const std::optional<QString>& fecha_fin = std::nullopt);
    Fila resumen_abonos_periodo(const std::optional<QString>& fecha_inicio = std::nullopt,
                                const std::optional<QString>& fecha_fin = std::nullopt);
    Fila resumen_movimientos_servicios_periodo(const std::optional<QString>& fecha_inicio = std::nullopt,
                                               const std::optional<QString>& fecha_fin = std::nullopt);
    Fila resumen_caja_servicios_periodo(const std::optional<QString>& fecha_inicio = std::nullopt,
                                        const std::optional<QString>& fecha_fin = std::nullopt);
    std::vector<Fila> productos_mas_vendidos(const std::optional<QString>& fecha_inicio = std::nullopt,
                                             const std::optional<QString>& fecha_fin = std::nullopt,
                                             int limite = 10);
    std::vector<Fila> productos_menos_vendidos(const std::optional<QString>& fecha_inicio = std::nullopt,
                                               const std::optional<QString>& fecha_fin = std::nullopt,
                                               int limite = 10);
    // Both rankings from one reading of the period's sale lines: what the balance shows.
    struct RankingProductos {
        std::vector<Fila> mas_vendidos;
        std::vector<Fila> menos_vendidos;
    };
    RankingProductos ranking_productos(const std::optional<QString>& fecha_inicio = std::nullopt,
                                       const std::optional<QString>& fecha_fin = std::nullopt,
                                       int limite_mas = 10, int limite_menos = 10);
    // `costo` and `venta` of the stock of active variants of active products.
    Fila valor_inventario();
    // The date part of a stored moment ("2026-09-02 18:30" -> "2026-09-02"); none for an empty text.
    static std::optional<QString> _solo_fecha(const QString& valor);

    // ---- Maintenance (database_mantenimiento.cpp) ----
    // History tables in the order they are emptied: lines before their heads.
    static inline const QStringList TABLAS_HISTORIAL = {
        QStringLiteral("devolucion_detalle"), QStringLiteral("devoluciones"),  QStringLiteral("cfdis"),
        QStringLiteral("cobros_terminal"),    QStringLiteral("abonos"),        QStringLiteral("venta_detalle"),
        QStringLiteral("ventas"),             QStringLiteral("movimientos_caja"), QStringLiteral("turnos_caja"),
        QStringLiteral("movimientos_inventario"), QStringLiteral("auditoria")};
    // Rows per history table, in the order of TABLAS_HISTORIAL.
    using ConteoHistorial = std::vector<std::pair<QString, qint64>>;
    struct EjemploEliminado {
        int productos = 0;
        int proveedores = 0;
        int clientes = 0;
        int servicios = 0;
    };
    struct StockRestaurado {
        QString producto{};
        QString codigo{};
        qint64 antes = 0;
        qint64 despues = 0;
    };
    struct HistorialBorrado {
        ConteoHistorial conteo{};  // before the wipe
        qint64 borradas = 0;
        std::vector<StockRestaurado> stock_restaurado{};
        QString detalle{};
    };

    // The sample catalogue, all or nothing.
    void cargar_bd_ejemplo();
    // Row by row through each family's own removal; what the shop added or edited stays.
    EjemploEliminado eliminar_bd_ejemplo(const QString& empleado_usuario = QString());
    void optimizar_bd(const QString& empleado_usuario = QString());
    ConteoHistorial contar_historial();
    // A consistent copy through the online backup; the file appears at `ruta` only when complete.
    // The copy goes in steps, waiting out the other connection's writes; past `espera_maxima_ms`
    // it gives up with a sentence. Working files of copies interrupted long ago are swept first.
    static constexpr int ESPERA_MAXIMA_RESPALDO_MS = 30'000;
    void respaldar_a(const QString& ruta, int espera_maxima_ms = ESPERA_MAXIMA_RESPALDO_MS);
    HistorialBorrado borrar_historial(bool restaurar_stock = true, const QString& empleado_usuario = QString());
    // The file of the connection's main database as the engine reports it; empty when it has
    // none (an in-memory database) or the connection is closed.
    QString ruta_del_archivo();
    // Tables holding sample data (every table with both `es_ejemplo` and `activo`, found in
    // the file itself, in name order) with their rows still marked and active.
    std::vector<std::pair<QString, qint64>> contar_datos_ejemplo();

private:
    void _crear_tablas();
    void _migrar();
    // Inserts one audit row through `cur` without committing: it belongs to the caller's change.
    void _registrar_auditoria(Conexion& cur, const QString& empleado_usuario, const QString& accion,
                              const QString& entidad, std::optional<qint64> entidad_id, const QString& detalle);

    // ---- private helpers of the families (keep each family's own block) ----
    // Stock movements: inserts one movement row through `cur` without committing and
    // without touching stock; the caller changes the stock in the same transaction.
    void _insertar_movimiento_inventario(Conexion& cur, qint64 variante_id, const QString& nombre_producto,
                                         const std::optional<QString>& variante_desc, const QString& tipo,
                                         int cantidad, const QString& motivo, const QString& empleado_usuario);
    // Reports: appends " AND date(columna) >= date(?)" and/or "<= date(?)" for the bounds given.
    static QString _condicion_periodo(const QString& columna, const std::optional<QString>& fecha_inicio,
                                      const std::optional<QString>& fecha_fin, Parametros& parametros);

    // ---- Cash movements and shifts: private ----
    // Inserts on the caller's connection without committing (a return's cash-out is part of the return).
    qint64 _insertar_movimiento_caja(Conexion& cur, const QString& tipo, std::optional<double> monto,
                                     const QString& concepto, const QString& empleado_usuario);

    // ---- Maintenance: private ----
    // Every variant with its product: variante_id, producto, codigo, stock_actual, controla_stock,
    // ajuste = sold minus returned over all history.
    Filas _stock_a_restaurar(Conexion& cur);
};

// Several operations as one unit (the phone sync): while alive, `db.conn` is a
// ConexionAgrupada; confirmar() restores the real connection and commits once,
// unless some operation rolled back. Destroyed unconfirmed, it rolls back.
class UnidadAgrupada {
public:
    explicit UnidadAgrupada(Database& db);
    ~UnidadAgrupada();
    UnidadAgrupada(const UnidadAgrupada&) = delete;
    UnidadAgrupada& operator=(const UnidadAgrupada&) = delete;

    bool hubo_rollback() const { return envoltura_->hubo_rollback(); }
    // Returns yes when the unit was committed.
    bool confirmar();

private:
    void restaurar();

    Database& db_;
    std::shared_ptr<Conexion> real_;
    std::shared_ptr<ConexionAgrupada> envoltura_;
    bool terminada_ = false;
};
