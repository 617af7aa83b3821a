/*
 * Supplies the shared pieces of the back-office screens: money fields and buttons, a searchable
 * list, a form for one record, a dialog for one amount, a history dialog and the export of reports
 * as images. A list opens a form through abrir(), the form leaves its outcome in guardado and
 * desaparecido, and tras_formulario() decides from them whether to reload and notify. TipoDeFila
 * lets list and form read a record again, so that neither works on one deleted meanwhile. In the
 * list and the dialogs the widgets have to be built before the signals and the focus are set.
 */
#include "qt_ui/trastienda/trastienda_qt.h"

#include "qt_ui/kit/dialogos_qt.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "base/utilidades.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "reportes/reporte.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <stdexcept>

namespace trastienda {

QString pesos(double monto) { return formato_moneda(monto); }

// Pads to six digits and cuts nothing: 42 gives #000042 and 1234567 gives #1234567.
QString numero_pedido(qint64 id) { return QStringLiteral("#%1").arg(id, 6, 10, QLatin1Char('0')); }

QString o_raya(const QString& texto) { return texto.isEmpty() ? QStringLiteral("—") : texto; }

QPushButton* boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                   const QString& color_texto) {
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in a field
    // could then press it.
    b->setAutoDefault(false);
    return b;
}

QPushButton* boton_neutro(const QString& texto, const std::function<void()>& al_pulsar) {
    return boton(texto, es::FONDO_ALT, al_pulsar, es::TEXTO_BOTON_NEUTRO);
}

QPushButton* boton_suave(const QString& texto, const std::function<void()>& al_pulsar) {
    return boton(texto, es::AZUL_SUAVE, al_pulsar, es::PRIMARIO_OSCURO);
}

QDoubleSpinBox* campo_dinero(double minimo, double maximo, double inicial) {
    auto* c = new QDoubleSpinBox;
    // Mexican number form whatever the machine's locale: "1,234.50".
    QLocale mx(QLocale::Spanish, QLocale::Mexico);
    mx.setNumberOptions(QLocale::DefaultNumberOptions);
    c->setLocale(mx);
    c->setDecimals(2);
    c->setGroupSeparatorShown(true);
    c->setPrefix(QStringLiteral("$ "));
    // The range goes before the value because the spin box clamps to the range in force. Its
    // default maximum is 99.99, so an initial 150 set first would end as 99.99.
    c->setRange(minimo, maximo);
    c->setValue(inicial);
    return c;
}

// The field becomes a child of the returned widget and is destroyed with it; the caller's pointer
// is only for reading and writing the value.
QWidget* con_titulo(const QString& titulo, QWidget* campo) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    auto* t = new QLabel(titulo);
    t->setObjectName(QStringLiteral("etiqueta"));
    t->setBuddy(campo);
    l->addWidget(t);
    l->addWidget(campo);
    return w;
}

QString unir_filtro(const QStringList& partes) { return partes.join(QStringLiteral("  ·  ")); }

// Takes the name from the row read earlier, since the record itself can no longer be read.
QString TipoDeFila::ya_no_existe(const Fila& fila) const {
    return QStringLiteral("El %1 '%2' ya no existe: se eliminó mientras tanto.").arg(nombre, fila.texto(campo_nombre));
}

// Makes a deactivated row look the same as a missing one, so callers have a single case to handle.
std::optional<Fila> si_activa(std::optional<Fila> fila) {
    if (fila && !fila->booleano("activo")) return std::nullopt;
    return fila;
}

// ---- PantallaLista ----

void PantallaLista::armar() {
    // Goes first: the lines below use the search field, the table and the model.
    construir();
    // A bar of many buttons on a narrow screen must not squeeze the search away: the page scrolls.
    busqueda->setMinimumWidth(200);
    connect(tabla->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { al_cambiar_eleccion(); });
    // A reload clears the selection without a selection signal.
    connect(modelo, &QAbstractItemModel::modelReset, this, [this] { al_cambiar_eleccion(); });
    // No signal has announced the initial state, so the buttons and the footer are set by hand.
    al_cambiar_eleccion();
}

