/*
 * Manages customers, suppliers and employees: searchable lists, the forms that add or edit a row,
 * and dialogs for purchase histories and inactive employees. Each list class sets its texts, calls
 * armar and supplies the shared list base with columns, search and buttons. Editing fetches the
 * chosen row through elegida_vigente before a form opens on it. In the forms revisar trims and
 * checks the text and leaves it in members, and escribir then sends the data, as an edit if the
 * form was opened on a row and as an addition otherwise. Histories are read first and handed to a
 * constructor that needs no database.
 */
#include "qt_ui/trastienda/personas_qt.h"

#include "base/utilidades.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "servicios/catalogos_sat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using trastienda::o_raya;
using trastienda::pesos;

namespace personas_qt {

// Each key names the column read from the customer's row and also the entry in the form's campos
// map. revisar fetches the fields by these same keys with at, so renaming or dropping one here
// without changing revisar makes it throw. The number is the maximum length handed to linea; the
// 10 for the phone agrees with its title.
const std::vector<CampoTexto>& CAMPOS() {
    static const std::vector<CampoTexto> campos{
        {"nombre", QStringLiteral("Nombre *"), 0},
        {"telefono", QStringLiteral("Teléfono (10 dígitos)"), 10},
        {"correo", QStringLiteral("Correo"), 0},
        {"direccion", QStringLiteral("Dirección"), 0},
        {"rfc", QStringLiteral("RFC (para facturar)"), 13},
        {"codigo_postal_fiscal", QStringLiteral("Código postal fiscal (para facturar)"), 5},
    };
    return campos;
}

}  // namespace personas_qt

using namespace personas_qt;

namespace {

// Value to order text columns by, so that capitals and small letters do not split the alphabet
// into two runs.
QVariant minusculas(const Fila& f, const char* c) { return f.texto(c).toLower(); }

// Shows key and description together but stores the bare key as the item's data, so revisar reads
// currentData and has no text to cut apart. The first entry is blank, for a customer without a
// key. findData returns -1 when nothing matches, and max turns that into index 0.
template <std::size_t N>
QComboBox* caja_catalogo(const std::array<sat::EntradaCatalogo, N>& catalogo, const QString& actual) {
    auto* c = new QComboBox;
    c->addItem(QString(), QString());
    for (const auto& e : catalogo) {
        const QString clave = QString::fromUtf8(e.clave);
        c->addItem(clave + QStringLiteral(" - ") + QString::fromUtf8(e.descripcion), clave);
    }
    // A key outside the catalogue opens on the empty entry.
    c->setCurrentIndex(std::max(0, c->findData(actual)));
    return c;
}

// Joins what the list and the form need to handle one kind of row: the word for it, the field that
// names it and the function that reads it again by id. TabClientes passes it to elegida_vigente
// and FormularioCliente to edita, so both use the same reading.
const trastienda::TipoDeFila CLIENTE{QStringLiteral("cliente"), "nombre", [](Database& db, qint64 id) {
                                         return trastienda::si_activa(db.obtener_cliente(id));
                                     }};
const trastienda::TipoDeFila PROVEEDOR{QStringLiteral("proveedor"), "nombre", [](Database& db, qint64 id) {
                                           return trastienda::si_activa(db.obtener_proveedor(id));
                                       }};
// Inactive employees stay listed: only a row gone for good is gone.
const trastienda::TipoDeFila EMPLEADO{QStringLiteral("empleado"), "usuario",
                                      [](Database& db, qint64 id) { return db.obtener_empleado(id); }};

}  // namespace

// ---- TabClientes ----

TabClientes::TabClientes(Database& db, std::function<QString()> getter, bool oscuro, bool puede_eliminar_,
                         QWidget* parent)
    : PantallaLista(db, std::move(getter), oscuro, parent), puede_eliminar(puede_eliminar_) {
    // armar waits until this constructor because virtual calls made while the base is being built
    // do not reach this class yet. The title, the search hint and puede_eliminar, which
    // poner_botones reads, are all set by then.
    titulo = QStringLiteral("👥  Clientes");
    ayuda_busqueda = QStringLiteral("(nombre, teléfono, correo…)");
    armar();
}

