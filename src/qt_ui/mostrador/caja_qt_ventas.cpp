// The sale page: search at every keystroke, Enter adds the scanned code or the
// first row, the cart within each variant's stock with its promotions and the
// rounded total, held sales, services, the clock and the shift button's logic.
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/mostrador/caja_qt_comun.h"

#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/mostrador/devoluciones_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/mostrador/ticket_qt.h"

#include "base/reloj.h"
#include "qt_ui/kit/tablas_qt.h"
#include "base/utilidades.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace caja_qt {

// Turns searches and scans into cart lines and carries the cart through to the checkout. The
// current sale lives in `carrito`: the page's methods change it and then call _pintar_carrito,
// which rebuilds the table, the promotions and the total from it. Rows picked on screen pass
// through a sorting proxy first, because only the source row equals the position in the cart. Held
// sales are whole carts moved to the end of ventas_en_espera and resumed from its front. Actions
// that open dialogs finish by returning the focus to the search field, ready for the next scan.
std::optional<QString> descripcion_de_variante(const Variante& v) {
    QStringList partes;
    for (const char* c : {"tamano", "sabor"}) {
        // The key is checked first because a row may come without that column; blank text is
        // treated like a missing value.
        const QString t = v.contiene(c) ? v.texto(c).trimmed() : QString();
        if (!t.isEmpty()) partes << t;
    }
    if (partes.isEmpty()) return std::nullopt;
    // A size "120 ml" with the flavour "Cereza" gives "120 ml / Cereza"; with one of them missing
    // there is no separator.
    return partes.join(QStringLiteral(" / "));
}

QString nombre_con_variante(const QString& nombre, const std::optional<QString>& variante_desc) {
    // "Jarabe" with "120 ml" becomes "Jarabe (120 ml)". Both texts go in one arg call, so a
    // percent sign followed by a digit in a product name is not taken for a placeholder.
    if (variante_desc && !variante_desc->isEmpty()) return QStringLiteral("%1 (%2)").arg(nombre, *variante_desc);
    return nombre;
}

namespace {

const QString TEXTO_EN_ESPERA = QStringLiteral("📋 En espera (%1)");

// A variant that does not control stock sells without limit: its number is drawn as a dash and
// never compared with the cart.
bool cuenta_stock(const Variante& v) { return v.booleano("controla_stock"); }

// The cart as the table shows it: one row per line, in cart order.
const std::shared_ptr<const QStringList> COLUMNAS_CARRITO = std::make_shared<const QStringList>(
    QStringList{QStringLiteral("indice"), QStringLiteral("nombre"), QStringLiteral("cantidad"),
                QStringLiteral("precio_unitario"), QStringLiteral("subtotal")});

// The ticket preview of the sale just recorded: the one place where the counter
// hands a sale to the ticket screens.
void mostrar_ticket_de_venta(QWidget* padre, Database& db, const Venta& venta,
                             const std::vector<VentaDetalle>& lineas) {
    DialogoTicket dlg(padre, db, venta, lineas);
    ejecutar(dlg);
}

// The returns dialog of a sold ticket; `registrada` re-runs the search for the new stock.
void abrir_devolucion(QWidget* padre, Database& db, const std::function<QString()>& empleado,
                      const std::function<void()>& registrada) {
    DialogoDevolucion dlg(padre, db, empleado);
    ejecutar(dlg);
    // A dialog closed without a return changes no stock, so the search is not repeated. The
    // callback is tested too, since calling an empty std::function throws.
    if (dlg.registrada && registrada) registrada();
}

// Whatever a page action opened, when it ends the next scan must land in the search
// field: the dialog that closed gives the focus back to the button that opened it.
class VolverALaBusqueda {
public:
    explicit VolverALaBusqueda(TabVentas* pagina) : pagina_(pagina) {}
    // Runs on every way out of the action, early returns included. Declare the object first in the
    // method: locals are destroyed in reverse order, so the focus moves only after the dialog is
    // gone.
    ~VolverALaBusqueda() {
        if (pagina_) pagina_->enfocar_busqueda();
    }
    // A copy would move the focus a second time, at the end of its own life.
    VolverALaBusqueda(const VolverALaBusqueda&) = delete;
    VolverALaBusqueda& operator=(const VolverALaBusqueda&) = delete;

private:
    // Dialogs run their own event loop, during which the page could be deleted; QPointer then
    // turns null and the destructor does nothing.
    QPointer<TabVentas> pagina_;
};

}  // namespace

// ---- service chooser ----

