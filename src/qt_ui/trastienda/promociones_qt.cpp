/*
 * Builds the screen that lists the promotions and lets a manager create or remove them, and the
 * dialog that asks for a special price. The creation box feeds crear(), which reads the widgets,
 * opens the price dialog when the kind needs it and writes through the Database. After a
 * successful write the table and the categories are read again and on_cambio is called. The free
 * functions word a promotion row for the table and for the removal question. What the box shows
 * depends on scope and kind together, and al_cambiar_caja() keeps the two in step by the position
 * of the entries in the kind combo.
 */
#include "qt_ui/trastienda/promociones_qt.h"

#include "almacen/catalogo_comun.h"
#include "base/utilidades.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace promociones_qt {

// The order of the tests decides the message. With nuevo 80, actual 100 and costo 90 the user
// reads of a loss of 10 per piece, although the price also goes down by 20. An unknown cost or a
// price of zero skips the first test.
QString aviso_de_precio(double nuevo, double actual, std::optional<double> costo) {
    // Prices are compared to the cent: the field shows two decimals, a stored price may carry binary noise.
    if (costo && nuevo > 0 && nuevo < *costo && !montos_iguales(nuevo, *costo))
        return QStringLiteral("⚠ Queda por DEBAJO del costo ($%1): cada uno que vendas pierde $%2.")
            .arg(formato_numero(*costo), formato_numero(*costo - nuevo));
    // A dearer price is announced, not refused: the dialog's own check turns away only zero or
    // less.
    if (nuevo > actual && !montos_iguales(nuevo, actual)) return QStringLiteral("⚠ Es MÁS CARO que el precio de ahora. Se va a cobrar así mientras corra la promoción.");
    // Has to stand before the last return, which would otherwise announce a reduction of nothing.
    if (montos_iguales(nuevo, actual)) return QStringLiteral("Es el mismo precio de ahora: no cambiaría nada.");
    // Only a lower price gets this far, so the subtraction is positive: from 100 to 85 it says 15.
    return QStringLiteral("Baja $%1 por pieza.").arg(formato_numero(actual - nuevo));
}

namespace {
// Raises the first character alone, so product and category names inside the text keep their own
// capitals.
QString capital(const QString& t) { return t.isEmpty() ? t : t.left(1).toUpper() + t.mid(1); }
}  // namespace

// The percentage test looks at the start of the kind, so different percentage kinds share one
// wording. A kind that passes none of the tests reads as 3x2, so a new one needs its own test
// above the last line.
QString texto_tipo(const Fila& p) {
    const QString t = p.texto("tipo");
    // Printed with no decimals: a stored 25.0 reads as 25%.
    if (t.startsWith(QLatin1String("PORCENTAJE")))
        return QStringLiteral("%1% de descuento").arg(QString::number(p.real("porcentaje"), 'f', 0));
    if (t == PROMO_PRECIO_ESPECIAL)
        return QStringLiteral("Cambio de precio ($%1)").arg(formato_numero(p.real("precio_especial")));
    if (t == PROMO_2X1) return QStringLiteral("2x1");
    return QStringLiteral("3x2");
}

// A row tied to a product shows that product's name, or a dash if the name is empty. The others
// get the scope sentence that Database words, with its first letter raised.
QString texto_aplica(const Fila& p) {
    if (!p.es_nulo("producto_id")) return trastienda::o_raya(p.texto("nombre_producto"));
    return capital(Database::texto_alcance_promocion_dia(p.texto("alcance"), p.texto("alcance_categoria"),
                                                         p.texto("nombre_producto")));
}

QString texto_dias(const Fila& p) { return capital(Database::texto_de_dias(p.texto("dias_semana"))); }

}  // namespace promociones_qt

using namespace promociones_qt;

namespace {

const QStringList AMBITOS = {ALCANCE_PRODUCTO, ALCANCE_CATEGORIA, ALCANCE_TODOS};

// Whatever is neither a product nor a category gets the last text. It speaks only of a percentage
// because al_cambiar_caja() hides the kind combo for that scope.
QString ayuda_de(const QString& alcance) {
    if (alcance == ALCANCE_PRODUCTO)
        return QStringLiteral("Aplica a todos sus tamaños y sabores: un 2x1 en el tres leches vale para el chico y el grande.");
    if (alcance == ALCANCE_CATEGORIA)
        return QStringLiteral("Sobre todo lo de esa categoría, incluso lo que se dé de alta después. El 2x1 empareja piezas "
                              "del MISMO renglón: dos conchas pagan una.");
    return QStringLiteral("Un porcentaje sobre el catálogo entero. Conviene ponerle vencimiento: si no, sigue corriendo "
                          "hasta que alguien lo quite.");
}

}  // namespace

