// The figures of the Reports / Balance page: every operation here only reads.
#include "almacen/database.h"

#include "almacen/validacion.h"

#include <QDate>
#include <algorithm>

namespace {

Fila registro(std::initializer_list<std::pair<const char*, Valor>> campos) {
    auto columnas = std::make_shared<QStringList>();
    std::vector<Valor> valores;
    for (const auto& [nombre, valor] : campos) {
        columnas->append(QString::fromUtf8(nombre));
        valores.push_back(valor);
    }
    return Fila(std::move(columnas), std::move(valores));
}

bool es_dia(const QString& texto) {
    return QDate::fromString(texto, QStringLiteral("yyyy-MM-dd")).isValid();
}

// No shop's chart spans more days than this (a century); a wider period keeps its days
// with sales and fills only the span between the first and the last of them.
constexpr qint64 DIAS_MAXIMOS_POR_DIA = 36'600;

}  // namespace

std::optional<QString> Database::_solo_fecha(const QString& valor) {
    if (valor.isEmpty()) return std::nullopt;
    return valor.left(10);
}

QString Database::_condicion_periodo(const QString& columna, const std::optional<QString>& fecha_inicio,
                                     const std::optional<QString>& fecha_fin, Parametros& parametros) {
    // date() of a text that is not a date is null, and a null bound matches no row. But
    // date() also takes "2026-02-30" and rolls it over to March 2nd: a bound whose day no
    // calendar has must match nothing as well, so it is caught before the engine sees it.
    QString sql;
    auto cota = [&](const std::optional<QString>& fecha, const char* comparacion) {
        if (!fecha || fecha->isEmpty()) return;
        if (!validacion::es_dia(*fecha)) {
            sql += QStringLiteral(" AND 0");
            return;
        }
        sql += QStringLiteral(" AND date(%1) %2 date(?)").arg(columna, QLatin1String(comparacion));
        parametros.emplace_back(*fecha);
        // The same bound on the stored text itself, which an index on the column can serve:
        // a stored moment "%Y-%m-%d %H:%M:%S" lies on its day's side of "day" and "day~".
        const bool desde = comparacion[0] == '>';
        sql += QStringLiteral(" AND %1 %2 ?").arg(columna, QLatin1String(comparacion));
        const QString dia = fecha->left(10);
        parametros.emplace_back(desde ? dia : dia + QLatin1Char('~'));
    };
    cota(fecha_inicio, ">=");
    cota(fecha_fin, "<=");
    return sql;
}

Fila Database::resumen_periodo(const std::optional<QString>& fecha_inicio, const std::optional<QString>& fecha_fin) {
    Parametros p;
    const auto ventas = conn->consultar_uno(
        QStringLiteral("SELECT TOTAL(total) AS ingresos, TOTAL(costo_total) AS costos, COUNT(*) AS num_ventas "
                       "FROM ventas WHERE 1 = 1") +
            _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p),
        p);

    // Returns count on the day they were made, whatever the day of the sale. The
    // returned cost is the unit cost the sale recorded for that variant (its first line).
    Parametros pd;
    const auto devuelto = conn->consultar_uno(
        QStringLiteral("SELECT TOTAL(dd.subtotal) AS monto, "
                       "TOTAL(dd.cantidad * COALESCE((SELECT vd.costo_unitario FROM venta_detalle vd "
                       "  WHERE vd.venta_id = d.venta_id AND vd.variante_id = dd.variante_id "
                       "  ORDER BY vd.id LIMIT 1), 0)) AS costo "
                       "FROM devolucion_detalle dd JOIN devoluciones d ON d.id = dd.devolucion_id WHERE 1 = 1") +
            _condicion_periodo(QStringLiteral("d.fecha"), fecha_inicio, fecha_fin, pd),
        pd);

    // Shortages of the shifts counted within the period; surpluses never offset them.
    const ResumenFaltantesCaja faltantes = resumen_faltantes_caja(fecha_inicio, fecha_fin);

    const double devoluciones = devuelto->real("monto");
    const double ingresos = ventas->real("ingresos") - devoluciones;
    const double costos = ventas->real("costos") - devuelto->real("costo");
    const double operativa = ingresos - costos;
    const double faltantes_monto = faltantes.faltantes_monto;
    return registro({{"ingresos", ingresos},
                     {"costos", costos},
                     {"ganancia_operativa", operativa},
                     {"ganancia", operativa - faltantes_monto},
                     {"num_ventas", ventas->entero("num_ventas")},
                     {"devoluciones_monto", devoluciones},
                     {"faltantes_monto", faltantes_monto},
                     {"faltantes_num", faltantes.faltantes_num}});
}

