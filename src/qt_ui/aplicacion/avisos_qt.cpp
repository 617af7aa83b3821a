/*
 * Builds the notice dialogs in their constructors: armar supplies the frame and body, cards,
 * fields or buttons are stacked into it, then the style sheet is set and a_su_altura sizes the
 * result. That order matters, because the height is measured from the finished, styled content.
 * Database reads happen during construction, so an open dialog shows a snapshot and does not
 * refresh itself. The outcome reaches the caller through accept or reject, plus the public members
 * guardado and eleccion, which are set before the dialog closes.
 */
#include "qt_ui/aplicacion/avisos_qt.h"

#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "base/utilidades.h"
#include "base/vocabulario.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace avisos_qt {
namespace {

// Builds a styled push button whose click runs al_pulsar through the kit's guard, so an exception
// in the action does not travel out of the click signal. The button is also the context object of
// the connection, so the handler, with what it captured, goes away together with the button.
QPushButton* _boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                    const QString& color_texto = QStringLiteral("white"), QWidget* padre = nullptr) {
    auto* b = new QPushButton(texto, padre);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(34);
    // Qt makes push buttons inside a dialog auto-default. Without this, Enter in one of the note
    // fields could press Guardar or Cancelar.
    b->setAutoDefault(false);
    b->setStyleSheet(es::estilo_boton(fondo, color_texto));
    QObject::connect(b, &QPushButton::clicked, b, [b, al_pulsar = std::move(al_pulsar)] {
        messagebox::proteger(b, al_pulsar);
    });
    return b;
}

// The kit's dialog frame with the margins every notice shares. Answers the body.
QVBoxLayout* armar(QDialog* d, const QString& emoji, const QString& titulo, int ancho) {
    // Spacing is zero here, so the gaps between rows are the addSpacing calls each constructor
    // makes.
    return messagebox::armar_dialogo(
        d, {.emoji = emoji, .titulo = titulo, .ancho_minimo = ancho, .margenes = {24, 20, 24, 24}, .espaciado = 0});
}

// The height the content needs at the width the dialog will have. Left to itself,
// a dialog with wrapped lines is measured at its narrower preferred width and comes
// up taller than its content at its minimum width; the header band took the rest.
void a_su_altura(QDialog* d) {
    // Polishing applies the style sheet's fonts and padding before anything is measured. Call this
    // function last, after the sheet is set and all the content is in the layout; rows added later
    // would not be counted in the height.
    d->ensurePolished();
    QLayout* l = d->layout();
    // Without wrapped content the height does not depend on the width, and Qt's own sizing is left
    // alone.
    if (!l || !l->hasHeightForWidth()) return;
    // The wider of the two is the width the dialog will really have. With a minimum of 520 and a
    // hint of 480 the height is computed for 520; with a hint of 610 it is computed for 610.
    const int ancho = std::max(d->minimumWidth(), d->sizeHint().width());
    d->resize(ancho, l->totalHeightForWidth(ancho));
}

// Adds the closing row of a dialog. The stretch comes first, so it takes the free width and pushes
// the buttons to the right, in the order they are listed.
void fila_de_botones(QVBoxLayout* cuerpo, std::initializer_list<QPushButton*> botones) {
    cuerpo->addSpacing(18);
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    for (QPushButton* b : botones) fila->addWidget(b);
    cuerpo->addLayout(fila);
}

// Capitalises the first letter and lowers everything after it: "LUNES, MARTES" becomes "Lunes,
// martes". It suits day names; text that carries proper names goes through solo_primera_mayuscula
// instead, which leaves the rest as it is.
QString con_mayuscula(const QString& t) {
    if (t.isEmpty()) return t;
    return t.left(1).toUpper() + t.mid(1).toLower();
}

// The C library's "%.0f": the binary value rounded half to even (12.5 reads 12).
// QString::asprintf rounds halves away from zero, so it is not used here.
QString porcentaje_entero(double p) {
    // Halves go to the even neighbour in both directions: 13.5 reads 14, just as 12.5 reads 12.
    // snprintf is given the buffer size, so a huge value is cut short rather than written past the
    // end.
    char texto[64];
    std::snprintf(texto, sizeof texto, "%.0f", p);
    return QString::fromLatin1(texto);
}

// Only the first letter changes, so a capital further on, such as the one in a category name,
// survives.
QString solo_primera_mayuscula(const QString& t) { return t.isEmpty() ? t : t.left(1).toUpper() + t.mid(1); }

}  // namespace

