// The main window: which pages each employee gets, the rail and top bar folding,
// shortcuts, the phone look, the closing procedure and the change of user.
#include "apoyo.h"
#include "qt_ui/aplicacion/avisos_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/aplicacion/login_qt.h"
#include "modales.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "base/rutas.h"
#include "servicios/respaldos.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include "qt_ui/kit/segundo_plano_qt.h"
#include <QtTest>

using app_qt::VentanaPrincipal;

namespace {

// Takes the place of the phone server, keeping just a flag and a number. The window owns it
// through servidor_movil, so tests keep a raw pointer to look at it, valid while the window holds
// the server.
class TelefonoDePrueba : public app_qt::ServidorDelMovil {
public:
    void encender() override { encendido = true; }
    void apagar() override { encendido = false; }
    qint64 cambios() const override { return cuenta; }
    bool encendido = false;
    // Raising this number is how a test says that something changed on the phone; the window
    // notices when its timer next asks for cambios().
    qint64 cuenta = 0;
};

using Tienda = TiendaConEmpleados;

// Gives the part before the first blank, or the whole text if there is none. It lets a check look
// at a button's icon without knowing the count after it: "🏷 (3)" and "🏷" both give "🏷".
QString base_de(const QString& texto) { return texto.section(u' ', 0, 0); }

// A list page that counts its refreshes and can be made to fail.
class ListaDePrueba : public PantallaTabla {
public:
    using PantallaTabla::PantallaTabla;
    // Only differences are meaningful, because building a page or adding it to a window may
    // already search.
    int busquedas = 0;
    // Switched on after the page has loaded once, so there are rows on screen that a failed
    // refresh could lose.
    bool fallar = false;

protected:
    std::vector<Columna> columnas() override {
        return {Columna{.etiqueta = QStringLiteral("Nombre"),
                        .dibujar = [](const Fila& f) -> QVariant { return f.texto("nombre"); }}};
    }
    Filas buscar(const QString&) override {
        // Counted before the possible failure, so a refresh that throws is still seen as
        // attempted.
        ++busquedas;
        if (fallar) throw ErrorBaseDatos(QStringLiteral("disk I/O error"), 10);
        Fila f;
        f.poner(QStringLiteral("id"), 1);
        f.poner(QStringLiteral("nombre"), QStringLiteral("Pan"));
        // A successful search gives exactly one row, the number that must remain in the model
        // after a later search fails.
        return {f};
    }
};

}  // namespace

// Builds real main windows over a small test shop and checks them through their public widgets and
// the database. A window that lives and dies inside one test is a local or a unique_ptr. One that
// may be closed or replaced by the code under test is handed to _ventana_viva(), which then owns
// it and is emptied in cleanup(). Modal windows are answered by a Respondedor, whose steps must be
// queued in the order the windows appear, before the call that opens them.
class PruebaVentanaPrincipal : public QObject {
    Q_OBJECT

private slots:
    // Every rail item gets a small list page here, so the rules of the rail are tested
    // over the whole table whatever pages the program has so far.
    void initTestCase() {
        // Replaced once for the whole run, so a test that replaces a page again must put this list
        // back. The sale page stays the real one, and later tests cast to it.
        for (const app_qt::Grupo& g : app_qt::GRUPOS())
            for (const app_qt::ItemRail& i : g.items)
                app_qt::sustituir_pantalla(i.ident, [](const app_qt::ArgumentosPantalla& a) -> Pantalla* {
                    return crear_pantalla<ListaDePrueba>(a.db, a.empleado_getter, a.oscuro);
                });
    }
    // The replacements are kept outside any window, so they would outlast these tests if not
    // undone.
    void cleanupTestCase() { app_qt::restaurar_pantallas(); }

    void init() { rutas::fijar_base_dir(carpeta_.path()); }
    void cleanup() {
        // The window goes first, then the deletions asked for with deleteLater are delivered at
        // once, without waiting for an event loop. The base folder changes last, so nothing being
        // destroyed sees another folder.
        app_qt::_ventana_viva().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rutas::fijar_base_dir(QString());
    }

