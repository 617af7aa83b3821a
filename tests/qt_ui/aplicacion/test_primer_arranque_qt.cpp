// The first run: the forgiving welcome (name and logo) and the strict first administrator.
#include "qt_ui/aplicacion/app_qt.h"
#include "servicios/logo.h"
#include "apoyo.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "modales.h"
#include "qt_ui/aplicacion/primer_arranque_qt.h"
#include "base/rutas.h"
#include "qt_ui/kit/sistema_qt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using messagebox::Mensaje;
using primer_arranque_qt::DialogoBienvenida;
using primer_arranque_qt::DialogoPrimerAdmin;

namespace {

// The preview label must show this text whenever no logo is chosen: after an unreadable first
// file, and again after the chosen logo is removed.
const QString SIN_LOGO = QStringLiteral("Sin logo todavía");

// QImage::save takes the format from the extension in nombre, so the name decides what kind of
// file is written. The default size is a 2:1 picture, which the preview's width check relies on.
// The file goes away with dir, so dir must outlive every use of the returned path.
QString imagen_en(const QTemporaryDir& dir, const QString& nombre, QSize tam = {400, 200}) {
    QImage imagen(tam, QImage::Format_RGB32);
    imagen.fill(QColor(QStringLiteral("#c2185b")));
    const QString ruta = dir.filePath(nombre);
    imagen.save(ruta);
    return ruta;
}

// The name promises an image and the content is plain text, so only an attempt to decode it can
// tell. The QFile closes when the function returns, which puts the text on disk before a dialog
// opens the file.
QString texto_en(const QTemporaryDir& dir, const QString& nombre) {
    QFile f(dir.filePath(nombre));
    f.open(QIODevice::WriteOnly);
    f.write("no soy una imagen");
    return f.fileName();
}

// entryList gives bare names without the folder, so a caller that wants to open or remove one must
// put the path back. A folder with no logo gives an empty list.
QStringList logos_en(const QString& carpeta) {
    return QDir(carpeta).entryList({QStringLiteral("logo*")}, QDir::Files);
}

}  // namespace

// Runs each row with the program's base folder pointed at a temporary one, so a copied logo lands
// there and can be counted. Dialogs are driven in two ways. Those shown directly are filled in by
// the test, with messagebox::Silenciar recording the boxes. Calls that block on modal windows need
// a Respondedor built beforehand, whose steps answer the windows in the order they appear; a
// leftover step means that an expected window never came.
class PruebaPrimerArranque : public QObject {
    Q_OBJECT

private slots:
    void init() { rutas::fijar_base_dir(programa_.path()); }
    void cleanup() {
        // The folder is shared by all rows, so a logo left by one would be found by the next:
        // "guardado" leaves logo.png, and "no se pudo guardar" then expects none.
        for (const QString& f : logos_en(programa_.path())) QFile::remove(programa_.filePath(f));
        rutas::fijar_base_dir(QString());
    }

    // A name of blanks never starts; a real name clears the complaint and is kept trimmed.
    void nombre_en_blanco_data() {
        QTest::addColumn<QString>("blancos");
        // Inserting nothing leaves the field untouched, so this row checks the state the dialog
        // opens in.
        QTest::newRow("vacío") << "";
        QTest::newRow("espacios") << "    ";
        QTest::newRow("espacios y tabulador") << " \t ";
    }
    void nombre_en_blanco() {
        QFETCH(QString, blancos);
        DialogoBienvenida d;
        d.show();
        QCOMPARE(d.focusWidget(), d.nombre);
        // insert() works at the cursor and keeps what is there, so the later name is added after
        // these blanks: four blanks plus "  Dulce Hogar " make six leading blanks to trim.
        d.nombre->insert(blancos);
        QVERIFY(!d.btn_comenzar->isEnabled());
        // Enter is the way to the complaint here, because the disabled button cannot be clicked.
        QTest::keyClick(d.nombre, Qt::Key_Return);
        QVERIFY(d.isVisible());
        QVERIFY(!d.resultado);
        QCOMPARE(d.error->text(), QStringLiteral("Escribe el nombre de tu negocio para continuar."));

        d.nombre->insert(QStringLiteral("  Dulce Hogar "));
        QVERIFY(d.btn_comenzar->isEnabled());
        QVERIFY(d.error->text().isEmpty());
        d.btn_comenzar->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // value_or turns a missing result into a failed comparison instead of reading an empty
        // optional.
        QCOMPARE(d.resultado.value_or(QString()), QStringLiteral("Dulce Hogar"));
    }

