/*
 * Lets the user build a purchase from catalogue searches and book it against a supplier, and keeps
 * separate shopping lists that can later be turned into a purchase. The purchase being built lives
 * in the vector carrito and a list being edited in the vector items; the tables on screen are
 * copies of them. Code that changes a vector must call pintar_carrito or pintar afterwards,
 * because the remove and edit actions use a table's source row as the vector index. A saved list
 * reaches the cart through a callback from the lists dialog to cargar_lista, and stays there until
 * registrar sends the whole cart to the database in one call. Database reads that feed the search,
 * history and list tables turn an exception into an empty table, while a rejected save is shown
 * and leaves the data in place.
 */
#include "qt_ui/trastienda/compras_qt.h"

#include "base/utilidades.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

using trastienda::o_raya;
using trastienda::pesos;

namespace compras_qt {

// An absent description and an empty one both give the bare name, so no "()" is ever added: "Agua"
// with "600 ml" gives "Agua (600 ml)". Both texts go into a single arg call, which fills the two
// places in one pass, so a "%2" inside a product name is not mistaken for a place to fill.
QString nombre_con_desc(const QString& nombre, const std::optional<QString>& desc) {
    return desc && !desc->isEmpty() ? QStringLiteral("%1 (%2)").arg(nombre, *desc) : nombre;
}

// Returns line numbers counted from 1, ready to show to the user: costs 12, 0 and 5 give {2}. A
// caller that goes back to the vector has to subtract 1, as registrar does.
QList<int> lineas_sin_costo(const std::vector<Database::ItemCompra>& carrito) {
    QList<int> l;
    for (size_t i = 0; i < carrito.size(); ++i)
        if (carrito[i].costo_unitario <= 0) l << int(i) + 1;
    return l;
}

// Adds to the line of the same variant if there is one, otherwise appends. The test that the new
// item has a variant comes first because two empty optionals compare equal: without it, unrelated
// lines with no variant would merge into one.
void sumar_item(std::vector<Database::ItemListaCompra>& items, const Database::ItemListaCompra& nuevo) {
    for (auto& it : items)
        if (nuevo.variante_id && it.variante_id == nuevo.variante_id) {
            it.cantidad += nuevo.cantidad;
            // The newest real estimate wins for the whole line, but a missing or zero one never
            // erases what was there. 3 pieces at $10 plus 2 at $0 become 5 at $10; plus 2 at $12
            // they become 5 at $12.
            if (nuevo.costo_estimado && *nuevo.costo_estimado != 0) it.costo_estimado = nuevo.costo_estimado;
            return;
        }
    items.push_back(nuevo);
}

}  // namespace compras_qt

using namespace compras_qt;

namespace {

// Gives an empty string when there is neither a size nor a flavour to describe. nombre_con_desc
// accepts that as it is, but code that stores a description first turns the empty string into an
// empty optional.
QString desc_de(const Fila& v) {
    return Database::_formatear_variante_desc(v.texto("tamano"), v.texto("sabor")).value_or(QString());
}

// The object name is what a style sheet can select on. The label is created without a parent and
// gets one when its layout is installed on a widget.
QLabel* etiqueta(const QString& t) {
    auto* l = new QLabel(t);
    l->setObjectName(QStringLiteral("etiqueta"));
    return l;
}

// The chosen row of a table, through its sort proxy.
int fila_de(TablaProporcional* tabla, OrdenPorValor* proxy) {
    // The selection is expressed in the order the user sees, which sorting changes, while the
    // models and vectors keep their own order. Skipping mapToSource would act on the wrong product
    // as soon as a column is sorted. Returns -1 when nothing is selected, and callers must test
    // for it before indexing.
    const QModelIndexList sel = tabla->selectionModel()->selectedRows();
    return sel.isEmpty() ? -1 : proxy->mapToSource(sel.first()).row();
}

// Flattens a cart line into the keys that the cart columns read. The subtotal is worked out here,
// as a plain number, so the column can both format it and sort by it: 3 pieces at 12.50 give
// 37.50.
Fila fila_item_compra(const Database::ItemCompra& it) {
    Fila f;
    f.poner(QStringLiteral("nombre"), nombre_con_desc(it.nombre, it.variante_desc));
    f.poner(QStringLiteral("cantidad"), it.cantidad);
    f.poner(QStringLiteral("costo"), it.costo_unitario);
    f.poner(QStringLiteral("subtotal"), it.cantidad * it.costo_unitario);
    return f;
}

// A line with no estimate is given cost 0 here, and the list table shows that as a dash instead of
// an amount. The item itself keeps its empty optional, so saving does not turn "unknown" into
// zero.
Fila fila_item_lista(const Database::ItemListaCompra& it) {
    Fila f;
    const double c = it.costo_estimado.value_or(0);
    f.poner(QStringLiteral("nombre"), nombre_con_desc(it.nombre_producto, it.variante_desc));
    f.poner(QStringLiteral("cantidad"), it.cantidad);
    f.poner(QStringLiteral("costo"), c);
    f.poner(QStringLiteral("subtotal"), c * it.cantidad);
    return f;
}

QString lista_ya_no_existe() { return QStringLiteral("Esa lista ya no existe: se eliminó mientras tanto."); }

}  // namespace

// ---- DialogoCantidadCosto ----

