// Trays from a phone on the real file: the value rules and their sentences, the
// failure classification row by row, every applier's write, refusal and warning with
// its record and audit row, a tray applied twice, a failure injected mid-tray, the
// last piece sold at the counter and on a phone at once, and the tray user's rights.
#include "almacen/database.h"
#include "apoyo.h"
#include "base/reloj.h"
#include "movil/bandeja.h"
#include "movil/servidor_movil.h"
#include "movil/vinculacion.h"
#include "servicios/seguridad_secretos.h"
#include "telefono.h"

#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

using movil::json;
// Sends JSON trays to movil::aplicar_bandeja over a real SQLite file and compares each
// acknowledgement with the rows the tray left behind. One seeded shop is built once; each test,
// and each row of a data-driven test, then runs on a fresh copy of that file, so the ids
// remembered from the seed stay valid and rows cannot affect one another. Slots ending in _data
// supply the rows for the slot of the same name. The later tests go past single operations: resent
// trays, injected storage failures, two connections racing for the same stock, and a tray sent
// through the running server.
Q_DECLARE_METATYPE(movil::Falla)
Q_DECLARE_METATYPE(movil::Desenlace)

namespace {

// The shop every applier row starts from.
struct Tienda {
    // Filled by sembrar and then read by tests running on other files. That works because those
    // files are copies of the seed, so the same row has the same id in each.
    qint64 lucia = 0, baja = 0, pastel = 0, galleta = 0, pedido = 0, pagado = 0, entregado = 0;
};

// A cart line with just a name and a price. It names no variant, so the seeded orders leave the
// stock of the pastel at 2, the figure the applier rows count from.
RenglonCarrito servicio(const QString& nombre, double precio) {
    RenglonCarrito r;
    r.nombre = nombre;
    r.precio_unitario = precio;
    return r;
}

// The applier rows count on what this leaves behind: two customers, three products, three sales,
// and no rows in abonos or movimientos_inventario. Adding something here means correcting the
// expected counts there.
Tienda sembrar(Database& db) {
    Tienda t;
    db.crear_empleado(QStringLiteral("ana"), QStringLiteral("secreta"), QStringLiteral("Ana Pérez"), true);
    db.crear_empleado(QStringLiteral("beto"), QStringLiteral("secreta"), QStringLiteral("Beto Ruiz"), false);
    // This employee is created first and then edited with both flags false. derechos_del_usuario
    // expects a tray in this name to be refused with the same sentence as one from a user that
    // does not exist.
    const qint64 ex = db.crear_empleado(QStringLiteral("ex"), QStringLiteral("secreta"), QStringLiteral("Ex Empleado"), false);
    db.editar_empleado(ex, QStringLiteral("Ex Empleado"), false, false);
    // The open shift lets the trays take orders. esperas_y_uuids closes this one to see that a
    // phone order waits without it.
    db.abrir_turno(QStringLiteral("ana"), 500);

    Database::DatosCliente c;
    c.nombre = QStringLiteral("Lucía Gómez");
    c.telefono = QStringLiteral("5512345678");
    t.lucia = db.agregar_cliente(c);
    c.nombre = QStringLiteral("Cliente de Baja");
    c.telefono = QStringLiteral("5500000000");
    t.baja = db.agregar_cliente(c);
    // The inactive customer keeps its phone number. One row gives that number to a new customer
    // and expects a third record, not a match with this one.
    db.conn->ejecutar(QStringLiteral("UPDATE clientes SET activo = 0 WHERE id = ?"), {t.baja});

    DatosProducto p;
    p.nombre = QStringLiteral("Pastel tres leches");
    p.categoria = QStringLiteral("Pasteles");
    p.precio_venta = 350;
    p.precio_costo = 120;
    DatosVariante v;
    v.tamano = QStringLiteral("Mediano");
    v.sabor = QStringLiteral("Chocolate");
    v.codigo = QStringLiteral("750100");
    v.stock = 2;
    v.stock_minimo = 1;
    // The id kept is the variant's, not the product's: phone operations name their product by it,
    // and ultima_pieza uses it as variante_id. Size and flavour give the label the messages quote,
    // «Pastel tres leches (Mediano / Chocolate)».
    t.pastel = db.listar_variantes_producto(db.agregar_producto_con_variantes(p, {v})).at(0).entero("id");
    // p is reused, so the next two products inherit the category and prices of the first; just the
    // name changes.
    p.nombre = QStringLiteral("Galleta");
    DatosVariante sin;
    // With stock control off, an entry for this product has to be refused.
    sin.controla_stock = false;
    t.galleta = db.listar_variantes_producto(db.agregar_producto_con_variantes(p, {sin})).at(0).entero("id");
    p.nombre = QStringLiteral("Dado de baja");
    DatosVariante vieja;
    vieja.codigo = QStringLiteral("750999");
    const qint64 de_baja = db.agregar_producto_con_variantes(p, {vieja});
    // Switches off the variant and leaves the products row, so the product count is still 3 and
    // the code 750999 can still be found as belonging to something retired.
    db.conn->ejecutar(QStringLiteral("UPDATE variantes SET activo = 0 WHERE producto_id = ?"), {de_baja});

    OpcionesVenta o;
    o.cliente_id = t.lucia;
    o.fecha_entrega = QStringLiteral("2026-12-30 18:00");
    // Total 500 with 200 paid in advance, so this order owes 300. The payment rows and the refused
    // delivery are all worked out from that 300.
    t.pedido = db.registrar_venta({servicio(QStringLiteral("Pastel de boda"), 500)}, METODO_PEDIDO,
                                  QStringLiteral("Lucía Gómez"), 200, QStringLiteral("ana"), o);
    // Paid in full from the start (200 of 200), for the row where a further payment has nothing
    // left to cover.
    t.pagado = db.registrar_venta({servicio(QStringLiteral("Pastel chico"), 200)}, METODO_PEDIDO,
                                  QStringLiteral("Lucía Gómez"), 200, QStringLiteral("ana"), o);
    // Paid in full (100 of 100) before it is marked as delivered, so that a row can try to move a
    // delivered order back.
    t.entregado = db.registrar_venta({servicio(QStringLiteral("Pay"), 100)}, METODO_PEDIDO,
                                     QStringLiteral("Lucía Gómez"), 100, QStringLiteral("ana"), o);
    db.actualizar_estado_pedido(t.entregado, QStringLiteral("Entregado"), QStringLiteral("ana"));
    // A recorded refusal with no product behind it. The row «venta de un producto que no se
    // registró» names its product by this uuid and must find that the operation was refused.
    db.anotar_movil_operacion(QStringLiteral("rechazo-0001"), QStringLiteral("producto_nuevo"), movil::RECHAZADA,
                              QString(), std::nullopt, QStringLiteral("No."), QString(), QString(), QString());
    // Commits whatever the statements above left pending, so that the file init copies holds the
    // whole seed.
    db.conn->commit();
    return t;
}

// Puts the seeded ids in place of the marks in a row's JSON, SQL or sentence. The marks ending in
// 6 give the id padded to six digits, as messages write order numbers: 7 becomes 000007. The
// closing brace is part of each mark, so {pedido} does not match inside {pedido6}.
QString con_ids(QString s, const Tienda& t) {
    return s.replace(QLatin1String("{lucia}"), QString::number(t.lucia))
        .replace(QLatin1String("{baja}"), QString::number(t.baja))
        .replace(QLatin1String("{pastel}"), QString::number(t.pastel))
        .replace(QLatin1String("{galleta}"), QString::number(t.galleta))
        .replace(QLatin1String("{pedido}"), QString::number(t.pedido))
        .replace(QLatin1String("{pedido6}"), QStringLiteral("%1").arg(t.pedido, 6, 10, QLatin1Char('0')))
        .replace(QLatin1String("{pagado}"), QString::number(t.pagado))
        .replace(QLatin1String("{pagado6}"), QStringLiteral("%1").arg(t.pagado, 6, 10, QLatin1Char('0')))
        .replace(QLatin1String("{entregado}"), QString::number(t.entregado))
        .replace(QLatin1String("{entregado6}"), QStringLiteral("%1").arg(t.entregado, 6, 10, QLatin1Char('0')));
}

// json::array is spelled out because bare braces around a single json value can be taken as a copy
// of that value instead of a list with one element.
json una(const json& op, const QString& usuario = QStringLiteral("ana")) {
    return {{"telefono", "Caja 2"}, {"usuario", usuario.toStdString()}, {"operaciones", json::array({op})}};
}

// Anything that is not a string, such as a JSON null, becomes an empty QString. Rows that expect
// no message therefore write "" and match a null as well as an empty text.
QString texto(const json& j) { return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString(); }

// Compares numbers as text, so the form depends on the query. A REAL joined with || is turned into
// text by SQLite and shows its decimal (400.0), while a lone column is converted here and shows
// none (200).
QString escalar(Database& db, const QString& sql) { return db.conn->escalar(sql).texto(); }

// Counts just the rows trays write. The seed and the counter may add audit rows under other
// actions, so tests compare this count before and after instead of expecting a fixed total.
qint64 auditorias(Database& db) {
    return db.conn->escalar(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE accion = 'APP_MOVIL'")).entero();
}

// Makes the SQL statement that calls it fail with this text, which falla_a_media_bandeja then
// looks for in the exception. The -1 tells SQLite the text ends at its null character.
void fallar_sql(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_error(ctx, "disco de prueba lleno", -1); }

}  // namespace

// QtTest runs initTestCase once, and init and cleanup around each test and also around each data
// row. That is why the rows of aplicadores can share one operation uuid.
class PruebaBandejaMovil : public QObject {
    Q_OBJECT

