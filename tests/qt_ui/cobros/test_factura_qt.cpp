// The invoice dialog driven through its widgets against a real HTTP server that
// plays Facturama: what the form shows for a walk-in sale and for a customer, what
// is refused before anything is sent, the exact invoice sent, what is recorded on
// success and on failure, the PDF saved, the two guards against a second real
// invoice, and the sales history's invoice button. With DORVENA_GALERIA set to a
// folder, the dialog and the page are also saved there as PNG.
#include "apoyo.h"
#include "facturama_falso.h"
#include "modales.h"
#include "base/rutas.h"
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/cobros/factura_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "servicios/cfdi.h"
#include "servicios/seguridad_secretos.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using messagebox::Mensaje;
using messagebox::Silenciar;
using nlohmann::json;

namespace {

const QString USUARIO = QStringLiteral("pasteleria@ejemplo.mx");
const QString CLAVE = QStringLiteral("clave-Ñ:secreta");
// Must equal the UUID that FacturamaFalso puts in its default stamp, because tests look for this
// value both in the closing message and in the recorded row.
const QString UUID = QStringLiteral("6F1C2A4B-0D3E-4F5A-9B8C-7D6E5F4A3B2C");

// Returns before showing the widget when DORVENA_GALERIA is unset, so an ordinary run opens no
// extra window here. Pending events are processed between show and grab so that the picture has
// the final layout. The result of save is not looked at, so a picture that cannot be written does
// not fail a test.
void guardar(QWidget* w, const QString& nombre) {
    const QString carpeta = qEnvironmentVariable("DORVENA_GALERIA");
    if (carpeta.isEmpty()) return;
    w->show();
    QCoreApplication::processEvents();
    w->grab().save(carpeta + QLatin1Char('/') + nombre + QStringLiteral(".png"));
}

// Needs type, title and text to match exactly in one and the same message, and tolerates other
// messages around it. Tests that must rule out a second message compare the size of the registry
// instead.
bool hay(const std::vector<Mensaje>& r, const QString& tipo, const QString& titulo, const QString& texto) {
    for (const Mensaje& m : r)
        if (m.tipo == tipo && m.titulo == titulo && m.texto == texto) return true;
    return false;
}

// get throws when the value is not a JSON string, so comparing through this helper also proves
// that quantities and amounts travel as strings and not as JSON numbers.
QString texto(const json& j) { return QString::fromStdString(j.get<std::string>()); }

}  // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name without the suffix. The base class provides the database (db) and its folder (base),
// while preparar and terminar set up and undo what invoicing needs on top of them.
class PruebaFacturaQt : public PruebaConBase {
    Q_OBJECT
    QTemporaryDir carpeta_;
    // Filled by preparar, so vender(true) and the tests that edit the customer depend on it having
    // run first.
    qint64 cliente_id_ = 0;

protected:
    // The key file and the base folder are redirected before the account is stored, so that
    // whatever saving it or running a test writes there lands in temporary folders and not in the
    // user's own.
    void preparar() override {
        secretos::fijar_archivo_clave(carpeta_.filePath(QStringLiteral("dorvena/clave_secretos")));
        rutas::fijar_base_dir(base->dir().path());
        cfdi::guardar_config_facturacion(*db, {USUARIO, CLAVE, true});
        // The store's postal code differs on purpose from the customer's 66220: one is expected in
        // ExpeditionPlace and the other in the receiver's TaxZipCode, so swapping them would be
        // noticed.
        db->set_config(clave_config::CODIGO_POSTAL_FARMACIA, QStringLiteral("64000"));
        // The RFC is stored in lower case so that tests can tell what the form shows
        // (dfn010203ab4) from what is sent and recorded (DFN010203AB4).
        cliente_id_ = db->agregar_cliente({.nombre = QStringLiteral("Dulces Finos del Norte"),
                                           .telefono = QStringLiteral("8112345678"),
                                           .rfc = QStringLiteral("dfn010203ab4"),
                                           .uso_cfdi = QStringLiteral("G03"),
                                           .regimen_fiscal = QStringLiteral("601"),
                                           .codigo_postal_fiscal = QStringLiteral("66220")});
    }
    // Neither setting may go on pointing at this test's temporary folders once it is over.
    void terminar() override {
        rutas::fijar_base_dir(QString());
        secretos::fijar_archivo_clave(QString());
    }