DialogoCantidadCosto::DialogoCantidadCosto(QWidget* padre, const Variante& v)
    : trastienda::DialogoUnMonto(padre, {.emoji = QStringLiteral("📥"),
                                         .titulo = nombre_con_desc(v.texto("nombre_producto"), desc_de(v)),
                                         .ancho_minimo = 440,
                                         .margenes = {28, 20, 28, 24},
                                         .titulo_ventana = QStringLiteral("Agregar a la compra")}) {
    // The variant's current cost is offered as the starting figure. A new list line begins from
    // it, while the cart's double click replaces both quantity and cost with the line's own values
    // right after construction.
    const double actual = v.real("precio_costo_efectivo");
    poner_linea(QStringLiteral("Stock actual: %1  ·  costo actual: %2").arg(v.entero("stock")).arg(pesos(actual)));
    cantidad = poner_entero(QStringLiteral("Cantidad *"), 1, 1000000, 1);
    costo = poner_dinero(QStringLiteral("Costo unitario *"), 0, 1000000, actual);
    poner_botones(QStringLiteral("Agregar"));
}

// ---- TabCompras ----

TabCompras::TabCompras(Database& db, std::function<QString()> getter, bool oscuro_, std::function<void()> on_cambio_,
                       QWidget* parent)
    : Pantalla(oscuro_, parent),
      on_cambio(std::move(on_cambio_)),
      db_(db),
      empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    QVBoxLayout* c = messagebox::armar_columna(this, QStringLiteral("📥  Compras"), {20, 16, 20, 16}, 8);
    auto* ayuda = new QLabel(QStringLiteral("Elige el proveedor, busca los productos que llegaron y captura cuántos y a "
                                            "cuánto. Al registrar se suma el stock y se actualiza el precio de costo."));
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    c->addWidget(ayuda);

    auto* f1 = new QHBoxLayout;
    f1->addWidget(etiqueta(QStringLiteral("Proveedor *")));
    proveedor = new QComboBox;
    proveedor->setMinimumWidth(240);
    f1->addWidget(proveedor);
    f1->addSpacing(12);
    f1->addWidget(etiqueta(QStringLiteral("Buscar producto")));
    busqueda = new QLineEdit;
    busqueda->setMinimumWidth(280);
    f1->addWidget(busqueda, 1);
    c->addLayout(f1);

    // Columns pair the text on screen with a second function giving the bare value behind it.
    // Amounts need that because formatted text orders badly, with 100 before 20, and names are
    // lowered so that capitals do not split the order.
    modelo_resultados = new ModeloTabla(
        {
            {QStringLiteral("Código"), [](const Fila& f) { return QVariant(o_raya(f.texto("codigo"))); }, 120,
             [](const Fila& f) { return QVariant(f.texto("codigo")); }, true},
            {QStringLiteral("Producto"),
             [](const Fila& f) { return QVariant(nombre_con_desc(f.texto("nombre_producto"), desc_de(f))); }, 320,
             [](const Fila& f) { return QVariant(f.texto("nombre_producto").toLower()); }},
            {QStringLiteral("Costo actual"), [](const Fila& f) { return QVariant(pesos(f.real("precio_costo_efectivo"))); },
             150, [](const Fila& f) { return QVariant(f.real("precio_costo_efectivo")); }, true},
            {QStringLiteral("Stock"), [](const Fila& f) { return QVariant(f.entero("stock")); }, 100, {}, true},
        },
        {}, {}, {}, this);
    // The proxy is kept next to the table because fila_de needs both to find the chosen row.
    // Double clicking a result adds it with the quantity and cost currently typed below the table.
    std::tie(tabla_resultados, proxy_resultados) =
        armar_tabla(modelo_resultados, [this] { messagebox::proteger(this, [this] { agregar(); }); });
    c->addWidget(tabla_resultados, 2);

    auto* f2 = new QHBoxLayout;
    f2->addWidget(etiqueta(QStringLiteral("Cantidad")));
    cantidad = new QSpinBox;
    cantidad->setRange(1, 100000);
    f2->addWidget(cantidad);
    f2->addWidget(etiqueta(QStringLiteral("Costo unitario")));
    costo = trastienda::campo_dinero(0, 1000000, 0);
    f2->addWidget(costo);
    f2->addWidget(trastienda::boton(QStringLiteral("Agregar a la compra"), es::PRIMARIO, [this] { agregar(); }));
    f2->addStretch(1);
    c->addLayout(f2);

    modelo_carrito = new ModeloTabla(
        {
            {QStringLiteral("Producto"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 380,
             [](const Fila& f) { return QVariant(f.texto("nombre").toLower()); }},
            {QStringLiteral("Cant."), [](const Fila& f) { return QVariant(f.entero("cantidad")); }, 110, {}, true},
            {QStringLiteral("Costo unit."), [](const Fila& f) { return QVariant(pesos(f.real("costo"))); }, 150,
             [](const Fila& f) { return QVariant(f.real("costo")); }, true},
            {QStringLiteral("Subtotal"), [](const Fila& f) { return QVariant(pesos(f.real("subtotal"))); }, 150,
             [](const Fila& f) { return QVariant(f.real("subtotal")); }, true},
        },
        {}, {}, {}, this);
    // A line without cost is drawn red until it is corrected (double click).
    modelo_carrito->color_fila = [](const Fila& f) { return f.real("costo") <= 0 ? es::PELIGRO : QString(); };
    // Double click corrects a line in place. The variant is read again because the dialog needs
    // its title, stock and current cost; if it can no longer be found nothing opens. The line
    // changes only after the dialog is accepted, and the repaint then updates its colour, its
    // subtotal and the total.
    std::tie(tabla_carrito, proxy_carrito) = armar_tabla(modelo_carrito, [this] {
        messagebox::proteger(this, [this] {
            const int i = fila_de(tabla_carrito, proxy_carrito);
            if (i < 0) return;
            auto v = db_.obtener_variante(carrito[size_t(i)].variante_id);
            if (!v) return;
            DialogoCantidadCosto d(this, *v);
            d.cantidad->setValue(carrito[size_t(i)].cantidad);
            d.costo->setValue(carrito[size_t(i)].costo_unitario);
            if (messagebox::ejecutar(d) != QDialog::Accepted) return;
            carrito[size_t(i)].cantidad = d.cantidad->value();
            carrito[size_t(i)].costo_unitario = d.costo->value();
            pintar_carrito();
        });
    });
    c->addWidget(tabla_carrito, 2);

    auto* f3 = new QHBoxLayout;
    total = new QLabel;
    total->setStyleSheet(QStringLiteral("font-size: 22pt; font-weight: bold;"));
    f3->addWidget(total);
    f3->addStretch(1);
    f3->addWidget(etiqueta(QStringLiteral("Notas")));
    notas = new QLineEdit;
    notas->setMinimumWidth(220);
    notas->setPlaceholderText(QStringLiteral("Folio de la factura, remisión…"));
    f3->addWidget(notas);
    f3->addWidget(trastienda::boton_neutro(QStringLiteral("Quitar"), [this] { quitar(); }));
    f3->addWidget(trastienda::boton_neutro(QStringLiteral("Vaciar"), [this] { vaciar(); }));
    f3->addWidget(trastienda::boton(QStringLiteral("Registrar compra"), es::EXITO, [this] { registrar(); }));
    c->addLayout(f3);

    auto* grupo = new QGroupBox(QStringLiteral("Historial de compras"));
    auto* g = new QVBoxLayout(grupo);
    auto* f4 = new QHBoxLayout;
    f4->addWidget(etiqueta(QStringLiteral("Proveedor:")));
    filtro = new QComboBox;
    filtro->setMinimumWidth(240);
    f4->addWidget(filtro);
    f4->addWidget(trastienda::boton(QStringLiteral("📄 Exportar"), es::PRIMARIO, [this] { exportar(); }));
    f4->addWidget(trastienda::boton_neutro(QStringLiteral("📝 Listas de compra"), [this] { abrir_listas(); }));
    f4->addStretch(1);
    g->addLayout(f4);
    modelo_historial = new ModeloTabla(
        {
            {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 170, {}, true},
            {QStringLiteral("Proveedor"), [](const Fila& f) { return QVariant(o_raya(f.texto("nombre_proveedor"))); }, 230,
             [](const Fila& f) { return QVariant(f.texto("nombre_proveedor").toLower()); }},
            {QStringLiteral("Total"), [](const Fila& f) { return QVariant(pesos(f.real("total"))); }, 130,
             [](const Fila& f) { return QVariant(f.real("total")); }, true},
            {QStringLiteral("Registró"), [](const Fila& f) { return QVariant(o_raya(f.texto("empleado_usuario"))); }, 130,
             [](const Fila& f) { return QVariant(f.texto("empleado_usuario").toLower()); }, true},
            {QStringLiteral("Notas"), [](const Fila& f) { return QVariant(f.texto("notas")); }, 280,
             [](const Fila& f) { return QVariant(f.texto("notas").toLower()); }},
        },
        {}, {}, {}, this);
    // Only the table is kept: history rows are never picked for an action, so there is no need to
    // map a selected row back through the proxy.
    tabla_historial = armar_tabla(modelo_historial).first;
    g->addWidget(tabla_historial);
    c->addWidget(grupo, 2);

    // Connected after the widgets and models exist, since these slots use them. Changing the
    // supplier repeats the search because the supplier is one of its conditions. Enter in the
    // search box adds the selected result, and with no selection agregar asks for one.
    connect(busqueda, &QLineEdit::textChanged, this, [this] { buscar(); });
    connect(busqueda, &QLineEdit::returnPressed, this, [this] { messagebox::proteger(this, [this] { agregar(); }); });
    connect(proveedor, &QComboBox::currentIndexChanged, this, [this] { buscar(); });
    connect(filtro, &QComboBox::currentIndexChanged, this, [this] { cargar_historial(); });
    setStyleSheet(es::hoja(oscuro));
    // Painting the empty cart gives the total label its first text. refrescar then fills both
    // supplier boxes and runs the first history query, which nothing has triggered up to this
    // point.
    pintar_carrito();
    refrescar();
}

