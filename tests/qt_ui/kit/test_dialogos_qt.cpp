// The message layer, silent mode, the guard of user actions, window icons and the
// number-field focus filter.
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "base/errores.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "modales.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>
#include <stdexcept>

namespace {

// Reads the colour from the button's own sheet: the seven characters after the first "background:
// ", enough for a value such as #2e7d32. The 12 is the length of the text searched for. Only the
// first match counts, so a hover or disabled rule further on does not alter the result. Without a
// background it gives an empty string.
QString fondo_de(QAbstractButton* b) {
    const QString s = b->styleSheet();
    const int i = s.indexOf(QStringLiteral("background: "));
    return i < 0 ? QString() : s.mid(i + 12, 7);
}

// A spin box keeps its text in a child line edit. The tests need that child because it is the one
// that receives the mouse and holds the selection.
QLineEdit* editor(QAbstractSpinBox* s) { return s->findChild<QLineEdit*>(); }

}  // namespace

// Tests the message layer in two ways. Where a dialog really opens, a Respondedor is prepared
// before the call, because the call blocks until the dialog is answered; its steps are used in
// order, one per dialog. Where a Silenciar is alive, calls return at once and the test compares
// the messages it recorded. The number-field tests use neither: they send real mouse and key
// events to a visible window.
class TestDialogos : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. The number-field tests further down rely on this filter
    // already being installed on the application.
    void initTestCase() { campos::que_las_cantidades_se_reemplacen(qApp); }

    void palabras_que_destruyen_data() {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("destruye");
        QTest::newRow("para siempre") << "Eliminar cliente" << "Se borrará para siempre." << true;
        // The title alone is enough to decide, even when the text is empty.
        QTest::newRow("eliminar en el titulo") << "¿Eliminar el filtro?" << "" << true;
        // The match must ignore both case and accents, so "BÓRRAR" counts as "borrar".
        QTest::newRow("borrar con acento y mayusculas") << "" << "¿BÓRRAR la nota?" << true;
        QTest::newRow("se perdera") << "Salir" << "Se perderá lo capturado." << true;
        QTest::newRow("se perderan") << "" << "Se perderán los cambios." << true;
        QTest::newRow("no se puede deshacer") << "" << "Esto no se puede deshacer." << true;
        QTest::newRow("vaciar") << "Vaciar carrito" << "" << true;
        // The warning word is the pair of cancelling and an order, with or without the article and
        // with or without the accent. The rows for a plain "Cancelar" below must stay harmless.
        QTest::newRow("cancelar la orden") << "" << "¿Cancelar la órden?" << true;
        QTest::newRow("cancelar orden") << "Cancelar orden" << "" << true;
        QTest::newRow("se van a perder") << "" << "Se van a perder los datos." << true;
        QTest::newRow("irreversible") << "" << "Es IRREVERSIBLE." << true;
        QTest::newRow("definitivamente") << "" << "Se quita definitivamente." << true;
        // "Quitar" is an everyday action on the cart, so it must not turn the question into a
        // destructive one.
        QTest::newRow("quitar no destruye") << "Quitar producto" << "¿Quitar del carrito?" << false;
        QTest::newRow("cancelar a secas no destruye") << "¿Cancelar?" << "¿Seguro que quieres cancelar?" << false;
        QTest::newRow("abrir turno") << "Abrir turno" << "¿Abrir la caja con $500.00?" << false;
    }
    void palabras_que_destruyen() {
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        QFETCH(bool, destruye);
        QCOMPARE(messagebox::de_las_que_no_se_vuelve(titulo, texto), destruye);
    }

    void si_no_colores_y_respuesta_por_omision_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("si_por_omision");
        QTest::addColumn<QString>("fondo_si");
        QTest::addColumn<QString>("fondo_no");
        QTest::newRow("destructiva: No por omision") << "¿Eliminar la venta para siempre?" << false << es::PELIGRO
                                                     << es::EXITO;
        QTest::newRow("rutina: Si por omision") << "¿Abrir la caja con $500.00?" << true << es::EXITO << es::PELIGRO;
    }
    // Colours and default answer turn round together. In the destructive row Yes is painted
    // PELIGRO and No is EXITO and the default; in the routine row it is the reverse. In both,
    // Return lands on the button painted EXITO.
    void si_no_colores_y_respuesta_por_omision() {
        QFETCH(QString, texto);
        QFETCH(bool, si_por_omision);
        QFETCH(QString, fondo_si);
        QFETCH(QString, fondo_no);
        // A failed QCOMPARE inside the step returns only from the lambda, not from the test. This
        // flag is set after the last check, so it also proves that the step ran as far as the key
        // press.
        bool revisado = false;
        Respondedor r({con<QMessageBox>([&](QMessageBox* caja) {
            QAbstractButton* si = caja->button(QMessageBox::Yes);
            QAbstractButton* no = caja->button(QMessageBox::No);
            QCOMPARE(si->text(), QStringLiteral("Sí"));
            QCOMPARE(no->text(), QStringLiteral("No"));
            QCOMPARE(fondo_de(si), fondo_si);
            QCOMPARE(fondo_de(no), fondo_no);
            QCOMPARE(caja->defaultButton(), si_por_omision ? caja->button(QMessageBox::Yes) : caja->button(QMessageBox::No));
            QCOMPARE(caja->icon(), QMessageBox::Question);
            revisado = true;
            QTest::keyClick(caja, Qt::Key_Return);  // takes the default answer
        })});
        // Blocks until the step above closes the box, so the checks in the lambda run during this
        // call and the result is the answer Return gave.
        const bool respuesta = messagebox::askyesno(QStringLiteral("Confirmar"), texto, nullptr, si_por_omision);
        QVERIFY(revisado);
        QCOMPARE(respuesta, si_por_omision);
    }

    // The tests' answering helper: a dialog nobody expected, or one left open by its
    // step, fails the test at once and is closed, so the call under test returns.
    void el_respondedor_no_deja_un_dialogo_colgado_data() {
        QTest::addColumn<bool>("con_paso");
        QTest::newRow("sin respuesta prevista") << false;
        QTest::newRow("abierto demasiado") << true;
    }
    void el_respondedor_no_deja_un_dialogo_colgado() {
        QFETCH(bool, con_paso);
        std::deque<Respondedor::Paso> pasos;
        // This step receives the dialog and leaves it open, which is the second way to hang. With
        // an empty queue the dialog is unexpected from the start.
        if (con_paso) pasos.push_back([](QWidget*) {});  // answers nothing
        Respondedor r(std::move(pasos), Respondedor::Despues::fallar, 300);
        // Must come before the call, since the failing check happens inside the helper while
        // showinfo is blocked. Continue lets the test go on to the two checks below, which see
        // whether the dialog was noted and closed.
        QEXPECT_FAIL("", "the helper fails the test on purpose", Continue);
        messagebox::showinfo(QStringLiteral("Sorpresa"), QStringLiteral("Nadie lo esperaba."));
        QCOMPARE(r.vistos, QStringList{QStringLiteral("Sorpresa: Nadie lo esperaba.")});
        // A modal window left behind would block the input of the tests that follow.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void escape_y_cerrar_responden_no() {
        Respondedor r({con<QMessageBox>([](QMessageBox* caja) { QTest::keyClick(caja, Qt::Key_Escape); }),
                       con<QMessageBox>([](QMessageBox* caja) { caja->close(); }),
                       con<QMessageBox>([](QMessageBox* caja) { caja->button(QMessageBox::Yes)->click(); })});
        // Yes is the default in these two calls on purpose of the check: a false answer can then
        // come only from Escape or from closing the box, not from the default button.
        QVERIFY(!messagebox::askyesno(QStringLiteral("Abrir turno"), QStringLiteral("¿Abrir?"), nullptr, true));
        QVERIFY(!messagebox::askyesno(QStringLiteral("Abrir turno"), QStringLiteral("¿Abrir?"), nullptr, true));
        QVERIFY(messagebox::askyesno(QStringLiteral("Abrir turno"), QStringLiteral("¿Abrir?")));
        // Confirms that the three steps were used, so none of the calls returned without showing
        // its box.
        QVERIFY(r.terminado());
    }

    void reintentar_o_cancelar() {
        Respondedor r({con<QMessageBox>([](QMessageBox* caja) {
                           QCOMPARE(caja->button(QMessageBox::Retry)->text(), QStringLiteral("Reintentar"));
                           QCOMPARE(caja->button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));
                           QCOMPARE(caja->defaultButton(), caja->button(QMessageBox::Cancel));
                           QCOMPARE(caja->icon(), QMessageBox::Warning);
                           // Cancel is the default, so Return declines and the first call gives
                           // false. The second box is answered by clicking Retry and gives true.
                           QTest::keyClick(caja, Qt::Key_Return);
                       }),
                       con<QMessageBox>([](QMessageBox* caja) { caja->button(QMessageBox::Retry)->click(); })});
        QVERIFY(!messagebox::askretrycancel(QStringLiteral("Impresora"), QStringLiteral("No respondió.")));
        QVERIFY(messagebox::askretrycancel(QStringLiteral("Impresora"), QStringLiteral("No respondió.")));
        QVERIFY(r.terminado());
    }

    void el_aviso_toma_la_hoja_del_padre() {
        QWidget oscuro;
        oscuro.setStyleSheet(es::hoja(true));
        QString hoja_vista;
        Respondedor r({con<QMessageBox>([&](QMessageBox* caja) {
                           // The sheet is copied out while the box is open, because the test has
                           // no access to the box once the call has returned.
                           hoja_vista = caja->styleSheet();
                           QCOMPARE(caja->button(QMessageBox::Ok)->text(), QStringLiteral("Aceptar"));
                           QCOMPARE(caja->icon(), QMessageBox::Critical);
                           caja->button(QMessageBox::Ok)->click();
                       }),
                       con<QMessageBox>([&](QMessageBox* caja) {
                           hoja_vista = caja->styleSheet();
                           QCOMPARE(caja->icon(), QMessageBox::Information);
                           caja->button(QMessageBox::Ok)->click();
                       })});
        messagebox::showerror(QStringLiteral("Error"), QStringLiteral("Algo pasó."), &oscuro);
        // The parent carries the dark sheet, so the box must show the same one. The next message
        // has no parent and must come out in the light sheet, which also shows that the dark one
        // was not remembered.
        QCOMPARE(hoja_vista, es::hoja(true));
        messagebox::showinfo(QStringLiteral("Listo"), QStringLiteral("Guardado."));
        QCOMPARE(hoja_vista, es::hoja(false));
        QVERIFY(r.terminado());
    }

    void silencio_anidado_se_restaura() {
        {
            // Silence lasts as long as this object. With its default arguments, yes/no questions
            // are answered yes and dialogs run through ejecutar are rejected, as the checks in
            // this block show.
            messagebox::Silenciar afuera;
            QVERIFY(messagebox::askyesno(QStringLiteral("¿Seguro?"), QStringLiteral("¿Eliminar?")));
            {
                // Inverts both answers for the inner block: questions now get no, and ejecutar
                // gives Accepted. While it lives, messages go to its own record and not to the
                // outer one.
                messagebox::Silenciar adentro(false, true);
                QVERIFY(!messagebox::askyesno(QStringLiteral("¿Otra?"), QStringLiteral("Texto")));
                messagebox::showwarning(QStringLiteral("Ojo"), QStringLiteral("Cuidado"));
                QDialog d;
                QCOMPARE(messagebox::ejecutar(d), int(QDialog::Accepted));
                // The question and the warning make two entries, in the order they were asked, so
                // the warning is at index 1. Running the dialog adds no entry.
                QCOMPARE(adentro.registro().size(), size_t(2));
                QCOMPARE(adentro.registro()[1], (messagebox::Mensaje{QStringLiteral("warning"), QStringLiteral("Ojo"),
                                                                    QStringLiteral("Cuidado")}));
                // The colour chooser gives no value even though this block accepts dialogs, since
                // nobody picked a colour.
                QVERIFY(!messagebox::elegir_color(nullptr, QStringLiteral("#ffb74d"), QStringLiteral("Color")));
            }
            messagebox::showerror(QStringLiteral("Error"), QStringLiteral("Falló"));
            QDialog d;
            // The inner object is gone, so the outer answers are back: the same kind of dialog
            // that was Accepted a moment ago is Rejected here.
            QCOMPARE(messagebox::ejecutar(d), int(QDialog::Rejected));
            // In silence the file and folder pickers give an empty string and the number prompt
            // gives no value, so a caller has to treat them as nothing chosen.
            QCOMPARE(messagebox::abrir_archivo(nullptr, QStringLiteral("Abrir"), QString(), QString()), QString());
            QCOMPARE(messagebox::guardar_archivo(nullptr, QStringLiteral("Guardar"), QString(), QString()), QString());
            QCOMPARE(messagebox::elegir_carpeta(nullptr, QStringLiteral("Carpeta"), QString()), QString());
            QVERIFY(!messagebox::pedir_entero(nullptr, QStringLiteral("Cuántos"), QStringLiteral("Piezas"), 1, 1, 9));
            // Only the question asked before the inner block and the error shown after it belong
            // here. The inner messages, the dialog and the pickers must not appear, and the order
            // is that of the calls.
            const std::vector<messagebox::Mensaje> esperado = {
                {QStringLiteral("question"), QStringLiteral("¿Seguro?"), QStringLiteral("¿Eliminar?")},
                {QStringLiteral("error"), QStringLiteral("Error"), QStringLiteral("Falló")},
            };
            QCOMPARE(afuera.registro(), esperado);
        }
        // With the outermost object destroyed the silence must be over. The next message opens a
        // real box, which is why a Respondedor is needed again.
        QVERIFY(!messagebox::en_silencio());
        bool se_mostro = false;
        Respondedor r({con<QMessageBox>([&](QMessageBox* caja) {
            se_mostro = true;
            caja->button(QMessageBox::Ok)->click();
        })});
        messagebox::showinfo(QStringLiteral("Otra vez"), QStringLiteral("Se ve."));
        QVERIFY(se_mostro);
    }

    void la_guardia_muestra_el_error_sin_dejarlo_escapar_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("texto");
        // A validation error already carries a sentence for the user, so it is shown without the
        // lead. The other rows get the lead, a line break and the detail, as in "No se pudo
        // guardar:" followed by "falló la red".
        QTest::newRow("rechazo del almacen tal cual") << 0 << "No hay existencias suficientes de Pastel de chocolate.";
        QTest::newRow("error de la base") << 1 << "No se pudo guardar:\ndatabase is locked";
        QTest::newRow("otro error") << 2 << "No se pudo guardar:\nfalló la red";
        QTest::newRow("algo que no es una excepcion") << 3 << "No se pudo guardar:\nError desconocido.";
    }
    void la_guardia_muestra_el_error_sin_dejarlo_escapar() {
        QFETCH(int, caso);
        QFETCH(QString, texto);
        messagebox::Silenciar s;
        const bool ok = messagebox::proteger(
            nullptr,
            [caso] {
                if (caso == 0) throw ErrorValidacion(QStringLiteral("No hay existencias suficientes de Pastel de chocolate."));
                if (caso == 1) throw ErrorBaseDatos(QStringLiteral("database is locked"), 5);
                if (caso == 2) throw std::runtime_error("falló la red");
                // An int is not a std::exception and has no text to quote. The guard must catch it
                // all the same and fall back to "Error desconocido."
                throw 42;
            },
            QStringLiteral("No se pudo guardar:"));
        QVERIFY(!ok);
        // Exactly one message per failure: the guard reports the error once, and the false result
        // tells the caller that the action did not finish.
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].tipo, QStringLiteral("error"));
        QCOMPARE(s.registro()[0].texto, texto);
    }

    void la_guardia_deja_pasar_el_resultado() {
        messagebox::Silenciar s;
        // The result travels inside an optional, so a failure (nullopt) cannot be confused with a
        // valid value such as 0.
        QCOMPARE(messagebox::proteger_valor(nullptr, [] { return 7; }), std::optional<int>(7));
        QCOMPARE(messagebox::proteger_valor(nullptr, []() -> int { throw std::runtime_error("x"); }), std::nullopt);
        QVERIFY(messagebox::proteger(nullptr, [] {}));
        // Of the three guarded calls only the one that throws leaves a message; success is silent.
        QCOMPARE(s.registro().size(), size_t(1));
    }

    void un_boton_que_falla_no_tumba_el_programa() {
        messagebox::Silenciar s;
        QWidget w;
        // The callback throws as soon as it is clicked. The test does not wrap it in proteger, so
        // the protection has to come from the button that es::boton builds.
        auto* b = es::boton(QStringLiteral("Guardar"), es::EXITO,
                            [] { throw ErrorValidacion(QStringLiteral("El nombre ya existe.")); }, QStringLiteral("white"),
                            QString(), &w);
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(b->minimumHeight() >= 34);
        w.show();
        // The click runs the callback from inside Qt's event delivery, which an exception must not
        // cross. If it got out, the program would end instead of leaving one recorded message.
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].texto, QStringLiteral("El nombre ya existe."));
    }

    void iconos_de_emoji_se_dibujan_una_vez() {
        const QIcon a = iconos::icono_para_emoji(QStringLiteral("🎂"));
        QVERIFY(!a.isNull());
        // Copies of one QIcon share the same cache key, while an icon drawn anew would have
        // another. Equal keys therefore mean that the stored icon was handed out again.
        QCOMPARE(iconos::icono_para_emoji(QStringLiteral("🎂")).cacheKey(), a.cacheKey());
        const QImage img = a.pixmap(128, 128).toImage();
        // Counts the pixels that are not fully transparent. A full 128 by 128 image has 16384 of
        // them, so the limit of 500 tells a drawn emoji from an empty canvas without depending on
        // the exact shape of the glyph.
        int tinta = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) tinta += qAlpha(img.pixel(x, y)) > 0;
        QVERIFY2(tinta > 500, "the emoji must be drawn on the canvas");
        QWidget v1, v2;
        iconos::poner_icono_ventana(&v1, QStringLiteral("🔐"));
        iconos::poner_icono_ventana(&v2, QStringLiteral("🔐"));
        // Two windows with the same emoji must share one icon and not draw it twice.
        QCOMPARE(v1.windowIcon().cacheKey(), v2.windowIcon().cacheKey());
        iconos::poner_icono_ventana(nullptr, QStringLiteral("🔐"));  // ignored
    }

    void el_numero_se_selecciona_entero_al_enfocar_o_hacer_clic_data() {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("ya_enfocado");
        QTest::newRow("decimal sin foco") << true << false;
        QTest::newRow("decimal con foco") << true << true;
        QTest::newRow("entero sin foco") << false << false;
        QTest::newRow("entero con foco") << false << true;
    }
    void el_numero_se_selecciona_entero_al_enfocar_o_hacer_clic() {
        QFETCH(bool, decimal);
        QFETCH(bool, ya_enfocado);
        QWidget w;
        auto* l = new QVBoxLayout(&w);
        // A second field that can hold the focus, so that the number field can start without it.
        auto* otro = new QLineEdit;
        l->addWidget(otro);
        QAbstractSpinBox* campo = nullptr;
        if (decimal) {
            auto* d = new QDoubleSpinBox;
            d->setRange(0, 100000);
            d->setValue(1234.50);
            campo = d;
        } else {
            auto* s = new QSpinBox;
            s->setRange(0, 100000);
            s->setValue(12345);
            campo = s;
        }
        l->addWidget(campo);
        w.show();
        w.activateWindow();
        // A widget gets the keyboard focus only in an active window, so the focus steps below
        // would be unreliable before this.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        if (ya_enfocado) {
            campo->setFocus();
            QTRY_VERIFY(campo->hasFocus());
            // Lets work queued by the focus change finish before the selection is cleared below.
            // Otherwise a late selection from the focus could make the check pass without the
            // click doing anything.
            QTest::qWait(20);
        } else {
            otro->setFocus();
        }
        QLineEdit* e = editor(campo);
        // Starts from no selection, so what is selected afterwards comes from the click.
        e->deselect();
        // The click goes to the inner editor, inside the number. On its own a click only places
        // the cursor there, so without the filter the 7 typed below would be inserted among the
        // old digits.
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() / 3, e->height() / 2));
        // Retries for a while, because the selection may be made from the event loop after the
        // click has been delivered.
        QTRY_COMPARE(e->selectedText(), e->text());
        QTest::keyClicks(campo, QStringLiteral("7"));
        QCOMPARE(e->text(), QStringLiteral("7"));  // typing replaced the old number
    }

    void lo_que_el_usuario_arrastro_se_queda_y_solo_lectura_no_se_toca() {
        QWidget w;
        auto* l = new QVBoxLayout(&w);
        auto* campo = new QDoubleSpinBox;
        campo->setRange(0, 100000);
        campo->setValue(1234.5);
        auto* fijo = new QDoubleSpinBox;
        fijo->setRange(0, 100000);
        fijo->setValue(99);
        fijo->setReadOnly(true);
        l->addWidget(campo);
        l->addWidget(fijo);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        campo->setFocus();
        QTRY_VERIFY(campo->hasFocus());
        QTest::qWait(20);
        QLineEdit* e = editor(campo);
        // In "1234.5..." the two characters from position 1 are "23", which is the text expected
        // below.
        e->setSelection(1, 2);  // what a drag over two digits leaves
        // Sends only the release, as at the end of a drag. A press would clear the selection
        // before the filter could be seen to respect it.
        QTest::mouseRelease(e, Qt::LeftButton, {}, QPoint(e->width() / 2, e->height() / 2));
        QTest::qWait(20);
        QCOMPARE(e->selectedText(), QStringLiteral("23"));

        QLineEdit* ef = editor(fijo);
        // A full click, the same that selects the whole number in an editable field. In a
        // read-only one the selection must stay empty, since nothing can be typed over it.
        QTest::mouseClick(ef, Qt::LeftButton, {}, QPoint(ef->width() / 3, ef->height() / 2));
        QTest::qWait(20);
        QVERIFY(ef->selectedText().isEmpty());
    }

    // The rows of a page or dialog keep air between a caption and its field and between
    // buttons; an explicit spacing is kept as given.
    void el_cuerpo_deja_aire_entre_sus_piezas_data() {
        QTest::addColumn<int>("espaciado");
        QTest::addColumn<int>("esperado");  // -1: the style's, more than 0
        QTest::newRow("el del estilo") << -1 << -1;
        QTest::newRow("dado") << 14 << 14;
        // Zero is a real request and must not be mistaken for -1, which leaves the spacing to the
        // style.
        QTest::newRow("cero pedido") << 0 << 0;
    }
    void el_cuerpo_deja_aire_entre_sus_piezas() {
        QFETCH(int, espaciado);
        QFETCH(int, esperado);
        QWidget pagina;
        pagina.setStyleSheet(es::hoja(false));
        // The sheet is set on the page first, so the gaps are measured with the same styling the
        // application uses. The spacing given here must hold both between the rows of the column
        // and inside the nested row.
        QVBoxLayout* cuerpo = messagebox::armar_columna(&pagina, QStringLiteral("🛒  Caja"), {16, 12, 16, 12}, espaciado);
        auto* fila = new QHBoxLayout;
        auto* etiqueta = new QLabel(QStringLiteral("BUSCAR PRODUCTO"));
        auto* campo = new QLineEdit;
        fila->addWidget(etiqueta);
        fila->addWidget(campo, 1);
        cuerpo->addLayout(fila);
        auto* abajo = new QPushButton(QStringLiteral("Quitar"));
        cuerpo->addWidget(abajo);
        pagina.resize(600, 200);
        pagina.show();
        // Positions are final only after the layout has run for the shown window; measured
        // earlier, the gaps would mean nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        // The gap runs from the right edge of the caption to the left edge of the field. With a
        // caption at x = 16 and 100 wide, a field at x = 130 leaves 14. The vertical gap is taken
        // the same way, from the bottom of the field to the top of the button.
        const int entre_columnas = campo->x() - (etiqueta->x() + etiqueta->width());
        const int entre_filas = abajo->y() - (campo->y() + campo->height());
        // The style's own spacing varies with platform and style, so here it only has to be more
        // than 0; a spacing that was asked for must match to the pixel.
        if (esperado < 0) {
            QVERIFY2(entre_columnas > 0, qPrintable(QString::number(entre_columnas)));
            QVERIFY2(entre_filas > 0, qPrintable(QString::number(entre_filas)));
        } else {
            QCOMPARE(entre_columnas, esperado);
            QCOMPARE(entre_filas, esperado);
        }
    }

    // The filter was already installed in initTestCase, so asking again must return that same
    // object. A second one would handle each event twice.
    void el_filtro_es_uno_solo() {
        auto* a = campos::que_las_cantidades_se_reemplacen(qApp);
        QCOMPARE(campos::que_las_cantidades_se_reemplacen(qApp), a);
    }
};

QTEST_MAIN(TestDialogos)
#include "test_dialogos_qt.moc"
