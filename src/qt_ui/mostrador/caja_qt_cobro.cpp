// The checkout: customer, payment method, amount received and change, or a
// special order with its deposit, delivery moment and instructions; the sale is
// recorded by the data store, which prices every line again. A card sale can be
// charged on the configured reader first; the approved charge is then stored with
// the sale, in the sale's own transaction.
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/mostrador/caja_qt_comun.h"
#include "qt_ui/mostrador/cobros_qt.h"

#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/kit/sistema_qt.h"

#include "base/reloj.h"
#include "base/utilidades.h"
#include "servicios/cobrador_terminal.h"
#include "servicios/cobros_comun.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace caja_qt {

namespace {

// Lower case because the label is set inside sentences, such as the customer caption and the
// question _confirmar asks when the customer is missing.
QString pedido_minusculas() { return ETIQUETA_PEDIDO.toLower(); }

// Tells apart amounts the reader would charge differently.
constexpr double TOLERANCIA_COBRO = 0.01;

// The discount with the fewest digits: 10%, 7.5%.
QString texto_porcentaje(double p) {
    // Two decimals first, then trailing zeros and the bare point go: 10 runs "10.00", "10.0",
    // "10.", "10", and 7.5 stops at "7.5". The test for a point ends the loop there; without it
    // "10" would lose its own zero and read "1%".
    QString t = QString::number(redondear_2(p), 'f', 2);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.')))) t.chop(1);
    return t + QLatin1Char('%');
}

}  // namespace

// ---- quick customer ----

DialogoClienteRapido::DialogoClienteRapido(QWidget* padre, Database& db, const QString& sugerido)
    : QDialog(padre), db_(db) {
    QVBoxLayout* cuerpo = armar_dialogo(
        this, {.emoji = QStringLiteral("👤"), .titulo = QStringLiteral("Cliente nuevo"), .ancho_minimo = 440});
    // Each call appends a caption and its field to the column, so the order of the three calls
    // below is the order on screen.
    auto campo = [&](const QString& texto) {
        cuerpo->addWidget(etiqueta_campo(texto, this));
        auto* e = new QLineEdit(this);
        cuerpo->addWidget(e);
        return e;
    };
    nombre = campo(QStringLiteral("Nombre *"));
    telefono = campo(QStringLiteral("Teléfono"));
    correo = campo(QStringLiteral("Correo"));
    // What the cashier had already typed in the checkout's customer field, so that it need not be
    // typed twice.
    nombre->setText(sugerido);
    cuerpo->addSpacing(16);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(_boton(QStringLiteral("Guardar"), EXITO, [this] { _guardar(); }, QStringLiteral("white"), false,
                              this));
    botones->addWidget(_boton(QStringLiteral("Cancelar"), FONDO_ALT, [this] { reject(); },
                              QStringLiteral("#333333"), false, this));
    cuerpo->addLayout(botones);
    setStyleSheet(hoja_de(padre));
    nombre->setFocus();
}

// Stores the customer and closes only on success. After an empty name or a refusal by the data
// store the dialog stays open with its fields as typed, and `creado` stays empty, which is how
// _nuevo_cliente knows that there is nobody to select.
void DialogoClienteRapido::_guardar() {
    // Trimmed before the check, so a name made only of spaces counts as missing.
    const QString n = nombre->text().trimmed();
    if (n.isEmpty()) {
        showerror(QStringLiteral("Error"), QStringLiteral("El nombre es obligatorio."), this);
        return;
    }
    try {
        Database::DatosCliente datos;
        datos.nombre = n;
        datos.telefono = telefono->text().trimmed();
        datos.correo = correo->text().trimmed();
        const qint64 id = db_.agregar_cliente(datos);
        creado = Creado{id, n};
    } catch (const ErrorValidacion& e) {
        showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    }
    accept();
}

// ---- checkout ----

