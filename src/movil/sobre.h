#pragma once
// The envelope of the phone protocol: a Fernet token (AES-128-CBC with
// HMAC-SHA256) over the canonical JSON of the payload, under a key derived from
// the shop's pairing key. Both sides derive the same key from the same pairing key.
#include "movil/json_canonico.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace servidor_movil {

using movil::json;
using json_ordenado = nlohmann::ordered_json;

inline constexpr int VERSION_PROTOCOLO = 1;
inline constexpr const char* KDF_SESION = "sha256-directo";
inline constexpr const char* TIPO_FOTO = "movil_foto";
inline constexpr const char* TIPO_ACUSE = "movil_acuse";

// The envelope key text (44 characters of URL-safe Base64 with its fill) for a
// pairing key: SHA-256 of its UTF-8 bytes. An empty key is refused.
QString llave_de_sesion(const QString& clave);

// The envelope object {tipo, version, cifrado: {kdf}, carga}, in that order, for a payload.
json_ordenado envolver_con_llave(const QString& tipo, const json& datos, const QString& llave);
// The same for a payload already in its canonical bytes (the snapshot, made that way).
json_ordenado envolver_canonico(const QString& tipo, const QByteArray& canonico, const QString& llave);

// The payload of an envelope; a refusal is an ErrorValidacion whose sentence goes
// back to the phone.
json abrir_con_llave(const json& sobre, const QString& llave);

// Fernet itself, for the envelope and its tests. `llave` is the 32 raw key bytes.
// `momento` and `iv` are fixed only by tests (known vectors); otherwise the clock
// and the system's secure random source fill them.
QByteArray fernet_cifrar(const QByteArray& llave, const QByteArray& mensaje,
                         std::optional<qint64> momento = std::nullopt,
                         const QByteArray& iv = QByteArray());
// The message, or none when the token is malformed or does not verify.
std::optional<QByteArray> fernet_descifrar(const QByteArray& llave, const QByteArray& token);

}  // namespace servidor_movil