void PantallaLista::buscar_en_lo_leido() {
    // The null slot removes every connection from this signal to this screen. Otherwise each
    // keystroke would run the old search as well as the new one.
    disconnect(busqueda, &QLineEdit::textChanged, this, nullptr);
    connect(busqueda, &QLineEdit::textChanged, this, [this] {
        // The qualified name calls the base version directly, going past a refrescar() overridden
        // by the screen.
        messagebox::proteger(this, [this] { PantallaTabla::refrescar(); }, QStringLiteral("No se pudo buscar:"));
    });
}

void PantallaLista::botones_en_su_fila() {
    // If the bar is not nested in a box layout the buttons stay where they are.
    auto* columna = qobject_cast<QBoxLayout*>(barra->parent());
    if (!columna) return;
    // Gathered first and moved afterwards: taking an item out shifts the next ones, so with
    // buttons at 2 and 3 a single walk would skip the second.
    std::vector<QPushButton*> botones;
    for (int i = 0; i < barra->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(barra->itemAt(i)->widget())) botones.push_back(b);
    auto* fila = new QHBoxLayout;
    for (QPushButton* b : botones) {
        barra->removeWidget(b);
        fila->addWidget(b);
    }
    fila->addStretch(1);
    columna->insertLayout(columna->indexOf(barra) + 1, fila);
}

// Buttons made here act on the chosen row. They start disabled, and being in botones_de_fila_ lets
// al_cambiar_eleccion() switch them with the selection.
QPushButton* PantallaLista::boton_de_fila(const QString& texto, const QString& fondo, const QString& color_texto,
                                          const QString& hover, std::function<void()> al_pulsar) {
    QPushButton* b = boton(texto, fondo, color_texto, hover, std::move(al_pulsar));
    b->setAutoDefault(false);
    b->setEnabled(false);
    botones_de_fila_.push_back(b);
    return b;
}

void PantallaLista::al_cambiar_eleccion() {
    const bool hay = fila_elegida().has_value();
    for (QPushButton* b : botones_de_fila_) b->setEnabled(hay);
    if (pie && modelo) pie->setText(texto_pie(modelo->filas));
}

QPushButton* PantallaLista::boton_agregar(const QString& texto, std::function<void()> al_pulsar) {
    return boton(texto, es::EXITO, QStringLiteral("white"), QString(), std::move(al_pulsar));
}

QPushButton* PantallaLista::boton_editar(std::function<void()> al_pulsar) {
    return boton_de_fila(QStringLiteral("Editar"), es::AZUL_SUAVE, es::PRIMARIO_OSCURO, QString(), std::move(al_pulsar));
}

QPushButton* PantallaLista::boton_eliminar(std::function<void()> al_pulsar) {
    return boton_de_fila(QStringLiteral("Eliminar"), es::PELIGRO, QStringLiteral("white"), QString(),
                         std::move(al_pulsar));
}

// An empty result means either that nothing was chosen, in silence, or that the record is gone,
// after a warning. The caller only has to return.
std::optional<Fila> PantallaLista::elegida_vigente(const TipoDeFila& tipo) {
    const auto f = fila_elegida();
    if (!f) return std::nullopt;
    auto vigente = tipo.leer(db, f->entero("id"));
    if (!vigente) {
        messagebox::showwarning(TITULO_YA_NO_EXISTE, tipo.ya_no_existe(*f), this);
        // Not saved but vanished: the selection is cleared and the list read again, so the dead
        // row does not stay on screen.
        tras_formulario(false, true);
    }
    return vigente;
}

// The caller owns the form, which must still exist after it closes because its flags are read
// then. A cancelled form leaves both false and nothing is reloaded.
void PantallaLista::abrir(FormularioBase& formulario) {
    messagebox::ejecutar(formulario);
    tras_formulario(formulario.guardado, formulario.desaparecido);
}

