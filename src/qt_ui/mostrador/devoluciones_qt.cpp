/*
 * Finds a recorded sale by its ticket number, collects the pieces to be given back and hands them
 * to the data store. A search loads the sale, its lines and the totals per return key as one set;
 * adding an item is checked against that set, and each change repaints the list. Refunds are built
 * in steps: each item's share in cents, the cap set by what the sale still holds, then the sum.
 * The key from Database::clave_devolucion ties sale lines, earlier returns and listed items
 * together, so all of them must be looked up by it.
 */
#include "qt_ui/mostrador/devoluciones_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "base/errores.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "base/utilidades.h"

#include <QFont>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace devoluciones_qt {

// Takes the difference between two rounded running totals instead of rounding a price per piece.
// When 3 pieces took in 20.00, single returns give 6.67, 13.33 - 6.67 = 6.66 and 20.00 - 13.33 =
// 6.67, which add up to 20.00; three times 6.67 would be 20.01. The first check also keeps the
// divisor from being zero.
double reembolso_de(const Vendido& v, qint64 ya, qint64 cantidad) {
    if (v.cantidad <= 0 || cantidad <= 0) return 0;
    const double antes = redondear_2(v.cobrado * ya / v.cantidad);
    const double despues = redondear_2(v.cobrado * (ya + cantidad) / v.cantidad);
    return redondear_2(despues - antes);
}

std::optional<qint64> numero_de_ticket(const QString& texto, bool* vacio) {
    QString t = texto.trimmed();
    while (t.startsWith(QLatin1Char('#'))) t.remove(0, 1);
    // Set after the signs are dropped, so a lone "#" counts as empty too.
    if (vacio) *vacio = t.isEmpty();
    if (t.isEmpty()) return std::nullopt;
    // ASCII digits only: other scripts' digits are not a ticket number.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    while (t.size() > 1 && t.startsWith(QLatin1Char('0'))) t.remove(0, 1);
    bool ok = false;
    // Past the digit check the conversion can fail only by overflow, as with twenty nines, and
    // that also gives no value. "#000123" arrives here as "123", and "000" as "0".
    const qint64 n = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QString nombre_de_linea(const QString& nombre, const std::optional<QString>& descripcion) {
    if (descripcion && !descripcion->isEmpty())
        return QStringLiteral("%1 (%2)").arg(nombre, *descripcion);
    if (!nombre.isEmpty()) return nombre;
    return QStringLiteral("—");
}

}  // namespace devoluciones_qt

using namespace devoluciones_qt;

namespace {

// No button here answers Enter: Enter in the ticket number searches, and Enter in
// the quantity or the reason must not search again and throw the return away.
QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto = QStringLiteral("white")) {
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto);
    b->setAutoDefault(false);
    return b;
}

QString pesos(double monto) { return QStringLiteral("$") + formato_numero(monto, 2); }

// The rows of a table share one list of names and match their values to it by position, so
// `buscar` and `pintar_devolucion` must fill theirs in this order.
const std::shared_ptr<const QStringList> COLUMNAS_VENTA = std::make_shared<const QStringList>(
    QStringList{QStringLiteral("indice"), QStringLiteral("nombre"), QStringLiteral("vendido"),
                QStringLiteral("devuelto"), QStringLiteral("disponible")});
const std::shared_ptr<const QStringList> COLUMNAS_ITEM = std::make_shared<const QStringList>(
    QStringList{QStringLiteral("nombre"), QStringLiteral("cantidad"), QStringLiteral("reembolso")});

// The key is copied into the lambda, which runs long after this call has returned.
Columna centrada_entera(const QString& etiqueta, const char* clave, int ancho) {
    const QString c = QString::fromLatin1(clave);
    return Columna{etiqueta, [c](const Fila& f) { return QVariant(f.entero(c)); }, ancho, {}, true};
}

}  // namespace

