// The administration pages: the sales history's search and footer, the audit page's
// filters, and the movements page's checks in their order (nothing written for any
// refusal, read back from the file) and a storage error while another connection
// holds the write lock.
#include "apoyo.h"
#include "modales.h"
#include "almacen/database.h"
#include "base/reloj.h"
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/kit/dialogos_qt.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace administracion_qt;

namespace {

// Exercises the history, audit and movements pages against a temporary database file that is
// created for each test and dropped afterwards. A test seeds rows through the shared connection,
// builds a page over that connection, then drives the page's own widgets and compares what its
// models and labels show. Clicks that open dialogs are answered by a queue of steps installed
// before the click, and the texts collected from those dialogs are compared too. Where it matters
// that something was or was not written, the count is read through a second connection, so only
// committed work is seen.
void venta(Database& db, const QString& fecha, const QString& cliente, const QString& empleado, const QString& metodo,
           double total, double costo) {
    // Inserted directly so that each test picks its own date, total and cost. There is no commit:
    // the history page reads through this same connection and sees the rows anyway.
    db.conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, "
                                     "empleado_usuario) VALUES (?, ?, ?, ?, ?, ?)"),
                      {fecha, total, costo, metodo, nulo_si_vacio(cliente), empleado});
}

// A cake of $300 in two sizes: "Chico" with 3 pieces and "Grande" with 2.
qint64 pastel_chico_y_grande(Database& db) {
    // The opening stocks add up to 5, the sum that the refused movements must leave in the file.
    DatosProducto pastel;
    pastel.nombre = QStringLiteral("Pastel");
    pastel.precio_venta = 300;
    DatosVariante chico, grande;
    chico.tamano = QStringLiteral("Chico");
    chico.stock = 3;
    grande.tamano = QStringLiteral("Grande");
    grande.stock = 2;
    return db.agregar_producto_con_variantes(pastel, {chico, grande});
}

// What the file holds, read through a connection of its own.
qint64 cuenta(const BaseTemporal& base, const QString& consulta) {
    // A fresh connection sees only what has been committed, so a write left pending on the page's
    // connection would not be counted here.
    auto db = base.abrir();
    return db->conn->escalar(consulta).entero();
}

// Works for message boxes as well, since QMessageBox is a QDialog. A widget that is no dialog is
// left as it is.
void cerrar(QWidget* modal) {
    if (auto* d = qobject_cast<QDialog*>(modal)) d->done(QDialog::Rejected);
}
void si(QWidget* modal) { pulsar(modal, QStringLiteral("Sí")); }

}  // namespace

class PruebaAdministracion : public QObject {
    Q_OBJECT

    std::unique_ptr<BaseTemporal> base_;
    // Declared after base_, so that it is also destroyed first if cleanup() has not run.
    std::unique_ptr<Database> db_;

private slots:
    // The clock is set before the database is opened. The audit test depends on this date being
    // later than the January rows it inserts.
    void init() {
        reloj::fijar(QDateTime(QDate(2026, 3, 9), QTime(10, 0)));
        base_ = std::make_unique<BaseTemporal>();
        db_ = base_->abrir();
    }
    // The connection is closed before the temporary file it uses goes away; some platforms refuse
    // to delete an open file.
    void cleanup() {
        db_.reset();
        base_.reset();
        reloj::fijar(std::nullopt);
    }

    // Beside the rail of a 1366-pixel screen, every hint of the inputs and every column
    // title of the two tables shows whole.
    void movimientos_caben_en_1366() {
        // The sample data goes in before the page is built, because a page built on its own reads
        // its rows at once.
        db_->cargar_bd_ejemplo();
        TabMovimientos p(*db_, [] { return QStringLiteral("ana"); });
        p.resize(1366 - 240, 700);
        p.show();
        // Widths mean something only after the layout has run, so the measurements wait for the
        // window to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        // Measures the hint in the field's own font and asks for 16 pixels more than the bare
        // text, so a change of font or of hint is followed without touching the test.
        auto cabe = [](QWidget* campo, const QString& pista) {
            return campo->width() >= campo->fontMetrics().horizontalAdvance(pista) + 16;
        };
        QVERIFY(cabe(p.concepto, p.concepto->placeholderText()));
        QVERIFY(cabe(p.motivo, p.motivo->placeholderText()));
        // An editable combo keeps its hint in the inner line edit, while the width measured is
        // that of the whole combo.
        QVERIFY(cabe(p.producto, p.producto->lineEdit()->placeholderText()));
        QVERIFY(qAbs(p.tabla_caja->width() - p.tabla_inv->width()) < 40);  // the two sides alike
        for (TablaProporcional* t : {p.tabla_caja, p.tabla_inv}) {
            QHeaderView* h = t->horizontalHeader();
            for (int c = 0; c < t->model()->columnCount(); ++c)
                QVERIFY2(h->sectionSize(c) >=
                             h->fontMetrics().horizontalAdvance(t->model()->headerData(c, Qt::Horizontal).toString()),
                         qPrintable(t->model()->headerData(c, Qt::Horizontal).toString()));
        }
    }

