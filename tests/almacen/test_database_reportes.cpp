// The figures of the balance: a month of sales, a return of an older sale, shifts
// closed short and over, special orders paid across two months.
#include "apoyo.h"
#include "almacen/database.h"
#include "base/reloj.h"

#include <QtTest>
#include <cmath>
#include <map>

namespace {

const std::optional<QString> MARZO_1 = QStringLiteral("2026-03-01");
const std::optional<QString> MARZO_31 = QStringLiteral("2026-03-31");

qint64 producto(Database& db, const QString& nombre, double costo = 10, double precio = 25, bool activo = true) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, precio_costo, precio_venta, activo) "
                                     "VALUES (?, ?, ?, ?)"),
                      {nombre, costo, precio, activo});
    return db.conn->ultimo_id();
}
qint64 variante(Database& db, qint64 producto_id, int stock = 0, std::optional<double> costo = std::nullopt,
                std::optional<double> precio = std::nullopt, bool activa = true) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, stock, precio_costo, precio_venta, activo) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {producto_id, stock, costo, precio, activa});
    return db.conn->ultimo_id();
}
qint64 venta(Database& db, const QString& fecha, double total, double costo, const QString& metodo = "Efectivo",
             double saldo = 0) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, saldo_pendiente) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {fecha, total, costo, metodo, saldo});
    return db.conn->ultimo_id();
}
void linea(Database& db, qint64 venta_id, std::optional<qint64> variante_id, const QString& nombre, int cantidad,
           double costo_unitario, double subtotal) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, cantidad, "
                                     "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {venta_id, variante_id, nombre, cantidad, subtotal / cantidad, costo_unitario, subtotal});
}
void turno_cerrado(Database& db, const QString& apertura, const QString& cierre, double diferencia) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO turnos_caja (empleado_usuario, fecha_apertura, monto_apertura, "
                                     "fecha_cierre, monto_esperado, monto_contado, diferencia) "
                                     "VALUES ('ana', ?, 0, ?, 100, ?, ?)"),
                      {apertura, cierre, 100 + diferencia, diferencia});
}
void movimiento(Database& db, const QString& tabla, const QString& fecha, const QString& tipo, double cuanto,
                std::optional<qint64> variante_id = std::nullopt) {
    if (tabla == QLatin1String("caja"))
        db.conn->ejecutar(QStringLiteral("INSERT INTO movimientos_caja (fecha, tipo, monto, concepto) VALUES (?, ?, ?, '')"),
                          {fecha, tipo, cuanto});
    else
        db.conn->ejecutar(QStringLiteral("INSERT INTO movimientos_inventario (fecha, variante_id, nombre_producto, tipo, "
                                         "cantidad, motivo) VALUES (?, ?, 'Pastel', ?, ?, '')"),
                          {fecha, variante_id, tipo, qint64(cuanto)});
}

// February, March and April of one shop.
struct Tienda {
    BaseTemporal tmp;
    std::unique_ptr<Database> db = tmp.abrir();
    qint64 pastel = 0, grande = 0, chico = 0, gelatina = 0, venta_febrero = 0, pedido = 0;

