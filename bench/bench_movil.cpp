// The phone companion on the large shop (50,000 variants): the snapshot built and
// enveloped, a "/quien" round trip over TCP, and a tray of 100 mixed operations next
// to the same writes as bare SQL in one transaction.
//
//   build/bench/bench_movil [--benchmark_repetitions=N]
// Works on a copy of the large shop (tienda_grande_movil.db beside it): trays write.
#include "almacen/database.h"
#include "movil/bandeja.h"
#include "movil/foto.h"
#include "movil/servidor_movil.h"
#include "movil/vinculacion.h"
#include "servicios/seguridad_secretos.h"
#include "tienda_grande.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Set by main before the benchmarks start and not changed after that. Each benchmark opens its own
// connection to this one file, so rows written by one are still there for the next.
QString g_ruta;
// Filled once in main with at most 50 ids. bandeja_de_100 takes an index modulo its size, so it
// must not be empty when a tray is built.
std::vector<qint64> g_variantes;  // counted-stock variants the trays touch
qint64 g_serie = 0;               // uuids never repeat across iterations

void BM_foto_y_sobre(benchmark::State& state) {
    Database db(g_ruta);
    // The key is derived once, outside the loop, so the time covers building the snapshot and
    // wrapping it, not opening the store or deriving the key.
    const QString llave = servidor_movil::llave_de_sesion(servidor_movil::clave_de_vinculacion(db));
    for (auto _ : state) {
        const movil::FotoArmada foto = movil::armar_foto(db);
        benchmark::DoNotOptimize(servidor_movil::envolver_canonico(QStringLiteral("movil_foto"), foto.canonico, llave));
    }
}
BENCHMARK(BM_foto_y_sobre)->Unit(benchmark::kMillisecond);

void BM_quien(benchmark::State& state) {
    Database db(g_ruta);
    // Declared after db, so it is destroyed before the Database it was given. The port is asked
    // for with puerto() after encender(), since 0 is no port a client could connect to.
    servidor_movil::ServidorMovil srv(db, 0);
    srv.encender();
    for (auto _ : state) {
        // A new socket per iteration, so the measured round trip includes connecting. The waitFor
        // calls block by themselves and the client needs no event loop.
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(srv.puerto()));
        if (!s.waitForConnected(2000)) state.SkipWithError("sin conexión");
        s.write("GET /quien HTTP/1.0\r\n\r\n");
        // The end of the reply is the server closing the connection; no length is parsed. A
        // silence of 2 s also ends the loop.
        QByteArray r;
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(2000)) r += s.readAll();
        // Bytes that arrive together with the close stay in the socket's buffer after the state
        // has left ConnectedState, so the loop can end with data still unread.
        r += s.readAll();
        if (!r.startsWith("HTTP/1.0 200")) state.SkipWithError("respuesta inesperada");
    }
    srv.apagar();
}
BENCHMARK(BM_quien)->Unit(benchmark::kMicrosecond);

// 40 new customers, 30 stock entries, 30 one-line card sales.
movil::json bandeja_de_100() {
    movil::json ops = movil::json::array();
    for (int i = 0; i < 100; ++i) {
        // Both tray benchmarks draw from the same counter, so the SQL one continues the series
        // where the other stopped and its uuids are new in the shared file too.
        const std::string uuid = "bench-" + std::to_string(++g_serie);
        // The last digit of i picks the kind: 0-3 customer, 4-6 entry, 7-9 sale. With 50 variants,
        // i = 57 gives index 7 and a sale, and so does i = 7: a variant gets the same kind of
        // operation each time, and those at indexes ending in 0-3 are not touched.
        const qint64 v = g_variantes[size_t(i) % g_variantes.size()];
        if (i % 10 < 4)
            ops.push_back({{"uuid", uuid}, {"tipo", "cliente_nuevo"}, {"datos", {{"nombre", "Cliente " + uuid}}}});
        else if (i % 10 < 7)
            ops.push_back({{"uuid", uuid}, {"tipo", "producto_entrada"}, {"producto", {{"id", v}}},
                           {"datos", {{"cantidad", 2}, {"motivo", "horno"}}}});
        else
            ops.push_back({{"uuid", uuid}, {"tipo", "venta"},
                           {"datos", {{"metodo_pago", "Tarjeta"},
                                      {"renglones", {{{"tipo", "producto"}, {"producto", {{"id", v}}}, {"precio", 35}}}}}}});
    }
    // "operaciones" is the array escribir_en_sql walks, and "bench" is the employee main creates.
    // The SQL statements carry "Caja 2" and "bench" as literals, so a change here has to be
    // repeated there.
    return {{"telefono", "Caja 2"}, {"usuario", "bench"}, {"operaciones", ops}};
}

