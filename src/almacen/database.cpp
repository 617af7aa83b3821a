#include "almacen/database.h"

#include "base/reloj.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

double redondear_moneda(double monto) {
    // Amounts that add up to a half in pesos can come out of binary sums a hair below it
    // ($2,021.50 as 2021.4999999999998), which would round down: that hair is not money.
    // It is far below a thousandth of a cent, so every real amount rounds as it reads.
    const double pelo = 1e-12 * std::max(1.0, std::fabs(monto));
    return std::floor(monto + 0.5 + pelo);
}

namespace {

// The schema of the current version. Creation order matters only for readability; each
// statement runs only when its object is missing. A new table or index needs only its
// statement here; a change to an existing table needs a new numbered step (below).
const char* const TABLAS[] = {
    R"(CREATE TABLE IF NOT EXISTS productos (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        nombre TEXT NOT NULL,
        descripcion TEXT,
        categoria TEXT,
        tipo_producto TEXT,
        precio_costo REAL NOT NULL DEFAULT 0,
        precio_venta REAL NOT NULL DEFAULT 0,
        proveedor TEXT,
        proveedor_id INTEGER REFERENCES proveedores(id),
        activo INTEGER NOT NULL DEFAULT 1,
        es_ejemplo INTEGER NOT NULL DEFAULT 0,
        clave_prod_serv TEXT,
        clave_unidad TEXT))",
    R"(CREATE TABLE IF NOT EXISTS variantes (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        producto_id INTEGER NOT NULL REFERENCES productos(id),
        tamano TEXT,
        sabor TEXT,
        codigo TEXT UNIQUE,
        stock INTEGER NOT NULL DEFAULT 0,
        stock_minimo INTEGER NOT NULL DEFAULT 5,
        controla_stock INTEGER NOT NULL DEFAULT 1,
        alerta_stock INTEGER NOT NULL DEFAULT 1,
        precio_venta REAL,
        precio_costo REAL,
        activo INTEGER NOT NULL DEFAULT 1,
        es_ejemplo INTEGER NOT NULL DEFAULT 0))",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_variantes_producto_tamano_sabor ON variantes(producto_id, tamano, sabor)",
    "CREATE INDEX IF NOT EXISTS idx_variantes_producto_id ON variantes(producto_id)",
    R"(CREATE TABLE IF NOT EXISTS ventas (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fecha TEXT NOT NULL,
        total REAL NOT NULL,
        costo_total REAL NOT NULL,
        metodo_pago TEXT,
        cliente TEXT,
        cliente_id INTEGER REFERENCES clientes(id),
        recibido REAL,
        cambio REAL,
        descuento_porcentaje INTEGER NOT NULL DEFAULT 0,
        descuento_monto REAL NOT NULL DEFAULT 0,
        saldo_pendiente REAL NOT NULL DEFAULT 0,
        fecha_entrega TEXT,
        instrucciones TEXT,
        estado_pedido TEXT,
        empleado_usuario TEXT))",
    R"(CREATE TABLE IF NOT EXISTS abonos (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        venta_id INTEGER NOT NULL REFERENCES ventas(id),
        fecha TEXT NOT NULL,
        monto REAL NOT NULL,
        empleado_usuario TEXT))",
    "CREATE INDEX IF NOT EXISTS idx_abonos_venta_id ON abonos(venta_id)",
    R"(CREATE TABLE IF NOT EXISTS venta_detalle (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        venta_id INTEGER NOT NULL REFERENCES ventas(id),
        variante_id INTEGER REFERENCES variantes(id),
        nombre_producto TEXT NOT NULL,
        variante_desc TEXT,
        cantidad INTEGER NOT NULL,
        precio_unitario REAL NOT NULL,
        costo_unitario REAL NOT NULL,
        subtotal REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS cobros_terminal (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        venta_id INTEGER REFERENCES ventas(id),
        fecha TEXT NOT NULL,
        estado TEXT NOT NULL,
        proveedor TEXT NOT NULL,
        order_id TEXT,
        terminal_id TEXT,
        monto REAL NOT NULL,
        respuesta_raw TEXT,
        error TEXT,
        empleado_usuario TEXT))",
    "CREATE INDEX IF NOT EXISTS idx_cobros_terminal_venta_id ON cobros_terminal(venta_id)",
    R"(CREATE TABLE IF NOT EXISTS cfdis (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        venta_id INTEGER NOT NULL REFERENCES ventas(id),
        fecha TEXT NOT NULL,
        estado TEXT NOT NULL,
        uuid TEXT,
        serie TEXT,
        folio TEXT,
        receptor_rfc TEXT NOT NULL,
        receptor_nombre TEXT NOT NULL,
        total REAL NOT NULL,
        xml TEXT,
        pdf_base64 TEXT,
        error TEXT,
        empleado_usuario TEXT))",
    "CREATE INDEX IF NOT EXISTS idx_cfdis_venta_id ON cfdis(venta_id)",
    "CREATE TABLE IF NOT EXISTS config (clave TEXT PRIMARY KEY, valor TEXT)",
    R"(CREATE TABLE IF NOT EXISTS empleados (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        usuario TEXT UNIQUE NOT NULL,
        password_hash TEXT NOT NULL,
        nombre_completo TEXT NOT NULL,
        es_admin INTEGER NOT NULL DEFAULT 0,
        activo INTEGER NOT NULL DEFAULT 1,
        permisos_json TEXT))",
    R"(CREATE TABLE IF NOT EXISTS impresoras (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        alias TEXT NOT NULL,
        nombre_sistema TEXT NOT NULL,
        predeterminada INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS clientes (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        nombre TEXT NOT NULL,
        telefono TEXT NOT NULL,
        correo TEXT,
        direccion TEXT,
        descuento INTEGER NOT NULL DEFAULT 0,
        activo INTEGER NOT NULL DEFAULT 1,
        tiene_tarjeta INTEGER NOT NULL DEFAULT 0,
        numero_tarjeta TEXT,
        es_ejemplo INTEGER NOT NULL DEFAULT 0,
        rfc TEXT,
        uso_cfdi TEXT,
        regimen_fiscal TEXT,
        codigo_postal_fiscal TEXT,
        limite_credito REAL NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS proveedores (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        nombre TEXT NOT NULL,
        contacto TEXT,
        telefono TEXT,
        correo TEXT,
        direccion TEXT,
        notas TEXT,
        activo INTEGER NOT NULL DEFAULT 1,
        es_ejemplo INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS servicios (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        nombre TEXT NOT NULL,
        costo REAL NOT NULL,
        activo INTEGER NOT NULL DEFAULT 1,
        es_ejemplo INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS promociones (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        tipo TEXT NOT NULL,
        producto_id INTEGER REFERENCES productos(id),
        nombre_producto TEXT,
        porcentaje REAL,
        precio_especial REAL,
        dia_semana INTEGER,
        dias_semana TEXT,
        alcance TEXT NOT NULL DEFAULT 'TODOS',
        alcance_categoria TEXT,
        fecha_inicio TEXT,
        fecha_fin TEXT,
        activo INTEGER NOT NULL DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS movimientos_caja (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fecha TEXT NOT NULL,
        tipo TEXT NOT NULL,
        monto REAL NOT NULL,
        concepto TEXT,
        empleado_usuario TEXT))",
    R"(CREATE TABLE IF NOT EXISTS movimientos_inventario (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fecha TEXT NOT NULL,
        variante_id INTEGER NOT NULL REFERENCES variantes(id),
        nombre_producto TEXT NOT NULL,
        variante_desc TEXT,
        tipo TEXT NOT NULL,
        cantidad INTEGER NOT NULL,
        motivo TEXT,
        empleado_usuario TEXT))",
    R"(CREATE TABLE IF NOT EXISTS devoluciones (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        venta_id INTEGER NOT NULL REFERENCES ventas(id),
        fecha TEXT NOT NULL,
        motivo TEXT,
        monto_total REAL NOT NULL,
        empleado_usuario TEXT))",
    R"(CREATE TABLE IF NOT EXISTS devolucion_detalle (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        devolucion_id INTEGER NOT NULL REFERENCES devoluciones(id),
        variante_id INTEGER REFERENCES variantes(id),
        nombre_producto TEXT NOT NULL,
        variante_desc TEXT,
        cantidad INTEGER NOT NULL,
        precio_unitario REAL NOT NULL,
        subtotal REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS compras (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fecha TEXT NOT NULL,
        proveedor_id INTEGER NOT NULL REFERENCES proveedores(id),
        nombre_proveedor TEXT NOT NULL,
        total REAL NOT NULL,
        notas TEXT,
        empleado_usuario TEXT))",
    R"(CREATE TABLE IF NOT EXISTS compra_detalle (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        compra_id INTEGER NOT NULL REFERENCES compras(id),
        variante_id INTEGER REFERENCES variantes(id),
        nombre_producto TEXT NOT NULL,
        variante_desc TEXT,
        cantidad INTEGER NOT NULL,
        costo_unitario REAL NOT NULL,
        subtotal REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS listas_compra (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        nombre TEXT NOT NULL,
        fecha TEXT NOT NULL,
        proveedor_id INTEGER REFERENCES proveedores(id),
        nombre_proveedor TEXT,
        notas TEXT,
        comprada INTEGER NOT NULL DEFAULT 0,
        fecha_comprada TEXT,
        empleado_usuario TEXT))",
    R"(CREATE TABLE IF NOT EXISTS lista_compra_detalle (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        lista_id INTEGER NOT NULL REFERENCES listas_compra(id),
        variante_id INTEGER REFERENCES variantes(id),
        nombre_producto TEXT NOT NULL,
        variante_desc TEXT,
        cantidad INTEGER NOT NULL,
        costo_estimado REAL))",
    R"(CREATE TABLE IF NOT EXISTS turnos_caja (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        empleado_usuario TEXT NOT NULL,
        fecha_apertura TEXT NOT NULL,
        monto_apertura REAL NOT NULL,
        fecha_cierre TEXT,
        monto_esperado REAL,
        monto_contado REAL,
        diferencia REAL,
        notas_cierre TEXT))",
    R"(CREATE TABLE IF NOT EXISTS auditoria (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        fecha TEXT NOT NULL,
        empleado_usuario TEXT,
        accion TEXT NOT NULL,
        entidad TEXT,
        entidad_id INTEGER,
        detalle TEXT))",
    "CREATE INDEX IF NOT EXISTS idx_ventas_fecha ON ventas(fecha)",
    "CREATE INDEX IF NOT EXISTS idx_venta_detalle_venta_id ON venta_detalle(venta_id)",
    "CREATE INDEX IF NOT EXISTS idx_venta_detalle_variante_id ON venta_detalle(variante_id)",
    "CREATE INDEX IF NOT EXISTS idx_movimientos_caja_fecha ON movimientos_caja(fecha)",
    "CREATE INDEX IF NOT EXISTS idx_movimientos_inventario_fecha ON movimientos_inventario(fecha)",
    "CREATE INDEX IF NOT EXISTS idx_movimientos_inventario_variante_id ON movimientos_inventario(variante_id)",
    "CREATE INDEX IF NOT EXISTS idx_promociones_producto_id ON promociones(producto_id)",
    "CREATE INDEX IF NOT EXISTS idx_devoluciones_venta_id ON devoluciones(venta_id)",
    "CREATE INDEX IF NOT EXISTS idx_devolucion_detalle_variante_id ON devolucion_detalle(variante_id)",
    "CREATE INDEX IF NOT EXISTS idx_turnos_caja_fecha_apertura ON turnos_caja(fecha_apertura)",
    "CREATE INDEX IF NOT EXISTS idx_auditoria_fecha ON auditoria(fecha)",
    "CREATE INDEX IF NOT EXISTS idx_compras_fecha ON compras(fecha)",
    "CREATE INDEX IF NOT EXISTS idx_compras_proveedor_id ON compras(proveedor_id)",
    "CREATE INDEX IF NOT EXISTS idx_compra_detalle_compra_id ON compra_detalle(compra_id)",
    "CREATE INDEX IF NOT EXISTS idx_compra_detalle_variante_id ON compra_detalle(variante_id)",
    // The sale page's search walks products in name order and stops at its first rows;
    // the price of a line finds the scope promotions without reading every promotion.
    "CREATE INDEX IF NOT EXISTS idx_productos_nombre_nocase ON productos(nombre COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_promociones_tipo ON promociones(tipo)",
    R"(CREATE TABLE IF NOT EXISTS movil_operaciones (
        uuid TEXT PRIMARY KEY,
        tipo TEXT NOT NULL,
        resultado TEXT NOT NULL,
        entidad_id INTEGER,
        mensaje TEXT,
        telefono TEXT,
        procesada TEXT NOT NULL))",
    "CREATE INDEX IF NOT EXISTS idx_productos_proveedor_id ON productos(proveedor_id)",
    "CREATE INDEX IF NOT EXISTS idx_ventas_cliente_id ON ventas(cliente_id)",
    // Every active scope promotion with the columns a line's price reads, so that its
    // lookup never touches the table itself.
    "CREATE INDEX IF NOT EXISTS idx_promociones_de_alcance ON promociones(alcance, alcance_categoria, "
    "producto_id, tipo, porcentaje, precio_especial, dias_semana, fecha_inicio, fecha_fin, activo) "
    "WHERE activo = 1 AND NOT (tipo <> 'PORCENTAJE_DIA' AND producto_id IS NOT NULL)",
    // The top bar's counters: the few rows they count, on indexes of their own, instead of
    // every variant and every sale every half minute.
    "CREATE INDEX IF NOT EXISTS idx_variantes_stock_bajo ON variantes(producto_id) "
    "WHERE activo = 1 AND alerta_stock = 1 AND stock <= stock_minimo",
    "CREATE INDEX IF NOT EXISTS idx_productos_inactivos ON productos(id) WHERE activo IS NOT 1",
    "CREATE INDEX IF NOT EXISTS idx_ventas_pedidos_abiertos ON ventas(estado_pedido) "
    "WHERE metodo_pago = 'Apartado' AND estado_pedido IS NOT 'Entregado'",
    // The balance's special orders of a period: a few thousand rows instead of every sale.
    "CREATE INDEX IF NOT EXISTS idx_ventas_pedidos_fecha ON ventas(fecha) WHERE metodo_pago = 'Apartado'",
};