    Tienda() {
        Database& d = *db;
        pastel = producto(d, QStringLiteral("Pastel"));
        grande = variante(d, pastel, 10);
        chico = variante(d, pastel, 10);
        gelatina = variante(d, producto(d, QStringLiteral("Gelatina")), 10);
        producto(d, QStringLiteral("Budín"));
        producto(d, QStringLiteral("arroz con leche"));
        producto(d, QStringLiteral("Viejo"), 1, 1, false);

        // A February sale with the same size on two lines (costs 12 and 15) and a service.
        venta_febrero = venta(d, QStringLiteral("2026-02-20 17:00:00"), 100, 39);
        linea(d, venta_febrero, grande, QStringLiteral("Pastel"), 2, 12, 60);
        linea(d, venta_febrero, grande, QStringLiteral("Pastel"), 1, 15, 30);
        linea(d, venta_febrero, std::nullopt, QStringLiteral("Decorado"), 1, 0, 10);

        const qint64 b = venta(d, QStringLiteral("2026-03-01 10:00:00"), 220, 80);
        linea(d, b, grande, QStringLiteral("Pastel"), 4, 20, 200);
        linea(d, b, std::nullopt, QStringLiteral("Velitas"), 2, 0, 20);
        const qint64 c = venta(d, QStringLiteral("2026-03-03 12:00:00"), 50, 20, QStringLiteral("Tarjeta"));
        linea(d, c, chico, QStringLiteral("Pastel"), 1, 20, 50);
        // A special order of 500 with 200 down in March and 300 paid in April.
        pedido = venta(d, QStringLiteral("2026-03-03 18:30:00"), 500, 150, METODO_PEDIDO, 0);
        linea(d, pedido, gelatina, QStringLiteral("Gelatina"), 1, 150, 500);
        d.conn->ejecutar(QStringLiteral("INSERT INTO abonos (venta_id, fecha, monto) VALUES (?, '2026-04-02 11:00:00', 300)"),
                         {pedido});
        venta(d, QStringLiteral("2026-04-05 09:00:00"), 80, 30);

        turno_cerrado(d, QStringLiteral("2026-02-28 20:00:00"), QStringLiteral("2026-03-02 01:00:00"), -50);
        turno_cerrado(d, QStringLiteral("2026-03-03 08:00:00"), QStringLiteral("2026-03-03 21:00:00"), 20);
        turno_cerrado(d, QStringLiteral("2026-03-04 08:00:00"), QStringLiteral("2026-03-04 21:00:00"), -0.004);
        turno_cerrado(d, QStringLiteral("2026-02-10 08:00:00"), QStringLiteral("2026-02-10 21:00:00"), -30);
        d.conn->ejecutar(QStringLiteral("INSERT INTO turnos_caja (empleado_usuario, fecha_apertura, monto_apertura) "
                                        "VALUES ('ana', '2026-03-05 08:00:00', 0)"));

        movimiento(d, QStringLiteral("inventario"), QStringLiteral("2026-03-01 09:00:00"), TIPO_ENTRADA, 5, grande);
        movimiento(d, QStringLiteral("inventario"), QStringLiteral("2026-03-04 09:00:00"), TIPO_ENTRADA, 3, grande);
        movimiento(d, QStringLiteral("inventario"), QStringLiteral("2026-03-02 09:00:00"), TIPO_SALIDA, 2, grande);
        movimiento(d, QStringLiteral("inventario"), QStringLiteral("2026-02-01 09:00:00"), TIPO_ENTRADA, 10, grande);
        movimiento(d, QStringLiteral("caja"), QStringLiteral("2026-03-01 09:00:00"), TIPO_ENTRADA, 100);
        movimiento(d, QStringLiteral("caja"), QStringLiteral("2026-02-01 09:00:00"), TIPO_SALIDA, 5);
        d.conn->commit();

        // In March, two pieces of the February size and its service come back.
        reloj::fijar(QDateTime(QDate(2026, 3, 2), QTime(16, 0)));
        d.registrar_devolucion(venta_febrero,
                               {{grande, QStringLiteral("Pastel"), std::nullopt, 2, 30},
                                {std::nullopt, QStringLiteral("Decorado"), std::nullopt, 1, 10}},
                               QStringLiteral("Llegó aplastado"), QStringLiteral("ana"));
        reloj::fijar(std::nullopt);
    }
};

std::optional<QString> opcional(const QString& t) { return t.isEmpty() ? std::nullopt : std::optional<QString>(t); }