void BM_bandeja_100(benchmark::State& state) {
    Database db(g_ruta);
    for (auto _ : state) {
        // Building the JSON is kept off the clock. Each iteration needs its own tray, because a
        // second use would send the same uuids again.
        state.PauseTiming();
        const movil::json bandeja = bandeja_de_100();
        state.ResumeTiming();
        benchmark::DoNotOptimize(movil::aplicar_bandeja(db, bandeja));
    }
}
BENCHMARK(BM_bandeja_100)->Unit(benchmark::kMillisecond);

// The same rows written straight through the C API in one transaction: the limit.
struct SentenciasDirectas {
    sqlite3* db = nullptr;
    // These have no initial value: BM_sql_bandeja_100 must prepare each one before escribir_en_sql
    // runs, and finalizes them all at the end.
    sqlite3_stmt *ya, *cliente, *variante, *stock, *movimiento, *venta, *renglon, *registro, *auditoria;
};

// One tray's writes, a function of its own so that a profiler can count it alone.
[[gnu::noinline]] void escribir_en_sql(SentenciasDirectas& s, const movil::json& bandeja) {
    // One step completes an INSERT or UPDATE, and for the SELECT it stops at the first row. The
    // reset makes the statement ready for new bindings; it does not clear the old ones, so each
    // use must bind every parameter that changes.
    const auto correr = [](sqlite3_stmt* st) {
        sqlite3_step(st);
        sqlite3_reset(st);
    };
    // IMMEDIATE takes the write lock at once instead of at the first INSERT. With all 100
    // operations inside, the disk sync is paid once, at COMMIT.
    sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const movil::json& op : bandeja["operaciones"]) {
        const std::string uuid = op["uuid"], tipo = op["tipo"];
        // The answer is not read, since the uuids are new; the lookup adds the cost of asking
        // whether an operation was already recorded.
        sqlite3_bind_text(s.ya, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        correr(s.ya);
        // id and entidad travel as a pair to the operation record and the audit row. They end as a
        // customer, a variant or a sale, depending on the branch taken.
        qint64 id = 0;
        std::string entidad = "clientes";
        if (tipo == "cliente_nuevo") {
            const std::string nombre = op["datos"]["nombre"];
            sqlite3_bind_text(s.cliente, 1, nombre.c_str(), -1, SQLITE_TRANSIENT);
            correr(s.cliente);
            // Has to be read before the next INSERT on this connection, which would replace the
            // value; the operation record below is one.
            id = sqlite3_last_insert_rowid(s.db);
        } else {
            // A sale carries the variant inside its first line, while a stock entry has it at the
            // top level of the operation.
            id = tipo == "venta" ? op["datos"]["renglones"][0]["producto"]["id"].get<qint64>()
                                 : op["producto"]["id"].get<qint64>();
            sqlite3_bind_int64(s.variante, 1, id);
            sqlite3_step(s.variante);
            // Copied into a string before the reset, which invalidates the pointer SQLite
            // returned. Columns count from 0, so 1 is p.nombre, while bound parameters count from
            // 1.
            const std::string nombre = reinterpret_cast<const char*>(sqlite3_column_text(s.variante, 1));
            sqlite3_reset(s.variante);
            entidad = "variantes";
            // The 2 repeats the "cantidad" of the tray and the literal in the movement INSERT; the
            // three must agree. The -1 matches the quantity 1 fixed in the sale line.
            sqlite3_bind_int(s.stock, 1, tipo == "venta" ? -1 : 2);
            sqlite3_bind_int64(s.stock, 2, id);
            correr(s.stock);
            if (tipo == "venta") {
                correr(s.venta);
                // Saved before the sale line is inserted, because that INSERT changes the last
                // rowid. The line needs it as its venta_id.
                const qint64 venta_id = sqlite3_last_insert_rowid(s.db);
                sqlite3_bind_int64(s.renglon, 1, venta_id);
                sqlite3_bind_int64(s.renglon, 2, id);
                sqlite3_bind_text(s.renglon, 3, nombre.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_null(s.renglon, 4);
                correr(s.renglon);
                // From here id means the sale, not the variant. For variant 12 sold as sale 900,
                // stock and sale line use 12, and the record and audit row get 900 with "ventas".
                id = venta_id;
                entidad = "ventas";
            } else {
                sqlite3_bind_int64(s.movimiento, 1, id);
                sqlite3_bind_text(s.movimiento, 2, nombre.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_null(s.movimiento, 3);
                correr(s.movimiento);
            }
        }
        sqlite3_bind_text(s.registro, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s.registro, 2, tipo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s.registro, 3, id);
        correr(s.registro);
        sqlite3_bind_text(s.auditoria, 1, entidad.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s.auditoria, 2, id);
        // The joined text is a temporary that dies at the end of this statement, before correr
        // runs. SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_text(s.auditoria, 3, ("Desde el teléfono de Caja 2: " + uuid).c_str(), -1, SQLITE_TRANSIENT);
        correr(s.auditoria);
    }
    sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_sql_bandeja_100(benchmark::State& state) {
    SentenciasDirectas s;
    sqlite3_open(g_ruta.toUtf8().constData(), &s.db);
    // The store's own durability, so both sides pay the same syncs at their commit.
    sqlite3_exec(s.db, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000; PRAGMA synchronous = EXTRA", nullptr,
                 nullptr, nullptr);
    // Called once per statement before the timed loop, so parsing and planning are not measured.
    // PERSISTENT tells SQLite the statement will be kept and reused many times.
    const auto preparar = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v3(s.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        return st;
    };
    s.ya = preparar("SELECT 1 FROM movil_operaciones WHERE uuid = ?");
    s.cliente = preparar("INSERT INTO clientes (nombre, telefono) VALUES (?, '')");
    s.variante = preparar("SELECT v.stock, p.nombre, v.tamano, v.sabor, v.producto_id FROM variantes v "
                          "JOIN productos p ON p.id = v.producto_id WHERE v.id = ?");
    // The two-argument MAX keeps stock from going below zero: a sale at stock 0 leaves 0, and at 5
    // leaves 4.
    s.stock = preparar("UPDATE variantes SET stock = MAX(0, stock + ?) WHERE id = ?");
    s.movimiento = preparar("INSERT INTO movimientos_inventario (fecha, variante_id, nombre_producto, "
                            "variante_desc, tipo, cantidad, motivo, empleado_usuario) VALUES "
                            "(datetime('now'), ?, ?, ?, 'ENTRADA', 2, 'Entrada desde Dorvena Móvil (Caja 2): horno', 'bench')");
    // Takes no parameters, which is why the loop runs it without binding. Total and amount
    // received are the 35 of the tray's single line, with no change due.
    s.venta = preparar("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, recibido, "
                       "cambio, empleado_usuario) VALUES (datetime('now'), 35, 0, 'Tarjeta', "
                       "'Cliente Mostrador', 35, 0, 'bench')");
    s.renglon = preparar("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, variante_desc, "
                         "cantidad, precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, 1, 35, 0, 35)");
    s.registro = preparar("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, mensaje, "
                          "telefono, procesada) VALUES (?, ?, 'aplicada', ?, NULL, 'Caja 2', datetime('now'))");
    s.auditoria = preparar("INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, entidad_id, "
                           "detalle) VALUES (datetime('now'), 'bench', 'APP_MOVIL', ?, ?, ?)");
    for (auto _ : state) {
        state.PauseTiming();
        const movil::json bandeja = bandeja_de_100();
        state.ResumeTiming();
        escribir_en_sql(s, bandeja);
    }
    // Finalized before the close, because sqlite3_close refuses with SQLITE_BUSY while prepared
    // statements remain.
    for (sqlite3_stmt* st : {s.ya, s.cliente, s.variante, s.stock, s.movimiento, s.venta, s.renglon, s.registro, s.auditoria})
        sqlite3_finalize(st);
    sqlite3_close(s.db);
}
BENCHMARK(BM_sql_bandeja_100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QDir aqui(QCoreApplication::applicationDirPath());
    const QString original = qEnvironmentVariable("DORVENA_BENCH_DB", aqui.filePath(QStringLiteral("tienda_grande.db")));
    std::fprintf(stderr, "Tienda grande en %s (se genera la primera vez)...\n", qPrintable(original));
    preparar_tienda_grande(original);
    g_ruta = aqui.filePath(QStringLiteral("tienda_grande_movil.db"));
    // QFile::copy does not overwrite, so a copy left by an interrupted run would otherwise stay in
    // use with its old rows and uuids.
    QFile::remove(g_ruta);
    QFile::copy(original, g_ruta);
    secretos::fijar_archivo_clave(aqui.filePath(QStringLiteral("clave_bench_movil")));
    {
        // The inner block closes this connection before the benchmarks open theirs. It leaves the
        // employee named in the trays and an open shift, opening one only if there is none.
        Database db(g_ruta);
        db.crear_empleado(QStringLiteral("bench"), QStringLiteral("secreta"), QStringLiteral("Bench Movil"), true);
        if (!db.turno_abierto()) db.abrir_turno(QStringLiteral("bench"), 0);
        // Limited to active variants of active products with counted stock, so that each entry or
        // sale in a tray has a stock figure to change.
        for (const Fila& f : db.conn->consultar(QStringLiteral("SELECT v.id FROM variantes v JOIN productos p ON "
                                                               "p.id = v.producto_id WHERE v.activo = 1 AND p.activo = 1 "
                                                               "AND v.controla_stock = 1 LIMIT 50")))
            g_variantes.push_back(f.entero("id"));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the working copy goes; the original stays for the next run, which then need not
    // generate it.
    QFile::remove(g_ruta);
    return 0;
}