// ---- DialogoCambioDePrecio ----

DialogoCambioDePrecio::DialogoCambioDePrecio(QWidget* padre, const QString& producto, double actual,
                                             std::optional<double> costo)
    : trastienda::DialogoUnMonto(padre, {.emoji = QStringLiteral("🏷️"),
                                         .titulo = QStringLiteral("Cambio de precio"),
                                         .ancho_minimo = 460,
                                         .margenes = {28, 20, 28, 24}}) {
    // Each addition goes to the end of cuerpo, so the order of the calls is the order on screen:
    // name, price row, warning, buttons.
    poner_nombre(producto);
    auto* fila = new QHBoxLayout;
    auto* izq = new QVBoxLayout;
    auto* cap = new QLabel(QStringLiteral("Precio de ahora"));
    cap->setObjectName(QStringLiteral("etiqueta"));
    izq->addWidget(cap);
    auto* ahora = new QLabel(trastienda::pesos(actual));
    ahora->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(es::PT_MEDIANA));
    izq->addWidget(ahora);
    // Without a known cost there is no line here, and aviso_de_precio() cannot warn about selling
    // below it either.
    if (costo) izq->addWidget(new QLabel(QStringLiteral("Costo: %1").arg(trastienda::pesos(*costo))));
    fila->addLayout(izq);
    fila->addSpacing(28);
    // The field opens on the present price, so the first warning the user reads is that nothing
    // would change.
    precio = trastienda::campo_dinero(0, 1000000, actual);
    fila->addWidget(trastienda::con_titulo(QStringLiteral("Precio de la promoción *"), precio), 1);
    cuerpo->addLayout(fila);
    aviso = poner_linea(QString());
    // The numbers are captured by value because the lambda goes on running after the constructor's
    // parameters are gone.
    auto pintar = [this, actual, costo] { aviso->setText(aviso_de_precio(precio->value(), actual, costo)); };
    connect(precio, &QDoubleSpinBox::valueChanged, this, pintar);
    // valueChanged speaks only when the value changes, so the first text has to be painted by
    // hand.
    pintar();
    // Returning nullopt lets the dialog close. The empty string stops it without a second message,
    // since the notice has already been shown here.
    revisar = [this]() -> std::optional<QString> {
        if (precio->value() <= 0) {
            messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Escribe el precio nuevo."), this);
            return QString();
        }
        return std::nullopt;
    };
    // Runs only once the check has passed. A cancelled dialog leaves resultado empty, and crear()
    // then gives up.
    al_aceptar = [this] { resultado = precio->value(); };
    // The price is the dialog's one field: it takes the focus with its text selected.
    auto* f = precio;
    poner_botones(QStringLiteral("Usar este precio"));
    // poner_botones() focuses only a field made by poner_dinero() or poner_entero(). This one came
    // straight from campo_dinero(), so the focus is set here, after the buttons exist.
    f->setFocus();
    f->selectAll();
}

// ---- TabPromociones ----

