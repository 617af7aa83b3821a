/*
 * Seals and opens the messages exchanged with the phone. Going out, the payload's canonical JSON
 * is enciphered and signed into a Fernet token, which becomes the text field "carga" of a small
 * JSON object. Coming in, the object's shape and key-derivation name are checked first, then the
 * token's signature, then the deciphered bytes are parsed. The session key travels as Base64 text
 * and is turned back into 32 raw bytes just before use. Incoming data that fails a check becomes
 * an ErrorValidacion with a sentence for the phone, while a malformed session key raises
 * std::invalid_argument.
 */
#include "movil/sobre.h"

#include "base/errores.h"
#include "movil/foto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace servidor_movil {

namespace {

constexpr unsigned char VERSION_FERNET = 0x80;
constexpr int LARGO_IV = 16;
constexpr int LARGO_FIRMA = 32;
// Version byte, eight bytes of time and the IV: 25 bytes before the ciphertext starts.
constexpr int LARGO_CABECERA = 1 + 8 + LARGO_IV;

const auto B64URL = QByteArray::Base64UrlEncoding;

QByteArray hmac_sha256(const QByteArray& llave, const QByteArray& datos) {
    unsigned char salida[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (!HMAC(EVP_sha256(), llave.constData(), int(llave.size()),
              reinterpret_cast<const unsigned char*>(datos.constData()), size_t(datos.size()), salida, &largo))
        throw std::runtime_error("HMAC-SHA256 falló");
    return QByteArray(reinterpret_cast<const char*>(salida), int(largo));
}

using Contexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-128-CBC with PKCS#7 fill, one direction; none when the input does not decipher.
std::optional<QByteArray> aes_cbc(bool cifrar, const QByteArray& llave, const QByteArray& iv, const QByteArray& datos) {
    Contexto ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) throw std::runtime_error("sin memoria para el cifrado");
    const auto* k = reinterpret_cast<const unsigned char*>(llave.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, cifrar ? 1 : 0) != 1)
        throw std::runtime_error("AES-128-CBC no arrancó");
    // The fill adds between 1 and 16 bytes, so one extra block is enough. Five bytes in give a
    // 21-byte buffer, of which the final truncate keeps 16.
    QByteArray salida(datos.size() + 16, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(salida.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(datos.constData()),
                         int(datos.size())) != 1)
        return std::nullopt;
    // The last block comes out here. When deciphering, this is also where a bad fill is noticed,
    // so the result is none instead of a shortened text.
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) return std::nullopt;
    salida.truncate(n1 + n2);
    return salida;
}

// Expects the text made by llave_de_sesion: 44 characters that decode to 32 bytes. A stray
// character or another length throws instead of yielding a partial key.
QByteArray llave_cruda(const QString& llave) {
    const auto r = QByteArray::fromBase64Encoding(llave.toLatin1(), B64URL | QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.size() != 32) throw std::invalid_argument("llave de sesión mal formada");
    return r.decoded;
}

}  // namespace

QByteArray fernet_cifrar(const QByteArray& llave, const QByteArray& mensaje, std::optional<qint64> momento,
                         const QByteArray& iv_dado) {
    if (llave.size() != 32) throw std::invalid_argument("la llave Fernet mide 32 bytes");
    QByteArray iv = iv_dado;
    if (iv.isEmpty()) {
        iv.resize(LARGO_IV);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), LARGO_IV) != 1)
            throw std::runtime_error("no hay azar seguro para el sobre");
    }
    if (iv.size() != LARGO_IV) throw std::invalid_argument("el IV mide 16 bytes");
    const qint64 t = momento ? *momento : QDateTime::currentSecsSinceEpoch();
    QByteArray token;
    token.reserve(LARGO_CABECERA + mensaje.size() + 16 + LARGO_FIRMA);
    token.append(char(VERSION_FERNET));
    // Seconds since 1970 as eight bytes, most significant first: a time of 258 ends in the bytes 1
    // and 2. The unsigned cast keeps the shift free of sign bits.
    for (int i = 7; i >= 0; --i) token.append(char((quint64(t) >> (8 * i)) & 0xff));
    token.append(iv);
    // The second half of the key enciphers and the first half signs; fernet_descifrar splits it
    // the same way.
    token.append(*aes_cbc(true, llave.right(16), iv, mensaje));
    // The signature covers all that was appended so far, version, time and IV included, so it has
    // to be added last.
    token.append(hmac_sha256(llave.left(16), token));
    return token.toBase64(B64URL);
}