    // The dates of both tables show whole beside the rail of a 1366-pixel screen, and
    // the cash table fits without scrolling sideways.
    void movimientos_con_la_fecha_entera() {
        db_->cargar_bd_ejemplo();
        // Any active size will do; the stock movement below only needs a valid id so that its
        // table gets a row.
        const qint64 variante = db_->buscar_variantes({}).front().entero("id");
        db_->registrar_movimiento_caja(ENTRADA, 1500, QStringLiteral("Cambio para la caja"), QStringLiteral("ana"));
        db_->registrar_movimiento_inventario(variante, ENTRADA, 12, QStringLiteral("surtido de la mañana"),
                                             QStringLiteral("ana"));
        TabMovimientos p(*db_, [] { return QStringLiteral("ana"); });
        p.resize(1366 - 240, 700);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        for (TablaProporcional* t : {p.tabla_caja, p.tabla_inv}) {
            QCOMPARE(t->model()->rowCount(), 1);
            QCOMPARE(t->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Fecha"));
            // The size hint comes from the delegate and includes its margins, so a column at least
            // this wide does not cut the date short.
            const int celda = t->sizeHintForIndex(t->model()->index(0, 0)).width();
            QVERIFY2(t->columnWidth(0) >= celda, qPrintable(QStringLiteral("%1 < %2").arg(t->columnWidth(0)).arg(celda)));
        }
        // The sum of the columns is compared with the room the table reports; anything wider would
        // bring in a horizontal scroll bar.
        int ancho = 0;
        for (int c = 0; c < p.tabla_caja->model()->columnCount(); ++c) ancho += p.tabla_caja->columnWidth(c);
        QVERIFY2(ancho <= p.tabla_caja->ancho_disponible(),
                 qPrintable(QStringLiteral("%1 > %2").arg(ancho).arg(p.tabla_caja->ancho_disponible())));
    }

    // The picker is read again only when the catalogue has changed: a refresh after a
    // stock movement keeps it as it was, half-typed text included; a product added and a
    // size removed from another connection show at the next refresh. A switch to "Omitir
    // stock" made after it was read is still refused.
    void selector_sigue_al_catalogo() {
        const qint64 id_pastel = pastel_chico_y_grande(*db_);
        const std::vector<Variante> tamanos = db_->listar_variantes_producto(id_pastel);
        // Relies on the sizes being listed as Chico and then Grande, the order in which they were
        // added.
        const qint64 id_chico = tamanos[0].entero("id"), id_grande = tamanos[1].entero("id");
        TabMovimientos p(*db_, [] { return QStringLiteral("ana"); });
        auto entradas = [&] {
            QStringList l;
            for (int i = 0; i < p.producto->count(); ++i) l << p.producto->itemText(i);
            return l;
        };
        QCOMPARE(entradas(), (QStringList{"Pastel (Chico)", "Pastel (Grande)"}));
        // Counts the times the picker's list is rebuilt. It is attached after the page is built,
        // so the first reading is not counted, and it follows this model object: a page that
        // replaced the model instead of resetting it would go unnoticed here.
        QSignalSpy lecturas(p.producto->model(), &QAbstractItemModel::modelReset);

        p.producto->setEditText(QStringLiteral("Pas"));
        // Changes a stock figure but neither a name nor a size. The new row in the inventory table
        // proves that the refresh did run, while the count of resets stays at 0.
        db_->registrar_movimiento_inventario(id_chico, ENTRADA, 5, QStringLiteral("surtido"), QStringLiteral("ana"));
        p.refrescar();
        QCOMPARE(lecturas.count(), 0);
        QCOMPARE(p.modelo_inv->rowCount(), 1);
        QCOMPARE(p.producto->currentText(), QStringLiteral("Pas"));

        {
            // The scope closes the second connection before the page refreshes. The cookie's only
            // size has no name, so its entry reads "Galleta" with no brackets.
            auto otra = base_->abrir();
            DatosProducto galleta;
            galleta.nombre = QStringLiteral("Galleta");
            galleta.precio_venta = 10;
            otra->agregar_producto_con_variantes(galleta, {DatosVariante{}});
            otra->eliminar_variante(id_grande, QStringLiteral("ana"));
        }
        p.refrescar();
        QCOMPARE(lecturas.count(), 1);
        QCOMPARE(entradas(), (QStringList{"Galleta", "Pastel (Chico)"}));
        // The typed text survives even a rebuilt list, and since "Pas" is not a whole entry it
        // must not count as a choice.
        QCOMPARE(p.producto->currentText(), QStringLiteral("Pas"));
        QVERIFY(!p.variante_elegida());

        p.producto->setCurrentIndex(p.producto->findText(QStringLiteral("Pastel (Chico)")));
        QCOMPARE(p.variante_elegida(), std::optional<qint64>(id_chico));
        // This setting does not trigger a new reading of the picker: the count stays at 1 and the
        // size stays chosen. The refusal further down therefore cannot come from the list and
        // needs the current value in the database.
        db_->conn->ejecutar(QStringLiteral("UPDATE variantes SET controla_stock = 0 WHERE id = ?"), {id_chico});
        db_->conn->commit();
        p.refrescar();
        QCOMPARE(lecturas.count(), 1);
        QCOMPARE(p.variante_elegida(), std::optional<qint64>(id_chico));
        p.motivo->setText(QStringLiteral("merma"));
        // Installed before the click, because the dialog comes up as a result of it and needs
        // someone ready to answer.
        Respondedor r({cerrar});
        p.btn_inv->click();
        QTRY_VERIFY(r.terminado());
        QCOMPARE(r.vistos, QStringList{"Ese producto no lleva cuenta de piezas: «Pastel (Chico)» no se descuenta del "
                                       "inventario, así que un movimiento suyo no movería nada."});
        // The one row is the "surtido" registered earlier; the refused movement added none.
        QCOMPARE(cuenta(*base_, QStringLiteral("SELECT COUNT(*) FROM movimientos_inventario")), 1);
    }

    void historial_busqueda_y_pie_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("filas");
        QTest::addColumn<QString>("pie");
        // The four sales are 100 + 1,250.50 + 1,500 + 0 = 2,850.50. The sale of zero still counts
        // as a row.
        QTest::newRow("todo") << "" << 4 << "4 venta(s) · $2,850.50";
        // Blanks around the search and its case are ignored. The search matches the stored method
        // "Apartado", which the table shows as "Pedido especial"; the next row looks for that
        // label and finds nothing.
        QTest::newRow("método guardado") << "  APARTADO " << 1 << "1 venta(s) · $1,500.00";
        QTest::newRow("la etiqueta no busca") << "pedido" << 0 << "0 venta(s) · $0.00";
        // The sales of 100 and 1,500 are hers, which gives 1,600. The footer adds up the rows that
        // pass the filter, not the whole table.
        QTest::newRow("empleado") << "ana" << 2 << "2 venta(s) · $1,600.00";
        QTest::newRow("cliente sin acento en mayúsculas") << "LUC" << 1 << "1 venta(s) · $100.00";
        QTest::newRow("método") << "tarjeta" << 1 << "1 venta(s) · $1,250.50";
    }
    void historial_busqueda_y_pie() {
        QFETCH(QString, texto);
        QFETCH(int, filas);
        QFETCH(QString, pie);
        venta(*db_, QStringLiteral("2026-03-01 09:00:00"), QStringLiteral("Lucía Pérez"), QStringLiteral("ana"),
              QStringLiteral("Efectivo"), 100, 40);
        venta(*db_, QStringLiteral("2026-03-02 09:00:00"), QString(), QStringLiteral("beto"), QStringLiteral("Tarjeta"),
              1250.5, 600);
        venta(*db_, QStringLiteral("2026-03-03 09:00:00"), QStringLiteral("Marta"), QStringLiteral("ana"),
              QStringLiteral("Apartado"), 1500, 700);
        venta(*db_, QStringLiteral("2026-03-04 09:00:00"), QString(), QStringLiteral("carla"),
              QStringLiteral("Transferencia"), 0, 0);
        TabHistorial p(*db_);
        // Setting the text filters within the same call, so the checks can follow without waiting.
        // An empty text on an empty field changes nothing and leaves the full list.
        p.busqueda->setText(texto);
        QCOMPARE(int(p.modelo->rowCount()), filas);
        QCOMPARE(p.pie->text(), pie);
        // A ticket needs a chosen row. Selecting one enables the button and must leave the
        // footer's totals alone.
        QVERIFY(!p.btn_ticket->isEnabled());
        if (filas > 0) {
            p.tabla->selectRow(0);
            QVERIFY(p.btn_ticket->isEnabled());
            QCOMPARE(p.pie->text(), pie);
        }
    }

