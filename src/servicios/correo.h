#pragma once
// E-mail through the SMTP server of the shop's own account: a report sent as a
// PDF attachment, and a test of the account's login that sends nothing.
// Nothing here throws: both calls answer a Resultado whose data is a Spanish
// sentence. The password is never written into a message, an error or a log.
#include "base/resultado.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace correo {

// The e-mail settings as the dialogs use them; stored as JSON under `config_correo`
// with `contrasena` enciphered (callers decipher it before sending).
struct ConfigCorreo {
    QString host;
    int puerto = 587;
    QString usuario;    // the login, which is also the sender's address
    QString remitente;  // optional display name of the sender
    QString contrasena;
    bool usar_tls = true;  // STARTTLS before logging in
};

// Reads the stored record; raises std::exception (nlohmann's) on a text that is not a JSON object.
ConfigCorreo config_desde_json(const nlohmann::json& j);
nlohmann::json config_a_json(const ConfigCorreo& c);

// Tests only: trust the certificates of this PEM file instead of the system's, to talk
// over a real STARTTLS to an SMTP server of the test's own; empty returns to the system's.
void _confiar_en_certificados(const QString& ruta_pem);

inline constexpr int SEGUNDOS_PRUEBA = 15;
inline constexpr int SEGUNDOS_ENVIO = 20;

// Connects, upgrades with STARTTLS when asked, logs in and leaves; sends nothing.
// "Conexión exitosa: las credenciales son válidas." or "No se pudo conectar: " + the reason.
Resultado probar_conexion(const ConfigCorreo& config);

// Sends one message: the body as plain text and, when `datos_adjunto` is given, a PDF
// attachment named `nombre_adjunto` (default "reporte.pdf").
// "Correo enviado correctamente." or "No se pudo enviar el correo: " + the reason.
Resultado enviar_correo(const ConfigCorreo& config, const QString& destinatario, const QString& asunto,
                        const QString& cuerpo, const std::optional<QByteArray>& datos_adjunto = std::nullopt,
                        const QString& nombre_adjunto = QString());

// ---- Pieces of the message (public for tests) ----
// A header value with every CR and LF removed.
QString sin_saltos(const QString& valor);
// RFC 2047 encoded-word ("=?UTF-8?B?…?=", split so no word passes 75 characters) when
// the text is not plain printable ASCII; the text itself otherwise.
QByteArray codificar_encabezado(const QString& texto);
// "From": `"Nombre" <direccion>` (the name encoded when needed) or the bare address.
QByteArray encabezado_from(const QString& remitente, const QString& direccion);
// The whole MIME message, lines ending in CRLF.
QByteArray armar_mensaje(const ConfigCorreo& config, const QString& destinatario, const QString& asunto,
                         const QString& cuerpo, const std::optional<QByteArray>& datos_adjunto,
                         const QString& nombre_adjunto);
// Whether an address can go into the SMTP envelope: one "@", no blanks, no angle brackets.
bool direccion_valida(const QString& direccion);

}  // namespace correo
