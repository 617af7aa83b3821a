// The figures of the Reports / Balance page: every operation here only reads.
#include "almacen/database.h"

#include "almacen/validacion.h"
#include "base/utilidades.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>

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

Fila registro(const std::shared_ptr<const QStringList>& columnas, std::vector<Valor> valores) {
    return Fila(columnas, std::move(valores));
}

// One statement stepped row by row on the store's connection. The reports that fold a
// year of sale lines read them here: a row record for each of hundreds of thousands of
// lines, and the engine's sort for the grouping, cost several times the reading itself.
class Recorrido {
public:
    Recorrido(Conexion& conexion, const QString& sql, const Parametros& parametros) : db_(conexion.nativa()) {
        if (!db_) throw ErrorBaseDatos(QStringLiteral("La conexión a la base de datos está cerrada."), SQLITE_MISUSE);
        const QByteArray u = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &s_, nullptr) != SQLITE_OK) fallar();
        for (size_t i = 0; i < parametros.size(); ++i) enlazar(int(i) + 1, parametros[i]);
    }
    ~Recorrido() { sqlite3_finalize(s_); }
    Recorrido(const Recorrido&) = delete;
    Recorrido& operator=(const Recorrido&) = delete;

    bool siguiente() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fallar();
        return false;
    }
    bool nulo(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
    bool es_texto(int i) const { return sqlite3_column_type(s_, i) == SQLITE_TEXT; }
    bool es_entero(int i) const { return sqlite3_column_type(s_, i) == SQLITE_INTEGER; }
    qint64 entero(int i) const { return sqlite3_column_int64(s_, i); }
    double real(int i) const { return sqlite3_column_double(s_, i); }
    std::string_view texto(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(s_, i))) : std::string_view();
    }