DialogoElegirServicio::DialogoElegirServicio(QWidget* padre, Database& db) : QDialog(padre) {
    QVBoxLayout* cuerpo = armar_dialogo(
        this, {.emoji = QStringLiteral("✨"), .titulo = QStringLiteral("Agregar servicio"), .ancho_minimo = 460});

    try {
        servicios_ = db.listar_servicios();
    } catch (const std::exception&) {
        servicios_.clear();  // a failing read is shown as no service at all
    }

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    // Without services the dialog has only a notice and a close button, and `lista` is never
    // created here; _agregar allows for that.
    if (servicios_.empty()) {
        auto* nada = new QLabel(QStringLiteral("No hay servicios registrados. Agrega uno en la pantalla «Servicios» "
                                               "antes de continuar."),
                                this);
        nada->setWordWrap(true);
        nada->setStyleSheet(QStringLiteral("color: %1;").arg(PELIGRO));
        cuerpo->addWidget(nada);
        cuerpo->addSpacing(18);
        botones->addWidget(_boton(QStringLiteral("Cerrar"), FONDO_ALT, [this] { reject(); },
                                  QStringLiteral("#333333"), false, this));
    } else {
        cuerpo->addWidget(etiqueta_campo(QStringLiteral("Selecciona el servicio:"), this));
        lista = new QComboBox(this);
        pantalla::sin_ensanchar(lista);
        // Each entry carries the service's id as its data. The visible text is only for reading
        // and is never parsed back.
        for (const Servicio& s : servicios_)
            lista->addItem(QStringLiteral("%1 — $%2").arg(s.texto("nombre"), formato_numero(s.real("costo"))),
                           QVariant::fromValue(s.entero("id")));
        cuerpo->addWidget(lista);
        cuerpo->addSpacing(18);
        botones->addWidget(_boton(QStringLiteral("Agregar"), EXITO, [this] { _agregar(); }, QStringLiteral("white"),
                                  false, this));
        botones->addWidget(_boton(QStringLiteral("Cancelar"), FONDO_ALT, [this] { reject(); },
                                  QStringLiteral("#333333"), false, this));
    }
    cuerpo->addLayout(botones);
    setStyleSheet(hoja_de(padre));
}

void DialogoElegirServicio::_agregar() {
    // No list and no selection both end as -1 and get the same message.
    const int i = lista ? lista->currentIndex() : -1;
    if (i < 0) {
        showerror(QStringLiteral("Error"), QStringLiteral("Selecciona un servicio."), this);
        return;
    }
    // By id: two services may share a name.
    const qint64 id = lista->itemData(i).toLongLong();
    // Taken from the services loaded when the dialog opened, so price and name are the ones the
    // user saw in the list. If no id matches, `servicio` stays empty, and the page checks for
    // that.
    for (const Servicio& s : servicios_)
        if (s.entero("id") == id) servicio = s;
    accept();
}

// ---- the page ----

