/*
 * Lists special orders, takes payments on them, moves them through their states and shows the
 * payment history. The orders window keeps a state filter and a debt checkbox; changing either
 * reads the store again, refills the table model and repaints the debt line. Advancing an order to
 * its last state goes first through the payment dialog when the store says it still owes, and the
 * state changes once that balance is gone. The history window reads payments into memory, for a
 * date range or for all dates, and filters that copy by customer text. Both windows export the
 * rows their model holds, with a line describing the filter.
 */
#include "qt_ui/trastienda/pedidos_qt.h"

#include "base/reloj.h"
#include "base/utilidades.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/mostrador/ticket_qt.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

using trastienda::numero_pedido;
using trastienda::o_raya;
using trastienda::pesos;

namespace pedidos_qt {

// Built on the first call and shared afterwards. The strong colour marks the button of the active
// filter; the pale one serves the other buttons and the row backgrounds. The keys must match the
// texts in ESTADOS_PEDIDO letter for letter, because the buttons look them up with at, which
// throws std::out_of_range on a missing key.
const std::map<QString, ColoresEstado>& COLORES_ESTADO() {
    static const std::map<QString, ColoresEstado> colores{
        {QStringLiteral("Pendiente"), {QStringLiteral("#ff9800"), QStringLiteral("#ffe0b2")}},
        {QStringLiteral("Listo para entregar"), {QStringLiteral("#fdd835"), QStringLiteral("#fff59d")}},
        {QStringLiteral("Entregado"), {QStringLiteral("#66bb6a"), QStringLiteral("#c8e6c9")}},
    };
    return colores;
}

// A total of 500 with a balance of 180 gives 320. The "Pagado" column calls it both for the text
// it shows and for the raw number beside it, so the two cannot disagree.
double pagado_de(const Fila& p) { return p.real("total") - p.real("saldo_pendiente"); }

QString texto_deuda(const Filas& pedidos) {
    int deben = 0;
    double suma = 0;
    for (const Fila& p : pedidos)
        if (p.real("saldo_pendiente") > CENTAVO) {
            ++deben;
            suma += p.real("saldo_pendiente");
        }
    if (deben == 0) return QStringLiteral("Sin saldo por cobrar");
    return QStringLiteral("Por cobrar: %1 %2 %3")
        .arg(deben)
        .arg(deben == 1 ? QStringLiteral("pedido debe") : QStringLiteral("pedidos deben"), pesos(suma));
}

QString filtro_pedidos(const QString& estado, bool solo_deben) {
    QStringList partes{estado == TODOS_LOS_ESTADOS ? QStringLiteral("Todos los estados") : estado};
    if (solo_deben) partes << QStringLiteral("solo los que deben");
    return trastienda::unir_filtro(partes);
}

// The two dates count only when con_fechas is true, so the caller can pass whatever the date
// fields hold. A search of blanks is trimmed away and adds no customer part.
QString filtro_historial(const QString& busqueda, bool con_fechas, const QString& desde, const QString& hasta) {
    QStringList partes;
    const QString t = busqueda.trimmed();
    if (!t.isEmpty()) partes << QStringLiteral("Cliente: \"%1\"").arg(t);
    partes << (con_fechas ? QStringLiteral("Del %1 al %2").arg(desde, hasta) : QStringLiteral("Todas las fechas"));
    return trastienda::unir_filtro(partes);
}

// Payments are summed row by row, but a balance belongs to the order and comes repeated on each of
// its payments. Payments of 100 and 50 on order 7, which owes 200, plus one of 80 on order 9,
// which owes nothing, give 3 payments, 230 collected and 200 owed; without vistos the debt would
// come out as 400.
QString pie_historial(const Filas& pagos) {
    double cobrado = 0;
    double adeudo = 0;
    QSet<qint64> vistos;
    for (const Fila& p : pagos) {
        cobrado += p.real("monto");
        if (!vistos.contains(p.entero("venta_id"))) {
            vistos.insert(p.entero("venta_id"));
            adeudo += p.real("saldo_pendiente");
        }
    }
    return QStringLiteral("%1 pago(s) · Cobrado: %2 · Resta de adeudo: %3")
        .arg(pagos.size())
        .arg(pesos(cobrado), pesos(adeudo));
}

}  // namespace pedidos_qt

using namespace pedidos_qt;

