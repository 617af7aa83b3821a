/*
 * Builds a MIME message and talks SMTP through libcurl, for a real send or for a login test.
 * enviar_correo checks both addresses, has armar_mensaje produce the bytes and passes them to
 * conversar; probar_conexion calls conversar with no message. While libcurl runs, al_depurar
 * records the server's replies in a Conversacion that al_leer consults before releasing any byte
 * and that conversar and motivo read afterwards to explain a failure. The only state shared
 * between calls is the certificate path, kept under a mutex, and libcurl's one-time start.
 */
#include "servicios/correo.h"

#include "base/reloj.h"

#include <QDateTime>
#include <QLocale>
#include <QUuid>
#include <curl/curl.h>
#include <cstring>
#include <mutex>

namespace correo {
namespace {

// Reads a field leniently: absent or null gives an empty text, and a value that is not a string
// gives its JSON form, so the number 12 becomes "12" instead of raising a type error.
QString texto_json(const nlohmann::json& j, const char* clave) {
    auto it = j.find(clave);
    if (it == j.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

std::mutex g_certificados_mutex;
QString g_certificados;  // none: the system's store

// Returns a copy made under the lock, so the caller can use the path after another thread has
// changed it.
QByteArray certificados_de_confianza() {
    std::lock_guard lock(g_certificados_mutex);
    return g_certificados.toUtf8();
}

void iniciar_curl() {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the exchange showed, gathered by libcurl's debug hook: whether the server
// accepted a login (reply 235) and its last reply line, for a readable refusal.
struct Conversacion {
    bool login_aceptado = false;
    QString ultima_respuesta;
};

// libcurl passes text without a closing NUL, hence the explicit length, and it requires a return
// of 0. Each non-empty reply replaces the one before, so ultima_respuesta ends as the last thing
// the server said, while login_aceptado stays true once set.
int al_depurar(CURL*, curl_infotype tipo, char* datos, size_t tam, void* usuario) {
    // Only the server's lines are read: what we send holds the password.
    if (tipo != CURLINFO_HEADER_IN) return 0;
    auto* c = static_cast<Conversacion*>(usuario);
    const QString linea = QString::fromUtf8(datos, qsizetype(tam)).trimmed();
    if (linea.isEmpty()) return 0;
    if (linea.startsWith(QLatin1String("235"))) c->login_aceptado = true;
    c->ultima_respuesta = linea;
    return 0;
}

// Where al_leer stands in the message. Both pointers are borrowed and must outlive the transfer;
// datos is null in a login test, where al_leer is not installed.
struct Lectura {
    const QByteArray* datos;
    const Conversacion* conversacion;
    bool exigir_login = false;
    qsizetype pos = 0;
};

// Hands libcurl the message piece by piece. With a 16384-byte buffer, a message of 20000 bytes
// goes out as 16384, then 3616, and the third call returns 0, which libcurl takes as the end.
size_t al_leer(char* destino, size_t tam, size_t n, void* usuario) {
    auto* l = static_cast<Lectura*>(usuario);
    // libcurl goes on without a login when the server offers none: then not one byte
    // of the message leaves, so nothing is delivered by an account that was not checked.
    if (l->exigir_login && !l->conversacion->login_aceptado) return CURL_READFUNC_ABORT;
    const qsizetype cuanto = std::min<qsizetype>(qsizetype(tam * n), l->datos->size() - l->pos);
    if (cuanto <= 0) return 0;
    std::memcpy(destino, l->datos->constData() + l->pos, size_t(cuanto));
    l->pos += cuanto;
    return size_t(cuanto);
}

// The reason of a failed exchange, in words the owner can act on; never the password.
QString motivo(CURLcode codigo, const char* buffer, const Conversacion& c) {
    // The error buffer holds the more specific text but can stay empty, so libcurl's general text
    // for the code is the fallback.
    QString detalle = QString::fromUtf8(buffer).trimmed();
    if (detalle.isEmpty()) detalle = QString::fromUtf8(curl_easy_strerror(codigo));
    switch (codigo) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("no se encontró el servidor (%1).").arg(detalle);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("el servidor no aceptó la conexión (%1).").arg(detalle);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("el servidor no respondió a tiempo (%1).").arg(detalle);
    // Here the server's own reply, when there is one, says more than libcurl's text and takes its
    // place.
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("el servidor rechazó el usuario o la contraseña (%1).")
            .arg(c.ultima_respuesta.isEmpty() ? detalle : c.ultima_respuesta);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("el servidor no ofrece conexión segura (STARTTLS) (%1).").arg(detalle);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("no se pudo establecer la conexión segura (%1).").arg(detalle);
    default:
        // SMTP replies starting with 2 or 3 are positive and explain nothing about a failure, so
        // they are left out. After "550 No such user" the result is libcurl's text followed by
        // that reply in parentheses.
        if (!c.ultima_respuesta.isEmpty() && !c.ultima_respuesta.startsWith(QLatin1Char('2')) &&
            !c.ultima_respuesta.startsWith(QLatin1Char('3')))
            return QStringLiteral("%1 (%2)").arg(detalle, c.ultima_respuesta);
        return detalle;
    }
}

// One SMTP exchange: connect, STARTTLS when asked, log in, and either leave or send `mensaje`.
// Answers the failure's reason, or nothing on success.
std::optional<QString> conversar(const ConfigCorreo& config, int segundos, const QByteArray* mensaje,
                                 const QString& destinatario) {
    iniciar_curl();
    const QString host = sin_saltos(config.host).trimmed();
    if (host.isEmpty()) return QStringLiteral("falta el servidor de correo en la configuración.");
    if (config.puerto < 1 || config.puerto > 65535)
        return QStringLiteral("el puerto %1 no es válido (debe ir de 1 a 65535).").arg(config.puerto);
    if (host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')) || host.contains(QLatin1Char(' ')))
        return QStringLiteral("el nombre del servidor «%1» no es válido.").arg(host);
    const QString usuario = sin_saltos(config.usuario).trimmed();

    CURL* curl = curl_easy_init();
    if (!curl) return QStringLiteral("no se pudo preparar la conexión.");
    // libcurl keeps bare pointers to this buffer, to c and to lectura, so they are declared at
    // this level to stay alive until the handle is cleaned up.
    char error[CURL_ERROR_SIZE] = {0};
    Conversacion c;
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host).arg(config.puerto).toUtf8();
    const QByteArray usuario8 = usuario.toUtf8();
    QByteArray clave8 = config.contrasena.toUtf8();
    // The SMTP envelope takes addresses in angle brackets. Line breaks were removed from both,
    // since one inside an address would end the SMTP command early.
    const QByteArray desde = QByteArray("<") + usuario8 + ">";
    const QByteArray para = QByteArray("<") + sin_saltos(destinatario).trimmed().toUtf8() + ">";
    curl_slist* rcpt = nullptr;
    // A non-empty user name makes the login compulsory: al_leer then refuses to supply the message
    // until reply 235 has been seen.
    Lectura lectura{mensaje, &c, !usuario8.isEmpty()};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // The asterisk matches every host, so proxy settings from the environment are ignored.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(segundos));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(segundos));
    // CURLUSESSL_ALL makes STARTTLS compulsory: without it the exchange fails with
    // CURLE_USE_SSL_FAILED before the login, and motivo has a sentence for that code.
    // CURLUSESSL_NONE does not attempt it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, config.usar_tls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to carry the name of the host that was asked for.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray certificados = certificados_de_confianza();
    if (!certificados.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, certificados.constData());
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, al_depurar);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &c);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // feeds the hook above; libcurl prints nothing itself
    if (!usuario8.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, usuario8.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, clave8.constData());
    }
    if (mensaje) {
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, desde.constData());
        rcpt = curl_slist_append(rcpt, para.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, al_leer);
        curl_easy_setopt(curl, CURLOPT_READDATA, &lectura);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // Announces the exact size in bytes, the same total that al_leer will deliver.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(mensaje->size()));
    } else {
        // Greeting, EHLO, STARTTLS and the login happen while connecting; nothing is sent.
        curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    }
    const CURLcode codigo = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);  // sends QUIT on a live connection
    // Overwrites this function's UTF-8 copy of the password; the caller's config keeps its own.
    clave8.fill('\0');

    // When al_leer stops the upload for want of a login, libcurl reports
    // CURLE_ABORTED_BY_CALLBACK, whose text would tell the owner nothing. That one case passes
    // over motivo and reaches the explanation below; any other failure code returns its reason
    // here.
    const bool sin_login = !usuario8.isEmpty() && !c.login_aceptado;
    if (codigo != CURLE_OK && !(codigo == CURLE_ABORTED_BY_CALLBACK && sin_login)) return motivo(codigo, error, c);
    // libcurl skips AUTH without a word when the server offers none: a login that was
    // configured must have been accepted, or the account was never checked.
    if (!usuario8.isEmpty() && !c.login_aceptado)
        return QStringLiteral("el servidor no pidió iniciar sesión, así que el usuario y la contraseña no se "
                              "comprobaron. Revisa el servidor, el puerto y la conexión segura (TLS).");
    return std::nullopt;
}

