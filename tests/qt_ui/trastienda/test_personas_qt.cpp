// The customers page and form: the form's checks in their order, the store's
// refusals under their own title, the decimal discount there and back, a row
// deleted meanwhile, and the reader's Enter that must never save.
#include "apoyo.h"
#include "modales.h"
#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/trastienda/personas_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the customer, employee, supplier and service pages with their forms against a real store,
// then reads back both what the user saw and what was stored. Message boxes are either silenced
// and recorded by messagebox::Silenciar or answered by the handlers of a Respondedor, which must
// exist before the call that opens the dialog. Pages list rows through a proxy over a model, so a
// test selects a row first and then calls the page's action. Writes made directly on the store
// show on a page only after refrescar().
int contar_clientes(Database& db) { return int(db.listar_clientes().size()); }

// Selects through the proxy because the table's rows follow the current sort, while fila() wants
// the row of the source model. The name is read from the record, not from the shown text, so the
// match doesn't depend on what column 0 displays. With duplicate names the first row in view order
// wins.
void elegir_por_nombre(TabClientes& p, const QString& nombre) {
    for (int i = 0; i < p.proxy->rowCount(); ++i)
        if (p.modelo->fila(p.proxy->mapToSource(p.proxy->index(i, 0)).row())->texto("nombre") == nombre) {
            p.tabla->selectRow(i);
            return;
        }
    QFAIL("customer not listed");
}

}  // namespace