// The catalogue's change counter: one row whose number grows with every change, by any
// connection, to what the variant search reads (a searched text, an active mark, a
// supplier, the ids tying variants to products). The search keeps those texts in memory
// and brings them up to date only when the number has moved; a sale's stock update moves
// nothing. Each step of the number also notes the product it touched
// (`cambios_catalogo_productos`, the last 1,000 steps), so a copy a few steps behind reads
// again only those products; a step without its note (made by something that is not one
// of these triggers) leaves a gap, and a copy that finds a gap is read whole. Derived
// data, made on opening when missing.
const char* const TABLA_CAMBIOS = "cambios_catalogo";
const char* const CREAR_TABLA_CAMBIOS =
    "CREATE TABLE cambios_catalogo (id INTEGER PRIMARY KEY CHECK (id = 1), n INTEGER NOT NULL)";
const char* const TABLA_NOTAS = "cambios_catalogo_productos";
const char* const CREAR_TABLA_NOTAS =
    "CREATE TABLE IF NOT EXISTS cambios_catalogo_productos (n INTEGER PRIMARY KEY, producto_id INTEGER)";
#define ANOTAR(producto)                                                                                   \
    " UPDATE cambios_catalogo SET n = n + 1 WHERE id = 1;"                                                  \
    " INSERT OR REPLACE INTO cambios_catalogo_productos (n, producto_id) SELECT n, " producto               \
    " FROM cambios_catalogo WHERE id = 1;"                                                                 \
    " DELETE FROM cambios_catalogo_productos WHERE n <= (SELECT n FROM cambios_catalogo WHERE id = 1) - 1000;"

