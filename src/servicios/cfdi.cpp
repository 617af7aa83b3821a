/*
 * Prepares electronic invoices and exchanges them with the PAC, the service that stamps them. The
 * stored account is read and its password decrypted; sale lines are turned into whole cents and
 * then into the JSON request; and pedir carries out each HTTP exchange for stamping, downloading
 * and testing the credentials. The service calls catch exceptions and report through Resultado,
 * and stamping also warns when the invoice may exist despite the failure. The address and time
 * overrides are the shared state, guarded by one mutex because worker threads read them.
 */
#include "servicios/cfdi.h"

#include "almacen/database.h"
#include "base/claves_config.h"
#include "servicios/seguridad_secretos.h"

#include "servicios/http.h"

#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <variant>

namespace cfdi {
namespace {

// ---- Test addresses and limits, read by the worker threads that stamp ----
struct Ajustes {
    // Guards the three fields below. It is not recursive, so code that holds it must not call
    // limite_s or _url_base, which lock it too.
    std::mutex cerrojo;
    // Empty, here or in produccion, means that the built-in address applies.
    QString sandbox;
    QString produccion;
    // Zero or less means no override: each call keeps its own limit.
    int limite_s = 0;
};
// A local static is created on first use, and the language makes that creation thread-safe, so it
// does not matter which thread comes first.
Ajustes& ajustes() {
    static Ajustes a;
    return a;
}

int limite_s(int segundos) {
    std::lock_guard<std::mutex> g(ajustes().cerrojo);
    return ajustes().limite_s > 0 ? ajustes().limite_s : segundos;
}

// A missing key and a null both give an empty text. A value that is not a string is written as
// JSON, so a user stored as the number 123 is read as "123".
QString texto_json(const nlohmann::json& j, const char* clave) {
    auto it = j.find(clave);
    if (it == j.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

std::string u8(const QString& t) { return t.toStdString(); }

// ---- One HTTP exchange ----

// How an exchange failed, before its sentence is written: the caller adds what the
// failure means for its own call.
struct Fallo {
    enum class Tipo {
        sin_conexion,  // nothing reached the service
        sin_respuesta  // connected, but no whole answer came back
    };
    Tipo tipo;
    // For sin_conexion this is the bare reason, and texto_de_fallo puts the sentence before it;
    // for sin_respuesta it is already a whole sentence.
    QString motivo;
};

using Respuesta = http::Respuesta;

// A null body means GET, any other a JSON POST. A Fallo stands for a failed exchange only: a
// refusal such as 401 or 500 comes back as a Respuesta, so callers must still check its status.
// The seconds given here yield to the limit set with fijar_limite_segundos.
std::variant<Respuesta, Fallo> pedir(const QString& url, const QByteArray* cuerpo_post, const QString& usuario,
                                     const QString& password, int segundos, const char* acepta) {
    http::Peticion p;
    p.metodo = cuerpo_post ? "POST" : "GET";
    p.url = url;
    p.segundos = limite_s(segundos);
    // Basic authentication written out: the Base64 of "usuario:contraseña" in UTF-8.
    QByteArray credenciales = (usuario + QLatin1Char(':') + password).toUtf8();
    // Authorization has to stay first in the list, because the header at the front is the one
    // overwritten after sending.
    p.encabezados = {{"Authorization", "Basic " + credenciales.toBase64()}, {"Accept", acepta}};
    // The plain text is overwritten as soon as its Base64 form is in the header; the header's own
    // value is overwritten once enviar returns.
    credenciales.fill('\0');
    if (cuerpo_post) {
        p.encabezados.push_back({"Content-Type", "application/json"});
        p.cuerpo = *cuerpo_post;
    }
    Respuesta r = http::enviar(p);
    p.encabezados.front().second.fill('\0');
    // Only a failure to connect proves that nothing was delivered. Any other failure counts as
    // sin_respuesta, the cautious reading, since the request may have been processed before the
    // connection broke.
    switch (r.falla) {
    case Respuesta::Falla::ninguna:
        return r;
    case Respuesta::Falla::conexion:
        return Fallo{Fallo::Tipo::sin_conexion, r.motivo};
    case Respuesta::Falla::otra:
        break;
    }
    return Fallo{Fallo::Tipo::sin_respuesta,
                 QStringLiteral("Se perdió la comunicación con el PAC antes de recibir su respuesta (%1).").arg(r.motivo)};
}

QString texto_de_fallo(const Fallo& f) {
    if (f.tipo == Fallo::Tipo::sin_conexion) return QStringLiteral("No se pudo conectar con el PAC: ") + f.motivo;
    return f.motivo;
}

// The service's answer to a refused request, as a sentence.
QString mensaje_de_error(const Respuesta& r) {
    // Read in the service's own order, so its details come as it lists them.
    nlohmann::ordered_json j;
    // The body of an error may not be JSON at all, such as the HTML page of a proxy. The status is
    // then all there is to tell: "Error HTTP 502".
    try {
        j = nlohmann::ordered_json::parse(r.cuerpo.toStdString());
    } catch (const std::exception&) {
        return QStringLiteral("Error HTTP %1").arg(r.estado);
    }
    if (!j.is_object()) return QStringLiteral("Error HTTP %1").arg(r.estado);
    // Strings are taken without their JSON quotes; other values are written out as JSON.
    auto texto = [](const nlohmann::ordered_json& v) {
        return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    };
    // The details of a refused invoice (which field, why) come in ModelState; the
    // Message beside it is only "the request is not valid".
    QStringList detalles;
    // As an object, ModelState maps a field to one message or a list of them. The messages are
    // flattened without the field names, then blanks and repeats are dropped, keeping the first of
    // each. In any other form it is taken as a single text.
    if (auto ms = j.find("ModelState"); ms != j.end() && !ms->is_null()) {
        if (ms->is_object()) {
            for (const auto& v : *ms) {
                if (v.is_array())
                    for (const auto& m : v) detalles << texto(m).trimmed();
                else
                    detalles << texto(v).trimmed();
            }
            detalles.removeAll(QString());
            detalles.removeDuplicates();
        } else {
            detalles << texto(*ms);
        }
    }
    QString mensaje;
    if (auto m = j.find("Message"); m != j.end() && !m->is_null()) mensaje = texto(*m).trimmed();
    // The general message leads and the details follow as points: "No válida" with the messages
    // "X", "X" and "" gives "No válida" and one line "· X". With no message the details stand
    // alone, and with neither the whole JSON is shown, so the answer is never lost.
    if (!mensaje.isEmpty()) {
        for (const QString& d : detalles) mensaje += QStringLiteral("\n· ") + d;
        return mensaje;
    }
    if (!detalles.isEmpty()) return detalles.join(QLatin1Char('\n'));
    return QString::fromStdString(j.dump());
}

bool es_exito(const Respuesta& r) { return r.estado >= 200 && r.estado < 300; }

// Encodes one piece of a path, slashes included: "a/b" becomes "a%2Fb" and cannot add a level to
// the address.
QString ruta(const QString& segmento) {
    return QString::fromLatin1(QUrl::toPercentEncoding(segmento));
}

// After the invoice went out, a failure does not say that it was not stamped.
const QString REVISA_ANTES_DE_REINTENTAR = QStringLiteral(
    "\n\nEs posible que la factura sí se haya timbrado: revisa tu cuenta de Facturama antes de volver a intentarlo.");

// Where a download's document starts, past a byte-order mark and blanks.
QByteArray inicio(const QByteArray& b) {
    // The mark takes three bytes in UTF-8. At most eight bytes are returned, enough for the
    // longest signature compared, "%PDF-"; a document made up of blanks gives an empty result.
    qsizetype i = b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t')) ++i;
    return b.mid(i, 8);
}

}  // namespace

// ---------------------------------------------------------------- account

ConfigFacturacion config_desde_json(const nlohmann::json& j) {
    // Valid JSON that is not an object throws like a parse error would, so leer_config_facturacion
    // handles both in one catch.
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "la configuración no es un objeto", &j);
    ConfigFacturacion c;
    c.usuario = texto_json(j, "usuario");
    c.contrasena = texto_json(j, "contrasena");
    // A missing or null value, or one of another type, leaves the default of ConfigFacturacion.
    // The number 0 turns the sandbox off, while for text the match is exact: "false" turns it off,
    // but "False" keeps it on.
    if (auto it = j.find("sandbox"); it != j.end() && !it->is_null()) {
        if (it->is_boolean())
            c.sandbox = it->get<bool>();
        else if (it->is_number())
            c.sandbox = it->get<double>() != 0;
        else if (it->is_string())
            // Only an explicit "no" leaves the sandbox: a doubtful value must not stamp real invoices.
            c.sandbox = !(it->get<std::string>() == "0" || it->get<std::string>() == "false");
    }
    return c;
}

// Writes the password just as it receives it; guardar_config_facturacion has already encrypted it
// by then.
nlohmann::ordered_json config_a_json(const ConfigFacturacion& c) {
    nlohmann::ordered_json j;
    j["usuario"] = u8(c.usuario);
    j["contrasena"] = u8(c.contrasena);
    j["sandbox"] = c.sandbox;
    return j;
}

CuentaLeida leer_config_facturacion(Database& db) {
    CuentaLeida r;
    const QString guardado = db.get_config(clave_config::CONFIG_FACTURACION).trimmed();
    if (guardado.isEmpty()) return r;
    try {
        // If this throws, the assignment has not taken place, so the caller gets the state
        // invalida with an untouched default configuration.
        r.config = config_desde_json(nlohmann::json::parse(guardado.toStdString()));
    } catch (const std::exception&) {
        r.estado = CuentaLeida::Estado::invalida;
        return r;
    }
    r.config.contrasena = descifrar_texto(r.config.contrasena);
    // The user name must hold more than blanks, but the password is not trimmed, since spaces may
    // belong to it. A password that decrypts to nothing counts as missing.
    const bool incompleta = r.config.usuario.trimmed().isEmpty() || r.config.contrasena.isEmpty();
    r.estado = incompleta ? CuentaLeida::Estado::falta : CuentaLeida::Estado::lista;
    return r;
}

void guardar_config_facturacion(Database& db, const ConfigFacturacion& config) {
    // Works on a copy, so the caller's configuration keeps its readable password and only the
    // stored one is encrypted. The reader applies descifrar_texto, so the two have to change
    // together.
    ConfigFacturacion guardada = config;
    guardada.contrasena = cifrar_texto(config.contrasena);
    db.set_config(clave_config::CONFIG_FACTURACION, QString::fromStdString(config_a_json(guardada).dump()));
}

// ---------------------------------------------------------------- money

qint64 a_centavos(double pesos) {
    char buf[64];
    // Printing does the rounding to cents: 12.5 becomes "12.50", then "1250", and so 1250.
    std::snprintf(buf, sizeof buf, "%.2f", pesos);
    // The text has exactly two decimals: its digits without the point are the cents.
    QByteArray t(buf);
    // The sign is set aside and put back at the end, so -0.5 goes through "0.50" and "050" to -50.
    const bool negativo = t.startsWith('-');
    if (negativo) t.remove(0, 1);
    // The separator is removed by its position, third from the end, so a locale that prints a
    // decimal comma works as well. Text that does not form a qint64, such as that of a NaN or a
    // huge amount, gives 0, as toLongLong does on failure.
    t.remove(t.size() - 3, 1);
    const qint64 c = t.toLongLong();
    return negativo ? -c : c;
}

// Integer arithmetic on the absolute value, with the sign written separately: -5 gives "-0.05",
// which a plain division would turn into "0" without its sign. The cents are padded to two digits.
QString texto_centavos(qint64 centavos) {
    const bool negativo = centavos < 0;
    const qint64 a = negativo ? -centavos : centavos;
    return QStringLiteral("%1%2.%3")
        .arg(negativo ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Works out one line in whole cents, taking item.subtotal as the amount charged before tax. Three
// pieces at 10.00 charged 25.00 give a subtotal of 3000, a discount of 500, a base of 2500, IVA of
// 400 and a total of 2900. Throughout, subtotal = quantity * unit price and base = subtotal -
// discount. A quantity below 1 counts as 1, and negative amounts count as 0.
ImportesLinea importes_de(const Item& item) {
    ImportesLinea l;
    const qint64 cantidad = std::max<qint64>(1, item.cantidad);
    l.base = std::max<qint64>(0, a_centavos(item.subtotal));
    l.precio_unitario = std::max<qint64>(0, a_centavos(item.precio_unitario));
    // A line never states a discount below zero: when it charged more than its list
    // price, the unit price is the least one whose amount covers the charge.
    if (cantidad * l.precio_unitario < l.base) l.precio_unitario = (l.base + cantidad - 1) / cantidad;
    // The subtotal is computed after the price has been raised, so the discount cannot be
    // negative. Three pieces at 10.00 charged 30.01 get a price of (3001 + 2) / 3 = 1001, a
    // subtotal of 3003 and a discount of 2 cents.
    l.subtotal = cantidad * l.precio_unitario;
    l.descuento = l.subtotal - l.base;
    // 16 % of whole cents never falls on half a cent: rounding up from .5 is exact here.
    l.iva = (l.base * 16 + 50) / 100;
    l.total = l.base + l.iva;
    return l;
}

// Adds up the tax already rounded on each line instead of taking 16 % of the sum, so the totals
// agree with the lines sent. Two lines of 3 cents carry no tax each, whereas 16 % of 6 cents would
// round to 1.
Totales totales_de(const std::vector<Item>& items) {
    Totales t;
    for (const Item& i : items) {
        const ImportesLinea l = importes_de(i);
        t.subtotal += l.subtotal;
        t.descuento += l.descuento;
        t.iva += l.iva;
    }
    t.total = t.subtotal - t.descuento + t.iva;
    return t;
}

nlohmann::ordered_json construir_cfdi(const Emisor& emisor, const Receptor& receptor, const std::vector<Item>& items,
                                      const QString& forma_pago, const QString& metodo_pago,
                                      const std::optional<QString>& serie, const std::optional<QString>& folio) {
    // An optional text that is absent or blank takes the default; otherwise it is sent trimmed.
    auto o = [](const std::optional<QString>& v, const QString& si_no) {
        return u8(v && !v->trimmed().isEmpty() ? v->trimmed() : si_no);
    };
    nlohmann::ordered_json conceptos = nlohmann::ordered_json::array();
    for (const Item& item : items) {
        const ImportesLinea l = importes_de(item);
        nlohmann::ordered_json c;
        // The same lower bound as in importes_de; without it, a quantity of 0 would no longer
        // multiply out to the subtotal stated.
        c["Quantity"] = u8(QString::number(std::max<qint64>(1, item.cantidad)));
        c["ProductCode"] = o(item.clave_prod_serv, CLAVE_PROD_SERV_GENERICA);
        c["UnitCode"] = o(item.clave_unidad, CLAVE_UNIDAD_GENERICA);
        c["Unit"] = o(item.unidad, UNIDAD_GENERICA);
        c["Description"] = u8(item.descripcion);
        c["IdentificationNumber"] = o(item.numero_identificacion, QString());
        c["UnitPrice"] = u8(texto_centavos(l.precio_unitario));
        c["Subtotal"] = u8(texto_centavos(l.subtotal));
        // A promotion or a customer discount is stated apart: the price stays the list price.
        if (l.descuento > 0) c["Discount"] = u8(texto_centavos(l.descuento));
        c["TaxObject"] = "02";
        nlohmann::ordered_json iva;
        iva["Name"] = "IVA";
        // Has to agree with the 16 % in importes_de, which produced the tax amount below.
        iva["Rate"] = "0.16";
        iva["Total"] = u8(texto_centavos(l.iva));
        iva["Base"] = u8(texto_centavos(l.base));
        iva["IsRetention"] = "false";
        iva["IsFederalTax"] = "true";
        c["Taxes"] = nlohmann::ordered_json::array({iva});
        c["Total"] = u8(texto_centavos(l.total));
        conceptos.push_back(std::move(c));
    }
    nlohmann::ordered_json receptor_j;
    receptor_j["Name"] = u8(receptor.nombre);
    receptor_j["CfdiUse"] = u8(receptor.uso_cfdi);
    receptor_j["Rfc"] = u8(receptor.rfc);
    receptor_j["FiscalRegime"] = u8(receptor.regimen_fiscal);
    receptor_j["TaxZipCode"] = u8(receptor.codigo_postal);

    nlohmann::ordered_json r;
    r["Receiver"] = std::move(receptor_j);
    r["CfdiType"] = "I";
    r["ExpeditionPlace"] = u8(emisor.codigo_postal);
    // A missing series or folio is sent as an explicit null. Unlike the texts that go through o,
    // one that is present but empty is sent as it is.
    r["Serie"] = serie ? nlohmann::ordered_json(u8(*serie)) : nlohmann::ordered_json(nullptr);
    r["Folio"] = folio ? nlohmann::ordered_json(u8(*folio)) : nlohmann::ordered_json(nullptr);
    // An empty form or method of payment falls back to "01" and "PUE".
    r["PaymentForm"] = u8(forma_pago.isEmpty() ? QStringLiteral("01") : forma_pago);
    r["PaymentMethod"] = u8(metodo_pago.isEmpty() ? QStringLiteral("PUE") : metodo_pago);
    r["Exportation"] = "01";
    r["Items"] = std::move(conceptos);
    return r;
}

// ---------------------------------------------------------------- service

QString _url_base(bool sandbox) {
    // The result is a copy made while the lock is held, so a later fijar_urls cannot change it
    // under the caller.
    std::lock_guard<std::mutex> g(ajustes().cerrojo);
    const QString& propia = sandbox ? ajustes().sandbox : ajustes().produccion;
    if (!propia.isEmpty()) return propia;
    return sandbox ? URL_SANDBOX : URL_PRODUCCION;
}

Resultado timbrar_cfdi(const nlohmann::ordered_json& cfdi, const QString& usuario, const QString& password,
                       bool sandbox) {
    try {
        const QByteArray cuerpo = QByteArray::fromStdString(cfdi.dump());
        auto r = pedir(_url_base(sandbox) + QStringLiteral("/3/cfdis"), &cuerpo, usuario, password, SEGUNDOS_TIMBRADO,
                       "application/json");
        if (auto* f = std::get_if<Fallo>(&r)) {
            QString m = texto_de_fallo(*f);
            // Only a lost answer leaves the outcome in doubt. When the connection was never made
            // nothing was stamped, and trying again cannot produce a second invoice.
            if (f->tipo == Fallo::Tipo::sin_respuesta) m += REVISA_ANTES_DE_REINTENTAR;
            return Resultado::fallo_registro(m);
        }
        const Respuesta& resp = std::get<Respuesta>(r);
        if (!es_exito(resp)) {
            // Checked before the body is read, so wrong credentials give a clear sentence whatever
            // the service wrote.
            if (resp.estado == 401) return Resultado::fallo_registro(QStringLiteral("Usuario o contraseña incorrectos."));
            return Resultado::fallo_registro(mensaje_de_error(resp));
        }
        nlohmann::json j;
        try {
            j = nlohmann::json::parse(resp.cuerpo.toStdString());
        } catch (const std::exception& e) {
            // The status already reported success here, so the invoice probably exists even though
            // its data cannot be read; hence the warning, also for an answer that is not an
            // object.
            return Resultado::fallo_registro(QStringLiteral("La respuesta del PAC no es JSON válido (%1).")
                                                 .arg(QString::fromUtf8(e.what())) +
                                             REVISA_ANTES_DE_REINTENTAR);
        }
        if (!j.is_object())
            return Resultado::fallo_registro(QStringLiteral("La respuesta del PAC no trae los datos de la factura.") +
                                             REVISA_ANTES_DE_REINTENTAR);
        return Resultado::bien(std::move(j));
    } catch (const std::exception& e) {
        return Resultado::fallo_registro(QStringLiteral("No se pudo timbrar: ") + QString::fromUtf8(e.what()));
    }
}

Resultado descargar_representacion(const QString& cfdi_id, const QString& formato, const QString& usuario,
                                   const QString& password, bool sandbox, const QString& tipo) {
    try {
        // The format goes into the path and also selects the signature check below, so it is
        // normalised first: " PDF " is accepted as "pdf". Anything else is refused before a
        // request is made.
        const QString f = formato.trimmed().toLower();
        if (f != QLatin1String("xml") && f != QLatin1String("pdf"))
            return Resultado::fallo(QStringLiteral("Formato de descarga desconocido: «%1».").arg(formato));
        if (cfdi_id.trimmed().isEmpty()) return Resultado::fallo("Falta el identificador de la factura en el PAC.");
        // For a PDF with an empty type the path is /Cfdi/pdf/issued/ followed by the identifier.
        const QString url = _url_base(sandbox) + QStringLiteral("/Cfdi/") + f + QLatin1Char('/') +
                            ruta(tipo.isEmpty() ? QStringLiteral("issued") : tipo) + QLatin1Char('/') +
                            ruta(cfdi_id.trimmed());
        auto r = pedir(url, nullptr, usuario, password, SEGUNDOS_TIMBRADO, "*/*");
        if (auto* fallo = std::get_if<Fallo>(&r)) return Resultado::fallo(texto_de_fallo(*fallo));
        const Respuesta& resp = std::get<Respuesta>(r);
        if (!es_exito(resp)) {
            if (resp.estado == 401) return Resultado::fallo("Usuario o contraseña incorrectos.");
            return Resultado::fallo(mensaje_de_error(resp));
        }
        QByteArray documento = resp.cuerpo;
        // The service may send the document inside a JSON envelope, its content in Base64.
        if (inicio(documento).startsWith('{')) {
            try {
                const nlohmann::json j = nlohmann::json::parse(documento.toStdString());
                auto c = j.find("Content");
                // A JSON object without a text in Content is left as it came, and the signature
                // checks below then reject it, since it starts with a brace.
                if (j.is_object() && c != j.end() && c->is_string()) {
                    // Strict decoding: by default Qt skips invalid characters, which would yield a
                    // damaged document instead of an error.
                    const auto d = QByteArray::fromBase64Encoding(QByteArray::fromStdString(c->get<std::string>()),
                                                                  QByteArray::AbortOnBase64DecodingErrors);
                    if (!d) return Resultado::fallo("El documento que entregó el PAC no se pudo leer (Base64 inválido).");
                    documento = *d;
                }
            } catch (const std::exception&) {
                // Not an envelope: the body is the document itself.
            }
        }
        if (documento.isEmpty()) return Resultado::fallo("El PAC entregó un documento vacío.");
        // The start is only inspected; the document is returned whole, with any byte-order mark it
        // had. One made up of blanks passes the empty test above but fails here.
        const QByteArray principio = inicio(documento);
        if (f == QLatin1String("pdf") && !principio.startsWith("%PDF-"))
            return Resultado::fallo("Lo que entregó el PAC no es un PDF.");
        if (f == QLatin1String("xml") && !principio.startsWith('<'))
            return Resultado::fallo("Lo que entregó el PAC no es un XML.");
        return Resultado::bien(documento);
    } catch (const std::exception& e) {
        return Resultado::fallo(QStringLiteral("No se pudo descargar la factura: ") + QString::fromUtf8(e.what()));
    }
}

Resultado probar_credenciales(const QString& usuario, const QString& password, bool sandbox) {
    try {
        // Reads a catalogue, a GET without a body, so the test sends no invoice. Here 403 also
        // counts as wrong credentials, while the other calls single out 401 alone.
        auto r = pedir(_url_base(sandbox) + QStringLiteral("/catalogs/FiscalRegimens"), nullptr, usuario, password,
                       SEGUNDOS_PRUEBA, "application/json");
        if (auto* f = std::get_if<Fallo>(&r)) return Resultado::fallo(texto_de_fallo(*f));
        const Respuesta& resp = std::get<Respuesta>(r);
        if (resp.estado == 401 || resp.estado == 403) return Resultado::fallo("Usuario o contraseña incorrectos.");
        if (!es_exito(resp)) return Resultado::fallo(mensaje_de_error(resp));
        return Resultado::bien("Conexión exitosa: las credenciales son válidas.");
    } catch (const std::exception& e) {
        return Resultado::fallo(QStringLiteral("No se pudo probar la conexión: ") + QString::fromUtf8(e.what()));
    }
}

// Follows Complement, TaxStamp and Uuid, checking the type at each level, so an incomplete answer
// gives nothing instead of throwing. An empty Uuid also counts as none.
std::optional<QString> uuid_de(const nlohmann::json& respuesta) {
    if (!respuesta.is_object()) return std::nullopt;
    auto c = respuesta.find("Complement");
    if (c == respuesta.end() || !c->is_object()) return std::nullopt;
    auto t = c->find("TaxStamp");
    if (t == c->end() || !t->is_object()) return std::nullopt;
    auto u = t->find("Uuid");
    if (u == t->end() || !u->is_string() || u->get<std::string>().empty()) return std::nullopt;
    return QString::fromStdString(u->get<std::string>());
}

std::optional<QString> texto_de(const nlohmann::json& respuesta, const char* clave) {
    if (!respuesta.is_object()) return std::nullopt;
    auto it = respuesta.find(clave);
    if (it == respuesta.end() || it->is_null()) return std::nullopt;
    // Strings and numbers are accepted, so a folio sent as 15 reads "15"; booleans, lists and
    // objects count as absent. A blank text does too, but any other is returned untrimmed.
    const QString t = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                      : (it->is_number() ? QString::fromStdString(it->dump()) : QString());
    if (t.trimmed().isEmpty()) return std::nullopt;
    return t;
}

// Both addresses change under one lock. An empty one brings back the built-in address, and a
// request already under way keeps the one it took.
void fijar_urls(const QString& sandbox, const QString& produccion) {
    std::lock_guard<std::mutex> g(ajustes().cerrojo);
    ajustes().sandbox = sandbox;
    ajustes().produccion = produccion;
}

// Applies to stamping, downloads and the credentials test alike, from their next request on; 0 or
// less gives each its own limit back.
void fijar_limite_segundos(int segundos) {
    std::lock_guard<std::mutex> g(ajustes().cerrojo);
    ajustes().limite_s = segundos;
}

}  // namespace cfdi