    // A file that is not an image changes nothing: neither the preview nor the chosen logo.
    void imagen_ilegible_data() {
        QTest::addColumn<bool>("habia_logo");
        QTest::newRow("sin logo antes") << false;
        QTest::newRow("con un logo ya elegido") << true;
    }
    void imagen_ilegible() {
        QFETCH(bool, habia_logo);
        QTemporaryDir dir;
        const QString buena = imagen_en(dir, QStringLiteral("pastel.png"));
        DialogoBienvenida d;
        if (habia_logo) {
            d.usar_logo(buena);
            // The 400 by 200 picture is scaled to the preview's fixed height, and its width must
            // follow at twice that height: 260 for 130.
            QCOMPARE(d.previa->pixmap().height(), primer_arranque_qt::ALTO_PREVIA_LOGO);
            QCOMPARE(d.previa->pixmap().width(), 260);  // aspect kept
        }
        // Silenced only after the good image is loaded, so the record holds just the message about
        // the unreadable file.
        messagebox::Silenciar s;
        d.usar_logo(texto_en(dir, QStringLiteral("falso.png")));
        QCOMPARE(s.registro(), std::vector<Mensaje>({{"error", "No se pudo leer la imagen",
                                                      "Ese archivo no se pudo abrir como imagen. Intenta con un PNG o "
                                                      "un JPG."}}));
        // With an earlier logo the path must still be that of pastel.png; without one the choice
        // stays empty. The button and the preview below must agree with it.
        QCOMPARE(d.logo_elegido, habia_logo ? std::optional<QString>(buena) : std::nullopt);
        QCOMPARE(d.btn_quitar->isEnabled(), habia_logo);
        QCOMPARE(d.previa->pixmap().isNull(), !habia_logo);
        if (!habia_logo) QCOMPARE(d.previa->text(), SIN_LOGO);

        if (habia_logo) {
            // Removing the logo must bring back the same three signs as never having chosen one:
            // no path, a disabled button and the placeholder text.
            d.btn_quitar->click();
            QVERIFY(!d.logo_elegido);
            QVERIFY(!d.btn_quitar->isEnabled());
            QCOMPARE(d.previa->text(), SIN_LOGO);
        }
    }