    void historial_celdas_y_nuevas_ventas() {
        venta(*db_, QStringLiteral("2026-03-03 09:00:00"), QString(), QStringLiteral("ana"), QStringLiteral("Apartado"),
              1500, 700);
        TabHistorial p(*db_);
        // Reads row 0 of the model as displayed text: the number padded to six digits, a dash for
        // the missing customer, and in column 6 the total less the cost, 1,500 - 700 = 800.
        auto celda = [&](int columna) { return p.modelo->data(p.modelo->index(0, columna)).toString(); };
        QCOMPARE(celda(0), QStringLiteral("#000001"));
        QCOMPARE(celda(2), QStringLiteral("—"));
        QCOMPARE(celda(4), QStringLiteral("Pedido especial"));
        QCOMPARE(celda(5), QStringLiteral("$1,500.00"));
        QCOMPARE(celda(6), QStringLiteral("$800.00"));
        // A keystroke filters the rows kept; the page's refresh reads the new sale.
        venta(*db_, QStringLiteral("2026-03-04 09:00:00"), QString(), QStringLiteral("ana"), QStringLiteral("Efectivo"),
              10, 5);
        p.busqueda->setText(QStringLiteral("ana"));
        // Both sales belong to "ana", so a search that went back to the database would give 2
        // here.
        QCOMPARE(p.modelo->rowCount(), 1);
        p.refrescar();
        QCOMPARE(p.modelo->rowCount(), 2);
        QCOMPARE(p.pie->text(), QStringLiteral("2 venta(s) · $1,510.00"));
    }

