/*
 * Runs the upkeep that concerns the shop's database as a whole: backup copies, loading and
 * removing sample data, compacting the file and wiping the operations history. A backup goes
 * through SQLite's native handle into a working file that is renamed only once complete; the rest
 * runs as SQL on the shared `conn`. The sample-data code hangs on two columns: rows are inserted
 * with `es_ejemplo = 1` and `activo = 1`, and removal and counting later find them by that pair.
 * The history wipe counts rows and computes the stock to give back before it deletes anything,
 * since both figures come from the rows about to go.
 */
#include "almacen/database.h"

#include "almacen/datos_ejemplo.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace {

// A missing text and an empty one both become the empty Valor, so a variant without size or
// flavour is stored in a single way.
Valor texto_o_nulo(const std::optional<QString>& t) {
    return t && !t->isEmpty() ? Valor(*t) : Valor();
}

// Pages copied per step: the other connection's writes get in between steps (a 4 MB step
// takes milliseconds), and a shop's file is done in a few steps.
constexpr int PAGINAS_POR_PASO = 1024;
// Between two tries while the other connection holds the file.
constexpr int PAUSA_ENTRE_INTENTOS_MS = 20;
// A working file this old belongs to a copy that was interrupted (the time-out is 30 s).
constexpr qint64 ANTIGUEDAD_DE_UN_TRABAJO_ABANDONADO_S = 10 * 60;
const QString PREFIJO_TRABAJO = QStringLiteral("copia_en_curso_");

// While alive, the source's own busy wait is short: the copy's loop does the waiting, with
// its own time-out (the engine's handler is not rearmed between backup steps, so after its
// first wait every later step would fail at once). The setting is restored afterwards.
class EsperaCorta {
public:
    explicit EsperaCorta(sqlite3* db) : db_(db) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA busy_timeout", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            anterior_ = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_busy_timeout(db_, PAUSA_ENTRE_INTENTOS_MS);
    }
    ~EsperaCorta() { sqlite3_busy_timeout(db_, anterior_); }
    // Not copyable: a second object would read the short wait as the previous value, or restore
    // the setting while the copy loop still needs it.
    EsperaCorta(const EsperaCorta&) = delete;
    EsperaCorta& operator=(const EsperaCorta&) = delete;

private:
    sqlite3* db_;
    int anterior_ = 5000;
};

