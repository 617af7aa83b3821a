/*
 * Prepares what a phone needs to pair with this computer: a random key kept enciphered in the
 * configuration, a JSON text joining that key with the network address and shop name, and a
 * drawing of that text as a QR code. Asking for the key creates it on first use; renewing it
 * overwrites the stored one.
 */
#include "movil/vinculacion.h"

#include "almacen/database.h"
#include "servicios/seguridad_secretos.h"

#include <QHostAddress>
#include <QUdpSocket>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace servidor_movil {

QString clave_nueva() {
    QByteArray azar(24, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(azar.data()), int(azar.size())) != 1)
        throw std::runtime_error("No hay azar seguro para la clave de la vinculación.");
    return QString::fromLatin1(azar.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString clave_de_vinculacion(Database& db) {
    const QString guardada = descifrar_texto(db.get_config(CONFIG_CLAVE));
    // An empty result leads to a new key being made and stored, so this call can write to the
    // database.
    if (!guardada.isEmpty()) return guardada;
    return renovar_clave_de_vinculacion(db);
}

QString renovar_clave_de_vinculacion(Database& db) {
    const QString clave = clave_nueva();
    db.set_config(CONFIG_CLAVE, cifrar_texto(clave));  // raises before anything is stored
    return clave;
}

QString ip_de_la_red() {
    QUdpSocket sonda;
    // Connecting a UDP socket only makes the system choose a route, and with it the local address
    // that is read below.
    sonda.connectToHost(QHostAddress(DIRECCION_DE_SONDEO), 80);
    if (!sonda.waitForConnected(500)) return QStringLiteral("127.0.0.1");
    // Read before closing, because close() clears the socket's address.
    const QHostAddress local = sonda.localAddress();
    sonda.close();
    bool ok = false;
    local.toIPv4Address(&ok);
    if (!ok || local.isNull()) return QStringLiteral("127.0.0.1");
    return QHostAddress(local.toIPv4Address()).toString();
}

QString texto_de_vinculacion(const QString& negocio, const QString& clave, const std::optional<QString>& ip,
                             std::optional<int> puerto, const std::optional<QString>& dueno,
                             const std::optional<QString>& usuario) {
    nlohmann::ordered_json j;
    j["app"] = APP;
    j["v"] = 1;
    j["ip"] = (ip ? *ip : ip_de_la_red()).toStdString();
    j["puerto"] = puerto ? *puerto : PUERTO;
    j["negocio"] = negocio.toStdString();
    j["clave"] = clave.toStdString();
    // An empty owner or user is left out just like an absent one.
    if (dueno && !dueno->isEmpty()) j["dueno"] = dueno->toStdString();
    if (usuario && !usuario->isEmpty()) j["usuario"] = usuario->toStdString();
    // ensure_ascii: the scanner on the phone must see only ASCII bytes.
    return QString::fromStdString(j.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
}

QImage imagen_qr(const QString& texto, int escala, int margen) {
    const QByteArray bytes = texto.toUtf8();
    // Version 0 lets the library pick the smallest code that holds the text.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!qr) return {};
    // A code of 21 modules with the default margin and scale measures (21 + 2 * 2) * 6 = 150
    // pixels a side.
    const int lado = (qr->width + 2 * margen) * escala;
    QImage img(lado, lado, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QRgb negro = qRgb(0, 0, 0);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x) {
            // Only the lowest bit of a module's byte tells dark from light; the others carry the
            // library's own marks.
            if (!(qr->data[y * qr->width + x] & 1)) continue;
            for (int dy = 0; dy < escala; ++dy) {
                auto* linea = reinterpret_cast<QRgb*>(img.scanLine((y + margen) * escala + dy));
                for (int dx = 0; dx < escala; ++dx) linea[(x + margen) * escala + dx] = negro;
            }
        }
    return img;
}

}  // namespace servidor_movil
