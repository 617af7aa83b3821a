// Settings store: plain keys, cashier permissions, ticket settings and staff notes.
#include "apoyo.h"
#include "almacen/database.h"

#include <QtTest>
#include <nlohmann/json.hpp>

namespace {
// Exercises the text settings kept by key and the cashier permissions kept per employee, each test
// on its own temporary database. Most table-driven tests write raw stored text, sometimes broken,
// and check what the typed getters make of it, with defaults filling the gaps. The saving tests go
// the other way and check the stored form, the audit trail and the value read back. This helper
// commits its employee itself, so a test can call the Database methods straight afterwards.
qint64 agregar_empleado(Database& db, const QString& usuario, const QVariant& permisos_json = QVariant()) {
    // Without a permisos_json the employee has no permissions of their own, and the shared ones
    // apply.
    db.conn->ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo, permisos_json) "
                                     "VALUES (?, 'x', 'Nombre De Prueba', ?)"),
                      {usuario, permisos_json.isNull() ? Valor() : Valor(permisos_json.toString())});
    const qint64 id = db.conn->ultimo_id();
    db.conn->commit();
    return id;
}

// Lists the enabled keys in the order of PERMISOS_CAJERO_DEFAULT, so the expected strings must
// follow that order. A failure then shows names instead of six flags.
QString permisos_en_texto(const PermisosCajero& p) {
    QStringList s;
    for (const auto& def : PERMISOS_CAJERO_DEFAULT)
        if (p.valor(QString::fromLatin1(def.clave))) s << QString::fromLatin1(def.clave);
    return s.join(QLatin1Char(','));
}
}  // namespace

