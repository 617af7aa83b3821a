/*
 * Shows the shop's stock as a searchable page and changes it through two dialogs.
 * TabInventario::refrescar() reads the variants, sorts them and builds folded text records;
 * buscar() filters those in memory and asks the database only when plain containment can't give
 * its answer. Rows, records and product numbers are parallel lists, so they are replaced together.
 * The product form gathers its values in revisar() for escribir() to store, while the stock dialog
 * stores inside its own `revisar`. Saved changes and vanished rows end in tras_cambio(), which
 * tells the owner.
 */
#include "qt_ui/trastienda/inventario_qt.h"

#include "almacen/catalogo_comun.h"
#include "almacen/validacion.h"
#include "base/utilidades.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/trastienda/personas_qt.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace inventario_qt {

// The limit itself counts as low: with a minimum of 3, a stock of 3 is low and 4 is not. A variant
// that isn't counted is never low, whatever numbers it carries.
bool stock_bajo(const Fila& v) { return v.booleano("controla_stock") && v.entero("stock") <= v.entero("stock_minimo"); }

// Gives an empty string when there is nothing to describe; nombre_completo() tests for that to
// leave out the brackets.
QString descripcion_de_variante(const Fila& v) {
    return Database::_formatear_variante_desc(v.texto("tamano"), v.texto("sabor")).value_or(QString());
}

QString nombre_completo(const Fila& v) {
    const QString d = descripcion_de_variante(v);
    return d.isEmpty() ? v.texto("nombre_producto") : QStringLiteral("%1 (%2)").arg(v.texto("nombre_producto"), d);
}

// Turns the two flags and the minimum into one entry of the form's drop-down;
// FormularioProducto::revisar() does the reverse. Counting is tested first because without it the
// alert flag means nothing. A stored minimum of 5 gives "5", and 0 with alerts on gives "1", the
// lowest number offered here.
QString eleccion_minimo(const Fila& v) {
    if (!v.booleano("controla_stock")) return TEXTO_OMITIR_STOCK;
    if (!v.booleano("alerta_stock")) return TEXTO_OMITIR_ALERTAS;
    return QString::number(std::max<qint64>(1, v.entero("stock_minimo")));
}

// Both sides lose accents and capitals before they are compared, and the typed text its outer
// spaces, so the way a category is typed doesn't decide whether size and flavour are kept.
bool usa_variante(const QString& categoria) {
    const QString forma = Database::_sin_acentos(categoria.trimmed()).toLower();
    for (const QString& c : CATEGORIAS_CON_VARIANTE)
        if (Database::_sin_acentos(c).toLower() == forma) return true;
    return false;
}

