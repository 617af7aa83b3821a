// The inventory page and the product form: low stock first and red, the stock
// modes, category equivalence and new categories, the new-supplier row, the
// all-or-nothing save with its two UNIQUE sentences, rows deleted meanwhile, the
// reader's Enter in the barcode, the stock entry and delete-or-switch-off.
#include "apoyo.h"
#include "modales.h"
#include "almacen/catalogo_comun.h"
#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/trastienda/inventario_qt.h"
#include "qt_ui/trastienda/personas_qt.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <algorithm>
#include <random>

using namespace inventario_qt;

namespace {

// Builds variant data in memory; nothing is stored until it reaches producto(). Without a size or
// flavour both strings stay null. Controla and alerta are separate switches: an item can be
// counted and still raise no alerts.
DatosVariante variante(const QString& codigo, qint64 stock, qint64 minimo, bool controla = true, bool alerta = true,
                       const QString& tamano = {}, const QString& sabor = {}) {
    DatosVariante v;
    v.codigo = codigo;
    v.stock = stock;
    v.stock_minimo = minimo;
    v.controla_stock = controla;
    v.alerta_stock = alerta;
    v.tamano = tamano;
    v.sabor = sabor;
    return v;
}

// Stores a product with its variants through the store's own call and returns the product's id.
// Cost 100 and price 250 are fixed, so a test that checks prices compares against these or sets
// its own. The page lists variants, so selecting a row needs the variant's id from vid(), not this
// one.
qint64 producto(Database& db, const QString& nombre, const std::vector<DatosVariante>& variantes,
                const QString& categoria = QStringLiteral("Pasteles")) {
    DatosProducto p;
    p.nombre = nombre;
    p.categoria = categoria;
    p.precio_costo = 100;
    p.precio_venta = 250;
    return db.agregar_producto_con_variantes(p, variantes);
}

// Selects a variant as a click would. The table shows proxy rows, which a column sort can reorder,
// so each proxy row is mapped back to its source row to read the id, while selectRow takes the
// proxy's row number.
void elegir(TabInventario& p, qint64 variante_id) {
    for (int i = 0; i < p.proxy->rowCount(); ++i)
        if (p.modelo->fila(p.proxy->mapToSource(p.proxy->index(i, 0)).row())->entero("id") == variante_id) {
            p.tabla->selectRow(i);
            return;
        }
    // QFAIL returns from this helper alone: the calling test is marked as failed but goes on
    // running with whatever was selected before.
    QFAIL("variant not listed");
}

// The page's order as first written: the store's search order, then a stable sort by low
// stock first and the lower-cased name. The page sorts its own lighter read in one go and
// must give exactly this.
QList<qint64> orden_de_referencia(std::vector<Variante> filas) {
    // The sort must be stable: names that differ just in capitals, such as "Concha" and "concha",
    // compare equal below and keep the order the store's search gave them. The rows come in by
    // value, so the caller's vector is left as it was.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        // When one of the two rows is low and the other is not, the answer is true exactly when a
        // is the low one. Rows with the same status fall through to the name.
        if (stock_bajo(a) != stock_bajo(b)) return stock_bajo(a);
        return a.texto("nombre_producto").toLower() < b.texto("nombre_producto").toLower();
    });
    QList<qint64> ids;
    for (const Fila& f : filas) ids << f.entero("id");
    return ids;
}

// Reduces rows to their ids, so two lists can be compared for content and order at once, and a
// failure prints short numbers.
QList<qint64> ids_de(const Filas& filas) {
    QList<qint64> l;
    for (const Fila& f : filas) l << f.entero("id");
    return l;
}

// Joins each recorded message as "title: text", in the order shown. One comparison then checks the
// title, the sentence and that no other message appeared.
QStringList vistos(const messagebox::Silenciar& s) {
    QStringList l;
    for (const auto& m : s.registro()) l << m.titulo + QStringLiteral(": ") + m.texto;
    return l;
}

}  // namespace

// Each test function, and each data row of a table-driven one, runs between init() and cleanup()
// with its own database. A test may therefore count rows in whole tables or take the first row of
// a search without minding what another test stored.
class PruebaInventario : public QObject {
    Q_OBJECT

    std::unique_ptr<BaseTemporal> base_;
    // Declared after base_ so that it is destroyed first: the connection has to be gone before the
    // temporary database it was opened from.
    std::unique_ptr<Database> db_;

    // Looks up a variant's id by its barcode. The result is dereferenced unchecked, so the code
    // must exist at the time of the call; a test that deletes the variant takes the id beforehand.
    qint64 vid(const QString& codigo) { return db_->variante_por_codigo_cualquiera(codigo)->entero("id"); }

private slots:
    void init() {
        base_ = std::make_unique<BaseTemporal>();
        db_ = base_->abrir();
    }
    // The same order as the members' destruction: first the connection, then the temporary
    // database under it.
    void cleanup() {
        db_.reset();
        base_.reset();
    }

