/*
 * Shows the shop's balance, rankings, low stock, sales and cash shifts for a period, and exports
 * the balance and the sales history. rango turns the filter controls into a pair of optional dates
 * that the period queries take, on screen and in the exports alike. The constructor builds the
 * widgets with empty models, and refrescar reads the database first and then fills them; changes
 * to the filter or the dates lead back to it. Figures are found by their caption in etiquetas, so
 * the constructor and refrescar must use the same texts. The exports query the database again and
 * hand their images to reporte_salida.
 */
#include "qt_ui/reportes/reportes_qt.h"

#include "base/reloj.h"
#include "base/utilidades.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace reportes_qt {

// A missing amount is shown as zero. Where missing and zero must look different, as with the
// counted cash of a shift, the caller has to test for null first.
QString _pesos(std::optional<double> valor) { return formato_moneda(valor.value_or(0)); }

// "Pastel" with size "Grande" and flavour "Fresa" gives "Pastel (Grande / Fresa)"; with the
// flavour alone, "Pastel (Fresa)"; with neither, just "Pastel". Values made only of blanks count
// as absent, so no empty parentheses or loose slash appear.
QString nombre_con_variante(const Fila& f) {
    QString nombre = f.texto("nombre_producto");
    if (nombre.isEmpty()) nombre = QStringLiteral("—");
    QStringList partes;
    for (const char* c : {"tamano", "sabor"}) {
        const QString t = f.texto(c).trimmed();
        if (!t.isEmpty()) partes << t;
    }
    return partes.isEmpty() ? nombre : nombre + QStringLiteral(" (") + partes.join(QStringLiteral(" / ")) + QStringLiteral(")");
}

namespace {

// Counted minus expected: 480 counted against 500 expected gives -20, a shortage. Nothing is
// answered while the cash has not been counted, which is not the same as a difference of zero; a
// missing expected amount counts as zero.
std::optional<double> diferencia(const Fila& t) {
    if (t.es_nulo("monto_contado")) return std::nullopt;
    return t.real("monto_contado") - (t.es_nulo("monto_esperado") ? 0 : t.real("monto_esperado"));
}

QString o_raya(const QString& t, const QString& raya = QStringLiteral("—")) { return t.isEmpty() ? raya : t; }

// Unlike the function of the same name in reporte_salida, this one sets no minimum size: those
// 130-pixel minimums would widen the filter row.
QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto = QStringLiteral("white")) {
    return es::boton(texto, fondo, al_pulsar, color_texto);
}

// A figure of the balance: on one line where there is room; the figures of a long history
// are wide, and then the line wraps rather than push the page past a 1366-pixel screen and
// hide the special orders beside it.
class Cifra : public EtiquetaQueEnvuelve {
public:
    using EtiquetaQueEnvuelve::EtiquetaQueEnvuelve;
    // The preferred width is that of the whole text on one line plus the margins, so the layout
    // gives that much where it can. The label's own margin() applies on both sides, hence the 2.
    // The height is still the one the wrapping label asks for.
    QSize sizeHint() const override {
        const QSize linea = fontMetrics().size(Qt::TextSingleLine, text());
        const QMargins m = contentsMargins();
        return {linea.width() + m.left() + m.right() + 2 * margin(), EtiquetaQueEnvuelve::sizeHint().height()};
    }
};

// The look of a figure: the page's sheet sets every widget's size, so a figure's own size
// and weight go in its own sheet too (a font set on the label would lose to the page's).
QString estilo_cifra(bool negrita, const QString& color = QString()) {
    // setStyleSheet replaces the label's whole sheet, so a later change of colour must state the
    // size and weight again; refrescar passes true for the final profit to keep it bold.
    QString e = QStringLiteral("font-size: %1pt; font-weight: %2;")
                    .arg(es::PT_MEDIANA)
                    .arg(negrita ? QStringLiteral("bold") : QStringLiteral("normal"));
    if (!color.isEmpty()) e += QStringLiteral(" color: %1;").arg(color);
    return e;
}

// Null becomes 0.0 and not an empty QVariant, so the values of a column are all doubles and can be
// compared with one another.
QVariant numero(const Fila& f, const char* c) { return f.es_nulo(c) ? QVariant(0.0) : QVariant(f.real(c)); }