DialogoFinalizarVenta::DialogoFinalizarVenta(QWidget* padre, Database& db, std::vector<RenglonCarrito> carrito_,
                                             std::function<QString()> empleado_getter)
    : QDialog(padre), carrito(std::move(carrito_)), db_(db), empleado_(std::move(empleado_getter)) {
    // The cart at its own prices, before any discount: 2 × 50 plus 1 × 30 gives 130. It is summed
    // once, here; _recalcular measures the saving against it, so code that changed `carrito` later
    // would have to sum it again.
    for (const RenglonCarrito& r : carrito) subtotal += r.cantidad * r.precio_unitario;
    // The terminal's settings are read once; one charger for the whole checkout keeps
    // the attempt's idempotency key.
    if (ConfigTerminal config = cargar_config_terminal(db_); terminal_configurada(config))
        cobrador = std::make_unique<CobradorTerminal>(db_, std::move(config), empleado_);

    QVBoxLayout* cuerpo = armar_dialogo(this, {.emoji = QStringLiteral("💰"),
                                               .titulo = QStringLiteral("Finalizar venta"),
                                               .ancho_minimo = 880,
                                               .margenes = {24, 14, 24, 16}});

    // 1. Total row, kept centred when the logo stands at its left.
    auto* fila_total = new QHBoxLayout;
    QLabel* logo = etiqueta_de_logo(db_, LADO_LOGO);
    // There may be no logo, so this and the matching space on the right both depend on the
    // pointer.
    if (logo) {
        logo->setParent(this);
        fila_total->addWidget(logo, 0, Qt::AlignVCenter);
        fila_total->addSpacing(16);
    }
    auto* columna_total = new QVBoxLayout;
    columna_total->setSpacing(2);
    etiqueta_total = new QLabel(this);
    etiqueta_total->setAlignment(Qt::AlignCenter);
    etiqueta_total->setStyleSheet(QStringLiteral("font-size: 30pt; font-weight: bold;"));
    etiqueta_ahorro = new QLabel(this);
    etiqueta_ahorro->setAlignment(Qt::AlignCenter);
    etiqueta_ahorro->setStyleSheet(QStringLiteral("color: %1;").arg(EXITO));
    columna_total->addWidget(etiqueta_total);
    columna_total->addWidget(etiqueta_ahorro);
    fila_total->addLayout(columna_total, 1);
    // Repeats on the right what the logo takes on the left, its width and the 16 px gap. A 100 px
    // logo gets 116 px here, and the stretched column between them stays in the middle.
    if (logo) fila_total->addSpacing(logo->sizeHint().width() + 16);
    cuerpo->addLayout(fila_total);
    cuerpo->addSpacing(8);

    auto* rejilla = new QGridLayout;
    // At least 260 px for the captions, and never less than a caption needs: a fixed
    // minimum on the labels themselves would let the grid cut the longest one.
    rejilla->setColumnMinimumWidth(0, 260);
    rejilla->setColumnStretch(1, 1);
    int fila = 0;

    // 2. Customer.
    etiqueta_cliente = etiqueta_campo(QStringLiteral("Cliente (opcional)"), this);
    combo_cliente = new QComboBox(this);
    // Typed names are allowed, so the text and the current index can disagree; cliente() settles
    // which of the two counts.
    combo_cliente->setEditable(true);
    // Enter must reach the dialog's default button, never add the typed text as an entry.
    combo_cliente->setInsertPolicy(QComboBox::NoInsert);
    // Few characters: at 880 px the special order's caption, the widest, still shows whole.
    pantalla::sin_ensanchar(combo_cliente, 16);
    btn_nuevo_cliente = _boton(QStringLiteral("+ Nuevo"), PRIMARIO, [this] { _nuevo_cliente(); },
                               QStringLiteral("white"), false, this);
    rejilla->addWidget(etiqueta_cliente, fila, 0);
    rejilla->addWidget(combo_cliente, fila, 1);
    rejilla->addWidget(btn_nuevo_cliente, fila, 2);
    ++fila;

    // 3. Payment method, with the card-reader button and its status line below.
    auto* etiqueta_metodo = etiqueta_campo(QStringLiteral("Método de pago"), this);
    combo_metodo = new QComboBox(this);
    combo_metodo->addItems(METODOS_PAGO);
    // These entries show a label instead of the stored value. metodo() turns the shown text back
    // into the stored one, so a label that metodo_pago_guardado could not map back would break
    // es_pedido() and the recorded method.
    for (const QString& m : METODOS_PAGO_SALDO_PENDIENTE) combo_metodo->addItem(etiqueta_metodo_pago(m));
    btn_terminal = _boton(QStringLiteral("💳 Cobrar en terminal"), PRIMARIO, [this] { _cobrar_en_terminal(); },
                          QStringLiteral("white"), false, this);
    rejilla->addWidget(etiqueta_metodo, fila, 0);
    rejilla->addWidget(combo_metodo, fila, 1);
    rejilla->addWidget(btn_terminal, fila, 2);
    ++fila;
    estado_terminal = new QLabel(this);
    estado_terminal->setWordWrap(true);
    rejilla->addWidget(estado_terminal, fila, 1, 1, 2);
    ++fila;

    // 4. Amount received.
    etiqueta_recibido = etiqueta_campo(QStringLiteral("Monto con el que paga *"), this);
    recibido = campo_monto(this);
    rejilla->addWidget(etiqueta_recibido, fila, 0);
    rejilla->addWidget(recibido, fila, 1);
    ++fila;

    // 5. Special order, in the same grid so that its fields line up with the others.
    rejilla->setRowMinimumHeight(fila++, 8);
    auto* etiqueta_entrega = etiqueta_campo(QStringLiteral("Fecha y hora de entrega *"), this);
    bloque_pedido = new QWidget(this);
    auto* fila_entrega = new QHBoxLayout(bloque_pedido);
    fila_entrega->setContentsMargins(0, 0, 0, 0);
    fecha = new QDateEdit(bloque_pedido);
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Past days cannot be picked for a delivery. The date comes from the program's own clock, the
    // same source as the initial value on the next line.
    fecha->setMinimumDate(reloj::hoy());
    fecha->setDate(reloj::hoy());
    hora = new QComboBox(bloque_pedido);
    hora->addItems(HORAS_ENTREGA);
    hora->setCurrentText(HORA_ENTREGA_POR_OMISION);
    faltan = new QLabel(bloque_pedido);
    fila_entrega->addWidget(fecha);
    fila_entrega->addWidget(hora);
    fila_entrega->addWidget(faltan, 1);
    rejilla->addWidget(etiqueta_entrega, fila, 0);
    rejilla->addWidget(bloque_pedido, fila, 1, 1, 2);
    ++fila;
    auto* etiqueta_instr =
        etiqueta_campo(QStringLiteral("Instrucciones especiales\n(sabor, decoración, mensaje…)"), this);
    instrucciones = new QPlainTextEdit(this);
    instrucciones->setFixedHeight(72);
    // Tab moves on to the next control instead of writing a tab into the text, so the form can be
    // filled from the keyboard.
    instrucciones->setTabChangesFocus(true);
    rejilla->addWidget(etiqueta_instr, fila, 0, Qt::AlignTop);
    rejilla->addWidget(instrucciones, fila, 1, 1, 2);
    ++fila;
    // _al_cambiar_metodo shows and hides these together. The date, the hour and the time left are
    // children of `bloque_pedido` and follow it; a new special-order row has to be added here,
    // captions included, or it would stay visible for every payment method.
    partes_pedido_ = {etiqueta_entrega, bloque_pedido, etiqueta_instr, instrucciones};
    cuerpo->addLayout(rejilla);

    // 6. Change line.
    linea_cambio = new QLabel(this);
    linea_cambio->setAlignment(Qt::AlignCenter);
    linea_cambio->setStyleSheet(QStringLiteral("font-size: 26pt; font-weight: bold; color: %1;").arg(PELIGRO));
    cuerpo->addWidget(linea_cambio);

    // 7. Buttons. Enter anywhere in the dialog presses "Confirmar venta", which still
    // asks before recording.
    cuerpo->addSpacing(16);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    btn_confirmar = _boton(QStringLiteral("Confirmar venta"), EXITO, [this] { _confirmar(); }, QStringLiteral("white"),
                           true, this);
    // The button factory leaves its buttons out of the Enter handling, so the one that should
    // answer Enter is made default explicitly.
    btn_confirmar->setAutoDefault(true);
    btn_confirmar->setDefault(true);
    botones->addWidget(btn_confirmar);
    botones->addWidget(_boton(QStringLiteral("Cancelar"), FONDO_ALT, [this] { reject(); },
                              QStringLiteral("#333333"), true, this));
    cuerpo->addLayout(botones);

    // Filled before the signals are connected and once every widget exists. The first calculation
    // comes from the _al_cambiar_metodo call further down.
    _cargar_clientes();
    connect(combo_cliente, &QComboBox::currentTextChanged, this, [this] { proteger(this, [this] { _recalcular(); }); });
    // Picking another customer of the same name changes no text, only the entry.
    connect(combo_cliente, &QComboBox::currentIndexChanged, this,
            [this] { proteger(this, [this] { _recalcular(); }); });
    connect(combo_metodo, &QComboBox::currentIndexChanged, this,
            [this] { proteger(this, [this] { _al_cambiar_metodo(); }); });
    // The amount received does not affect prices, so only the change line is painted again,
    // without asking the data store.
    connect(recibido, &QDoubleSpinBox::valueChanged, this, [this] { _pintar_cambio(); });
    connect(fecha, &QDateEdit::dateChanged, this, [this] { _pintar_faltan(); });
    connect(hora, &QComboBox::currentTextChanged, this, [this] { _pintar_faltan(); });

    setStyleSheet(hoja_de(padre));
    const int ancho_ventana = padre && padre->window() ? padre->window()->width() : 0;
    // 62% of the parent window's width, but not under the dialog's minimum. With a minimum of 880,
    // a 1600 px window gives 992, while a 1200 px one would give 744 and gets 880. Without a
    // parent the width counts as 0 and the minimum applies.
    resize(std::max(minimumWidth(), int(ancho_ventana * 0.62)), sizeHint().height());
    // Sets the first state of captions, visible rows and total. It also puts the amount at 0, so
    // the focus and selection come after it: the first digit typed replaces that zero.
    _al_cambiar_metodo();
    recibido->setFocus();
    recibido->selectAll();
    encajar_en_la_pantalla(this);
}