// The balance's figures as plain SQL gave them before they were folded in memory: the
// reference the store's answers must keep matching. Bounds as the store sets them: by the
// day date() reads and by the stored text itself, a day no calendar has matching nothing.
QString periodo(const QString& columna, const std::optional<QString>& a, const std::optional<QString>& b,
                Parametros& p) {
    QString sql;
    for (const auto& [cota, signo] : {std::pair{a, ">="}, std::pair{b, "<="}}) {
        if (!cota) continue;
        if (!QDate::fromString(*cota, QStringLiteral("yyyy-MM-dd")).isValid()) return QStringLiteral(" AND 0");
        sql += QStringLiteral(" AND date(%1) %2 date(?) AND %1 %2 ?").arg(columna, QLatin1String(signo));
        p.emplace_back(*cota);
        p.emplace_back(signo[0] == '>' ? *cota : *cota + QLatin1Char('~'));
    }
    return sql;
}
Filas mas_vendidos_en_sql(Database& db, const std::optional<QString>& a, const std::optional<QString>& b) {
    Parametros p;
    return db.conn->consultar(QStringLiteral("SELECT vd.nombre_producto, SUM(vd.cantidad) AS cantidad_total, "
                                             "TOTAL(vd.subtotal) AS total_vendido FROM venta_detalle vd "
                                             "JOIN ventas v ON v.id = vd.venta_id WHERE 1 = 1") +
                                  periodo(QStringLiteral("v.fecha"), a, b, p) +
                                  QStringLiteral(" GROUP BY vd.nombre_producto ORDER BY cantidad_total DESC, "
                                                 "total_vendido DESC, vd.nombre_producto"),
                              p);
}
Filas menos_vendidos_en_sql(Database& db, const std::optional<QString>& a, const std::optional<QString>& b) {
    Parametros p;
    const QString del_periodo = periodo(QStringLiteral("v.fecha"), a, b, p);
    Filas filas = db.conn->consultar(
        QStringLiteral("SELECT p.nombre AS nombre_producto, COALESCE(s.cantidad, 0) AS cantidad_total, "
                       "COALESCE(s.total, 0.0) AS total_vendido FROM productos p LEFT JOIN ("
                       "  SELECT va.producto_id, SUM(vd.cantidad) AS cantidad, TOTAL(vd.subtotal) AS total "
                       "  FROM venta_detalle vd JOIN ventas v ON v.id = vd.venta_id "
                       "  JOIN variantes va ON va.id = vd.variante_id WHERE 1 = 1") +
            del_periodo +
            QStringLiteral("  GROUP BY va.producto_id) s ON s.producto_id = p.id WHERE p.activo = 1 ORDER BY p.id"),
        p);
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& x, const Fila& y) {
        if (x.entero("cantidad_total") != y.entero("cantidad_total"))
            return x.entero("cantidad_total") < y.entero("cantidad_total");
        return x.texto("nombre_producto").compare(y.texto("nombre_producto"), Qt::CaseInsensitive) < 0;
    });
    return filas;
}
Filas dias_en_sql(Database& db, const std::optional<QString>& a, const std::optional<QString>& b) {
    Parametros p;
    return db.conn->consultar(QStringLiteral("SELECT date(fecha) AS dia, TOTAL(total) AS ingresos, TOTAL(costo_total) "
                                             "AS costos, COUNT(*) AS num_ventas FROM ventas WHERE 1 = 1") +
                                  periodo(QStringLiteral("fecha"), a, b, p) +
                                  QStringLiteral(" GROUP BY date(fecha) ORDER BY dia"),
                              p);
}

// Same names in the same order, the same pieces and the same money (summed in another
// order, so equal to far below a cent), each value of the same storage class.
void comparar_ranking(const Filas& obtenidas, const Filas& esperadas, int limite) {
    const size_t n = limite < 0 ? esperadas.size() : std::min(esperadas.size(), size_t(limite));
    QCOMPARE(obtenidas.size(), n);
    for (size_t i = 0; i < n; ++i) {
        const Fila &o = obtenidas[i], &e = esperadas[i];
        QCOMPARE(o.texto("nombre_producto"), e.texto("nombre_producto"));
        QCOMPARE(o.entero("cantidad_total"), e.entero("cantidad_total"));
        QVERIFY(o["cantidad_total"].es_entero());
        QVERIFY(o["total_vendido"].es_real());
        QVERIFY2(std::abs(o.real("total_vendido") - e.real("total_vendido")) < 1e-6,
                 qPrintable(e.texto("nombre_producto")));
    }
}

// A year of a small shop on purpose made awkward: names that differ only by case or
// accents, a product renamed between sales, services, inactive products, unsold ones,
// amounts with cents, and moments the store never writes but an old file may hold.
struct TiendaRevuelta {
    BaseTemporal tmp;
    std::unique_ptr<Database> db = tmp.abrir();