TabVentas::TabVentas(Database& db, std::function<QString()> empleado_getter, bool oscuro_, QWidget* padre)
    : PantallaDeCaja(oscuro_, padre), db_(db), empleado_(std::move(empleado_getter)) {
    QVBoxLayout* cuerpo = armar_columna(this, QStringLiteral("🛒  Caja"), {16, 12, 16, 12});

    // Search row.
    auto* fila_busqueda = new QHBoxLayout;
    fila_busqueda->addWidget(etiqueta_campo(QStringLiteral("BUSCAR PRODUCTO (Nombre o Código)"), this));
    busqueda = new QLineEdit(this);
    busqueda->setMinimumWidth(420);
    fila_busqueda->addWidget(busqueda, 1);
    cuerpo->addLayout(fila_busqueda);
    // Signals connected by hand have to go through `proteger` explicitly; the clicks of _boton
    // already get their guard from the kit.
    connect(busqueda, &QLineEdit::textChanged, this, [this] { proteger(this, [this] { _buscar(); }); });
    connect(busqueda, &QLineEdit::returnPressed, this, [this] { proteger(this, [this] { _al_enter_busqueda(); }); });
    auto* borrar = new QShortcut(QKeySequence(Qt::Key_Escape), busqueda);
    // Limited to the field's own focus, so Escape elsewhere on the page keeps its usual meaning.
    // Clearing the text also emits textChanged, which empties the results.
    borrar->setContext(Qt::WidgetShortcut);
    connect(borrar, &QShortcut::activated, busqueda, &QLineEdit::clear);

    aviso_busqueda = new QLabel(this);
    aviso_busqueda->setObjectName(QStringLiteral("etiqueta"));
    aviso_busqueda->setWordWrap(true);
    aviso_busqueda->hide();
    cuerpo->addWidget(aviso_busqueda);

    // Results.
    modelo_resultados = new ModeloTabla(
        {
            Columna{.etiqueta = QStringLiteral("Nombre"),
                    .dibujar = [](const Fila& v) -> QVariant {
                        // Size and flavour are drawn, but the sort key is the product name alone
                        // in lower case, so capitals do not split the order.
                        return nombre_con_variante(v.texto("nombre_producto"), descripcion_de_variante(v));
                    },
                    .ancho = 380,
                    .ordenar = [](const Fila& v) -> QVariant { return v.texto("nombre_producto").toLower(); }},
            Columna{.etiqueta = QStringLiteral("Categoría"),
                    .dibujar = [](const Fila& v) -> QVariant {
                        const QString c = v.texto("categoria");
                        return c.isEmpty() ? QStringLiteral("—") : c;
                    },
                    .ancho = 160,
                    .centrada = true},
            Columna{.etiqueta = QStringLiteral("Precio"),
                    .dibujar = [](const Fila& v) -> QVariant {
                        // Drawn as currency text but sorted by number; as text "$100.00" would
                        // come before "$20.00".
                        return formato_moneda(v.real("precio_venta_efectivo"));
                    },
                    .ancho = 140,
                    .ordenar = [](const Fila& v) -> QVariant { return v.real("precio_venta_efectivo"); },
                    .centrada = true},
            Columna{.etiqueta = QStringLiteral("Stock"),
                    .dibujar = [](const Fila& v) -> QVariant {
                        return cuenta_stock(v) ? QString::number(v.entero("stock")) : QStringLiteral("—");
                    },
                    .ancho = 120,
                    .ordenar = [](const Fila& v) -> QVariant { return v.entero("stock"); },
                    .centrada = true},
        },
        {}, {}, {}, this);
    // The same action serves the table and the Enter shortcuts below. The proxy is kept because
    // sorting changes only the view: a visible row must be mapped before it is looked up in the
    // model.
    auto [vista_r, proxy_r] = armar_tabla(modelo_resultados, [this] { _agregar_elegido(); });
    tabla_resultados = vista_r;
    proxy_resultados_ = proxy_r;
    cuerpo->addWidget(tabla_resultados, 1);
    // Qt has separate codes for the main Enter key and the one on the numeric keypad, so both are
    // bound.
    for (auto tecla : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* atajo = new QShortcut(QKeySequence(tecla), tabla_resultados);
        // Only while the table has the focus; in the search field Enter must still reach
        // _al_enter_busqueda.
        atajo->setContext(Qt::WidgetShortcut);
        connect(atajo, &QShortcut::activated, this, [this] { proteger(this, [this] { _agregar_elegido(); }); });
    }

    // Strip: clock, branch line, the page's buttons.
    auto* tira = new QHBoxLayout;
    reloj_etiqueta = new QLabel(this);
    reloj_etiqueta->setStyleSheet(QStringLiteral("font-size: %1pt; font-weight: bold;").arg(PT_MEDIANA));
    tira->addWidget(reloj_etiqueta);
    tira->addSpacing(16);
    linea_sucursal = new EtiquetaQueSeEncoge(QString(), this);
    linea_sucursal->setObjectName(QStringLiteral("etiqueta"));
    tira->addWidget(linea_sucursal);
    tira->addStretch(1);
    tira->addWidget(_boton(QStringLiteral("✨ Servicio"), VIOLETA, [this] { _servicio(); }, QStringLiteral("white"),
                           false, this));
    // Starts at zero; _pintar_carrito rewrites the count on each repaint. The pointer is kept
    // because `refrescar` also restyles the button.
    btn_en_espera = _boton(TEXTO_EN_ESPERA.arg(0), AZUL_SUAVE, [this] { _ver_en_espera(); }, PRIMARIO_OSCURO, false,
                           this);
    tira->addWidget(btn_en_espera);
    btn_poner_en_espera = _boton(QStringLiteral("⏸ Venta en espera"), PRIMARIO, [this] { _poner_en_espera(); },
                                 QStringLiteral("white"), false, this);
    tira->addWidget(btn_poner_en_espera);
    tira->addWidget(_boton(QStringLiteral("↩ Devolución"), PELIGRO, [this] { _devolucion(); },
                           QStringLiteral("white"), false, this));
    tira->addStretch(1);
    cuerpo->addLayout(tira);

    // Cart.
    modelo_carrito = new ModeloTabla(
        {
            Columna{.etiqueta = QStringLiteral("Producto"),
                    .dibujar = [](const Fila& f) -> QVariant { return f.texto("nombre"); },
                    .ancho = 420,
                    .ordenar = [](const Fila& f) -> QVariant { return f.texto("nombre").toLower(); }},
            Columna{.etiqueta = QStringLiteral("Cant."),
                    .dibujar = [](const Fila& f) -> QVariant { return QString::number(f.entero("cantidad")); },
                    .ancho = 120,
                    .ordenar = [](const Fila& f) -> QVariant { return f.entero("cantidad"); },
                    .centrada = true},
            Columna{.etiqueta = QStringLiteral("P. Unit."),
                    .dibujar = [](const Fila& f) -> QVariant { return formato_moneda(f.real("precio_unitario")); },
                    .ancho = 160,
                    .ordenar = [](const Fila& f) -> QVariant { return f.real("precio_unitario"); },
                    .centrada = true},
            Columna{.etiqueta = QStringLiteral("Subtotal"),
                    .dibujar = [](const Fila& f) -> QVariant { return formato_moneda(f.real("subtotal")); },
                    .ancho = 180,
                    .ordenar = [](const Fila& f) -> QVariant { return f.real("subtotal"); },
                    .centrada = true},
        },
        {}, {}, {}, this);
    // No row action is passed for the cart: its lines change only through the buttons below, which
    // work on the selected row.
    auto [vista_c, proxy_c] = armar_tabla(modelo_carrito, {});
    tabla_carrito = vista_c;
    proxy_carrito_ = proxy_c;
    cuerpo->addWidget(tabla_carrito, 1);

    // Footer.
    auto* pie = new QHBoxLayout;
    etiqueta_total = new QLabel(QStringLiteral("TOTAL: $0.00"), this);
    etiqueta_total->setStyleSheet(QStringLiteral("font-size: 26pt; font-weight: bold;"));
    pie->addWidget(etiqueta_total);
    pie->addStretch(1);
    pie->addWidget(_boton(QStringLiteral("Quitar"), FONDO_ALT, [this] { _quitar(); }, QStringLiteral("#333333"),
                          false, this));
    pie->addWidget(_boton(QStringLiteral("Vaciar"), FONDO_ALT, [this] { _vaciar(); }, QStringLiteral("#333333"),
                          false, this));
    pie->addWidget(_boton(QStringLiteral("－"), PELIGRO, [this] { _menos(); }, QStringLiteral("white"), false, this));
    pie->addWidget(_boton(QStringLiteral("＋"), EXITO, [this] { _mas(); }, QStringLiteral("white"), false, this));
    pie->addStretch(1);
    // The colour is read once here and again in `refrescar`; both must ask for the large sheet, or
    // the button would shrink at the first refresh.
    btn_finalizar = _boton(QStringLiteral("Finalizar venta"), color_de_la_caja(db_), [this] { _finalizar(); },
                           TEXTO_VENTAS, true, this);
    pie->addWidget(btn_finalizar);
    cuerpo->addLayout(pie);

    setStyleSheet(hoja(oscuro));
    // The first painting waits until every widget exists: _pintar_carrito writes the total and the
    // held-sales button, and _buscar writes the results and the notice.
    _pintar_sucursal();
    _pintar_carrito();
    _buscar();
    // Painted once by hand, as the timer first fires a full second after it starts.
    _pintar_reloj();
    reloj_ = new QTimer(this);
    reloj_->setInterval(1000);
    connect(reloj_, &QTimer::timeout, this, [this] { _pintar_reloj(); });
    reloj_->start();
}