    // A sale of a cake whose product has its own SAT keys, bread without keys and a
    // service line, to the customer or over the counter, with a customer discount.
    qint64 vender(bool con_cliente, double descuento = 0) {
        // Creates a new product with a single variant and returns the cart line for it. The SAT
        // keys go into the product and not into the cart line, so an invoice can carry them only
        // by looking the product up again.
        auto articulo = [&](const QString& nombre, double precio, const QString& clave, const QString& unidad) {
            DatosProducto p;
            p.nombre = nombre;
            p.categoria = QStringLiteral("Pasteles");
            p.precio_venta = precio;
            p.clave_prod_serv = clave;
            p.clave_unidad = unidad;
            DatosVariante v;
            v.tamano = QStringLiteral("Mediano");
            v.stock = 100;
            const qint64 pid = db->agregar_producto_con_variantes(p, {v});
            // The variant's id is not returned on creation, so it is read back; index 0 is enough
            // because the product was given just one variant.
            const qint64 vid = db->listar_variantes_producto(pid)[0].entero("id");
            return RenglonCarrito{.variante_id = vid, .producto_id = pid, .nombre = nombre,
                                  .variante_desc = QStringLiteral("Mediano"), .precio_unitario = precio,
                                  .categoria = p.categoria};
        };
        // Two cakes at 350 make 700, the only line whose product has keys of its own.
        RenglonCarrito pastel = articulo(QStringLiteral("Pastel de chocolate"), 350, QStringLiteral("50181909"),
                                         QStringLiteral("XBX"));
        pastel.cantidad = 2;
        // Three at 12.50 make 37.50, which brings half a peso into the total. Its empty keys must
        // lead to the generic ones on the invoice.
        RenglonCarrito concha = articulo(QStringLiteral("Concha"), 12.5, QString(), QString());
        concha.cantidad = 3;
        // Has no variant or product id, so there is no product from which keys could be taken.
        RenglonCarrito decorado{.nombre = QStringLiteral("Decorado con nombre"), .cantidad = 1,
                                .precio_unitario = 80};
        // The cart order matters: the tests expect the cake, the bread and the service as invoice
        // items 0, 1 and 2. Paying with "Efectivo" is what later appears as PaymentForm 01.
        return db->registrar_venta({pastel, concha, decorado}, QStringLiteral("Efectivo"),
                                   con_cliente ? QStringLiteral("Dulces Finos del Norte") : QString(), 2000,
                                   QStringLiteral("ana"),
                                   {.descuento_porcentaje = descuento,
                                    .cliente_id = con_cliente ? std::optional<qint64>(cliente_id_) : std::nullopt});
    }