std::optional<QByteArray> fernet_descifrar(const QByteArray& llave, const QByteArray& token_b64) {
    if (llave.size() != 32) return std::nullopt;
    const auto r = QByteArray::fromBase64Encoding(token_b64, B64URL | QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    const QByteArray& token = r.decoded;
    const qsizetype largo_cifrado = token.size() - LARGO_CABECERA - LARGO_FIRMA;
    // The length tests come first because at(0) needs a byte to read. A token of 72 bytes leaves
    // 72 - 25 - 32 = 15 for the ciphertext, less than one block, and is refused; 73 is the
    // shortest accepted.
    if (largo_cifrado < 16 || largo_cifrado % 16 != 0 || uchar(token.at(0)) != VERSION_FERNET) return std::nullopt;
    const QByteArray firmado = token.left(token.size() - LARGO_FIRMA);
    const QByteArray firma = hmac_sha256(llave.left(16), firmado);
    // The signature is checked before anything is deciphered, and the comparison takes the same
    // time wherever the first difference lies.
    if (CRYPTO_memcmp(firma.constData(), token.constData() + firmado.size(), LARGO_FIRMA) != 0) return std::nullopt;
    return aes_cbc(false, llave.right(16), token.mid(9, LARGO_IV), token.mid(LARGO_CABECERA, largo_cifrado));
}

QString llave_de_sesion(const QString& clave) {
    if (clave.isEmpty()) throw ErrorValidacion(QStringLiteral("Hace falta la clave de la vinculación."));
    const QByteArray d = QCryptographicHash::hash(clave.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(d.toBase64(B64URL));
}

json_ordenado envolver_con_llave(const QString& tipo, const json& datos, const QString& llave) {
    return envolver_canonico(tipo, movil::json_canonico(datos), llave);
}

json_ordenado envolver_canonico(const QString& tipo, const QByteArray& canonico, const QString& llave) {
    json_ordenado sobre = json_ordenado::object();
    sobre["tipo"] = tipo.toStdString();
    sobre["version"] = VERSION_PROTOCOLO;
    sobre["cifrado"] = json_ordenado{{"kdf", KDF_SESION}};
    const QByteArray carga = fernet_cifrar(llave_cruda(llave), canonico);
    sobre["carga"] = std::string(carga.constData(), size_t(carga.size()));
    return sobre;
}

json abrir_con_llave(const json& sobre, const QString& llave) {
    // The presence test must precede the indexing: a const JSON object may not be indexed by a key
    // it lacks.
    if (!sobre.is_object() || !sobre.contains("carga") || !sobre["carga"].is_string())
        throw ErrorValidacion(QStringLiteral("Eso no es un sobre de %1.").arg(movil::NOMBRE_APP));
    const auto cifrado = sobre.find("cifrado");
    if (cifrado == sobre.end() || !cifrado->is_object() || !cifrado->contains("kdf") ||
        (*cifrado)["kdf"] != KDF_SESION)
        throw ErrorValidacion(QStringLiteral("Ese sobre no es de esta vinculación."));
    const std::string& carga = sobre["carga"].get_ref<const std::string&>();
    const auto claro = fernet_descifrar(llave_cruda(llave), QByteArray(carga.data(), qsizetype(carga.size())));
    // A malformed token, a wrong key and altered bytes all arrive here as none, so they share one
    // reply.
    if (!claro)
        throw ErrorValidacion(QStringLiteral("Este teléfono no está vinculado con esta computadora, o la vinculación "
                                             "se renovó. Vuelve a escanear el código."));
    json datos;
    try {
        // The signature proves who holds the key, not that the content is well-formed JSON, so
        // parsing can still fail and is reported as a refusal.
        datos = movil::leer_json_ajeno(*claro);
    } catch (const movil::ErrorJsonAjeno& e) {
        throw ErrorValidacion(QStringLiteral("El sobre no trae JSON en UTF-8: %1.").arg(QString::fromUtf8(e.what())));
    }
    if (!datos.is_object()) throw ErrorValidacion(QStringLiteral("Lo que llegó no se entiende."));
    return datos;
}

}  // namespace servidor_movil
