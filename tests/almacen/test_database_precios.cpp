// Prices and promotions: the winner among competing rules with its label, the
// days and dates a promotion runs, the creation refusals and overlaps, rounding.
#include "apoyo.h"
#include "almacen/database.h"
#include "base/reloj.h"

#include <QtTest>
#include <thread>

namespace {

// Monday 2024-06-03 at noon.
const QDateTime LUNES(QDate(2024, 6, 3), QTime(12, 0));

}  // namespace

// Promotions enter in two ways: promo() writes rows directly to test pricing and listing, and the
// agregar_ methods are called where their own checks, stored values and audit texts are tested.
// Dates depend on the clock fixed in preparar(), and the row counts on starting without
// promotions.
class PruebaPrecios : public PruebaConBase {
    Q_OBJECT

    qint64 producto_ = 0;

    // Inserts the row directly, without the checks of the agregar_ methods. The tests need states
    // those would refuse, such as two promotions competing on one product, an unknown scope,
    // unreadable days or an end date already past.
    qint64 promo(const QString& tipo, std::optional<qint64> producto, std::optional<double> porcentaje = {},
                 std::optional<double> precio = {}, const QString& alcance = QStringLiteral("TODOS"),
                 const QString& categoria = {}, const QString& dias = {}, const QString& inicio = {},
                 const QString& fin = {}) {
        db->conn->ejecutar(QStringLiteral("INSERT INTO promociones (tipo, producto_id, porcentaje, precio_especial, "
                                           "alcance, alcance_categoria, dias_semana, fecha_inicio, fecha_fin) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            {tipo, producto, porcentaje, precio, alcance, categoria.isEmpty() ? Valor() : Valor(categoria),
                             dias.isEmpty() ? Valor() : Valor(dias), inicio.isEmpty() ? Valor() : Valor(inicio),
                             fin.isEmpty() ? Valor() : Valor(fin)});
        // The id belongs to the last insert on this connection, so it is read before anything else
        // runs.
        const qint64 id = db->conn->ultimo_id();
        db->conn->commit();
        return id;
    }

