/*
 * Runs three dialogs around card charges: one polls a provider until a charge is settled, one
 * lists logged charges and flags those with no sale, and one collects an address to create a
 * Stripe location. Provider calls go through segundo_plano::correr, which takes the work and a
 * second callback that receives its Resultado and updates the dialog. The waiting dialog is a
 * small state machine held in boolean flags: showEvent arms a timer, the timer starts a query, and
 * the answer either arms the timer again, starts a cancellation or ends the dialog through
 * _terminar. Results are left in public fields for the caller to read once the dialog closes.
 */
#include "qt_ui/mostrador/cobros_qt.h"

#include "base/utilidades.h"
#include "servicios/cobrador_terminal.h"
#include "servicios/terminal_stripe.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cobros_qt {
namespace {

// Function-local statics returned by reference, so a change made through fijar_intervalos applies
// to every waiting dialog in the process.
int& ms_entre() {
    static int v = MS_ENTRE_CONSULTAS;
    return v;
}
int& ms_error() {
    static int v = MS_TRAS_ERROR;
    return v;
}

const QString EMOJI = QStringLiteral("💳");
// The module's dialogs: the band "💳  title" over a body with these margins.
const QMargins MARGENES{24, 18, 24, 20};

QPushButton* boton_neutro(const QString& texto, std::function<void()> al_pulsar, QWidget* padre) {
    return es::boton(texto, es::FONDO_ALT, al_pulsar, es::TEXTO_BOTON_NEUTRO, QString(), padre);
}

}  // namespace

// ---- waiting for the reader ----

void DialogoEsperandoCobro::fijar_intervalos(int entre_consultas, int tras_error) {
    // Each argument is judged on its own: (50, 0) gives 50 ms between queries and the default 3000
    // ms after an error. A timer already running keeps the interval it was started with.
    ms_entre() = entre_consultas > 0 ? entre_consultas : MS_ENTRE_CONSULTAS;
    ms_error() = tras_error > 0 ? tras_error : MS_TRAS_ERROR;
}

// Only builds the widgets and wires the timer. No query is scheduled until the dialog is first
// shown.
DialogoEsperandoCobro::DialogoEsperandoCobro(QWidget* padre, const QString& proveedor, const QString& credencial,
                                             const QString& identificador, double monto)
    : QDialog(padre), proveedor_(proveedor), credencial_(credencial), identificador_(identificador) {
    QVBoxLayout* c = messagebox::armar_dialogo(
        this, {.emoji = EMOJI, .titulo = QStringLiteral("Esperando pago en terminal"), .ancho_minimo = 430,
               .margenes = MARGENES});
    subtitulo = new QLabel(QStringLiteral("Cobrando $%1 en la terminal").arg(formato_numero(monto)), this);
    subtitulo->setAlignment(Qt::AlignCenter);
    subtitulo->setStyleSheet(QStringLiteral("font-size: %1pt; font-weight: bold;").arg(es::PT_MEDIANA));
    c->addWidget(subtitulo);
    estado = new QLabel(seguimiento_cobro::TEXTO_ENVIADO, this);
    estado->setAlignment(Qt::AlignCenter);
    estado->setWordWrap(true);
    c->addWidget(estado);
    c->addSpacing(12);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    btn_cancelar = es::boton(QStringLiteral("Cancelar cobro"), es::PELIGRO, [this] { _cancelar(); },
                             QStringLiteral("white"), QString(), this);
    // Push buttons in a QDialog are auto-default, so without this a stray Enter could cancel the
    // charge.
    btn_cancelar->setAutoDefault(false);
    fila->addWidget(btn_cancelar);
    fila->addStretch(1);
    c->addLayout(fila);

    // Single shot on purpose: _al_leer arms it again only after an answer has been handled, so a
    // slow query can't overlap with the next one.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { messagebox::proteger(this, [this] { _consultar(); }); });
    setStyleSheet(es::hoja_de(padre));
}

void DialogoEsperandoCobro::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // A dialog that is hidden and shown again gets another show event; the flag keeps that from
    // restarting the wait. The first query goes out one full interval after showing, not at once.
    if (empezado_) return;
    empezado_ = true;
    timer_.start(ms_entre());
}

