/*
 * Exercises the cash shift against a real database, from opening through sales and movements to
 * the cut, the close and the shortage it may leave in the audit log. The tests fix reloj before
 * each step that is dated by it, while sales are inserted by plain SQL with a date of their own.
 * That lets a sale be placed on either side of a shift's window to the second. Since only one
 * shift may be open at a time and several tests leave theirs open, each test counts on starting
 * from a database without shifts.
 */
#include "apoyo.h"
#include "base/reloj.h"

#include <QtTest>
#include <cmath>

// Test data columns travel inside QVariant, so addColumn and QFETCH need this type registered. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// A text that does not fit the pattern gives an invalid QDateTime and no error, so the literals
// must be written to the second.
QDateTime momento(const char* texto) {
    return QDateTime::fromString(QString::fromLatin1(texto), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
}  // namespace

// The database handle db comes from the base class. The helpers before the slots are not private
// slots, so Qt Test does not run them as tests.
class TestDatabaseCaja : public PruebaConBase {
    Q_OBJECT

    void venta(const QString& fecha, double total, const QString& metodo) {
        // Writing the row directly skips the sales code: the date can lie anywhere and the payment
        // method is stored exactly as given, odd spellings included.
        db->conn->ejecutar(
            QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago) VALUES (?, ?, 0, ?)"),
            {fecha, total, metodo});
    }
    // The clock stays at the opening time after the return. A test that needs a later cut has to
    // move it forward itself.
    qint64 abrir_a(const char* cuando, double monto = 500, const QString& quien = QStringLiteral("ana")) {
        reloj::fijar(momento(cuando));
        return db->abrir_turno(quien, monto);
    }
    // The whole message is compared, not just the kind of error. A failed QCOMPARE returns only
    // from this helper, so the calling test goes on to its next line.
    void rechaza(const std::function<void()>& f, const QString& mensaje) { QCOMPARE(rechazo(f), mensaje); }

private slots:
    void esperado_cuenta_solo_efectivo_y_movimientos() {
        const qint64 turno = abrir_a("2026-03-02 08:00:00", 500);
        reloj::fijar(momento("2026-03-02 09:00:00"));
        venta(QStringLiteral("2026-03-02 09:00:00"), 100, QStringLiteral("Efectivo"));
        venta(QStringLiteral("2026-03-02 09:05:00"), 50, QStringLiteral("Tarjeta"));
        venta(QStringLiteral("2026-03-02 09:10:00"), 80, QStringLiteral("Transferencia"));
        venta(QStringLiteral("2026-03-02 09:15:00"), 200, QStringLiteral("Apartado"));
        venta(QStringLiteral("2026-03-02 09:20:00"), 30, QStringLiteral("efectivo"));  // not exactly "Efectivo"
        // The payment belongs to the fourth sale, the "Apartado" one, and relies on ids starting
        // at 1. Its 100 must not reach the expected cash.
        db->conn->ejecutar(QStringLiteral("INSERT INTO abonos (venta_id, fecha, monto) VALUES (4, ?, 100)"),
                           {QStringLiteral("2026-03-02 09:30:00")});
        db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 20, QStringLiteral("cambio"), QStringLiteral("beto"));
        db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 5, QStringLiteral("garrafón"), QStringLiteral("beto"));
        reloj::fijar(momento("2026-03-02 18:00:00"));
        const auto c = db->calcular_corte_caja(turno);
        QCOMPARE(c.ventas_efectivo, 100.0);
        QCOMPARE(c.entradas_caja, 20.0);
        QCOMPARE(c.salidas_caja, 5.0);
        // Opening amount plus cash sales plus entries minus exits: 500 + 100 + 20 - 5 = 615.
        QCOMPARE(c.monto_esperado, 615.0);
        QCOMPARE(c.empleado_usuario, QStringLiteral("ana"));
        QCOMPARE(c.fecha_apertura, QStringLiteral("2026-03-02 08:00:00"));
        QCOMPARE(c.fecha_hasta, QStringLiteral("2026-03-02 18:00:00"));
        // There is no difference until somebody has counted the drawer; a cut alone leaves it
        // empty.
        QVERIFY(!c.diferencia);
    }

    // The figures of the cash-cut note: every method, and card or transfer alone, both ends included.
    void vendido_en_ventana_separa_tarjeta_y_transferencia() {
        venta(QStringLiteral("2026-03-02 07:59:59"), 1000, QStringLiteral("Tarjeta"));  // before the window
        venta(QStringLiteral("2026-03-02 08:00:00"), 100, QStringLiteral("Efectivo"));
        venta(QStringLiteral("2026-03-02 09:05:00"), 50, QStringLiteral("Tarjeta"));
        venta(QStringLiteral("2026-03-02 09:10:00"), 80, QStringLiteral("Transferencia"));
        venta(QStringLiteral("2026-03-02 09:15:00"), 200, QStringLiteral("Apartado"));
        venta(QStringLiteral("2026-03-02 18:00:00"), 7, QStringLiteral("tarjeta"));  // not exactly "Tarjeta"
        venta(QStringLiteral("2026-03-02 18:00:01"), 1000, QStringLiteral("Transferencia"));  // after it
        const auto v = db->vendido_en_ventana(QStringLiteral("2026-03-02 08:00:00"), QStringLiteral("2026-03-02 18:00:00"));
        // 100 + 50 + 80 + 200 + 7 = 437. The lower-case "tarjeta" sale counts in the overall
        // figure but not in the card and transfer one, which is 50 + 80 = 130.
        QCOMPARE(v.todo, 437.0);
        QCOMPARE(v.tarjeta_o_transferencia, 130.0);
        // A window without sales must give plain zeros, although an SQL SUM over no rows is NULL.
        const auto nada = db->vendido_en_ventana(QStringLiteral("2026-03-03 00:00:00"), QStringLiteral("2026-03-03 23:59:59"));
        QCOMPARE(nada.todo, 0.0);
        QCOMPARE(nada.tarjeta_o_transferencia, 0.0);
    }

    // The check has to stay callable after close() and answer false; an exception there would fail
    // the test.
    void conexion_utilizable_hasta_cerrarla() {
        QVERIFY(db->conexion_utilizable());
        db->close();
        QVERIFY(!db->conexion_utilizable());
    }

    // Qt Test calls the function ending in _data first and then runs the test once per row. Both
    // ends of the window are inclusive: a sale of 100 inside gives 500 + 100 = 600, and one second
    // outside leaves 500.
    void ventana_al_segundo_data() {
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<double>("esperado");
        QTest::newRow("en el segundo de apertura") << "2026-03-02 08:00:00" << 600.0;
        QTest::newRow("un segundo antes") << "2026-03-02 07:59:59" << 500.0;
        QTest::newRow("en el segundo del corte") << "2026-03-02 18:00:00" << 600.0;
        QTest::newRow("un segundo después del corte") << "2026-03-02 18:00:01" << 500.0;
    }
    void ventana_al_segundo() {
        QFETCH(QString, fecha);
        QFETCH(double, esperado);
        const qint64 turno = abrir_a("2026-03-02 08:00:00", 500);
        venta(fecha, 100, QStringLiteral("Efectivo"));
        // The shift is still open, so the clock's present time serves as the upper end of the
        // window.
        reloj::fijar(momento("2026-03-02 18:00:00"));
        QCOMPARE(db->calcular_corte_caja(turno).monto_esperado, esperado);
    }

    // Differences of a fraction of a cent are tolerated: 0.004 short passes and 0.006 short is a
    // shortage. A surplus is not one, whatever its size.
    void faltante_al_cerrar_data() {
        QTest::addColumn<double>("contado");
        QTest::addColumn<bool>("faltante");
        QTest::newRow("0.004 de menos") << 499.996 << false;
        QTest::newRow("0.006 de menos") << 499.994 << true;
        QTest::newRow("exacto") << 500.0 << false;
        QTest::newRow("50 de más") << 550.0 << false;
    }
    void faltante_al_cerrar() {
        QFETCH(double, contado);
        QFETCH(bool, faltante);
        const qint64 turno = abrir_a("2026-03-02 08:00:00", 500, QStringLiteral("ana"));
        reloj::fijar(momento("2026-03-02 18:00:00"));
        const auto c = db->cerrar_turno(turno, contado, QStringLiteral("  sin novedad "));
        QCOMPARE(*c.monto_contado, contado);
        // The difference is counted minus expected, negative when cash is missing, and is kept
        // unrounded: 499.996 gives -0.004 even though no shortage is recorded.
        QCOMPARE(*c.diferencia, contado - 500.0);
        auto t = db->conn->consultar_uno(QStringLiteral("SELECT * FROM turnos_caja WHERE id = ?"), {turno});
        QCOMPARE(t->texto("fecha_cierre"), QStringLiteral("2026-03-02 18:00:00"));
        QCOMPARE(t->real("monto_esperado"), 500.0);
        QCOMPARE(t->texto("notas_cierre"), QStringLiteral("sin novedad"));
        QVERIFY(!db->turno_abierto());
        auto a = db->listar_auditoria();
        // Opening and closing a shift write no audit row by themselves, so any row here comes from
        // the shortage.
        QCOMPARE(a.size(), size_t(faltante ? 1 : 0));
        QCOMPARE(db->resumen_faltantes_caja().faltantes_num, faltante ? 1 : 0);
        if (faltante) {
            QCOMPARE(a[0].texto("accion"), QStringLiteral("FALTANTE_CAJA"));
            QCOMPARE(a[0].texto("entidad"), QStringLiteral("turnos_caja"));
            QCOMPARE(a[0].entero("entidad_id"), turno);
            QCOMPARE(a[0].texto("empleado_usuario"), QStringLiteral("ana"));
        }
    }

    // Expected 1500 less counted 1234.50 leaves 265.50. The amounts in the text carry a thousands
    // comma and two decimals, and the summary gives the shortage as a positive figure.
    void detalle_del_faltante_con_miles() {
        const qint64 turno = abrir_a("2026-03-02 08:00:00", 1500, QStringLiteral("ana"));
        reloj::fijar(momento("2026-03-02 18:00:00"));
        db->cerrar_turno(turno, 1234.5);
        QCOMPARE(db->listar_auditoria()[0].texto("detalle"),
                 QStringLiteral("Faltante de $265.50 al cerrar el turno (esperado $1,500.00, contado $1,234.50)"));
        const auto r = db->resumen_faltantes_caja();
        QCOMPARE(r.faltantes_monto, 265.5);
    }

    void cerrar_rechaza() {
        const qint64 turno = abrir_a("2026-03-02 08:00:00");
        const QString negativo = QStringLiteral("El monto contado no puede ser negativo.");
        // The counted amount is refused before the shift is even looked up.
        rechaza([&] { db->cerrar_turno(999, -1); }, negativo);
        // A missing amount and a NaN get the same refusal as a negative one. NaN < 0 is false, so
        // a bare comparison with zero would let it through.
        rechaza([&] { db->cerrar_turno(turno, std::nullopt); }, negativo);
        rechaza([&] { db->cerrar_turno(turno, std::nan("")); }, negativo);
        rechaza([&] { db->cerrar_turno(999, 10); }, QStringLiteral("Ese turno no existe."));
        rechaza([&] { db->calcular_corte_caja(999); }, QStringLiteral("Ese turno no existe."));
        // None of the refusals above may have closed the shift.
        QVERIFY(db->turno_abierto());
        db->cerrar_turno(turno, 500);
        rechaza([&] { db->cerrar_turno(turno, 500); }, QStringLiteral("Ese turno ya está cerrado."));
        // The cut of a closed shift still computes, up to now.
        QCOMPARE(db->calcular_corte_caja(turno).monto_esperado, 500.0);
    }

    // Zero is a valid opening amount, while a negative or missing one is refused. A user name made
    // only of blanks counts as no user.
    void abrir_rechaza_y_acepta_cero() {
        rechaza([&] { db->abrir_turno(QStringLiteral("  "), 100); },
                QStringLiteral("Se requiere un empleado con sesión iniciada para abrir un turno."));
        rechaza([&] { db->abrir_turno(QStringLiteral("ana"), -1); },
                QStringLiteral("El monto de apertura no puede ser negativo."));
        rechaza([&] { db->abrir_turno(QStringLiteral("ana"), std::nullopt); },
                QStringLiteral("El monto de apertura no puede ser negativo."));
        // The refused openings left no row behind.
        QVERIFY(db->listar_turnos_caja().empty());
        const qint64 id = db->abrir_turno(QStringLiteral(" ana "), 0);
        QCOMPARE(db->turno_abierto()->entero("id"), id);
        QCOMPARE(db->turno_abierto()->texto("empleado_usuario"), QStringLiteral("ana"));
        // One shift at a time for the whole register: another employee cannot open a second one
        // either.
        rechaza([&] { db->abrir_turno(QStringLiteral("beto"), 100); }, QStringLiteral("Ya hay un turno de caja abierto."));
        QCOMPARE(db->listar_turnos_caja().size(), size_t(1));
    }

    // A shortage belongs to the day of the close, not of the opening. This shift opens on 2 March
    // and closes on the 3rd, short by 300 - 250 = 50, so only the 3rd reports it.
    void cierre_despues_de_medianoche_cuenta_el_dia_del_corte() {
        const qint64 turno = abrir_a("2026-03-02 23:00:00", 300);
        reloj::fijar(momento("2026-03-03 00:30:00"));
        db->cerrar_turno(turno, 250);
        QCOMPARE(db->resumen_faltantes_caja(QStringLiteral("2026-03-03"), QStringLiteral("2026-03-03")).faltantes_num, 1);
        QCOMPARE(db->resumen_faltantes_caja(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02")).faltantes_num, 0);
        QCOMPARE(db->listar_faltantes_caja(QStringLiteral("2026-03-03")).size(), size_t(1));
        QCOMPARE(db->listar_faltantes_caja(std::nullopt, QStringLiteral("2026-03-02")).size(), size_t(0));
        // A surplus never offsets a shortage.
        const qint64 otro = abrir_a("2026-03-03 08:00:00", 100);
        reloj::fijar(momento("2026-03-03 20:00:00"));
        // This shift closes 400 - 100 = 300 over. The day's shortage must stay at 50 in one shift
        // instead of being netted against it.
        db->cerrar_turno(otro, 400);
        const auto r = db->resumen_faltantes_caja(QStringLiteral("2026-03-03"), QStringLiteral("2026-03-03"));
        QCOMPARE(r.faltantes_monto, 50.0);
        QCOMPARE(r.faltantes_num, 1);
    }

    void movimientos_normalizan_el_tipo_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<std::optional<double>>("monto");
        QTest::addColumn<QString>("resultado");  // stored type, or the refusal
        QTest::newRow("minúsculas con blancos") << "  entrada " << std::optional<double>(20) << "ENTRADA";
        QTest::newRow("salida") << "Salida" << std::optional<double>(5) << "SALIDA";
        QTest::newRow("otro") << "OTRO" << std::optional<double>(5) << "Tipo de movimiento inválido.";
        QTest::newRow("vacío") << "" << std::optional<double>(5) << "Tipo de movimiento inválido.";
        QTest::newRow("monto cero") << "ENTRADA" << std::optional<double>(0) << "El monto debe ser mayor a cero.";
        QTest::newRow("monto negativo") << "SALIDA" << std::optional<double>(-3) << "El monto debe ser mayor a cero.";
        QTest::newRow("sin monto") << "SALIDA" << std::optional<double>() << "El monto debe ser mayor a cero.";
        QTest::newRow("monto no numérico") << "SALIDA" << std::optional<double>(std::nan("")) << "El monto debe ser mayor a cero.";
    }
    void movimientos_normalizan_el_tipo() {
        QFETCH(QString, tipo);
        QFETCH(std::optional<double>, monto);
        QFETCH(QString, resultado);
        // Accepted and refused rows share this body. If a row meant to be refused were accepted,
        // its stored type would not match the expected message, and the first QCOMPARE would fail.
        try {
            const qint64 id = db->registrar_movimiento_caja(tipo, monto);
            auto m = db->conn->consultar_uno(QStringLiteral("SELECT * FROM movimientos_caja WHERE id = ?"), {id});
            QCOMPARE(m->texto("tipo"), resultado);
            // An omitted concept is stored as an empty text, while an omitted employee is stored
            // as NULL.
            QVERIFY(!m->es_nulo("concepto"));
            QCOMPARE(m->texto("concepto"), QString());
            QVERIFY(m->es_nulo("empleado_usuario"));
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), resultado);
            // A refused movement must leave no row.
            QVERIFY(db->listar_movimientos_caja().empty());
        }
    }

    void movimientos_por_dia_y_saldo() {
        reloj::fijar(momento("2026-03-01 10:00:00"));
        db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 100, QStringLiteral(" fondo "));
        reloj::fijar(momento("2026-03-02 10:00:00"));
        db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 30);
        db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 10);
        reloj::fijar(momento("2026-03-03 10:00:00"));
        db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 1);
        const auto dia = db->listar_movimientos_caja(QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02"));
        QCOMPARE(dia.size(), size_t(2));
        QVERIFY(dia[0].entero("id") > dia[1].entero("id"));  // same moment: newest id first
        QCOMPARE(db->listar_movimientos_caja().back().texto("concepto"), QStringLiteral("fondo"));
        // The range covers the first two days: entries 100 + 10 = 110, exits 30, balance 80. The
        // exit of 1 on 3 March stays out.
        const auto s = db->saldo_movimientos_caja(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-02"));
        QCOMPARE(s.entradas, 110.0);
        QCOMPARE(s.salidas, 30.0);
        QCOMPARE(s.saldo, 80.0);
        // An unreadable date matches nothing instead of being ignored; without a filter the
        // balance would be 110 - 31 = 79.
        QCOMPARE(db->saldo_movimientos_caja(QStringLiteral("no es fecha")).saldo, 0.0);
    }

    void listar_turnos_tiene_limite_y_trae_el_abierto() {
        // Plain SQL builds 55 closed shifts at once. The day (i % 28) + 1 stays between 1 and 28,
        // valid in January, and the closing date is filled in so that none of them blocks the
        // opening that follows.
        db->conn->ejecutar(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 55) "
            "INSERT INTO turnos_caja (empleado_usuario, fecha_apertura, monto_apertura, fecha_cierre) "
            "SELECT 'ana', printf('2026-01-%02d 08:00:00', (i % 28) + 1), 0, '2026-02-01 00:00:00' FROM n"));
        const qint64 abierto = abrir_a("2026-03-01 08:00:00", 0);
        const auto t = db->listar_turnos_caja();
        // There are 56 shifts, so the default limit of 50 cuts the list. The open one leads it,
        // having the latest opening date.
        QCOMPARE(t.size(), size_t(50));
        QCOMPARE(t.front().entero("id"), abierto);
        QCOMPARE(db->listar_turnos_caja(5).size(), size_t(5));
    }
};

// Runs the tests under a QCoreApplication, with no window system needed. The .moc include must
// follow because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestDatabaseCaja)
#include "test_database_caja.moc"
