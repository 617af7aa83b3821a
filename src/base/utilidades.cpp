/*
 * Converts between stored values and the texts shown for payment methods, delivery moments, names,
 * discounts and amounts. The delivery functions build on one another: _separar_fecha_hora splits
 * the text, horas_para_entrega measures the distance in hours, and texto_faltan turns that into
 * words and a colour. A moment that can't be read gives no hours and an empty text. The shared
 * data are constant lists filled at start-up.
 */
#include "base/utilidades.h"

#include "base/reloj.h"
#include "base/vocabulario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
QStringList horas() {
    QStringList h;
    // Counts in minutes since midnight, from 420 to 1290 inclusive, which gives 30 entries; 450
    // becomes "07:30".
    for (int minutos = 7 * 60; minutos <= 21 * 60 + 30; minutos += 30)
        h << QStringLiteral("%1:%2").arg(minutos / 60, 2, 10, QLatin1Char('0')).arg(minutos % 60, 2, 10, QLatin1Char('0'));
    return h;
}

// Halves to even, as the time-left texts round.
long long redondeo_par(double x) { return std::llrint(x); }
}  // namespace

// Filled during static initialization, so globals in other source files can't count on these lists
// being ready while they are being built themselves.
const QStringList HORAS_ENTREGA = horas();
const QStringList DIAS_SEMANA_MINUSCULAS = {
    QStringLiteral("lunes"),   QStringLiteral("martes"), QStringLiteral("miércoles"), QStringLiteral("jueves"),
    QStringLiteral("viernes"), QStringLiteral("sábado"), QStringLiteral("domingo")};
const QStringList MESES_MINUSCULAS = {
    QStringLiteral("enero"),      QStringLiteral("febrero"), QStringLiteral("marzo"),     QStringLiteral("abril"),
    QStringLiteral("mayo"),       QStringLiteral("junio"),   QStringLiteral("julio"),     QStringLiteral("agosto"),
    QStringLiteral("septiembre"), QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre")};

QString etiqueta_metodo_pago(const QString& valor) {
    return valor == METODO_PEDIDO ? ETIQUETA_PEDIDO : valor;
}

// Inverse of etiqueta_metodo_pago for the special-order pair; the other methods pass through both
// unchanged.
QString metodo_pago_guardado(const QString& etiqueta) {
    return etiqueta == ETIQUETA_PEDIDO ? METODO_PEDIDO : etiqueta;
}

QString unir_fecha_hora(const QString& fecha, const QString& hora) {
    const QString f = fecha.trimmed(), h = hora.trimmed();
    if (f.isEmpty() || h.isEmpty()) return f;
    return f + QLatin1Char(' ') + h;
}

std::pair<QString, QString> _separar_fecha_hora(const QString& valor) {
    const QString t = valor.trimmed();
    const int blanco = t.indexOf(QLatin1Char(' '));
    if (blanco < 0) return {t, QString()};
    return {t.left(blanco), t.mid(blanco + 1).trimmed()};
}

std::optional<double> horas_para_entrega(const QString& fecha_hora, const std::optional<QDateTime>& ahora) {
    auto [fecha, hora] = _separar_fecha_hora(fecha_hora);
    if (fecha.isEmpty()) return std::nullopt;
    // A date alone counts as due at the end of that day: at 21:59 the same day the answer is 2.0.
    if (hora.isEmpty()) hora = QStringLiteral("23:59");
    const QDateTime momento =
        QDateTime::fromString(fecha + QLatin1Char(' ') + hora, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!momento.isValid()) return std::nullopt;
    const QDateTime desde = ahora ? *ahora : reloj::ahora();
    return double(desde.msecsTo(momento)) / 3600000.0;
}

// The unit and colour are chosen from the unrounded hours and only then is the number rounded, so
// 23.7 reads "faltan 24 h" and 0.995 reads "faltan 60 min". Ties go to the even number: 60 hours
// are 2.5 days and read "faltan 2 d".
std::pair<QString, QString> texto_faltan(const QString& fecha_hora, const std::optional<QDateTime>& ahora) {
    const auto h = horas_para_entrega(fecha_hora, ahora);
    if (!h) return {QString(), QStringLiteral("#555555")};
    if (*h < 0) {
        const double d = -*h;
        if (d < 24) return {QStringLiteral("⚠ vencida hace %1 h").arg(redondeo_par(d)), QStringLiteral("#c62828")};
        return {QStringLiteral("⚠ vencida hace %1 d").arg(redondeo_par(d / 24)), QStringLiteral("#c62828")};
    }
    if (*h < 1) return {QStringLiteral("faltan %1 min").arg(redondeo_par(*h * 60)), QStringLiteral("#c62828")};
    if (*h < 24)
        return {QStringLiteral("faltan %1 h").arg(redondeo_par(*h)),
                *h < 4 ? QStringLiteral("#ef6c00") : QStringLiteral("#2e7d32")};
    return {QStringLiteral("faltan %1 d").arg(redondeo_par(*h / 24)), QStringLiteral("#2e7d32")};
}

std::pair<QString, QString> fecha_en_palabras(const QString& fecha_hora) {
    const auto [fecha, hora] = _separar_fecha_hora(fecha_hora);
    if (fecha.isEmpty()) return {QString(), QString()};
    const QDate dia = QDate::fromString(fecha, QStringLiteral("yyyy-MM-dd"));
    // A date that can't be parsed is handed back trimmed, with any hour still inside the first
    // text.
    if (!dia.isValid()) return {fecha_hora.trimmed(), QString()};
    return {QStringLiteral("%1 %2 de %3")
                .arg(DIAS_SEMANA_MINUSCULAS[dia.dayOfWeek() - 1])
                .arg(dia.day())
                .arg(MESES_MINUSCULAS[dia.month() - 1]),
            hora};
}

bool _nombre_tiene_al_menos_3_palabras(const QString& nombre) {
    return nombre.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3;
}

bool _validar_texto_nombre(const QString& valor_propuesto) {
    for (const QChar c : valor_propuesto) {
        const ushort u = c.unicode();
        // 0xC0 to 0xFF holds accented Latin-1 letters such as á, ñ and ü, so Spanish names pass.
        // Digits and dots are refused, and an empty text is accepted.
        const bool letra = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0xC0 && u <= 0xFF);
        if (!(letra || c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('-'))) return false;
    }
    return true;
}

