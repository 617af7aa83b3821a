// The printers dialog against fake `lpstat` answers: what a detection adds and
// which printer becomes the default, what the cashier is told when detection
// fails, and the row actions over the registered printers.
#include "apoyo.h"
#include "comandos_falsos.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/mostrador/ticket_qt.h"

#include <QtTest>

using messagebox::Mensaje;
using messagebox::Silenciar;

namespace {

// Builds the body of a fake `lpstat`: one echo per name, each printing a line like "printer
// Termica is idle.  enabled since Mon 01 Jan". The names go inside single quotes, so a name used
// here must not contain an apostrophe. An empty list gives an empty script.
QString lista_lpstat(const QStringList& nombres) {
    QString cuerpo;
    for (const QString& n : nombres) cuerpo += QStringLiteral("echo 'printer %1 is idle.  enabled since Mon 01 Jan'\n").arg(n);
    return cuerpo;
}

// The table as shown: "alias|system name|Sí or empty", in the view's order.
QStringList filas(DialogoImpresoras& dlg) {
    QStringList r;
    QAbstractItemModel* m = dlg.tabla()->model();
    for (int i = 0; i < m->rowCount(); ++i)
        r << QStringLiteral("%1|%2|%3")
                 .arg(m->index(i, 0).data().toString(), m->index(i, 1).data().toString(),
                      m->index(i, 2).data().toString());
    return r;
}

}  // namespace

