/*
 * Registers cash and stock movements by hand and lists both kinds side by side. Each half has a
 * small form over its table; a form checks its fields, asks for confirmation, writes to the store
 * and then calls refrescar(), which reloads both tables and the cash balance. The product picker
 * is refilled only when the catalogue's version changes, and its choice or typed text is carried
 * over. variante_elegida() turns the picker's state into an id, and the stock form goes no further
 * without one. After a stock movement the owner of the page is told through on_cambio_inventario.
 */
#include "base/errores.h"
#include "base/utilidades.h"
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace administracion_qt {

// Anything other than ENTRADA, an empty text included, gets the colour of SALIDA.
QString color_tipo(const QString& tipo) { return tipo == ENTRADA ? COLOR_ENTRADA : COLOR_SALIDA; }

// The product picker's entries: each size/flavour by its full name, its id under
// Qt::UserRole. A shop's whole catalogue arrives in one reset, not one insertion each.
class EntradasProducto : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    struct Entrada {
        QString texto;
        qint64 id = 0;
    };

    // The swap has to sit between the two reset calls: they tell the attached views and the
    // completer to drop what they knew of the old rows. Without them those would keep indexes into
    // a list that is gone.
    void poner(std::vector<Entrada> nuevas) {
        beginResetModel();
        entradas_ = std::move(nuevas);
        endResetModel();
    }

    int rowCount(const QModelIndex& padre = QModelIndex()) const override {
        // A flat list: an entry has no children, so a valid parent reports zero rows.
        return padre.isValid() ? 0 : int(entradas_.size());
    }

    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override {
        if (!indice.isValid() || indice.row() >= int(entradas_.size())) return {};
        const Entrada& e = entradas_[size_t(indice.row())];
        // Both roles are needed. The opened list draws the display role, while the completer and
        // the editable box read the edit role by default; without it, typing would find nothing.
        if (papel == Qt::DisplayRole || papel == Qt::EditRole) return e.texto;
        // The role that findData() and itemData() use by default, which is how the picker goes
        // from id to entry and back.
        if (papel == Qt::UserRole) return e.id;
        return {};
    }

private:
    std::vector<Entrada> entradas_;
};

}  // namespace administracion_qt

using namespace administracion_qt;
using trastienda::o_raya;
using trastienda::pesos;

namespace {

// Returned without a parent; it gets one when the layout it is added to belongs to a widget.
QComboBox* lista_de_tipos() {
    auto* c = new QComboBox;
    c->addItem(ENTRADA);
    c->addItem(SALIDA);
    // Positions 0 and 1 follow the order of the two addItem() calls above.
    c->setItemData(0, QColor(COLOR_ENTRADA), Qt::ForegroundRole);
    c->setItemData(1, QColor(COLOR_SALIDA), Qt::ForegroundRole);
    // The rule names the box itself, so the opened list keeps each entry in its own colour.
    auto pintar = [c] {
        c->setStyleSheet(QStringLiteral("QComboBox { color: %1; font-weight: bold; }").arg(color_tipo(c->currentText())));
    };
    QObject::connect(c, &QComboBox::currentIndexChanged, c, pintar);
    // The first addItem() already chose entry 0, before the connection existed, so the starting
    // colour has to be set by hand.
    pintar();
    return c;
}

// "Refresco" with "600 ml" gives "Refresco (600 ml)". Both texts go into a single arg() call, so a
// percent sign followed by a digit inside a name is not taken for a placeholder.
QString producto_de(const Fila& f) {
    const QString nombre = o_raya(f.texto("nombre_producto"));
    const QString desc = f.texto("variante_desc");
    return desc.isEmpty() ? nombre : QStringLiteral("%1 (%2)").arg(nombre, desc);
}

// The picker's text for a size or flavour. The description may be absent or empty, and in both
// cases the name stands alone, without empty brackets.
QString nombre_completo(const Variante& v) {
    const auto desc = Database::_formatear_variante_desc(v.texto("tamano"), v.texto("sabor"));
    const QString nombre = v.texto("nombre_producto");
    return desc && !desc->isEmpty() ? QStringLiteral("%1 (%2)").arg(nombre, *desc) : nombre;
}

}  // namespace