// True only when borrar() has finished. No selection, a refusal by the user or a validation error
// gives false and leaves the list as it was.
bool PantallaLista::eliminar_elegido(const std::function<void(qint64)>& borrar, const QString& pregunta,
                                     const char* campo_nombre) {
    const auto f = fila_elegida();
    if (!f) return false;
    if (!messagebox::askyesno(QStringLiteral("Confirmar"), pregunta.arg(f->texto(campo_nombre)), this)) return false;
    try {
        borrar(f->entero("id"));
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo eliminar"), e.mensaje(), this);
        return false;
    }
    tabla->clearSelection();
    tras_formulario(true, false);
    return true;
}

QString PantallaLista::pie_sin_eleccion(const Filas&) { return QString(); }

// By default the chosen row does not matter, so a screen with a single footer text overrides only
// the other method.
QString PantallaLista::pie_con_eleccion(const Fila&, const Filas& filas) { return pie_sin_eleccion(filas); }

QString PantallaLista::texto_pie(const Filas& filas) {
    if (auto f = fila_elegida()) return pie_con_eleccion(*f, filas);
    return pie_sin_eleccion(filas);
}

// The one place that reacts to a change: nothing happens unless something was saved or found
// missing, and the reload goes before the notice to on_cambio.
void PantallaLista::tras_formulario(bool guardado, bool desaparecido) {
    if (!guardado && !desaparecido) return;
    if (desaparecido) tabla->clearSelection();
    messagebox::proteger(this, [this] { refrescar(); });
    if (on_cambio) on_cambio();
}

// ---- FormularioBase ----

FormularioBase::FormularioBase(QWidget* padre, const messagebox::Marco& marco) : QDialog(padre) {
    cuerpo = messagebox::armar_dialogo(this, marco);
}

// The database and the kind are kept by address, so both have to outlive the form. A form for a
// new record does not call this.
void FormularioBase::edita(Database& db, const TipoDeFila& tipo, const Fila& fila) {
    db_editada_ = &db;
    tipo_editado_ = &tipo;
    fila_editada_ = fila;
}

// With no registered record there is nothing to look for, so a new one passes without a read.
bool FormularioBase::sigue_ahi() {
    return !tipo_editado_ || tipo_editado_->leer(*db_editada_, fila_editada_->entero("id")).has_value();
}

QString FormularioBase::texto_ya_no_existe() {
    if (!tipo_editado_) return QStringLiteral("Ese registro ya no existe: se eliminó mientras tanto.");
    return tipo_editado_->ya_no_existe(*fila_editada_) + QStringLiteral(" No se guardó nada.");
}

QGridLayout* FormularioBase::rejilla() {
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(10);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    return g;
}

// Fills two columns from left to right: field 3 goes to row 1, column 1.
void FormularioBase::agregar_a_rejilla(QGridLayout* g, int n, const QString& titulo, QWidget* campo) {
    g->addWidget(con_titulo(titulo, campo), n / 2, n % 2);
}

QLineEdit* FormularioBase::linea(const QString& texto, int largo_maximo) {
    auto* e = new QLineEdit(texto);
    // Zero or less leaves QLineEdit's own limit.
    if (largo_maximo > 0) e->setMaxLength(largo_maximo);
    return e;
}

void FormularioBase::poner_botones() {
    cuerpo->addSpacing(18);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    btn_guardar = es::boton(QStringLiteral("Guardar"), es::EXITO, [this] { guardar(); });
    // Enter on the focused button saves; it is never the dialog's default.
    btn_guardar->setAutoDefault(true);
    btn_guardar->setDefault(false);
    btn_cancelar = boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    fila->addWidget(btn_guardar);
    fila->addWidget(btn_cancelar);
    cuerpo->addLayout(fila);
    setStyleSheet(es::hoja_de(parentWidget()));
}

