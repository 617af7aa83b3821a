// The main window's menu bar: what each employee gets, that every entry opens its
// dialog, and what the window does after a dialog saved (reload, repaint, shortcuts,
// refresh every page).
#include "qt_ui/configuracion/configuracion_qt.h"
#include "apoyo.h"
#include "modales.h"
#include "base/rutas.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/sistema_qt.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using app_qt::VentanaPrincipal;

namespace {

using Tienda = TiendaConEmpleados;

// A page that counts its refreshes and can be made to fail.
class PaginaContada : public Pantalla {
public:
    using Pantalla::Pantalla;
    // Goes up before the failure is thrown, so a page that fails still shows that its refresh was
    // attempted.
    int veces = 0;
    bool fallar = false;
    void refrescar() override {
        ++veces;
        if (fallar) throw std::runtime_error("disk I/O error");
    }
};

// Takes a snapshot of the refresh counts by page id, for comparing before and after an action. A
// page that is not a PaginaContada makes the cast give null and is left out of the map.
std::map<QString, int> refrescos(VentanaPrincipal& w) {
    std::map<QString, int> r;
    for (const auto& [ident, p] : w.pagina_por_id)
        if (auto* c = dynamic_cast<PaginaContada*>(p)) r[ident] = c->veces;
    return r;
}

// Separators come out as "—", so comparing the list checks where the dividing lines stand as well
// as the order of the entries.
QStringList textos(const QList<QAction*>& acciones) {
    QStringList t;
    for (QAction* a : acciones) t << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return t;
}

// Gives null when the window has no menu bar; entrada uses the result without a check, so it needs
// a window that has one.
QMenuBar* barra_de(QWidget& w) { return w.findChild<QMenuBar*>(); }

// The entry at that path of texts ("&Configuración", "Mi Sistema", "Correo…").
QAction* entrada(QWidget& w, const QStringList& camino) {
    QList<QAction*> acciones = barra_de(w)->actions();
    QAction* hallada = nullptr;
    for (const QString& paso : camino) {
        // Cleared at each step, so a text that is not found at this level cannot return the action
        // found at the level above.
        hallada = nullptr;
        for (QAction* a : acciones)
            if (a->text() == paso) hallada = a;
        if (!hallada) return nullptr;
        // Goes down one level for the next text. An entry without a menu leaves the list as it
        // was, so such an entry belongs at the end of the path.
        if (hallada->menu()) acciones = hallada->menu()->actions();
    }
    return hallada;
}

// Every entry of a menu, with its submenus' entries, and whether any is disabled.
void recorrer(const QList<QAction*>& acciones, QStringList& todas, bool& alguna_apagada) {
    // Adds to what the caller passes in: the list grows and the flag only ever goes from false to
    // true, so callers start with an empty list and false. The recursion passes both along by
    // reference, which makes one result out of all levels.
    for (QAction* a : acciones) {
        // Skipped before the enabled check, so a separator's own state never counts as a disabled
        // entry.
        if (a->isSeparator()) continue;
        todas << a->text();
        alguna_apagada = alguna_apagada || !a->isEnabled();
        if (a->menu()) recorrer(a->menu()->actions(), todas, alguna_apagada);
    }
}

}  // namespace