// Copies the whole main database of `fuente` into a new file at `ruta`; the
// destination is closed whether the copy worked or not.
void copiar_con_backup(sqlite3* fuente, const QString& ruta, int espera_maxima_ms) {
    // Checked before the destination is opened, so a closed connection leaves no empty file
    // behind.
    if (!fuente) throw ErrorBaseDatos(QStringLiteral("La conexión a la base de datos está cerrada."), SQLITE_MISUSE);
    sqlite3* destino = nullptr;
    // SQLite normally hands back a handle even when opening fails, which is why the failure path
    // closes `destino` as well.
    int rc = sqlite3_open_v2(ruta.toUtf8().constData(), &destino, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Always throws, so the code after a call to it runs only on success. The text is taken before
    // closing because the message belongs to the connection; when the destination holds no error
    // of its own, the generic text for the code is used.
    auto fallar = [&](int codigo) {
        const QString texto = destino && sqlite3_errcode(destino) != SQLITE_OK
                                  ? QString::fromUtf8(sqlite3_errmsg(destino))
                                  : QString::fromUtf8(sqlite3_errstr(codigo));
        sqlite3_close_v2(destino);
        throw ErrorBaseDatos(texto, codigo);
    };
    if (rc != SQLITE_OK) fallar(rc);
    // The copy is a database of the shop too: it gets the same durable commit.
    rc = sqlite3_exec(destino, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fallar(rc);
    sqlite3_backup* copia = sqlite3_backup_init(destino, "main", fuente, "main");
    // A failed init leaves its error on the destination connection, not on the source, so the code
    // is read from there.
    if (!copia) fallar(sqlite3_errcode(destino));
    {
        // The inner block ends this object's life as soon as the loop stops, so the source has its
        // own timeout back before any result is examined or thrown.
        const EsperaCorta espera(fuente);
        QElapsedTimer transcurrido;
        transcurrido.start();
        do {
            // SQLITE_OK means pages remain, SQLITE_DONE that the last one was copied. Anything
            // except OK, BUSY or LOCKED ends the loop.
            rc = sqlite3_backup_step(copia, PAGINAS_POR_PASO);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                // The clock starts once, before the first step, and is looked at only when a step
                // finds a file held. A copy that keeps advancing is therefore not cut off, however
                // long it takes.
                if (transcurrido.elapsed() >= espera_maxima_ms) break;
                sqlite3_sleep(PAUSA_ENTRE_INTENTOS_MS);
            }
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    }
    // Needed after a failed or abandoned copy too: it releases the backup object, which must go
    // before the destination is closed. Its result does not report BUSY or LOCKED from a step, so
    // `rc` has to be tested separately below.
    const int fin = sqlite3_backup_finish(copia);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        sqlite3_close_v2(destino);
        // Milliseconds are rounded up to whole seconds with a minimum of one: 1500 gives 2499 /
        // 1000 = 2, and 0 gives 0, raised to 1.
        const int segundos = std::max(1, (espera_maxima_ms + 999) / 1000);
        throw ErrorBaseDatos(QStringLiteral("La copia de la base de datos no terminó: otra conexión la estuvo usando "
                                            "durante más de %1. Vuelve a intentarlo en un momento.")
                                 .arg(segundos == 1 ? QStringLiteral("1 segundo")
                                                    : QStringLiteral("%1 segundos").arg(segundos)),
                             rc);
    }
    if (rc != SQLITE_DONE) {
        sqlite3_close_v2(destino);
        throw ErrorBaseDatos(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    }
    if (fin != SQLITE_OK) fallar(fin);
    // Plain `sqlite3_close` is used here because it reports a connection that cannot be closed yet
    // and leaves it open; `sqlite3_close_v2` then disposes of it on the error path.
    rc = sqlite3_close(destino);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(destino);
        throw ErrorBaseDatos(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    }
}

// Working files of copies interrupted long ago (a closed program, a power cut) would stay
// forever: they are removed when the next copy into that folder runs. Recent ones may
// belong to a copy still running from another program that shares the folder.
void barrer_trabajos_abandonados(const QDir& carpeta) {
    // With the ten-minute limit, a working file last modified 12 minutes ago is removed and one
    // modified 3 minutes ago stays.
    const QDateTime limite = QDateTime::currentDateTime().addSecs(-ANTIGUEDAD_DE_UN_TRABAJO_ABANDONADO_S);
    const QFileInfoList viejos =
        carpeta.entryInfoList({PREFIJO_TRABAJO + QStringLiteral("*.tmp"), PREFIJO_TRABAJO + QStringLiteral("*.tmp-journal")},
                              QDir::Files);
    // Qt's name filters ignore case by default, so the exact prefix is tested again before
    // deleting. A file that cannot be removed is left for a later sweep.
    for (const QFileInfo& f : viejos)
        if (f.fileName().startsWith(PREFIJO_TRABAJO) && f.lastModified() < limite) QFile::remove(f.filePath());
}

// Built from UTF-16 so that accents and other non-ASCII characters in the path do not depend on
// the system's local encoding.
std::filesystem::path ruta_fs(const QString& ruta) { return std::filesystem::path(ruta.toStdU16String()); }

// Removes the working file and the rollback journal SQLite keeps beside it. Either may be absent:
// the result of `remove` is ignored, so this can be called before the copy as well as after a
// failure.
void quitar_temporal(const QString& temporal) {
    QFile::remove(temporal);
    QFile::remove(temporal + QStringLiteral("-journal"));
}

}  // namespace

// Leaves a complete copy at `ruta` or throws. Copy failures keep their own exception, while a
// failed rename comes out as a plain `std::runtime_error`; in both cases the working file is
// removed first.
void Database::respaldar_a(const QString& ruta, int espera_maxima_ms) {
    // Copied under a working name and renamed when complete: a half-made copy
    // never sits under a name that promises a good one.
    const QFileInfo destino(ruta);
    // The working file sits in the destination folder, so the final rename does not have to cross
    // file systems. For `tienda.db` it is `copia_en_curso_tienda.db.tmp`, a name the sweep's
    // patterns match.
    const QString temporal = destino.dir().filePath(PREFIJO_TRABAJO + destino.fileName() + QStringLiteral(".tmp"));
    barrer_trabajos_abandonados(destino.dir());
    quitar_temporal(temporal);
    try {
        copiar_con_backup(conn->nativa(), temporal, espera_maxima_ms);
    } catch (...) {
        quitar_temporal(temporal);
        throw;
    }
    std::error_code ec;
    // Replaces an existing file at `ruta`, which stays untouched until the new copy is complete.
    // With the `error_code` overload a failure lands in `ec` instead of throwing, leaving room to
    // clean up.
    std::filesystem::rename(ruta_fs(temporal), ruta_fs(ruta), ec);
    if (ec) {
        quitar_temporal(temporal);
        throw std::runtime_error(QStringLiteral("No se pudo guardar la copia en %1: %2")
                                     .arg(ruta, QString::fromLocal8Bit(ec.message().c_str()))
                                     .toStdString());
    }
}

// Suppliers go in first because products need their ids, and each product before its variants for
// the same reason. One transaction covers the whole set, confirmed only after the last insert.
void Database::cargar_bd_ejemplo() {
    Transaccion tx(*conn);
    QHash<QString, qint64> proveedores;
    for (const ProveedorEjemplo& p : PROVEEDORES_EJEMPLO) {
        conn->ejecutar(QStringLiteral("INSERT INTO proveedores (nombre, contacto, telefono, correo, direccion, notas, "
                                      "activo, es_ejemplo) VALUES (?, ?, ?, ?, ?, ?, 1, 1)"),
                       {p.nombre, p.contacto, p.telefono, p.correo, p.direccion, p.notas});
        // Sample products name their supplier by text, so this map turns the name into the id just
        // generated. If two suppliers shared a name, the later one would win.
        proveedores.insert(p.nombre, conn->ultimo_id());
    }
    for (const ProductoEjemplo& p : PRODUCTOS_EJEMPLO) {
        auto it = proveedores.constFind(p.proveedor_nombre);
        // A supplier name not found in the map gives an empty `proveedor_id` instead of stopping
        // the load.
        const Valor proveedor_id = it == proveedores.cend() ? Valor() : Valor(*it);
        conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, descripcion, categoria, tipo_producto, "
                                      "precio_costo, precio_venta, proveedor, proveedor_id, activo, es_ejemplo) "
                                      "VALUES (?, ?, ?, ?, ?, ?, '', ?, 1, 1)"),
                       {p.nombre, p.descripcion, p.categoria, p.tipo_producto, p.precio_costo, p.precio_venta,
                        proveedor_id});
        // Read before any variant is inserted, because each insert changes the last id.
        const qint64 producto_id = conn->ultimo_id();
        for (const VarianteEjemplo& v : p.variantes) {
            conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, codigo, stock, "
                                          "stock_minimo, activo, es_ejemplo) VALUES (?, ?, ?, ?, ?, ?, 1, 1)"),
                           {producto_id, texto_o_nulo(v.tamano), texto_o_nulo(v.sabor), v.codigo, v.stock,
                            v.stock_minimo});
        }
    }
    for (const ClienteEjemplo& c : CLIENTES_EJEMPLO) {
        conn->ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, correo, direccion, descuento, activo, "
                                      "tiene_tarjeta, numero_tarjeta, es_ejemplo) VALUES (?, ?, ?, ?, ?, 1, 0, NULL, 1)"),
                       {c.nombre, c.telefono, c.correo, c.direccion, c.descuento});
    }
    for (const ServicioEjemplo& s : SERVICIOS_EJEMPLO) {
        conn->ejecutar(
            QStringLiteral("INSERT INTO servicios (nombre, costo, activo, es_ejemplo) VALUES (?, ?, 1, 1)"),
            {s.nombre, s.costo});
    }
    tx.confirmar();
}