namespace {

// Value to order text columns by: in lower case "ana" and "Ana" fall together, whereas a plain
// comparison puts capitals before small letters.
QVariant texto_minusculas(const Fila& f, const char* c) { return f.texto(c).toLower(); }

}  // namespace

// ---- The payment dialog ----

DialogoRegistrarAbono::DialogoRegistrarAbono(QWidget* padre, const QString& cliente, double saldo_,
                                             bool para_entregar)
    : trastienda::DialogoUnMonto(padre, {.emoji = QStringLiteral("💵"),
                                         .titulo = para_entregar ? QStringLiteral("Cobrar para entregar")
                                                                 : QStringLiteral("Registrar abono"),
                                         .ancho_minimo = 460,
                                         .margenes = {28, 20, 28, 24}}),
      saldo(saldo_) {
    // The base class adds its pieces in the order of these calls, so name, balance, amount, help
    // and buttons must stay in this sequence.
    poner_nombre(cliente.isEmpty() ? QStringLiteral("Cliente Mostrador") : cliente);
    poner_linea(QStringLiteral("Saldo pendiente: %1").arg(pesos(saldo)));
    cuerpo->addSpacing(12);
    // The field runs from 0 to the balance and starts at the balance. The spin box enforces that
    // ceiling, so with 350 owed nobody can enter 351, and revisar has only the lower end to check.
    campo = poner_dinero(QStringLiteral("¿Cuánto abona?"), 0, saldo, saldo);
    poner_ayuda(para_entregar
                    ? QStringLiteral("Un pedido que debe no se entrega: sale cuando queda pagado. Arranca con todo lo "
                                     "que debe.")
                    : QStringLiteral("Arranca con el saldo completo, que es lo que más se cobra: quien viene por su "
                                     "pastel suele liquidarlo."));
    // Returns the message to show, or nothing when the amount will do. Half a cent is the limit:
    // 0.00 is refused and 0.01 passes.
    revisar = [this]() -> std::optional<QString> {
        if (campo->value() <= CENTAVO) return QStringLiteral("El abono debe ser mayor a cero.");
        return std::nullopt;
    };
    // The amount is copied out on acceptance alone, so registrar_abono can read monto after the
    // dialog has closed and take an empty one as no payment.
    al_aceptar = [this] { monto = campo->value(); };
    poner_botones(para_entregar ? QStringLiteral("Cobrar y entregar") : QStringLiteral("Registrar"));
}

// ---- The special-orders window ----

