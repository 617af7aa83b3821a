// The sign-in: who is offered, what is sent to the check, what a failure and a close leave.
#include "apoyo.h"
#include "qt_ui/aplicacion/login_qt.h"
#include "modales.h"
#include "base/rutas.h"
#include "qt_ui/kit/sistema_qt.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using login_qt::VentanaLogin;

namespace {

// Two employees share a full name; one password carries blanks; one account is inactive.
struct Plantilla {
    BaseTemporal base;
    std::unique_ptr<Database> db = base.abrir();
    Plantilla() {
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López Ruiz"), true);
        db->crear_empleado(QStringLiteral("ana2"), QStringLiteral("clave2"), QStringLiteral("Ana López Ruiz"), false);
        db->crear_empleado(QStringLiteral("beto"), QStringLiteral(" con blanco "), QStringLiteral("Beto Paz Gil"),
                           false);
        db->crear_empleado(QStringLiteral("carla"), QStringLiteral("clave4"), QStringLiteral("Carla Sosa Uribe"), false,
                           false);
    }
};

void elegir(VentanaLogin& d, const QString& usuario) { d.usuarios->setCurrentIndex(d.usuarios->findData(usuario)); }

// Where the "Usuario" caption sits: it shows whether anything took room above it.
int alto_del_usuario(VentanaLogin& d) {
    d.show();
    d.layout()->activate();
    for (QLabel* l : d.findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Usuario")) return l->mapTo(&d, QPoint(0, 0)).y();
    return -1;
}

int logos_de(VentanaLogin& d) {
    int n = 0;
    for (QLabel* l : d.findChildren<QLabel*>())
        if (!l->pixmap().isNull()) ++n;
    return n;
}

}  // namespace

class PruebaLogin : public QObject {
    Q_OBJECT

private slots:
    void init() { rutas::fijar_base_dir(carpeta_.path()); }
    void cleanup() { rutas::fijar_base_dir(QString()); }

    // Namesakes are told apart by their user name; inactive accounts are not offered.
    void lista_de_usuarios() {
        Plantilla p;
        VentanaLogin d(*p.db);
        QStringList textos, datos;
        for (int i = 0; i < d.usuarios->count(); ++i) {
            textos << d.usuarios->itemText(i);
            datos << d.usuarios->itemData(i).toString();
        }
        QCOMPARE(textos, QStringList({"Ana López Ruiz (ana)", "Ana López Ruiz (ana2)", "Beto Paz Gil (beto)"}));
        QCOMPARE(datos, QStringList({"ana", "ana2", "beto"}));
        QCOMPARE(d.focusWidget(), d.password);
        QVERIFY(d.error->text().isEmpty());
    }

    // Enter makes the attempt with the chosen entry's user name and the password as typed.
    // A refusal keeps the window and the user; the right password then signs in.
    void intento_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("tecleada");
        QTest::addColumn<QString>("correcta");  // empty when the typed one is right
        QTest::newRow("homónimo, su contraseña") << "ana2" << "clave2" << "";
        QTest::newRow("homónimo, la contraseña del otro") << "ana2" << "clave1" << "clave2";
        QTest::newRow("blancos de la contraseña, tal cual") << "beto" << " con blanco " << "";
        QTest::newRow("la misma sin sus blancos") << "beto" << "con blanco" << " con blanco ";
        QTest::newRow("solo con el blanco final") << "beto" << " con blanco" << " con blanco ";
    }
    void intento() {
        QFETCH(QString, usuario);
        QFETCH(QString, tecleada);
        QFETCH(QString, correcta);
        Plantilla p;
        VentanaLogin d(*p.db);
        d.show();
        elegir(d, usuario);
        d.password->insert(tecleada);
        QTest::keyClick(d.password, Qt::Key_Return);
        if (!correcta.isEmpty()) {
            QVERIFY(d.isVisible());
            QVERIFY(!d.empleado);
            QCOMPARE(d.error->text(), QStringLiteral("Usuario o contraseña incorrectos."));
            QVERIFY(d.password->text().isEmpty());
            QCOMPARE(d.focusWidget(), d.password);
            QCOMPARE(d.usuarios->currentData().toString(), usuario);
            d.password->insert(correcta);
            QTest::keyClick(d.password, Qt::Key_Return);
        }
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        QVERIFY(d.empleado);
        QCOMPARE(d.empleado->texto("usuario"), usuario);
    }