    BaseTemporal dir_;
    // Declared after dir_, so it is destroyed first and the file is closed before the temporary
    // directory goes away.
    std::unique_ptr<Database> db_;
    Tienda t_;

private slots:
    void initTestCase() {
        // Seeded once (passwords are slow to hash on purpose); every test starts from a copy.
        reloj::fijar(QDateTime(QDate(2026, 9, 15), QTime(10, 0, 0)));
        // A local pointer on purpose: the seed file is closed when this slot ends, before init
        // makes the first copy of it.
        auto semilla = dir_.abrir(QStringLiteral("semilla.db"));
        t_ = sembrar(*semilla);
    }
    void init() {
        // The clock is fixed again here because cleanup releases it after each test.
        reloj::fijar(QDateTime(QDate(2026, 9, 15), QTime(10, 0, 0)));
        // The order matters: the connection is closed, then the old file is removed, then the seed
        // is copied. QFile::copy refuses to overwrite an existing file, and the result of remove
        // is ignored because the first test has nothing to remove.
        db_.reset();
        QFile::remove(dir_.ruta());
        QVERIFY(QFile::copy(dir_.ruta(QStringLiteral("semilla.db")), dir_.ruta()));
        db_ = dir_.abrir();
    }
    // QtTest also calls this after a failed test, so a failure leaves neither an open file nor a
    // fixed clock for the next one.
    void cleanup() {
        db_.reset();
        reloj::fijar(std::nullopt);
    }

    // ---- values ----

    void reglas_de_valores_data() {
        QTest::addColumn<QString>("regla");
        QTest::addColumn<QString>("valor");  // JSON
        QTest::addColumn<QString>("esperado");
        // esperado holds either the number or the sentence of the refusal; the test turns both
        // into text, so one column is enough.
        const auto fila = [](const char* nombre, const char* regla, const char* valor, const QString& esperado) {
            QTest::newRow(nombre) << QString::fromLatin1(regla) << QString::fromUtf8(valor) << esperado;
        };
        fila("dinero texto con blancos", "dinero", R"("  12.5 ")", QStringLiteral("12.5"));
        // Money takes a point and no comma, and a text it cannot read counts as missing. Counts of
        // pieces do accept the comma, as the row «piezas coma» shows.
        fila("dinero coma decimal", "dinero", R"("12,5")", QStringLiteral("Falta el abono."));
        fila("dinero negativo", "dinero", "-1", QStringLiteral("El abono no puede ser negativo."));
        fila("dinero sí/no", "dinero", "true", QStringLiteral("Falta el abono."));
        fila("dinero nulo", "dinero", "null", QStringLiteral("Falta el abono."));
        // inf and NaN are told apart from unreadable text and get a sentence of their own, so
        // neither can reach an amount in the database.
        fila("dinero infinito en texto", "dinero", R"("inf")", QStringLiteral("El abono no es un número."));
        fila("dinero no-es-número en texto", "dinero", R"("NaN")", QStringLiteral("El abono no es un número."));
        fila("dinero fuera de 64 bits", "dinero", "1e300", QStringLiteral("Falta el abono."));
        // Nineteen characters are too many and the amount counts as missing. The next row, 17
        // digits and a point, makes eighteen and is still read.
        fila("dinero 19 dígitos", "dinero", R"("1234567890123456789")", QStringLiteral("Falta el abono."));
        fila("dinero 18 dígitos", "dinero", R"("123456789012345.67")", QStringLiteral("123456789012345.67"));
        // Amounts are rounded to cents: 19.999 becomes 20.00, printed as 20.
        fila("dinero redondeo", "dinero", "19.999", QStringLiteral("20"));
        fila("entero texto", "entero", R"(" 42 ")", QStringLiteral("42"));
        // A JSON number with a fraction is cut, not rounded: 7.9 gives 7. The same kind of value
        // sent as text, "7.5", is refused further down.
        fila("entero real cortado", "entero", "7.9", QStringLiteral("7"));
        fila("entero sí/no", "entero", "false", QStringLiteral("Falta el abono."));
        // 1e19 is above the largest signed 64-bit integer, about 9.22e18, so it has to be refused
        // before any conversion.
        fila("entero fuera de 64 bits", "entero", "1e19", QStringLiteral("Falta el abono."));
        // This is 2^64 - 1, which the JSON library keeps as an unsigned number. Converted to a
        // signed one without a check it would turn into -1.
        fila("entero sin signo enorme", "entero", "18446744073709551615", QStringLiteral("Falta el abono."));
        fila("entero 19 dígitos en texto", "entero", R"("1234567890123456789")", QStringLiteral("Falta el abono."));
        fila("entero con fracción en texto", "entero", R"("7.5")", QStringLiteral("Falta el abono."));
        fila("piezas coma", "piezas", R"("2,0")", QStringLiteral("2"));
        // Pieces are not cut as plain integers are: 2.5 is refused, because dropping the half
        // would change the stock without telling anyone.
        fila("piezas fracción", "piezas", "2.5", QStringLiteral("El abono va en piezas enteras."));
        fila("piezas sí/no", "piezas", "true", QStringLiteral("El abono tiene que ser un número."));
        fila("piezas palabra", "piezas", R"("dos")", QStringLiteral("El abono tiene que ser un número."));
        fila("piezas infinito", "piezas", R"("inf")", QStringLiteral("El abono va en piezas enteras."));
        fila("piezas cero", "piezas", "0", QStringLiteral("El abono tiene que ser mayor que cero."));
        // The rule name piezas0 makes the test call _piezas with its third argument true, which
        // lets zero through. The next row shows that negatives stay refused, with the same
        // sentence.
        fila("piezas cero permitido", "piezas0", "0", QStringLiteral("0"));
        fila("piezas negativas permitido el cero", "piezas0", "-3", QStringLiteral("El abono tiene que ser mayor que cero."));
        // 1e12 is whole but does not fit in a 32-bit int, whose limit is 2147483647. It is
        // reported as missing instead of being cut down.
        fila("piezas más que un entero", "piezas", "1e12", QStringLiteral("Falta el abono."));
    }
    void reglas_de_valores() {
        QFETCH(QString, regla);
        QFETCH(QString, valor);
        QFETCH(QString, esperado);
        const json v = json::parse(valor.toStdString());
        const QString que = QStringLiteral("el abono");
        QString r;
        // Just ErrorValidacion is turned into text. Any other exception leaves the slot and shows
        // up as a failure, so a rule cannot pass by throwing the wrong type.
        try {
            // Seventeen significant digits are enough to tell any two doubles apart, so a small
            // loss in a large amount would show. The g format drops trailing zeros, and 12.5 still
            // prints as 12.5.
            if (regla == QLatin1String("dinero")) r = QString::number(movil::_dinero(v, que), 'g', 17);
            else if (regla == QLatin1String("entero")) r = QString::number(movil::_entero(v, que));
            else r = QString::number(movil::_piezas(v, que, regla == QLatin1String("piezas0")));
        } catch (const ErrorValidacion& e) {
            r = e.mensaje();
        }
        QCOMPARE(r, esperado);
    }