DialogoPedidosEspeciales::DialogoPedidosEspeciales(QWidget* padre, Database& db, std::function<QString()> getter)
    : DialogoQueCabe(padre), db_(db), empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(this, {.emoji = QStringLiteral("🎂"),
                                                           .titulo = QStringLiteral("Pedidos especiales"),
                                                           .ancho_minimo = 1100,
                                                           .alto_minimo = 620,
                                                           .margenes = {20, 16, 20, 16}});

    auto* estados = new QHBoxLayout;
    auto* cap = new QLabel(QStringLiteral("Estado:"));
    cap->setObjectName(QStringLiteral("etiqueta"));
    estados->addWidget(cap);
    // Each button takes its colour through at, so a state added to ESTADOS_PEDIDO needs its entry
    // in COLORES_ESTADO or this constructor throws. The lambda copies e, since the loop variable
    // is gone by the time of the click.
    for (const QString& e : ESTADOS_PEDIDO) {
        QPushButton* b = trastienda::boton(e, COLORES_ESTADO().at(e).palido, [this, e] { elegir_estado(e); },
                                           TEXTO_ESTADO);
        botones_estado_[e] = b;
        estados->addWidget(b);
    }
    ayuda_ = new QLabel;
    ayuda_->setObjectName(QStringLiteral("ayuda"));
    estados->addWidget(ayuda_);
    estados->addStretch(1);
    solo_deben_ = new QCheckBox(QStringLiteral("Solo los que deben"));
    // The box is connected before the model and the table exist. That holds because nothing
    // toggles it while the window is being built; ticking it by code up here would run refrescar
    // on null pointers.
    connect(solo_deben_, &QCheckBox::toggled, this, [this] { messagebox::proteger(this, [this] { refrescar(); }); });
    estados->addWidget(solo_deben_);
    cuerpo->addLayout(estados);
    cuerpo->addSpacing(8);

    // For most columns the first function gives the text to show and the second the bare value to
    // order by. As text "$1,000.00" comes before "$200.00"; as numbers 200 comes before 1000. A
    // new money column needs both.
    std::vector<Columna> columnas{
        {QStringLiteral("Fecha de entrega"), [](const Fila& f) { return QVariant(o_raya(f.texto("fecha_entrega"))); },
         170, [](const Fila& f) { return QVariant(f.texto("fecha_entrega")); }, true},
        {QStringLiteral("Cliente"), [](const Fila& f) { return QVariant(o_raya(f.texto("cliente"))); }, 190,
         [](const Fila& f) { return texto_minusculas(f, "cliente"); }},
        {QStringLiteral("Pedido"), [](const Fila& f) { return QVariant(numero_pedido(f.entero("id"))); }, 110,
         [](const Fila& f) { return QVariant(f.entero("id")); }, true},
        {QStringLiteral("Instrucciones"), [](const Fila& f) { return QVariant(o_raya(f.texto("instrucciones"))); },
         300, [](const Fila& f) { return texto_minusculas(f, "instrucciones"); }},
        {QStringLiteral("Estado"), [](const Fila& f) { return QVariant(o_raya(f.texto("estado_pedido"))); }, 180,
         [](const Fila& f) { return QVariant(f.texto("estado_pedido")); }, true},
        {QStringLiteral("Pagado"), [](const Fila& f) { return QVariant(pesos(pagado_de(f))); }, 130,
         [](const Fila& f) { return QVariant(pagado_de(f)); }, true},
        {QStringLiteral("Saldo pendiente"), [](const Fila& f) { return QVariant(pesos(f.real("saldo_pendiente"))); },
         150, [](const Fila& f) { return QVariant(f.real("saldo_pendiente")); }, true},
    };
    // The pale colour of the row's state, in both themes; so the text stays dark on it.
    auto fondo = [](const Fila& f) {
        // Searched with find rather than at, because a row may carry a state without colours and
        // at would throw while painting. Such a row gets an empty string here and in texto below,
        // so the dark text and the pale background come together or not at all.
        const auto it = COLORES_ESTADO().find(f.texto("estado_pedido"));
        return it == COLORES_ESTADO().end() ? QString() : it->second.palido;
    };
    auto texto = [](const Fila& f) {
        return COLORES_ESTADO().count(f.texto("estado_pedido")) ? TEXTO_ESTADO : QString();
    };
    // Starts with no rows; refrescar fills it at the end of the constructor. The text colour
    // function goes before the background one, and both have the same shape, so swapping them
    // would compile without complaint.
    modelo_ = new ModeloTabla(std::move(columnas), {}, texto, fondo, this);
    // The proxy is kept beside the view because the two number their rows differently:
    // pedido_elegido and refrescar need it to go from a row on screen to a row of the model and
    // back. The callback leads to the same payment as the "Registrar abono" button.
    std::tie(tabla_, proxy_) = armar_tabla(modelo_, [this] {
        messagebox::proteger(this, [this] { registrar_abono(); });
    });
    cuerpo->addWidget(tabla_, 1);

    deuda_ = new QLabel;
    cuerpo->addWidget(deuda_);

    auto* botones = new QHBoxLayout;
    botones->addWidget(trastienda::boton(QStringLiteral("Avanzar estado"), es::PRIMARIO, [this] { avanzar_estado(); }));
    botones->addWidget(
        trastienda::boton(QStringLiteral("Registrar abono"), es::EXITO, [this] { registrar_abono(); }));
    botones->addWidget(trastienda::boton_suave(QStringLiteral("Historial de pagos"), [this] { abrir_historial(); }));
    botones->addWidget(trastienda::boton(QStringLiteral("📄 Exportar"), es::PRIMARIO, [this] { exportar(); }));
    botones->addStretch(1);
    botones->addWidget(trastienda::boton_neutro(QStringLiteral("Cerrar"), [this] { accept(); }));
    cuerpo->addLayout(botones);

    setStyleSheet(es::hoja_de(padre));
    // Seven columns in a window of about 1,100 pixels: the cells may be cut, the titles never.
    tabla_->titulos_enteros();
    // These two go last: pintar_estados uses the state buttons and the hint, and refrescar uses
    // the model, the view, the proxy, the checkbox and the debt line, all created above.
    pintar_estados();
    refrescar();
}