// Summed afresh from the cart on each call, so there is no stored total to keep in step. 2 pieces
// at 10.50 and 3 at 4.00 give 33.00. The label and the confirmation question both use it and
// therefore agree.
double TabCompras::total_compra() const {
    double t = 0;
    for (const auto& it : carrito) t += it.cantidad * it.costo_unitario;
    return t;
}

// Rebuilds the table with one row per cart line, in vector order. That order is what lets quitar
// and the double click use the source row directly as an index, so do not filter or sort the rows
// here.
void TabCompras::pintar_carrito() {
    Filas filas;
    for (const auto& it : carrito) filas.push_back(fila_item_compra(it));
    modelo_carrito->poner(std::move(filas));
    total->setText(QStringLiteral("TOTAL: %1").arg(pesos(total_compra())));
}

void TabCompras::refrescar() {
    // The choices are remembered by supplier id, not by position, because clearing the boxes loses
    // the position and a supplier added or removed meanwhile may shift the others.
    const QVariant elegido = proveedor->currentData();
    const QVariant filtrado = filtro->currentData();
    Filas proveedores;
    try {
        proveedores = db_.listar_proveedores();
    } catch (const std::exception&) {
        proveedores.clear();
    }
    {
        // Clearing and refilling a combo box emits currentIndexChanged, which would run a search
        // or a history query halfway through the refill. The braces end the blocker's life once
        // the selection is back, and the two calls at the end of the method do that work once.
        const QSignalBlocker b(proveedor);
        proveedor->clear();
        for (const Proveedor& p : proveedores) proveedor->addItem(p.texto("nombre"), p.entero("id"));
        const int i = proveedor->findData(elegido);
        // A supplier that disappeared is replaced by the first one. With no suppliers the index is
        // -1, which buscar takes as no supplier condition and registrar refuses.
        proveedor->setCurrentIndex(i >= 0 ? i : (proveedor->count() ? 0 : -1));
    }
    {
        const QSignalBlocker b(filtro);
        filtro->clear();
        filtro->addItem(QStringLiteral("Todos"), QVariant());
        for (const Proveedor& p : proveedores) filtro->addItem(p.texto("nombre"), p.entero("id"));
        const int i = filtrado.isValid() ? filtro->findData(filtrado) : 0;
        filtro->setCurrentIndex(std::max(0, i));
    }
    cargar_historial();
    buscar();
}

