// The administrator's settings dialogs: business information, cashier permissions
// and the system colour.
#include "qt_ui/configuracion/configuracion_qt.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "servicios/catalogos_sat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace configuracion {

namespace {

// The object name gives style sheet rules something to select, so the look stays out of this
// function; the dialogs set their sheet after these labels have been added.
QLabel* _ayuda(const QString& texto) {
    auto* l = new EtiquetaQueEnvuelve(texto);
    l->setObjectName(QStringLiteral("ayuda"));
    return l;
}

// A field's caption; a long one wraps instead of widening its column.
QLabel* _titulo_campo(const QString& texto) {
    auto* l = new EtiquetaQueEnvuelve(texto);
    l->setObjectName(QStringLiteral("etiqueta"));
    return l;
}

// "Guardar" and "Cancelar" pushed right, `arriba` pixels below what comes before.
QHBoxLayout* _guardar_cancelar(QDialog* d, int arriba, const std::function<void()>& al_guardar) {
    // The row has no owner until the caller passes it to addLayout, which also makes the dialog
    // the parent of both buttons.
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, arriba, 0, 0);
    fila->addStretch(1);
    QPushButton* guardar = _boton(QStringLiteral("Guardar"), es::EXITO, al_guardar);
    // _boton switches autoDefault off on every button it makes, so this call is what ties the
    // Enter key to "Guardar".
    guardar->setDefault(true);
    fila->addWidget(guardar);
    // Cancelling goes through reject, so `guardado` keeps its initial false and the working values
    // in the dialog are dropped with it.
    fila->addWidget(_boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [d] { d->reject(); }, es::TEXTO_BOTON_NEUTRO));
    return fila;
}

// The usual frame, with a window icon of its own when it is not the band's emoji.
QVBoxLayout* _marco(QDialog* d, const QString& emoji, const QString& titulo, int ancho, const QString& icono) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(d, {.emoji = emoji, .titulo = titulo, .ancho_minimo = ancho});
    // The icon is set again only when it differs from the band's emoji: the business dialog has 🏪
    // in the band and 🏥 on the window, while the other two pass the same emoji twice and skip
    // this.
    if (icono != emoji) iconos::poner_icono_ventana(d, icono);
    return cuerpo;
}

// The dialog's minimum width: the one asked for, or more when its content needs more
// (a toolkit window otherwise opens at most two thirds of the screen wide, cutting it).
void _ancho_que_cabe(QDialog* d, int ancho) {
    // The size hint depends on the fonts and padding of the style sheet, so callers set the sheet
    // and add all content first, and polishing applies it before measuring. With 760 asked for and
    // a hint of 812 the minimum becomes 812; with a hint of 700 it stays 760.
    d->ensurePolished();
    d->setMinimumWidth(std::max(ancho, d->minimumSizeHint().width()));
}

}  // namespace

// Wraps the kit's button. Inside a QDialog a push button is autoDefault unless told otherwise, so
// without switching it off Enter could press whichever button has the focus, "Cancelar" included.
QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto) {
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto);
    b->setMinimumHeight(36);
    b->setAutoDefault(false);
    return b;
}

// ---------------------------------------------------------------- business information

const std::array<CampoNegocio, 9>& CAMPOS_NEGOCIO() {
    // Built once, on the first call, and shared by reference afterwards. The order matters: the
    // constructor derives each field's grid cell from its index and gives the first one the focus.
    static const std::array<CampoNegocio, 9> campos{{
        {clave_config::NOMBRE_FARMACIA, QStringLiteral("Nombre *"), 0},
        {clave_config::RAZON_SOCIAL_FARMACIA, QStringLiteral("Razón social"), 0},
        {clave_config::SUCURSAL_FARMACIA, QStringLiteral("Sucursal"), 0},
        {clave_config::DIRECCION_FARMACIA, QStringLiteral("Dirección"), 0},
        {clave_config::LOCALIDAD_FARMACIA, QStringLiteral("Localidad"), 0},
        {clave_config::TELEFONO_FARMACIA, QStringLiteral("Teléfono"), 10},
        {clave_config::RFC_FARMACIA, QStringLiteral("RFC"), 0},
        {clave_config::CODIGO_POSTAL_FARMACIA, QStringLiteral("Código postal del establecimiento (para facturar CFDI)"), 5},
        {clave_config::CORREO_FARMACIA, QStringLiteral("Correo electrónico (solo Gmail, opcional)"), 0},
    }};
    return campos;
}