// Each test builds its own shop and window, triggers the real menu action and then compares
// refresh counts, window state or stored settings. The pages are counters put in place before the
// first window exists. The dialogs are modal, so whatever answers them is prepared before
// trigger(), which does not return until they close.
class TestMenuConfiguracion : public QObject {
    Q_OBJECT
    QTemporaryDir carpeta_;

private slots:
    void initTestCase() {
        // The window creates its pages through these registered factories, so the substitution has
        // to come before any window is built; refrescos would otherwise find no counters to read.
        for (const app_qt::Grupo& g : app_qt::GRUPOS())
            for (const app_qt::ItemRail& i : g.items)
                app_qt::sustituir_pantalla(i.ident, [](const app_qt::ArgumentosPantalla& a) -> Pantalla* {
                    return new PaginaContada(a.oscuro);
                });
        app_qt::sustituir_pantalla(app_qt::VENTAS().ident, [](const app_qt::ArgumentosPantalla& a) -> Pantalla* {
            return new PaginaContada(a.oscuro);
        });
    }
    // The substitutions belong to the program and not to a window, so they are undone once, after
    // the last test.
    void cleanupTestCase() { app_qt::restaurar_pantallas(); }
    // Runs before each test and points the program's base folder at the temporary directory, which
    // is removed along with the test object.
    void init() { rutas::fijar_base_dir(carpeta_.path()); }
    void cleanup() {
        // The system colour is kept in globals such as es::PRIMARIO, which the colour test
        // changes; without this reset it would carry over into the tests that follow.
        es::aplicar_color(QString());
        rutas::fijar_base_dir(QString());
    }