    void cortes_y_comparaciones() {
        // 150 code points, never half an emoji.
        const QString pasteles = QString(QStringLiteral("🎂")).repeated(151);
        // The emoji takes two UTF-16 units, so size() on the QString would say 300 for 150 of
        // them. Converting to UCS-4 counts code points, which is what the limit is about.
        QCOMPARE(movil::cortar(pasteles, 150).toUcs4().size(), 150);
        QCOMPARE(movil::cortar(pasteles, 150), QString(QStringLiteral("🎂")).repeated(150));

        // A number never equals its text, but 10 and 10.0 are the same, null matches an empty
        // text, blanks at the ends do not count, and true equals 1.
        QVERIFY(!movil::_igual(10, "10"));
        QVERIFY(movil::_igual(10, 10.0));
        QVERIFY(movil::_igual(nullptr, ""));
        QVERIFY(movil::_igual("  Ana ", "Ana"));
        QVERIFY(movil::_igual(true, 1));

        // The merge takes the computer's value, the phone's new value and the value the phone saw
        // before. Here the computer still has the 30 the phone saw, so the phone's 35 goes in
        // without a conflict.
        const json actual = {{"precio_venta", 30}};
        auto f = movil::_fusionar(actual, {{"precio_venta", 35}}, {{"precio_venta", 30}}, movil::CAMPOS_ARTICULO);
        QCOMPARE(f.valores["precio_venta"], 35);
        QVERIFY(f.conflictos.isEmpty());
        // The computer has moved to 32 since the phone saw 30. The 32 stays, and the field is
        // listed as a conflict so that the user can be told.
        f = movil::_fusionar({{"precio_venta", 32}}, {{"precio_venta", 35}}, {{"precio_venta", 30}}, movil::CAMPOS_ARTICULO);
        QCOMPARE(f.valores["precio_venta"], 32);
        QCOMPARE(f.conflictos, QStringList{QStringLiteral("precio_venta")});
        // Without the earlier value there is nothing to compare with, so the phone's 35 wins even
        // though the computer has 32.
        f = movil::_fusionar({{"precio_venta", 32}}, {{"precio_venta", 35}}, json(), movil::CAMPOS_ARTICULO);
        QCOMPARE(f.valores["precio_venta"], 35);
        // Field names become words with their article. Two are joined with «y»; three, as in the
        // next check, take a comma first and «y» before the last.
        QCOMPARE(movil::_aviso_de_conflictos({QStringLiteral("nombre"), QStringLiteral("telefono")}),
                 QStringLiteral("En la computadora cambiaron el nombre y el teléfono mientras tanto; se quedó lo de la "
                                "computadora."));
        QCOMPARE(movil::_aviso_de_conflictos({QStringLiteral("nombre"), QStringLiteral("telefono"), QStringLiteral("correo")}),
                 QStringLiteral("En la computadora cambiaron el nombre, el teléfono y el correo mientras tanto; se "
                                "quedó lo de la computadora."));
        // Blanks and capitals are ignored when looking for a category, and the spelling already in
        // use is returned, so a phone does not create a near duplicate.
        QCOMPARE(movil::_categoria(*db_, "  pasteles "), QStringLiteral("Pasteles"));
        // A category that matches nothing is kept as new text, cut to 30 characters; a null one,
        // checked below, falls to «Otros».
        QCOMPARE(movil::_categoria(*db_, QString(QLatin1Char('x')).repeated(40).toStdString()),
                 QString(QLatin1Char('x')).repeated(30));
        QCOMPARE(movil::_categoria(*db_, nullptr), QStringLiteral("Otros"));
    }

    // ---- the classification table, row by row ----

    void clasificacion_data() {
        QTest::addColumn<std::exception_ptr>("falla");
        // The two enums travel through QVariant on their way to QFETCH, which is what the metatype
        // declarations at the top are for.
        QTest::addColumn<movil::Falla>("tipo");
        QTest::addColumn<movil::Desenlace>("desenlace");
        QTest::addColumn<QString>("mensaje");
        using movil::Desenlace;
        using movil::Falla;
        const QString incompleta = QStringLiteral("La operación llegó incompleta.");
        json vacio = json::object();
        std::exception_ptr tipo, clave;
        // These two exceptions are provoked in the JSON library instead of built by hand, so the
        // table is tested with what the library really throws. The first reads a string from the
        // null that [] has just inserted; the second asks at() for a missing key.
        try { (void)vacio["x"].get<std::string>(); } catch (...) { tipo = std::current_exception(); }
        try { (void)json::object().at("x"); } catch (...) { clave = std::current_exception(); }
        QTest::newRow("todavía no llega") << std::make_exception_ptr(movil::ErrorTodaviaNoLlega(QStringLiteral("El pedido todavía no llega a la computadora.")))
                                          << Falla::todavia_no_llega << Desenlace::en_espera
                                          << QStringLiteral("El pedido todavía no llega a la computadora.");
        QTest::newRow("rechazo") << std::make_exception_ptr(ErrorValidacion(QStringLiteral("No se puede.")))
                                 << Falla::validacion << Desenlace::rechazada << QStringLiteral("No se puede.");
        QTest::newRow("tipo de dato") << tipo << Falla::tipo_de_dato << Desenlace::rechazada << incompleta;
        QTest::newRow("falta un campo") << clave << Falla::falta_un_campo << Desenlace::rechazada << incompleta;
        // Uses the extended SQLite code, not the plain SQLITE_CONSTRAINT, so the classification
        // must recognise it. The library's English text is replaced by a sentence the phone's user
        // can understand.
        QTest::newRow("integridad") << std::make_exception_ptr(ErrorBaseDatos(QStringLiteral("FOREIGN KEY constraint failed"), SQLITE_CONSTRAINT_FOREIGNKEY))
                                    << Falla::integridad << Desenlace::rechazada
                                    << QStringLiteral("Lo que nombra ya no está en la computadora.");
        // Busy and locked say nothing against the operation itself, so both leave it waiting for a
        // resend instead of refusing it for good.
        QTest::newRow("ocupada") << std::make_exception_ptr(ErrorBaseDatos(QStringLiteral("database is locked"), SQLITE_BUSY))
                                 << Falla::ocupada << Desenlace::en_espera << movil::OCUPADA;
        QTest::newRow("bloqueada") << std::make_exception_ptr(ErrorBaseDatos(QStringLiteral("database table is locked"), SQLITE_LOCKED))
                                   << Falla::bloqueada << Desenlace::en_espera << movil::OCUPADA;
        // A full disk would hit the operations that follow too, so it ends the tray and keeps
        // SQLite's own text for whoever has to mend it.
        QTest::newRow("disco lleno") << std::make_exception_ptr(ErrorBaseDatos(QStringLiteral("database or disk is full"), SQLITE_FULL))
                                     << Falla::otra_de_la_base << Desenlace::fin_de_bandeja
                                     << QStringLiteral("database or disk is full");
        // An unforeseen program error ends the tray as well: refusing the operation would throw
        // away a sale or payment that may be perfectly good.
        QTest::newRow("falla del programa") << std::make_exception_ptr(std::logic_error("índice fuera"))
                                            << Falla::otra << Desenlace::fin_de_bandeja << QStringLiteral("índice fuera");
    }
    void clasificacion() {
        QFETCH(std::exception_ptr, falla);
        QFETCH(movil::Falla, tipo);
        QFETCH(movil::Desenlace, desenlace);
        QFETCH(QString, mensaje);
        // falla_de gives the kind alone, while clasificar takes the same exception to the outcome
        // and the sentence. Checking both shows which of the two steps is wrong when a row fails.
        QCOMPARE(movil::falla_de(falla), tipo);
        const movil::Clasificacion c = movil::clasificar(falla);
        QCOMPARE(c.desenlace, desenlace);
        QCOMPARE(c.mensaje, mensaje);
        // The table itself says the same, and holds this kind once.
        int filas = 0;
        for (const auto& [f, clasificacion] : movil::CLASIFICACION())
            if (f == tipo) {
                ++filas;
                QCOMPARE(clasificacion.desenlace, desenlace);
            }
        QCOMPARE(filas, 1);
    }
    // Relies on Falla::otra being the last enumerator and on the values starting at 0, so that its
    // value plus one is the number of kinds. A new kind goes before it and needs its row in the
    // table, or this check fails.
    void clasificacion_completa() { QCOMPARE(int(movil::CLASIFICACION().size()), int(movil::Falla::otra) + 1); }

    // ---- every applier: its write, refusal and warning, with record and audit ----

