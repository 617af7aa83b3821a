#pragma once
// A phone as the tests need one: raw bytes over TCP to the real server on 127.0.0.1,
// and the protocol's requests built with the pairing key the phone scanned.
#include "movil/sobre.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtTest>

namespace telefono {

using movil::json;

struct Respuesta {
    int estado = 0;            // 0 when no HTTP answer arrived
    QByteArray cabeceras;
    QByteArray cuerpo;
    bool cerrada_por_el_servidor = false;
    json datos() const { return json::parse(cuerpo.constBegin(), cuerpo.constEnd(), nullptr, false); }
    QString error() const {
        const json d = datos();
        return d.is_object() && d.contains("error") ? QString::fromStdString(d["error"].get<std::string>()) : QString();
    }
};

// Sends `bytes` (all at once, or in `trozos` with `pausa_ms` between them) and reads
// until the server closes; never longer than `ms`.
inline Respuesta crudo(int puerto, const QList<QByteArray>& trozos, int pausa_ms = 0, int ms = 10000) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(puerto));
    Respuesta r;
    if (!s.waitForConnected(3000)) return r;
    const QDeadlineTimer plazo(ms);
    for (const QByteArray& t : trozos) {
        s.write(t);
        s.waitForBytesWritten(3000);
        if (pausa_ms > 0) {
            QThread::msleep(pausa_ms);
            if (s.state() != QAbstractSocket::ConnectedState) break;
        }
    }
    QByteArray todo;
    while (!plazo.hasExpired() && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(int(std::max<qint64>(1, plazo.remainingTime())))) todo += s.readAll();
    }
    todo += s.readAll();
    r.cerrada_por_el_servidor = s.state() != QAbstractSocket::ConnectedState;
    const qsizetype fin = todo.indexOf("\r\n\r\n");
    if (!todo.startsWith("HTTP/") || fin < 0) return r;
    r.cabeceras = todo.left(fin);
    r.cuerpo = todo.mid(fin + 4);
    r.estado = todo.mid(todo.indexOf(' ') + 1, 3).toInt();
    return r;
}

inline Respuesta crudo(int puerto, const QByteArray& bytes) { return crudo(puerto, QList<QByteArray>{bytes}); }

inline QByteArray post(const QString& ruta, const QByteArray& cuerpo) {
    return "POST " + ruta.toLatin1() + " HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(cuerpo.size()) + "\r\n\r\n" + cuerpo;
}

inline QByteArray get(const QString& ruta) { return "GET " + ruta.toLatin1() + " HTTP/1.0\r\n\r\n"; }

// The request envelope a paired phone sends.
inline QByteArray sobre(const json& datos, const QString& clave) {
    return QByteArray::fromStdString(
        servidor_movil::envolver_con_llave(QStringLiteral("peticion"), datos, servidor_movil::llave_de_sesion(clave)).dump());
}

// The payload of a successful reply, opened with the key.
inline json abrir(const Respuesta& r, const QString& clave) {
    return servidor_movil::abrir_con_llave(r.datos(), servidor_movil::llave_de_sesion(clave));
}

}  // namespace telefono