// Adds the row's columns to a summary built so far. A name that is already there is overwritten,
// so when rows are chained the later one wins; names the row does not have are left as they were.
reporte::Resumen a_resumen(const Fila& f, reporte::Resumen r = {}) {
    for (const QString& k : f.keys()) r[k] = f[k].real();
    return r;
}

}  // namespace

// The text and the flag come from the same difference, so the wording and the row's colour cannot
// disagree. Expected 500 and counted 480 gives "faltaron" with the amount for 20, and true; an
// uncounted shift gives a dash and false.
std::pair<QString, bool> veredicto_turno(const Fila& t) {
    const auto d = diferencia(t);
    if (!d) return {QStringLiteral("—"), false};
    // Amounts are doubles, and sums of cents can leave tiny remainders; an exact comparison with
    // zero would report them as money missing or left over.
    if (std::abs(*d) < TOLERANCIA) return {QStringLiteral("cuadró"), false};
    return {(*d < 0 ? QStringLiteral("faltaron ") : QStringLiteral("sobraron ")) + _pesos(std::abs(*d)), true};
}

}  // namespace reportes_qt

using namespace reportes_qt;

TabReportes::TabReportes(Database& db_, std::function<QString()> empleado_getter_, bool oscuro_, QWidget* padre)
    : Pantalla(oscuro_, padre), db(db_), empleado_getter(std::move(empleado_getter_)) {
    QVBoxLayout* cuerpo = messagebox::armar_columna(this, QStringLiteral("📊  Reportes / Balance"), {16, 12, 16, 12});

    // ---- filter row ----
    auto* fila = new QHBoxLayout;
    // Its nine controls, closer than the default, leave the page within a 1366-pixel screen
    // beside the open rail (no sideways scrolling).
    fila->setSpacing(4);
    filtro = new QCheckBox(QStringLiteral("Filtrar por fecha"));
    filtro->setChecked(true);
    auto fecha = [] {
        // Both dates start at today and the filter starts on, so the page opens with the current
        // day's balance.
        auto* d = new QDateEdit(reloj::hoy());
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    desde = fecha();
    hasta = fecha();
    btn_ver_todo = _boton(QStringLiteral("Ver todo"), es::FONDO_ALT, [this] { _ver_todo(); }, es::TEXTO_BOTON_NEUTRO);
    btn_balance = _boton(QStringLiteral("📄 Exportar balance"), es::PRIMARIO, [this] { _exportar_balance(); });
    btn_ventas = _boton(QStringLiteral("📄 Exportar ventas"), es::FONDO_ALT, [this] { _exportar_historial(); },
                        es::TEXTO_BOTON_NEUTRO);
    fila->addWidget(filtro);
    fila->addWidget(new QLabel(QStringLiteral("Desde:")));
    fila->addWidget(desde);
    fila->addWidget(new QLabel(QStringLiteral("Hasta:")));
    fila->addWidget(hasta);
    fila->addWidget(btn_ver_todo);
    fila->addSpacing(12);
    fila->addWidget(btn_balance);
    fila->addWidget(btn_ventas);
    fila->addStretch(1);
    cuerpo->addLayout(fila);
    // Connected only after the starting values are set: setChecked(true) above emits toggled, and
    // refrescar would then run before the labels and models it fills exist.
    connect(filtro, &QCheckBox::toggled, this, [this] { messagebox::proteger(this, [this] { refrescar(); }); });
    connect(desde, &QDateEdit::dateChanged, this, [this] { al_cambiar_fecha(); });
    connect(hasta, &QDateEdit::dateChanged, this, [this] { al_cambiar_fecha(); });

    // ---- balance and special orders ----
    auto etiqueta = [this](const QString& texto, bool negrita) {
        // The dash stays until the first successful refresh. The label is stored under its bare
        // caption, the key that poner looks up; a caption changed here must be changed in
        // refrescar too.
        auto* l = new Cifra(texto + QStringLiteral(": —"));
        l->setStyleSheet(estilo_cifra(negrita));
        etiquetas[texto] = l;
        return l;
    };
    auto* fila_balance = new QHBoxLayout;
    auto* balance = new QGroupBox(QStringLiteral("Balance del periodo"));
    auto* rejilla = new QGridLayout(balance);
    const QStringList nueve = {"Ingresos",      "Costos",      "Ganancia operativa",       "No. de ventas", "Devoluciones",
                               "Faltantes de caja", "Ganancia final", "Valor inventario (costo)", "Turnos abiertos"};
    // The list fills a three-by-three grid row by row: "Devoluciones", at index 4, goes to row 4 /
    // 3 = 1 and column 4 % 3 = 1. Moving a name in the list moves its figure on the page.
    for (int i = 0; i < nueve.size(); ++i) {
        const bool negrita = nueve[i] == QLatin1String("Ganancia operativa") || nueve[i] == QLatin1String("Ganancia final");
        rejilla->addWidget(etiqueta(nueve[i], negrita), i / 3, i % 3);
    }
    auto* encargos = new QGroupBox(QStringLiteral("Encargos"));
    auto* columna = new QVBoxLayout(encargos);
    for (const char* e : {"Encargos del periodo", "Vendido en encargos", "Abonado en el periodo"})
        columna->addWidget(etiqueta(QString::fromUtf8(e), false));
    columna->addWidget(etiqueta(QStringLiteral("Saldo pendiente hoy"), true));
    fila_balance->addWidget(balance, 3);
    fila_balance->addWidget(encargos, 1);
    cuerpo->addLayout(fila_balance);

    // ---- rankings and low stock ----
    auto columnas_ranking = [] {
        // Built anew at each call because grupo_tabla moves the columns into its model, and the
        // two rankings need a set each. The extra function of a column gives the bare value behind
        // the text shown, a lower-case name or a plain number: compared as text, "1000" would come
        // before "900".
        return std::vector<Columna>{
            {QStringLiteral("Producto"), [](const Fila& f) { return QVariant(o_raya(f.texto("nombre_producto"))); }, 240,
             [](const Fila& f) { return QVariant(f.texto("nombre_producto").toLower()); }},
            {QStringLiteral("Cantidad"), [](const Fila& f) { return QVariant(f.entero("cantidad_total")); }, 100, {},
             true},
            {QStringLiteral("Total"), [](const Fila& f) { return QVariant(_pesos(f.real("total_vendido"))); }, 120,
             [](const Fila& f) { return QVariant(f.real("total_vendido")); }, true},
        };
    };
    auto* fila_listas = new QHBoxLayout;
    std::vector<TablaProporcional*> tablas;
    auto grupo_tabla = [&](const QString& titulo, ModeloTabla*& modelo, std::vector<Columna> cols, QLabel* arriba,
                           FuncionColor fondo = {}) {
        // Builds the box, the model and the table together. The model pointer comes in by
        // reference, so the page's own member is set and refrescar can fill it later; the table is
        // also noted in tablas for the last step of the constructor.
        auto* g = new QGroupBox(titulo);
        auto* l = new QVBoxLayout(g);
        if (arriba) l->addWidget(arriba);
        modelo = new ModeloTabla(std::move(cols), {}, {}, std::move(fondo), this);
        auto [tabla, proxy] = armar_tabla(modelo);
        tablas.push_back(tabla);
        l->addWidget(tabla);
        return std::make_pair(g, std::make_pair(tabla, proxy));
    };
    auto [g_mas, t_mas] = grupo_tabla(QStringLiteral("Lo que más se vende"), modelo_mas, columnas_ranking(), nullptr);
    auto [g_menos, t_menos] =
        grupo_tabla(QStringLiteral("Lo que menos se vende"), modelo_menos, columnas_ranking(), nullptr);
    t_mas.first->setMaximumHeight(200);
    t_menos.first->setMaximumHeight(200);
    // Here the name includes size and flavour: without them, two low variants of the same product
    // would read alike.
    auto [g_stock, t_stock] = grupo_tabla(
        QStringLiteral("Alertas de inventario"), modelo_stock,
        {{QStringLiteral("Producto"), [](const Fila& f) { return QVariant(nombre_con_variante(f)); }, 260},
         {QStringLiteral("Stock"), [](const Fila& f) { return QVariant(f.entero("stock")); }, 90, {}, true},
         {QStringLiteral("Mínimo"), [](const Fila& f) { return QVariant(f.entero("stock_minimo")); }, 90, {}, true}},
        new QLabel(QStringLiteral("Stock bajo:")));
    Q_UNUSED(t_stock);
    fila_listas->addWidget(g_mas, 1);
    fila_listas->addWidget(g_menos, 1);
    fila_listas->addWidget(g_stock, 1);
    cuerpo->addLayout(fila_listas, 1);

    // ---- the period's sales ----
    auto [g_ventas, t_ventas] = grupo_tabla(
        QStringLiteral("Historial de ventas del periodo"), modelo_ventas,
        {{QStringLiteral("No."), [](const Fila& f) { return QVariant(QStringLiteral("%1").arg(f.entero("id"), 6, 10, QLatin1Char('0'))); },
          90, [](const Fila& f) { return QVariant(f.entero("id")); }, true},
         {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 170, {}, true},
         {QStringLiteral("Cliente"), [](const Fila& f) { return QVariant(o_raya(f.texto("cliente"))); }, 190,
          [](const Fila& f) { return QVariant(f.texto("cliente").toLower()); }},
         {QStringLiteral("Pago"),
          [](const Fila& f) {
              // Only the text on screen changes: the value stored in the sale is still "Apartado",
              // and code that looks for these sales must compare with that.
              const QString m = f.texto("metodo_pago");
              return QVariant(m == QLatin1String("Apartado") ? QStringLiteral("Pedido especial") : o_raya(m));
          },
          140, {}, true},
         {QStringLiteral("Total"), [](const Fila& f) { return QVariant(_pesos(f.real("total"))); }, 130,
          [](const Fila& f) { return numero(f, "total"); }, true},
         {QStringLiteral("Ganancia"),
          [](const Fila& f) { return QVariant(_pesos(f.real("total") - f.real("costo_total"))); }, 130,
          [](const Fila& f) { return QVariant(f.real("total") - f.real("costo_total")); }, true}},
        nullptr);
    tabla_ventas = t_ventas.first;
    proxy_ventas = t_ventas.second;
    cuerpo->addWidget(g_ventas, 1);

    // ---- the last 20 shifts ----
    auto fondo_turno = [this](const Fila& t) {
        // An empty string stands for no colour of its own. The decision comes from
        // veredicto_turno, the same function that writes the "Diferencia" column, so a coloured
        // row is exactly one that says "faltaron" or "sobraron".
        return veredicto_turno(t).second ? (oscuro ? FONDO_DESCUADRE_OSCURO : FONDO_DESCUADRE) : QString();
    };
    auto [g_turnos, t_turnos] = grupo_tabla(
        QStringLiteral("Turnos de caja (últimos 20)"), modelo_turnos,
        {{QStringLiteral("Empleado"), [](const Fila& f) { return QVariant(o_raya(f.texto("empleado_usuario"))); }, 150,
          [](const Fila& f) { return QVariant(f.texto("empleado_usuario").toLower()); }, true},
         {QStringLiteral("Apertura"), [](const Fila& f) { return QVariant(o_raya(f.texto("fecha_apertura"))); }, 170,
          [](const Fila& f) { return QVariant(f.texto("fecha_apertura")); }, true},
         {QStringLiteral("Abrió con"), [](const Fila& f) { return QVariant(_pesos(f.opt_real("monto_apertura"))); }, 130,
          [](const Fila& f) { return numero(f, "monto_apertura"); }, true},
         {QStringLiteral("Cierre"), [](const Fila& f) { return QVariant(o_raya(f.texto("fecha_cierre"), QStringLiteral("abierto"))); },
          170, [](const Fila& f) { return QVariant(f.texto("fecha_cierre")); }, true},
         {QStringLiteral("Esperado"), [](const Fila& f) { return QVariant(_pesos(f.opt_real("monto_esperado"))); }, 130,
          [](const Fila& f) { return numero(f, "monto_esperado"); }, true},
         {QStringLiteral("Contado"),
          [](const Fila& f) {
              // A dash for "not counted yet", because _pesos would show zero and make an open
              // shift look like an empty till.
              return QVariant(f.es_nulo("monto_contado") ? QStringLiteral("—") : _pesos(f.real("monto_contado")));
          },
          130, [](const Fila& f) { return numero(f, "monto_contado"); }, true},
         {QStringLiteral("Diferencia"), [](const Fila& f) { return QVariant(veredicto_turno(f).first); }, 150,
          [](const Fila& f) { return QVariant(diferencia(f).value_or(0)); }, true}},
        nullptr, fondo_turno);
    tabla_turnos = t_turnos.first;
    tabla_turnos->setMaximumHeight(180);
    cuerpo->addWidget(g_turnos);

    setStyleSheet(es::hoja(oscuro));
    // Three tables share a row of a 1366-pixel screen: they cut their cells, never a title.
    for (TablaProporcional* t : tablas) t->titulos_enteros();
    // When reading at construction is switched off, the page stays with its dashes and empty
    // tables until refrescar is called. It is the last step because refrescar uses the labels and
    // models created above.
    if (SinLeerAlConstruir::leer_al_construir()) refrescar();
}

std::pair<std::optional<QString>, std::optional<QString>> TabReportes::rango() const {
    // Either both dates are present or neither is, and periodo_texto relies on that when it tests
    // only the first. The year-month-day form makes the order of the texts the order of the dates.
    if (!filtro->isChecked()) return {std::nullopt, std::nullopt};
    return {desde->date().toString(QStringLiteral("yyyy-MM-dd")), hasta->date().toString(QStringLiteral("yyyy-MM-dd"))};
}

QString TabReportes::periodo_texto() const {
    const auto [a, b] = rango();
    if (!a) return QStringLiteral("Todo el historial");
    return QStringLiteral("Del ") + *a + QStringLiteral(" al ") + *b;
}

void TabReportes::poner(const QString& etiqueta, const QString& valor) {
    // The caption is both the key and the start of the text: poner("Ingresos", x) writes
    // "Ingresos: " and then x. at() throws for a caption the constructor did not register, so a
    // misspelt one does not pass unnoticed.
    etiquetas.at(etiqueta)->setText(etiqueta + QStringLiteral(": ") + valor);
}

void TabReportes::refrescar() {
    const auto [a, b] = rango();
    Fila resumen, abonos, inventario;
    bool hay_turno = false;
    Filas mas, menos, stock, ventas, turnos;
    // Everything is read before anything is painted. If one query fails, the error is shown and
    // the page keeps its previous figures and tables whole, instead of a mix of two periods.
    try {
        resumen = db.resumen_periodo(a, b);
        abonos = db.resumen_abonos_periodo(a, b);
        // Not everything follows the filter: the inventory value, the open shift, the low stock
        // and the last 20 shifts are asked for without dates, so they stay the same whatever
        // period is chosen.
        inventario = db.valor_inventario();
        hay_turno = db.turno_abierto().has_value();
        Database::RankingProductos ranking = db.ranking_productos(a, b);
        mas = std::move(ranking.mas_vendidos);
        menos = std::move(ranking.menos_vendidos);
        stock = db.productos_stock_bajo();
        ventas = db.historial_ventas(a, b);
        turnos = db.listar_turnos_caja(20);
    } catch (...) {
        messagebox::showerror(QStringLiteral("No se pudo leer el balance"),
                              messagebox::texto_del_error(std::current_exception()), this);
        return;
    }
    poner(QStringLiteral("Ingresos"), _pesos(resumen.real("ingresos")));
    poner(QStringLiteral("Costos"), _pesos(resumen.real("costos")));
    poner(QStringLiteral("Ganancia operativa"), _pesos(resumen.real("ganancia_operativa")));
    poner(QStringLiteral("No. de ventas"), QString::number(resumen.entero("num_ventas")));
    poner(QStringLiteral("Devoluciones"), _pesos(resumen.real("devoluciones_monto")));
    poner(QStringLiteral("Faltantes de caja"), _pesos(resumen.real("faltantes_monto")));
    const double final_ = resumen.real("ganancia");
    poner(QStringLiteral("Ganancia final"), _pesos(final_));
    poner(QStringLiteral("Valor inventario (costo)"), _pesos(inventario.real("costo")));
    poner(QStringLiteral("Turnos abiertos"), hay_turno ? QStringLiteral("sí") : QStringLiteral("no"));
    poner(QStringLiteral("Encargos del periodo"), QString::number(abonos.entero("num_ventas_abono_apartado")));
    poner(QStringLiteral("Vendido en encargos"), _pesos(abonos.real("monto_ventas_abono_apartado")));
    poner(QStringLiteral("Abonado en el periodo"), _pesos(abonos.real("abonos_cobrados_periodo")));
    poner(QStringLiteral("Saldo pendiente hoy"), _pesos(abonos.real("saldo_pendiente_actual")));
    // Red only below zero; a final profit of exactly zero takes the same colour as a gain.
    etiquetas.at(QStringLiteral("Ganancia final"))->setStyleSheet(estilo_cifra(true, final_ < 0 ? es::PELIGRO : es::EXITO));

    // The rows are moved into the models, so these locals must not be used after this point.
    modelo_mas->poner(std::move(mas));
    modelo_menos->poner(std::move(menos));
    modelo_stock->poner(std::move(stock));
    modelo_ventas->poner(std::move(ventas));
    modelo_turnos->poner(std::move(turnos));
}

void TabReportes::al_cambiar_fecha() {
    messagebox::proteger(this, [this] {
        // Choosing a date while the filter is off switches it on, and that toggle does the
        // refresh; calling refrescar as well would read everything twice. With the filter already
        // on, setChecked(true) emits nothing, hence the direct call.
        if (filtro->isChecked())
            refrescar();
        else
            filtro->setChecked(true);  // its toggle refreshes
    });
}

void TabReportes::_ver_todo() {
    // The mirror case: switching the filter off refreshes through its signal, but when it is
    // already off no signal comes, and the button must still read the data again.
    if (filtro->isChecked())
        filtro->setChecked(false);  // its toggle refreshes
    else
        refrescar();
}

reporte::Resumen TabReportes::datos_del_balance(const std::optional<QString>& a, const std::optional<QString>& b) {
    // The summary is put together in layers, and a later row replaces a value of the same name, so
    // the order of these calls matters. The inventory value and the opening cash go in before the
    // last three rows.
    reporte::Resumen r = a_resumen(db.resumen_periodo(a, b));
    r[QStringLiteral("valor_inventario")] = db.valor_inventario().real("costo");
    const QString caja = db.get_config(clave_config::MONTO_CAJA_INICIAL).trimmed();
    double inicial = 0;
    if (!caja.isEmpty()) {
        bool ok = false;
        inicial = caja.toDouble(&ok);
        if (!ok || !std::isfinite(inicial))
            throw std::invalid_argument(
                QStringLiteral("La caja inicial guardada («%1») no es un número.").arg(caja).toStdString());
    }
    r[QStringLiteral("caja_inicial")] = inicial;
    // r is moved into the call and assigned back from its result, so the map is extended without
    // being copied and is valid again after each line.
    r = a_resumen(db.resumen_abonos_periodo(a, b), std::move(r));
    r = a_resumen(db.resumen_movimientos_servicios_periodo(a, b), std::move(r));
    r = a_resumen(db.resumen_caja_servicios_periodo(a, b), std::move(r));
    return r;
}

QImage TabReportes::imagen_del_balance() {
    // The dates are taken once and passed to each period query, so the sections of the report
    // cover the same days; periodo_texto reads the same controls for the heading.
    const auto [a, b] = rango();
    reporte::DatosBalance d;
    d.nombre_farmacia = reporte_salida::nombre_negocio(db);
    d.periodo_texto = periodo_texto();
    d.resumen = datos_del_balance(a, b);
    // Asks for its own ranking, with limits of 10 and 10, instead of reusing the rows on screen,
    // which refrescar requests with the default limits.
    Database::RankingProductos ranking = db.ranking_productos(a, b, 10, 10);
    d.top_vendidos = std::move(ranking.mas_vendidos);
    d.stock_bajo = db.productos_stock_bajo();
    d.menos_vendidos = std::move(ranking.menos_vendidos);
    d.faltantes_caja = db.listar_faltantes_caja(a, b);
    d.logo_path = reporte_salida::logo_del_reporte(db);
    d.ganancia_diaria = db.ganancia_por_dia(a, b);
    return reporte::generar_reporte_imagen(d);
}

void TabReportes::_exportar_balance() {
    // The name and logo offered to the generator are ignored because imagen_del_balance looks them
    // up itself. It runs inside exportar, so anything it throws, such as an invalid opening cash,
    // is shown there and opens no preview.
    reporte_salida::exportar(this, db, QStringLiteral("reporte_"),
                             [this](const QString&, const QString&) { return imagen_del_balance(); });
}

void TabReportes::_exportar_historial() {
    // The generator captures these dates by reference, which holds because exportar calls it
    // before returning; it must not be kept for later. The sales are queried again when it runs,
    // so the sheet follows the query's order and not the one chosen in the table.
    const auto [a, b] = rango();
    reporte_salida::exportar(
        this, db, QStringLiteral("historial_ventas_"),
        [&](const QString& negocio, const QString& logo) {
            return reporte::generar_historial_ventas_imagen(negocio, periodo_texto(), db.historial_ventas(a, b), 1150,
                                                            logo);
        },
        QStringLiteral("No se pudo armar el historial"));
}
