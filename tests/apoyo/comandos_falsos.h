#pragma once
// A folder of fake spooler commands (`lpstat`, `lp`) that stands alone on PATH
// while alive, so that screens can be tested against the spooler's answers.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class ComandosFalsosDePath {
public:
    ComandosFalsosDePath() : path_anterior_(qgetenv("PATH")) { qputenv("PATH", dir_.path().toLocal8Bit()); }
    ~ComandosFalsosDePath() { qputenv("PATH", path_anterior_); }
    ComandosFalsosDePath(const ComandosFalsosDePath&) = delete;
    ComandosFalsosDePath& operator=(const ComandosFalsosDePath&) = delete;

    // `cuerpo` runs under /bin/sh; $D is this folder, where the command may leave notes.
    void escribir(const QString& nombre, const QString& cuerpo) {
        QFile f(dir_.filePath(nombre));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nD='%1'\n%2\n").arg(dir_.path(), cuerpo).toUtf8());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString leer(const QString& nota) const {
        QFile f(dir_.filePath(nota));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString ruta(const QString& nota) const { return dir_.filePath(nota); }
    bool existe(const QString& nota) const { return QFile::exists(dir_.filePath(nota)); }

private:
    QTemporaryDir dir_;
    QByteArray path_anterior_;
};
