/*
 * Lists past sales with their profit and opens the ticket, invoice and return dialogs for the
 * chosen one. refrescar() reads the sales once and prepares parallel lists from them: the searched
 * text and the total of each sale. buscar() then filters those lists in memory, without going back
 * to the store, and leaves the count and sum that the footer shows. The lists share one index per
 * sale, so they must be replaced together. Each dialog starts from the id of the chosen row, and
 * the invoice and return paths reload the list afterwards.
 */
#include "base/utilidades.h"
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/cobros/factura_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/mostrador/devoluciones_qt.h"
#include "qt_ui/mostrador/ticket_qt.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace administracion_qt {

QString etiqueta_metodo(const QString& metodo) {
    const QString e = etiqueta_metodo_pago(metodo);
    return e.isEmpty() ? QStringLiteral("—") : e;
}

// A row without the costo_total column gives 0, not its whole total as profit. When the column is
// there but null, the cost counts as 0: a total of 150 with a null cost gives 150, and with a cost
// of 90 it gives 60.
double ganancia(const Fila& v) {
    if (!v.contiene("costo_total")) return 0;
    const double total = v.opt_real("total").value_or(0);
    const double costo = v.opt_real("costo_total").value_or(0);
    return total - costo;
}

}  // namespace administracion_qt

using namespace administracion_qt;
using trastienda::o_raya;
using trastienda::pesos;

namespace {
QVariant minusculas(const Fila& f, const char* columna) { return QVariant(f.texto(columna).toLower()); }
}  // namespace

TabHistorial::TabHistorial(Database& db_, std::function<QString()> getter, bool oscuro_, QWidget* parent)
    : PantallaLista(db_, std::move(getter), oscuro_, parent) {
    titulo = QStringLiteral("🧾  Tickets");
    ayuda_busqueda = QStringLiteral("(cliente, empleado, método de pago…)");
    tanda = trastienda::TANDA_DE_FILAS;
    armar();
    buscar_en_lo_leido();
    // Three buttons after the search box and its hint do not fit beside the rail at 1366 pixels.
    botones_en_su_fila();
}

std::vector<Columna> TabHistorial::columnas() {
    // The number is padded to six digits, so id 42 shows as #000042, and longer ids show whole.
    // The second functions give the raw value behind the formatted text: a number for the id and
    // the amounts, and the stored code for the method instead of its label.
    return {
        {QStringLiteral("No."), [](const Fila& f) { return QVariant(QString::asprintf("#%06lld", f.entero("id"))); },
         110, [](const Fila& f) { return QVariant(f.entero("id")); }, true},
        {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 180, {}, true},
        {QStringLiteral("Cliente"), [](const Fila& f) { return QVariant(o_raya(f.texto("cliente"))); }, 220,
         [](const Fila& f) { return minusculas(f, "cliente"); }},
        {QStringLiteral("Atendió"), [](const Fila& f) { return QVariant(o_raya(f.texto("empleado_usuario"))); }, 150,
         [](const Fila& f) { return minusculas(f, "empleado_usuario"); }, true},
        {QStringLiteral("Método"), [](const Fila& f) { return QVariant(etiqueta_metodo(f.texto("metodo_pago"))); }, 160,
         [](const Fila& f) { return QVariant(f.texto("metodo_pago")); }, true},
        {QStringLiteral("Total"), [](const Fila& f) { return QVariant(pesos(f.opt_real("total").value_or(0))); }, 130,
         [](const Fila& f) { return QVariant(f.opt_real("total").value_or(0)); }, true},
        {QStringLiteral("Ganancia"), [](const Fila& f) { return QVariant(pesos(ganancia(f))); }, 130,
         [](const Fila& f) { return QVariant(ganancia(f)); }, true},
    };
}

// Builds everything in local lists first and moves them into the members at the end, so an
// exception while reading or preparing leaves the previous lists whole and still matching each
// other.
void TabHistorial::refrescar() {
    if (!modelo) return;
    std::vector<Venta> todas = db.historial_ventas();
    // Each sale points at its searched text; most sales share one with many others (the
    // same customer, cashier and method), so a keystroke tests each distinct text once.
    // The method is matched as stored: special orders are found by "apartado".
    std::vector<QString> claves;
    // Entry i is the position in claves of the text of sale i. With sales A, B and A again sharing
    // the text of the first, claves holds two texts and clave_de holds 0, 1, 0.
    std::vector<int> clave_de;
    std::vector<double> totales;
    QHash<QString, int> vistas;
    clave_de.reserve(todas.size());
    totales.reserve(todas.size());
    for (const Venta& v : todas) {
        const QString clave = v.texto("cliente").toLower() + QChar(u'\n') + v.texto("empleado_usuario").toLower() +
                              QChar(u'\n') + v.texto("metodo_pago").toLower();
        auto it = vistas.find(clave);
        if (it == vistas.end()) {
            // The new text's position is the size of claves before it is added, so the insertion
            // into vistas has to come before push_back.
            it = vistas.insert(clave, int(claves.size()));
            claves.push_back(clave);
        }
        clave_de.push_back(*it);
        totales.push_back(v.opt_real("total").value_or(0));
    }
    todas_ = std::move(todas);
    claves_ = std::move(claves);
    clave_de_ = std::move(clave_de);
    totales_ = std::move(totales);
    // Runs after the members are replaced, so that a search made from here on sees the new sales.
    PantallaLista::refrescar();
    al_cambiar_eleccion();
}