    void aplicadores_data() {
        QTest::addColumn<QString>("op");         // JSON, {ids} replaced
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("detalle");    // the acknowledgement's texto and the audit row's
        QTest::addColumn<QString>("consulta");   // SQL of one value that shows the write (or its absence)
        QTest::addColumn<QString>("valor");
        // An empty detalle means the text is not compared, not that it must be absent. Sales and
        // orders pass QString() there because their text includes an id the row cannot know.
        const auto fila = [](const char* nombre, const char* op, const char* resultado, const QString& mensaje,
                             const QString& detalle, const char* consulta, const char* valor) {
            QTest::newRow(nombre) << QString::fromUtf8(op) << QString::fromLatin1(resultado) << mensaje << detalle
                                  << QString::fromUtf8(consulta) << QString::fromUtf8(valor);
        };
        // Total, received and owed of the newest sale in one value, so a row checks the three
        // together: 38.0/50.0/0.0 is a sale of 38 paid with 50 and owing nothing.
        const char* ULTIMA = "SELECT total || '/' || recibido || '/' || saldo_pendiente FROM ventas ORDER BY id DESC LIMIT 1";

        // The name loses its outer blanks and the phone its space and dash, so 55 1111-2222 is
        // stored as 5511112222.
        fila("cliente nuevo", R"({"tipo":"cliente_nuevo","datos":{"nombre":" Marta Ruiz ","telefono":"55 1111-2222","correo":"m@x.mx"}})",
             "aplicada", "", QStringLiteral("dio de alta al cliente Marta Ruiz"),
             "SELECT telefono || ' ' || correo FROM clientes WHERE nombre = 'Marta Ruiz'", "5511112222 m@x.mx");
        // An active customer with the same number is used in place of a new one. The count stays
        // at the seed's two, and the warning names the record that was used.
        fila("cliente nuevo con un número ya dado", R"({"tipo":"cliente_nuevo","datos":{"nombre":"Lucy","telefono":"5512345678"}})",
             "con_aviso", QStringLiteral("Ya estaba en la computadora como «Lucía Gómez» (5512345678): se usó esa ficha."), "",
             "SELECT COUNT(*) FROM clientes", "2");
        fila("cliente nuevo con número de un inactivo", R"({"tipo":"cliente_nuevo","datos":{"nombre":"Otra","telefono":"5500000000"}})",
             "aplicada", "", QStringLiteral("dio de alta al cliente Otra"), "SELECT COUNT(*) FROM clientes", "3");
        fila("cliente nuevo con número corto", R"({"tipo":"cliente_nuevo","datos":{"nombre":"Marta","telefono":"123"}})",
             "rechazada", QStringLiteral("El teléfono debe tener exactamente 10 dígitos, o dejarse vacío."), "",
             "SELECT COUNT(*) FROM clientes", "2");
        // The id travels here as text, in quotes, and must be accepted like the bare number of the
        // next row. The earlier phone matches the computer's, so the new one is written.
        fila("cliente corregido", R"({"tipo":"cliente_modificado","cliente":{"id":"{lucia}"},"datos":{"telefono":"5599998888"},"antes":{"telefono":"5512345678"}})",
             "aplicada", "", QStringLiteral("corrigió al cliente Lucía Gómez"),
             "SELECT telefono FROM clientes WHERE id = {lucia}", "5599998888");
        // The phone saw «Lucía G.» and the computer has «Lucía Gómez», so the name stays as it
        // was. The correction still carries its text, and therefore leaves an audit row.
        fila("cliente corregido con conflicto", R"({"tipo":"cliente_modificado","cliente":{"id":{lucia}},"datos":{"nombre":"Lucy"},"antes":{"nombre":"Lucía G."}})",
             "con_aviso", QStringLiteral("En la computadora cambiaron el nombre mientras tanto; se quedó lo de la computadora."),
             QStringLiteral("corrigió al cliente Lucía Gómez"), "SELECT nombre FROM clientes WHERE id = {lucia}", "Lucía Gómez");
        fila("cliente corregido que está de baja", R"({"tipo":"cliente_modificado","cliente":{"id":{baja}},"datos":{"nombre":"X"}})",
             "rechazada", QStringLiteral("Ese cliente ya no está en la computadora."), "",
             "SELECT nombre FROM clientes WHERE id = {baja}", "Cliente de Baja");
        fila("cliente corregido con datos en lista", R"({"tipo":"cliente_modificado","cliente":{"id":{lucia}},"datos":["nombre"]})",
             "rechazada", QStringLiteral("La operación llegó sin sus datos."), "", "SELECT COUNT(*) FROM clientes", "2");

        // The price comes as text and the category without capital or accent; it is stored as
        // «Panadería». A minimum of 3 also switches the stock alert on, the final 1 of the
        // expected value.
        fila("producto nuevo", R"({"tipo":"producto_nuevo","datos":{"nombre":"Concha","precio_venta":"15","stock":12,"stock_minimo":3,"categoria":"panaderia","talla":"Chica"}})",
             "aplicada", "", QStringLiteral("dio de alta el producto Concha (sin código, 12 en existencia)"),
             "SELECT p.categoria || ' ' || v.tamano || ' ' || v.stock || ' ' || v.alerta_stock FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE p.nombre = 'Concha'",
             "Panadería Chica 12 1");
        // When stock is not controlled, the 12 pieces and the minimum of 4 sent by the phone are
        // dropped and the alert stays off, hence 0/0/0/0.
        fila("producto nuevo sin existencia", R"({"tipo":"producto_nuevo","datos":{"nombre":"Bolillo","codigo":"7777","precio_venta":3,"controla_stock":false,"stock":12,"stock_minimo":4}})",
             "aplicada", "", QStringLiteral("dio de alta el producto Bolillo (código 7777, sin llevarle existencia)"),
             "SELECT v.stock || '/' || v.stock_minimo || '/' || v.alerta_stock || '/' || v.controla_stock FROM variantes v WHERE codigo = '7777'", "0/0/0/0");
        // The 50 pieces the phone sent are ignored and the stock stays at 2. The existing product
        // is the one used, and the warning tells the user so.
        fila("producto nuevo con código ya dado", R"({"tipo":"producto_nuevo","datos":{"nombre":"Otro","codigo":"750100","precio_venta":10,"stock":50}})",
             "con_aviso", QStringLiteral("Ya había un producto con el código 750100 en la computadora: «Pastel tres leches (Mediano / Chocolate)». Se usó ése y su existencia se quedó como estaba allá."),
             "", "SELECT stock FROM variantes WHERE id = {pastel}", "2");
        // The code of a retired product is neither reused nor brought back: the operation is
        // refused and the product count stays at 3.
        fila("producto nuevo con código de baja", R"({"tipo":"producto_nuevo","datos":{"nombre":"Otro","codigo":"750999","precio_venta":10}})",
             "rechazada", QStringLiteral("El código 750999 es de un producto dado de baja en la computadora."), "",
             "SELECT COUNT(*) FROM productos", "3");
        fila("producto nuevo con coma decimal", R"({"tipo":"producto_nuevo","datos":{"nombre":"Dona","precio_venta":"12,5"}})",
             "rechazada", QStringLiteral("Falta el precio de venta."), "", "SELECT COUNT(*) FROM productos", "3");
        fila("producto nuevo sin nombre", R"({"tipo":"producto_nuevo","datos":{"nombre":"  ","precio_venta":5}})",
             "rechazada", QStringLiteral("El nombre del producto es obligatorio."), "", "SELECT COUNT(*) FROM productos", "3");

        // The 2 seeded pieces plus 6 make 8. The movement's reason includes the phone name from
        // the tray and the user's words without their outer blanks.
        fila("entrada", R"({"tipo":"producto_entrada","producto":{"id":{pastel}},"datos":{"cantidad":6,"motivo":" horno "}})",
             "aplicada", "", QStringLiteral("sumó 6 pz a Pastel tres leches (Mediano / Chocolate)"),
             "SELECT (SELECT stock FROM variantes WHERE id = {pastel}) || ' ' || motivo FROM movimientos_inventario ORDER BY id DESC LIMIT 1",
             "8 Entrada desde Dorvena Móvil (Caja 2): horno");
        fila("entrada en cajas", R"({"tipo":"producto_entrada","producto":{"id":{pastel}},"datos":{"cantidad":6,"empaques":2}})",
             "rechazada", QStringLiteral("En la pastelería no se reciben cajas: súmalo en piezas."), "",
             "SELECT stock FROM variantes WHERE id = {pastel}", "2");
        // Zero boxes is the same as not sending boxes, so the 3 pieces, sent as text, go in: 2 + 3
        // = 5. The row above, with 2 boxes, is refused.
        fila("entrada con cero cajas", R"({"tipo":"producto_entrada","producto":{"id":{pastel}},"datos":{"cantidad":"3","empaques":0}})",
             "aplicada", "", QStringLiteral("sumó 3 pz a Pastel tres leches (Mediano / Chocolate)"),
             "SELECT stock FROM variantes WHERE id = {pastel}", "5");
        fila("entrada a lo que no lleva existencia", R"({"tipo":"producto_entrada","producto":{"id":{galleta}},"datos":{"cantidad":6}})",
             "rechazada", QStringLiteral("A Galleta no se le lleva existencia en la computadora («Omitir stock»): no se le suman entradas."), "",
             "SELECT COUNT(*) FROM movimientos_inventario", "0");
        fila("entrada a lo que no existe", R"({"tipo":"producto_entrada","producto":{"id":99999},"datos":{"cantidad":6}})",
             "rechazada", QStringLiteral("Ese producto ya no está en la computadora."), "", "SELECT COUNT(*) FROM movimientos_inventario", "0");

        // The price is checked against the 350 the phone saw. The cost comes without an earlier
        // value, so it is taken as sent, and from text.
        fila("producto corregido", R"({"tipo":"producto_modificado","producto":{"id":{pastel}},"datos":{"precio_venta":400,"precio_costo":"130"},"antes":{"precio_venta":350}})",
             "aplicada", "", QStringLiteral("corrigió el producto Pastel tres leches (Mediano / Chocolate) (precio $350.00 → $400.00, costo $130.00)"),
             "SELECT precio_venta || '/' || precio_costo FROM productos WHERE nombre = 'Pastel tres leches'", "400.0/130.0");
        // The merge decides field by field. The price conflicts (350 here, 300 on the phone) and
        // stays, while the size matches its earlier value and changes to Grande in the same
        // operation.
        fila("producto corregido con conflicto", R"({"tipo":"producto_modificado","producto":{"id":{pastel}},"datos":{"precio_venta":400,"talla":"Grande"},"antes":{"precio_venta":300,"talla":"Mediano"}})",
             "con_aviso", QStringLiteral("En la computadora cambiaron el precio mientras tanto; se quedó lo de la computadora."),
             QStringLiteral("corrigió el producto Pastel tres leches (Grande / Chocolate)"),
             "SELECT p.precio_venta || ' ' || v.tamano FROM variantes v JOIN productos p ON p.id = v.producto_id WHERE v.id = {pastel}", "350.0 Grande");

        // The lines add up to 3 x 12.50 + 0.33 = 37.83, which is stored as 38.00; a line without a
        // quantity counts as one. The 20 received is less than the total and is raised to 38, so a
        // finished cash sale owes nothing.
        fila("venta redondeada", R"({"tipo":"venta","datos":{"metodo_pago":"Efectivo","total":37.83,"recibido":20,"renglones":[{"tipo":"servicio","nombre":"Vela","cantidad":3,"precio":12.5},{"tipo":"servicio","nombre":"Moño","precio":0.33}]}})",
             "con_aviso", QStringLiteral("El teléfono cobró $37.83 y los renglones suman $38.00: se guardó lo de los renglones."),
             QString(), ULTIMA, "38.0/38.0/0.0");
        // The same lines with the rounded total of 38 give no warning. The 50 received is kept as
        // it came, since the difference is the change handed back.
        fila("venta en efectivo con cambio", R"({"tipo":"venta","cliente":{"id":{lucia}},"datos":{"metodo_pago":"Efectivo","total":38,"recibido":50,"folio":"A-7","renglones":[{"tipo":"servicio","nombre":"Vela","cantidad":3,"precio":12.5},{"tipo":"servicio","precio":0.33}]},"creada":"2026-09-14 18:30:00"})",
             "aplicada", "", QString(), ULTIMA, "38.0/50.0/0.0");
        // The sale has already happened, so it is recorded even without enough stock. Selling 5
        // out of 2 leaves 0 and not -3, and the warning asks for a recount.
        fila("venta de más de lo que hay", R"({"tipo":"venta","datos":{"metodo_pago":"Tarjeta","renglones":[{"tipo":"producto","producto":{"id":{pastel}},"cantidad":5,"precio":300}]}})",
             "con_aviso", QStringLiteral("De Pastel tres leches (Mediano / Chocolate) se vendieron 5 y en la computadora había 2: la existencia quedó en 0. Conviene contarlo."),
             QString(), "SELECT stock FROM variantes WHERE id = {pastel}", "0");
        // The uuid leads to the refusal recorded in the seed. The sale goes through with a line
        // tied to no variant, so the money is kept and no stock is touched.
        fila("venta de un producto que no se registró", R"({"tipo":"venta","datos":{"metodo_pago":"Transferencia","renglones":[{"tipo":"producto","nombre":"Dona","producto":{"uuid":"rechazo-0001"},"precio":20}]}})",
             "con_aviso", QStringLiteral("El producto no se pudo registrar, y esto dependía de eso. Se cobró sin descontarlo del inventario."),
             QString(), "SELECT variante_id IS NULL FROM venta_detalle ORDER BY id DESC LIMIT 1", "1");
        fila("venta a apartado", R"({"tipo":"venta","datos":{"metodo_pago":"Apartado","renglones":[{"tipo":"servicio","precio":1}]}})",
             "rechazada", QStringLiteral("Desde el teléfono no se cobra con «Apartado»: los pedidos especiales se levantan en Pedidos."), "",
             "SELECT COUNT(*) FROM ventas", "3");
        fila("venta sin renglones", R"({"tipo":"venta","datos":{"metodo_pago":"Efectivo","renglones":[]}})",
             "rechazada", QStringLiteral("La venta llegó sin nada que cobrar."), "", "SELECT COUNT(*) FROM ventas", "3");
        // One line that cannot be understood refuses the whole sale, the good line included: the
        // count stays at the three seeded sales.
        fila("venta con un renglón raro", R"({"tipo":"venta","datos":{"metodo_pago":"Efectivo","renglones":[{"tipo":"servicio","precio":1},{"tipo":"regalo"}]}})",
             "rechazada", QStringLiteral("Un renglón de la venta no se entiende («regalo»)."), "", "SELECT COUNT(*) FROM ventas", "3");

        // Single-digit date parts are filled out, so 2026-9-3 9:5 is stored as 2026-09-03 09:05.
        // That day is before the fixed clock's, and the order is taken all the same. It owes 500 -
        // 100 = 400.
        fila("pedido", R"({"tipo":"pedido_nuevo","cliente":{"id":{lucia}},"datos":{"entrega":"2026-9-3 9:5","anticipo":100,"instrucciones":"Sin nuez","renglones":[{"tipo":"servicio","nombre":"Pastel","precio":500}]}})",
             "aplicada", "", QString(), "SELECT fecha_entrega || ' ' || saldo_pendiente || ' ' || estado_pedido FROM ventas ORDER BY id DESC LIMIT 1",
             "2026-09-03 09:05 400.0 Pendiente");
        fila("pedido con fecha en palabras", R"({"tipo":"pedido_nuevo","cliente":{"id":{lucia}},"datos":{"entrega":"mañana","anticipo":100,"renglones":[{"tipo":"servicio","precio":500}]}})",
             "rechazada", QStringLiteral("La fecha de entrega del pedido no se entiende."), "", "SELECT COUNT(*) FROM ventas", "3");
        fila("pedido sin anticipo", R"({"tipo":"pedido_nuevo","cliente":{"id":{lucia}},"datos":{"entrega":"2026-10-01","anticipo":0,"renglones":[{"tipo":"servicio","precio":500}]}})",
             "rechazada", QStringLiteral("El anticipo del pedido tiene que ser mayor a cero."), "", "SELECT COUNT(*) FROM ventas", "3");
        // The advance is capped at the total: of the 900, 500 is stored and the balance is 0
        // instead of -400.
        fila("pedido con anticipo de más", R"({"tipo":"pedido_nuevo","cliente":{"id":{lucia}},"datos":{"entrega":"2026-10-01","anticipo":900,"renglones":[{"tipo":"servicio","precio":500}]}})",
             "con_aviso", QStringLiteral("El anticipo ($900.00) era más que el total ($500.00): el pedido quedó pagado por completo."),
             QString(), ULTIMA, "500.0/500.0/0.0");
        // With no customer reference the name alone creates one, and the sale is linked to that
        // new record, as the joined query shows.
        fila("pedido de alguien nuevo", R"({"tipo":"pedido_nuevo","datos":{"nombre_cliente":"Rosa Díaz","entrega":"2026-10-01 18:00","anticipo":50,"renglones":[{"tipo":"servicio","precio":200}]}})",
             "con_aviso", QStringLiteral("El cliente del pedido no estaba en la computadora: se dio de alta a «Rosa Díaz» para no perder el pedido."),
             QString(), "SELECT c.nombre FROM ventas v JOIN clientes c ON c.id = v.cliente_id ORDER BY v.id DESC LIMIT 1", "Rosa Díaz");

        // The order owes 300, so 300 of the 500 is recorded and the message asks for the other 200
        // to be returned. The balance never goes below zero.
        fila("abono de más", R"({"tipo":"pedido_abono","pedido":{"id":{pedido}},"datos":{"monto":500}})",
             "con_aviso", QStringLiteral("El pedido debía $300.00 en la computadora y en el teléfono se cobraron $500.00: se registraron $300.00, y los $200.00 de más hay que devolvérselos."),
             QStringLiteral("cobró $300.00 a cuenta del pedido especial #{pedido6} de Lucía Gómez (quedó pagado)"),
             "SELECT saldo_pendiente FROM ventas WHERE id = {pedido}", "0");
        fila("abono", R"({"tipo":"pedido_abono","pedido":{"id":{pedido}},"datos":{"monto":"100"}})",
             "aplicada", "", QStringLiteral("cobró $100.00 a cuenta del pedido especial #{pedido6} de Lucía Gómez (le resta $200.00)"),
             "SELECT saldo_pendiente FROM ventas WHERE id = {pedido}", "200");
        // With nothing owed there is no part of the payment to record, so this is a refusal and
        // not a warning. The seeded advances do not live in abonos, which is why the table is
        // still empty.
        fila("abono a un pedido pagado", R"({"tipo":"pedido_abono","pedido":{"id":{pagado}},"datos":{"monto":50}})",
             "rechazada", QStringLiteral("El pedido #{pagado6} de Lucía Gómez ya estaba pagado en la computadora: los $50.00 cobrados en el teléfono sobran y hay que devolvérselos."),
             "", "SELECT COUNT(*) FROM abonos", "0");
        fila("estado", R"({"tipo":"pedido_estado","pedido":{"id":{pedido}},"datos":{"estado":"Listo para entregar"}})",
             "aplicada", "", QStringLiteral("marcó el pedido especial #{pedido6} de Lucía Gómez como «Listo para entregar»"),
             "SELECT estado_pedido FROM ventas WHERE id = {pedido}", "Listo para entregar");
        // Delivery is held back while the order owes its 300, and the state stays as it was.
        fila("estado de un pedido que debe", R"({"tipo":"pedido_estado","pedido":{"id":{pedido}},"datos":{"estado":"Entregado"}})",
             "rechazada", QStringLiteral("El pedido #{pedido6} todavía debe $300.00: no se entrega hasta que quede pagado."), "",
             "SELECT estado_pedido FROM ventas WHERE id = {pedido}", "Pendiente");
        // A phone that is behind cannot take a delivered order back a step. The later state stays,
        // and the answer is a warning because nobody has to do anything.
        fila("estado de vuelta atrás", R"({"tipo":"pedido_estado","pedido":{"id":{entregado}},"datos":{"estado":"Listo para entregar"}})",
             "con_aviso", QStringLiteral("En la computadora el pedido #{entregado6} de Lucía Gómez ya estaba «Entregado»; se quedó así."), "",
             "SELECT estado_pedido FROM ventas WHERE id = {entregado}", "Entregado");
        fila("estado que no existe", R"({"tipo":"pedido_estado","pedido":{"id":{pedido}},"datos":{"estado":"Perdido"}})",
             "rechazada", QStringLiteral("«Perdido» no es un estado de pedido."), "", "SELECT estado_pedido FROM ventas WHERE id = {pedido}", "Pendiente");
    }
    void aplicadores() {
        QFETCH(QString, op);
        QFETCH(QString, resultado);
        QFETCH(QString, mensaje);
        QFETCH(QString, detalle);
        QFETCH(QString, consulta);
        QFETCH(QString, valor);
        json operacion = json::parse(con_ids(op, t_).toStdString());
        // The same uuid in each row is no repeat, since init has put a fresh file in place before
        // it.
        operacion["uuid"] = "op-de-la-prueba";
        const qint64 auditorias_antes = auditorias(*db_);

        const json acuse = movil::aplicar_bandeja(*db_, una(operacion));
        const json& a = acuse["procesadas"][0];
        QCOMPARE(texto(a["resultado"]), resultado);
        QCOMPARE(texto(a["mensaje"]), con_ids(mensaje, t_));
        // The text is compared just where the row gives one; whether it is present at all decides
        // the audit check further down.
        if (!detalle.isEmpty()) QCOMPARE(texto(a["texto"]), con_ids(detalle, t_));
        QCOMPARE(escalar(*db_, con_ids(consulta, t_)), valor);

        // The record says the same; an audit row only when something changed.
        const auto registro = db_->movil_operacion(QStringLiteral("op-de-la-prueba"));
        // Refusals are recorded too, which is what lets a resent tray get the same answer instead
        // of a second try.
        QVERIFY(registro);
        QCOMPARE(registro->texto("resultado"), resultado);
        QCOMPARE(registro->texto("telefono"), QStringLiteral("Caja 2"));
        // The acknowledgement carries a text exactly when the operation changed something, so its
        // presence stands for a change.
        const bool cambio = a.contains("texto");
        QCOMPARE(auditorias(*db_) - auditorias_antes, qint64(cambio ? 1 : 0));
        if (cambio)
            QCOMPARE(escalar(*db_, QStringLiteral("SELECT empleado_usuario || ' ' || detalle FROM auditoria WHERE "
                                                 "accion = 'APP_MOVIL' ORDER BY id DESC LIMIT 1")),
                     QStringLiteral("ana Desde el teléfono de Caja 2: ") + texto(a["texto"]));
        // Whatever the outcome, the connection must come back without an open transaction, or the
        // counter could not write.
        QVERIFY(!db_->conn->en_transaccion());
    }

