// The administrator's settings dialogs: business information, cashier permissions
// (with their audit rows) and the system colour.
#include "qt_ui/configuracion/configuracion_qt.h"
#include "apoyo.h"
#include "modales.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace configuracion;

namespace {

// Collects buttons at any depth in child order, so comparing the whole list also catches an extra
// button or a changed order.
QStringList textos_de_botones(QWidget& w) {
    QStringList t;
    for (auto* b : w.findChildren<QPushButton*>()) t << b->text();
    return t;
}

// The label must match exactly. Callers click the result without checking for nullptr, so the
// texts passed here have to follow the dialogs.
QPushButton* boton(QWidget& w, const QString& texto) {
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == texto) return b;
    return nullptr;
}

// Needs a QLabel whose object name is "encabezado" in the dialog, since the result is used
// directly.
QString banda(QWidget& w) { return w.findChild<QLabel*>(QStringLiteral("encabezado"))->text(); }

}  // namespace

// The tests count on db holding nothing from one another: info_cancelar_no_guarda expects the shop
// name to be unset although earlier tests store one.
class TestConfiguracion : public PruebaConBase {
    Q_OBJECT

protected:
    // The applied colour lives in es and not in db, so the one set by
    // color_guardado_se_aplica_en_seguida would otherwise carry over into later tests.
    void terminar() override { es::aplicar_color(QString()); }

private slots:
    // ---- business information ----

    void info_abre_con_lo_guardado_en_su_rejilla() {
        // Three values are stored and the RFC is left out, so the dialog is seen both filling
        // fields and leaving one empty.
        db->set_config(clave_config::NOMBRE_FARMACIA, QStringLiteral("Pastelería Dulce Día"));
        db->set_config(clave_config::SUCURSAL_FARMACIA, QStringLiteral("Centro"));
        db->set_config(clave_config::REGIMEN_FISCAL_FARMACIA, QStringLiteral("626"));
        DialogoInfoNegocio d(nullptr, *db);
        QCOMPARE(d.windowTitle(), QStringLiteral("Información de la tienda"));
        QCOMPARE(banda(d), QStringLiteral("🏪  Información de la tienda"));
        QVERIFY(d.minimumWidth() >= 760);
        QVERIFY(d.isModal());
        QCOMPARE(d.campo(clave_config::NOMBRE_FARMACIA)->text(), QStringLiteral("Pastelería Dulce Día"));
        QCOMPARE(d.campo(clave_config::SUCURSAL_FARMACIA)->text(), QStringLiteral("Centro"));
        QVERIFY(d.campo(clave_config::RFC_FARMACIA)->text().isEmpty());
        // The combo keeps the bare key as item data and shows key and name as text; it is the key
        // that gets stored.
        QCOMPARE(d.regimen->currentData().toString(), QStringLiteral("626"));
        QCOMPARE(d.regimen->currentText(), QStringLiteral("626 - Régimen Simplificado de Confianza (RESICO)"));
        // The ten entries include the empty one at index 0, which leaves nine regimes to choose
        // from.
        QCOMPARE(d.regimen->count(), 10);
        QCOMPARE(d.regimen->itemText(0), QString());
        // The n-th field: column n mod 2, its box in the row below its label.
        auto* rejilla = d.findChild<QGridLayout*>();
        const auto& campos = CAMPOS_NEGOCIO();
        // For n = 3 the box is expected at row 2 * (3 / 2) + 1 = 3, column 1, with row 2 left for
        // its label.
        for (int n = 0; n < int(campos.size()); ++n) {
            int fila, columna, filas, columnas;
            rejilla->getItemPosition(rejilla->indexOf(d.campo(campos[n].clave)), &fila, &columna, &filas, &columnas);
            QCOMPARE(fila, 2 * (n / 2) + 1);
            QCOMPARE(columna, n % 2);
        }
        int fila, columna, filas, columnas;
        rejilla->getItemPosition(rejilla->indexOf(d.regimen), &fila, &columna, &filas, &columnas);
        // This is where n = 10 would fall by the same formula: 2 * (10 / 2) + 1 = 11 and 10 mod 2
        // = 0.
        QCOMPARE(fila, 11);
        QCOMPARE(columna, 0);
        QCOMPARE(textos_de_botones(d), (QStringList{"Guardar", "Cancelar"}));
    }