    // The clock is set to Monday first, since both the weekday and the date decide which
    // promotions run. The product costs 100, but the line tests pass their own price.
    void preparar() override {
        reloj::fijar(LUNES);
        DatosProducto p;
        p.nombre = QStringLiteral("Concha");
        p.categoria = QStringLiteral("Pan");
        p.precio_venta = 100;
        producto_ = db->agregar_producto(p);
    }

private slots:
    // Promotions are written as "kind:where[:value]": where is "p" (this product),
    // "c=Category", "t" (all products) or "a=SCOPE" (a scope value as an older file may
    // hold it); value a percentage or a special price.
    void subtotal_linea_data() {
        QTest::addColumn<QStringList>("promociones");
        QTest::addColumn<QString>("categoria");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<double>("precio");
        QTest::addColumn<double>("cliente");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("precio de lista") << QStringList{} << "Pan" << 2 << 15.5 << 0.0 << 31.0 << "";
        // Two pairs and a loose piece: 3 of the 5 are paid, 3 * 20 = 60.
        QTest::newRow("2x1 de 5") << QStringList{"2X1:p"} << "Pan" << 5 << 20.0 << 0.0 << 60.0 << "Promoción 2x1";
        // Seven pieces hold two full groups of three, so two are free and 5 * 10 = 50 is paid.
        QTest::newRow("3x2 de 7") << QStringList{"3X2:p"} << "Pan" << 7 << 10.0 << 0.0 << 50.0 << "Promoción 3x2";
        // One piece completes no pair, so nothing is saved, and the label stays empty: a promotion
        // is named only when it changed the price.
        QTest::newRow("2x1 de 1 no baja") << QStringList{"2X1:p"} << "Pan" << 1 << 20.0 << 0.0 << 20.0 << "";
        QTest::newRow("2x1 de categoría") << QStringList{"2X1:c=Pan"} << "Pan" << 4 << 10.0 << 0.0 << 20.0
                                          << "Promoción 2x1";
        QTest::newRow("categoría distingue mayúsculas") << QStringList{"2X1:c=Pan"} << "pan" << 4 << 10.0 << 0.0
                                                        << 40.0 << "";
        // The rules compete and do not add up. For one piece at 100 the 20% gives 80, the
        // customer's 10% gives 90 and the 2x1 saves nothing, so 80 wins.
        QTest::newRow("gana el 20% con una pieza")
            << QStringList{"PORCENTAJE_PRODUCTO:p:20", "2X1:c=Pan"} << "Pan" << 1 << 100.0 << 10.0 << 80.0
            << "Promoción producto (20%)";
        // Same rules with two pieces, 200 at list price: the 20% gives 160, the customer's
        // discount 180 and the 2x1 gives 100. The winner depends on the quantity, so it has to be
        // worked out for the line.
        QTest::newRow("gana el 2x1 con dos piezas")
            << QStringList{"PORCENTAJE_PRODUCTO:p:20", "2X1:c=Pan"} << "Pan" << 2 << 100.0 << 10.0 << 100.0
            << "Promoción 2x1";
        // A special price replaces the list price even when it is higher; it is not one more
        // candidate for the lowest amount.
        QTest::newRow("precio especial arriba de lista") << QStringList{"PRECIO_ESPECIAL:p:120"} << "Pan" << 1 << 100.0
                                                         << 0.0 << 120.0 << "Precio especial";
        // The customer's 10% is taken from the special price, 120 - 12 = 108, and the label names
        // the discount that was applied last.
        QTest::newRow("precio especial con descuento de cliente")
            << QStringList{"PRECIO_ESPECIAL:p:120"} << "Pan" << 1 << 100.0 << 10.0 << 108.0
            << "Descuento cliente (10%)";
        // Two pieces at the special price make 160, and half of that is 80. Starting from the list
        // price would give 100.
        QTest::newRow("precio especial es la base del día")
            << QStringList{"PRECIO_ESPECIAL:p:80", "PORCENTAJE_DIA:t:50"} << "Pan" << 2 << 100.0 << 0.0 << 80.0
            << "Promoción del día (50%)";
        // Product, day and customer discounts each give 90. A later candidate must be strictly
        // lower to replace the one held, so the product's label stays.
        QTest::newRow("empate conserva la primera")
            << QStringList{"PORCENTAJE_PRODUCTO:p:10", "PORCENTAJE_DIA:t:10"} << "Pan" << 1 << 100.0 << 10.0 << 90.0
            << "Promoción producto (10%)";
        // Of two percentages on the same product, the earlier one is used even though the second
        // would give 50.
        QTest::newRow("solo la primera del producto")
            << QStringList{"PORCENTAJE_PRODUCTO:p:10", "PORCENTAJE_PRODUCTO:p:50"} << "Pan" << 1 << 100.0 << 0.0
            << 90.0 << "Promoción producto (10%)";
        // The empty category is passed as none at all, and the promotion still reaches the line
        // through its product: 20 less 25% is 15.
        QTest::newRow("día sobre el producto") << QStringList{"PORCENTAJE_DIA:p:25"} << "" << 2 << 10.0 << 0.0 << 15.0
                                               << "Promoción del día (25%)";
        // The scope promotions come from several lookups: the earliest still wins a tie.
        QTest::newRow("empate de alcances: la de todos es anterior")
            << QStringList{"PORCENTAJE_DIA:t:50", "2X1:c=Pan"} << "Pan" << 2 << 100.0 << 0.0 << 100.0
            << "Promoción del día (50%)";
        QTest::newRow("empate de alcances: la de categoría es anterior")
            << QStringList{"2X1:c=Pan", "PORCENTAJE_DIA:t:50"} << "Pan" << 2 << 100.0 << 0.0 << 100.0
            << "Promoción 2x1";
        // A scope other than the two named ones reaches every line, whatever it sorts next to.
        for (const char* alcance : {"AAA", "DIA", "ZZZ"})
            QTest::newRow(qPrintable(QStringLiteral("alcance ajeno %1").arg(QLatin1String(alcance))))
                << QStringList{QStringLiteral("PORCENTAJE_DIA:a=%1:50").arg(QLatin1String(alcance))} << "Pan" << 2
                << 100.0 << 0.0 << 100.0 << "Promoción del día (50%)";
        // 20 less 12.5% is 17.5. The label keeps the decimal, while whole percentages are shown
        // without one.
        QTest::newRow("descuento de cliente fraccionario") << QStringList{} << "Pan" << 2 << 10.0 << 12.5 << 17.5
                                                           << "Descuento cliente (12.5%)";
    }
    void subtotal_linea() {
        QFETCH(QStringList, promociones);
        QFETCH(QString, categoria);
        QFETCH(int, cantidad);
        QFETCH(double, precio);
        QFETCH(double, cliente);
        QFETCH(double, subtotal);
        QFETCH(QString, etiqueta);
        // The promotions are inserted in the order they are written, so their ids rise in that
        // order. The rows about ties and about the first promotion depend on it.
        for (const QString& t : promociones) {
            const QStringList partes = t.split(QLatin1Char(':'));
            const QString donde = partes[1];
            // 2X1 and 3X2 carry no third part, so they are stored with neither percentage nor
            // price.
            const std::optional<double> valor =
                partes.size() > 2 ? std::optional<double>(partes[2].toDouble()) : std::nullopt;
            const bool especial = partes[0] == QLatin1String("PRECIO_ESPECIAL");
            if (donde == QLatin1String("p"))
                promo(partes[0], producto_, especial ? std::nullopt : valor, especial ? valor : std::nullopt,
                      partes[0] == QLatin1String("PORCENTAJE_DIA") ? QStringLiteral("PRODUCTO") : QStringLiteral("TODOS"));
            else if (donde.startsWith(QLatin1String("c=")))
                promo(partes[0], std::nullopt, valor, {}, QStringLiteral("CATEGORIA"), donde.mid(2));
            else if (donde.startsWith(QLatin1String("a=")))
                promo(partes[0], std::nullopt, valor, {}, donde.mid(2));
            else
                promo(partes[0], std::nullopt, valor);
        }
        const auto r = db->calcular_subtotal_linea(
            producto_, categoria.isEmpty() ? std::nullopt : std::optional<QString>(categoria), cantidad, precio, cliente);
        QCOMPARE(r.subtotal, subtotal);
        // A line without a label is compared as an empty text, as the table writes it.
        QCOMPARE(r.etiqueta.value_or(QString()), etiqueta);
    }