// Runs on each change of the text or supplier. An empty box asks the database nothing and empties
// the table, and a failed query does the same, so results of an earlier search never stay under a
// new text.
void TabCompras::buscar() {
    Filas filas;
    if (!busqueda->text().isEmpty()) {
        try {
            // The engine makes the cut: a one-letter search in a large catalogue reads 30 rows, not all.
            FiltroVariantes f{.texto = busqueda->text(), .limite = MAXIMO_RESULTADOS};
            if (proveedor->currentIndex() >= 0) f.proveedor_id = proveedor->currentData().toLongLong();
            filas = db_.buscar_variantes(f);
            // Holds the table to the maximum even if the query gives back more rows than the limit
            // asked for.
            if (filas.size() > size_t(MAXIMO_RESULTADOS)) filas.resize(size_t(MAXIMO_RESULTADOS));
        } catch (const std::exception&) {
            filas.clear();
        }
    }
    modelo_resultados->poner(std::move(filas));
}

void TabCompras::agregar() {
    const int i = fila_de(tabla_resultados, proxy_resultados);
    // The row on screen may be older than the database, so it supplies only the id and the variant
    // is read again. No selection and a variant that is gone both end as an empty optional and get
    // the same notice.
    const auto elegida = i < 0 ? std::nullopt : modelo_resultados->fila(i);
    const auto v = elegida ? db_.obtener_variante(elegida->entero("id")) : std::nullopt;
    if (!v) {
        messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige un producto de la lista primero."), this);
        return;
    }
    // Makes both boxes take in text still being typed, so that value() below matches what the user
    // sees. This has to happen before the cost is checked.
    costo->interpretText();
    cantidad->interpretText();
    if (costo->value() <= 0) {
        messagebox::showerror(QStringLiteral("Falta el costo"), QStringLiteral("Captura a cuánto te lo vendió el proveedor."),
                              this);
        return;
    }
    const QString d = desc_de(*v);
    // Always appends: the same variant added twice stays as two lines, each with its own cost,
    // unlike the shopping list, where sumar_item merges them.
    carrito.push_back({.variante_id = v->entero("id"), .producto_id = v->entero("producto_id"),
                       .nombre = v->texto("nombre_producto"),
                       .variante_desc = d.isEmpty() ? std::nullopt : std::optional<QString>(d),
                       .cantidad = cantidad->value(), .costo_unitario = costo->value()});
    pintar_carrito();
    // The cost goes back to 0 on purpose for the next product: the check above rejects 0, so the
    // previous product's cost can't be carried over unnoticed.
    cantidad->setValue(1);
    costo->setValue(0);
}

// Does nothing without a selection. The mapped source row can be used to erase because
// pintar_carrito keeps rows and cart lines in the same order.
void TabCompras::quitar() {
    const int i = fila_de(tabla_carrito, proxy_carrito);
    if (i < 0) return;
    carrito.erase(carrito.begin() + i);
    pintar_carrito();
}