// A missing getter is replaced by one that returns an empty text, so it can be called without a
// test. on_cambio may stay empty and is tested before its one call.
TabMovimientos::TabMovimientos(Database& db, std::function<QString()> getter, bool oscuro_,
                               std::function<void()> on_cambio, QWidget* parent)
    : Pantalla(oscuro_, parent),
      on_cambio_inventario(std::move(on_cambio)),
      db_(db),
      empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    QVBoxLayout* c = messagebox::armar_columna(this, QStringLiteral("🔄  Entradas y Salidas"), {20, 16, 20, 16}, 10);
    auto* lado_a_lado = new QHBoxLayout;
    c->addLayout(lado_a_lado, 1);

    // ---- cash ----
    auto* caja = new QGroupBox(QStringLiteral("Movimientos de caja"));
    auto* gc = new QVBoxLayout(caja);
    // Narrow side margins: half a 1366-pixel screen leaves the tables little room.
    gc->setContentsMargins(4, 9, 4, 9);
    auto* fc = new QHBoxLayout;
    tipo_caja = lista_de_tipos();
    monto = trastienda::campo_dinero(0, 1000000, 0);
    concepto = new QLineEdit;
    concepto->setPlaceholderText(QStringLiteral("Concepto (obligatorio)"));
    btn_caja = es::boton(QStringLiteral("Registrar"), es::EXITO, [this] { registrar_caja(); });
    btn_caja->setAutoDefault(false);
    // Two rows, as the stock side has: half a 1366-pixel screen is too narrow for the four
    // inputs in one row without cutting the concept's hint.
    fc->addWidget(tipo_caja);
    fc->addWidget(monto);
    fc->addStretch(1);
    gc->addLayout(fc);
    auto* fc2 = new QHBoxLayout;
    fc2->addWidget(concepto, 1);
    fc2->addWidget(btn_caja);
    gc->addLayout(fc2);
    saldo = new QLabel;
    gc->addWidget(saldo);
    // Colours a cell by the row's type, not by the cell's own value; both tables use it for type
    // and amount.
    auto color_celda = [](const Fila& f) { return color_tipo(f.texto("tipo")); };
    modelo_caja = new ModeloTabla(
        {
            {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 170, {}, true},
            {QStringLiteral("Tipo"), [](const Fila& f) { return QVariant(f.texto("tipo")); }, 110, {}, true, color_celda},
            {QStringLiteral("Monto"), [](const Fila& f) { return QVariant(pesos(f.real("monto"))); }, 130,
             [](const Fila& f) { return QVariant(f.real("monto")); }, true, color_celda},
            {QStringLiteral("Concepto"), [](const Fila& f) { return QVariant(o_raya(f.texto("concepto"))); }, 260,
             [](const Fila& f) { return QVariant(f.texto("concepto").toLower()); }},
            {QStringLiteral("Empleado"), [](const Fila& f) { return QVariant(o_raya(f.texto("empleado_usuario"))); }, 140,
             [](const Fila& f) { return QVariant(f.texto("empleado_usuario").toLower()); }, true},
        },
        {}, {}, {}, this);
    std::tie(tabla_caja, proxy_caja) = armar_tabla(modelo_caja);
    gc->addWidget(tabla_caja, 1);
    lado_a_lado->addWidget(caja, 1);

    // ---- stock ----
    auto* inv = new QGroupBox(QStringLiteral("Movimientos de inventario"));
    auto* gi = new QVBoxLayout(inv);
    gi->setContentsMargins(4, 9, 4, 9);
    auto* fi = new QHBoxLayout;
    tipo_inv = lista_de_tipos();
    producto = new QComboBox;
    // setModel() does not take ownership, so the model is made a child of the picker and dies with
    // it.
    entradas_ = new EntradasProducto(producto);
    producto->setModel(entradas_);
    // Must come before the lines below: lineEdit() and completer() return null while the box is
    // not editable.
    producto->setEditable(true);
    // Pressing Enter on text that matches no entry must not add it to the list as a product.
    producto->setInsertPolicy(QComboBox::NoInsert);
    producto->lineEdit()->setPlaceholderText(QStringLiteral("Escribe para buscar el producto…"));
    producto->completer()->setCompletionMode(QCompleter::PopupCompletion);
    // Matches anywhere in the name, so "cola" finds "Refresco de cola". That needs the popup mode,
    // since an inline completion can only continue what was typed from the start.
    producto->completer()->setFilterMode(Qt::MatchContains);
    producto->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // Every entry is one line of the same height: the lists measure one, not tens of
    // thousands each time they are laid out or restyled.
    for (QAbstractItemView* v : {producto->view(), producto->completer()->popup()})
        if (auto* lista = qobject_cast<QListView*>(v)) lista->setUniformItemSizes(true);
    producto->setMinimumContentsLength(12);
    // The width comes from the twelve characters set above and not from the entries, so a long
    // product name does not widen the page and the whole catalogue is not measured for it.
    producto->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cantidad = new QSpinBox;
    // Starts at 1, which is why registrar_inventario() does not check the quantity. The direction
    // comes from the type, never from a negative number.
    cantidad->setRange(1, 1000000);
    cantidad->setPrefix(QStringLiteral("× "));
    motivo = new QLineEdit;
    motivo->setPlaceholderText(QStringLiteral("Motivo (obligatorio)"));
    btn_inv = es::boton(QStringLiteral("Registrar"), es::EXITO, [this] { registrar_inventario(); });
    btn_inv->setAutoDefault(false);
    // Two rows, the picker and the reason each stretching in its own: both hints show whole
    // in half a 1366-pixel screen.
    fi->addWidget(tipo_inv);
    fi->addWidget(producto, 2);
    gi->addLayout(fi);
    auto* fi2 = new QHBoxLayout;
    fi2->addWidget(cantidad);
    fi2->addWidget(motivo, 2);
    fi2->addWidget(btn_inv);
    gi->addLayout(fi2);
    nota = new QLabel(QStringLiteral("También los dejan el surtido, las compras a proveedor y los ajustes. Una venta "
                                     "descuenta el stock sin registrar movimiento."));
    nota->setObjectName(QStringLiteral("ayuda"));
    nota->setWordWrap(true);
    gi->addWidget(nota);
    modelo_inv = new ModeloTabla(
        {
            {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 140, {}, true},
            {QStringLiteral("Producto"), [](const Fila& f) { return QVariant(producto_de(f)); }, 240},
            {QStringLiteral("Tipo"), [](const Fila& f) { return QVariant(f.texto("tipo")); }, 120, {}, true, color_celda},
            {QStringLiteral("Cant."), [](const Fila& f) { return QVariant(f.entero("cantidad")); }, 80, {}, true,
             color_celda},
            {QStringLiteral("Motivo"), [](const Fila& f) { return QVariant(o_raya(f.texto("motivo"))); }, 300,
             [](const Fila& f) { return QVariant(f.texto("motivo").toLower()); }},
            {QStringLiteral("Empleado"), [](const Fila& f) { return QVariant(o_raya(f.texto("empleado_usuario"))); }, 150,
             [](const Fila& f) { return QVariant(f.texto("empleado_usuario").toLower()); }, true},
        },
        {}, {}, {}, this);
    std::tie(tabla_inv, proxy_inv) = armar_tabla(modelo_inv);
    gi->addWidget(tabla_inv, 1);
    lado_a_lado->addWidget(inv, 1);

    // Set before the measurements below, because the sheet can change the fonts they depend on.
    setStyleSheet(es::hoja(oscuro));
    // No field is narrower than its hint in the page's own font.
    auto ancho_de_pista = [](QWidget* campo, const QString& pista, int extra) {
        // Applies the style now; a widget not yet shown could otherwise report the metrics of its
        // earlier font. A hint 180 pixels wide with an extra of 24 gives a minimum of 204.
        campo->ensurePolished();
        campo->setMinimumWidth(campo->fontMetrics().horizontalAdvance(pista) + extra);
    };
    ancho_de_pista(concepto, concepto->placeholderText(), 24);
    ancho_de_pista(motivo, motivo->placeholderText(), 24);
    ancho_de_pista(producto, producto->lineEdit()->placeholderText(), 56);
    // Half a 1366-pixel screen: the titles show whole, and so do the dates; the other
    // cells may be cut. Where even that does not fit (six columns in a wide font), the
    // stock table scrolls sideways rather than cut a date.
    const QString momento = QStringLiteral("8888-88-88 88:88:88");
    for (TablaProporcional* t : {tabla_caja, tabla_inv}) {
        t->titulos_enteros();
        t->celdas_enteras(0, momento);
    }
    // Built by the main window at start-up: the movements come with the page's first show.
    if (SinLeerAlConstruir::leer_al_construir()) refrescar();
}