    // A chosen logo is copied beside the program only once the welcome is accepted; a copy
    // that fails is told and the name still goes on.
    void bienvenida_con_logo_data() {
        QTest::addColumn<bool>("falla_al_guardar");
        QTest::addColumn<QString>("logo");  // the answered file name, empty for none
        QTest::newRow("guardado") << false << "logo.png";
        QTest::newRow("no se pudo guardar") << true << "";
    }
    void bienvenida_con_logo() {
        QFETCH(bool, falla_al_guardar);
        QFETCH(QString, logo);
        QTemporaryDir dir;
        // The blank and the capitals in this name must not survive: the saved row expects
        // "logo.png" both as the answer and in the folder.
        const QString elegida = imagen_en(dir, QStringLiteral("Mi Logo.PNG"));
        // Passed in as the saving step, so a failure can be caused without touching folder
        // permissions. The exception's text must turn up inside the warning.
        auto guardar = [&](const QString& ruta) {
            if (falla_al_guardar) throw std::runtime_error("Permiso denegado");
            return logo::guardar_logo(ruta);
        };
        QString aviso;
        std::deque<Respondedor::Paso> pasos{[&](QWidget* m) {
            auto* d = qobject_cast<DialogoBienvenida*>(m);
            QVERIFY(d);
            d->usar_logo(elegida);
            d->nombre->insert(QStringLiteral(" Dulce Hogar "));
            d->btn_comenzar->click();
        }};
        // The warning's step is queued only in the failing row; in the other one it would never be
        // used and terminado() would be false.
        if (falla_al_guardar)
            pasos.push_back([&](QWidget* m) {
                aviso = m->windowTitle() + u'|' + qobject_cast<QMessageBox*>(m)->text();
                pulsar(m, QStringLiteral("Aceptar"));
            });
        Respondedor r(std::move(pasos));
        const auto respuesta = primer_arranque_qt::pedir_nombre_y_logo(nullptr, guardar);
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        QCOMPARE(respuesta.first, QStringLiteral("Dulce Hogar"));
        QCOMPARE(respuesta.second.value_or(QString()), logo);
        // Looks at the folder itself, so an answered name without a copied file, or a copy left
        // after a failure, is noticed.
        QCOMPARE(logos_en(programa_.path()), logo.isEmpty() ? QStringList() : QStringList{logo});
        if (falla_al_guardar)
            QCOMPARE(aviso, QStringLiteral("No se pudo guardar el logo|El nombre del negocio sí se guardó, pero la "
                                           "imagen no:\nPermiso denegado\n\nLo puedes intentar después en "
                                           "Configuración > Mi Sistema > Cambiar logo."));
    }

    // Closing the welcome after choosing a logo: the default name is stored and no logo
    // reaches the program's folder. "Sí" to "Salir" then leaves the first run.
    void bienvenida_cerrada_con_logo_elegido() {
        BaseTemporal base;
        auto db = base.abrir();
        QTemporaryDir dir;
        const QString elegida = imagen_en(dir, QStringLiteral("pastel.png"));
        // Three windows in a row: the welcome, the administrator dialog, and the question that
        // closing the latter raises.
        Respondedor r({
            [&](QWidget* m) {
                auto* d = qobject_cast<DialogoBienvenida*>(m);
                QVERIFY(d);
                d->usar_logo(elegida);
                QVERIFY(d->logo_elegido);
                // close() leaves without accepting, so the chosen path exists in the dialog but
                // must go no further.
                d->close();
            },
            [](QWidget* m) {
                QVERIFY(qobject_cast<DialogoPrimerAdmin*>(m));
                m->close();
            },
            [](QWidget* m) { pulsar(m, QStringLiteral("Sí")); },
        });
        // estrenar answers false because no administrator was created, yet the default name below
        // is already in the database.
        QVERIFY(!app_qt::estrenar(*db));
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        QCOMPARE(db->get_config(QStringLiteral("nombre_farmacia")), QStringLiteral("Mi Pastelería"));
        QVERIFY(db->get_config(QStringLiteral("logo_path")).isEmpty());
        QVERIFY(logos_en(programa_.path()).isEmpty());
        QVERIFY(!db->hay_empleados());
    }