    TiendaRevuelta() {
        Database& d = *db;
        const QStringList nombres = {"Pastel", "pastel", "Pástel", "Budín", "budin", "Éclair", "eclair", "Concha",
                                     "Dona", "Flan", "Gelatina", "Mousse", "Pay", "Rosca", "Tarta", "Churro"};
        std::vector<qint64> variantes;
        for (int i = 0; i < nombres.size(); ++i) {
            const qint64 p = producto(d, nombres[i], 10, 25, i % 7 != 6);
            for (int k = 0; k < 1 + i % 3; ++k) variantes.push_back(variante(d, p, 5));
        }
        producto(d, QStringLiteral("Sin vender"));
        producto(d, QStringLiteral("sin vender"));
        const QStringList momentos = {
            "2026-02-27 10:00:00", "2026-03-01 00:00:00", "2026-03-01 23:59:59", "2026-03-02 12:00:00",
            "2026-03-05T10:00:00", "2026-03-07 10:00",    "2026-03-10 24:00:00", "2026-02-29 09:00:00",
            "2026-03-15 08:30:00", "2026-03-31 23:59:59", "2026-04-01 00:00:00", "2026-03-20 10:00:00.500",
            "ayer",                "2026-03-12 18:00:00", "2026-03-12 19:00:00", "2461112.5"};
        quint32 semilla = 7;
        const auto azar = [&](int n) {
            semilla = semilla * 1103515245u + 12345u;
            return int((semilla >> 16) % quint32(n));
        };
        for (int v = 0; v < 240; ++v) {
            const QString cuando = momentos[v % momentos.size()];
            const double total = 10 + azar(50000) / 100.0;
            const qint64 id = venta(d, cuando, total, total / 3, v % 11 == 0 ? METODO_PEDIDO : QStringLiteral("Efectivo"),
                                    v % 22 == 0 ? 7.5 : 0);
            for (int r = 0, renglones = 1 + azar(4); r < renglones; ++r) {
                const size_t cual = size_t(azar(int(variantes.size())));
                const qint64 variante_id = variantes[cual];
                const QString nombre = db->conn->escalar(QStringLiteral("SELECT p.nombre FROM productos p JOIN variantes v "
                                                                         "ON v.producto_id = p.id WHERE v.id = ?"),
                                                         {variante_id})
                                           .texto();
                // Now and then the line of a product before it was renamed, or a service.
                if (azar(9) == 0)
                    linea(d, id, variante_id, nombre + QStringLiteral(" (antes)"), 1 + azar(3), 4, 12.35 + azar(100));
                else if (azar(8) == 0)
                    linea(d, id, std::nullopt, QStringLiteral("Decorado"), 1, 0, 15.10);
                else
                    linea(d, id, variante_id, nombre, 1 + azar(4), 4, 0.1 * (1 + azar(997)));
            }
            if (v % 11 == 0)
                d.conn->ejecutar(QStringLiteral("INSERT INTO abonos (venta_id, fecha, monto) VALUES (?, ?, ?)"),
                                 {id, momentos[(v + 3) % momentos.size()], 1.25 + v});
        }
        d.conn->commit();
    }
};


}  // namespace

class PruebaReportes : public QObject {
    Q_OBJECT

private slots:
    void resumen_del_mes() {
        Tienda t;
        const Fila r = t.db->resumen_periodo(MARZO_1, MARZO_31);
        QCOMPARE(r.entero("num_ventas"), 3);
        // 770 sold in March, 60 + 10 returned (the refund of what the February lines took in).
        QCOMPARE(r.real("devoluciones_monto"), 70.0);
        QCOMPARE(r.real("ingresos"), 700.0);
        // 250 of March costs, minus 2 pieces at the 12 of the first line of that size.
        QCOMPARE(r.real("costos"), 226.0);
        QCOMPARE(r.real("ganancia_operativa"), 474.0);
        // The shift counted on March 2 was 50 short; the surplus and the 0.004 do not count.
        QCOMPARE(r.real("faltantes_monto"), 50.0);
        QCOMPARE(r.entero("faltantes_num"), 1);
        QCOMPARE(r.real("ganancia"), 424.0);
        QVERIFY(r["ingresos"].es_real());
        QVERIFY(r["num_ventas"].es_entero());

        // February keeps its own sale whole: the return belongs to the month it was made.
        const Fila feb = t.db->resumen_periodo(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28"));
        QCOMPARE(feb.real("ingresos"), 100.0);
        QCOMPARE(feb.real("faltantes_monto"), 30.0);
        const Fila todo = t.db->resumen_periodo();
        QCOMPARE(todo.entero("num_ventas"), 5);
        QCOMPARE(todo.real("ingresos"), 880.0);
    }

    // A shortage exactly as large as the operating profit leaves nothing: not a hair below
    // zero from the binary sums, which the page would paint as a loss of $0.00.
    void una_ganancia_de_nada_es_cero() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        venta(*db, QStringLiteral("2026-03-02 10:00:00"), 460, 42.35);
        const double esperado = 1522, contado = 1104.35;
        db->conn->ejecutar(QStringLiteral("INSERT INTO turnos_caja (empleado_usuario, fecha_apertura, monto_apertura, "
                                          "fecha_cierre, monto_esperado, monto_contado, diferencia) "
                                          "VALUES ('ana', '2026-03-02 08:00:00', 0, '2026-03-02 21:00:00', ?, ?, ?)"),
                           {esperado, contado, contado - esperado});
        db->conn->commit();
        const Fila r = db->resumen_periodo(MARZO_1, MARZO_31);
        QCOMPARE(r.real("ganancia_operativa"), 417.65);
        QCOMPARE(r.real("faltantes_monto"), 417.65);
        QVERIFY2(r.real("ganancia") == 0.0, qPrintable(QString::number(r.real("ganancia"), 'g', 17)));
    }