// Each test opens its own temporary database, puts a fake `lpstat` in place where it detects, and
// reads the outcome from two sides: the messages held by Silenciar and the rows that filas() reads
// from the table.
class PruebaImpresorasQt : public QObject {
    Q_OBJECT

private slots:
    void detectar_data() {
        QTest::addColumn<QStringList>("antes");  // "alias|system|1" registered before
        QTest::addColumn<QStringList>("sistema");
        QTest::addColumn<QStringList>("despues");
        QTest::addColumn<QString>("aviso");
        // `lpstat` names Termica first but the view shows Oficina first, so the row tells the two
        // orders apart: the default follows the order of detection, not the order on screen.
        QTest::newRow("dos en la lista vacía: la primera queda predeterminada")
            << QStringList{} << QStringList{"Termica", "Oficina"} << QStringList{"Oficina|Oficina|", "Termica|Termica|Sí"}
            << "Se agregaron 2 impresora(s) nueva(s).";
        QTest::newRow("otra vez: ninguna nueva")
            << QStringList{"Oficina|Oficina|0", "Termica|Termica|1"} << QStringList{"Termica", "Oficina"}
            << QStringList{"Oficina|Oficina|", "Termica|Termica|Sí"} << "No había ninguna impresora nueva que agregar.";
        // The alias "Mostrador" differs from the system name "caja", so this row passes only if
        // known printers are matched by system name. Of the two reported, one is new, hence the 1
        // in the message.
        QTest::newRow("con predeterminada registrada no se cambia")
            << QStringList{"Mostrador|caja|1"} << QStringList{"caja", "Nueva"}
            << QStringList{"Mostrador|caja|Sí", "Nueva|Nueva|"} << "Se agregaron 1 impresora(s) nueva(s).";
    }
    void detectar() {
        QFETCH(QStringList, antes);
        QFETCH(QStringList, sistema);
        QFETCH(QStringList, despues);
        QFETCH(QString, aviso);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        registrar_impresoras(*db, antes);
        ComandosFalsosDePath falsos;
        falsos.escribir(QStringLiteral("lpstat"), lista_lpstat(sistema));
        DialogoImpresoras dlg(nullptr, *db);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Impresoras"));
        Silenciar s;
        dlg.detectar();
        // QCOMPARE leaves the test when it fails, so checking the size first keeps front() from
        // being called on an empty record.
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro().front(), (Mensaje{QStringLiteral("info"), QStringLiteral("Detección terminada"), aviso}));
        QCOMPARE(filas(dlg), despues);
    }

    // A failed detection says why; the next one that works lists the printers and says nothing of the old failure.
    void deteccion_fallida_y_luego_buena_data() {
        QTest::addColumn<QString>("lpstat");  // empty: no such command
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");  // the start of it
        QTest::newRow("sin comando") << "" << "No se pueden detectar"
                                     << "No se pudo consultar el sistema de impresión (";
        // The script is the shell's no-op: the command exists and succeeds but prints nothing,
        // which has to be told apart from a command that cannot be run.
        QTest::newRow("sin ninguna impresora") << ": # nothing to list" << "Sin impresoras"
                                               << "Windows no reportó ninguna impresora instalada.";
    }
    void deteccion_fallida_y_luego_buena() {
        QFETCH(QString, lpstat);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        ComandosFalsosDePath falsos;
        if (!lpstat.isEmpty()) falsos.escribir(QStringLiteral("lpstat"), lpstat);
        DialogoImpresoras dlg(nullptr, *db);
        Silenciar s;
        dlg.detectar();
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro().back().titulo, titulo);
        // What follows the opening parenthesis is the detail of the failure, so the fixed start is
        // compared and the full text is printed if the check fails.
        QVERIFY2(s.registro().back().texto.startsWith(texto), qPrintable(s.registro().back().texto));
        QVERIFY(filas(dlg).isEmpty());

        // The same dialog and database go on, with the script now answering properly. The recorder
        // also spans both detections, which is why the count below is 2 and back() is the new
        // message.
        falsos.escribir(QStringLiteral("lpstat"), lista_lpstat({QStringLiteral("Termica")}));
        dlg.detectar();
        QCOMPARE(s.registro().size(), size_t(2));
        QCOMPARE(s.registro().back().titulo, QStringLiteral("Detección terminada"));
        QCOMPARE(filas(dlg), QStringList{QStringLiteral("Termica|Termica|Sí")});
    }

    // A storage failure during a detection is told under its own title and never escapes.
    void error_de_la_base_al_detectar() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        ComandosFalsosDePath falsos;
        falsos.escribir(QStringLiteral("lpstat"), lista_lpstat({QStringLiteral("Termica")}));
        DialogoImpresoras dlg(nullptr, *db);
        // The table is dropped after the dialog is built, so the constructor still finds it and
        // the error first appears inside detectar().
        db->conn->ejecutar(QStringLiteral("DROP TABLE impresoras"));
        db->conn->commit();
        Silenciar s;
        dlg.detectar();
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro().front().titulo, QStringLiteral("Error al detectar"));
        QVERIFY2(s.registro().front().texto.contains(QStringLiteral("impresoras")), qPrintable(s.registro().front().texto));
    }

    void acciones_de_fila() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        db->agregar_impresora(QStringLiteral("barra"), QStringLiteral("barra_2"), true);
        db->agregar_impresora(QStringLiteral("Caja"), QStringLiteral("caja_1"), false);
        DialogoImpresoras dlg(nullptr, *db);
        // This is not plain byte order, where "C" (67) would come before "b" (98).
        QCOMPARE(filas(dlg), (QStringList{QStringLiteral("barra|barra_2|Sí"), QStringLiteral("Caja|caja_1|")}));

        {
            // Without a chosen row both actions only warn.
            Silenciar s(true);
            dlg.usar_como_predeterminada();
            dlg.eliminar();
            const Mensaje aviso{QStringLiteral("warning"), QStringLiteral("Aviso"),
                                QStringLiteral("Selecciona una impresora primero.")};
            // Two equal warnings, one per action. The recorder would have answered yes to a
            // question, so the two printers still in the database show that eliminar() stopped
            // before asking.
            QCOMPARE(s.registro(), (std::vector<Mensaje>{aviso, aviso}));
            QCOMPARE(db->listar_impresoras().size(), size_t(2));
        }

        QVERIFY(dlg.elegir(QStringLiteral("caja_1")));
        dlg.usar_como_predeterminada();
        // Marking Caja also takes the mark from barra, so there is one default at a time.
        QCOMPARE(filas(dlg), (QStringList{QStringLiteral("barra|barra_2|"), QStringLiteral("Caja|caja_1|Sí")}));

        {
            Silenciar no(false);
            // The row is chosen again before each deletion, so the test does not depend on a
            // selection outliving a refresh of the table.
            QVERIFY(dlg.elegir(QStringLiteral("caja_1")));
            dlg.eliminar();
            QCOMPARE(no.registro().back().titulo, QStringLiteral("Confirmar"));
            // The question names the printer by its alias "Caja", although elegir() found it by
            // its system name "caja_1".
            QCOMPARE(no.registro().back().texto, QStringLiteral("¿Eliminar la impresora 'Caja'?"));
            QCOMPARE(filas(dlg).size(), 2);
        }
        {
            // Deleting the default leaves none: tickets then go to the system's default printer.
            Silenciar si(true);
            QVERIFY(dlg.elegir(QStringLiteral("caja_1")));
            dlg.eliminar();
            QCOMPARE(filas(dlg), QStringList{QStringLiteral("barra|barra_2|")});
            QVERIFY(!db->obtener_impresora_predeterminada());
        }
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The moc file is
// included below because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(PruebaImpresorasQt)
#include "test_impresoras_qt.moc"
