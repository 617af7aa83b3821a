/*
 * Checks how printers, card terminal charges and invoices are stored, by writing them through the
 * Database calls and reading them back. Two small helpers go to the connection directly: one reads
 * the default flags, the other inserts a sale for charges and invoices to point to. The row counts
 * assume that a test starts with none of these records in the base. Tests that depend on dates set
 * the clock before they register anything.
 */
#include "apoyo.h"
#include "base/reloj.h"

#include <QtTest>

// QtTest runs the private slots as tests, so the two helpers stay above that section. A slot
// ending in _data supplies the rows for the test of the same name.
class TestDatabaseRegistros : public PruebaConBase {
    Q_OBJECT

    QList<qint64> predeterminadas() {
        QList<qint64> ids;
        // Reads the flag from the table itself, so two printers marked at once would show up as a
        // list of two ids.
        for (const Fila& f : db->conn->consultar(QStringLiteral("SELECT id FROM impresoras WHERE predeterminada = 1")))
            ids << f.entero("id");
        return ids;
    }
    qint64 venta() {
        db->conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago) VALUES "
                                          "('2026-03-02 10:00:00', 100, 40, 'Tarjeta')"));
        // Must be read right after the insert, before another one changes the last id.
        return db->conn->ultimo_id();
    }

private slots:
    void una_sola_impresora_predeterminada() {
        // The outer spaces are deliberate: the checks below expect "Caja" and "EPSON_TM20" without
        // them.
        const qint64 a = db->agregar_impresora(QStringLiteral("  Caja  "), QStringLiteral(" EPSON_TM20 "), true);
        const qint64 b = db->agregar_impresora(QStringLiteral("barra"), QStringLiteral("Zebra"));
        QCOMPARE(predeterminadas(), QList<qint64>{a});  // a plain addition keeps the old default
        const qint64 c = db->agregar_impresora(QStringLiteral("Oficina"), QStringLiteral("HP"), true);
        QCOMPARE(predeterminadas(), QList<qint64>{c});
        QCOMPARE(db->obtener_impresora_predeterminada()->texto("alias"), QStringLiteral("Oficina"));

        QStringList alias;
        for (const Fila& f : db->listar_impresoras()) alias << f.texto("alias");
        // Alphabetical without regard to case: by character code "barra" would come last, and by
        // insertion "Caja" would come first.
        QCOMPARE(alias, (QStringList{"barra", "Caja", "Oficina"}));
        QCOMPARE(db->listar_impresoras()[1].texto("nombre_sistema"), QStringLiteral("EPSON_TM20"));

        db->establecer_impresora_predeterminada(b);
        QCOMPARE(predeterminadas(), QList<qint64>{b});
        // Deleting the default promotes no other printer, though Caja and Oficina are still there.
        db->eliminar_impresora(b);
        QVERIFY(predeterminadas().isEmpty());
        QVERIFY(!db->obtener_impresora_predeterminada());
        db->establecer_impresora_predeterminada(999);
        QVERIFY(predeterminadas().isEmpty());
    }

    void impresora_rechaza_nombres_vacios_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("sistema");
        QTest::addColumn<QString>("mensaje");
        // Each row blanks one name and keeps the other valid, so the message shows which check
        // rejected it.
        QTest::newRow("alias") << "  " << "EPSON" << "El alias de la impresora es obligatorio.";
        QTest::newRow("sistema") << "Caja" << " " << "El nombre de la impresora en el sistema es obligatorio.";
    }
    void impresora_rechaza_nombres_vacios() {
        QFETCH(QString, alias);
        QFETCH(QString, sistema);
        QFETCH(QString, mensaje);
        // Gives the rejected call a default to disturb: if it cleared the old flag before
        // validating, the last check would find no default.
        const qint64 vieja = db->agregar_impresora(QStringLiteral("Vieja"), QStringLiteral("X"), true);
        try {
            db->agregar_impresora(alias, sistema, true);
            QFAIL("debió rechazarse");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), mensaje);
        }
        QCOMPARE(db->listar_impresoras().size(), size_t(1));
        QCOMPARE(predeterminadas(), QList<qint64>{vieja});
    }

    void cobro_vinculado_conserva_la_respuesta() {
        const qint64 v = venta();
        const qint64 id = db->registrar_cobro_terminal(
            {.estado = QStringLiteral("pendiente"), .proveedor = QStringLiteral("mercadopago"), .monto = 100,
             .order_id = QStringLiteral("ORD-1"), .empleado_usuario = QStringLiteral("ana")});
        auto c = db->obtener_cobro_terminal(id);
        // Fields left out when registering are stored as NULL, not as zero.
        QVERIFY(c->es_nulo("venta_id"));
        QVERIFY(c->es_nulo("terminal_id"));
        db->actualizar_cobro_terminal(id, QStringLiteral("aprobado"), std::nullopt, QStringLiteral("{\"status\":\"ok\"}"));
        // Links the sale without passing a response, so the JSON saved by the previous call must
        // survive.
        db->actualizar_cobro_terminal(id, QStringLiteral("aprobado"), v);
        c = db->obtener_cobro_terminal(id);
        QCOMPARE(c->texto("estado"), QStringLiteral("aprobado"));
        QCOMPARE(c->entero("venta_id"), v);
        QCOMPARE(c->texto("respuesta_raw"), QStringLiteral("{\"status\":\"ok\"}"));
        QCOMPARE(c->texto("order_id"), QStringLiteral("ORD-1"));
        QVERIFY(c->es_nulo("error"));
        // Here the sale is the one left out, and the charge must still be found by sale
        // afterwards.
        db->actualizar_cobro_terminal(id, QStringLiteral("error"), std::nullopt, std::nullopt, QStringLiteral("sin red"));
        QCOMPARE(db->obtener_cobro_terminal(id)->texto("error"), QStringLiteral("sin red"));
        QCOMPARE(db->cobros_terminal_por_venta(v).size(), size_t(1));
        QVERIFY(!db->obtener_cobro_terminal(id + 1));
    }

    void listar_cobros_mas_nuevos_con_limite_y_dia() {
        reloj::fijar(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
        for (int i = 0; i < 250; ++i) {
            // Charges 0 to 239 fall on March 1 and 240 to 249 on March 2. Many share one set
            // moment, so the time alone cannot order them.
            if (i == 240) reloj::fijar(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
            db->registrar_cobro_terminal({.estado = QStringLiteral("aprobado"), .proveedor = QStringLiteral("stripe"),
                                          .monto = double(i)});
        }
        const auto todos = db->listar_cobros_terminal();
        // The default limit is 200 and the newest come first: of 250 charges, amounts 249 down to
        // 50 remain.
        QCOMPARE(todos.size(), size_t(200));
        QCOMPARE(todos.front().real("monto"), 249.0);
        QCOMPARE(todos.back().real("monto"), 50.0);
        const auto dia = db->listar_cobros_terminal(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02"));
        QCOMPARE(dia.size(), size_t(10));
        // Needs its own limit, since the 240 charges of that day exceed the default 200.
        QCOMPARE(db->listar_cobros_terminal(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-01"), 1000).size(),
                 size_t(240));
    }

    void facturas_por_venta_y_cancelacion() {
        const qint64 v = venta();
        reloj::fijar(QDateTime(QDate(2026, 3, 2), QTime(10, 30)));
        // A failed attempt is kept as a row of its own, with its error and a null uuid, beside the
        // later good one.
        const qint64 fallida = db->registrar_cfdi({.venta_id = v, .estado = QStringLiteral("error"),
                                                   .receptor_rfc = QStringLiteral("XAXX010101000"),
                                                   .receptor_nombre = QStringLiteral("PUBLICO EN GENERAL"),
                                                   .total = 100, .error = QStringLiteral("RFC inválido")});
        const qint64 buena = db->registrar_cfdi({.venta_id = v, .estado = QStringLiteral("timbrada"),
                                                 .receptor_rfc = QStringLiteral("XAXX010101000"),
                                                 .receptor_nombre = QStringLiteral("PUBLICO EN GENERAL"), .total = 100,
                                                 .uuid = QStringLiteral("A1B2"), .serie = QStringLiteral("F"),
                                                 .folio = QStringLiteral("7")});
        const auto de_venta = db->cfdis_por_venta(v);
        QCOMPARE(de_venta.size(), size_t(2));
        // Both invoices are registered at the same set time, yet the later one must come first.
        QCOMPARE(de_venta[0].entero("id"), buena);
        QCOMPARE(de_venta[1].texto("error"), QStringLiteral("RFC inválido"));
        // The sale is dated 10:00, so 10:30 shows that the date comes from the clock and not from
        // the sale.
        QCOMPARE(db->obtener_cfdi(buena)->texto("fecha"), QStringLiteral("2026-03-02 10:30:00"));
        QVERIFY(db->obtener_cfdi(fallida)->es_nulo("uuid"));
        db->marcar_cfdi_cancelado(buena);
        QCOMPARE(db->obtener_cfdi(buena)->texto("estado"), QStringLiteral("cancelada"));
        // Cancelling changes the state but keeps the row, so the day still lists two.
        QCOMPARE(db->listar_cfdis(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02")).size(), size_t(2));
        QVERIFY(db->listar_cfdis(QStringLiteral("2026-03-03")).empty());
        // A record must name a sale that exists.
        QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos,
                                 db->registrar_cfdi({.venta_id = 999, .estado = QStringLiteral("error"),
                                                     .receptor_rfc = QStringLiteral("X"),
                                                     .receptor_nombre = QStringLiteral("Y")}));
        // The rejected invoice left no row behind.
        QCOMPARE(db->listar_cfdis().size(), size_t(2));
    }
};

// Runs the tests without a GUI application. The moc include below is needed because the Q_OBJECT
// class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestDatabaseRegistros)
#include "test_database_registros.moc"
