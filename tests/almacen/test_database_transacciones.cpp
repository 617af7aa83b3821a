// The transaction model, with two connections on one file as the counter and the phone have.
#include "apoyo.h"
#include "almacen/database.h"

#include <QtTest>
#include <atomic>
#include <optional>
#include <sqlite3.h>
#include <thread>

namespace {
qint64 contar(Database& db) {
    return db.conn->escalar(QStringLiteral("SELECT COUNT(*) FROM config")).entero();
}
void escribir(Database& db, const QString& clave) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO config (clave, valor) VALUES (?, 'v')"), {clave});
}
}  // namespace

class PruebaTransacciones : public QObject {
    Q_OBJECT

private slots:
    void la_primera_escritura_abre_la_transaccion() {
        BaseTemporal tmp;
        auto a = tmp.abrir();
        auto b = tmp.abrir();
        QVERIFY(!a->conn->en_transaccion());
        contar(*a);
        QVERIFY(!a->conn->en_transaccion());  // reads open none
        escribir(*a, QStringLiteral("k"));
        QVERIFY(a->conn->en_transaccion());
        QCOMPARE(contar(*a), 1);  // its own write is visible to it
        QCOMPARE(contar(*b), 0);  // but not to the other connection
        a->conn->commit();
        QVERIFY(!a->conn->en_transaccion());
        QCOMPARE(contar(*b), 1);
    }

    // A writer that meets the lock waits for it instead of failing: its write gets
    // through, and only once the holder has let go. Checked by order, not by time.
    void la_espera_de_cinco_segundos_espera_de_verdad() {
        BaseTemporal tmp;
        auto a = tmp.abrir();
        auto b = tmp.abrir();
        escribir(*a, QStringLiteral("de_a"));  // a holds the write lock
        std::atomic<bool> intentando{false}, soltando{false}, ok{false}, tras_soltar{false};
        std::thread otro([&] {
            // The other thread owns its own connection, as the phone server does.
            try {
                Database c(tmp.ruta());
                intentando = true;
                c.set_config(QStringLiteral("de_c"), QStringLiteral("1"));
                tras_soltar = soltando.load();
                ok = true;
            } catch (...) {
            }
        });
        QTRY_VERIFY(intentando);
        QTest::qWait(200);  // let it meet the lock; nothing is measured
        soltando = true;    // before the commit: the write cannot get through earlier
        a->conn->commit();
        otro.join();
        QVERIFY(ok);
        QVERIFY(tras_soltar);
        QCOMPARE(contar(*b), 2);
    }

    void inmediata_toma_el_candado_y_no_repite_begin() {
        BaseTemporal tmp;
        auto a = tmp.abrir();
        auto b = tmp.abrir();
        a->begin_immediate();
        QVERIFY(a->conn->en_transaccion());
        a->begin_immediate();  // already open: nothing happens, no error
        // A plain read still works beside a reserved lock, a write does not get through.
        QCOMPARE(contar(*b), 0);
        b->conn->ejecutar_directo(QStringLiteral("PRAGMA busy_timeout = 50"));
        try {
            escribir(*b, QStringLiteral("de_b"));
            QFAIL("the other writer must be blocked");
        } catch (const ErrorBaseDatos& e) {
            QCOMPARE(e.codigo(), SQLITE_BUSY);
        }
        b->conn->rollback();
        a->conn->rollback();
        escribir(*b, QStringLiteral("de_b"));
        b->conn->commit();
        QCOMPARE(contar(*a), 1);
    }