    // A line with no product is a service. The day promotion for all products would bring 200 down
    // to 100, but it does not reach services, so only the customer's 10% counts and 180 is left.
    void servicio_solo_descuento_de_cliente() {
        promo(QStringLiteral("PORCENTAJE_DIA"), std::nullopt, 50);
        const auto r = db->calcular_subtotal_linea(std::nullopt, std::nullopt, 1, 200, 10);
        QCOMPARE(r.subtotal, 180.0);
        QCOMPARE(*r.etiqueta, QStringLiteral("Descuento cliente (10%)"));
    }

    // Days are numbered from 0 for Monday to 6 for Sunday, and the clock stands on a Monday. Both
    // ends of the date range are included: a promotion runs on the day it starts and on the day it
    // expires.
    void corre_hoy_data() {
        QTest::addColumn<QString>("dias");
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<bool>("aplica");
        QTest::newRow("viernes y sábado, hoy lunes") << "4,5" << "" << "" << false;
        QTest::newRow("domingo y lunes") << "6, 0" << "" << "" << true;
        // "0 1" is not a number and is dropped whole; it is not read as 0. What remains is 1,
        // Tuesday, so the promotion does not run today.
        QTest::newRow("pieza ilegible y martes") << "0 1,x,1" << "" << "" << false;
        // When no piece can be read the list of days is empty, and an empty list means no limit:
        // the promotion runs every day.
        QTest::newRow("nada legible: todos los días") << "x, ," << "" << "" << true;
        QTest::newRow("venció ayer") << "" << "" << "2024-06-02" << false;
        QTest::newRow("vence hoy") << "" << "" << "2024-06-03" << true;
        QTest::newRow("empieza mañana") << "" << "2024-06-04" << "" << false;
        QTest::newRow("empezó hoy") << "" << "2024-06-03" << "2024-06-10" << true;
    }
    void corre_hoy() {
        QFETCH(QString, dias);
        QFETCH(QString, inicio);
        QFETCH(QString, fin);
        QFETCH(bool, aplica);
        promo(QStringLiteral("PORCENTAJE_PRODUCTO"), producto_, 20, {}, QStringLiteral("TODOS"), {}, dias, inicio, fin);
        // The price of a line, the list of today's promotions and the count must agree on whether
        // the promotion runs, so the three are checked against the same flag.
        QCOMPARE(db->calcular_subtotal_linea(producto_, QStringLiteral("Pan"), 1, 100).subtotal, aplica ? 80.0 : 100.0);
        QCOMPARE(db->promociones_activas_hoy().size(), size_t(aplica ? 1 : 0));
        QCOMPARE(db->contar_promociones_activas_hoy(), qint64(aplica ? 1 : 0));  // the top bar's count
    }