    // However the window is left after a failed attempt, nobody signed in.
    void cerrar_tras_un_fallo_data() {
        QTest::addColumn<QString>("como");
        QTest::newRow("botón de la ventana") << "cerrar";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Cancelar") << "cancelar";
    }
    void cerrar_tras_un_fallo() {
        QFETCH(QString, como);
        Plantilla p;
        VentanaLogin d(*p.db);
        QString error;
        Respondedor r({[&](QWidget*) {
            QTest::keyClicks(d.password, QStringLiteral("mala"));
            d.btn_entrar->click();
            error = d.error->text();
            if (como == QLatin1String("cerrar"))
                d.close();
            else if (como == QLatin1String("escape"))
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.btn_cancelar->click();
        }});
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        QCOMPARE(error, QStringLiteral("Usuario o contraseña incorrectos."));
        QVERIFY(!d.empleado);
    }

    // A stored logo that cannot be shown leaves neither the frame nor its space.
    void logo_data() {
        QTest::addColumn<QString>("logo");  // what `logo_path` names
        QTest::addColumn<bool>("con_marco");
        QTest::newRow("sin logo") << "" << false;
        QTest::newRow("el archivo ya no existe") << "borrado.png" << false;
        QTest::newRow("no es una imagen") << "texto.png" << false;
        QTest::newRow("logo legible") << "logo.png" << true;
    }
    void logo() {
        QFETCH(QString, logo);
        QFETCH(bool, con_marco);
        QTemporaryDir programa;  // the program's folder, where the logo file lives
        rutas::fijar_base_dir(programa.path());
        BaseTemporal base;
        auto db = base.abrir();
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López Ruiz"), true);
        int sin_logo = -1;
        {
            VentanaLogin d(*db);
            sin_logo = alto_del_usuario(d);
        }
        if (logo == QLatin1String("logo.png")) {
            QImage imagen(300, 200, QImage::Format_RGB32);
            imagen.fill(Qt::darkMagenta);
            QVERIFY(imagen.save(programa.filePath(logo)));
        } else if (logo == QLatin1String("texto.png")) {
            QFile texto(programa.filePath(logo));
            QVERIFY(texto.open(QIODevice::WriteOnly));
            texto.write("esto no es una imagen");
        }
        if (!logo.isEmpty()) db->set_config(QStringLiteral("logo_path"), logo);

        VentanaLogin d(*db);
        QCOMPARE(logos_de(d), con_marco ? 1 : 0);
        if (con_marco)
            QVERIFY(alto_del_usuario(d) >= sin_logo + sistema::LADO_LOGO + 2 * sistema::AIRE_LOGO + 14);
        else
            QCOMPARE(alto_del_usuario(d), sin_logo);
    }

    // An employee named at length widens the window no more than a short name does.
    void nombre_largo_no_ensancha() {
        auto ancho_con = [](const QString& nombre) {
            BaseTemporal base;
            auto db = base.abrir();
            db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), nombre, true);
            VentanaLogin d(*db);
            d.show();
            QCoreApplication::processEvents();
            return d.minimumSizeHint().width();
        };
        const int corto = ancho_con(QStringLiteral("Ana"));
        QCOMPARE(ancho_con(QStringLiteral("Ana María ").repeated(40)), corto);
        QCOMPARE(ancho_con(QStringLiteral("Guadalupe").repeated(40)), corto);
    }

private:
    QTemporaryDir carpeta_;
};
QTEST_MAIN(PruebaLogin)
#include "test_login_qt.moc"