namespace {

// Folds A to Z only. Letters such as Ñ or É stay as they are, because the store's LIKE doesn't
// fold them either; folding more here would find rows that the store would not.
char16_t plegada(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

}  // namespace

// The buffer starts uninitialized and the loop fills exactly its length: folding changes one code
// unit into one code unit, so the size never changes.
QString plegar_como_like(const QString& texto) {
    QString plegado(texto.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(plegado.data());
    for (const QChar c : texto) *d++ = plegada(c.unicode());
    return plegado;
}

namespace {

// The engine compares texts as UTF-8 bytes, that is by code point. UTF-16 code units
// disagree only between a surrogate (a character past U+FFFF) and U+E000..U+FFFF:
// `punto` moves the surrogates above those, which gives the code-point order back.
int comparar_como_el_motor(QStringView a, QStringView b) {
    // U+E000..U+FFFF drops to 0xD800..0xF7FF and the surrogates rise to 0xF800..0xFFFF, so the two
    // ranges swap places without overlapping. For example 0xFF21 becomes 0xF721 and the surrogate
    // 0xD83D becomes 0xF83D, which now sorts after it.
    auto punto = [](char16_t c) { return c >= 0xE000 ? int(c) - 0x800 : c >= 0xD800 ? int(c) + 0x2000 : int(c); };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i]) return punto(a[i].unicode()) - punto(b[i].unicode());
    // With no difference in the shared part, the shorter text goes first, as in a byte comparison:
    // "Pan" before "Pan dulce".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A size or a flavour as the engine orders it: null first, then the text.
int comparar_opcional(const Valor& a, const Valor& b) {
    // A null against a text gives 0 - 1 = -1, a text against a null gives 1, and two nulls give 0,
    // that is, equal.
    if (a.es_nulo() || b.es_nulo()) return int(!a.es_nulo()) - int(!b.es_nulo());
    // When both values hold text they are compared in place through pointers, without copying a
    // string for each comparison of the sort; other kinds go through texto().
    const QString* x = std::get_if<QString>(&a.dato());
    const QString* y = std::get_if<QString>(&b.dato());
    if (x && y) return comparar_como_el_motor(*x, *y);
    return comparar_como_el_motor(a.texto(), b.texto());
}

// QString::toLower, without its tables for a name in ASCII (most of them), where it is
// the folding of the store's search too.
QString en_minusculas(const QString& nombre, bool& ascii) {
    // `ascii` also goes back to the caller: when it is true the lower-cased name is already the
    // folded one, and en_orden_de_inventario() doesn't fold it a second time.
    ascii = std::all_of(nombre.cbegin(), nombre.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? plegar_como_like(nombre) : nombre.toLower();
}

}  // namespace

Filas en_orden_de_inventario(Filas filas) {
    // One sort of the whole order. Within one lower-cased name the rows keep the store's
    // search order (name with its ASCII capitals folded, size, flavour, id), so the list
    // is the same whatever order the rows came in. A whole shop is tens of thousands of
    // rows: the columns are found once, and names are ranked once each, so rows mostly
    // compare two numbers.
    struct Nombre {
        QString minusculas, plegado;
    };
    // The sort key of one row. `rango` first holds the number of the distinct name and later its
    // rank. `tamano` and `sabor` point into the rows of `filas`, so those rows must not be moved
    // or changed until the sort is over.
    struct Clave {
        bool bajo;
        int rango;
        const Valor* tamano;
        const Valor* sabor;
        qint64 id;
        size_t i;
    };
    std::vector<Clave> claves;
    claves.reserve(filas.size());
    std::vector<QString> nombres;
    QHash<QString, int> nombre_de;
    const QStringList* columnas = nullptr;
    int c_controla = -1, c_stock = -1, c_minimo = -1, c_nombre = -1, c_tamano = -1, c_sabor = -1, c_id = -1;
    QString nombre_anterior;
    int anterior = -1;
    for (size_t i = 0; i < filas.size(); ++i) {
        const Fila& f = filas[i];
        // Rows that share one list of column names skip the lookup: only the list's address is
        // compared. When it changes, the positions are found again, so rows with another column
        // order are still read correctly.
        if (&f.keys() != columnas) {
            columnas = &f.keys();
            c_controla = columnas->indexOf(QStringLiteral("controla_stock"));
            c_stock = columnas->indexOf(QStringLiteral("stock"));
            c_minimo = columnas->indexOf(QStringLiteral("stock_minimo"));
            c_nombre = columnas->indexOf(QStringLiteral("nombre_producto"));
            c_tamano = columnas->indexOf(QStringLiteral("tamano"));
            c_sabor = columnas->indexOf(QStringLiteral("sabor"));
            c_id = columnas->indexOf(QStringLiteral("id"));
            // A row without one of them is read by name, which says what is missing.
            for (const char* c : {"controla_stock", "stock", "stock_minimo", "nombre_producto", "tamano", "sabor", "id"})
                (void)f[QLatin1String(c)];
        }
        // The same rule as stock_bajo(), read by position instead of by name. Keep both in step:
        // this one puts the row at the top and the other paints it.
        const bool bajo = f.at(c_controla).booleano() && f.at(c_stock).entero() <= f.at(c_minimo).entero();
        const QString nombre = f.at(c_nombre).texto();
        // Neighbouring rows often belong to one product, so a name equal to the previous row's
        // skips the hash. Otherwise the hash gives a known name its number, and a new one takes
        // the next: the first name gets 0, the second 1.
        if (anterior < 0 || nombre != nombre_anterior) {
            auto it = nombre_de.constFind(nombre);
            if (it == nombre_de.cend()) {
                it = nombre_de.insert(nombre, int(nombres.size()));
                nombres.push_back(nombre);
            }
            anterior = *it;
            nombre_anterior = nombre;
        }
        claves.push_back({bajo, anterior, &f.at(c_tamano), &f.at(c_sabor), f.at(c_id).entero(), i});
    }
    // Each distinct name once: lower-cased as the page compares them, folded as the store does.
    std::vector<Nombre> formas;
    formas.reserve(nombres.size());
    for (const QString& n : nombres) {
        bool ascii = false;
        QString minusculas = en_minusculas(n, ascii);
        formas.push_back({minusculas, ascii ? minusculas : plegar_como_like(n)});
    }
    // The lower-cased form decides and the folded one only breaks ties. "Ñandú" and "ñandú" are
    // equal in lower case, but their folded forms still differ in the first letter, and Ñ (U+00D1)
    // goes before ñ (U+00F1).
    auto comparar = [](const Nombre& x, const Nombre& y) {
        if (const int c = QStringView(x.minusculas).compare(y.minusculas)) return c;  // QString's operator<
        return comparar_como_el_motor(x.plegado, y.plegado);
    };
    // Sorts name numbers rather than the names, so `formas` keeps its order and can still be
    // reached by the number each row holds.
    std::vector<int> por_nombre(nombres.size());
    for (size_t k = 0; k < por_nombre.size(); ++k) por_nombre[k] = int(k);
    std::sort(por_nombre.begin(), por_nombre.end(),
              [&](int a, int b) { return comparar(formas[size_t(a)], formas[size_t(b)]) < 0; });
    // Names equal in both forms (they differ only in ASCII capitals) share a rank: the
    // store orders their rows together, by size, flavour and id.
    std::vector<int> rango(nombres.size());
    int r = -1;
    // Walks the sorted names and raises the rank only when a name differs from the one before. For
    // "Pan", "PAN" and "Agua", numbered 0, 1 and 2, Agua gets rank 0 and both others rank 1, so
    // `rango` ends as {1, 1, 0}.
    for (size_t k = 0; k < por_nombre.size(); ++k) {
        if (k == 0 || comparar(formas[size_t(por_nombre[k - 1])], formas[size_t(por_nombre[k])]) != 0) ++r;
        rango[size_t(por_nombre[k])] = r;
    }
    // From here on `rango` is the rank and no longer the name's number; sorting before this step
    // would order the names by first appearance.
    for (Clave& c : claves) c.rango = rango[size_t(c.rango)];
    // Low stock goes first, then name, size and flavour. std::sort doesn't keep equal elements in
    // their incoming order, so the id at the end is what makes the result the same each time.
    std::sort(claves.begin(), claves.end(), [](const Clave& a, const Clave& b) {
        if (a.bajo != b.bajo) return a.bajo;
        if (a.rango != b.rango) return a.rango < b.rango;
        if (const int t = comparar_opcional(*a.tamano, *b.tamano)) return t < 0;
        if (const int s = comparar_opcional(*a.sabor, *b.sabor)) return s < 0;
        return a.id < b.id;
    });
    Filas ordenadas;
    ordenadas.reserve(filas.size());
    // The rows are moved out only now, because the keys pointed into them during the sort. Each
    // row has one key, so none is moved twice.
    for (const Clave& c : claves) ordenadas.push_back(std::move(filas[c.i]));
    return ordenadas;
}

// The caption that exportar() puts on its report, so that a filtered printout says which search it
// came from.
QString filtro_inventario(const QString& busqueda) {
    const QString t = busqueda.trimmed();
    return t.isEmpty() ? QStringLiteral("Todo el inventario") : QStringLiteral("Búsqueda: \"%1\"").arg(t);
}

}  // namespace inventario_qt

using namespace inventario_qt;

namespace {

QString numero(double x) { return formato_numero(x, 2); }

}  // namespace

// ---- TabInventario ----

TabInventario::TabInventario(Database& db, std::function<QString()> getter, bool oscuro, bool agregar_,
                             bool precios_, bool eliminar_, std::function<void()> on_cambio_, QWidget* parent)
    : PantallaLista(db, std::move(getter), oscuro, parent),
      puede_agregar_producto(agregar_),
      puede_editar_precios(precios_),
      puede_eliminar_producto(eliminar_),
      on_cambio(std::move(on_cambio_)) {
    // The title, the hint, the batch size and the colour rule are set before armar() runs, so that
    // it can already use them.
    titulo = QStringLiteral("📦  Inventario");
    ayuda_busqueda = QStringLiteral("(código, nombre, tamaño, sabor, categoría…)");
    tanda = trastienda::TANDA_DE_FILAS;
    // An empty string means no colour of its own. `this->oscuro` names the member on purpose: the
    // constructor's parameter has the same name and is gone when the rule runs later.
    fondo_fila = [this](const Fila& v) {
        if (!stock_bajo(v)) return QString();
        return this->oscuro ? FONDO_STOCK_BAJO_OSCURO : FONDO_STOCK_BAJO;
    };
    armar();
    buscar_en_lo_leido();
    // Five buttons after the search box and its long hint are wider than the page beside the
    // rail, even at 1920 pixels.
    botones_en_su_fila();
}

std::vector<Columna> TabInventario::columnas() {
    // The lambda keeps only the pointer `c`. That holds because it is given string literals, which
    // live as long as the program; a temporary buffer would leave it dangling.
    auto minus = [](const char* c) { return [c](const Fila& f) { return QVariant(f.texto(c).toLower()); }; };
    // Some columns carry a second function that gives a plain value beside the displayed text:
    // lower-cased text, or the number itself for prices and stock. Compared as text, "10.00" would
    // come before "9.00".
    return {
        {QStringLiteral("Código"), [](const Fila& f) { return QVariant(f.texto("codigo")); }, 110, {}, true},
        {QStringLiteral("Nombre"), [](const Fila& f) { return QVariant(f.texto("nombre_producto")); }, 280,
         minus("nombre_producto")},
        {QStringLiteral("Tamaño/Sabor"),
         [](const Fila& f) { return QVariant(trastienda::o_raya(descripcion_de_variante(f))); }, 160,
         [](const Fila& f) { return QVariant(descripcion_de_variante(f).toLower()); }, true},
        {QStringLiteral("Categoría"), [](const Fila& f) { return QVariant(f.texto("categoria")); }, 150,
         minus("categoria"), true},
        {QStringLiteral("Tipo"), [](const Fila& f) { return QVariant(f.texto("tipo_producto")); }, 120,
         minus("tipo_producto"), true},
        {QStringLiteral("Costo"), [](const Fila& f) { return QVariant(numero(f.real("precio_costo_efectivo"))); }, 100,
         [](const Fila& f) { return QVariant(f.real("precio_costo_efectivo")); }, true},
        {QStringLiteral("P. Venta"), [](const Fila& f) { return QVariant(numero(f.real("precio_venta_efectivo"))); },
         100, [](const Fila& f) { return QVariant(f.real("precio_venta_efectivo")); }, true},
        {QStringLiteral("Stock"),
         [](const Fila& f) {
             // Not counted: a dash, never a 0 that reads as sold out.
             return QVariant(f.booleano("controla_stock") ? QString::number(f.entero("stock")) : QStringLiteral("—"));
         },
         90, [](const Fila& f) { return QVariant(f.entero("stock")); }, true},
        {QStringLiteral("Mínimo"),
         [](const Fila& f) {
             // Only the two "omit" texts are taken from eleccion_minimo(). For the rest the stored
             // number is shown as it is, so a stored 0 reads "0" here although the form would
             // offer "1".
             const QString e = eleccion_minimo(f);
             return QVariant(e == TEXTO_OMITIR_STOCK || e == TEXTO_OMITIR_ALERTAS ? e
                                                                                  : QString::number(f.entero("stock_minimo")));
         },
         130, [](const Fila& f) { return QVariant(f.entero("stock_minimo")); }, true},
    };
}

// Reads the whole inventory and prepares the search. Name and category are kept once per product,
// and barcode, size and flavour once per variant, so a product with three sizes has its name
// folded and searched once instead of three times. Everything is built in local variables first:
// an exception halfway leaves the previous rows and records in use.
void TabInventario::refrescar() {
    if (!modelo) return;
    Filas todas = en_orden_de_inventario(db.variantes_del_inventario());
    Textos textos_producto, textos_variante;
    std::vector<int> producto_de;
    producto_de.reserve(todas.size());
    textos_variante.inicio.reserve(todas.size() + 1);
    textos_variante.todo.reserve(qsizetype(todas.size()) * 24);
    QHash<qint64, int> vistos;
    // The columns are found once: a whole shop is tens of thousands of rows.
    const QStringList* columnas = nullptr;
    int c[6] = {};
    // The order matters: the calls to anadir() below pick their fields by these positions, 1 and 2
    // for the product, 3 to 5 for the variant.
    const char* const NOMBRES[6] = {"producto_id", "nombre_producto", "categoria", "codigo", "tamano", "sabor"};
    // Adds one record: the fields, each folded and ended by a line break.
    auto anadir = [&](Textos& textos, const Fila& v, std::initializer_list<int> campos) {
        QString& todo = textos.todo;
        // Only what this call appends is folded, from `desde` onwards; earlier records are already
        // done.
        const qsizetype desde = todo.size();
        for (int k : campos) {
            const Valor& campo = v.at(c[k]);
            if (const QString* t = std::get_if<QString>(&campo.dato()))
                todo += *t;
            else
                todo += campo.texto();
            // The break keeps fields apart, so a search can't match the end of one field joined to
            // the start of the next. It is also why buscar() sends a text with a line break to the
            // store.
            todo += QChar(u'\n');
        }
        // The pointer is taken after the appends, because growing the string can move its buffer.
        char16_t* d = reinterpret_cast<char16_t*>(todo.data());
        for (qsizetype i = desde; i < todo.size(); ++i) d[i] = plegada(d[i]);
        // The end of this record is the start of the next, so `inicio` needs one more entry than
        // there are records, which is what the reserve above allows for.
        textos.inicio.push_back(todo.size());
    };
    for (const Fila& v : todas) {
        if (&v.keys() != columnas) {
            columnas = &v.keys();
            for (int k = 0; k < 6; ++k) {
                c[k] = columnas->indexOf(QLatin1String(NOMBRES[k]));
                if (c[k] < 0) (void)v[NOMBRES[k]];  // says which column is missing
            }
        }
        const qint64 producto = v.at(c[0]).entero();
        auto it = vistos.find(producto);
        if (it == vistos.end()) {
            // The number is taken before anadir() adds the record, so it equals the record's
            // position: the first product gets 0. Swapping the two lines would shift each product
            // by one.
            it = vistos.insert(producto, int(textos_producto.cuantos()));
            anadir(textos_producto, v, {1, 2});
        }
        producto_de.push_back(*it);
        anadir(textos_variante, v, {3, 4, 5});
    }
    // Position i means the same variant in `todas_`, `producto_de_` and `textos_variante_`, so all
    // are replaced together. The base class refreshes last, so that a search it starts already
    // sees the new rows.
    todas_ = std::move(todas);
    textos_producto_ = std::move(textos_producto);
    producto_de_ = std::move(producto_de);
    textos_variante_ = std::move(textos_variante);
    PantallaLista::refrescar();
}

Filas TabInventario::buscar(const QString& texto) {
    // The store's rows for this text ("todo": product name, barcode, category, size or
    // flavour containing it, letters compared as its LIKE compares them), in the page's
    // order. They are the rows read by refrescar(), filtered here, so a keystroke reads
    // nothing; a text with LIKE's wildcards or a line break goes to the store itself.
    const QString t = validacion::texto_de_busqueda(texto);
    // Nothing to look for: all the rows, already in page order.
    if (t.isEmpty()) return todas_;
    if (t.contains(QLatin1Char('%')) || t.contains(QLatin1Char('_')) || t.contains(QChar(u'\n')) ||
        t.contains(QChar(u'\0')))
        return en_orden_de_inventario(db.buscar_variantes({.texto = t, .campo = QStringLiteral("todo")}));
    // The records were folded by the same rule in refrescar(), so a plain contains() is enough
    // here.
    const QString buscado = plegar_como_like(t);
    // Each product is tested once, and its variants reuse the answer through `producto_de_`. If
    // "pan" is in the product's name, all its sizes stay; if not, each variant still gets its own
    // chance by barcode, size or flavour.
    std::vector<char> producto_coincide(textos_producto_.cuantos());
    for (size_t k = 0; k < producto_coincide.size(); ++k) producto_coincide[k] = textos_producto_.de(k).contains(buscado);
    Filas quedan;
    // Going through `todas_` from first to last keeps the page order, so the result needs no
    // sorting.
    for (size_t i = 0; i < todas_.size(); ++i)
        if (producto_coincide[size_t(producto_de_[i])] || textos_variante_.de(i).contains(buscado))
            quedan.push_back(todas_[i]);
    return quedan;
}

// The add and delete buttons are created only when their flag is set, so the constructor has to
// store the flags before this runs. Code that touches `btn_agregar` or `btn_eliminar` can't assume
// they exist.
void TabInventario::poner_botones(QHBoxLayout* b) {
    if (puede_agregar_producto) {
        btn_agregar = boton(QStringLiteral("+ Agregar producto"), es::EXITO, QStringLiteral("white"), QString(),
                            [this] { agregar(); });
        b->addWidget(btn_agregar);
    }
    btn_cantidad = boton_de_fila(QStringLiteral("+ Agregar cantidad"), es::AZUL, QStringLiteral("white"), QString(),
                                 [this] { agregar_cantidad(); });
    btn_editar = boton_de_fila(QStringLiteral("Editar producto completo"), es::AZUL_SUAVE, es::PRIMARIO_OSCURO,
                               QString(), [this] { editar(); });
    btn_exportar = boton(QStringLiteral("📄 Exportar"), es::PRIMARIO, QStringLiteral("white"), QString(),
                         [this] { exportar(); });
    b->addWidget(btn_cantidad);
    b->addWidget(btn_editar);
    b->addWidget(btn_exportar);
    if (puede_eliminar_producto) {
        btn_eliminar = boton_de_fila(QStringLiteral("Eliminar tamaño/sabor"), es::PELIGRO, QStringLiteral("white"),
                                     QString(), [this] { eliminar(); });
        b->addWidget(btn_eliminar);
    }
}

void TabInventario::al_doble_clic() {
    messagebox::proteger(this, [this] { editar(); });
}

QString TabInventario::pie_sin_eleccion(const Filas&) {
    return QStringLiteral("Elige un producto de la lista (doble clic para editarlo).");
}

QString TabInventario::pie_con_eleccion(const Fila& v, const Filas&) {
    return QStringLiteral("%1  |  Stock actual: %2")
        .arg(nombre_completo(v),
             v.booleano("controla_stock") ? QString::number(v.entero("stock")) : QStringLiteral("—"));
}

// A cancelled form has both flags false and doesn't reach `on_cambio`. The page deals with the
// result first and the owner hears of it afterwards; the callback may be empty, hence the test.
void TabInventario::tras_cambio(bool guardado, bool desaparecido) {
    tras_formulario(guardado, desaparecido);
    if ((guardado || desaparecido) && on_cambio) on_cambio();
}

// The warning comes first, while the name can still be taken from the old row; then the page is
// treated as changed although nothing was saved.
void TabInventario::ya_no_existe(const Fila& fila) {
    messagebox::showwarning(trastienda::TITULO_YA_NO_EXISTE,
                            QStringLiteral("«%1» ya no existe: se eliminó mientras tanto.").arg(nombre_completo(fila)),
                            this);
    tras_cambio(false, true);
}

// No product and no variant means a new one, and it is saved without the extra confirmation that
// editar() asks for. The flags are read after the dialog closes, while `f` still exists.
void TabInventario::agregar() {
    FormularioProducto f(this, db, std::nullopt, std::nullopt, puede_editar_precios, false, empleado_getter);
    messagebox::ejecutar(f);
    tras_cambio(f.guardado, f.desaparecido);
}

void TabInventario::editar() {
    const auto fila = fila_elegida();
    if (!fila) return;
    // The row on screen may be old, so product and variant are read again, and the form starts
    // from the stored values. An inactive record counts as deleted, just like a missing one.
    const auto producto = db.obtener_producto(fila->entero("producto_id"));
    const auto variante = db.obtener_variante(fila->entero("id"));
    if (!producto || !variante || !producto->booleano("activo") || !variante->booleano("activo")) {
        ya_no_existe(*fila);
        return;
    }
    FormularioProducto f(this, db, producto, variante, puede_editar_precios, true, empleado_getter);
    messagebox::ejecutar(f);
    tras_cambio(f.guardado, f.desaparecido);
}

void TabInventario::agregar_cantidad() {
    const auto fila = fila_elegida();
    if (!fila) return;
    // Checked before the dialog opens: the user learns at once that a movement would change
    // nothing, instead of after typing a quantity.
    if (!fila->booleano("controla_stock")) {
        messagebox::showerror(QStringLiteral("Ese producto no lleva cuenta de piezas"),
                              QStringLiteral("«%1» no se descuenta del inventario, así que un movimiento suyo no "
                                             "movería nada.")
                                  .arg(nombre_completo(*fila)),
                              this);
        return;
    }
    // Read again so that the dialog shows the current stock and doesn't open for a variant deleted
    // since the list was loaded.
    const auto variante = db.obtener_variante(fila->entero("id"));
    if (!variante || !variante->booleano("activo")) {
        ya_no_existe(*fila);
        return;
    }
    DialogoAgregarStock d(this, db, *variante, empleado_getter);
    messagebox::ejecutar(d);
    // Passes false for "vanished", because the dialog shows the store's refusal itself and only
    // reports whether the entry was saved.
    tras_cambio(d.guardado, false);
}

void TabInventario::eliminar() {
    const auto fila = fila_elegida();
    if (!fila) return;
    if (!messagebox::askyesno(QStringLiteral("Confirmar"),
                              QStringLiteral("¿Eliminar '%1'?").arg(nombre_completo(*fila)), this))
        return;
    // Only a refusal by the store's rules is handled here: its message is shown and the row stays.
    // Other errors go on to the caller.
    try {
        db.eliminar_variante(fila->entero("id"), empleado_getter());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo eliminar"), e.mensaje(), this);
        return;
    }
    // The selection is dropped before the page reacts to the change, so the deleted row is no
    // longer the chosen one at that point.
    tabla->clearSelection();
    tras_cambio(true, false);
}

// Exports the rows the table's model holds, not the whole inventory, with the search text as
// caption.
void TabInventario::exportar() {
    trastienda::exportar(this, db,
                         trastienda::Informe{QStringLiteral("inventario"), filtro_inventario(busqueda->text()),
                                             modelo->filas},
                         QStringLiteral("inventario_"));
}

// ---- FormularioProducto ----

FormularioProducto::FormularioProducto(QWidget* padre, Database& db, std::optional<Producto> producto,
                                       std::optional<Variante> variante, bool puede_editar_precios,
                                       bool confirmar_antes_guardar, std::function<QString()> getter)
    : trastienda::FormularioBase(padre, {.emoji = QStringLiteral("📦"),
                                         .titulo = producto ? QStringLiteral("Editar producto")
                                                            : QStringLiteral("Agregar producto"),
                                         .ancho_minimo = 720,
                                         .margenes = {28, 20, 28, 24}}),
      db_(db),
      producto_(std::move(producto)),
      variante_(std::move(variante)),
      confirmar_(confirmar_antes_guardar),
      empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    // From here on the members `producto_` and `variante_` are used, because the parameters of the
    // same name were moved into them. The base class read `producto` for its title before that,
    // since bases are initialized first. An empty getter has been replaced by one that returns an
    // empty name, so escribir() can call it without a test.
    codigo = linea(variante_ ? variante_->texto("codigo") : QString());
    nombre = linea(producto_ ? producto_->texto("nombre") : QString());
    descripcion = linea(producto_ ? producto_->texto("descripcion") : QString());
    categoria = new QComboBox;
    categoria->setEditable(true);
    categoria->setMaxVisibleItems(ALTURA_DESPLEGABLE_CATEGORIA);
    proveedor = new QComboBox;
    costo = trastienda::campo_dinero(0, 1000000, producto_ ? producto_->real("precio_costo") : 0.0);
    venta = trastienda::campo_dinero(0, 1000000, producto_ ? producto_->real("precio_venta") : 0.0);
    // Without the right to edit prices the boxes are read-only, not removed: revisar() still reads
    // both values, and the user can still see them.
    if (!puede_editar_precios)
        for (QDoubleSpinBox* c : {costo, venta}) {
            c->setReadOnly(true);
            c->setButtonSymbols(QAbstractSpinBox::NoButtons);
        }
    stock = new QSpinBox;
    // The range goes before the value. A QSpinBox stops at 99 by default, so a stock of 250 set
    // first would be cut to 99.
    stock->setRange(0, 1000000);
    stock->setValue(variante_ ? int(variante_->entero("stock")) : 0);
    minimo = new QComboBox;
    minimo->addItems(OPCIONES_STOCK_MINIMO);
    minimo->setMaxVisibleItems(ALTURA_DESPLEGABLE_STOCK_MINIMO);

