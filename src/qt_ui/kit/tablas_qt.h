#pragma once
// The table kit: a table is declared by its columns (what a cell shows, what it
// sorts by, how wide it is, whether it is centred); the model answers the view
// from that declaration. Tables sort on the rows' raw values, never on the drawn
// text, and columns share the table's width in proportion to their widths.
//
// PantallaTabla, the list-page base, is built in two phases: C++ cannot reach a
// page's hooks from the base constructor, so the page's constructor stores what
// its hooks read and then calls construir() (or crear_pantalla does it).
#include "base/fila.h"
#include "qt_ui/kit/pagina_qt.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Database;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// One column. A sort key is a number, a text, a yes/no, nothing (an invalid QVariant)
// or a tuple of these (a QVariantList), compared element by element.
struct Columna {
    QString etiqueta;
    std::function<QVariant(const Fila&)> dibujar;
    int ancho = 120;
    std::function<QVariant(const Fila&)> ordenar;  // absent: sorts by what it shows
    bool centrada = false;
    std::function<QString(const Fila&)> color;  // text colour of this cell, or empty for none

    QVariant clave_de(const Fila& fila) const { return ordenar ? ordenar(fila) : dibujar(fila); }
};

using FuncionColor = std::function<QString(const Fila&)>;  // empty text: no colour

class ModeloTabla : public QAbstractTableModel {
    Q_OBJECT
public:
    ModeloTabla(std::vector<Columna> columnas, Filas filas = {}, FuncionColor color_fila = {},
                FuncionColor fondo_fila = {}, QObject* parent = nullptr);

    std::vector<Columna> columnas;
    Filas filas;
    FuncionColor color_fila;
    FuncionColor fondo_fila;

    // Replaces every row inside a model reset: views drop their selection and re-sort.
    void poner(Filas nuevas);
    std::optional<Fila> fila(int n) const;

    // Rows handed to the views by batches of `tanda` (0: all at once). A page of a hundred
    // thousand rows paints its first ones at once and the view asks for the next batch
    // as it scrolls to the end; `filas` always holds every row (footers, exports). A
    // sorted view needs every row, so a sort by a column hands them all.
    void por_tandas(int tanda);
    // Hands the views at least the first `n` rows (to select one of them, or to sort all).
    void mostrar_hasta(int n);
    int mostradas() const;
    // Whether a view shows the rows sorted by a column: then every row is handed at once.
    void ordenada(bool si);
    bool canFetchMore(const QModelIndex& padre) const override;
    void fetchMore(const QModelIndex& padre) override;

    int rowCount(const QModelIndex& padre = QModelIndex()) const override;
    int columnCount(const QModelIndex& padre = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int papel = Qt::DisplayRole) const override;

private:
    int tanda_ = 0;
    int mostradas_ = 0;  // with batches: the rows the views know of
    bool todas_ = false;  // a sorted view: every row, whatever the batch
};

// Whether key `a` sorts before key `b`. Keys that cannot be compared with each other
// (a number against a text or nothing) compare by their text forms.
bool clave_menor(const QVariant& a, const QVariant& b);

class OrdenPorValor : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const override;
};

// A selected cell is drawn in white whatever colour marks it.
class SinRojoAlSeleccionar : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const override;
};

// Widths of the visible columns for an available width: each max(60, its share rounded
// half to even), the last one taking what remains (at least 60).
std::vector<int> anchos_proporcionales(int disponible, const std::vector<int>& pesos);
// The same with a minimum of each column's own: a column whose share falls below its
// minimum gets the minimum and the others share what is left by their weights.
std::vector<int> anchos_con_minimos(int disponible, const std::vector<int>& pesos, const std::vector<int>& minimos);

class TablaProporcional : public QTableView {
    Q_OBJECT
public:
    static constexpr int ANCHO_MINIMO = 60;

    explicit TablaProporcional(const std::vector<Columna>& columnas, QWidget* parent = nullptr);
    // Hides or shows a column and shares the width again at once.
    void setColumnHidden(int columna, bool oculta);
    // Each column at least as wide as its title in the header's font: a narrow table cuts
    // its cells, never the titles.
    void titulos_enteros();
    // Column `columna` at least as wide as `muestra` in the cells' font, measured again when
    // the font changes: for cells that must never be cut, such as a stored moment
    // ("2026-12-31 23:59:59"). The other columns share what is left.
    void celdas_enteras(int columna, const QString& muestra);
    int ancho_disponible() const;
    void repartir_anchos();

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    int minimo_de(int columna) const;

    std::vector<int> pesos_;
    std::vector<int> minimos_;  // empty: ANCHO_MINIMO for every column
    std::vector<std::pair<int, QString>> muestras_;  // columns whose cells show whole
    bool repartiendo_ = false;
};

// The one way the program builds a table: sorting by value, starting unsorted; whole
// rows selected one at a time; zebra; no grid; rows 30 px high.
std::pair<TablaProporcional*, OrdenPorValor*> armar_tabla(ModeloTabla* modelo,
                                                          std::function<void()> al_doble_clic = {});

// The usual list page: search box with buttons, table, footer.
class PantallaTabla : public Pantalla {
    Q_OBJECT
public:
    PantallaTabla(Database& db, std::function<QString()> empleado_getter = {}, bool oscuro = false,
                  QWidget* parent = nullptr);

    // Second phase of construction: builds the page from its hooks. Runs once.
    void construir();
    bool construida() const { return construida_; }

    std::optional<Fila> fila_elegida() const;
    QPushButton* boton(const QString& texto, const QString& fondo, const QString& color_texto = QStringLiteral("white"),
                       const QString& hover = QString(), std::function<void()> al_pulsar = {});

    Database& db;
    std::function<QString()> empleado_getter;

    QHBoxLayout* barra = nullptr;
    QLineEdit* busqueda = nullptr;
    ModeloTabla* modelo = nullptr;
    TablaProporcional* tabla = nullptr;
    OrdenPorValor* proxy = nullptr;
    QLabel* pie = nullptr;

public slots:
    // Reloads the rows and keeps the chosen row. Throws what buscar() throws, keeping the old rows.
    void refrescar() override;

protected:
    // Settings a page sets in its constructor, before construir().
    QString titulo;          // "👥  Clientes"; empty: no header band
    QString ayuda_busqueda;  // grey hint after the search box; empty: none
    FuncionColor color_fila;
    FuncionColor fondo_fila;
    int tanda = 0;  // rows handed to the table per batch as it scrolls (0: all at once)

    // Hooks.
    virtual std::vector<Columna> columnas() = 0;
    virtual Filas buscar(const QString& texto) = 0;
    virtual void poner_botones(QHBoxLayout* barra);
    virtual void al_doble_clic();
    virtual QString texto_pie(const Filas& filas);

private:
    bool construida_ = false;
};

// Builds a page and runs its second phase.
template <typename Pagina, typename... Args>
Pagina* crear_pantalla(Args&&... args) {
    auto* p = new Pagina(std::forward<Args>(args)...);
    if (!p->construida()) p->construir();
    return p;
}
