// The ticket preview and the ticket settings dialog driven through their
// widgets: what the box shows, where a print goes and what the cashier is told,
// the settings shown from what is stored, the live preview and what is saved.
#include "apoyo.h"
#include "comandos_falsos.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "venta/ticket.h"
#include "qt_ui/mostrador/ticket_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using messagebox::Silenciar;
using nlohmann::json;
using ticket_qt::ancho_util;

// Lets json travel through QTest::addColumn and QFETCH, which carry values by their Qt metatype.
// The macro has to stand outside any namespace, hence its place above the unnamed one.
Q_DECLARE_METATYPE(json)

namespace {

// A recorded sale read back as the sale page hands it over.
std::pair<Venta, std::vector<VentaDetalle>> venta_guardada(Database& db, int lineas = 2) {
    // The header is worked out from the number of lines: 2 lines at 65 give a total of 130 and,
    // from 1000 received, a change of 870. The id is fixed at 42 because the detail rows, the read
    // below and the expected title "Ticket #000042" use it.
    db.conn->ejecutar(QStringLiteral("INSERT INTO ventas (id, fecha, total, costo_total, metodo_pago, recibido, cambio, "
                                     "empleado_usuario) VALUES (42, '2026-08-20 10:15:00', ?, 0, 'Efectivo', 1000, ?, 'ana')"),
                      {65.0 * lineas, 1000 - 65.0 * lineas});
    // Each line sells one unit at 65, so the subtotals add up to the total in the header, and the
    // numbered names keep the lines distinct. More lines make a taller ticket.
    for (int i = 0; i < lineas; ++i)
        db.conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, nombre_producto, variante_desc, cantidad, "
                                         "precio_unitario, costo_unitario, subtotal) "
                                         "VALUES (42, ?, 'Paquete de 6', 1, 65, 0, 65)"),
                          {QStringLiteral("Galletas %1").arg(i + 1)});
    db.conn->commit();
    auto [venta, detalle] = db.obtener_venta(42);
    // obtener_venta() gives the sale as something that may be empty. It can be dereferenced here
    // because row 42 was inserted just above.
    return {*venta, detalle};
}

// Stores the factory settings with the given keys laid over them, so a test names just what it
// changes. A key is replaced whole: a given campos_extra takes the place of the default list and
// is not merged with it.
void guardar_config(Database& db, const json& cambios) {
    ConfigTicket c = TICKET_CONFIG_DEFAULT();
    for (auto it = cambios.begin(); it != cambios.end(); ++it) c[it.key()] = it.value();
    db.set_ticket_config(c);
}

// Waits for the layout to settle so that scroll bars know their range.
void mostrar(QWidget& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}

}  // namespace

// Most tests store the settings first, then build the dialog, because it reads them and draws as
// it is constructed. Prints go to a fake `lp` that leaves files behind, and message boxes are
// recorded by Silenciar.
class PruebaTicketQt : public QObject {
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- preview