    // Two fields a row; each takes three grid rows (caption, field, hint) so both columns line up.
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    struct Campo {
        QString titulo;
        QWidget* campo;
        QString ayuda;
    };
    const std::vector<Campo> campos{
        {QStringLiteral("Código de barras"), codigo, {}},
        {QStringLiteral("Nombre *"), nombre, {}},
        {QStringLiteral("Descripción"), descripcion, {}},
        {QStringLiteral("Categoría *"), categoria, {}},
        {QStringLiteral("Proveedor"), proveedor, {}},
        {QStringLiteral("Precio de costo *"), costo, {}},
        {QStringLiteral("Precio de venta *"), venta, {}},
        {QStringLiteral("Stock"), stock, {}},
        {QStringLiteral("Stock mínimo"), minimo, QStringLiteral("¿No cuentas piezas? Elige «%1».").arg(TEXTO_OMITIR_STOCK)},
    };
    // Places field n at row (n / 2) * 3 and column (n % 2) * 2, each two columns wide. Field 3,
    // the category, has its caption at row 3, column 2, its box at row 4 and its hint at row 5.
    // The hint label is added even when empty.
    for (int n = 0; n < int(campos.size()); ++n) {
        const int fila = (n / 2) * 3;
        const int col = (n % 2) * 2;
        auto* t = new QLabel(campos[size_t(n)].titulo);
        t->setObjectName(QStringLiteral("etiqueta"));
        g->addWidget(t, fila, col, 1, 2);
        g->addWidget(campos[size_t(n)].campo, fila + 1, col, 1, 2);
        auto* a = new QLabel(campos[size_t(n)].ayuda);
        a->setObjectName(QStringLiteral("ayuda"));
        g->addWidget(a, fila + 2, col, 1, 2);
    }
    cuerpo->addLayout(g);

