// Audit log and the record of phone operations.
#include "apoyo.h"
#include "almacen/database.h"
#include "base/reloj.h"

#include <QtTest>

// Each test opens its own temporary database and moves the clock by hand, because audit rows take
// their date from reloj and the purge measures age against that same clock.
class PruebaAuditoria : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, even a failed one, so a fixed time cannot leak
    // into the next test.
    void cleanup() { reloj::fijar(std::nullopt); }

    void purga_solo_lo_viejo() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const QDateTime hoy(QDate(2026, 6, 30), QTime(12, 0));
        reloj::fijar(hoy.addDays(-30));
        db->registrar_auditoria(QStringLiteral("admin"), QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("producto"), 1,
                                QStringLiteral("Precio cambiado"));
        reloj::fijar(hoy.addDays(-5));
        db->registrar_auditoria(QStringLiteral("admin"), QStringLiteral("OPTIMIZAR_BD"), QStringLiteral("sistema"),
                                std::nullopt, QStringLiteral("Compactada"));
        reloj::fijar(hoy);
        // The older row is 30 days old, so a 90-day limit removes nothing. The count staying at 2
        // also shows that an empty purge adds no audit row of its own.
        QCOMPARE(db->eliminar_auditoria_antigua(90, QStringLiteral("admin")), 0);
        QCOMPARE(db->contar_auditoria(), 2);

        // With a 10-day limit the 30-day row goes and the 5-day row stays. The purge then records
        // itself, so the log again holds two rows: its own, newest, and the survivor.
        QCOMPARE(db->eliminar_auditoria_antigua(10, QStringLiteral("jefa")), 1);
        const auto filas = db->listar_auditoria();
        QCOMPARE(filas.size(), size_t(2));
        QCOMPARE(filas[0].texto("accion"), QStringLiteral("ELIMINAR_AUDITORIA_ANTIGUA"));
        QCOMPARE(filas[0].texto("entidad"), QStringLiteral("sistema"));
        QVERIFY(filas[0].es_nulo("entidad_id"));
        QCOMPARE(filas[0].texto("empleado_usuario"), QStringLiteral("jefa"));
        QCOMPARE(filas[0].texto("detalle"),
                 QStringLiteral("Se eliminaron 1 registro(s) de auditoría con más de 10 días de antigüedad."));
        QCOMPARE(filas[1].texto("accion"), QStringLiteral("OPTIMIZAR_BD"));
    }

    void listar_filtra_y_ordena() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        reloj::fijar(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        db->registrar_auditoria(QString(), QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("producto"), 7,
                                QStringLiteral("Precio de venta de 'Concha': $10.00 → $12.00"));
        // Three rows share one moment, so only the id can order them; the last one inserted, with
        // entidad_id 2, must come first.
        reloj::fijar(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        for (int i = 0; i < 3; ++i)
            db->registrar_auditoria(QStringLiteral("ana"), QStringLiteral("ELIMINAR_CLIENTE"), QStringLiteral("cliente"),
                                    i, QStringLiteral("Cliente eliminado 50% ';--"));
        // The search text is trimmed and ignores case: "  precio " finds the detail that begins
        // with "Precio".
        QCOMPARE(db->listar_auditoria(std::nullopt, std::nullopt, QStringLiteral("  precio ")).size(), size_t(1));
        const auto todas = db->listar_auditoria();
        QCOMPARE(todas.size(), size_t(4));
        QCOMPARE(todas.front().entero("entidad_id"), 2);  // newest first, then by id
        // An empty user name is stored as NULL, not as an empty text.
        QVERIFY(todas.back().es_nulo("empleado_usuario"));
        QCOMPARE(db->listar_auditoria(std::nullopt, std::nullopt, QString(), 2).size(), size_t(2));
        // A bound given as a bare date takes in that whole day, so rows of 09:00 on 2 March pass
        // an upper limit of 2026-03-02.
        QCOMPARE(db->listar_auditoria(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02")).size(), size_t(3));
        QCOMPARE(db->listar_auditoria(std::nullopt, QStringLiteral("2026-03-01")).size(), size_t(1));
        // Quotes, semicolons and dashes in the search are matched as plain text, and the three
        // rows that hold them come back.
        QCOMPARE(db->listar_auditoria(std::nullopt, std::nullopt, QStringLiteral("';--")).size(), size_t(3));
    }

    void operaciones_del_telefono() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        QVERIFY(!db->movil_operacion(QStringLiteral("nunca")));
        // The eighth argument is the audit text. Left empty, the operation is recorded but the
        // audit log stays at zero rows; the empty message is stored as NULL.
        db->anotar_movil_operacion(QStringLiteral("u-1"), QStringLiteral("venta"), QStringLiteral("aplicada"),
                                   QStringLiteral("venta"), 5, QString(), QStringLiteral("Luis"), QString(),
                                   QStringLiteral("movil"));
        auto op = db->movil_operacion(QStringLiteral("u-1"));
        QVERIFY(op);
        QVERIFY(op->es_nulo("mensaje"));
        QCOMPARE(op->texto("telefono"), QStringLiteral("Luis"));
        QCOMPARE(db->contar_auditoria(), 0);

        // With an audit text, the same call also writes one audit row, under the action APP_MOVIL.
        db->anotar_movil_operacion(QStringLiteral("u-2"), QStringLiteral("cliente"), QStringLiteral("con_aviso"),
                                   QStringLiteral("cliente"), 3, QStringLiteral("ojo"), QStringLiteral("Luis"),
                                   QStringLiteral("Cliente creado desde el teléfono"), QStringLiteral("movil"));
        QCOMPARE(db->contar_auditoria(), 1);
        QCOMPARE(db->listar_auditoria().front().texto("accion"), QStringLiteral("APP_MOVIL"));

        // The same identifier twice is the engine's uniqueness error, and nothing else is written.
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos,
                                 db->anotar_movil_operacion(QStringLiteral("u-2"), QStringLiteral("cliente"),
                                                            QStringLiteral("aplicada"), QStringLiteral("cliente"), 3,
                                                            QString(), QString(), QStringLiteral("otra vez"),
                                                            QString()));
        QCOMPARE(db->contar_auditoria(), 1);
        // The failed call must also end its transaction, or later writes on this connection would
        // fall inside it.
        QVERIFY(!db->conn->en_transaccion());
    }
};

QTEST_GUILESS_MAIN(PruebaAuditoria)
#include "test_database_auditoria.moc"