void DialogoEsperandoCobro::_consultar() {
    if (terminado_ || cancelando_) return;
    consultando_ = true;
    // The work captures copies of the three strings, so it never reads the dialog's members from
    // outside the interface thread.
    segundo_plano::correr<Resultado>(
        this,
        [p = proveedor_, c = credencial_, i = identificador_] { return seguimiento_cobro::consultar(p, c, i); },
        [this](Resultado r) {
            // Lowered before the answer is handled. If it stayed up, a cancel pressed between two
            // queries would stop the timer and then wait for an answer that never comes.
            consultando_ = false;
            _al_leer(r);
        });
}

void DialogoEsperandoCobro::_al_leer(const Resultado& r) {
    if (terminado_) return;
    // A failed query says nothing about the charge, so it never ends the dialog: it retries with
    // the longer wait, with no limit on attempts. If a cancellation was waiting for this answer,
    // it goes ahead now instead of retrying.
    if (!r.exito || !r.json()) {
        if (cancelar_tras_consulta_) {
            _pedir_cancelacion();
            return;
        }
        estado->setText(QStringLiteral("Error al consultar, reintentando..."));
        timer_.start(ms_error());
        return;
    }
    // Kept before it is interpreted, so pending answers are stored too and each one replaces the
    // last. A failed query leaves the previous answer in place.
    respuesta_final = *r.json();
    const seguimiento_cobro::Lectura l = seguimiento_cobro::leer(proveedor_, *r.json());
    // A final answer wins over a cancellation asked meanwhile: a paid charge is paid.
    if (l.fin == seguimiento_cobro::Fin::pagado) {
        _terminar(true, QString());
    } else if (l.fin == seguimiento_cobro::Fin::no_pagado) {
        _terminar(false, l.motivo);
    } else if (cancelar_tras_consulta_) {
        // The charge is still pending and the cashier has already asked to stop, so the held-back
        // cancellation is sent instead of arming the timer.
        _pedir_cancelacion();
    } else {
        estado->setText(l.texto);
        timer_.start(ms_entre());
    }
}

// QDialog calls this on Escape. The base version is deliberately not called, since it would close
// the dialog before the provider had answered.
void DialogoEsperandoCobro::reject() { _cancelar(); }

void DialogoEsperandoCobro::closeEvent(QCloseEvent* evento) {
    if (terminado_) {
        QDialog::closeEvent(evento);
        return;
    }
    // The window stays open while the cancellation runs; _terminar closes it once there is an
    // outcome.
    evento->ignore();
    messagebox::proteger(this, [this] { _cancelar(); });
}

void DialogoEsperandoCobro::_cancelar() {
    // Repeated clicks or Escapes do nothing once a cancellation is waiting or under way, so the
    // provider is asked to cancel only once.
    if (terminado_ || cancelando_ || cancelar_tras_consulta_) return;
    timer_.stop();
    btn_cancelar->setEnabled(false);
    // A query on its way is heard first: it may say the customer already paid.
    if (consultando_) {
        // _al_leer picks this flag up when the running query answers; with the timer stopped, no
        // other query follows.
        cancelar_tras_consulta_ = true;
        return;
    }
    _pedir_cancelacion();
}

// Reached directly from _cancelar when no query is running, or from _al_leer after a deferred
// cancel. cancelando_ is never lowered again, because both a confirmed and an unconfirmed
// cancellation end the dialog.
void DialogoEsperandoCobro::_pedir_cancelacion() {
    cancelar_tras_consulta_ = false;
    cancelando_ = true;
    btn_cancelar->setEnabled(false);
    segundo_plano::correr<Resultado>(
        this,
        [p = proveedor_, c = credencial_, i = identificador_] { return seguimiento_cobro::cancelar(p, c, i); },
        [this](Resultado r) {
            if (terminado_) return;
            if (r.exito) {
                _terminar(false, estado_cobro::CANCELADO_POR_USUARIO);
                return;
            }
            messagebox::showwarning(
                QStringLiteral("No se pudo confirmar la cancelación"),
                QStringLiteral("Se intentó cancelar el cobro, pero no se pudo confirmar con el proveedor. Es posible "
                               "que el cliente ya haya pagado justo antes de cancelar — verifica el estado real en tu "
                               "cuenta de Mercado Pago/Stripe antes de volver a cobrar."),
                this);
            _terminar(false, estado_cobro::CANCELACION_INCIERTA);
        });
}

