// The ticket: its measures, its lines in order, the delivery block, the fixed
// lines, and the image itself read pixel by pixel (width, rules, nothing cut).
#include "apoyo.h"
#include "base/fuentes.h"
#include "venta/ticket.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QtTest>
#include <map>

using nlohmann::json;

// Lets QVariant carry json values, which addColumn and QFETCH need for the json columns. It must
// stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(json)

namespace {

// A sale as the sale lookup will hand it out: a real row of `ventas` plus the
// employee's full name, and its `venta_detalle` rows in order.
struct VentaDePrueba {
    Venta venta;
    std::vector<VentaDetalle> detalle;
};

// One product line to be stored. The subtotal is given separately, not worked out from quantity
// and price, so a test can describe a promotion or a discount.
struct Renglon {
    QString nombre;
    QString variante;  // empty: none
    int cantidad;
    double precio;
    double subtotal;
};

// Writes the sale and its lines to the database and reads them back, so the ticket code gets the
// types and nulls a stored row really has. The rows are committed, and each call adds a new sale.
VentaDePrueba guardar_venta(Database& db, const std::map<QString, Valor>& campos, const std::vector<Renglon>& renglones,
                            const QString& nombre_completo = QStringLiteral("Ana López Ruiz")) {
    std::map<QString, Valor> todos = {{QStringLiteral("fecha"), QStringLiteral("2026-08-20 10:15:00")},
                                      {QStringLiteral("total"), 0.0},
                                      {QStringLiteral("costo_total"), 0.0},
                                      {QStringLiteral("empleado_usuario"), QStringLiteral("ana")}};
    // The caller's fields replace the defaults of the same name, so a test states only what
    // matters to it.
    for (const auto& [k, v] : campos) todos[k] = v;
    QStringList columnas, marcas;
    Parametros valores;
    // Columns, placeholders and values grow together in one pass over the map, which keeps the nth
    // value under the nth column. The column names become part of the SQL text, so they must be
    // real columns of `ventas`; the values are bound.
    for (const auto& [k, v] : todos) {
        columnas << k;
        marcas << QStringLiteral("?");
        valores.push_back(v);
    }
    db.conn->ejecutar(QStringLiteral("INSERT INTO ventas (%1) VALUES (%2)").arg(columnas.join(','), marcas.join(',')),
                      valores);
    // Taken before the product lines are inserted, since those inserts would replace the last id
    // with their own.
    const qint64 id = db.conn->ultimo_id();
    for (const Renglon& r : renglones)
        db.conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, nombre_producto, variante_desc, cantidad, "
                                         "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                          {id, r.nombre, r.variante.isEmpty() ? Valor() : Valor(r.variante), r.cantidad, r.precio,
                           r.subtotal});
    db.conn->commit();
    VentaDePrueba v;
    v.venta = db.conn->consultar(QStringLiteral("SELECT * FROM ventas WHERE id = ?"), {id}).at(0);
    // The full name is not among the stored columns and is added to the row by hand. An empty one
    // becomes null, the case where the ticket falls back to the user name.
    v.venta.poner(QStringLiteral("empleado_nombre_completo"), nombre_completo.isEmpty() ? Valor() : Valor(nombre_completo));
    v.detalle = db.conn->consultar(QStringLiteral("SELECT * FROM venta_detalle WHERE venta_id = ? ORDER BY id"), {id});
    return v;
}

// Each key given replaces the default value whole, without merging inside it: a new campos_extra
// list takes the place of the old one. With no argument the result is the plain default.
ConfigTicket config_con(const json& cambios = json::object()) {
    ConfigTicket c = TICKET_CONFIG_DEFAULT();
    for (auto it = cambios.begin(); it != cambios.end(); ++it) c[it.key()] = it.value();
    return c;
}

const QString NEGOCIO = QStringLiteral("Pastelería La Espiga");

// Ink as the crop sees it.
bool es_tinta(QRgb c) { return (qRed(c) * 19595 + qGreen(c) * 38470 + qBlue(c) * 7471 + 0x8000) >> 16 < 250; }

// Uses the same measure of ink as es_tinta, so a grey of 250 or lighter still counts as blank
// paper.
bool fila_en_blanco(const QImage& img, int y) {
    for (int x = 0; x < img.width(); ++x)
        if (es_tinta(img.pixel(x, y))) return false;
    return true;
}