std::vector<Fila> Database::ganancia_por_dia(const std::optional<QString>& fecha_inicio,
                                             const std::optional<QString>& fecha_fin) {
    Parametros p;
    const Filas dias = conn->consultar(
        QStringLiteral("SELECT date(fecha) AS dia, TOTAL(total) AS ingresos, TOTAL(costo_total) AS costos, "
                       "COUNT(*) AS num_ventas FROM ventas WHERE 1 = 1") +
            _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p) +
            QStringLiteral(" GROUP BY date(fecha) ORDER BY dia"),
        p);
    auto fila_de = [](const QString& dia, double ingresos, double costos, qint64 num) {
        return registro({{"dia", dia},
                         {"ingresos", ingresos},
                         {"costos", costos},
                         {"ganancia", ingresos - costos},
                         {"num_ventas", num}});
    };

    std::optional<QString> primero = fecha_inicio ? _solo_fecha(*fecha_inicio) : std::nullopt;
    std::optional<QString> ultimo = fecha_fin ? _solo_fecha(*fecha_fin) : std::nullopt;
    if (!primero && !dias.empty()) primero = dias.front().texto("dia");
    if (!ultimo && !dias.empty()) ultimo = dias.back().texto("dia");
    if (!primero || !ultimo) return {};

    std::vector<Fila> resultado;
    if (!es_dia(*primero) || !es_dia(*ultimo)) {
        for (const Fila& d : dias)
            resultado.push_back(
                fila_de(d.texto("dia"), d.real("ingresos"), d.real("costos"), d.entero("num_ventas")));
        return resultado;
    }
    // Every calendar day, so the chart shows a closed day as a dip to zero.
    QDate inicio = QDate::fromString(*primero, QStringLiteral("yyyy-MM-dd"));
    QDate fin = QDate::fromString(*ultimo, QStringLiteral("yyyy-MM-dd"));
    if (inicio.daysTo(fin) >= DIAS_MAXIMOS_POR_DIA) {
        // 0001-01-01 to 9999-12-31 would be 3.6 million rows: fill only between the sales.
        if (dias.empty()) return {};
        inicio = std::max(inicio, QDate::fromString(dias.front().texto("dia"), QStringLiteral("yyyy-MM-dd")));
        fin = std::min(fin, QDate::fromString(dias.back().texto("dia"), QStringLiteral("yyyy-MM-dd")));
        if (!inicio.isValid() || !fin.isValid() || inicio.daysTo(fin) >= DIAS_MAXIMOS_POR_DIA) {
            for (const Fila& d : dias)
                resultado.push_back(
                    fila_de(d.texto("dia"), d.real("ingresos"), d.real("costos"), d.entero("num_ventas")));
            return resultado;
        }
    }
    auto it = dias.begin();
    for (QDate d = inicio; d <= fin; d = d.addDays(1)) {
        const QString texto = d.toString(QStringLiteral("yyyy-MM-dd"));
        while (it != dias.end() && it->texto("dia") < texto) ++it;
        if (it != dias.end() && it->texto("dia") == texto)
            resultado.push_back(fila_de(texto, it->real("ingresos"), it->real("costos"), it->entero("num_ventas")));
        else
            resultado.push_back(fila_de(texto, 0.0, 0.0, 0));
    }
    return resultado;
}

Fila Database::resumen_abonos_periodo(const std::optional<QString>& fecha_inicio,
                                      const std::optional<QString>& fecha_fin) {
    Parametros p{METODO_PEDIDO};
    const auto pedidos = conn->consultar_uno(
        QStringLiteral("SELECT COUNT(*) AS num, TOTAL(total) AS monto, TOTAL(saldo_pendiente) AS saldo "
                       "FROM ventas WHERE metodo_pago = ?") +
            _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p),
        p);
    // Money received on orders within the period, whatever the order's date: each
    // deposit on the day of its sale, each later payment on its own day.
    Parametros pa{METODO_PEDIDO};
    const double anticipos =
        conn->escalar(QStringLiteral("SELECT TOTAL(monto) FROM (SELECT v.total - v.saldo_pendiente - "
                                     "(SELECT TOTAL(a.monto) FROM abonos a WHERE a.venta_id = v.id) AS monto "
                                     "FROM ventas v WHERE v.metodo_pago = ?") +
                          _condicion_periodo(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin, pa) +
                          QStringLiteral(") WHERE monto > 0.005"),
                      pa)
            .real();
    Parametros pb{METODO_PEDIDO};
    const QString sql_abonos = QStringLiteral("SELECT TOTAL(a.monto) FROM abonos a JOIN ventas v ON v.id = a.venta_id "
                                              "WHERE v.metodo_pago = ?") +
                               _condicion_periodo(QStringLiteral("a.fecha"), fecha_inicio, fecha_fin, pb);
    const double abonos = conn->escalar(sql_abonos, pb).real();
    return registro({{"num_ventas_abono_apartado", pedidos->entero("num")},
                     {"monto_ventas_abono_apartado", pedidos->real("monto")},
                     {"saldo_pendiente_actual", pedidos->real("saldo")},
                     {"abonos_cobrados_periodo", anticipos + abonos}});
}