// Fills each box from the stored configuration while building it. Nothing is written until guardar
// runs, so closing the dialog any other way leaves the stored data as it was.
DialogoInfoNegocio::DialogoInfoNegocio(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    QVBoxLayout* cuerpo = _marco(this, QStringLiteral("🏪"), QStringLiteral("Información de la tienda"), 760,
                                 QStringLiteral("🏥"));
    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(16);
    rejilla->setVerticalSpacing(4);
    const auto& lista = CAMPOS_NEGOCIO();
    // Two fields go side by side, each taking a caption row and a box row under it. For n = 5 the
    // caption lands in row 4, column 1 and the box in row 5. The ninth field, n = 8, uses rows 8
    // and 9, which is why the tax regime below is placed at rows 10 and 11; a longer list would
    // have to move it.
    for (int n = 0; n < int(lista.size()); ++n) {
        const CampoNegocio& c = lista[n];
        auto* caja = new QLineEdit(db.get_config(c.clave));
        // A limit of 0 means none and must not reach setMaxLength, which would then allow no text.
        // The stored text is already in the box, so a value longer than the limit is cut to it
        // here.
        if (c.maximo > 0) caja->setMaxLength(c.maximo);
        // Captions sit on their box, even beside a caption of two lines.
        rejilla->addWidget(_titulo_campo(c.etiqueta), 2 * (n / 2), n % 2, Qt::AlignBottom);
        rejilla->addWidget(caja, 2 * (n / 2) + 1, n % 2);
        // Keeps the key beside its box, so that campo and guardar need not know the grid. The
        // pointer does not own the box: the dialog does, once the grid is added to it.
        campos_.emplace_back(c.clave, caja);
    }
    regimen = new QComboBox;
    // A blank first entry with empty data stands for "no regime chosen", so the combo never
    // suggests one that was not picked.
    regimen->addItem(QString(), QString());
    for (const sat::EntradaCatalogo& r : sat::REGIMENES_FISCALES)
        regimen->addItem(QString::fromUtf8(r.clave) + QStringLiteral(" - ") + QString::fromUtf8(r.descripcion),
                         QString::fromUtf8(r.clave));
    // The match is on the entry's data, the bare key, not on the "key - description" text.
    // findData gives -1 for a key that is not in the catalogue, and the blank entry is selected
    // instead; saving then stores an empty regime.
    const int elegido = regimen->findData(db.get_config(clave_config::REGIMEN_FISCAL_FARMACIA).trimmed());
    regimen->setCurrentIndex(elegido < 0 ? 0 : elegido);
    pantalla::sin_ensanchar(regimen);
    rejilla->addWidget(_titulo_campo(QStringLiteral("Régimen Fiscal (para facturar CFDI)")), 10, 0);
    rejilla->addWidget(regimen, 11, 0);
    rejilla->setColumnStretch(0, 1);
    rejilla->setColumnStretch(1, 1);
    cuerpo->addLayout(rejilla);
    cuerpo->addLayout(_guardar_cancelar(this, 22, [this] { guardar(); }));
    cuerpo->addStretch(1);
    // The sheet comes before the width, because _ancho_que_cabe measures the content as styled.
    setStyleSheet(es::hoja_de(padre));
    _ancho_que_cabe(this, 760);
    campos_.front().second->setFocus();
}

// A linear search over the boxes, which gives null for a key that is not in CAMPOS_NEGOCIO.
// guardar uses the result unchecked because the name's key is in that list.
QLineEdit* DialogoInfoNegocio::campo(const QString& clave) const {
    for (const auto& [k, caja] : campos_)
        if (k == clave) return caja;
    return nullptr;
}