TabPromociones::TabPromociones(Database& db, std::function<QString()> getter, bool oscuro_, bool gestionar,
                               std::function<void()> on_cambio_, QWidget* parent)
    : Pantalla(oscuro_, parent),
      puede_gestionar(gestionar),
      on_cambio(std::move(on_cambio_)),
      db_(db),
      empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    // An empty getter was replaced above by one that returns an empty name, so usuario() can call
    // it without a test.
    QVBoxLayout* c = messagebox::armar_columna(this, QStringLiteral("🏷  Promociones"), {20, 16, 20, 16}, 8);
    // Without permission to manage, none of the box's widgets is created and their pointers stay
    // null. Code outside the box has to test caja before touching them, as quitar() does.
    if (puede_gestionar) {
        caja = new QGroupBox(QStringLiteral("Nueva promoción"));
        auto* g = new QVBoxLayout(caja);
        auto* f1 = new QHBoxLayout;
        f1->addWidget(new QLabel(QStringLiteral("Aplica a:")));
        alcance = new QComboBox;
        alcance->addItem(QStringLiteral("Un producto"), ALCANCE_PRODUCTO);
        alcance->addItem(QStringLiteral("Una categoría"), ALCANCE_CATEGORIA);
        alcance->addItem(QStringLiteral("Todo el negocio"), ALCANCE_TODOS);
        f1->addWidget(alcance);
        f1->addStretch(1);
        g->addLayout(f1);
        ayuda = new QLabel;
        ayuda->setObjectName(QStringLiteral("ayuda"));
        ayuda->setWordWrap(true);
        g->addWidget(ayuda);
        buscar_producto = new QLineEdit;
        buscar_producto->setPlaceholderText(QStringLiteral("Buscar producto…"));
        g->addWidget(buscar_producto);
        productos = new QListWidget;
        productos->setAlternatingRowColors(true);
        productos->setMaximumHeight(120);
        g->addWidget(productos);
        categoria = new QComboBox;
        g->addWidget(categoria);
        auto* f2 = new QHBoxLayout;
        tipo = new QComboBox;
        // The order of these four entries is a rule: al_cambiar_caja() takes index 2 for the
        // percentage and index 3 for the price change. Moving or inserting one means changing
        // those numbers too.
        tipo->addItem(QStringLiteral("2x1"), PROMO_2X1);
        tipo->addItem(QStringLiteral("3x2"), PROMO_3X2);
        tipo->addItem(QStringLiteral("Porcentaje"), PROMO_PORCENTAJE_PRODUCTO);
        tipo->addItem(QStringLiteral("Cambio de precio"), PROMO_PRECIO_ESPECIAL);
        porcentaje = new QComboBox;
        for (int p : Database::PORCENTAJES_DESCUENTO) porcentaje->addItem(QStringLiteral("%1%").arg(p), p);
        duracion = new QComboBox;
        // An invalid QVariant as data means no expiry; crear() tells it from a number of days with
        // isValid().
        duracion->addItem(SIN_VENCIMIENTO, QVariant());
        for (int d : Database::DURACIONES_PROMOCION_DIAS) duracion->addItem(QStringLiteral("%1 días").arg(d), d);
        f2->addWidget(tipo);
        f2->addWidget(porcentaje);
        f2->addWidget(duracion);
        f2->addStretch(1);
        g->addLayout(f2);
        auto* f3 = new QHBoxLayout;
        f3->addWidget(new QLabel(QStringLiteral("Días:")));
        // Each box carries its position in DIAS_SEMANA, 0 to 6, and crear() gathers those numbers.
        // With no box ticked the list goes out empty, which the label beside them explains as
        // every day.
        for (int d = 0; d < 7; ++d) {
            auto* b = new QCheckBox(DIAS_SEMANA[d].left(3));
            b->setProperty("dia", d);
            dias.push_back(b);
            f3->addWidget(b);
        }
        auto* todos = new QLabel(QStringLiteral("(ninguno = todos)"));
        todos->setObjectName(QStringLiteral("ayuda"));
        f3->addWidget(todos);
        f3->addStretch(1);
        g->addLayout(f3);
        auto* f4 = new QHBoxLayout;
        f4->addWidget(trastienda::boton(QStringLiteral("Crear promoción"), es::EXITO, [this] { crear(); }));
        f4->addStretch(1);
        g->addLayout(f4);
        c->addWidget(caja);
        // Connected after the combos are filled, because adding the first entry already changes
        // the index and would run the handler on a half-built box. The price is the explicit call
        // to al_cambiar_caja() below, which sets the first state.
        connect(alcance, &QComboBox::currentIndexChanged, this, [this] { al_cambiar_caja(); });
        connect(tipo, &QComboBox::currentIndexChanged, this, [this] { al_cambiar_caja(); });
        connect(buscar_producto, &QLineEdit::textChanged, this, [this] { buscar(); });
        cargar_categorias();
        al_cambiar_caja();
    }
    // Starts with no rows; refrescar() fills it at the end of the constructor. An empty fecha_fin
    // is shown as having no expiry.
    modelo = new ModeloTabla(
        {
            {QStringLiteral("Tipo"), [](const Fila& f) { return QVariant(texto_tipo(f)); }, 200,
             [](const Fila& f) { return QVariant(f.texto("tipo")); }, true},
            {QStringLiteral("Aplica a"), [](const Fila& f) { return QVariant(texto_aplica(f)); }, 520},
            {QStringLiteral("Días"), [](const Fila& f) { return QVariant(texto_dias(f)); }, 240},
            {QStringLiteral("Vence"),
             [](const Fila& f) { return QVariant(f.texto("fecha_fin").isEmpty() ? SIN_VENCIMIENTO : f.texto("fecha_fin")); },
             180, {}, true},
        },
        {}, {}, {}, this);
    std::tie(tabla, proxy) = armar_tabla(modelo);
    c->addWidget(tabla, 1);
    auto* pie_fila = new QHBoxLayout;
    pie = new QLabel;
    pie->setObjectName(QStringLiteral("etiqueta"));
    pie_fila->addWidget(pie);
    pie_fila->addStretch(1);
    if (puede_gestionar) {
        btn_quitar = trastienda::boton(QStringLiteral("Quitar promoción"), es::PELIGRO, [this] { quitar(); });
        btn_quitar->setEnabled(false);
        pie_fila->addWidget(btn_quitar);
        // Belongs after armar_tabla(): giving a view another model replaces its selection model,
        // and this connection would be left on the old one.
        connect(tabla->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { btn_quitar->setEnabled(tabla->selectionModel()->hasSelection()); });
        // A reset drops the selection without emitting selectionChanged, so the button would
        // otherwise stay enabled with no row chosen.
        connect(modelo, &QAbstractItemModel::modelReset, this, [this] { btn_quitar->setEnabled(false); });
    }
    c->addLayout(pie_fila);
    setStyleSheet(es::hoja(oscuro));
    refrescar();
}