class PruebaConfig : public QObject {
    Q_OBJECT

private slots:
    void get_y_set_config() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // A missing key gives an empty string unless the caller passes a default.
        QCOMPARE(db->get_config(QStringLiteral("nombre_farmacia")), QString());
        QCOMPARE(db->get_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Mi Pastelería")),
                 QStringLiteral("Mi Pastelería"));
        db->set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Pastelería La Espiga"));
        // The second call replaces the first value. Its quotes and SQL text must come back exactly
        // as typed, doubled apostrophes included, so the value has to be bound and not pasted into
        // the statement.
        db->set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Pastelería 'O''Brien'; DROP TABLE config"));
        QVERIFY(!db->conn->en_transaccion());
        // A second connection sees only committed data, so this proves that set_config commits by
        // itself.
        auto otra = tmp.abrir();
        QCOMPARE(otra->get_config(QStringLiteral("nombre_farmacia")),
                 QStringLiteral("Pastelería 'O''Brien'; DROP TABLE config"));
        // A key stored with a null value behaves like a missing one and yields the default.
        db->conn->ejecutar(QStringLiteral("INSERT INTO config (clave, valor) VALUES ('nulo', NULL)"));
        db->conn->commit();
        QCOMPARE(db->get_config(QStringLiteral("nulo"), QStringLiteral("def")), QStringLiteral("def"));
    }

    void permisos_en_vigor_data() {
        QTest::addColumn<QString>("compartidos");
        QTest::addColumn<QVariant>("propios");
        QTest::addColumn<QString>("esperado");
        // With nothing stored, these two permissions are on and the rest are off.
        const QString omision = QStringLiteral("gestionar_promociones,eliminar_clientes");
        QTest::newRow("nada guardado") << QString() << QVariant() << omision;
        // Stored keys are laid over the defaults: naming one adds it and leaves the two defaults
        // on.
        QTest::newRow("compartido ver_reportes") << R"({"ver_reportes": true})" << QVariant()
                                                 << "ver_reportes,gestionar_promociones,eliminar_clientes";
        // The layers are defaults, then shared, then the employee's own, so the own false wins
        // over the shared true.
        QTest::newRow("el propio gana al compartido")
            << R"({"ver_reportes": true})" << QVariant(R"({"ver_reportes": false})") << omision;
        // Values need not be booleans. A non-empty text and a non-empty array count as on; 0, an
        // empty array and an empty object count as off, which here switches off both defaults.
        QTest::newRow("verdad de JSON")
            << QString() << QVariant(R"({"agregar_producto": "sí", "editar_precios": 0, "gestionar_promociones": [],
                                       "eliminar_clientes": {}, "ver_reportes": [1], "eliminar_producto": null})")
            << "agregar_producto,ver_reportes";
        // One text cannot be parsed and the other is valid JSON but not an object; each is skipped
        // without an error.
        QTest::newRow("texto que no es JSON se ignora") << "{no json" << QVariant("[1,2]") << omision;
        QTest::newRow("claves ajenas se ignoran") << R"({"borrar_todo": true})" << QVariant() << omision;
    }
    void permisos_en_vigor() {
        QFETCH(QString, compartidos);
        QFETCH(QVariant, propios);
        QFETCH(QString, esperado);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // An empty column leaves the key unwritten, which tests a missing setting and not an empty
        // one.
        if (!compartidos.isEmpty()) db->set_config(QStringLiteral("permisos_cajero"), compartidos);
        const qint64 id = agregar_empleado(*db, QStringLiteral("cajero1"), propios);
        QCOMPARE(permisos_en_texto(db->get_permisos_empleado(id)), esperado);
        // An unknown id gets the same answer as an employee with nothing of their own: the shared
        // settings over the defaults, not an error.
        QCOMPARE(permisos_en_texto(db->get_permisos_empleado(9999)),
                 permisos_en_texto(db->get_permisos_empleado(agregar_empleado(*db, QStringLiteral("otro")))));
    }

    void guardar_permisos_audita() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        const qint64 id = agregar_empleado(*db, QStringLiteral("cajero1"));
        // The empty braces mean the default permissions, not none, which is why the audit text
        // below names two of them.
        db->set_permisos_empleado(id, {}, QStringLiteral("admin"));
        QCOMPARE(db->get_permisos_empleado(id), PermisosCajero{});
        // The newest entry comes first in the listing.
        auto fila = db->listar_auditoria().front();
        QCOMPARE(fila.texto("accion"), QStringLiteral("EDITAR_PERMISOS"));
        QCOMPARE(fila.texto("entidad"), QStringLiteral("empleado"));
        QCOMPARE(fila.entero("entidad_id"), id);
        QCOMPARE(fila.texto("empleado_usuario"), QStringLiteral("admin"));
        QCOMPARE(fila.texto("detalle"), QStringLiteral("Permisos de 'cajero1' actualizados: Crear y eliminar "
                                                       "promociones, Eliminar clientes"));

        PermisosCajero ninguno;
        // Clears each flag through the member pointer in the table, so a permission added there is
        // covered without touching this test.
        for (const auto& def : PERMISOS_CAJERO_DEFAULT) ninguno.*def.miembro = false;
        db->set_permisos_empleado(id, ninguno, QStringLiteral("admin"));
        QVERIFY(db->listar_auditoria().front().texto("detalle").endsWith(QStringLiteral("ninguno")));
        // The stored form the shops' files hold: all six keys, in order.
        const QString guardado =
            db->conn->escalar(QStringLiteral("SELECT permisos_json FROM empleados WHERE id = ?"), {id}).texto();
        // Compared as exact text: a change of key order or added spaces fails here even though the
        // JSON would mean the same.
        QCOMPARE(guardado, QStringLiteral(R"({"agregar_producto":false,"editar_precios":false,"eliminar_producto":false,)"
                                          R"("ver_reportes":false,"gestionar_promociones":false,"eliminar_clientes":false})"));
        // Storing false explicitly matters: if the off keys were left out, the two default
        // permissions would come back on.
        QCOMPARE(db->get_permisos_empleado(id), ninguno);
        db->set_permisos_empleado(id, PermisosCajero::todos());
        QCOMPARE(db->get_permisos_empleado(id), PermisosCajero::todos());

        // Three saves succeeded, including the last one without a user name.
        QCOMPARE(db->contar_auditoria(), 3);
        try {
            db->set_permisos_empleado(4242, {});
            QFAIL("unknown employee");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("Ese empleado no existe."));
        }
        // Saving for an unknown employee is refused and leaves no audit entry.
        QCOMPARE(db->contar_auditoria(), 3);
    }

    // Only the size and the foreign key vary; the other settings must come out at their defaults
    // in each row.
    void configuracion_del_ticket_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<int>("tamano");
        QTest::addColumn<bool>("conserva_extra");
        QTest::newRow("nada") << QString() << 20 << false;
        QTest::newRow("solo el tamaño") << R"({"fuente_tamano": 24})" << 24 << false;
        // Text that cannot be parsed, or that is not an object, gives the full defaults instead of
        // an error.
        QTest::newRow("ilegible") << "{{{" << 20 << false;
        QTest::newRow("no es objeto") << "[1]" << 20 << false;
        QTest::newRow("clave ajena se conserva") << R"({"fuente_tamano": 18, "otra": "ñ"})" << 18 << true;
    }
    void configuracion_del_ticket() {
        QFETCH(QString, guardado);
        QFETCH(int, tamano);
        QFETCH(bool, conserva_extra);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        if (!guardado.isEmpty()) db->set_config(QStringLiteral("ticket_config"), guardado);
        const ConfigTicket c = db->get_ticket_config();
        QCOMPARE(c["fuente_tamano"].get<int>(), tamano);
        // None of the rows stores this key, so it shows that a partial object is completed and not
        // returned as it is.
        QCOMPARE(c["fuente_familia"].get<std::string>(), std::string("Courier New"));
        QCOMPARE(c["mostrar_logo"].get<bool>(), true);
        QCOMPARE(c["negrita"].get<bool>(), false);
        QVERIFY(c["campos_extra"].is_array());
        QCOMPARE(c["ancho_papel_px"].get<int>(), 576);
        QCOMPARE(c["escala_contenido"].get<int>(), 100);
        // Unknown keys survive reading, so a caller that reads, edits and saves does not lose
        // them.
        QCOMPARE(c.contains("otra"), conserva_extra);
    }

    void ticket_se_guarda_con_escapes() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        ConfigTicket c = db->get_ticket_config();
        c["campos_extra"] = nlohmann::json::array({"¡Gracias por su compra!"});
        db->set_ticket_config(c);
        const QString texto = db->get_config(QStringLiteral("ticket_config"));
        // The literal's double backslash looks for the six plain characters of the escape, since
        // text outside ASCII is saved as JSON escapes.
        QVERIFY(texto.contains(QStringLiteral("\\u00a1")));
        QVERIFY(!texto.contains(QChar(0xA1)));
        // Reading turns the escape back into the original character, so callers do not see the
        // stored form.
        QCOMPARE(db->get_ticket_config()["campos_extra"][0].get<std::string>(), std::string("¡Gracias por su compra!"));
    }

    // The result has three entries whatever is stored: missing ones are filled with empty text, a
    // fourth is cut, and unreadable text gives three empty ones.
    void notas_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("nada") << QString() << QStringList{"", "", ""};
        QTest::newRow("una") << R"(["a"])" << QStringList{"a", "", ""};
        QTest::newRow("ilegible") << "no" << QStringList{"", "", ""};
        QTest::newRow("cuatro") << R"(["a","b","c","d"])" << QStringList{"a", "b", "c"};
    }
    void notas() {
        QFETCH(QString, guardado);
        QFETCH(QStringList, esperado);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        if (!guardado.isEmpty()) db->set_config(QStringLiteral("notas_personalizadas"), guardado);
        QCOMPARE(db->get_notas_personalizadas(), esperado);
    }

    void guardar_notas_guarda_tres() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // Four notes go in and the fourth is dropped without an error; the first three keep their
        // order.
        db->set_notas_personalizadas({"Pedir harina", "b", "c", "d"});
        QCOMPARE(db->get_notas_personalizadas(), (QStringList{"Pedir harina", "b", "c"}));
    }
};

// No window is needed here either, so a core application is enough.
QTEST_GUILESS_MAIN(PruebaConfig)
#include "test_database_config.moc"