    // The limits are on length alone: 11 digits are cut to 10 for the phone and 7 to 5 for the
    // postal code, while letters pass. The 80-character row shows a field that is not cut.
    void info_telefono_y_codigo_postal_cortan_pero_aceptan_letras_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("queda");
        QTest::newRow("teléfono de 11") << clave_config::TELEFONO_FARMACIA << QStringLiteral("55123456789")
                                        << QStringLiteral("5512345678");
        QTest::newRow("teléfono con letras") << clave_config::TELEFONO_FARMACIA << QStringLiteral("ext 12") << QStringLiteral("ext 12");
        QTest::newRow("código postal") << clave_config::CODIGO_POSTAL_FARMACIA << QStringLiteral("0600012")
                                       << QStringLiteral("06000");
        QTest::newRow("código con letras") << clave_config::CODIGO_POSTAL_FARMACIA << QStringLiteral("AB1") << QStringLiteral("AB1");
        QTest::newRow("razón social sin tope") << clave_config::RAZON_SOCIAL_FARMACIA << QString(80, u'x') << QString(80, u'x');
    }
    void info_telefono_y_codigo_postal_cortan_pero_aceptan_letras() {
        QFETCH(QString, clave);
        QFETCH(QString, tecleado);
        QFETCH(QString, queda);
        DialogoInfoNegocio d(nullptr, *db);
        // guardar refuses a blank shop name, so one is filled in to let the field under test reach
        // the database.
        d.campo(clave_config::NOMBRE_FARMACIA)->setText(QStringLiteral("Mi tienda"));
        // Typed as key events because setText skips a QLineEdit's validator, and the point is that
        // letters are not refused at the keyboard.
        QTest::keyClicks(d.campo(clave), tecleado);
        QCOMPARE(d.campo(clave)->text(), queda);
        d.guardar();
        QVERIFY(d.guardado);
        QCOMPARE(db->get_config(clave), queda);
    }

    void info_sin_nombre_no_guarda() {
        db->set_config(clave_config::NOMBRE_FARMACIA, QStringLiteral("Antes"));
        DialogoInfoNegocio d(nullptr, *db);
        // Four spaces must count as no name, which shows that the check looks at the trimmed text.
        d.campo(clave_config::NOMBRE_FARMACIA)->setText(QStringLiteral("    "));
        d.campo(clave_config::SUCURSAL_FARMACIA)->setText(QStringLiteral("Norte"));
        // Has to exist before the click, so that the warning raised inside it is recorded in
        // vistos.
        Modales m;
        boton(d, QStringLiteral("Guardar"))->click();
        QCOMPARE(m.vistos, QStringList{"Falta un dato: El nombre de la tienda es obligatorio."});
        QVERIFY(!d.guardado);
        QCOMPARE(db->get_config(clave_config::NOMBRE_FARMACIA), QStringLiteral("Antes"));
        // The fallback "(nada)" tells a key that was never written from one stored empty. One
        // missing name must stop the valid branch field from being saved as well.
        QCOMPARE(db->get_config(clave_config::SUCURSAL_FARMACIA, QStringLiteral("(nada)")), QStringLiteral("(nada)"));
        // The refused dialog keeps what was typed, so the user only has to add the name.
        QCOMPARE(d.campo(clave_config::SUCURSAL_FARMACIA)->text(), QStringLiteral("Norte"));
    }

    void info_guarda_todo_recortado_y_el_regimen_por_su_clave() {
        db->set_config(clave_config::REGIMEN_FISCAL_FARMACIA, QStringLiteral("601"));
        {
            DialogoInfoNegocio d(nullptr, *db);
            // Two spaces, two letters of the key and one space make five characters, which just
            // fits the postal code's limit. After trimming, the two letters must remain.
            for (const CampoNegocio& c : CAMPOS_NEGOCIO()) d.campo(c.clave)->setText(QStringLiteral("  ") + c.clave.left(2) + QStringLiteral(" "));
            d.campo(clave_config::RFC_FARMACIA)->clear();
            d.regimen->setCurrentIndex(0);  // the empty entry
            boton(d, QStringLiteral("Guardar"))->click();
            QVERIFY(d.guardado);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        for (const CampoNegocio& c : CAMPOS_NEGOCIO()) {
            const QString esperado = c.clave == clave_config::RFC_FARMACIA ? QString() : c.clave.left(2);
            // The cleared RFC is expected as a stored empty value; if saving skipped empty fields,
            // "(nada)" would come back.
            QCOMPARE(db->get_config(c.clave, QStringLiteral("(nada)")), esperado);
        }
        // Choosing the empty entry must overwrite the earlier 601, not leave it in place.
        QCOMPARE(db->get_config(clave_config::REGIMEN_FISCAL_FARMACIA, QStringLiteral("(nada)")), QString());
        DialogoInfoNegocio otra(nullptr, *db);
        QCOMPARE(otra.regimen->currentIndex(), 0);
        // An unknown stored key shows the empty entry too.
        db->set_config(clave_config::REGIMEN_FISCAL_FARMACIA, QStringLiteral("999"));
        DialogoInfoNegocio tercera(nullptr, *db);
        QCOMPARE(tercera.regimen->currentIndex(), 0);
    }

    void info_cancelar_no_guarda() {
        DialogoInfoNegocio d(nullptr, *db);
        d.campo(clave_config::NOMBRE_FARMACIA)->setText(QStringLiteral("Otra"));
        boton(d, QStringLiteral("Cancelar"))->click();
        QVERIFY(!d.guardado);
        QCOMPARE(db->get_config(clave_config::NOMBRE_FARMACIA, QStringLiteral("(nada)")), QStringLiteral("(nada)"));
    }

    // ---- cashier permissions ----

    void permisos_sin_cajeros_solo_cerrar() {
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López"), true);
        const qint64 inactivo = db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave2"), QStringLiteral("Beto"), false);
        // Neither employee may be offered: ana is an administrator and beto is removed here.
        db->eliminar_empleado(inactivo, QStringLiteral("ana"));
        DialogoPermisosCajero d(nullptr, *db, [] { return QStringLiteral("ana"); });
        QCOMPARE(d.windowTitle(), QStringLiteral("Permisos de Cajero"));
        QCOMPARE(banda(d), QStringLiteral("🔑  Permisos de Cajero"));
        QVERIFY(d.minimumWidth() >= 620);
        // Without cashiers the dialog leaves empleado null and casillas empty, so code that uses
        // either must allow for that.
        QVERIFY(!d.empleado);
        QVERIFY(d.casillas.empty());
        QCOMPARE(textos_de_botones(d), QStringList{"Cerrar"});
        bool aviso = false;
        for (QLabel* l : d.findChildren<QLabel*>()) aviso = aviso || l->text() == QStringLiteral("No hay empleados (no administradores) registrados todavía.");
        QVERIFY(aviso);
        // Counted after the setup, so rows written by creating or removing employees do not affect
        // the comparison.
        const qint64 auditoria = db->contar_auditoria();
        boton(d, QStringLiteral("Cerrar"))->click();
        QVERIFY(!d.guardado);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(db->contar_auditoria(), auditoria);
    }

    void permisos_por_cajero_y_su_auditoria() {
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López"), true);
        // Zoe is created before Beto so that the order by name expected below differs from the
        // order of creation.
        const qint64 zoe = db->crear_empleado(QStringLiteral("zoe"), QStringLiteral("clave2"), QStringLiteral("Zoe Paz"), false);
        const qint64 beto = db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave3"), QStringLiteral("Beto Ruiz"), false);
        // The function supplies the user who makes the change; its "ana" must turn up in the audit
        // row as empleado_usuario.
        DialogoPermisosCajero d(nullptr, *db, [] { return QStringLiteral("ana"); });
        // Only cashiers, by full name; the first chosen and loaded with the defaults.
        QCOMPARE(d.empleado->count(), 2);
        QCOMPARE(d.empleado->itemText(0), QStringLiteral("Beto Ruiz"));
        QCOMPARE(d.empleado->itemText(1), QStringLiteral("Zoe Paz"));
        QCOMPARE(d.empleado->currentData().toLongLong(), beto);
        QCOMPARE(int(d.casillas.size()), 6);
        QStringList etiquetas;
        QList<bool> marcas;
        for (QCheckBox* c : d.casillas) {
            etiquetas << c->text();
            marcas << c->isChecked();
        }
        QCOMPARE(etiquetas.at(3), QStringLiteral("Ver la pestaña Reportes / Balance"));
        // A cashier without saved changes starts with the first four permissions off and the last
        // two on, the same values as a default PermisosCajero.
        QCOMPARE(marcas, (QList<bool>{false, false, false, false, true, true}));
        // Two columns filled row by row.
        auto* rejilla = d.findChild<QGridLayout*>();
        int fila, columna, filas, columnas;
        rejilla->getItemPosition(rejilla->indexOf(d.casillas[3]), &fila, &columna, &filas, &columnas);
        // QPoint holds column first, then row. Box 3 belongs at column 3 mod 2 = 1 and row 3 / 2 =
        // 1.
        QCOMPARE(QPoint(columna, fila), QPoint(1, 1));

        // Ticks for Beto are dropped when Zoe is chosen before saving.
        d.casillas[3]->setChecked(true);
        d.empleado->setCurrentIndex(1);
        QVERIFY(!d.casillas[3]->isChecked());
        // Turns one default on and another off, so Zoe's boxes go from off, off, off, off, on, on
        // to on, off, off, off, on, off.
        d.casillas[0]->setChecked(true);
        d.casillas[5]->setChecked(false);
        const qint64 antes = db->contar_auditoria();
        boton(d, QStringLiteral("Guardar"))->click();
        QVERIFY(d.guardado);
        QCOMPARE(d.result(), int(QDialog::Accepted));

        PermisosCajero esperado_zoe;
        esperado_zoe.agregar_producto = true;
        esperado_zoe.eliminar_clientes = false;
        QVERIFY(db->get_permisos_empleado(zoe) == esperado_zoe);
        // Beto must still have the defaults, since the tick made while he was selected was not
        // saved.
        QVERIFY(db->get_permisos_empleado(beto) == PermisosCajero{});
        QCOMPARE(db->contar_auditoria(), antes + 1);
        // The front of the list is expected to be the newest row, the one this save has just
        // written.
        const RegistroAuditoria r = db->listar_auditoria().front();
        QCOMPARE(r.texto("accion"), QStringLiteral("EDITAR_PERMISOS"));
        QCOMPARE(r.texto("empleado_usuario"), QStringLiteral("ana"));
        QCOMPARE(r.entero("entidad_id"), zoe);
        // The detail names the permissions that are on after the save, not the ones that changed:
        // box 0, just ticked, and box 4, on by default. Box 5, just cleared, is absent.
        QCOMPARE(r.texto("detalle"), QStringLiteral("Permisos de 'zoe' actualizados: Agregar productos nuevos al inventario, "
                                                     "Crear y eliminar promociones"));
    }

    // The employee disappears while the dialog is open, so saving fails in the database after the
    // form was filled from valid data.
    void permisos_de_un_empleado_que_ya_no_existe() {
        const qint64 beto = db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave3"), QStringLiteral("Beto Ruiz"), false);
        DialogoPermisosCajero d(nullptr, *db, [] { return QStringLiteral("ana"); });
        // Shown without exec so that the test keeps control; the later isVisible check would mean
        // nothing for a dialog that was never shown.
        d.show();
        db->eliminar_empleado(beto, QStringLiteral("ana"));
        db->eliminar_empleado_permanente(beto, QStringLiteral("ana"));
        // Taken after both removals, so that only a row added by the failed save could change the
        // count.
        const qint64 antes = db->contar_auditoria();
        d.casillas[3]->setChecked(true);
        Modales m;
        boton(d, QStringLiteral("Guardar"))->click();
        QCOMPARE(m.vistos, QStringList{"No se pudo guardar: Ese empleado no existe."});
        QVERIFY(!d.guardado);
        QVERIFY(d.isVisible());
        // The failed save must leave the form as the user had it, ticks included.
        QVERIFY(d.casillas[3]->isChecked());
        QCOMPARE(db->contar_auditoria(), antes);
    }

    // ---- system colour ----

    void color_empieza_en_lo_guardado_o_en_el_actual() {
        {
            DialogoColorSistema d(nullptr, *db);
            // With no colour stored, the dialog falls back to the one in use.
            QCOMPARE(d.color, es::PRIMARIO);
            QCOMPARE(d.windowTitle(), QStringLiteral("Color del sistema"));
            QCOMPARE(banda(d), QStringLiteral("🎨  Color del sistema"));
            QVERIFY(d.minimumWidth() >= 460);
            QVERIFY(d.muestra->minimumHeight() >= 60);
            QCOMPARE(d.muestra->text(), QStringLiteral("  ") + es::PRIMARIO);
        }
        // The value is stored but not applied, so finding it in the dialog shows that the setting
        // wins over es::PRIMARIO.
        db->set_config(clave_config::COLOR_SISTEMA, QStringLiteral("#6a1b9a"));
        DialogoColorSistema d(nullptr, *db);
        QCOMPARE(d.color, QStringLiteral("#6a1b9a"));
        QCOMPARE(d.muestra->text(), QStringLiteral("  #6a1b9a"));
        QCOMPARE(textos_de_botones(d), (QStringList{"Elegir color…", "Guardar", "Cancelar"}));
    }

    void color_elegido_y_cancelado_no_cambia_nada() {
        const QString antes = es::PRIMARIO;
        DialogoColorSistema d(nullptr, *db);
        // Set up before elegir, which does not return until the colour dialog is closed. The
        // responder picks #ad1457 and accepts.
        Respondedor r({con<QColorDialog>([](QColorDialog* c) {
            c->setCurrentColor(QColor(QStringLiteral("#ad1457")));
            c->accept();
        })});
        d.elegir();
        // Confirms that the colour dialog really appeared and was answered.
        QVERIFY(r.terminado());
        QCOMPARE(d.color, QStringLiteral("#ad1457"));
        QCOMPARE(d.muestra->text(), QStringLiteral("  #ad1457"));
        // A cancelled choice changes nothing.
        {
            messagebox::Silenciar s(false, false);
            d.elegir();
        }
        // Cancelling the second choice keeps the colour picked in the first one; it does not go
        // back to the starting colour.
        QCOMPARE(d.color, QStringLiteral("#ad1457"));
        boton(d, QStringLiteral("Cancelar"))->click();
        QVERIFY(!d.guardado);
        // Picking changes only the dialog's own colour and sample. The running colour and the
        // setting stay as they were unless Guardar is pressed.
        QCOMPARE(es::PRIMARIO, antes);
        QCOMPARE(db->get_config(clave_config::COLOR_SISTEMA, QStringLiteral("(nada)")), QStringLiteral("(nada)"));
    }

    void color_guardado_se_aplica_en_seguida() {
        DialogoColorSistema d(nullptr, *db);
        // Sets the field directly in place of going through the colour dialog, since saving works
        // from this value.
        d.color = QStringLiteral("#2e7d32");
        boton(d, QStringLiteral("Guardar"))->click();
        QVERIFY(d.guardado);
        QCOMPARE(db->get_config(clave_config::COLOR_SISTEMA), QStringLiteral("#2e7d32"));
        QCOMPARE(es::PRIMARIO, QStringLiteral("#2e7d32"));
        // The style sheet must be built from the new colour as well, so widgets styled from now on
        // get it without a restart.
        QVERIFY(es::hoja(false).contains(QStringLiteral("#2e7d32")));
    }
};

QTEST_MAIN(TestConfiguracion)
#include "test_configuracion_qt.moc"