// The choice is kept by its text across the reload. If that category is gone the first one is
// taken, and with no categories the text stays empty, which crear() turns away.
void TabPromociones::cargar_categorias() {
    const QString antes = categoria->currentText();
    const QSignalBlocker b(categoria);
    categoria->clear();
    for (const QString& c : categorias_disponibles(db_)) categoria->addItem(c, c);
    const int i = categoria->findText(antes);
    categoria->setCurrentIndex(i >= 0 ? i : 0);
}

void TabPromociones::al_cambiar_caja() {
    const QString a = alcance->currentData().toString();
    ayuda->setText(ayuda_de(a));
    buscar_producto->setVisible(a == ALCANCE_PRODUCTO);
    productos->setVisible(a == ALCANCE_PRODUCTO);
    categoria->setVisible(a == ALCANCE_CATEGORIA);
    tipo->setVisible(a != ALCANCE_TODOS);
    auto* m = qobject_cast<QStandardItemModel*>(tipo->model());
    // A price change is for one product only. Should the cast give null the entry stays
    // selectable, but the test that follows still undoes the choice.
    if (m) m->item(3)->setEnabled(a == ALCANCE_PRODUCTO);
    // Disabling an entry does not deselect it: whoever chose the price change and then moves to a
    // category goes back to 2x1. The blocker keeps that move from entering this method again.
    if (a != ALCANCE_PRODUCTO && tipo->currentIndex() == 3) {
        const QSignalBlocker b(tipo);
        tipo->setCurrentIndex(0);
    }
    // Read after the possible reset, so it sees the final kind. The whole business always shows
    // the percentage, whatever the hidden kind combo holds.
    porcentaje->setVisible(a == ALCANCE_TODOS || tipo->currentIndex() == 2);
}

// Every change of the text empties the list, so a product chosen earlier has to be chosen again.
// The limit of 40 counts variants, and the products listed can be fewer.
void TabPromociones::buscar() {
    productos->clear();
    const QString t = buscar_producto->text().trimmed();
    if (t.isEmpty()) return;
    try {
        // Variants of one product share its id: a cake in three sizes comes back three times and
        // is listed once.
        QSet<qint64> vistos;
        for (const Variante& v : db_.buscar_variantes({.texto = t, .limite = 40})) {
            const qint64 pid = v.entero("producto_id");
            if (vistos.contains(pid)) continue;
            vistos.insert(pid);
            // Given the list as parent, the item joins it at once and is deleted with it or by
            // clear().
            auto* it = new QListWidgetItem(v.texto("nombre_producto"), productos);
            it->setData(Qt::UserRole, pid);
        }
    } catch (const std::exception&) {
        productos->clear();
    }
}

// A failed read leaves an empty table and zeros in the footer instead of an error.
void TabPromociones::refrescar() {
    Filas filas;
    try {
        filas = db_.listar_promociones();
    } catch (const std::exception&) {
        filas.clear();
    }
    qint64 hoy = 0;
    if (!filas.empty()) {
        // Caught apart from the listing, so a failed count shows 0 and the rows already read stay.
        try {
            hoy = qint64(db_.promociones_activas_hoy().size());
        } catch (const std::exception&) {
            hoy = 0;
        }
    }
    // The size has to be taken before the next line moves the rows away.
    pie->setText(QStringLiteral("%1 promoción(es) · %2 corren hoy").arg(filas.size()).arg(hoy));
    modelo->poner(std::move(filas));
}