// The single way out, and only the first call counts. The flag and the result fields are set
// before done(), because done() closes the dialog and hands control back to a caller that reads
// them. A false resultado covers refusals and both kinds of cancellation; detalle_error tells them
// apart.
void DialogoEsperandoCobro::_terminar(bool pagado, const QString& motivo) {
    if (terminado_) return;
    terminado_ = true;
    timer_.stop();
    resultado = pagado;
    detalle_error = motivo;
    done(pagado ? QDialog::Accepted : QDialog::Rejected);
}

// ---- the charge log ----

bool es_huerfano(const Fila& cobro) {
    // Both conditions are needed: a charge that was not approved normally has no sale either, and
    // is no orphan.
    return cobro.texto("estado") == estado_cobro::APROBADO && cobro.es_nulo("venta_id");
}

std::vector<Columna> COLUMNAS_COBROS() {
    // Makes a cell reader for one column name. The returned lambda owns its QString, so the name
    // is converted once and not for every cell.
    auto texto = [](const char* col) {
        return [c = QString::fromLatin1(col)](const Fila& f) -> QVariant { return f.texto(c); };
    };
    return {
        {QStringLiteral("Fecha"), texto("fecha"), 150, {}, true},
        {QStringLiteral("Estado"), texto("estado"), 140, {}, true},
        {QStringLiteral("Proveedor"), texto("proveedor"), 110, {}, true},
        {QStringLiteral("Monto"), [](const Fila& f) -> QVariant { return formato_moneda(f.real("monto")); }, 100,
         [](const Fila& f) -> QVariant { return f.real("monto"); }, true},
        {QStringLiteral("Venta asociada"),
         [](const Fila& f) -> QVariant {
             if (f.es_nulo("venta_id")) return QStringLiteral("— sin venta —");
             // Pads to six digits: sale 42 shows as "#000042". Longer numbers are shown whole.
             return QStringLiteral("#%1").arg(f.entero("venta_id"), 6, 10, QLatin1Char('0'));
         },
         140, [](const Fila& f) -> QVariant { return f.es_nulo("venta_id") ? QVariant() : QVariant(f.entero("venta_id")); },
         true},
        {QStringLiteral("Cajero"),
         [](const Fila& f) -> QVariant {
             // A null user and an empty one both end up as "-".
             const QString u = f.es_nulo("empleado_usuario") ? QString() : f.texto("empleado_usuario");
             return u.isEmpty() ? QStringLiteral("-") : u;
         },
         120, {}, true},
    };
}

DialogoCobrosTerminal::DialogoCobrosTerminal(QWidget* padre, Database& db) : DialogoQueCabe(padre), db_(db) {
    QVBoxLayout* c = messagebox::armar_dialogo(
        this, {.emoji = EMOJI, .titulo = QStringLiteral("Cobros con terminal"), .margenes = MARGENES});
    auto* ayuda = new QLabel(QStringLiteral("Cada cobro hecho con la terminal (Mercado Pago/Stripe) y si ya quedó "
                                            "asociado a una venta guardada. Los resaltados en rojo se cobraron de "
                                            "verdad pero no tienen venta asociada — revísalos contra tu cuenta del "
                                            "proveedor."),
                             this);
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    c->addWidget(ayuda);
    aviso = new QLabel(this);
    aviso->setWordWrap(true);
    aviso->setStyleSheet(QStringLiteral("background: #fdecea; color: #c62828; font-weight: 600; border: 1px solid %1; "
                                        "border-radius: 6px; padding: 10px 14px;")
                             .arg(es::PELIGRO));
    aviso->hide();
    c->addWidget(aviso);
    // Both colour functions apply es_huerfano, the same test that feeds the warning's count, so
    // highlighted rows and count agree.
    modelo = new ModeloTabla(
        COLUMNAS_COBROS(), {}, [](const Fila& f) { return es_huerfano(f) ? QStringLiteral("#c62828") : QString(); },
        [](const Fila& f) { return es_huerfano(f) ? QStringLiteral("#fdecea") : QString(); }, this);
    tabla = armar_tabla(modelo).first;
    c->addWidget(tabla, 1);
    auto* fila = new QHBoxLayout;
    fila->addWidget(boton_neutro(QStringLiteral("Actualizar"), [this] { refrescar(); }, this));
    fila->addStretch(1);
    fila->addWidget(boton_neutro(QStringLiteral("Cerrar"), [this] { accept(); }, this));
    c->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
    resize(940, 580);
    // Must come last: refrescar writes to aviso and modelo, which have to exist by then.
    refrescar();
}