    void limites_del_periodo_data() {
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<int>("ventas");
        QTest::newRow("un día") << "2026-03-03" << "2026-03-03" << 2;
        QTest::newRow("con hora, es el mismo día") << "2026-03-03 18:30" << "2026-03-03 00:00" << 2;
        QTest::newRow("solo inicio") << "2026-03-03" << "" << 3;
        QTest::newRow("solo fin") << "" << "2026-03-01" << 2;
        QTest::newRow("inicio que no es fecha") << "ayer" << "" << 0;
        QTest::newRow("fin que no es fecha") << "2026-03-01" << "mañana" << 0;
        // The engine's date() rolls these over into March 2nd and May 1st; no calendar has them.
        QTest::newRow("inicio 30 de febrero") << "2026-02-30" << "" << 0;
        QTest::newRow("fin 31 de abril") << "" << "2026-04-31" << 0;
    }
    void limites_del_periodo() {
        QFETCH(QString, inicio);
        QFETCH(QString, fin);
        QFETCH(int, ventas);
        Tienda t;
        QCOMPARE(t.db->resumen_periodo(opcional(inicio), opcional(fin)).entero("num_ventas"), ventas);
    }

    void ganancia_por_dia_llena_los_dias_sin_venta() {
        Tienda t;
        const auto dias = t.db->ganancia_por_dia(MARZO_1, QStringLiteral("2026-03-03"));
        QCOMPARE(dias.size(), size_t(3));
        QCOMPARE(dias[0].texto("dia"), QStringLiteral("2026-03-01"));
        QCOMPARE(dias[0].real("ingresos"), 220.0);
        QCOMPARE(dias[0].real("ganancia"), 140.0);
        QCOMPARE(dias[1].texto("dia"), QStringLiteral("2026-03-02"));
        QCOMPARE(dias[1].real("ingresos"), 0.0);
        QCOMPARE(dias[1].entero("num_ventas"), 0);
        QCOMPARE(dias[2].real("ingresos"), 550.0);  // returns are not taken off here
        QCOMPARE(dias[2].real("costos"), 170.0);
        QCOMPARE(dias[2].entero("num_ventas"), 2);

        // Without bounds: from the first to the last day with sales, every day between.
        const auto todos = t.db->ganancia_por_dia();
        QCOMPARE(todos.front().texto("dia"), QStringLiteral("2026-02-20"));
        QCOMPARE(todos.back().texto("dia"), QStringLiteral("2026-04-05"));
        QCOMPARE(todos.size(), size_t(9 + 31 + 5));
        // A bound past the sales stretches the chart to it.
        QCOMPARE(t.db->ganancia_por_dia(QStringLiteral("2026-04-05"), QStringLiteral("2026-04-07 23:00")).size(),
                 size_t(3));

        BaseTemporal vacia;
        QVERIFY(vacia.abrir()->ganancia_por_dia().empty());
        QCOMPARE(vacia.abrir()->ganancia_por_dia(MARZO_1, MARZO_31).size(), size_t(31));
    }