    void la_previa_llena_el_ancho_data() {
        QTest::addColumn<int>("papel");
        QTest::newRow("58mm") << 384;
        QTest::newRow("80mm") << 576;
        QTest::newRow("carta") << 850;
    }
    void la_previa_llena_el_ancho() {
        QFETCH(int, papel);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        guardar_config(*db, {{"ancho_papel_px", papel}});
        auto [venta, detalle] = venta_guardada(*db);
        // The dialog is not shown in this test, yet its image and pixmap are read straight away:
        // the drawing happens during construction.
        DialogoTicket dlg(nullptr, *db, venta, detalle);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Ticket #000042"));
        QCOMPARE(dlg.area()->size(), QSize(ticket_qt::ANCHO_PREVIA, ticket_qt::ALTO_PREVIA));
        QVERIFY(dlg.imagen());
        QCOMPARE(dlg.imagen()->width(), papel);  // the drawn ticket keeps its paper's width
        // Whatever the paper, the ticket takes the box's usable width.
        const QPixmap p = dlg.vista()->pixmap();
        // Papers of 384, 576 and 850 must all end at the same usable width, so the scale of the
        // preview depends on the paper while imagen() keeps the original pixels.
        QCOMPARE(p.width(), ancho_util(dlg.area()));
        // The label is exactly as large as its pixmap, so nothing is stretched or cut a second
        // time by the widget.
        QCOMPARE(dlg.vista()->size(), p.size());
        QCOMPARE(dlg.area()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void un_ticket_largo_tiene_barra_vertical() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // Twenty-five lines instead of the usual two make the scaled ticket taller than the box,
        // which the height check below confirms before the scroll bar is looked at.
        auto [venta, detalle] = venta_guardada(*db, 25);
        DialogoTicket dlg(nullptr, *db, venta, detalle);
        // isVisible() is true only for a widget whose window is shown, so the scroll bar can't be
        // checked on a dialog that was merely built.
        mostrar(dlg);
        QVERIFY(dlg.vista()->height() > ticket_qt::ALTO_PREVIA);
        QVERIFY(dlg.area()->verticalScrollBar()->isVisible());
        QVERIFY(dlg.area()->verticalScrollBar()->maximum() > 0);
    }

    void un_ticket_que_no_se_dibuja_no_imprime() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // A word that is not a number makes the drawing fail. The dialog must still open, with the
        // reason in place of the picture.
        guardar_config(*db, {{"fuente_tamano", "grande"}});
        auto [venta, detalle] = venta_guardada(*db);
        ComandosFalsosDePath falsos;
        // This fake `lp` does nothing but create an empty file when it runs, so the file's absence
        // shows that no print was asked for.
        falsos.escribir(QStringLiteral("lp"), QStringLiteral(": > \"$D/llamado\""));
        DialogoTicket dlg(nullptr, *db, venta, detalle);
        QVERIFY(!dlg.imagen());
        QVERIFY(dlg.vista()->text().startsWith(QStringLiteral("No se pudo generar el ticket:\n")));
        // The text has to be longer than its fixed heading, that is, some reason must follow it.
        QVERIFY(dlg.vista()->text().size() > QStringLiteral("No se pudo generar el ticket:\n").size());
        Silenciar s;
        QTest::mouseClick(dlg.boton_imprimir(), Qt::LeftButton);
        QVERIFY(s.registro().empty());
        QVERIFY(!falsos.existe(QStringLiteral("llamado")));
    }