struct Disparador {
    const char* nombre;
    const char* sql;
};
const Disparador DISPARADORES_CAMBIOS[] = {
    {"cambios_nota_variante_nueva",
     "CREATE TRIGGER cambios_nota_variante_nueva AFTER INSERT ON variantes BEGIN" ANOTAR("NEW.producto_id") " END"},
    {"cambios_nota_variante_cambiada",
     "CREATE TRIGGER cambios_nota_variante_cambiada AFTER UPDATE OF id, producto_id, codigo, tamano, sabor, activo "
     "ON variantes WHEN OLD.id IS NOT NEW.id OR OLD.producto_id IS NOT NEW.producto_id OR OLD.codigo IS NOT "
     "NEW.codigo OR OLD.tamano IS NOT NEW.tamano OR OLD.sabor IS NOT NEW.sabor OR OLD.activo IS NOT NEW.activo "
     "BEGIN" ANOTAR("NEW.producto_id") " END"},
    {"cambios_nota_variante_movida",
     "CREATE TRIGGER cambios_nota_variante_movida AFTER UPDATE OF producto_id ON variantes "
     "WHEN OLD.producto_id IS NOT NEW.producto_id BEGIN" ANOTAR("OLD.producto_id") " END"},
    {"cambios_nota_variante_borrada",
     "CREATE TRIGGER cambios_nota_variante_borrada AFTER DELETE ON variantes BEGIN" ANOTAR("OLD.producto_id") " END"},
    {"cambios_nota_producto_nuevo",
     "CREATE TRIGGER cambios_nota_producto_nuevo AFTER INSERT ON productos BEGIN" ANOTAR("NEW.id") " END"},
    {"cambios_nota_producto_cambiado",
     "CREATE TRIGGER cambios_nota_producto_cambiado AFTER UPDATE OF id, nombre, categoria, activo, proveedor_id "
     "ON productos WHEN OLD.id IS NOT NEW.id OR OLD.nombre IS NOT NEW.nombre OR OLD.categoria IS NOT NEW.categoria "
     "OR OLD.activo IS NOT NEW.activo OR OLD.proveedor_id IS NOT NEW.proveedor_id BEGIN" ANOTAR("NEW.id") " END"},
    {"cambios_nota_producto_renumerado",
     "CREATE TRIGGER cambios_nota_producto_renumerado AFTER UPDATE OF id ON productos WHEN OLD.id IS NOT NEW.id "
     "BEGIN" ANOTAR("OLD.id") " END"},
    {"cambios_nota_producto_borrado",
     "CREATE TRIGGER cambios_nota_producto_borrado AFTER DELETE ON productos BEGIN" ANOTAR("OLD.id") " END"},
};
#undef ANOTAR
// The triggers of the previous version, which moved the number without noting the product.
const char* const DISPARADORES_ANTERIORES[] = {"cambios_variante_nueva",   "cambios_variante_cambiada",
                                               "cambios_variante_borrada", "cambios_producto_nuevo",
                                               "cambios_producto_cambiado", "cambios_producto_borrado"};