std::vector<Columna> TabClientes::columnas() {
    return {
        {QStringLiteral("Nombre"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 260,
         [](const Fila& f) { return minusculas(f, "nombre"); }},
        {QStringLiteral("Teléfono"), [](const Fila& f) { return QVariant(o_raya(f.texto("telefono"))); }, 150,
         [](const Fila& f) { return QVariant(f.texto("telefono")); }, true},
        {QStringLiteral("Correo"), [](const Fila& f) { return QVariant(o_raya(f.texto("correo"))); }, 240,
         [](const Fila& f) { return minusculas(f, "correo"); }},
        {QStringLiteral("Dirección"), [](const Fila& f) { return QVariant(o_raya(f.texto("direccion"))); }, 260,
         [](const Fila& f) { return minusculas(f, "direccion"); }},
        {QStringLiteral("Descuento"),
         [](const Fila& f) {
             // No discount is shown as a dash, while the function after the width still returns
             // the number 0, so those customers sort below the smallest discount and not by the
             // dash.
             const double d = f.real("descuento");
             return QVariant(d == 0 ? QStringLiteral("—") : _formato_descuento(d));
         },
         120, [](const Fila& f) { return QVariant(f.real("descuento")); }, true},
        {QStringLiteral("Tarjeta"),
         [](const Fila& f) { return QVariant(f.booleano("tiene_tarjeta") ? QStringLiteral("Sí") : QStringLiteral("—")); },
         100, [](const Fila& f) { return QVariant(f.booleano("tiene_tarjeta")); }, true},
    };
}

// The store does the searching here and for suppliers; TabEmpleados filters the full list itself.
Filas TabClientes::buscar(const QString& texto) { return db.buscar_clientes(texto); }

// The delete button is created only when puede_eliminar is true. Code that uses btn_eliminar has
// to allow for a list that has none.
void TabClientes::poner_botones(QHBoxLayout* b) {
    btn_agregar = boton_agregar(QStringLiteral("+ Agregar cliente"), [this] { agregar(); });
    btn_editar = boton_editar([this] { editar(); });
    btn_historial = boton_de_fila(QStringLiteral("Historial de compras"), es::FONDO_ALT, es::TEXTO_BOTON_NEUTRO,
                                  QString(), [this] { historial(); });
    b->addWidget(btn_agregar);
    b->addWidget(btn_editar);
    b->addWidget(btn_historial);
    if (puede_eliminar) {
        btn_eliminar = boton_eliminar([this] { eliminar(); });
        b->addWidget(btn_eliminar);
    }
}

void TabClientes::al_doble_clic() {
    messagebox::proteger(this, [this] { editar(); });
}

QString TabClientes::pie_sin_eleccion(const Filas& filas) {
    return QStringLiteral("%1 cliente(s). Doble clic para editar.").arg(filas.size());
}

// Name and discount go in with a single arg call, which replaces both markers in one pass. With
// two chained calls, a name containing something like "%2" would be taken for a marker.
QString TabClientes::pie_con_eleccion(const Fila& c, const Filas&) {
    const double d = c.real("descuento");
    if (d > 0)
        return QStringLiteral("%1  |  descuento de %2 en cada venta").arg(c.texto("nombre"), _formato_descuento(d));
    return QStringLiteral("%1  |  sin descuento").arg(c.texto("nombre"));
}

void TabClientes::agregar() {
    FormularioCliente f(this, db);
    abrir(f);
}

// Given CLIENTE, elegida_vigente can read the row again by id, so the form opens on the store's
// data and not on the drawn row. An empty result opens nothing. The form lives on the stack, just
// as long as this method runs.
void TabClientes::editar() {
    const auto c = elegida_vigente(CLIENTE);
    if (!c) return;
    FormularioCliente f(this, db, c);
    abrir(f);
}

// Same check as editar: a customer who can no longer be fetched gets no history dialog.
void TabClientes::historial() {
    const auto c = elegida_vigente(CLIENTE);
    if (!c) return;
    DialogoHistorialCompras d(this, db, *c);
    messagebox::ejecutar(d);
}

// The list base picks the row and passes its id; the lambda adds only the call to the store. The
// employee's name is asked for at the moment of deletion, so it is the current one.
void TabClientes::eliminar() {
    eliminar_elegido([this](qint64 id) { db.eliminar_cliente(id, empleado_getter()); });
}

// ---- FormularioCliente ----

FormularioCliente::FormularioCliente(QWidget* padre, Database& db, std::optional<Cliente> cliente)
    : trastienda::FormularioBase(padre, {.emoji = QStringLiteral("👤"),
                                         .titulo = cliente ? QStringLiteral("Editar cliente")
                                                           : QStringLiteral("Agregar cliente"),
                                         .ancho_minimo = 720,
                                         .margenes = {28, 20, 28, 24}}),
      db_(db),
      cliente_(std::move(cliente)) {
    // The title above tests the parameter, but by now it has been moved into cliente_, so the body
    // must use the member. An empty cliente_ means a new customer, and valor then returns empty
    // text for every field.
    if (cliente_) edita(db_, CLIENTE, *cliente_);
    auto valor = [this](const char* c) { return cliente_ ? cliente_->texto(c) : QString(); };

    QGridLayout* g = rejilla();
    int n = 0;
    // The map keeps each line edit under its key so that revisar can find it, and n only counts
    // positions in the grid. A new text field needs an entry in CAMPOS and a line in revisar to
    // reach the store.
    for (const CampoTexto& c : CAMPOS()) {
        QLineEdit* e = linea(valor(c.clave), c.largo_maximo);
        campos[QString::fromLatin1(c.clave)] = e;
        agregar_a_rejilla(g, n++, c.titulo, e);
    }
    cuerpo->addLayout(g);

    cuerpo->addSpacing(10);
    auto* fiscales = new QHBoxLayout;
    fiscales->setSpacing(16);
    // A new customer has no key stored, so both boxes open on the blank entry.
    regimen = caja_catalogo(sat::REGIMENES_FISCALES, valor("regimen_fiscal"));
    uso_cfdi = caja_catalogo(sat::USOS_CFDI, valor("uso_cfdi"));
    fiscales->addWidget(trastienda::con_titulo(QStringLiteral("Régimen fiscal (para facturar)"), regimen), 1);
    fiscales->addWidget(trastienda::con_titulo(QStringLiteral("Uso de CFDI (para facturar)"), uso_cfdi), 1);
    cuerpo->addLayout(fiscales);

    cuerpo->addSpacing(10);
    descuento = new QDoubleSpinBox;
    // The C locale makes the decimal sign a point on any system, as in 12.50. The range goes
    // before the value because a spin box cuts a value to its current range and stops at 99.99 by
    // default, which would turn a discount of 100 into 99.99.
    descuento->setLocale(QLocale::c());
    descuento->setRange(0, 100);
    descuento->setDecimals(2);
    descuento->setSuffix(QStringLiteral(" %"));
    descuento->setValue(cliente_ ? cliente_->real("descuento") : 0.0);
    descuento->setMaximumWidth(200);
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Descuento en cada venta"), descuento));

    tiene_tarjeta = new QCheckBox(QStringLiteral("¿Cuenta con tarjeta de cliente?"));
    tiene_tarjeta->setChecked(cliente_ && cliente_->booleano("tiene_tarjeta"));
    numero_tarjeta = linea(valor("numero_tarjeta"));
    numero_tarjeta->setPlaceholderText(QStringLiteral("Pasa la tarjeta por el lector"));
    cuerpo->addWidget(tiene_tarjeta);
    cuerpo->addWidget(numero_tarjeta);

    // Having a limit is not stored as a separate flag: zero means none. A stored 5000 opens with
    // the box ticked and the field visible, a stored 0 with the box unticked, and revisar sends 0
    // back when it is unticked.
    const double limite_guardado = cliente_ ? cliente_->real("limite_credito") : 0.0;
    tiene_limite = new QCheckBox(QStringLiteral("¿Tiene límite de crédito?"));
    tiene_limite->setChecked(limite_guardado != 0);
    limite = trastienda::campo_dinero(0, 1000000, limite_guardado);
    limite->setMaximumWidth(240);
    cuerpo->addWidget(tiene_limite);
    cuerpo->addWidget(limite);

    // From here on the boxes show and hide their fields. The signals fire on changes only, and the
    // boxes were ticked before being connected, so the first visibility has to be set by hand just
    // below.
    connect(tiene_tarjeta, &QCheckBox::toggled, numero_tarjeta, &QWidget::setVisible);
    connect(tiene_limite, &QCheckBox::toggled, limite, &QWidget::setVisible);
    numero_tarjeta->setVisible(tiene_tarjeta->isChecked());
    limite->setVisible(tiene_limite->isChecked());

    // Called once the fields are in place, so the buttons end up under them. The focus then goes
    // to the name, the one field that is always required.
    poner_botones();
    campos.at(QStringLiteral("nombre"))->setFocus();
}

// Fills datos_ and returns the first problem found, or nothing. escribir sends datos_ as it
// stands, so it must follow a successful run of this method; after a refusal datos_ is only partly
// filled.
std::optional<QString> FormularioCliente::revisar() {
    auto t = [this](const char* c) { return campos.at(QString::fromLatin1(c))->text().trimmed(); };
    // Makes both spin boxes take in text still being typed, so value() below returns what the user
    // sees in the field.
    limite->interpretText();
    descuento->interpretText();
    // Starts from blank, so a second attempt after a refusal carries nothing over from the first.
    datos_ = {};
    datos_.nombre = t("nombre");
    datos_.telefono = t("telefono");
    datos_.correo = t("correo");
    datos_.direccion = t("direccion");
    // Stored in capitals however it was typed.
    datos_.rfc = t("rfc").toUpper();
    datos_.codigo_postal_fiscal = t("codigo_postal_fiscal");
    if (datos_.nombre.isEmpty()) return QStringLiteral("El nombre del cliente es obligatorio.");
    // The number matters only while the box is ticked, and blanks do not count as a number.
    if (tiene_tarjeta->isChecked() && numero_tarjeta->text().trimmed().isEmpty())
        return QStringLiteral("Debes leer la tarjeta del cliente.");
    // Zero is what stands for no limit, so a ticked box with 0 would be saved as its opposite; it
    // is refused before it gets that far.
    if (tiene_limite->isChecked() && limite->value() <= 0) return QStringLiteral("Ingresa el límite de crédito.");
    datos_.descuento = descuento->value();
    datos_.tiene_tarjeta = tiene_tarjeta->isChecked();
    // Sent even while hidden: unticking the card hides the number without erasing it.
    datos_.numero_tarjeta = numero_tarjeta->text().trimmed();
    datos_.regimen_fiscal = regimen->currentData().toString();
    datos_.uso_cfdi = uso_cfdi->currentData().toString();
    // The hidden field may still hold an old amount, so the box decides: unticked sends 0 whatever
    // the field says. This differs from the card number, which is sent even when hidden.
    datos_.limite_credito = tiene_limite->isChecked() ? limite->value() : 0.0;
    return std::nullopt;
}

// cliente_ settles which of the two it is, and an edit uses the id of the row the form was opened
// with. Errors from the store are not caught here and go up to whoever called.
void FormularioCliente::escribir() {
    if (cliente_)
        db_.editar_cliente(cliente_->entero("id"), datos_);
    else
        db_.agregar_cliente(datos_);
}

// ---- DialogoHistorialCompras ----

namespace {

// A function of its own because the constructor below needs the finished history inside its
// initialiser list, where there is no room for a try around the read alone. A failed read gives a
// default history.
HistorialComprasCliente leer_historial(Database& db, const Cliente& c) {
    try {
        return db.historial_compras_cliente(c.entero("id"));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Only reads and delegates. The other constructor takes the history as a value, so the dialog can
// be built from data alone, without a database.
DialogoHistorialCompras::DialogoHistorialCompras(QWidget* padre, Database& db, const Cliente& cliente)
    : DialogoHistorialCompras(padre, cliente, leer_historial(db, cliente)) {}

// Everything goes to the base in the initialiser, so the body stays empty. The payment column
// shows the label of the method but hands over the stored key as its value, and the date has no
// second function because it is shown as stored. The last text is meant for a customer with no
// purchases.
DialogoHistorialCompras::DialogoHistorialCompras(QWidget* padre, const Cliente& cliente,
                                                 const HistorialComprasCliente& h)
    : trastienda::DialogoHistorial(
          padre,
          {.emoji = QStringLiteral("📜"),
           .titulo = QStringLiteral("Historial de compras — %1").arg(cliente.texto("nombre")),
           .ancho_minimo = 640,
           .alto_minimo = 440,
           .margenes = {20, 16, 20, 16}},
          QStringLiteral("%1 compras registradas · %2 gastados en total").arg(h.num_compras).arg(pesos(h.total_gastado)),
          {
              {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 200, {}, true},
              {QStringLiteral("Total"), [](const Fila& f) { return QVariant(pesos(f.real("total"))); }, 150,
               [](const Fila& f) { return QVariant(f.real("total")); }, true},
              {QStringLiteral("Método de pago"),
               [](const Fila& f) { return QVariant(o_raya(etiqueta_metodo_pago(f.texto("metodo_pago")))); }, 200,
               [](const Fila& f) { return QVariant(f.texto("metodo_pago")); }, true},
          },
          h.ventas,
          QStringLiteral("Este cliente no tiene compras asociadas todavía. Solo se vinculan las ventas hechas "
                         "eligiéndolo por su nombre al momento de cobrar.")) {}

// ---- Suppliers ----

namespace personas_qt {

// As with customers, the keys serve both the supplier's row and the form's map, and revisar asks
// for all six by name. No lengths here: linea gets just the starting text.
const std::vector<CampoSimple>& CAMPOS_PROVEEDOR() {
    static const std::vector<CampoSimple> campos{
        {"nombre", QStringLiteral("Nombre *")},     {"contacto", QStringLiteral("Persona de contacto")},
        {"telefono", QStringLiteral("Teléfono")},   {"correo", QStringLiteral("Correo")},
        {"direccion", QStringLiteral("Dirección")}, {"notas", QStringLiteral("Notas")},
    };
    return campos;
}

}  // namespace personas_qt

TabProveedores::TabProveedores(Database& db, std::function<QString()> getter, bool oscuro,
                               std::function<void()> on_cambio_, QWidget* parent)
    : PantallaLista(db, std::move(getter), oscuro, parent) {
    // Set before armar together with the texts, so the list is complete from its first drawing.
    on_cambio = std::move(on_cambio_);
    titulo = QStringLiteral("🚚  Proveedores");
    ayuda_busqueda = QStringLiteral("(nombre, contacto, teléfono…)");
    armar();
}

std::vector<Columna> TabProveedores::columnas() {
    return {
        {QStringLiteral("Nombre"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 260,
         [](const Fila& f) { return minusculas(f, "nombre"); }},
        {QStringLiteral("Contacto"), [](const Fila& f) { return QVariant(o_raya(f.texto("contacto"))); }, 220,
         [](const Fila& f) { return minusculas(f, "contacto"); }},
        {QStringLiteral("Teléfono"), [](const Fila& f) { return QVariant(o_raya(f.texto("telefono"))); }, 160,
         [](const Fila& f) { return QVariant(f.texto("telefono")); }, true},
        {QStringLiteral("Correo"), [](const Fila& f) { return QVariant(o_raya(f.texto("correo"))); }, 240,
         [](const Fila& f) { return minusculas(f, "correo"); }},
        {QStringLiteral("Dirección"), [](const Fila& f) { return QVariant(o_raya(f.texto("direccion"))); }, 260,
         [](const Fila& f) { return minusculas(f, "direccion"); }},
    };
}

Filas TabProveedores::buscar(const QString& texto) { return db.buscar_proveedores(texto); }

// The add button needs no row, so no pointer to it is kept. The other three work on the chosen
// supplier and stay in members; the loop adds them from left to right. Unlike the customers' list,
// this one has a delete button in every case.
void TabProveedores::poner_botones(QHBoxLayout* b) {
    b->addWidget(boton_agregar(QStringLiteral("+ Agregar proveedor"), [this] { agregar(); }));
    btn_editar = boton_editar([this] { editar(); });
    btn_historial = boton_de_fila(QStringLiteral("Historial de compras"), es::FONDO_ALT, es::TEXTO_BOTON_NEUTRO,
                                  QString(), [this] { historial(); });
    btn_eliminar = boton_eliminar([this] { eliminar(); });
    for (QPushButton* x : {btn_editar, btn_historial, btn_eliminar}) b->addWidget(x);
}

void TabProveedores::al_doble_clic() {
    messagebox::proteger(this, [this] { editar(); });
}

QString TabProveedores::pie_sin_eleccion(const Filas& filas) {
    return QStringLiteral("%1 proveedor(es). Doble clic para editar.").arg(filas.size());
}

// The notes take the place of the name when there are any, since the name can already be read in
// the selected row.
QString TabProveedores::pie_con_eleccion(const Fila& p, const Filas&) {
    return p.texto("notas").isEmpty() ? p.texto("nombre") : p.texto("notas");
}

void TabProveedores::agregar() {
    FormularioProveedor f(this, db);
    abrir(f);
}

// Same path as for customers, with PROVEEDOR telling elegida_vigente how to read the row again. An
// empty result opens no form.
void TabProveedores::editar() {
    const auto p = elegida_vigente(PROVEEDOR);
    if (!p) return;
    FormularioProveedor f(this, db, p);
    abrir(f);
}

// The dialog receives the supplier just fetched, so its title carries the name as stored now.
void TabProveedores::historial() {
    const auto p = elegida_vigente(PROVEEDOR);
    if (!p) return;
    DialogoHistorialProveedor d(this, db, *p);
    messagebox::ejecutar(d);
}

// As with customers, the base supplies the id and the getter names the employee responsible at
// that moment.
void TabProveedores::eliminar() {
    eliminar_elegido([this](qint64 id) { db.eliminar_proveedor(id, empleado_getter()); });
}

FormularioProveedor::FormularioProveedor(QWidget* padre, Database& db, std::optional<Proveedor> proveedor)
    : trastienda::FormularioBase(padre, {.emoji = QStringLiteral("🚚"),
                                         .titulo = proveedor ? QStringLiteral("Editar proveedor")
                                                             : QStringLiteral("Agregar proveedor"),
                                         .ancho_minimo = 560,
                                         .margenes = {28, 20, 28, 24}}),
      db_(db),
      proveedor_(std::move(proveedor)) {
    // The parameter has already been moved into proveedor_, so from here the member decides
    // whether the form edits or adds.
    if (proveedor_) edita(db_, PROVEEDOR, *proveedor_);
    // One field per row of the form, in the order of CAMPOS_PROVEEDOR. Each is also stored under
    // its key for revisar, and for the focus call at the end, which needs "nombre" to exist.
    for (const CampoSimple& c : CAMPOS_PROVEEDOR()) {
        QLineEdit* e = linea(proveedor_ ? proveedor_->texto(c.clave) : QString());
        campos[QString::fromLatin1(c.clave)] = e;
        cuerpo->addWidget(trastienda::con_titulo(c.titulo, e));
    }
    poner_botones();
    campos.at(QStringLiteral("nombre"))->setFocus();
}

// Replaces datos_ whole, so nothing survives from an earlier attempt. Trimming comes before the
// check, so a name made of spaces counts as empty. Unlike the customer's form, all values are
// filled in before anything is refused.
std::optional<QString> FormularioProveedor::revisar() {
    auto t = [this](const char* c) { return campos.at(QString::fromLatin1(c))->text().trimmed(); };
    datos_ = {.nombre = t("nombre"), .contacto = t("contacto"), .telefono = t("telefono"), .correo = t("correo"),
              .direccion = t("direccion"), .notas = t("notas")};
    if (datos_.nombre.isEmpty()) return QStringLiteral("El nombre del proveedor es obligatorio.");
    return std::nullopt;
}

// An addition leaves the new supplier's id in nuevo_id, so the code that opened the form can find
// it; an edit does not touch it.
void FormularioProveedor::escribir() {
    if (proveedor_)
        db_.editar_proveedor(proveedor_->entero("id"), datos_);
    else
        nuevo_id = db_.agregar_proveedor(datos_);
}

namespace {

// Does for suppliers what leer_historial does for customers: it keeps the try out of the
// initialiser and returns a default history when the read fails.
Database::HistorialProveedor leer_historial_proveedor(Database& db, const Proveedor& p) {
    try {
        return db.historial_compras_proveedor(p.entero("id"));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Reads through the function above and delegates to the constructor that works from the data
// alone.
DialogoHistorialProveedor::DialogoHistorialProveedor(QWidget* padre, Database& db, const Proveedor& p)
    : DialogoHistorialProveedor(padre, p, leer_historial_proveedor(db, p)) {}

// The totals in the heading come ready in h and are not added up from the rows. Besides date and
// amount, the table says who recorded each purchase and shows its notes.
DialogoHistorialProveedor::DialogoHistorialProveedor(QWidget* padre, const Proveedor& p,
                                                     const Database::HistorialProveedor& h)
    : trastienda::DialogoHistorial(
          padre,
          {.emoji = QStringLiteral("📜"),
           .titulo = QStringLiteral("Historial de compras — %1").arg(p.texto("nombre")),
           .ancho_minimo = 720,
           .alto_minimo = 440,
           .margenes = {20, 16, 20, 16}},
          QStringLiteral("%1 compra(s) registradas · %2 comprados en total").arg(h.num_compras).arg(pesos(h.total_comprado)),
          {
              {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 190, {}, true},
              {QStringLiteral("Total"), [](const Fila& f) { return QVariant(pesos(f.real("total"))); }, 140,
               [](const Fila& f) { return QVariant(f.real("total")); }, true},
              {QStringLiteral("Registró"), [](const Fila& f) { return QVariant(o_raya(f.texto("empleado_usuario"))); },
               150, [](const Fila& f) { return minusculas(f, "empleado_usuario"); }, true},
              {QStringLiteral("Notas"), [](const Fila& f) { return QVariant(f.texto("notas")); }, 260,
               [](const Fila& f) { return minusculas(f, "notas"); }},
          },
          h.compras,
          QStringLiteral("A este proveedor no se le ha registrado ninguna compra todavía. Solo cuentan las capturadas "
                         "en la pantalla de Compras eligiéndolo a él.")) {}

// ---- Employees ----

TabEmpleados::TabEmpleados(Database& db, std::function<QString()> getter, bool oscuro, QWidget* parent)
    : PantallaLista(db, std::move(getter), oscuro, parent) {
    titulo = QStringLiteral("👤  Empleados");
    ayuda_busqueda = QStringLiteral("(usuario o nombre)");
    // Inactive employees stay listed, dimmed: their names are in the history.
    fondo_fila = [this](const Fila& e) {
        // An active employee gets an empty string, so no background is asked for. The explicit
        // this-> is needed: a bare oscuro would name the constructor's parameter, which the lambda
        // does not capture and which is gone once the constructor returns. Reading the member also
        // means the theme is looked up on each call.
        if (e.booleano("activo")) return QString();
        return this->oscuro ? FONDO_INACTIVO_OSCURO : FONDO_INACTIVO;
    };
    // fondo_fila is already in place at this point, so the first drawing of the list can dim its
    // rows.
    armar();
}

std::vector<Columna> TabEmpleados::columnas() {
    return {
        {QStringLiteral("Usuario"), [](const Fila& f) { return QVariant(f.texto("usuario")); }, 200,
         [](const Fila& f) { return minusculas(f, "usuario"); }},
        {QStringLiteral("Nombre completo"), [](const Fila& f) { return QVariant(o_raya(f.texto("nombre_completo"))); },
         320, [](const Fila& f) { return minusculas(f, "nombre_completo"); }},
        {QStringLiteral("Rol"),
         [](const Fila& f) {
             // Role and access are stored as yes or no: the words are for the screen only, and the
             // raw booleans are the values to order by, which groups administrators and inactive
             // employees together.
             return QVariant(f.booleano("es_admin") ? QStringLiteral("Administrador") : QStringLiteral("Cajero"));
         },
         180, [](const Fila& f) { return QVariant(f.booleano("es_admin")); }, true},
        {QStringLiteral("Estado"),
         [](const Fila& f) { return QVariant(f.booleano("activo") ? QStringLiteral("Activo") : QStringLiteral("Inactivo")); },
         140, [](const Fila& f) { return QVariant(f.booleano("activo")); }, true},
    };
}

// Reads the full list and filters it here, ignoring case. A row stays if either the username or
// the full name contains the text: "CAJ" keeps the user "caja2" whatever the full name is. Blank
// text returns everyone, inactive employees included.
Filas TabEmpleados::buscar(const QString& texto) {
    const QString t = texto.trimmed().toLower();
    Filas todos = db.listar_empleados();
    if (t.isEmpty()) return todos;
    std::erase_if(todos, [&](const Fila& e) {
        return !e.texto("usuario").toLower().contains(t) && !e.texto("nombre_completo").toLower().contains(t);
    });
    return todos;
}

// Edit and delete act on the chosen employee and are kept in members. The add and "Inactivos"
// buttons work without a row, so no pointer is kept to them.
void TabEmpleados::poner_botones(QHBoxLayout* b) {
    b->addWidget(boton_agregar(QStringLiteral("+ Agregar empleado"), [this] { agregar(); }));
    btn_editar = boton_editar([this] { editar(); });
    btn_eliminar = boton_eliminar([this] { eliminar(); });
    b->addWidget(btn_editar);
    b->addWidget(btn_eliminar);
    b->addWidget(boton(QStringLiteral("🗑 Inactivos"), es::FONDO_ALT, es::TEXTO_BOTON_NEUTRO, QString(),
                       [this] { inactivos(); }));
}

void TabEmpleados::al_doble_clic() {
    messagebox::proteger(this, [this] { editar(); });
}

// Counts over the rows it is given: five rows with three active give 3 with access and 2 without.
// The size is unsigned, so it is cast before subtracting to keep the result signed.
QString TabEmpleados::pie_sin_eleccion(const Filas& filas) {
    const auto activos = std::count_if(filas.begin(), filas.end(), [](const Fila& e) { return e.booleano("activo"); });
    return QStringLiteral("%1 con acceso, %2 dados de baja.").arg(activos).arg(qint64(filas.size()) - activos);
}

// The form gets the getter as well, because saving an edit records who made it.
void TabEmpleados::agregar() {
    FormularioEmpleado f(this, db, std::nullopt, empleado_getter);
    abrir(f);
}

void TabEmpleados::editar() {
    const auto e = elegida_vigente(EMPLEADO);
    if (!e) return;
    FormularioEmpleado f(this, db, e, empleado_getter);
    abrir(f);
}

// The employee in use is compared by username with the chosen row, before the question is asked,
// so nobody removes the account they are working with. With nothing chosen it ends without a
// message.
void TabEmpleados::eliminar() {
    const auto f = fila_elegida();
    if (!f) return;
    if (f->texto("usuario") == empleado_getter()) {
        messagebox::showerror(QStringLiteral("No se puede"),
                              QStringLiteral("No puedes eliminar el usuario con el que estás trabajando."), this);
        return;
    }
    // Passes its own question instead of relying on the usual one, because the result may be a
    // deactivation and not a deletion. "usuario" names the field that goes in place of %1.
    eliminar_elegido([this](qint64 id) { db.eliminar_empleado(id, empleado_getter()); },
                     QStringLiteral("¿Eliminar a '%1'?\n\nSi ya trabajó, se da de baja en vez de borrarse: su nombre "
                                    "está en las ventas y los cortes."),
                     "usuario");
}

// The dialog can delete employees for good, so this list is read again when it closes, however it
// was closed.
void TabEmpleados::inactivos() {
    DialogoEmpleadosInactivos d(this, db, empleado_getter);
    messagebox::ejecutar(d);
    refrescar();
}

FormularioEmpleado::FormularioEmpleado(QWidget* padre, Database& db, std::optional<Empleado> empleado,
                                       std::function<QString()> getter)
    : trastienda::FormularioBase(padre, {.emoji = QStringLiteral("👤"),
                                         .titulo = empleado ? QStringLiteral("Editar empleado")
                                                            : QStringLiteral("Agregar empleado"),
                                         .ancho_minimo = 520,
                                         .margenes = {28, 20, 28, 24}}),
      db_(db),
      empleado_(std::move(empleado)),
      empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    if (empleado_) edita(db_, EMPLEADO, *empleado_);
    nombre = linea(empleado_ ? empleado_->texto("nombre_completo") : QString());
    usuario = linea(empleado_ ? empleado_->texto("usuario") : QString());
    // The username is fixed once the employee exists: editar_empleado takes no username, so a
    // change typed here would be lost.
    usuario->setReadOnly(bool(empleado_));
    // The password fields always open empty, even when editing. Blank there means keep the current
    // password, so filling them with anything would turn every edit into a password change.
    password = linea(QString());
    password->setEchoMode(QLineEdit::Password);
    password2 = linea(QString());
    password2->setEchoMode(QLineEdit::Password);
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Nombre completo *"), nombre));
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Usuario *"), usuario));
    cuerpo->addWidget(trastienda::con_titulo(
        empleado_ ? QStringLiteral("Contraseña nueva (déjala en blanco para no cambiarla)") : QStringLiteral("Contraseña *"),
        password));
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Repite la contraseña"), password2));
    cuerpo->addSpacing(8);
    es_admin = new QCheckBox(QStringLiteral("Es administrador"));
    es_admin->setChecked(empleado_ && empleado_->booleano("es_admin"));
    activo = new QCheckBox(QStringLiteral("Tiene acceso al sistema"));
    // A new employee starts with access; an existing one shows the stored value, so saving without
    // touching the box does not bring an inactive employee back.
    activo->setChecked(!empleado_ || empleado_->booleano("activo"));
    cuerpo->addWidget(es_admin);
    cuerpo->addWidget(activo);
    // Only a tick made by the user asks; opening on an administrator asks nothing.
    connect(es_admin, &QCheckBox::clicked, this, [this](bool marcado) {
        // The box is already ticked when the question appears, and answering no unticks it again.
        // setChecked does not emit clicked, so undoing the tick does not come back here, and
        // removing the role asks nothing.
        if (!marcado) return;
        if (!messagebox::askyesno(QStringLiteral("Confirmar administrador"),
                                  QStringLiteral("Un administrador puede ver todos los reportes, cambiar precios, "
                                                 "exportar la base y borrar historial.\n\n¿Seguro?"),
                                  this))
            es_admin->setChecked(false);
    });
    poner_botones();
    nombre->setFocus();
}

// Leaves the trimmed names in nombre_ and usuario_ for escribir. The password is required only for
// a new employee and is not trimmed, so spaces in it count. Whether both passwords agree is
// checked later, in escribir.
std::optional<QString> FormularioEmpleado::revisar() {
    nombre_ = nombre->text().trimmed();
    usuario_ = usuario->text().trimmed();
    if (nombre_.isEmpty() || usuario_.isEmpty()) return QStringLiteral("El nombre y el usuario son obligatorios.");
    if (!empleado_ && password->text().isEmpty()) return QStringLiteral("La contraseña es obligatoria.");
    return std::nullopt;
}

void FormularioEmpleado::escribir() {
    if (password->text() != password2->text()) {
        // Not a store refusal: its own title.
        messagebox::showerror(QStringLiteral("Error"), QStringLiteral("Las contraseñas no coinciden."), this);
        // Thrown before any call to the store, so nothing is written when the passwords differ.
        // The user has already seen the message, which sets this apart from an error still to be
        // reported.
        throw trastienda::YaDicho();
    }
    // An edit sends an empty optional for a blank password, which leaves the stored one alone as
    // the field's title promises. A new employee always has one by now, because revisar refuses a
    // blank.
    if (empleado_)
        db_.editar_empleado(empleado_->entero("id"), nombre_, es_admin->isChecked(), activo->isChecked(),
                            password->text().isEmpty() ? std::nullopt : std::optional<QString>(password->text()),
                            empleado_getter_());
    else
        db_.crear_empleado(usuario_, password->text(), nombre_, es_admin->isChecked(), activo->isChecked());
}

// Turns the database's complaint about a repeated username into a plain sentence. Both words must
// appear, so a uniqueness error on some other column is not blamed on the username; other errors
// get no sentence from here.
std::optional<QString> FormularioEmpleado::frase_de_error(const ErrorBaseDatos& e) {
    if (e.texto().contains(QLatin1String("UNIQUE")) && e.texto().contains(QLatin1String("usuario")))
        return QStringLiteral("Ya existe un empleado con ese usuario.");
    return std::nullopt;
}

DialogoEmpleadosInactivos::DialogoEmpleadosInactivos(QWidget* padre, Database& db, std::function<QString()> getter)
    : DialogoQueCabe(padre), db_(db), empleado_getter_(getter ? std::move(getter) : [] { return QString(); }) {
    QVBoxLayout* c = messagebox::armar_dialogo(this, {.emoji = QStringLiteral("🗑"),
                                                      .titulo = QStringLiteral("Empleados inactivos"),
                                                      .ancho_minimo = 680,
                                                      .alto_minimo = 420,
                                                      .margenes = {24, 18, 24, 20}});
    auto* ayuda = new QLabel(QStringLiteral("Dados de baja. Su usuario sigue apareciendo en las ventas y los cortes que "
                                            "ya registraron —eso no se toca—, pero se les puede sacar del sistema."));
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    c->addWidget(ayuda);
    modelo = new ModeloTabla(
        {
            {QStringLiteral("Usuario"), [](const Fila& f) { return QVariant(f.texto("usuario")); }, 200,
             [](const Fila& f) { return minusculas(f, "usuario"); }},
            {QStringLiteral("Nombre"), [](const Fila& f) { return QVariant(f.texto("nombre_completo")); }, 300,
             [](const Fila& f) { return minusculas(f, "nombre_completo"); }},
            {QStringLiteral("Administrador"),
             [](const Fila& f) { return QVariant(f.booleano("es_admin") ? QStringLiteral("Sí") : QStringLiteral("No")); },
             140, {}, true},
        },
        {}, {}, {}, this);
    // The proxy is kept because eliminar_para_siempre must translate the selected view row into a
    // model row.
    std::tie(tabla, proxy) = armar_tabla(modelo);
    c->addWidget(tabla, 1);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(trastienda::boton(QStringLiteral("Eliminar para siempre"), es::PELIGRO,
                                      [this] { eliminar_para_siempre(); }));
    fila->addWidget(trastienda::boton_neutro(QStringLiteral("Cerrar"), [this] { accept(); }));
    c->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
    // Last, because it fills the model created above.
    refrescar();
}

// The store hands over all employees and the active ones are dropped here, so the list holds only
// those without access. A failed read leaves the table empty.
void DialogoEmpleadosInactivos::refrescar() {
    Filas inactivos;
    try {
        inactivos = db_.listar_empleados();
    } catch (const std::exception&) {
        inactivos.clear();
    }
    std::erase_if(inactivos, [](const Fila& e) { return e.booleano("activo"); });
    modelo->poner(std::move(inactivos));
}

void DialogoEmpleadosInactivos::eliminar_para_siempre() {
    const QModelIndexList sel = tabla->selectionModel()->selectedRows();
    // The selected row goes through the proxy first; without it, a sorted table could point at
    // another employee, and this deletion cannot be undone. No selection gives an empty optional
    // and the notice below.
    const auto e = sel.isEmpty() ? std::nullopt : modelo->fila(proxy->mapToSource(sel.first()).row());
    if (!e) {
        messagebox::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige un empleado de la lista."), this);
        return;
    }
    // The last stop before the deletion. Full name and username are both shown, so that two people
    // with the same name can be told apart.
    if (!messagebox::askyesno(
            QStringLiteral("Eliminar permanentemente"),
            QStringLiteral("¿Eliminar PARA SIEMPRE a '%1' (%2)?\n\nEsto no se puede deshacer. Su usuario va a seguir "
                           "viéndose, como texto, en las ventas, la auditoría y los cortes de caja que ya registró —eso "
                           "no se pierde—, pero el empleado como tal desaparece del sistema.")
                .arg(e->texto("nombre_completo"), e->texto("usuario")),
            this))
        return;
    try {
        // A refusal from the store is shown with its own message and the list stays as it was.
        // After a success refrescar reads the list again, without the deleted employee.
        db_.eliminar_empleado_permanente(e->entero("id"), empleado_getter_());
    } catch (const ErrorValidacion& err) {
        messagebox::showerror(QStringLiteral("No se pudo eliminar"), err.mensaje(), this);
        return;
    }
    refrescar();
}