    // Five products, one for each side of the low-stock rule. Concha with 5 of 5 is low, so
    // reaching the minimum is enough; Bolillo with 6 of 5 is not. Café with 0 is low even with its
    // alerts off, while Agua with 3 and no alerts is not. Decorado is not counted, so its 0 means
    // nothing. The low ones come first by name, then the rest by name.
    void stock_bajo_primero_y_en_rojo() {
        producto(*db_, QStringLiteral("Bolillo"), {variante("1", 6, 5)}, QStringLiteral("Panadería"));
        producto(*db_, QStringLiteral("Concha"), {variante("2", 5, 5)}, QStringLiteral("Panadería"));
        producto(*db_, QStringLiteral("Agua"), {variante("3", 3, 0, true, false)}, QStringLiteral("Bebidas"));
        producto(*db_, QStringLiteral("Café"), {variante("4", 0, 0, true, false)}, QStringLiteral("Bebidas"));
        producto(*db_, QStringLiteral("Decorado"), {variante("5", 0, 0, false, false)}, QStringLiteral("Otros"));
        // The same rows are drawn in the light and the dark theme: order and texts must match in
        // both, and just the red differs.
        for (bool oscuro : {false, true}) {
            TabInventario p(*db_, {}, oscuro);
            QStringList orden, fondos, stock, minimo;
            for (int i = 0; i < p.modelo->rowCount(); ++i) {
                orden << p.modelo->data(p.modelo->index(i, 1)).toString();
                fondos << p.modelo->data(p.modelo->index(i, 1), Qt::BackgroundRole).value<QColor>().name();
                stock << p.modelo->data(p.modelo->index(i, 7)).toString();
                minimo << p.modelo->data(p.modelo->index(i, 8)).toString();
            }
            const QString rojo = oscuro ? FONDO_STOCK_BAJO_OSCURO : FONDO_STOCK_BAJO;
            // A cell without a background returns an empty variant, which turns into an invalid
            // QColor. Comparing with the name of another invalid colour spares the test from
            // knowing what Qt calls it.
            const QString nada = QColor().name();
            QCOMPARE(orden, (QStringList{"Café", "Concha", "Agua", "Bolillo", "Decorado"}));
            QCOMPARE(fondos, (QStringList{rojo, rojo, nada, nada, nada}));
            QCOMPARE(stock, (QStringList{"0", "5", "3", "6", "—"}));
            // The minimum column doubles as the mode column: a number when alerts are on,
            // otherwise the words for whichever of the two modes applies.
            QCOMPARE(minimo, (QStringList{"Omitir alertas", "5", "Omitir alertas", "5", "Omitir stock"}));
            QCOMPARE(p.pie->text(), QStringLiteral("Elige un producto de la lista (doble clic para editarlo)."));
            // Nothing is selected when the page opens, so the buttons that act on a row must be
            // off.
            QVERIFY(!p.btn_cantidad->isEnabled() && !p.btn_editar->isEnabled() && !p.btn_eliminar->isEnabled());
            // Sorting by a column keeps the red rows red.
            p.tabla->sortByColumn(1, Qt::AscendingOrder);
            QCOMPARE(p.proxy->index(0, 1).data().toString(), QStringLiteral("Agua"));
            // By name the rows are now Agua, Bolillo, Café, Concha, Decorado. Index 2 is Café,
            // which was first before the sort: the colour travels with the row and not with the
            // position.
            QCOMPARE(p.proxy->index(2, 1).data(Qt::BackgroundRole).value<QColor>().name(), rojo);
        }
        // Not counted: the entry is refused without a dialog.
        TabInventario p(*db_);
        elegir(p, vid(QStringLiteral("5")));
        // Records message boxes instead of showing them; a real one would block the test waiting
        // for a click.
        messagebox::Silenciar s;
        p.agregar_cantidad();
        QCOMPARE(vistos(s), QStringList{"Ese producto no lleva cuenta de piezas: «Decorado» no se descuenta del "
                                        "inventario, así que un movimiento suyo no movería nada."});
        // A cashier without the rights: no add, no delete; editing stays.
        TabInventario cajero(*db_, {}, false, false, false, false);
        // Without the right, the button is not created at all and its pointer is null. Code that
        // uses these two pointers has to check them first.
        QVERIFY(!cajero.btn_agregar && !cajero.btn_eliminar);
        QVERIFY(cajero.btn_editar);
        // The filter line quotes the search text with its outer spaces trimmed, and an empty
        // search gets its own sentence.
        QCOMPARE(filtro_inventario(QStringLiteral("  pastel ")), QStringLiteral("Búsqueda: \"pastel\""));
        QCOMPARE(filtro_inventario(QString()), QStringLiteral("Todo el inventario"));
    }