// Adds up the totals while it picks the rows, so the footer needs no second pass. Both sides are
// lower-cased, which makes the match ignore case.
Filas TabHistorial::buscar(const QString& texto) {
    const QString t = texto.trimmed().toLower();
    Filas quedan;
    double suma = 0;
    if (t.isEmpty()) {
        quedan = todas_;
        for (double x : totales_) suma += x;
    } else {
        // The fields are joined by a line break, which typed text never holds: no match spans two.
        std::vector<char> coincide(claves_.size());
        // One test per distinct text; the loop over the sales then only looks up the answer
        // through clave_de_.
        for (size_t k = 0; k < claves_.size(); ++k) coincide[k] = claves_[k].contains(t);
        quedan.reserve(todas_.size());
        for (size_t i = 0; i < todas_.size(); ++i)
            if (coincide[size_t(clave_de_[i])]) {
                quedan.push_back(todas_[i]);
                suma += totales_[i];
            }
    }
    // The footer of these rows, which the page shows until the next search.
    pie_filas_ = quedan.size();
    pie_suma_ = suma;
    return quedan;
}

void TabHistorial::poner_botones(QHBoxLayout* b) {
    btn_ticket = boton_de_fila(QStringLiteral("Ver / Reimprimir ticket"), es::PRIMARIO, QStringLiteral("white"), QString(),
                               [this] { ver_ticket(); });
    b->addWidget(btn_ticket);
    btn_factura = boton_de_fila(QStringLiteral("🧾 Generar factura"), es::PRIMARIO_OSCURO, QStringLiteral("white"),
                                QString(), [this] { generar_factura(); });
    b->addWidget(btn_factura);
    btn_devolucion = boton_de_fila(QStringLiteral("↩ Devolución"), es::PELIGRO, QStringLiteral("white"), QString(),
                                   [this] { devolver(); });
    b->addWidget(btn_devolucion);
}

void TabHistorial::al_doble_clic() {
    // proteger() turns an exception from ver_ticket() into a message on screen, instead of letting
    // it escape into Qt's event handling.
    messagebox::proteger(this, [this] { ver_ticket(); });
}

QString TabHistorial::pie_sin_eleccion(const Filas& filas) {
    // The sum made by the search that listed these rows; any other rows are summed here.
    double suma = pie_suma_;
    // The row count is what decides whether the stored sum is used. If the last search left 40
    // rows and 12 are passed in, those 12 are added up here.
    if (filas.size() != pie_filas_) {
        suma = 0;
        for (const Fila& f : filas) suma += f.opt_real("total").value_or(0);
    }
    return QStringLiteral("%1 venta(s) · $%2").arg(filas.size()).arg(formato_numero(suma));
}

// Choosing a row leaves the footer as it was: count and sum of the whole list.
QString TabHistorial::pie_con_eleccion(const Fila&, const Filas& filas) { return pie_sin_eleccion(filas); }

void TabHistorial::ver_ticket() {
    const auto f = fila_elegida();
    if (!f) return;
    // Read again by id, because the list is a copy from the last refresh and the sale may have
    // been deleted since.
    auto [venta, detalle] = db.obtener_venta(f->entero("id"));
    if (!venta) {
        messagebox::showinfo(trastienda::TITULO_YA_NO_EXISTE, QStringLiteral("Esa venta ya no existe."), this);
        return;
    }
    DialogoTicket dlg(this, db, *venta, detalle);
    messagebox::ejecutar(dlg);
}

void TabHistorial::generar_factura() {
    const auto f = fila_elegida();
    if (!f) return;
    // The dialog itself shows an invoice already stamped instead of its form.
    DialogoGenerarFactura dlg(this, db, f->entero("id"), empleado_getter);
    messagebox::ejecutar(dlg);
    // Reloads however the dialog was closed, unlike devolver(), which does so only when a return
    // was registered.
    refrescar();
}

void TabHistorial::devolver() {
    const auto f = fila_elegida();
    if (!f) return;
    DialogoDevolucion dlg(this, db, empleado_getter);
    dlg.numero()->setText(QString::number(f->entero("id")));
    // The number is filled in and looked up before the dialog runs, so it opens on the chosen sale
    // without typing. buscar() reads the field, so setText() has to come first.
    dlg.buscar();
    messagebox::ejecutar(dlg);
    if (dlg.registrada) refrescar();
}