// The trigram index of earlier versions: the search no longer reads it.
bool hay_indice_antiguo(Conexion& c) {
    return c.escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type IN ('table', 'trigger') "
                                    "AND name LIKE 'busqueda\\_%' ESCAPE '\\')"))
        .booleano();
}

// What of the counter the file lacks: its table, its row or a trigger.
QStringList partes_faltantes_cambios(Conexion& c) {
    QStringList existentes;
    for (const Fila& f : c.consultar(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger') "
                                                    "AND name LIKE 'cambios\\_%' ESCAPE '\\'")))
        existentes << f.texto("name");
    QStringList faltan;
    if (!existentes.contains(QLatin1String(TABLA_CAMBIOS))) {
        faltan << QString::fromLatin1(TABLA_CAMBIOS);
    } else if (!c.escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM cambios_catalogo WHERE id = 1)")).booleano()) {
        faltan << QStringLiteral("fila");
    }
    if (!existentes.contains(QLatin1String(TABLA_NOTAS))) faltan << QString::fromLatin1(TABLA_NOTAS);
    for (const Disparador& d : DISPARADORES_CAMBIOS)
        if (!existentes.contains(QLatin1String(d.nombre))) faltan << QString::fromLatin1(d.nombre);
    for (const char* anterior : DISPARADORES_ANTERIORES)
        if (existentes.contains(QLatin1String(anterior))) faltan << QString::fromLatin1(anterior);
    return faltan;
}

