/*
 * Checks how Database stores and refuses customers, suppliers and services, by calling its methods
 * and reading the rows back. Table-driven tests pair an input with the message expected, where an
 * empty message means it must be accepted; a refusal arrives as ErrorValidacion and must leave the
 * table empty. The remaining tests follow a record through adding, editing, searching and
 * deleting. Deleting keeps the row and sets activo to 0, so lists and searches drop it while a
 * lookup by id still finds it. The row counts rely on starting from an empty database.
 */
#include "apoyo.h"

#include <QtTest>
#include <cmath>
#include <limits>

using DatosCliente = Database::DatosCliente;
// QTest carries column values inside QVariant, so this type has to be known to Qt's metatype
// system before servicio_costo_data() can use it as a column.
Q_DECLARE_METATYPE(std::optional<double>)

class TestDatabasePersonas : public PruebaConBase {
    Q_OBJECT

    qint64 filas(const QString& tabla) {
        // A table name cannot be bound as an SQL parameter, so it is pasted into the text; the
        // callers here pass literals. There is no filter on activo, so deleted rows are counted
        // too.
        return db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).entero();
    }
    // Keeps the order of the rows, so comparing the result checks the sorting as well as the
    // content.
    static QStringList nombres(const Filas& filas) {
        QStringList n;
        for (const Fila& f : filas) n << f.texto("nombre");
        return n;
    }

