// Start-up: the first run, the refusals (a second copy on the same file, a database that
// cannot be used), and what the main window reads before anyone looks.
#include "qt_ui/aplicacion/app_qt.h"
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "apoyo.h"
#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "base/instancia.h"
#include "qt_ui/aplicacion/login_qt.h"
#include "modales.h"
#include "qt_ui/aplicacion/primer_arranque_qt.h"
#include "base/rutas.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct Dialogo {
    QString titulo;
    QString texto;
};

// Answers the one message box that start-up shows, remembering what it said.
Dialogo correr_y_cerrar_el_dialogo(const QString& ruta, int& salida) {
    Dialogo visto;
    Respondedor r({con<QMessageBox>([&](QMessageBox* caja) {
        visto = {caja->windowTitle(), caja->text()};
        caja->accept();
    })});
    QByteArray programa("dorvena"), arg = ruta.toLocal8Bit();
    char* argv[] = {programa.data(), arg.data(), nullptr};
    salida = app_qt::main(2, argv);
    if (!r.terminado()) QTest::qFail("El arranque no mostró ningún mensaje", __FILE__, __LINE__);
    return visto;
}

int correr(const QString& ruta) {
    QByteArray programa("dorvena"), arg = ruta.toLocal8Bit();
    char* argv[] = {programa.data(), arg.data(), nullptr};
    const int salida = app_qt::main(2, argv);
    instancia::soltar();
    return salida;
}

// The rail of a real start-up, for an administrator, holds exactly the pages the
// program lists, each built as itself: a page listed without its rail item, or an
// item shown without its page, fails here.
void rail_con_cada_pantalla(const app_qt::VentanaPrincipal& w) {
    QStringList listadas, en_el_rail, en_la_pila;
    for (const auto& [ident, fabrica] : app_qt::PANTALLAS()) listadas << ident;
    for (const auto& [ident, boton] : w.botones_rail) en_el_rail << ident;
    for (int i = 0; i < w.paginas->count(); ++i) en_la_pila << w.pagina_en(i)->property("id_pantalla").toString();
    listadas.sort();
    en_el_rail.sort();
    en_la_pila.sort();
    QCOMPARE(en_el_rail, listadas);
    QCOMPARE(en_la_pila, listadas);
    for (const auto& [ident, pagina] : w.pagina_por_id) {
        QVERIFY2(!qobject_cast<app_qt::PantallaPendiente*>(pagina), qPrintable(ident));
        QVERIFY2(!qobject_cast<app_qt::PantallaConError*>(pagina), qPrintable(ident));
    }
}

qint64 contar(Database& db, const QString& tabla) {
    return db.conn->escalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE es_ejemplo = 1").arg(tabla)).entero();
}

}  // namespace

class PruebaArranque : public QObject {
    Q_OBJECT

private slots:
    void init() { rutas::fijar_base_dir(carpeta_.path()); }
    void cleanup() { rutas::fijar_base_dir(QString()); }