// Defined here, where CobradorTerminal is a complete type. The header only declares it, and the
// unique_ptr member cannot destroy an incomplete type.
DialogoFinalizarVenta::~DialogoFinalizarVenta() = default;

// Reads the customers again and rebuilds the list, choosing the customer with id `elegir` if it is
// there. It does not recalculate, so the caller must: the constructor does so through
// _al_cambiar_metodo, and _nuevo_cliente calls _recalcular.
void DialogoFinalizarVenta::_cargar_clientes(std::optional<qint64> elegir) {
    clientes = db_.listar_clientes();
    // Clearing and refilling change the text and the index; without the blocker those changes
    // would price the cart again against a half-built list.
    const QSignalBlocker quieto(combo_cliente);
    combo_cliente->clear();
    // Entry 0 is the walk-in customer and carries no id, which is why cliente() trusts an index
    // only when it is above 0.
    combo_cliente->addItem(CLIENTE_MOSTRADOR);
    // Each entry carries its customer's id: names can repeat.
    for (const Cliente& c : clientes) combo_cliente->addItem(c.texto("nombre"), QVariant::fromValue(c.entero("id")));
    combo_cliente->setCurrentIndex(0);
    if (elegir) {
        // An id missing from the list gives -1, and the walk-in entry stays selected.
        const int i = combo_cliente->findData(QVariant::fromValue(*elegir));
        if (i >= 0) combo_cliente->setCurrentIndex(i);
    }
}

