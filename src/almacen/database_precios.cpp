// Prices and promotions: what one cart line costs, and the promotions that
// compete for it (never combined: the one that leaves the customer paying least wins).
#include "almacen/database.h"

#include "almacen/validacion.h"

#include "base/reloj.h"
#include "base/utilidades.h"

#include <algorithm>
#include <cmath>

namespace {

// Today as the runs-today test needs it, computed once per call.
struct Hoy {
    QString fecha;  // "%Y-%m-%d"
    int dia;        // 0 = Monday
};

Hoy hoy_de_reloj() {
    const QDate d = reloj::hoy();
    return {reloj::texto_de(d), d.dayOfWeek() - 1};
}

// Whether a stored weekday list ("4,5", blanks allowed) names `dia`; an empty list names none.
// Read in place: it runs for every promotion of every cart line.
bool lista_nombra_dia(const QString& dias, int dia, bool& vacia) {
    vacia = true;
    int valor = -1;
    bool pieza_valida = true;
    auto cerrar = [&]() {
        if (valor >= 0 && pieza_valida) {
            vacia = false;
            if (valor == dia) return true;
        }
        valor = -1;
        pieza_valida = true;
        return false;
    };
    bool hubo_blanco_tras_cifra = false;
    for (const QChar c : dias) {
        if (c == u',') {
            if (cerrar()) return true;
            hubo_blanco_tras_cifra = false;
        } else if (c >= u'0' && c <= u'9') {
            if (hubo_blanco_tras_cifra) pieza_valida = false;
            valor = (valor < 0 ? 0 : valor * 10) + (c.unicode() - u'0');
        } else if (c.isSpace()) {
            if (valor >= 0) hubo_blanco_tras_cifra = true;
        } else {
            pieza_valida = false;
        }
    }
    return cerrar();
}

// The one test of whether a promotion runs today: weekdays, first day, last day.
bool _corre_hoy(const Fila& promocion, const Hoy& hoy) {
    const Valor& dias = promocion["dias_semana"];
    if (dias.es_texto()) {
        bool vacia = true;
        if (!lista_nombra_dia(dias.texto(), hoy.dia, vacia) && !vacia) return false;
    }
    const Valor& inicio = promocion["fecha_inicio"];
    if (inicio.es_texto() && !inicio.texto().isEmpty() && inicio.texto() > hoy.fecha) return false;
    const Valor& fin = promocion["fecha_fin"];
    if (fin.es_texto() && !fin.texto().isEmpty() && fin.texto() < hoy.fecha) return false;
    return true;
}

QString entero_de(double r) { return QString::number(qint64(r)); }

QString lista_porcentajes() {
    QStringList t;
    for (int r : Database::PORCENTAJES_DESCUENTO) t << QString::number(r);
    return t.join(QStringLiteral(", "));
}

bool porcentaje_permitido(const std::optional<double>& r) {
    return r && std::any_of(Database::PORCENTAJES_DESCUENTO.begin(), Database::PORCENTAJES_DESCUENTO.end(),
                            [&](int p) { return double(p) == *r; });
}

std::optional<QString> fecha_fin_de(const std::optional<int>& dias_duracion) {
    if (!dias_duracion) return std::nullopt;
    if (!Database::DURACIONES_PROMOCION_DIAS.contains(*dias_duracion))
        throw ErrorValidacion(QStringLiteral("Duración de promoción inválida."));
    return reloj::texto_de(reloj::hoy().addDays(*dias_duracion));
}

QString codigo_en_minusculas(const QString& tipo) { return tipo == PROMO_3X2 ? QStringLiteral("3x2") : QStringLiteral("2x1"); }

// One promotion applied to a line of q pieces at p; none for a kind with no arithmetic here.
std::optional<SubtotalLinea> _subtotal_de_promocion(const Fila& promocion, int q, double p, const QString& base) {
    const QString tipo = promocion.texto("tipo");
    if (tipo == PROMO_2X1 || tipo == PROMO_3X2) {
        const int n = tipo == PROMO_2X1 ? 2 : 3;
        const int m = n - 1;
        const int pagadas = (q / n) * m + q % n;
        return SubtotalLinea{pagadas * p, QStringLiteral("Promoción ") + codigo_en_minusculas(tipo)};
    }
    if (tipo == PROMO_PORCENTAJE_PRODUCTO || tipo == PROMO_PORCENTAJE_DIA) {
        const double r = promocion.real("porcentaje");
        return SubtotalLinea{q * p * (1 - r / 100), QStringLiteral("%1 (%2%)").arg(base, entero_de(r))};
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> Database::dias_a_texto(const std::vector<int>& dias) {
    std::vector<int> limpios;
    for (int d : dias) {
        if (d < 0 || d > 6) throw ErrorValidacion(QStringLiteral("Día de la semana inválido."));
        if (std::find(limpios.begin(), limpios.end(), d) == limpios.end()) limpios.push_back(d);
    }
    if (limpios.empty()) return std::nullopt;
    std::sort(limpios.begin(), limpios.end());
    QStringList t;
    for (int d : limpios) t << QString::number(d);
    return t.join(QLatin1Char(','));
}

std::vector<int> Database::dias_de_texto(const QString& texto) {
    std::vector<int> dias;
    for (const QString& pieza : texto.split(QLatin1Char(','))) {
        const QString p = pieza.trimmed();
        if (p.isEmpty() || !std::all_of(p.begin(), p.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        dias.push_back(p.toInt());
    }
    return dias;
}

QString Database::texto_de_dias(const QString& texto_dias) {
    std::vector<int> dias;
    for (int d : dias_de_texto(texto_dias))
        if (d >= 0 && d <= 6) dias.push_back(d);
    std::vector<int> distintos = dias;
    std::sort(distintos.begin(), distintos.end());
    distintos.erase(std::unique(distintos.begin(), distintos.end()), distintos.end());
    if (dias.empty() || distintos.size() == 7) return QStringLiteral("todos los días");
    QStringList nombres;
    for (int d : dias) nombres << DIAS_SEMANA_MINUSCULAS[d];
    if (nombres.size() == 1) return nombres.front();
    const QString ultimo = nombres.takeLast();
    return nombres.join(QStringLiteral(", ")) + QStringLiteral(" y ") + ultimo;
}

QString Database::texto_alcance_promocion_dia(const QString& alcance, const QString& alcance_categoria,
                                              const QString& nombre_producto) {
    if (alcance == ALCANCE_CATEGORIA) return QStringLiteral("categoría '%1'").arg(alcance_categoria);
    if (alcance == ALCANCE_PRODUCTO)
        return nombre_producto.isEmpty() ? QStringLiteral("un producto") : QStringLiteral("'%1'").arg(nombre_producto);
    return QStringLiteral("todos los productos");
}

void Database::desactivar_promociones_vencidas() {
    const QString hoy = reloj::hoy_texto();
    // Read first: the counters call this every 30 s and must not take the write lock for nothing.
    static const QString condicion =
        QStringLiteral("activo = 1 AND fecha_fin IS NOT NULL AND fecha_fin <> '' AND fecha_fin < ?");
    if (!conn->escalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM promociones WHERE ") + condicion + QLatin1Char(')'),
                       {hoy})
             .booleano())
        return;
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("UPDATE promociones SET activo = 0 WHERE ") + condicion, {hoy});
    tx.confirmar();
}

std::vector<Promocion> Database::listar_promociones() {
    desactivar_promociones_vencidas();
    return conn->consultar(QStringLiteral("SELECT * FROM promociones WHERE activo = 1 ORDER BY tipo, id"));
}

std::vector<Promocion> Database::promociones_activas_hoy() {
    const Hoy hoy = hoy_de_reloj();
    std::vector<Promocion> hoy_corren;
    for (Promocion& p : listar_promociones())
        if (_corre_hoy(p, hoy)) hoy_corren.push_back(std::move(p));
    return hoy_corren;
}

qint64 Database::contar_promociones_activas_hoy() {
    const Hoy hoy = hoy_de_reloj();
    desactivar_promociones_vencidas();
    qint64 n = 0;
    for (const Fila& p : conn->consultar(
             QStringLiteral("SELECT dias_semana, fecha_inicio, fecha_fin FROM promociones WHERE activo = 1")))
        if (_corre_hoy(p, hoy)) ++n;
    return n;
}

qint64 Database::agregar_promocion_producto(qint64 producto_id, const QString& tipo,
                                            const OpcionesPromocionProducto& o) {
    if (tipo != PROMO_2X1 && tipo != PROMO_3X2 && tipo != PROMO_PORCENTAJE_PRODUCTO && tipo != PROMO_PRECIO_ESPECIAL)
        throw ErrorValidacion(QStringLiteral("Tipo de promoción inválido."));
    std::optional<double> precio_especial;
    if (tipo == PROMO_PRECIO_ESPECIAL) {
        validacion::dinero(o.precio_especial, QStringLiteral("el precio nuevo"), validacion::Minimo::mayor_que_cero,
                           {.falta = QStringLiteral("Escribe el precio nuevo."),
                            .no_numero = QStringLiteral("Escribe el precio nuevo."),
                            .bajo = QStringLiteral("El precio nuevo tiene que ser mayor que cero.")});
        precio_especial = o.precio_especial;
    }
    std::optional<double> porcentaje;
    if (tipo == PROMO_PORCENTAJE_PRODUCTO) {
        if (!porcentaje_permitido(o.porcentaje))
            throw ErrorValidacion(QStringLiteral("El porcentaje debe ser uno de: ") + lista_porcentajes() +
                                  QLatin1Char('.'));
        porcentaje = o.porcentaje;
    }
    if (o.dias_duracion && !DURACIONES_PROMOCION_DIAS.contains(*o.dias_duracion))
        throw ErrorValidacion(QStringLiteral("Duración de promoción inválida."));
    const std::optional<QString> dias = dias_a_texto(o.dias_semana);

    desactivar_promociones_vencidas();
    const std::optional<QString> fecha_fin = fecha_fin_de(o.dias_duracion);

    Transaccion tx(*conn);
    const auto producto = conn->consultar_uno(
        QStringLiteral("SELECT nombre FROM productos WHERE id = ? AND activo = 1"), {producto_id});
    if (!producto) throw ErrorValidacion(QStringLiteral("El producto seleccionado no existe."));
    const QString nombre = producto->texto("nombre");

    // Only weekdays decide an overlap: an empty list is every day.
    const std::vector<int> nuevos = dias_de_texto(dias.value_or(QString()));
    const Filas otras = conn->consultar(QStringLiteral("SELECT dias_semana FROM promociones WHERE producto_id = ? "
                                                       "AND activo = 1 AND tipo <> 'PORCENTAJE_DIA'"),
                                        {producto_id});
    for (const Fila& otra : otras) {
        const std::vector<int> suyos = dias_de_texto(otra.texto("dias_semana"));
        const bool comparten = std::any_of(nuevos.begin(), nuevos.end(), [&](int d) {
            return std::find(suyos.begin(), suyos.end(), d) != suyos.end();
        });
        if (nuevos.empty() || suyos.empty() || comparten)
            throw ErrorValidacion(!nuevos.empty() && !suyos.empty()
                                      ? QStringLiteral("Ese producto ya tiene una promoción activa esos días.")
                                      : QStringLiteral("Ese producto ya tiene una promoción activa."));
    }

    conn->ejecutar(QStringLiteral("INSERT INTO promociones (tipo, producto_id, nombre_producto, porcentaje, "
                                  "precio_especial, fecha_fin, dias_semana, activo) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                   {tipo, producto_id, nombre, porcentaje, precio_especial, fecha_fin, dias});
    const qint64 id = conn->ultimo_id();

    QString que;
    if (porcentaje) que = entero_de(*porcentaje) + QLatin1Char('%');
    else if (precio_especial) que = QStringLiteral("precio $") + formato_numero(*precio_especial);
    else que = tipo;
    QString cuando;
    if (fecha_fin) cuando += QStringLiteral(", vence ") + *fecha_fin;
    if (dias) cuando += QStringLiteral(", ") + texto_de_dias(*dias);
    _registrar_auditoria(*conn, o.empleado_usuario, QStringLiteral("AGREGAR_PROMOCION"), QStringLiteral("promocion"),
                         id, QStringLiteral("Promoción %1 en '%2'%3").arg(que, nombre, cuando));
    tx.confirmar();
    return id;
}

qint64 Database::agregar_promocion_dia(const OpcionesPromocionDia& o) {
    if (!ALCANCES_PROMOCION_DIA.contains(o.alcance))
        throw ErrorValidacion(QStringLiteral("Alcance de descuento inválido."));
    if (o.tipo != PROMO_PORCENTAJE_DIA && o.tipo != PROMO_2X1 && o.tipo != PROMO_3X2)
        throw ErrorValidacion(QStringLiteral("Tipo de promoción inválido."));
    if (!TIPOS_POR_ALCANCE.at(o.alcance).contains(o.tipo))
        throw ErrorValidacion(QStringLiteral("Un %1 va sobre una categoría o sobre un producto, no sobre todo el negocio.")
                                  .arg(codigo_en_minusculas(o.tipo)));
    std::optional<double> porcentaje;
    if (o.tipo == PROMO_PORCENTAJE_DIA) {
        if (!porcentaje_permitido(o.porcentaje))
            throw ErrorValidacion(QStringLiteral("El porcentaje debe ser ") + lista_porcentajes() + QLatin1Char('.'));
        porcentaje = o.porcentaje;
    }
    const std::optional<QString> fecha_fin = fecha_fin_de(o.dias_duracion);
    std::vector<int> lista_dias;
    if (o.dias_semana) lista_dias = *o.dias_semana;
    else if (o.dia_semana) lista_dias = {*o.dia_semana};
    const std::optional<QString> dias = dias_a_texto(lista_dias);

    QString categoria;
    std::optional<qint64> producto_id;
    if (o.alcance == ALCANCE_CATEGORIA) {
        if (o.alcance_categoria.trimmed().isEmpty())
            throw ErrorValidacion(QStringLiteral("Elige una categoría para este descuento."));
        categoria = o.alcance_categoria;
    } else if (o.alcance == ALCANCE_PRODUCTO) {
        if (!o.producto_id) throw ErrorValidacion(QStringLiteral("Elige un producto para este descuento."));
        producto_id = o.producto_id;
    }

    Transaccion tx(*conn);
    QString nombre_producto;
    if (producto_id) {
        const auto producto = conn->consultar_uno(
            QStringLiteral("SELECT nombre FROM productos WHERE id = ? AND activo = 1"), {*producto_id});
        if (!producto) throw ErrorValidacion(QStringLiteral("El producto seleccionado no existe."));
        nombre_producto = producto->texto("nombre");
    }
    conn->ejecutar(QStringLiteral("INSERT INTO promociones (tipo, producto_id, nombre_producto, porcentaje, dia_semana, "
                                  "dias_semana, alcance, alcance_categoria, fecha_fin, activo) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                   {o.tipo, producto_id, producto_id ? Valor(nombre_producto) : Valor(), porcentaje, o.dia_semana,
                    dias, o.alcance, categoria.isEmpty() ? Valor() : Valor(categoria), fecha_fin});
    const qint64 id = conn->ultimo_id();
    const QString que = porcentaje ? QStringLiteral("Descuento %1%").arg(entero_de(*porcentaje))
                                   : codigo_en_minusculas(o.tipo);
    QString detalle = QStringLiteral("%1 (%2) en %3")
                          .arg(que, texto_de_dias(dias.value_or(QString())),
                               texto_alcance_promocion_dia(o.alcance, categoria, nombre_producto));
    if (fecha_fin) detalle += QStringLiteral(", vence ") + *fecha_fin;
    _registrar_auditoria(*conn, o.empleado_usuario, QStringLiteral("AGREGAR_PROMOCION"), QStringLiteral("promocion"),
                         id, detalle);
    tx.confirmar();
    return id;
}

void Database::eliminar_promocion(qint64 promocion_id, const QString& empleado_usuario) {
    Transaccion tx(*conn);
    const auto fila = conn->consultar_uno(QStringLiteral("SELECT * FROM promociones WHERE id = ?"), {promocion_id});
    QString detalle;
    if (!fila) {
        detalle = QStringLiteral("Quitó promoción (id %1)").arg(promocion_id);
    } else if (fila->texto("tipo") == PROMO_PORCENTAJE_DIA) {
        detalle = QStringLiteral("Quitó descuento %1% (%2)")
                      .arg(entero_de(fila->real("porcentaje")), texto_de_dias(fila->texto("dias_semana")));
    } else if (!fila->texto("nombre_producto").isEmpty()) {
        detalle = QStringLiteral("Quitó promoción de '%1'").arg(fila->texto("nombre_producto"));
    } else {
        detalle = QStringLiteral("Quitó promoción %1 en %2")
                      .arg(codigo_en_minusculas(fila->texto("tipo")),
                           texto_alcance_promocion_dia(fila->texto("alcance"), fila->texto("alcance_categoria"),
                                                       fila->texto("nombre_producto")));
    }
    conn->ejecutar(QStringLiteral("DELETE FROM promociones WHERE id = ?"), {promocion_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_PROMOCION"), QStringLiteral("promocion"),
                         promocion_id, detalle);
    tx.confirmar();
}

SubtotalLinea Database::calcular_subtotal_linea(std::optional<qint64> producto_id,
                                                const std::optional<QString>& categoria, int q, double p,
                                                double c) {
    double lista = q * p;
    SubtotalLinea mejor{lista, std::nullopt};
    if (producto_id) {
        const Hoy hoy = hoy_de_reloj();
        // One statement for both kinds: the product's own promotions (scope 0), then the scope
        // promotions that reach this line: all products, its exact category, or this product.
        // Each arm is an index seek (the scope ones on a covering index of scope promotions),
        // and the few rows are put in order here: sorting inside the engine cost more than
        // the whole lookup. "Any other scope" is written as the three ranges around the two
        // named scopes so that it, too, is a seek.
        static const QString sql = [] {
            const QString columnas = QStringLiteral(
                "id, tipo, porcentaje, precio_especial, dias_semana, fecha_inicio, fecha_fin FROM promociones ");
            const QString de_alcance = QStringLiteral(
                "SELECT 1 AS de_alcance, %1 WHERE activo = 1 "
                "AND NOT (tipo <> 'PORCENTAJE_DIA' AND producto_id IS NOT NULL) AND ").arg(columnas);
            return QStringLiteral("SELECT 0 AS de_alcance, %1 "
                                  "WHERE producto_id = ?2 AND activo = 1 AND tipo <> 'PORCENTAJE_DIA' ")
                       .arg(columnas) +
                   QStringLiteral(" UNION ALL ") + de_alcance +
                   QStringLiteral("alcance = 'CATEGORIA' AND alcance_categoria = ?1") +
                   QStringLiteral(" UNION ALL ") + de_alcance +
                   QStringLiteral("alcance = 'PRODUCTO' AND producto_id = ?2") +
                   QStringLiteral(" UNION ALL ") + de_alcance + QStringLiteral("alcance < 'CATEGORIA'") +
                   QStringLiteral(" UNION ALL ") + de_alcance +
                   QStringLiteral("alcance > 'CATEGORIA' AND alcance < 'PRODUCTO'") +
                   QStringLiteral(" UNION ALL ") + de_alcance + QStringLiteral("alcance > 'PRODUCTO'");
        }();
        Filas promociones = conn->consultar(sql, {categoria, *producto_id});
        std::sort(promociones.begin(), promociones.end(), [](const Fila& a, const Fila& b) {
            const qint64 ga = a.at(0).entero(), gb = b.at(0).entero();
            return ga != gb ? ga < gb : a.at(1).entero() < b.at(1).entero();
        });
        // The product's own promotion: the first that runs today, in creation order.
        auto it = promociones.begin();
        for (; it != promociones.end() && it->entero("de_alcance") == 0; ++it) {
            if (!_corre_hoy(*it, hoy)) continue;
            if (it->texto("tipo") == PROMO_PRECIO_ESPECIAL) {
                // Another price while it runs, above the list price too; it is the base of what follows.
                p = it->real("precio_especial");
                lista = q * p;
                mejor = {lista, QStringLiteral("Precio especial")};
            } else if (auto s = _subtotal_de_promocion(*it, q, p, QStringLiteral("Promoción producto"));
                       s && s->subtotal < mejor.subtotal) {
                mejor = *s;
            }
            break;
        }
        for (; it != promociones.end(); ++it) {
            if (it->entero("de_alcance") == 0 || !_corre_hoy(*it, hoy)) continue;
            if (auto s = _subtotal_de_promocion(*it, q, p, QStringLiteral("Promoción del día"));
                s && s->subtotal < mejor.subtotal)
                mejor = *s;
        }
    }
    if (c != 0) {
        const double con_descuento = lista * (1 - c / 100);
        if (con_descuento < mejor.subtotal)
            mejor = {con_descuento, QStringLiteral("Descuento cliente (%1%)").arg(QString::number(c, 'g', 6))};
    }
    return mejor;
}