// Makes what the counter lacks and drops the old search index. A lost trigger may have let
// changes go unrecorded, which no copy in memory of this opening has seen: the counter
// only has to move on from here.
void preparar_cambios_catalogo(Conexion& c) {
    if (partes_faltantes_cambios(c).isEmpty() && !hay_indice_antiguo(c)) return;
    Transaccion tx(c, true);
    // Again under the lock: the other connection may have just made it.
    const QStringList faltan = partes_faltantes_cambios(c);
    if (faltan.contains(QLatin1String(TABLA_CAMBIOS))) c.ejecutar(QString::fromLatin1(CREAR_TABLA_CAMBIOS));
    c.ejecutar(QStringLiteral("INSERT OR IGNORE INTO cambios_catalogo (id, n) VALUES (1, 0)"));
    c.ejecutar(QString::fromLatin1(CREAR_TABLA_NOTAS));
    for (const char* anterior : DISPARADORES_ANTERIORES)
        c.ejecutar(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(anterior)));
    for (const Disparador& d : DISPARADORES_CAMBIOS)
        if (faltan.contains(QLatin1String(d.nombre))) c.ejecutar(QString::fromLatin1(d.sql));
    // A step without a note: every copy in memory is read whole.
    c.ejecutar(QStringLiteral("UPDATE cambios_catalogo SET n = n + 1 WHERE id = 1"));
    if (hay_indice_antiguo(c)) {
        for (const Fila& f : c.consultar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' "
                                                        "AND name LIKE 'busqueda\\_%' ESCAPE '\\'")))
            c.ejecutar(QStringLiteral("DROP TRIGGER \"%1\"").arg(f.texto("name")));
        try {
            c.ejecutar(QStringLiteral("DROP TABLE IF EXISTS busqueda_variantes"));
        } catch (const ErrorBaseDatos&) {
            // An engine without FTS5 cannot drop it; it is never read, so it may stay.
        }
    }
    tx.confirmar();
}

}  // namespace