    bloque_variante = new QWidget;
    auto* bv = new QHBoxLayout(bloque_variante);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(12);
    tamano = linea(variante_ ? variante_->texto("tamano") : QString());
    sabor = linea(variante_ ? variante_->texto("sabor") : QString());
    bv->addWidget(trastienda::con_titulo(QStringLiteral("Tamaño"), tamano), 1);
    bv->addWidget(trastienda::con_titulo(QStringLiteral("Sabor"), sabor), 1);
    cuerpo->addWidget(bloque_variante);

    aviso = new QLabel;
    aviso->setWordWrap(true);
    aviso->setObjectName(QStringLiteral("ayuda"));
    cuerpo->addWidget(aviso);

    // The list is filled before the product's category is written, because filling puts back
    // whatever text the box had, which is still nothing here.
    cargar_categorias();
    categoria->setEditText(producto_ ? producto_->texto("categoria") : QString());
    cargar_proveedores(producto_ ? producto_->opt_entero("proveedor_id") : std::nullopt);
    // Remembers the supplier to return to if the user picks "new supplier" and then adds none.
    proveedor_anterior_ = proveedor->currentData();

    if (variante_) {
        const QString e = eleccion_minimo(*variante_);
        // `minimo` isn't editable, so setCurrentText() only accepts a text that is in its list;
        // without this step an unlisted minimum would be silently replaced by another entry.
        if (minimo->findText(e) < 0) minimo->addItem(e);  // a stored minimum above 8 stays as it is
        minimo->setCurrentText(e);
    } else {
        minimo->setCurrentText(TEXTO_OMITIR_STOCK);
    }