    void un_cajero_no_ve_la_configuracion_ni_apagada() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.cajero, false);
        QMenuBar* barra = barra_de(w);
        QVERIFY(barra);
        QStringList todas;
        bool apagada = false;
        // Walks the whole bar and not just one menu, so an administrator's entry would also be
        // noticed if it turned up under another menu.
        recorrer(barra->actions(), todas, apagada);
        QVERIFY(!todas.contains(QStringLiteral("&Configuración")));
        for (const char* texto : {"Información de la tienda…", "Permisos de Cajero…", "Tema oscuro", "Correo…"})
            QVERIFY2(!todas.contains(QString::fromUtf8(texto)), texto);
        // Entries the cashier may not use have to be absent; showing them greyed out would fail
        // here.
        QVERIFY(!apagada);
    }

    void el_administrador_tiene_sus_cuatro_grupos_en_orden() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        QAction* config = entrada(w, {QStringLiteral("&Configuración")});
        QVERIFY(config && config->menu());
        // Compares the action itself and not its text, so the menu has to be the first one on the
        // bar.
        QCOMPARE(barra_de(w)->actions().first(), config);
        const QStringList grupos = textos(config->menu()->actions());
        // The extra parentheses keep the commas of the braced list from being read as more
        // arguments of the QCOMPARE macro.
        QCOMPARE(grupos, (QStringList{"Mi Sistema", "Implementación", "Visualización", "BD"}));
        QCOMPARE(textos(entrada(w, {"&Configuración", "Mi Sistema"})->menu()->actions()),
                 (QStringList{"Información de la tienda…", "Cambiar logo…", "Correo…", "Facturación (CFDI)…",
                              "Terminal de cobro…", "Cobros con terminal…"}));
        QCOMPARE(textos(entrada(w, {"&Configuración", "Implementación"})->menu()->actions()),
                 (QStringList{"Ticket…", "Impresoras…", "Atajos de teclado…", "Permisos de Cajero…"}));
        QCOMPARE(textos(entrada(w, {"&Configuración", "Visualización"})->menu()->actions()),
                 (QStringList{"Tema oscuro", "Color del sistema…", "Apariencia (tablas, letra, Caja)…"}));
        QCOMPARE(textos(entrada(w, {"&Configuración", "BD"})->menu()->actions()),
                 (QStringList{"Exportar BD…", "Importar BD…", "—", "Eliminar BD-Ejemplo…", "—", "Depurar Sistema…",
                              "Empezar de cero (borrar historial)…"}));
        // No entry is shown disabled, and no menu is left empty.
        QStringList todas;
        bool apagada = false;
        recorrer(barra_de(w)->actions(), todas, apagada);
        QVERIFY(!apagada);
        // Each action on the bar is expected to own a menu, since a->menu() is used without a null
        // check.
        for (QAction* a : barra_de(w)->actions()) QVERIFY(!a->menu()->isEmpty());
    }

    void alt_c_abre_la_configuracion() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        w.show();
        // Qt matches a menu's Alt mnemonic only in the active window, so the test activates the
        // window and waits for that before it sends the key.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Keys normally go to the widget that has the focus; the window itself receives this one
        // when nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        // Any popup would satisfy the wait above, so this checks that the one that opened is the
        // menu of "&Configuración". Both sides are cast because QCOMPARE needs the same type
        // twice.
        QCOMPARE(static_cast<QWidget*>(QApplication::activePopupWidget()),
                 static_cast<QWidget*>(entrada(w, {QStringLiteral("&Configuración")})->menu()));
        QApplication::activePopupWidget()->close();
    }

    // One row per entry that opens a dialog, named after the entry's text. "Tema oscuro" has no
    // row because it toggles in place and opens nothing. An empty title means that the title is
    // not compared.
    void cada_entrada_abre_su_dialogo_data() {
        QTest::addColumn<QStringList>("camino");
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("titulo");
        // The class text must match metaObject()->className() exactly, namespace included:
        // "configuracion::DialogoInfoNegocio", but plain "DialogoImpresoras" for a class outside
        // any namespace.
        auto fila = [](const char* grupo, const char* texto, const char* clase, const char* titulo) {
            QTest::newRow(texto) << QStringList{QStringLiteral("&Configuración"), QString::fromUtf8(grupo), QString::fromUtf8(texto)}
                                 << QString::fromLatin1(clase) << QString::fromUtf8(titulo);
        };
        fila("Mi Sistema", "Información de la tienda…", "configuracion::DialogoInfoNegocio", "Información de la tienda");
        fila("Mi Sistema", "Cambiar logo…", "QFileDialog", "");
        fila("Mi Sistema", "Correo…", "integraciones::DialogoCorreo", "Configuración de correo");
        fila("Mi Sistema", "Facturación (CFDI)…", "integraciones::DialogoFacturacion", "Facturación (CFDI)");
        fila("Mi Sistema", "Terminal de cobro…", "integraciones::DialogoTerminal", "Terminal de cobro");
        fila("Mi Sistema", "Cobros con terminal…", "cobros_qt::DialogoCobrosTerminal", "Cobros con terminal");
        fila("Implementación", "Ticket…", "DialogoConfigTicket", "");
        fila("Implementación", "Impresoras…", "DialogoImpresoras", "");
        fila("Implementación", "Atajos de teclado…", "DialogoAtajos", "");
        fila("Implementación", "Permisos de Cajero…", "configuracion::DialogoPermisosCajero", "Permisos de Cajero");
        fila("Visualización", "Color del sistema…", "configuracion::DialogoColorSistema", "Color del sistema");
        fila("Visualización", "Apariencia (tablas, letra, Caja)…", "DialogoApariencia", "Apariencia");
        fila("BD", "Exportar BD…", "QFileDialog", "");
        fila("BD", "Importar BD…", "QFileDialog", "");
        // The shop in this test never loads the example data, so the entry answers with a message
        // box saying there is nothing to remove.
        fila("BD", "Eliminar BD-Ejemplo…", "QMessageBox", "Nada que eliminar");
        fila("BD", "Depurar Sistema…", "mantenimiento_qt::DialogoDepurar", "");
        fila("BD", "Empezar de cero (borrar historial)…", "mantenimiento_qt::DialogoBorrarHistorial", "");
    }
    void cada_entrada_abre_su_dialogo() {
        QFETCH(QStringList, camino);
        QFETCH(QString, clase);
        QFETCH(QString, titulo);
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        w.show();
        const auto antes = refrescos(w);
        QAction* a = entrada(w, camino);
        QVERIFY(a);
        QString vista;
        QString titulo_visto;
        QWidget* padre = nullptr;
        // Everything needed from the dialog is copied out before reject(), because the dialog may
        // be gone once trigger() returns. The captures are by reference, so the variables are
        // declared ahead of r.
        Respondedor r({[&](QWidget* modal) {
            vista = QString::fromLatin1(modal->metaObject()->className());
            titulo_visto = modal->windowTitle();
            padre = modal->parentWidget();
            // File dialogs and message boxes are QDialogs too, so one cast cancels every kind of
            // dialog in the table.
            qobject_cast<QDialog*>(modal)->reject();
        }});
        a->trigger();
        QVERIFY(r.terminado());
        QCOMPARE(vista, clase);
        if (!titulo.isEmpty()) QCOMPARE(titulo_visto, titulo);
        // The dialog has to be a child of the main window, which is what keeps it above that
        // window.
        QCOMPARE(padre, static_cast<QWidget*>(&w));
        QCOMPARE(refrescos(w), antes);  // cancelled: nothing refreshed
    }

    void guardar_la_informacion_recarga_la_ventana() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        const auto antes = refrescos(w);
        // The callback fills in the fields and calls guardar() directly, standing in for the
        // person at the keyboard while trigger() is waiting for the dialog.
        Respondedor r({con<configuracion::DialogoInfoNegocio>([](configuracion::DialogoInfoNegocio* d) {
            d->campo(clave_config::NOMBRE_FARMACIA)->setText(QStringLiteral("Pastelería Nueva"));
            d->campo(clave_config::SUCURSAL_FARMACIA)->setText(QStringLiteral("Sucursal Norte"));
            d->guardar();
        })});
        entrada(w, {"&Configuración", "Mi Sistema", "Información de la tienda…"})->trigger();
        QVERIFY(r.terminado());
        QCOMPARE(w.windowTitle(), QStringLiteral("Dorvena - Pastelería Nueva"));
        // Every page is refreshed exactly once more; a second refresh would fail just like a
        // missing one. at() throws for a page that was not in the first snapshot, where operator[]
        // could not even be used on the const map.
        for (const auto& [ident, veces] : refrescos(w)) QCOMPARE(veces, antes.at(ident) + 1);
    }

    void el_logo_refresca_todo_solo_si_cambio() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        const auto antes = refrescos(w);
        {
            messagebox::Silenciar s;  // the file choice is cancelled
            entrada(w, {"&Configuración", "Mi Sistema", "Cambiar logo…"})->trigger();
        }
        QCOMPARE(refrescos(w), antes);
        // A real picture is written to disk, because the logo change is given a path and not an
        // image.
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString ruta = t.base.ruta(QStringLiteral("nuevo.png"));
        QVERIFY(img.save(ruta));
        {
            Modales m;  // the logo's own notice
            QVERIFY(sistema::cambiar_logo_a(&w, *t.db, ruta, carpeta_.path()));
        }
        // The file choice is bypassed above, so the step that follows a changed logo is called by
        // hand. True means that something changed, and each page is refreshed once.
        configuracion::_tras(&w, true);
        for (const auto& [ident, veces] : refrescos(w)) QCOMPARE(veces, antes.at(ident) + 1);
    }

    void refrescar_todo_sigue_aunque_una_pagina_falle() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        // Makes a page in the middle of the run throw. Its counter goes up before the exception,
        // so it is expected to show one more refresh like the rest.
        dynamic_cast<PaginaContada*>(w.pagina_por_id.at(QStringLiteral("clientes")))->fallar = true;
        const auto antes = refrescos(w);
        // False means that nothing changed, so not a single counter may move.
        configuracion::_tras(&w, false);
        QCOMPARE(refrescos(w), antes);
        configuracion::_tras(&w, true);
        const auto despues = refrescos(w);
        // The loop below only visits the pages in the second snapshot; comparing the sizes first
        // makes sure that none has dropped out.
        QCOMPARE(despues.size(), antes.size());
        for (const auto& [ident, veces] : despues) QCOMPARE(veces, antes.at(ident) + 1);
        // A window that is not a main window is left alone.
        QWidget suelta;
        configuracion::_tras(&suelta, true);
        configuracion::_tras_configurar(&suelta);
    }

    void quitar_los_datos_de_ejemplo_refresca_todo() {
        Tienda t;
        // Loaded before the entry is used; with no example data the entry would show "Nada que
        // eliminar" and ask for no confirmation.
        t.db->cargar_bd_ejemplo();
        VentanaPrincipal w(*t.db, t.admin, false);
        const auto antes = refrescos(w);
        Modales m;
        // One answer, for the confirmation. The titles below show the two boxes in order: the
        // question, then the notice that it is done.
        m.respuestas = {true};
        entrada(w, {"&Configuración", "BD", "Eliminar BD-Ejemplo…"})->trigger();
        QCOMPARE(m.titulos(), (QStringList{"Eliminar datos de ejemplo", "Listo"}));
        // The count is compared with qint64(0) because QCOMPARE does not accept two different
        // integer types.
        for (const auto& [tabla, n] : t.db->contar_datos_ejemplo()) QCOMPARE(n, qint64(0));
        for (const auto& [ident, veces] : refrescos(w)) QCOMPARE(veces, antes.at(ident) + 1);
    }

    void importar_cierra_la_ventana_solo_si_reemplazo_la_base() {
        Tienda t;
        // A copy of this shop's own file, to import over it.
        const QString copia = t.base.ruta(QStringLiteral("copia.db"));
        QVERIFY(QFile::copy(t.base.ruta(), copia));
        VentanaPrincipal w(*t.db, t.admin, false);
        w.show();
        QAction* importar = entrada(w, {"&Configuración", "BD", "Importar BD…"});
        {
            messagebox::Silenciar s;  // the file choice is cancelled
            importar->trigger();
        }
        QVERIFY(w.isVisible());
        QVERIFY(t.db->conexion_utilizable());
        {
            // Three modal windows are answered in order: the file dialog, the question whether to
            // replace the data, and the final notice.
            Respondedor r({[&](QWidget* modal) {
                               auto* d = qobject_cast<QFileDialog*>(modal);
                               // QVERIFY leaves by a plain return, so a failure here ends this
                               // callback and not the test function.
                               QVERIFY(d);
                               // Typed into the dialog's own name field, as a person would.
                               auto* nombre = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                               QVERIFY(nombre);
                               nombre->setText(copia);
                               // QFileDialog redeclares accept() as protected, so it cannot be
                               // called on d directly. The public QDialog::accept is virtual, and
                               // invoking it through its pointer reaches the file dialog's own
                               // version.
                               QMetaObject::invokeMethod(d, &QDialog::accept);
                           },
                           [](QWidget* modal) { pulsar(modal, QStringLiteral("Sí")); },
                           [](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); }});
            importar->trigger();
            QTRY_VERIFY(r.terminado());
        }
        // After a real import the window closes and the old connection is no longer usable; after
        // the cancelled attempt above, both were still in place.
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!t.db->conexion_utilizable());
    }

    void el_tema_oscuro_cambia_en_seguida() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        QAction* tema = entrada(w, {"&Configuración", "Visualización", "Tema oscuro"});
        QVERIFY(tema->isCheckable());
        QVERIFY(!tema->isChecked());
        // Triggering a checkable action flips its check mark, so the same action turns the theme
        // on here and off again below.
        tema->trigger();
        QVERIFY(tema->isChecked());
        QVERIFY(w.oscuro);
        // The choice is stored at once, with no save step. Turning it off writes "0" instead of
        // removing the setting.
        QCOMPARE(t.db->get_config(clave_config::TEMA_OSCURO), QStringLiteral("1"));
        QCOMPARE(w.styleSheet(), es::hoja(true));
        tema->trigger();
        QVERIFY(!w.oscuro);
        QCOMPARE(t.db->get_config(clave_config::TEMA_OSCURO), QStringLiteral("0"));
        // A window built dark starts checked.
        VentanaPrincipal oscura(*t.db, t.admin, true);
        QVERIFY(entrada(oscura, {"&Configuración", "Visualización", "Tema oscuro"})->isChecked());
    }

    void el_color_guardado_repinta_la_ventana() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        Respondedor r({con<configuracion::DialogoColorSistema>([](configuracion::DialogoColorSistema* d) {
            // Sets the colour straight on the dialog, without going through a colour picker, and
            // then saves.
            d->color = QStringLiteral("#6a1b9a");
            d->guardar();
        })});
        entrada(w, {"&Configuración", "Visualización", "Color del sistema…"})->trigger();
        QVERIFY(r.terminado());
        QCOMPARE(es::PRIMARIO, QStringLiteral("#6a1b9a"));
        // The global alone is not enough: the window's style sheet has to be built again for the
        // new colour to show.
        QVERIFY(w.styleSheet().contains(QStringLiteral("#6a1b9a")));
    }

    void los_atajos_ofrecen_las_paginas_de_la_ventana_y_se_aplican() {
        Tienda t;
        VentanaPrincipal w(*t.db, t.admin, false);
        const auto destinos = configuracion::_destinos_de_atajos(&w);
        // One destination for each page in the window's stack. The cast avoids comparing the
        // unsigned size() with the int from count().
        QCOMPARE(int(destinos.size()), w.paginas->count());
        QCOMPARE(destinos.front().first, QStringLiteral("tab:ventas"));
        for (const auto& [destino, etiqueta] : destinos) {
            QVERIFY(destino.startsWith(QStringLiteral("tab:")));
            // mid(4) cuts off the four characters of "tab:", so "tab:ventas" becomes "ventas", the
            // page id that etiqueta_de expects.
            QCOMPARE(etiqueta, w.etiqueta_de(destino.mid(4)));
        }
        bool hay_reportes = false;
        for (const auto& [destino, etiqueta] : destinos) hay_reportes = hay_reportes || destino == QStringLiteral("tab:reportes");
        QVERIFY(hay_reportes);
        // A cashier is offered only the pages of their own window.
        VentanaPrincipal de_cajero(*t.db, t.cajero, false);
        for (const auto& [destino, etiqueta] : configuracion::_destinos_de_atajos(&de_cajero))
            QVERIFY2(destino != QStringLiteral("tab:reportes") && destino != QStringLiteral("tab:empleados"), qPrintable(destino));

        const std::size_t antes = w.atajos.size();
        Respondedor r({con<DialogoAtajos>([](DialogoAtajos* d) {
            QComboBox* f5 = d->lista(QStringLiteral("F5"));
            // findData searches by the stored destination and not by the visible label. It gives
            // -1 if that page is not offered, which would leave the list with nothing selected.
            f5->setCurrentIndex(f5->findData(QStringLiteral("tab:clientes")));
            d->guardar();
        })});
        entrada(w, {"&Configuración", "Implementación", "Atajos de teclado…"})->trigger();
        QVERIFY(r.terminado());
        // F5 had no shortcut before, so assigning it adds exactly one, and the new one is the last
        // in the list.
        QCOMPARE(w.atajos.size(), antes + 1);
        QCOMPARE(w.atajos.back()->key(), QKeySequence(Qt::Key_F5));
        // Emits the signal itself, so no active window or real key press is needed to check where
        // the shortcut leads.
        emit w.atajos.back()->activated();
        // With no current page, value_or gives an empty text, which fails the comparison instead
        // of reading an empty optional.
        QCOMPARE(w.pantalla_actual.value_or(QString()), QStringLiteral("clientes"));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc code is included at the end, where the
// class is already complete.
QTEST_MAIN(TestMenuConfiguracion)
#include "test_menu_configuracion_qt.moc"