void DialogoCobrosTerminal::refrescar() {
    Filas filas = db_.listar_cobros_terminal(std::nullopt, std::nullopt, LIMITE_COBROS);
    // Counted before the rows are moved into the model, since filas can't be relied on afterwards.
    // The count covers only the rows fetched, at most LIMITE_COBROS.
    huerfanos = int(std::count_if(filas.begin(), filas.end(), [](const Fila& f) { return es_huerfano(f); }));
    modelo->poner(std::move(filas));
    if (huerfanos > 0) {
        aviso->setText(QStringLiteral("⚠ %1 cobro(s) aprobado(s) sin venta asociada — el cliente ya pagó pero la venta "
                                      "no se guardó. Revísalos contra tu cuenta de Mercado Pago/Stripe.")
                           .arg(huerfanos));
        aviso->show();
    } else {
        aviso->hide();
    }
}

// ---- Stripe location ----

const std::vector<std::pair<QString, QString>> CAMPOS_LOCATION = {
    {QStringLiteral("nombre"), QStringLiteral("Nombre del negocio *")},
    {QStringLiteral("calle"), QStringLiteral("Calle y número *")},
    {QStringLiteral("ciudad"), QStringLiteral("Ciudad *")},
    {QStringLiteral("estado"), QStringLiteral("Estado *")},
    {QStringLiteral("cp"), QStringLiteral("Código postal *")},
};

DialogoCrearLocationStripe::DialogoCrearLocationStripe(QWidget* padre, const QString& secret_key)
    : QDialog(padre), secret_key_(secret_key) {
    QVBoxLayout* c = messagebox::armar_dialogo(
        this, {.emoji = EMOJI, .titulo = QStringLiteral("Nueva ubicación (Stripe)"), .ancho_minimo = 420,
               .margenes = MARGENES});
    for (const auto& [clave, etiqueta] : CAMPOS_LOCATION) {
        auto* l = new QLabel(etiqueta, this);
        l->setObjectName(QStringLiteral("etiqueta"));
        c->addWidget(l);
        auto* e = new QLineEdit(this);
        // The key doubles as the object name, which is what campo() searches by.
        e->setObjectName(clave);
        c->addWidget(e);
        campos.push_back(e);
    }
    c->addSpacing(16);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    btn_crear = es::boton(QStringLiteral("Crear"), es::EXITO, [this] { _crear(); }, QStringLiteral("white"), QString(),
                          this);
    fila->addWidget(btn_crear);
    fila->addWidget(boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); }, this));
    c->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
    campos.front()->setFocus();
}

// Returns nullptr for a key that is not in CAMPOS_LOCATION, so callers must pass one of its keys.
QLineEdit* DialogoCrearLocationStripe::campo(const QString& clave) const {
    for (QLineEdit* e : campos)
        if (e->objectName() == clave) return e;
    return nullptr;
}

void DialogoCrearLocationStripe::_crear() {
    QStringList v;
    for (QLineEdit* e : campos) v << e->text().trimmed();
    // Values are trimmed first, so a field holding only spaces counts as missing. In Qt a null
    // QString equals an empty one, which is why this finds blanks.
    if (v.contains(QString())) {
        messagebox::showerror(QStringLiteral("Faltan datos"), QStringLiteral("Todos los campos son obligatorios."),
                              this);
        return;
    }
    segundo_plano::correr<Resultado>(
        this,
        [k = secret_key_, v] { return terminal_stripe::crear_location(k, v[0], v[1], v[2], v[3], v[4], QStringLiteral("MX")); },
        [this](Resultado r) {
            const nlohmann::json* j = r.json();
            // The order of the checks matters: get<std::string>() throws on a value that is not a
            // string, so presence and type are tested first.
            const bool con_id = r.exito && j && j->is_object() && j->contains("id") && (*j)["id"].is_string() &&
                                !(*j)["id"].get<std::string>().empty();
            if (!con_id) {
                const QString motivo = r.exito ? QStringLiteral("Stripe no devolvió el identificador de la ubicación.")
                                               : r.mensaje();
                messagebox::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo crear: ") + motivo, this);
                // The dialog stays open with the typed values, so the user can correct them and
                // try again.
                return;
            }
            // Stored before accept(), so the id is in place when the caller regains control.
            resultado_id = QString::fromStdString((*j)["id"].get<std::string>());
            accept();
        },
        btn_crear);
}

}  // namespace cobros_qt
