// The CFDI builder and the Facturama client: the amounts of every line and of the
// invoice to the cent, the exact JSON sent, and every way the service can fail,
// against a real HTTP server on 127.0.0.1 that plays Facturama.
#include "apoyo.h"
#include "facturama_falso.h"
#include "servicios/cfdi.h"
#include "servicios/seguridad_secretos.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace cfdi;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The password has a colon and a letter outside ASCII. Basic authentication joins user and
// password with a colon and encodes the bytes, so both characters would show a mistake in joining
// or encoding them.
const QString USUARIO = QStringLiteral("pasteleria@ejemplo.mx");
const QString CLAVE = QStringLiteral("clave-Ñ:secreta");

// The fields go in the order RFC, name, use of the invoice, tax regime and postal code. The record
// writes them in another order, so a swap here shows up in the exact JSON test.
Receptor receptor() {
    return {QStringLiteral("XAXX010101000"), QStringLiteral("PUBLICO EN GENERAL"), QStringLiteral("S01"),
            QStringLiteral("616"), QStringLiteral("06700")};
}

// The first line leaves its codes unset, so the defaults are seen in the record; the second sets
// them all. The second also carries a discount: 3 at 25 are 75, charged at 50. With VAT the lines
// come to 116.00 and 58.00.
std::vector<Item> dos_lineas() {
    return {
        Item{.descripcion = QStringLiteral("Pastel de tres leches"), .cantidad = 2, .precio_unitario = 50,
             .subtotal = 100},
        Item{.descripcion = QStringLiteral("Galletas de avena"), .cantidad = 3, .precio_unitario = 25, .subtotal = 50,
             .clave_prod_serv = QStringLiteral("50181900"), .clave_unidad = QStringLiteral("XBX"),
             .unidad = QStringLiteral("Caja"), .numero_identificacion = QStringLiteral("GAL-6")},
    };
}

// "1234.56" as cents; fails the test on any other form.
qint64 centavos(const ordered_json& v) {
    // The text is split and read as whole numbers, with no floating point, so sums can be compared
    // exactly: "1234.56" gives 123456. QCOMPARE cannot be used here because on failure it returns
    // without a value; the helper warns and gives back a figure far outside the amounts of these
    // tests.
    const QString t = QString::fromStdString(v.get<std::string>());
    const QStringList partes = t.split(QLatin1Char('.'));
    if (partes.size() != 2 || partes[1].size() != 2) {
        qWarning() << "no es un importe con dos decimales:" << t;
        return -999999999;
    }
    return partes[0].toLongLong() * 100 + partes[1].toLongLong();
}

// Port 0 lets the system choose a free one. The number has to be read while the server still
// listens.
int puerto_cerrado() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();  // closed again when s goes
}

}  // namespace