    void auditoria_filtros() {
        // Writes 700 rows, one per second from 00:00:01 to 00:11:40, enough to pass the page's
        // limit of 500. Each hundredth row is an EDITAR_PRODUCTO, seven in all, and the detail
        // carries the row's number for the searches below.
        db_->conn->ejecutar_directo(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
            "INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, detalle) "
            "SELECT printf('2026-01-01 %02d:%02d:%02d', i / 3600, (i / 60) % 60, i % 60), 'ana', "
            "CASE WHEN i % 100 = 0 THEN 'EDITAR_PRODUCTO' ELSE 'ELIMINAR_CLIENTE' END, 'x', 'fila ' || i FROM n"));
        db_->registrar_auditoria(QStringLiteral("beto"), QStringLiteral("APP_MOVIL"), QStringLiteral("venta"), 1,
                                 QStringLiteral("Cobro en mesa"));
        db_->registrar_auditoria(QStringLiteral("beto"), QStringLiteral("CODIGO_NUEVO"), QString(), std::nullopt,
                                 QString());
        db_->registrar_auditoria(QStringLiteral("carla"), QStringLiteral("EDITAR_VARIANTE"), QString(), std::nullopt,
                                 QStringLiteral("Chico"));
        TabAuditoria p(*db_);
        // The table holds 703 rows: the 700 generated and the three registered after them.
        QCOMPARE(p.modelo->rowCount(), 500);
        QCOMPARE(p.pie->text(), QStringLiteral("Se muestran los 500 movimientos más recientes. Usa la búsqueda para acotar."));
        // Newest first: the three written today head the list.
        QCOMPARE(p.modelo->data(p.modelo->index(0, 2)).toString(), QStringLiteral("Editar tamaño/sabor"));
        // A code with no label of its own is shown as it is stored, and an empty detail as a dash.
        QCOMPARE(p.modelo->data(p.modelo->index(1, 2)).toString(), QStringLiteral("CODIGO_NUEVO"));
        QCOMPARE(p.modelo->data(p.modelo->index(1, 3)).toString(), QStringLiteral("—"));
        QCOMPARE(p.modelo->data(p.modelo->index(2, 2)).toString(), QStringLiteral("Desde Dorvena Móvil"));
        QCOMPARE(p.modelo->data(p.modelo->index(2, 3)).toString(), QStringLiteral("Cobro en mesa"));
        QCOMPARE(p.linea_filtro(), QStringLiteral("Todo el historial"));

