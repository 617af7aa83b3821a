#pragma once
// The answer of every call to an outside service, the printer and the e-mail
// server: a success flag and its data. These calls never throw; the screen
// shows `mensaje()` when `exito` is false.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

struct Resultado {
    // On success: the service's decoded answer (record or list), the raw bytes
    // of a download, or a readable message. On failure: the message itself, or
    // a record whose key "error" holds it.
    using Datos = std::variant<QString, nlohmann::json, QByteArray>;

    bool exito = false;
    Datos datos;

    static Resultado bien(const QString& mensaje) { return {true, mensaje}; }
    static Resultado bien(const char* mensaje) { return bien(QString::fromUtf8(mensaje)); }
    static Resultado bien(nlohmann::json respuesta) { return {true, std::move(respuesta)}; }
    static Resultado bien(const QByteArray& bytes) { return {true, bytes}; }
    static Resultado fallo(const QString& mensaje) { return {false, mensaje}; }
    static Resultado fallo(const char* mensaje) { return fallo(QString::fromUtf8(mensaje)); }
    // For calls whose success answer is a record: {"error": mensaje}.
    static Resultado fallo_registro(const QString& mensaje) {
        return {false, nlohmann::json{{"error", mensaje.toStdString()}}};
    }

    // The readable text: the message, a JSON text, or a record's "error"; empty otherwise.
    QString mensaje() const {
        if (auto t = std::get_if<QString>(&datos)) return *t;
        if (auto j = std::get_if<nlohmann::json>(&datos)) {
            if (j->is_string()) return QString::fromStdString(j->get<std::string>());
            if (j->is_object()) {
                auto it = j->find("error");
                if (it != j->end())
                    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                           : QString::fromStdString(it->dump());
            }
        }
        return {};
    }

    // The decoded answer, or nullptr when the data is not JSON.
    const nlohmann::json* json() const { return std::get_if<nlohmann::json>(&datos); }
    const QByteArray* bytes() const { return std::get_if<QByteArray>(&datos); }

    explicit operator bool() const { return exito; }
};