    // Listing also tidies up: a promotion whose end date has passed gets activo = 0 and is left
    // out. Its row is not deleted.
    void vencidas_se_apagan_al_listar() {
        const qint64 vencida = promo(QStringLiteral("2X1"), producto_, {}, {}, QStringLiteral("TODOS"), {}, {}, {},
                                     QStringLiteral("2024-06-02"));
        const qint64 viva = promo(QStringLiteral("PORCENTAJE_DIA"), std::nullopt, 10);
        const auto lista = db->listar_promociones();
        QCOMPARE(lista.size(), size_t(1));
        QCOMPARE(lista[0].entero("id"), viva);
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT activo FROM promociones WHERE id = ?"), {vencida}).entero(), 0);
    }

    void listar_sin_vencidas_no_pide_el_candado() {
        // Ends on 2024-06-30, so there is nothing to switch off and the listing has no reason to
        // write.
        promo(QStringLiteral("PORCENTAJE_DIA"), std::nullopt, 10, {}, QStringLiteral("TODOS"), {}, {}, {},
              QStringLiteral("2024-06-30"));
        // The other connection holds the write lock, as the phone does during an operation.
        Database otra(base->ruta());
        // BEGIN IMMEDIATE takes SQLite's single write lock and lets other connections go on
        // reading. If the listing tried to write here, it would be held up.
        otra.begin_immediate();
        // Shortens the wait for the lock to 100 ms, so an attempted write would fail soon and not
        // stall the test.
        db->conn->ejecutar_directo(QStringLiteral("PRAGMA busy_timeout = 100"));
        QCOMPARE(db->listar_promociones().size(), size_t(1));
        QCOMPARE(db->promociones_activas_hoy().size(), size_t(1));
        QCOMPARE(db->contar_promociones_activas_hoy(), qint64(1));
        otra.conn->rollback();
    }