// Goes through three gates in order: the fields are checked, the record must still exist, and the
// write must succeed. A failure in the first or the last keeps the form open with what was typed;
// a vanished record closes it.
void FormularioBase::guardar() {
    std::optional<QString> falta;
    bool dicho = false;
    const bool leido = messagebox::proteger(this, [&] {
        // YaDicho means the user has already been told. It is caught inside so that proteger()
        // does not add its general message.
        try {
            falta = revisar();
        } catch (const YaDicho&) {
            dicho = true;
        }
    }, frase_general);
    if (!leido || dicho) return;
    if (falta) {
        messagebox::showerror(QStringLiteral("Falta un dato"), *falta, this);
        return;
    }
    // Asked just before writing, because the record may have been deleted while the form was open.
    bool sigue = true;
    if (!messagebox::proteger(this, [&] { sigue = sigue_ahi(); }, frase_general)) return;
    if (!sigue) {
        messagebox::showwarning(TITULO_YA_NO_EXISTE, texto_ya_no_existe(), this);
        // Set before closing, so that abrir() reloads the list although the dialog ends as
        // rejected.
        desaparecido = true;
        reject();
        return;
    }
    // The catches below end the lambda normally and proteger() sees no failure, so this flag
    // carries the refusal out.
    bool rechazado = false;
    const bool bien = messagebox::proteger(this, [&] {
        try {
            escribir();
        } catch (const ErrorValidacion& e) {
            rechazado = true;
            messagebox::showerror(titulo_rechazo, e.mensaje(), this);
        } catch (const YaDicho&) {
            rechazado = true;
        } catch (const ErrorBaseDatos& e) {
            // A storage error the form knows gets its sentence; any other is said on one line.
            const auto frase = frase_de_error(e);
            rechazado = true;
            messagebox::showerror(QStringLiteral("Error"), frase ? *frase : frase_general + QLatin1Char(' ') + e.texto(),
                                  this);
        }
    }, frase_general);
    if (!bien || rechazado) return;
    // Reached only after escribir() returned without an error; abrir() relies on it to reload.
    guardado = true;
    accept();
}

// Enter goes on to QDialog only when a button has the focus.
void FormularioBase::keyPressEvent(QKeyEvent* evento) {
    const bool enter = evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter;
    if (enter && !qobject_cast<QPushButton*>(focusWidget())) {
        // A card or barcode reader ends what it types with Enter: it saves nothing.
        evento->accept();
        return;
    }
    QDialog::keyPressEvent(evento);
}

// ---- DialogoUnMonto ----

DialogoUnMonto::DialogoUnMonto(QWidget* padre, const messagebox::Marco& marco) : QDialog(padre) {
    cuerpo = messagebox::armar_dialogo(this, marco);
}

QLabel* DialogoUnMonto::poner_nombre(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(es::PT_MEDIANA));
    l->setWordWrap(true);
    cuerpo->addWidget(l);
    return l;
}

QLabel* DialogoUnMonto::poner_linea(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setWordWrap(true);
    cuerpo->addWidget(l);
    return l;
}

QDoubleSpinBox* DialogoUnMonto::poner_dinero(const QString& titulo, double minimo, double maximo, double inicial) {
    QDoubleSpinBox* c = campo_dinero(minimo, maximo, inicial);
    cuerpo->addWidget(con_titulo(titulo, c));
    // The first field created is the one poner_botones() will focus.
    if (!primer_campo_) primer_campo_ = c;
    return c;
}

QSpinBox* DialogoUnMonto::poner_entero(const QString& titulo, int minimo, int maximo, int inicial) {
    auto* c = new QSpinBox;
    c->setRange(minimo, maximo);
    c->setValue(inicial);
    cuerpo->addWidget(con_titulo(titulo, c));
    if (!primer_campo_) primer_campo_ = c;
    return c;
}

QLabel* DialogoUnMonto::poner_ayuda(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setObjectName(QStringLiteral("ayuda"));
    l->setWordWrap(true);
    cuerpo->addWidget(l);
    return l;
}

