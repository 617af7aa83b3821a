#include "almacen/database.h"

#include "almacen/validacion.h"

#include <cmath>

namespace {
// "%" + text + "%": the user's "%" and "_" keep their pattern meaning, but only as values.
QString patron(const QString& texto) {
    return QLatin1Char('%') + validacion::texto_de_busqueda(texto) + QLatin1Char('%');
}

bool diez_digitos(const QString& telefono) {
    if (telefono.size() != 10) return false;
    for (QChar c : telefono)
        if (c < u'0' || c > u'9') return false;
    return true;
}

struct ClienteLimpio {
    QString nombre;
    QString telefono;
    QString numero_tarjeta;
};

ClienteLimpio revisar_cliente(const Database::DatosCliente& d) {
    ClienteLimpio c{d.nombre.trimmed(), d.telefono.trimmed(), d.numero_tarjeta.trimmed()};
    if (c.nombre.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del cliente es obligatorio."));
    if (!c.telefono.isEmpty() && !diez_digitos(c.telefono))
        throw ErrorValidacion(QStringLiteral("El teléfono debe tener exactamente 10 dígitos, o dejarse vacío."));
    if (d.tiene_tarjeta && c.numero_tarjeta.isEmpty())
        throw ErrorValidacion(QStringLiteral("Debes leer la tarjeta del cliente."));
    validacion::porcentaje(d.descuento, QStringLiteral("El porcentaje de descuento debe estar entre 0 y 100."));
    // A limit that is not a number would silently mean "no limit" to every comparison.
    validacion::dinero(d.limite_credito, QStringLiteral("el límite de crédito"), validacion::Minimo::cero,
                       {.no_numero = QStringLiteral("El límite de crédito no puede ser negativo."),
                        .bajo = QStringLiteral("El límite de crédito no puede ser negativo.")});
    return c;
}

QString revisar_nombre_proveedor(const QString& nombre) {
    const QString n = nombre.trimmed();
    if (n.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del proveedor es obligatorio."));
    return n;
}

QString revisar_servicio(const QString& nombre, std::optional<double> costo) {
    const QString n = nombre.trimmed();
    if (n.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del servicio es obligatorio."));
    validacion::dinero(costo, QStringLiteral("el costo del servicio"), validacion::Minimo::mayor_que_cero,
                       {.falta = QStringLiteral("El costo del servicio debe ser mayor a cero."),
                        .no_numero = QStringLiteral("El costo del servicio debe ser mayor a cero."),
                        .bajo = QStringLiteral("El costo del servicio debe ser mayor a cero.")});
    return n;
}

}  // namespace

// ---- Customers ----

std::vector<Cliente> Database::listar_clientes() {
    return conn->consultar(QStringLiteral("SELECT * FROM clientes WHERE activo = 1 ORDER BY nombre COLLATE NOCASE, id"));
}

std::vector<Cliente> Database::buscar_clientes(const QString& texto) {
    const QString p = patron(texto);
    return conn->consultar(QStringLiteral("SELECT * FROM clientes WHERE activo = 1 AND (nombre LIKE ? OR telefono "
                                          "LIKE ? OR correo LIKE ?) ORDER BY nombre COLLATE NOCASE, id"),
                           {p, p, p});
}

std::optional<Cliente> Database::obtener_cliente(qint64 cliente_id) {
    return conn->consultar_uno(QStringLiteral("SELECT * FROM clientes WHERE id = ?"), {cliente_id});
}

qint64 Database::agregar_cliente(const DatosCliente& d) {
    const ClienteLimpio c = revisar_cliente(d);
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, correo, direccion, descuento, activo, "
                                  "tiene_tarjeta, numero_tarjeta, es_ejemplo, rfc, uso_cfdi, regimen_fiscal, "
                                  "codigo_postal_fiscal, limite_credito) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {c.nombre, c.telefono, d.correo, d.direccion, d.descuento, d.tiene_tarjeta,
                    nulo_si_vacio(c.numero_tarjeta), d.es_ejemplo, nulo_si_vacio(d.rfc), nulo_si_vacio(d.uso_cfdi),
                    nulo_si_vacio(d.regimen_fiscal), nulo_si_vacio(d.codigo_postal_fiscal), d.limite_credito});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

void Database::editar_cliente(qint64 cliente_id, const DatosCliente& d) {
    const ClienteLimpio c = revisar_cliente(d);
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("UPDATE clientes SET nombre = ?, telefono = ?, correo = ?, direccion = ?, "
                                  "descuento = ?, tiene_tarjeta = ?, numero_tarjeta = ?, rfc = ?, uso_cfdi = ?, "
                                  "regimen_fiscal = ?, codigo_postal_fiscal = ?, limite_credito = ?, es_ejemplo = 0 "
                                  "WHERE id = ?"),
                   {c.nombre, c.telefono, d.correo, d.direccion, d.descuento, d.tiene_tarjeta,
                    nulo_si_vacio(c.numero_tarjeta), nulo_si_vacio(d.rfc), nulo_si_vacio(d.uso_cfdi),
                    nulo_si_vacio(d.regimen_fiscal), nulo_si_vacio(d.codigo_postal_fiscal), d.limite_credito, cliente_id});
    tx.confirmar();
}

void Database::eliminar_cliente(qint64 cliente_id, const QString& empleado_usuario) {
    Transaccion tx(*conn);
    const Valor nombre = conn->escalar(QStringLiteral("SELECT nombre FROM clientes WHERE id = ?"), {cliente_id});
    const QString quien = nombre.es_nulo() ? QStringLiteral("id %1").arg(cliente_id) : nombre.texto();
    conn->ejecutar(QStringLiteral("UPDATE clientes SET activo = 0 WHERE id = ?"), {cliente_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_CLIENTE"), QStringLiteral("cliente"),
                         cliente_id, QStringLiteral("Eliminó al cliente '%1'").arg(quien));
    tx.confirmar();
}

// ---- Suppliers ----

std::vector<Proveedor> Database::listar_proveedores() {
    return conn->consultar(
        QStringLiteral("SELECT * FROM proveedores WHERE activo = 1 ORDER BY nombre COLLATE NOCASE, id"));
}

std::vector<Proveedor> Database::buscar_proveedores(const QString& texto) {
    const QString p = patron(texto);
    return conn->consultar(QStringLiteral("SELECT * FROM proveedores WHERE activo = 1 AND (nombre LIKE ? OR contacto "
                                          "LIKE ? OR telefono LIKE ? OR correo LIKE ?) ORDER BY nombre COLLATE NOCASE, id"),
                           {p, p, p, p});
}

std::optional<Proveedor> Database::obtener_proveedor(qint64 proveedor_id) {
    return conn->consultar_uno(QStringLiteral("SELECT * FROM proveedores WHERE id = ?"), {proveedor_id});
}

qint64 Database::agregar_proveedor(const DatosProveedor& d) {
    const QString nombre = revisar_nombre_proveedor(d.nombre);
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO proveedores (nombre, contacto, telefono, correo, direccion, notas, "
                                  "activo, es_ejemplo) VALUES (?, ?, ?, ?, ?, ?, 1, ?)"),
                   {nombre, d.contacto, d.telefono, d.correo, d.direccion, d.notas, d.es_ejemplo});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

void Database::editar_proveedor(qint64 proveedor_id, const DatosProveedor& d) {
    const QString nombre = revisar_nombre_proveedor(d.nombre);
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("UPDATE proveedores SET nombre = ?, contacto = ?, telefono = ?, correo = ?, "
                                  "direccion = ?, notas = ?, es_ejemplo = 0 WHERE id = ?"),
                   {nombre, d.contacto, d.telefono, d.correo, d.direccion, d.notas, proveedor_id});
    tx.confirmar();
}

void Database::eliminar_proveedor(qint64 proveedor_id, const QString& empleado_usuario) {
    Transaccion tx(*conn);
    const Valor nombre = conn->escalar(QStringLiteral("SELECT nombre FROM proveedores WHERE id = ?"), {proveedor_id});
    const QString quien = nombre.es_nulo() ? QStringLiteral("id %1").arg(proveedor_id) : nombre.texto();
    conn->ejecutar(QStringLiteral("UPDATE proveedores SET activo = 0 WHERE id = ?"), {proveedor_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_PROVEEDOR"), QStringLiteral("proveedor"),
                         proveedor_id, QStringLiteral("Eliminó al proveedor '%1'").arg(quien));
    tx.confirmar();
}

Database::HistorialProveedor Database::historial_compras_proveedor(qint64 proveedor_id, int limite) {
    HistorialProveedor h;
    h.compras = conn->consultar(
        QStringLiteral("SELECT * FROM compras WHERE proveedor_id = ? ORDER BY fecha DESC, id DESC LIMIT ?"),
        {proveedor_id, limite});
    auto totales = conn->consultar_uno(
        QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(total), 0) AS t FROM compras WHERE proveedor_id = ?"),
        {proveedor_id});
    h.num_compras = totales->entero("n");
    h.total_comprado = totales->real("t");
    return h;
}

// ---- Services ----

std::vector<Servicio> Database::listar_servicios() {
    return conn->consultar(
        QStringLiteral("SELECT * FROM servicios WHERE activo = 1 ORDER BY nombre COLLATE NOCASE, id"));
}

std::vector<Servicio> Database::buscar_servicios(const QString& texto) {
    return conn->consultar(
        QStringLiteral("SELECT * FROM servicios WHERE activo = 1 AND nombre LIKE ? ORDER BY nombre COLLATE NOCASE, id"),
        {patron(texto)});
}

std::optional<Servicio> Database::obtener_servicio(qint64 servicio_id) {
    return conn->consultar_uno(QStringLiteral("SELECT * FROM servicios WHERE id = ?"), {servicio_id});
}

qint64 Database::agregar_servicio(const QString& nombre, std::optional<double> costo, bool es_ejemplo) {
    const QString n = revisar_servicio(nombre, costo);
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO servicios (nombre, costo, activo, es_ejemplo) VALUES (?, ?, 1, ?)"),
                   {n, *costo, es_ejemplo});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

void Database::editar_servicio(qint64 servicio_id, const QString& nombre, std::optional<double> costo) {
    const QString n = revisar_servicio(nombre, costo);
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("UPDATE servicios SET nombre = ?, costo = ?, es_ejemplo = 0 WHERE id = ?"),
                   {n, *costo, servicio_id});
    tx.confirmar();
}

void Database::eliminar_servicio(qint64 servicio_id) {
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("UPDATE servicios SET activo = 0 WHERE id = ?"), {servicio_id});
    tx.confirmar();
}