// An exact, case-sensitive match for names that were typed, not picked. It does not stop at the
// first hit: if customers 3 and 8 share a name and 8 is listed later, 8 is returned.
std::optional<Cliente> DialogoFinalizarVenta::_cliente_por_nombre(const QString& nombre) const {
    std::optional<Cliente> hallado;
    for (const Cliente& c : clientes)
        if (c.texto("nombre") == nombre) hallado = c;  // the last of a repeated name
    return hallado;
}

// Resolves the field to a registered customer, first by the picked entry and then by the text. The
// walk-in entry gives none, unless a registered customer bears exactly that name.
std::optional<Cliente> DialogoFinalizarVenta::cliente() const {
    const QString texto = combo_cliente->currentText().trimmed();
    if (texto.isEmpty()) return std::nullopt;
    // Typing over a choice can leave the index on the old entry. With "Ana" picked at 4 and "Luis"
    // typed over it, entry 4 no longer matches the text, so Ana's id is ignored and "Luis" is
    // looked up by name.
    const int i = combo_cliente->currentIndex();
    // The entry the cashier picked, by its id, while its text is what the field shows.
    if (i > 0 && combo_cliente->itemText(i).trimmed() == texto) {
        const qint64 id = combo_cliente->itemData(i).toLongLong();
        for (const Cliente& c : clientes)
            if (c.entero("id") == id) return c;
    }
    // A name that matches nobody gives none, hence no discount and no customer id; _confirmar
    // still passes the typed text to the sale as the customer's name.
    return _cliente_por_nombre(texto);
}

QString DialogoFinalizarVenta::metodo() const { return metodo_pago_guardado(combo_metodo->currentText()); }

// Compares the stored method, not the label shown, so it depends on the conversion in metodo().
bool DialogoFinalizarVenta::es_pedido() const { return METODOS_PAGO_SALDO_PENDIENTE.contains(metodo()); }

// The day is written as yyyy-MM-dd whatever the system's locale, since the result is stored with
// the sale and is also what texto_faltan reads.
QString DialogoFinalizarVenta::entrega() const {
    return unir_fecha_hora(fecha->date().toString(QStringLiteral("yyyy-MM-dd")), hora->currentText());
}

