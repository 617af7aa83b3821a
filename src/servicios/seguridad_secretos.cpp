/*
 * Turns secret texts into Base64 that can be stored, and back. Encrypting takes the text's UTF-8
 * bytes through proteger; decrypting checks the Base64, undoes the protection with desproteger and
 * checks the UTF-8, and at any failed step returns the stored text unchanged. On Windows the
 * system's data protection does the work; elsewhere it is AES-256-GCM with a key file that is
 * created the first time something is encrypted. The path of that file is the only setting shared
 * between threads, behind a mutex.
 */
#include "servicios/seguridad_secretos.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <mutex>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#include <dpapi.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::mutex g_mutex;
// Guarded by g_mutex; while it is empty, ruta_clave uses the default place in the user's
// configuration folder.
QString g_archivo_clave;

// Strict Base64: only the standard alphabet, whole groups, "=" only as the filling,
// and the canonical text of its bytes (no stray bits in the last group).
std::optional<QByteArray> base64_estricto(const QString& texto) {
    if (texto.isEmpty() || texto.size() % 4 != 0) return std::nullopt;
    const QByteArray ascii = texto.toLatin1();
    // toLatin1() replaces characters it cannot represent, so a text that does not come back the
    // same held something outside Latin-1.
    if (QString::fromLatin1(ascii) != texto) return std::nullopt;
    const auto decodificado = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again catches stray bits: "QR==" decodes to the byte of "A", whose proper text is
    // "QQ==", so it is refused.
    if (!decodificado || decodificado.decoded.toBase64() != ascii) return std::nullopt;
    return decodificado.decoded;
}

std::optional<QString> utf8_estricto(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError()) return std::nullopt;
    return texto;
}

#ifdef _WIN32

// Bound to the signed-in Windows user: no description, entropy, prompt or flags.
std::optional<QByteArray> proteger(const QByteArray& claro, QString& error) {
    // The structure wants a writable pointer, but the call only reads the input, so the const_cast
    // changes nothing.
    DATA_BLOB entrada{DWORD(claro.size()), reinterpret_cast<BYTE*>(const_cast<char*>(claro.constData()))};
    DATA_BLOB salida{};
    if (!CryptProtectData(&entrada, nullptr, nullptr, nullptr, nullptr, 0, &salida)) {
        error = QStringLiteral("la protección de datos de Windows lo rechazó (código %1)").arg(GetLastError());
        return std::nullopt;
    }
    // Windows allocates the output; it is copied into the QByteArray first and then released with
    // LocalFree.
    QByteArray protegido(reinterpret_cast<const char*>(salida.pbData), int(salida.cbData));
    LocalFree(salida.pbData);
    return protegido;
}

std::optional<QByteArray> desproteger(const QByteArray& protegido) {
    DATA_BLOB entrada{DWORD(protegido.size()), reinterpret_cast<BYTE*>(const_cast<char*>(protegido.constData()))};
    DATA_BLOB salida{};
    if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, 0, &salida)) return std::nullopt;
    QByteArray claro(reinterpret_cast<const char*>(salida.pbData), int(salida.cbData));
    LocalFree(salida.pbData);
    return claro;
}

#else

// Protected bytes: marker, nonce, ciphertext, tag. The marker names the format's
// version and is authenticated with the rest.
constexpr char MARCA[] = {'D', 'V', 'S', '1'};
// These lengths fix the stored layout for both directions: "hola" (4 bytes) becomes 4 + 12 + 4 +
// 16 = 36 bytes, or 48 Base64 characters. Changing one makes existing secrets unreadable.
constexpr int LARGO_MARCA = 4;
constexpr int LARGO_CLAVE = 32;
constexpr int LARGO_NONCE = 12;
constexpr int LARGO_TAG = 16;

struct Clave {
    unsigned char bytes[LARGO_CLAVE];
    // Wipes the key from memory on every way out, early returns included; OPENSSL_cleanse is not
    // optimised away as a plain memset could be.
    ~Clave() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

QString ruta_clave() {
    std::lock_guard lock(g_mutex);
    if (!g_archivo_clave.isEmpty()) return g_archivo_clave;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) return {};
    return QDir(config).filePath(QStringLiteral("dorvena/clave_secretos"));
}

