// Start-up refusals: a second copy on the same file, and a database that cannot be used.
#include "app_qt.h"
#include "instancia.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Both texts stay empty if no message box appeared.
struct Dialogo {
    QString titulo;
    QString texto;
};

// Answers the first modal dialog that start-up shows, remembering what it said.
Dialogo correr_y_cerrar_el_dialogo(const QString& ruta, int& salida) {
    Dialogo visto;
    // app_qt::main does not return while its dialog is open, so the answer has to come from a
    // timer that fires inside the dialog's own event loop.
    QTimer vigia;
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        // Until a message box is up the cast gives null and the tick does nothing. Each box found
        // overwrites visto, so with several the last one is returned.
        if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            visto = {caja->windowTitle(), caja->text()};
            caja->accept();
        }
    });
    vigia.start();
    // argv needs writable characters, so the texts live in local byte arrays that last for the
    // whole call.
    QByteArray programa("dorvena"), arg = ruta.toLocal8Bit();
    char* argv[] = {programa.data(), arg.data(), nullptr};
    salida = app_qt::main(2, argv);
    return visto;
}

}  // namespace

class PruebaArranque : public QObject {
    Q_OBJECT

private slots:
#ifndef _WIN32
    void segunda_copia_sale_con_uno_sin_tocar_nada() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("dorvena.db"));
        // The running copy is another process holding the lock.
        int tubo[2];
        QCOMPARE(pipe(tubo), 0);
        // The child takes the lock and then blocks on the pipe, so the parent decides how long the
        // lock is held.
        const pid_t pid = fork();
        if (pid == 0) {
            // The child must close its own copy of the writing end: while any copy is open, read()
            // would never see the end of the pipe and the child would not exit.
            close(tubo[1]);
            instancia::adquirir(ruta);
            char c;
            (void)read(tubo[0], &c, 1);  // holds the lock until the parent closes its end
            // _exit skips the exit handlers inherited from the parent process.
            _exit(0);
        }
        close(tubo[0]);
        // Starting before the child has the lock would make this process the first copy. The extra
        // pause covers the moment between the file appearing and the lock being held.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(instancia::ruta_del_candado(ruta)), 5000);
        QTest::qWait(100);

        int salida = -1;
        const Dialogo d = correr_y_cerrar_el_dialogo(ruta, salida);
        // Closing comes before waitpid, which would otherwise wait for a child still blocked in
        // read(). Both come before the checks, because a failed check leaves the function at once.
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

    void base_inutilizable_sale_con_dos_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("contenido");
        // The parent folders do not exist, and the empty content tells the test not to create a
        // file.
        QTest::newRow("carpeta inexistente") << "no/existe/dorvena.db" << QByteArray();
        QTest::newRow("no es una base") << "texto.db" << QByteArray(2048, 'q');
    }
    void base_inutilizable_sale_con_dos() {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, contenido);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(nombre);
        // The inner block closes the file, so its content is on disk before start-up opens it.
        if (!contenido.isEmpty()) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenido);
        }
        int salida = -1;
        const Dialogo d = correr_y_cerrar_el_dialogo(ruta, salida);
        // Released before the checks, so that a failing row does not leave the lock taken for the
        // next one.
        instancia::soltar();
        QCOMPARE(salida, app_qt::SALIDA_BASE_INUTILIZABLE);
        QVERIFY2(d.texto.contains(QStringLiteral("base de datos")), qPrintable(d.texto));
        QVERIFY(!d.titulo.isEmpty());
        if (!contenido.isEmpty()) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The refusal must leave a file that is not a database exactly as it was.
            QCOMPARE(f.readAll(), contenido);
            QVERIFY(d.texto.contains(QStringLiteral("not a database")));
        } else {
            QVERIFY(d.texto.contains(QStringLiteral("unable to open")));
        }
    }
};

QTEST_MAIN(PruebaArranque)
#include "test_app_qt.moc"