// Removes the sample rows still active and returns how many of each kind went. Each product has
// its own transaction, so those already confirmed stay removed if a later one throws.
Database::EjemploEliminado Database::eliminar_bd_ejemplo(const QString& empleado_usuario) {
    EjemploEliminado r;

    // A sample product with any size/flavour the shop added or edited is the shop's own now.
    const Filas productos = conn->consultar(QStringLiteral(
        "SELECT id, nombre FROM productos p WHERE activo = 1 AND es_ejemplo = 1 AND NOT EXISTS "
        "(SELECT 1 FROM variantes v WHERE v.producto_id = p.id AND v.es_ejemplo = 0) ORDER BY id"));
    for (const Fila& p : productos) {
        const qint64 id = p.entero("id");
        // The ordinary product removal: logical when anything refers to it, physical otherwise.
        Transaccion tx(*conn, true);
        // True when a variant appears in sales, stock movements, returns or purchases, or when a
        // promotion names the product. `?1` is used twice, so a single bound id serves both parts.
        const bool con_historial =
            conn->escalar(QStringLiteral(
                              "SELECT EXISTS (SELECT 1 FROM variantes v WHERE v.producto_id = ?1 AND ("
                              "EXISTS (SELECT 1 FROM venta_detalle WHERE variante_id = v.id) OR "
                              "EXISTS (SELECT 1 FROM movimientos_inventario WHERE variante_id = v.id) OR "
                              "EXISTS (SELECT 1 FROM devolucion_detalle WHERE variante_id = v.id) OR "
                              "EXISTS (SELECT 1 FROM compra_detalle WHERE variante_id = v.id))) "
                              "OR EXISTS (SELECT 1 FROM promociones WHERE producto_id = ?1)"),
                          {id})
                .booleano();
        if (con_historial) {
            // Product and variants are switched off together, keeping the rows that history or a
            // promotion still points to.
            conn->ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {id});
            conn->ejecutar(QStringLiteral("UPDATE variantes SET activo = 0 WHERE producto_id = ?"), {id});
        } else {
            // Shopping lists do not count as history: their lines stay but let go of the variant,
            // so it can be deleted. The order is references, then variants, then the product they
            // belong to.
            conn->ejecutar(QStringLiteral("UPDATE lista_compra_detalle SET variante_id = NULL WHERE variante_id IN "
                                          "(SELECT id FROM variantes WHERE producto_id = ?)"),
                           {id});
            conn->ejecutar(QStringLiteral("DELETE FROM variantes WHERE producto_id = ?"), {id});
            conn->ejecutar(QStringLiteral("DELETE FROM productos WHERE id = ?"), {id});
        }
        // Written on the same connection before the confirmation, so the removal and its audit
        // entry are saved together.
        _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_PRODUCTO"), QStringLiteral("producto"),
                             id, QStringLiteral("Eliminó '%1'").arg(p.texto("nombre")));
        tx.confirmar();
        ++r.productos;
    }

    // Collects the ids in full before any removal starts, so no row is deleted while the query is
    // being read. The table name is pasted into the SQL because a name cannot be bound; pass only
    // fixed names, as the calls below do.
    auto ids = [this](const char* tabla) {
        std::vector<qint64> v;
        for (const Fila& f : conn->consultar(
                 QStringLiteral("SELECT id FROM %1 WHERE activo = 1 AND es_ejemplo = 1 ORDER BY id").arg(QLatin1String(tabla))))
            v.push_back(f.entero("id"));
        return v;
    };
    for (qint64 id : ids("clientes")) {
        eliminar_cliente(id, empleado_usuario);
        ++r.clientes;
    }
    for (qint64 id : ids("servicios")) {
        eliminar_servicio(id);
        ++r.servicios;
    }
    for (qint64 id : ids("proveedores")) {
        eliminar_proveedor(id, empleado_usuario);
        ++r.proveedores;
    }
    return r;
}