// Rows that are solid black from L to R: the ticket's rules.
int contar_reglas(const QImage& img, int izquierda, int derecha) {
    // Counts pixel rows, not strokes: a rule two pixels thick would add 2. Comparing the result
    // with the number of rules therefore relies on rules one pixel thick.
    int reglas = 0;
    for (int y = 0; y < img.height(); ++y) {
        bool llena = true;
        // The row is given up at its first light pixel, so the gaps between letters keep a line of
        // text from counting.
        for (int x = izquierda; x <= derecha && llena; ++x) llena = qGray(img.pixel(x, y)) < 40;
        reglas += llena;
    }
    return reglas;
}

// Where to leave the images for a person to look at (optional).
void guardar_png(const QString& nombre, const QImage& img) {
    // With the variable unset nothing is written, and the tests do not depend on it.
    const QString carpeta = qEnvironmentVariable("DORVENA_IMAGENES");
    if (carpeta.isEmpty()) return;
    QDir().mkpath(carpeta);
    img.save(QDir(carpeta).filePath(nombre + QStringLiteral(".png")));
}

}  // namespace

// One database serves the whole class, but each test stores the sales it needs and reads them by
// id, so rows left by earlier tests do not disturb it. Expected texts must not assume a particular
// sale number.
class TestTicket : public QObject {
    Q_OBJECT

    BaseTemporal base_;
    // Declared after base_ so that it is destroyed first, closing the database while the temporary
    // base still exists.
    std::unique_ptr<Database> db_;

    VentaDePrueba venta_contado() {
        // 99.50 rounded up to 100: no savings line.
        return guardar_venta(*db_,
                             {{QStringLiteral("total"), 100.0},
                              {QStringLiteral("metodo_pago"), QStringLiteral("Efectivo")},
                              {QStringLiteral("cliente"), QStringLiteral("Público en general")},
                              {QStringLiteral("recibido"), 200.0},
                              {QStringLiteral("cambio"), 100.0}},
                             {{QStringLiteral("Concha"), QStringLiteral("Vainilla"), 3, 12.5, 37.5},
                              {QStringLiteral("Pastel de tres leches"), QStringLiteral("Chico"), 1, 62.0, 62.0}});
    }

    // 850 less the 300 received leaves the 550 pending. The state is a parameter because it
    // decides the closing line of the ticket, whatever balance remains.
    VentaDePrueba pedido_especial(const QString& estado = QStringLiteral("Pendiente")) {
        return guardar_venta(*db_,
                             {{QStringLiteral("total"), 850.0},
                              {QStringLiteral("metodo_pago"), QStringLiteral("Apartado")},
                              {QStringLiteral("cliente"), QStringLiteral("María Fernanda Torres")},
                              {QStringLiteral("recibido"), 300.0},
                              {QStringLiteral("cambio"), 0.0},
                              {QStringLiteral("saldo_pendiente"), 550.0},
                              {QStringLiteral("fecha_entrega"), QStringLiteral("2026-08-25 15:30")},
                              {QStringLiteral("instrucciones"),
                               QStringLiteral("Escribir «Feliz cumpleaños Sofía» con letras rosas y poner velas del número 7")},
                              {QStringLiteral("estado_pedido"), estado}},
                             {{QStringLiteral("Pastel de chocolate"), QStringLiteral("Grande / Con fresas"), 1, 850.0,
                               850.0}});
    }

private slots:
    void initTestCase() {
        db_ = base_.abrir();
        // Without this font the text would be measured with another one and the lines would break
        // elsewhere. A failure here makes Qt Test skip the remaining tests instead of reporting
        // many confusing differences.
        QVERIFY2(fuentes::disponible(QStringLiteral("cour.ttf")),
                 "falta la fuente gemela de Courier New (paquete fonts-liberation2)");
    }