        // The code is searched, not its label.
        p.busqueda->setText(QStringLiteral(" editar "));
        // Seven EDITAR_PRODUCTO and one EDITAR_VARIANTE. Rows 100 and 200 lie outside the newest
        // 500, which reach back only to row 204, so the search has to cover the whole table and
        // not just the rows on display.
        QCOMPARE(p.modelo->rowCount(), 8);
        QCOMPARE(p.pie->text(), QStringLiteral("8 movimiento(s) registrado(s)."));
        QCOMPARE(p.linea_filtro(), QStringLiteral("Búsqueda: \"editar\""));
        p.busqueda->setText(QStringLiteral("Editar producto"));
        // The text has a space where the code has an underscore, so no row matches.
        QCOMPARE(p.modelo->rowCount(), 0);
        QCOMPARE(p.pie->text(), QStringLiteral("0 movimiento(s) registrado(s)."));
        p.busqueda->setText(QStringLiteral("BETO"));
        QCOMPARE(p.modelo->rowCount(), 2);
        p.busqueda->setText(QStringLiteral("fila 69"));
        // Matches inside the text: row 69 and rows 690 to 699 make 11.
        QCOMPARE(p.modelo->rowCount(), 11);
    }

    // Each row gives the case for the switch in the test and the dialogs expected, in order, as
    // "title: text". Several cases break two rules at once, so the message that appears shows
    // which check runs first: amount before concept, product before reason, piece count before
    // reason.
    void movimiento_rechazado_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QStringList>("vistos");
        const QString falta = QStringLiteral("Falta un dato: ");
        QTest::newRow("caja sin monto, ni concepto") << 0 << QStringList{falta + "El monto debe ser mayor a cero."};
        QTest::newRow("caja con concepto en blanco")
            << 1 << QStringList{falta + "El concepto es obligatorio: un movimiento sin explicación no se puede cuadrar después."};
        QTest::newRow("inventario sin producto ni motivo")
            << 2 << QStringList{falta + "Escribe parte del nombre y elige el producto de la lista."};
        QTest::newRow("inventario a medio escribir tras elegir")
            << 3 << QStringList{falta + "Escribe parte del nombre y elige el producto de la lista."};
        QTest::newRow("sin cuenta de piezas, antes del motivo")
            << 4 << QStringList{"Ese producto no lleva cuenta de piezas: «Galleta» no se descuenta del inventario, así que "
                                "un movimiento suyo no movería nada."};
        QTest::newRow("inventario sin motivo")
            << 5 << QStringList{falta + "El motivo es obligatorio: «merma», «se echó a perder», «ajuste por conteo»… Sin "
                                        "él, el movimiento no explica nada el día que no cuadre el inventario."};
        // This one passes the form's checks. The user confirms, and only then is the movement
        // refused, since 9 is more than the 3 in stock; hence two dialogs.
        QTest::newRow("salida mayor que el stock")
            << 6 << QStringList{"Confirmar movimiento de inventario: Tipo: SALIDA\nProducto: Pastel (Chico)\nCantidad: "
                                "9\nMotivo: merma\n\n¿Registrarlo?",
                                "No se pudo registrar: Stock insuficiente. Disponible: 3, solicitado: 9"};
        QTest::newRow("caja, el usuario dice que no")
            << 7 << QStringList{"Confirmar movimiento de caja: Tipo: SALIDA\nMonto: $150.00\nConcepto: Gas\n\n¿Registrarlo?"};
    }
    void movimiento_rechazado() {
        QFETCH(int, caso);
        QFETCH(QStringList, vistos);
        pastel_chico_y_grande(*db_);
        DatosProducto galleta;
        galleta.nombre = QStringLiteral("Galleta");
        galleta.precio_venta = 10;
        DatosVariante suelta;
        // A size without a piece count, for case 4. It also stays out of the stock sum checked at
        // the end.
        suelta.controla_stock = false;
        db_->agregar_producto_con_variantes(galleta, {suelta});

        int cambios = 0;
        // The last argument is called when the page reports a change; a refusal must leave the
        // counter at 0.
        TabMovimientos p(*db_, [] { return QStringLiteral("ana"); }, false, [&] { ++cambios; });
        QCOMPARE(p.producto->count(), 3);
        QCOMPARE(p.producto->itemText(1), QStringLiteral("Pastel (Chico)"));
        QCOMPARE(p.producto->itemText(2), QStringLiteral("Pastel (Grande)"));
        // If the text were missing, findText would return -1 and the combo would end with no
        // selection, so the labels are checked just above.
        auto elegir = [&](const QString& texto) { p.producto->setCurrentIndex(p.producto->findText(texto)); };

        // The defaults suit most cases: the inventory button and a single message to close. Cases
        // 6 and 7 replace the steps because they reach the confirmation.
        std::deque<Respondedor::Paso> pasos{cerrar};
        QPushButton* boton = p.btn_inv;
        switch (caso) {
        case 0: boton = p.btn_caja; break;
        case 1:
            p.monto->setValue(20);
            p.concepto->setText(QStringLiteral("   "));
            boton = p.btn_caja;
            break;
        case 2: break;
        case 3:
            elegir(QStringLiteral("Pastel (Chico)"));
            // Replacing the text does not move the combo's current index, which still points at
            // "Pastel (Chico)". Going by the index alone would book a movement for a product the
            // user is no longer naming.
            p.producto->setEditText(QStringLiteral("Past"));
            p.motivo->setText(QStringLiteral("merma"));
            break;
        case 4: elegir(QStringLiteral("Galleta")); break;
        case 5:
            elegir(QStringLiteral("Pastel (Chico)"));
            p.motivo->setText(QStringLiteral("  "));
            break;
        case 6:
            elegir(QStringLiteral("Pastel (Chico)"));
            // Index 1 is SALIDA in both type combos, as the expected confirmation texts show.
            p.tipo_inv->setCurrentIndex(1);
            p.cantidad->setValue(9);
            p.motivo->setText(QStringLiteral("merma"));
            // Accepts the confirmation, then closes the refusal that follows it.
            pasos = {si, cerrar};
            break;
        case 7:
            p.tipo_caja->setCurrentIndex(1);
            p.monto->setValue(150);
            p.concepto->setText(QStringLiteral("Gas"));
            pasos = {[](QWidget* m) { pulsar(m, QStringLiteral("No")); }};
            boton = p.btn_caja;
            break;
        }
        Respondedor r(pasos);
        boton->click();
        QTRY_VERIFY(r.terminado());
        QCOMPARE(r.vistos, vistos);
        QCOMPARE(cambios, 0);
        QCOMPARE(cuenta(*base_, QStringLiteral("SELECT COUNT(*) FROM movimientos_caja")), 0);
        QCOMPARE(cuenta(*base_, QStringLiteral("SELECT COUNT(*) FROM movimientos_inventario")), 0);
        // 3 + 2 = 5: neither the confirmed but refused exit nor any other case has moved stock.
        QCOMPARE(cuenta(*base_, QStringLiteral("SELECT SUM(stock) FROM variantes WHERE controla_stock = 1")), 5);
        // The form keeps what was typed.
        if (caso == 6) QCOMPARE(p.motivo->text(), QStringLiteral("merma"));
        if (caso == 7) QCOMPARE(p.concepto->text(), QStringLiteral("Gas"));
    }

    void movimientos_registrados() {
        DatosProducto pastel;
        pastel.nombre = QStringLiteral("Pastel");
        pastel.precio_venta = 300;
        DatosVariante chico;
        chico.tamano = QStringLiteral("Chico");
        chico.stock = 3;
        db_->agregar_producto_con_variantes(pastel, {chico});
        int cambios = 0;
        TabMovimientos p(*db_, [] { return QStringLiteral("ana"); }, false, [&] { ++cambios; });
        QCOMPARE(p.saldo->text(), QStringLiteral("Saldo neto: $0.00"));

        p.tipo_caja->setCurrentIndex(1);
        p.monto->setValue(150);
        p.concepto->setText(QStringLiteral("Gas"));
        {
            // The block ends the life of this responder before the next one is installed for the
            // second click.
            Respondedor r({si});
            p.btn_caja->click();
            QTRY_VERIFY(r.terminado());
        }
        // The balance carries the sign, placed after the currency symbol. The table shows the same
        // amount without one and tells the direction by its colour.
        QCOMPARE(p.saldo->text(), QStringLiteral("Saldo neto: $-150.00"));
        QVERIFY(p.saldo->styleSheet().contains(COLOR_SALIDA));
        QCOMPARE(p.modelo_caja->data(p.modelo_caja->index(0, 2)).toString(), QStringLiteral("$150.00"));
        QCOMPARE(p.modelo_caja->data(p.modelo_caja->index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(COLOR_SALIDA));
        // After a successful entry the amount and the concept are cleared, while the type stays at
        // SALIDA for the next one.
        QCOMPARE(p.monto->value(), 0.0);
        QVERIFY(p.concepto->text().isEmpty());
        QCOMPARE(p.tipo_caja->currentText(), SALIDA);

        p.producto->setCurrentIndex(0);
        p.cantidad->setValue(2);
        p.motivo->setText(QStringLiteral("surtido"));
        {
            Respondedor r({si});
            p.btn_inv->click();
            QTRY_VERIFY(r.terminado());
        }
        // Two movements have been registered by now, yet the callback has run once.
        QCOMPARE(cambios, 1);
        // There is a single size in this database, so the query needs no filter: 3 + 2 = 5.
        QCOMPARE(cuenta(*base_, QStringLiteral("SELECT stock FROM variantes")), 5);
        QCOMPARE(p.modelo_inv->rowCount(), 1);
        QCOMPARE(p.modelo_inv->data(p.modelo_inv->index(0, 1)).toString(), QStringLiteral("Pastel (Chico)"));
        QCOMPARE(p.modelo_inv->data(p.modelo_inv->index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(COLOR_ENTRADA));
        // Product and type stay chosen; quantity and reason start again.
        QCOMPARE(p.variante_elegida().has_value(), true);
        QCOMPARE(p.cantidad->value(), 1);
        QVERIFY(p.motivo->text().isEmpty());
    }

    void error_de_almacen_con_el_candado_tomado() {
        TabMovimientos p(*db_, [] { return QStringLiteral("ana"); });
        p.monto->setValue(80);
        p.concepto->setText(QStringLiteral("Cambio para la caja"));
        // The other connection holds the write lock, as the phone does during an operation.
        Database otra(base_->ruta());
        // Takes the write lock at once instead of at the first write. The page was built earlier,
        // so its own reading is already done.
        otra.begin_immediate();
        // Set on the page's connection, so that its attempt to write gives up after a tenth of a
        // second and the test does not sit through a longer wait.
        db_->conn->ejecutar_directo(QStringLiteral("PRAGMA busy_timeout = 100"));
        Respondedor r({si, cerrar});
        p.btn_caja->click();
        QTRY_VERIFY(r.terminado());
        // The lock is held until both dialogs have been answered, so the attempt cannot succeed
        // late.
        otra.conn->rollback();
        // Checked before the second text is used, because the index below needs two entries.
        QCOMPARE(r.vistos.size(), 2);
        QVERIFY2(r.vistos[1].startsWith(QStringLiteral("Error: ") + messagebox::FRASE_GENERAL + QLatin1Char('\n')),
                 qPrintable(r.vistos[1]));
        // The detail after the general sentence is SQLite's own wording, which proves that the
        // failure came from the lock and not from some other error.
        QVERIFY2(r.vistos[1].contains(QStringLiteral("locked")), qPrintable(r.vistos[1]));
        // The page stays as it was: the form keeps its inputs, nothing was written.
        QCOMPARE(p.monto->value(), 80.0);
        QCOMPARE(p.concepto->text(), QStringLiteral("Cambio para la caja"));
        QCOMPARE(cuenta(*base_, QStringLiteral("SELECT COUNT(*) FROM movimientos_caja")), 0);
        QCOMPARE(p.modelo_caja->rowCount(), 0);
    }
};

QTEST_MAIN(PruebaAdministracion)
#include "test_administracion_qt.moc"