    // Where the ticket goes and what the cashier is told: never "Enviado" when the spooler refused it.
    void imprimir_data() {
        QTest::addColumn<QStringList>("registradas");  // "alias|sistema|1" (1: default)
        QTest::addColumn<bool>("lp_falla");
        QTest::addColumn<QString>("destino");  // the -d given to lp; empty: none (system default)
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        const QString enviado = QStringLiteral("El ticket se mandó a la impresora.");
        QTest::newRow("sin registradas: la del sistema")
            << QStringList{} << false << "" << "Enviado" << enviado;
        QTest::newRow("la segunda es la predeterminada")
            << QStringList{"Caja|caja_1|0", "Barra|barra_2|1"} << false << "barra_2" << "Enviado" << enviado;
        // With printers registered but none marked, the first one is not picked in its place: no
        // -d is passed and the system decides.
        QTest::newRow("ninguna marcada: la del sistema")
            << QStringList{"Caja|caja_1|0", "Barra|barra_2|0"} << false << "" << "Enviado" << enviado;
        // The text joins what `lp` wrote to its error output with the advice on where to look,
        // separated by a blank line.
        QTest::newRow("la predeterminada ya no existe")
            << QStringList{"Vieja|vieja_3|1"} << true << "vieja_3" << "No se pudo imprimir"
            << "lp: The printer or class does not exist.\n\n"
               "Revisa la impresora en Configuración → Implementación → Impresoras.";
    }
    void imprimir() {
        QFETCH(QStringList, registradas);
        QFETCH(bool, lp_falla);
        QFETCH(QString, destino);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        registrar_impresoras(*db, registradas);
        auto [venta, detalle] = venta_guardada(*db);
        // The script below writes its arguments one per line, to be split again further down. Its
        // loop leaves the last argument in f, which is the ticket file, and copies it under a
        // known name. /bin/cp is given by full path so that it does not depend on the PATH in
        // force.
        ComandosFalsosDePath falsos;
        // Keeps its arguments and the file it was given; refuses like CUPS when asked to.
        falsos.escribir(QStringLiteral("lp"),
                        QStringLiteral("printf '%s\\n' \"$@\" > \"$D/args\"\n"
                                       "for a; do f=\"$a\"; done; /bin/cp \"$f\" \"$D/recibido.png\"\n") +
                            (lp_falla ? QStringLiteral("echo 'lp: The printer or class does not exist.' >&2; exit 1")
                                      : QStringLiteral("echo 'request id is x-1 (1 file(s))'")));
        DialogoTicket dlg(nullptr, *db, venta, detalle);
        Silenciar s;
        QTest::mouseClick(dlg.boton_imprimir(), Qt::LeftButton);
        // The spooler is asked off the interface thread; meanwhile the button is off.
        QVERIFY(!dlg.boton_imprimir()->isEnabled());
        // The result comes back through the event loop, so the check is repeated while events are
        // processed. A plain QCOMPARE here would run before the message arrives.
        QTRY_COMPARE(s.registro().size(), size_t(1));
        QVERIFY(dlg.boton_imprimir()->isEnabled());
        QCOMPARE(s.registro().front().titulo, titulo);
        QCOMPARE(s.registro().front().texto, texto);
        QCOMPARE(s.registro().front().tipo, QString::fromLatin1(lp_falla ? "error" : "info"));

        const QStringList args = falsos.leer(QStringLiteral("args")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const int d = int(args.indexOf(QStringLiteral("-d")));
        // indexOf() gives -1 when there is no -d, and the null QString then compares equal to the
        // empty "destino" of the data. With -d present, the argument after it is the printer, such
        // as "barra_2".
        QCOMPARE(d >= 0 ? args.value(d + 1) : QString(), destino);
        // The drawn ticket goes to the printer, not the preview scaled to the box.
        QCOMPARE(QImage(falsos.ruta(QStringLiteral("recibido.png"))).size(), dlg.imagen()->size());
    }

    // ---------------------------------------------------------------- settings

    void la_previa_muestra_la_venta_de_ejemplo() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // One extra line for each place, so that the checks below can tell "arriba" from "final"
        // by where the text lands.
        guardar_config(*db, {{"campos_extra", json::array({{{"texto", "RFC PAS010101AB1"}, {"posicion", "arriba"}},
                                                           {{"texto", "Tel. 555 123 4567"}, {"posicion", "final"}}})}});
        DialogoConfigTicket dlg(nullptr, *db, QStringLiteral("Pastelería La Espiga"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Configuración del ticket"));
        QVERIFY(!dlg.imagen_previa().isNull());
        QCOMPARE(dlg.imagen_previa().width(), 576);
        QCOMPARE(dlg.vista()->pixmap().width(), ancho_util(dlg.area()));

        // The ticket is planned again from config_actual() and the dialog's own sample sale, so
        // its wording and order can be checked as text instead of pixels.
        const QStringList t = planear_ticket(QStringLiteral("Pastelería La Espiga"), ticket_qt::venta_de_muestra(),
                                             ticket_qt::detalle_de_muestra(), dlg.config_actual())
                                  .textos();
        const int atendido = int(t.indexOf(QStringLiteral("Atendido por: mostrador")));
        QVERIFY(t.contains(QStringLiteral("Ticket No: 000001")));
        // Above zero rules out both a missing line (-1) and one standing first, before any
        // heading.
        QVERIFY(atendido > 0);
        // A line placed "arriba" comes directly after "Atendido por".
        QCOMPARE(t.value(atendido + 1), QStringLiteral("RFC PAS010101AB1"));
        QVERIFY(t.contains(QStringLiteral("Pago: Efectivo")));
        QVERIFY(t.contains(QStringLiteral("Recibido: 600.00")));
        QVERIFY(t.contains(QStringLiteral("Cambio: 50.00")));
        // The lines are joined so that the word is searched for inside every line. contains() on
        // the list itself would match whole lines only.
        QVERIFY(!t.join(QLatin1Char('\n')).contains(QStringLiteral("Ahorraste")));
        const int conserve = int(t.indexOf(QStringLiteral("Conserve su ticket")));
        QVERIFY(conserve > 0);
        // Joins everything after "Conserve su ticket", so equality means that the extra line is
        // there, is last and has nothing else around it.
        QCOMPARE(t.mid(conserve + 1).join(QLatin1Char('|')), QStringLiteral("Tel. 555 123 4567"));
    }

    // What the lists show for what is stored, and what saving stores then.
    void elecciones_iniciales_data() {
        QTest::addColumn<json>("guardado");
        QTest::addColumn<QString>("familia");
        QTest::addColumn<int>("tamano");
        QTest::addColumn<int>("papel");
        QTest::addColumn<int>("escala");
        QTest::newRow("de fábrica") << json::object() << "Courier New" << 20 << 576 << 100;
        QTest::newRow("tal cual se ofrece")
            << json{{"fuente_familia", "Tahoma"}, {"fuente_tamano", 26}, {"ancho_papel_px", 850}, {"escala_contenido", 125}}
            << "Tahoma" << 26 << 850 << 125;
        // 21 lies one away from both 20 and 22, and the smaller size wins, as it does for 23
        // between 22 and 24.
        QTest::newRow("21 se muestra 20") << json{{"fuente_tamano", 21}} << "Courier New" << 20 << 576 << 100;
        QTest::newRow("16 se muestra 20") << json{{"fuente_tamano", 16}} << "Courier New" << 20 << 576 << 100;
        // Beyond the ends of the list the nearest size is the end itself: 40 becomes 30, just as
        // 16 becomes 20 above.
        QTest::newRow("40 se muestra 30") << json{{"fuente_tamano", 40}} << "Courier New" << 30 << 576 << 100;
        QTest::newRow("23 empata: la menor") << json{{"fuente_tamano", 23}} << "Courier New" << 22 << 576 << 100;
        // A number stored as text is still understood, unlike the word "grande" in the preview
        // test.
        QTest::newRow("tamaño en texto") << json{{"fuente_tamano", "24"}} << "Courier New" << 24 << 576 << 100;
        // 700 is 124 away from 576 and 150 away from 850, so 576 is chosen.
        QTest::newRow("papel de 700 al más cercano") << json{{"ancho_papel_px", 700}} << "Courier New" << 20 << 576 << 100;
        // 480 is 96 away from both 384 and 576, and the tie goes to the one listed first.
        QTest::newRow("papel de 480 empata: el primero")
            << json{{"ancho_papel_px", 480}} << "Courier New" << 20 << 384 << 100;
        QTest::newRow("familia que no se ofrece") << json{{"fuente_familia", "Comic Sans"}} << "Courier New" << 20 << 576
                                                  << 100;
        QTest::newRow("escala no ofrecida a la más cercana")
            << json{{"escala_contenido", 200}} << "Courier New" << 20 << 576 << 150;
    }
    void elecciones_iniciales() {
        QFETCH(json, guardado);
        QFETCH(QString, familia);
        QFETCH(int, tamano);
        QFETCH(int, papel);
        QFETCH(int, escala);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        guardar_config(*db, guardado);
        DialogoConfigTicket dlg(nullptr, *db);
        QCOMPARE(dlg.familia()->currentText(), familia);
        QCOMPARE(dlg.tamano()->currentText(), QString::number(tamano));
        QCOMPARE(dlg.papel()->currentData().toInt(), papel);
        QCOMPARE(dlg.escala()->currentText(), QStringLiteral("%1%").arg(escala));
        QVERIFY(!dlg.imagen_previa().isNull());
        // Saved without touching a widget, so what gets stored is what the lists show: a stored
        // paper of 700 comes back as 576.
        dlg.guardar();
        QVERIFY(dlg.guardado);
        const ConfigTicket c = db->get_ticket_config();
        QCOMPARE(QString::fromStdString(c.at("fuente_familia").get<std::string>()), familia);
        // get<int>() throws on a JSON string, so the row that stored "24" as text also proves that
        // saving writes a real number.
        QCOMPARE(c.at("fuente_tamano").get<int>(), tamano);
        QCOMPARE(c.at("ancho_papel_px").get<int>(), papel);
        QCOMPARE(c.at("escala_contenido").get<int>(), escala);
    }

    void lineas_fijas() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // The older form: a label with a value is one line; a label alone is nothing.
        guardar_config(*db, {{"campos_extra", json::array({{{"etiqueta", "RFC"}, {"valor", "PAS010101AB1"}},
                                                           {{"etiqueta", "Tel"}}})}});
        DialogoConfigTicket dlg(nullptr, *db);
        mostrar(dlg);  // shown, so that Enter meets the dialog's buttons as the user's does
        ModeloTabla* m = dlg.modelo_campos();
        // Two entries were stored, but the label without a value gives no row.
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("RFC: PAS010101AB1"));
        QCOMPARE(m->data(m->index(0, 1)).toString(), QStringLiteral("Al final del ticket"));

        // Blank texts are not added; Enter adds with the chosen place and clears the field.
        dlg.texto_campo()->setText(QStringLiteral("   "));
        QTest::keyClick(dlg.texto_campo(), Qt::Key_Return);
        QCOMPARE(m->rowCount(), 1);
        // Taken before the line is added, as the base for the check that the preview grew.
        const int alto_antes = dlg.imagen_previa().height();
        // The place is found by its stored key, "arriba", and not by the label the user reads,
        // which is checked separately below.
        dlg.posicion_campo()->setCurrentIndex(dlg.posicion_campo()->findData(QStringLiteral("arriba")));
        dlg.texto_campo()->setText(QStringLiteral("  Síguenos en Facebook  "));
        QTest::keyClick(dlg.texto_campo(), Qt::Key_Return);
        QCOMPARE(m->rowCount(), 2);
        // The spaces around the typed text are gone, in the table as well as in what is saved
        // later.
        QCOMPARE(m->data(m->index(1, 0)).toString(), QStringLiteral("Síguenos en Facebook"));
        QCOMPARE(m->data(m->index(1, 1)).toString(), QStringLiteral("Debajo de «Atendido por»"));
        QVERIFY(dlg.texto_campo()->text().isEmpty());
        QVERIFY(dlg.imagen_previa().height() > alto_antes);  // the preview was redrawn
        QVERIFY(dlg.isVisible() && !dlg.guardado);            // and Enter pressed no button

        // Quitar without a choice does nothing; with one it removes that row.
        dlg.tabla_campos()->clearSelection();
        dlg.quitar_campo();
        QCOMPARE(m->rowCount(), 2);
        // Row 0 is the RFC line that came from the older form, so the line typed above is the one
        // left to be saved.
        dlg.tabla_campos()->selectRow(0);
        dlg.quitar_campo();
        QCOMPARE(m->rowCount(), 1);

        dlg.guardar();
        const json guardadas = db->get_ticket_config().at("campos_extra");
        // The whole list is compared as text. nlohmann::json keeps object keys in alphabetical
        // order, so "posicion" comes before "texto" however the entry was built.
        QCOMPARE(QString::fromStdString(guardadas.dump()),
                 QStringLiteral(R"([{"posicion":"arriba","texto":"Síguenos en Facebook"}])"));
    }