QString _formato_descuento(std::optional<double> valor) {
    if (!valor || *valor == 0) return QStringLiteral("0%");
    char buf[64];
    // %g drops trailing zeros and keeps six significant digits: 10.0 gives "10%" and 12.5 gives
    // "12.5%".
    std::snprintf(buf, sizeof buf, "%g", *valor);
    return QString::fromLatin1(buf) + QLatin1Char('%');
}

QString _normalizar_destino_atajo(const QString& destino) {
    if (destino.startsWith(QLatin1String("tab:")) || destino.startsWith(QLatin1String("accion:"))) return destino;
    return QStringLiteral("tab:") + destino;
}

double redondear_2(double monto) {
    // When monto * 100 comes out a whole number n, monto lies within a thousandth of a cent of
    // n / 100, which is then exactly what "%.2f" prints and strtod reads back.
    const double centavos = monto * 100;
    // This shortcut spares amounts already in whole cents the trip through text. 2.675 gives
    // 267.5, which isn't whole, so it goes through "%.2f" and comes back as 2.67, since its binary
    // value lies just under 2.675.
    if (std::abs(centavos) < 1e15 && centavos == std::nearbyint(centavos)) return centavos / 100;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", monto);
    return std::strtod(buf, nullptr);
}

QString formato_numero(double valor, int decimales) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", decimales, valor);
    QString t = QString::fromLatin1(buf);
    const bool negativo = t.startsWith(QLatin1Char('-'));
    if (negativo) t.remove(0, 1);
    const int punto = t.indexOf(QLatin1Char('.'));
    QString entera = punto < 0 ? t : t.left(punto);
    const QString resto = punto < 0 ? QString() : t.mid(punto);
    // Works from the right so the positions still to come stay valid: "1234567" gets commas at 4
    // and then 1, giving "1,234,567". Stopping at i > 0 keeps "123" from starting with a comma.
    for (int i = entera.size() - 3; i > 0; i -= 3) entera.insert(i, QLatin1Char(','));
    // "-0.00" reads as "0.00": no amount is below zero once rounded away.
    const bool cero = std::none_of(t.begin(), t.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    return (negativo && !cero ? QStringLiteral("-") : QString()) + entera + resto;
}

QString formato_moneda(double monto) { return QLatin1Char('$') + formato_numero(monto, 2); }