    // Connected after the boxes are filled, so loading doesn't trigger the handlers. For that
    // reason the category and minimum handlers are called by hand just below, to show or hide the
    // size fields and enable or disable the stock for the first time.
    connect(categoria, &QComboBox::editTextChanged, this, [this] { al_cambiar_categoria(); });
    connect(minimo, &QComboBox::currentTextChanged, this, [this] { al_cambiar_minimo(); });
    connect(proveedor, &QComboBox::currentIndexChanged, this,
            [this] { messagebox::proteger(this, [this] { al_cambiar_proveedor(); }); });
    al_cambiar_categoria();
    al_cambiar_minimo();

    poner_botones();
    nombre->setFocus();
}

// Refilling an editable box overwrites its text, so what the user typed is saved first and put
// back last. The signals are blocked meanwhile, or al_cambiar_categoria() would run for each
// passing text.
void FormularioProducto::cargar_categorias() {
    const QString escrito = categoria->currentText();
    const QSignalBlocker b(categoria);
    categoria->clear();
    categoria->addItems(categorias_disponibles(db_));
    categoria->setEditText(escrito);
}

// Row 0 is "no supplier" and the last row is "new supplier"; the real ones lie between, so loops
// over them go from 1 to count - 2. With three suppliers there are five rows and the loop visits 1
// to 3. Signals are blocked because filling the box would otherwise call al_cambiar_proveedor().
void FormularioProducto::cargar_proveedores(std::optional<qint64> elegir) {
    const QSignalBlocker b(proveedor);
    proveedor->clear();
    proveedor->addItem(QStringLiteral("— sin proveedor —"), QVariant());
    try {
        for (const Proveedor& p : db_.listar_proveedores()) proveedor->addItem(p.texto("nombre"), p.entero("id"));
    } catch (const std::exception&) {
        // Only the first and last rows stay.
    }
    proveedor->addItem(TEXTO_NUEVO_PROVEEDOR, NUEVO_PROVEEDOR);
    // "No supplier" is the starting choice and remains so when `elegir` is empty or its id is not
    // in the list.
    proveedor->setCurrentIndex(0);
    if (elegir)
        for (int i = 1; i < proveedor->count() - 1; ++i)
            if (proveedor->itemData(i).toLongLong() == *elegir) proveedor->setCurrentIndex(i);
}