    void venta_con_folio_y_cliente() {
        const json op = json::parse(con_ids(QStringLiteral(R"({"uuid":"venta-folio","tipo":"venta","cliente":{"id":{lucia}},
            "datos":{"metodo_pago":"Tarjeta","folio":"A-7","renglones":[{"tipo":"servicio","nombre":"Vela","precio":10}]},
            "creada":"2026-09-14 18:30:00"})"), t_).toStdString());
        const json a = movil::aplicar_bandeja(*db_, una(op))["procesadas"][0];
        const qint64 id = a["id"];
        // The id comes from the acknowledgement itself. The date is the one the phone gave for the
        // sale, 14/09/2026 18:30, not the fixed clock's 15 September.
        QCOMPARE(texto(a["texto"]), QStringLiteral("cobró $10.00 (tarjeta) a Lucía Gómez; venta #%1, comprobante A-7 del "
                                                   "14/09/2026 18:30").arg(id));
        // The sale belongs to the user named in the tray, so it counts as ana's like one made at
        // the counter.
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT cliente_id || ' ' || empleado_usuario FROM ventas WHERE id = %1").arg(id)),
                 QStringLiteral("%1 ana").arg(t_.lucia));
    }

    // ---- trays ----

    void bandeja_dos_veces_y_pedido_con_cliente_nuevo() {
        // An order that creates its customer, a payment naming the order by uuid: both in one
        // tray, the sale inside the group without a second transaction of its own.
        const json bandeja = {
            {"telefono", "Caja 2"},
            {"usuario", "beto"},
            {"operaciones",
             {{{"uuid", "pedido-0001"}, {"tipo", "pedido_nuevo"},
               {"datos", {{"nombre_cliente", "Rosa Díaz"}, {"entrega", "2026-10-01 18:00"}, {"anticipo", 100},
                          {"renglones", {{{"tipo", "servicio"}, {"nombre", "Pastel"}, {"precio", 400}}}}}}},
              {{"uuid", "abono-0001"}, {"tipo", "pedido_abono"}, {"pedido", {{"uuid", "pedido-0001"}}},
               {"datos", {{"monto", 50}}}},
              {{"uuid", "cliente-01"}, {"tipo", "cliente_nuevo"}, {"datos", {{"nombre", "Marta"}}}}}}};
        const json primera = movil::aplicar_bandeja(*db_, bandeja);
        // The warning belongs to the order, which had to create Rosa Díaz. The payment and the new
        // customer are the two applied.
        QCOMPARE(texto(primera["resumen"]), QStringLiteral("2 aplicadas, 1 con aviso"));
        QVERIFY(movil::hubo_cambios(primera));
        const qint64 pedido = primera["procesadas"][0]["id"];
        // The payment answers with the id of the order it paid: the order's uuid was resolved from
        // the operation just applied in the same tray.
        QCOMPARE(primera["procesadas"][1]["id"], pedido);
        // 400 minus the advance of 100 and the payment of 50 leaves 250.
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT saldo_pendiente FROM ventas WHERE id = %1").arg(pedido)),
                 QStringLiteral("250"));

