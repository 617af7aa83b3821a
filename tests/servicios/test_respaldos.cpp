/*
 * Checks the database backups on disk and the monthly reminder to keep a copy elsewhere. Before a
 * test runs, the base folder is pointed at a temporary directory and the clock is frozen, so file
 * names and day counts can be predicted exactly. The rotation tests fill the backup folder with
 * invented old copies, make a real one and look at which files survive. The reminder tests store a
 * last-shown date, move the clock and check both the answer and the date left in the
 * configuration.
 */
#include "apoyo.h"
#include "base/reloj.h"
#include "servicios/respaldos.h"
#include "base/rutas.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestRespaldos : public PruebaConBase {
    Q_OBJECT

    QDir carpeta() const { return QDir(rutas::RESPALDOS_DIR()); }
    // Creates the folder first, since a test may call this before any backup has made it. The
    // content does not matter for rotation, which these tests drive through file names alone.
    void crear_archivo(const QString& nombre, const QByteArray& contenido = "x") {
        QDir().mkpath(carpeta().path());
        QFile f(carpeta().filePath(nombre));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenido);
    }
    // `n` automatic copies from 2020, one a day.
    void copias_viejas(int n) {
        for (int i = 0; i < n; ++i)
            crear_archivo(respaldos::nombre_de_respaldo(QDateTime(QDate(2020, 1, 1).addDays(i), QTime(8, 0))));
    }
    // Near misses of the backup name: another prefix, another extension and another letter case.
    // They are dated 2019, older than the invented copies, so a loose pattern would pick them
    // first for deletion.
    const QStringList otros_archivos = {QStringLiteral("antes_de_borrar_historial_20190101_000000.db"),
                                        QStringLiteral("notas.txt"), QStringLiteral("dorvena_respaldo_20190101.txt"),
                                        QStringLiteral("DORVENA_RESPALDO_20190101_000000.db")};
    // Lists whatever is in the folder, not just backups, and sorts it so that two listings can be
    // compared directly.
    QStringList nombres() const { return carpeta().entryList(QDir::Files, QDir::Name); }

protected:
    // Both settings are global, not part of the test object. With this clock a backup made without
    // an explicit date is named dorvena_respaldo_20260302_123456.db.
    void preparar() override {
        rutas::fijar_base_dir(base->dir().path());
        reloj::fijar(QDateTime(QDate(2026, 3, 2), QTime(12, 34, 56)));
    }
    // Stops the global base folder from pointing at this test's temporary directory.
    void terminar() override {
        rutas::fijar_base_dir(QString());
    }