// An empty cart returns before the question, so the user is not asked to confirm something that
// would change nothing.
void TabCompras::vaciar() {
    if (carrito.empty()) return;
    if (!messagebox::askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Vaciar la compra actual?"), this)) return;
    carrito.clear();
    pintar_carrito();
}

// Checks go from the cheapest to the final question: supplier, empty cart, lines without cost,
// confirmation. The cart is cleared only after the database call returns, so a refusal at any step
// leaves the purchase as it was, ready to correct.
void TabCompras::registrar() {
    if (proveedor->currentIndex() < 0) {
        messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige un proveedor primero."), this);
        return;
    }
    if (carrito.empty()) {
        messagebox::showinfo(QStringLiteral("Compra vacía"), QStringLiteral("Agrega al menos un producto antes de registrar."),
                             this);
        return;
    }
    // A cost of 0 would become the product's cost and spoil every later profit figure.
    if (const QList<int> sin = lineas_sin_costo(carrito); !sin.isEmpty()) {
        // The numbers count from 1, hence the n - 1. With a second line lacking its cost, the
        // message lists "2. Agua (600 ml)". Such lines can arrive from a shopping list, since
        // agregar does not let a zero cost in.
        QStringList nombres;
        for (int n : sin)
            nombres << QStringLiteral("%1. %2").arg(n).arg(nombre_con_desc(carrito[size_t(n - 1)].nombre,
                                                                           carrito[size_t(n - 1)].variante_desc));
        messagebox::showerror(QStringLiteral("Falta el costo"),
                              QStringLiteral("Estas líneas no traen costo:\n%1\n\nCaptura a cuánto te lo vendió el "
                                             "proveedor (doble clic en la línea) antes de registrar la compra.")
                                  .arg(nombres.join(QLatin1Char('\n'))),
                              this);
        return;
    }
    if (!messagebox::askyesno(QStringLiteral("Confirmar compra"),
                              QStringLiteral("¿Registrar la compra a '%1' por %2?\n\nSe suma el stock y se actualiza el "
                                             "precio de costo de cada producto.")
                                  .arg(proveedor->currentText(), pesos(total_compra())),
                              this))
        return;
    try {
        // The cart goes over whole, together with the supplier, the user and the trimmed notes. A
        // validation error is shown and ends the method here, before anything on the page is
        // cleared.
        db_.registrar_compra(proveedor->currentData().toLongLong(), carrito, usuario(), notas->text().trimmed());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    }
    carrito.clear();
    notas->clear();
    pintar_carrito();
    // The search is repeated because the stock and cost shown in the results were read before this
    // purchase.
    buscar();
    cargar_historial();
    messagebox::showinfo(QStringLiteral("Compra registrada"), QStringLiteral("Se registró y el stock ya está actualizado."),
                         this);
    // Called last, once the cart is empty and the page reloaded, and only for a purchase that was
    // registered. The test is needed because calling an empty std::function throws.
    if (on_cambio) on_cambio();
}

// Replaces the cart with the list's lines; it does not add to what was there. The list's supplier
// is selected if it is still among the choices, otherwise the current selection stays.
void TabCompras::cargar_lista(const ListaCompra& lista, const std::vector<ListaCompraDetalle>& detalle) {
    if (!lista.es_nulo("proveedor_id")) {
        const int i = proveedor->findData(lista.entero("proveedor_id"));
        if (i >= 0) proveedor->setCurrentIndex(i);
    }
    carrito.clear();
    for (const ListaCompraDetalle& l : detalle) {
        // A cart line needs a variant, so lines saved without one, or whose variant can't be
        // found, are left out. Name, description, quantity and cost come from the list, while the
        // ids come from the variant just read.
        if (l.es_nulo("variante_id")) continue;
        const auto v = db_.obtener_variante(l.entero("variante_id"));
        if (!v) continue;
        carrito.push_back({.variante_id = v->entero("id"), .producto_id = v->entero("producto_id"),
                           .nombre = l.texto("nombre_producto"), .variante_desc = l.opt_texto("variante_desc"),
                           .cantidad = int(l.entero("cantidad")), .costo_unitario = l.real("costo_estimado")});
    }
    // Notes already typed on the page survive when the list has none.
    if (!lista.texto("notas").isEmpty()) notas->setText(lista.texto("notas"));
    pintar_carrito();
}

void TabCompras::cargar_historial() {
    Filas filas;
    try {
        const QVariant p = filtro->currentData();
        filas = db_.listar_compras(std::nullopt, std::nullopt,
                                   p.isValid() ? std::optional<qint64>(p.toLongLong()) : std::nullopt);
    } catch (const std::exception&) {
        filas.clear();
    }
    modelo_historial->poner(std::move(filas));
}

void TabCompras::exportar() {
    // Exports the rows already loaded in the model, without a new query, so the report has the
    // same purchases as the table and the supplier named beside them. The rows go in the model's
    // order, whatever column the user sorted by.
    trastienda::exportar(this, db_,
                         trastienda::Informe{QStringLiteral("compras"),
                                             QStringLiteral("Proveedor: %1").arg(filtro->currentText()),
                                             modelo_historial->filas},
                         QStringLiteral("compras_"));
}

void TabCompras::abrir_listas() {
    // The callback captures this page, which outlives the dialog because the dialog is a local
    // that runs to its end here. When it returns, the cart may already hold the chosen list.
    DialogoListasCompra d(this, db_, empleado_getter_,
                          [this](const ListaCompra& l, const std::vector<ListaCompraDetalle>& det) { cargar_lista(l, det); });
    messagebox::ejecutar(d);
}

// ---- DialogoListasCompra ----

DialogoListasCompra::DialogoListasCompra(QWidget* padre, Database& db, std::function<QString()> getter,
                                         PasarACompra on_pasar)
    : DialogoQueCabe(padre),
      db_(db),
      empleado_getter_(getter ? std::move(getter) : [] { return QString(); }),
      on_pasar_(std::move(on_pasar)) {
    // An empty getter was replaced above by one that returns an empty string, so the methods below
    // call empleado_getter_ without testing it.
    QVBoxLayout* c = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("📝"), .titulo = QStringLiteral("Listas de compra"), .margenes = {20, 16, 20, 16}});
    resize(1020, 600);
    auto* ayuda = new QLabel(QStringLiteral("Apunta aquí lo que te hace falta pedir. Guardar una lista no compra nada ni "
                                            "mueve el stock: la compra se registra cuando tú decidas."));
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    c->addWidget(ayuda);
    auto* b = new QHBoxLayout;
    b->addWidget(trastienda::boton(QStringLiteral("Nueva lista…"), es::EXITO, [this] { nueva(); }));
    b->addWidget(trastienda::boton(QStringLiteral("Abrir / editar"), es::PRIMARIO, [this] { editar(); }));
    b->addWidget(trastienda::boton(QStringLiteral("Pasarla a la compra"), es::PRIMARIO, [this] { pasar_a_compra(); }));
    b->addWidget(trastienda::boton(QStringLiteral("🖨 Imprimir / PDF"), es::PRIMARIO, [this] { imprimir(); }));
    b->addWidget(trastienda::boton(QStringLiteral("Eliminar"), es::PELIGRO, [this] { eliminar(); }));
    b->addStretch(1);
    c->addLayout(b);
    // Columns read the summary row of each list, not its lines. The creation stamp is cut to 16
    // characters: one written as yyyy-MM-dd HH:mm:ss loses just its seconds.
    modelo = new ModeloTabla(
        {
            {QStringLiteral("Lista"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 240},
            {QStringLiteral("Proveedor"), [](const Fila& f) { return QVariant(o_raya(f.texto("nombre_proveedor"))); }, 190,
             [](const Fila& f) { return QVariant(f.texto("nombre_proveedor")); }},
            {QStringLiteral("Productos"), [](const Fila& f) { return QVariant(f.entero("renglones")); }, 100, {}, true},
            {QStringLiteral("Costo estimado"), [](const Fila& f) { return QVariant(pesos(f.real("total_estimado"))); }, 150,
             [](const Fila& f) { return QVariant(f.real("total_estimado")); }, true},
            {QStringLiteral("Creada"), [](const Fila& f) { return QVariant(f.texto("fecha").left(16)); }, 150, {}, true},
            {QStringLiteral("Estado"),
             [](const Fila& f) {
                 return QVariant(f.booleano("comprada") ? QStringLiteral("Comprada") : QStringLiteral("Pendiente"));
             },
             120, {}, true},
        },
        {}, {}, {}, this);
    std::tie(tabla, proxy) = armar_tabla(modelo, [this] { messagebox::proteger(this, [this] { editar(); }); });
    c->addWidget(tabla, 1);
    auto* pie = new QHBoxLayout;
    pie->addStretch(1);
    pie->addWidget(trastienda::boton_neutro(QStringLiteral("Cerrar"), [this] { reject(); }));
    c->addLayout(pie);
    setStyleSheet(es::hoja_de(padre));
    refrescar();
}