// The employee is asked for at each action, not once at opening, so a record carries whoever the
// getter names at that moment. The constructor replaces an empty getter with one returning an
// empty string, since calling an empty std::function throws.
QString DialogoPedidosEspeciales::usuario() const { return empleado_getter_(); }

// Paints from filtro_ alone, so it has to run after each change of it. With all states showing,
// filtro_ equals no button's state and all of them stay pale.
void DialogoPedidosEspeciales::pintar_estados() {
    for (const auto& [estado, b] : botones_estado_) {
        const ColoresEstado& c = COLORES_ESTADO().at(estado);
        b->setStyleSheet(es::estilo_boton(estado == filtro_ ? c.fuerte : c.palido, TEXTO_ESTADO));
    }
    ayuda_->setText(filtro_ == TODOS_LOS_ESTADOS ? QStringLiteral("(se muestran todos)")
                                                 : QStringLiteral("clic otra vez para ver todos"));
}

// With "Pendiente" active, a click on "Pendiente" goes back to all states, and a click on
// "Entregado" switches straight to it. filtro_ must change before the two calls, because both read
// it.
void DialogoPedidosEspeciales::elegir_estado(const QString& estado) {
    filtro_ = filtro_ == estado ? TODOS_LOS_ESTADOS : estado;
    pintar_estados();
    refrescar();
}

// Replacing the rows changes their positions, so the chosen order is copied beforehand and looked
// for again by id afterwards. Any action that alters an order ends up here to bring the table up
// to date.
void DialogoPedidosEspeciales::refrescar() {
    const std::optional<Venta> antes = pedido_elegido();
    Filas pedidos;
    try {
        pedidos = db_.listar_pedidos_especiales(filtro_ == TODOS_LOS_ESTADOS ? std::nullopt
                                                                             : std::optional<QString>(filtro_));
    } catch (const std::exception&) {
        pedidos.clear();
    }
    // The cut is the same as in texto_deuda, so with the box ticked the number of orders in the
    // debt line equals the number of rows.
    if (solo_deben_->isChecked())
        std::erase_if(pedidos, [](const Fila& p) { return p.real("saldo_pendiente") <= CENTAVO; });
    modelo_->poner(std::move(pedidos));

    // The colour depends on comparing whole sentences, so this literal must be identical to the
    // one in texto_deuda; if one changed alone, a list without debt would be painted as one with
    // debt. Both calls read the model's rows, because pedidos was moved from above.
    const bool deben = texto_deuda(modelo_->filas) != QStringLiteral("Sin saldo por cobrar");
    deuda_->setText(texto_deuda(modelo_->filas));
    deuda_->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent; color: %1;")
                              .arg(deben ? es::PELIGRO : es::EXITO));

    if (!antes) return;
    for (int i = 0; i < int(modelo_->filas.size()); ++i)
        if (modelo_->filas[size_t(i)].entero("id") == antes->entero("id")) {
            // selectRow wants a row of the view, not of the model: an order at model row 0 may be
            // drawn fifth once sorted, and then row 4 is the one to select.
            const QModelIndex v = proxy_->mapFromSource(modelo_->index(i, 0));
            if (v.isValid()) tabla_->selectRow(v.row());
            return;
        }
    // The chosen order has left the list, for instance paid off while only debtors are shown. The
    // selection is cleared so that the next button press does not act on another order that took
    // its place.
    tabla_->clearSelection();
}

// The selection speaks in view rows, so it goes through mapToSource before the model is asked;
// without that step a sorted table would return a different order. Nothing selected gives an empty
// optional, which the callers test.
std::optional<Venta> DialogoPedidosEspeciales::pedido_elegido() const {
    if (!tabla_ || !tabla_->selectionModel()) return std::nullopt;
    const QModelIndexList filas = tabla_->selectionModel()->selectedRows();
    if (filas.isEmpty()) return std::nullopt;
    return modelo_->fila(proxy_->mapToSource(filas.first()).row());
}

// avanzar_estado calls it before asking for money and again after the payment, because the drawn
// row is a copy from the last refresh.
double DialogoPedidosEspeciales::saldo_de(qint64 venta_id) {
    try {
        const auto venta = db_.obtener_venta(venta_id).first;
        return venta ? venta->real("saldo_pendiente") : 0.0;
    } catch (const std::exception&) {
        return 0.0;
    }
}