    // A bound that is not a real day matches nothing in every period listing and summary.
    void un_dia_que_no_existe_no_cuenta_nada() {
        Tienda t;
        Database& d = *t.db;
        d.conn->ejecutar(QStringLiteral("UPDATE ventas SET fecha_entrega = '2026-03-10 18:00' WHERE id = ?"), {t.pedido});
        d.conn->commit();
        const std::optional<QString> no_existe = QStringLiteral("2026-02-30");
        const std::optional<QString> nada = std::nullopt;
        // The same listings with a real day hold rows, so each check below can fail.
        QVERIFY(!d.historial_ventas(QStringLiteral("2026-03-02")).empty());
        QVERIFY(!d.listar_pedidos_especiales(nada, QStringLiteral("2026-03-02")).empty());
        for (const auto& [inicio, fin] : {std::pair{no_existe, nada}, std::pair{nada, no_existe}}) {
            QVERIFY(d.historial_ventas(inicio, fin).empty());
            QVERIFY(d.historial_abonos(inicio, fin).empty());
            QVERIFY(d.listar_movimientos_caja(inicio, fin).empty());
            QVERIFY(d.listar_movimientos_inventario(inicio, fin).empty());
            QVERIFY(d.listar_pedidos_especiales(nada, inicio, fin).empty());
            QVERIFY(d.listar_faltantes_caja(inicio, fin).empty());
            QVERIFY(d.productos_mas_vendidos(inicio, fin).empty());
            QVERIFY(d.ganancia_por_dia(inicio, fin).empty());
            QCOMPARE(d.resumen_periodo(inicio, fin).real("devoluciones_monto"), 0.0);
            QCOMPARE(d.resumen_abonos_periodo(inicio, fin).real("abonos_cobrados_periodo"), 0.0);
        }
        // The phone's orders: a day that does not exist brings in no order delivered since it.
        d.conn->ejecutar(QStringLiteral("UPDATE ventas SET estado_pedido = 'Entregado' WHERE id = ?"), {t.pedido});
        d.conn->commit();
        QCOMPARE(d.pedidos_vigentes(QStringLiteral("2026-03-01")).size(), size_t(1));
        QVERIFY(d.pedidos_vigentes(QStringLiteral("2026-02-30")).empty());
    }

    // 0001-01-01 to 9999-12-31 was 3.6 million rows and seconds of work: a range no shop
    // can have fills only the days between its first and last sale; real periods are whole.
    void ganancia_por_dia_de_un_rango_absurdo() {
        Tienda t;
        const auto dias = t.db->ganancia_por_dia(QStringLiteral("0001-01-01"), QStringLiteral("9999-12-31"));
        QCOMPARE(dias.size(), size_t(9 + 31 + 5));
        QCOMPARE(dias.front().texto("dia"), QStringLiteral("2026-02-20"));
        QCOMPARE(dias.back().texto("dia"), QStringLiteral("2026-04-05"));
        BaseTemporal vacia;
        QVERIFY(vacia.abrir()->ganancia_por_dia(QStringLiteral("0001-01-01"), QStringLiteral("9999-12-31")).empty());
        // Ten years stay ten years of days.
        QCOMPARE(t.db->ganancia_por_dia(QStringLiteral("2020-01-01"), QStringLiteral("2029-12-31")).size(),
                 size_t(QDate(2020, 1, 1).daysTo(QDate(2029, 12, 31)) + 1));
    }