    // The administrator dialog refuses with one error box and keeps what was typed;
    // a full name of three words is stored trimmed at its ends only.
    void primer_admin_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("confirmacion");
        QTest::addColumn<QString>("error");  // empty when the account is created
        const QString tres = QStringLiteral("Escribe el nombre completo: nombre y los dos apellidos (mínimo 3 palabras).");
        QTest::newRow("dos palabras") << "Ana López" << "ana" << "clave1" << "clave1" << tres;
        // Extra blanks must not count as words: this is still two, however it is spaced.
        QTest::newRow("dos palabras, blancos de sobra") << "  Ana    López  " << "ana" << "clave1" << "clave1" << tres;
        QTest::newRow("contraseñas distintas")
            << "Ana María López" << "ana" << "clave1" << "clave2" << "Las contraseñas no coinciden.";
        // The passwords are compared exactly as typed; trimming them first would make this pair
        // equal.
        QTest::newRow("la confirmación con un blanco de más")
            << "Ana María López" << "ana" << "clave1" << "clave1 " << "Las contraseñas no coinciden.";
        QTest::newRow("contraseña de tres")
            << "Ana María López" << "ana" << "abc" << "abc" << "La contraseña debe tener al menos 4 caracteres.";
        QTest::newRow("usuario en blanco")
            << "Ana María López" << "   " << "clave1" << "clave1" << "El usuario es obligatorio.";
        // The one row that succeeds. The user name loses its outer blanks, while the password
        // keeps its leading one.
        QTest::newRow("tres palabras con varios blancos")
            << "  Ana   María  López " << " ana " << " clave1" << " clave1" << "";
    }
    void primer_admin() {
        QFETCH(QString, nombre);
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(QString, confirmacion);
        QFETCH(QString, error);
        BaseTemporal base;
        auto db = base.abrir();
        DialogoPrimerAdmin d(*db);
        d.show();
        QCOMPARE(d.focusWidget(), d.nombre);
        d.nombre->insert(nombre);
        d.usuario->insert(usuario);
        d.password->insert(clave);
        d.confirmar->insert(confirmacion);
        // Must exist before Enter is pressed, or a refusal would open a real box and block the
        // test.
        messagebox::Silenciar s;
        QTest::keyClick(d.confirmar, Qt::Key_Return);  // Enter in the confirmation creates
        if (!error.isEmpty()) {
            QCOMPARE(s.registro(), std::vector<Mensaje>({{"error", "Error", error}}));
            QVERIFY(d.isVisible());
            QVERIFY(!d.creado);
            QCOMPARE(d.nombre->text(), nombre);
            QCOMPARE(d.confirmar->text(), confirmacion);
            QVERIFY(!db->hay_empleados());
            return;
        }
        QVERIFY(s.registro().empty());
        QVERIFY(d.creado);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const auto empleados = db->listar_empleados();
        QCOMPARE(empleados.size(), size_t(1));
        // Only the outer blanks go; the three after "Ana" and the two after "María" are stored as
        // typed.
        QCOMPARE(empleados[0].texto("nombre_completo"), QStringLiteral("Ana   María  López"));
        QCOMPARE(empleados[0].texto("usuario"), QStringLiteral("ana"));
        QVERIFY(empleados[0].booleano("es_admin"));
        QVERIFY(db->autenticar(QStringLiteral("ana"), QStringLiteral(" clave1")));  // as typed
        // The same password without its leading blank must be refused, which proves that it was
        // not trimmed when stored.
        QVERIFY(!db->autenticar(QStringLiteral("ana"), QStringLiteral("clave1")));
    }

    // Closing the administrator dialog asks; "No" keeps it open, "Sí" leaves.
    void salir_data() {
        QTest::addColumn<bool>("si");
        QTest::newRow("No") << false;
        QTest::newRow("Sí") << true;
    }
    void salir() {
        QFETCH(bool, si);
        BaseTemporal base;
        auto db = base.abrir();
        DialogoPrimerAdmin d(*db);
        d.show();
        d.nombre->insert(QStringLiteral("Ana María"));
        // The argument is the answer given to the question, true for "Sí".
        messagebox::Silenciar s(si);
        d.close();
        QCOMPARE(s.registro(),
                 std::vector<Mensaje>({{"question", "Salir",
                                        "Sin una cuenta de administrador no se puede usar el programa. ¿Salir del "
                                        "programa?"}}));
        QCOMPARE(d.isVisible(), !si);
        QCOMPARE(d.salir, si);
        QCOMPARE(d.nombre->text(), QStringLiteral("Ana María"));
        // Checked for "Sí" only, since after "No" the dialog is still open and has no outcome yet.
        if (si) QCOMPARE(d.result(), int(QDialog::Rejected));
    }

private:
    QTemporaryDir programa_;
};

QTEST_MAIN(PruebaPrimerArranque)
#include "test_primer_arranque_qt.moc"
