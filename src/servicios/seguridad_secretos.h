#pragma once
// Secrets of the outside services (passwords, tokens, keys, the phone pairing key)
// enciphered at rest and bound to the operating-system user, stored as Base64 text.
//
// Windows: the data-protection service of the signed-in user. Elsewhere: AES-256-GCM
// under a 32-byte random key kept in a per-user key file (folder 0700, file 0600) in
// the user's configuration folder, never beside the database, so a copied database
// file reveals nothing on another computer or account.
#include <QString>
#include <stdexcept>

// A secret that could not be protected. It is never stored in the clear instead.
class ErrorProteccionSecreto : public std::runtime_error {
public:
    explicit ErrorProteccionSecreto(const QString& mensaje)
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}
    const QString& mensaje() const noexcept { return mensaje_; }

private:
    QString mensaje_;
};

// The stored form of a secret; an empty text comes back unchanged.
// Raises ErrorProteccionSecreto when the secret cannot be protected.
QString cifrar_texto(const QString& texto);

// The secret behind a stored form. A text that is not data protected for this
// user (an older plain-text secret, a value from another account, a truncated
// one) comes back unchanged; it never raises.
QString descifrar_texto(const QString& texto_guardado);

namespace secretos {
// Where the key file lives (POSIX): the user's configuration folder, "dorvena/clave_secretos".
QString archivo_clave();
// Tests point the key file elsewhere; an empty text returns to the default place.
void fijar_archivo_clave(const QString& ruta);
}  // namespace secretos