// Prices the cart again for the current customer and repaints everything that depends on the
// total. Each line's subtotal comes from the data store, given the customer's percentage. It must
// run after any change of customer or method, because resumen() and _confirmar use the fields it
// leaves behind and do not recalculate them.
void DialogoFinalizarVenta::_recalcular() {
    const std::optional<Cliente> c = cliente();
    descuento_porcentaje = c ? c->real("descuento") : 0;
    double con_descuento = 0;
    for (const RenglonCarrito& r : carrito)
        con_descuento += db_.calcular_subtotal_linea(r.producto_id, r.categoria, r.cantidad, r.precio_unitario,
                                                     descuento_porcentaje)
                             .subtotal;
    total = redondear_moneda(con_descuento);
    // Taken from the unrounded sums: 200 at cart prices and 180 after the store's pricing saves
    // 20. If the store's prices come out higher than the cart's, the saving is 0, not a negative
    // amount.
    ahorro = std::max(0.0, subtotal - con_descuento);
    // Under half a cent the difference is only floating-point residue, and no saving is announced.
    if (ahorro > 0.005) {
        etiqueta_total->setText(
            QStringLiteral("Total: $%1  →  $%2").arg(formato_numero(subtotal), formato_numero(total)));
        etiqueta_ahorro->setText(descuento_porcentaje > 0
                                     ? QStringLiteral("Descuento cliente (%1): ahorras $%2")
                                           .arg(texto_porcentaje(descuento_porcentaje), formato_numero(ahorro))
                                     : QStringLiteral("Promoción aplicada: ahorras $%1").arg(formato_numero(ahorro)));
    } else {
        etiqueta_total->setText(QStringLiteral("Total a pagar: $%1").arg(formato_numero(total)));
        etiqueta_ahorro->clear();
    }
    // Card and transfer hide the amount field, so it is filled with the exact total. _confirmar
    // reads this value both for its check and as the amount recorded.
    if (metodo() != METODO_EFECTIVO && !es_pedido()) recibido->setValue(total);
    // Called directly because the spin box signals only when its own value changes; a new total
    // with the same amount received would otherwise leave the old change on screen.
    _pintar_cambio();
    // The reader charged another amount: that charge no longer pays this sale.
    if (cobro_terminal_aprobado && std::abs(total - monto_cobrado_terminal) > TOLERANCIA_COBRO) {
        // Charged 180 and now owing 200, the gap of 20 is over the tolerance and the approval is
        // dropped. Flag, row id and amount are cleared together, since _confirmar links a charge
        // only when both the flag and the row id are set.
        cobro_terminal_aprobado = false;
        cobro_aprobado_id.reset();
        monto_cobrado_terminal = 0;
        _pintar_terminal(QStringLiteral("⚠ El total cambió: vuelve a cobrar en la terminal."), PELIGRO);
    }
}

// Adapts the form to the chosen method: captions, visible rows and the amount field, then the
// total. Special orders and cash ask for an amount; card and transfer do not.
void DialogoFinalizarVenta::_al_cambiar_metodo() {
    const bool pedido = es_pedido();
    etiqueta_cliente->setText(pedido ? QStringLiteral("Cliente (obligatorio para %1)").arg(pedido_minusculas())
                                     : QStringLiteral("Cliente (opcional)"));
    etiqueta_recibido->setText(pedido ? QStringLiteral("Monto del %1 *").arg(pedido_minusculas())
                                      : QStringLiteral("Monto con el que paga *"));
    const bool con_recibido = pedido || metodo() == METODO_EFECTIVO;
    etiqueta_recibido->setVisible(con_recibido);
    recibido->setVisible(con_recibido);
    linea_cambio->setVisible(con_recibido);
    for (QWidget* w : partes_pedido_) w->setVisible(pedido);
    // `cobrador` is null when no terminal is configured, so the button and its status line then
    // stay hidden even for a card.
    const bool con_terminal = cobrador && metodo() == METODO_TARJETA;
    btn_terminal->setVisible(con_terminal);
    estado_terminal->setVisible(con_terminal);
    // Only the text goes. An approved charge is still remembered, and _confirmar will not let the
    // sale be recorded under another method.
    if (!con_terminal) estado_terminal->clear();
    // Drops whatever the previous method left. Coming from a card the field holds the full total,
    // which would look like cash already handed over or like a deposit for the whole order.
    if (con_recibido) recibido->setValue(0);
    _recalcular();
    if (pedido) _pintar_faltan();
    // Let the layout settle first, then take the height it needs.
    QPointer<DialogoFinalizarVenta> yo(this);
    // Only the height is adjusted; the width stays as it is. During the constructor's call the
    // dialog is not on screen yet, so visibility is tested when the timer fires, not now.
    QTimer::singleShot(0, this, [yo] {
        if (!yo || !yo->isVisible()) return;
        yo->resize(yo->width(), yo->sizeHint().height());
    });
}