void DialogoListasCompra::refrescar() {
    Filas filas;
    try {
        filas = db_.listar_listas_compra();
    } catch (const std::exception&) {
        filas.clear();
    }
    modelo->poner(std::move(filas));
}

// Shows the notice itself when nothing is selected, so callers simply return on an empty result.
// What it gives back is the row as last loaded, which may be out of date.
std::optional<ListaCompra> DialogoListasCompra::elegida() {
    const int i = fila_de(tabla, proxy);
    const auto f = i < 0 ? std::nullopt : modelo->fila(i);
    if (!f) messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige una lista primero."), this);
    return f;
}

// For actions that need the list as it is stored now. If it was deleted after the table was
// loaded, the user is told and the table reloaded. An empty result means the user has already had
// a message, so callers add none.
std::optional<std::pair<ListaCompra, std::vector<ListaCompraDetalle>>> DialogoListasCompra::leer_elegida() {
    const auto f = elegida();
    if (!f) return std::nullopt;
    auto [lista, detalle] = db_.obtener_lista_compra(f->entero("id"));
    if (!lista) {
        messagebox::showwarning(trastienda::TITULO_YA_NO_EXISTE, lista_ya_no_existe(), this);
        refrescar();
        return std::nullopt;
    }
    return std::make_pair(*lista, detalle);
}

// Reloads whether the editor was saved or cancelled, which spares checking its result. editar does
// the same.
void DialogoListasCompra::nueva() {
    DialogoEditarLista d(this, db_, std::nullopt, empleado_getter_);
    messagebox::ejecutar(d);
    refrescar();
}

void DialogoListasCompra::editar() {
    const auto l = leer_elegida();
    if (!l) return;
    // Only the id is passed on: the editor reads the list again for itself. The read above serves
    // to stop here, with a message, if the list is gone.
    DialogoEditarLista d(this, db_, l->first.entero("id"), empleado_getter_);
    messagebox::ejecutar(d);
    refrescar();
}

// Works from the loaded row, because the id and the name for the question are enough. Reading the
// lines first would add nothing to a deletion.
void DialogoListasCompra::eliminar() {
    const auto f = elegida();
    if (!f) return;
    if (!messagebox::askyesno(QStringLiteral("Eliminar lista"),
                              QStringLiteral("¿Eliminar la lista '%1'?\nEsto no se puede deshacer.").arg(f->texto("nombre")),
                              this))
        return;
    db_.eliminar_lista_compra(f->entero("id"), empleado_getter_());
    refrescar();
}

// Prints what is stored now, with the lines and the list's own record read together, instead of
// the summary shown in the table.
void DialogoListasCompra::imprimir() {
    const auto l = leer_elegida();
    if (!l) return;
    trastienda::exportar(this, db_, trastienda::Informe{QStringLiteral("lista_compra"), l->first.texto("nombre"), l->second, l->first},
                         QStringLiteral("lista_compra_"));
}

// Hands the stored list to the page through the callback and closes. Without a callback it does
// nothing. Refusing the question about missing costs leaves the dialog open and the cart
// untouched, since the callback has not run yet.
void DialogoListasCompra::pasar_a_compra() {
    if (!on_pasar_) return;
    const auto l = leer_elegida();
    if (!l) return;
    int sin_costo = 0;
    // The comparison adds 1 or 0 to the count: estimates of 8, 0 and 0 give 2. These lines may
    // still pass, because registrar stops the purchase until their cost is filled in.
    for (const auto& d : l->second) sin_costo += d.real("costo_estimado") <= 0;
    if (sin_costo > 0 &&
        !messagebox::askyesno(QStringLiteral("Faltan costos"),
                              QStringLiteral("%1 producto(s) de la lista no traen costo. Van a entrar en $0.00 y hay que "
                                             "corregirlos antes de registrar la compra.\n\n¿Pasarla de todos modos?")
                                  .arg(sin_costo),
                              this))
        return;
    on_pasar_(l->first, l->second);
    messagebox::showinfo(QStringLiteral("Lista cargada"),
                         QStringLiteral("La lista quedó en el carrito de Compras. Revisa las cantidades y los costos, y "
                                        "ahí mismo registra la compra cuando estés listo."),
                         this);
    accept();
}

// ---- DialogoEditarLista ----