// Hiding the block doesn't clear it: size and flavour come back if the category is changed back,
// and revisar() ignores them while the category doesn't use them.
void FormularioProducto::al_cambiar_categoria() { bloque_variante->setVisible(usa_variante(categoria->currentText())); }

void FormularioProducto::al_cambiar_minimo() {
    const QString e = minimo->currentText();
    if (e == TEXTO_OMITIR_STOCK) {
        // An uncounted product has no stock to show, and revisar() stores 0 for this choice as
        // well, whatever the box holds.
        stock->setValue(0);
        stock->setEnabled(false);
        aviso->setText(QStringLiteral("Sin cuenta de piezas: se vende siempre y no se descuenta nada al vender."));
    } else if (e == TEXTO_OMITIR_ALERTAS) {
        stock->setEnabled(true);
        aviso->setText(QStringLiteral("Se le sigue llevando la cuenta y se bloquea al llegar a cero; solo deja de "
                                      "avisar cuando está bajo."));
    } else {
        stock->setEnabled(true);
        aviso->clear();
    }
}

// Runs the supplier dialog when the last row is picked; any other choice is just remembered. The
// dialog's own result isn't read: a new supplier is recognized by an id that wasn't in the list
// before. With 4 and 7 before and 4, 7 and 9 after, 9 is selected.
void FormularioProducto::al_cambiar_proveedor() {
    if (proveedor->currentData() != NUEVO_PROVEEDOR) {
        proveedor_anterior_ = proveedor->currentData();
        return;
    }
    QSet<qint64> antes;
    for (int i = 1; i < proveedor->count() - 1; ++i) antes.insert(proveedor->itemData(i).toLongLong());
    FormularioProveedor f(this, db_);
    messagebox::ejecutar(f);
    std::optional<qint64> elegir;
    cargar_proveedores(std::nullopt);
    for (int i = 1; i < proveedor->count() - 1 && !elegir; ++i)
        if (!antes.contains(proveedor->itemData(i).toLongLong())) elegir = proveedor->itemData(i).toLongLong();
    // Nothing was added, so the earlier choice returns. An invalid QVariant stands for "no
    // supplier" and leaves `elegir` empty, which selects row 0.
    if (!elegir && proveedor_anterior_.isValid()) elegir = proveedor_anterior_.toLongLong();
    cargar_proveedores(elegir);
    proveedor_anterior_ = proveedor->currentData();
}