    // Start-up reads what the counter shows and no more: the other pages come without
    // their rows and read them when first shown, and again at every later show.
    void las_paginas_leen_al_mostrarse() {
        BaseTemporal base;
        const auto db = base.abrir();
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana María López"), true);
        const Empleado admin = db->listar_empleados().front();
        db->cargar_bd_ejemplo();
        auto vender = [&] {
            db->conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, "
                                                "empleado_usuario) VALUES ('2026-03-09 10:00:00', 50, 20, 'Efectivo', 'ana')"));
            db->conn->commit();
        };
        vender();
        db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 100, QStringLiteral("Cambio"), QStringLiteral("ana"));
        app_qt::VentanaPrincipal w(*db, admin, false);
        QCOMPARE(w.pantalla_actual.value_or(QString()), QStringLiteral("ventas"));
        for (const auto& [ident, pagina] : w.pagina_por_id)
            if (auto* lista = qobject_cast<PantallaTabla*>(pagina))
                QVERIFY2(lista->modelo->filas.empty(), qPrintable(ident));
        auto* movimientos = qobject_cast<TabMovimientos*>(w.pagina_por_id.at(QStringLiteral("movimientos")));
        QVERIFY(movimientos);
        QCOMPARE(movimientos->producto->count(), 0);
        QCOMPARE(movimientos->modelo_caja->rowCount(), 0);

        auto* historial = qobject_cast<TabHistorial*>(w.pagina_por_id.at(QStringLiteral("tickets")));
        QVERIFY(historial);
        w.mostrar(QStringLiteral("tickets"));
        QCOMPARE(historial->modelo->filas.size(), size_t(1));
        auto* inventario = qobject_cast<PantallaTabla*>(w.pagina_por_id.at(QStringLiteral("inventario")));
        w.mostrar(QStringLiteral("inventario"));
        QVERIFY(!inventario->modelo->filas.empty());
        w.mostrar(QStringLiteral("movimientos"));
        QCOMPARE(qint64(movimientos->producto->count()), db->contar_variantes_activas());
        QCOMPARE(movimientos->modelo_caja->rowCount(), 1);
        // A sale made while the history was hidden is there at its next show.
        w.mostrar(QStringLiteral("ventas"));
        vender();
        w.mostrar(QStringLiteral("tickets"));
        QCOMPARE(historial->modelo->filas.size(), size_t(2));
        // A page built on its own reads at once.
        TabHistorial suelta(*db);
        QCOMPARE(suelta.modelo->filas.size(), size_t(2));
    }

    // The whole first run and a sign-in, through the widgets, as a new shop would.
    void primer_arranque_completo_y_entrada() {
        BaseTemporal base;
        using primer_arranque_qt::DialogoBienvenida;
        using primer_arranque_qt::DialogoPrimerAdmin;
        QString error_visto;
        Respondedor r({
            [](QWidget* m) {
                auto* d = qobject_cast<DialogoBienvenida*>(m);
                QVERIFY(d);
                QVERIFY(!d->btn_comenzar->isEnabled());
                d->nombre->insert(QStringLiteral("  Pastelería La Espiga "));  // typed: keyClicks knows no accents
                d->btn_comenzar->click();
            },
            [](QWidget* m) {
                auto* d = qobject_cast<DialogoPrimerAdmin*>(m);
                QVERIFY(d);
                d->nombre->insert(QStringLiteral("Ana   María López "));
                QTest::keyClicks(d->usuario, QStringLiteral(" ana"));
                QTest::keyClicks(d->password, QStringLiteral("clave1"));
                QTest::keyClicks(d->confirmar, QStringLiteral("clave1"));
                d->btn_crear->click();
            },
            [&](QWidget* m) {
                auto* d = qobject_cast<login_qt::VentanaLogin*>(m);
                QVERIFY(d);
                QCOMPARE(d->usuarios->currentText(), QStringLiteral("Ana   María López (ana)"));
                QTest::keyClicks(d->password, QStringLiteral("mala"));
                QTest::keyClick(d->password, Qt::Key_Return);
                error_visto = d->error->text();
                QVERIFY(d->isVisible());
                QVERIFY(d->password->text().isEmpty());
                QTest::keyClicks(d->password, QStringLiteral("clave1"));
                QTest::keyClick(d->password, Qt::Key_Return);
            },
            [](QWidget* m) {
                auto* d = qobject_cast<caja_qt::DialogoAbrirTurno*>(m);
                QVERIFY(d);
                d->monto->setValue(500);
                d->accept();
            },
            [](QWidget* m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Confirmar apertura de turno"));
                pulsar(m, QStringLiteral("Sí"));
            },
            // The main window is up: the backup reminder is due on a new database.
            [&](QWidget* m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Recordatorio de respaldo"));
                QVERIFY(app_qt::_ventana_viva() && app_qt::_ventana_viva()->isVisible());
                QCOMPARE(app_qt::_ventana_viva()->btn_turno->text(), QStringLiteral("🔒 Cerrar turno"));
                rail_con_cada_pantalla(*app_qt::_ventana_viva());
                Database otra(base.ruta());
                const auto turno = otra.turno_abierto();
                QVERIFY(turno);
                QCOMPARE(turno->texto("empleado_usuario"), QStringLiteral("ana"));
                QCOMPARE(turno->real("monto_apertura"), 500.0);
                pulsar(m, QStringLiteral("Aceptar"));
                QTimer::singleShot(0, [] { app_qt::_ventana_viva()->close(); });
            },
            // Closing demands the cash cut; cancelling it keeps the program open.
            [](QWidget* m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Turno de caja abierto"));
                pulsar(m, QStringLiteral("Aceptar"));
            },
            [](QWidget* m) {
                QVERIFY(qobject_cast<caja_qt::DialogoCerrarTurno*>(m));
                qobject_cast<QDialog*>(m)->reject();
                QTimer::singleShot(0, [] {
                    QVERIFY(app_qt::_ventana_viva()->isVisible());
                    app_qt::_ventana_viva()->close();
                });
            },
            [](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); },
            [](QWidget* m) {
                auto* d = qobject_cast<caja_qt::DialogoCerrarTurno*>(m);
                QVERIFY(d);
                d->contado->setValue(500);
                d->btn_cerrar->click();
            },
            [](QWidget* m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Cerrando el sistema"));
                pulsar(m, QStringLiteral("Aceptar"));
            },
        });
        QCOMPARE(correr(base.ruta()), 0);
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        QCOMPARE(error_visto, QStringLiteral("Usuario o contraseña incorrectos."));

        auto db = base.abrir();
        QCOMPARE(db->get_config(QStringLiteral("nombre_farmacia")), QStringLiteral("Pastelería La Espiga"));
        const auto empleados = db->listar_empleados();
        QCOMPARE(empleados.size(), size_t(1));
        QCOMPARE(empleados[0].texto("usuario"), QStringLiteral("ana"));
        QCOMPARE(empleados[0].texto("nombre_completo"), QStringLiteral("Ana   María López"));
        QVERIFY(empleados[0].booleano("es_admin"));
        QCOMPARE(contar(*db, QStringLiteral("productos")), 21);
        QCOMPARE(contar(*db, QStringLiteral("variantes")), 36);
        QCOMPARE(contar(*db, QStringLiteral("proveedores")), 6);
        QCOMPARE(contar(*db, QStringLiteral("clientes")), 5);
        QCOMPARE(contar(*db, QStringLiteral("servicios")), 3);
        // One backup on closing, in the program's folder.
        QCOMPARE(QDir(rutas::RESPALDOS_DIR()).entryList(QDir::Files).size(), 1);
        QVERIFY(!db->turno_abierto());  // the cut closed it on the way out
        QCOMPARE(db->listar_turnos_caja().size(), size_t(1));
        QVERIFY(!app_qt::_ventana_viva());
    }

    // Leaving the welcome keeps the default name; quitting at the administrator ends with 0.
    void primer_arranque_abandonado_sale_con_cero() {
        BaseTemporal base;
        Respondedor r({
            [](QWidget* m) { qobject_cast<QDialog*>(m)->reject(); },  // the welcome, closed
            [](QWidget* m) {
                QVERIFY(qobject_cast<primer_arranque_qt::DialogoPrimerAdmin*>(m));
                qobject_cast<QDialog*>(m)->reject();
            },
            [](QWidget* m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Salir"));
                pulsar(m, QStringLiteral("No"));
            },
            [](QWidget* m) {  // still the administrator dialog
                QVERIFY(qobject_cast<primer_arranque_qt::DialogoPrimerAdmin*>(m));
                qobject_cast<QDialog*>(m)->reject();
            },
            [](QWidget* m) { pulsar(m, QStringLiteral("Sí")); },
        });
        QCOMPARE(correr(base.ruta()), 0);
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        auto db = base.abrir();
        QCOMPARE(db->get_config(QStringLiteral("nombre_farmacia")), QStringLiteral("Mi Pastelería"));
        QVERIFY(db->get_config(QStringLiteral("logo_path")).isEmpty());
        QVERIFY(!db->hay_empleados());
    }

    // With an employee the first run is skipped; cancelling the sign-in ends with 0 and no window.
    void entrada_cancelada_sale_con_cero() {
        BaseTemporal base;
        {
            auto db = base.abrir();
            db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana María López"),
                               true, false);  // inactive: the list is empty
        }
        QString error;
        Respondedor r({[&](QWidget* m) {
            auto* d = qobject_cast<login_qt::VentanaLogin*>(m);
            QVERIFY(d);
            QCOMPARE(d->usuarios->count(), 0);
            d->btn_entrar->click();
            error = d->error->text();
            d->btn_cancelar->click();
        }});
        QCOMPARE(correr(base.ruta()), 0);
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        QCOMPARE(error, QStringLiteral("Selecciona un usuario."));
        QVERIFY(!app_qt::_ventana_viva());
        // Start-up put Qt's own texts and calendars in Mexican Spanish before any window.
        QCOMPARE(QLocale().name(), QStringLiteral("es_MX"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    }

    // An opening amount left unanswered ends with 0: no shift, no window.
    void turno_cancelado_sale_con_cero() {
        BaseTemporal base;
        base.abrir()->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana María López"),
                                     true);
        Respondedor r({
            [](QWidget* m) {
                auto* d = qobject_cast<login_qt::VentanaLogin*>(m);
                QVERIFY(d);
                QTest::keyClicks(d->password, QStringLiteral("clave1"));
                d->btn_entrar->click();
            },
            [](QWidget* m) {
                QVERIFY(qobject_cast<caja_qt::DialogoAbrirTurno*>(m));
                qobject_cast<QDialog*>(m)->reject();
            },
        });
        QCOMPARE(correr(base.ruta()), 0);
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        QVERIFY(!base.abrir()->turno_abierto());
        QVERIFY(!app_qt::_ventana_viva());
    }