DialogoDevolucion::DialogoDevolucion(QWidget* padre, Database& db, std::function<QString()> empleado_getter)
    : DialogoQueCabe(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(this, {.emoji = QStringLiteral("↩"),
                                                           .titulo = QStringLiteral("Devolución"),
                                                           .ancho_minimo = 900,
                                                           .alto_minimo = 640,
                                                           .margenes = {24, 18, 24, 20},
                                                           .espaciado = 10});

    auto* fila_buscar = new QHBoxLayout;
    fila_buscar->addWidget(new QLabel(QStringLiteral("No. de ticket")));
    numero_ = new QLineEdit;
    numero_->setMaximumWidth(160);
    numero_->setPlaceholderText(QStringLiteral("000123"));
    fila_buscar->addWidget(numero_);
    fila_buscar->addWidget(_boton(QStringLiteral("Buscar"), es::PRIMARIO, [this] { buscar(); }));
    fila_buscar->addStretch(1);
    cuerpo->addLayout(fila_buscar);
    connect(numero_, &QLineEdit::returnPressed, this, [this] { messagebox::proteger(this, [this] { buscar(); }); });

    // A long customer name is elided (whole in its tip), never widens the dialog.
    linea_venta_ = new EtiquetaQueSeEncoge(QStringLiteral("Busca un ticket para ver sus productos."));
    linea_venta_->setObjectName(QStringLiteral("ayuda"));
    cuerpo->addWidget(linea_venta_);

    // No column shows "indice", but each row carries it so that `agregar` can get back to the line
    // in `detalle_`.
    modelo_venta_ = new ModeloTabla(
        {Columna{QStringLiteral("Producto"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 340},
         centrada_entera(QStringLiteral("Vendido"), "vendido", 120),
         centrada_entera(QStringLiteral("Ya devuelto"), "devuelto", 140),
         centrada_entera(QStringLiteral("Se puede devolver"), "disponible", 170)},
        {}, {}, {}, this);
    // The view shows its rows through a proxy, so a selected row must be mapped to the source
    // model before its number is used as a position.
    std::tie(tabla_venta_, proxy_venta_) = armar_tabla(modelo_venta_);
    cuerpo->addWidget(tabla_venta_, 3);

    auto* fila_cantidad = new QHBoxLayout;
    fila_cantidad->addWidget(new QLabel(QStringLiteral("Cantidad a devolver")));
    cantidad_ = new QSpinBox;
    cantidad_->setRange(1, 100000);
    fila_cantidad->addWidget(cantidad_);
    fila_cantidad->addWidget(_boton(QStringLiteral("Agregar a la devolución"), es::PRIMARIO, [this] { agregar(); }));
    fila_cantidad->addStretch(1);
    cuerpo->addLayout(fila_cantidad);

    modelo_devolucion_ = new ModeloTabla(
        {Columna{QStringLiteral("Producto"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 340},
         centrada_entera(QStringLiteral("Cant."), "cantidad", 110),
         Columna{QStringLiteral("Se reembolsa"), [](const Fila& f) { return QVariant(pesos(f.real("reembolso"))); }, 170,
                 [](const Fila& f) { return QVariant(f.real("reembolso")); }, true}},
        {}, {}, {}, this);
    std::tie(tabla_devolucion_, proxy_devolucion_) = armar_tabla(modelo_devolucion_);
    cuerpo->addWidget(tabla_devolucion_, 2);

    auto* pie = new QHBoxLayout;
    total_ = new QLabel;
    QFont f = total_->font();
    f.setPointSize(22);
    f.setBold(true);
    total_->setFont(f);
    // In Qt a style sheet takes precedence over setFont, so size and weight are repeated in the
    // label's own sheet, which the dialog's sheet set further down does not override.
    total_->setStyleSheet(QStringLiteral("font-size: 22pt; font-weight: bold;"));
    pie->addWidget(total_);
    pie->addStretch(1);
    pie->addWidget(new QLabel(QStringLiteral("Motivo *")));
    motivo_ = new QLineEdit;
    motivo_->setMinimumWidth(260);
    motivo_->setPlaceholderText(QStringLiteral("Por qué se devuelve"));
    pie->addWidget(motivo_);
    pie->addWidget(_boton(QStringLiteral("Quitar"), es::FONDO_ALT, [this] { quitar(); }, es::TEXTO_BOTON_NEUTRO));
    pie->addWidget(_boton(QStringLiteral("Registrar devolución"), es::PELIGRO, [this] { registrar(); }));
    pie->addWidget(_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(pie);

    pintar_devolucion();
    setStyleSheet(es::hoja_de(padre));
    // The window takes its width when first shown, with $0.00 in the total: room for a
    // refund of six figures, so that no later amount is cut.
    total_->ensurePolished();
    // Measured after ensurePolished has applied the style sheets; earlier, the metrics could
    // belong to another font and reserve too little room.
    total_->setMinimumWidth(total_->fontMetrics().horizontalAdvance(QStringLiteral("A REEMBOLSAR: $999,999.99")) +
                            total_->contentsMargins().left() + total_->contentsMargins().right());
    numero_->setFocus();
}

// Works on local variables until the sale is found and its rows are built, then replaces the
// members together. A bad number or an unknown ticket therefore leaves the former sale and the
// return in progress untouched.
void DialogoDevolucion::buscar() {
    bool vacio = false;
    const std::optional<qint64> id = numero_de_ticket(numero_->text(), &vacio);
    if (vacio) {
        messagebox::showwarning(QStringLiteral("Aviso"), QStringLiteral("Ingresa un número de ticket."), this);
        return;
    }
    if (!id) {
        // Digits only; a number too long for an id is no sale either.
        bool solo_digitos = true;
        // `numero_de_ticket` gives no value both for letters and for a number that overflows. The
        // text is stripped again to tell them apart: "12a" is reported as not numeric, twenty
        // nines as a sale that was not found.
        QString t = numero_->text().trimmed();
        while (t.startsWith(QLatin1Char('#'))) t.remove(0, 1);
        for (QChar c : t) solo_digitos = solo_digitos && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (solo_digitos)
            messagebox::showwarning(QStringLiteral("No se encontró"), QStringLiteral("No hay ninguna venta con ese número."),
                                    this);
        else
            messagebox::showerror(QStringLiteral("Error"), QStringLiteral("El número de ticket debe ser numérico."), this);
        return;
    }
    auto [venta, detalle] = db_.obtener_venta(*id);
    if (!venta) {
        messagebox::showwarning(QStringLiteral("No se encontró"), QStringLiteral("No hay ninguna venta con ese número."),
                                this);
        return;
    }
    const std::map<Database::ClaveDevolucion, qint64> devueltas = db_.devueltas_por_clave(*id);
    auto clave_de = [](const VentaDetalle& l) {
        return Database::clave_devolucion(l.opt_entero("variante_id"), l.texto("nombre_producto"));
    };

    std::map<Database::ClaveDevolucion, Vendido> vendido;
    // Lines with the same key are pooled: 2 pieces for 100.00 and 1 for 40.00 become 3 pieces that
    // took in 140.00, and refunds are worked out over the pool, not at the price of either line.
    for (const VentaDetalle& l : detalle) {
        Vendido& v = vendido[clave_de(l)];
        v.cantidad += l.entero("cantidad");
        v.cobrado += l.real("subtotal");
    }
    for (auto& [clave, v] : vendido) {
        auto it = devueltas.find(clave);
        v.devuelto = it == devueltas.end() ? 0 : it->second;
    }

    Filas filas;
    // There is one row per sale line, but returned and available pieces belong to the whole key.
    // If two lines of one key sold 2 and 1 and one piece has come back, both rows show 1 returned
    // and 2 available, so the rows must not be added up.
    for (size_t i = 0; i < detalle.size(); ++i) {
        const VentaDetalle& l = detalle[i];
        const Vendido& v = vendido.at(clave_de(l));
        filas.emplace_back(COLUMNAS_VENTA,
                           std::vector<Valor>{qint64(i), nombre_de_linea(l.texto("nombre_producto"),
                                                                         l.opt_texto("variante_desc")),
                                              l.entero("cantidad"), v.devuelto, v.disponible()});
    }

    venta_ = std::move(venta);
    detalle_ = std::move(detalle);
    vendido_ = std::move(vendido);
    // Listed items look up their key in `vendido_` with at(), which throws for a key the new sale
    // does not have.
    items_.clear();
    const QString cliente = venta_->texto("cliente").trimmed();
    // The id is padded to six digits, 123 giving "000123". The three texts share one arg call,
    // which fills their places in a single pass, so a "%1" inside a customer name stays as it is.
    linea_venta_->setText(QStringLiteral("Venta #%1 · %2 · %3 · %4")
                              .arg(venta_->entero("id"), 6, 10, QLatin1Char('0'))
                              .arg(venta_->texto("fecha"), pesos(venta_->real("total")),
                                   cliente.isEmpty() ? QStringLiteral("Cliente Mostrador") : cliente));
    modelo_venta_->poner(std::move(filas));
    pintar_devolucion();
}

void DialogoDevolucion::agregar() {
    if (!venta_) {
        messagebox::showwarning(QStringLiteral("Aviso"), QStringLiteral("Busca un ticket primero."), this);
        return;
    }
    const QModelIndexList elegidas = tabla_venta_->selectionModel()->selectedRows();
    const auto fila = elegidas.isEmpty() ? std::nullopt
                                         : modelo_venta_->fila(proxy_venta_->mapToSource(elegidas.first()).row());
    if (!fila) {
        messagebox::showwarning(QStringLiteral("Aviso"), QStringLiteral("Elige un producto de la venta."), this);
        return;
    }
    const VentaDetalle& linea = detalle_.at(size_t(fila->entero("indice")));
    const std::optional<qint64> variante = linea.opt_entero("variante_id");
    const Database::ClaveDevolucion clave = Database::clave_devolucion(variante, linea.texto("nombre_producto"));
    const Vendido& v = vendido_.at(clave);

    // The list holds at most one item per key. `reembolsos` counts each item from the pieces
    // returned before this dialog, so two items with one key would both start at the same point
    // instead of one after the other.
    auto item = std::find_if(items_.begin(), items_.end(), [&](const Database::ItemDevolucion& i) {
        return Database::clave_devolucion(i.variante_id, i.nombre_producto) == clave;
    });
    const int en_lista = item == items_.end() ? 0 : item->cantidad;
    const int pedida = cantidad_->value();
    // Pieces already listed count against the limit: with 5 sold, 1 returned before and 3 listed,
    // 4 are available, so 1 more passes and 2 more are refused.
    if (pedida + en_lista > v.disponible()) {
        const QString llevas =
            en_lista > 0 ? QStringLiteral(" y ya llevas %1 en esta devolución").arg(en_lista) : QString();
        messagebox::showwarning(QStringLiteral("No se puede devolver tanto"),
                                QStringLiteral("De '%1' quedan %2 por devolver%3.")
                                    .arg(fila->texto("nombre"))
                                    .arg(v.disponible())
                                    .arg(llevas),
                                this);
        return;
    }
    if (item != items_.end()) {
        item->cantidad += pedida;
    } else {
        // The unit price is kept unrounded, while the amounts on screen come from `reembolso_de`
        // in whole cents.
        items_.push_back(Database::ItemDevolucion{
            .variante_id = variante,
            .nombre_producto = linea.texto("nombre_producto"),
            .variante_desc = linea.opt_texto("variante_desc"),
            .cantidad = pedida,
            // What one piece took in, the price the refund is made at.
            .precio_unitario = v.cantidad > 0 ? v.cobrado / v.cantidad : 0,
        });
    }
    pintar_devolucion();
}

// Drops the whole item, not single pieces. Rows are written in the order of `items_`, so the
// mapped source row is also the position in the vector.
void DialogoDevolucion::quitar() {
    const QModelIndexList elegidas = tabla_devolucion_->selectionModel()->selectedRows();
    if (elegidas.isEmpty()) return;
    const int n = proxy_devolucion_->mapToSource(elegidas.first()).row();
    if (n < 0 || n >= int(items_.size())) return;
    items_.erase(items_.begin() + n);
    pintar_devolucion();
}

// The result runs parallel to `items_` and is not yet limited by what the sale still holds.
std::vector<double> DialogoDevolucion::reembolsos() const {
    std::vector<double> r;
    for (const Database::ItemDevolucion& i : items_) {
        const Vendido& v = vendido_.at(Database::clave_devolucion(i.variante_id, i.nombre_producto));
        r.push_back(reembolso_de(v, v.devuelto, i.cantidad));
    }
    return r;
}

// Needs a loaded sale, as `venta_` is read without a check. For a special order of 500.00 with
// 300.00 still owed, 200.00 came in; if earlier returns work out at 50.00, 150.00 is left.
double DialogoDevolucion::por_reembolsar() const {
    // What the sale took in (a special order: what has been paid so far), less earlier refunds.
    const double total = venta_->real("total");
    const double cobrado = venta_->texto("metodo_pago") == METODO_PEDIDO
                               ? std::clamp(total - venta_->real("saldo_pendiente"), 0.0, total)
                               : total;
    double reembolsado = 0;
    // Earlier refunds are worked out again from the returned pieces, counting from zero, not read
    // from a record.
    for (const auto& [clave, v] : vendido_) reembolsado += reembolso_de(v, 0, v.devuelto);
    return std::max(0.0, redondear_2(cobrado - reembolsado));
}

// With refunds of 120.00 and 80.00 and 150.00 left, the first item gets 120.00 and the second the
// remaining 30.00. If the first is then removed, the second rises to its full 80.00.
std::vector<double> DialogoDevolucion::reembolsos_a_pagar() const {
    // What the sale still has to give back is spent on the items in the order they were
    // added: each line shows what it really refunds, and the lines add up to the total.
    std::vector<double> r = reembolsos();
    double queda = por_reembolsar();
    for (double& monto : r) {
        monto = redondear_2(std::clamp(monto, 0.0, queda));
        queda = redondear_2(queda - monto);
    }
    return r;
}

double DialogoDevolucion::total_reembolso() const {
    // This check must come first, because the steps below read `venta_`.
    if (!venta_ || items_.empty()) return 0;
    double suma = 0;
    for (double r : reembolsos_a_pagar()) suma += r;
    return redondear_2(suma);
}

// Has to run after each change to `items_`, or the table and the total fall behind. Without a sale
// both `r` and `items_` are empty, so r[i] is not read.
void DialogoDevolucion::pintar_devolucion() {
    Filas filas;
    const std::vector<double> r = venta_ ? reembolsos_a_pagar() : std::vector<double>{};
    for (size_t i = 0; i < items_.size(); ++i)
        filas.emplace_back(COLUMNAS_ITEM, std::vector<Valor>{nombre_de_linea(items_[i].nombre_producto,
                                                                             items_[i].variante_desc),
                                                             items_[i].cantidad, r[i]});
    modelo_devolucion_->poner(std::move(filas));
    total_->setText(QStringLiteral("A REEMBOLSAR: %1").arg(pesos(total_reembolso())));
}

// A missing item, a missing reason or a "no" returns before anything is recorded and keeps the
// list as it was.
void DialogoDevolucion::registrar() {
    if (!venta_ || items_.empty()) {
        messagebox::showwarning(QStringLiteral("Devolución vacía"), QStringLiteral("Agrega al menos un producto."), this);
        return;
    }
    const QString motivo = motivo_->text().trimmed();
    if (motivo.isEmpty()) {
        messagebox::showwarning(QStringLiteral("Falta el motivo"), QStringLiteral("Escribe por qué se devuelve."), this);
        return;
    }
    const qint64 id = venta_->entero("id");
    const QString pregunta =
        QStringLiteral("Se van a devolver %1 producto(s) de la venta #%2.\n\n"
                       "Se reembolsan %3, se repone el stock y queda registrada una SALIDA DE CAJA por ese monto.\n\n"
                       "¿Continuar?")
            .arg(items_.size())
            .arg(id, 6, 10, QLatin1Char('0'))
            .arg(pesos(total_reembolso()));
    if (!messagebox::askyesno(QStringLiteral("Confirmar devolución"), pregunta, this)) return;
    try {
        // The employee is asked for at this moment, after the confirmation; an unset getter gives
        // an empty name. An ErrorValidacion leaves the dialog open with its list, while other
        // exceptions pass on to the caller.
        db_.registrar_devolucion(id, items_, motivo, empleado_getter_ ? empleado_getter_() : QString());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo registrar"), e.mensaje(), this);
        return;
    }
    // Set once the store has returned without an error and before the message, so it holds however
    // the dialog is closed afterwards.
    registrada = true;
    messagebox::showinfo(QStringLiteral("Devolución registrada"),
                         QStringLiteral("El stock ya se repuso y la salida de caja quedó anotada."), this);
    accept();
}