// The tests take listar_clientes()[0] as the record they just made and count from zero, so each of
// them, and each data row, needs a store that starts without customers.
class PruebaPersonas : public PruebaConBase {
    Q_OBJECT


private slots:
    // Each row breaks one or two rules at once. Where two are broken, only the sentence of the
    // earlier check may appear, which pins the order: name, then card, then credit limit. QtTest
    // calls this slot to feed the test of the same name without the _data ending.
    void revisiones_del_formulario_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<bool>("tarjeta");
        QTest::addColumn<bool>("limite");
        QTest::addColumn<QString>("visto");  // title: sentence, or empty when saved
        const QString falta = QStringLiteral("Falta un dato: ");
        // Three spaces count as no name: the check works on the trimmed text.
        QTest::newRow("nombre en blanco") << "   " << "" << false << false
                                          << falta + "El nombre del cliente es obligatorio.";
        QTest::newRow("el nombre va antes que la tarjeta")
            << "" << "" << true << true << falta + "El nombre del cliente es obligatorio.";
        QTest::newRow("tarjeta sin leer") << "Ana" << "" << true << false << falta + "Debes leer la tarjeta del cliente.";
        QTest::newRow("la tarjeta va antes que el límite")
            << "Ana" << "" << true << true << falta + "Debes leer la tarjeta del cliente.";
        // The limit box is ticked but its amount is left untouched, so a ticked limit of zero is
        // refused rather than saved as no limit.
        QTest::newRow("límite en cero") << "Ana" << "" << false << true << falta + "Ingresa el límite de crédito.";
        // Nine digits get past the form's own checks, whose title is "Falta un dato"; the refusal
        // comes under "Error de validación" instead. An empty phone is valid, as the last row and
        // the sentence itself show.
        QTest::newRow("teléfono de nueve dígitos: frase del almacén")
            << "Ana" << "555123456" << false << false
            << "Error de validación: El teléfono debe tener exactamente 10 dígitos, o dejarse vacío.";
        QTest::newRow("completo") << "  Ana  " << "5551234567" << false << false << "";
    }
    void revisiones_del_formulario() {
        QFETCH(QString, nombre);
        QFETCH(QString, telefono);
        QFETCH(bool, tarjeta);
        QFETCH(bool, limite);
        QFETCH(QString, visto);
        FormularioCliente f(nullptr, *db);
        f.campos.at(QStringLiteral("nombre"))->setText(nombre);
        f.campos.at(QStringLiteral("telefono"))->setText(telefono);
        f.tiene_tarjeta->setChecked(tarjeta);
        f.tiene_limite->setChecked(limite);
        // Must be alive before guardar(): it keeps the message boxes from waiting for a click and
        // records them for the comparison below.
        messagebox::Silenciar s;
        f.guardar();
        QStringList vistos;
        for (const auto& m : s.registro()) vistos << m.titulo + QStringLiteral(": ") + m.texto;
        // Compares the whole list, so a second message after the first refusal fails the test just
        // as a missing one does.
        QCOMPARE(vistos, visto.isEmpty() ? QStringList{} : QStringList{visto});
        QCOMPARE(f.guardado, visto.isEmpty());
        // A refusal must leave no row behind, not only show its message.
        QCOMPARE(contar_clientes(*db), visto.isEmpty() ? 1 : 0);
        // The name typed as "  Ana  " is stored without its outer spaces.
        if (visto.isEmpty()) QCOMPARE(db->listar_clientes()[0].texto("nombre"), QStringLiteral("Ana"));
    }

    // Follows one customer from the form to the store, to the table and footer, and back into the
    // form, so that a value lost or rounded at any step shows up.
    void descuento_decimal_y_valores_de_ida_y_vuelta() {
        {
            FormularioCliente f(nullptr, *db);
            f.campos.at(QStringLiteral("nombre"))->setText(QStringLiteral("Lupita"));
            // Typed in lower case on purpose: the stored value read back below is in capitals.
            f.campos.at(QStringLiteral("rfc"))->setText(QStringLiteral("gode561231gr8"));
            f.descuento->setValue(12.5);
            f.tiene_limite->setChecked(true);
            f.limite->setValue(5000);
            // Looks the regime up by its code, kept as item data, so the test doesn't depend on
            // its place in the list. The code alone is stored, not the sentence shown.
            f.regimen->setCurrentIndex(f.regimen->findData(QStringLiteral("626")));
            QCOMPARE(f.regimen->currentText(), QStringLiteral("626 - Régimen Simplificado de Confianza (RESICO)"));
            messagebox::Silenciar s;
            f.guardar();
            QVERIFY(f.guardado);
        }
        Cliente c = db->listar_clientes()[0];
        QCOMPARE(c.real("descuento"), 12.5);
        QCOMPARE(c.texto("rfc"), QStringLiteral("GODE561231GR8"));
        QCOMPARE(c.real("limite_credito"), 5000.0);
        QCOMPARE(c.texto("regimen_fiscal"), QStringLiteral("626"));

        TabClientes p(*db);
        // Column 4 shows the discount with its decimal, 12.5%, so the page must not cut it to a
        // whole number.
        QCOMPARE(p.modelo->data(p.modelo->index(0, 4)).toString(), QStringLiteral("12.5%"));
        // With nothing selected the footer counts the customers and "Editar" is off; selecting one
        // swaps the count for that customer's name and discount.
        QCOMPARE(p.pie->text(), QStringLiteral("1 cliente(s). Doble clic para editar."));
        QVERIFY(!p.btn_editar->isEnabled());
        elegir_por_nombre(p, QStringLiteral("Lupita"));
        QVERIFY(p.btn_editar->isEnabled());
        QCOMPARE(p.pie->text(), QStringLiteral("Lupita  |  descuento de 12.5% en cada venta"));

        // Edited: the form opens on what is stored; a regime outside the catalogue opens empty;
        // unticking the limit stores 0.
        db->conn->ejecutar(QStringLiteral("UPDATE clientes SET regimen_fiscal = '999'"));
        // The raw UPDATE goes around the store's own methods, so this test commits it itself. The
        // customer is then read again, because the copy in c still holds 626 and the form opens on
        // the record it is given.
        db->conn->commit();
        c = db->listar_clientes()[0];
        {
            FormularioCliente f(nullptr, *db, c);
            QCOMPARE(f.descuento->value(), 12.5);
            QVERIFY(f.tiene_limite->isChecked());
            // Index 0 is the empty entry. Saving from there writes NULL, so a 999 that the list
            // doesn't know is cleared by the save even though the user never touched that field.
            QCOMPARE(f.regimen->currentIndex(), 0);
            f.tiene_limite->setChecked(false);
            messagebox::Silenciar s;
            f.guardar();
            QVERIFY(f.guardado);
        }
        c = db->listar_clientes()[0];
        QCOMPARE(c.real("limite_credito"), 0.0);
        QVERIFY(c.es_nulo("regimen_fiscal"));
        // The discount wasn't touched in this edit, so it must survive the save unchanged.
        QCOMPARE(c.real("descuento"), 12.5);
        // The footer still speaks of Lupita after the refresh, so reloading the rows has to keep
        // the selection.
        p.refrescar();
        QCOMPARE(p.pie->text(), QStringLiteral("Lupita  |  descuento de 12.5% en cada venta"));

        // 5% sorts before 10%.
        db->agregar_cliente({.nombre = QStringLiteral("Zoe"), .descuento = 10});
        db->agregar_cliente({.nombre = QStringLiteral("Beto"), .descuento = 5});
        p.refrescar();
        // Sorting must use the number behind the text. As text the order would be "10%", "12.5%",
        // "5%", because "1" comes before "5".
        p.tabla->sortByColumn(4, Qt::AscendingOrder);
        QStringList orden;
        for (int i = 0; i < p.proxy->rowCount(); ++i) orden << p.proxy->index(i, 4).data().toString();
        QCOMPARE(orden, (QStringList{"5%", "10%", "12.5%"}));
    }

    // Plays a second device that deletes the customer through its own connection while this page
    // still lists them. Two moments matter: before the form opens, and between opening it and
    // saving.
    void fila_borrada_mientras_tanto() {
        db->agregar_cliente({.nombre = QStringLiteral("Lupita")});
        TabClientes p(*db);
        elegir_por_nombre(p, QStringLiteral("Lupita"));
        // A second connection to the same base. The page gets no word of what happens here, so its
        // row stays listed until it next reads the store.
        auto otra = base->abrir();
        otra->eliminar_cliente(db->listar_clientes()[0].entero("id"), QStringLiteral("movil"));
        {
            // Opening the form on it: said, refreshed, no form.
            Respondedor r({[](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }});
            p.editar();
            // One entry only: the notice. A form opened before or after it would add another to
            // vistos.
            QCOMPARE(r.vistos, QStringList{"Ya no existe: El cliente 'Lupita' ya no existe: se eliminó mientras tanto."});
        }
        QCOMPARE(p.modelo->rowCount(), 0);
        QCOMPARE(p.pie->text(), QStringLiteral("0 cliente(s). Doble clic para editar."));

        // Deleted while the form is open: saving says so and creates nothing.
        db->agregar_cliente({.nombre = QStringLiteral("Marta")});
        p.refrescar();
        elegir_por_nombre(p, QStringLiteral("Marta"));
        // The first handler answers the form and the second the notice that its save raises. The
        // delete happens inside the first handler because the page has by then found the customer
        // and opened the form.
        Respondedor r({[&](QWidget* m) {
                           auto* f = qobject_cast<FormularioCliente*>(m);
                           QVERIFY(f);
                           // Lupita is already gone from the list, so the first customer left is
                           // Marta.
                           otra->eliminar_cliente(otra->listar_clientes()[0].entero("id"), QStringLiteral("movil"));
                           // Ten digits make a valid phone, so the save can't be stopped by
                           // validation and the refusal has to come from the missing customer.
                           f->campos.at(QStringLiteral("telefono"))->setText(QStringLiteral("5551234567"));
                           f->btn_guardar->click();
                       },
                       [](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }});
        p.editar();
        // Entry 0 is the form itself, entry 1 the notice. value() gives an empty string when there
        // is no second entry, so a missing notice fails the comparison instead of reading past the
        // end.
        QCOMPARE(r.vistos.value(1),
                 QStringLiteral("Ya no existe: El cliente 'Marta' ya no existe: se eliminó mientras tanto. No se guardó "
                                "nada."));
        QCOMPARE(p.modelo->rowCount(), 0);
        // Deleting takes a customer off the list but keeps the row in the table, so Lupita and
        // Marta still count as 2. A save that created a new customer instead of refusing would
        // make it 3.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT COUNT(*) FROM clientes")).entero(), 2);
    }

    // A card reader acts as a keyboard that ends with Enter, and a dialog would normally take that
    // Enter as a press of its default button. This form has to stay open and unsaved until
    // "Guardar" itself is used.
    void enter_del_lector_no_guarda() {
        FormularioCliente f(nullptr, *db);
        f.show();
        // Focus and key events need a window that is really on screen, so the test waits for it
        // before typing.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.campos.at(QStringLiteral("nombre"))->setText(QStringLiteral("Lupita"));
        f.tiene_tarjeta->setChecked(true);
        f.numero_tarjeta->setFocus();
        // The reader types the card and its Enter.
        QTest::keyClicks(f.numero_tarjeta, QStringLiteral("0042"));
        QTest::keyClick(f.numero_tarjeta, Qt::Key_Return);
        // Key_Return is the main key and Key_Enter the one on the keypad; both are tried, in two
        // different fields.
        QTest::keyClick(f.campos.at(QStringLiteral("nombre")), Qt::Key_Enter);
        QVERIFY(f.isVisible());
        QVERIFY(!f.guardado);
        QCOMPARE(contar_clientes(*db), 0);
        // Enter on the focused "Guardar" saves.
        f.btn_guardar->setFocus();
        QTest::keyClick(f.btn_guardar, Qt::Key_Return);
        QVERIFY(f.guardado);
        // The card number is kept as text, so its leading zeros survive: a number would come back
        // as 42.
        QCOMPARE(db->listar_clientes()[0].texto("numero_tarjeta"), QStringLiteral("0042"));
    }

    // Covers who gets the delete button, when it is enabled, and that only a "yes" deletes.
    void derechos_y_borrado() {
        db->agregar_cliente({.nombre = QStringLiteral("Lupita")});
        TabClientes cajero(*db, {}, false, false);
        // Without the right the button is never created and its pointer stays null, so code that
        // uses btn_eliminar must check it first. The three other buttons remain.
        QVERIFY(!cajero.btn_eliminar);
        QVERIFY(cajero.findChildren<QPushButton*>().size() == 3);
        TabClientes p(*db, [] { return QStringLiteral("ana"); });
        QVERIFY(!p.btn_eliminar->isEnabled());
        elegir_por_nombre(p, QStringLiteral("Lupita"));
        QVERIFY(p.btn_eliminar->isEnabled());
        {
            // false answers "no" to the question: the row must stay, and p keeps its selection for
            // the second attempt with "yes".
            messagebox::Silenciar no(false);
            p.eliminar();
            QCOMPARE(no.registro().at(0).texto, QStringLiteral("¿Eliminar a 'Lupita'?"));
        }
        QCOMPARE(p.modelo->rowCount(), 1);
        {
            messagebox::Silenciar si(true);
            p.eliminar();
        }
        QCOMPARE(p.modelo->rowCount(), 0);
        // The selected row is gone, so the button has to switch itself off again.
        QVERIFY(!p.btn_eliminar->isEnabled());
        QCOMPARE(db->listar_auditoria().at(0).texto("accion"), QStringLiteral("ELIMINAR_CLIENTE"));
    }

    // Every case starts from two employees, Ana as the only administrator and Beto without the
    // role. A refused attempt must therefore leave 1 administrator and 2 employees; only the new
    // employee without access raises the total, to 3.
    void reglas_de_empleados_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("visto");
        QTest::addColumn<int>("admins_activos");  // after the attempt
        QTest::addColumn<int>("empleados");
        QTest::newRow("su propia fila") << "propia"
                                        << "No se puede: No puedes eliminar el usuario con el que estás trabajando." << 1 << 2;
        // The same rule arrives under two titles: "No se pudo eliminar" when the page deletes,
        // "Error de validación" when the form saves.
        QTest::newRow("último administrador: baja")
            << "baja_admin" << "No se pudo eliminar: Debe existir al menos un administrador activo." << 1 << 2;
        QTest::newRow("último administrador: pierde el rol")
            << "sin_rol" << "Error de validación: Debe existir al menos un administrador activo." << 1 << 2;
        QTest::newRow("último administrador: pierde el acceso")
            << "sin_acceso" << "Error de validación: Debe existir al menos un administrador activo." << 1 << 2;
        QTest::newRow("usuario repetido") << "repetido" << "Error: Ya existe un empleado con ese usuario." << 1 << 2;
        QTest::newRow("usuario repetido de un inactivo")
            << "repetido_inactivo" << "Error: Ya existe un empleado con ese usuario." << 1 << 2;
        QTest::newRow("contraseñas distintas") << "distintas" << "Error: Las contraseñas no coinciden." << 1 << 2;
        QTest::newRow("contraseña corta")
            << "corta" << "Error de validación: La contraseña debe tener al menos 4 caracteres." << 1 << 2;
        QTest::newRow("sin contraseña") << "sin_password" << "Falta un dato: La contraseña es obligatoria." << 1 << 2;
        QTest::newRow("nuevo sin acceso") << "sin_acceso_nuevo" << "" << 1 << 3;
        QTest::newRow("otro error de la base") << "otro_error" << "Error: No se pudo guardar: disco lleno" << 1 << 2;
    }
    void reglas_de_empleados() {
        QFETCH(QString, caso);
        QFETCH(QString, visto);
        QFETCH(int, admins_activos);
        QFETCH(int, empleados);
        const qint64 ana = db->crear_empleado(QStringLiteral("ana"), QStringLiteral("1234"), QStringLiteral("Ana"), true);
        const qint64 beto = db->crear_empleado(QStringLiteral("beto"), QStringLiteral("1234"), QStringLiteral("Beto"), false);
        // Beto is deactivated but his row stays, so his user name is still taken and the total is
        // still 2.
        if (caso == QStringLiteral("repetido_inactivo")) db->eliminar_empleado(beto, QStringLiteral("ana"));
        // Ana works only in the case about her own row. In "baja_admin" Beto is the one working,
        // which gets the attempt past the own-row check and on to the last-administrator rule.
        const QString quien = caso == QStringLiteral("propia") ? QStringLiteral("ana") : QStringLiteral("beto");
        TabEmpleados p(*db, [quien] { return quien; });
        messagebox::Silenciar s(true);
        // Fills and saves a new employee's form. Each case spoils one thing: "abcd" against "abce"
        // is long enough but differs, while "abc" twice matches but is too short.
        auto nuevo = [&](const QString& usuario, const QString& p1, const QString& p2, bool acceso = true) {
            FormularioEmpleado f(&p, *db, std::nullopt, [] { return QStringLiteral("ana"); });
            f.nombre->setText(QStringLiteral("Alguien Nuevo"));
            f.usuario->setText(usuario);
            f.password->setText(p1);
            f.password2->setText(p2);
            f.activo->setChecked(acceso);
            f.guardar();
        };
        // Opens the form on Ana as stored and changes only her role or her access, so either one
        // alone must trigger the last-administrator rule.
        auto editar_ana = [&](bool admin, bool acceso) {
            FormularioEmpleado f(&p, *db, db->obtener_empleado(ana), [] { return QStringLiteral("ana"); });
            f.es_admin->setChecked(admin);
            f.activo->setChecked(acceso);
            f.guardar();
        };
        if (caso == QStringLiteral("propia") || caso == QStringLiteral("baja_admin")) {
            for (int i = 0; i < p.proxy->rowCount(); ++i)
                if (p.proxy->index(i, 0).data().toString() == QStringLiteral("ana")) p.tabla->selectRow(i);
            p.eliminar();
        } else if (caso == QStringLiteral("sin_rol")) {
            editar_ana(false, true);
        } else if (caso == QStringLiteral("sin_acceso")) {
            editar_ana(true, false);
        } else if (caso.startsWith(QStringLiteral("repetido"))) {
            nuevo(QStringLiteral("beto"), QStringLiteral("abcd"), QStringLiteral("abcd"));
        } else if (caso == QStringLiteral("distintas")) {
            nuevo(QStringLiteral("carla"), QStringLiteral("abcd"), QStringLiteral("abce"));
        } else if (caso == QStringLiteral("corta")) {
            nuevo(QStringLiteral("carla"), QStringLiteral("abc"), QStringLiteral("abc"));
        } else if (caso == QStringLiteral("sin_password")) {
            nuevo(QStringLiteral("carla"), QString(), QString());
        } else if (caso == QStringLiteral("sin_acceso_nuevo")) {
            nuevo(QStringLiteral("carla"), QStringLiteral("abcd"), QStringLiteral("abcd"), false);
        } else if (caso == QStringLiteral("otro_error")) {
            // The trigger is created after Ana and Beto, because it would have blocked their
            // inserts too. It makes the database fail for a reason other than a repeated user, so
            // the message must carry the database's own text and not the duplicate sentence.
            db->conn->ejecutar(QStringLiteral("CREATE TRIGGER falla BEFORE INSERT ON empleados "
                                              "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
            nuevo(QStringLiteral("carla"), QStringLiteral("abcd"), QStringLiteral("abcd"));
        }
        QStringList vistos;
        for (const auto& m : s.registro())
            if (m.tipo != QStringLiteral("question")) vistos << m.titulo + QStringLiteral(": ") + m.texto;
        QCOMPARE(vistos, visto.isEmpty() ? QStringList{} : QStringList{visto});
        int admins = 0;
        for (const Empleado& e : db->listar_empleados_activos()) admins += e.booleano("es_admin");
        QCOMPARE(admins, admins_activos);
        // listar_empleados() also returns those without access, unlike the active list used for
        // the administrators above.
        QCOMPARE(int(db->listar_empleados().size()), empleados);
        if (caso == QStringLiteral("sin_acceso_nuevo")) {
            // The password is right, so the login can only be refused for the missing access.
            QVERIFY(!db->autenticar(QStringLiteral("carla"), QStringLiteral("abcd")));
            p.refrescar();
            // Ana and Beto have access and Carla doesn't, which gives 2 and 1.
            QCOMPARE(p.pie->text(), QStringLiteral("2 con acceso, 1 dados de baja."));
        }
    }

    void proveedores_avisan_el_cambio() {
        int cambios = 0;
        int filas_al_avisar = -1;
        // The callback needs the page, which doesn't exist yet while its own constructor is being
        // given that callback. The pointer is filled in right after, so the page must not announce
        // a change during construction.
        TabProveedores* pp = nullptr;
        TabProveedores p(*db, [] { return QStringLiteral("ana"); }, false, [&] {
            ++cambios;
            // Keeps how many rows the page held at the moment of the notice, which tells whether
            // it refreshed before or after calling.
            filas_al_avisar = pp->modelo->rowCount();
        });
        pp = &p;
        Respondedor r({[](QWidget* m) {
            auto* f = qobject_cast<FormularioProveedor*>(m);
            QVERIFY(f);
            f->campos.at(QStringLiteral("nombre"))->setText(QStringLiteral("  Harinas del Norte "));
            f->campos.at(QStringLiteral("notas"))->setText(QStringLiteral("Entrega los martes"));
            f->btn_guardar->click();
        }});
        p.agregar();
        // Once, after the page has refreshed.
        QCOMPARE(cambios, 1);
        QCOMPARE(filas_al_avisar, 1);
        QCOMPARE(db->listar_proveedores()[0].texto("nombre"), QStringLiteral("Harinas del Norte"));
        p.tabla->selectRow(0);
        QCOMPARE(p.pie->text(), QStringLiteral("Entrega los martes"));
        {
            messagebox::Silenciar si(true);
            p.eliminar();
        }
        QCOMPARE(cambios, 2);
        // Zero rows at the notice: a delete, too, refreshes first and announces afterwards.
        QCOMPARE(filas_al_avisar, 0);
        QCOMPARE(p.pie->text(), QStringLiteral("0 proveedor(es). Doble clic para editar."));
    }

    void servicios() {
        TabServicios p(*db);
        {
            // The cost is left at its starting value, so a name alone isn't enough for a service.
            FormularioServicio f(&p, *db);
            f.nombre->setText(QStringLiteral("Decorado"));
            messagebox::Silenciar s;
            f.guardar();
            QCOMPARE(s.registro().at(0).titulo, QStringLiteral("Error de validación"));
            QCOMPARE(s.registro().at(0).texto, QStringLiteral("El costo del servicio debe ser mayor a cero."));
            QVERIFY(db->listar_servicios().empty());
        }
        db->agregar_servicio(QStringLiteral("Entrega a domicilio"), 150);
        db->agregar_servicio(QStringLiteral("Renta de molde"), 90);
        p.refrescar();
        // By amount, $90.00 comes before $150.00; as text "$150.00" would come first. Row 0 is
        // therefore "Renta de molde", the one deleted below.
        p.tabla->sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(p.proxy->index(0, 1).data().toString(), QStringLiteral("$90.00"));
        p.tabla->selectRow(0);
        QCOMPARE(p.pie->text(), QStringLiteral("2 servicio(s). Doble clic para editar."));
        messagebox::Silenciar si(true);
        p.eliminar();
        QCOMPARE(si.registro().at(0).texto, QStringLiteral("¿Eliminar 'Renta de molde'?"));
        QCOMPARE(p.modelo->rowCount(), 1);
        // Deleting a service leaves no audit row, unlike deleting a customer.
        QVERIFY(db->listar_auditoria().empty());
    }

    void historial_de_compras_vacio() {
        db->agregar_cliente({.nombre = QStringLiteral("Lupita")});
        DialogoHistorialCompras d(nullptr, *db, db->listar_clientes()[0]);
        QCOMPARE(d.windowTitle(), QStringLiteral("Historial de compras — Lupita"));
        QCOMPARE(d.resumen->text(), QStringLiteral("0 compras registradas · $0.00 gastados en total"));
        // The dialog is never shown, so isVisible() would be false for any of its children.
        // isHidden() tells whether the label was hidden explicitly.
        QVERIFY(!d.vacio->isHidden());
    }
};

QTEST_MAIN(PruebaPersonas)
#include "test_personas_qt.moc"