// Every early return comes before the write, so the promotions are as they were. After a success
// the box keeps its choices, ready for a similar promotion.
void TabPromociones::crear() {
    const QString a = alcance->currentData().toString();
    std::vector<int> elegidos;
    for (QCheckBox* b : dias)
        if (b->isChecked()) elegidos.push_back(b->property("dia").toInt());
    const QVariant d = duracion->currentData();
    const std::optional<int> dias_duracion = d.isValid() ? std::optional<int>(d.toInt()) : std::nullopt;
    // For the whole business the kind combo is hidden and may still hold 2x1, so it is ignored.
    // The bare word is enough for the prefix test; the exact constant is put in at the call.
    const QString t = a == ALCANCE_TODOS ? QStringLiteral("PORCENTAJE") : tipo->currentData().toString();
    const bool es_porcentaje = t.startsWith(QLatin1String("PORCENTAJE"));
    const std::optional<double> pct =
        es_porcentaje ? std::optional<double>(porcentaje->currentData().toDouble()) : std::nullopt;
    // The list keeps its current item while another scope hides it, so pid can be set for a
    // category too; that branch does not use it.
    auto* elegido = productos->currentItem();
    const std::optional<qint64> pid =
        elegido ? std::optional<qint64>(elegido->data(Qt::UserRole).toLongLong()) : std::nullopt;
    std::optional<double> precio;
    if (t == PROMO_PRECIO_ESPECIAL) {
        if (!pid) {
            messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Busca y elige un producto primero."), this);
            return;
        }
        // Read again so the dialog compares with the present price and cost, and a product that
        // went away after the search is noticed.
        const auto p = db_.obtener_producto(*pid);
        if (!p) {
            messagebox::showinfo(QStringLiteral("No se encontró"), QStringLiteral("Ese producto ya no está."), this);
            return;
        }
        DialogoCambioDePrecio dlg(this, p->texto("nombre"), p->real("precio_venta"), p->opt_real("precio_costo"));
        if (messagebox::ejecutar(dlg) != QDialog::Accepted || !dlg.resultado) return;
        precio = dlg.resultado;
    }
    try {
        if (a == ALCANCE_PRODUCTO) {
            if (!pid) {
                messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Busca y elige un producto primero."), this);
                return;
            }
            db_.agregar_promocion_producto(*pid, es_porcentaje ? PROMO_PORCENTAJE_PRODUCTO : t,
                                           {.porcentaje = pct, .dias_duracion = dias_duracion,
                                            .empleado_usuario = usuario(), .dias_semana = elegidos,
                                            .precio_especial = precio});
        } else {
            if (a == ALCANCE_CATEGORIA && categoria->currentText().isEmpty()) {
                messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige una categoría."), this);
                return;
            }
            db_.agregar_promocion_dia({.porcentaje = pct,
                                       .alcance = a,
                                       .alcance_categoria = a == ALCANCE_CATEGORIA ? categoria->currentText() : QString(),
                                       .empleado_usuario = usuario(),
                                       .dias_semana = elegidos,
                                       .dias_duracion = dias_duracion,
                                       .tipo = es_porcentaje ? PROMO_PORCENTAJE_DIA : t});
        }
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo crear"), e.mensaje(), this);
        return;
    }
    // on_cambio comes last, when this screen already shows the new promotion.
    refrescar();
    cargar_categorias();
    if (on_cambio) on_cambio();
}

void TabPromociones::quitar() {
    const QModelIndexList sel = tabla->selectionModel()->selectedRows();
    if (sel.isEmpty()) return;
    // The selected row counts in the order shown by the proxy. Without mapping it back, a sorted
    // table could remove a different promotion.
    const auto f = modelo->fila(proxy->mapToSource(sel.first()).row());
    if (!f) return;
    if (!messagebox::askyesno(QStringLiteral("Confirmar"),
                              QStringLiteral("¿Quitar esta promoción?\n\n%1 — %2\n\nLas ventas que ya se cobraron con ella "
                                             "no cambian.")
                                  .arg(texto_tipo(*f), texto_aplica(*f)),
                              this))
        return;
    try {
        db_.eliminar_promocion(f->entero("id"), usuario());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo quitar"), e.mensaje(), this);
        return;
    }
    tabla->clearSelection();
    refrescar();
    // Without the box the category combo is null.
    if (caja) cargar_categorias();
    if (on_cambio) on_cambio();
}
