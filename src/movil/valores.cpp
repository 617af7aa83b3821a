/*
 * Turns the loosely typed JSON of a phone operation into values the shop can store, or refuses it
 * with a sentence built from the caller's description of the field. Numbers may arrive as JSON
 * numbers or as text; both pass through the same range checks before any narrowing cast.
 * References are resolved to desktop ids, directly or through the recorded result of an earlier
 * operation. Corrections are merged field by field by comparing normalized texts, and fields that
 * clash are named in a notice. The last functions build display texts for amounts and articles.
 */
#include "movil/valores.h"

#include "almacen/catalogo_comun.h"
#include "almacen/database.h"
#include "base/reloj.h"
#include "base/utilidades.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace movil {

namespace {

// 2^63: a real at or beyond it fits no 64-bit integer.
constexpr double LIMITE_64 = 9223372036854775808.0;
// More digits than this in a number text fit no integer and no exact amount.
constexpr int MAXIMO_DE_DIGITOS = 18;

QString falta(const QString& que) { return QStringLiteral("Falta %1.").arg(que); }

// Counts digits wherever they stand, so "1.5e10" has four: leading zeros, decimals and exponent
// digits all use up the limit.
int digitos(const QString& s) {
    int n = 0;
    for (QChar c : s)
        if (c.isDigit()) ++n;
    return n;
}

// A number text as a real: digits with an optional sign, point and exponent, or the
// words for infinity and not-a-number. Nothing else (no decimal comma, no blanks inside).
struct NumeroLeido {
    bool valido = false;
    bool largo = false;  // more digits than any number the shop uses
    double valor = 0;
};
NumeroLeido leer_numero(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    static const QRegularExpression palabra(QStringLiteral(R"(^[+-]?(inf|infinity|nan)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    NumeroLeido r;
    // The words count as valid numbers here so that callers can answer them with their own
    // sentence after testing for finiteness.
    if (palabra.match(texto).hasMatch()) {
        r.valido = true;
        r.valor = texto.contains(QLatin1String("nan"), Qt::CaseInsensitive)
                      ? std::numeric_limits<double>::quiet_NaN()
                      : (texto.startsWith(QLatin1Char('-')) ? -1 : 1) * std::numeric_limits<double>::infinity();
        return r;
    }
    if (!forma.match(texto).hasMatch()) return r;
    r.valido = true;
    r.largo = digitos(texto) > MAXIMO_DE_DIGITOS;
    // An exponent too large for a double, as in "1e400", gives infinity, which the callers'
    // finiteness test then catches.
    r.valor = texto.toDouble();
    return r;
}

// A JSON number as a real; none for anything else (a yes/no value included).
std::optional<double> real_de(const json& v) {
    if (v.is_number_float()) return v.get<double>();
    // The library counts unsigned integers as integers too, so they are excluded here and read
    // with their own type below; a value above the signed range would otherwise turn negative.
    if (v.is_number_integer() && !v.is_number_unsigned()) return double(v.get<qint64>());
    if (v.is_number_unsigned()) return double(v.get<quint64>());
    return std::nullopt;
}

}  // namespace

const std::map<QString, QString>& NOMBRE_DEL_CAMPO() {
    static const std::map<QString, QString> nombres = {
        {QStringLiteral("nombre"), QStringLiteral("el nombre")},
        {QStringLiteral("telefono"), QStringLiteral("el teléfono")},
        {QStringLiteral("correo"), QStringLiteral("el correo")},
        {QStringLiteral("direccion"), QStringLiteral("la dirección")},
        {QStringLiteral("categoria"), QStringLiteral("la categoría")},
        {QStringLiteral("precio_venta"), QStringLiteral("el precio")},
        {QStringLiteral("stock_minimo"), QStringLiteral("el mínimo")},
        {QStringLiteral("talla"), QStringLiteral("el tamaño")},
        {QStringLiteral("color"), QStringLiteral("el sabor")},
    };
    return nombres;
}

QString _texto(const json& valor) {
    if (valor.is_null()) return {};
    if (valor.is_string()) return texto_de_json(valor).trimmed();
    // Bytes that are not valid UTF-8 are replaced instead of making dump throw. A number 12
    // becomes "12" and a true becomes "true".
    return QString::fromStdString(valor.dump(-1, ' ', false, json::error_handler_t::replace)).trimmed();
}

QString cortar(const QString& texto, int n) {
    qsizetype i = 0;
    // A surrogate pair moves the index by two but counts as one character. With n = 2, a letter
    // followed by an emoji gives an index of 1 and then 3, so both are kept whole. A lone
    // surrogate counts as one.
    for (int puntos = 0; i < texto.size() && puntos < n; ++puntos)
        i += (texto.at(i).isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return texto.left(i);
}

// Works on the text form, so a number sent without quotes is accepted too: "+52 (55) 12" gives
// "525512". Digits of other scripts are dropped.
QString _solo_digitos(const json& valor) {
    QString r;
    for (QChar c : _texto(valor))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) r += c;
    return r;
}

QString _mayuscula(const QString& que) {
    if (que.isEmpty()) return que;
    return que.left(1).toUpper() + que.mid(1);
}

// The result refers into `op`, so the operation must outlive it.
const json& _datos(const json& op) {
    if (op.is_object()) {
        const auto d = op.find("datos");
        if (d != op.end() && d->is_object()) return *d;
    }
    throw ErrorValidacion(QStringLiteral("La operación llegó sin sus datos."));
}

qint64 _entero(const json& valor, const QString& que) {
    if (valor.is_number_integer()) {
        // An unsigned value above the signed maximum would wrap to a negative id or amount.
        if (valor.is_number_unsigned() && valor.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw ErrorValidacion(falta(que));
        return valor.get<qint64>();
    }
    if (valor.is_number_float()) {
        const double x = valor.get<double>();
        // Casting a real outside the 64-bit range is undefined, so the limits are tested first.
        // The lower one is inclusive because -2^63 itself fits, while 2^63 does not.
        if (!std::isfinite(x) || x >= LIMITE_64 || x < -LIMITE_64) throw ErrorValidacion(falta(que));
        // Drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3. Text gets no such
        // leniency; "3.9" fails the pattern below.
        return qint64(std::trunc(x));
    }
    if (valor.is_string()) {
        static const QRegularExpression entero(QStringLiteral(R"(^[+-]?\d+$)"));
        const QString t = texto_de_json(valor).trimmed();
        // Eighteen digits always fit a signed 64-bit integer, so the conversion that follows
        // cannot overflow.
        if (!entero.match(t).hasMatch() || digitos(t) > MAXIMO_DE_DIGITOS) throw ErrorValidacion(falta(que));
        return t.toLongLong();
    }
    throw ErrorValidacion(falta(que));  // yes/no, null, lists, objects
}

double _dinero(const json& valor, const QString& que) {
    double x = 0;
    if (const auto r = real_de(valor)) {
        x = *r;
    } else if (valor.is_string()) {
        const NumeroLeido n = leer_numero(texto_de_json(valor).trimmed());
        if (!n.valido || n.largo) throw ErrorValidacion(falta(que));
        x = n.valor;
    } else {
        throw ErrorValidacion(falta(que));
    }
    // The order of these tests decides which sentence the phone shows: infinity and not-a-number
    // first, then amounts out of range, then negative ones.
    if (!std::isfinite(x)) throw ErrorValidacion(QStringLiteral("%1 no es un número.").arg(_mayuscula(que)));
    if (x >= LIMITE_64 || x <= -LIMITE_64) throw ErrorValidacion(falta(que));
    // Tested before rounding, so -0.001 is refused instead of being rounded to zero.
    if (x < 0) throw ErrorValidacion(QStringLiteral("%1 no puede ser negativo.").arg(_mayuscula(que)));
    return redondear_2(x);
}

int _piezas(const json& valor, const QString& que, bool permitir_cero) {
    const QString Que = _mayuscula(que);
    double x = 0;
    if (const auto r = real_de(valor)) {
        x = *r;
    } else if (valor.is_string()) {
        // A decimal comma is accepted here, unlike in _dinero: "3,0" becomes 3.0 and passes as 3,
        // while "2,5" becomes 2.5 and is refused below for not being whole.
        const NumeroLeido n = leer_numero(texto_de_json(valor).trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
        if (!n.valido) throw ErrorValidacion(QStringLiteral("%1 tiene que ser un número.").arg(Que));
        if (n.largo) throw ErrorValidacion(falta(que));
        x = n.valor;
    } else {
        throw ErrorValidacion(QStringLiteral("%1 tiene que ser un número.").arg(Que));
    }
    if (!std::isfinite(x) || x != std::trunc(x))
        throw ErrorValidacion(QStringLiteral("%1 va en piezas enteras.").arg(Que));
    // Zero passes only when the caller allows it; a negative count is refused either way.
    if (x < 0 || (x == 0 && !permitir_cero))
        throw ErrorValidacion(QStringLiteral("%1 tiene que ser mayor que cero.").arg(Que));
    // Stock and quantities are stored as whole numbers the engine adds up.
    if (x > std::numeric_limits<int>::max()) throw ErrorValidacion(falta(que));
    return int(x);
}

// Reads the first 19 characters as a date and time, so a trailing fraction of a second is ignored.
// A text that does not parse, or a moment later than this computer's clock, is replaced by the
// current time cut to whole seconds; nothing is refused.
QDateTime _momento(const json& texto) {
    const QDateTime ahora = reloj::ahora();
    const QDateTime leido =
        QDateTime::fromString(_texto(texto).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!leido.isValid() || leido > ahora) return ahora.addMSecs(-ahora.time().msec());
    return leido;
}

QString _categoria(Database& db, const json& escrita) {
    // Trimmed again after the cut, since the thirtieth character may be a blank.
    const QString nombre = cortar(_texto(escrita), 30).trimmed();
    if (nombre.isEmpty()) return QStringLiteral("Otros");
    // An equivalent category already available wins over the spelling received, so a new one is
    // added only when none matches.
    if (const auto igual = categoria_equivalente(nombre, categorias_disponibles(db))) return *igual;
    return db.agregar_categoria_propia(nombre, OPCIONES_CATEGORIA);
}

// Finds the desktop id a reference stands for. An id takes precedence; the uuid of the operation
// that created the row is the fallback.
qint64 _resolver(Database& db, const json& ref, const QString& que) {
    if (!ref.is_object()) throw ErrorValidacion(QStringLiteral("Falta decir cuál es %1.").arg(que));
    const auto id = ref.find("id");
    // A null or empty id counts as absent, so the uuid still gets its turn.
    if (id != ref.end() && !id->is_null() && !(id->is_string() && id->get<std::string>().empty()))
        return _entero(*id, que);
    const auto uuid = ref.find("uuid");
    if (uuid != ref.end() && uuid->is_string() && !uuid->get<std::string>().empty()) {
        const auto registro = db.movil_operacion(texto_de_json(*uuid));
        // No record yet means the creating operation may still arrive, hence the separate
        // exception type, which a caller can tell apart from a final refusal.
        if (!registro)
            throw ErrorTodaviaNoLlega(QStringLiteral("%1 todavía no llega a la computadora.").arg(_mayuscula(que)));
        const QString resultado = registro->texto("resultado");
        // The operation did arrive, but without a usable row behind it, so waiting would not help
        // and the dependent operation is refused for good.
        if ((resultado != QLatin1String("aplicada") && resultado != QLatin1String("con_aviso")) ||
            registro->es_nulo("entidad_id"))
            throw ErrorValidacion(
                QStringLiteral("%1 no se pudo registrar, y esto dependía de eso.").arg(_mayuscula(que)));
        return registro->entero("entidad_id");
    }
    throw ErrorValidacion(QStringLiteral("Falta decir cuál es %1.").arg(que));
}

// Gives equal values the same text whatever JSON type they came in: 5 and 5.0 both become "5.0",
// true matches 1, and null matches an empty text.
QString _normal(const json& valor) {
    if (valor.is_null()) return {};
    if (valor.is_boolean()) return valor.get<bool>() ? QStringLiteral("1.0") : QStringLiteral("0.0");
    if (const auto r = real_de(valor)) return QString::fromStdString(json(*r).dump());
    return _texto(valor);
}

bool _igual(const json& a, const json& b) { return _normal(a) == _normal(b); }

// A three-way merge of the desktop's value now, the phone's new value and the value the phone saw
// before editing. With a price seen as 20 and changed to 30 on the phone, a desktop still at 20
// takes 30; a desktop now at 25 keeps 25 and the field is listed as a conflict.
Fusion _fusionar(const json& actual, const json& nuevo, const json& antes, const QStringList& campos) {
    static const json nada;
    const auto de = [](const json& objeto, const std::string& campo) -> const json* {
        if (!objeto.is_object()) return nullptr;
        const auto it = objeto.find(campo);
        return it == objeto.end() ? nullptr : &*it;
    };
    Fusion f;
    f.valores = json::object();
    for (const QString& c : campos) {
        const std::string campo = c.toStdString();
        const json* escritorio = de(actual, campo);
        // A field the desktop lacks is treated as null, which compares equal to an empty text. The
        // static null keeps this reference valid.
        const json& suyo = escritorio ? *escritorio : nada;
        f.valores[campo] = suyo;
        const json* telefono = de(nuevo, campo);
        // A field the phone did not send, or sent with the desktop's present value, leaves the
        // desktop's value and is no conflict, even if both sides changed it alike.
        if (!telefono || _igual(*telefono, suyo)) continue;
        const json* visto = de(antes, campo);
        // Without an earlier value there is nothing to prove a clash, so the phone's value is
        // taken.
        if (visto && !_igual(*visto, suyo)) {
            f.conflictos << c;  // changed here after the phone looked
            continue;
        }
        f.valores[campo] = *telefono;
    }
    return f;
}

QString _aviso_de_conflictos(const QStringList& conflictos) {
    QStringList nombres;
    for (const QString& c : conflictos) {
        const auto it = NOMBRE_DEL_CAMPO().find(c);
        nombres << (it == NOMBRE_DEL_CAMPO().end() ? c : it->second);
    }
    QString lista = nombres.value(0);
    // Commas between all but the last, which is joined with "y": "el nombre, el precio y el
    // tamaño". A field without a display name appears under its own key.
    if (nombres.size() > 1) lista = nombres.mid(0, nombres.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + nombres.last();
    return QStringLiteral("En la computadora cambiaron %1 mientras tanto; se quedó lo de la computadora.").arg(lista);
}

QString _pesos(double monto) { return formato_moneda(monto); }

QString _descripcion(const Fila& v) {
    // The row may come from a query without these columns, so each is read only when present and
    // otherwise passed as empty.
    const auto d = Database::_formatear_variante_desc(v.contiene("tamano") ? v.texto("tamano") : QString(),
                                                     v.contiene("sabor") ? v.texto("sabor") : QString());
    return d.value_or(QString());
}

QString _texto_articulo(const Fila& v) {
    const QString nombre = v.contiene("nombre_producto") ? v.texto("nombre_producto") : QString();
    const QString d = _descripcion(v);
    // Without a description the name stands alone, avoiding an empty pair of parentheses.
    return d.isEmpty() ? nombre : QStringLiteral("%1 (%2)").arg(nombre, d);
}

}  // namespace movil