    // In these rows the small size is the base less 4 but at least 8, the line height is 1.4 times
    // the base without its fraction, and the margin is 16 times the scale, rounded.
    void medidas_data() {
        QTest::addColumn<json>("escala");
        QTest::addColumn<json>("tamano");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("chico");
        QTest::addColumn<int>("alto");
        QTest::addColumn<int>("margen");
        QTest::newRow("100 % tamaño 20") << json(100) << json(20) << 20 << 16 << 28 << 16;
        QTest::newRow("75 % tamaño 20") << json(75) << json(20) << 15 << 11 << 21 << 12;
        // 22 × 0.75 is 16.5, which goes to the even 16 and not to 17. The line height then is 22,
        // from 22.4.
        QTest::newRow("75 % tamaño 22: mitad al par") << json(75) << json(22) << 16 << 12 << 22 << 12;
        QTest::newRow("300 % se queda en 200 %") << json(300) << json(20) << 40 << 36 << 56 << 32;
        // The scale is raised to 50 %, so 20 becomes 10. Less 4 that would be 6, and the minimum
        // lifts the small size to 8.
        QTest::newRow("20 % se queda en 50 %: chico mínimo 8") << json(20) << json(20) << 10 << 8 << 14 << 8;
        // The scale comes as text and is read as 110. The size drops its fraction before scaling:
        // 20 × 1.1 gives 22, where rounding 20.9 up to 21 first would lead to 23. The margin of
        // 17.6 becomes 18.
        QTest::newRow("texto y real: su parte entera") << json("110") << json(20.9) << 22 << 18 << 30 << 18;
    }
    void medidas() {
        QFETCH(json, escala);
        QFETCH(json, tamano);
        const MedidasTicket m = medidas_ticket(config_con({{"escala_contenido", escala}, {"fuente_tamano", tamano}}));
        QFETCH(int, base);
        QFETCH(int, chico);
        QFETCH(int, alto);
        QFETCH(int, margen);
        QCOMPARE(m.tamano_base, base);
        QCOMPARE(m.tamano_chico, chico);
        QCOMPARE(m.alto_linea, alto);
        QCOMPARE(m.margen, margen);
        QCOMPARE(m.izquierda, margen);
        // 576 is the default paper width, which config_con leaves alone here. At full scale the
        // right edge is 576 − 16 = 560.
        QCOMPARE(m.derecha, 576 - margen);
    }

    // Values that cannot be used as a number or a width raise an error. This differs from a number
    // out of range, such as a scale of 300, which medidas shows being brought back to its limit.
    void valores_malos_data() {
        QTest::addColumn<json>("cambios");
        QTest::newRow("tamaño no numérico") << json{{"fuente_tamano", "grande"}};
        QTest::newRow("escala nula") << json{{"escala_contenido", nullptr}};
        QTest::newRow("papel de ancho cero") << json{{"ancho_papel_px", 0}};
    }
    void valores_malos() {
        QFETCH(json, cambios);
        const VentaDePrueba v = venta_contado();
        QVERIFY_THROWS_EXCEPTION(ErrorValidacion, generar_ticket_imagen(NEGOCIO, v.venta, v.detalle, config_con(cambios)));
    }

    // The id is absent here, not null, and the ticket has no number to print, so generation must
    // stop with an error.
    void venta_sin_numero() {
        Venta sin_id;
        sin_id.poner(QStringLiteral("total"), 10.0);
        QVERIFY_THROWS_EXCEPTION(ErrorValidacion, generar_ticket_imagen(NEGOCIO, sin_id, {}, config_con()));
    }

    void campos_extra_data() {
        QTest::addColumn<json>("guardados");
        QTest::addColumn<QStringList>("esperados");  // "posicion|texto"
        QTest::newRow("texto recortado, arriba")
            << json::parse(R"([{"texto": "  WhatsApp 55 1234 5678 ", "posicion": "arriba"}])")
            << QStringList{"arriba|WhatsApp 55 1234 5678"};
        // The older shape has no text of its own: label and value are trimmed separately and
        // joined with a colon. With no position given, the line goes to the end.
        QTest::newRow("forma antigua: etiqueta y valor")
            << json::parse(R"([{"etiqueta": " RFC ", "valor": " LEPA800101AB1 "}])") << QStringList{"final|RFC: LEPA800101AB1"};
        // A value can stand alone, but a label without a value says nothing and is dropped, so two
        // entries give one line.
        QTest::newRow("forma antigua: solo valor, solo etiqueta")
            << json::parse(R"([{"valor": "Síguenos"}, {"etiqueta": "Tel"}])") << QStringList{"final|Síguenos"};
        // Only the exact lowercase word sends a line to the top; another spelling, or no position,
        // means the end. The three keep their stored order.
        QTest::newRow("posición distinta de «arriba» exacto")
            << json::parse(R"([{"texto": "A", "posicion": "ARRIBA"}, {"texto": "B"}, {"texto": "C", "posicion": "final"}])")
            << QStringList{"final|A", "final|B", "final|C"};
        // Blank text, a number or string where an object belongs, and text that is not a string
        // are skipped one by one; the good entry after them still counts.
        QTest::newRow("vacíos y ajenos se descartan")
            << json::parse(R"([{"texto": "   "}, 5, "suelto", {"texto": 7}, {"texto": "Uno"}])") << QStringList{"final|Uno"};
        QTest::newRow("no es lista") << json::parse(R"({"texto": "x"})") << QStringList{};
    }
    void campos_extra() {
        QFETCH(json, guardados);
        QFETCH(QStringList, esperados);
        QStringList obtenidos;
        const auto activos = campos_extra_activos(guardados);
        for (const CampoExtra& c : activos) obtenidos << c.posicion + QLatin1Char('|') + c.texto;
        QCOMPARE(obtenidos, esperados);
        // Writing the cleaned list out and reading it again must change nothing, so saving the
        // settings repeatedly does not alter them.
        QCOMPARE(campos_extra_activos(campos_extra_a_json(activos)), activos);
    }

