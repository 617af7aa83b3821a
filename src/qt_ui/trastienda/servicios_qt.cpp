/*
 * Lists the services, with a search by name, and adds, edits or deletes them through a small form.
 * The screen supplies columns, search, buttons and footer, while PantallaLista handles the
 * selection, the reload and the messages. The form fills in what FormularioBase::guardar() asks
 * for: revisar() checks the fields and keeps the trimmed name, then escribir() stores it. SERVICIO
 * ties both sides together by telling them how to read a service again.
 */
#include "qt_ui/trastienda/servicios_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A deactivated service counts as gone because of si_activa(). FormularioBase keeps a pointer to
// this object, so it has to live as long as the program's forms.
const trastienda::TipoDeFila SERVICIO{QStringLiteral("servicio"), "nombre", [](Database& db, qint64 id) {
                                          return trastienda::si_activa(db.obtener_servicio(id));
                                      }};

}  // namespace

TabServicios::TabServicios(Database& db, std::function<QString()> getter, bool oscuro,
                           std::function<void()> on_cambio_, QWidget* parent)
    : PantallaLista(db, std::move(getter), oscuro, parent) {
    on_cambio = std::move(on_cambio_);
    titulo = QStringLiteral("✨  Servicios");
    ayuda_busqueda = QStringLiteral("(nombre del servicio)");
    // Comes after the texts above and belongs in this constructor: it reaches pie_sin_eleccion(),
    // which is virtual and would not yet resolve to this class from the base one.
    armar();
}

// Beside the text shown, each column gives a bare value: the name in lower case and the cost as a
// number, not as its peso text.
std::vector<Columna> TabServicios::columnas() {
    return {
        {QStringLiteral("Servicio"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 420,
         [](const Fila& f) { return QVariant(f.texto("nombre").toLower()); }},
        {QStringLiteral("Costo"), [](const Fila& f) { return QVariant(trastienda::pesos(f.real("costo"))); }, 180,
         [](const Fila& f) { return QVariant(f.real("costo")); }, true},
    };
}

Filas TabServicios::buscar(const QString& texto) { return db.buscar_servicios(texto); }

void TabServicios::poner_botones(QHBoxLayout* b) {
    b->addWidget(boton_agregar(QStringLiteral("+ Agregar servicio"), [this] { agregar(); }));
    // Both helpers register the button as a row button, disabled until a row is chosen.
    btn_editar = boton_editar([this] { editar(); });
    btn_eliminar = boton_eliminar([this] { eliminar(); });
    b->addWidget(btn_editar);
    b->addWidget(btn_eliminar);
}

void TabServicios::al_doble_clic() {
    messagebox::proteger(this, [this] { editar(); });
}

QString TabServicios::pie_sin_eleccion(const Filas& filas) {
    return QStringLiteral("%1 servicio(s). Doble clic para editar.").arg(filas.size());
}

void TabServicios::agregar() {
    FormularioServicio f(this, db);
    abrir(f);
}

// The form starts from the row as it is now in the database. If it is gone, elegida_vigente() has
// already warned and reloaded.
void TabServicios::editar() {
    const auto s = elegida_vigente(SERVICIO);
    if (!s) return;
    FormularioServicio f(this, db, s);
    abrir(f);
}

void TabServicios::eliminar() {
    eliminar_elegido([this](qint64 id) { db.eliminar_servicio(id); }, QStringLiteral("¿Eliminar '%1'?"));
}

FormularioServicio::FormularioServicio(QWidget* padre, Database& db, std::optional<Servicio> servicio)
    : trastienda::FormularioBase(padre, {.emoji = QStringLiteral("✨"),
                                         .titulo = servicio ? QStringLiteral("Editar servicio")
                                                            : QStringLiteral("Agregar servicio"),
                                         .ancho_minimo = 480,
                                         .margenes = {28, 20, 28, 24}}),
      db_(db),
      servicio_(std::move(servicio)) {
    // Reads servicio_ because the parameter has been moved from. Registering the row makes
    // guardar() check that it still exists before writing.
    if (servicio_) edita(db_, SERVICIO, *servicio_);
    nombre = linea(servicio_ ? servicio_->texto("nombre") : QString());
    costo = trastienda::campo_dinero(0, 1000000, servicio_ ? servicio_->real("costo") : 0.0);
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Nombre del servicio *"), nombre));
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Costo *"), costo));
    auto* ayuda = new QLabel(QStringLiteral("Es lo que se cobra y no es mercancía: decorar un pastel que trajo el "
                                            "cliente, la entrega a domicilio. No lleva stock ni código de barras."));
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    poner_botones();
    nombre->setFocus();
}

std::optional<QString> FormularioServicio::revisar() {
    nombre_ = nombre->text().trimmed();
    // Takes in a cost typed but not yet committed, so escribir() stores the number on screen.
    costo->interpretText();
    if (nombre_.isEmpty()) return QStringLiteral("El nombre del servicio es obligatorio.");
    return std::nullopt;
}

// Relies on revisar() having filled nombre_. A cost of 0 is accepted, as the field's range starts
// there.
void FormularioServicio::escribir() {
    if (servicio_)
        db_.editar_servicio(servicio_->entero("id"), nombre_, costo->value());
    else
        db_.agregar_servicio(nombre_, costo->value());
}