private slots:
    void nombre_con_fecha_y_hora() {
        QCOMPARE(respaldos::nombre_de_respaldo(), QStringLiteral("dorvena_respaldo_20260302_123456.db"));
        QCOMPARE(respaldos::nombre_de_respaldo(QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59))),
                 QStringLiteral("dorvena_respaldo_20271231_235959.db"));
    }

    void rotacion_conserva_las_mas_nuevas_data() {
        QTest::addColumn<int>("previas");
        QTest::addColumn<int>("quedan");
        QTest::newRow("carpeta nueva") << 0 << 1;
        QTest::newRow("cinco") << 5 << 6;
        // Twenty copies are kept, the new one included: 20 + 1 leaves one to delete, and 25 + 1 in
        // the next row leaves six.
        QTest::newRow("veinte: se va la más vieja") << 20 << 20;
        QTest::newRow("veinticinco") << 25 << 20;
    }
    void rotacion_conserva_las_mas_nuevas() {
        QFETCH(int, previas);
        QFETCH(int, quedan);
        copias_viejas(previas);
        for (const QString& n : otros_archivos) crear_archivo(n);
        const QString nueva = respaldos::crear_respaldo(*db);
        QCOMPARE(nueva, carpeta().filePath(QStringLiteral("dorvena_respaldo_20260302_123456.db")));
        const QStringList copias = respaldos::respaldos_ordenados();
        QCOMPARE(copias.size(), quedan);
        QCOMPARE(copias.last(), nueva);
        // Nineteen old copies survive beside the new one. With 25 earlier copies the first
        // survivor is day 25 - 19 = 6 counted from zero, 7 January 2020, so 1 to 6 January are
        // gone.
        if (previas >= 20) {
            // The survivors are the newest of the old ones.
            QCOMPARE(copias.first(), carpeta().filePath(respaldos::nombre_de_respaldo(
                                         QDateTime(QDate(2020, 1, 1).addDays(previas - 19), QTime(8, 0)))));
        }
        for (const QString& n : otros_archivos) QVERIFY2(carpeta().exists(n), qPrintable(n));
        // The new copy is a database with the data.
        Database copia(nueva);
        QCOMPARE(copia.conn->escalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ventas'")).entero(), 1);
    }

    // Zero and negative limits switch the cleanup off instead of meaning "keep none"; the call
    // with 1 shows that the same files do get deleted under a real limit.
    void limpiar_sin_maximo_no_borra_nada() {
        copias_viejas(3);
        respaldos::limpiar_respaldos_antiguos(0);
        respaldos::limpiar_respaldos_antiguos(-1);
        QCOMPARE(respaldos::respaldos_ordenados().size(), 3);
        respaldos::limpiar_respaldos_antiguos(1);
        QCOMPARE(respaldos::respaldos_ordenados().size(), 1);
    }

    void copia_fallida_no_deja_archivo_ni_rota() {
        // A full set of twenty, so rotating despite the failure would visibly remove one.
        copias_viejas(20);
        const QStringList antes = nombres();
        // Another connection holds the file: the copy cannot read it.
        db->conn->ejecutar_directo(QStringLiteral("PRAGMA busy_timeout = 0"));
        {
            // Lives in its own block so that this connection is closed before the copy is tried
            // again.
            ConexionSqlite otra(db->db_name);
            otra.ejecutar_directo(QStringLiteral("BEGIN EXCLUSIVE"));
            otra.ejecutar(QStringLiteral("INSERT INTO config (clave, valor) VALUES ('x', 'y')"));
            QVERIFY_THROWS_EXCEPTION(ErrorBaseDatos, respaldos::crear_respaldo(*db));
            otra.rollback();
        }
        // Compares the complete listing, so a half-written file under any name would show up as
        // well as a deleted backup.
        QCOMPARE(nombres(), antes);
        // Once the file is free the copy works and rotates as usual.
        respaldos::crear_respaldo(*db);
        QCOMPARE(respaldos::respaldos_ordenados().size(), 20);
        QVERIFY(nombres().filter(QStringLiteral("copia_en_curso")).isEmpty());
    }

    void dos_copias_en_el_mismo_segundo_se_reemplazan() {
        const QString primera = respaldos::crear_respaldo(*db);
        // The data changes between the two copies while the frozen clock gives both the same name,
        // so the value read back tells which copy is on disk.
        db->set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Pastelería Lupita"));
        const QString segunda = respaldos::crear_respaldo(*db);
        QCOMPARE(segunda, primera);
        QCOMPARE(respaldos::respaldos_ordenados().size(), 1);
        Database copia(segunda);
        QCOMPARE(copia.get_config(QStringLiteral("nombre_farmacia")), QStringLiteral("Pastelería Lupita"));
    }

    void recordatorio_cada_treinta_dias_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QDateTime>("ahora");
        QTest::addColumn<bool>("toca");
        QTest::addColumn<QString>("queda");
        QTest::newRow("nunca avisado") << "" << QDateTime(QDate(2026, 3, 2), QTime(9, 0)) << true << "2026-03-02";
        QTest::newRow("mismo día") << "2026-03-02" << QDateTime(QDate(2026, 3, 2), QTime(23, 59)) << false << "2026-03-02";
        // 2 March plus 29 days is 31 March, still too early in its last second; the next row is
        // one day later, 1 April, and is due from the start of the day.
        QTest::newRow("29 días") << "2026-03-02" << QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)) << false
                                 << "2026-03-02";
        QTest::newRow("30 días, primer segundo") << "2026-03-02" << QDateTime(QDate(2026, 4, 1), QTime(0, 0, 1)) << true
                                                 << "2026-04-01";
        QTest::newRow("30 días, de noche") << "2026-03-02" << QDateTime(QDate(2026, 4, 1), QTime(22, 0)) << true
                                           << "2026-04-01";
        // Text that is not a date, or a date that does not exist, counts as never shown, so a
        // damaged setting cannot silence the reminder for good.
        QTest::newRow("valor ilegible") << "ayer" << QDateTime(QDate(2026, 3, 2), QTime(9, 0)) << true << "2026-03-02";
        QTest::newRow("fecha imposible") << "2026-02-30" << QDateTime(QDate(2026, 3, 2), QTime(9, 0)) << true
                                         << "2026-03-02";
    }
    void recordatorio_cada_treinta_dias() {
        QFETCH(QString, guardado);
        QFETCH(QDateTime, ahora);
        QFETCH(bool, toca);
        QFETCH(QString, queda);
        // The row with an empty value leaves the key unwritten, as in a database where the
        // reminder has not yet appeared.
        if (!guardado.isEmpty()) db->set_config(respaldos::CLAVE_ULTIMO_AVISO, guardado);
        reloj::fijar(ahora);
        // Asking is not a pure query: when the answer is yes the call also stores today's date,
        // which is why the stored value is read afterwards and a second call must say no.
        QCOMPARE(respaldos::toca_avisar_del_respaldo_externo(*db), toca);
        QCOMPARE(db->get_config(respaldos::CLAVE_ULTIMO_AVISO), queda);
        // Once shown, not again the same day.
        QVERIFY(!respaldos::toca_avisar_del_respaldo_externo(*db));
    }
};

// Nothing here draws or opens windows, so the tests run with a core application and need no
// display.
QTEST_GUILESS_MAIN(TestRespaldos)
#include "test_respaldos.moc"
