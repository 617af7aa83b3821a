#pragma once
// Small pure helpers shared by every subsystem: payment-method words, delivery
// moments, name checks, discount and money texts. Depends on no other module.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// Delivery hours offered for a special order: 07:00 to 21:30 every half hour.
extern const QStringList HORAS_ENTREGA;
inline const QString HORA_ENTREGA_POR_OMISION = QStringLiteral("18:00");
extern const QStringList DIAS_SEMANA_MINUSCULAS;
extern const QStringList MESES_MINUSCULAS;

QString etiqueta_metodo_pago(const QString& valor);
QString metodo_pago_guardado(const QString& etiqueta);

QString unir_fecha_hora(const QString& fecha, const QString& hora);
std::pair<QString, QString> _separar_fecha_hora(const QString& valor);
// Hours from `ahora` (default: now) to the delivery moment; negative once passed.
std::optional<double> horas_para_entrega(const QString& fecha_hora,
                                         const std::optional<QDateTime>& ahora = std::nullopt);
// (text, colour) of the time left before a delivery.
std::pair<QString, QString> texto_faltan(const QString& fecha_hora,
                                         const std::optional<QDateTime>& ahora = std::nullopt);
std::pair<QString, QString> fecha_en_palabras(const QString& fecha_hora);

bool _nombre_tiene_al_menos_3_palabras(const QString& nombre);
bool _validar_texto_nombre(const QString& valor_propuesto);
QString _formato_descuento(std::optional<double> valor);
QString _normalizar_destino_atajo(const QString& destino);

// Money and numbers, never through the machine's locale.
// Correct decimal rounding of the binary value to 2 places ("%.2f" semantics).
double redondear_2(double monto);
// "1,234.50": thousands commas, `decimales` decimals.
QString formato_numero(double valor, int decimales = 2);
// "$1,234.50" (a negative amount reads "$-1,234.50").
QString formato_moneda(double monto);
// Two amounts are equal when they differ by less than the tolerance.
inline bool montos_iguales(double a, double b, double tolerancia = 0.005) {
    return (a > b ? a - b : b - a) < tolerancia;
}
