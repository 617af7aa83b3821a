#pragma once
// Database: the one data-access object over the SQLite file. Its methods are
// spread over database_<family>.cpp files; every public write commits on its
// own, a write of several rows is one transaction, and a refusal raises
// ErrorValidacion with the sentence the screen shows.
//
// Every operation reaches the connection through `conn` at the moment of the
// call: the phone sync swaps in a ConexionAgrupada for the length of one unit.
#include "conexion.h"
#include "errores.h"
#include "fila.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// ---- Vocabularies shared by several subsystems ----
inline const QString METODO_PEDIDO = QStringLiteral("Apartado");
inline const QString ETIQUETA_PEDIDO = QStringLiteral("Pedido especial");
inline const QStringList METODOS_PAGO_SALDO_PENDIENTE = {QStringLiteral("Apartado")};
inline const QStringList ESTADOS_PEDIDO = {QStringLiteral("Pendiente"), QStringLiteral("Listo para entregar"),
                                           QStringLiteral("Entregado")};
inline const QStringList DIAS_SEMANA = {QStringLiteral("Lunes"),  QStringLiteral("Martes"),
                                        QStringLiteral("Miércoles"), QStringLiteral("Jueves"),
                                        QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                        QStringLiteral("Domingo")};
inline constexpr double TOLERANCIA_DESCUADRE_CAJA = 0.005;
inline const QString TIPO_ENTRADA = QStringLiteral("ENTRADA");
inline const QString TIPO_SALIDA = QStringLiteral("SALIDA");

// Whole pesos, halves up: the largest whole number not above monto + 0.5.
double redondear_moneda(double monto);

// ---- Cashier permissions ----
struct PermisosCajero {
    bool agregar_producto = false;
    bool editar_precios = false;
    bool eliminar_producto = false;
    bool ver_reportes = false;
    bool gestionar_promociones = true;
    bool eliminar_clientes = true;

    // By key; an unknown key reads no and is ignored when set.
    bool valor(const QString& clave) const;
    void fijar(const QString& clave, bool valor);
    bool operator==(const PermisosCajero&) const = default;
};

struct PermisoCajeroDef {
    const char* clave;
    bool por_omision;
    const char* etiqueta;
};
// The six permissions in their order, with defaults and labels.
extern const std::array<PermisoCajeroDef, 6> PERMISOS_CAJERO_DEFAULT;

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

    // Takes the write lock now unless a transaction is already open.
    void begin_immediate() { conn->begin_immediate(); }

    QString db_name;
    std::shared_ptr<Conexion> conn;

    // ---- Settings (database_config.cpp) ----
    QString get_config(const QString& clave, const QString& por_omision = QString());
    void set_config(const QString& clave, const QString& valor);
    PermisosCajero get_permisos_empleado(qint64 empleado_id);
    void set_permisos_empleado(qint64 empleado_id, const std::map<QString, bool>& permisos,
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

    // ---- Prices and promotions (database_precios.cpp) ----

    // ---- Sales and sale lookups (database_ventas.cpp) ----

    // ---- Special orders (database_pedidos.cpp) ----

    // ---- Employees and sign-in (database_empleados.cpp) ----

    // ---- Customers, suppliers, services (database_personas.cpp) ----

    // ---- Cash movements and shifts (database_caja.cpp) ----

    // ---- Stock movements and returns (database_inventario.cpp) ----

    // ---- Purchases and shopping lists (database_compras.cpp) ----

    // ---- Printers, terminal charges, invoices (database_registros.cpp) ----

    // ---- Reports (database_reportes.cpp) ----

    // ---- Maintenance (database_mantenimiento.cpp) ----

private:
    void _crear_tablas();
    void _migrar();
    // Inserts one audit row through `cur` without committing: it belongs to the caller's change.
    void _registrar_auditoria(Conexion& cur, const QString& empleado_usuario, const QString& accion,
                              const QString& entidad, std::optional<qint64> entidad_id, const QString& detalle);

    // ---- private helpers of the families (keep each family's own block) ----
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