void TabVentas::_pintar_reloj() {
    // The time is read anew at each tick instead of being counted up, so a late tick never makes
    // the clock drift.
    reloj_etiqueta->setText(reloj::ahora().toString(QStringLiteral("dd/MM/yyyy  HH:mm:ss")));
}

void TabVentas::_pintar_sucursal() {
    // Trimmed, so a setting that holds only spaces counts as not filled in.
    auto leer = [this](const QString& clave) { return db_.get_config(clave).trimmed(); };
    const QString sucursal = leer(clave_config::SUCURSAL_FARMACIA), direccion = leer(clave_config::DIRECCION_FARMACIA),
                  localidad = leer(clave_config::LOCALIDAD_FARMACIA), telefono = leer(clave_config::TELEFONO_FARMACIA);
    QStringList partes;
    if (!sucursal.isEmpty()) partes << QStringLiteral("Sucursal %1").arg(sucursal);
    // Address and town form one part joined by a comma. Empty values are left out before joining,
    // so no separator is left over: branch "Centro" with only the town "Norte" gives "Sucursal
    // Centro  ·  Norte".
    QStringList lugar;
    if (!direccion.isEmpty()) lugar << direccion;
    if (!localidad.isEmpty()) lugar << localidad;
    if (!lugar.isEmpty()) partes << lugar.join(QStringLiteral(", "));
    if (!telefono.isEmpty()) partes << QStringLiteral("Tel: %1").arg(telefono);
    linea_sucursal->setText(partes.join(QStringLiteral("  ·  ")));
}

QStringList TabVentas::horas_en_espera() const {
    // In the same order as the held sales, so the first entry is the one that would be resumed
    // next.
    QStringList horas;
    for (const auto& v : ventas_en_espera) horas << v.hora;
    return horas;
}