// Checks the name before the first write, so a refused save changes nothing and leaves the dialog
// open. A name of spaces only counts as missing, since it is trimmed before the test.
void DialogoInfoNegocio::guardar() {
    if (campo(clave_config::NOMBRE_FARMACIA)->text().trimmed().isEmpty()) {
        messagebox::showerror(QStringLiteral("Falta un dato"), QStringLiteral("El nombre de la tienda es obligatorio."), this);
        return;
    }
    for (const auto& [clave, caja] : campos_) db_.set_config(clave, caja->text().trimmed());
    // Stores the entry's data, so only the regime's key is kept, or an empty string for the blank
    // entry.
    db_.set_config(clave_config::REGIMEN_FISCAL_FARMACIA, regimen->currentData().toString());
    // Set before accept, because _abrir looks at both the dialog's result and this flag before it
    // asks the window to reload.
    guardado = true;
    accept();
}

// ---------------------------------------------------------------- cashier permissions

DialogoPermisosCajero::DialogoPermisosCajero(QWidget* padre, Database& db, std::function<QString()> empleado_getter)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    QVBoxLayout* cuerpo = _marco(this, QStringLiteral("🔑"), QStringLiteral("Permisos de Cajero"), 620, QStringLiteral("🔑"));
    cuerpo->setSpacing(0);
    cuerpo->addWidget(_ayuda(QStringLiteral("Se otorgan por empleado, de forma independiente. Empleados, Auditoría y "
                                            "Configuración del sistema siempre son exclusivos del administrador — no se "
                                            "pueden delegar.")));

    std::vector<Empleado> cajeros;
    // Administrators are left out, so permissions can only be edited for the other active
    // employees.
    for (Empleado& e : db.listar_empleados_activos())
        if (!e.booleano("es_admin")) cajeros.push_back(std::move(e));

    // With nobody to edit, the constructor ends here: `empleado` stays null and `casillas` empty,
    // which is what cargar and guardar test for.
    if (cajeros.empty()) {
        cuerpo->addSpacing(12);
        cuerpo->addWidget(_ayuda(QStringLiteral("No hay empleados (no administradores) registrados todavía.")));
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(0, 18, 0, 0);
        fila->addStretch(1);
        fila->addWidget(_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
        cuerpo->addLayout(fila);
        cuerpo->addStretch(1);
        setStyleSheet(es::hoja_de(padre));
        return;
    }

    cuerpo->addSpacing(12);
    auto* fila_empleado = new QHBoxLayout;
    fila_empleado->addWidget(_titulo_campo(QStringLiteral("Empleado:")));
    empleado = new QComboBox;
    // The name is only what is shown; the id travels as the item's data, so two employees with the
    // same name remain distinct when loading and saving.
    for (const Empleado& e : cajeros) empleado->addItem(e.texto("nombre_completo"), e.entero("id"));
    pantalla::sin_ensanchar(empleado);
    fila_empleado->addWidget(empleado, 1);
    cuerpo->addLayout(fila_empleado);

    cuerpo->addSpacing(12);
    auto* grupo = new QGroupBox(QStringLiteral("Permisos"));
    auto* rejilla = new QGridLayout(grupo);
    rejilla->setHorizontalSpacing(16);
    rejilla->setVerticalSpacing(8);
    // A box's position in `casillas` is its link to PERMISOS_CAJERO_DEFAULT, so both must keep the
    // same order. The grid has two columns: n = 3 goes to row 1, column 1.
    for (int n = 0; n < int(PERMISOS_CAJERO_DEFAULT.size()); ++n) {
        auto* casilla = new QCheckBox(QString::fromUtf8(PERMISOS_CAJERO_DEFAULT[n].etiqueta));
        rejilla->addWidget(casilla, n / 2, n % 2);
        casillas.push_back(casilla);
    }
    cuerpo->addWidget(grupo);
    cuerpo->addLayout(_guardar_cancelar(this, 18, [this] { guardar(); }));
    cuerpo->addStretch(1);

    // The change signal is connected only after this first load, so selecting the index does not
    // trigger one; hence the explicit call to cargar.
    empleado->setCurrentIndex(0);
    cargar();
    // Ticks not saved for the employee before are dropped.
    connect(empleado, &QComboBox::currentIndexChanged, this, [this] { messagebox::proteger(this, [this] { cargar(); }); });
    setStyleSheet(es::hoja_de(padre));
    _ancho_que_cabe(this, 620);
}

