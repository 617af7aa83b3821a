#pragma once
// Pairing a phone: the shop's pairing key (stored enciphered), the text of the QR
// code that carries it with the desktop's address, and that code as an image.
#include "base/claves_config.h"

#include <QImage>
#include <QString>
#include <optional>

class Database;

namespace servidor_movil {

inline constexpr int PUERTO = 45464;
inline constexpr const char* APP = "dorvena-movil";
inline const QString& CONFIG_CLAVE = clave_config::CLAVE_VINCULACION_MOVIL;

// Where ip_de_la_red aims its UDP socket; nothing is ever sent there.
inline const QString DIRECCION_DE_SONDEO = QStringLiteral("8.8.8.8");

// 24 bytes from the secure random source as unpadded URL-safe Base64: 32 characters.
QString clave_nueva();

// The stored pairing key, deciphered; one is made and stored when there is none.
QString clave_de_vinculacion(Database& db);

// A new key, stored enciphered (the write commits); phones with the old one are refused.
// Raises ErrorProteccionSecreto when it cannot be enciphered: nothing is stored then.
QString renovar_clave_de_vinculacion(Database& db);

// The IPv4 address by which the shop's network reaches this computer, else "127.0.0.1".
QString ip_de_la_red();

// The QR payload: compact JSON in pure ASCII, keys in the protocol's order.
QString texto_de_vinculacion(const QString& negocio, const QString& clave,
                             const std::optional<QString>& ip = std::nullopt,
                             std::optional<int> puerto = std::nullopt,
                             const std::optional<QString>& dueno = std::nullopt,
                             const std::optional<QString>& usuario = std::nullopt);

// The text as a QR code (level M), `escala` pixels per module, a quiet zone of
// `margen` modules; black on white. A null image when the text does not fit a code.
QImage imagen_qr(const QString& texto, int escala = 6, int margen = 2);

}  // namespace servidor_movil
