#pragma once
// The two kinds of failure the data store raises.
#include <QString>
#include <stdexcept>

// A refusal: one complete Spanish sentence that the screen shows unchanged.
class ErrorValidacion : public std::runtime_error {
public:
    explicit ErrorValidacion(const QString& mensaje)
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}
    const QString& mensaje() const noexcept { return mensaje_; }

private:
    QString mensaje_;
};

// A storage failure: the engine's own text and result code.
class ErrorBaseDatos : public std::runtime_error {
public:
    ErrorBaseDatos(const QString& texto, int codigo)
        : std::runtime_error(texto.toStdString()), texto_(texto), codigo_(codigo) {}
    const QString& texto() const noexcept { return texto_; }
    // Primary SQLite result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...).
    int codigo() const noexcept { return codigo_ & 0xff; }
    int codigo_extendido() const noexcept { return codigo_; }

private:
    QString texto_;
    int codigo_;
};
