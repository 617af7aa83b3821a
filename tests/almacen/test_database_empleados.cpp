/*
 * Runs the employee side of the database class against a real database: password hashing,
 * creation, sign-in, editing, both kinds of removal and the sorted lists. The tests call the
 * public operation and then read the row, the audit trail or a sign-in back through the same
 * connection, so a refusal is checked by what it left behind as well as by its message. Exact
 * counts such as 0 employees or 1 audit row hold only because db starts empty for each test and
 * each data row. Functions ending in _data supply the rows that Qt feeds one by one to the test of
 * the same name.
 */
#include "apoyo.h"

#include <QRegularExpression>
#include <QtTest>

class TestDatabaseEmpleados : public PruebaConBase {
    Q_OBJECT

    qint64 filas(const QString& tabla) {
        // The table name is pasted into the text because SQLite binds values, not identifiers; the
        // callers pass fixed names.
        return db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).entero();
    }
    // The password is 1234 and the full name is built from the user: 'caja' becomes 'Nombre de
    // caja'. Later tests compare those exact texts, so a change here breaks them.
    qint64 crear(const QString& usuario, bool admin, bool activo = true) {
        return db->crear_empleado(usuario, QStringLiteral("1234"), QStringLiteral("Nombre de ") + usuario, admin, activo);
    }

