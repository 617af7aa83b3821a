#include "almacen/database.h"

#include "base/reloj.h"

#include <cmath>

double redondear_moneda(double monto) { return std::floor(monto + 0.5); }

namespace {

// Creation order matters only for readability; each statement runs only when its object is missing.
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
        estado_pedido TEXT))",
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
};

struct ColumnaNueva {
    const char* tabla;
    const char* columna;
    const char* definicion;
};

// Columns older files may lack, in the order they are added (an entry without
// a table is an index). Nothing is ever dropped, renamed or retyped.
const ColumnaNueva MIGRACION[] = {
    {"promociones", "precio_especial", "REAL"},
    {"ventas", "empleado_usuario", "TEXT"},
    {"variantes", "controla_stock", "INTEGER NOT NULL DEFAULT 1"},
    {"variantes", "alerta_stock", "INTEGER NOT NULL DEFAULT 1"},
    {"productos", "tipo_producto", "TEXT"},
    {"productos", "proveedor_id", "INTEGER"},
    {"productos", "es_ejemplo", "INTEGER NOT NULL DEFAULT 0"},
    {"productos", "clave_prod_serv", "TEXT"},
    {"productos", "clave_unidad", "TEXT"},
    {nullptr, "CREATE INDEX IF NOT EXISTS idx_productos_proveedor_id ON productos(proveedor_id)", nullptr},
    {"proveedores", "es_ejemplo", "INTEGER NOT NULL DEFAULT 0"},
    {"servicios", "es_ejemplo", "INTEGER NOT NULL DEFAULT 0"},
    {"empleados", "permisos_json", "TEXT"},
    {"clientes", "descuento", "INTEGER NOT NULL DEFAULT 0"},
    {"clientes", "tiene_tarjeta", "INTEGER NOT NULL DEFAULT 0"},
    {"clientes", "numero_tarjeta", "TEXT"},
    {"clientes", "es_ejemplo", "INTEGER NOT NULL DEFAULT 0"},
    {"clientes", "rfc", "TEXT"},
    {"clientes", "uso_cfdi", "TEXT"},
    {"clientes", "regimen_fiscal", "TEXT"},
    {"clientes", "codigo_postal_fiscal", "TEXT"},
    {"clientes", "limite_credito", "REAL NOT NULL DEFAULT 0"},
    {"promociones", "alcance", "TEXT NOT NULL DEFAULT 'TODOS'"},
    {"promociones", "alcance_categoria", "TEXT"},
    {"promociones", "fecha_fin", "TEXT"},
    {"promociones", "fecha_inicio", "TEXT"},
    {"promociones", "dias_semana", "TEXT"},
    {"ventas", "descuento_porcentaje", "INTEGER NOT NULL DEFAULT 0"},
    {"ventas", "descuento_monto", "REAL NOT NULL DEFAULT 0"},
    {"ventas", "cliente_id", "INTEGER"},
    {"ventas", "saldo_pendiente", "REAL NOT NULL DEFAULT 0"},
    {nullptr, "CREATE INDEX IF NOT EXISTS idx_ventas_cliente_id ON ventas(cliente_id)", nullptr},
    // Every active scope promotion with the columns a line's price reads, so that its
    // lookup never touches the table itself.
    {nullptr,
     "CREATE INDEX IF NOT EXISTS idx_promociones_de_alcance ON promociones(alcance, alcance_categoria, "
     "producto_id, tipo, porcentaje, precio_especial, dias_semana, fecha_inicio, fecha_fin, activo) "
     "WHERE activo = 1 AND NOT (tipo <> 'PORCENTAJE_DIA' AND producto_id IS NOT NULL)",
     nullptr},
};

// The sale page's substring search: a trigram index over the texts each variant is
// found by (its product's name and category, its barcode, size and flavour), one row
// per variant under the variant's id. It is derived data: the search still applies
// its own LIKE condition, so the index only has to hold at least the true matches.
const char* const INDICE_BUSQUEDA = "busqueda_variantes";
const char* const CREAR_INDICE_BUSQUEDA =
    "CREATE VIRTUAL TABLE busqueda_variantes USING fts5(nombre, codigo, categoria, tamano, sabor, "
    "tokenize = 'trigram')";