// One difference, read in two ways. With a total of 180, receiving 100 shows 80 as the balance of
// a special order or as the amount missing in cash; receiving 200 shows 20 of change. Half a cent
// of slack keeps rounding residue from reading as a shortage.
void DialogoFinalizarVenta::_pintar_cambio() {
    const double cambio = recibido->value() - total;
    if (cambio < -0.005) {
        linea_cambio->setText(es_pedido() ? QStringLiteral("Saldo pendiente: $%1").arg(formato_numero(-cambio))
                                          : QStringLiteral("Falta: $%1").arg(formato_numero(-cambio)));
    } else {
        linea_cambio->setText(QStringLiteral("Cambio a entregar: $%1").arg(formato_numero(std::max(0.0, cambio))));
    }
}

void DialogoFinalizarVenta::_pintar_faltan() {
    // Wording and colour come from the same helper that resumen() uses, so the form and the final
    // question describe the time left alike.
    auto [texto, color] = texto_faltan(entrega());
    faltan->setText(texto);
    faltan->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color));
}

// Runs the quick form and selects the new customer. It serves both the "+ Nuevo" button and
// _confirmar, which checks cliente() again afterwards because the form may have been cancelled.
void DialogoFinalizarVenta::_nuevo_cliente() {
    QString sugerido = combo_cliente->currentText().trimmed();
    // The walk-in name is a placeholder, not somebody's name, so it is not offered for
    // registration.
    if (sugerido == CLIENTE_MOSTRADOR) sugerido.clear();
    DialogoClienteRapido dlg(this, db_, sugerido);
    if (ejecutar(dlg) != QDialog::Accepted || !dlg.creado) return;
    // Selected by id, so a new customer who shares a name with an older one is still the one
    // chosen.
    _cargar_clientes(dlg.creado->id);
    // The reload kept the list silent, so the price for the new customer has to be requested here.
    _recalcular();
}

// Builds the text from the values of the last _recalcular, in three forms: special order with
// delivery, deposit and balance; cash with its change; any other method with just the total and
// the method.
QString DialogoFinalizarVenta::resumen() const {
    QStringList l;
    if (ahorro > 0.005) {
        l << (descuento_porcentaje > 0
                  ? QStringLiteral("Descuento cliente (%1): -$%2")
                        .arg(texto_porcentaje(descuento_porcentaje), formato_numero(ahorro))
                  : QStringLiteral("Promoción aplicada: -$%1").arg(formato_numero(ahorro)));
    }
    const QString etiqueta = etiqueta_metodo_pago(metodo());
    if (es_pedido()) {
        const std::optional<Cliente> c = cliente();
        auto [queda, color] = texto_faltan(entrega());
        Q_UNUSED(color);
        l << QStringLiteral("Cliente: %1").arg(c ? c->texto("nombre") : QStringLiteral("—"))
          << QStringLiteral("Total a pagar: $%1").arg(formato_numero(total))
          << QStringLiteral("Método de pago: %1").arg(etiqueta)
          << QStringLiteral("Entrega: %1%2").arg(entrega(), queda.isEmpty() ? QString()
                                                                             : QStringLiteral("  (%1)").arg(queda))
          << QStringLiteral("Abona ahora: $%1").arg(formato_numero(recibido->value()))
          << QStringLiteral("Saldo pendiente: $%1").arg(formato_numero(std::max(0.0, total - recibido->value())));
    } else if (metodo() == METODO_EFECTIVO) {
        // The change is not clamped here: _confirmar asks this question only after refusing an
        // amount short of the total.
        l << QStringLiteral("Total a pagar: $%1").arg(formato_numero(total))
          << QStringLiteral("Monto con el que paga: $%1").arg(formato_numero(recibido->value()))
          << QStringLiteral("Cambio a entregar: $%1").arg(formato_numero(recibido->value() - total));
    } else {
        l << QStringLiteral("Total a pagar: $%1").arg(formato_numero(total))
          << QStringLiteral("Método de pago: %1").arg(etiqueta);
    }
    return l.join(QLatin1Char('\n'));
}