// Reads the key; no value when there is none. A file that is not exactly one key
// is an error, never replaced: that would lose every secret stored under it.
std::optional<bool> leer_clave(const QString& ruta, Clave& clave, QString& error) {
    const QByteArray nativa = QFile::encodeName(ruta);
    const int fd = ::open(nativa.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Three answers: true when the key was read, false when the file does not exist, and no
        // value, with `error` filled, for anything else. Only false lets proteger create a key.
        if (errno == ENOENT) return false;
        error = QStringLiteral("no se pudo leer la clave %1 (%2)").arg(ruta, QString::fromLocal8Bit(strerror(errno)));
        return std::nullopt;
    }
    struct stat st {};
    // Checked on the open descriptor, so the file examined is the one read. It must be a regular
    // file of exactly 32 bytes.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == LARGO_CLAVE;
    // 077 covers the permissions of the group and of others: a file with 0644 is narrowed to 0600.
    if (ok && (st.st_mode & 077)) ::fchmod(fd, 0600);  // only this user may read it
    ok = ok && ::read(fd, clave.bytes, LARGO_CLAVE) == LARGO_CLAVE;
    ::close(fd);
    if (!ok) {
        error = QStringLiteral("el archivo de clave %1 está dañado").arg(ruta);
        return std::nullopt;
    }
    return true;
}