const char* const LLENAR_INDICE_BUSQUEDA =
    "INSERT INTO busqueda_variantes (rowid, nombre, codigo, categoria, tamano, sabor) "
    "SELECT v.id, p.nombre, v.codigo, p.categoria, v.tamano, v.sabor "
    "FROM variantes v LEFT JOIN productos p ON p.id = v.producto_id";

// What keeps the index in step, whoever writes: only changes of the searched texts (or of
// the ids tying them together) fire them, so a sale's stock update costs nothing here.
struct Disparador {
    const char* nombre;
    const char* sql;
};
const Disparador DISPARADORES_BUSQUEDA[] = {
    {"busqueda_variante_nueva",
     "CREATE TRIGGER busqueda_variante_nueva AFTER INSERT ON variantes BEGIN "
     "INSERT OR REPLACE INTO busqueda_variantes (rowid, nombre, codigo, categoria, tamano, sabor) VALUES (NEW.id, "
     "(SELECT nombre FROM productos WHERE id = NEW.producto_id), NEW.codigo, "
     "(SELECT categoria FROM productos WHERE id = NEW.producto_id), NEW.tamano, NEW.sabor); END"},
    {"busqueda_variante_cambiada",
     "CREATE TRIGGER busqueda_variante_cambiada AFTER UPDATE OF id, producto_id, codigo, tamano, sabor "
     "ON variantes BEGIN "
     "DELETE FROM busqueda_variantes WHERE rowid = OLD.id; "
     "INSERT OR REPLACE INTO busqueda_variantes (rowid, nombre, codigo, categoria, tamano, sabor) VALUES (NEW.id, "
     "(SELECT nombre FROM productos WHERE id = NEW.producto_id), NEW.codigo, "
     "(SELECT categoria FROM productos WHERE id = NEW.producto_id), NEW.tamano, NEW.sabor); END"},
    {"busqueda_variante_borrada",
     "CREATE TRIGGER busqueda_variante_borrada AFTER DELETE ON variantes BEGIN "
     "DELETE FROM busqueda_variantes WHERE rowid = OLD.id; END"},
    // A product written after its variants (an import, a restored row) gives them its texts.
    {"busqueda_producto_nuevo",
     "CREATE TRIGGER busqueda_producto_nuevo AFTER INSERT ON productos BEGIN "
     "UPDATE busqueda_variantes SET nombre = NEW.nombre, categoria = NEW.categoria "
     "WHERE rowid IN (SELECT id FROM variantes WHERE producto_id = NEW.id); END"},
    {"busqueda_producto_cambiado",
     "CREATE TRIGGER busqueda_producto_cambiado AFTER UPDATE OF id, nombre, categoria ON productos "
     "WHEN OLD.id <> NEW.id OR OLD.nombre IS NOT NEW.nombre OR OLD.categoria IS NOT NEW.categoria BEGIN "
     "UPDATE busqueda_variantes SET nombre = NULL, categoria = NULL "
     "WHERE OLD.id <> NEW.id AND rowid IN (SELECT id FROM variantes WHERE producto_id = OLD.id); "
     "UPDATE busqueda_variantes SET nombre = NEW.nombre, categoria = NEW.categoria "
     "WHERE rowid IN (SELECT id FROM variantes WHERE producto_id = NEW.id); END"},
    {"busqueda_producto_borrado",
     "CREATE TRIGGER busqueda_producto_borrado AFTER DELETE ON productos BEGIN "
     "UPDATE busqueda_variantes SET nombre = NULL, categoria = NULL "
     "WHERE rowid IN (SELECT id FROM variantes WHERE producto_id = OLD.id); END"},
};

// Tables and triggers of the search index the file lacks.
QStringList partes_faltantes_busqueda(Conexion& c) {
    QStringList existentes;
    for (const Fila& f : c.consultar(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger') "
                                                    "AND name LIKE 'busqueda%'")))
        existentes << f.texto("name");
    QStringList faltan;
    if (!existentes.contains(QLatin1String(INDICE_BUSQUEDA))) faltan << QString::fromLatin1(INDICE_BUSQUEDA);
    for (const Disparador& d : DISPARADORES_BUSQUEDA)
        if (!existentes.contains(QLatin1String(d.nombre))) faltan << QString::fromLatin1(d.nombre);
    return faltan;
}