private:
    void enlazar(int i, const Valor& v) {
        const auto& d = v.dato();
        int rc = SQLITE_OK;
        if (auto e = std::get_if<qint64>(&d))
            rc = sqlite3_bind_int64(s_, i, *e);
        else if (auto r = std::get_if<double>(&d))
            rc = sqlite3_bind_double(s_, i, *r);
        else if (auto t = std::get_if<QString>(&d)) {
            const QByteArray u = t->toUtf8();
            rc = sqlite3_bind_text(s_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else if (auto b = std::get_if<QByteArray>(&d))
            rc = sqlite3_bind_blob(s_, i, b->constData(), int(b->size()), SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(s_, i);
        if (rc != SQLITE_OK) fallar();
    }
    [[noreturn]] void fallar() {
        throw ErrorBaseDatos(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_extended_errcode(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// The day of a stored moment, exactly as the engine's date() gives it. The store writes
// "%Y-%m-%d %H:%M:%S", whose day is its first ten characters whenever it names a real
// moment of the calendar; every other value is asked of the engine itself, once each.
// A year of sales would otherwise make the engine build a new text for every sale.
class DiaDeMomento {
public:
    explicit DiaDeMomento(Conexion& c) : c_(c) {}

    // The day of column `i` of the row, or none where date() answers NULL.
    std::optional<std::string_view> de(const Recorrido& r, int i) {
        if (r.nulo(i)) return std::nullopt;
        if (r.es_texto(i)) {
            const std::string_view t = r.texto(i);
            if (es_momento_del_calendario(t)) return t.substr(0, 10);
            return preguntar(Valor(QString::fromUtf8(t.data(), qsizetype(t.size()))), std::string(t));
        }
        const Valor v = r.es_entero(i) ? Valor(r.entero(i)) : Valor(r.real(i));
        return preguntar(v, "#" + std::to_string(r.real(i)));
    }

    static bool es_momento_del_calendario(std::string_view t) {
        if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
            if (t[size_t(i)] < '0' || t[size_t(i)] > '9') return false;
        const auto n = [&](int desde, int cuantos) {
            int v = 0;
            for (int i = desde; i < desde + cuantos; ++i) v = v * 10 + (t[size_t(i)] - '0');
            return v;
        };
        const int anio = n(0, 4), mes = n(5, 2), dia = n(8, 2);
        if (anio < 1 || mes < 1 || mes > 12 || dia < 1 || n(11, 2) > 23 || n(14, 2) > 59 || n(17, 2) > 59) return false;
        static constexpr int DIAS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool bisiesto = (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
        return dia <= DIAS[mes - 1] + (mes == 2 && bisiesto ? 1 : 0);
    }

private:
    std::optional<std::string_view> preguntar(const Valor& valor, const std::string& clave) {
        auto it = respuestas_.find(clave);
        if (it == respuestas_.end()) {
            std::optional<std::string> dia;
            Recorrido r(c_, QStringLiteral("SELECT date(?)"), {valor});
            if (r.siguiente() && !r.nulo(0)) dia = std::string(r.texto(0));
            it = respuestas_.emplace(clave, std::move(dia)).first;
        }
        if (!it->second) return std::nullopt;
        return std::string_view(*it->second);
    }

    Conexion& c_;
    std::map<std::string, std::optional<std::string>> respuestas_;
};

// What the engine's SUM and TOTAL give for one group: pieces as an integer, money as a real.
struct Suma {
    qint64 cantidad = 0;
    double total = 0;
};

// One variant's lines in a ranking: all of them, and those under the name of its first line.
struct GrupoVariante {
    Suma todo, mismo_nombre;
    std::string nombre;  // short names stay inside, beside the sums
    bool usado = false;
};

// The groups by variant id: a flat array over the ids of the variants table when they are
// dense enough, a hash table for the rest (and for all of them when they are not).
class PorVariante {
public:
    explicit PorVariante(Conexion& c) {
        Recorrido r(c, QStringLiteral("SELECT min(id), max(id) FROM variantes"), {});
        if (r.siguiente() && !r.nulo(0) && r.entero(1) - r.entero(0) < MAXIMO_PLANO) {
            base_ = r.entero(0);
            planos_.resize(size_t(r.entero(1) - base_ + 1));
        }
    }
    GrupoVariante& en(qint64 id) {
        if (id >= base_ && id - base_ < qint64(planos_.size())) return planos_[size_t(id - base_)];
        return dispersos_[id];
    }
    const GrupoVariante* buscar(qint64 id) const {
        const GrupoVariante* g = nullptr;
        if (id >= base_ && id - base_ < qint64(planos_.size())) {
            g = &planos_[size_t(id - base_)];
        } else {
            const auto it = dispersos_.find(id);
            if (it != dispersos_.end()) g = &it->second;
        }
        return g && g->usado ? g : nullptr;
    }
    template <typename F>
    void cada(F&& f) const {
        for (size_t i = 0; i < planos_.size(); ++i)
            if (planos_[i].usado) f(base_ + qint64(i), planos_[i]);
        for (const auto& [id, g] : dispersos_)
            if (g.usado) f(id, g);
    }

private:
    static constexpr qint64 MAXIMO_PLANO = 1 << 18;  // 16 MB of groups at most
    qint64 base_ = 0;
    std::vector<GrupoVariante> planos_;
    std::unordered_map<qint64, GrupoVariante> dispersos_;
};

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

    // The figures are given back in cents, as they are shown: summed and subtracted in
    // binary, a profit of exactly nothing (a shortage as large as the operating profit)
    // would come out a hair below zero, and the page would paint $0.00 red.
    const double devoluciones = redondear_2(devuelto->real("monto"));
    const double ingresos = redondear_2(ventas->real("ingresos") - devuelto->real("monto"));
    const double costos = redondear_2(ventas->real("costos") - devuelto->real("costo"));
    const double operativa = redondear_2(ingresos - costos);
    const double faltantes_monto = redondear_2(faltantes.faltantes_monto);
    return registro({{"ingresos", ingresos},
                     {"costos", costos},
                     {"ganancia_operativa", operativa},
                     {"ganancia", redondear_2(operativa - faltantes_monto)},
                     {"num_ventas", ventas->entero("num_ventas")},
                     {"devoluciones_monto", devoluciones},
                     {"faltantes_monto", faltantes_monto},
                     {"faltantes_num", faltantes.faltantes_num}});
}

std::vector<Fila> Database::ganancia_por_dia(const std::optional<QString>& fecha_inicio,
                                             const std::optional<QString>& fecha_fin) {
    // The sales arrive in the order of their moment, so a day is nearly always the one
    // before; grouping here spares the engine a sort of the whole period.
    Parametros p;
    Recorrido r(*conn,
                QStringLiteral("SELECT fecha, total, costo_total FROM ventas WHERE 1 = 1") +
                    _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p),
                p);
    DiaDeMomento dia_de(*conn);
    struct Dia {
        double ingresos = 0, costos = 0;
        qint64 num = 0;
    };
    std::map<std::string, Dia> por_dia;  // byte order: the engine's ORDER BY of a text
    std::optional<Dia> sin_dia;          // moments date() cannot read: NULL sorts first
    std::string anterior;
    Dia* actual = nullptr;
    while (r.siguiente()) {
        Dia* d;
        const std::optional<std::string_view> dia = dia_de.de(r, 0);
        if (!dia) {
            if (!sin_dia) sin_dia.emplace();
            d = &*sin_dia;
        } else {
            const std::string_view t = *dia;
            if (!actual || t != anterior) {
                anterior.assign(t);
                actual = &por_dia[anterior];
            }
            d = actual;
        }
        if (!r.nulo(1)) d->ingresos += r.real(1);  // TOTAL() skips nulls
        if (!r.nulo(2)) d->costos += r.real(2);
        ++d->num;
    }
    const auto columnas_dia = std::make_shared<const QStringList>(
        QStringList{QStringLiteral("dia"), QStringLiteral("ingresos"), QStringLiteral("costos"), QStringLiteral("num_ventas")});
    Filas dias;
    dias.reserve(por_dia.size() + 1);
    if (sin_dia) dias.push_back(registro(columnas_dia, {Valor(), sin_dia->ingresos, sin_dia->costos, sin_dia->num}));
    for (const auto& [dia, d] : por_dia)
        dias.push_back(registro(columnas_dia,
                                {QString::fromUtf8(dia.data(), qsizetype(dia.size())), d.ingresos, d.costos, d.num}));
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
    // The payment method is written into the statement, not bound, so that the engine can
    // use the index that holds only the special orders (idx_ventas_pedidos_fecha).
    const QString pedido = QStringLiteral("metodo_pago = '%1'").arg(METODO_PEDIDO);
    Parametros p;
    const auto pedidos = conn->consultar_uno(
        QStringLiteral("SELECT COUNT(*) AS num, TOTAL(total) AS monto, TOTAL(saldo_pendiente) AS saldo "
                       "FROM ventas WHERE ") +
            pedido + _condicion_periodo(QStringLiteral("fecha"), fecha_inicio, fecha_fin, p),
        p);
    // Money received on orders within the period, whatever the order's date: each
    // deposit on the day of its sale, each later payment on its own day.
    Parametros pa;
    const double anticipos =
        conn->escalar(QStringLiteral("SELECT TOTAL(monto) FROM (SELECT v.total - v.saldo_pendiente - "
                                     "(SELECT TOTAL(a.monto) FROM abonos a WHERE a.venta_id = v.id) AS monto "
                                     "FROM ventas v WHERE v.") +
                          pedido + _condicion_periodo(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin, pa) +
                          QStringLiteral(") WHERE monto > 0.005"),
                      pa)
            .real();
    Parametros pb;
    const QString sql_abonos = QStringLiteral("SELECT TOTAL(a.monto) FROM abonos a JOIN ventas v ON v.id = a.venta_id "
                                              "WHERE v.") +
                               pedido + _condicion_periodo(QStringLiteral("a.fecha"), fecha_inicio, fecha_fin, pb);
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
    return ranking_productos(fecha_inicio, fecha_fin, limite, 0).mas_vendidos;
}

std::vector<Fila> Database::productos_menos_vendidos(const std::optional<QString>& fecha_inicio,
                                                     const std::optional<QString>& fecha_fin, int limite) {
    return ranking_productos(fecha_inicio, fecha_fin, 0, limite).menos_vendidos;
}

// Best sellers: the period's lines grouped by the product name they recorded (services
// too), by pieces, then money, then name in byte order. Least sold: every active product,
// its lines reached through their variant, fewest pieces first, then by name without
// regard to case (also for accented letters, which SQLite's NOCASE leaves alone), then by
// id. A negative limit keeps every row, as the engine's LIMIT does.
Database::RankingProductos Database::ranking_productos(const std::optional<QString>& fecha_inicio,
                                                       const std::optional<QString>& fecha_fin, int limite_mas,
                                                       int limite_menos) {
    const bool quiere_mas = limite_mas != 0, quiere_menos = limite_menos != 0;
    RankingProductos ranking;
    if (!quiere_mas && !quiere_menos) return ranking;

    // A variant's lines nearly always carry one name (the product's at the time of each
    // sale): they are summed under the variant, beside that name, and only a line under
    // another name (the product renamed meanwhile) or without a variant (a service) goes
    // to the sum of its own name. The variants sit in a flat array by id when their ids
    // are dense, as AUTOINCREMENT leaves them: a year holds hundreds of thousands of
    // lines, and each look-up in a hash table misses the processor's cache, which the
    // engine's pages have just taken.
    PorVariante por_variante(*conn);
    std::unordered_map<std::string, Suma> por_nombre;
    {
        Parametros p;
        Recorrido r(*conn,
                    QStringLiteral("SELECT vd.variante_id, vd.nombre_producto, vd.cantidad, vd.subtotal "
                                   "FROM venta_detalle vd JOIN ventas v ON v.id = vd.venta_id WHERE 1 = 1") +
                        _condicion_periodo(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin, p),
                    p);
        std::string otro;
        while (r.siguiente()) {
            const qint64 cantidad = r.entero(2);
            const double subtotal = r.real(3);
            const std::string_view nombre = quiere_mas ? r.texto(1) : std::string_view();
            Suma* s;
            if (r.nulo(0)) {
                if (!quiere_mas) continue;
                otro.assign(nombre);
                s = &por_nombre[otro];
            } else {
                GrupoVariante& g = por_variante.en(r.entero(0));
                if (!g.usado) {
                    g.usado = true;
                    g.nombre.assign(nombre);
                }
                g.todo.cantidad += cantidad;
                g.todo.total += subtotal;
                if (!quiere_mas) continue;
                if (nombre == g.nombre) {
                    s = &g.mismo_nombre;
                } else {
                    otro.assign(nombre);
                    s = &por_nombre[otro];
                }
            }
            s->cantidad += cantidad;
            s->total += subtotal;
        }
    }
    if (quiere_mas)
        por_variante.cada([&](qint64, const GrupoVariante& g) {  // its first line at least carries that name
            Suma& s = por_nombre[g.nombre];
            s.cantidad += g.mismo_nombre.cantidad;
            s.total += g.mismo_nombre.total;
        });

    const auto columnas = std::make_shared<const QStringList>(QStringList{
        QStringLiteral("nombre_producto"), QStringLiteral("cantidad_total"), QStringLiteral("total_vendido")});

    if (quiere_mas) {
        std::vector<std::pair<std::string_view, Suma>> filas;
        filas.reserve(por_nombre.size());
        for (const auto& [n, s] : por_nombre) filas.emplace_back(n, s);
        const auto antes = [](const auto& a, const auto& b) {
            if (a.second.cantidad != b.second.cantidad) return a.second.cantidad > b.second.cantidad;
            if (a.second.total != b.second.total) return a.second.total > b.second.total;
            return a.first < b.first;  // bytes, as the engine's BINARY
        };
        const size_t n = limite_mas < 0 ? filas.size() : std::min(filas.size(), size_t(limite_mas));
        std::partial_sort(filas.begin(), filas.begin() + qsizetype(n), filas.end(), antes);
        for (size_t i = 0; i < n; ++i)
            ranking.mas_vendidos.push_back(registro(
                columnas, {QString::fromUtf8(filas[i].first.data(), qsizetype(filas[i].first.size())),
                           filas[i].second.cantidad, filas[i].second.total}));
    }

    if (quiere_menos) {
        std::unordered_map<qint64, Suma> por_producto;
        {
            Recorrido r(*conn, QStringLiteral("SELECT id, producto_id FROM variantes"), {});
            while (r.siguiente()) {
                const GrupoVariante* g = por_variante.buscar(r.entero(0));
                if (!g || r.nulo(1)) continue;
                Suma& s = por_producto[r.entero(1)];
                s.cantidad += g->todo.cantidad;
                s.total += g->todo.total;
            }
        }
        struct Producto {
            QString nombre;
            Suma vendido;
        };
        std::vector<Producto> productos;
        {
            Recorrido r(*conn, QStringLiteral("SELECT id, nombre FROM productos WHERE activo = 1 ORDER BY id"), {});
            while (r.siguiente()) {
                const std::string_view t = r.texto(1);
                const auto s = por_producto.find(r.entero(0));
                productos.push_back({QString::fromUtf8(t.data(), qsizetype(t.size())),
                                     s == por_producto.end() ? Suma{} : s->second});
            }
        }
        std::stable_sort(productos.begin(), productos.end(), [](const Producto& a, const Producto& b) {
            if (a.vendido.cantidad != b.vendido.cantidad) return a.vendido.cantidad < b.vendido.cantidad;
            return a.nombre.compare(b.nombre, Qt::CaseInsensitive) < 0;
        });
        if (limite_menos >= 0 && productos.size() > size_t(limite_menos)) productos.resize(size_t(limite_menos));
        ranking.menos_vendidos.reserve(productos.size());
        for (const Producto& p : productos)
            ranking.menos_vendidos.push_back(registro(columnas, {p.nombre, p.vendido.cantidad, p.vendido.total}));
    }
    return ranking;
}

Fila Database::valor_inventario() {
    const auto valor = conn->consultar_uno(QStringLiteral(
        "SELECT TOTAL(v.stock * COALESCE(v.precio_costo, p.precio_costo)) AS costo, "
        "TOTAL(v.stock * COALESCE(v.precio_venta, p.precio_venta)) AS venta "
        "FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE v.activo = 1 AND p.activo = 1"));
    return registro({{"costo", valor->real("costo")}, {"venta", valor->real("venta")}});
}
