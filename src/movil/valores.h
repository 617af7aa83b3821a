#pragma once
// How every value of a phone operation is read: texts, digits, whole numbers,
// money, pieces, moments and categories the same way everywhere; references to
// rows by desktop id or by the uuid of the phone operation that created them; and
// a correction merged field by field with what the desktop holds now. Every refusal
// is an ErrorValidacion whose sentence goes back to the phone unchanged.
#include "base/errores.h"
#include "movil/json_canonico.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>

class Database;
class Fila;

namespace movil {

// A reference to a row that an earlier phone operation creates, which has not
// arrived yet: a passing condition, so the operation waits instead of being refused.
class ErrorTodaviaNoLlega : public ErrorValidacion {
public:
    using ErrorValidacion::ErrorValidacion;
};

inline const QStringList CAMPOS_CLIENTE = {QStringLiteral("nombre"), QStringLiteral("telefono"),
                                           QStringLiteral("correo"), QStringLiteral("direccion")};
inline const QStringList CAMPOS_ARTICULO = {QStringLiteral("nombre"),       QStringLiteral("categoria"),
                                            QStringLiteral("precio_venta"), QStringLiteral("stock_minimo"),
                                            QStringLiteral("talla"),        QStringLiteral("color")};
const std::map<QString, QString>& NOMBRE_DEL_CAMPO();

// "" for null; a text trimmed; anything else its compact JSON form, trimmed.
QString _texto(const json& valor);
// The first `n` characters counted as code points: an emoji is never split.
QString cortar(const QString& texto, int n);
QString _solo_digitos(const json& valor);
// The description with its first letter in upper case, the rest as written.
QString _mayuscula(const QString& que);

const json& _datos(const json& op);
qint64 _entero(const json& valor, const QString& que);
double _dinero(const json& valor, const QString& que);
int _piezas(const json& valor, const QString& que, bool permitir_cero = false);
QDateTime _momento(const json& texto);
QString _categoria(Database& db, const json& escrita);
qint64 _resolver(Database& db, const json& ref, const QString& que);

QString _normal(const json& valor);
bool _igual(const json& a, const json& b);

struct Fusion {
    json valores;           // every field of the list
    QStringList conflictos; // in the list's order
};
Fusion _fusionar(const json& actual, const json& nuevo, const json& antes, const QStringList& campos);
QString _aviso_de_conflictos(const QStringList& conflictos);

QString _pesos(double monto);
QString _descripcion(const Fila& v);
QString _texto_articulo(const Fila& v);

}  // namespace movil