// Makes the search index when the file lacks it (a file of an earlier version) and fills it
// from the catalogue; a file that lost a trigger is refilled, since changes may have gone
// unrecorded. Without FTS5 in the engine nothing is made and the search reads the tables.
void crear_indice_busqueda(Conexion& c) {
    if (!c.escalar(QStringLiteral("SELECT sqlite_compileoption_used('ENABLE_FTS5')")).booleano()) return;
    if (partes_faltantes_busqueda(c).isEmpty()) return;
    Transaccion tx(c, true);
    // Again under the lock: the other connection may have just made it.
    const QStringList faltan = partes_faltantes_busqueda(c);
    if (faltan.isEmpty()) return;
    if (faltan.contains(QLatin1String(INDICE_BUSQUEDA))) c.ejecutar(QString::fromLatin1(CREAR_INDICE_BUSQUEDA));
    else c.ejecutar(QStringLiteral("DELETE FROM busqueda_variantes"));
    for (const Disparador& d : DISPARADORES_BUSQUEDA)
        if (faltan.contains(QLatin1String(d.nombre))) c.ejecutar(QString::fromLatin1(d.sql));
    c.ejecutar(QString::fromLatin1(LLENAR_INDICE_BUSQUEDA));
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
    _crear_tablas();
    _migrar();
    crear_indice_busqueda(*conn);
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

}  // namespace

// Opening reads first and writes only what is missing, under the write lock
// taken up front: the other connection may be in the middle of a sale, and a
// deferred transaction that had already read could not wait for it.
void Database::_crear_tablas() {
    const QStringList existentes = objetos_existentes(*conn);
    QStringList faltan;
    for (const char* sql : TABLAS) {
        const QString texto = QString::fromUtf8(sql);
        if (!existentes.contains(nombre_del_objeto(texto))) faltan << texto;
    }
    if (faltan.isEmpty()) return;
    Transaccion tx(*conn, true);
    for (const QString& sql : faltan) conn->ejecutar(sql);
    tx.confirmar();
}

void Database::_migrar() {
    QHash<QString, QStringList> columnas;
    auto columnas_de = [&](const QString& tabla) -> QStringList& {
        auto it = columnas.find(tabla);
        if (it == columnas.end()) {
            QStringList nombres;
            for (const Fila& f : conn->consultar(QStringLiteral("PRAGMA table_info(%1)").arg(tabla)))
                nombres << f.texto("name");
            it = columnas.insert(tabla, nombres);
        }
        return *it;
    };
    const QStringList existentes = objetos_existentes(*conn);
    QStringList pasos;
    for (const ColumnaNueva& paso : MIGRACION) {
        if (!paso.tabla) {
            const QString indice = QString::fromUtf8(paso.columna);
            if (!existentes.contains(nombre_del_objeto(indice))) pasos << indice;
            continue;
        }
        const QString tabla = QString::fromUtf8(paso.tabla);
        const QString columna = QString::fromUtf8(paso.columna);
        QStringList& actuales = columnas_de(tabla);
        if (actuales.contains(columna)) continue;
        pasos << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(tabla, columna, QString::fromUtf8(paso.definicion));
        actuales << columna;
    }
    // Older files kept one weekday in dia_semana: copy it into dias_semana, on
    // every opening, writing only when some row still needs it.
    const QString copiar_dias = QStringLiteral(
        "UPDATE promociones SET dias_semana = CAST(dia_semana AS TEXT) "
        "WHERE dia_semana IS NOT NULL AND dias_semana IS NULL");
    const bool faltan_dias =
        !pasos.isEmpty() ||
        conn->escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM promociones "
                                     "WHERE dia_semana IS NOT NULL AND dias_semana IS NULL)"))
            .booleano();
    if (!faltan_dias) return;
    Transaccion tx(*conn, true);
    for (const QString& sql : pasos) conn->ejecutar(sql);
    conn->ejecutar(copiar_dias);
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