    // Clicks "Generar y timbrar" and waits for the answer of the service.
    static void timbrar_y_esperar(DialogoGenerarFactura& d) {
        // The click only starts the request; the answer is handled by the event loop, which the
        // next line keeps running for up to 20 seconds. Callers hold a Silenciar meanwhile, since
        // a real message box would wait for somebody to close it. A timeout marks the test as
        // failed but returns from this helper alone.
        QTest::mouseClick(d.boton_timbrar(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!d.en_curso(), 20000);
    }

private slots:
    // ---------------------------------------------------------------- the form

    void una_venta_de_mostrador_llena_el_publico_en_general() {
        const qint64 id = vender(false);
        DialogoGenerarFactura d(nullptr, *db, id);
        // The sale number is padded to six digits: sale 7 reads #000007.
        QCOMPARE(d.windowTitle(), QString::asprintf("Generar factura — venta #%06lld", id));
        QVERIFY(d.minimumWidth() >= 460);
        // The lines add up to 700 + 37.50 + 80 = 817.50, and the amount expected here is the whole
        // peso 818.00.
        QCOMPARE(d.linea_total()->text(), QStringLiteral("Total de la venta: $818.00"));
        // A sale without a customer takes the generic receiver: this RFC and name, regime 616 and
        // use S01. The combo boxes are checked by their data, the bare key, because the visible
        // text also carries the description.
        QCOMPARE(d.rfc()->text(), QStringLiteral("XAXX010101000"));
        QCOMPARE(d.nombre()->text(), QStringLiteral("PUBLICO EN GENERAL"));
        QCOMPARE(d.regimen()->currentData().toString(), QStringLiteral("616"));
        QCOMPARE(d.regimen()->currentText(), QStringLiteral("616 - Sin obligaciones fiscales"));
        QCOMPARE(d.uso()->currentData().toString(), QStringLiteral("S01"));
        QCOMPARE(d.regimen()->count(), int(cfdi::REGIMENES_FISCALES.size()));
        QCOMPARE(d.uso()->count(), int(cfdi::USOS_CFDI.size()));
        // The postal code has no default for a counter sale, which is what makes the click further
        // down fail.
        QVERIFY(d.codigo_postal()->text().isEmpty());
        QCOMPARE(d.boton_timbrar()->text(), QStringLiteral("Generar y timbrar"));
        guardar(&d, QStringLiteral("factura_formulario"));

        // The postal code must be typed before anything is sent.
        FacturamaFalso pac;
        // The server is already listening and the messages are captured before the click, so a
        // request sent too early would be counted and the error box cannot block the test.
        Silenciar s;
        QTest::mouseClick(d.boton_timbrar(), Qt::LeftButton);
        QVERIFY(hay(s.registro(), QStringLiteral("error"), QStringLiteral("Faltan datos"),
                    QStringLiteral("Todos los campos marcados con * son obligatorios.")));
        // A refused form leaves no trace: nothing reached the server and no row was written, not
        // even one with an error state.
        QVERIFY(pac.peticiones().empty());
        QVERIFY(db->cfdis_por_venta(id).empty());
    }

    void una_venta_a_cliente_llena_sus_datos() {
        const qint64 id = vender(true);
        DialogoGenerarFactura d(nullptr, *db, id);
        // Shown exactly as stored, in lower case; the change to upper case is expected only in
        // what is sent and recorded.
        QCOMPARE(d.rfc()->text(), QStringLiteral("dfn010203ab4"));
        QCOMPARE(d.nombre()->text(), QStringLiteral("Dulces Finos del Norte"));
        QCOMPARE(d.regimen()->currentData().toString(), QStringLiteral("601"));
        QCOMPARE(d.uso()->currentData().toString(), QStringLiteral("G03"));
        // Unlike a counter sale, the customer's own postal code comes filled in, so this form can
        // be stamped without typing anything.
        QCOMPARE(d.codigo_postal()->text(), QStringLiteral("66220"));
    }

    void un_cliente_con_datos_raros_data() {
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("uso");
        QTest::addColumn<QString>("rfc_visto");
        QTest::addColumn<QString>("regimen_visto");
        QTest::addColumn<QString>("uso_visto");
        // An empty field counts as missing; a key that is not in the list leaves the first entry.
        QTest::newRow("vacíos") << "" << "" << "" << "XAXX010101000" << "616" << "S01";
        // Here the RFC is valid text and stays, while 999 and P01 match no entry, so both lists
        // remain on their first one, 601 and G01. That differs from the empty row, which falls
        // back to the values of the general public, 616 and S01.
        QTest::newRow("claves viejas") << "AAA010101AAA" << "999" << "P01" << "AAA010101AAA" << "601" << "G01";
    }
    void un_cliente_con_datos_raros() {
        QFETCH(QString, rfc);
        QFETCH(QString, regimen);
        QFETCH(QString, uso);
        QFETCH(QString, rfc_visto);
        QFETCH(QString, regimen_visto);
        QFETCH(QString, uso_visto);
        // The customer is edited before the sale is made and the dialog is built, so the form
        // meets these values from the start.
        db->editar_cliente(cliente_id_, {.nombre = QStringLiteral("Dulces Finos del Norte"),
                                         .telefono = QStringLiteral("8112345678"), .rfc = rfc, .uso_cfdi = uso,
                                         .regimen_fiscal = regimen});
        DialogoGenerarFactura d(nullptr, *db, vender(true));
        QCOMPARE(d.rfc()->text(), rfc_visto);
        QCOMPARE(d.regimen()->currentData().toString(), regimen_visto);
        QCOMPARE(d.uso()->currentData().toString(), uso_visto);
    }

    // ---------------------------------------------------------------- refused before sending

    void se_rechaza_antes_de_enviar_data() {
        // Each row spoils one thing and leaves the rest valid, so that the message can come from
        // one check alone. The configuration rows therefore type a correct postal code, 64000.
        QTest::addColumn<QString>("cp");
        QTest::addColumn<QString>("config");       // stored config_facturacion, or "=" to keep it
        QTest::addColumn<QString>("cp_tienda");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("mensaje");
        // 6422 has the wrong length; 6422a in the next row has the right length but is not all
        // digits, so counting characters would not be enough to refuse it.
        QTest::newRow("cp de 4") << "6422" << "=" << "64000" << "Error" << "El código postal fiscal debe tener 5 dígitos.";
        QTest::newRow("cp con letra") << "6422a" << "=" << "64000" << "Error"
                                      << "El código postal fiscal debe tener 5 dígitos.";
        QTest::newRow("sin cuenta") << "64000" << "" << "64000" << "Falta configuración"
                                    << "Configura primero Configuración > Mi Sistema > Facturación (CFDI) con tus "
                                       "credenciales de Facturama.";
        QTest::newRow("sin cp de la tienda") << "64000" << "=" << "" << "Falta configuración"
                                             << "Falta el código postal del establecimiento — captúralo en Configuración "
                                                "> Mi Sistema > Modificar información de tienda.";
        // Text that is not JSON must be reported as invalid, apart from the "sin cuenta" row,
        // where the account is simply missing.
        QTest::newRow("cuenta ilegible") << "64000" << "{roto" << "64000" << "Error"
                                         << "La configuración de facturación es inválida. Vuelve a configurarla.";
    }
    void se_rechaza_antes_de_enviar() {
        QFETCH(QString, cp);
        QFETCH(QString, config);
        QFETCH(QString, cp_tienda);
        QFETCH(QString, titulo);
        QFETCH(QString, mensaje);
        // The mark "=" is needed because an empty string is itself a tested value. Tests further
        // down stamp with a working account, so they rely on preparar storing it again after these
        // rows have overwritten it.
        if (config != QLatin1String("=")) db->set_config(clave_config::CONFIG_FACTURACION, config);
        db->set_config(clave_config::CODIGO_POSTAL_FARMACIA, cp_tienda);
        const qint64 id = vender(false);
        FacturamaFalso pac;
        DialogoGenerarFactura d(nullptr, *db, id);
        // The sale has no customer, so the postal code starts empty and the row's value is the one
        // that gets checked.
        d.codigo_postal()->setText(cp);
        Silenciar s;
        QTest::mouseClick(d.boton_timbrar(), Qt::LeftButton);
        // Exactly one message: the first failed check must stop the others as well as the sending.
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0], (Mensaje{QStringLiteral("error"), titulo, mensaje}));
        // The form must remain usable, with the button live, so that the user can correct the data
        // and click again.
        QVERIFY(!d.en_curso());
        QVERIFY(d.boton_timbrar()->isEnabled());
        QVERIFY(pac.peticiones().empty());
        QVERIFY(db->cfdis_por_venta(id).empty());
    }

    // ---------------------------------------------------------------- stamping

    // The whole road: the invoice sent, its documents fetched, the record, the PDF saved.
    void timbra_guarda_y_ofrece_el_pdf() {
        // The 10 percent discount separates the list price from the amount charged, which the
        // checks on the items below need in order to tell one from the other.
        const qint64 id = vender(true, 10);
        FacturamaFalso pac;
        const QString destino = carpeta_.filePath(QStringLiteral("mi_factura.pdf"));
        QString sugerida;
        DialogoGenerarFactura d(nullptr, *db, id, [] { return QStringLiteral("ana"); });
        // The steps answer the windows in the order they open: the click starts the stamping, then
        // the save dialog appears, and last the closing message. They are prepared before ejecutar
        // because that call does not return until the dialog closes.
        Respondedor r({con<DialogoGenerarFactura>([](DialogoGenerarFactura* dlg) {
                           QTest::mouseClick(dlg->boton_timbrar(), Qt::LeftButton);
                       }),
                       con<QFileDialog>([&](QFileDialog* f) {
                           // Read before the field is overwritten, and kept in an outer variable
                           // so that it can be compared once the dialogs are closed.
                           sugerida = f->selectedFiles().value(0);
                           QCOMPARE(f->windowTitle(), QStringLiteral("Guardar factura"));
                           // Typed into the name field, as a person does.
                           QLineEdit* nombre = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                           QVERIFY(nombre);
                           nombre->setText(destino);
                           static_cast<QDialog*>(f)->accept();  // QFileDialog's own accept, through the public one
                       }),
                       con<QMessageBox>([](QMessageBox* m) { m->button(QMessageBox::Ok) ? m->button(QMessageBox::Ok)->click()
                                                                                         : m->buttons().value(0)->click(); })});
        // Accepted means that the dialog closed itself after the stamp, since no step closes it.
        QCOMPARE(messagebox::ejecutar(d), int(QDialog::Accepted));
        QVERIFY(r.terminado());
        QVERIFY(d.timbrada);
        QCOMPARE(r.mensajes.back().titulo, QStringLiteral("Factura timbrada"));
        QCOMPARE(r.mensajes.back().texto, QStringLiteral("La factura se timbró correctamente.\nUUID: ") + UUID);
        // Compared with the function that builds the path and then, by file name alone, with a
        // literal: sale 7 would suggest factura_venta_000007.pdf.
        QCOMPARE(sugerida, factura_qt::ruta_sugerida_pdf(id));
        QCOMPARE(QFileInfo(sugerida).fileName(), QString::asprintf("factura_venta_%06lld.pdf", id));
        QVERIFY(QFileInfo(rutas::FACTURAS_DIR()).isDir());  // the invoices folder is made when missing

        // What went out: the stamp, then the XML and the PDF of the id it returned.
        const auto p = pac.peticiones();
        // The order is fixed: the two downloads need the id fac-123, which is known only from the
        // answer to the stamp.
        QCOMPARE(p.size(), size_t(3));
        QCOMPARE(p[0].ruta, QStringLiteral("/sandbox/3/cfdis"));
        QCOMPARE(p[1].ruta, QStringLiteral("/sandbox/Cfdi/xml/issued/fac-123"));
        QCOMPARE(p[2].ruta, QStringLiteral("/sandbox/Cfdi/pdf/issued/fac-123"));
        const json enviado = json::parse(p[0].cuerpo.toStdString());
        QCOMPARE(texto(enviado["Receiver"]["Rfc"]), QStringLiteral("DFN010203AB4"));  // typed lower case, sent upper
        QCOMPARE(texto(enviado["Receiver"]["TaxZipCode"]), QStringLiteral("66220"));
        QCOMPARE(texto(enviado["Receiver"]["FiscalRegime"]), QStringLiteral("601"));
        QCOMPARE(texto(enviado["Receiver"]["CfdiUse"]), QStringLiteral("G03"));
        // The store's code and not the receiver's 66220 checked above.
        QCOMPARE(texto(enviado["ExpeditionPlace"]), QStringLiteral("64000"));
        QCOMPARE(texto(enviado["PaymentForm"]), QStringLiteral("01"));
        const json& items = enviado["Items"];
        QCOMPARE(items.size(), size_t(3));
        // The cake's product keys; the bread without keys and the service line the generic ones.
        QCOMPARE(texto(items[0]["ProductCode"]), QStringLiteral("50181909"));
        QCOMPARE(texto(items[0]["UnitCode"]), QStringLiteral("XBX"));
        for (int i : {1, 2}) {
            QCOMPARE(texto(items[i]["ProductCode"]), QStringLiteral("01010101"));
            QCOMPARE(texto(items[i]["UnitCode"]), QStringLiteral("H87"));
            QCOMPARE(texto(items[i]["Unit"]), QStringLiteral("Pieza"));
        }
        // Each line at its list price, the customer's discount stated apart, the tax on what was charged.
        auto [venta, detalle] = db->obtener_venta(id);
        // Items and stored sale lines are compared by position, so the invoice must keep the order
        // of the sale. Prices and bases are turned into centavos and then into text on the
        // expected side, so the match is exact and free of floating point noise.
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(texto(items[i]["Description"]), detalle[i].texto("nombre_producto"));
            QCOMPARE(texto(items[i]["Quantity"]), QString::number(detalle[i].entero("cantidad")));
            QCOMPARE(texto(items[i]["UnitPrice"]), cfdi::texto_centavos(cfdi::a_centavos(detalle[i].real("precio_unitario"))));
            // The base is the stored subtotal, while UnitPrice is the stored list price; a
            // discount already taken off the price would break the pair.
            QCOMPARE(texto(items[i]["Taxes"][0]["Base"]), cfdi::texto_centavos(cfdi::a_centavos(detalle[i].real("subtotal"))));
            // Checks that the discount is stated on each of the three lines, the service included,
            // but not its amount.
            QVERIFY(items[i].contains("Discount"));
        }

        // The record.
        const auto filas = db->cfdis_por_venta(id);
        QCOMPARE(filas.size(), size_t(1));
        const FacturaCfdi& f = filas[0];
        QCOMPARE(f.texto("estado"), QStringLiteral("timbrada"));
        QCOMPARE(f.texto("uuid"), UUID);
        QCOMPARE(f.texto("serie"), QStringLiteral("A"));
        QCOMPARE(f.texto("folio"), QStringLiteral("17"));
        // The row keeps the upper case RFC that was sent and not the text of the form, so the
        // record agrees with the invoice.
        QCOMPARE(f.texto("receptor_rfc"), QStringLiteral("DFN010203AB4"));
        QCOMPARE(f.texto("receptor_nombre"), QStringLiteral("Dulces Finos del Norte"));
        QCOMPARE(f.real("total"), venta->real("total"));
        QCOMPARE(f.texto("xml"), QString::fromUtf8(pac.xml));
        // The XML is kept as text but the PDF as base64, so it is decoded before comparing it with
        // the bytes served.
        QCOMPARE(QByteArray::fromBase64(f.texto("pdf_base64").toLatin1()), pac.pdf);
        QCOMPARE(f.texto("empleado_usuario"), QStringLiteral("ana"));

        // The file must be at the typed path and not at the suggested one, with the same bytes
        // that the service returned.
        QFile guardado(destino);
        QVERIFY(guardado.open(QIODevice::ReadOnly));
        QCOMPARE(guardado.readAll(), pac.pdf);
    }

    // A refusal is recorded with the service's message and the form stays for another try.
    void un_error_se_anota_y_se_puede_reintentar() {
        const qint64 id = vender(false);
        FacturamaFalso pac;
        // This answer holds for whatever is requested until responder_con is called again, so the
        // first try fails at the stamp.
        pac.responder_con([](const FacturamaFalso::Peticion&) {
            return FacturamaFalso::Respuesta{400, R"({"Message":"El RFC del receptor no está en la lista del SAT."})"};
        });
        DialogoGenerarFactura d(nullptr, *db, id);
        d.codigo_postal()->setText(QStringLiteral("64000"));
        // Shown without a modal loop, so that the test keeps control and can press the button
        // twice on the same dialog.
        d.show();
        {
            // Each try has its own Silenciar in its own block, so the messages of the first cannot
            // satisfy the check of the second.
            Silenciar s;
            timbrar_y_esperar(d);
            QVERIFY(hay(s.registro(), QStringLiteral("error"), QStringLiteral("Error al timbrar"),
                        QStringLiteral("El RFC del receptor no está en la lista del SAT.")));
        }
        // The text must come back from "Timbrando..." and the status line must be cleared, or the
        // form would look as if it were still waiting.
        QCOMPARE(d.boton_timbrar()->text(), QStringLiteral("Generar y timbrar"));
        QVERIFY(d.boton_timbrar()->isEnabled());
        QVERIFY(d.estado()->text().isEmpty());
        QVERIFY(!d.timbrada);
        auto filas = db->cfdis_por_venta(id);
        QCOMPARE(filas.size(), size_t(1));
        // Even a refused attempt leaves one row, with the service's message and the receiver that
        // was tried.
        QCOMPARE(filas[0].texto("estado"), QStringLiteral("error"));
        QCOMPARE(filas[0].texto("error"), QStringLiteral("El RFC del receptor no está en la lista del SAT."));
        QCOMPARE(filas[0].texto("receptor_rfc"), QStringLiteral("XAXX010101000"));
        QCOMPARE(filas[0].texto("receptor_nombre"), QStringLiteral("PUBLICO EN GENERAL"));
        QVERIFY(filas[0].opt_texto("empleado_usuario") == std::nullopt);  // no user given, none recorded
        QVERIFY(filas[0].opt_texto("uuid") == std::nullopt);

        // The second try goes through.
        pac.responder_con(nullptr);
        {
            Silenciar s;
            timbrar_y_esperar(d);
            QVERIFY(hay(s.registro(), QStringLiteral("info"), QStringLiteral("Factura timbrada"),
                        QStringLiteral("La factura se timbró correctamente.\nUUID: ") + UUID));
        }
        QVERIFY(d.timbrada);
        filas = db->cfdis_por_venta(id);
        // The failed attempt is not replaced: there are now two rows, and the stamped one comes
        // first because they are listed newest first.
        QCOMPARE(filas.size(), size_t(2));
        QCOMPARE(filas[0].texto("estado"), QStringLiteral("timbrada"));
    }

    // While the service is being asked the dialog stays, so its answer reaches the record.
    void no_se_cierra_mientras_timbra() {
        const qint64 id = vender(false);
        FacturamaFalso pac;
        pac.responder_con([](const FacturamaFalso::Peticion& p) {
            FacturamaFalso::Respuesta r{201, QByteArray::fromStdString(FacturamaFalso::timbre(QString()).dump())};
            // Only the stamp is delayed. The 1.5 seconds leave time to try closing the dialog
            // while the request is surely still pending.
            if (p.ruta.endsWith(QLatin1String("/3/cfdis"))) r.retraso_ms = 1500;
            return r;
        });
        DialogoGenerarFactura d(nullptr, *db, id);
        d.codigo_postal()->setText(QStringLiteral("64000"));
        d.show();
        Silenciar s;
        QTest::mouseClick(d.boton_timbrar(), Qt::LeftButton);
        // The click returns at once with the request under way, which is why the waiting texts can
        // be checked from here.
        QVERIFY(d.en_curso());
        QCOMPARE(d.boton_timbrar()->text(), QStringLiteral("Timbrando..."));
        QVERIFY(!d.boton_timbrar()->isEnabled());
        QCOMPARE(d.estado()->text(), QStringLiteral("Enviando al PAC, un momento..."));
        // Three ways out are tried, a direct reject, the Escape key and closing the window,
        // because they may reach the dialog by different paths. If one got through, the answer
        // would arrive with no dialog to record it.
        d.reject();
        QTest::keyClick(&d, Qt::Key_Escape);
        d.close();
        QVERIFY(d.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!d.en_curso(), 20000);
        QVERIFY(d.timbrada);
        QCOMPARE(db->cfdis_por_venta(id).size(), size_t(1));
    }

    // A stamp whose documents cannot be fetched is recorded without them and offers no PDF.
    void sin_documentos_no_hay_pdf_que_guardar_data() {
        QTest::addColumn<bool>("con_id");
        // With an Id both downloads are tried and refused; without one there is nothing to ask
        // for. Both rows must end in the same record.
        QTest::newRow("descarga falla") << true;
        QTest::newRow("respuesta sin Id") << false;
    }
    void sin_documentos_no_hay_pdf_que_guardar() {
        QFETCH(bool, con_id);
        const qint64 id = vender(false);
        FacturamaFalso pac;
        pac.responder_con([con_id](const FacturamaFalso::Peticion& p) {
            if (p.ruta.endsWith(QLatin1String("/3/cfdis"))) {
                json t = FacturamaFalso::timbre();
                // Taking out the Id leaves the UUID in place, so the stamp still counts as valid.
                if (!con_id) t.erase("Id");
                return FacturamaFalso::Respuesta{201, QByteArray::fromStdString(t.dump())};
            }
            // Reached by the two download requests, since the stamp has already been answered
            // above.
            return FacturamaFalso::Respuesta{500, R"({"Message":"No disponible."})"};
        });
        DialogoGenerarFactura d(nullptr, *db, id);
        d.codigo_postal()->setText(QStringLiteral("64000"));
        // Only the closing message: a save dialog would meet the wrong step and fail.
        Respondedor r({con<DialogoGenerarFactura>([](DialogoGenerarFactura* dlg) {
                           QTest::mouseClick(dlg->boton_timbrar(), Qt::LeftButton);
                       }),
                       con<QMessageBox>([](QMessageBox* m) { m->buttons().value(0)->click(); })});
        // Missing documents do not turn the stamp into a failure: the dialog still closes as
        // accepted.
        QCOMPARE(messagebox::ejecutar(d), int(QDialog::Accepted));
        QCOMPARE(r.titulos(), QStringList{QStringLiteral("Factura timbrada")});
        const auto filas = db->cfdis_por_venta(id);
        QCOMPARE(filas.size(), size_t(1));
        QCOMPARE(filas[0].texto("estado"), QStringLiteral("timbrada"));
        QCOMPARE(filas[0].texto("uuid"), UUID);
        // The columns must be null and not empty text, so that a missing document can be told from
        // an empty one.
        QVERIFY(filas[0].opt_texto("xml") == std::nullopt);
        QVERIFY(filas[0].opt_texto("pdf_base64") == std::nullopt);
        // Three requests are the stamp, the XML and the PDF, so the PDF is asked for even after
        // the XML has failed; without an Id only the stamp goes out.
        QCOMPARE(pac.peticiones().size(), size_t(con_id ? 3 : 1));
    }

    // Stamped at the PAC but not recorded here: the button stays dead.
    void timbrada_sin_registro_no_se_reintenta() {
        const qint64 id = vender(false);
        // The trigger aborts just the insertion of stamped rows, which imitates a write failing
        // after the service has already issued the invoice.
        db->conn->ejecutar(QStringLiteral("CREATE TRIGGER sin_espacio BEFORE INSERT ON cfdis "
                                          "WHEN NEW.estado = 'timbrada' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
        // Committed so that a rollback after the failed insertion cannot take the trigger away
        // with it.
        db->conn->commit();
        FacturamaFalso pac;
        DialogoGenerarFactura d(nullptr, *db, id);
        d.codigo_postal()->setText(QStringLiteral("64000"));
        d.show();
        Silenciar s;
        timbrar_y_esperar(d);
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].titulo, QStringLiteral("⚠ Se timbró pero no se guardó localmente"));
        const QString t = s.registro()[0].texto;
        // Start and end are compared apart because the database's own error text stands between
        // them, and only its "disco lleno" part is known here.
        QVERIFY2(t.startsWith(QStringLiteral("La factura SÍ se timbró correctamente con el PAC (UUID: ") + UUID +
                              QStringLiteral("), pero no se pudo guardar el registro local:\n")),
                 qPrintable(t));
        QVERIFY(t.contains(QStringLiteral("disco lleno")));
        QVERIFY(t.endsWith(QStringLiteral("\n\nNO vuelvas a generar la factura para esta venta — ya existe. Anota este "
                                          "UUID y contacta a soporte.")));
        // A second click would issue another real invoice for the same sale, so the button stays
        // disabled and its text says why.
        QVERIFY(!d.boton_timbrar()->isEnabled());
        QCOMPARE(d.boton_timbrar()->text(), QStringLiteral("Ya se timbró — no reintentar"));
        QVERIFY(d.estado()->text().isEmpty());
        // The flag stays false although the service did stamp: here it tells that the stamp was
        // also recorded.
        QVERIFY(!d.timbrada);
        QVERIFY(d.isVisible());
        QTest::mouseClick(d.boton_timbrar(), Qt::LeftButton);
        // The three requests are those of the first click, the stamp and its two documents.
        QCOMPARE(pac.peticiones().size(), size_t(3));  // nothing more went out
    }

    // ---------------------------------------------------------------- already invoiced

    void una_venta_timbrada_muestra_su_factura() {
        const qint64 id = vender(false);
        db->registrar_cfdi({.venta_id = id, .estado = QStringLiteral("timbrada"), .receptor_rfc = QStringLiteral("XAXX010101000"),
                            .receptor_nombre = QStringLiteral("PUBLICO EN GENERAL"), .total = 818,
                            .uuid = QStringLiteral("AAAA-1111"), .folio = QStringLiteral("5")});
        // The error is recorded after the stamp and so is the newest row. The guard must look for
        // a stamped row anywhere among them; looking at the latest one would open the form again.
        db->registrar_cfdi({.venta_id = id, .estado = QStringLiteral("error"), .receptor_rfc = QStringLiteral("XAXX010101000"),
                            .receptor_nombre = QStringLiteral("PUBLICO EN GENERAL"), .total = 818,
                            .error = QStringLiteral("después")});
        DialogoGenerarFactura d(nullptr, *db, id);
        QVERIFY(d.ya_facturada);
        QCOMPARE(d.ya_facturada->texto("uuid"), QStringLiteral("AAAA-1111"));
        // In this mode the form is not built, so its accessors return null. Code that uses them
        // has to look at ya_facturada first.
        QVERIFY(!d.boton_timbrar());
        QVERIFY(!d.rfc());
        const QString fecha = d.ya_facturada->texto("fecha");
        QCOMPARE(d.datos_timbre()->text(), QStringLiteral("UUID: AAAA-1111\nFolio: 5\nFecha: ") + fecha);
        // The user needs to be able to copy the UUID to look the invoice up at the service.
        QVERIFY(d.datos_timbre()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QStringList textos;
        for (QLabel* l : d.findChildren<QLabel*>()) textos << l->text();
        QVERIFY(textos.contains(QStringLiteral("⚠ Esta venta ya tiene una factura timbrada.")));
        QVERIFY(textos.contains(QStringLiteral(
            "Volver a generarla crearía una segunda factura fiscal real para la misma venta. Si necesitas cancelarla o "
            "corregirla, hazlo directamente en tu cuenta de Facturama.")));
        QStringList botones;
        for (QPushButton* b : d.findChildren<QPushButton*>()) botones << b->text();
        // The whole list is compared, so no button that could stamp again may appear beside
        // "Cerrar".
        QCOMPARE(botones, QStringList{QStringLiteral("Cerrar")});
        guardar(&d, QStringLiteral("factura_ya_timbrada"));

        // Without uuid nor folio.
        const qint64 otra = vender(false);
        db->registrar_cfdi({.venta_id = otra, .estado = QStringLiteral("timbrada"), .receptor_rfc = QStringLiteral("X"),
                            .receptor_nombre = QStringLiteral("Y"), .total = 1});
        DialogoGenerarFactura d2(nullptr, *db, otra);
        // Only the start is compared, because the date that follows depends on when the test runs.
        QVERIFY(d2.datos_timbre()->text().startsWith(QStringLiteral("UUID: (no disponible)\nFolio: -\nFecha: ")));
    }

    void solo_errores_abre_el_formulario() {
        // A failed attempt is not an invoice, so rows in the error state alone must not block the
        // sale.
        const qint64 id = vender(false);
        db->registrar_cfdi({.venta_id = id, .estado = QStringLiteral("error"), .receptor_rfc = QStringLiteral("X"),
                            .receptor_nombre = QStringLiteral("Y"), .total = 818, .error = QStringLiteral("antes")});
        DialogoGenerarFactura d(nullptr, *db, id);
        QVERIFY(!d.ya_facturada);
        QVERIFY(d.boton_timbrar());
    }

    // Stamped meanwhile from another window: nothing is sent again.
    void timbrada_mientras_tanto_no_se_vuelve_a_timbrar() {
        const qint64 id = vender(false);
        FacturamaFalso pac;
        DialogoGenerarFactura d(nullptr, *db, id);
        d.codigo_postal()->setText(QStringLiteral("64000"));
        // Recorded after the dialog was built, when its form was already open. The check made on
        // opening cannot see this row, so the click has to ask the database again before sending.
        db->registrar_cfdi({.venta_id = id, .estado = QStringLiteral("timbrada"), .receptor_rfc = QStringLiteral("X"),
                            .receptor_nombre = QStringLiteral("Y"), .total = 818, .uuid = QStringLiteral("OTRA-1")});
        Silenciar s;
        QTest::mouseClick(d.boton_timbrar(), Qt::LeftButton);
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].titulo, QStringLiteral("Ya está facturada"));
        QVERIFY(s.registro()[0].texto.contains(QStringLiteral("OTRA-1")));
        QVERIFY(pac.peticiones().empty());
        // The single row is the one registered above: the refused click adds none, not even as an
        // error.
        QCOMPARE(db->cfdis_por_venta(id).size(), size_t(1));
    }

    // ---------------------------------------------------------------- the sales history

    void el_historial_abre_la_factura_de_la_venta_elegida() {
        // One counter sale and one customer sale, so that the RFC shown in the dialog tells which
        // of them was opened.
        const qint64 primera = vender(false);
        const qint64 segunda = vender(true);
        TabHistorial t(*db, [] { return QStringLiteral("ana"); });
        t.refrescar();
        QVERIFY(t.btn_factura);
        QCOMPARE(t.btn_factura->text(), QStringLiteral("🧾 Generar factura"));
        // Nothing is selected after loading, so there is no sale to invoice yet.
        QVERIFY(!t.btn_factura->isEnabled());
        t.tabla->selectRow(0);  // newest first: the second sale
        QVERIFY(t.btn_factura->isEnabled());
        guardar(&t, QStringLiteral("historial_con_factura"));
        QString titulo;
        // The click on the history's button does not return while the invoice dialog is open, so
        // this step has to be ready beforehand to read the dialog and reject it.
        Respondedor r({con<DialogoGenerarFactura>([&](DialogoGenerarFactura* d) {
            titulo = d->windowTitle();
            QCOMPARE(d->rfc()->text(), QStringLiteral("dfn010203ab4"));
            d->reject();
        })});
        QTest::mouseClick(t.btn_factura, Qt::LeftButton);
        QVERIFY(r.terminado());
        QCOMPARE(titulo, QString::asprintf("Generar factura — venta #%06lld", segunda));
        Q_UNUSED(primera);
        QVERIFY(t.btn_factura->isEnabled());  // the refresh keeps the chosen sale
    }
};

QTEST_MAIN(PruebaFacturaQt)
#include "test_factura_qt.moc"