QByteArray base64_en_lineas(const QByteArray& datos) {
    const QByteArray b = datos.toBase64();
    QByteArray r;
    // Room for the text plus a CRLF per line. For 100 input bytes, base64 gives 136 characters in
    // lines of 76 and 60, and 136 + 2 + 2 = 140 is exactly what the loop appends.
    r.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) r += b.mid(i, 76) + "\r\n";
    return r;
}

bool ascii_imprimible(const QString& t) {
    for (QChar ch : t)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7e) return false;
    return true;
}

// A file name for the attachment's headers: plain when ASCII, else RFC 2231.
QByteArray parametro_nombre(const QString& nombre) {
    // A quote or backslash would end or alter the quoted file name, and a line break would start a
    // new header. "año.pdf" is not ASCII, so it becomes filename*=UTF-8''a%C3%B1o.pdf.
    const QString limpio = sin_saltos(nombre).remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    if (ascii_imprimible(limpio)) return "filename=\"" + limpio.toLatin1() + "\"";
    return "filename*=UTF-8''" + limpio.toUtf8().toPercentEncoding();
}

// "Sat, 26 Dec 2026 17:30:00 -0600", in English whatever the machine's language.
QByteArray fecha_rfc5322(const QDateTime& momento) {
    // Minutes from UTC. The sign is taken separately because dividing a negative offset would put
    // a minus in both halves: -210 gives 210, then 3 and 30, written "-0330".
    const int desfase = momento.offsetFromUtc() / 60;
    const int a = std::abs(desfase);
    return QLocale::c().toString(momento, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
           QStringLiteral("%1%2%3")
               .arg(desfase < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(a / 60, 2, 10, QLatin1Char('0'))
               .arg(a % 60, 2, 10, QLatin1Char('0'))
               .toLatin1();
}

}  // namespace

void _confiar_en_certificados(const QString& ruta_pem) {
    std::lock_guard lock(g_certificados_mutex);
    g_certificados = ruta_pem;
}

ConfigCorreo config_desde_json(const nlohmann::json& j) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "la configuración no es un objeto", &j);
    ConfigCorreo c;
    c.host = texto_json(j, "host");
    // An absent or null port keeps the default of 587. Text is accepted too: " 465 " gives 465,
    // while text that is not a number gives 0, which conversar later refuses as out of range.
    if (auto it = j.find("puerto"); it != j.end() && !it->is_null())
        c.puerto = it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed().toInt() : it->get<int>();
    c.usuario = texto_json(j, "usuario");
    c.remitente = texto_json(j, "remitente");
    c.contrasena = texto_json(j, "contrasena");
    // A number counts as true unless it is 0; a text, list or object leaves TLS on.
    if (auto it = j.find("usar_tls"); it != j.end() && !it->is_null())
        c.usar_tls = it->is_boolean() ? it->get<bool>() : (it->is_number() ? it->get<double>() != 0 : true);
    return c;
}

