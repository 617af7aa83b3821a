// The kit's windows drawn offscreen in the light and dark sheets: the colours
// must reach the pixels. With DORVENA_GALERIA set to a folder, each picture is
// also saved there as PNG for a person to look at.
#include "qt_ui/kit/apariencia_qt.h"
#include "apoyo.h"
#include "galeria.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "modales.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "base/utilidades.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

using galeria::foto;
using galeria::guardar;

// Draws the customer table page, the yes/no message box, the shortcut, appearance and text dialogs
// and the framed logo into images, then compares single pixels with the palette constants of es.
// The table page is a PantallaTabla subclass fed with fixed rows, so no customer has to be stored
// first. foto returns the picture whose pixels the checks read. The message box blocks its caller
// until it is answered, so it is photographed and closed from a callback registered beforehand.
// The font and the default appearance are set once, before any window is built.
Fila cliente(qint64 id, const char* nombre, const char* telefono, double saldo) {
    Fila f;
    f.poner(QStringLiteral("id"), id);
    f.poner(QStringLiteral("nombre"), nombre);
    f.poner(QStringLiteral("telefono"), telefono);
    f.poner(QStringLiteral("saldo"), saldo);
    return f;
}

// Gives PantallaTabla its columns, rows, buttons and footer text through overrides, so the page
// can be drawn with known content. The oscuro flag goes straight to the base class.
class Clientes : public PantallaTabla {
public:
    Clientes(Database& db, bool oscuro) : PantallaTabla(db, {}, oscuro) {
        titulo = QStringLiteral("👥  Clientes");
        ayuda_busqueda = QStringLiteral("Nombre o teléfono");
        // Must come after the title and the search hint are set, and from this constructor: while
        // the base constructor runs, virtual calls do not reach the overrides below.
        construir();
    }

protected:
    std::vector<Columna> columnas() override {
        // The balance column draws formatted money but sorts on the raw number. Sorted as text,
        // "$1,250.00" would come before "$200.50". Its colour function returns PELIGRO for a
        // balance above zero and an empty string otherwise, so 0.0 gets no colour of its own.
        return {Columna{.etiqueta = QStringLiteral("Nombre"),
                        .dibujar = [](const Fila& f) -> QVariant { return f.texto("nombre"); },
                        .ancho = 220},
                Columna{.etiqueta = QStringLiteral("Teléfono"),
                        .dibujar = [](const Fila& f) -> QVariant { return f.texto("telefono"); }},
                Columna{.etiqueta = QStringLiteral("Saldo"),
                        .dibujar = [](const Fila& f) -> QVariant { return formato_moneda(f.real("saldo")); },
                        .ordenar = [](const Fila& f) -> QVariant { return f.real("saldo"); },
                        .centrada = true,
                        .color = [](const Fila& f) { return f.real("saldo") > 0 ? es::PELIGRO : QString(); }}};
    }
    Filas buscar(const QString&) override {
        // The search text is ignored and the same four rows come back. Two balances are positive
        // and two are zero, so both branches of the colour function are used, and two empty phones
        // exercise blank cells.
        return {cliente(1, "María Fernanda Ortiz", "33 1234 5678", 1250.0), cliente(2, "José Luis Ramírez", "", 0.0),
                cliente(3, "Panadería El Trigal", "33 8765 4321", 200.5), cliente(4, "Lucía Herrera", "", 0.0)};
    }
    void poner_botones(QHBoxLayout* barra) override {
        barra->addWidget(boton(QStringLiteral("➕ Nuevo cliente"), es::EXITO));
        barra->addWidget(boton(QStringLiteral("✏ Editar"), es::AZUL));
        barra->addWidget(boton(QStringLiteral("🗑 Eliminar"), es::PELIGRO));
    }
    // With the four fixed rows this gives "4 clientes".
    QString texto_pie(const Filas& filas) override { return QStringLiteral("%1 clientes").arg(filas.size()); }
};

}  // namespace