// Builds a card from a heading with its count and a wrapped line of text. An explicit
// hay_pendiente wins over the count: with no value a count of 3 turns the card red and 0 turns it
// green, while a count of 15 passed with false stays green. Promotions rely on this, since their
// number is a percentage and not something pending.
QWidget* _tarjeta(const QString& icono, const QString& titulo, long long cantidad, const QString& texto,
                  std::optional<bool> hay_pendiente, QWidget* padre) {
    const bool pendiente = hay_pendiente.value_or(cantidad > 0);
    const QString color = pendiente ? es::PELIGRO : es::EXITO;
    const QString fondo = pendiente ? ROJO_SUAVE : VERDE_SUAVE;
    auto* t = new QWidget(padre);
    t->setObjectName(QStringLiteral("tarjeta"));
    // Has Qt paint this plain widget's background through the style, as the sheet below needs.
    t->setAttribute(Qt::WA_StyledBackground);
    // The selectors go by object name, so the border belongs to the card alone; the second rule
    // keeps the labels inside from drawing a box or background of their own.
    t->setStyleSheet(QStringLiteral("QWidget#tarjeta { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                    "QWidget#tarjeta QLabel { border: none; background: transparent; }")
                         .arg(fondo, color));
    auto* l = new QVBoxLayout(t);
    l->setContentsMargins(16, 12, 16, 12);
    auto* cabeza = new QLabel(QStringLiteral("%1  %2 (%3)").arg(icono, titulo).arg(cantidad), t);
    cabeza->setObjectName(QStringLiteral("cabeza_tarjeta"));
    cabeza->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color));
    auto* cuerpo = new QLabel(texto, t);
    cuerpo->setObjectName(QStringLiteral("texto_tarjeta"));
    cuerpo->setWordWrap(true);
    cuerpo->setStyleSheet(QStringLiteral("color: #444444;"));
    l->addWidget(cabeza);
    l->addWidget(cuerpo);
    return t;
}

// ---- alerts ----

DialogoAlertas::DialogoAlertas(QWidget* padre, Database& db, const QStringList& horas_en_espera) : QDialog(padre) {
    // Shows two cards whose colour follows their counts: low stock, read here from the database,
    // and the held sales the caller passed in.
    QVBoxLayout* cuerpo = armar(this, QStringLiteral("🔔"), QStringLiteral("Alertas"), 520);

    long long bajos = 0;
    try {
        bajos = static_cast<long long>(db.productos_stock_bajo().size());
    } catch (const std::exception&) {
        bajos = 0;  // a failed read shows the empty state
    }
    cuerpo->addWidget(_tarjeta(
        QStringLiteral("📉"), QStringLiteral("Stock bajo"), bajos,
        bajos > 0 ? QStringLiteral("Hay %1 producto(s) con stock bajo. Revisa el Inventario para verlos: salen "
                                   "primero y en rojo.")
                        .arg(bajos)
                  : QStringLiteral("Sin productos con stock bajo."),
        std::nullopt, this));
    cuerpo->addSpacing(12);

    QStringList lineas;
    for (const QString& hora : horas_en_espera) {
        // Only the time of day is shown: a sale held at 14:07:09 reads "14:07". An empty or
        // malformed moment fails to parse and reads "sin hora", so every held sale still has its
        // line and the lines agree with the count in the heading.
        const QDateTime momento = QDateTime::fromString(hora.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        lineas << (momento.isValid() ? QStringLiteral("•  %1").arg(momento.toString(QStringLiteral("HH:mm")))
                                     : QStringLiteral("•  sin hora"));
    }
    cuerpo->addWidget(_tarjeta(QStringLiteral("⏸"), QStringLiteral("Ventas en espera"), horas_en_espera.size(),
                               lineas.isEmpty() ? QStringLiteral("Sin ventas en espera.") : lineas.join(u'\n'),
                               std::nullopt, this));

    fila_de_botones(cuerpo, {_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { accept(); },
                                    QStringLiteral("#333333"), this)});
    // The sheet must be in place before the height is measured, since its fonts and padding change
    // how the lines wrap.
    setStyleSheet(es::hoja_de(padre));
    a_su_altura(this);
}

// ---- staff notes ----