// Tests that need an answer create their own FacturamaFalso, which is enough for the client's
// requests to reach it, so they set no addresses themselves. The temporary folder belongs to the
// test object and so outlives each test that uses the key file in it.
class PruebaCfdi : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    // Runs before the first test. The key that encrypts the stored password goes to the temporary
    // folder, so a run does not use the key file of the person who runs it.
    void initTestCase() { secretos::fijar_archivo_clave(dir_.filePath(QStringLiteral("dorvena/clave_secretos"))); }
    void cleanupTestCase() { secretos::fijar_archivo_clave(QString()); }

    // ---------------------------------------------------------------- money

    void importes_de_una_linea_data() {
        // Each row gives what was sold and what was really charged, before VAT. The six texts
        // expected follow the order in which importes_de_una_linea builds its list, so a change in
        // one needs the same change in the other.
        QTest::addColumn<qint64>("cantidad");
        QTest::addColumn<double>("precio");
        QTest::addColumn<double>("subtotal");
        // What the invoice states: unit price, subtotal, discount, base, VAT, total.
        QTest::addColumn<QStringList>("esperado");
        // The plain case, with no discount: 2 x 50 = 100, 16 % of it is 16, and the total is 116.
        QTest::newRow("2 piezas de 50") << qint64(2) << 50.0 << 100.0
                                        << QStringList{"50.00", "100.00", "0.00", "100.00", "16.00", "116.00"};
        // The line's subtotal is taken to the cent before its VAT is worked out.
        QTest::newRow("subtotal 10.005") << qint64(1) << 10.005 << 10.005
                                         << QStringList{"10.01", "10.01", "0.00", "10.01", "1.60", "11.61"};
        // Three pieces at 25 list at 75 but were charged at 50. The 25 between them is stated as a
        // discount, and VAT is taken on the 50: 8.00.
        QTest::newRow("3x2 en galletas") << qint64(3) << 25.0 << 50.0
                                         << QStringList{"25.00", "75.00", "25.00", "50.00", "8.00", "58.00"};
        // The charge of 29.997 becomes 30.00 first, and the discount is what is left: 33.33 -
        // 30.00 = 3.33. Taking the discount from the rounded charge keeps subtotal less discount
        // equal to the base to the cent.
        QTest::newRow("10 % del cliente") << qint64(1) << 33.33 << 29.997
                                          << QStringList{"33.33", "33.33", "3.33", "30.00", "4.80", "34.80"};
        // 16 % of a few cents: below half a cent goes down, above it goes up.
        QTest::newRow("iva de 3 centavos") << qint64(1) << 0.03 << 0.03
                                           << QStringList{"0.03", "0.03", "0.00", "0.03", "0.00", "0.03"};
        // 16 % of 0.04 is 0.0064, which goes up to a cent; for the 0.03 above it is 0.0048, which
        // goes down to nothing.
        QTest::newRow("iva de 4 centavos") << qint64(1) << 0.04 << 0.04
                                           << QStringList{"0.04", "0.04", "0.00", "0.04", "0.01", "0.05"};
        QTest::newRow("iva 1.6048 baja") << qint64(1) << 10.03 << 10.03
                                         << QStringList{"10.03", "10.03", "0.00", "10.03", "1.60", "11.63"};
        QTest::newRow("iva 1.6064 sube") << qint64(1) << 10.04 << 10.04
                                         << QStringList{"10.04", "10.04", "0.00", "10.04", "1.61", "11.65"};
        // Binary noise of the stored figures does not move a cent.
        QTest::newRow("3 por 0.10") << qint64(3) << 0.1 << 0.1 + 0.1 + 0.1
                                    << QStringList{"0.10", "0.30", "0.00", "0.30", "0.05", "0.35"};
        // A large quantity must not gather error from the price: 1000 x 999.99 is exactly
        // 999990.00. The texts carry no thousands separator.
        QTest::newRow("mil pasteles") << qint64(1000) << 999.99 << 999990.0
                                      << QStringList{"999.99", "999990.00", "0.00", "999990.00", "159998.40",
                                                     "1159988.40"};
        // Charged above its list price: the least unit price that covers it, the rest a discount.
        QTest::newRow("cobrado de más") << qint64(3) << 10.0 << 31.0
                                        << QStringList{"10.34", "31.02", "0.02", "31.00", "4.96", "35.96"};
        // A free line is still stated at its list price, with a discount of the same amount. Base
        // and VAT are then zero, and so is the total.
        QTest::newRow("regalado") << qint64(1) << 80.0 << 0.0
                                  << QStringList{"80.00", "80.00", "80.00", "0.00", "0.00", "0.00"};
    }
    // Checks the figures twice, as worked out by importes_de and as written in the record. In the
    // row charged above its price, 31.00 / 3 is 10.33 and a fraction, so the unit price goes up to
    // 10.34; 3 x 10.34 = 31.02, and the discount of 0.02 brings the base back to 31.00. Rounding
    // down would give 30.99 and need a negative discount.
    void importes_de_una_linea() {
        QFETCH(qint64, cantidad);
        QFETCH(double, precio);
        QFETCH(double, subtotal);
        QFETCH(QStringList, esperado);
        const ImportesLinea l = importes_de(Item{.descripcion = QStringLiteral("x"), .cantidad = cantidad,
                                                 .precio_unitario = precio, .subtotal = subtotal});
        const QStringList visto{texto_centavos(l.precio_unitario), texto_centavos(l.subtotal),
                                texto_centavos(l.descuento),       texto_centavos(l.base),
                                texto_centavos(l.iva),             texto_centavos(l.total)};
        QCOMPARE(visto, esperado);

        // The same figures in the record sent to the service.
        const ordered_json c = construir_cfdi({QStringLiteral("06700")}, receptor(),
                                              {Item{.descripcion = QStringLiteral("x"), .cantidad = cantidad,
                                                    .precio_unitario = precio, .subtotal = subtotal}})["Items"][0];
        QCOMPARE(QString::fromStdString(c["UnitPrice"].get<std::string>()), esperado[0]);
        QCOMPARE(QString::fromStdString(c["Subtotal"].get<std::string>()), esperado[1]);
        // The Discount key is written only when there is something to discount; a line at full
        // price must not carry it, not even as 0.00.
        QCOMPARE(c.contains("Discount"), esperado[2] != QLatin1String("0.00"));
        if (c.contains("Discount")) QCOMPARE(QString::fromStdString(c["Discount"].get<std::string>()), esperado[2]);
        // Two keys are called Total: the one inside Taxes is the VAT, and the one of the item is
        // base plus VAT.
        QCOMPARE(QString::fromStdString(c["Taxes"][0]["Base"].get<std::string>()), esperado[3]);
        QCOMPARE(QString::fromStdString(c["Taxes"][0]["Total"].get<std::string>()), esperado[4]);
        QCOMPARE(QString::fromStdString(c["Total"].get<std::string>()), esperado[5]);
    }

    // Covers both the rounding to cents and the text made from them. Amounts that look like an
    // exact half follow their stored binary value, so 1.005 goes down here while 10.005, stored
    // slightly above the half, goes up in the table of lines.
    void texto_de_centavos_data() {
        QTest::addColumn<double>("pesos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cero") << 0.0 << "0.00";
        QTest::newRow("centavo") << 0.01 << "0.01";
        QTest::newRow("1.005 queda abajo") << 1.005 << "1.00";  // the binary value is below the half
        QTest::newRow("2.675 queda abajo") << 2.675 << "2.67";
        QTest::newRow("sin miles") << 1234567.5 << "1234567.50";
        // Five cents below zero have 0 whole pesos, which cannot carry a minus sign, so the sign
        // has to be written on its own.
        QTest::newRow("negativo") << -0.05 << "-0.05";
    }
    void texto_de_centavos() {
        QFETCH(double, pesos);
        QFETCH(QString, texto);
        QCOMPARE(texto_centavos(a_centavos(pesos)), texto);
    }

    // Whatever the lines, every item adds up on its own and the invoice's sums are
    // exactly the sums of its items.
    void las_cuentas_siempre_cuadran() {
        // The seed is fixed, so every run builds the same 300 invoices and a failure can be
        // repeated.
        QRandomGenerator azar(20261226);
        for (int vuelta = 0; vuelta < 300; ++vuelta) {
            std::vector<Item> items;
            const int n = 1 + int(azar.bounded(8));
            for (int i = 0; i < n; ++i) {
                // Quantities go from 1 to 40 and prices from 0.00 to 1999.99, since the limit
                // given to bounded is left out. A price of zero can therefore come up, and the
                // sums must hold for it too.
                const qint64 cantidad = 1 + azar.bounded(40);
                const double precio = azar.bounded(200000) / 100.0;
                // The first draw decides whether the line has a discount, and the second its size,
                // from 0 to 99 %. The charged subtotal is not rounded, so lines with fractions of
                // a cent reach the builder.
                const double descuento = azar.bounded(2) ? azar.bounded(100) / 100.0 : 0.0;
                items.push_back(Item{.descripcion = QStringLiteral("línea %1").arg(i), .cantidad = cantidad,
                                     .precio_unitario = precio, .subtotal = cantidad * precio * (1 - descuento)});
            }
            const ordered_json r = construir_cfdi({QStringLiteral("06700")}, receptor(), items);
            qint64 subtotal = 0, descuento = 0, iva = 0, total = 0;
            for (const auto& c : r["Items"]) {
                const qint64 cant = QString::fromStdString(c["Quantity"].get<std::string>()).toLongLong();
                const qint64 s = centavos(c["Subtotal"]);
                // A line without the Discount key counts as a discount of zero.
                const qint64 d = c.contains("Discount") ? centavos(c["Discount"]) : 0;
                const qint64 base = centavos(c["Taxes"][0]["Base"]);
                const qint64 i = centavos(c["Taxes"][0]["Total"]);
                const qint64 t = centavos(c["Total"]);
                // Holds exactly, in whole cents: the rounding of the charge must go into the
                // discount and never into quantity times unit price.
                QCOMPARE(s, cant * centavos(c["UnitPrice"]));
                QVERIFY(d >= 0);
                QCOMPARE(s - d, base);
                // VAT may differ from 16 % of the base by half a cent at most. Both sides are in
                // hundredths of a cent: for a base of 1003 cents, 16048 against 160 x 100 = 16000
                // differs by 48, within the 50 allowed.
                QVERIFY2(std::abs(i * 100 - base * 16) <= 50, qPrintable(QString::number(base)));
                QCOMPARE(base + i, t);
                subtotal += s;
                descuento += d;
                iva += i;
                total += t;
            }
            // The invoice's figures must be sums of lines already rounded. Two lines of 0.03 have
            // 0.00 of VAT each and so 0.00 together, while 16 % of their joint 0.06 would round to
            // 0.01 and no longer match the items.
            const Totales tot = totales_de(items);
            QCOMPARE(tot.subtotal, subtotal);
            QCOMPARE(tot.descuento, descuento);
            QCOMPARE(tot.iva, iva);
            QCOMPARE(tot.total, total);
            QCOMPARE(tot.subtotal - tot.descuento + tot.iva, tot.total);
        }
    }

    // ---------------------------------------------------------------- the record

    void el_registro_es_el_que_espera_facturama() {
        // The whole text is compared, so the order of the keys counts as well as their values;
        // ordered_json keeps them as they were inserted. Amounts, quantities and the two tax flags
        // are strings. Serie and Folio are present as null when not given.
        const ordered_json r = construir_cfdi({QStringLiteral("64000")}, receptor(), dos_lineas());
        const std::string esperado =
            R"({"Receiver":{"Name":"PUBLICO EN GENERAL","CfdiUse":"S01","Rfc":"XAXX010101000","FiscalRegime":"616","TaxZipCode":"06700"},)"
            R"("CfdiType":"I","ExpeditionPlace":"64000","Serie":null,"Folio":null,"PaymentForm":"01","PaymentMethod":"PUE","Exportation":"01",)"
            R"("Items":[)"
            R"({"Quantity":"2","ProductCode":"01010101","UnitCode":"H87","Unit":"Pieza","Description":"Pastel de tres leches",)"
            R"("IdentificationNumber":"","UnitPrice":"50.00","Subtotal":"100.00","TaxObject":"02",)"
            R"("Taxes":[{"Name":"IVA","Rate":"0.16","Total":"16.00","Base":"100.00","IsRetention":"false","IsFederalTax":"true"}],"Total":"116.00"},)"
            R"({"Quantity":"3","ProductCode":"50181900","UnitCode":"XBX","Unit":"Caja","Description":"Galletas de avena",)"
            R"("IdentificationNumber":"GAL-6","UnitPrice":"25.00","Subtotal":"75.00","Discount":"25.00","TaxObject":"02",)"
            R"("Taxes":[{"Name":"IVA","Rate":"0.16","Total":"8.00","Base":"50.00","IsRetention":"false","IsFederalTax":"true"}],"Total":"58.00"}]})";
        QCOMPARE(r.dump(), esperado);

        // The optional arguments are, in order, form of payment, method of payment, series and
        // folio. The call above leaves them out and gets "01", "PUE" and two nulls.
        const ordered_json con_folio = construir_cfdi({QStringLiteral("64000")}, receptor(), dos_lineas(),
                                                      QStringLiteral("03"), QStringLiteral("PPD"), QStringLiteral("B"),
                                                      QStringLiteral("88"));
        QCOMPARE(con_folio["Serie"], ordered_json("B"));
        QCOMPARE(con_folio["Folio"], ordered_json("88"));
        QCOMPARE(con_folio["PaymentForm"], ordered_json("03"));
        QCOMPARE(con_folio["PaymentMethod"], ordered_json("PPD"));
        // 116.00 + 58.00 = 174.00 in total, of which 16.00 + 8.00 = 24.00 is VAT.
        const Totales t = totales_de(dos_lineas());
        QCOMPARE(texto_centavos(t.total), QStringLiteral("174.00"));
        QCOMPARE(texto_centavos(t.iva), QStringLiteral("24.00"));
    }

    // ---------------------------------------------------------------- stamping

    void timbra_lo_construido() {
        // The fake server is created before the call and, with no answer set, replies with a good
        // stamp of its own, whose identifiers are checked below.
        FacturamaFalso pac;
        const ordered_json registro = construir_cfdi({QStringLiteral("64000")}, receptor(), dos_lineas());
        const Resultado r = timbrar_cfdi(registro, USUARIO, CLAVE, true);
        QVERIFY2(r.exito, qPrintable(r.mensaje()));
        // Checked before the record is dereferenced below, since a Resultado does not always hold
        // one.
        QVERIFY(r.json());
        QCOMPARE(uuid_de(*r.json()), std::optional<QString>(QStringLiteral("6F1C2A4B-0D3E-4F5A-9B8C-7D6E5F4A3B2C")));
        QCOMPARE(texto_de(*r.json(), "Id"), std::optional<QString>(QStringLiteral("fac-123")));
        QCOMPARE(texto_de(*r.json(), "Folio"), std::optional<QString>(QStringLiteral("17")));

        const auto p = pac.peticiones();
        // Exactly one request: a stamp sent twice could produce two invoices for one sale.
        QCOMPARE(p.size(), size_t(1));
        QCOMPARE(p[0].metodo, QStringLiteral("POST"));
        QCOMPARE(p[0].ruta, QStringLiteral("/sandbox/3/cfdis"));
        QCOMPARE(p[0].autorizacion, FacturamaFalso::basic(USUARIO, CLAVE));
        QCOMPARE(p[0].tipo_contenido, QByteArray("application/json"));
        QCOMPARE(p[0].cuerpo, QByteArray::fromStdString(registro.dump()));  // UTF-8, every byte as built
    }

    // Whatever shape the answer has, reading it must give a value or nothing, and not throw. The
    // folio may come as a number or as text and is read as text in both cases; null counts as
    // absent. The UUID is found only along Complement, TaxStamp and Uuid, each step being checked
    // for its type.
    void lo_que_se_guarda_de_un_timbre_data() {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("folio");
        QTest::newRow("completo") << QByteArray(R"({"Id":"x","Folio":17,"Complement":{"TaxStamp":{"Uuid":"U-1"}}})")
                                  << "U-1" << "17";
        QTest::newRow("sin complemento") << QByteArray(R"({"Id":"x","Folio":"9"})") << "" << "9";
        QTest::newRow("complemento no registro") << QByteArray(R"({"Complement":"nada"})") << "" << "";
        QTest::newRow("timbre no registro") << QByteArray(R"({"Complement":{"TaxStamp":[1]}})") << "" << "";
        QTest::newRow("uuid vacío") << QByteArray(R"({"Complement":{"TaxStamp":{"Uuid":""}},"Folio":null})") << ""
                                    << "";
    }
    void lo_que_se_guarda_de_un_timbre() {
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, uuid);
        QFETCH(QString, folio);
        const json j = json::parse(respuesta.toStdString());
        // value_or turns a missing value into an empty text, so the rows write "" for it.
        QCOMPARE(uuid_de(j).value_or(QString()), uuid);
        QCOMPARE(texto_de(j, "Folio").value_or(QString()), folio);
    }

    // What the service's refusals read as; never the password.
    void los_rechazos_se_leen_data() {
        // The rows follow the order in which a sentence is looked for: Message, with the entries
        // of ModelState below it as bullets; a lone ModelState entry without a bullet; the body
        // itself when it is a record with neither; and the HTTP status when it is not a record. A
        // 401 has a fixed sentence of its own, whatever the body says.
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("Message") << 400 << QByteArray(R"({"Message":"El RFC del receptor no existe."})")
                                 << "El RFC del receptor no existe.";
        QTest::newRow("Message y ModelState")
            << 400
            << QByteArray(R"({"Message":"La solicitud no es válida.","ModelState":{"cfdiToCreate.Receiver.Rfc":)"
                          R"(["El campo Rfc es obligatorio."],"cfdiToCreate.Items[0].ProductCode":["Clave inexistente."]}})")
            << "La solicitud no es válida.\n· El campo Rfc es obligatorio.\n· Clave inexistente.";
        QTest::newRow("solo ModelState") << 400 << QByteArray(R"({"ModelState":{"x":["Falta el código postal."]}})")
                                         << "Falta el código postal.";
        QTest::newRow("registro sin mensaje") << 500 << QByteArray(R"({"codigo":7})") << R"({"codigo":7})";
        QTest::newRow("no es JSON") << 502 << QByteArray("<html>Bad gateway</html>") << "Error HTTP 502";
        QTest::newRow("lista") << 400 << QByteArray(R"(["uno"])") << "Error HTTP 400";
        QTest::newRow("vacío") << 503 << QByteArray() << "Error HTTP 503";
        QTest::newRow("contraseña mala") << 401 << QByteArray(R"({"Message":"Authorization has been denied."})")
                                         << "Usuario o contraseña incorrectos.";
    }
    void los_rechazos_se_leen() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        FacturamaFalso pac;
        // The lambda holds the row's values by reference. They are declared before pac, so they
        // outlive the server that answers with them.
        pac.responder_con([&](const FacturamaFalso::Peticion&) { return FacturamaFalso::Respuesta{estado, cuerpo}; });
        const Resultado r = timbrar_cfdi(construir_cfdi({QStringLiteral("64000")}, receptor(), dos_lineas()), USUARIO,
                                         CLAVE, true);
        QVERIFY(!r.exito);
        QVERIFY(r.json() && r.json()->contains("error"));  // a record whose "error" holds the sentence
        QCOMPARE(r.mensaje(), mensaje);

        if (estado == 401) return;  // the downloads share the reading of refusals
        // The same body is now given to a download, which must read the refusal in the same words
        // but return it in another form.
        const Resultado d = descargar_representacion(QStringLiteral("fac-1"), QStringLiteral("pdf"), USUARIO, CLAVE, true);
        QVERIFY(!d.exito);
        QVERIFY(!d.json());  // a download's failure is the sentence itself
        QCOMPARE(d.mensaje(), mensaje);
    }

    // An answer that says yes but cannot be read, or one that never comes, does not
    // say the invoice was not stamped: the owner is told to look before trying again.
    void sin_respuesta_legible_pide_revisar_data() {
        // The first two rows answer 201 with a body that gives no invoice data; the last holds its
        // answer back far beyond the limit of one second. Only the start of the message is listed,
        // because the reason in brackets comes from the network library.
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("retraso");
        QTest::addColumn<QString>("empieza");
        QTest::newRow("no es JSON") << 201 << QByteArray("timbrado") << 0 << "La respuesta del PAC no es JSON válido";
        QTest::newRow("lista") << 201 << QByteArray("[]") << 0 << "La respuesta del PAC no trae los datos de la factura.";
        QTest::newRow("no contesta") << 201 << QByteArray("{}") << 5000 << "Se perdió la comunicación con el PAC antes de recibir su respuesta (";
    }
    void sin_respuesta_legible_pide_revisar() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, retraso);
        QFETCH(QString, empieza);
        FacturamaFalso pac;
        if (retraso) fijar_limite_segundos(1);  // only where the answer is held back: a loaded machine stays in time
        pac.responder_con([&](const FacturamaFalso::Peticion&) {
            return FacturamaFalso::Respuesta{estado, cuerpo, "application/json", retraso};
        });
        const Resultado r = timbrar_cfdi(construir_cfdi({QStringLiteral("64000")}, receptor(), dos_lineas()), USUARIO,
                                         CLAVE, true);
        // The start names what went wrong and the end is the same warning in all cases; the middle
        // is left free. Without that warning a second attempt could stamp the same sale twice.
        QVERIFY(!r.exito);
        QVERIFY2(r.mensaje().startsWith(empieza), qPrintable(r.mensaje()));
        QVERIFY(r.mensaje().endsWith(
            QStringLiteral("Es posible que la factura sí se haya timbrado: revisa tu cuenta de Facturama antes de "
                           "volver a intentarlo.")));
    }

    // Nothing listens: the three calls say they could not connect, with the reason.
    void sin_servidor_no_se_conecta() {
        // Both addresses point to a port where nobody listens, so the connection is refused at
        // once and no time limit has to run out.
        const int puerto = puerto_cerrado();
        fijar_urls(QStringLiteral("http://127.0.0.1:%1").arg(puerto), QStringLiteral("http://127.0.0.1:%1").arg(puerto));
        const QString prefijo = QStringLiteral("No se pudo conectar con el PAC: ");
        const Resultado t = timbrar_cfdi(construir_cfdi({QStringLiteral("64000")}, receptor(), dos_lineas()), USUARIO,
                                         CLAVE, false);
        const Resultado d = descargar_representacion(QStringLiteral("x"), QStringLiteral("xml"), USUARIO, CLAVE, false);
        const Resultado p = probar_credenciales(USUARIO, CLAVE, false);
        // The addresses are put back before the checks, because a failed check leaves the method
        // and later tests would keep the closed port.
        fijar_urls(QString(), QString());
        for (const Resultado& r : {t, d, p}) {
            QVERIFY(!r.exito);
            // The prefix alone is not enough: more than five characters must follow it, so that
            // the reason for the failure is really there.
            QVERIFY2(r.mensaje().startsWith(prefijo) && r.mensaje().size() > prefijo.size() + 5,
                     qPrintable(r.mensaje()));
            QVERIFY(!r.mensaje().contains(CLAVE));
        }
        // A stamp that never reached the service is plainly not stamped.
        QVERIFY(!t.mensaje().contains(QStringLiteral("revisa tu cuenta")));
    }

    // ---------------------------------------------------------------- downloads

    void descarga_los_documentos_data() {
        // A document may come in an envelope, a JSON record with the file in Base64 under Content,
        // or as the bare bytes of the file. Both forms have to give the same bytes.
        QTest::addColumn<QString>("formato");
        QTest::addColumn<bool>("en_sobre");
        QTest::newRow("xml en sobre") << "xml" << true;
        QTest::newRow("pdf en sobre") << "pdf" << true;
        QTest::newRow("xml tal cual") << "xml" << false;
        QTest::newRow("pdf tal cual") << "pdf" << false;
    }
    void descarga_los_documentos() {
        QFETCH(QString, formato);
        QFETCH(bool, en_sobre);
        FacturamaFalso pac;
        const QByteArray documento = formato == QLatin1String("xml") ? pac.xml : pac.pdf;
        // The fake server sends the envelope unless told otherwise, so only the rows with the bare
        // file set an answer.
        if (!en_sobre)
            pac.responder_con([&](const FacturamaFalso::Peticion&) {
                return FacturamaFalso::Respuesta{200, documento, "application/octet-stream"};
            });
        // An id is a path segment of its own, whatever it holds.
        const Resultado r = descargar_representacion(QStringLiteral("ab/c d"), formato, USUARIO, CLAVE, false);
        QVERIFY2(r.exito, qPrintable(r.mensaje()));
        QVERIFY(r.bytes());
        QCOMPARE(*r.bytes(), documento);
        const auto p = pac.peticiones();
        QCOMPARE(p.size(), size_t(1));
        QCOMPARE(p[0].metodo, QStringLiteral("GET"));
        // The slash and the space of the id arrive escaped, so they cannot add a segment to the
        // path. QString::arg replaces only the lowest place marker, which is %1 here; %2F and %20
        // stay as they are. A second arg call would damage them.
        QCOMPARE(p[0].ruta, QStringLiteral("/produccion/Cfdi/%1/issued/ab%2Fc%20d").arg(formato));
        QCOMPARE(p[0].autorizacion, FacturamaFalso::basic(USUARIO, CLAVE));
    }

    // Every row answers 200, so the failure has to come from looking at the document or from the
    // time limit. The late row has a body that begins as a PDF should, which leaves the delay as
    // its only fault.
    void una_descarga_mala_falla_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("retraso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("base64 roto") << QByteArray(R"({"Content":"%%%no-es-base64"})") << 0
                                     << "El documento que entregó el PAC no se pudo leer (Base64 inválido).";
        QTest::newRow("vacío") << QByteArray() << 0 << "El PAC entregó un documento vacío.";
        QTest::newRow("página en vez de PDF") << QByteArray("<html>mantenimiento</html>") << 0
                                              << "Lo que entregó el PAC no es un PDF.";
        QTest::newRow("se tarda") << QByteArray("%PDF-1.4") << 5000 << "Se perdió la comunicación con el PAC antes de recibir su respuesta (";
    }
    void una_descarga_mala_falla() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, retraso);
        QFETCH(QString, mensaje);
        FacturamaFalso pac;
        if (retraso) fijar_limite_segundos(1);  // only where the answer is held back: a loaded machine stays in time
        pac.responder_con([&](const FacturamaFalso::Peticion&) {
            return FacturamaFalso::Respuesta{200, cuerpo, "application/pdf", retraso};
        });
        const Resultado r = descargar_representacion(QStringLiteral("fac-1"), QStringLiteral("pdf"), USUARIO, CLAVE, true);
        QVERIFY(!r.exito);
        // Compared by its start so that the same check serves the fixed sentences and the
        // time-out.
        QVERIFY2(r.mensaje().startsWith(mensaje), qPrintable(r.mensaje()));  // a time-out adds libcurl's reason
    }

    // The format becomes part of the path, so an unknown one is refused before anything is sent.
    // The empty list of requests proves it; the failed result alone could also come from the
    // server.
    void un_formato_desconocido_no_sale() {
        FacturamaFalso pac;
        const Resultado r = descargar_representacion(QStringLiteral("fac-1"), QStringLiteral("../zip"), USUARIO, CLAVE, true);
        QVERIFY(!r.exito);
        QVERIFY(pac.peticiones().empty());
    }

    // ---------------------------------------------------------------- credentials test

    void prueba_las_credenciales_data() {
        // With 0 the fake server judges the credentials itself, which is how the wrong password is
        // refused. A 403 reads the same as a 401, while a 500 shows the sentence sent by the
        // service, since it says nothing about the password.
        QTest::addColumn<QString>("clave");
        QTest::addColumn<int>("forzar");  // a status the server answers instead, or 0
        QTest::addColumn<bool>("exito");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("buenas") << CLAVE << 0 << true << "Conexión exitosa: las credenciales son válidas.";
        QTest::newRow("contraseña mala") << QStringLiteral("otra") << 0 << false << "Usuario o contraseña incorrectos.";
        QTest::newRow("prohibido") << CLAVE << 403 << false << "Usuario o contraseña incorrectos.";
        QTest::newRow("caído") << CLAVE << 500 << false << "Servicio en mantenimiento.";
    }
    void prueba_las_credenciales() {
        QFETCH(QString, clave);
        QFETCH(int, forzar);
        QFETCH(bool, exito);
        QFETCH(QString, mensaje);
        FacturamaFalso pac;
        if (forzar)
            pac.responder_con([&](const FacturamaFalso::Peticion&) {
                return FacturamaFalso::Respuesta{forzar, R"({"Message":"Servicio en mantenimiento."})"};
            });
        const Resultado r = probar_credenciales(USUARIO, clave, true);
        QCOMPARE(r.exito, exito);
        QCOMPARE(r.mensaje(), mensaje);
        const auto p = pac.peticiones();
        // The test of the credentials is a single GET of a catalogue with no body, so trying an
        // account stamps nothing.
        QCOMPARE(p.size(), size_t(1));
        QCOMPARE(p[0].metodo, QStringLiteral("GET"));
        QCOMPARE(p[0].ruta, QStringLiteral("/sandbox/catalogs/FiscalRegimens"));
        QVERIFY(p[0].cuerpo.isEmpty());
    }

    // The sandbox flag decides where every request goes, the credentials test included.
    void el_sandbox_manda_a_su_direccion_data() {
        // The fake server tells the two addresses apart by the first segment of the path.
        QTest::addColumn<bool>("sandbox");
        QTest::addColumn<QString>("prefijo");
        QTest::newRow("sandbox") << true << "/sandbox/";
        QTest::newRow("producción") << false << "/produccion/";
    }
    void el_sandbox_manda_a_su_direccion() {
        QFETCH(bool, sandbox);
        QFETCH(QString, prefijo);
        FacturamaFalso pac;
        // All three calls are made with the same flag and must succeed, so that three requests are
        // recorded and each path can be checked.
        QVERIFY(timbrar_cfdi(construir_cfdi({QStringLiteral("64000")}, receptor(), dos_lineas()), USUARIO, CLAVE, sandbox)
                    .exito);
        QVERIFY(descargar_representacion(QStringLiteral("fac-123"), QStringLiteral("xml"), USUARIO, CLAVE, sandbox).exito);
        QVERIFY(probar_credenciales(USUARIO, CLAVE, sandbox).exito);
        const auto p = pac.peticiones();
        QCOMPARE(p.size(), size_t(3));
        for (const auto& x : p) QVERIFY2(x.ruta.startsWith(prefijo), qPrintable(x.ruta));
    }

    // These are the addresses used when no other is set, so the tests that run before must have
    // removed theirs. https matters because Basic authentication only encodes the password and
    // does not hide it.
    void las_direcciones_reales() {
        QCOMPARE(_url_base(true), URL_SANDBOX);
        QCOMPARE(_url_base(false), URL_PRODUCCION);
        QVERIFY(URL_SANDBOX.startsWith(QStringLiteral("https://")) && URL_PRODUCCION.startsWith(QStringLiteral("https://")));
        QVERIFY(URL_SANDBOX != URL_PRODUCCION);
    }

    // ---------------------------------------------------------------- the account

    void la_cuenta_se_guarda_cifrada() {
        // A new database has no account, and this is reported as a state of its own, falta, and
        // not as an error.
        BaseTemporal tmp;
        auto db = tmp.abrir();
        QCOMPARE(leer_config_facturacion(*db).estado, CuentaLeida::Estado::falta);

        guardar_config_facturacion(*db, {USUARIO, CLAVE, false});
        const QString guardado = db->get_config(clave_config::CONFIG_FACTURACION);
        // Looks at the raw stored text, where the password must not appear as typed. The user name
        // is kept readable.
        QVERIFY(!guardado.contains(CLAVE));
        const json j = json::parse(guardado.toStdString());
        QCOMPARE(QString::fromStdString(j["usuario"].get<std::string>()), USUARIO);
        QCOMPARE(j["sandbox"], json(false));
        // The order of the keys is checked on the text because nlohmann::json sorts them when it
        // parses, so j could not show it.
        QVERIFY(guardado.indexOf(QLatin1String("\"usuario\"")) < guardado.indexOf(QLatin1String("\"contrasena\"")));
        QVERIFY(guardado.indexOf(QLatin1String("\"contrasena\"")) < guardado.indexOf(QLatin1String("\"sandbox\"")));

        // Reading back must undo the encryption, with the key file set in initTestCase.
        const CuentaLeida c = leer_config_facturacion(*db);
        QCOMPARE(c.estado, CuentaLeida::Estado::lista);
        QCOMPARE(c.config.usuario, USUARIO);
        QCOMPARE(c.config.contrasena, CLAVE);
        QCOMPARE(c.config.sandbox, false);
    }

    void cuentas_guardadas_de_otras_formas_data() {
        // The sandbox flag is true unless the stored value clearly says otherwise: missing or
        // "quizá" gives true, and 0 gives false. In doubt, then, no real invoice is stamped. In
        // the rows that end in falta or invalida the third column is a filler that is not
        // compared.
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("sandbox");
        using E = CuentaLeida::Estado;
        QTest::newRow("sin sandbox") << R"({"usuario":"a@b.mx","contrasena":"en-claro"})" << int(E::lista) << true;
        QTest::newRow("sandbox 0") << R"({"usuario":"a@b.mx","contrasena":"x","sandbox":0})" << int(E::lista) << false;
        QTest::newRow("sandbox dudoso") << R"({"usuario":"a@b.mx","contrasena":"x","sandbox":"quizá"})" << int(E::lista)
                                        << true;
        // A record that can be read but lacks the user or the password counts as no account, the
        // same as empty text. Text that is not a JSON record is invalida, so damaged data can be
        // told from an account never set up.
        QTest::newRow("sin usuario") << R"({"usuario":"","contrasena":"x"})" << int(E::falta) << true;
        QTest::newRow("sin contraseña") << R"({"usuario":"a@b.mx"})" << int(E::falta) << true;
        QTest::newRow("vacío") << "" << int(E::falta) << true;
        QTest::newRow("no es JSON") << "{usuario" << int(E::invalida) << true;
        QTest::newRow("no es registro") << "[1,2]" << int(E::invalida) << true;
    }
    void cuentas_guardadas_de_otras_formas() {
        QFETCH(QString, guardado);
        QFETCH(int, estado);
        QFETCH(bool, sandbox);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // Written straight to the configuration, without guardar_config_facturacion, so that forms
        // which that function does not produce can be tried.
        db->set_config(clave_config::CONFIG_FACTURACION, guardado);
        const CuentaLeida c = leer_config_facturacion(*db);
        // The state is compared as an int because the column was declared so; the enum then needs
        // no registration with Qt's meta-type system.
        QCOMPARE(int(c.estado), estado);
        if (c.estado == CuentaLeida::Estado::lista) {
            QCOMPARE(c.config.sandbox, sandbox);
            QVERIFY(!c.config.contrasena.isEmpty());  // a plain-text password of an older version reads as it is
        }
    }
};

// Nothing here draws, so a core application without a GUI is enough, and the tests can run where
// there is no display.
QTEST_GUILESS_MAIN(PruebaCfdi)
#include "test_cfdi.moc"