    void lineas_de_entrega_data() {
        QTest::addColumn<QString>("fecha_entrega");
        QTest::addColumn<QString>("instrucciones");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QStringList>("esperadas");
        // The delivery date decides whether the block exists: instructions alone print nothing.
        QTest::newRow("sin entrega") << QString() << QStringLiteral("algo") << 30 << QStringList{};
        // The title is centred in 24 characters: 17 are spare, 8 go to the left and 9 to the
        // right. The date line has 30 characters and stays whole, so only the note is fitted to
        // the width.
        QTest::newRow("fecha, hora y dos palabras")
            << QStringLiteral("2026-08-25 15:30") << QStringLiteral("  sin nueces ") << 24
            << QStringList{"", "        ENTREGA         ", "Recoger el martes 25 de agosto", "a partir de las 15:30",
                           "Nota:", "  sin nueces"};
        // A date that cannot be read is printed as stored, hour included, and so gets no separate
        // line for the time.
        QTest::newRow("fecha ilegible: tal cual y sin hora")
            << QStringLiteral("pronto 15:30") << QString() << 24
            << QStringList{"", "        ENTREGA         ", "Recoger el pronto 15:30"};
        // The two-space indent counts towards the 12, leaving 10 for words. `uno dos` takes 7, and
        // adding `tres` would make 12, so it moves down. The 21-letter word cannot fit anywhere
        // and is neither cut nor joined with its neighbours. Tabs and line breaks separate words
        // like spaces.
        QTest::newRow("reparto por palabras; la larga va sola y entera")
            << QStringLiteral("2026-08-25") << QStringLiteral("uno dos\ttres\ncuatro supercalifragilistico cinco") << 12
            << QStringList{"", "  ENTREGA   ", "Recoger el martes 25 de agosto", "Nota:", "  uno dos", "  tres",
                           "  cuatro", "  supercalifragilistico", "  cinco"};
    }
    void lineas_de_entrega() {
        QFETCH(QString, fecha_entrega);
        QFETCH(QString, instrucciones);
        QFETCH(int, ancho);
        QFETCH(QStringList, esperadas);
        Venta v;
        v.poner(QStringLiteral("id"), 1);
        // A null text in the table stands for a sale with no delivery date and is stored as a null
        // value, not as an empty string.
        v.poner(QStringLiteral("fecha_entrega"), fecha_entrega.isNull() ? Valor() : Valor(fecha_entrega));
        v.poner(QStringLiteral("instrucciones"), instrucciones);
        // The leading :: is needed because this slot has the same name as the function under test
        // and would hide it.
        QCOMPARE(::lineas_de_entrega(v, ancho), esperadas);
    }