void Database::optimizar_bd(const QString& empleado_usuario) {
    // VACUUM cannot run inside a transaction: the audit row is committed first.
    registrar_auditoria(empleado_usuario, QStringLiteral("OPTIMIZAR_BD"), QStringLiteral("sistema"), std::nullopt,
                        QStringLiteral("Se optimizó (VACUUM) la base de datos."));
    conn->ejecutar_directo(QStringLiteral("VACUUM"));
}

// Results follow the order of TABLAS_HISTORIAL, and a table with no rows still appears, with 0.
Database::ConteoHistorial Database::contar_historial() {
    ConteoHistorial conteo;
    for (const QString& tabla : TABLAS_HISTORIAL)
        conteo.emplace_back(tabla, conn->escalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).entero());
    return conteo;
}

// `ajuste` is units sold minus units returned, per variant. Each COALESCE matters: SUM over no
// rows is NULL, and without it a variant with sales but no returns would get a NULL adjustment.
// Every variant with a product is listed, even with `ajuste` 0; the caller does the filtering.
Filas Database::_stock_a_restaurar(Conexion& cur) {
    return cur.consultar(QStringLiteral(
        "SELECT v.id AS variante_id, p.nombre AS producto, v.codigo AS codigo, v.stock AS stock_actual, "
        "v.controla_stock AS controla_stock, "
        "COALESCE((SELECT SUM(cantidad) FROM venta_detalle WHERE variante_id = v.id), 0) - "
        "COALESCE((SELECT SUM(cantidad) FROM devolucion_detalle WHERE variante_id = v.id), 0) AS ajuste "
        "FROM variantes v JOIN productos p ON p.id = v.producto_id ORDER BY p.nombre, v.codigo"));
}