// Reads the sale and its lines again, so a ticket opened after a payment carries the new balance.
// A sale that no longer exists opens nothing and gives no message.
void DialogoPedidosEspeciales::imprimir_ticket(qint64 venta_id) {
    auto [venta, detalle] = db_.obtener_venta(venta_id);
    if (!venta) return;
    DialogoTicket dlg(this, db_, *venta, detalle);
    messagebox::ejecutar(dlg);
}

// Moves the chosen order one step along ESTADOS_PEDIDO. An order that owes and is about to be
// delivered takes the payment branch, where paying stands in for the confirmation; the rest are
// confirmed with a question. The id is kept from the start because registrar_abono refreshes the
// table and the order may drop out of it.
void DialogoPedidosEspeciales::avanzar_estado() {
    const auto pedido = pedido_elegido();
    if (!pedido) {
        messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige un pedido primero."), this);
        return;
    }
    const qint64 id = pedido->entero("id");
    // An unknown state counts as before the first.
    const int i = int(ESTADOS_PEDIDO.indexOf(pedido->texto("estado_pedido")));
    // With three states the indexes are 0 to 2, so index 2 stops here and i + 1 below stays inside
    // the list. An unknown state gives -1 and moves on to index 0.
    if (i == int(ESTADOS_PEDIDO.size()) - 1) {
        messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Ese pedido ya está Entregado."), this);
        return;
    }
    const QString siguiente = ESTADOS_PEDIDO[i + 1];

    if (siguiente == ESTADO_ENTREGADO && saldo_de(id) > CENTAVO) {
        // An empty result means no payment was recorded: the dialog was cancelled, the store
        // refused the amount or nothing was pending any more. The state then stays as it was.
        if (!registrar_abono(true)) return;
        // Read again because the dialog accepts less than the full balance. Of 500 owed, a payment
        // of 300 leaves 200: the user is told, the ticket shows the part payment and the order is
        // not delivered.
        const double queda = saldo_de(id);
        if (queda > CENTAVO) {
            messagebox::showinfo(QStringLiteral("Todavía debe"),
                                 QStringLiteral("Se registró el abono, pero el pedido %1 todavía debe %2: se entrega "
                                                "cuando quede pagado.")
                                     .arg(numero_pedido(id), pesos(queda)),
                                 this);
            imprimir_ticket(id);
            return;
        }
        // The click on "Cobrar y entregar" was the confirmation.
        try {
            db_.actualizar_estado_pedido(id, ESTADO_ENTREGADO, usuario());
            refrescar();
        } catch (const ErrorValidacion& e) {
            messagebox::showerror(QStringLiteral("Error"), e.mensaje(), this);
        }
        // registrar_abono leaves the ticket to this method when it is called for a delivery. It
        // opens even if the state change was refused just above, because the payment is already
        // recorded, and after the change so that the sale is read in its final state.
        imprimir_ticket(id);
        return;
    }

    // Reached by steps that do not deliver and by deliveries with nothing owed, where no payment
    // click has confirmed anything yet.
    if (!messagebox::askyesno(QStringLiteral("Confirmar"),
                              QStringLiteral("¿Marcar el pedido %1 como '%2'?").arg(numero_pedido(id), siguiente),
                              this))
        return;
    try {
        db_.actualizar_estado_pedido(id, siguiente, usuario());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    }
    refrescar();
}

// Used by the button, by the table's callback and by avanzar_estado, which passes true. That flag
// changes the dialog's wording and holds back the ticket, which avanzar_estado opens itself once
// it knows how the delivery ended.
std::optional<double> DialogoPedidosEspeciales::registrar_abono(bool para_entregar) {
    const auto pedido = pedido_elegido();
    if (!pedido) {
        messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige un pedido primero."), this);
        return std::nullopt;
    }
    const qint64 id = pedido->entero("id");
    // The customer and the balance as the store has them now.
    std::optional<Venta> actual;
    // The order is looked for among the sales that still owe, so not finding it means there is
    // nothing left to collect. The refresh in that branch replaces the outdated row that led here.
    for (const Venta& v : db_.listar_ventas_con_saldo_pendiente())
        if (v.entero("id") == id) actual = v;
    if (!actual) {
        messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Ese pedido ya no tiene saldo pendiente."), this);
        refrescar();
        return std::nullopt;
    }
    // The dialog's ceiling comes from this fresh balance. If the row says 500 but 200 was paid
    // elsewhere, the field stops at 300.
    DialogoRegistrarAbono dlg(this, actual->texto("cliente"), actual->real("saldo_pendiente"), para_entregar);
    if (messagebox::ejecutar(dlg) != QDialog::Accepted || !dlg.monto) return std::nullopt;
    // A refusal by the store becomes a message and an empty result, so avanzar_estado does not go
    // on to deliver. Exceptions of other kinds are not handled here and reach the caller.
    try {
        db_.registrar_abono(id, *dlg.monto, usuario());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return std::nullopt;
    }
    refrescar();
    // The ticket of an order paid in parts is the customer's proof of what was paid.
    if (!para_entregar) imprimir_ticket(id);
    return dlg.monto;
}

