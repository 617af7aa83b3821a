/*
 * Writes JSON in the fixed byte form that huella hashes, and reads foreign JSON through a callback
 * that halts the parser at excessive depth; library errors leave as standard or module exceptions.
 */
#include "movil/json_canonico.h"

#include <QCryptographicHash>

namespace movil {

QByteArray json_canonico(const json& datos) {
    try {
        // nlohmann's object is a std::map over UTF-8 bytes: byte order is code-point order.
        const std::string s = datos.dump(-1, ' ', false, json::error_handler_t::strict);
        return QByteArray(s.data(), qsizetype(s.size()));
    } catch (const json::type_error& e) {
        throw std::invalid_argument(e.what());
    }
}

QString huella(const json& datos) {
    return QString::fromLatin1(QCryptographicHash::hash(json_canonico(datos), QCryptographicHash::Sha256).toHex());
}

namespace {
struct DemasiadoHondo {};
}  // namespace

json leer_json_ajeno(const QByteArray& bytes) {
    const auto vigilar = [](int profundidad, json::parse_event_t evento, json&) {
        // The outermost container is depth 0, so the 32nd level arrives as 31 and passes, while
        // the 33rd arrives as 32 and throws. Returning false would merely discard the value and
        // parse on.
        if ((evento == json::parse_event_t::object_start || evento == json::parse_event_t::array_start) &&
            profundidad >= PROFUNDIDAD_MAXIMA_JSON)
            throw DemasiadoHondo{};
        return true;
    };
    try {
        return json::parse(bytes.constBegin(), bytes.constEnd(), vigilar);
    } catch (const DemasiadoHondo&) {
        throw ErrorJsonAjeno("demasiados niveles anidados");
    } catch (const json::exception& e) {
        throw ErrorJsonAjeno(e.what());
    }
}

}  // namespace movil