// Shows the stored permissions of the selected employee. Each table entry holds a pointer to a
// member of PermisosCajero, so `p.*miembro` reads the field that belongs to the box at the same
// index.
void DialogoPermisosCajero::cargar() {
    if (!empleado) return;
    const PermisosCajero p = db_.get_permisos_empleado(empleado->currentData().toLongLong());
    for (std::size_t n = 0; n < casillas.size(); ++n) casillas[n]->setChecked(p.*PERMISOS_CAJERO_DEFAULT[n].miembro);
}

// Saves only the employee selected at this moment.
void DialogoPermisosCajero::guardar() {
    if (!empleado) {
        reject();
        return;
    }
    PermisosCajero p;
    // The reverse of cargar: every listed permission is written, unticked ones as false, so the
    // record does not depend on what was stored before.
    for (std::size_t n = 0; n < casillas.size(); ++n) p.*PERMISOS_CAJERO_DEFAULT[n].miembro = casillas[n]->isChecked();
    // A validation error is shown and the dialog stays open with its ticks, `guardado` still
    // false. Other exceptions are not handled here and pass on to the caller.
    try {
        // The getter is asked at the moment of saving. It may be empty, and calling an empty
        // std::function throws, so an empty name is passed instead.
        db_.set_permisos_empleado(empleado->currentData().toLongLong(), p,
                                  empleado_getter_ ? empleado_getter_() : QString());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo guardar"), e.mensaje(), this);
        return;
    }
    guardado = true;
    accept();
}

// ---------------------------------------------------------------- system colour

DialogoColorSistema::DialogoColorSistema(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    // The working colour starts as the stored one, or as the current primary colour when none is
    // stored, so the sample has something to paint.
    color = db.get_config(clave_config::COLOR_SISTEMA).trimmed();
    if (color.isEmpty()) color = es::PRIMARIO;
    QVBoxLayout* cuerpo = _marco(this, QStringLiteral("🎨"), QStringLiteral("Color del sistema"), 460, QStringLiteral("🎨"));
    cuerpo->setSpacing(0);
    cuerpo->addWidget(_ayuda(QStringLiteral("Es el color de los encabezados y los botones principales. Se aplica en "
                                            "cuanto lo guardas.")));
    cuerpo->addSpacing(12);
    muestra = new QLabel;
    muestra->setMinimumHeight(60);
    cuerpo->addWidget(muestra);
    cuerpo->addSpacing(12);
    auto* fila = new QHBoxLayout;
    fila->addWidget(_boton(QStringLiteral("Elegir color…"), es::PRIMARIO, [this] { elegir(); }));
    fila->addStretch(1);
    cuerpo->addLayout(fila);
    cuerpo->addLayout(_guardar_cancelar(this, 18, [this] { guardar(); }));
    cuerpo->addStretch(1);
    // Needs `muestra` and `color` to be set already, as it writes the colour into the label's text
    // and sheet.
    pintar_muestra();
    setStyleSheet(es::hoja_de(padre));
    _ancho_que_cabe(this, 460);
}

// Called again after each choice. The chained arg calls fill the markers in order: %1 takes the
// colour and %2 the point size.
void DialogoColorSistema::pintar_muestra() {
    muestra->setText(QStringLiteral("  ") + color);
    muestra->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; font-size: %2pt; "
                                          "border-radius: 6px; padding: 12px; }")
                               .arg(color)
                               .arg(es::PT_MEDIANA));
}

// An empty result from the chooser leaves the colour as it was. A choice changes only the working
// copy and the sample; the database and the program's look wait for guardar.
void DialogoColorSistema::elegir() {
    if (auto c = messagebox::elegir_color(this, color, QStringLiteral("Color del sistema"))) {
        color = *c;
        pintar_muestra();
    }
}

void DialogoColorSistema::guardar() {
    db_.set_config(clave_config::COLOR_SISTEMA, color);
    // Applied before accept, so that it is already done when _color asks the window to repaint
    // after the dialog closes.
    es::aplicar_color(color);
    guardado = true;
    accept();
}

}  // namespace configuracion
