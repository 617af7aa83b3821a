// The snapshot a phone receives, on a fixture with a fixed clock: the article rows and
// their caps, the window of special orders with their payment history, the receipt's
// lines and logo, what never travels, and the fingerprint.
#include "almacen/database.h"
#include "apoyo.h"
#include "base/reloj.h"
#include "movil/foto.h"

#include <QCryptographicHash>
#include <QImage>
#include <QtTest>

using movil::json;

namespace {

// The day matters as well as the hour: thirty days before it is 2026-08-16, the edge that the
// order window test stands on.
const QDateTime AHORA(QDate(2026, 9, 15), QTime(10, 0, 0));

// Writes the order straight into the tables, so a test can pick any delivery date, state and
// balance. Nothing checks that total, recibido and saldo agree. The sale date is always 2026-08-01
// 09:00:00, which the payment history tests expect as the date of the down payment.
qint64 pedido(Database& db, const QString& entrega, const QString& estado, double total, double recibido,
              double saldo) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, recibido, "
                                     "saldo_pendiente, fecha_entrega, estado_pedido) VALUES "
                                     "('2026-08-01 09:00:00', ?, 0, 'Apartado', 'Ana', ?, ?, ?, ?)"),
                      {total, recibido, saldo, entrega, estado});
    // Read before the next insert, because the line of detail would replace it as the last id.
    const qint64 id = db.conn->ultimo_id();
    db.conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, nombre_producto, variante_desc, cantidad, "
                                     "precio_unitario, costo_unitario, subtotal) VALUES (?, 'Pastel', 'Grande', 1, ?, 0, ?)"),
                      {id, total, total});
    db.conn->commit();
    return id;
}

// Adds only the payment row and leaves recibido and saldo_pendiente of the sale as they were. The
// recibido given to pedido must therefore already include these payments.
void abono(Database& db, qint64 venta_id, const QString& fecha, double monto) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO abonos (venta_id, fecha, monto) VALUES (?, ?, ?)"), {venta_id, fecha, monto});
    db.conn->commit();
}

// Returns a pointer into lista, good only while that json lives and is not changed, or null if no
// element has the id. Every element must have an "id" key, since reading a missing key of a const
// json is undefined.
const json* buscar(const json& lista, qint64 id) {
    for (const json& e : lista)
        if (e["id"] == id) return &e;
    return nullptr;
}

}  // namespace

class PruebaFotoMovil : public QObject {
    Q_OBJECT

    BaseTemporal dir_;
    // Declared after dir_, so it is also destroyed before the directory that holds its file.
    std::unique_ptr<Database> db_;

private slots:
    // Qt Test runs this before every data row, not just once per test function, so each row starts
    // on a new, empty database. The clock is fixed first, so that it already holds while the
    // database is opened.
    void init() {
        reloj::fijar(AHORA);
        QFile::remove(dir_.ruta());
        db_ = dir_.abrir();
    }
    void cleanup() {
        // Let go of the database before the next init removes its file; some platforms refuse to
        // delete a file that is still open.
        db_.reset();
        reloj::fijar(std::nullopt);
    }