DialogoEditarLista::DialogoEditarLista(QWidget* padre, Database& db, std::optional<qint64> id,
                                       std::function<QString()> getter)
    : DialogoQueCabe(padre), lista_id(id), db_(db), empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    // An id means editing a saved list and an empty one means a new list; the window title follows
    // from that, and so do the loading further down and the check in guardar.
    QVBoxLayout* c = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("📝"), .titulo = QStringLiteral("Lista de compra"), .margenes = {20, 16, 20, 16},
               .titulo_ventana = id ? QStringLiteral("Editar lista de compra") : QStringLiteral("Nueva lista de compra")});
    resize(1000, 720);
    auto* f1 = new QHBoxLayout;
    f1->addWidget(etiqueta(QStringLiteral("Nombre de la lista:")));
    nombre = new QLineEdit;
    f1->addWidget(nombre, 1);
    f1->addWidget(etiqueta(QStringLiteral("Proveedor:")));
    proveedor = new QComboBox;
    // The first entry carries an invalid QVariant, which guardar stores as no supplier. It is
    // added before the database is read, so the box has an entry even if that read fails.
    proveedor->addItem(SIN_PROVEEDOR, QVariant());
    try {
        for (const Proveedor& p : db_.listar_proveedores()) proveedor->addItem(p.texto("nombre"), p.entero("id"));
    } catch (const std::exception&) {
    }
    f1->addWidget(proveedor);
    c->addLayout(f1);

    auto* f2 = new QHBoxLayout;
    f2->addWidget(etiqueta(QStringLiteral("Buscar producto:")));
    busqueda = new QLineEdit;
    f2->addWidget(busqueda, 1);
    f2->addWidget(trastienda::boton(QStringLiteral("Sugerir lo que está bajo mínimo"), es::EXITO, [this] { sugerir(); }));
    c->addLayout(f2);
    modelo_busqueda = new ModeloTabla(
        {
            {QStringLiteral("Producto"),
             [](const Fila& f) { return QVariant(nombre_con_desc(f.texto("nombre_producto"), desc_de(f))); }, 420},
            {QStringLiteral("Stock"), [](const Fila& f) { return QVariant(f.entero("stock")); }, 100, {}, true},
            {QStringLiteral("Mínimo"), [](const Fila& f) { return QVariant(f.entero("stock_minimo")); }, 100, {}, true},
        },
        {}, {}, {}, this);
    std::tie(tabla_busqueda, proxy_busqueda) =
        armar_tabla(modelo_busqueda, [this] { messagebox::proteger(this, [this] { agregar(); }); });
    tabla_busqueda->setMaximumHeight(170);
    c->addWidget(tabla_busqueda);
    auto* f3 = new QHBoxLayout;
    f3->addWidget(trastienda::boton(QStringLiteral("Agregar a la lista ▼"), es::PRIMARIO, [this] { agregar(); }));
    f3->addWidget(trastienda::boton_neutro(QStringLiteral("Quitar de la lista"), [this] { quitar(); }));
    f3->addWidget(trastienda::boton_neutro(QStringLiteral("Vaciar"), [this] { vaciar(); }));
    f3->addStretch(1);
    c->addLayout(f3);
    // Both money columns look at the cost to decide, so a line without an estimate shows a dash in
    // its subtotal too, instead of an amount of zero. The columns capture this lambda by copy
    // because the model calls them long after the constructor has returned.
    auto guion_o = [](const Fila& f, const char* c) {
        return QVariant(f.real("costo") > 0 ? pesos(f.real(c)) : QStringLiteral("—"));
    };
    modelo_items = new ModeloTabla(
        {
            {QStringLiteral("Producto"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 340},
            {QStringLiteral("Cantidad"), [](const Fila& f) { return QVariant(f.entero("cantidad")); }, 110, {}, true},
            {QStringLiteral("Costo estimado"), [guion_o](const Fila& f) { return guion_o(f, "costo"); }, 150,
             [](const Fila& f) { return QVariant(f.real("costo")); }, true},
            {QStringLiteral("Subtotal"), [guion_o](const Fila& f) { return guion_o(f, "subtotal"); }, 130,
             [](const Fila& f) { return QVariant(f.real("subtotal")); }, true},
        },
        {}, {}, {}, this);
    std::tie(tabla_items, proxy_items) = armar_tabla(modelo_items);
    c->addWidget(tabla_items, 1);
    auto* f4 = new QHBoxLayout;
    f4->addWidget(etiqueta(QStringLiteral("Notas:")));
    notas = new QLineEdit;
    f4->addWidget(notas, 1);
    estimado = new QLabel;
    estimado->setStyleSheet(QStringLiteral("font-weight: bold;"));
    f4->addWidget(estimado);
    c->addLayout(f4);
    auto* f5 = new QHBoxLayout;
    f5->addStretch(1);
    f5->addWidget(trastienda::boton(QStringLiteral("Guardar la lista"), es::EXITO, [this] { guardar(); }));
    f5->addWidget(trastienda::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); }));
    c->addLayout(f5);

    if (lista_id) {
        auto [lista, detalle] = db_.obtener_lista_compra(*lista_id);
        // If the list is gone the dialog opens blank but lista_id stays set, so guardar notices it
        // and does not save the content as a new list.
        if (lista) {
            nombre->setText(lista->texto("nombre"));
            notas->setText(lista->texto("notas"));
            // With no supplier, or one no longer offered, the index is -1 and the box stays on its
            // first entry.
            const int i = lista->es_nulo("proveedor_id") ? -1 : proveedor->findData(lista->entero("proveedor_id"));
            if (i >= 0) proveedor->setCurrentIndex(i);
            // The optional readers keep a missing variant, description or estimate as missing, so
            // opening and saving a list does not turn them into zeros or empty texts.
            for (const auto& d : detalle)
                items.push_back({.variante_id = d.opt_entero("variante_id"), .nombre_producto = d.texto("nombre_producto"),
                                 .variante_desc = d.opt_texto("variante_desc"), .cantidad = int(d.entero("cantidad")),
                                 .costo_estimado = d.opt_real("costo_estimado")});
        }
    }
    connect(busqueda, &QLineEdit::textChanged, this, [this] { buscar(); });
    setStyleSheet(es::hoja_de(padre));
    // Filling the table once here shows products before anything is typed, as the signal fires
    // only when the text changes.
    buscar();
    pintar();
    busqueda->setFocus();
}