void TabVentas::refrescar() {
    _pintar_sucursal();
    // The shop may have chosen another counter colour: it shows at once, not at the next start.
    btn_finalizar->setStyleSheet(hoja_de_boton(color_de_la_caja(db_), TEXTO_VENTAS, true));
    // So may the system colour, which the two held-sale buttons wear.
    btn_en_espera->setStyleSheet(hoja_de_boton(AZUL_SUAVE, PRIMARIO_OSCURO, false));
    btn_poner_en_espera->setStyleSheet(hoja_de_boton(PRIMARIO, QStringLiteral("white"), false));
    // The shift may have been opened or closed while another page was in front.
    pedir_repintar_turno(this);
    // Repeats the current search so the list shows present stock and prices. The cart is not
    // touched: its lines keep the price they were added with.
    _buscar();
    busqueda->setFocus();
}

void TabVentas::enfocar_busqueda() {
    // A page that is not on screen must not take the focus from the one that is.
    if (!isVisible()) return;
    busqueda->setFocus();
    // The old text stays readable but selected, so the next scan replaces it.
    busqueda->selectAll();
}

// ---- search ----

void TabVentas::_buscar() {
    const QString texto = busqueda->text();
    // An empty field empties the list without asking the database, which would otherwise be
    // queried with no text to filter by.
    if (texto.isEmpty()) {
        modelo_resultados->poner({});
        aviso_busqueda->hide();
        return;
    }
    // The engine cuts the list: the counter never waits for rows it will not show.
    FiltroVariantes filtro;
    filtro.texto = texto;
    filtro.limite = 15;
    modelo_resultados->poner(db_.buscar_variantes(filtro));
    const QString limpio = texto.trimmed();
    // Text made only of spaces gives no notice, since there would be nothing to quote. The filter
    // itself receives the text untrimmed.
    if (!limpio.isEmpty() && modelo_resultados->rowCount() == 0) {
        // A code is never this long: a long paste is quoted by its start, so the notice
        // wraps within the page instead of widening it.
        constexpr int MAX_CITA = 60;
        // A paste of 75 characters is quoted as its first 60 and an ellipsis; exactly 60 are
        // quoted whole.
        const QString cita = limpio.size() > MAX_CITA ? limpio.left(MAX_CITA) + QStringLiteral("…") : limpio;
        aviso_busqueda->setText(QStringLiteral("Nada con «%1». Si lo escaneaste, ese código todavía no está dado de "
                                               "alta en ningún producto: se le pone al editarlo en el catálogo.")
                                    .arg(cita));
        aviso_busqueda->show();
    } else {
        aviso_busqueda->hide();
    }
}

void TabVentas::_al_enter_busqueda() {
    const QString codigo = busqueda->text().trimmed();
    if (!codigo.isEmpty()) {
        // The exact code is tried before the list, so a scan adds its own product even when other
        // rows also match the text.
        if (auto v = db_.variante_por_codigo(codigo)) {
            // Read again by id, because agregar_variante checks the stock in the record it is
            // given.
            if (auto fresca = db_.obtener_variante(v->entero("id")); fresca && agregar_variante(*fresca)) {
                busqueda->clear();
                busqueda->setFocus();
            } else {
                enfocar_busqueda();  // refused: the next scan replaces the code
            }
            // Returns even when the variant was refused: a known code without stock must not fall
            // through and add the first row of the list.
            return;
        }
    }
    // Counted and selected through the proxy, so "first" means the top row as sorted on screen.
    if (proxy_resultados_->rowCount() > 0) {
        tabla_resultados->selectRow(0);
        _agregar_elegido();
        return;
    }
    // Nothing matched: selected, so the next scan is not glued to this one.
    enfocar_busqueda();
}

void TabVentas::_agregar_elegido() {
    const QModelIndexList elegidas = tabla_resultados->selectionModel()->selectedRows();
    if (elegidas.isEmpty()) return;
    // The selection gives a row of the sorted view; the model needs its own row number, and
    // without the mapping a sorted table would add another product.
    const int fuente = proxy_resultados_->mapToSource(elegidas.first()).row();
    auto fila = modelo_resultados->fila(fuente);
    if (!fila) return;
    // The listed row dates from the last search, so the stock check works on a fresh record. A
    // variant that can no longer be read is dropped without a message.
    auto fresca = db_.obtener_variante(fila->entero("id"));
    if (!fresca) return;
    if (agregar_variante(*fresca)) {
        busqueda->clear();
        busqueda->setFocus();
    } else {
        enfocar_busqueda();
    }
}

