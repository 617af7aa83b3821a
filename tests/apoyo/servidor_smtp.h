#pragma once
// A real SMTP server on 127.0.0.1 for one test (servidor_smtp.py, aiosmtpd): it
// listens on a free port, and each message it receives lands as a JSON file in a
// folder of its own. Header-only; the tests that use it define DORVENA_TESTS_DIR.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

inline int puerto_libre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class ServidorSmtp {
public:
    // `opciones`: "--auth", "USUARIO:CLAVE" for a server that demands that login; "--sin-auth".
    explicit ServidorSmtp(const QStringList& opciones) : puerto_(puerto_libre()) {
        proceso_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proceso_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(DORVENA_TESTS_DIR "/apoyo/servidor_smtp.py"), QString::number(puerto_),
                                   dir_.path()} +
                           opciones);
        listo_ = proceso_.waitForReadyRead(15000) && proceso_.readLine().startsWith("listo");
    }
    ~ServidorSmtp() {
        proceso_.closeWriteChannel();
        if (!proceso_.waitForFinished(3000)) proceso_.kill();
        proceso_.waitForFinished(3000);
    }
    ServidorSmtp(const ServidorSmtp&) = delete;
    ServidorSmtp& operator=(const ServidorSmtp&) = delete;

    bool listo() const { return listo_; }
    int puerto() const { return puerto_; }
    // The messages received so far, in the order they came.
    QList<QJsonObject> recibidos() const {
        QList<QJsonObject> r;
        for (const QString& n : QDir(dir_.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(QDir(dir_.path()).filePath(n));
            if (f.open(QIODevice::ReadOnly)) r << QJsonDocument::fromJson(f.readAll()).object();
        }
        return r;
    }

private:
    QTemporaryDir dir_;
    int puerto_;
    QProcess proceso_;
    bool listo_ = false;
};