// Each read has its own guard, so a failure in one empties only its part and the rest of the page
// still loads.
void TabMovimientos::refrescar() {
    Filas caja;
    try {
        caja = db_.listar_movimientos_caja();
    } catch (const std::exception&) {
        caja.clear();
    }
    double neto = 0;
    try {
        neto = db_.saldo_movimientos_caja().saldo;
    } catch (const std::exception&) {
        neto = 0;
        // Rebuilds the balance from the rows just read: an entry of 500 and an exit of 120 give
        // 380. If the list could not be read either, it stays 0. The rows are moved into the model
        // further down, so they are still here for this.
        for (const Fila& f : caja) neto += f.texto("tipo") == ENTRADA ? f.real("monto") : -f.real("monto");
    }
    saldo->setText(QStringLiteral("Saldo neto: $%1").arg(formato_numero(neto)));
    // A balance of exactly zero takes the entry colour.
    saldo->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt; color: %2;")
                             .arg(es::PT_MEDIANA)
                             .arg(neto >= 0 ? COLOR_ENTRADA : COLOR_SALIDA));
    modelo_caja->poner(std::move(caja));

    Filas inv;
    try {
        inv = db_.listar_movimientos_inventario();
    } catch (const std::exception&) {
        inv.clear();
    }
    modelo_inv->poner(std::move(inv));
    cargar_productos();
}