    // The table gives just the search texts. The expected rows are not written here: the test asks
    // the store for them, so a change in the store's search rules moves the expectation along with
    // it.
    void la_busqueda_da_las_filas_del_almacen_data() {
        QTest::addColumn<QString>("texto");
        // Three spaces count as no search at all, so the whole inventory is listed.
        QTest::newRow("vacía") << "   ";
        QTest::newRow("nombre en mayúsculas") << "PASTEL";
        QTest::newRow("acento: solo la misma letra") << "é";
        QTest::newRow("mayúscula acentuada") << "É";
        QTest::newRow("categoría") << "bebidas";
        QTest::newRow("parte de un código") << "7501";
        QTest::newRow("tamaño") << "chico";
        QTest::newRow("sabor") << "FRESA";
        // "Chico" and "Fresa" are the size and flavour of one variant. A filter that glued its
        // fields together without a separator would find "chicofresa" there, while the store
        // compares field by field.
        QTest::newRow("no cruza de un campo a otro") << "chicofresa";
        // In LIKE, % stands for any run of characters, so this can match "Pastel", whereas a plain
        // text comparison would look for a literal percent sign. The next row does the same with
        // _, which stands for one character.
        QTest::newRow("comodín de LIKE %") << "p%l";
        QTest::newRow("comodín de LIKE _") << "c_fé";
        QTest::newRow("nada") << "zzz";
    }
    // The page keeps the rows it read and filters them at each keystroke: it lists
    // exactly what the store's search lists for that text, in the page's order.
    void la_busqueda_da_las_filas_del_almacen() {
        // The catalogue mixes what the searches look for: accented capitals and small letters, a
        // variant with an empty code, sizes with and without a flavour, and several rows low on
        // stock so that the order matters too.
        QFETCH(QString, texto);
        producto(*db_, QStringLiteral("Pastel de fresa"),
                 {variante("7501001", 2, 5, true, true, QStringLiteral("Chico"), QStringLiteral("Fresa")),
                  variante("7501002", 9, 5, true, true, QStringLiteral("Grande"), QStringLiteral("Fresa"))});
        producto(*db_, QStringLiteral("Éclair"), {variante("7502001", 1, 1)}, QStringLiteral("Postres"));
        producto(*db_, QStringLiteral("éclair de café"), {variante("", 8, 1)}, QStringLiteral("Postres"));
        producto(*db_, QStringLiteral("Café"), {variante("84001", 0, 0, true, false)}, QStringLiteral("Bebidas"));
        producto(*db_, QStringLiteral("pastelito"), {variante("990", 4, 1, true, true, QStringLiteral("chico"))},
                 QStringLiteral("Postres"));
        TabInventario p(*db_);
        // Setting the text is enough to filter: the page reacts to the change itself, with no
        // button or call in between.
        p.busqueda->setText(texto);
        const QList<qint64> esperadas =
            orden_de_referencia(db_->buscar_variantes({.texto = texto, .campo = QStringLiteral("todo")}));
        QCOMPARE(ids_de(p.modelo->filas), esperadas);
        // Guards against two empty lists agreeing with each other: the products above have 2 + 1 +
        // 1 + 1 + 1 = 6 variants, and a blank search must list them all.
        if (texto.trimmed().isEmpty()) QCOMPARE(esperadas.size(), 6);
        // A stock changed elsewhere shows with the next reading, whatever the text.
        db_->registrar_movimiento_inventario(vid(QStringLiteral("7501002")), QStringLiteral("SALIDA"), 8,
                                             QStringLiteral("merma"), QStringLiteral("ana"));
        p.refrescar();
        QCOMPARE(ids_de(p.modelo->filas),
                 orden_de_referencia(db_->buscar_variantes({.texto = texto, .campo = QStringLiteral("todo")})));
    }