    // The description joins size and flavour with " / ", and a missing part must leave no
    // separator behind: a null size with Chocolate gives just "Chocolate".
    void articulos_data() {
        QTest::addColumn<QString>("tamano");
        QTest::addColumn<QString>("sabor");
        QTest::addColumn<QString>("descripcion");
        QTest::newRow("sin tamaño ni sabor") << QString() << QString() << QString();
        QTest::newRow("solo sabor") << QString() << QStringLiteral("Chocolate") << QStringLiteral("Chocolate");
        QTest::newRow("tamaño y sabor") << QStringLiteral("Mediano") << QStringLiteral("Chocolate")
                                        << QStringLiteral("Mediano / Chocolate");
    }
    void articulos() {
        QFETCH(QString, tamano);
        QFETCH(QString, sabor);
        QFETCH(QString, descripcion);
        // The cost of 90 is there so that a leak of it would have something to show. The variant
        // gives no price, unit or stock control, so the checks below also pin what is used in
        // their place: the product's 350, "pieza" and true.
        const qint64 p = db_->agregar_producto_con_variantes(
            {.nombre = QStringLiteral("Pastel tres leches"), .categoria = QStringLiteral("Pasteles"), .precio_costo = 90,
             .precio_venta = 350},
            {{.tamano = tamano, .sabor = sabor, .codigo = QStringLiteral("750100"), .stock = 4, .stock_minimo = 2,
              .alerta_stock = false}});
        const json foto = movil::generar_foto(*db_);
        QCOMPARE(foto["productos"].size(), size_t(1));
        const json& a = foto["productos"][0];
        QCOMPARE(QString::fromStdString(a["descripcion"]), descripcion);
        QCOMPARE(a["producto_id"], p);
        // Compared as text because json holds 350 and 350.0 to be equal as numbers, so comparing
        // values would miss a real that had become an integer.
        QCOMPARE(a["precio"].dump(), std::string("350.0"));  // a real stays a real
        QCOMPARE(a["stock"], 4);
        QCOMPARE(a["stock_minimo"], 2);
        QCOMPARE(a["controla_stock"], true);
        QCOMPARE(a["alerta_stock"], false);
        QCOMPARE(a["codigo"], "750100");
        QCOMPARE(a["unidad"], "pieza");
        // The key is present with a null value rather than left out.
        QVERIFY(a["por_empaque"].is_null());
        QVERIFY(!a.contains("precio_costo") && !a.contains("costo"));  // no cost travels
        QCOMPARE(foto["productos_de_mas"], 0);
    }