    // The texts of the ticket, top to bottom, for the kinds of sale.
    void textos_en_orden() {
        const VentaDePrueba contado = venta_contado();
        const ConfigTicket config = config_con({{"campos_extra", json::parse(R"([
            {"texto": "Sucursal Centro", "posicion": "arriba"},
            {"etiqueta": "Facebook", "valor": "/LaEspiga"}])")}});
        QStringList t = planear_ticket(NEGOCIO, contado.venta, contado.detalle, config).textos();
        // The sale number is padded with zeros to six digits, so sale 7 reads 000007. It comes
        // from the stored row because the id depends on the tests run before.
        const QString id = QStringLiteral("%1").arg(contado.venta.entero("id"), 6, 10, QLatin1Char('0'));
        // The line marked for the top comes after the sale's details and before the column titles,
        // while the one in the older shape closes the ticket. Between columns textos() gives
        // single spaces, whatever the spacing on paper.
        QCOMPARE(t, (QStringList{NEGOCIO, "Ticket No: " + id, "Fecha: 2026-08-20 10:15:00", "Cliente: Público en general",
                                 "Atendido por: Ana López Ruiz", "Sucursal Centro", "Producto Cant P.Unit Subt.",
                                 "Concha (Vainilla) 3 12.50 37.50", "Pastel de tres leches (Chico) 1 62.00 62.00",
                                 "TOTAL: 100.00", "Pago: Efectivo", "Recibido: 200.00", "Cambio: 100.00",
                                 "¡Gracias por su compra!", "Conserve su ticket", "Facebook: /LaEspiga"}));

        // A special order with a balance: the delivery block and the pick-up line.
        const VentaDePrueba pedido = pedido_especial();
        t = planear_ticket(NEGOCIO, pedido.venta, pedido.detalle, config_con()).textos();
        // The remaining checks count from the total line, so a change in the heading does not
        // shift them.
        const int total = int(t.indexOf(QStringLiteral("TOTAL: 850.00")));
        QVERIFY(total > 0);
        // The stored payment method `Apartado` is printed as a special order, the balance takes
        // the place of the change line, and the empty text is the blank line that opens the
        // delivery block.
        QCOMPARE(t.mid(total + 1, 4), (QStringList{"Pago: Pedido especial", "Recibido: 300.00", "Saldo pendiente: 550.00", ""}));
        // Trimmed because the centring depends on how many characters fit on the paper. For the
        // same reason only the beginning of the note is compared below.
        QVERIFY(t.at(total + 5).trimmed() == QLatin1String("ENTREGA"));
        QCOMPARE(t.at(total + 6), QStringLiteral("Recoger el martes 25 de agosto"));
        QCOMPARE(t.at(total + 7), QStringLiteral("a partir de las 15:30"));
        QCOMPARE(t.at(total + 8), QStringLiteral("Nota:"));
        QVERIFY2(t.at(total + 9).startsWith(QStringLiteral("  Escribir «Feliz")), qPrintable(t.join(QLatin1Char('\n'))));
        QCOMPARE(t.last(), QStringLiteral("Presente este comprobante para recoger"));

        // The same order once delivered: it no longer asks the customer to bring the receipt,
        // although its balance is unchanged. The state alone makes the difference.
        const VentaDePrueba entregado = pedido_especial(QStringLiteral("Entregado"));
        QCOMPARE(planear_ticket(NEGOCIO, entregado.venta, entregado.detalle, config_con()).textos().last(),
                 QStringLiteral("Conserve su ticket"));
    }

    // The list price is always 2 × 50 = 100, and the saving is what the charged amount lacks to
    // reach it. 99.996 leaves 0.004, under half a cent, so it prints nothing. With a discount
    // percentage the line names it; without one the saving is put down to a promotion.
    void ahorro_data() {
        QTest::addColumn<int>("descuento");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<QString>("linea");  // empty: no savings line
        QTest::newRow("sin ahorro") << 0 << 100.0 << QString();
        QTest::newRow("medio centavo no cuenta") << 0 << 99.996 << QString();
        QTest::newRow("2x1") << 0 << 50.0 << QStringLiteral("Ahorraste (promoción): 50.00");
        QTest::newRow("descuento de cliente") << 10 << 90.0 << QStringLiteral("Ahorraste (10%): 10.00");
    }
    void ahorro() {
        QFETCH(int, descuento);
        QFETCH(double, subtotal);
        QFETCH(QString, linea);
        const VentaDePrueba v = guardar_venta(
            *db_, {{QStringLiteral("total"), subtotal}, {QStringLiteral("descuento_porcentaje"), descuento}},
            {{QStringLiteral("Dona glaseada"), QString(), 2, 50.0, subtotal}});
        const QStringList t = planear_ticket(NEGOCIO, v.venta, v.detalle, config_con()).textos();
        const QStringList ahorros = t.filter(QStringLiteral("Ahorraste"));
        // Compares the full list of matches, so a savings line printed twice would fail as well as
        // a missing one.
        QCOMPARE(ahorros, linea.isEmpty() ? QStringList{} : QStringList{linea});
        // No method and no amount received: neither line is printed.
        QVERIFY(t.filter(QStringLiteral("Pago:")).isEmpty() && t.filter(QStringLiteral("Recibido:")).isEmpty());
    }

    void nombre_largo_en_su_propia_linea() {
        const QString largo = QStringLiteral("Pastel de boda de tres pisos con flores de azúcar");
        const VentaDePrueba v = guardar_venta(*db_, {{QStringLiteral("total"), 2500.0}},
                                              {{largo, QStringLiteral("Vainilla / Frambuesa"), 1, 2500.0, 2500.0}},
                                              QString());
        const QStringList t = planear_ticket(NEGOCIO, v.venta, v.detalle, config_con()).textos();
        // Wider than the paper too: it goes on between words over the lines it needs, whole.
        const int i = int(t.indexOf(QStringLiteral("Pastel de boda de tres pisos con flores de azúcar")));
        // textos() returns the name as a single entry even though the paper needs several lines
        // for it, which is why the whole name can be searched for.
        QVERIFY2(i > 0, qPrintable(t.join('\n')));
        // Once the name does not fit beside the figures, the variant and the figures each get an
        // entry of their own; the amounts carry a comma for thousands.
        QCOMPARE(t.at(i + 1), QStringLiteral("(Vainilla / Frambuesa)"));
        QCOMPARE(t.at(i + 2), QStringLiteral("1 2,500.00 2,500.00"));
        // Without the employee's full name the ticket names the user.
        QVERIFY(!t.filter(QStringLiteral("Atendido por: ana")).isEmpty());
    }

    // The image: the paper's width, four rules, the blocks in order, nothing
    // cut off at the bottom, for the looks that stretch the layout most.
    void imagen_data() {
        QTest::addColumn<json>("cambios");
        QTest::addColumn<bool>("es_pedido");
        QTest::newRow("contado 80 mm") << json::object() << false;
        // The largest lettering of the table, asking for 30 at 150 % in bold, combined with the
        // delivery block and closing lines: long words and a tall canvas at once.
        QTest::newRow("pedido con entrega y líneas finales, letra 30 al 150 %")
            << json{{"fuente_tamano", 30}, {"escala_contenido", 150}, {"negrita", true},
                    {"campos_extra", json::parse(R"([{"texto": "Gracias por preferirnos", "posicion": "final"},
                                                     {"texto": "www.laespiga.mx", "posicion": "final"}])")}}
            << true;
        QTest::newRow("pedido 80 mm con líneas fijas")
            << json{{"campos_extra", json::parse(R"([{"texto": "Sucursal Centro", "posicion": "arriba"},
                                                     {"etiqueta": "WhatsApp", "valor": "55 1234 5678"}])")}}
            << true;
        // Only 384 pixels wide, so the note and the product name have to break over more lines
        // than on the default 576.
        QTest::newRow("pedido 58 mm") << json{{"ancho_papel_px", 384}} << true;
        QTest::newRow("carta en Arial") << json{{"ancho_papel_px", 850}, {"fuente_familia", "Arial"}} << false;
    }
    void imagen() {
        QFETCH(json, cambios);
        QFETCH(bool, es_pedido);
        const VentaDePrueba v = es_pedido ? pedido_especial() : venta_contado();
        const ConfigTicket config = config_con(cambios);
        const PlanTicket plan = planear_ticket(NEGOCIO, v.venta, v.detalle, config);
        const MedidasTicket& m = plan.medidas;
        // The full canvas and the finished ticket are both needed: the first shows whether the
        // planned height was enough, the second whether the crop took the right amount.
        const QImage lienzo = dibujar_ticket(plan);
        const QImage img = generar_ticket_imagen(NEGOCIO, v.venta, v.detalle, config);
        guardar_png(QStringLiteral("ticket_%1").arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_')), img);

        QCOMPARE(img.width(), config["ancho_papel_px"].get<int>());
        QCOMPARE(lienzo.height(), plan.alto_lienzo());
        // A text row cannot reach this count because it has light gaps; a missing rule, or one
        // that stops short of either edge, lowers it.
        QCOMPARE(contar_reglas(img, m.izquierda, m.derecha), 4);
        // Nothing runs off the sides: the margins beside L and R hold no ink.
        for (int y = 0; y < img.height(); ++y)
            for (int x : {0, m.izquierda - 2, m.derecha + 2, img.width() - 1})
                QVERIFY2(!es_tinta(img.pixel(x, y)), qPrintable(QStringLiteral("tinta en (%1, %2)").arg(x).arg(y)));
        // Nothing runs past the canvas: its bottom margin holds no ink...
        for (int y = lienzo.height() - m.margen; y < lienzo.height(); ++y) QVERIFY2(fila_en_blanco(lienzo, y), "tinta en el margen");
        // ...and the crop keeps everything down to 2 px below the last ink.
        QVERIFY(img.height() < lienzo.height());
        // With 2 px left under the ink, the last inked row is the third from the bottom, and the
        // two below it must be blank.
        QVERIFY(!fila_en_blanco(img, img.height() - 3));
        QVERIFY(fila_en_blanco(img, img.height() - 1) && fila_en_blanco(img, img.height() - 2));
        // The last line is the last text planned: below the fourth rule there are
        // exactly the closing lines (and the blank before the fixed lines of the end).
        int cuarta = -1;
        // Scanning upwards, the first solid row met is the last rule of the ticket.
        for (int y = img.height() - 1; y >= 0 && cuarta < 0; --y) {
            bool llena = true;
            for (int x = m.izquierda; x <= m.derecha && llena; ++x) llena = qGray(img.pixel(x, y)) < 40;
            if (llena) cuarta = y;
        }
        int renglones_despues = 0;
        // Counts the planned lines behind the last rule, walking back from the end of the plan
        // until it meets that rule.
        for (auto it = plan.renglones.rbegin(); it != plan.renglones.rend() && it->tipo != RenglonTicket::Tipo::Regla; ++it)
            renglones_despues++;
        // The rule is taken to lie a quarter of a line below the top of its own row, and one row
        // is added for it. With a line height of 28 and two lines after it, the bottom is cuarta −
        // 7 + 84, or 77 pixels below the rule. The image may end up to one line short of that,
        // since the last text does not fill its row.
        const int esperado = cuarta - m.alto_linea / 4 + m.alto_linea * (renglones_despues + 1);
        QVERIFY2(img.height() <= esperado && img.height() > esperado - m.alto_linea,
                 qPrintable(QStringLiteral("alto %1, esperado cerca de %2").arg(img.height()).arg(esperado)));
    }

    void familia_desconocida_dibuja_como_courier() {
        const VentaDePrueba v = venta_contado();
        const QImage courier = generar_ticket_imagen(NEGOCIO, v.venta, v.detalle, config_con());
        QCOMPARE(generar_ticket_imagen(NEGOCIO, v.venta, v.detalle, config_con({{"fuente_familia", "Comic Sans"}})), courier);
        // Without this second comparison the test would also pass if the family setting were
        // ignored altogether.
        QVERIFY(generar_ticket_imagen(NEGOCIO, v.venta, v.detalle, config_con({{"fuente_familia", "Arial"}})) != courier);
    }

    void logo() {
        // 200 × 100, left half opaque red, right half transparent.
        QImage original(200, 100, QImage::Format_ARGB32);
        original.fill(Qt::transparent);
        // The painter is a temporary and ends with this statement, so painting is finished before
        // the image is saved.
        QPainter(&original).fillRect(0, 0, 100, 100, QColor(200, 0, 0));
        const QString ruta = base_.ruta(QStringLiteral("logo.png"));
        QVERIFY(original.save(ruta));

        const VentaDePrueba v = venta_contado();
        const PlanTicket plan = planear_ticket(NEGOCIO, v.venta, v.detalle, config_con(), ruta);
        // The 2:1 proportion is kept, 200 × 100 becoming 160 × 80. The logo's row is 90 high: the
        // 80 of the picture and 10 of space below the text that follows must clear.
        QCOMPARE(plan.logo.size(), QSize(160, 80));
        QCOMPARE(plan.renglones.front().alto, 90);
        const QImage img = dibujar_ticket(plan);
        guardar_png(QStringLiteral("ticket_con_logo"), recortar_al_contenido(img));
        // The logo is centred on the 576 pixels of paper, starting at 208, and begins at the top
        // margin. In the 160-pixel logo, offset 40 falls in the red half and offset 120 in the
        // transparent one.
        const int x0 = (576 - 160) / 2, y0 = plan.medidas.margen;
        QCOMPARE(QColor(img.pixel(x0 + 40, y0 + 40)), QColor(200, 0, 0));
        QCOMPARE(QColor(img.pixel(x0 + 120, y0 + 40)), QColor(Qt::white));  // transparency kept: paper shows
        // The resized logo is kept between drawings, but never outlives its file or its size:
        // another scale, or the same path holding a new picture, is read again.
        QCOMPARE(planear_ticket(NEGOCIO, v.venta, v.detalle, config_con({{"escala_contenido", 150}}), ruta).logo.size(),
                 QSize(240, 120));
        QImage nuevo(200, 100, QImage::Format_ARGB32);
        nuevo.fill(QColor(0, 0, 200));
        QVERIFY(nuevo.save(ruta));
        QFile archivo(ruta);
        QVERIFY(archivo.open(QIODevice::ReadWrite));
        // Both files can be written within the same tick of the file system's clock. Moving the
        // time 5 s ahead makes the change visible; Qt needs the file open to set it.
        QVERIFY(archivo.setFileTime(QFileInfo(ruta).lastModified().addSecs(5), QFileDevice::FileModificationTime));
        archivo.close();
        const QImage otro = dibujar_ticket(planear_ticket(NEGOCIO, v.venta, v.detalle, config_con(), ruta));
        // This spot showed bare paper with the first picture, so blue here can only come from the
        // new file.
        QCOMPARE(QColor(otro.pixel(x0 + 120, y0 + 40)), QColor(0, 0, 200));
        // Without a logo the business name comes first; a missing file or the setting off says nothing.
        for (const auto& [config, camino] :
             {std::pair{config_con({{"mostrar_logo", false}}), ruta}, std::pair{config_con(), base_.ruta("no_hay.png")}}) {
            const PlanTicket sin = planear_ticket(NEGOCIO, v.venta, v.detalle, config, camino);
            QVERIFY(sin.logo.isNull());
            QCOMPARE(sin.renglones.front().texto(), NEGOCIO);
        }
    }

    // The expected height is the ink row plus one, because rows count from 0, plus the breathing
    // space: 10 + 1 + 2 = 13. Ink at row 98 would give 101 and is held to the 100 of the image.
    // With no ink the height stays whole.
    void recorte_data() {
        QTest::addColumn<int>("fila_tinta");  // -1: blank image
        QTest::addColumn<int>("respiro");
        QTest::addColumn<int>("alto");
        QTest::addColumn<QImage::Format>("formato");
        QTest::newRow("en blanco: alto completo") << -1 << 2 << 100 << QImage::Format_RGB32;
        QTest::newRow("tinta en la fila 10") << 10 << 2 << 13 << QImage::Format_RGB32;
        QTest::newRow("tinta cerca del borde: nunca más que la imagen") << 98 << 2 << 100 << QImage::Format_RGB32;
        QTest::newRow("sin respiro") << 40 << 0 << 41 << QImage::Format_RGB32;
        QTest::newRow("con transparencia") << 10 << 2 << 13 << QImage::Format_ARGB32;
        QTest::newRow("RGB de 24 bits") << 10 << 2 << 13 << QImage::Format_RGB888;
    }
    void recorte() {
        QFETCH(int, fila_tinta);
        QFETCH(int, respiro);
        QFETCH(int, alto);
        QFETCH(QImage::Format, formato);
        QImage img(50, 100, formato);
        img.fill(Qt::white);
        // In the rows with ink at 10 this faint pixel lies below the cut, so treating it as ink
        // would give 23 instead of 13.
        img.setPixel(5, 20, qRgb(251, 251, 251));  // lighter than 250: not ink
        // A grey of 249 is the darkest side of the limit nearest to it: the weights in es_tinta
        // add up to 65536, so a grey keeps its own value and 249 is under 250.
        if (fila_tinta >= 0) img.setPixel(25, fila_tinta, qRgb(249, 249, 249));
        QImage r = recortar_al_contenido(img, respiro);
        QCOMPARE(r.size(), QSize(50, alto));
        QCOMPARE(r.format(), formato);
        // Cropping only removes rows at the bottom; the pixels that stay and their format are
        // unchanged.
        QCOMPARE(r, img.copy(0, 0, 50, alto));
        // The cut and its source stay apart: changing one never shows in the other.
        const QImage antes = r.copy();
        img.fill(Qt::black);
        QCOMPARE(r, antes);
        r.fill(Qt::red);
        QCOMPARE(QColor(img.pixel(0, 0)), QColor(Qt::black));
    }

    void lanczos_conserva_color_y_transparencia() {
        QImage img(40, 40, QImage::Format_ARGB32);
        img.fill(QColor(10, 120, 230));
        // Width and height shrink by different factors. A flat colour must come out exactly the
        // same, which fails if the filter's weights do not add up to one.
        const QImage chica = redimensionar_lanczos(img, 13, 7);
        QCOMPARE(chica.size(), QSize(13, 7));
        QCOMPARE(QColor(chica.pixel(6, 3)), QColor(10, 120, 230));
        img.fill(Qt::transparent);
        // The same when enlarging: a fully transparent picture must not gain any opacity in the
        // middle.
        QCOMPARE(qAlpha(redimensionar_lanczos(img, 90, 90).pixel(45, 45)), 0);
    }
};

// The macro also creates the application object, which Qt needs before fonts can be used to draw
// the tickets.
QTEST_MAIN(TestTicket)
#include "test_ticket.moc"