    void paginas_por_permisos_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("ver_reportes");
        QTest::addColumn<QStringList>("esperadas");
        const QStringList cajero = {"ventas", "inventario", "clientes", "movimientos", "servicios", "promociones",
                                    "tickets"};
        // The administrator gets all thirteen pages although the reports permission is off in this
        // row.
        QTest::newRow("administrador") << true << false
                                       << QStringList{"ventas",      "inventario", "proveedores", "compras",
                                                      "clientes",    "empleados",  "movimientos", "servicios",
                                                      "promociones", "tickets",    "reportes",    "auditoria",
                                                      "app_movil"};
        QTest::newRow("cajero sin permisos") << false << false << cajero;
        QStringList con_reportes = cajero;
        // Index 7 is the end of the cashier's seven pages, so "reportes" follows "tickets", as it
        // does for the administrator. The position matters because the lists are compared in
        // order.
        con_reportes.insert(7, QStringLiteral("reportes"));
        QTest::newRow("cajero con reportes") << false << true << con_reportes;
    }
    void paginas_por_permisos() {
        QFETCH(bool, admin);
        QFETCH(bool, ver_reportes);
        QFETCH(QStringList, esperadas);
        Tienda t;
        PermisosCajero permisos;
        permisos.ver_reportes = ver_reportes;
        // Stored before the window is built, because the pages are checked right after
        // construction with no refresh in between. It is written to the cashier in every row.
        t.db->set_permisos_empleado(t.cajero.entero("id"), permisos);
        VentanaPrincipal w(*t.db, admin ? t.admin : t.cajero, false);
        QStringList en_orden;
        // Reads the pages in the order of the stack through the id each one carries, so a wrong
        // order fails just as a missing page does.
        for (int i = 0; i < w.paginas->count(); ++i) en_orden << w.pagina_en(i)->property("id_pantalla").toString();
        QCOMPARE(en_orden, esperadas);
        QCOMPARE(int(w.botones_rail.size()), esperadas.size());
        QCOMPARE(w.pantalla_actual.value_or(QString()), QStringLiteral("ventas"));
        QVERIFY(qobject_cast<caja_qt::TabVentas*>(w.pagina_actual()));
        // Labels come from the table whatever this employee sees.
        QCOMPARE(w.etiqueta_de(QStringLiteral("auditoria")), QStringLiteral("🔍 Auditoría"));
        // An unknown id comes back unchanged instead of failing.
        QCOMPARE(w.etiqueta_de(QStringLiteral("no_existe")), QStringLiteral("no_existe"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Dorvena - Mi Pastelería"));
    }

    // Shortcuts of pages this window lacks are skipped; a destination without prefix works.
    void atajos_solo_de_paginas_propias() {
        Tienda t;
        // One key of each kind: F5 with the "tab:" prefix, F2 with a bare page name, F3 with no
        // destination. The cashier lacks "auditoria" and keeps only F2; the administrator keeps F5
        // and F2, and F3 makes no shortcut in either window.
        t.db->set_config(QStringLiteral("atajos_teclado"),
                         QStringLiteral(R"({"F5": "tab:auditoria", "F2": "clientes", "F3": ""})"));
        VentanaPrincipal cajero(*t.db, t.cajero, false);
        QCOMPARE(cajero.atajos.size(), size_t(1));
        QCOMPARE(cajero.atajos[0]->key(), QKeySequence(QStringLiteral("F2")));
        VentanaPrincipal admin(*t.db, t.admin, false);
        QCOMPARE(admin.atajos.size(), size_t(2));
        // With settings that cannot be parsed, applying them again must drop the two existing
        // shortcuts and throw nothing.
        t.db->set_config(QStringLiteral("atajos_teclado"), QStringLiteral("{no es json"));
        admin.aplicar_atajos();
        QVERIFY(admin.atajos.empty());
    }

    // The window reaches every page through the page protocol alone: the theme
    // flag and the refresh, whose errors stay with the page.
    void las_paginas_siguen_el_tema_y_se_refrescan() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        // Built apart from the window and put straight into its stack, which takes ownership. The
        // window can know it only as one more page there.
        auto* lista = crear_pantalla<ListaDePrueba>(*t.db, nullptr, false);
        w.paginas->addWidget(lista);
        auto* caja = qobject_cast<caja_qt::TabVentas*>(w.pagina_por_id.at(QStringLiteral("ventas")));
        QVERIFY(caja);
        // The starting count is taken here so that searches made while building do not matter.
        const int antes = lista->busquedas;

        w.cambiar_tema(true);
        QVERIFY(lista->oscuro);
        QVERIFY(caja->oscuro);
        QCOMPARE(lista->styleSheet(), es::hoja(true));
        // One change of theme means exactly one refresh, not one for the flag and another for the
        // style.
        QCOMPARE(lista->busquedas, antes + 1);

        // From here each search throws. The count must still rise by one, the exception must not
        // come out of tras_configurar(), and the row already shown must stay.
        lista->fallar = true;
        w.tras_configurar();
        QCOMPARE(lista->busquedas, antes + 2);
        QCOMPARE(lista->modelo->rowCount(), 1);  // the page keeps what it showed
        // The page is still failing, and the theme flag has to reach it all the same.
        w.cambiar_tema(false);
        QVERIFY(!lista->oscuro);
    }

    // A page that cannot be built leaves its error in its place; the window and the
    // other pages work, and the sale page reaches the window through the protocol.
    void pagina_que_no_se_construye() {
        // Must be in place before the window is built, since that is when the page is constructed.
        app_qt::sustituir_pantalla(QStringLiteral("clientes"), [](const app_qt::ArgumentosPantalla&) -> Pantalla* {
            throw ErrorBaseDatos(QStringLiteral("disk I/O error"), 10);
        });
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        // The list page is put back before the first check, because a failed check leaves the
        // function at once and later tests would inherit the broken page.
        app_qt::sustituir_pantalla(QStringLiteral("clientes"), [](const app_qt::ArgumentosPantalla& a) -> Pantalla* {
            return crear_pantalla<ListaDePrueba>(a.db, a.empleado_getter, a.oscuro);
        });
        auto* rota = qobject_cast<app_qt::PantallaConError*>(w.pagina_por_id.at(QStringLiteral("clientes")));
        QVERIFY(rota);
        QStringList textos;
        for (QLabel* l : rota->findChildren<QLabel*>()) textos << l->text();
        QVERIFY2(textos.contains(QStringLiteral("Esta pantalla no se pudo abrir:\ndisk I/O error")),
                 qPrintable(textos.join(u'|')));
        // The page with the error is shown like any other, so its rail entry still leads
        // somewhere.
        w.mostrar(QStringLiteral("clientes"));
        QCOMPARE(w.pantalla_actual.value_or(QString()), QStringLiteral("clientes"));
        // The theme has to get past the broken page and still reach the others.
        w.cambiar_tema(true);
        QVERIFY(w.pagina_por_id.at(QStringLiteral("inventario"))->oscuro);

        auto* caja = qobject_cast<caja_qt::TabVentas*>(w.pagina_por_id.at(QStringLiteral("ventas")));
        // The cast gives both sides the same pointer type, which QCOMPARE requires.
        QCOMPARE(ventana_de(caja), static_cast<VentanaDePantallas*>(&w));
        // The shift is opened directly in the database, so the button keeps its old text until the
        // page asks its window to repaint it.
        t.db->abrir_turno(QStringLiteral("ana"), 100.0);
        QCOMPARE(w.btn_turno->text(), QStringLiteral("💰 Abrir turno"));
        ventana_de(caja)->pintar_turno();
        QCOMPARE(w.btn_turno->text(), QStringLiteral("🔒 Cerrar turno"));
        // No window or parent owns this page, so the test does. The search for its window must
        // then give null.
        const std::unique_ptr<ListaDePrueba> suelta(crear_pantalla<ListaDePrueba>(*t.db, nullptr, false));
        QVERIFY(!ventana_de(suelta.get()));  // a page on its own
    }

    void rail_y_barra_se_pliegan() {
        Tienda t;
        auto* w = new VentanaPrincipal(*t.db, t.admin, false);
        // From here the live window slot owns w, and cleanup() releases it even if a check fails
        // halfway.
        app_qt::_ventana_viva().reset(w);
        w->alternar_plegado();
        QCOMPARE(w->marco_rail->width(), 58);
        QPushButton* inventario = w->botones_rail.at(QStringLiteral("inventario"));
        // Folded, a button keeps only its icon, and the full label moves to the tooltip so the
        // page can still be identified.
        QCOMPARE(inventario->text(), QStringLiteral("📦"));
        QCOMPARE(inventario->toolTip(), QStringLiteral("📦 Inventario"));
        QCOMPARE(t.db->get_config(QStringLiteral("menu_plegado")), QStringLiteral("1"));
        // A second window, for another employee, opens folded: the setting belongs to the shop's
        // database and not to the user who folded it.
        VentanaPrincipal siguiente(*t.db, t.cajero, false);
        QVERIFY(siguiente.plegado);

        // With no notes the button carries no count, so its folded text is the bare icon.
        t.db->set_notas_personalizadas({QString(), QString(), QString()});
        w->resize(900, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Asked for again once the window is on screen, because showing it lets the window manager
        // choose another size.
        w->resize(900, 600);
        QTRY_VERIFY(w->barra_plegada);
        QCOMPARE(w->btn_alertas->text(), QStringLiteral("🔔 (0)"));
        QCOMPARE(w->btn_alertas->toolTip(), QStringLiteral("🔔 Alertas (0)"));
        QCOMPARE(w->btn_notas->text(), QStringLiteral("📝"));
        QCOMPARE(w->btn_cambiar_usuario->text(), QStringLiteral("Cambiar"));
        // A recount keeps the folded texts.
        w->actualizar_contadores();
        // Only the icon is compared, as the number of promotions does not matter here; a recount
        // that wrote the long label would still begin with the icon.
        QCOMPARE(base_de(w->btn_promociones->text()), QStringLiteral("🏷"));
        // On a small laptop screen the buttons fold before the business name is cut.
        t.db->set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Pastelería La Espiga"));
        w->tras_configurar();
        w->resize(1366, 728);
        // The bar is already folded from the 900 pixel width, so the check below says nothing
        // until the new width has arrived.
        QTRY_COMPARE(w->width(), 1366);
        QVERIFY(w->barra_plegada);
        QCOMPARE(w->nombre_negocio->text(), QStringLiteral("Pastelería La Espiga"));
        // Wide enough for the long texts to fit, so the bar must unfold by itself.
        w->resize(3000, 800);
        QTRY_VERIFY(!w->barra_plegada);
        QCOMPARE(w->nombre_negocio->text(), QStringLiteral("Pastelería La Espiga"));
        QCOMPARE(w->btn_cambiar_usuario->text(), QStringLiteral("Cambiar de usuario"));
        // The tooltip is there only while the text is shortened, so it must be emptied on
        // unfolding.
        QVERIFY(w->btn_cambiar_usuario->toolTip().isEmpty());
    }

    // A change on the phone recounts the counters and leaves the sale page alone.
    void el_telefono_hace_recontar() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        auto telefono = std::make_unique<TelefonoDePrueba>();
        // Taken before the ownership moves into the window, as the unique_ptr is empty afterwards.
        TelefonoDePrueba* tel = telefono.get();
        w.servidor_movil = std::move(telefono);
        QVERIFY(w.encender_movil());
        QVERIFY(tel->encendido);
        // Polls every 5 ms, so the test does not wait for the normal interval.
        w.timer_telefono->setInterval(5);
        QCOMPARE(w.btn_notas->text(), QStringLiteral("📝 Notas"));
        // Two of the three notes have text, which gives the "(2)" expected later. Writing to the
        // database tells the window nothing.
        t.db->set_notas_personalizadas({QStringLiteral("Surtir harina"), QString(), QStringLiteral("Llamar")});
        // Time for several polls with the same number, none of which may recount.
        QTest::qWait(50);
        QCOMPARE(w.btn_notas->text(), QStringLiteral("📝 Notas"));  // nothing changed on the phone yet
        auto* caja = qobject_cast<caja_qt::TabVentas*>(w.pagina_actual());
        // Half-typed text that a refresh of the sale page could wipe, so finding it intact
        // afterwards shows that the page was left alone.
        caja->busqueda->setText(QStringLiteral("choco"));
        tel->cuenta = 1;
        QTRY_COMPARE(w.btn_notas->text(), QStringLiteral("📝 Notas (2)"));
        QCOMPARE(caja->busqueda->text(), QStringLiteral("choco"));
    }

    // A saved note refuses the close and opens the notes; emptied, the close goes on with one backup.
    void cierre_con_nota_guardada() {
        Tienda t;
        t.db->set_notas_personalizadas({QStringLiteral("No aceptar cheques"), QString(), QString()});
        auto* w = new VentanaPrincipal(*t.db, t.admin, false);
        app_qt::_ventana_viva().reset(w);
        w->show();
        // The steps cover two attempts to close: the first two windows belong to the refused one,
        // the last to the one that succeeds.
        Respondedor r({
            [](QWidget* m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Notas pendientes"));
                pulsar(m, QStringLiteral("Aceptar"));
            },
            [](QWidget* m) {
                auto* d = qobject_cast<avisos_qt::DialogoNotas*>(m);
                QVERIFY(d);
                // A note of blanks must count as no note; the database is expected to hold it
                // empty, and the second close goes through.
                d->campos[0]->setText(QStringLiteral("   "));
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Guardar")) b->click();
            },
            [](QWidget* m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Cerrando el sistema"));
                pulsar(m, QStringLiteral("Aceptar"));
            },
        });
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(t.db->get_notas_personalizadas(), QStringList({QString(), QString(), QString()}));
        // The property holds the full label whether or not the bar is folded, so the check does
        // not depend on the width of the window.
        QCOMPARE(w->btn_notas->property("texto_largo").toString(), QStringLiteral("📝 Notas"));  // recounted
        // A refused close makes no backup, so the single one counted at the end comes from the
        // second attempt.
        QVERIFY(QDir(rutas::RESPALDOS_DIR()).entryList(QDir::Files).isEmpty());
        QVERIFY(w->close());
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        QCOMPARE(QDir(rutas::RESPALDOS_DIR()).entryList(QDir::Files).size(), 1);
    }

    // A held sale refuses the close: the warning, then the sale page with that sale
    // resumed. Another close request while the warning is up does nothing.
    void cierre_con_venta_en_espera() {
        // A folder of its own, so backups made by other tests cannot disturb the check that there
        // are none.
        QTemporaryDir programa;
        rutas::fijar_base_dir(programa.path());
        Tienda t;
        // The sample data supplies the product sold below.
        t.db->cargar_bd_ejemplo();
        auto* w = new VentanaPrincipal(*t.db, t.admin, false);
        app_qt::_ventana_viva().reset(w);
        auto telefono = std::make_unique<TelefonoDePrueba>();
        TelefonoDePrueba* tel = telefono.get();
        w->servidor_movil = std::move(telefono);
        QVERIFY(w->encender_movil());
        w->show();
        auto* caja = qobject_cast<caja_qt::TabVentas*>(w->pagina_por_id.at(QStringLiteral("ventas")));
        QVERIFY(caja->agregar_variante(*t.db->variante_por_codigo(QStringLiteral("PAN-BOL"))));
        // Holding the sale empties the cart and adds one alert. It is this held sale that must
        // stop the close.
        caja->_poner_en_espera();
        QVERIFY(caja->carrito.empty());
        w->actualizar_contadores();
        QCOMPARE(w->btn_alertas->property("texto_largo").toString(), QStringLiteral("🔔 Alertas (1)"));
        // Moves away from the sale page, so that being back on it later proves that the refused
        // close went there.
        w->mostrar(QStringLiteral("clientes"));

        // Both flags start at the value that fails, so the checks pass only if the step below
        // really ran.
        bool segundo_por_evento = true;
        bool aviso_encima = false;
        Respondedor r({[&](QWidget* m) {
            // Closed again while the warning is up: through close(), which Qt answers as
            // "already closing", and as a close event reaching the window itself.
            w->close();
            // A close event starts out accepted, so finding it not accepted means that the window
            // itself refused it.
            QCloseEvent otro;
            QApplication::sendEvent(w, &otro);
            segundo_por_evento = otro.isAccepted();
            // Gives a second warning, had one been queued, time to open on top of the first.
            QTest::qWait(60);
            aviso_encima = QApplication::activeModalWidget() == m;
            pulsar(m, QStringLiteral("Aceptar"));
        }});
        QVERIFY(!w->close());
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        // The whole list is compared, so a warning repeated by the extra close requests would fail
        // here.
        QCOMPARE(r.vistos, QStringList{QStringLiteral("Ventas en espera: Hay una venta pendiente. Finalízala o "
                                                      "elimínala antes de cerrar el sistema.")});
        QVERIFY(!segundo_por_evento);
        QVERIFY(aviso_encima);  // still the warning, nothing on top of it
        QVERIFY(w->isVisible());
        QVERIFY(w->windowHandle());
        QCOMPARE(w->pantalla_actual.value_or(QString()), QStringLiteral("ventas"));
        // The held sale is back in the cart and no longer waiting; if it stayed in both places it
        // could be charged twice.
        QCOMPARE(caja->carrito.size(), size_t(1));
        QVERIFY(caja->ventas_en_espera.empty());
        QCOMPARE(w->btn_alertas->property("texto_largo").toString(), QStringLiteral("🔔 Alertas (0)"));
        // The phone is switched off only by a close that goes ahead.
        QVERIFY(tel->encendido);
        QVERIFY(QDir(rutas::RESPALDOS_DIR()).entryList(QDir::Files).isEmpty());
    }

    // The automatic backup is made on a thread and a connection of its own: the copy
    // appears complete while the window goes on; a failure is told with its sentence.
    void respaldo_periodico_data() {
        QTest::addColumn<bool>("respaldo_falla");
        QTest::newRow("respaldo hecho") << false;
        QTest::newRow("respaldo fallido") << true;
    }
    void respaldo_periodico() {
        QFETCH(bool, respaldo_falla);
        QTemporaryDir programa;
        rutas::fijar_base_dir(programa.path());
        if (respaldo_falla) {
            // A file with the folder's name keeps the folder from being created, so the backup
            // fails the same way on each run. The block closes the file before the window starts.
            QFile estorbo(rutas::RESPALDOS_DIR());  // a file where the folder should go
            QVERIFY(estorbo.open(QIODevice::WriteOnly));
        }
        Tienda t;
        // Owned here and not by the live window slot, so the test decides when it goes: after the
        // copying thread has ended.
        auto w = std::make_unique<VentanaPrincipal>(*t.db, t.admin, false);
        w->show();
        QString error;
        std::deque<Respondedor::Paso> pasos;
        if (respaldo_falla)
            pasos.push_back([&](QWidget* m) {
                error = m->windowTitle() + u'|' + qobject_cast<QMessageBox*>(m)->text();
                pulsar(m, QStringLiteral("Aceptar"));
            });
        Respondedor r(std::move(pasos));
        // Right after the window's own handler has started the copy: it runs, and the
        // cashier sees nothing of it (no busy cursor over the counter).
        std::optional<bool> en_curso, con_cursor;
        // Qt calls slots in the order they were connected. The window connected its own in the
        // constructor, so this one sees the state just after the copy has started.
        connect(w->timer_respaldo, &QTimer::timeout, this, [&] {
            en_curso = w->respaldo_en_curso;
            con_cursor = QGuiApplication::overrideCursor() != nullptr;
        });
        // Single shot, so one backup is made however long the test takes.
        w->timer_respaldo->setSingleShot(true);
        w->timer_respaldo->start(1);
        // The optional tells "the timer has not fired yet" apart from a false reading.
        QTRY_VERIFY(en_curso.has_value());
        QVERIFY(*en_curso);
        QVERIFY(!*con_cursor);
        if (respaldo_falla) {
            QTRY_VERIFY(r.terminado());
            QVERIFY2(error.startsWith(QStringLiteral("Error al respaldar|No se pudo generar el respaldo automático "
                                                     "periódico:\n")),
                     qPrintable(error));
        } else {
            QTRY_COMPARE(respaldos::respaldos_ordenados().size(), qsizetype(1));
            // The file can be listed before the window has heard that the copy is finished, so the
            // two are waited for separately.
            QTRY_VERIFY(!w->respaldo_en_curso);
            // Opening the copy as a database and finding both employees shows that it is complete
            // and not just present.
            Database copia(respaldos::respaldos_ordenados().front());
            QCOMPARE(copia.listar_empleados().size(), size_t(2));
            QVERIFY(r.vistos.isEmpty());
        }
        // Waited for in both rows before the window and the temporary folder go away, since the
        // thread may still be using them.
        QTRY_COMPARE(segundo_plano::en_curso(), 0);  // the copy's thread has ended
        w.reset();
    }

    // Nothing pending: the notice, exactly one backup, the phone off. A failed backup is
    // told and the program closes anyway.
    void cierre_sin_pendientes_data() {
        QTest::addColumn<bool>("respaldo_falla");
        QTest::newRow("respaldo hecho") << false;
        QTest::newRow("respaldo fallido") << true;
    }
    void cierre_sin_pendientes() {
        QFETCH(bool, respaldo_falla);
        QTemporaryDir programa;
        rutas::fijar_base_dir(programa.path());
        if (respaldo_falla) {
            QFile estorbo(rutas::RESPALDOS_DIR());  // a file where the folder should go
            QVERIFY(estorbo.open(QIODevice::WriteOnly));
        }
        Tienda t;
        auto* w = new VentanaPrincipal(*t.db, t.admin, false);
        app_qt::_ventana_viva().reset(w);
        auto telefono = std::make_unique<TelefonoDePrueba>();
        TelefonoDePrueba* tel = telefono.get();
        w->servidor_movil = std::move(telefono);
        QVERIFY(w->encender_movil());
        w->show();
        QString error;
        // The notice comes first in both rows; the failing one gets a second box, after the backup
        // has been tried.
        std::deque<Respondedor::Paso> pasos{[](QWidget* m) { pulsar(m, QStringLiteral("Aceptar")); }};
        if (respaldo_falla)
            pasos.push_back([&](QWidget* m) {
                error = m->windowTitle() + u'|' + qobject_cast<QMessageBox*>(m)->text();
                pulsar(m, QStringLiteral("Aceptar"));
            });
        Respondedor r(std::move(pasos));
        QVERIFY(w->close());
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        QCOMPARE(r.vistos.front(), QStringLiteral("Cerrando el sistema: Se realizará una copia de seguridad de la base "
                                                  "de datos antes de salir."));
        // The exact number of windows matters: a failed backup adds one box, and nothing else may
        // ask anything on the way out.
        QCOMPARE(r.vistos.size(), respaldo_falla ? 2 : 1);
        QVERIFY(!w->isVisible());
        QVERIFY(!tel->encendido);
        if (respaldo_falla) {
            QVERIFY2(error.startsWith(QStringLiteral("Error al respaldar|No se pudo generar la copia de seguridad:\n")),
                     qPrintable(error));
            // The obstacle is still a plain file, so the failed backup did not replace it to make
            // room.
            QVERIFY(QFileInfo(rutas::RESPALDOS_DIR()).isFile());
        } else {
            const QStringList copias = QDir(rutas::RESPALDOS_DIR()).entryList(QDir::Files);
            QCOMPARE(copias.size(), 1);
            Database copia(QDir(rutas::RESPALDOS_DIR()).filePath(copias.front()));
            QCOMPARE(copia.listar_empleados().size(), size_t(2));
        }
    }

    // The three choices of a change of user with a shift open, and a cancelled sign-in.
    void cambio_de_usuario_data() {
        QTest::addColumn<QString>("opcion");  // button of the four-way choice, or "" without a shift
        QTest::addColumn<bool>("cambia");
        QTest::addColumn<bool>("turno_abierto");
        QTest::newRow("solo cambiar") << "Solo cambiar de usuario" << true << true;
        // Cancelling the cash count cancels the whole change: the user stays and so does the open
        // shift.
        QTest::newRow("corte cancelado") << "Cambiar y hacer corte de caja" << false << true;
        // The shift ends and the user stays, so no sign-in window may appear.
        QTest::newRow("solo corte") << "Solo hacer corte de caja" << false << false;
        QTest::newRow("cancelar") << "Cancelar" << false << true;
        QTest::newRow("sin turno, entrada cancelada") << "" << false << false;
    }
    void cambio_de_usuario() {
        QFETCH(QString, opcion);
        QFETCH(bool, cambia);
        QFETCH(bool, turno_abierto);
        Tienda t;
        // Opened before the window and before the click, because an open shift is what brings up
        // the four-way choice. Without one the button leads straight to the sign-in.
        if (!opcion.isEmpty()) t.db->abrir_turno(QStringLiteral("ana"), 100.0);
        auto* w = new VentanaPrincipal(*t.db, t.admin, false);
        app_qt::_ventana_viva().reset(w);
        w->show();
        // The steps are queued in the order the windows appear: the choice, the cash count, the
        // sign-in, the closing notice. Each row adds only those it will meet.
        std::deque<Respondedor::Paso> pasos;
        if (!opcion.isEmpty())
            pasos.push_back([opcion](QWidget* m) {
                auto* d = qobject_cast<avisos_qt::DialogoTurnoAbierto*>(m);
                QVERIFY(d);
                for (QPushButton* b : d->botones)
                    if (b->text() == opcion) b->click();
            });
        if (opcion == QLatin1String("Cambiar y hacer corte de caja"))
            pasos.push_back([](QWidget* m) { qobject_cast<QDialog*>(m)->reject(); });  // the cut, cancelled
        if (opcion == QLatin1String("Solo hacer corte de caja"))
            pasos.push_back([](QWidget* m) {
                auto* d = qobject_cast<caja_qt::DialogoCerrarTurno*>(m);
                QVERIFY(d);
                // Counts the same 100 the shift was opened with, and no sale was made in between.
                d->contado->setValue(100);
                d->btn_cerrar->click();
            });
        if (cambia)
            pasos.push_back([](QWidget* m) {
                auto* d = qobject_cast<login_qt::VentanaLogin*>(m);
                QVERIFY(d);
                // The user is chosen by the data behind the list entry, so the visible wording of
                // the entry can change freely.
                d->usuarios->setCurrentIndex(d->usuarios->findData(QStringLiteral("beto")));
                QTest::keyClicks(d->password, QStringLiteral("clave2"));
                d->btn_entrar->click();
            });
        // The old window leaves through the normal closing procedure, so its notice comes after
        // the new user has signed in.
        if (cambia)
            pasos.push_back([](QWidget* m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Cerrando el sistema"));
                pulsar(m, QStringLiteral("Aceptar"));
            });
        if (opcion.isEmpty())
            pasos.push_back([](QWidget* m) { qobject_cast<login_qt::VentanaLogin*>(m)->btn_cancelar->click(); });
        Respondedor r(std::move(pasos));
        w->btn_cambiar_usuario->click();
        QVERIFY2(r.terminado(), qPrintable(r.vistos.join(u'|')));
        // The sign-in must appear when the user changes and when there was no shift to ask about,
        // and in no other row.
        QCOMPARE(r.vistos.join(u'|').contains(QStringLiteral("Iniciar sesión")), cambia || opcion.isEmpty());

        QCOMPARE(t.db->turno_abierto().has_value(), turno_abierto);
        VentanaPrincipal* viva = app_qt::_ventana_viva().get();
        // A different live window is the sign of a change; after each cancelled or partial choice
        // it must be the same one.
        QCOMPARE(viva != w, cambia);
        if (cambia) {
            QCOMPARE(viva->empleado.texto("usuario"), QStringLiteral("beto"));
            QVERIFY(viva->isVisible());
            QCOMPARE(viva->btn_turno->text(), QStringLiteral("🔒 Cerrar turno"));
            // A QPointer turns null when its object is destroyed, so it can be asked about the old
            // window after the deletion, when w can no longer be used.
            QPointer<VentanaPrincipal> vieja(w);
            QVERIFY(!vieja->isVisible());
            // The old window still exists here, waiting to be deleted, and its timer must not go
            // on recounting meanwhile.
            QVERIFY(!vieja->timer_contadores->isActive());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(vieja.isNull());  // released once, by the change itself
        } else {
            QVERIFY(w->isVisible());
            QCOMPARE(w->empleado.texto("usuario"), QStringLiteral("ana"));
        }
    }

    // Cancelling the top bar's shift dialog gives the window back to the sale page with
    // the focus in its search field: the next scan is not lost.
    void cancelar_el_turno_devuelve_el_foco_a_la_busqueda_data() {
        QTest::addColumn<bool>("abierto");
        QTest::newRow("corte cancelado") << true;
        QTest::newRow("apertura cancelada") << false;
    }
    void cancelar_el_turno_devuelve_el_foco_a_la_busqueda() {
        QFETCH(bool, abierto);
        Tienda t;
        if (abierto) t.db->abrir_turno(QStringLiteral("ana"), 100);
        VentanaPrincipal w(*t.db, t.admin, false);
        w.resize(1366, 728);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* caja = qobject_cast<caja_qt::TabVentas*>(w.pagina_por_id.at(QStringLiteral("ventas")));
        QVERIFY(caja);
        // Leaves text in the search field, so the check at the end can see whether it comes back
        // selected.
        QTest::keyClicks(caja->busqueda, QStringLiteral("pan"));
        Respondedor r({[](QWidget* modal) {
            QVERIFY(qobject_cast<QDialog*>(modal));
            // reject() is the same outcome as pressing Escape in the dialog.
            static_cast<QDialog*>(modal)->reject();
        }});
        // A real mouse press, unlike click(), can move the focus to the button, which is the case
        // where a scan would be lost.
        QTest::mouseClick(w.btn_turno, Qt::LeftButton);
        QVERIFY(r.terminado());
        QCOMPARE(r.vistos, QStringList{abierto ? QStringLiteral("Cerrar turno de caja") : QStringLiteral("Abrir turno de caja")});
        // The window manager gives the window back once the dialog has gone.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Lets anything the window queued on becoming active run before the focus is read.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), caja->busqueda);
        // The old text is selected as a whole, so the next scan replaces "pan" instead of being
        // added to it.
        QCOMPARE(caja->busqueda->selectedText(), QStringLiteral("pan"));
    }

    // A new counter colour chosen in the appearance settings paints "Finalizar venta"
    // as soon as the window repaints, not at the next start.
    void color_de_la_caja_repinta_finalizar_venta() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        w.resize(1366, 728);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* caja = qobject_cast<caja_qt::TabVentas*>(w.pagina_por_id.at(QStringLiteral("ventas")));
        QVERIFY(caja);
        // Reads the colour from the button as drawn and not from its style sheet. Pending events
        // run first, so a style just set is already applied. The result is text such as "#ffb74d".
        auto fondo = [&] {
            QCoreApplication::processEvents();
            const QImage img = caja->btn_finalizar->grab().toImage();
            return QColor(img.pixel(6, img.height() / 2)).name();  // inside the rounded edge, left of the text
        };
        QCOMPARE(fondo(), QStringLiteral("#ffb74d"));
        // Storing the colour paints nothing by itself; it takes the repintar() below to read it
        // and restyle the button.
        t.db->set_config(QStringLiteral("color_ventas_fondo"), QStringLiteral("#8e24aa"));
        w.repintar();  // what the appearance dialog's "Guardar" leads to
        QCOMPARE(fondo(), QStringLiteral("#8e24aa"));
    }

private:
    // Shared by the tests that set no folder of their own. cierre_con_nota_guardada expects no
    // backups in it at first, so a test placed earlier that really closes a window needs its own
    // folder.
    QTemporaryDir carpeta_;
};

QTEST_MAIN(PruebaVentanaPrincipal)
#include "test_ventana_principal_qt.moc"