class TestGaleria : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Pictures are compared by colour only; the family is pinned so they look the same everywhere.
        QFont f(QStringLiteral("DejaVu Sans"));
        QApplication::setFont(f);
        es::aplicar_color(QString());
        es::aplicar_apariencia(QString(), QString(), QString(), QStringLiteral("DejaVu Sans"));
    }

    // Each row here runs the test function of the same name once, and QFETCH picks the value up by
    // its column name.
    void caja_de_mensaje_clara_y_oscura_data() {
        QTest::addColumn<bool>("oscuro");
        QTest::newRow("clara") << false;
        QTest::newRow("oscura") << true;
    }
    void caja_de_mensaje_clara_y_oscura() {
        QFETCH(bool, oscuro);
        QWidget padre;
        // A style sheet set on a parent also applies to its child windows, which is how the dark
        // sheet reaches the box. Only the dark run passes padre on; the light run opens the box
        // with no parent.
        padre.setStyleSheet(es::hoja(oscuro));
        QImage img;
        QColor si;
        // askyesno does not return until the box is answered, so the responder has to exist before
        // the call. What the checks need leaves the callback through img and si, because the box
        // can no longer be examined afterwards.
        Respondedor r({con<QMessageBox>([&](QMessageBox* caja) {
            // Lets the event loop run for 30 ms so the box is laid out and painted before the
            // picture is taken.
            QTest::qWait(30);
            img = foto(caja, oscuro ? QStringLiteral("mensaje_oscuro") : QStringLiteral("mensaje_claro"));
            auto* b = caja->button(QMessageBox::Yes);
            // Samples the fill of the "Sí" button: 6 pixels in from its left edge, before the
            // caption, and half way down. For a button 30 high that is (6, 15), which mapTo turns
            // into box coordinates, the ones the picture uses.
            si = img.pixelColor(b->mapTo(caja, QPoint(6, b->height() / 2)));
            // Ends the modal loop; without a click askyesno would keep waiting. The answer itself
            // is not checked.
            caja->button(QMessageBox::No)->click();
        })});
        messagebox::askyesno(QStringLiteral("Eliminar cliente"),
                             QStringLiteral("¿Eliminar a María Fernanda Ortiz para siempre?\n\nSu historial se conserva."),
                             oscuro ? &padre : nullptr);
        // img stays null if the callback took no picture, so this comes before any pixel is read.
        QVERIFY(!img.isNull());
        QCOMPARE(img.pixelColor(2, 2), QColor(oscuro ? es::O_FONDO : es::FONDO));
        QCOMPARE(si, QColor(es::PELIGRO));  // destructive: "Sí" in red
    }

    void pagina_de_lista_clara_y_oscura_data() {
        QTest::addColumn<bool>("oscuro");
        QTest::newRow("clara") << false;
        QTest::newRow("oscura") << true;
    }
    void pagina_de_lista_clara_y_oscura() {
        QFETCH(bool, oscuro);
        BaseTemporal base;
        // Declared after base and so destroyed before it: the connection goes first, then the
        // temporary store it was opened from.
        auto db = base.abrir();
        Clientes p(*db, oscuro);
        p.resize(900, 420);
        p.show();
        // Positions and sizes are final only once the window is shown and laid out, and every
        // point sampled below depends on them.
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        // The same view row is located through proxy->index(2, 0) below; the two indexes must stay
        // equal or the sample falls on an unselected row.
        p.tabla->selectRow(2);
        const QImage img = foto(&p, oscuro ? QStringLiteral("pagina_oscura") : QStringLiteral("pagina_clara"));
        QCOMPARE(img.pixelColor(3, 3), QColor(es::PRIMARIO));  // the header band
        // The top right corner of the footer: one 880 pixels wide gives the local point (878, 1),
        // then moved into page coordinates.
        const QPoint cuerpo = p.pie->mapTo(&p, QPoint(p.pie->width() - 2, 1));
        QCOMPARE(img.pixelColor(cuerpo), QColor(oscuro ? es::O_FONDO : es::FONDO));
        // The table's header row.
        const QPoint enc = p.tabla->mapTo(&p, QPoint(p.tabla->width() / 2, 8));
        // Eight pixels under the table's top edge is still the header strip, above the first data
        // row.
        QCOMPARE(img.pixelColor(enc), QColor(oscuro ? es::O_ENCABEZADO : es::ENCABEZADO_TABLA));
        // The selected row in the system colour.
        const QRect fila = p.tabla->visualRect(p.proxy->index(2, 0));
        // visualRect answers in viewport coordinates, which start below the header, so the mapping
        // has to go through viewport() and not the table. The point sits near the right edge of
        // the first cell, away from where the name begins.
        const QPoint sel = p.tabla->viewport()->mapTo(&p, QPoint(fila.right() - 4, fila.center().y()));
        QCOMPARE(img.pixelColor(sel), QColor(es::PRIMARIO));
    }

    void dialogos_de_atajos_apariencia_y_texto() {
        BaseTemporal base;
        auto db = base.abrir();
        // Stored before the dialog is built, because its constructor reads the setting. The value
        // mixes the short form "ventas" with the full form "tab:clientes".
        db->set_config(QStringLiteral("atajos_teclado"), QStringLiteral(R"({"F1": "ventas", "F4": "tab:clientes"})"));
        const std::vector<std::pair<QString, QString>> destinos = {
            {QStringLiteral("tab:ventas"), QStringLiteral("🛒 Caja")},
            {QStringLiteral("tab:inventario"), QStringLiteral("📦 Inventario")},
            {QStringLiteral("tab:clientes"), QStringLiteral("👥 Clientes")},
        };
        DialogoAtajos atajos(nullptr, *db, destinos);
        atajos.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atajos));
        QImage img = foto(&atajos, QStringLiteral("atajos"));
        QCOMPARE(img.pixelColor(3, 3), QColor(es::PRIMARIO));
        QVERIFY(atajos.width() >= 560);

        QWidget oscuro;
        oscuro.setStyleSheet(es::hoja(true));
        // The null parent gives the light picture and the dark widget the dark one. The cast is
        // needed because a braced list must have one element type, and a bare nullptr is not a
        // QWidget*.
        for (QWidget* padre : {static_cast<QWidget*>(nullptr), &oscuro}) {
            DialogoApariencia d(padre, *db);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            img = foto(&d, padre ? QStringLiteral("apariencia_oscura") : QStringLiteral("apariencia_clara"));
            QCOMPARE(img.pixelColor(3, 3), QColor(es::PRIMARIO));
            // The bottom right corner shows the dialog's own background, which differs between the
            // two sheets, while the header band checked above is the same in both.
            QCOMPARE(img.pixelColor(img.width() - 3, img.height() - 3), QColor(padre ? es::O_FONDO : es::FONDO));
        }

        DialogoTexto texto(nullptr, QStringLiteral("Notas"), QStringLiteral("📝"),
                           QStringLiteral("Pedidos de fin de semana:\n- 3 pasteles de tres leches\n- 40 conchas"));
        texto.show();
        QVERIFY(QTest::qWaitForWindowExposed(&texto));
        img = foto(&texto, QStringLiteral("texto"));
        QVERIFY(texto.width() >= 620 && texto.height() >= 460);
        QCOMPARE(img.pixelColor(3, 3), QColor(es::PRIMARIO));
    }

    void logo_en_su_marco() {
        QTemporaryDir programa;
        BaseTemporal base;
        auto db = base.abrir();
        QImage logo(600, 300, QImage::Format_RGB32);
        logo.fill(QColor(QStringLiteral("#c2185b")));
        QVERIFY(logo.save(programa.filePath(QStringLiteral("logo.png"))));
        // The label is created without a parent, so the test owns it and must delete it.
        std::unique_ptr<QLabel> marco(sistema::etiqueta_de_logo(*db, sistema::LADO_LOGO, programa.path()));
        marco->show();
        QVERIFY(QTest::qWaitForWindowExposed(marco.get()));
        const QImage img = foto(marco.get(), QStringLiteral("logo"));
        QCOMPARE(img.size(), QSize(148, 148));
        // The 600 x 300 logo is drawn as 132 x 66 in the 148 x 148 frame. Centred, it covers rows
        // 41 to 106, so row 74 hits the logo and row 20 the white above it.
        QCOMPARE(img.pixelColor(74, 74), QColor(QStringLiteral("#c2185b")));  // the logo, centred
        QCOMPARE(img.pixelColor(74, 20), QColor(Qt::white));                  // air above a wide logo
    }
};

QTEST_MAIN(TestGaleria)
#include "test_galeria_qt.moc"