// Checks first, then asks, then records. Each refusal returns with the dialog open and the data as
// typed; it closes only when the data store has accepted the sale.
void DialogoFinalizarVenta::_confirmar() {
    if (iniciando_terminal_) return;
    // A charge on the reader is a card payment: recorded as anything else it would
    // be counted in the wrong place of the cash cut.
    if (cobro_terminal_aprobado && metodo() != METODO_TARJETA) {
        showerror(QStringLiteral("Error"),
                  QStringLiteral("Esta venta ya se cobró con la terminal: el método de pago debe ser «Tarjeta»."), this);
        return;
    }
    if (es_pedido() && !cliente()) {
        if (!askyesno(QStringLiteral("Falta el cliente"),
                      QStringLiteral("Un %1 necesita saber de quién es.").arg(pedido_minusculas()) +
                          QStringLiteral("\n\n¿Registrar al cliente ahora?"),
                      this))
            return;
        // Registering may be cancelled, so the customer is tested again on the next line instead
        // of assumed.
        _nuevo_cliente();
        if (!cliente()) return;
    }
    const double monto = recibido->value();
    if (es_pedido()) {
        // A special order may be paid in part, so its deposit only has to be above zero; the
        // comparison with the total is for the other methods.
        if (monto <= 0) {
            showerror(QStringLiteral("Error"), QStringLiteral("El monto que abona debe ser mayor a cero."), this);
            return;
        }
    } else if (monto + 0.005 < total) {
        // The half cent of slack only absorbs floating-point residue: for a total of 180, an
        // amount of 179.99 makes 179.995 and is still refused.
        showerror(QStringLiteral("Error"), QStringLiteral("El monto recibido es menor al total."), this);
        return;
    }
    if (!askyesno(QStringLiteral("Confirmar venta"), resumen(), this)) return;

    const std::optional<Cliente> c = cliente();
    OpcionesVenta opciones;
    opciones.descuento_porcentaje = descuento_porcentaje;
    // Left unset for the walk-in customer and for a typed name that is not registered.
    if (c) opciones.cliente_id = c->entero("id");
    if (es_pedido()) {
        opciones.fecha_entrega = entrega();
        opciones.instrucciones = instrucciones->toPlainText().trimmed();
    }
    // The approved charge is linked in the sale's own transaction: no sale paid on the
    // reader is stored without it, and a sale that is refused leaves it waiting.
    if (cobro_terminal_aprobado && cobro_aprobado_id) opciones.cobro_terminal_id = cobro_aprobado_id;
    try {
        // The total shown is not passed on; the store gets the lines and the percentage and works
        // out its own. The employee is asked for at this moment, not when the dialog opened. If
        // the call throws, `venta_id` stays empty and the cashier can correct and try again.
        venta_id = db_.registrar_venta(carrito, metodo(), combo_cliente->currentText().trimmed(), monto,
                                       empleado_ ? empleado_() : QString(), opciones);
    } catch (const ErrorValidacion& e) {
        showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    } catch (const std::exception& e) {
        showerror(QStringLiteral("Error"),
                  QStringLiteral("No se pudo registrar la venta:\n") + QString::fromUtf8(e.what()), this);
        return;
    }
    // Closing through accept() does not pass through reject(), so its question about an unsaved
    // charge does not appear after a recorded sale.
    accept();
}

// ---- the card reader ----

void DialogoFinalizarVenta::_pintar_terminal(const QString& texto, const QString& color) {
    estado_terminal->setText(texto);
    estado_terminal->setStyleSheet(QStringLiteral("color: %1;").arg(color));
}