private slots:
    void hash_tiene_la_forma_guardada_y_sal_nueva_cada_vez() {
        const QString a = Database::_hash_password(QStringLiteral("secreta"));
        const QString b = Database::_hash_password(QStringLiteral("secreta"));
        // 32 hex digits of salt, one dollar sign and 64 digits of key: 32 + 1 + 64 = 97, that is
        // 16 bytes and 32 bytes.
        QCOMPARE(a.size(), 97);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\$[0-9a-f]{64}$")).match(a).hasMatch());
        // The salt is drawn anew on each call, so equal passwords give different texts. Verifying
        // must therefore take the salt from the stored text, as the next checks show with both
        // hashes.
        QVERIFY(a != b);
        QVERIFY(Database::_verificar_password(QStringLiteral("secreta"), a));
        QVERIFY(Database::_verificar_password(QStringLiteral("secreta"), b));
        QVERIFY(!Database::_verificar_password(QStringLiteral("Secreta"), a));
    }

    // Giving the salt makes the result repeatable. The ñ takes two bytes in UTF-8 and one in
    // Latin-1, so hashing the password in another encoding would give a different key and lock out
    // existing users.
    void hash_con_sal_dada_es_pbkdf2_sha256_de_utf8() {
        // Reference value computed independently (100,000 rounds of PBKDF2-HMAC-SHA256).
        QCOMPARE(Database::_hash_password(QStringLiteral("contraseña"), QStringLiteral("00112233445566778899aabbccddeeff")),
                 QStringLiteral("00112233445566778899aabbccddeeff$"
                                "7ad62088604008555ecbba11c9e0ed789e02c8451ea0a401533fc0a44aea4cae"));
    }

    void crear_rechaza_datos_faltantes_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("mensaje");
        const QString corta = QStringLiteral("La contraseña debe tener al menos 4 caracteres.");
        QTest::newRow("usuario en blanco") << "   " << "1234" << "Ana" << "El usuario es obligatorio.";
        // With all three fields empty the user message wins, which fixes the order in which the
        // checks run.
        QTest::newRow("usuario antes que nombre") << "" << "" << "" << "El usuario es obligatorio.";
        QTest::newRow("nombre en blanco") << "ana" << "1234" << "  " << "El nombre completo es obligatorio.";
        QTest::newRow("tres caracteres") << "ana" << "123" << "Ana" << corta;
        QTest::newRow("vacía") << "ana" << "" << "Ana" << corta;
        // A null string and an empty one must both fail on length: when creating, null does not
        // mean that no password was given, as it does when editing.
        QTest::newRow("nula") << "ana" << QString() << "Ana" << corta;
        // Blanks in a password count and are not trimmed: three are too short here, while four are
        // accepted further down.
        QTest::newRow("tres blancos") << "ana" << "   " << "Ana" << corta;
        // Three characters that take more than three UTF-16 units.
        QTest::newRow("emoji") << "ana" << QStringLiteral("🎂🎂🎂") << "Ana" << corta;
    }
    void crear_rechaza_datos_faltantes() {
        QFETCH(QString, usuario);
        QFETCH(QString, password);
        QFETCH(QString, nombre);
        QFETCH(QString, mensaje);
        try {
            db->crear_empleado(usuario, password, nombre, true);
            QFAIL("debió rechazarse");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), mensaje);
        }
        // A refused creation must leave no row, since hay_empleados would otherwise report that an
        // account exists.
        QCOMPARE(filas(QStringLiteral("empleados")), 0);
        QVERIFY(!db->hay_empleados());
    }

    void crear_guarda_recortado_y_acepta_cuatro_caracteres() {
        // User and name are trimmed before they are stored, but the password is four blanks and
        // passes the minimum of 4, so it must be measured untrimmed.
        const qint64 id = db->crear_empleado(QStringLiteral("  ana  "), QStringLiteral("    "),
                                             QStringLiteral("  Ana López  "), true, false);
        auto e = db->obtener_empleado(id);
        QVERIFY(e);
        QCOMPARE(e->texto("usuario"), QStringLiteral("ana"));
        QCOMPARE(e->texto("nombre_completo"), QStringLiteral("Ana López"));
        QCOMPARE(e->entero("es_admin"), 1);
        QCOMPARE(e->entero("activo"), 0);
        QVERIFY(e->es_nulo("permisos_json"));
        QVERIFY(db->hay_empleados());  // an inactive row counts
        // Creating an employee writes nothing to the audit trail. The edit and removal tests
        // depend on this when they expect exactly one or two rows.
        QCOMPARE(filas(QStringLiteral("auditoria")), 0);
    }

    void usuario_repetido_falla_por_unicidad() {
        crear(QStringLiteral("ana"), true);
        try {
            // Trimming comes before the insert, so ' ana ' collides with 'ana'. The collision
            // reaches the caller as the engine's own error, not as a validation message.
            db->crear_empleado(QStringLiteral(" ana "), QStringLiteral("abcd"), QStringLiteral("Otra Ana"), false);
            QFAIL("debió fallar");
        } catch (const ErrorBaseDatos& e) {
            QVERIFY(e.texto().contains(QStringLiteral("UNIQUE")));
        }
        QCOMPARE(filas(QStringLiteral("empleados")), 1);
    }

    void autenticar_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("entra");
        QTest::newRow("exacto") << "mostrador" << "pan dulce" << true;
        // The user is trimmed, tab included, and then compared with case; the password is compared
        // as typed, so the trailing blank of the next row is enough to refuse it.
        QTest::newRow("usuario con blancos") << "  mostrador \t" << "pan dulce" << true;
        QTest::newRow("contraseña con blanco de más") << "mostrador" << "pan dulce " << false;
        QTest::newRow("contraseña equivocada") << "mostrador" << "pan salado" << false;
        QTest::newRow("usuario en mayúsculas") << "MOSTRADOR" << "pan dulce" << false;
        QTest::newRow("no existe") << "nadie" << "pan dulce" << false;
        QTest::newRow("dado de baja") << "baja" << "pan dulce" << false;
        // The quotes must arrive as plain text. If the user were pasted into the query, the
        // condition would be true for every row.
        QTest::newRow("texto de SQL") << "' OR '1'='1" << "' OR '1'='1" << false;
    }
    void autenticar() {
        QFETCH(QString, usuario);
        QFETCH(QString, password);
        QFETCH(bool, entra);
        db->crear_empleado(QStringLiteral("mostrador"), QStringLiteral("pan dulce"), QStringLiteral("Caja Uno"), false);
        // Same password as the active account, so the row for 'baja' can fail for one reason
        // alone: the account is inactive.
        db->crear_empleado(QStringLiteral("baja"), QStringLiteral("pan dulce"), QStringLiteral("Ex Empleado"), false,
                           false);
        auto e = db->autenticar(usuario, password);
        QCOMPARE(bool(e), entra);
        if (entra) QCOMPARE(e->texto("usuario"), QStringLiteral("mostrador"));
    }

    // Each row spoils a good hash of 1234 in one way. The sign-in then uses the right password, so
    // the damage to the stored text is what must refuse it, and without an exception.
    void hash_guardado_invalido_no_deja_entrar_ni_falla_data() {
        QTest::addColumn<QString>("guardado");
        const QString bueno = Database::_hash_password(QStringLiteral("1234"));
        const QString sal = bueno.section(QLatin1Char('$'), 0, 0);
        const QString clave = bueno.section(QLatin1Char('$'), 1, 1);
        QTest::newRow("vacío") << QString();
        QTest::newRow("sin signo") << sal + clave;
        // The valid hash is still there in front; a third part must make the whole text invalid
        // instead of being ignored.
        QTest::newRow("dos signos") << bueno + QStringLiteral("$00");
        // Two digits are replaced, so the salt keeps its 32 characters and a check of length alone
        // would let it through.
        QTest::newRow("sal no hexadecimal") << QStringLiteral("zz") + sal.mid(2) + QLatin1Char('$') + clave;
        // 31 digits leave half a byte over, which cannot be decoded.
        QTest::newRow("sal impar") << sal.mid(1) + QLatin1Char('$') + clave;
        // The same key bytes in capitals do not match: the key is compared as the lower-case text
        // that _hash_password writes.
        QTest::newRow("clave en mayúsculas") << sal + QLatin1Char('$') + clave.toUpper();
        // With 63 of its 64 digits the key is a correct prefix, and a prefix must not be enough.
        QTest::newRow("clave recortada") << bueno.chopped(1);
        QTest::newRow("basura") << QStringLiteral("pbkdf2:sha256:100000$hola$mundo");
    }
    void hash_guardado_invalido_no_deja_entrar_ni_falla() {
        QFETCH(QString, guardado);
        crear(QStringLiteral("ana"), true);
        // No WHERE is needed because ana is the one employee in the table.
        db->conn->ejecutar(QStringLiteral("UPDATE empleados SET password_hash = ?"), {guardado});
        QVERIFY(!db->autenticar(QStringLiteral("ana"), QStringLiteral("1234")));
        QVERIFY(!Database::_verificar_password(QStringLiteral("1234"), std::nullopt));
    }

    // Each way an administrator stops being one, against the others present.
    void siempre_un_administrador_activo_data() {
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("otro");  // "ninguno", "activo", "inactivo", "cajero"
        QTest::addColumn<bool>("permitido");
        // Three ways to lose the role times four companions gives 12 rows. The change is allowed
        // in just 3 of them, those where the other employee is both administrator and active.
        for (const char* cambio : {"cajero", "desactivar", "eliminar"}) {
            QTest::addRow("%s, solo", cambio) << cambio << "ninguno" << false;
            QTest::addRow("%s, otro admin activo", cambio) << cambio << "activo" << true;
            QTest::addRow("%s, otro admin inactivo", cambio) << cambio << "inactivo" << false;
            QTest::addRow("%s, otro cajero activo", cambio) << cambio << "cajero" << false;
        }
    }
    void siempre_un_administrador_activo() {
        QFETCH(QString, cambio);
        QFETCH(QString, otro);
        QFETCH(bool, permitido);
        const qint64 jefa = crear(QStringLiteral("jefa"), true);
        if (otro == QStringLiteral("activo")) crear(QStringLiteral("otro"), true);
        if (otro == QStringLiteral("inactivo")) crear(QStringLiteral("otro"), true, false);
        if (otro == QStringLiteral("cajero")) crear(QStringLiteral("otro"), false);
        // Counted after the employees are created, so the final comparison measures the attempted
        // change alone.
        const qint64 auditoria_antes = filas(QStringLiteral("auditoria"));
        try {
            if (cambio == QStringLiteral("cajero"))
                db->editar_empleado(jefa, QStringLiteral("Jefa"), false, true, std::nullopt, QStringLiteral("jefa"));
            else if (cambio == QStringLiteral("desactivar"))
                db->editar_empleado(jefa, QStringLiteral("Jefa"), true, false, std::nullopt, QStringLiteral("jefa"));
            else
                db->eliminar_empleado(jefa, QStringLiteral("jefa"));
            // Reaching this line means the operation did not throw, which is right only in the
            // permitted rows; the catch below checks the opposite.
            QVERIFY(permitido);
        } catch (const ErrorValidacion& e) {
            QVERIFY(!permitido);
            QCOMPARE(e.mensaje(), QStringLiteral("Debe existir al menos un administrador activo."));
        }
        // The row can be read even after eliminar_empleado, because that removal just marks the
        // employee inactive.
        auto fila = db->obtener_empleado(jefa);
        const bool sigue_admin_activo = fila->booleano("es_admin") && fila->booleano("activo");
        QCOMPARE(sigue_admin_activo, !permitido);
        // A refusal leaves neither the change nor an audit row; a permitted change adds exactly
        // one.
        QCOMPARE(filas(QStringLiteral("auditoria")), auditoria_antes + (permitido ? 1 : 0));
    }

    void editar_escribe_el_detalle_de_auditoria_data() {
        QTest::addColumn<bool>("es_admin");
        QTest::addColumn<bool>("activo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("detalle");
        QTest::newRow("solo el nombre") << false << true << QString() << "Editó a 'caja'";
        // The empty literal becomes a string that is empty but not null, so it travels as a
        // present, empty password. The edit must treat it like an absent one and leave it out of
        // the detail.
        QTest::newRow("contraseña vacía no cuenta") << false << true << "" << "Editó a 'caja'";
        QTest::newRow("ascenso") << true << true << QString() << "Editó a 'caja' (ahora es admin)";
        // The notes in parentheses come in a fixed order: role, deactivation, password.
        QTest::newRow("todo") << true << false << "nueva1" << "Editó a 'caja' (ahora es admin, desactivado, contraseña cambiada)";
    }
    void editar_escribe_el_detalle_de_auditoria() {
        QFETCH(bool, es_admin);
        QFETCH(bool, activo);
        QFETCH(QString, password);
        QFETCH(QString, detalle);
        crear(QStringLiteral("jefa"), true);
        const qint64 caja = crear(QStringLiteral("caja"), false);
        db->editar_empleado(caja, QStringLiteral("  Caja Nueva "), es_admin, activo,
                            password.isNull() ? std::nullopt : std::optional<QString>(password), QStringLiteral("jefa"));
        auto a = db->listar_auditoria();
        QCOMPARE(a.size(), size_t(1));
        QCOMPARE(a[0].texto("accion"), QStringLiteral("EDITAR_EMPLEADO"));
        QCOMPARE(a[0].texto("entidad"), QStringLiteral("empleado"));
        QCOMPARE(a[0].entero("entidad_id"), caja);
        QCOMPARE(a[0].texto("empleado_usuario"), QStringLiteral("jefa"));
        // The detail names the employee by user, so renaming to 'Caja Nueva' in the same edit does
        // not alter it.
        QCOMPARE(a[0].texto("detalle"), detalle);
        auto e = db->obtener_empleado(caja);
        QCOMPARE(e->texto("nombre_completo"), QStringLiteral("Caja Nueva"));
        QCOMPARE(e->texto("usuario"), QStringLiteral("caja"));
        // Only a new password changes the one that signs in.
        const QString entra_con = password.isEmpty() ? QStringLiteral("1234") : password;
        if (activo) QVERIFY(db->autenticar(QStringLiteral("caja"), entra_con));
    }

    void editar_con_clave_corta_no_cambia_nada() {
        crear(QStringLiteral("jefa"), true);
        const qint64 caja = crear(QStringLiteral("caja"), false);
        try {
            // The name and the role in this call are valid. The bad password must stop them too,
            // so the edit is all or nothing.
            db->editar_empleado(caja, QStringLiteral("Otro Nombre"), true, true, QStringLiteral("abc"));
            QFAIL("debió rechazarse");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("La contraseña debe tener al menos 4 caracteres."));
        }
        auto e = db->obtener_empleado(caja);
        QCOMPARE(e->texto("nombre_completo"), QStringLiteral("Nombre de caja"));
        QCOMPARE(e->entero("es_admin"), 0);
        QVERIFY(db->autenticar(QStringLiteral("caja"), QStringLiteral("1234")));
        QCOMPARE(filas(QStringLiteral("auditoria")), 0);
    }

    void editar_un_id_que_no_existe_lo_nombra_por_id() {
        // There is no administrator at all here, yet the edit must not be refused: the rule about
        // the last one concerns an employee who holds that role now. No row changes, but the
        // attempt is still written to the audit trail.
        db->editar_empleado(99, QStringLiteral("Nadie"), false, false);
        QCOMPARE(db->listar_auditoria()[0].texto("detalle"), QStringLiteral("Editó a 'id 99'"));
    }

    void eliminar_logico_y_permanente() {
        crear(QStringLiteral("jefa"), true);
        const qint64 caja = crear(QStringLiteral("caja"), false);
        const QString solo_inactivos = QStringLiteral(
            "Solo se pueden eliminar permanentemente empleados que ya están inactivos. Primero elimínalo (baja "
            "lógica) desde la pestaña Empleados.");
        try {
            db->eliminar_empleado_permanente(caja, QStringLiteral("jefa"));
            QFAIL("un activo no se elimina para siempre");
        } catch (const ErrorValidacion& e) {
            QCOMPARE(e.mensaje(), solo_inactivos);
        }
        // Permanent removal takes two steps: first this one, which sets activo to 0 and keeps the
        // row, then the one that deletes it. Between them the employee is missing from the active
        // list (1) but present in the full one (2).
        db->eliminar_empleado(caja, QStringLiteral("jefa"));
        QCOMPARE(db->obtener_empleado(caja)->entero("activo"), 0);
        QCOMPARE(db->listar_empleados_activos().size(), size_t(1));
        QCOMPARE(db->listar_empleados().size(), size_t(2));
        QVERIFY(!db->autenticar(QStringLiteral("caja"), QStringLiteral("1234")));

        db->eliminar_empleado_permanente(caja, QStringLiteral("jefa"));
        QVERIFY(!db->obtener_empleado(caja));
        auto a = db->listar_auditoria();
        // The first attempt, refused while the employee was active, left no audit row. The list
        // comes newest first, so index 0 is the permanent removal.
        QCOMPARE(a.size(), size_t(2));
        QCOMPARE(a[0].texto("accion"), QStringLiteral("ELIMINAR_EMPLEADO_PERMANENTE"));
        QCOMPARE(a[0].texto("detalle"), QStringLiteral("Eliminó permanentemente a 'Nombre de caja' (caja)"));
        QCOMPARE(a[1].texto("detalle"), QStringLiteral("Eliminó a 'Nombre de caja' (caja)"));

        // Both operations have the same signature, so one loop over member pointers checks that a
        // second removal of the same id is reported and not silently accepted.
        for (auto operacion : {&Database::eliminar_empleado, &Database::eliminar_empleado_permanente}) {
            try {
                (db.get()->*operacion)(caja, QStringLiteral("jefa"));
                QFAIL("ya no existe");
            } catch (const ErrorValidacion& e) {
                QCOMPARE(e.mensaje(), QStringLiteral("Ese empleado ya no existe."));
            }
        }
    }

    void listas_por_nombre_sin_distinguir_mayusculas() {
        db->crear_empleado(QStringLiteral("b"), QStringLiteral("1234"), QStringLiteral("beatriz Ruiz"), true);
        db->crear_empleado(QStringLiteral("a"), QStringLiteral("1234"), QStringLiteral("Alberto Paz"), false, false);
        db->crear_empleado(QStringLiteral("c"), QStringLiteral("1234"), QStringLiteral("Carmen Sol"), false);
        QStringList nombres;
        for (const Empleado& e : db->listar_empleados()) nombres << e.texto("usuario");
        // The users a, b and c stand for the alphabetical place of their full names. A byte
        // comparison would put 'beatriz' after 'Carmen', since capitals sort before small letters,
        // and give a, c, b.
        QCOMPARE(nombres, (QStringList{"a", "b", "c"}));
        nombres.clear();
        for (const Empleado& e : db->listar_empleados_activos()) nombres << e.texto("usuario");
        // Alberto was created inactive, so he drops out and the others keep their order.
        QCOMPARE(nombres, (QStringList{"b", "c"}));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseEmpleados)
#include "test_database_empleados.moc"
