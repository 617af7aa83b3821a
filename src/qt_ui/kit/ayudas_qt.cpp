/*
 * Holds the help texts for pages and for buttons in two fixed tables and looks them up. Pages are
 * found by their id exactly as given, while a button's caption first passes through _normalizar,
 * which strips icons, counters and case. Both lookups answer nullopt when there is no text, so a
 * caller can tell a missing help from a found one.
 */
#include "qt_ui/kit/ayudas_qt.h"

#include <QRegularExpression>

namespace ayudas {

// Keys are screen ids, matched exactly and with case.
const std::map<QString, QString> AYUDAS = {
    {QStringLiteral("ventas"), QStringLiteral("Cobrar: se busca el producto, se arma el ticket y se cierra la venta con "
                                              "su método de pago y su cambio.")},
    {QStringLiteral("inventario"),
     QStringLiteral("El catálogo: altas y bajas, precios, existencias y las presentaciones de cada producto.")},
    {QStringLiteral("proveedores"),
     QStringLiteral("A quién se le compra. De aquí salen los costos y las listas de compra.")},
    {QStringLiteral("compras"), QStringLiteral("Meter mercancía: sube la existencia y guarda el costo con el que se "
                                               "calcula la ganancia.")},
    {QStringLiteral("clientes"), QStringLiteral("Quién compra. Guarda su descuento, su saldo pendiente y todo lo que "
                                                "se le ha vendido.")},
    {QStringLiteral("empleados"),
     QStringLiteral("Quién entra al sistema, con qué contraseña y qué puede hacer cada uno.")},
    {QStringLiteral("movimientos"), QStringLiteral("El dinero que entra y sale sin ser una venta: gastos del día, "
                                                   "retiros, pagos sueltos.")},
    {QStringLiteral("servicios"), QStringLiteral("Lo que se cobra sin ser un producto del inventario: mano de obra, "
                                                 "arreglos, extras.")},
    {QStringLiteral("promociones"),
     QStringLiteral("2x1, 3x2, descuentos y cambios de precio, cada uno con sus días y su vigencia.")},
    {QStringLiteral("tickets"),
     QStringLiteral("Las ventas ya hechas: buscar una, volver a imprimirla o hacer una devolución.")},
    {QStringLiteral("reportes"), QStringLiteral("Cuánto entró, cuánto se ganó y en qué se fue: el balance del día o "
                                                "del periodo que se pida.")},
    {QStringLiteral("auditoria"), QStringLiteral("Quién hizo qué y cuándo. Aquí queda lo que se borra, lo que se "
                                                 "cambia de precio y quién lo hizo.")},
    {QStringLiteral("app_movil"),
     QStringLiteral("El teléfono de la pastelería: con la app se ven las existencias, se suma lo que sale del horno, "
                    "se dan de alta productos y clientes, y se cobra.")},
};

// Each key must be written as _normalizar leaves a caption: lower case, accents kept, single
// spaces, no icon or counter. A key in another form is never found. The whole caption has to
// match, so "en espera" and "venta en espera" are separate entries.
const std::map<QString, QString> AYUDAS_BOTONES = {
    {QStringLiteral("servicio"), QStringLiteral("Cobrar algo que no está en el inventario: mano de obra, un arreglo, "
                                                "un extra. No descuenta existencias.")},
    {QStringLiteral("en espera"),
     QStringLiteral("Recupera una venta que se guardó a medias para atender a otro cliente.")},
    {QStringLiteral("venta en espera"), QStringLiteral("Guarda lo que hay en el carrito y lo deja apartado, para "
                                                       "atender a alguien más sin perderlo.")},
    {QStringLiteral("devolución"),
     QStringLiteral("Devolver algo ya cobrado: regresa el dinero y el producto vuelve al inventario.")},
    {QStringLiteral("vaciar"), QStringLiteral("Quita TODO lo del carrito de una vez. Lo ya cobrado no se toca.")},
    {QStringLiteral("cobrar en terminal"),
     QStringLiteral("Manda el cobro a la terminal bancaria y espera a que el cliente pase su tarjeta.")},
    {QStringLiteral("abrir turno"), QStringLiteral("Empieza el día diciendo con cuánto dinero arranca la caja. Es el "
                                                   "número contra el que cuadra el corte.")},
    {QStringLiteral("cerrar turno"), QStringLiteral("Cierra el día y saca el corte: cuánto debería haber en el cajón "
                                                    "contra lo que hay de verdad.")},
};

// "🛒 En espera (3)" loses the counter, then the icon, then the spare spaces and capitals, and ends
// as "en espera".
QString _normalizar(const QString& texto) {
    // Only digits in parentheses count as a counter. "Vaciar (F2)" is not matched: it loses just
    // the parentheses later, becomes "vaciar f2" and finds no help. Being static, the pattern is
    // built once.
    static const QRegularExpression cuenta(QStringLiteral("\\(\\s*\\d+\\s*\\)"));
    QString t = texto;
    // A space, not nothing, so that words on either side of a counter do not fuse: "a(2)b" becomes
    // "a b".
    t.replace(cuenta, QStringLiteral(" "));
    QString limpio;
    limpio.reserve(t.size());
    // Emoji outside the basic plane come as two surrogate halves, neither of them a letter or
    // number, so both are dropped. So is the "&" that marks a shortcut key.
    for (QChar c : t)
        if (c.isLetterOrNumber() || c.category() == QChar::Separator_Space || c.isSpace() || c == u'-' || c == u'/')
            limpio += c;
    // Runs last because dropping characters can leave spaces at the ends or in a row.
    return limpio.simplified().toLower();
}

std::optional<QString> ayuda_de(const QString& texto) {
    auto it = AYUDAS_BOTONES.find(_normalizar(texto));
    if (it == AYUDAS_BOTONES.end()) return std::nullopt;
    return it->second;
}

// The id is not normalised: _normalizar would drop the underscore of "app_movil" and the entry
// would be missed.
std::optional<QString> ayuda_de_pagina(const QString& id_pantalla) {
    auto it = AYUDAS.find(id_pantalla);
    if (it == AYUDAS.end()) return std::nullopt;
    return it->second;
}

}  // namespace ayudas