    // caso is a position in the casos array of alta_rechazada(), so the two lists must stay in
    // step. Cases 0 to 6 go through agregar_promocion_producto() and 7 to 13 through
    // agregar_promocion_dia(), whose percentage message is worded a little differently.
    void alta_rechazada_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("tipo") << 0 << "Tipo de promoción inválido.";
        QTest::newRow("sin precio nuevo") << 1 << "Escribe el precio nuevo.";
        QTest::newRow("precio cero") << 2 << "El precio nuevo tiene que ser mayor que cero.";
        QTest::newRow("porcentaje de producto") << 3 << "El porcentaje debe ser uno de: 10, 15, 20, 25, 30, 40, 50, 60.";
        QTest::newRow("duración") << 4 << "Duración de promoción inválida.";
        QTest::newRow("día") << 5 << "Día de la semana inválido.";
        QTest::newRow("producto de baja") << 6 << "El producto seleccionado no existe.";
        QTest::newRow("alcance") << 7 << "Alcance de descuento inválido.";
        QTest::newRow("tipo del día") << 8 << "Tipo de promoción inválido.";
        QTest::newRow("2x1 sobre todo") << 9 << "Un 2x1 va sobre una categoría o sobre un producto, no sobre todo el negocio.";
        QTest::newRow("porcentaje del día") << 10 << "El porcentaje debe ser 10, 15, 20, 25, 30, 40, 50, 60.";
        QTest::newRow("sin categoría") << 11 << "Elige una categoría para este descuento.";
        QTest::newRow("sin producto") << 12 << "Elige un producto para este descuento.";
        QTest::newRow("producto inexistente del día") << 13 << "El producto seleccionado no existe.";
    }
    void alta_rechazada() {
        QFETCH(int, caso);
        QFETCH(QString, mensaje);
        const qint64 p = producto_;
        // A special price left out (case 1) and one of zero (case 2) get different messages, so
        // the two must stay distinguishable. Day 7 is refused because days end at 6, and p + 100
        // is an id that no product has.
        const std::function<void()> casos[] = {
            [&] { db->agregar_promocion_producto(p, QStringLiteral("PORCENTAJE_DIA"), {.porcentaje = 10}); },
            [&] { db->agregar_promocion_producto(p, QStringLiteral("PRECIO_ESPECIAL")); },
            [&] { db->agregar_promocion_producto(p, QStringLiteral("PRECIO_ESPECIAL"), {.precio_especial = 0}); },
            [&] { db->agregar_promocion_producto(p, QStringLiteral("PORCENTAJE_PRODUCTO"), {.porcentaje = 12.5}); },
            [&] { db->agregar_promocion_producto(p, QStringLiteral("2X1"), {.dias_duracion = 5}); },
            [&] { db->agregar_promocion_producto(p, QStringLiteral("2X1"), {.dias_semana = {7}}); },
            [&] { db->agregar_promocion_producto(p + 100, QStringLiteral("2X1")); },
            [&] { db->agregar_promocion_dia({.porcentaje = 10, .alcance = QStringLiteral("TIENDA")}); },
            [&] { db->agregar_promocion_dia({.porcentaje = 10, .tipo = QStringLiteral("PRECIO_ESPECIAL")}); },
            [&] { db->agregar_promocion_dia({.tipo = QStringLiteral("2X1")}); },
            [&] { db->agregar_promocion_dia({.porcentaje = 5}); },
            [&] { db->agregar_promocion_dia({.porcentaje = 10, .alcance = QStringLiteral("CATEGORIA")}); },
            [&] { db->agregar_promocion_dia({.porcentaje = 10, .alcance = QStringLiteral("PRODUCTO")}); },
            [&] {
                db->agregar_promocion_dia(
                    {.porcentaje = 10, .alcance = QStringLiteral("PRODUCTO"), .producto_id = p + 100});
            },
        };
        QCOMPARE(rechazo(casos[caso]), mensaje);
        // Whatever the reason for the refusal, no promotion row may have been written.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM promociones")).entero(), 0);
    }

    // Two promotions on a product collide when they share a day, and a list without days counts as
    // every day. {4, 5} and {4} share Friday; {4, 5} and {0, 1} share nothing and are accepted.
    // The message says "esos días" only when both promotions name their days.
    void traslape_data() {
        QTest::addColumn<QList<int>>("existentes");
        QTest::addColumn<QList<int>>("nuevos");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("comparten viernes") << QList<int>{4, 5} << QList<int>{4}
                                           << "Ese producto ya tiene una promoción activa esos días.";
        QTest::newRow("existente sin días") << QList<int>{} << QList<int>{4} << "Ese producto ya tiene una promoción activa.";
        QTest::newRow("nueva sin días") << QList<int>{1} << QList<int>{} << "Ese producto ya tiene una promoción activa.";
        QTest::newRow("días distintos") << QList<int>{4, 5} << QList<int>{0, 1} << "";
    }
    void traslape() {
        QFETCH(QList<int>, existentes);
        QFETCH(QList<int>, nuevos);
        QFETCH(QString, mensaje);
        db->agregar_promocion_producto(producto_, QStringLiteral("2X1"),
                                        {.dias_semana = {existentes.begin(), existentes.end()}});
        // A day-percentage on the same product never collides.
        db->agregar_promocion_dia({.porcentaje = 10, .alcance = QStringLiteral("PRODUCTO"), .producto_id = producto_});
        const QString r = rechazo([&] {
            db->agregar_promocion_producto(producto_, QStringLiteral("PORCENTAJE_PRODUCTO"),
                                            {.porcentaje = 20, .dias_semana = {nuevos.begin(), nuevos.end()}});
        });
        QCOMPARE(r, mensaje.isEmpty() ? QStringLiteral("(sin rechazo)") : mensaje);
    }

    void alta_guarda_y_audita() {
        // Seven days from 2024-06-03 give the end date 2024-06-10. The days {5, 4, 5} are stored
        // sorted and without the repeat, as "4,5", and the percentage of 30 is dropped because a
        // special price does not use one.
        const qint64 id = db->agregar_promocion_producto(
            producto_, QStringLiteral("PRECIO_ESPECIAL"),
            {.porcentaje = 30, .dias_duracion = 7, .empleado_usuario = QStringLiteral("ana"),
             .dias_semana = {5, 4, 5}, .precio_especial = 1250});
        const auto fila = *db->conn->consultar_uno(QStringLiteral("SELECT * FROM promociones WHERE id = ?"), {id});
        QCOMPARE(fila.texto("dias_semana"), QStringLiteral("4,5"));
        QCOMPARE(fila.texto("fecha_fin"), QStringLiteral("2024-06-10"));
        QCOMPARE(fila.texto("nombre_producto"), QStringLiteral("Concha"));
        QVERIFY(fila.es_nulo("porcentaje"));
        // Reads the newest audit row, so it has to be called right after the operation being
        // checked.
        auto detalle = [&] {
            return db->conn->escalar(QStringLiteral("SELECT detalle FROM auditoria ORDER BY id DESC LIMIT 1")).texto();
        };
        QCOMPARE(detalle(), QStringLiteral("Promoción precio $1,250.00 en 'Concha', vence 2024-06-10, viernes y sábado"));

        // A product is passed along with the category scope; the scope decides, and producto_id is
        // stored as NULL. The single day 2 fills both dia_semana and dias_semana. Three days from
        // the 3rd end on the 6th.
        const qint64 dia = db->agregar_promocion_dia({.porcentaje = 15, .dia_semana = 2,
                                                       .alcance = QStringLiteral("CATEGORIA"),
                                                       .alcance_categoria = QStringLiteral("Pan"),
                                                       .producto_id = producto_, .dias_duracion = 3});
        QCOMPARE(detalle(), QStringLiteral("Descuento 15% (miércoles) en categoría 'Pan', vence 2024-06-06"));
        const auto d = *db->conn->consultar_uno(QStringLiteral("SELECT * FROM promociones WHERE id = ?"), {dia});
        QVERIFY(d.es_nulo("producto_id"));
        QCOMPARE(d.texto("dias_semana"), QStringLiteral("2"));
        QCOMPARE(d.entero("dia_semana"), 2);

        const qint64 tres = db->agregar_promocion_dia(
            {.alcance = QStringLiteral("CATEGORIA"), .alcance_categoria = QStringLiteral("Pan"),
             .tipo = QStringLiteral("3X2")});
        QCOMPARE(detalle(), QStringLiteral("3x2 (todos los días) en categoría 'Pan'"));
        // The audit text needs the type, category and days of the promotion, yet the row itself is
        // deleted: the count at the end is 0. The three deletions show a different wording for a
        // day 3x2, a day percentage and a product promotion.
        db->eliminar_promocion(tres);
        QCOMPARE(detalle(), QStringLiteral("Quitó promoción 3x2 en categoría 'Pan'"));
        db->eliminar_promocion(dia);
        QCOMPARE(detalle(), QStringLiteral("Quitó descuento 15% (miércoles)"));
        db->eliminar_promocion(id);
        QCOMPARE(detalle(), QStringLiteral("Quitó promoción de 'Concha'"));
        // The row is already gone. Deleting it again raises nothing and is audited with just the
        // id.
        db->eliminar_promocion(id);
        QCOMPARE(detalle(), QStringLiteral("Quitó promoción (id %1)").arg(id));
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM promociones")).entero(), 0);
    }

    void textos_de_dias_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("palabras");
        QTest::newRow("ninguno") << "" << "todos los días";
        QTest::newRow("uno") << "2" << "miércoles";
        QTest::newRow("tres") << "0, 1,x,2" << "lunes, martes y miércoles";
        // Naming the seven days reads the same as naming none.
        QTest::newRow("siete") << "0,1,2,3,4,5,6" << "todos los días";
    }
    void textos_de_dias() {
        QFETCH(QString, guardado);
        QFETCH(QString, palabras);
        QCOMPARE(Database::texto_de_dias(guardado), palabras);
    }

    void formas_de_dias_y_alcance() {
        // Days come out sorted and without repeats, whatever order they arrive in. An empty list
        // gives no value at all, not an empty text.
        QCOMPARE(Database::dias_a_texto({6, 0, 6, 3}), QStringLiteral("0,3,6"));
        QVERIFY(!Database::dias_a_texto({}));
        // Blanks around a number are accepted, while the letter and the empty piece after the last
        // comma are skipped without an error.
        QCOMPARE(Database::dias_de_texto(QStringLiteral("4, 5,a,")), (std::vector<int>{4, 5}));
        QVERIFY(Database::dias_de_texto(QString()).empty());
        QCOMPARE(Database::texto_alcance_promocion_dia(QStringLiteral("CATEGORIA"), QStringLiteral("Pan"), {}),
                 QStringLiteral("categoría 'Pan'"));
        QCOMPARE(Database::texto_alcance_promocion_dia(QStringLiteral("PRODUCTO"), {}, QStringLiteral("Concha")),
                 QStringLiteral("'Concha'"));
        // A product scope without a name still needs readable text, so it falls back to "un
        // producto".
        QCOMPARE(Database::texto_alcance_promocion_dia(QStringLiteral("PRODUCTO"), {}, {}), QStringLiteral("un producto"));
        QCOMPARE(Database::texto_alcance_promocion_dia(QStringLiteral("TODOS"), {}, {}),
                 QStringLiteral("todos los productos"));
    }

    void redondeo_data() {
        QTest::addColumn<double>("monto");
        QTest::addColumn<double>("pesos");
        QTest::newRow("media arriba") << 10.5 << 11.0;
        QTest::newRow("abajo") << 10.49 << 10.0;
        // Halves go up towards the larger number, so -2.5 becomes -2. std::round() would move away
        // from zero and give -3.
        QTest::newRow("negativo") << -2.5 << -2.0;
        QTest::newRow("99.50") << 99.5 << 100.0;
        // Six lines that add up to $2,021.50: summed in binary they come out a hair below the half.
        const double suma = 384.33 + 464.98 + 447.6 + 218.77 + 228.12 + 277.7;
        QTest::newRow("media que llega sumada") << suma << 2022.0;
        // Bounds the margin that rescues the sum above: an amount one cent short of the half must
        // still go down.
        QTest::newRow("un centavo abajo de la media") << 2021.49 << 2021.0;
        // A tighter bound: even 0.001 below the half goes down, so the margin has to be smaller
        // than a thousandth.
        QTest::newRow("una milésima abajo de la media") << 10.499 << 10.0;
    }
    void redondeo() {
        QFETCH(double, monto);
        QFETCH(double, pesos);
        QCOMPARE(redondear_moneda(monto), pesos);
    }
};

QTEST_GUILESS_MAIN(PruebaPrecios)
#include "test_database_precios.moc"