// Checks the form and fills `datos_` and `datos_variante_` for escribir(). A returned text is the
// complaint to show, no value means go on, and YaDicho stops the save when the user has already
// answered or read a message.
std::optional<QString> FormularioProducto::revisar() {
    // Makes the boxes take in a number that is still being typed, so that value() below matches
    // what is on screen.
    for (QDoubleSpinBox* c : {costo, venta}) c->interpretText();
    stock->interpretText();
    const QString n = nombre->text().trimmed();
    QString cat = categoria->currentText().trimmed();
    if (n.isEmpty()) return QStringLiteral("El nombre del producto es obligatorio.");
    if (cat.isEmpty()) return QStringLiteral("La categoría es obligatoria.");

    const QString e = minimo->currentText();
    datos_variante_ = {};
    // The one drop-down decides two flags and the minimum. "5" gives counted, with alerts, minimum
    // 5; the text that omits alerts gives counted, no alerts, minimum 0; the one that omits stock
    // gives neither, with stock and minimum 0.
    datos_variante_.controla_stock = e != TEXTO_OMITIR_STOCK;
    datos_variante_.alerta_stock = e != TEXTO_OMITIR_STOCK && e != TEXTO_OMITIR_ALERTAS;
    datos_variante_.stock = datos_variante_.controla_stock ? stock->value() : 0;
    // The stock as it was when the form opened goes along with the new one, so both numbers reach
    // the store.
    if (variante_) datos_variante_.stock_leido = variante_->entero("stock");
    datos_variante_.stock_minimo = datos_variante_.alerta_stock ? e.toLongLong() : 0;

    // A category that matches an existing one takes the spelling of the list, which avoids a
    // second entry for the same thing. Only a truly new one leads to the question.
    if (const auto igual = categoria_equivalente(cat, categorias_disponibles(db_))) {
        cat = *igual;
    } else {
        if (!messagebox::askyesno(QStringLiteral("Categoría nueva"),
                                  QStringLiteral("«%1» no está en la lista.\n\n¿La agrego para los próximos productos?")
                                      .arg(cat),
                                  this))
            throw trastienda::YaDicho();
        try {
            // The category is stored at this point, ahead of the final confirmation and of
            // escribir(). The returned spelling is the one used from here on.
            cat = db_.agregar_categoria_propia(cat, OPCIONES_CATEGORIA);
        } catch (const ErrorValidacion& err) {
            messagebox::showerror(QStringLiteral("No se pudo crear"), err.mensaje(), this);
            throw trastienda::YaDicho();
        }
        cargar_categorias();
    }
    {
        // Shows the spelling finally used, with signals blocked so that al_cambiar_categoria()
        // doesn't run in the middle of the check.
        const QSignalBlocker b(categoria);
        categoria->setEditText(cat);
    }
    // For other categories size and flavour keep the defaults of the fresh `datos_variante_`, even
    // if the hidden boxes still hold text.
    if (usa_variante(cat)) {
        datos_variante_.tamano = tamano->text().trimmed();
        datos_variante_.sabor = sabor->text().trimmed();
    }
    datos_variante_.codigo = codigo->text().trimmed();

    datos_ = {};
    datos_.nombre = n;
    datos_.descripcion = descripcion->text().trimmed();
    datos_.categoria = cat;
    datos_.precio_costo = costo->value();
    datos_.precio_venta = venta->value();
    // The form has no boxes for these fields. `datos_` has just been emptied, so without this copy
    // an edit would write them blank.
    if (producto_) {
        datos_.proveedor = producto_->texto("proveedor");
        datos_.tipo_producto = producto_->texto("tipo_producto");
        datos_.clave_prod_serv = producto_->texto("clave_prod_serv");
        datos_.clave_unidad = producto_->texto("clave_unidad");
    }
    const QVariant p = proveedor->currentData();
    // `proveedor_id` is set only for a real supplier: row 0 has an invalid value, and the "new
    // supplier" row isn't an id.
    if (p.isValid() && p != NUEVO_PROVEEDOR) datos_.proveedor_id = p.toLongLong();
    // Asked last, when everything else has passed, so the user confirms only something that can be
    // sent to the store.
    if (confirmar_ && !messagebox::askyesno(QStringLiteral("Confirmar"),
                                            QStringLiteral("¿Guardar los cambios del producto '%1'?").arg(n), this))
        throw trastienda::YaDicho();
    return std::nullopt;
}