    // A catalogue that trips an order up: names equal but for ASCII capitals (the store
    // orders their rows together, by size and flavour), equal but for accents, names and
    // sizes whose UTF-8 and UTF-16 orders differ ("🎂", "Ａ"), null and empty sizes, inactive
    // rows, products without sizes/flavours, low stock here and there. The page, which reads
    // only its columns and sorts once, lists the rows in the order of the store's full search
    // sorted as the page always sorted it, and shows each cell and colour as it showed
    // them from the full rows (the wildcard "%" still takes the full search).
    void orden_y_celdas_sobre_un_catalogo_dificil() {
        // The fixed seed makes every run with the same library build the same catalogue, so a
        // failure can be reproduced. Adding or removing a draw anywhere below changes everything
        // drawn after it.
        std::mt19937 azar(777);
        auto uno = [&](const QStringList& l) { return l[std::uniform_int_distribution<int>(0, int(l.size()) - 1)(azar)]; };
        // Returns 0 to caras - 1. Thus dado(8) != 0 holds in about seven draws out of eight, and
        // dado(2) == 0 in about half.
        auto dado = [&](int caras) { return std::uniform_int_distribution<int>(0, caras - 1)(azar); };
        const QStringList palabras = {"Concha", "concha", "CONCHA", "Éclair", "éclair", "eclair", "Ñandú", "ñandú",
                                      "🎂", "Ａ", "ａ", "Ω", "ω", "Pan", "pan"};
        // One transaction around all the inserts, which would otherwise each commit on their own.
        // It has to be confirmed before the searches below.
        Transaccion tx(*db_->conn);
        for (int i = 0; i < 90; ++i) {
            const QString nombre = dado(2) == 0 ? uno(palabras) : uno(palabras) + QLatin1Char(' ') + uno(palabras);
            // Plain SQL instead of the helpers, to put nulls and inactive rows exactly where the
            // draw wants them.
            db_->conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, categoria, tipo_producto, precio_venta, "
                                               "precio_costo, activo) VALUES (?, ?, ?, 120, 60, ?)"),
                                {nombre, dado(3) == 0 ? Valor() : Valor(uno(palabras)),
                                 dado(2) == 0 ? Valor() : Valor(QStringLiteral("Clásico")), dado(8) != 0 ? 1 : 0});
            // Read before the variants are inserted, because each insert replaces the connection's
            // last id.
            const qint64 prod = db_->conn->ultimo_id();
            // The number of variants, 0 to 4, is drawn once in the loop's start. Drawn in the
            // condition, it would change at every turn. Zero leaves a product with no variants,
            // which is one of the cases wanted.
            for (int k = 0, n = dado(5); k < n; ++k) {
                // Picks the kind of size: 0 gives null, 1 gives an empty string but just for the
                // first variant, and the rest give a word plus k, such as "Chico2". Sizes that are
                // not null therefore never repeat inside a product, so they cannot clash over the
                // same size and flavour.
                const int forma = dado(4);
                const Valor tamano = forma == 0                ? Valor()
                                     : forma == 1 && k == 0 ? Valor(QStringLiteral(""))
                                                            : Valor(uno({"🎂", "Ａ", "Chico", "chico"}) + QString::number(k));
                // About one variant in five is not counted; its stock, minimum and alert are then
                // written as 0 below.
                const bool controla = dado(5) != 0;
                // The code ends in k, a single digit, with i before it: product 12 and variant 3
                // give "75123". No two variants can get the same code, and about half get none.
                db_->conn->ejecutar(
                    QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, codigo, stock, stock_minimo, "
                                   "controla_stock, alerta_stock, precio_venta, activo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {prod, tamano, dado(3) == 0 ? Valor() : Valor(uno(palabras)),
                     dado(2) == 0 ? Valor() : Valor(QStringLiteral("75%1%2").arg(i).arg(k)), controla ? dado(8) : 0,
                     controla ? dado(6) : 0, controla ? 1 : 0, controla && dado(3) != 0 ? 1 : 0,
                     dado(2) == 0 ? Valor() : Valor(99.5), dado(8) != 0 ? 1 : 0});
            }
        }
        tx.confirmar();

        // The full rows from the store's search are the reference, both for the order and, further
        // down, for the cells.
        const std::vector<Variante> completas = db_->buscar_variantes({});
        const QList<qint64> esperadas = orden_de_referencia(completas);
        // With 90 products and two variants each on average, the draw should leave well over a
        // hundred rows. A much smaller list would prove little about the order.
        QVERIFY(esperadas.size() > 100);
        TabInventario p(*db_);
        QCOMPARE(ids_de(p.modelo->filas), esperadas);
        // The order does not depend on the order the rows come in.
        std::vector<Variante> revueltas = db_->variantes_del_inventario();
        // Shuffled rows no longer carry the store's order, so a stable sort by name would not be
        // enough here: the function must settle equal names by itself, the way the store does. The
        // second shuffle continues from the first and tries another arrangement.
        std::shuffle(revueltas.begin(), revueltas.end(), azar);
        QCOMPARE(ids_de(en_orden_de_inventario(revueltas)), esperadas);
        std::shuffle(revueltas.begin(), revueltas.end(), azar);
        QCOMPARE(ids_de(en_orden_de_inventario(revueltas)), esperadas);

        // Collects the text and background of each cell, row by row, as one list. Both readings of
        // the page can then be compared with a single check that also covers the colours.
        auto celdas = [&p] {
            QStringList l;
            for (int i = 0; i < p.modelo->rowCount(); ++i)
                for (int c = 0; c < p.modelo->columnCount(); ++c)
                    l << p.modelo->data(p.modelo->index(i, c)).toString() + QLatin1Char('|') +
                             p.modelo->data(p.modelo->index(i, c), Qt::BackgroundRole).value<QColor>().name();
            return l;
        };
        // Taken before the search text changes, while the page still shows its lighter read. The
        // "%" set next brings the same rows from the full search, and a column missing from the
        // lighter read would show up as a difference.
        const QStringList ligeras = celdas();
        p.busqueda->setText(QStringLiteral("%"));
        QCOMPARE(ids_de(p.modelo->filas), esperadas);
        QCOMPARE(celdas(), ligeras);
    }

    void entrada_de_stock() {
        producto(*db_, QStringLiteral("Concha"), {variante("2", 4, 5)}, QStringLiteral("Panadería"));
        // Counts the calls to the page's change callback. One entry must notify once, not once for
        // the movement and again for the redraw.
        int cambios = 0;
        TabInventario p(*db_, [] { return QStringLiteral("ana"); }, false, true, true, true, [&] { ++cambios; });
        elegir(p, vid(QStringLiteral("2")));
        // The steps are prepared before the action, because agregar_cantidad() does not return
        // until its dialog closes. The step runs while the dialog is open and has to close it.
        Respondedor r({[](QWidget* m) {
            auto* d = qobject_cast<DialogoAgregarStock*>(m);
            QVERIFY(d);
            // The dialog opens with a quantity of 1, so 4 + 1 = 5; typing 12 gives 4 + 12 = 16.
            // The preview follows the field before anything is stored.
            QCOMPARE(d->queda_en->text(), QStringLiteral("Queda en: 5"));
            d->cantidad->setValue(12);
            QCOMPARE(d->queda_en->text(), QStringLiteral("Queda en: 16"));
            d->btn_aceptar->click();
        }});
        p.agregar_cantidad();
        QCOMPARE(cambios, 1);
        QCOMPARE(db_->obtener_variante(vid(QStringLiteral("2")))->entero("stock"), 16);
        const auto mov = db_->listar_movimientos_inventario().at(0);
        QCOMPARE(mov.texto("motivo"), QStringLiteral("Entrada de inventario"));
        QCOMPARE(mov.entero("cantidad"), 12);
        // The row is still selected after the page reloads, and the footer already shows the new
        // stock.
        QCOMPARE(p.pie->text(), QStringLiteral("Concha  |  Stock actual: 16"));
    }

    // Choice in the minimum box, stock typed, and what the store must hold afterwards. With
    // "Omitir alertas" the 7 pieces are kept and the minimum becomes 0; with "Omitir stock" the
    // typed 7 is dropped and both are 0.
    void modos_de_stock_data() {
        QTest::addColumn<QString>("eleccion");
        QTest::addColumn<int>("escrito");
        QTest::addColumn<bool>("controla");
        QTest::addColumn<bool>("alerta");
        QTest::addColumn<int>("stock");
        QTest::addColumn<int>("minimo");
        QTest::newRow("un número") << "3" << 7 << true << true << 7 << 3;
        QTest::newRow("omitir alertas") << "Omitir alertas" << 7 << true << false << 7 << 0;
        QTest::newRow("omitir stock") << "Omitir stock" << 7 << false << false << 0 << 0;
    }
    void modos_de_stock() {
        QFETCH(QString, eleccion);
        QFETCH(int, escrito);
        QFETCH(bool, controla);
        QFETCH(bool, alerta);
        QFETCH(int, stock);
        QFETCH(int, minimo);
        FormularioProducto f(nullptr, *db_);
        QCOMPARE(f.minimo->currentText(), TEXTO_OMITIR_STOCK);  // a new product starts uncounted
        QVERIFY(!f.stock->isEnabled());
        f.nombre->setText(QStringLiteral("Concha"));
        f.categoria->setEditText(QStringLiteral("Panadería"));
        // The choice goes first because it decides whether the stock field is enabled. Setting the
        // value from code works on a disabled field too, so in the uncounted case the 7 really is
        // typed and guardar() has to ignore it.
        f.minimo->setCurrentText(eleccion);
        f.stock->setValue(escrito);
        QCOMPARE(f.stock->isEnabled(), controla);
        messagebox::Silenciar s;
        f.guardar();
        QVERIFY(f.guardado);
        const Variante v = db_->buscar_variantes({}).at(0);
        QCOMPARE(v.booleano("controla_stock"), controla);
        QCOMPARE(v.booleano("alerta_stock"), alerta);
        QCOMPARE(int(v.entero("stock")), stock);
        QCOMPARE(int(v.entero("stock_minimo")), minimo);
    }

    // Texts that match a known category apart from capitals, accents or outer spaces are saved in
    // its own spelling without a question. Others ask first, and a "no" saves nothing.
    void categorias_data() {
        QTest::addColumn<QString>("escrita");
        QTest::addColumn<bool>("respuesta");    // to "Categoría nueva", when asked
        QTest::addColumn<QString>("guardada");  // empty: nothing saved
        QTest::addColumn<bool>("pregunta");
        QTest::addColumn<bool>("con_variante");
        QTest::newRow("minúsculas") << "pasteles" << true << "Pasteles" << false << true;
        QTest::newRow("mayúsculas con acento") << " PASTÉLES " << true << "Pasteles" << false << true;
        QTest::newRow("nueva, no") << "Gelatinas" << false << "" << true << false;
        QTest::newRow("nueva, sí") << "Gelatinas" << true << "Gelatinas" << true << false;
        QTest::newRow("panadería sin tamaño ni sabor") << "panaderia" << true << "Panadería" << false << false;
    }
    void categorias() {
        QFETCH(QString, escrita);
        QFETCH(bool, respuesta);
        QFETCH(QString, guardada);
        QFETCH(bool, pregunta);
        QFETCH(bool, con_variante);
        FormularioProducto f(nullptr, *db_);
        f.nombre->setText(QStringLiteral("Gelatina de mosaico"));
        f.categoria->setEditText(QStringLiteral("Pasteles"));
        // The form is never shown in this test, so isVisible() would be false whatever the
        // category. isVisibleTo() tells whether the block would show along with the form.
        QVERIFY(f.bloque_variante->isVisibleTo(&f));
        f.tamano->setText(QStringLiteral("Grande"));
        f.sabor->setText(QStringLiteral("Fresa"));
        // The category changes after size and flavour were typed under "Pasteles". If the new one
        // hides that block, its texts are still in the fields, and they must not reach the store.
        f.categoria->setEditText(escrita);
        QCOMPARE(f.bloque_variante->isVisibleTo(&f), con_variante);
        messagebox::Silenciar s(respuesta);
        f.guardar();
        // The emptiness check has to come first, since the record has no first element when no
        // message appeared.
        QCOMPARE(!s.registro().empty() && s.registro()[0].titulo == QStringLiteral("Categoría nueva"), pregunta);
        QCOMPARE(f.guardado, !guardada.isEmpty());
        const auto filas = db_->buscar_variantes({});
        QCOMPARE(int(filas.size()), guardada.isEmpty() ? 0 : 1);
        if (guardada.isEmpty()) return;
        QCOMPARE(filas[0].texto("categoria"), guardada);
        // A hidden block stores null for the size, not an empty string and not the "Grande" typed
        // earlier.
        QCOMPARE(filas[0].es_nulo("tamano"), !con_variante);
        // A category accepted once is offered from then on, so the next product can use it without
        // the question.
        QVERIFY(categorias_disponibles(*db_).contains(guardada));
    }

    // The last entry of the supplier list is an action, not a supplier: choosing it opens the
    // supplier form. Afterwards the list must stand on a real entry, either the new supplier or
    // the one chosen before.
    void nuevo_proveedor_desde_el_formulario() {
        db_->agregar_proveedor({.nombre = QStringLiteral("Lácteos Monterrey")});
        FormularioProducto f(nullptr, *db_);
        QCOMPARE(f.proveedor->itemText(0), QStringLiteral("— sin proveedor —"));
        QCOMPARE(f.proveedor->itemText(f.proveedor->count() - 1), TEXTO_NUEVO_PROVEEDOR);
        f.proveedor->setCurrentIndex(1);
        {
            // Cancelled: back to the supplier chosen before.
            Respondedor r({[](QWidget* m) { qobject_cast<QDialog*>(m)->reject(); }});
            // The change of index opens the dialog and returns after it closes, so the next line
            // already sees the final choice.
            f.proveedor->setCurrentIndex(f.proveedor->count() - 1);
            QCOMPARE(f.proveedor->currentText(), QStringLiteral("Lácteos Monterrey"));
        }
        Respondedor r({[](QWidget* m) {
            auto* p = qobject_cast<FormularioProveedor*>(m);
            QVERIFY(p);
            p->campos.at(QStringLiteral("nombre"))->setText(QStringLiteral("Azúcares del Golfo"));
            p->btn_guardar->click();
        }});
        f.proveedor->setCurrentIndex(f.proveedor->count() - 1);
        QCOMPARE(f.proveedor->currentText(), QStringLiteral("Azúcares del Golfo"));
        f.nombre->setText(QStringLiteral("Concha"));
        f.categoria->setEditText(QStringLiteral("Panadería"));
        messagebox::Silenciar s;
        f.guardar();
        // Checks the id saved with the product, because the right name in the box would not prove
        // that the new supplier's id was taken along.
        QCOMPARE(db_->buscar_variantes({}).at(0).entero("proveedor_id"),
                 db_->buscar_proveedores(QStringLiteral("Golfo")).at(0).entero("id"));
    }

    // Opening and saving without changes must give back the stored minimum, even when it is larger
    // than the usual choices. Otherwise correcting a name would quietly alter when the product
    // counts as low.
    void minimo_mayor_a_ocho_se_conserva() {
        const qint64 pid = producto(*db_, QStringLiteral("Concha"), {variante("2", 20, 10)}, QStringLiteral("Panadería"));
        FormularioProducto f(nullptr, *db_, db_->obtener_producto(pid), db_->obtener_variante(vid("2")));
        QCOMPARE(f.minimo->currentText(), QStringLiteral("10"));
        messagebox::Silenciar s;
        f.guardar();
        QVERIFY(f.guardado);
        QCOMPARE(db_->obtener_variante(vid("2"))->entero("stock_minimo"), 10);
    }

    // A sale at the counter while the form is open: saving the form without touching the stock
    // keeps the sale's effect.
    void venta_con_el_formulario_abierto() {
        const qint64 pid = producto(*db_, QStringLiteral("Concha"), {variante("2", 20, 5)}, QStringLiteral("Panadería"));
        FormularioProducto f(nullptr, *db_, db_->obtener_producto(pid), db_->obtener_variante(vid("2")));
        auto otra = base_->abrir();
        // The form has already loaded 20 pieces; the other connection now leaves 17 and commits so
        // that the first one can see it. Writing the loaded 20 back would undo the sale, so the
        // form must leave an untouched stock alone.
        otra->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 17 WHERE codigo = '2'"));
        otra->conn->commit();
        // A real change, so that the save has something to write: the price must go in while the
        // stock stays at 17.
        f.venta->setValue(12);
        messagebox::Silenciar s;
        f.guardar();
        QVERIFY(f.guardado);
        QCOMPARE(db_->obtener_variante(vid("2"))->entero("stock"), 17);
        QCOMPARE(db_->obtener_producto(pid)->real("precio_venta"), 12.0);
    }

    // Three ways for the variant to be refused while the product's own changes are valid. The
    // first changes the code alone; the other two keep the code "222" and take the flavour of
    // another variant of the same size. The message's title tells the active case from the
    // switched-off one.
    void guardar_es_todo_o_nada_data() {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("sabor");
        QTest::addColumn<QString>("visto");  // empty: the store's barcode sentence
        QTest::newRow("código de otra variante") << "111" << "Vainilla" << "";
        QTest::newRow("tamaño y sabor de otra variante activa")
            << "222" << "Chocolate"
            << "Error de validación: Ya existe una variante con ese tamaño/sabor para este producto.";
        QTest::newRow("tamaño y sabor de una variante dada de baja")
            << "222" << "Fresa" << "Error: Ya existe una variante con ese tamaño/sabor para este producto.";
    }
    void guardar_es_todo_o_nada() {
        QFETCH(QString, codigo);
        QFETCH(QString, sabor);
        QFETCH(QString, visto);
        const qint64 pid = producto(*db_, QStringLiteral("Pastel de tres leches"),
                                    {variante("111", 5, 1, true, true, "Chico", "Chocolate"),
                                     variante("222", 5, 1, true, true, "Chico", "Vainilla"),
                                     variante("333", 5, 1, true, true, "Chico", "Fresa")});
        // The strawberry one was switched off: its size and flavour stay taken in the file.
        db_->conn->ejecutar(QStringLiteral("UPDATE variantes SET activo = 0 WHERE codigo = '333'"));
        db_->conn->commit();
        // Takes the expected sentence from the store itself, by asking for code 111 on behalf of
        // variant 222, as the form will. The wording is thus not repeated here.
        if (visto.isEmpty())
            visto = QStringLiteral("Error de validación: ") +
                    rechazo([&] { db_->_revisar_codigo_libre(QStringLiteral("111"), vid("222")); });
        const Producto antes = *db_->obtener_producto(pid);
        FormularioProducto f(nullptr, *db_, antes, db_->obtener_variante(vid("222")));
        // Name and price are acceptable on their own. If the product were written before the
        // variant is refused, and not rolled back, these two would remain in the file.
        f.nombre->setText(QStringLiteral("Pastel tres leches"));
        f.venta->setValue(999);
        f.codigo->setText(codigo);
        f.sabor->setText(sabor);
        messagebox::Silenciar s;
        f.guardar();
        QCOMPARE(vistos(s), QStringList{visto});
        QVERIFY(!f.guardado);
        // Read back from the file: the product is exactly as it was.
        auto otra = base_->abrir();
        const Producto despues = *otra->obtener_producto(pid);
        QCOMPARE(despues.texto("nombre"), antes.texto("nombre"));
        QCOMPARE(despues.real("precio_venta"), antes.real("precio_venta"));
        QCOMPARE(otra->obtener_variante(vid("222"))->texto("sabor"), QStringLiteral("Vainilla"));
    }

    // Two moments for the deletion: before the form opens, and while it is open. Either way the
    // user is told, the row leaves the list, and saving must not bring the product back.
    void fila_borrada_mientras_tanto() {
        producto(*db_, QStringLiteral("Concha"), {variante("2", 4, 5)}, QStringLiteral("Panadería"));
        producto(*db_, QStringLiteral("Bolillo"), {variante("3", 4, 5)}, QStringLiteral("Panadería"));
        TabInventario p(*db_);
        elegir(p, vid("2"));
        auto otra = base_->abrir();
        otra->eliminar_variante(vid("2"));
        {
            Respondedor r({[](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }});
            p.editar();
            QCOMPARE(r.vistos, QStringList{"Ya no existe: «Concha» ya no existe: se eliminó mientras tanto."});
        }
        QCOMPARE(p.modelo->rowCount(), 1);
        // Deleted while the form is open: nothing is created.
        const qint64 bolillo = vid("3");
        elegir(p, bolillo);
        // Three dialogs in this order: the form, the question about saving the changes, and the
        // notice. The deletion happens inside the first step, after the form has loaded its data
        // and before its save button is pressed.
        Respondedor r({[&](QWidget* m) {
                           auto* f = qobject_cast<FormularioProducto*>(m);
                           QVERIFY(f);
                           otra->eliminar_variante(bolillo);
                           f->btn_guardar->click();
                       },
                       [](QWidget* m) { pulsar(m, QStringLiteral("Sí")); },  // "¿Guardar los cambios…?"
                       [](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }});
        p.editar();
        // Index 2 is the third dialog. value() gives an empty string if fewer appeared, so the
        // comparison fails cleanly instead of stopping the program.
        QCOMPARE(r.vistos.value(2),
                 QStringLiteral("Ya no existe: «Bolillo» ya no existe: se eliminó mientras tanto. No se guardó nada."));
        QCOMPARE(p.modelo->rowCount(), 0);
        // Deleting a variant leaves its product's row in the table, so the two products remain. A
        // third would mean that the save had created a new one.
        QCOMPARE(db_->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM productos")).entero(), 2);
    }

    // A barcode reader types the digits and then sends Enter. In the code field that Enter must
    // neither save nor close the form, which may still be half filled in; on the save button it
    // works as a press.
    void enter_del_lector_en_el_codigo() {
        FormularioProducto f(nullptr, *db_);
        f.show();
        // Focus and key events are dependable once the window is really on screen, so the test
        // waits for that before it types.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.nombre->setText(QStringLiteral("Concha"));
        f.categoria->setEditText(QStringLiteral("Panadería"));
        f.codigo->setFocus();
        QTest::keyClicks(f.codigo, QStringLiteral("7501234567890"));
        QTest::keyClick(f.codigo, Qt::Key_Return);
        QVERIFY(f.isVisible());
        QVERIFY(!f.guardado);
        QVERIFY(db_->buscar_variantes({}).empty());
        f.btn_guardar->setFocus();
        QTest::keyClick(f.btn_guardar, Qt::Key_Return);
        QVERIFY(f.guardado);
        QCOMPARE(db_->buscar_variantes({}).at(0).texto("codigo"), QStringLiteral("7501234567890"));
    }

    void eliminar_segun_su_historial() {
        producto(*db_, QStringLiteral("Concha"), {variante("2", 4, 1)}, QStringLiteral("Panadería"));
        producto(*db_, QStringLiteral("Bolillo"), {variante("3", 4, 1)}, QStringLiteral("Panadería"));
        // This movement is the history that sets "2" apart. Both variants began with 4 pieces, so
        // the starting stock alone does not count as history.
        db_->registrar_movimiento_inventario(vid("2"), TIPO_ENTRADA, 1, QStringLiteral("x"), QStringLiteral("ana"));
        TabInventario p(*db_, [] { return QStringLiteral("ana"); });
        for (const char* c : {"2", "3"}) {
            // Selected anew at each turn, because the previous deletion changed the list and its
            // row numbers.
            elegir(p, vid(QString::fromLatin1(c)));
            messagebox::Silenciar si(true);
            p.eliminar();
        }
        // For the user the two outcomes look the same: neither row is listed any more. Just the
        // table tells them apart.
        QCOMPARE(p.modelo->rowCount(), 0);
        // With history it is switched off; without, deleted.
        QCOMPARE(db_->conn->escalar(QStringLiteral("SELECT activo FROM variantes WHERE codigo = '2'")).entero(), 0);
        QCOMPARE(db_->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM variantes WHERE codigo = '3'")).entero(), 0);
    }
};

QTEST_MAIN(PruebaInventario)
#include "test_inventario_qt.moc"
