// One running copy per database file: the byte lock between processes.
#include "base/instancia.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
#ifndef _WIN32
// Runs adquirir in a child process: 1 = yes, 0 = no.
int adquirir_en_otro_proceso(const QString& ruta) {
    // The child starts as a copy of this process, so the caller decides beforehand whether the
    // parent holds the lock while the child asks for it.
    const pid_t pid = fork();
    // _exit skips the exit handlers and stdio flushing of the copied process, which could
    // otherwise repeat test output.
    if (pid == 0) _exit(instancia::adquirir(ruta) ? 1 : 0);
    int estado = 0;
    waitpid(pid, &estado, 0);
    // A child ended by a signal gives -1, which matches neither expected answer, so a crash can't
    // pass for a refused lock.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}
#endif
}  // namespace

class PruebaInstancia : public QObject {
    Q_OBJECT

private slots:
    void ruta_del_candado_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("candado");
        QTest::newRow("por omisión") << "/opt/dorvena/dorvena.db" << "/opt/dorvena/dorvena.lock";
        QTest::newRow("sin extensión") << "datos/tienda" << "datos/tienda.lock";
        // The dot belongs to the folder, so nothing is cut and ".lock" is just appended.
        QTest::newRow("punto en la carpeta") << "mi.carpeta/tienda" << "mi.carpeta/tienda.lock";
        // Only what follows the last dot is replaced: "base.v2.sqlite" keeps its "base.v2".
        QTest::newRow("dos puntos") << "c:\\tienda\\base.v2.sqlite" << "c:\\tienda\\base.v2.lock";
    }
    void ruta_del_candado() {
        QFETCH(QString, db);
        QFETCH(QString, candado);
        QCOMPARE(instancia::ruta_del_candado(db), candado);
    }

#ifndef _WIN32
    void un_segundo_proceso_no_entra() {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("dorvena.db"));
        // The parent keeps this lock until soltar below, so the child's 0 comes from a live owner.
        QVERIFY(instancia::adquirir(db));
        QCOMPARE(adquirir_en_otro_proceso(db), 0);
        // Another database in the same folder has its own lock.
        QCOMPARE(adquirir_en_otro_proceso(dir.filePath(QStringLiteral("otra.db"))), 1);
        instancia::soltar();
        QCOMPARE(adquirir_en_otro_proceso(db), 1);
    }

    void al_terminar_el_dueno_se_puede_volver_a_tomar() {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("dorvena.db"));
        // A process that took the lock and ended (however it ended) leaves no lock behind.
        QCOMPARE(adquirir_en_otro_proceso(db), 1);
        QVERIFY(instancia::adquirir(db));
        instancia::soltar();
        // The lock file outlives soltar, and a newly made one holds the single byte "x".
        QFile f(instancia::ruta_del_candado(db));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("x"));
    }

    void contenido_existente_no_se_toca() {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("t.db"));
        QFile vacio(instancia::ruta_del_candado(db));
        QVERIFY(vacio.open(QIODevice::WriteOnly));
        vacio.write("abc");
        // Closing writes out the buffered bytes, so adquirir finds a file that already has
        // content.
        vacio.close();
        QVERIFY(instancia::adquirir(db));
        instancia::soltar();
        QVERIFY(vacio.open(QIODevice::ReadOnly));
        QCOMPARE(vacio.readAll(), QByteArray("abc"));
    }
#endif
};

QTEST_GUILESS_MAIN(PruebaInstancia)
#include "test_instancia.moc"
