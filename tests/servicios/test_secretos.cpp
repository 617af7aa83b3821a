// Secrets at rest: enciphered under this user's key file, read back exactly, and
// anything that is not protected data for this user read back as it is.
#include "servicios/seguridad_secretos.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

class PruebaSecretos : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString clave_;

    static int permisos(const QString& ruta) {
        struct stat st {};
        return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }

private slots:
    void init() {
        // A configuration folder of its own, far from any database file.
        clave_ = dir_.filePath(QStringLiteral("config/dorvena/clave_secretos"));
        QFile::remove(clave_);
        secretos::fijar_archivo_clave(clave_);
    }
    void cleanupTestCase() { secretos::fijar_archivo_clave(QString()); }

    void ida_y_vuelta_data() {
        QTest::addColumn<QString>("secreto");
        QTest::newRow("acentos y eñe") << QStringLiteral("contraseña ñ");
        QTest::newRow("un carácter") << QStringLiteral("x");
        QTest::newRow("emoji y espacios") << QStringLiteral("  clave 🎂 con espacios  ");
        QTest::newRow("ya parece Base64") << QStringLiteral("aG9sYQ==");
    }
    void ida_y_vuelta() {
        QFETCH(QString, secreto);
        const QString guardado = cifrar_texto(secreto);
        QVERIFY(guardado != secreto);
        // Stored as plain standard Base64 text.
        const auto bytes = QByteArray::fromBase64Encoding(guardado.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(bytes);
        // (a one-byte secret may turn up in random bytes by chance)
        if (secreto.size() > 4) {
            QVERIFY(!guardado.contains(secreto));
            QVERIFY(!bytes.decoded.contains(secreto.toUtf8()));
        }
        QCOMPARE(descifrar_texto(guardado), secreto);
        QVERIFY(cifrar_texto(secreto) != guardado);  // a fresh nonce every time
    }

    void la_clave_solo_la_lee_este_usuario() {
        cifrar_texto(QStringLiteral("token"));
        QCOMPARE(QFileInfo(clave_).size(), 32);
        QCOMPARE(permisos(clave_), 0600);
        QCOMPARE(permisos(QFileInfo(clave_).absolutePath()), 0700);
        // The key is made once and kept: earlier secrets stay readable.
        const QByteArray antes = [&] {
            QFile f(clave_);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const QString guardado = cifrar_texto(QStringLiteral("otro"));
        QFile f(clave_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), antes);
        QCOMPARE(descifrar_texto(guardado), QStringLiteral("otro"));
    }

    void lo_que_no_es_secreto_protegido_vuelve_igual_data() {
        QTest::addColumn<QString>("guardado");
        QTest::newRow("vacío") << QString();
        QTest::newRow("texto plano con blanco") << QStringLiteral("mi clave vieja");
        QTest::newRow("Base64 válido que no es dato protegido") << QStringLiteral("aG9sYQ==");
        QTest::newRow("Base64 largo que no es dato protegido")
            << QString::fromLatin1(QByteArray("una clave vieja bastante larga en texto plano").toBase64());
        QTest::newRow("Base64 sin relleno") << QStringLiteral("aG9sYQ");
        QTest::newRow("Base64 con bits sobrantes") << QStringLiteral("aG9sYR==");
        QTest::newRow("no ASCII") << QStringLiteral("contraseña");
    }
    void lo_que_no_es_secreto_protegido_vuelve_igual() {
        QFETCH(QString, guardado);
        cifrar_texto(QStringLiteral("hay clave"));  // with a key in place, too
        QCOMPARE(descifrar_texto(guardado), guardado);
        QCOMPARE(cifrar_texto(QString()), QString());
    }

    void guardado_danado_o_de_otro_usuario_vuelve_igual() {
        const QString guardado = cifrar_texto(QStringLiteral("contraseña ñ"));
        // Truncated, or one byte changed: the tag check refuses it.
        const QByteArray bytes = QByteArray::fromBase64(guardado.toLatin1());
        const QString truncado = QString::fromLatin1(bytes.left(bytes.size() - 1).toBase64());
        QByteArray alterado = bytes;
        alterado[20] = char(alterado[20] ^ 0x01);
        const QString cambiado = QString::fromLatin1(alterado.toBase64());
        QCOMPARE(descifrar_texto(truncado), truncado);
        QCOMPARE(descifrar_texto(cambiado), cambiado);

        // Another account has another key: the value reads back as its own text.
        secretos::fijar_archivo_clave(dir_.filePath(QStringLiteral("otro_usuario/dorvena/clave_secretos")));
        cifrar_texto(QStringLiteral("su propia clave"));
        QCOMPARE(descifrar_texto(guardado), guardado);
        // And with no key at all, nothing is created just to read.
        secretos::fijar_archivo_clave(dir_.filePath(QStringLiteral("nadie/clave_secretos")));
        QCOMPARE(descifrar_texto(guardado), guardado);
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("nadie"))));
    }

    void si_no_se_puede_proteger_falla_y_no_devuelve_el_secreto() {
        // A key file that is not a key is never replaced: that would lose every stored secret.
        QVERIFY(QDir().mkpath(QFileInfo(clave_).absolutePath()));
        QFile danado(clave_);
        QVERIFY(danado.open(QIODevice::WriteOnly));
        danado.write("corto");
        danado.close();
        QVERIFY_THROWS_EXCEPTION(ErrorProteccionSecreto, cifrar_texto(QStringLiteral("contraseña ñ")));
        QFile f(clave_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("corto"));

        // A folder that cannot be made (its parent is a file).
        QFile estorbo(dir_.filePath(QStringLiteral("archivo")));
        QVERIFY(estorbo.open(QIODevice::WriteOnly));
        estorbo.close();
        secretos::fijar_archivo_clave(dir_.filePath(QStringLiteral("archivo/dorvena/clave_secretos")));
        try {
            cifrar_texto(QStringLiteral("contraseña ñ"));
            QFAIL("should have failed");
        } catch (const ErrorProteccionSecreto& e) {
            QVERIFY(!e.mensaje().contains(QStringLiteral("contraseña")));
            QVERIFY(e.mensaje().startsWith(QStringLiteral("No se pudo cifrar")));
        }
    }
};

QTEST_GUILESS_MAIN(PruebaSecretos)
#include "test_secretos.moc"