nlohmann::json config_a_json(const ConfigCorreo& c) {
    return {{"host", c.host.toStdString()},         {"puerto", c.puerto},
            {"usuario", c.usuario.toStdString()},   {"remitente", c.remitente.toStdString()},
            {"contrasena", c.contrasena.toStdString()}, {"usar_tls", c.usar_tls}};
}

QString sin_saltos(const QString& valor) {
    QString r = valor;
    r.remove(QLatin1Char('\r'));
    r.remove(QLatin1Char('\n'));
    return r;
}

QByteArray codificar_encabezado(const QString& texto) {
    const QString t = sin_saltos(texto);
    if (ascii_imprimible(t)) return t.toLatin1();
    // Encoded words of at most 75 characters, never splitting a character's bytes.
    QByteArray r;
    QByteArray trozo;
    // Closes the current encoded word. Words after the first start on a folded line, CRLF and a
    // space, and a reader drops that gap when joining neighbouring encoded words.
    auto cerrar = [&] {
        if (trozo.isEmpty()) return;
        if (!r.isEmpty()) r += "\r\n ";
        r += "=?UTF-8?B?" + trozo.toBase64() + "?=";
        trozo.clear();
    };
    // Going by code point, not by UTF-16 unit, keeps a surrogate pair, such as an emoji, whole
    // within one word.
    for (uint cp : t.toUcs4()) {
        const QByteArray b = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1).toUtf8();
        // The markers "=?UTF-8?B?" and "?=" take 12 of the 75 characters, leaving 63 for base64.
        // 45 bytes encode to 60 and fit; a 46th would make 64, so the word is closed first.
        if ((trozo.size() + b.size() + 2) / 3 * 4 > 75 - 12) cerrar();
        trozo += b;
    }
    cerrar();
    return r;
}