private slots:
    void cliente_valida_y_recorta_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<bool>("tarjeta");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<double>("limite");
        QTest::addColumn<QString>("mensaje");   // empty = accepted
        QTest::addColumn<QString>("guardado");  // telephone as stored
        const QString tel = QStringLiteral("El teléfono debe tener exactamente 10 dígitos, o dejarse vacío.");
        QTest::newRow("diez dígitos con blancos") << "  Rosa  " << " 8112345678 " << false << "" << 0.0 << "" << "8112345678";
        QTest::newRow("teléfono vacío") << "Rosa" << "" << false << "" << 0.0 << "" << "";
        QTest::newRow("con guiones") << "Rosa" << "81-1234-5678" << false << "" << 0.0 << tel << "";
        QTest::newRow("nueve dígitos") << "Rosa" << "811234567" << false << "" << 0.0 << tel << "";
        QTest::newRow("once dígitos") << "Rosa" << "81123456789" << false << "" << 0.0 << tel << "";
        QTest::newRow("con letras") << "Rosa" << "81123456ab" << false << "" << 0.0 << tel << "";
        // These are ten digits in Unicode terms but not 0 to 9. A check based on QChar::isDigit()
        // would accept them, and the rule must not.
        QTest::newRow("dígitos no latinos") << "Rosa" << QStringLiteral("٨١١٢٣٤٥٦٧٨") << false << "" << 0.0 << tel << "";
        // Name, telephone, card and limit are all wrong here, and the message is the one for the
        // name: it is checked before the others.
        QTest::newRow("nombre en blanco") << "   " << "abc" << true << "" << -1.0
                                          << "El nombre del cliente es obligatorio." << "";
        QTest::newRow("tarjeta de blancos") << "Rosa" << "" << true << "   " << 0.0 << "Debes leer la tarjeta del cliente."
                                            << "";
        QTest::newRow("límite -1") << "Rosa" << "" << false << "" << -1.0 << "El límite de crédito no puede ser negativo."
                                   << "";
        // NaN compares false with everything, so a plain "limit < 0" test would let it through. It
        // has to be refused like a negative limit.
        QTest::newRow("límite no numérico") << "Rosa" << "" << false << "" << std::nan("")
                                            << "El límite de crédito no puede ser negativo." << "";
        QTest::newRow("límite 0 es sin límite") << "Rosa" << "" << false << "" << 0.0 << "" << "";
    }
    void cliente_valida_y_recorta() {
        QFETCH(QString, nombre);
        QFETCH(QString, telefono);
        QFETCH(bool, tarjeta);
        QFETCH(QString, numero);
        QFETCH(double, limite);
        QFETCH(QString, mensaje);
        QFETCH(QString, guardado);
        const DatosCliente datos{.nombre = nombre, .telefono = telefono, .tiene_tarjeta = tarjeta,
                                 .numero_tarjeta = numero, .limite_credito = limite};
        try {
            const qint64 id = db->agregar_cliente(datos);
            // Reaching this line means the customer was accepted, so a row that expects a message
            // fails here.
            QVERIFY2(mensaje.isEmpty(), "debió rechazarse");
            auto c = db->obtener_cliente(id);
            QCOMPARE(c->texto("nombre"), nombre.trimmed());
            // An empty telephone is stored as an empty string and not as NULL, unlike the tax
            // fields in the next test.
            QVERIFY(!c->es_nulo("telefono"));
            QCOMPARE(c->texto("telefono"), guardado);
            QCOMPARE(c->entero("activo"), 1);
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), mensaje);
            // The refusal comes before anything is written: no customer row may remain.
            QCOMPARE(filas(QStringLiteral("clientes")), 0);
        }
    }

    void tarjeta_sin_marca_se_guarda_y_campos_fiscales_vacios_son_nulos() {
        // The card number is given without setting tiene_tarjeta. It is kept, trimmed and with its
        // leading zeros because it is text, while the flag stays 0. Only the flag makes a number
        // compulsory.
        const qint64 id = db->agregar_cliente({.nombre = QStringLiteral("Rosa"), .numero_tarjeta = QStringLiteral(" 0042 "),
                                               .es_ejemplo = true, .rfc = QStringLiteral("XAXX010101000"),
                                               .uso_cfdi = QStringLiteral("G03")});
        auto c = db->obtener_cliente(id);
        QCOMPARE(c->texto("numero_tarjeta"), QStringLiteral("0042"));
        QCOMPARE(c->entero("tiene_tarjeta"), 0);
        QCOMPARE(c->texto("rfc"), QStringLiteral("XAXX010101000"));
        QVERIFY(c->es_nulo("regimen_fiscal"));
        QCOMPARE(c->entero("es_ejemplo"), 1);

        // Clearing the RFC on edit removes it; an edited sample row becomes the shop's own.
        db->editar_cliente(id, {.nombre = QStringLiteral("Rosa María"), .descuento = 12.5, .limite_credito = 300});
        c = db->obtener_cliente(id);
        QCOMPARE(c->texto("nombre"), QStringLiteral("Rosa María"));
        QVERIFY(c->es_nulo("rfc"));
        QVERIFY(c->es_nulo("uso_cfdi"));
        QVERIFY(c->es_nulo("numero_tarjeta"));
        QCOMPARE(c->real("descuento"), 12.5);
        QCOMPARE(c->real("limite_credito"), 300.0);
        QCOMPARE(c->entero("es_ejemplo"), 0);
        // Adding and editing a customer leave no audit row; deleting does, as the next test shows.
        QCOMPARE(filas(QStringLiteral("auditoria")), 0);

        // A refused edit must not save part of the data: the new name is valid but the telephone
        // is not, and the old name has to survive.
        try {
            db->editar_cliente(id, {.nombre = QStringLiteral("Rosa"), .telefono = QStringLiteral("123")});
            QFAIL("debió rechazarse");
        } catch (const ErrorValidacion&) {
        }
        QCOMPARE(db->obtener_cliente(id)->texto("nombre"), QStringLiteral("Rosa María"));
    }

    void eliminar_cliente_lo_saca_de_las_listas_y_audita() {
        const qint64 id = db->agregar_cliente({.nombre = QStringLiteral("Rosa")});
        db->agregar_cliente({.nombre = QStringLiteral("Beto")});
        db->eliminar_cliente(id, QStringLiteral("jefa"));
        // Deleting an id that does not exist raises nothing and is still audited, with "id 42" in
        // place of the missing name.
        db->eliminar_cliente(42, QStringLiteral("jefa"));
        QCOMPARE(nombres(db->listar_clientes()), QStringList{QStringLiteral("Beto")});
        QCOMPARE(nombres(db->buscar_clientes(QStringLiteral("ros"))), QStringList());
        QCOMPARE(db->obtener_cliente(id)->entero("activo"), 0);
        // The audit list comes newest first, so index 0 is the deletion of 42 and index 1 that of
        // Rosa.
        auto a = db->listar_auditoria();
        QCOMPARE(a.size(), size_t(2));
        QCOMPARE(a[1].texto("accion"), QStringLiteral("ELIMINAR_CLIENTE"));
        QCOMPARE(a[1].texto("entidad"), QStringLiteral("cliente"));
        QCOMPARE(a[1].texto("detalle"), QStringLiteral("Eliminó al cliente 'Rosa'"));
        QCOMPARE(a[0].texto("detalle"), QStringLiteral("Eliminó al cliente 'id 42'"));
    }

    void busquedas_tratan_el_texto_como_dato_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("encontrados");
        // Blanks alone count as no filter. The order ignores case: comparing bytes would put "ana"
        // after "Zoe".
        QTest::newRow("vacío lista todos") << "  " << QStringList{"ana", "O'Brien; DROP TABLE clientes", "Zoe 100%"};
        QTest::newRow("sin distinguir mayúsculas") << "AN" << QStringList{"ana"};
        QTest::newRow("comilla") << "'" << QStringList{"O'Brien; DROP TABLE clientes"};
        QTest::newRow("punto y coma y SQL") << "; DROP TABLE" << QStringList{"O'Brien; DROP TABLE clientes"};
        QTest::newRow("por teléfono") << "555" << QStringList{"ana"};
        QTest::newRow("por correo") << "@zoe" << QStringList{"Zoe 100%"};
        // Pasted into the query, this text would close the quote and match every customer. Bound
        // as a value, it is looked for literally and nothing matches.
        QTest::newRow("inyección") << "x' OR 1=1 --" << QStringList{};
    }
    void busquedas_tratan_el_texto_como_dato() {
        QFETCH(QString, texto);
        QFETCH(QStringList, encontrados);
        // Added in reverse alphabetical order, so the sorted results cannot come from the order of
        // insertion.
        db->agregar_cliente({.nombre = QStringLiteral("Zoe 100%"), .correo = QStringLiteral("hola@zoe.mx")});
        db->agregar_cliente({.nombre = QStringLiteral("O'Brien; DROP TABLE clientes")});
        db->agregar_cliente({.nombre = QStringLiteral("ana"), .telefono = QStringLiteral("8155512345")});
        QCOMPARE(nombres(db->buscar_clientes(texto)), encontrados);
        QCOMPARE(filas(QStringLiteral("clientes")), 3);
    }

    void proveedores_y_su_historial() {
        const qint64 id = db->agregar_proveedor({.nombre = QStringLiteral("  Molinos  "), .contacto = QStringLiteral("Rogelio"),
                                                 .es_ejemplo = true});
        db->agregar_proveedor({.nombre = QStringLiteral("azúcares")});
        auto p = db->obtener_proveedor(id);
        QCOMPARE(p->texto("nombre"), QStringLiteral("Molinos"));
        // notas was not given and is stored as an empty string; the next check tells that apart
        // from NULL, which would also read as empty text.
        QCOMPARE(p->texto("notas"), QString());
        QVERIFY(!p->es_nulo("notas"));
        QCOMPARE(nombres(db->buscar_proveedores(QStringLiteral("roge"))), QStringList{QStringLiteral("Molinos")});
        QCOMPARE(nombres(db->listar_proveedores()), (QStringList{QStringLiteral("azúcares"), QStringLiteral("Molinos")}));

        // Builds 150 purchases in a single statement, with totals 1 to 150 and times one second
        // apart. Number 150, for example, is dated 10:02:30 and has total 150, so the largest
        // total is also the newest.
        db->conn->ejecutar(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
            "INSERT INTO compras (fecha, proveedor_id, nombre_proveedor, total) "
            "SELECT printf('2026-01-01 10:%02d:%02d', i / 60, i % 60), ?, 'Molinos', i FROM n"),
                           {id});
        const auto h = db->historial_compras_proveedor(id);
        // The list stops at 100 purchases, but the count and the sum cover all 150: 150 * 151 / 2
        // = 11325.
        QCOMPARE(h.compras.size(), size_t(100));
        QCOMPARE(h.num_compras, 150);
        QCOMPARE(h.total_comprado, 150.0 * 151 / 2);
        QCOMPARE(h.compras.front().real("total"), 150.0);  // newest first
        // An id without purchases gives a total of 0 and no refusal.
        QCOMPARE(db->historial_compras_proveedor(999).total_comprado, 0.0);

        db->editar_proveedor(id, {.nombre = QStringLiteral("Molinos del Norte")});
        QCOMPARE(db->obtener_proveedor(id)->entero("es_ejemplo"), 0);
        try {
            db->editar_proveedor(id, {.nombre = QStringLiteral(" ")});
            QFAIL("debió rechazarse");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("El nombre del proveedor es obligatorio."));
        }
        db->eliminar_proveedor(id, QStringLiteral("jefa"));
        QCOMPARE(nombres(db->listar_proveedores()), QStringList{QStringLiteral("azúcares")});
        // The audit carries the name at the time of deletion, not the one the supplier was added
        // with.
        QCOMPARE(db->listar_auditoria()[0].texto("detalle"), QStringLiteral("Eliminó al proveedor 'Molinos del Norte'"));
        QCOMPARE(db->historial_compras_proveedor(id).num_compras, 150);  // purchases keep their supplier
    }

    void servicio_costo_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<std::optional<double>>("costo");
        QTest::addColumn<QString>("mensaje");
        const QString costo = QStringLiteral("El costo del servicio debe ser mayor a cero.");
        QTest::newRow("cero") << "Entrega" << std::optional<double>(0.0) << costo;
        QTest::newRow("negativo") << "Entrega" << std::optional<double>(-5.0) << costo;
        QTest::newRow("sin costo") << "Entrega" << std::optional<double>() << costo;
        // Infinity is greater than zero, so "costo > 0" alone would accept it; the value must be
        // finite too.
        QTest::newRow("infinito") << "Entrega" << std::optional<double>(std::numeric_limits<double>::infinity()) << costo;
        // Both fields are wrong and the name is reported first, as with customers.
        QTest::newRow("sin nombre") << " " << std::optional<double>(0.0) << "El nombre del servicio es obligatorio.";
        QTest::newRow("bueno") << " Entrega " << std::optional<double>(60.0) << "";
    }
    void servicio_costo() {
        QFETCH(QString, nombre);
        QFETCH(std::optional<double>, costo);
        QFETCH(QString, mensaje);
        try {
            const qint64 id = db->agregar_servicio(nombre, costo);
            QVERIFY(mensaje.isEmpty());
            // The expected name and cost can be literals because a single row, " Entrega " at 60,
            // is accepted.
            QCOMPARE(db->obtener_servicio(id)->texto("nombre"), QStringLiteral("Entrega"));
            QCOMPARE(db->obtener_servicio(id)->real("costo"), 60.0);
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), mensaje);
            QCOMPARE(filas(QStringLiteral("servicios")), 0);
        }
    }

    // Services are also deleted by setting activo to 0, but unlike customers and suppliers their
    // deletion writes no audit row. Editing without the sample mark leaves es_ejemplo at 0.
    void servicio_editar_y_eliminar_sin_auditoria() {
        const qint64 id = db->agregar_servicio(QStringLiteral("Decoración"), 120.0, true);
        db->editar_servicio(id, QStringLiteral("Decoración temática"), 150.0);
        auto s = db->obtener_servicio(id);
        QCOMPARE(s->real("costo"), 150.0);
        QCOMPARE(s->entero("es_ejemplo"), 0);
        QCOMPARE(nombres(db->buscar_servicios(QStringLiteral("temát"))), QStringList{QStringLiteral("Decoración temática")});
        db->eliminar_servicio(id);
        QVERIFY(db->listar_servicios().empty());
        QCOMPARE(db->obtener_servicio(id)->entero("activo"), 0);
        QCOMPARE(filas(QStringLiteral("auditoria")), 0);
    }
};

QTEST_GUILESS_MAIN(TestDatabasePersonas)
#include "test_database_personas.moc"