// Refills the picker without losing what the user had in it. A version that cannot be read counts
// as changed, so the entries are then loaded again.
void TabMovimientos::cargar_productos() {
    std::optional<qint64> version;
    try {
        version = db_.version_catalogo();
    } catch (const std::exception&) {
        version.reset();
    }
    // Nothing the picker lists has changed since it was filled: it stays, with its choice.
    if (version && version == version_entradas_) return;

    // The choice and the typed text are both taken before the reset, which can change either of
    // them.
    const std::optional<qint64> antes = variante_elegida();
    const QString escrito = producto->currentText();
    std::vector<Variante> variantes;
    try {
        variantes = db_.variantes_para_elegir();
    } catch (const std::exception&) {
        variantes.clear();
        version.reset();  // read again at the next refresh
    }
    std::vector<EntradasProducto::Entrada> entradas;
    entradas.reserve(variantes.size());
    // Filled in step with the entries, so each id in the picker has its stock mark here.
    cuenta_stock_.clear();
    for (const Variante& v : variantes) {
        const qint64 id = v.entero("id");
        entradas.push_back({nombre_completo(v), id});
        cuenta_stock_.insert(id, v.booleano("controla_stock"));
    }
    // Keeps the picker from announcing the passing changes of index and text while it is refilled
    // and restored.
    const QSignalBlocker b(producto);
    entradas_->poner(std::move(entradas));
    version_entradas_ = version;
    // The choice is found again by id, not by position or text, so it survives a new order and
    // shows a changed name. If that entry is gone the box is left empty; text that was only being
    // typed is put back.
    const int i = antes ? producto->findData(*antes) : -1;
    if (i >= 0) {
        producto->setCurrentIndex(i);
    } else {
        producto->setCurrentIndex(-1);
        producto->setEditText(antes ? QString() : escrito);
    }
}