Fila Database::resumen_movimientos_servicios_periodo(const std::optional<QString>& fecha_inicio,
                                                     const std::optional<QString>& fecha_fin) {
    Parametros p{TIPO_ENTRADA, TIPO_ENTRADA, TIPO_SALIDA, TIPO_SALIDA};
    const auto movimientos = conn->consultar_uno(
        QStringLiteral("SELECT TOTAL(tipo = ?) AS entradas_num, TOTAL(CASE WHEN tipo = ? THEN cantidad END) "
                       "AS entradas_cantidad, TOTAL(tipo = ?) AS salidas_num, "
                       "TOTAL(CASE WHEN tipo = ? THEN cantidad END) AS salidas_cantidad "
                       "FROM movimientos_inventario WHERE 1 = 1") +
            _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p),
        p);
    Parametros ps;
    const auto servicios = conn->consultar_uno(
        QStringLiteral("SELECT COUNT(*) AS num, TOTAL(vd.subtotal) AS total FROM venta_detalle vd "
                       "JOIN ventas v ON v.id = vd.venta_id WHERE vd.variante_id IS NULL") +
            _condicion_periodo(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin, ps),
        ps);
    return registro({{"entradas_num", qint64(movimientos->real("entradas_num"))},
                     {"entradas_cantidad", qint64(movimientos->real("entradas_cantidad"))},
                     {"salidas_num", qint64(movimientos->real("salidas_num"))},
                     {"salidas_cantidad", qint64(movimientos->real("salidas_cantidad"))},
                     {"servicios_num", servicios->entero("num")},
                     {"servicios_total", servicios->real("total")}});
}

Fila Database::resumen_caja_servicios_periodo(const std::optional<QString>& fecha_inicio,
                                              const std::optional<QString>& fecha_fin) {
    Parametros p{TIPO_ENTRADA, TIPO_SALIDA};
    const auto caja = conn->consultar_uno(
        QStringLiteral("SELECT TOTAL(CASE WHEN tipo = ? THEN monto END) AS caja_entradas, "
                       "TOTAL(CASE WHEN tipo = ? THEN monto END) AS caja_salidas FROM movimientos_caja WHERE 1 = 1") +
            _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p),
        p);
    return registro({{"caja_entradas", caja->real("caja_entradas")}, {"caja_salidas", caja->real("caja_salidas")}});
}

std::vector<Fila> Database::productos_mas_vendidos(const std::optional<QString>& fecha_inicio,
                                                   const std::optional<QString>& fecha_fin, int limite) {
    Parametros p;
    QString sql = QStringLiteral("SELECT vd.nombre_producto, SUM(vd.cantidad) AS cantidad_total, "
                                 "TOTAL(vd.subtotal) AS total_vendido FROM venta_detalle vd "
                                 "JOIN ventas v ON v.id = vd.venta_id WHERE 1 = 1") +
                  _condicion_periodo(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin, p) +
                  QStringLiteral(" GROUP BY vd.nombre_producto "
                                 "ORDER BY cantidad_total DESC, total_vendido DESC, vd.nombre_producto LIMIT ?");
    p.emplace_back(limite);
    return conn->consultar(sql, p);
}

std::vector<Fila> Database::productos_menos_vendidos(const std::optional<QString>& fecha_inicio,
                                                     const std::optional<QString>& fecha_fin, int limite) {
    Parametros p;
    const QString periodo = _condicion_periodo(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin, p);
    Filas filas = conn->consultar(
        QStringLiteral("SELECT p.nombre AS nombre_producto, COALESCE(s.cantidad, 0) AS cantidad_total, "
                       "COALESCE(s.total, 0.0) AS total_vendido FROM productos p LEFT JOIN ("
                       "  SELECT va.producto_id, SUM(vd.cantidad) AS cantidad, TOTAL(vd.subtotal) AS total "
                       "  FROM venta_detalle vd JOIN ventas v ON v.id = vd.venta_id "
                       "  JOIN variantes va ON va.id = vd.variante_id WHERE 1 = 1") +
            periodo + QStringLiteral("  GROUP BY va.producto_id) s ON s.producto_id = p.id WHERE p.activo = 1"),
        p);
    // Case-blind by name also for accented letters, which SQLite's NOCASE leaves alone.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        if (a.entero("cantidad_total") != b.entero("cantidad_total"))
            return a.entero("cantidad_total") < b.entero("cantidad_total");
        return a.texto("nombre_producto").compare(b.texto("nombre_producto"), Qt::CaseInsensitive) < 0;
    });
    if (limite >= 0 && int(filas.size()) > limite) filas.resize(size_t(limite));
    return filas;
}

Fila Database::valor_inventario() {
    const auto valor = conn->consultar_uno(QStringLiteral(
        "SELECT TOTAL(v.stock * COALESCE(v.precio_costo, p.precio_costo)) AS costo, "
        "TOTAL(v.stock * COALESCE(v.precio_venta, p.precio_venta)) AS venta "
        "FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE v.activo = 1 AND p.activo = 1"));
    return registro({{"costo", valor->real("costo")}, {"venta", valor->real("venta")}});
}