    void pedidos_y_lo_cobrado_en_cada_mes() {
        Tienda t;
        const Fila marzo = t.db->resumen_abonos_periodo(MARZO_1, MARZO_31);
        QCOMPARE(marzo.entero("num_ventas_abono_apartado"), 1);
        QCOMPARE(marzo.real("monto_ventas_abono_apartado"), 500.0);
        QCOMPARE(marzo.real("saldo_pendiente_actual"), 0.0);
        QCOMPARE(marzo.real("abonos_cobrados_periodo"), 200.0);
        const Fila abril = t.db->resumen_abonos_periodo(QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30"));
        QCOMPARE(abril.entero("num_ventas_abono_apartado"), 0);
        QCOMPARE(abril.real("abonos_cobrados_periodo"), 300.0);
        QCOMPARE(t.db->resumen_abonos_periodo().real("abonos_cobrados_periodo"), 500.0);
    }

    void movimientos_servicios_y_caja_del_mes() {
        Tienda t;
        const Fila m = t.db->resumen_movimientos_servicios_periodo(MARZO_1, MARZO_31);
        QCOMPARE(m.entero("entradas_num"), 2);
        QCOMPARE(m.entero("entradas_cantidad"), 8);
        QCOMPARE(m.entero("salidas_num"), 1);
        QCOMPARE(m.entero("salidas_cantidad"), 2);
        QCOMPARE(m.entero("servicios_num"), 1);
        QCOMPARE(m.real("servicios_total"), 20.0);
        const Fila c = t.db->resumen_caja_servicios_periodo(MARZO_1, MARZO_31);
        QCOMPARE(c.real("caja_entradas"), 100.0);
        QCOMPARE(c.real("caja_salidas"), 70.0);  // the refund of the return
        QCOMPARE(t.db->resumen_caja_servicios_periodo().real("caja_salidas"), 75.0);
    }

    void mas_y_menos_vendidos() {
        Tienda t;
        const auto mas = t.db->productos_mas_vendidos(MARZO_1, MARZO_31);
        QCOMPARE(mas.size(), size_t(3));
        QCOMPARE(mas[0].texto("nombre_producto"), QStringLiteral("Pastel"));  // both sizes as one row
        QCOMPARE(mas[0].entero("cantidad_total"), 5);
        QCOMPARE(mas[0].real("total_vendido"), 250.0);
        QCOMPARE(mas[1].texto("nombre_producto"), QStringLiteral("Velitas"));
        QCOMPARE(t.db->productos_mas_vendidos(MARZO_1, MARZO_31, 1).size(), size_t(1));

        const auto menos = t.db->productos_menos_vendidos(MARZO_1, MARZO_31);
        QStringList nombres;
        for (const Fila& f : menos) nombres << f.texto("nombre_producto");
        // Unsold first, by name without regard to case; no service, no inactive product.
        QCOMPARE(nombres, (QStringList{QStringLiteral("arroz con leche"), QStringLiteral("Budín"),
                                       QStringLiteral("Gelatina"), QStringLiteral("Pastel")}));
        QCOMPARE(menos[0].entero("cantidad_total"), 0);
        QCOMPARE(menos[0].real("total_vendido"), 0.0);
        QCOMPARE(menos[3].entero("cantidad_total"), 5);
        QCOMPARE(t.db->productos_menos_vendidos(MARZO_1, MARZO_31, 2).size(), size_t(2));
    }

    void valor_del_inventario() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 p = producto(*db, QStringLiteral("Pan"), 10, 25);
        variante(*db, p, 3);                        // the product's cost and price
        variante(*db, p, 2, 4.0, 9.0);              // its own
        variante(*db, p, 100, 1.0, 1.0, false);     // inactive: does not count
        variante(*db, producto(*db, QStringLiteral("Baja"), 5, 5, false), 50);
        db->conn->commit();
        const Fila v = db->valor_inventario();
        QCOMPARE(v.real("costo"), 38.0);
        QCOMPARE(v.real("venta"), 93.0);
    }