// To be called last: the buttons go under whatever is already in the dialog, and the first field
// has to exist to take the focus. With no registered field the focus is left alone.
void DialogoUnMonto::poner_botones(const QString& texto_aceptar) {
    cuerpo->addSpacing(18);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    btn_aceptar = es::boton(texto_aceptar, es::EXITO, [this] { aceptar(); });
    // Here Enter in the field accepts, unlike in FormularioBase.
    btn_aceptar->setDefault(true);
    fila->addWidget(btn_aceptar);
    fila->addWidget(boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); }));
    cuerpo->addLayout(fila);
    setStyleSheet(es::hoja_de(parentWidget()));
    if (auto* c = qobject_cast<QAbstractSpinBox*>(primer_campo_)) {
        c->setFocus();
        c->selectAll();
    }
}

void DialogoUnMonto::aceptar() {
    // A value typed but not yet taken by the field counts.
    for (auto* c : findChildren<QAbstractSpinBox*>()) c->interpretText();
    if (revisar) {
        if (const auto error = revisar()) {
            // An empty sentence: the check has already told the user.
            if (!error->isEmpty()) messagebox::showerror(QStringLiteral("Error"), *error, this);
            return;
        }
    }
    // The result is stored before the dialog closes, so the caller finds it as soon as the modal
    // run returns.
    if (al_aceptar) al_aceptar();
    accept();
}

// ---- DialogoHistorial ----

DialogoHistorial::DialogoHistorial(QWidget* padre, const messagebox::Marco& marco, const QString& texto_resumen,
                                   std::vector<Columna> columnas, Filas filas, const QString& texto_vacio)
    : DialogoQueCabe(padre) {
    QVBoxLayout* c = messagebox::armar_dialogo(this, marco);
    resumen = new QLabel(texto_resumen);
    resumen->setStyleSheet(QStringLiteral("font-weight: bold;"));
    c->addWidget(resumen);
    // Asked before the rows are moved into the model, since a vector moved from no longer tells.
    const bool sin_filas = filas.empty();
    modelo = new ModeloTabla(std::move(columnas), std::move(filas), {}, {}, this);
    tabla = armar_tabla(modelo).first;
    c->addWidget(tabla, 1);
    vacio = new QLabel(texto_vacio);
    vacio->setObjectName(QStringLiteral("ayuda"));
    vacio->setWordWrap(true);
    // The sentence appears below the table only when there is no history to show.
    vacio->setVisible(sin_filas);
    c->addWidget(vacio);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(boton_neutro(QStringLiteral("Cerrar"), [this] { accept(); }));
    c->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
}

// ---- Export ----

void exportar(QWidget* padre, Database& db, const Informe& informe, const QString& prefijo) {
    // Only the drawing is chosen here, by the kind of report. The purchase list differs from the
    // rest: it passes its header in place of the filter and is 1000 wide, not 1150.
    reporte_salida::exportar(padre, db, prefijo, [&](const QString& negocio, const QString& logo) -> QImage {
        const QString& t = informe.tipo;
        if (t == QLatin1String("inventario"))
            return reporte::generar_inventario_imagen(negocio, informe.filtro, informe.filas, 1150, logo);
        if (t == QLatin1String("compras"))
            return reporte::generar_compras_imagen(negocio, informe.filtro, informe.filas, 1150, logo);
        if (t == QLatin1String("lista_compra"))
            return reporte::generar_lista_compra_imagen(negocio, informe.cabecera, informe.filas, 1000, logo);
        if (t == QLatin1String("historial_abonos"))
            return reporte::generar_historial_abonos_imagen(negocio, informe.filtro, informe.filas, 1150, logo);
        if (t == QLatin1String("pedidos_especiales"))
            return reporte::generar_pedidos_especiales_imagen(negocio, informe.filtro, informe.filas, 1150, logo);
        // A new kind needs its own branch above; one without it ends here and draws nothing.
        throw std::logic_error("unknown report kind: " + t.toStdString());
    });
}

}  // namespace trastienda
