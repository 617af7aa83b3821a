#pragma once
// What enters the data store from a screen, the phone or a file is checked here, in one
// place: amounts of money, pieces, percentages, the payment method, the delivery moment,
// period bounds, and the texts a search takes and a refusal quotes. Every check raises
// ErrorValidacion with one complete Spanish sentence; an operation passes the sentences
// its own rules give and the others are made from the name of the figure.
#include <QString>
#include <optional>

namespace validacion {

// The screens' money fields stop at 1,000,000: nothing beyond it is a real amount here.
inline constexpr double MONTO_MAXIMO = 1'000'000;
// The largest quantity field of the screens (stock, purchases, movements).
inline constexpr qint64 PIEZAS_MAXIMAS = 1'000'000;
// A search text longer than this matches no name anyway; the engine refuses patterns past 50,000 bytes.
inline constexpr int LARGO_MAXIMO_BUSQUEDA = 200;
// User text quoted inside a refusal.
inline constexpr int LARGO_MAXIMO_CITA = 60;

enum class Minimo { cero, mayor_que_cero };

// Sentences of one figure; an empty one is made from the figure's name.
struct Frases {
    QString falta{};      // no value given
    QString no_numero{};  // not a number or infinite
    QString bajo{};       // below the minimum
    QString alto{};       // above the maximum
};

// `que` names the figure in lower case as it reads inside a sentence: "el abono",
// "el precio de 'Concha'". Returns the value when it passes.
double dinero(std::optional<double> valor, const QString& que, Minimo minimo, const Frases& frases = {},
              double maximo = MONTO_MAXIMO);
qint64 piezas(std::optional<qint64> valor, const QString& que, Minimo minimo, const Frases& frases = {},
              qint64 maximo = PIEZAS_MAXIMAS);
// Whether `dinero` and `piezas` would let the value pass: a caller whose sentences cost
// something to write (a line's name quoted) asks first.
bool dinero_pasa(std::optional<double> valor, Minimo minimo, double maximo = MONTO_MAXIMO);
bool piezas_pasan(std::optional<qint64> valor, Minimo minimo, qint64 maximo = PIEZAS_MAXIMAS);
// A per cent from 0 to 100; anything else (not a number included) is refused with `frase`.
double porcentaje(std::optional<double> valor, const QString& frase);

// The stored form of a payment method ("Pedido especial" is stored as "Apartado"); an unknown one is refused.
QString metodo_pago(const QString& metodo);
// A delivery moment: a real day and time "%Y-%m-%d %H:%M" (or a day alone, the older form), trimmed.
QString momento_de_entrega(const QString& texto);
// Whether a period bound names a real day: "%Y-%m-%d" at its start, as a calendar has it.
bool es_dia(const QString& texto);

// A search text, trimmed and cut to LARGO_MAXIMO_BUSQUEDA characters.
QString texto_de_busqueda(const QString& texto);
// User text as a refusal quotes it: cut to LARGO_MAXIMO_CITA characters, "…" marking the cut.
QString cita(const QString& texto);

}  // namespace validacion