QByteArray encabezado_from(const QString& remitente, const QString& direccion) {
    const QString nombre = sin_saltos(remitente).trimmed();
    const QByteArray dir = sin_saltos(direccion).trimmed().toUtf8();
    if (nombre.isEmpty()) return dir;
    QByteArray n;
    if (ascii_imprimible(nombre)) {
        QString q = nombre;
        // Backslashes are doubled before quotes are escaped; in the other order the backslashes
        // added for the quotes would be doubled as well.
        q.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        n = "\"" + q.toLatin1() + "\"";
    } else {
        n = codificar_encabezado(nombre);
    }
    return n + " <" + dir + ">";
}

// Looks at form only: "a@b" passes, while "a@", "a@b@c" and "a@b,c@d" do not. Blanks at either end
// are ignored because callers trim the address before using it.
bool direccion_valida(const QString& direccion) {
    const QString d = direccion.trimmed();
    if (d.count(QLatin1Char('@')) != 1 || d.startsWith(QLatin1Char('@')) || d.endsWith(QLatin1Char('@')))
        return false;
    for (QChar ch : d)
        if (ch.isSpace() || ch == QLatin1Char('<') || ch == QLatin1Char('>') || ch == QLatin1Char(',') ||
            ch.unicode() < 0x20)
            return false;
    return true;
}