// Wipes the tables in TABLAS_HISTORIAL in one transaction, optionally returning net sales to
// stock, and reports what was done. The open-shift check runs inside that transaction, before
// anything is changed.
Database::HistorialBorrado Database::borrar_historial(bool restaurar_stock, const QString& empleado_usuario) {
    Transaccion tx(*conn, true);
    // Wiping the shift being worked would leave that day's cash with nothing to balance against.
    if (turno_abierto())
        throw ErrorValidacion(
            QStringLiteral("Hay un turno de caja abierto. Ciérralo antes de borrar el historial."));

    HistorialBorrado r;
    // Must come before the deletes: the totals returned and the audit text are built from these
    // counts.
    r.conteo = contar_historial();
    QHash<QString, qint64> por_tabla;
    for (const auto& [tabla, n] : r.conteo) {
        r.borradas += n;
        por_tabla.insert(tabla, n);
    }

    if (restaurar_stock) {
        for (const Fila& f : _stock_a_restaurar(*conn)) {
            const qint64 ajuste = f.entero("ajuste");
            if (!f.booleano("controla_stock") || ajuste == 0) continue;
            const qint64 antes = f.entero("stock_actual");
            // With 3 in stock, 10 sold and 2 returned, `ajuste` is 8 and the stock becomes 11. If
            // returns exceed sales the adjustment is negative, and the result stops at 0: 2 in
            // stock with -5 gives 0, not -3.
            const qint64 despues = std::max<qint64>(0, antes + ajuste);
            conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = ? WHERE id = ?"),
                           {despues, f.entero("variante_id")});
            r.stock_restaurado.push_back({f.texto("producto"), f.texto("codigo"), antes, despues});
        }
    }

    for (const QString& tabla : TABLAS_HISTORIAL) {
        conn->ejecutar(QStringLiteral("DELETE FROM %1").arg(tabla));
        // Dropping the table's entry here makes its AUTOINCREMENT ids start again from 1. For a
        // table with no entry the statement changes nothing.
        conn->ejecutar(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {tabla});
    }
    // The records stay, so an operation already handled is never applied twice; the sales they named are gone.
    conn->ejecutar(QStringLiteral("UPDATE movil_operaciones SET entidad_id = NULL WHERE tipo IN "
                                  "('venta', 'pedido_nuevo', 'pedido_abono', 'pedido_estado')"));

    // A table missing from `por_tabla` reads as 0, so the text can be built even if one of these
    // names is not in TABLAS_HISTORIAL.
    r.detalle = QStringLiteral("Se borró el historial de operaciones: %1 registro(s) en %2 tablas (ventas: %3, "
                               "abonos: %4, turnos de caja: %5, registros de auditoría: %6). ")
                    .arg(r.borradas)
                    .arg(TABLAS_HISTORIAL.size())
                    .arg(por_tabla.value(QStringLiteral("ventas")))
                    .arg(por_tabla.value(QStringLiteral("abonos")))
                    .arg(por_tabla.value(QStringLiteral("turnos_caja")))
                    .arg(por_tabla.value(QStringLiteral("auditoria")));
    r.detalle += restaurar_stock
                     ? QStringLiteral("Se devolvió al stock lo vendido en %1 variante(s).").arg(r.stock_restaurado.size())
                     : QStringLiteral("El stock no se modificó.");
    // Comes after the deletes so that this entry survives a wipe of the audit table; it is not
    // part of the counts in its own text.
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("BORRAR_HISTORIAL"), QStringLiteral("sistema"),
                         std::nullopt, r.detalle);
    tx.confirmar();
    return r;
}

// An empty result means the path is not known: the query failed, or the main database has no file,
// as with one held in memory.
QString Database::ruta_del_archivo() {
    try {
        for (const Fila& f : conn->consultar(QStringLiteral("PRAGMA database_list")))
            if (f.texto("name") == QLatin1String("main")) return f.texto("file");
    } catch (const std::exception&) {
    }
    return QString();
}

// Finds the tables through the catalogue instead of a fixed list, so a new table with both flag
// columns is counted without touching this code. Tables with no active sample rows are included
// with 0.
std::vector<std::pair<QString, qint64>> Database::contar_datos_ejemplo() {
    std::vector<std::pair<QString, qint64>> conteo;
    const Filas tablas = conn->consultar(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    for (const Fila& t : tablas) {
        const QString tabla = t.texto("name");
        bool ejemplo = false, activo = false;
        // The name comes from the file's own catalogue; quoted as an identifier all the same.
        const QString citada = u'"' + QString(tabla).replace(u'"', QStringLiteral("\"\"")) + u'"';
        for (const Fila& c : conn->consultar(QStringLiteral("PRAGMA table_info(%1)").arg(citada))) {
            if (c.texto("name") == QLatin1String("es_ejemplo")) ejemplo = true;
            if (c.texto("name") == QLatin1String("activo")) activo = true;
        }
        // The count below filters on both columns and would fail on a table lacking either.
        if (!ejemplo || !activo) continue;
        conteo.emplace_back(
            tabla, conn->escalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE es_ejemplo = 1 AND activo = 1").arg(citada))
                       .entero());
    }
    return conteo;
}
