/*
 * Converts single values between storage classes and finds a row's values by column name. Named
 * reads go through `indice`, whose result serves both the name list and the value vector, so the
 * two must keep the same order and length. Copies of a row share both, and `poner` replaces or
 * detaches what is shared before it changes anything.
 */
#include "base/fila.h"

#include <stdexcept>
#include <type_traits>

// A real is cut toward zero (2.9 gives 2, -2.9 gives -2). A text must be a whole integer once
// trimmed: " 42 " gives 42, but "3.7" gives 0, as does one too large.
qint64 Valor::entero() const {
    if (auto e = std::get_if<qint64>(&dato_)) return *e;
    if (auto r = std::get_if<double>(&dato_)) return qint64(*r);
    if (auto t = std::get_if<QString>(&dato_)) return t->trimmed().toLongLong();
    return 0;
}

double Valor::real() const {
    if (auto r = std::get_if<double>(&dato_)) return *r;
    if (auto e = std::get_if<qint64>(&dato_)) return double(*e);
    if (auto t = std::get_if<QString>(&dato_)) return t->trimmed().toDouble();
    return 0.0;
}

QString Valor::texto() const {
    if (auto t = std::get_if<QString>(&dato_)) return *t;
    if (auto e = std::get_if<qint64>(&dato_)) return QString::number(*e);
    // Seventeen significant digits let every finite double be read back exactly, at the price of
    // 0.1 showing as 0.10000000000000001.
    if (auto r = std::get_if<double>(&dato_)) return QString::number(*r, 'g', 17);
    if (auto b = std::get_if<QByteArray>(&dato_)) return QString::fromUtf8(*b);
    return {};
}

const QStringList& Fila::keys() const {
    // Static, so the returned reference outlives the call for a row without columns.
    static const QStringList vacia;
    return columnas_ ? *columnas_ : vacia;
}

// Matching is case-sensitive and the first match wins: of two columns with one name, the second is
// reachable only by position.
int Fila::indice(QAnyStringView columna) const {
    if (!columnas_) return -1;
    const QStringList& columnas = *columnas_;
    const auto general = [&] {
        for (int i = 0; i < columnas.size(); ++i)
            if (QAnyStringView::equal(columna, columnas[i])) return i;
        return -1;
    };
    return columna.visit([&](auto vista) -> int {
        if constexpr (std::is_same_v<decltype(vista), QStringView>) {
            return general();
        } else {
            // A name written in the code, in one-byte units: when it is ASCII, as column
            // names are, its length and its units compare directly with the names', which
            // spares the general comparison's conversion on every column of the row.
            const auto* p = reinterpret_cast<const uchar*>(vista.data());
            const qsizetype n = vista.size();
            // Past ASCII, byte and UTF-16 lengths may differ ("ñ" is two bytes in UTF-8 but one
            // unit), so the length test below would miss a matching name.
            for (qsizetype k = 0; k < n; ++k)
                if (p[k] >= 0x80) return general();
            for (int i = 0; i < columnas.size(); ++i) {
                const QString& c = columnas[i];
                // Equal lengths also keep the unit loop below inside both texts.
                if (c.size() != n) continue;
                const QChar* q = c.constData();
                qsizetype k = 0;
                while (k < n && q[k].unicode() == p[k]) ++k;
                if (k == n) return i;
            }
            return -1;
        }
    });
}

const Valor& Fila::operator[](QAnyStringView columna) const {
    const int i = indice(columna);
    if (i < 0) throw std::out_of_range("columna no seleccionada: " + columna.toString().toStdString());
    return (*valores_)[size_t(i)];
}

const Valor& Fila::at(int posicion) const {
    if (posicion < 0 || posicion >= size()) throw std::out_of_range("posición fuera de la fila");
    return (*valores_)[size_t(posicion)];
}

// Empty only for a stored null; a column that was not selected still throws from operator[].
std::optional<qint64> Fila::opt_entero(QAnyStringView c) const {
    const Valor& v = (*this)[c];
    return v.es_nulo() ? std::nullopt : std::optional<qint64>(v.entero());
}

std::optional<double> Fila::opt_real(QAnyStringView c) const {
    const Valor& v = (*this)[c];
    return v.es_nulo() ? std::nullopt : std::optional<double>(v.real());
}

std::optional<QString> Fila::opt_texto(QAnyStringView c) const {
    const Valor& v = (*this)[c];
    return v.es_nulo() ? std::nullopt : std::optional<QString>(v.texto());
}

void Fila::poner(const QString& columna, Valor valor) {
    // The values may be shared with copies of this row: they are copied before the change.
    if (!valores_)
        valores_ = std::make_shared<std::vector<Valor>>();
    else if (valores_.use_count() > 1)
        valores_ = std::make_shared<std::vector<Valor>>(*valores_);
    const int i = indice(columna);
    if (i >= 0) {
        (*valores_)[size_t(i)] = std::move(valor);
        return;
    }
    // The name list is shared by the rows of a query, so this row gets its own extended copy. Name
    // and value are both appended last: adding a third column puts each at index 2.
    auto nuevas = std::make_shared<QStringList>(keys());
    nuevas->append(columna);
    columnas_ = std::move(nuevas);
    valores_->push_back(std::move(valor));
}