// Unlike the search on the purchases page, this one queries even with an empty text and puts no
// condition on the supplier. The number of rows is held to the same maximum.
void DialogoEditarLista::buscar() {
    Filas filas;
    try {
        filas = db_.buscar_variantes({.texto = busqueda->text(), .limite = MAXIMO_RESULTADOS});
        if (filas.size() > size_t(MAXIMO_RESULTADOS)) filas.resize(size_t(MAXIMO_RESULTADOS));
    } catch (const std::exception&) {
        filas.clear();
    }
    modelo_busqueda->poner(std::move(filas));
}

// Rebuilds the table in the order of items, which quitar relies on, and adds up the estimate in
// the same pass. Lines without a cost count as 0: 4 pieces at 2.50 and one line with no estimate
// give 10.00.
void DialogoEditarLista::pintar() {
    Filas filas;
    double t = 0;
    for (const auto& it : items) {
        filas.push_back(fila_item_lista(it));
        t += it.costo_estimado.value_or(0) * it.cantidad;
    }
    modelo_items->poner(std::move(filas));
    estimado->setText(QStringLiteral("Estimado: %1").arg(pesos(t)));
}

void DialogoEditarLista::sumar(const Database::ItemListaCompra& item) {
    sumar_item(items, item);
    pintar();
}

// Asks for quantity and cost in a dialog and then merges through sumar. Adding a product already
// in the list raises its quantity, and accepting a cost of 0 keeps the estimate it had.
void DialogoEditarLista::agregar() {
    const int i = fila_de(tabla_busqueda, proxy_busqueda);
    const auto f = i < 0 ? std::nullopt : modelo_busqueda->fila(i);
    if (!f) return;
    const auto v = db_.obtener_variante(f->entero("id"));
    if (!v) return;
    DialogoCantidadCosto d(this, *v);
    if (messagebox::ejecutar(d) != QDialog::Accepted) return;
    const QString desc = desc_de(*v);
    sumar({.variante_id = v->entero("id"), .nombre_producto = v->texto("nombre_producto"),
           .variante_desc = desc.isEmpty() ? std::nullopt : std::optional<QString>(desc), .cantidad = d.cantidad->value(),
           .costo_estimado = d.costo->value()});
}

void DialogoEditarLista::sugerir() {
    const auto propuestas = db_.sugerencia_lista_compra();
    if (propuestas.empty()) {
        messagebox::showinfo(QStringLiteral("Todo surtido"), QStringLiteral("Ningún producto está en o por debajo de su mínimo."),
                             this);
        return;
    }
    // Proposals are merged into what the user already has: a line with 3 pieces and a proposal of
    // 5 ends with 8. sumar_item is called directly, not through sumar, so the table is repainted
    // once after the loop.
    for (const Fila& p : propuestas)
        sumar_item(items, {.variante_id = p.entero("variante_id"), .nombre_producto = p.texto("nombre_producto"),
                           .variante_desc = p.opt_texto("variante_desc"), .cantidad = int(p.entero("cantidad")),
                           .costo_estimado = p.opt_real("costo_estimado")});
    pintar();
    messagebox::showinfo(QStringLiteral("Listo"),
                         QStringLiteral("Se agregaron %1 producto(s) que están bajo su mínimo.\nRevisa las cantidades: se "
                                        "propone lo que falta para llegar al mínimo.")
                             .arg(propuestas.size()),
                         this);
}

// Source row and position in items match because pintar keeps their order. Nothing is written to
// the database until guardar.
void DialogoEditarLista::quitar() {
    const int i = fila_de(tabla_items, proxy_items);
    if (i < 0) return;
    items.erase(items.begin() + i);
    pintar();
}

// Asks nothing because only the copy in memory is emptied: cancelling the dialog leaves a saved
// list as it was.
void DialogoEditarLista::vaciar() {
    items.clear();
    pintar();
}

void DialogoEditarLista::guardar() {
    // The list may have been deleted while this dialog was open, so its existence is checked again
    // just before writing. A new list has no id and skips the check.
    if (lista_id && !db_.obtener_lista_compra(*lista_id).first) {
        // Saving an id that is gone would write lines under no list.
        messagebox::showwarning(trastienda::TITULO_YA_NO_EXISTE, lista_ya_no_existe(), this);
        reject();
        return;
    }
    const QVariant p = proveedor->currentData();
    try {
        // The id given back is kept in lista_id, replacing the empty one of a new list. If
        // validation fails the assignment never happens, and the dialog stays open with the name,
        // lines and notes as typed.
        lista_id = db_.guardar_lista_compra(nombre->text(), items,
                                            {.proveedor_id = p.isValid() ? std::optional<qint64>(p.toLongLong()) : std::nullopt,
                                             .notas = notas->text(),
                                             .empleado_usuario = empleado_getter_(),
                                             .lista_id = lista_id});
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo guardar"), e.mensaje(), this);
        return;
    }
    // Set only once the database call has returned, so cancelling, a rejected save or a list that
    // is gone never set it here.
    guardado = true;
    messagebox::showinfo(QStringLiteral("Lista guardada"),
                         QStringLiteral("Quedó guardada. No se compró nada ni se movió el stock: eso pasa hasta que "
                                        "registres la compra."),
                         this);
    accept();
}
