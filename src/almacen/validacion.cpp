/*
 * Turns a value from outside into one the store may keep, or throws ErrorValidacion with the
 * sentence to show. Amounts and pieces go first through a plain yes/no test, and only a failed one
 * is examined again to find which sentence fits. Texts are checked for shape and then against the
 * calendar, or cut by whole characters. Apart from constant tables and patterns nothing is kept
 * between calls, so the checks need no order.
 */
#include "almacen/validacion.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "base/utilidades.h"
#include "base/vocabulario.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace validacion {

namespace {

// Lets one `que` serve both positions: "el abono" stays as it is in "Falta el abono." and becomes
// "El abono" at the start of a sentence.
QString mayuscula_inicial(const QString& texto) {
    if (texto.isEmpty()) return texto;
    return texto.left(1).toUpper() + texto.mid(1);
}

// The first `n` characters (code points), never half a surrogate pair.
QString primeros(const QString& texto, int n, bool* cortado = nullptr) {
    int unidades = 0;
    // A pair advances two units but counts as one character: "a😀b" with n = 2 stops at unit 3 of
    // 4, so it is cut. A lone high surrogate at the end advances one, which keeps `unidades`
    // within the text.
    for (int vistos = 0; unidades < texto.size() && vistos < n; ++vistos)
        unidades += texto.at(unidades).isHighSurrogate() && unidades + 1 < texto.size() ? 2 : 1;
    if (cortado) *cortado = unidades < texto.size();
    return texto.left(unidades);
}

[[noreturn]] void rechazar(const QString& propia, const QString& hecha) {
    throw ErrorValidacion(propia.isEmpty() ? hecha : propia);
}

}  // namespace

bool dinero_pasa(std::optional<double> valor, Minimo minimo, double maximo) {
    // The test for a value comes first because the rest dereference it. The maximum itself passes;
    // zero passes only with Minimo::cero.
    return valor && std::isfinite(*valor) && (minimo == Minimo::cero ? *valor >= 0 : *valor > 0) && *valor <= maximo;
}

bool piezas_pasan(std::optional<qint64> valor, Minimo minimo, qint64 maximo) {
    return valor && (minimo == Minimo::cero ? *valor >= 0 : *valor > 0) && *valor <= maximo;
}

double dinero(std::optional<double> valor, const QString& que, Minimo minimo, const Frases& f, double maximo) {
    if (dinero_pasa(valor, minimo, maximo)) return *valor;  // the sentences are written only for a refusal
    const QString Que = mayuscula_inicial(que);
    // Must stay ahead of the checks below, which read *valor; rechazar never returns.
    if (!valor) rechazar(f.falta, QStringLiteral("Falta %1.").arg(que));
    // NaN passes every comparison and the engine stores it as NULL: it must stop here.
    if (!std::isfinite(*valor)) rechazar(f.no_numero, QStringLiteral("%1 no es un número válido.").arg(Que));
    if (minimo == Minimo::mayor_que_cero && *valor <= 0)
        rechazar(f.bajo, QStringLiteral("%1 debe ser mayor a cero.").arg(Que));
    if (minimo == Minimo::cero && *valor < 0) rechazar(f.bajo, QStringLiteral("%1 no puede ser negativo.").arg(Que));
    if (*valor > maximo)
        rechazar(f.alto, QStringLiteral("%1 no puede pasar de %2.").arg(Que, formato_moneda(maximo)));
    return *valor;
}

qint64 piezas(std::optional<qint64> valor, const QString& que, Minimo minimo, const Frases& f, qint64 maximo) {
    // Same order as `dinero`, without the finite test, since an integer has no NaN or infinity.
    if (piezas_pasan(valor, minimo, maximo)) return *valor;
    const QString Que = mayuscula_inicial(que);
    if (!valor) rechazar(f.falta, QStringLiteral("Falta %1.").arg(que));
    if (minimo == Minimo::mayor_que_cero && *valor <= 0)
        rechazar(f.bajo, QStringLiteral("%1 debe ser mayor a cero.").arg(Que));
    if (minimo == Minimo::cero && *valor < 0) rechazar(f.bajo, QStringLiteral("%1 no puede ser negativo.").arg(Que));
    if (*valor > maximo)
        rechazar(f.alto, QStringLiteral("%1 no puede pasar de %2 piezas.").arg(Que, formato_numero(double(maximo), 0)));
    return *valor;
}

double porcentaje(std::optional<double> valor, const QString& frase) {
    // NaN is neither below 0 nor above 100, so only isfinite stops it.
    if (!valor || !std::isfinite(*valor) || *valor < 0 || *valor > 100) throw ErrorValidacion(frase);
    return *valor;
}

QString metodo_pago(const QString& metodo) {
    const QString guardado = metodo_pago_guardado(metodo);
    static const QStringList CONOCIDOS = {METODO_EFECTIVO, METODO_TARJETA, METODO_TRANSFERENCIA, METODO_PEDIDO};
    // The stored form is looked up, but the refusal quotes what the caller sent.
    if (!CONOCIDOS.contains(guardado))
        throw ErrorValidacion(QStringLiteral("La forma de pago «%1» no existe: usa Efectivo, Tarjeta, Transferencia o "
                                             "Pedido especial.")
                                  .arg(cita(metodo)));
    return guardado;
}

QString momento_de_entrega(const QString& texto) {
    const QString t = texto.trimmed();
    static const QRegularExpression FORMA(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2})?$"));
    // A day alone is exactly 10 characters. The pattern fixes the shape; the parse then refuses
    // days such as 2023-02-30.
    const bool con_hora = t.size() > 10;
    const bool valido = FORMA.match(t).hasMatch() &&
                        (con_hora ? QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm")).isValid()
                                  : QDate::fromString(t, QStringLiteral("yyyy-MM-dd")).isValid());
    if (!valido)
        throw ErrorValidacion(
            QStringLiteral("La fecha de entrega «%1» no es una fecha y hora válidas.").arg(cita(t)));
    return t;
}

bool es_dia(const QString& texto) {
    static const QRegularExpression FORMA(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    // Whatever follows the tenth character is ignored, so "2024-02-29 18:00" passes; a leading
    // space fails.
    return FORMA.match(texto).hasMatch() && QDate::fromString(texto.left(10), QStringLiteral("yyyy-MM-dd")).isValid();
}

QString texto_de_busqueda(const QString& texto) {
    // Trimmed again because the cut can land just after a space.
    return primeros(texto.trimmed(), LARGO_MAXIMO_BUSQUEDA).trimmed();
}

QString cita(const QString& texto) {
    bool cortado = false;
    const QString corto = primeros(texto, LARGO_MAXIMO_CITA, &cortado);
    return cortado ? corto + QStringLiteral("…") : corto;
}

}  // namespace validacion