// A new product can't have vanished, so it is always true for one. When editing, both the product
// and the variant, if there is one, must exist and be active.
bool FormularioProducto::sigue_ahi() {
    if (!producto_) return true;
    const auto p = db_.obtener_producto(producto_->entero("id"));
    if (!p || !p->booleano("activo")) return false;
    if (!variante_) return true;
    const auto v = db_.obtener_variante(variante_->entero("id"));
    return v && v->booleano("activo");
}

// Prefers the variant's full name, then the product's, and falls back to an empty name when the
// form holds neither.
QString FormularioProducto::texto_ya_no_existe() {
    return QStringLiteral("«%1» ya no existe: se eliminó mientras tanto. No se guardó nada.")
        .arg(variante_ ? nombre_completo(*variante_) : producto_ ? producto_->texto("nombre") : QString());
}

// Needs the data that revisar() left in the members. An edit with a variant sends both records in
// a single call, an edit without one sends only the product, and a new product goes in with
// exactly one variant.
void FormularioProducto::escribir() {
    if (producto_ && variante_)
        db_.editar_producto_y_variante(producto_->entero("id"), datos_, variante_->entero("id"), datos_variante_,
                                       empleado_getter_());
    else if (producto_)
        db_.editar_producto(producto_->entero("id"), datos_, empleado_getter_());
    else
        db_.agregar_producto_con_variantes(datos_, {datos_variante_});
}

// Turns a duplicate into a sentence for the user; no value means that the error isn't one it
// recognizes.
std::optional<QString> FormularioProducto::frase_de_error(const ErrorBaseDatos& e) {
    // Told apart by the columns the engine names in its UNIQUE refusal.
    if (!e.texto().contains(QLatin1String("UNIQUE"))) return std::nullopt;
    // Size and flavour are tested before the barcode, whose test is looser: it accepts "codigo"
    // anywhere in the message, not just a full column name.
    if (e.texto().contains(QLatin1String("variantes.tamano")) || e.texto().contains(QLatin1String("variantes.sabor")))
        return QStringLiteral("Ya existe una variante con ese tamaño/sabor para este producto.");
    if (e.texto().contains(QLatin1String("codigo"))) return QStringLiteral("Ya existe un producto con ese código de barras.");
    return std::nullopt;
}

// ---- DialogoAgregarStock ----

DialogoAgregarStock::DialogoAgregarStock(QWidget* padre, Database& db, const Variante& variante,
                                         std::function<QString()> getter)
    : trastienda::DialogoUnMonto(padre, {.emoji = QStringLiteral("📦"),
                                         .titulo = QStringLiteral("Agregar cantidad al inventario"),
                                         .ancho_minimo = 480,
                                         .margenes = {28, 20, 28, 24}}),
      db_(db),
      variante_(variante),
      empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    // The stock read on opening is used only for display. With 12 in stock and 5 typed the dialog
    // shows 17, but the store is sent the 5, not the total.
    const qint64 actual = variante_.entero("stock");
    poner_nombre(nombre_completo(variante_));
    poner_linea(QStringLiteral("Stock actual: %1").arg(actual));
    // The lowest quantity is 1, so an entry can't be zero or negative.
    cantidad = poner_entero(QStringLiteral("¿Cuántas piezas entran?"), 1, 100000, 1);
    queda_en = poner_linea(QString());
    nota = new QLineEdit;
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Nota (opcional: factura, remisión…)"), nota));
    // Captures `actual` by value, because the lambda stays connected after the constructor has
    // returned. It is also called once by hand, since the line starts empty and no change signal
    // has been sent yet.
    auto pintar = [this, actual] { queda_en->setText(QStringLiteral("Queda en: %1").arg(actual + cantidad->value())); };
    connect(cantidad, &QSpinBox::valueChanged, this, pintar);
    pintar();
    // Here the check and the write are one step: no value means that the entry is stored, and any
    // string keeps the dialog open.
    revisar = [this]() -> std::optional<QString> {
        // A blank note, or one of spaces only, becomes a standard reason, so each movement is
        // recorded with one.
        const QString motivo = nota->text().trimmed().isEmpty() ? QStringLiteral("Entrada de inventario")
                                                                : nota->text().trimmed();
        try {
            db_.registrar_movimiento_inventario(variante_.entero("id"), TIPO_ENTRADA, cantidad->value(), motivo,
                                                empleado_getter_());
        } catch (const ErrorValidacion& e) {
            messagebox::showerror(QStringLiteral("No se pudo agregar"), e.mensaje(), this);
            return QString();  // already said: stays open
        }
        // Set only after the store has accepted the movement; agregar_cantidad() reads it to
        // decide whether the page has changed.
        guardado = true;
        return std::nullopt;
    };
    poner_botones(QStringLiteral("Agregar"));
}
