/*
 * Draws rows as a sortable table and runs the list page around it. A page's search gives rows to
 * the model, which turns each one into text, colours and raw sort keys; a proxy orders the rows by
 * those keys, and the view divides its width among the visible columns. Row numbers in the view
 * are the proxy's and differ from the model's once sorted, so the page maps between them in both
 * directions. The model counts how many rows its views have been told of, and sorting raises that
 * count to all of them. The page must be constructed in its second phase before a refresh has any
 * effect.
 */
#include "qt_ui/kit/tablas_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "base/utilidades.h"

#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

bool es_numero(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:  // yes/no as 1 and 0
        return true;
    default:
        return false;
    }
}

// Yes/no counts as whole here, so it is compared with other whole numbers without passing through
// double.
bool es_entero(const QVariant& v) { return es_numero(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float; }

bool es_texto(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool es_tupla(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

// -1, 0 or 1; nothing when the two keys cannot be compared with each other.
std::optional<int> comparar(const QVariant& a, const QVariant& b) {
    // Whole numbers are compared as 64-bit integers because a double cannot tell neighbouring
    // values apart above 2^53. Only when one side has decimals do both become double, as with 3
    // against 2.5.
    if (es_numero(a) && es_numero(b)) {
        if (es_entero(a) && es_entero(b)) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Texts compare by character code, not by the language's rules: "Z" comes before "a".
    if (es_texto(a) && es_texto(b)) {
        const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Two absent keys are equal. An absent key against a present one reaches the end of the
    // function and has no answer here.
    if (!a.isValid() && !b.isValid()) return 0;
    if (es_tupla(a) && es_tupla(b)) {
        const QVariantList x = a.toList(), y = b.toList();
        for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
            // The first elements that differ decide, and must be comparable.
            const auto c = comparar(x[i], y[i]);
            // Equal elements move on to the next pair. An incomparable pair makes the whole tuples
            // incomparable, so clave_menor then falls back to the text of the complete tuples.
            if (c && *c == 0) continue;
            return c;
        }
        // With every shared element equal, the shorter tuple goes first: (1, 2) before (1, 2, 3).
        return x.size() < y.size() ? -1 : (y.size() < x.size() ? 1 : 0);
    }
    return std::nullopt;
}

// Text form used only to order keys that comparar rejects. An absent key gives an empty text,
// which puts it before any key with text; a tuple is written recursively, as in "(1, a)".
QString texto_de(const QVariant& v) {
    if (!v.isValid()) return QString();
    if (es_tupla(v)) {
        QStringList partes;
        for (const QVariant& e : v.toList()) partes << texto_de(e);
        return QLatin1Char('(') + partes.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return v.toString();
}

// An empty or unreadable colour becomes an invalid QVariant, which tells the view that the cell
// has no colour of its own, so the palette applies.
QVariant como_color(const QString& c) {
    if (c.isEmpty()) return {};
    const QColor color(c);
    return color.isValid() ? QVariant(color) : QVariant();
}

// Numbers never go through the machine's locale.
QVariant como_texto(const QVariant& v) {
    // Only numbers are turned into text here; a yes/no, a text or an absent value is passed on as
    // it is. QString::number writes without group separators: 1234567 stays "1234567".
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formato_numero(v.toDouble(), 2);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    default:
        return v;
    }
}

// An exact half goes to the even neighbour, the rest to the nearest: 2.5 gives 2, 3.5 gives 4 and
// 2.6 gives 3.
int redondear_a_par(double x) {
    const double piso = std::floor(x);
    const double resto = x - piso;
    if (resto > 0.5) return int(piso) + 1;
    if (resto < 0.5) return int(piso);
    return std::fmod(piso, 2.0) == 0.0 ? int(piso) : int(piso) + 1;
}

}  // namespace

// ---------------------------------------------------------------- ModeloTabla

ModeloTabla::ModeloTabla(std::vector<Columna> columnas_, Filas filas_, FuncionColor color_fila_,
                         FuncionColor fondo_fila_, QObject* parent)
    : QAbstractTableModel(parent),
      columnas(std::move(columnas_)),
      filas(std::move(filas_)),
      color_fila(std::move(color_fila_)),
      fondo_fila(std::move(fondo_fila_)) {}

void ModeloTabla::poner(Filas nuevas) {
    beginResetModel();
    filas = std::move(nuevas);
    // The count is worked out again inside the reset, so views never read a count belonging to the
    // old rows. With batches of 100 and 250 new rows it is 100, or 250 while a sort is active.
    mostradas_ = tanda_ > 0 && !todas_ ? std::min(tanda_, int(filas.size())) : int(filas.size());
    endResetModel();
}

// `n` is a row of the model, not of a sorted view. A row outside the range, including the -1 of an
// invalid index, gives nothing; otherwise the caller gets a copy that outlives the next reload.
std::optional<Fila> ModeloTabla::fila(int n) const {
    if (n < 0 || n >= int(filas.size())) return std::nullopt;
    return filas[size_t(n)];
}

void ModeloTabla::por_tandas(int tanda) {
    tanda_ = std::max(0, tanda);
    // The rows are moved out and straight back in, so that the reset in poner recomputes the count
    // for the new batch size.
    poner(std::move(filas));
}

// Without batches the answer comes from `filas` itself, because the constructor fills the rows
// without setting mostradas_.
int ModeloTabla::mostradas() const { return tanda_ > 0 ? mostradas_ : int(filas.size()); }

void ModeloTabla::mostrar_hasta(int n) {
    n = std::min(n, int(filas.size()));
    // The count only grows here; asking for fewer rows than are already shown does nothing. Rows
    // are withdrawn only by the reset in poner.
    if (tanda_ <= 0 || n <= mostradas_) return;
    // The last row given to Qt is inclusive: going from 100 to 200 rows announces 100 to 199. The
    // count must change between the begin and end calls, or the views would disagree with
    // rowCount.
    beginInsertRows(QModelIndex(), mostradas_, n - 1);
    mostradas_ = n;
    endInsertRows();
}

// The flag outlives this call, so a later poner also hands over every row while the sort lasts.
// Switching it off leaves the rows already shown in place; batches return with the next poner.
void ModeloTabla::ordenada(bool si) {
    todas_ = si;
    if (si) mostrar_hasta(int(filas.size()));
}

bool ModeloTabla::canFetchMore(const QModelIndex& padre) const {
    return !padre.isValid() && tanda_ > 0 && mostradas_ < int(filas.size());
}

void ModeloTabla::fetchMore(const QModelIndex& padre) {
    // The last batch is cut to the rows that exist: with 250 rows and batches of 100, the count
    // goes from 100 to 200 and then to 250.
    if (!padre.isValid()) mostrar_hasta(mostradas_ + tanda_);
}

// A valid parent means a cell, and cells in a flat table have no children, so the answer is 0. The
// same holds for columns.
int ModeloTabla::rowCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : mostradas(); }

int ModeloTabla::columnCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : int(columnas.size()); }

QVariant ModeloTabla::data(const QModelIndex& indice, int papel) const {
    // The limit is the rows shown, not the rows held: a row waiting in a later batch does not
    // exist yet for the views.
    if (!indice.isValid() || indice.row() >= mostradas() || indice.column() >= int(columnas.size())) return {};
    const Fila& f = filas[size_t(indice.row())];
    const Columna& c = columnas[size_t(indice.column())];
    switch (papel) {
    case Qt::DisplayRole:
        return como_texto(c.dibujar(f));
    case Qt::EditRole:
        // The raw key travels under EditRole, where the proxy reads it. Returning the drawn text
        // here would sort 10 before 9.
        return c.clave_de(f);
    case Qt::ForegroundRole:
        // A column's own colour wins for its cells, even when it gives none.
        if (c.color) return como_color(c.color(f));
        if (color_fila) return como_color(color_fila(f));
        return {};
    case Qt::BackgroundRole:
        if (fondo_fila) return como_color(fondo_fila(f));
        return {};
    case Qt::TextAlignmentRole:
        return c.centrada ? QVariant(int(Qt::AlignCenter)) : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ModeloTabla::headerData(int seccion, Qt::Orientation orientacion, int papel) const {
    if (orientacion != Qt::Horizontal || seccion < 0 || seccion >= int(columnas.size())) return {};
    const Columna& c = columnas[size_t(seccion)];
    if (papel == Qt::DisplayRole) return c.etiqueta;
    if (papel == Qt::TextAlignmentRole)
        return c.centrada ? QVariant(int(Qt::AlignCenter)) : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

// ---------------------------------------------------------------- sorting and painting

bool clave_menor(const QVariant& a, const QVariant& b) {
    // Incomparable keys are ordered by text so that sorting still gets an answer: the number 2
    // against the text "10" compares "2" with "10", and "10" goes first.
    if (const auto c = comparar(a, b)) return *c < 0;
    return texto_de(a) < texto_de(b);
}

bool OrdenPorValor::lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const {
    return clave_menor(sourceModel()->data(izquierda, Qt::EditRole), sourceModel()->data(derecha, Qt::EditRole));
}

void SinRojoAlSeleccionar::initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const {
    // The base call must come first: it copies the cell's ForegroundRole colour into the palette,
    // and would overwrite the white set below.
    QStyledItemDelegate::initStyleOption(opcion, indice);
    if (opcion->state & QStyle::State_Selected) {
        opcion->palette.setColor(QPalette::Text, Qt::white);
        opcion->palette.setColor(QPalette::HighlightedText, Qt::white);
    }
}

// ---------------------------------------------------------------- widths

std::vector<int> anchos_proporcionales(int disponible, const std::vector<int>& pesos) {
    // Added up in 64 bits so that large weights cannot overflow the sum.
    const long long total = std::accumulate(pesos.begin(), pesos.end(), 0LL);
    // An empty result tells repartir_anchos to leave the current widths alone.
    if (disponible <= 0 || total == 0 || pesos.empty()) return {};
    std::vector<int> anchos;
    int usado = 0;
    for (size_t i = 0; i + 1 < pesos.size(); ++i) {
        const int a = std::max(TablaProporcional::ANCHO_MINIMO, redondear_a_par(double(disponible) * pesos[i] / double(total)));
        anchos.push_back(a);
        usado += a;
    }
    // The last column absorbs the rounding: 500 px over three equal weights gives 167, 167 and
    // 166. The minimum can push the sum past the available width: 100 px over two equal weights
    // gives 60 and 60.
    anchos.push_back(std::max(TablaProporcional::ANCHO_MINIMO, disponible - usado));
    return anchos;
}

std::vector<int> anchos_con_minimos(int disponible, const std::vector<int>& pesos, const std::vector<int>& minimos) {
    // The two lists go in parallel, one entry per visible column; lists of different lengths give
    // no widths.
    if (disponible <= 0 || pesos.empty() || minimos.size() != pesos.size()) return {};
    const size_t n = pesos.size();
    std::vector<bool> fija(n, false);
    std::vector<int> anchos(n, 0);
    // Columns below their minimum are fixed at it, one round at a time, until the shares
    // of the rest all reach theirs.
    for (bool otra_vuelta = true; otra_vuelta;) {
        otra_vuelta = false;
        // For 300 px, weights 1, 1, 2 and minimums 100, 60, 60, the first shares are 75, 75 and
        // 150, so the first column is fixed at 100. The next round divides 200 px by weight 3,
        // giving 67 and 133, and both reach their minimum.
        long long libre = disponible, peso = 0;
        for (size_t i = 0; i < n; ++i) {
            if (fija[i])
                libre -= minimos[i];
            else
                peso += pesos[i];
        }
        for (size_t i = 0; i < n; ++i) {
            if (fija[i]) {
                anchos[i] = minimos[i];
                continue;
            }
            // When the fixed columns have used up all the width, the share is 0, and any column
            // with a positive minimum is fixed in its turn.
            anchos[i] = peso > 0 && libre > 0 ? redondear_a_par(double(libre) * pesos[i] / double(peso)) : 0;
            if (anchos[i] < minimos[i]) {
                // A fixed column is never released, and every further round needs at least one
                // newly fixed, so the loop ends. That further round is also what writes the
                // minimum into `anchos`.
                fija[i] = true;
                otra_vuelta = true;
            }
        }
    }
    // The last column takes what rounding left, never less than its minimum.
    int usado = 0;
    for (size_t i = 0; i + 1 < n; ++i) usado += anchos[i];
    anchos[n - 1] = std::max(minimos[n - 1], disponible - usado);
    return anchos;
}

TablaProporcional::TablaProporcional(const std::vector<Columna>& columnas, QWidget* parent) : QTableView(parent) {
    // At least 1 per column, so the weights never add up to zero.
    for (const Columna& c : columnas) pesos_.push_back(std::max(1, c.ancho));
}

void TablaProporcional::setColumnHidden(int columna, bool oculta) {
    // The Qt method is not virtual: the widths are shared again only when the call is made through
    // a TablaProporcional.
    QTableView::setColumnHidden(columna, oculta);
    repartir_anchos();
}

void TablaProporcional::titulos_enteros() {
    // The titles come from the model, so this has no effect before setModel.
    if (!model()) return;
    QHeaderView* h = horizontalHeader();
    // Applies the pending style first; otherwise the titles could be measured in a font other than
    // the one drawn.
    h->ensurePolished();
    minimos_.clear();
    for (int c = 0; c < model()->columnCount(); ++c) {
        const QString titulo = model()->headerData(c, Qt::Horizontal).toString();
        // The title and the header's padding on each side.
        minimos_.push_back(std::max(ANCHO_MINIMO, h->fontMetrics().horizontalAdvance(titulo) + 28));
    }
    repartir_anchos();
}

void TablaProporcional::celdas_enteras(int columna, const QString& muestra) {
    // The sample is kept, not its width, so that minimo_de can measure it with the font of the
    // moment. Several samples for one column add up to the widest.
    muestras_.emplace_back(columna, muestra);
    repartir_anchos();
}

int TablaProporcional::minimo_de(int columna) const {
    int minimo = columna < int(minimos_.size()) ? minimos_[size_t(columna)] : ANCHO_MINIMO;
    for (const auto& [c, muestra] : muestras_) {
        if (c != columna) continue;
        // What a cell with that text asks of the style: the text and the cell's margins.
        QStyleOptionViewItem opcion;
        opcion.initFrom(this);
        opcion.font = font();
        opcion.fontMetrics = fontMetrics();
        opcion.text = muestra;
        opcion.features = QStyleOptionViewItem::HasDisplay;
        const int celda = style()->sizeFromContents(QStyle::CT_ItemViewItem, &opcion, QSize(), this).width();
        minimo = std::max(minimo, celda + 2);
    }
    return minimo;
}

int TablaProporcional::ancho_disponible() const {
    // From the view itself: the viewport keeps its first width until the table is painted.
    int ancho = width() - 2 * frameWidth();
    // The scroll bar takes room from the columns only while it shows.
    if (verticalScrollBar()->isVisible()) ancho -= verticalScrollBar()->width();
    return ancho;
}

void TablaProporcional::repartir_anchos() {
    if (repartiendo_ || !model()) return;  // setting a width can bring another resize
    std::vector<int> visibles, pesos, minimos;
    for (int c = 0; c < model()->columnCount(); ++c)
        if (!isColumnHidden(c)) {
            // Hidden columns take no share. The real column numbers are kept because positions in
            // the three lists stop matching them as soon as one column is hidden.
            visibles.push_back(c);
            pesos.push_back(c < int(pesos_.size()) ? pesos_[size_t(c)] : 1);
            minimos.push_back(minimo_de(c));
        }
    const std::vector<int> anchos = minimos_.empty() && muestras_.empty()
                                        ? anchos_proporcionales(ancho_disponible(), pesos)
                                        : anchos_con_minimos(ancho_disponible(), pesos, minimos);
    // Without room or visible columns, the present widths stay.
    if (anchos.empty()) return;
    // Cleared however the distribution ends.
    repartiendo_ = true;
    // The destructor clears the flag even if setting a width throws; a flag left on would block
    // every later distribution.
    struct Guardia {
        bool& repartiendo;
        ~Guardia() { repartiendo = false; }
    } guardia{repartiendo_};
    for (size_t i = 0; i < visibles.size(); ++i) setColumnWidth(visibles[i], anchos[i]);
}

void TablaProporcional::resizeEvent(QResizeEvent* evento) {
    QTableView::resizeEvent(evento);
    repartir_anchos();
}

void TablaProporcional::showEvent(QShowEvent* evento) {
    QTableView::showEvent(evento);
    // Until the table is on screen its scroll bar does not count as visible, so the widths are
    // worked out again once it is shown.
    repartir_anchos();
}

void TablaProporcional::changeEvent(QEvent* evento) {
    QTableView::changeEvent(evento);
    // A new font (the appearance settings, a style sheet) widens what must show whole.
    if (evento->type() == QEvent::FontChange && !muestras_.empty()) repartir_anchos();
}

std::pair<TablaProporcional*, OrdenPorValor*> armar_tabla(ModeloTabla* modelo, std::function<void()> al_doble_clic) {
    // The view is created without a parent, so the caller must place it in a layout or a parent.
    // The proxy and the delegate belong to the view; the model keeps its own owner.
    auto* vista = new TablaProporcional(modelo->columnas);
    auto* proxy = new OrdenPorValor(vista);
    proxy->setSourceModel(modelo);
    proxy->setSortRole(Qt::EditRole);
    vista->setModel(proxy);
    // A sort orders every row, not the first batch: connected before the view's own sort, so
    // the rows are all there when it runs; and they stay so while the view is sorted.
    QObject::connect(vista->horizontalHeader(), &QHeaderView::sortIndicatorChanged, modelo,
                     [modelo](int columna, Qt::SortOrder) { modelo->ordenada(columna >= 0); });
    // Enabling sorting sorts at once by the indicator's column: start with none, in the screen's order.
    vista->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    vista->setSortingEnabled(true);
    vista->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    proxy->sort(-1, Qt::AscendingOrder);
    vista->setItemDelegate(new SinRojoAlSeleccionar(vista));
    vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    vista->setSelectionMode(QAbstractItemView::SingleSelection);
    vista->setAlternatingRowColors(true);
    vista->setShowGrid(false);
    vista->verticalHeader()->hide();
    vista->verticalHeader()->setDefaultSectionSize(30);
    // Starting widths as declared, until the first show or resize shares out the real width.
    for (int i = 0; i < int(modelo->columnas.size()); ++i) vista->setColumnWidth(i, modelo->columnas[size_t(i)].ancho);
    vista->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    if (al_doble_clic)
        QObject::connect(vista, &QAbstractItemView::doubleClicked, vista,
                         [vista, al_doble_clic](const QModelIndex&) { messagebox::proteger(vista->window(), al_doble_clic); });
    return {vista, proxy};
}

// ---------------------------------------------------------------- PantallaTabla

PantallaTabla::PantallaTabla(Database& db_, std::function<QString()> empleado_getter_, bool oscuro_, QWidget* parent)
    : Pantalla(oscuro_, parent),
      db(db_),
      empleado_getter(empleado_getter_ ? std::move(empleado_getter_) : [] { return QString(); }) {}

void PantallaTabla::construir() {
    if (construida_) return;
    // Set before any hook runs, so a hook that calls construir again returns at once instead of
    // building a second page.
    construida_ = true;

    QVBoxLayout* cuerpo = messagebox::armar_columna(this, titulo, {20, 16, 20, 16}, 10);

    barra = new QHBoxLayout;
    auto* buscar_lbl = new QLabel(QStringLiteral("Buscar:"));
    buscar_lbl->setObjectName(QStringLiteral("etiqueta"));
    barra->addWidget(buscar_lbl);
    busqueda = new QLineEdit;
    busqueda->setMaximumWidth(320);
    // Grows up to its maximum before the stretch at the end of the bar takes the rest.
    barra->addWidget(busqueda, 10);
    if (!ayuda_busqueda.isEmpty()) {
        auto* ayuda = new QLabel(ayuda_busqueda);
        ayuda->setObjectName(QStringLiteral("ayuda"));
        barra->addWidget(ayuda);
    }
    barra->addSpacing(10);
    // The page's buttons go between the search box and the stretch. At this point the model, the
    // table and the footer are still null, so the hook can only use the bar and the search box.
    poner_botones(barra);
    barra->addStretch(1);
    cuerpo->addLayout(barra);

    modelo = new ModeloTabla(columnas(), {}, color_fila, fondo_fila, this);
    // Set before the view exists, so the first load already arrives in batches.
    modelo->por_tandas(tanda);
    std::tie(tabla, proxy) = armar_tabla(modelo, [this] { al_doble_clic(); });
    cuerpo->addWidget(tabla, 1);

    // Must exist before the first refrescar, which writes the footer text into it.
    pie = new QLabel;
    pie->setObjectName(QStringLiteral("etiqueta"));
    cuerpo->addWidget(pie);

    setStyleSheet(es::hoja(oscuro));
    // A search that fails keeps the rows shown and goes no further than the page.
    connect(busqueda, &QLineEdit::textChanged, this,
            [this] { messagebox::proteger(this, [this] { refrescar(); }, QStringLiteral("No se pudo buscar:")); });
    // Built by the main window at start-up: the rows come with the page's first show.
    if (SinLeerAlConstruir::leer_al_construir()) refrescar();
    busqueda->setFocus();
}

void PantallaTabla::refrescar() {
    // Before construir there is no table to fill, and the call does nothing.
    if (!modelo) return;
    std::optional<Valor> elegido;
    // The chosen row is remembered by its "id" and before the reset, which drops the selection.
    // Row numbers would not do, since the new search may move the row.
    if (auto f = fila_elegida(); f && f->contiene("id")) elegido = (*f)["id"];

    // Kept in a local until the search has finished: if it throws, neither the rows nor the footer
    // has been touched.
    Filas nuevas = buscar(busqueda->text());
    modelo->poner(std::move(nuevas));
    // The footer receives the model's rows because `nuevas` has been moved from; they are all the
    // rows found, not just the first batch.
    pie->setText(texto_pie(modelo->filas));

    if (!elegido) return;
    for (int i = 0; i < int(modelo->filas.size()); ++i) {
        const Fila& f = modelo->filas[size_t(i)];
        if (f.contiene("id") && f["id"] == *elegido) {
            // The row may lie beyond the first batch, and the proxy cannot map a row the model has
            // not announced. With batches of 100, a match at index 249 brings the count to 250.
            modelo->mostrar_hasta(i + 1);
            // Under a sort, the row's place in the view differs from its place in the model. If no
            // row has the old id, nothing is selected.
            const QModelIndex en_vista = proxy->mapFromSource(modelo->index(i, 0));
            if (en_vista.isValid()) tabla->selectRow(en_vista.row());
            return;
        }
    }
}

std::optional<Fila> PantallaTabla::fila_elegida() const {
    if (!tabla || !tabla->selectionModel()) return std::nullopt;
    const QModelIndexList filas = tabla->selectionModel()->selectedRows();
    if (filas.isEmpty()) return std::nullopt;
    // The selection speaks in view rows, so it goes back through the proxy before the model is
    // asked.
    return modelo->fila(proxy->mapToSource(filas.first()).row());
}

QPushButton* PantallaTabla::boton(const QString& texto, const QString& fondo, const QString& color_texto,
                                  const QString& hover, std::function<void()> al_pulsar) {
    return es::boton(texto, fondo, al_pulsar, color_texto, hover, this);
}

// These hooks do nothing by default: a page without them gets no extra buttons, no double-click
// action and an empty footer.
void PantallaTabla::poner_botones(QHBoxLayout*) {}
void PantallaTabla::al_doble_clic() {}
QString PantallaTabla::texto_pie(const Filas&) { return QString(); }
