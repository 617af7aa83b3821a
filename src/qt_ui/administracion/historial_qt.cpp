#include "base/utilidades.h"
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/cobros/factura_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/mostrador/devoluciones_qt.h"
#include "qt_ui/mostrador/ticket_qt.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace administracion_qt {

QString etiqueta_metodo(const QString& metodo) {
    const QString e = etiqueta_metodo_pago(metodo);
    return e.isEmpty() ? QStringLiteral("—") : e;
}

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
    armar();
    // A keystroke filters the rows kept; only refrescar() reads the store again.
    disconnect(busqueda, &QLineEdit::textChanged, this, nullptr);
    connect(busqueda, &QLineEdit::textChanged, this, [this] {
        messagebox::proteger(this, [this] { PantallaLista::refrescar(); }, QStringLiteral("No se pudo buscar:"));
    });
}

std::vector<Columna> TabHistorial::columnas() {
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

void TabHistorial::refrescar() {
    if (!modelo) return;
    std::vector<Venta> todas = db.historial_ventas();
    std::vector<QString> claves;
    claves.reserve(todas.size());
    // The method is matched as stored: special orders are found by "apartado".
    for (const Venta& v : todas)
        claves.push_back(v.texto("cliente").toLower() + QChar(u'\n') + v.texto("empleado_usuario").toLower() +
                         QChar(u'\n') + v.texto("metodo_pago").toLower());
    todas_ = std::move(todas);
    claves_ = std::move(claves);
    PantallaLista::refrescar();
    al_cambiar_eleccion();
}

Filas TabHistorial::buscar(const QString& texto) {
    const QString t = texto.trimmed().toLower();
    if (t.isEmpty()) return todas_;
    Filas quedan;
    // The fields are joined by a line break, which typed text never holds: no match spans two.
    for (size_t i = 0; i < todas_.size(); ++i) {
        if (claves_[i].contains(t)) quedan.push_back(todas_[i]);
    }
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
    messagebox::proteger(this, [this] { ver_ticket(); });
}

QString TabHistorial::pie_sin_eleccion(const Filas& filas) {
    double suma = 0;
    for (const Fila& f : filas) suma += f.opt_real("total").value_or(0);
    return QStringLiteral("%1 venta(s) · $%2").arg(filas.size()).arg(formato_numero(suma));
}

QString TabHistorial::pie_con_eleccion(const Fila&, const Filas& filas) { return pie_sin_eleccion(filas); }

void TabHistorial::ver_ticket() {
    const auto f = fila_elegida();
    if (!f) return;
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
    refrescar();
}

void TabHistorial::devolver() {
    const auto f = fila_elegida();
    if (!f) return;
    DialogoDevolucion dlg(this, db, empleado_getter);
    dlg.numero()->setText(QString::number(f->entero("id")));
    dlg.buscar();
    messagebox::ejecutar(dlg);
    if (dlg.registrada) refrescar();
}