    void guardia_deshace_ante_una_excepcion() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        try {
            Transaccion tx(*db->conn);
            escribir(*db, QStringLiteral("a"));
            escribir(*db, QStringLiteral("a"));  // primary key: fails
            tx.confirmar();
        } catch (const ErrorBaseDatos&) {
        }
        QVERIFY(!db->conn->en_transaccion());
        QCOMPARE(contar(*db), 0);
    }

    void unidad_agrupada_confirma_una_vez() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        auto otra = tmp.abrir();
        {
            UnidadAgrupada unidad(*db);
            db->set_config(QStringLiteral("a"), QStringLiteral("1"));  // its commit does nothing
            db->set_config(QStringLiteral("b"), QStringLiteral("2"));
            QCOMPARE(contar(*db), 2);
            QCOMPARE(contar(*otra), 0);  // nothing committed yet
            QVERIFY(unidad.confirmar());
        }
        QCOMPARE(contar(*otra), 2);
        QVERIFY(std::dynamic_pointer_cast<ConexionSqlite>(db->conn));
    }

    void unidad_agrupada_se_deshace_entera() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        {
            UnidadAgrupada unidad(*db);
            db->set_config(QStringLiteral("a"), QStringLiteral("1"));
            try {
                // Fails after its first write: its rollback is real and undoes the whole unit.
                Transaccion tx(*db->conn);
                escribir(*db, QStringLiteral("b"));
                escribir(*db, QStringLiteral("b"));
                tx.confirmar();
            } catch (const ErrorBaseDatos&) {
            }
            QVERIFY(unidad.hubo_rollback());
            QVERIFY(!unidad.confirmar());
        }
        QCOMPARE(contar(*db), 0);
    }

    // An operation that calls another inside its own unit (the category list written through
    // set_config) must not commit the caller's unit early: a failure after it stores nothing.
    void unidad_interna_no_confirma_la_externa_data() {
        QTest::addColumn<bool>("externa_escribe_antes");
        QTest::addColumn<bool>("agrupada");
        QTest::newRow("la externa aún no escribe") << false << false;
        QTest::newRow("la externa ya escribió") << true << false;
        QTest::newRow("dentro de una unidad agrupada") << true << true;
    }
    void unidad_interna_no_confirma_la_externa() {
        QFETCH(bool, externa_escribe_antes);
        QFETCH(bool, agrupada);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        auto otra = tmp.abrir();
        {
            std::optional<UnidadAgrupada> unidad;
            if (agrupada) unidad.emplace(*db);
            try {
                Transaccion tx(*db->conn);
                if (externa_escribe_antes) escribir(*db, QStringLiteral("antes"));
                QCOMPARE(db->agregar_categoria_propia(QStringLiteral("Galletas")), QStringLiteral("Galletas"));
                QCOMPARE(db->listar_categorias_propias(), QStringList{QStringLiteral("Galletas")});
                QVERIFY(db->conn->en_transaccion());
                QCOMPARE(contar(*otra), 0);  // nothing committed by the inner operations
                escribir(*db, QStringLiteral("despues"));
                escribir(*db, QStringLiteral("despues"));  // primary key: the unit fails here
                tx.confirmar();
                QFAIL("the repeated key must fail");
            } catch (const ErrorBaseDatos&) {
            }
            if (unidad) {
                QVERIFY(unidad->hubo_rollback());
                QVERIFY(!unidad->confirmar());
            }
        }
        QVERIFY(!db->conn->en_transaccion());
        db.reset();
        otra.reset();
        auto releida = tmp.abrir();
        QCOMPARE(contar(*releida), 0);
        QVERIFY(releida->listar_categorias_propias().isEmpty());
    }

    void unidades_anidadas_confirman_una_sola_vez() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        auto otra = tmp.abrir();
        {
            Transaccion tx(*db->conn, true);
            db->agregar_categoria_propia(QStringLiteral("Galletas"));
            db->agregar_categoria_propia(QStringLiteral("Panqués"));
            QCOMPARE(rechazo([&] { db->agregar_categoria_propia(QStringLiteral("galletas")); }),
                     QStringLiteral("La categoría «Galletas» ya existe."));
            QVERIFY(db->conn->en_transaccion());  // the refused inner unit undid only itself
            QCOMPARE(contar(*otra), 0);
            tx.confirmar();
        }
        QVERIFY(!db->conn->en_transaccion());
        QCOMPARE(otra->listar_categorias_propias(), (QStringList{QStringLiteral("Galletas"), QStringLiteral("Panqués")}));
    }

    // A caller that deliberately goes on after an inner failure keeps its own writes and
    // none of the failed unit's.
    void la_interna_que_falla_deshace_solo_lo_suyo() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        {
            Transaccion tx(*db->conn);
            escribir(*db, QStringLiteral("a"));
            try {
                Transaccion interna(*db->conn);
                escribir(*db, QStringLiteral("b"));
                escribir(*db, QStringLiteral("a"));  // fails after its first write
                interna.confirmar();
            } catch (const ErrorBaseDatos&) {
            }
            QVERIFY(db->conn->en_transaccion());
            escribir(*db, QStringLiteral("c"));
            tx.confirmar();
        }
        auto otra = tmp.abrir();
        const Filas filas = otra->conn->consultar(QStringLiteral("SELECT clave FROM config ORDER BY clave"));
        QStringList claves;
        for (const Fila& f : filas) claves << f.texto("clave");
        QCOMPARE(claves, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    }

    void unidad_agrupada_con_operaciones_anidadas() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        auto otra = tmp.abrir();
        {
            UnidadAgrupada unidad(*db);
            db->agregar_categoria_propia(QStringLiteral("Galletas"));
            db->set_config(QStringLiteral("a"), QStringLiteral("1"));
            QCOMPARE(contar(*otra), 0);
            QVERIFY(!unidad.hubo_rollback());
            QVERIFY(unidad.confirmar());
        }
        QVERIFY(!db->conn->en_transaccion());
        QCOMPARE(contar(*otra), 2);
        QCOMPARE(otra->listar_categorias_propias(), QStringList{QStringLiteral("Galletas")});
    }

    // A unit that takes in the ones opened inside it (a phone operation and the store
    // operations it calls): it keeps all of them or none, and is never kept half-done.
    void la_que_suma_las_de_dentro() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const auto claves = [&] {
            auto otra = tmp.abrir();
            QStringList r;
            for (const Fila& f : otra->conn->consultar(QStringLiteral("SELECT clave FROM config ORDER BY clave")))
                r << f.texto("clave");
            return r;
        };
        {
            Transaccion tx(*db->conn, true);
            {
                // Confirmed: everything inside stays.
                Transaccion una(*db->conn, false, Transaccion::Anidadas::se_suman);
                escribir(*db, QStringLiteral("a"));
                db->set_config(QStringLiteral("b"), QStringLiteral("1"));
                una.confirmar();
            }
            {
                // An inner refusal on its way out: the whole unit goes, what came before stays.
                Transaccion una(*db->conn, false, Transaccion::Anidadas::se_suman);
                escribir(*db, QStringLiteral("c"));
                QCOMPARE(rechazo([&] {
                             db->agregar_categoria_propia(QStringLiteral("Galletas"));
                             db->agregar_categoria_propia(QStringLiteral("galletas"));
                         }),
                         QStringLiteral("La categoría «Galletas» ya existe."));
            }
            {
                // An inner unit left unconfirmed and its error swallowed: the unit refuses to
                // be kept and is undone whole.
                Transaccion una(*db->conn, false, Transaccion::Anidadas::se_suman);
                escribir(*db, QStringLiteral("d"));
                try {
                    Transaccion interna(*db->conn);
                    escribir(*db, QStringLiteral("e"));
                    throw std::runtime_error("dentro");
                } catch (const std::runtime_error&) {
                }
                escribir(*db, QStringLiteral("f"));
                QVERIFY_THROWS_EXCEPTION(std::runtime_error, una.confirmar());
            }
            QVERIFY(db->conn->en_transaccion());
            {
                // The next unit starts clean.
                Transaccion una(*db->conn, false, Transaccion::Anidadas::se_suman);
                escribir(*db, QStringLiteral("g"));
                una.confirmar();
            }
            tx.confirmar();
        }
        QVERIFY(!db->conn->en_transaccion());
        QCOMPARE(claves(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("g")}));
        QVERIFY(db->listar_categorias_propias().isEmpty());
    }

    // Texts reach the file as written whatever their letters, in one statement that mixes
    // them, and an empty one is an empty text, never a NULL.
    void los_textos_llegan_como_se_escribieron() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const QStringList textos = {QStringLiteral("Concha"), QString(), QStringLiteral("Después"),
                                    QStringLiteral("🎂 Pastel"), QStringLiteral("x"), QStringLiteral("ñ")};
        db->conn->ejecutar(QStringLiteral("CREATE TEMP TABLE t (a, b, c, d, e, f)"));
        Parametros p;
        for (const QString& t : textos) p.emplace_back(t);
        db->conn->ejecutar(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)"), p);
        db->conn->ejecutar(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)"),
                           {textos[3], textos[0], textos[0], textos[1], textos[2], textos[0]});
        const Filas filas = db->conn->consultar(QStringLiteral("SELECT *, typeof(b) AS tipo_b FROM t ORDER BY rowid"));
        QCOMPARE(int(filas.size()), 2);
        for (int i = 0; i < 6; ++i) QCOMPARE(filas[0].at(i).texto(), textos[i]);
        QCOMPARE(filas[0].texto("tipo_b"), QStringLiteral("text"));
        QCOMPARE(filas[1].texto("a"), textos[3]);
        QCOMPARE(filas[1].texto("e"), textos[2]);
        db->conn->rollback();
    }

    void unidad_abandonada_se_deshace() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        {
            UnidadAgrupada unidad(*db);
            db->set_config(QStringLiteral("a"), QStringLiteral("1"));
        }
        QVERIFY(!db->conn->en_transaccion());
        QCOMPARE(contar(*db), 0);
    }
};

QTEST_GUILESS_MAIN(PruebaTransacciones)
#include "test_database_transacciones.moc"