QByteArray armar_mensaje(const ConfigCorreo& config, const QString& destinatario, const QString& asunto,
                         const QString& cuerpo, const std::optional<QByteArray>& datos_adjunto,
                         const QString& nombre_adjunto) {
    // The boundary contains "_", which standard base64 does not use, so it cannot turn up inside
    // either encoded part.
    const QByteArray frontera = "=_dorvena_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QString dominio = config.usuario.section(QLatin1Char('@'), 1).trimmed();
    QByteArray m;
    m += "From: " + encabezado_from(config.remitente, config.usuario) + "\r\n";
    m += "To: " + sin_saltos(destinatario).trimmed().toUtf8() + "\r\n";
    m += "Subject: " + codificar_encabezado(asunto) + "\r\n";
    m += "Date: " + fecha_rfc5322(reloj::ahora()) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" +
         (dominio.isEmpty() ? QByteArray("dorvena") : sin_saltos(dominio).toUtf8()) + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    QByteArray texto = cuerpo.toUtf8();
    // Existing CRLF pairs are first reduced to LF so that the second step cannot double the CR:
    // "a\r\nb\nc" becomes "a\r\nb\r\nc".
    texto.replace("\r\n", "\n").replace("\n", "\r\n");
    // Headers and body travel together because the block has two uses: without an attachment it
    // completes the message's own headers, and with one it is the first part of the multipart.
    const QByteArray parte_texto = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                   base64_en_lineas(texto);
    if (!datos_adjunto) {
        m += parte_texto;
        return m;
    }
    const QString nombre = nombre_adjunto.trimmed().isEmpty() ? QStringLiteral("reporte.pdf") : nombre_adjunto;
    m += "Content-Type: multipart/mixed; boundary=\"" + frontera + "\"\r\n\r\n";
    m += "--" + frontera + "\r\n" + parte_texto;
    m += "--" + frontera + "\r\n";
    m += "Content-Type: application/pdf; name=\"" + sin_saltos(nombre).remove(QLatin1Char('"')).toUtf8() + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment; " + parametro_nombre(nombre) + "\r\n\r\n";
    m += base64_en_lineas(*datos_adjunto);
    // The two dashes after the boundary mark the end of the multipart.
    m += "--" + frontera + "--\r\n";
    return m;
}

Resultado probar_conexion(const ConfigCorreo& config) {
    try {
        if (auto fallo = conversar(config, SEGUNDOS_PRUEBA, nullptr, QString()))
            return Resultado::fallo(QStringLiteral("No se pudo conectar: ") + *fallo);
        return Resultado::bien("Conexión exitosa: las credenciales son válidas.");
    } catch (const std::exception& e) {
        return Resultado::fallo(QStringLiteral("No se pudo conectar: ") + QString::fromUtf8(e.what()));
    }
}

Resultado enviar_correo(const ConfigCorreo& config, const QString& destinatario, const QString& asunto,
                        const QString& cuerpo, const std::optional<QByteArray>& datos_adjunto,
                        const QString& nombre_adjunto) {
    try {
        if (!direccion_valida(sin_saltos(destinatario)))
            return Resultado::fallo(QStringLiteral("No se pudo enviar el correo: la dirección «%1» no es válida.")
                                        .arg(sin_saltos(destinatario).trimmed()));
        // The user name doubles as the sender in the envelope and in From, so it must be an
        // address. Passing this check also means it is not empty, so a send through here always
        // demands an accepted login.
        if (!direccion_valida(sin_saltos(config.usuario)))
            return Resultado::fallo(QStringLiteral("No se pudo enviar el correo: el usuario de la cuenta «%1» no es "
                                                   "una dirección de correo válida.")
                                        .arg(sin_saltos(config.usuario).trimmed()));
        const QByteArray mensaje = armar_mensaje(config, destinatario, asunto, cuerpo, datos_adjunto, nombre_adjunto);
        if (auto fallo = conversar(config, SEGUNDOS_ENVIO, &mensaje, destinatario))
            return Resultado::fallo(QStringLiteral("No se pudo enviar el correo: ") + *fallo);
        return Resultado::bien("Correo enviado correctamente.");
    } catch (const std::exception& e) {
        // Exceptions from building the message or from the exchange become an ordinary failure
        // with the same opening words.
        return Resultado::fallo(QStringLiteral("No se pudo enviar el correo: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace correo