// Returns true only when the cart has changed. Callers clear the search field on true and keep its
// text, selected, on false.
bool TabVentas::agregar_variante(const Variante& v) {
    const std::optional<QString> desc = descripcion_de_variante(v);
    const QString nombre = v.texto("nombre_producto");
    const bool cuenta = cuenta_stock(v);
    const qint64 stock = v.entero("stock");
    // Negative stock is refused like zero, and only for variants that count it.
    if (cuenta && stock <= 0) {
        showwarning(QStringLiteral("Sin stock"),
                    QStringLiteral("'%1' no tiene stock disponible.").arg(nombre_con_variante(nombre, desc)), this);
        return false;
    }
    const qint64 id = v.entero("id");
    for (LineaCaja& l : carrito) {
        // Each variant has one line, so scanning it again raises the quantity. Service lines carry
        // no variant id and do not match.
        if (l.renglon.variante_id != id) continue;
        // With a stock of 3 and 3 already in the cart, 3 + 1 exceeds 3 and the scan is refused,
        // leaving the line as it was.
        if (cuenta && l.renglon.cantidad + 1 > stock) {
            showwarning(QStringLiteral("Stock insuficiente"),
                        QStringLiteral("Solo hay %1 unidades disponibles.").arg(stock), this);
            return false;
        }
        l.renglon.cantidad += 1;
        _pintar_carrito();
        return true;
    }
    LineaCaja nueva;
    nueva.renglon.variante_id = id;
    nueva.renglon.producto_id = v.entero("producto_id");
    nueva.renglon.nombre = nombre;
    nueva.renglon.variante_desc = desc;
    nueva.renglon.cantidad = 1;
    // Price and cost are copied into the line, so a later change in the catalogue does not alter a
    // sale in progress.
    nueva.renglon.precio_unitario = v.real("precio_venta_efectivo");
    nueva.renglon.costo_unitario = v.real("precio_costo_efectivo");
    // Infinity stands for no limit: the comparison in _mas is then never true and needs no
    // separate flag.
    nueva.renglon.stock_disponible = cuenta ? double(stock) : std::numeric_limits<double>::infinity();
    // Needed later by calcular_subtotal_linea, which takes the product and category together with
    // quantity and price.
    nueva.renglon.categoria = v.opt_texto("categoria");
    carrito.push_back(std::move(nueva));
    _pintar_carrito();
    return true;
}

// ---- cart ----

void TabVentas::_pintar_carrito(std::optional<int> seleccionar) {
    // The rows are rebuilt from the cart on every call, so the table never has to be edited in
    // step with it.
    Filas filas;
    filas.reserve(carrito.size());
    double suma = 0;
    for (size_t i = 0; i < carrito.size(); ++i) {
        const RenglonCarrito& r = carrito[i].renglon;
        // The line's subtotal can differ from quantity times price, so it is asked for anew
        // whenever a quantity changes; its label, if there is one, is added to the name.
        const SubtotalLinea s = db_.calcular_subtotal_linea(r.producto_id, r.categoria, r.cantidad, r.precio_unitario);
        suma += s.subtotal;
        QString nombre = nombre_con_variante(r.nombre, r.variante_desc);
        if (s.etiqueta && !s.etiqueta->isEmpty()) nombre += QStringLiteral(" 🏷 ") + *s.etiqueta;
        // The values must follow the order of COLUMNAS_CARRITO, since the names are matched by
        // position. The first one is the line's place in the cart.
        filas.emplace_back(COLUMNAS_CARRITO, std::vector<Valor>{qint64(i), nombre, qint64(r.cantidad),
                                                                r.precio_unitario, s.subtotal});
    }
    modelo_carrito->poner(filas);
    // The subtotals are added as they come and only the sum is rounded; rounding each line first
    // could give another total.
    etiqueta_total->setText(QStringLiteral("TOTAL: $%1").arg(formato_numero(redondear_moneda(suma))));
    // Updated here so that holding or resuming a sale needs just one repaint for cart, total and
    // count.
    btn_en_espera->setText(TEXTO_EN_ESPERA.arg(ventas_en_espera.size()));
    // Replacing the rows loses the selection, so the caller passes the cart position to select
    // again. An absent or outdated position selects nothing.
    if (seleccionar && *seleccionar >= 0 && *seleccionar < int(carrito.size())) {
        // The opposite mapping to _linea_elegida: from the cart position to the row where the
        // current sorting shows it.
        const QModelIndex vista = proxy_carrito_->mapFromSource(modelo_carrito->index(*seleccionar, 0));
        tabla_carrito->selectRow(vista.row());
    }
}