DialogoNotas::DialogoNotas(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    // Lays out a fixed number of note fields, filled from the stored list. Nothing is written
    // until Guardar runs _guardar; Cancelar closes the dialog without touching the database.
    QVBoxLayout* cuerpo = armar(this, QStringLiteral("📝"), QStringLiteral("Notas"), 560);
    auto* ayuda = new QLabel(QStringLiteral("Para recordatorios, pendientes o indicaciones para el resto del personal "
                                            "— por ejemplo «Surtir el pedido del proveedor el viernes» o «No aceptar "
                                            "cheques esta semana»."),
                             this);
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    cuerpo->addSpacing(12);

    QStringList notas;
    try {
        notas = db.get_notas_personalizadas();
    } catch (const std::exception&) {
        notas.clear();
    }
    for (int i = 0; i < CUANTAS_NOTAS; ++i) {
        auto* cap = new QLabel(QStringLiteral("Nota %1").arg(i + 1), this);
        cap->setObjectName(QStringLiteral("etiqueta"));
        // The stored list may be shorter than the number of fields. With two notes stored, the
        // third field opens empty instead of reading past the end.
        auto* campo = new QLineEdit(i < notas.size() ? notas[i] : QString(), this);
        cuerpo->addWidget(cap);
        cuerpo->addWidget(campo);
        cuerpo->addSpacing(6);
        // The order in campos is the order of the notes, and _guardar writes them back in that
        // same order.
        campos.push_back(campo);
    }
    auto* ayuda2 = new QLabel(QStringLiteral("Deja una en blanco para borrarla."), this);
    ayuda2->setObjectName(QStringLiteral("ayuda"));
    cuerpo->addWidget(ayuda2);

    fila_de_botones(cuerpo, {_boton(QStringLiteral("Guardar"), es::EXITO, [this] { _guardar(); }, QStringLiteral("white"),
                                    this),
                             _boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); },
                                    QStringLiteral("#333333"), this)});
    setStyleSheet(es::hoja_de(padre));
    a_su_altura(this);
    campos.front()->setFocus();
}

// Sends every field, trimmed, as one list. A blank field is sent as an empty string rather than
// skipped, so clearing the first note does not shift the second into its place.
void DialogoNotas::_guardar() {
    QStringList notas;
    for (QLineEdit* c : campos) notas << c->text().trimmed();
    try {
        db_.set_notas_personalizadas(notas);
    } catch (const std::exception& e) {
        // The failure is handled here and the function returns before accept, so the dialog stays
        // open with the typed text and the user can try again.
        messagebox::showerror(QStringLiteral("No se pudo guardar"), QString::fromUtf8(e.what()), this);
        return;
    }
    // Set before accept, so a caller that reads it once the dialog has closed sees true only after
    // a successful write.
    guardado = true;
    accept();
}

// ---- today's promotions ----

DialogoPromociones::DialogoPromociones(QWidget* padre, Database& db) : QDialog(padre) {
    // Turns each promotion in force today into one green card, choosing its icon, heading and text
    // by type. A failed read leaves the list empty and ends in the same card as a day without
    // promotions.
    QVBoxLayout* cuerpo = armar(this, QStringLiteral("🏷"), QStringLiteral("Promociones activas"), 560);
    std::vector<Promocion> promos;
    try {
        promos = db.promociones_activas_hoy();
    } catch (const std::exception&) {
        promos.clear();
    }
    auto* cap = new QLabel(QStringLiteral("Vigentes hoy (%1)").arg(promos.size()), this);
    cap->setObjectName(QStringLiteral("etiqueta"));
    cuerpo->addWidget(cap);
    cuerpo->addSpacing(8);

    for (const Promocion& p : promos) {
        const QString tipo = p.texto("tipo");
        const double porcentaje = p.real("porcentaje");
        const QString dias = con_mayuscula(Database::texto_de_dias(p.texto("dias_semana")));
        const QString producto = p.texto("nombre_producto");
        QString icono, titulo, texto;
        long long cantidad = 0;
        if (tipo == PROMO_PORCENTAJE_DIA) {
            icono = QStringLiteral("📅");
            titulo = QStringLiteral("Descuento del día");
            // The heading's number is cut to a whole one while the text uses porcentaje_entero,
            // which rounds: 12.7 gives "(12)" above and "13%" below.
            cantidad = static_cast<long long>(std::trunc(porcentaje));
            // All three values go in with a single arg call, so a percent sign inside the scope
            // text is not taken for a placeholder. Monday at 15 gives "Lunes — 15% en" followed by
            // the scope.
            texto = QStringLiteral("%1 — %2% en %3")
                        .arg(dias, porcentaje_entero(porcentaje),
                             Database::texto_alcance_promocion_dia(p.texto("alcance"), p.texto("alcance_categoria"),
                                                                   producto));
        } else if (tipo == PROMO_PORCENTAJE_PRODUCTO) {
            icono = QStringLiteral("💲");
            titulo = producto;
            cantidad = static_cast<long long>(std::trunc(porcentaje));
            texto = QStringLiteral("%1% de descuento").arg(porcentaje_entero(porcentaje));
        } else if (tipo == PROMO_PRECIO_ESPECIAL) {
            // The price goes in the text only; cantidad keeps its initial 0 in the heading.
            icono = QStringLiteral("🏷");
            titulo = producto;
            texto = QStringLiteral("Precio especial: $%1").arg(formato_numero(p.real("precio_especial")));
        } else {
            // Any type not matched above lands here, and whatever is not PROMO_2X1 reads "3x2". A
            // new promotion type therefore needs its own branch before this one.
            const QString forma = tipo == PROMO_2X1 ? QStringLiteral("2x1") : QStringLiteral("3x2");
            icono = QStringLiteral("🎁");
            // With a product, its name is the heading and the days are left out. Without one, the
            // scope becomes the heading and the days move into the text.
            if (!producto.isEmpty()) {
                titulo = producto;
                texto = forma;
            } else {
                titulo = solo_primera_mayuscula(Database::texto_alcance_promocion_dia(
                    p.texto("alcance"), p.texto("alcance_categoria"), QString()));
                texto = QStringLiteral("%1 — %2").arg(dias, forma);
            }
        }
        // The explicit false keeps the card green; left to the count, a 15 percent discount would
        // be painted red as if something were pending.
        cuerpo->addWidget(_tarjeta(icono, titulo, cantidad, texto, false, this));
        cuerpo->addSpacing(6);
    }
    if (promos.empty())
        cuerpo->addWidget(_tarjeta(QStringLiteral("🕊"), QStringLiteral("Sin promociones"), 0,
                                   QStringLiteral("No hay promociones activas hoy."), false, this));

    fila_de_botones(cuerpo, {_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { accept(); },
                                    QStringLiteral("#333333"), this)});
    setStyleSheet(es::hoja_de(padre));
    a_su_altura(this);
}