        // The answer was lost: the same tray again applies nothing twice.
        const json segunda = movil::aplicar_bandeja(*db_, bandeja);
        QCOMPARE(texto(segunda["resumen"]), QStringLiteral("nada nuevo"));
        QVERIFY(!movil::hubo_cambios(segunda));
        for (int i = 0; i < 3; ++i) {
            const json& a = segunda["procesadas"][i];
            const json& b = primera["procesadas"][i];
            // A repeat answers with the recorded result, id and message, so the phone learns what
            // it missed. It carries no text, because nothing changed this time.
            QCOMPARE(a["repetida"], true);
            QCOMPARE(a["resultado"], b["resultado"]);
            QCOMPARE(a["id"], b["id"]);
            QCOMPARE(a["mensaje"], b["mensaje"]);
            QVERIFY(!a.contains("texto"));
        }
        // One row for the payment of 50. The advance is not stored in abonos, so a second row
        // would mean the resend had charged again.
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT COUNT(*) FROM abonos WHERE venta_id = %1").arg(pedido)), QStringLiteral("1"));
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT COUNT(*) FROM clientes WHERE nombre IN ('Rosa Díaz', 'Marta')")),
                 QStringLiteral("2"));
    }

    void esperas_y_uuids() {
        // No shift: the order and the payment that names it both wait, unrecorded.
        const qint64 turno = db_->turno_abierto()->entero("id");
        db_->cerrar_turno(turno, 500);
        // The last three operations try the limits of the uuid: 7 characters are too few, 64 are
        // accepted and 65 are too many. The payment sends an empty id beside its uuid, and the
        // uuid must then be the one used.
        const json bandeja = {
            {"usuario", "ana"},
            {"operaciones",
             {{{"uuid", "pedido-0002"}, {"tipo", "pedido_nuevo"},
               {"datos", {{"nombre_cliente", "Rosa"}, {"entrega", "2026-10-01"}, {"anticipo", 100},
                          {"renglones", {{{"tipo", "servicio"}, {"precio", 400}}}}}}},
              {{"uuid", "abono-0002"}, {"tipo", "pedido_abono"}, {"pedido", {{"id", ""}, {"uuid", "pedido-0002"}}},
               {"datos", {{"monto", 50}}}},
              {{"uuid", "1234567"}, {"tipo", "cliente_nuevo"}, {"datos", {{"nombre", "Siete"}}}},
              {{"uuid", std::string(64, 'x')}, {"tipo", "inventario_fisico"}},
              {{"uuid", std::string(65, 'x')}, {"tipo", "cliente_nuevo"}}}}};
        const json r = movil::aplicar_bandeja(*db_, bandeja);
        const json& p = r["procesadas"];
        QCOMPARE(texto(p[0]["resultado"]), movil::EN_ESPERA);
        QCOMPARE(texto(p[0]["texto"]), QStringLiteral("un pedido especial"));
        QCOMPARE(texto(p[0]["mensaje"]), movil::MENSAJE_PEDIDO_SIN_TURNO);
        QCOMPARE(texto(p[1]["resultado"]), movil::EN_ESPERA);
        // The payment waits for a different reason than the order: the shift does not stop it, but
        // the order it names is not there yet.
        QCOMPARE(texto(p[1]["mensaje"]), movil::MENSAJE_PEDIDO_SIN_LLEGAR);
        QCOMPARE(texto(p[2]["resultado"]), movil::INVALIDA);
        QCOMPARE(texto(p[3]["mensaje"]), QStringLiteral("La computadora no sabe hacer «inventario_fisico». Hay que actualizar el sistema."));
        QCOMPARE(texto(p[4]["resultado"]), movil::INVALIDA);
        // The unknown operation type counts as invalid alongside the two bad uuids, although it
        // alone of the three is recorded.
        QCOMPARE(texto(r["resumen"]), QStringLiteral("3 inválidas, 2 en espera"));
        QVERIFY(!db_->movil_operacion(QStringLiteral("pedido-0002")));
        // An operation with an unusable uuid leaves no record under it.
        QVERIFY(!db_->movil_operacion(QStringLiteral("1234567")));
        QVERIFY(db_->movil_operacion(QString(64, QLatin1Char('x'))));  // unknown type: recorded, a resend is a repeat

        // The shift opens: the resend applies both, in order.
        db_->abrir_turno(QStringLiteral("ana"), 0);
        const json otra = movil::aplicar_bandeja(*db_, bandeja);
        // Waiting left no record, so the resend is a first try for the order. It carries a warning
        // because it creates Rosa; the payment can then find the order and is applied.
        QCOMPARE(texto(otra["procesadas"][0]["resultado"]), movil::CON_AVISO);
        QCOMPARE(texto(otra["procesadas"][1]["resultado"]), movil::APLICADA);
        QCOMPARE(otra["procesadas"][3]["repetida"], true);
    }

    void falla_a_media_bandeja() {
        // A storage failure on the second operation: the first stays, the rest is not looked at.
        sqlite3_create_function(db_->conn->nativa(), "fallar", 0, SQLITE_UTF8, nullptr, fallar_sql, nullptr, nullptr);
        // Temporary triggers and SQL functions belong to one connection, so both are set on the
        // very connection the tray uses. The trigger fires for the name Falla alone and makes that
        // insert fail.
        db_->conn->ejecutar_directo(QStringLiteral("CREATE TEMP TRIGGER falla_de_prueba AFTER INSERT ON clientes "
                                                   "WHEN NEW.nombre = 'Falla' BEGIN SELECT fallar(); END"));
        const auto cliente = [](const char* uuid, const char* nombre) {
            return json{{"uuid", uuid}, {"tipo", "cliente_nuevo"}, {"datos", {{"nombre", nombre}}}};
        };
        const json bandeja = {{"usuario", "ana"},
                              {"operaciones", {cliente("cliente-A1", "Antes"), cliente("cliente-F1", "Falla"),
                                               cliente("cliente-D1", "Después")}}};
        // The failure leaves aplicar_bandeja as an exception instead of an acknowledgement, so the
        // phone gets no answer even for the operation that was saved.
        bool fallo = false;
        try {
            movil::aplicar_bandeja(*db_, bandeja);
        } catch (const ErrorBaseDatos& e) {
            // The text is checked so that some other database error cannot pass for the injected
            // one.
            fallo = e.texto().contains(QLatin1String("disco de prueba lleno"));
        }
        QVERIFY(fallo);
        QVERIFY(!db_->conn->en_transaccion());  // the counter is never left blocked
        // The first operation was committed on its own before the failure. The second was rolled
        // back and the third never started, so neither has a record and both can be sent again.
        QVERIFY(db_->movil_operacion(QStringLiteral("cliente-A1")));
        QVERIFY(!db_->movil_operacion(QStringLiteral("cliente-F1")));
        QVERIFY(!db_->movil_operacion(QStringLiteral("cliente-D1")));
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT group_concat(nombre, ',') FROM (SELECT nombre FROM clientes "
                                              "WHERE nombre IN ('Antes', 'Falla', 'Después') ORDER BY id)")),
                 QStringLiteral("Antes"));

        // The fault is mended: the resend finds the first as a repeat and applies the others once.
        db_->conn->ejecutar_directo(QStringLiteral("DROP TRIGGER falla_de_prueba"));
        // The tray is resent unchanged, as a phone without an answer would do.
        const json r = movil::aplicar_bandeja(*db_, bandeja);
        QCOMPARE(r["procesadas"][0]["repetida"], true);
        // Repeats are left out of the summary, so it speaks of two operations out of three.
        QCOMPARE(texto(r["resumen"]), QStringLiteral("2 aplicadas"));
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT COUNT(*) FROM clientes WHERE nombre IN ('Antes', 'Falla', 'Después')")),
                 QStringLiteral("3"));
    }

    void commit_fallido_deja_libre() {
        // A COMMIT that fails (a deferred foreign key still broken at the end) is rolled back.
        db_->conn->ejecutar_directo(QStringLiteral("CREATE TEMP TRIGGER clave_rota AFTER INSERT ON clientes WHEN NEW.nombre = 'Rota' "
                                                   "BEGIN INSERT INTO abonos (venta_id, fecha, monto) VALUES (999999, 'x', 1); END"));
        // Puts the foreign key check off until COMMIT; otherwise the insert itself would fail and
        // the COMMIT path would not be tested. SQLite switches this off again at the next COMMIT
        // or ROLLBACK, so it is set right before the tray.
        db_->conn->ejecutar_directo(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        const json bandeja = una({{"uuid", "cliente-R1"}, {"tipo", "cliente_nuevo"}, {"datos", {{"nombre", "Rota"}}}});
        bool fallo = false;
        try {
            movil::aplicar_bandeja(*db_, bandeja);
        } catch (const ErrorBaseDatos&) {
            fallo = true;
        }
        // The test is skipped just when foreign keys are off and no failure could happen. With
        // them on, a missing failure goes on to the check below and fails.
        if (!fallo && escalar(*db_, QStringLiteral("PRAGMA foreign_keys")) != QLatin1String("1"))
            QSKIP("this file does not enforce foreign keys");
        QVERIFY(fallo);
        QVERIFY(!db_->conn->en_transaccion());
        // The record goes back together with the customer. If it stayed, the resend would be
        // answered as a repeat and the customer lost.
        QVERIFY(!db_->movil_operacion(QStringLiteral("cliente-R1")));
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT COUNT(*) FROM clientes WHERE nombre = 'Rota'")), QStringLiteral("0"));
    }

    // ---- rights of the tray's user ----

    void derechos_del_usuario() {
        const auto producto = [](const char* uuid) {
            return json{{"uuid", uuid}, {"tipo", "producto_nuevo"}, {"datos", {{"nombre", "Dona"}, {"precio_venta", 12}}}};
        };
        const auto precio = [&](const char* uuid, double nuevo) {
            return json{{"uuid", uuid}, {"tipo", "producto_modificado"}, {"producto", {{"id", t_.pastel}}},
                        {"datos", {{"precio_venta", nuevo}}}};
        };
        // Changes just the name, with no price in it, to show that correcting a product and
        // correcting its price are separate rights.
        const auto nombre = [&](const char* uuid) {
            return json{{"uuid", uuid}, {"tipo", "producto_modificado"}, {"producto", {{"id", t_.pastel}}},
                        {"datos", {{"nombre", "Tres leches"}}}};
        };
        // Rights are checked operation by operation: the first two are refused and the third of
        // the same tray still goes in.
        json r = movil::aplicar_bandeja(*db_, {{"usuario", "beto"},
                                               {"operaciones", {producto("dona-0001"), precio("precio-001", 999), nombre("nombre-001")}}});
        QCOMPARE(texto(r["procesadas"][0]["mensaje"]), movil::SIN_PERMISO_PRODUCTOS);
        QCOMPARE(texto(r["procesadas"][1]["mensaje"]), movil::SIN_PERMISO_PRECIOS);
        QCOMPARE(texto(r["procesadas"][2]["resultado"]), movil::APLICADA);
        // Looking the product up by its new name shows two things at once: the name was changed,
        // and the price of 999 was not.
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT precio_venta FROM productos WHERE nombre = 'Tres leches'")), QStringLiteral("350"));
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT COUNT(*) FROM productos WHERE nombre = 'Dona'")), QStringLiteral("0"));

        // With the rights the counter gives him, the same phone may.
        const qint64 beto = db_->listar_empleados_activos().at(1).entero("id");
        // Guards the position used just above: if the order of the list changed, the rights would
        // go to someone else without notice.
        QCOMPARE(db_->listar_empleados_activos().at(1).texto("usuario"), QStringLiteral("beto"));
        // The current rights are read first and just two of them changed, so the rest are written
        // back as they were.
        PermisosCajero permisos = db_->get_permisos_empleado(beto);
        permisos.agregar_producto = true;
        permisos.editar_precios = true;
        db_->set_permisos_empleado(beto, permisos);
        // New uuids are needed. The earlier refusals are on record, and the old ones would be
        // answered as repeats without looking at the new rights.
        r = movil::aplicar_bandeja(*db_, {{"usuario", "beto"}, {"operaciones", {producto("dona-0002"), precio("precio-002", 360)}}});
        QCOMPARE(texto(r["resumen"]), QStringLiteral("2 aplicadas"));

        // A phone of someone switched off, or of nobody, changes nothing.
        for (const char* usuario : {"ex", "nadie", ""}) {
            // With an empty user the uuid is still cli--0001, long enough to be accepted, so the
            // refusal comes from the user and not from the uuid.
            const QString uuid = QStringLiteral("cli-%1-0001").arg(QString::fromLatin1(usuario));
            r = movil::aplicar_bandeja(*db_, {{"usuario", usuario},
                                              {"operaciones", {{{"uuid", uuid.toStdString()}, {"tipo", "cliente_nuevo"},
                                                                {"datos", {{"nombre", "Intruso"}}}}}}});
            QCOMPARE(texto(r["procesadas"][0]["resultado"]), movil::RECHAZADA);
            QCOMPARE(texto(r["procesadas"][0]["mensaje"]), movil::MENSAJE_SIN_EMPLEADO);
        }
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT COUNT(*) FROM clientes WHERE nombre = 'Intruso'")), QStringLiteral("0"));
    }

    // ---- the last piece, at the counter and on a phone at the same moment ----

    void ultima_pieza() {
        // Which side wins depends on timing, so one round would prove little; the stock is put
        // back to 1 before each.
        const int RONDAS = 25;
        // Two connections of their own on the same file, one per thread, so it is SQLite's locking
        // that decides between counter and phone.
        auto mostrador = dir_.abrir();
        auto servidor = dir_.abrir();
        for (int ronda = 0; ronda < RONDAS; ++ronda) {
            mostrador->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 1 WHERE id = ?"), {t_.pastel});
            // Committed before the thread starts, so the other connection sees the piece and no
            // write lock is left behind.
            mostrador->conn->commit();
            const auto v = mostrador->obtener_variante(t_.pastel);
            RenglonCarrito r;
            r.variante_id = t_.pastel;
            r.producto_id = v->entero("producto_id");
            r.nombre = v->texto("nombre_producto");
            r.cantidad = 1;
            r.precio_unitario = 350;
            // What the counter saw when the cart was made. The phone may take the piece after
            // this, so the sale has to look at the stock again when it is registered.
            r.stock_disponible = 1;
            // The uuid changes with each round (ultima-0007 for round 7); the same one would be
            // answered as a repeat and sell nothing.
            const json bandeja = una({{"uuid", QStringLiteral("ultima-%1").arg(ronda, 4, 10, QLatin1Char('0')).toStdString()},
                                      {"tipo", "venta"},
                                      {"datos", {{"metodo_pago", "Tarjeta"},
                                                 {"renglones", {{{"tipo", "producto"}, {"producto", {{"id", t_.pastel}}},
                                                                 {"precio", 350}}}}}}});
            // Holds the phone's thread in a tight loop until both sides are ready, so that the two
            // sales start as close together as possible.
            std::atomic<bool> salida{false};
            bool vendio_el_mostrador = false;
            json acuse;
            std::thread telefono([&] {
                while (!salida) {}
                // If the counter holds the file the answer is «en espera», and the same tray is
                // sent again until it gets a final one, as a phone would do.
                do acuse = movil::aplicar_bandeja(*servidor, bandeja)["procesadas"][0];
                while (texto(acuse["resultado"]) == movil::EN_ESPERA);
            });
            salida = true;
            try {
                // If the phone took the piece first, the counter's sale is refused with
                // ErrorValidacion, which is an expected outcome here.
                mostrador->registrar_venta({r}, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), 350, QStringLiteral("ana"));
                vendio_el_mostrador = true;
            } catch (const ErrorValidacion&) {
            }
            // acuse is written by the other thread, so it can be read just after this join.
            telefono.join();
            // A phone that arrives late still records its sale, but with a warning. A plain
            // «aplicada» therefore means that it got the piece from stock.
            const bool vendio_el_telefono_con_existencia = texto(acuse["resultado"]) == movil::APLICADA;
            // Exactly one side gets the piece: both would mean it was sold twice from stock, and
            // neither that it was lost.
            QVERIFY2(vendio_el_mostrador != vendio_el_telefono_con_existencia, qPrintable(texto(acuse["mensaje"])));
            if (vendio_el_mostrador) QVERIFY2(texto(acuse["mensaje"]).contains(QStringLiteral("había 0")), acuse.dump().c_str());
            // Zero whichever side won; the late phone sale must not take it to -1.
            QCOMPARE(mostrador->obtener_variante(t_.pastel)->entero("stock"), qint64(0));
        }
    }

    // ---- over the network, as the phone sends it ----

    void bandeja_por_la_red_reenviada() {
        // Puts the key file in the test's own directory, and before clave_de_vinculacion, so that
        // the linking key is made with it.
        secretos::fijar_archivo_clave(dir_.ruta(QStringLiteral("clave_secretos")));
        const QString clave = servidor_movil::clave_de_vinculacion(*db_);
        // Port 0 lets the system pick a free one, so the test does not clash with a running
        // server; srv.puerto() tells enviar which it was.
        servidor_movil::ServidorMovil srv(*db_, 0);
        srv.encender();
        const json bandeja = {{"telefono", "Caja 2"}, {"usuario", "beto"},
                              {"operaciones", {{{"uuid", "red-venta-01"}, {"tipo", "venta"},
                                                {"datos", {{"metodo_pago", "Efectivo"}, {"recibido", 400},
                                                           {"renglones", {{{"tipo", "producto"}, {"producto", {{"id", t_.pastel}}},
                                                                           {"precio", 350}}}}}}}}}};
        // Seals the tray with the linking key, posts it as raw bytes and opens the answer with the
        // same key. Each call builds a new request around the same tray, as a resend does.
        const auto enviar = [&] {
            return telefono::abrir(telefono::crudo(srv.puerto(), telefono::post(servidor_movil::RUTA_BANDEJA,
                                                                               telefono::sobre(bandeja, clave))),
                                   clave);
        };
        const json primera = enviar();
        QCOMPARE(texto(primera["procesadas"][0]["resultado"]), movil::APLICADA);
        // Counts trays that changed something. The resend below must leave it at 1, since it
        // applies nothing.
        QCOMPARE(srv.cambios(), qint64(1));
        const json segunda = enviar();
        QCOMPARE(segunda["procesadas"][0]["repetida"], true);
        QCOMPARE(srv.cambios(), qint64(1));
        QCOMPARE(escalar(*db_, QStringLiteral("SELECT COUNT(*) FROM venta_detalle WHERE variante_id = %1").arg(t_.pastel)),
                 QStringLiteral("1"));
        // The seed's 2 pieces less the one sold; a second sale would have left 0.
        QCOMPARE(db_->obtener_variante(t_.pastel)->entero("stock"), qint64(1));
        const QStringList log = srv.historial();
        // The repeat adds no line to the history either, so whoever reads it at the computer sees
        // one sale, not two.
        QCOMPARE(log.size(), 1);
        // Just the end of the line is compared, leaving whatever comes before it out of the test.
        // The amount is the 350 charged, not the 400 received.
        QVERIFY(log[0].endsWith(QStringLiteral("Caja 2 cobró $350.00 (efectivo); venta #%1.")
                                    .arg(primera["procesadas"][0]["id"].get<qint64>())));
        // The server is stopped before the key file setting changes and before it goes out of
        // scope, so no request is served halfway through.
        srv.apagar();
        secretos::fijar_archivo_clave(QString());
    }
};

// Runs the slots under a QCoreApplication, so the test needs no display. The .moc include after it
// is required because the class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(PruebaBandejaMovil)
#include "test_bandeja_movil.moc"