bool crear_clave(const QString& ruta, Clave& clave, QString& error) {
    const QFileInfo info(ruta);
    const QString carpeta = info.absolutePath();
    // The folder is limited to this user even when it already existed, so a path set with
    // fijar_archivo_clave should lie in a folder of its own.
    if (!QDir().mkpath(carpeta) || ::chmod(QFile::encodeName(carpeta).constData(), 0700) != 0) {
        error = QStringLiteral("no se pudo preparar la carpeta %1").arg(carpeta);
        return false;
    }
    if (RAND_bytes(clave.bytes, LARGO_CLAVE) != 1) {
        error = QStringLiteral("no hubo bytes aleatorios del sistema");
        return false;
    }
    // Written aside and linked into place: a second process that races us either
    // wins and we read its key, or loses and reads ours; nobody sees half a key.
    unsigned char sufijo[8];
    RAND_bytes(sufijo, sizeof sufijo);
    const QByteArray final_ = QFile::encodeName(ruta);
    const QByteArray temporal =
        final_ + ".tmp-" + QByteArray(reinterpret_cast<const char*>(sufijo), sizeof sufijo).toHex();
    // O_EXCL refuses a temporary name already in use, and the file has mode 0600 from its
    // creation, so the key is never readable by others in between.
    const int fd = ::open(temporal.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = QStringLiteral("no se pudo crear la clave en %1 (%2)").arg(carpeta, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // The key reaches the disk before it gets its final name, so that name does not lead to an
    // empty file after a power cut.
    const bool escrito = ::write(fd, clave.bytes, LARGO_CLAVE) == LARGO_CLAVE && ::fsync(fd) == 0;
    ::close(fd);
    // link() fails when the final name exists, where rename() would replace it and lose the key
    // other secrets depend on.
    const bool enlazado = escrito && ::link(temporal.constData(), final_.constData()) == 0;
    // Saved at once because the unlink below may change errno. It means something only when the
    // write succeeded, which is why `escrito` is tested with it.
    const int errno_enlace = errno;
    ::unlink(temporal.constData());
    if (enlazado) return true;
    // Another process created the key first: its key overwrites ours in `clave`, so both encrypt
    // with the same one.
    if (escrito && errno_enlace == EEXIST) return leer_clave(ruta, clave, error).value_or(false);
    error = QStringLiteral("no se pudo guardar la clave en %1").arg(ruta);
    return false;
}

std::optional<QByteArray> proteger(const QByteArray& claro, QString& error) {
    const QString ruta = ruta_clave();
    if (ruta.isEmpty()) {
        error = QStringLiteral("no hay carpeta de configuración del usuario");
        return std::nullopt;
    }
    Clave clave;
    {
        static std::mutex creando;  // two threads of this process create one key
        // Looking and creating share one lock, so a second thread waits and then finds the
        // finished key.
        std::lock_guard lock(creando);
        const auto hay = leer_clave(ruta, clave, error);
        if (!hay) return std::nullopt;
        if (!*hay && !crear_clave(ruta, clave, error)) return std::nullopt;
    }
    QByteArray salida(LARGO_MARCA + LARGO_NONCE + claro.size() + LARGO_TAG, '\0');
    auto* p = reinterpret_cast<unsigned char*>(salida.data());
    std::memcpy(p, MARCA, LARGO_MARCA);
    unsigned char* nonce = p + LARGO_MARCA;
    unsigned char* cifrado = nonce + LARGO_NONCE;
    unsigned char* tag = cifrado + claro.size();
    // GCM must not reuse a nonce under the same key, so each call draws a new one; the same text
    // therefore gives a different result each time.
    if (RAND_bytes(nonce, LARGO_NONCE) != 1) {
        error = QStringLiteral("no hubo bytes aleatorios del sistema");
        return std::nullopt;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // The order matters: cipher, nonce length, then key and nonce. The call with a null output
    // adds the marker as authenticated data without encrypting it. GCM output is as long as its
    // input, and the tag can be read only after the final step.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, LARGO_NONCE, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, clave.bytes, nonce) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &n, p, LARGO_MARCA) == 1 &&
        EVP_EncryptUpdate(ctx, cifrado, &n, reinterpret_cast<const unsigned char*>(claro.constData()),
                          int(claro.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, cifrado + n, &n) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, LARGO_TAG, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        error = QStringLiteral("el cifrado falló");
        return std::nullopt;
    }
    return salida;
}

std::optional<QByteArray> desproteger(const QByteArray& protegido) {
    // At least 32 bytes (4 + 12 + 16, an empty text) are needed, which also keeps the comparison
    // and the offsets below within the data.
    if (protegido.size() < LARGO_MARCA + LARGO_NONCE + LARGO_TAG ||
        std::memcmp(protegido.constData(), MARCA, LARGO_MARCA) != 0)
        return std::nullopt;
    const QString ruta = ruta_clave();
    if (ruta.isEmpty()) return std::nullopt;
    Clave clave;
    QString error;
    // Never creates a key: a new one could not open what was encrypted under another. The reason
    // in `error` goes no further, since the caller only learns that it failed.
    if (leer_clave(ruta, clave, error) != std::optional<bool>(true)) return std::nullopt;

    const auto* p = reinterpret_cast<const unsigned char*>(protegido.constData());
    const unsigned char* nonce = p + LARGO_MARCA;
    const unsigned char* cifrado = nonce + LARGO_NONCE;
    // What remains after the fixed parts: 36 stored bytes leave 36 - 4 - 12 - 16 = 4 of text.
    const int largo = int(protegido.size()) - LARGO_MARCA - LARGO_NONCE - LARGO_TAG;
    unsigned char tag[LARGO_TAG];
    std::memcpy(tag, cifrado + largo, LARGO_TAG);
    QByteArray claro(largo, '\0');
    auto* salida = reinterpret_cast<unsigned char*>(claro.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // Mirrors the steps of proteger, marker included, or the tag will not match. The text is
    // written to `claro` before the tag is checked, so it must not be used until the final step
    // succeeds.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, LARGO_NONCE, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx, nullptr, nullptr, clave.bytes, nonce) == 1 &&
                    EVP_DecryptUpdate(ctx, nullptr, &n, p, LARGO_MARCA) == 1 &&
                    EVP_DecryptUpdate(ctx, salida, &n, cifrado, largo) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, LARGO_TAG, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx, salida + n, &n) == 1;  // the tag check
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        // Clears decrypted bytes whose tag was not confirmed.
        OPENSSL_cleanse(claro.data(), size_t(claro.size()));
        return std::nullopt;
    }
    return claro;
}

#endif

}  // namespace

QString cifrar_texto(const QString& texto) {
    // Empty stays empty, so a secret that is not set needs no key and is still recognised as not
    // set.
    if (texto.isEmpty()) return texto;
    QString error;
    const auto protegido = proteger(texto.toUtf8(), error);
    if (!protegido) throw ErrorProteccionSecreto(QStringLiteral("No se pudo cifrar el dato secreto: %1.").arg(error));
    return QString::fromLatin1(protegido->toBase64());
}

QString descifrar_texto(const QString& texto_guardado) {
    if (texto_guardado.isEmpty()) return texto_guardado;
    const auto bytes = base64_estricto(texto_guardado);
    // A text that was never encrypted is returned as it is. Some pass this check by chance:
    // "clave123" is valid Base64 for 6 bytes, and desproteger then refuses it.
    if (!bytes) return texto_guardado;
    const auto claro = desproteger(*bytes);
    if (!claro) return texto_guardado;
    // Bytes that open but are not valid UTF-8 also give back the stored text, never a damaged one.
    return utf8_estricto(*claro).value_or(texto_guardado);
}

namespace secretos {

QString archivo_clave() {
#ifdef _WIN32
    // Windows keeps no key file here, so there is no path to report.
    return {};
#else
    return ruta_clave();
#endif
}

void fijar_archivo_clave(const QString& ruta) {
    std::lock_guard lock(g_mutex);
    // Takes effect from the next use of the key; an empty path restores the default place. Secrets
    // encrypted under another file's key then come back as stored, still encrypted.
    g_archivo_clave = ruta;
}

}  // namespace secretos