Database::Database(const QString& ruta) : db_name(ruta) {
    auto real = std::make_shared<ConexionSqlite>(ruta);
    real->ejecutar_directo(QStringLiteral("PRAGMA foreign_keys = ON"));
    real->ejecutar_directo(QStringLiteral("PRAGMA busy_timeout = 5000"));
    // Rollback journal on purpose: the file may live on a shared folder (no WAL
    // there) and a committed sale must survive a power cut. The commit point is
    // the journal's unlink; FULL does not sync the folder after it, so after a
    // cut the journal can come back hot and roll a reported sale back. EXTRA does.
    real->ejecutar_directo(QStringLiteral("PRAGMA synchronous = EXTRA"));
    conn = real;
    _migrar();
    _crear_tablas();
    preparar_cambios_catalogo(*conn);
}

Database::~Database() { close(); }

bool Database::conexion_utilizable() noexcept {
    try {
        conn->escalar(QStringLiteral("SELECT 1"));
        return true;
    } catch (...) {
        return false;
    }
}

void Database::close() {
    if (auto real = std::dynamic_pointer_cast<ConexionSqlite>(conn)) real->cerrar();
}

namespace {

// Names of the tables and indexes the file already has.
QStringList objetos_existentes(Conexion& c) {
    QStringList n;
    for (const Fila& f : c.consultar(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')")))
        n << f.texto("name");
    return n;
}

// "CREATE ... IF NOT EXISTS <name> ..." -> <name>
QString nombre_del_objeto(const QString& sql) {
    static const QString marca = QStringLiteral("IF NOT EXISTS ");
    const int i = sql.indexOf(marca) + marca.size();
    int j = i;
    while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_'))) ++j;
    return sql.mid(i, j - i);
}

bool es_tabla(const QString& sql) { return sql.startsWith(QLatin1String("CREATE TABLE")); }

// Creates every table and index of TABLAS the file lacks, on the caller's transaction.
void crear_faltantes(Conexion& c) {
    const QStringList existentes = objetos_existentes(c);
    for (const char* sql : TABLAS) {
        const QString texto = QString::fromUtf8(sql);
        if (!existentes.contains(nombre_del_objeto(texto))) c.ejecutar_directo(texto);
    }
}

QStringList columnas_de(Conexion& c, const QString& tabla) {
    QStringList n;
    for (const Fila& f : c.consultar(QStringLiteral("PRAGMA table_info(\"%1\")").arg(tabla))) n << f.texto("name");
    return n;
}

// Table name -> its CREATE statement as the engine keeps it.
QHash<QString, QString> tablas_guardadas(Conexion& c) {
    QHash<QString, QString> t;
    for (const Fila& f : c.consultar(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'")))
        t.insert(f.texto("name"), f.texto("sql"));
    return t;
}

// What a new file holds, made once in memory: the statement the engine keeps for each
// table and its columns with the definition an added column would need.
struct TablaNueva {
    QString sql;
    QStringList columnas;
    QHash<QString, QString> definiciones;
};
const QHash<QString, TablaNueva>& esquema_nuevo() {
    static const QHash<QString, TablaNueva> esquema = [] {
        ConexionSqlite memoria(QStringLiteral(":memory:"));
        crear_faltantes(memoria);
        QHash<QString, TablaNueva> e;
        const QHash<QString, QString> guardadas = tablas_guardadas(memoria);
        for (auto it = guardadas.begin(); it != guardadas.end(); ++it) {
            TablaNueva t{it.value(), {}, {}};
            for (const Fila& f : memoria.consultar(QStringLiteral("PRAGMA table_info(\"%1\")").arg(it.key()))) {
                QString d = f.texto("type");
                if (f.booleano("notnull")) d += QStringLiteral(" NOT NULL");
                if (!f.es_nulo("dflt_value")) d += QStringLiteral(" DEFAULT ") + f.texto("dflt_value");
                t.columnas << f.texto("name");
                t.definiciones.insert(f.texto("name"), d);
            }
            e.insert(it.key(), t);
        }
        return e;
    }();
    return esquema;
}

// Rebuilds a table with its current statement the way the engine allows it: the old
// table is renamed aside (leaving other tables' references alone: legacy renames, with
// foreign keys off), the new one made under the real name, the rows copied column by
// column with their ids (every reference to them still holds; a column the old table
// lacked takes its default), the autoincrement counter carried over so no id is ever
// given twice, and the old table dropped with its indexes and triggers, which the
// opening makes again.
void reconstruir(Conexion& c, const QString& tabla, const TablaNueva& nueva) {
    const QString aparte = tabla + QStringLiteral("_anterior");
    const QStringList viejas = columnas_de(c, tabla);
    const bool hay_contadores =
        c.escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence')")).booleano();
    const Valor contador =
        hay_contadores ? c.escalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {tabla}) : Valor();
    c.ejecutar_directo(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(tabla, aparte));
    c.ejecutar_directo(nueva.sql);
    QStringList comunes;
    for (const QString& col : nueva.columnas)
        if (viejas.contains(col)) comunes << QStringLiteral("\"%1\"").arg(col);
    const QString lista = comunes.join(QStringLiteral(", "));
    c.ejecutar_directo(QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %2 FROM \"%3\"").arg(tabla, lista, aparte));
    c.ejecutar_directo(QStringLiteral("DROP TABLE \"%1\"").arg(aparte));
    if (!contador.es_nulo()) {
        c.ejecutar(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?1, 0 "
                                  "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?1)"),
                   {tabla});
        c.ejecutar(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?2) WHERE name = ?1"), {tabla, contador});
    }
}

// Step 1: a file of any version from before the schema was numbered ends exactly as a new
// one. Missing tables are made; a table whose statement differs from the current one
// (columns added later, foreign keys that an added column could not carry) is rebuilt.
// A table holding a column the current schema does not know is never rebuilt, so nothing
// is lost: it only gets the columns it lacks. References that the missing foreign keys
// let through (a sale's customer, a product's supplier that does not exist) are cleared,
// since they point nowhere; then the engine checks every rebuilt table's references.
void paso_esquema_numerado(Conexion& c) {
    const QHash<QString, TablaNueva>& nuevo = esquema_nuevo();
    const QHash<QString, QString> guardadas = tablas_guardadas(c);
    QStringList reconstruidas;
    for (const char* sql : TABLAS) {
        const QString texto = QString::fromUtf8(sql);
        if (!es_tabla(texto)) continue;
        const QString tabla = nombre_del_objeto(texto);
        const auto guardada = guardadas.constFind(tabla);
        if (guardada == guardadas.cend() || *guardada == nuevo[tabla].sql) continue;
        const QStringList viejas = columnas_de(c, tabla);
        bool solo_conocidas = true;
        for (const QString& col : viejas) solo_conocidas = solo_conocidas && nuevo[tabla].columnas.contains(col);
        if (solo_conocidas) {
            reconstruir(c, tabla, nuevo[tabla]);
            reconstruidas << tabla;
            continue;
        }
        for (const QString& col : nuevo[tabla].columnas)
            if (!viejas.contains(col))
                c.ejecutar_directo(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3")
                                       .arg(tabla, col, nuevo[tabla].definiciones.value(col)));
    }
    crear_faltantes(c);
    c.ejecutar_directo(QStringLiteral(
        "UPDATE ventas SET cliente_id = NULL WHERE cliente_id IS NOT NULL "
        "AND cliente_id NOT IN (SELECT id FROM clientes); "
        "UPDATE productos SET proveedor_id = NULL WHERE proveedor_id IS NOT NULL "
        "AND proveedor_id NOT IN (SELECT id FROM proveedores)"));
    for (const QString& tabla : std::as_const(reconstruidas)) {
        const Filas rotas = c.consultar(QStringLiteral("PRAGMA foreign_key_check(\"%1\")").arg(tabla));
        if (!rotas.empty())
            throw ErrorBaseDatos(QStringLiteral("La tabla %1 tiene %2 referencias a filas que no existen; la base de "
                                                "datos no se actualizó.")
                                     .arg(tabla)
                                     .arg(rotas.size()),
                                 SQLITE_CONSTRAINT_FOREIGNKEY);
    }
}

// The numbered migration steps, in order: step N takes a file from version N - 1 to N.
// A step that rebuilds tables runs with foreign keys off (the engine cannot switch them
// inside a transaction) and checks the references itself before its commit.
struct PasoMigracion {
    void (*aplicar)(Conexion&);
    bool reconstruye_tablas;
};
const PasoMigracion PASOS_MIGRACION[] = {
    {paso_esquema_numerado, true},
};
constexpr int VERSION_ESQUEMA = int(std::size(PASOS_MIGRACION));

int version_del_archivo(Conexion& c) { return int(c.escalar(QStringLiteral("PRAGMA user_version")).entero()); }

}  // namespace

// Each step runs under the write lock taken up front (the other connection may be in the
// middle of a sale, and a deferred transaction that had already read could not wait for it)
// and asks the file's version again under it: two programs opening one old file at once
// wait for each other, and the second finds the step done.
void Database::_migrar() {
    for (int paso = version_del_archivo(*conn) + 1; paso <= VERSION_ESQUEMA; ++paso) {
        const PasoMigracion& p = PASOS_MIGRACION[paso - 1];
        if (p.reconstruye_tablas)
            conn->ejecutar_directo(QStringLiteral("PRAGMA foreign_keys = OFF; PRAGMA legacy_alter_table = ON"));
        try {
            Transaccion tx(*conn, true);
            if (version_del_archivo(*conn) < paso) {
                p.aplicar(*conn);
                conn->ejecutar_directo(QStringLiteral("PRAGMA user_version = %1").arg(paso));
            }
            tx.confirmar();
        } catch (...) {
            if (p.reconstruye_tablas)
                conn->ejecutar_directo(QStringLiteral("PRAGMA legacy_alter_table = OFF; PRAGMA foreign_keys = ON"));
            throw;
        }
        if (p.reconstruye_tablas)
            conn->ejecutar_directo(QStringLiteral("PRAGMA legacy_alter_table = OFF; PRAGMA foreign_keys = ON"));
    }

    // Older files kept one weekday in dia_semana: copy it into dias_semana, on
    // every opening, writing only when some row still needs it.
    const bool faltan_dias = conn->escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM promociones "
                                                          "WHERE dia_semana IS NOT NULL AND dias_semana IS NULL)"))
                                 .booleano();
    if (!faltan_dias) return;
    Transaccion tx(*conn, true);
    conn->ejecutar(QStringLiteral("UPDATE promociones SET dias_semana = CAST(dia_semana AS TEXT) "
                                  "WHERE dia_semana IS NOT NULL AND dias_semana IS NULL"));
    tx.confirmar();
}

// A table or index added to TABLAS after a file reached its version is made here.
void Database::_crear_tablas() {
    const QStringList existentes = objetos_existentes(*conn);
    bool falta = false;
    for (const char* sql : TABLAS) falta = falta || !existentes.contains(nombre_del_objeto(QString::fromUtf8(sql)));
    if (!falta) return;
    Transaccion tx(*conn, true);
    crear_faltantes(*conn);  // reads again under the lock
    tx.confirmar();
}

UnidadAgrupada::UnidadAgrupada(Database& db)
    : db_(db), real_(db.conn), envoltura_(std::make_shared<ConexionAgrupada>(db.conn)) {
    db_.conn = envoltura_;
}

UnidadAgrupada::~UnidadAgrupada() {
    if (terminada_) return;
    restaurar();
    try {
        real_->rollback();
    } catch (...) {
    }
}

void UnidadAgrupada::restaurar() {
    db_.conn = real_;
    terminada_ = true;
}

bool UnidadAgrupada::confirmar() {
    restaurar();
    if (envoltura_->hubo_rollback()) {
        real_->rollback();
        return false;
    }
    real_->commit();
    return true;
}