    // One row below the cap and one above it: of 20005 variants, 20000 travel and the other 5 are
    // only counted in productos_de_mas.
    void tope_de_articulos_data() {
        QTest::addColumn<int>("variantes");
        QTest::addColumn<int>("viajan");
        QTest::addColumn<int>("de_mas");
        QTest::newRow("15") << 15 << 15 << 0;
        QTest::newRow("20005") << 20005 << 20000 << 5;
    }
    void tope_de_articulos() {
        QFETCH(int, variantes);
        QFETCH(int, viajan);
        QFETCH(int, de_mas);
        db_->conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, precio_venta) VALUES ('Galleta', 10)"));
        const qint64 p = db_->conn->ultimo_id();
        // The number is padded to five digits so that text order matches number order; without the
        // zeros T10 would sort before T9.
        for (int i = 0; i < variantes; ++i)
            db_->conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano) VALUES (?, ?)"),
                                {p, QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0'))});
        db_->conn->commit();
        const json foto = movil::generar_foto(*db_);
        QCOMPARE(int(foto["productos"].size()), viajan);
        QCOMPARE(foto["productos_de_mas"], de_mas);
        QCOMPARE(foto["productos"][0]["talla"], "T00000");  // in order, the first ones kept
    }

    // An order delivered and paid stays for 30 days after its delivery date: from 2026-09-15,
    // August 16 is still in and August 15 is out. One that still owes money or was not delivered
    // stays however old it is, as the two from January 2025 show.
    void ventana_de_pedidos() {
        const qint64 hace_31 = pedido(*db_, QStringLiteral("2026-08-15 18:00"), QStringLiteral("Entregado"), 300, 300, 0);
        const qint64 hace_30 = pedido(*db_, QStringLiteral("2026-08-16 18:00"), QStringLiteral("Entregado"), 300, 300, 0);
        const qint64 debe = pedido(*db_, QStringLiteral("2025-01-01 18:00"), QStringLiteral("Entregado"), 300, 290, 10);
        const qint64 pendiente = pedido(*db_, QStringLiteral("2025-01-02"), QString(), 300, 0, 300);
        const json foto = movil::generar_foto(*db_);
        QVERIFY(!buscar(foto["pedidos"], hace_31));
        QVERIFY(buscar(foto["pedidos"], hace_30));
        QCOMPARE((*buscar(foto["pedidos"], debe))["saldo"].get<double>(), 10.0);
        const json& p = *buscar(foto["pedidos"], pendiente);
        // The order was stored with a null state, and the phone gets "Pendiente" for it.
        QCOMPARE(p["estado"], "Pendiente");
        // A delivery date with no time travels as it is, with no hour added.
        QCOMPARE(p["entrega"], "2025-01-02");
        QCOMPARE(p["renglones"][0]["nombre"], "Pastel (Grande)");
        // With nothing received and no payments the history is an empty array, not null and not a
        // down payment of zero.
        QCOMPARE(p["pagos"], json::array());
        QCOMPARE(foto["pedidos_de_mas"], 0);
    }

    // The down payment is not stored as a payment; it is what remains of recibido after the
    // payments. With 300 received and payments of 100 and 50 it is 150, dated as the sale. With
    // 150 received nothing remains, so no "Anticipo" entry appears.
    void historia_de_pagos_data() {
        QTest::addColumn<double>("recibido");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("con anticipo") << 300.0
                                      << QStringLiteral(R"([{"concepto":"Anticipo","fecha":"2026-08-01 09:00:00","monto":150.0},)"
                                                        R"({"concepto":"Abono","fecha":"2026-08-02 10:00:00","monto":100.0},)"
                                                        R"({"concepto":"Abono","fecha":"2026-08-03 10:00:00","monto":50.0}])");
        QTest::newRow("sin anticipo") << 150.0
                                      << QStringLiteral(R"([{"concepto":"Abono","fecha":"2026-08-02 10:00:00","monto":100.0},)"
                                                        R"({"concepto":"Abono","fecha":"2026-08-03 10:00:00","monto":50.0}])");
    }
    void historia_de_pagos() {
        QFETCH(double, recibido);
        QFETCH(QString, esperado);
        const qint64 id = pedido(*db_, QStringLiteral("2026-09-20 18:00"), QStringLiteral("Pendiente"), 500, recibido,
                                 500 - recibido);
        // The later payment goes in first, so the expected order can only come from the dates and
        // not from the order of insertion.
        abono(*db_, id, QStringLiteral("2026-08-03 10:00:00"), 50);
        abono(*db_, id, QStringLiteral("2026-08-02 10:00:00"), 100);
        const json foto = movil::generar_foto(*db_);
        // Comparing the dumped text pins the order of the entries, the keys and the ".0" of whole
        // amounts all at once.
        QCOMPARE(QString::fromStdString((*buscar(foto["pedidos"], id))["pagos"].dump()), esperado);
    }

    void solo_lo_activo_viaja() {
        const qint64 ana = db_->agregar_cliente({.nombre = QStringLiteral("Ana López")});
        const qint64 beto = db_->agregar_cliente({.nombre = QStringLiteral("Beto"), .telefono = QStringLiteral("5512345678")});
        db_->eliminar_cliente(beto);
        const qint64 velas = db_->agregar_servicio(QStringLiteral("Velas"), 15.0);
        const qint64 envio = db_->agregar_servicio(QStringLiteral("Envío"), 80.0);
        db_->eliminar_servicio(envio);
        const json foto = movil::generar_foto(*db_);
        // Comparing the whole array proves both that Beto is gone and that Ana's missing details
        // travel as empty strings rather than null.
        QCOMPARE(foto["clientes"], json::parse(QStringLiteral(R"([{"correo":"","direccion":"","id":%1,"nombre":"Ana López","telefono":""}])")
                                                   .arg(ana).toStdString()));
        QCOMPARE(foto["servicios"], json::parse(QStringLiteral(R"([{"id":%1,"nombre":"Velas","precio":15.0}])").arg(velas).toStdString()));
        for (const char* fuera : {"empleados", "costo", "rfc"}) QVERIFY(!foto.contains(fuera));
    }

    void comprobante_y_logo() {
        // Larger than the logo may travel, and twice as wide as it is high. The longer side comes
        // down to 256 and the shape is kept: 300 * 256 / 600 = 128.
        QImage grande(600, 300, QImage::Format_RGB32);
        grande.fill(Qt::red);
        const QString ruta = dir_.ruta(QStringLiteral("logo.png"));
        QVERIFY(grande.save(ruta));
        ConfigTicket config = db_->get_ticket_config();
        // Each extra line goes to the list named by its posicion, so the order in which they are
        // written here does not matter between the two lists.
        config["campos_extra"] = json::parse(R"([{"texto":"Gracias","posicion":"final"},{"texto":"RFC X","posicion":"arriba"}])");
        db_->set_ticket_config(config);
        json foto = movil::generar_foto(*db_, std::nullopt, ruta);
        QCOMPARE(foto["comprobante"]["arriba"], json::array({"RFC X"}));
        QCOMPARE(foto["comprobante"]["final"], json::array({"Gracias"}));
        // The logo travels as the base64 text of a PNG, so it is decoded again to measure it.
        const QImage logo = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(foto["comprobante"]["logo"])), "PNG");
        QCOMPARE(logo.size(), QSize(256, 128));
        // A logo file that does not exist gives an empty string, and the snapshot is still built.
        QCOMPARE(movil::generar_foto(*db_, std::nullopt, dir_.ruta(QStringLiteral("no_existe.png")))["comprobante"]["logo"], "");
        // Turned off in the settings, the logo stays out even though its file is there.
        config["mostrar_logo"] = false;
        db_->set_ticket_config(config);
        QCOMPARE(movil::generar_foto(*db_, std::nullopt, ruta)["comprobante"]["logo"], "");
    }

    void huella() {
        db_->agregar_cliente({.nombre = QStringLiteral("Ana")});
        json a = movil::generar_foto(*db_);
        // Five seconds later on the same day, only the time of generation differs. It must not
        // move the fingerprint, or identical content would look new each time.
        reloj::fijar(AHORA.addSecs(5));
        json b = movil::generar_foto(*db_);
        QVERIFY(a["generada"] != b["generada"]);
        QCOMPARE(a["huella"], b["huella"]);
        // The day, unlike the time, is part of the content: the same data for tomorrow gives
        // another fingerprint.
        json c = movil::generar_foto(*db_, AHORA.date().addDays(1));
        QVERIFY(c["huella"] != a["huella"]);
        QCOMPARE(a["hoy"], "2026-09-15");
        QCOMPARE(QString::fromStdString(a["huella"]).size(), 64);
        // Copied out before the erasures, since the fingerprint is computed over the snapshot
        // without itself and without "generada". Leaving either key in would give a different
        // hash.
        const std::string h = a["huella"];
        a.erase("huella");
        a.erase("generada");
        QCOMPARE(movil::huella(a).toStdString(), h);
        db_->agregar_cliente({.nombre = QStringLiteral("Beto")});
        QVERIFY(movil::generar_foto(*db_)["huella"] != b["huella"]);
    }

    // The snapshot's bytes as phones have received them so far, on a shop with a bit of
    // everything (accents, emoji, integer and real prices, no price, inactive rows, case
    // ties in the order, more articles than travel, orders in and out of the window, a
    // logo and the receipt's lines). Its SHA-256 and fingerprint were taken from the
    // snapshot as first built; a change to any byte shows here.
    void bytes_de_siempre() {
        Database& db = *db_;
        db.set_config(clave_config::NOMBRE_FARMACIA, QStringLiteral("Pastelería «La Ñ» 🎂"));
        ConfigTicket config = db.get_ticket_config();
        config["campos_extra"] = json::parse(R"([{"texto":"¡Gracias! 😊","posicion":"final"},{"texto":"RFC X","posicion":"arriba"}])");
        db.set_ticket_config(config);
        db.agregar_cliente({.nombre = QStringLiteral("Ana López 🌷"), .telefono = QStringLiteral("5512345678"),
                            .correo = QStringLiteral("ana@correo.mx")});
        db.agregar_cliente({.nombre = QStringLiteral("beto")});
        db.agregar_servicio(QStringLiteral("Envío"), 80.0);
        db.agregar_servicio(QStringLiteral("Velas"), 15.5);
        // On a new database these rows get ids 1 to 5 in the order written, and the variants below
        // use 1 to 4 as literals. Adding or moving a product here means renumbering them.
        db.conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, categoria, precio_venta, activo) VALUES "
                                         "('Éclair', 'Postres', 25, 1), ('éclair', 'Postres', 0, 1), "
                                         "('Zanahoria 🥕', 'Pasteles', 300.5, 1), ('Viejo', 'Pasteles', 9, 0), "
                                         "('Galleta', 'Galletas', 10, 1)"));
        const qint64 galleta = db.conn->ultimo_id();
        // Of these six, four travel: the variant with activo 0 stays out, and so does the one of
        // the inactive product 4. A NULL price takes the product's, beside others with a price of
        // their own.
        db.conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, sabor, codigo, precio_venta, stock, "
                                         "stock_minimo, controla_stock, alerta_stock, activo) VALUES "
                                         "(1, 'Chico', 'Vainilla', '750001', NULL, 3, 1, 1, 1, 1), "
                                         "(1, 'Chico', 'Café', '750002', 27.5, 0, 0, 0, 0, 1), "
                                         "(2, NULL, NULL, NULL, NULL, 1, 0, 1, 0, 1), "
                                         "(3, 'Grande', 'Nuez', '750003', NULL, 2, 1, 1, 1, 1), "
                                         "(3, 'Grande', 'Nuez y pasas', '750004', 310, 2, 1, 1, 1, 0), "
                                         "(4, 'Único', NULL, '750005', NULL, 5, 0, 1, 0, 1)"));
        // Labels run down from T20010 to T00001, so insertion order is the reverse of text order
        // and the snapshot has to sort them. Stock cycles from 0 to 6.
        for (int i = 0; i < 20010; ++i)
            db.conn->ejecutar(QStringLiteral("INSERT INTO variantes (producto_id, tamano, stock) VALUES (?, ?, ?)"),
                              {galleta, QStringLiteral("T%1").arg(20010 - i, 5, 10, QLatin1Char('0')), i % 7});
        db.conn->commit();
        // With 300 received and a payment of 50, the history should open with a down payment of
        // 250. Of the orders that follow, only the one delivered on July 1 falls outside the
        // window.
        const qint64 p1 = pedido(db, QStringLiteral("2026-09-20 18:00"), QStringLiteral("Pendiente"), 500, 300, 150);
        abono(db, p1, QStringLiteral("2026-08-02 10:00:00"), 50);
        pedido(db, QStringLiteral("2026-09-01 12:00"), QStringLiteral("Entregado"), 120.25, 120.25, 0);
        pedido(db, QStringLiteral("2026-07-01 12:00"), QStringLiteral("Entregado"), 99, 99, 0);
        pedido(db, QStringLiteral("2026-09-30"), QString(), 75, 0, 75);
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        const QString ruta = dir_.ruta(QStringLiteral("logo.png"));
        QVERIFY(logo.save(ruta));

        const movil::FotoArmada armada = movil::armar_foto(db, std::nullopt, ruta);
        // The fingerprint leaves out the time of generation, while the hash below covers the full
        // bytes, "generada" and "huella" included. It can hold only because the clock is fixed. A
        // change in content moves both; if only the second moves, the content is the same.
        QCOMPARE(armada.huella, QStringLiteral("eb389fbf59101781f0fa788bd8f0a49ebe74cf6160a476b302fd0229611f5112"));
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(armada.canonico, QCryptographicHash::Sha256).toHex()),
                 QStringLiteral("e5ee648c6fa1bc61cf02cfef4a5b1da161a0f9ecae937b150b09f0451f088a01"));
        // What it says of itself agrees with the library's own canonical form of it.
        json foto = movil::generar_foto(db, std::nullopt, ruta);
        QCOMPARE(movil::json_canonico(foto), armada.canonico);
        QCOMPARE(QString::fromStdString(foto["huella"]), armada.huella);
        // Erased only now, because the two comparisons above need the snapshot whole.
        foto.erase("huella");
        foto.erase("generada");
        QCOMPARE(movil::huella(foto), armada.huella);
        QCOMPARE(foto["productos"].size(), size_t(movil::MAXIMO_DE_ARTICULOS));
        // The 20014 are the 20010 numbered variants plus the four active ones of the other
        // products.
        QCOMPARE(foto["productos_de_mas"], 20014 - movil::MAXIMO_DE_ARTICULOS);
    }
};

// No window system is needed: QImage works without a GUI application, which QPixmap would not.
QTEST_GUILESS_MAIN(PruebaFotoMovil)
#include "test_foto_movil.moc"