    void rankings_y_dias_como_en_sql_data() {
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::newRow("marzo") << "2026-03-01" << "2026-03-31";
        QTest::newRow("todo el historial") << "" << "";
        QTest::newRow("desde el día 12") << "2026-03-12" << "";
        QTest::newRow("hasta el día 1") << "" << "2026-03-01";
        QTest::newRow("un solo día") << "2026-03-12" << "2026-03-12";
        QTest::newRow("día que no existe") << "2026-02-30" << "2026-03-31";
        QTest::newRow("periodo sin ventas") << "2027-01-01" << "2027-12-31";
    }
    void rankings_y_dias_como_en_sql() {
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        TiendaRevuelta t;
        Database& db = *t.db;
        const auto a = opcional(desde), b = opcional(hasta);

        const Filas mas = mas_vendidos_en_sql(db, a, b), menos = menos_vendidos_en_sql(db, a, b);
        for (int limite : {-1, 10, 3}) {
            const Database::RankingProductos r = db.ranking_productos(a, b, limite, limite);
            comparar_ranking(r.mas_vendidos, mas, limite);
            comparar_ranking(r.menos_vendidos, menos, limite);
            comparar_ranking(db.productos_mas_vendidos(a, b, limite), mas, limite);
            comparar_ranking(db.productos_menos_vendidos(a, b, limite), menos, limite);
        }
        QVERIFY(db.ranking_productos(a, b, 0, 0).mas_vendidos.empty());
        QCOMPARE(db.ranking_productos(a, b, 0, 5).mas_vendidos.size(), size_t(0));

        // Every day the engine grouped is in the chart with its figures, the rest are zeros.
        // When the chart runs from one real day to another, a "2026-02-29" that date() lets
        // through has no place among the calendar's days; else the rows are the engine's.
        const Filas en_sql = dias_en_sql(db, a, b);
        const auto es_dia = [](const QString& t) { return QDate::fromString(t, QStringLiteral("yyyy-MM-dd")).isValid(); };
        const bool calendario = en_sql.empty() || (es_dia(a.value_or(en_sql.front().texto("dia"))) &&
                                                    es_dia(b.value_or(en_sql.back().texto("dia"))));
        std::map<QString, Fila> por_dia;
        for (const Fila& f : en_sql)
            if (!calendario || es_dia(f.texto("dia"))) por_dia.emplace(f.texto("dia"), f);
        const auto dias = db.ganancia_por_dia(a, b);
        size_t vistos = 0;
        for (const Fila& d : dias) {
            const auto it = por_dia.find(d.texto("dia"));
            if (it == por_dia.end()) {
                QCOMPARE(d.entero("num_ventas"), 0);
                QCOMPARE(d.real("ingresos"), 0.0);
                continue;
            }
            ++vistos;
            QCOMPARE(d.entero("num_ventas"), it->second.entero("num_ventas"));
            QVERIFY(std::abs(d.real("ingresos") - it->second.real("ingresos")) < 1e-6);
            QVERIFY(std::abs(d.real("costos") - it->second.real("costos")) < 1e-6);
            QVERIFY(std::abs(d.real("ganancia") - (it->second.real("ingresos") - it->second.real("costos"))) < 1e-6);
        }
        QCOMPARE(vistos, por_dia.size());

        // The special orders, read through their own index, as over every sale.
        Parametros p{METODO_PEDIDO};
        const auto pedidos = db.conn->consultar_uno(
            QStringLiteral("SELECT COUNT(*) AS num, TOTAL(total) AS monto, TOTAL(saldo_pendiente) AS saldo FROM ventas "
                           "WHERE metodo_pago = ?") + periodo(QStringLiteral("fecha"), a, b, p), p);
        const Fila abonos = db.resumen_abonos_periodo(a, b);
        QCOMPARE(abonos.entero("num_ventas_abono_apartado"), pedidos->entero("num"));
        QVERIFY(std::abs(abonos.real("monto_ventas_abono_apartado") - pedidos->real("monto")) < 1e-6);
        QVERIFY(std::abs(abonos.real("saldo_pendiente_actual") - pedidos->real("saldo")) < 1e-6);
    }

    // Moments the store never writes still fall on the day the engine's date() gives them,
    // and the whole history keeps the row of those date() cannot read first, as the engine
    // sorts a NULL, with an empty day.
    void dias_de_momentos_raros() {
        TiendaRevuelta t;
        const auto dias = t.db->ganancia_por_dia();
        const Filas en_sql = dias_en_sql(*t.db, std::nullopt, std::nullopt);
        QCOMPARE(dias.size(), en_sql.size());  // with an unreadable day the chart is not filled in
        for (size_t i = 0; i < dias.size(); ++i) {
            QCOMPARE(dias[i].texto("dia"), en_sql[i].texto("dia"));
            QCOMPARE(dias[i].entero("num_ventas"), en_sql[i].entero("num_ventas"));
        }
        QVERIFY(en_sql.front()["dia"].es_nulo());
        QCOMPARE(dias.front().texto("dia"), QString());
    }

    void solo_fecha() {
        QCOMPARE(Database::_solo_fecha(QStringLiteral("2026-09-02 18:30")), std::optional<QString>(QStringLiteral("2026-09-02")));
        QCOMPARE(Database::_solo_fecha(QStringLiteral("2026-09-02")), std::optional<QString>(QStringLiteral("2026-09-02")));
        QVERIFY(!Database::_solo_fecha(QString()));
    }
};

QTEST_GUILESS_MAIN(PruebaReportes)
#include "test_database_reportes.moc"