    void letra_grande_no_agranda_el_dialogo() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        DialogoConfigTicket dlg(nullptr, *db);
        mostrar(dlg);
        const QSize antes = dlg.size();
        // The factory ticket fits in the box. This makes the scroll bar seen at the end a result
        // of the changes below.
        QVERIFY(!dlg.area()->verticalScrollBar()->isVisible());
        // The three changes enlarge the ticket through the live preview: letter size, content
        // scale and paper. Events are then processed so that any pending layout is done before the
        // sizes are compared.
        dlg.tamano()->setCurrentText(QStringLiteral("30"));
        dlg.escala()->setCurrentText(QStringLiteral("150%"));
        dlg.papel()->setCurrentIndex(dlg.papel()->findData(850));
        QCoreApplication::processEvents();
        QCOMPARE(dlg.imagen_previa().width(), 850);
        // The growth has to be taken up by the scroll area: the dialog and the box keep their
        // sizes and the vertical bar appears.
        QCOMPARE(dlg.size(), antes);
        QCOMPARE(dlg.area()->size(), QSize(ticket_qt::ANCHO_PREVIA, ticket_qt::ALTO_PREVIA));
        QVERIFY(dlg.area()->verticalScrollBar()->isVisible());
        QCOMPARE(dlg.vista()->pixmap().width(), ancho_util(dlg.area()));
    }

    void cancelar_no_guarda() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        guardar_config(*db, {{"fuente_tamano", 24}});
        // Keeps the full settings as text, so a change in any key would show at the end and not
        // just in those edited here.
        const std::string antes = db->get_ticket_config().dump();
        DialogoConfigTicket dlg(nullptr, *db);
        dlg.tamano()->setCurrentText(QStringLiteral("30"));
        dlg.negrita()->setChecked(true);
        dlg.texto_campo()->setText(QStringLiteral("Gracias"));
        // With this the test has altered a list, a check box and the fixed lines, which all must
        // stay in the dialog until guardar().
        dlg.agregar_campo();
        // The button is found by its caption and really clicked, so the wiring of Cancelar is
        // tested too. A new caption must be changed here as well.
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Cancelar")) QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.guardado);
        QCOMPARE(db->get_ticket_config().dump(), antes);
    }
};

// Supplies main() with the application object that the widgets need. The test slots then run in
// the order they are declared, with each _data function called before its test.
QTEST_MAIN(PruebaTicketQt)
#include "test_ticket_qt.moc"
