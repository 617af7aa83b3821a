#pragma once
// A row as the engine hands it out: addressable by column name and by position,
// each value keeping its storage class (integer, real, text, null, blob).
#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// One SQLite value; also what statements bind.
class Valor {
public:
    using Dato = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    Valor() = default;
    Valor(std::nullopt_t) {}
    Valor(int v) : dato_(qint64(v)) {}
    Valor(long v) : dato_(qint64(v)) {}
    Valor(long long v) : dato_(qint64(v)) {}
    Valor(bool v) : dato_(qint64(v ? 1 : 0)) {}
    Valor(double v) : dato_(v) {}
    Valor(const QString& v) : dato_(v) {}
    Valor(const char* v) : dato_(QString::fromUtf8(v)) {}
    Valor(const QByteArray& v) : dato_(v) {}
    template <typename T>
    Valor(const std::optional<T>& v) : dato_(v ? Valor(*v).dato_ : Dato()) {}

    bool es_nulo() const { return std::holds_alternative<std::monostate>(dato_); }
    bool es_entero() const { return std::holds_alternative<qint64>(dato_); }
    bool es_real() const { return std::holds_alternative<double>(dato_); }
    bool es_texto() const { return std::holds_alternative<QString>(dato_); }
    bool es_blob() const { return std::holds_alternative<QByteArray>(dato_); }

    // Conversions in the engine's spirit: a null reads 0 or the empty text,
    // a real stored in an INTEGER column reads as the real it is.
    qint64 entero() const;
    double real() const;
    QString texto() const;
    bool booleano() const { return entero() != 0; }

    const Dato& dato() const { return dato_; }
    bool operator==(const Valor& otro) const { return dato_ == otro.dato_; }

private:
    Dato dato_;
};

using Parametros = std::vector<Valor>;

// Optional texts are stored as NULL when empty.
inline Valor nulo_si_vacio(const QString& texto) {
    if (texto.isEmpty()) return {};
    return Valor(texto);
}

class Fila {
public:
    Fila() = default;
    Fila(std::shared_ptr<const QStringList> columnas, std::vector<Valor> valores)
        : columnas_(std::move(columnas)), valores_(std::make_shared<std::vector<Valor>>(std::move(valores))) {}

    const QStringList& keys() const;
    int size() const { return valores_ ? int(valores_->size()) : 0; }
    bool contiene(QAnyStringView columna) const { return indice(columna) >= 0; }

    // Reading a column the query did not select is an error (std::out_of_range).
    const Valor& operator[](QAnyStringView columna) const;
    const Valor& at(int posicion) const;

    qint64 entero(QAnyStringView c) const { return (*this)[c].entero(); }
    double real(QAnyStringView c) const { return (*this)[c].real(); }
    QString texto(QAnyStringView c) const { return (*this)[c].texto(); }
    bool booleano(QAnyStringView c) const { return (*this)[c].booleano(); }
    bool es_nulo(QAnyStringView c) const { return (*this)[c].es_nulo(); }
    std::optional<qint64> opt_entero(QAnyStringView c) const;
    std::optional<double> opt_real(QAnyStringView c) const;
    std::optional<QString> opt_texto(QAnyStringView c) const;

    // Adds or replaces one value (for lookups that add computed columns).
    void poner(const QString& columna, Valor valor);

private:
    int indice(QAnyStringView columna) const;

    // Shared between copies and copied before a change: pages keep and filter tens of
    // thousands of rows, and a copy of a row must cost no more than a pointer.
    std::shared_ptr<const QStringList> columnas_;
    std::shared_ptr<std::vector<Valor>> valores_;
};

using Filas = std::vector<Fila>;

// The row records of the data store, named after their tables.
using Producto = Fila;
using Variante = Fila;
using Venta = Fila;
using VentaDetalle = Fila;
using Abono = Fila;
using Devolucion = Fila;
using DevolucionDetalle = Fila;
using Compra = Fila;
using CompraDetalle = Fila;
using ListaCompra = Fila;
using ListaCompraDetalle = Fila;
using CobroTerminal = Fila;
using FacturaCfdi = Fila;
using Empleado = Fila;
using ImpresoraConfigurada = Fila;
using Cliente = Fila;
using Proveedor = Fila;
using Servicio = Fila;
using Promocion = Fila;
using MovimientoCaja = Fila;
using MovimientoInventario = Fila;
using TurnoCaja = Fila;
using RegistroAuditoria = Fila;
using MovilOperacion = Fila;