std::optional<int> TabVentas::_linea_elegida() const {
    const QModelIndexList elegidas = tabla_carrito->selectionModel()->selectedRows();
    if (elegidas.isEmpty()) return std::nullopt;
    const int fuente = proxy_carrito_->mapToSource(elegidas.first()).row();
    // The result is used directly as an index into `carrito`, so a row outside it counts as no
    // selection.
    if (fuente < 0 || fuente >= int(carrito.size())) return std::nullopt;
    return fuente;
}

void TabVentas::_mas() {
    VolverALaBusqueda al_terminar(this);
    auto i = _linea_elegida();
    if (!i) {
        showwarning(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto del carrito primero."), this);
        return;
    }
    RenglonCarrito& r = carrito[*i].renglon;
    // For a variant without stock control the limit is infinite and this test fails, so the
    // message below converts only finite limits to a whole number.
    if (r.cantidad + 1 > r.stock_disponible) {
        showwarning(QStringLiteral("Stock insuficiente"),
                    QStringLiteral("Solo hay %1 unidades disponibles de '%2'.")
                        .arg(qint64(r.stock_disponible))
                        .arg(nombre_con_variante(r.nombre, r.variante_desc)),
                    this);
        return;
    }
    r.cantidad += 1;
    // Selects the same line again, so the button can be pressed repeatedly without picking the
    // product each time.
    _pintar_carrito(*i);
}

void TabVentas::_menos() {
    VolverALaBusqueda al_terminar(this);
    auto i = _linea_elegida();
    if (!i) {
        showwarning(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto del carrito primero."), this);
        return;
    }
    // Taken before the repaint, which clears the selection. It is the visible row, not the cart
    // position, because the selection should stay in the same place on screen.
    const int fila_vista = tabla_carrito->selectionModel()->selectedRows().first().row();
    RenglonCarrito& r = carrito[*i].renglon;
    r.cantidad -= 1;
    // Above zero the line stays and is selected again. At zero it is removed without a question,
    // unlike with _quitar, as it takes one press per unit to get there.
    if (r.cantidad > 0) {
        _pintar_carrito(*i);
        return;
    }
    carrito.erase(carrito.begin() + *i);
    _pintar_carrito();
    // The line now at the same place, or the last one when the removed line was last.
    const int n = proxy_carrito_->rowCount();
    // With three lines and the last one removed, the old row 2 is capped to row 1. An emptied cart
    // has no row to select.
    if (n > 0) tabla_carrito->selectRow(std::min(fila_vista, n - 1));
}

void TabVentas::_quitar() {
    VolverALaBusqueda al_terminar(this);
    auto i = _linea_elegida();
    if (!i) return;
    if (!askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Quitar este producto del carrito?"), this)) return;
    // Removes the whole line whatever its quantity, using the cart position found before the
    // question.
    carrito.erase(carrito.begin() + *i);
    _pintar_carrito();
}

void TabVentas::_vaciar() {
    VolverALaBusqueda al_terminar(this);
    if (carrito.empty()) return;
    if (!askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Vaciar el carrito?"), this)) return;
    // Only the current sale is emptied; the held ones stay as they are.
    carrito.clear();
    _pintar_carrito();
}

// ---- held sales ----

void TabVentas::_poner_en_espera() {
    // An empty cart is not held, so every entry in the list has something to resume.
    if (carrito.empty()) {
        showwarning(QStringLiteral("Carrito vacío"),
                    QStringLiteral("No hay ninguna venta en curso para poner en espera."), this);
        return;
    }
    ventas_en_espera.push_back({reloj::ahora_texto(), std::move(carrito)});
    // A moved-from vector is valid but its contents are unspecified; clear makes it certainly
    // empty before the next scan adds to it.
    carrito.clear();
    busqueda->clear();
    enfocar_busqueda();
    // Comes after the push, so the button already shows the new count.
    _pintar_carrito();
}

void TabVentas::_ver_en_espera() {
    VolverALaBusqueda al_terminar(this);
    if (ventas_en_espera.empty()) {
        showinfo(QStringLiteral("Ventas en espera"), QStringLiteral("No hay ventas en espera."), this);
        return;
    }
    // Asked only when a sale is in progress; with an empty cart the held one is resumed at once.
    if (!carrito.empty() &&
        !askyesno(QStringLiteral("Hay una venta en curso"),
                  QStringLiteral("Se va a reanudar la venta en espera y la actual se pondrá en espera a su vez. "
                                 "¿Continuar?"),
                  this))
        return;
    // The order matters: the oldest held sale is taken out first, then the current one joins the
    // end, and only then is `carrito` overwritten. With A and B held and C in progress, A becomes
    // current and B, C remain held.
    CarritoCaja reanudado = std::move(ventas_en_espera.front().carrito);
    ventas_en_espera.erase(ventas_en_espera.begin());
    if (!carrito.empty()) ventas_en_espera.push_back({reloj::ahora_texto(), std::move(carrito)});
    carrito = std::move(reanudado);
    _pintar_carrito();
}

// ---- services and returns ----

void TabVentas::_servicio() {
    VolverALaBusqueda al_terminar(this);
    DialogoElegirServicio dlg(this, db_);
    // Checked besides the result, because the dialog can accept with `servicio` still empty.
    if (ejecutar(dlg) != QDialog::Accepted || !dlg.servicio) return;
    const Servicio& s = *dlg.servicio;
    const qint64 id = s.entero("id");
    for (LineaCaja& l : carrito) {
        // The same service again raises its line's quantity. Both tests are needed: the line must
        // have no variant, and its service id must match.
        if (!l.renglon.variante_id && l.servicio_id == id) {
            l.renglon.cantidad += 1;
            _pintar_carrito();
            return;
        }
    }
    LineaCaja nueva;
    // The service id sits on the cart line and not inside `renglon`, so it serves to merge lines
    // on this page and is not part of what _finalizar hands on.
    nueva.servicio_id = id;
    nueva.renglon.nombre = s.texto("nombre");
    nueva.renglon.cantidad = 1;
    nueva.renglon.precio_unitario = s.real("costo");
    nueva.renglon.costo_unitario = 0;
    carrito.push_back(std::move(nueva));
    _pintar_carrito();
}

void TabVentas::_devolucion() {
    VolverALaBusqueda al_terminar(this);
    // The search runs again only if a return was registered, as the returned goods may change the
    // stock listed.
    abrir_devolucion(this, db_, empleado_, [this] { _buscar(); });
}

// ---- cash shift ----

void TabVentas::_turno() {
    VolverALaBusqueda al_terminar(this);
    bool cambio = false;
    // One action for both cases, decided by the database at the moment of the click and not by
    // what the button shows.
    if (auto turno = db_.turno_abierto()) {
        DialogoCerrarTurno dlg(this, db_, *turno);
        cambio = ejecutar(dlg) == QDialog::Accepted && dlg.cerrado;
    } else {
        // Without a getter the user is empty, and abrir_turno then refuses without opening its
        // dialog.
        cambio = abrir_turno(this, db_, empleado_ ? empleado_() : QString());
    }
    if (cambio) pedir_repintar_turno(this);
}

void TabVentas::_cerrar_turno() {
    VolverALaBusqueda al_terminar(this);
    auto turno = db_.turno_abierto();
    // Unlike _turno this never opens a shift: when none is open it does nothing.
    if (!turno) return;
    DialogoCerrarTurno dlg(this, db_, *turno);
    if (ejecutar(dlg) == QDialog::Accepted && dlg.cerrado) pedir_repintar_turno(this);
}

// ---- checkout ----

void TabVentas::_finalizar() {
    VolverALaBusqueda al_terminar(this);
    // Checked before the cart, so the cashier hears about the missing shift first. The cart is
    // kept and can be charged once a shift is open.
    if (!db_.turno_abierto()) {
        showerror(QStringLiteral("Sin turno de caja abierto"),
                  QStringLiteral("No hay un turno de caja abierto. Abre un turno antes de cobrar."), this);
        return;
    }
    if (carrito.empty()) {
        showwarning(QStringLiteral("Carrito vacío"), QStringLiteral("Agrega al menos un producto antes de vender."),
                    this);
        return;
    }
    std::vector<RenglonCarrito> renglones;
    renglones.reserve(carrito.size());
    // Copies, so cancelling the checkout leaves the cart exactly as it was.
    for (const LineaCaja& l : carrito) renglones.push_back(l.renglon);
    DialogoFinalizarVenta dlg(this, db_, std::move(renglones), empleado_);
    // Both conditions are required: the cart is emptied only for an accepted dialog that also has
    // the id of a recorded sale.
    if (ejecutar(dlg) != QDialog::Accepted || !dlg.venta_id) return;
    _tras_venta(*dlg.venta_id);
}

void TabVentas::_tras_venta(qint64 venta_id) {
    // Emptied before the ticket is read or shown, so an error there cannot leave a sold cart ready
    // to be charged again.
    carrito.clear();
    _pintar_carrito();
    _buscar();  // the stock has changed
    // The ticket is built from the recorded sale read back from the database, not from the cart,
    // which is already empty.
    auto [venta, lineas] = db_.obtener_venta(venta_id);
    if (venta) {
        // When `mostrar_ticket` is set it takes the place of the built-in preview. A sale that
        // cannot be found again shows no ticket at all.
        if (mostrar_ticket)
            mostrar_ticket(this, *venta, lineas);
        else
            mostrar_ticket_de_venta(this, db_, *venta, lineas);
    }
    enfocar_busqueda();
}

}  // namespace caja_qt