void DialogoPedidosEspeciales::abrir_historial() {
    DialogoHistorialPagosGlobal dlg(this, db_);
    messagebox::ejecutar(dlg);
}

// The description comes from the same filter and checkbox refrescar works with, and the rows from
// the model it filled, so the text matches the rows it goes with.
void DialogoPedidosEspeciales::exportar() {
    const QString filtro = filtro_pedidos(filtro_, solo_deben_->isChecked());
    const Filas pedidos = modelo_->filas;
    trastienda::exportar(this, db_, trastienda::Informe{QStringLiteral("pedidos_especiales"), filtro, pedidos},
                         QStringLiteral("pedidos_"));
}

// ---- The payment history ----

DialogoHistorialPagosGlobal::DialogoHistorialPagosGlobal(QWidget* padre, Database& db)
    : DialogoQueCabe(padre), db_(db) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(this, {.emoji = QStringLiteral("📜"),
                                                           .titulo = QStringLiteral("Historial de pagos"),
                                                           .ancho_minimo = 1000,
                                                           .alto_minimo = 520,
                                                           .margenes = {20, 16, 20, 16}});
    auto* filtros = new QHBoxLayout;
    auto* cap = new QLabel(QStringLiteral("Buscar cliente:"));
    cap->setObjectName(QStringLiteral("etiqueta"));
    filtros->addWidget(cap);
    busqueda_ = new QLineEdit;
    busqueda_->setPlaceholderText(QStringLiteral("Nombre del cliente…"));
    filtros->addWidget(busqueda_, 1);
    con_fechas_ = new QCheckBox(QStringLiteral("Filtrar por fecha"));
    filtros->addWidget(con_fechas_);
    auto fecha = [](const QDate& d) {
        auto* e = new QDateEdit(d);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return e;
    };
    // The range proposed is the last month up to today. addMonths keeps to real dates: from 31
    // March it goes back to the last day of February.
    desde_ = fecha(reloj::hoy().addMonths(-1));
    hasta_ = fecha(reloj::hoy());
    filtros->addWidget(desde_);
    filtros->addWidget(hasta_);
    filtros->addWidget(trastienda::boton_neutro(QStringLiteral("Ver todo"), [this] { ver_todo(); }));
    cuerpo->addLayout(filtros);

    // "Le resta" is the balance of the whole order, so two payments on one order show the same
    // figure twice; the footer, not the column, takes care of adding it once.
    std::vector<Columna> columnas{
        {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 150, {}, true},
        {QStringLiteral("Cliente"), [](const Fila& f) { return QVariant(o_raya(f.texto("cliente"))); }, 180,
         [](const Fila& f) { return texto_minusculas(f, "cliente"); }},
        {QStringLiteral("Pedido"), [](const Fila& f) { return QVariant(numero_pedido(f.entero("venta_id"))); }, 90,
         [](const Fila& f) { return QVariant(f.entero("venta_id")); }, true},
        {QStringLiteral("Origen"), [](const Fila& f) { return QVariant(f.texto("origen")); }, 110, {}, true},
        {QStringLiteral("Monto"), [](const Fila& f) { return QVariant(pesos(f.real("monto"))); }, 110,
         [](const Fila& f) { return QVariant(f.real("monto")); }, true},
        {QStringLiteral("Total del pedido"), [](const Fila& f) { return QVariant(pesos(f.real("venta_total"))); }, 140,
         [](const Fila& f) { return QVariant(f.real("venta_total")); }, true},
        {QStringLiteral("Le resta"), [](const Fila& f) { return QVariant(pesos(f.real("saldo_pendiente"))); }, 110,
         [](const Fila& f) { return QVariant(f.real("saldo_pendiente")); }, true},
        {QStringLiteral("Quién cobró"), [](const Fila& f) { return QVariant(o_raya(f.texto("empleado_usuario"))); },
         130, [](const Fila& f) { return texto_minusculas(f, "empleado_usuario"); }, true},
    };
    modelo_ = new ModeloTabla(std::move(columnas), {}, {}, {}, this);
    // Only the view is kept: no action in this window works on a selected row, so there is nothing
    // to map through the proxy.
    tabla_ = armar_tabla(modelo_).first;
    cuerpo->addWidget(tabla_, 1);
    pie_ = new QLabel;
    pie_->setObjectName(QStringLiteral("etiqueta"));
    cuerpo->addWidget(pie_);

    auto* botones = new QHBoxLayout;
    botones->addWidget(trastienda::boton(QStringLiteral("📄 Exportar"), es::PRIMARIO, [this] { exportar(); }));
    botones->addStretch(1);
    botones->addWidget(trastienda::boton_neutro(QStringLiteral("Cerrar"), [this] { accept(); }));
    cuerpo->addLayout(botones);

    // Typing filters the rows already in memory, while the dates and their checkbox go back to the
    // store. The signals are connected once all the widgets exist, because their handlers use the
    // model and the footer.
    connect(busqueda_, &QLineEdit::textChanged, this, [this] { redibujar(); });
    connect(con_fechas_, &QCheckBox::toggled, this, [this] { recargar(); });
    connect(desde_, &QDateEdit::dateChanged, this, [this] { recargar(); });
    connect(hasta_, &QDateEdit::dateChanged, this, [this] { recargar(); });
    setStyleSheet(es::hoja_de(padre));
    tabla_->titulos_enteros();
    recargar();
}