std::optional<qint64> TabMovimientos::variante_elegida() const {
    const int i = producto->currentIndex();
    // An editable box keeps its index while the user types over the text. After choosing "Refresco
    // (600 ml)" and erasing down to "Refresco", the index still points at the old entry; comparing
    // the texts keeps a movement from going to a product no longer shown.
    if (i < 0 || producto->currentText() != producto->itemText(i)) return std::nullopt;
    return producto->itemData(i).toLongLong();
}

void TabMovimientos::registrar_caja() {
    const double m = monto->value();
    // Trimmed before the test, so a concept made only of spaces is refused.
    const QString c = concepto->text().trimmed();
    if (m <= 0) {
        messagebox::showwarning(QStringLiteral("Falta un dato"), QStringLiteral("El monto debe ser mayor a cero."), this);
        return;
    }
    if (c.isEmpty()) {
        messagebox::showwarning(QStringLiteral("Falta un dato"),
                                QStringLiteral("El concepto es obligatorio: un movimiento sin explicación no se puede "
                                               "cuadrar después."),
                                this);
        return;
    }
    const QString tipo = tipo_caja->currentText();
    // The three values are filled in by one arg() call, so a concept that contains something like
    // "%1" is shown as typed.
    if (!messagebox::askyesno(QStringLiteral("Confirmar movimiento de caja"),
                              QStringLiteral("Tipo: %1\nMonto: $%2\nConcepto: %3\n\n¿Registrarlo?")
                                  .arg(tipo, formato_numero(m), c),
                              this))
        return;
    try {
        db_.registrar_movimiento_caja(tipo, m, c, usuario());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    // Cleared only once the store has accepted the movement; the type stays for the next one.
    monto->setValue(0);
    concepto->clear();
    refrescar();
}

// The checks run in order: a product from the list, one whose stock is counted, then a reason.
// Nothing is written until all pass and the user confirms.
void TabMovimientos::registrar_inventario() {
    const std::optional<qint64> id = variante_elegida();
    if (!id) {
        messagebox::showwarning(QStringLiteral("Falta un dato"),
                                QStringLiteral("Escribe parte del nombre y elige el producto de la lista."), this);
        return;
    }
    const QString nombre = producto->currentText();
    // The picker is read again only when the catalogue changes, which a switch to "Omitir
    // stock" does not move: the store says how the stock is kept now.
    bool cuenta = cuenta_stock_.value(*id, true);
    try {
        // Replaces the picker's mark only when the variant is found; if it is not, the earlier
        // mark stands, as it does after a failed read.
        if (const auto v = db_.obtener_variante(*id)) cuenta = v->booleano("controla_stock");
    } catch (const std::exception&) {
        // The mark read with the picker stands.
    }
    if (!cuenta) {
        messagebox::showerror(QStringLiteral("Ese producto no lleva cuenta de piezas"),
                              QStringLiteral("«%1» no se descuenta del inventario, así que un movimiento suyo no "
                                             "movería nada.")
                                  .arg(nombre),
                              this);
        return;
    }
    const QString m = motivo->text().trimmed();
    if (m.isEmpty()) {
        messagebox::showwarning(QStringLiteral("Falta un dato"),
                                QStringLiteral("El motivo es obligatorio: «merma», «se echó a perder», «ajuste por "
                                               "conteo»… Sin él, el movimiento no explica nada el día que no cuadre el "
                                               "inventario."),
                                this);
        return;
    }
    const QString tipo = tipo_inv->currentText();
    const int n = cantidad->value();
    if (!messagebox::askyesno(QStringLiteral("Confirmar movimiento de inventario"),
                              QStringLiteral("Tipo: %1\nProducto: %2\nCantidad: %3\nMotivo: %4\n\n¿Registrarlo?")
                                  .arg(tipo, nombre, QString::number(n), m),
                              this))
        return;
    try {
        db_.registrar_movimiento_inventario(*id, tipo, n, m, usuario());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo registrar"), e.mensaje(), this);
        return;
    }
    cantidad->setValue(1);
    motivo->clear();
    refrescar();
    // Called last, after the movement is stored and this page reloaded, and not at all when the
    // user cancels or the store refuses.
    if (on_cambio_inventario) on_cambio_inventario();
}