// ---- the four-way choice ----

const std::vector<DialogoTurnoAbierto::Opcion>& DialogoTurnoAbierto::OPCIONES() {
    // The two blues are the factory system colours on purpose: this choice looks
    // the same whatever colour the business picked.
    static const std::vector<Opcion> opciones = {
        {QStringLiteral("Cambiar y hacer corte de caja"), QStringLiteral("corte"), es::EXITO, QStringLiteral("white")},
        {QStringLiteral("Solo hacer corte de caja"), QStringLiteral("solo_corte"), QStringLiteral("#1565c0"),
         QStringLiteral("white")},
        {QStringLiteral("Solo cambiar de usuario"), QStringLiteral("cambiar"), QStringLiteral("#e3f2fd"),
         QStringLiteral("#0d47a1")},
        {QStringLiteral("Cancelar"), std::nullopt, es::FONDO_ALT, QStringLiteral("#333333")},
    };
    // Built on the first call and kept until the program ends, so the reference stays valid. The
    // order of the entries decides each button's place in the grid.
    return opciones;
}

// Builds one button per entry of OPCIONES in a two-column grid and records the pressed one's value
// in eleccion.
DialogoTurnoAbierto::DialogoTurnoAbierto(QWidget* padre) : QDialog(padre) {
    QVBoxLayout* cuerpo = armar(this, QStringLiteral("💰"), QStringLiteral("Turno de caja abierto"), 480);
    auto* pregunta = new QLabel(QStringLiteral("Hay un turno de caja abierto. ¿Qué quieres hacer?"), this);
    pregunta->setWordWrap(true);
    cuerpo->addWidget(pregunta);
    cuerpo->addSpacing(14);
    auto* rejilla = new QGridLayout;
    rejilla->setColumnStretch(0, 1);
    rejilla->setColumnStretch(1, 1);
    int n = 0;
    for (const Opcion& o : OPCIONES()) {
        const std::optional<QString> valor = o.valor;
        QPushButton* b = _boton(o.texto, o.fondo, [this, valor] {
            // Stored before the dialog closes, so the caller can read it straight away. Cancelar
            // has no value and rejects, which leaves the same state as closing the window:
            // eleccion empty.
            eleccion = valor;
            if (valor) accept();
            else reject();
        }, o.color_texto, this);
        // Fills the grid row by row: entry 0 goes to row 0, column 0, entry 1 beside it, and entry
        // 2 to row 1, column 0.
        rejilla->addWidget(b, n / 2, n % 2);
        botones.push_back(b);
        ++n;
    }
    cuerpo->addLayout(rejilla);
    setStyleSheet(es::hoja_de(padre));
    a_su_altura(this);
}

}  // namespace avisos_qt