// Starts a charge for the current total and follows it to its end. The request is prepared here,
// sent in the background, logged as pending once the provider has started it, and then awaited in
// a dialog of its own. Only an approved outcome sets the fields that _confirmar links to the sale.
void DialogoFinalizarVenta::_cobrar_en_terminal() {
    if (!cobrador || iniciando_terminal_) return;
    if (total <= 0) {
        showerror(QStringLiteral("Error"), QStringLiteral("El total debe ser mayor a cero."), this);
        return;
    }
    _pintar_terminal(QStringLiteral("Enviando a la terminal…"), TEXTO_TENUE);
    const CobradorTerminal::Solicitud solicitud =
        cobrador->preparar(total, QStringLiteral("Venta de %1 producto(s)").arg(carrito.size()));
    // Until the provider answers, nothing else happens here: no sale is confirmed and the
    // checkout does not close while a charge may be starting on the reader.
    iniciando_terminal_ = true;
    setEnabled(false);
    // The background job holds a copy of the request and calls a static function, so it touches
    // neither the dialog nor its widgets while the provider answers.
    segundo_plano::correr<CobradorTerminal::Respuesta>(
        this, [solicitud] { return CobradorTerminal::pedir(solicitud); },
        [this, solicitud](CobradorTerminal::Respuesta respuesta) {
            // Undone before anything else, so that every early return below leaves a usable
            // checkout.
            iniciando_terminal_ = false;
            setEnabled(true);
            const std::optional<CobradorTerminal::Inicio> inicio = cobrador->concluir(solicitud, respuesta);
            if (!inicio) {
                // The charge did not start, so no pending row is written and there is nothing to
                // wait for; the cashier sees the reason and can try again.
                _pintar_terminal(QStringLiteral("✗ %1").arg(cobrador->ultimo_error.value_or(QString())), PELIGRO);
                return;
            }
            // The amount that was sent, not whatever `total` holds now. _recalcular later compares
            // the total with this figure.
            const double monto = solicitud.monto;
            // A repeat under the approved charge's key brings that same charge back: it is
            // already paid and logged, and a second row of it would read as an orphan.
            if (cobro_terminal_aprobado && cobro_aprobado_id) {
                const std::optional<CobroTerminal> previo = db_.obtener_cobro_terminal(*cobro_aprobado_id);
                // The same order id means the same charge, so the approval is just shown again. A
                // row without an order id proves nothing, and then the attempt is logged as a new
                // one.
                if (previo && !previo->es_nulo("order_id") && previo->texto("order_id") == inicio->first) {
                    _pintar_terminal(QStringLiteral("✓ Pago aprobado en terminal"), EXITO);
                    return;
                }
            }
            // Written before the wait begins, so that both outcomes below have a row to update.
            const qint64 fila = cobrador->anotar_pendiente(monto, inicio->first, inicio->second);
            cobro_terminal_id = fila;
            const auto [credencial, seguir] = cobrador->credencial_y_seguimiento(inicio->first);
            cobros_qt::DialogoEsperandoCobro espera(this, cobrador->proveedor(), credencial, seguir, monto);
            ejecutar(espera);
            // The provider's last answer is kept with the row as JSON text; when there was none,
            // an empty object "{}" is stored.
            const QString respuesta_final = QString::fromStdString(
                espera.respuesta_final ? espera.respuesta_final->dump() : nlohmann::json::object().dump());
            // A missing result, when the dialog was not really run, takes the same path as a
            // failed one: only an explicit yes counts as paid.
            if (espera.resultado.value_or(false)) {
                // Remembered before the log is written: the customer paid, whatever the log does.
                cobro_terminal_aprobado = true;
                cobro_aprobado_id = fila;
                monto_cobrado_terminal = monto;
                _pintar_terminal(QStringLiteral("✓ Pago aprobado en terminal"), EXITO);
                db_.actualizar_cobro_terminal(fila, estado_cobro::APROBADO, std::nullopt, respuesta_final);
                return;
            }
            db_.actualizar_cobro_terminal(fila, seguimiento_cobro::estado_tras_espera(false, espera.detalle_error),
                                          std::nullopt, respuesta_final);
            // When the cancellation could not be confirmed, the customer may have paid after all.
            // The key is then kept, so that another try repeats the same charge instead of
            // creating a second one; a plain refusal or expiry forgets it and the next try starts
            // afresh.
            const bool incierta = espera.detalle_error == estado_cobro::CANCELACION_INCIERTA;
            // Surely unpaid: a new attempt is a new charge. Shown but not run (silent mode) counts as unsure.
            if (!incierta && espera.resultado) cobrador->olvidar_clave();
            if (incierta)
                _pintar_terminal(QStringLiteral("⚠ No se pudo confirmar la cancelación — revísalo con el proveedor "
                                                "antes de volver a cobrar."),
                                 PELIGRO);
            else
                _pintar_terminal(QStringLiteral("✗ No se completó el pago (cancelado, rechazado o expiró)."), PELIGRO);
        },
        btn_terminal);
}

void DialogoFinalizarVenta::reject() {
    // While a start is on its way the request to close is ignored, because the answer may bring a
    // charge that this dialog has to follow.
    if (iniciando_terminal_) return;
    if (cobro_terminal_aprobado &&
        !askyesno(QStringLiteral("Cobro ya aprobado en terminal"),
                  QStringLiteral("Ya se cobró esta venta con la terminal (el cliente ya pagó), pero la venta todavía no "
                                 "se ha guardado.\n\n¿Seguro que quieres cancelar? El cobro va a quedar pendiente de "
                                 "asociar a una venta — revísalo después en Configuración → Mi Sistema → Cobros con "
                                 "terminal."),
                  this))
        return;
    // The base version does the closing. The charge's log row is left as it is, approved and
    // without a sale.
    QDialog::reject();
}

}  // namespace caja_qt