#ifndef _WIN32
    void segunda_copia_sale_con_uno_sin_tocar_nada() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("dorvena.db"));
        // The running copy is another process holding the lock.
        int tubo[2];
        QCOMPARE(pipe(tubo), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(tubo[1]);
            instancia::adquirir(ruta);
            char c;
            (void)read(tubo[0], &c, 1);  // holds the lock until the parent closes its end
            _exit(0);
        }
        close(tubo[0]);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(instancia::ruta_del_candado(ruta)), 5000);
        QTest::qWait(100);

        int salida = -1;
        const Dialogo d = correr_y_cerrar_el_dialogo(ruta, salida);
        close(tubo[1]);
        waitpid(pid, nullptr, 0);

        QCOMPARE(salida, app_qt::SALIDA_YA_ABIERTO);
        QCOMPARE(d.titulo, QStringLiteral("El sistema ya está abierto"));
        QCOMPARE(d.texto, QStringLiteral("El programa ya se está ejecutando: en esta computadora, o en otra si la "
                                         "carpeta de la base de datos está compartida.\n\nCierra esa ventana antes de "
                                         "abrir una nueva, para no perder información al guardar."));
        QVERIFY(!QFile::exists(ruta));  // nothing opened, nothing written
        instancia::soltar();
    }
#endif

    // Every way a user action is reached runs it inside the kit's guard, which catches
    // before Qt's frames (an exception through Qt's event dispatch is undefined
    // behaviour): the refusal is shown with the general sentence and the program goes on.
    void una_excepcion_en_una_accion_se_muestra_data() {
        QTest::addColumn<QString>("via");
        QTest::newRow("clic en un botón") << "boton";
        QTest::newRow("temporizador") << "timer";
        QTest::newRow("llamada en cola") << "cola";
    }
    void una_excepcion_en_una_accion_se_muestra() {
        QFETCH(QString, via);
        QWidget ventana;
        auto falla = [] { throw std::runtime_error("disco lleno"); };
        QPushButton* boton = es::boton(QStringLiteral("Guardar"), es::PRIMARIO, falla);
        boton->setParent(&ventana);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &ventana, [&] { messagebox::proteger(&ventana, falla); });
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));

        messagebox::Silenciar s;
        if (via == QLatin1String("boton"))
            QTest::mouseClick(boton, Qt::LeftButton);
        else if (via == QLatin1String("timer"))
            timer.start(1);
        else
            QMetaObject::invokeMethod(&ventana, [&] { messagebox::proteger(&ventana, falla); }, Qt::QueuedConnection);
        QTRY_COMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0], (messagebox::Mensaje{QStringLiteral("error"), QStringLiteral("Error"),
                                                       messagebox::FRASE_GENERAL + QStringLiteral("\ndisco lleno")}));
        bool siguio = false;
        QTimer::singleShot(0, [&] { siguio = true; });
        QTRY_VERIFY(siguio);
        QVERIFY(ventana.isVisible());
    }

    // The net under the guard: an error that escaped is shown like the guard shows it,
    // and a second one while that message is on screen opens nothing inside it.
    void sin_mensaje_dentro_del_mensaje() {
        auto escapa = [](const char* que) { app_qt::avisar_error_escapado(std::make_exception_ptr(std::runtime_error(que))); };
        int cajas_durante = -1;
        bool hecho = false;
        QString visto;
        Respondedor r({[&](QWidget* m) {
            visto = qobject_cast<QMessageBox*>(m)->text();
            QTimer::singleShot(0, [&] { escapa("segundo fallo"); });
            QTest::qWait(150);
            cajas_durante = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++cajas_durante;
            pulsar(m, QStringLiteral("Aceptar"));
            hecho = true;
        }});
        QTimer::singleShot(0, [&] { escapa("primer fallo"); });
        QTRY_VERIFY_WITH_TIMEOUT(hecho, 5000);
        QCOMPARE(visto, messagebox::FRASE_GENERAL + QStringLiteral("\nprimer fallo"));
        QCOMPARE(cajas_durante, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Once it is closed, the next escape is shown again.
        messagebox::Silenciar s;
        escapa("tercer fallo");
        QCOMPARE(s.registro().size(), size_t(1));
    }

private:
    QTemporaryDir carpeta_;

private slots:
    void base_inutilizable_sale_con_dos_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("contenido");
        QTest::newRow("carpeta inexistente") << "no/existe/dorvena.db" << QByteArray();
        QTest::newRow("no es una base") << "texto.db" << QByteArray(2048, 'q');
    }
    void base_inutilizable_sale_con_dos() {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, contenido);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(nombre);
        if (!contenido.isEmpty()) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenido);
        }
        int salida = -1;
        const Dialogo d = correr_y_cerrar_el_dialogo(ruta, salida);
        instancia::soltar();
        QCOMPARE(salida, app_qt::SALIDA_BASE_INUTILIZABLE);
        QVERIFY2(d.texto.contains(QStringLiteral("base de datos")), qPrintable(d.texto));
        QVERIFY(!d.titulo.isEmpty());
        if (!contenido.isEmpty()) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), contenido);
            QVERIFY(d.texto.contains(QStringLiteral("not a database")));
        } else {
            QVERIFY(d.texto.contains(QStringLiteral("unable to open")));
        }
    }

    // Started where there is no graphical session, the program says so in Spanish and ends
    // with its own exit code: no crash, no core dump, no database touched.
    void sin_sesion_grafica_sale_con_tres_data() {
        QTest::addColumn<QString>("display");  // empty: not set at all
        QTest::newRow("sin DISPLAY") << QString();
        QTest::newRow("DISPLAY que no responde") << QStringLiteral(":57493");
    }
    void sin_sesion_grafica_sale_con_tres() {
#ifdef _WIN32
        QSKIP("Windows always has a graphical session.");
#else
        QFETCH(QString, display);
        QTemporaryDir dir;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) entorno.remove(QString::fromLatin1(v));
        if (!display.isEmpty()) entorno.insert(QStringLiteral("DISPLAY"), display);
        QProcess p;
        p.setProcessEnvironment(entorno);
        p.start(QStringLiteral(DORVENA_BINARY_DIR "/dorvena"), {dir.filePath(QStringLiteral("dorvena.db"))});
        QVERIFY2(p.waitForFinished(30000), "el programa no terminó");
        const QString error = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == app_qt::SALIDA_SIN_PANTALLA, qPrintable(QString::number(p.exitCode()) + error));
        QVERIFY2(error.contains(app_qt::TEXTO_SIN_PANTALLA), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("dorvena.db"))));
#endif
    }
};

// The program's own application object, as start-up makes it: the tests run under its net.
int main(int argc, char** argv) {
    app_qt::Aplicacion app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    PruebaArranque prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "test_app_qt.moc"
