#pragma once
// The phone protocol's one JSON form: keys sorted by code point, no blanks, UTF-8 as
// itself, integers as integers, whole reals with ".0". It is both what travels inside
// an envelope and what the snapshot's fingerprint is taken over, so both sides agree
// byte for byte.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace movil {

using json = nlohmann::json;

// Deepest nesting a phone may send; deeper input is refused before it is built.
inline constexpr int PROFUNDIDAD_MAXIMA_JSON = 32;

// The canonical UTF-8 bytes of a value. Raises std::invalid_argument for a text
// that is not valid UTF-8 (nothing the store hands out ever is).
QByteArray json_canonico(const json& datos);

// SHA-256 of the canonical form, 64 lower-case hexadecimal characters.
QString huella(const json& datos);

// A JSON text from the network: UTF-8 and well formed, nested at most
// PROFUNDIDAD_MAXIMA_JSON deep. Anything else raises ErrorJsonAjeno with what was wrong.
class ErrorJsonAjeno : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
json leer_json_ajeno(const QByteArray& bytes);

// json <-> QString helpers for the texts of the store.
inline json texto_json(const QString& s) { return s.toStdString(); }
inline QString texto_de_json(const json& j) { return QString::fromStdString(j.get<std::string>()); }

}  // namespace movil