// The dates work only while the box is ticked, and greying them out also keeps the user from
// causing reloads that would change nothing. Called by the constructor too, which is how the
// fields start disabled.
void DialogoHistorialPagosGlobal::recargar() {
    const bool fechas = con_fechas_->isChecked();
    desde_->setEnabled(fechas);
    hasta_->setEnabled(fechas);
    // Either both limits are sent or neither; two empty optionals ask for payments without a date
    // range.
    std::optional<QString> desde, hasta;
    if (fechas) {
        desde = desde_->date().toString(QStringLiteral("yyyy-MM-dd"));
        hasta = hasta_->date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    try {
        leidas_ = db_.historial_abonos(desde, hasta);
    } catch (const std::exception&) {
        // Emptied so that the payments of the previous range do not stay on screen under the new
        // dates.
        leidas_.clear();
    }
    redibujar();
}

// Works on a copy of the matching rows and leaves leidas_ whole, so deleting a letter brings rows
// back without another read. Case is ignored and any part of the name counts: "ANA" finds
// "Mariana". The footer adds up just the rows that remain.
void DialogoHistorialPagosGlobal::redibujar() {
    const QString t = busqueda_->text().trimmed().toLower();
    Filas quedan;
    for (const Fila& f : leidas_)
        if (t.isEmpty() || f.texto("cliente").toLower().contains(t)) quedan.push_back(f);
    modelo_->poner(std::move(quedan));
    pie_->setText(pie_historial(modelo_->filas));
}

void DialogoHistorialPagosGlobal::ver_todo() {
    {
        // Without the blocker, clear would emit textChanged and redraw the old rows just before
        // the reload below draws everything again. The inner braces end the block at once, so
        // later typing is heard.
        const QSignalBlocker b(busqueda_);
        busqueda_->clear();
    }
    // setChecked emits toggled only when the state changes. A ticked box therefore reloads through
    // its signal and an unticked one needs the direct call, so each case reads the store once.
    if (con_fechas_->isChecked())
        con_fechas_->setChecked(false);  // reloads
    else
        recargar();
}

void DialogoHistorialPagosGlobal::exportar() {
    // The dates are passed even when the box is unticked; filtro_historial then ignores them and
    // writes that all dates are covered.
    const QString filtro = filtro_historial(busqueda_->text(), con_fechas_->isChecked(),
                                            desde_->date().toString(QStringLiteral("yyyy-MM-dd")),
                                            hasta_->date().toString(QStringLiteral("yyyy-MM-dd")));
    trastienda::exportar(this, db_, trastienda::Informe{QStringLiteral("historial_abonos"), filtro, modelo_->filas},
                         QStringLiteral("historial_pagos_"));
}
