// Cash shifts: the opening amount, its confirmation, and the cash cut with the
// expected amount, the counted amount and their difference. Also the module's
// button factory, shared by the sale page and the checkout.
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/mostrador/caja_qt_comun.h"

#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/sistema_qt.h"

#include "base/utilidades.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

namespace caja_qt {

// Builds the counter's buttons and small form pieces, and runs the dialogs that open and close a
// cash shift. Opening goes through abrir_turno: the dialog only collects an amount, and the shift
// is recorded after a second confirmation, followed by the same amount as configuration text.
// Closing works the other way round: the dialog records the close itself and accepts only once
// that has succeeded. Its expected amount is taken once, in the constructor, and the difference
// line and the warning both compare the counted field with that figure.
QPushButton* _boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                    const QString& color_texto, bool grande, QWidget* padre) {
    // The kit's button runs the click through its guard.
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto, QString(), padre);
    // A barcode reader ends with Enter: no button of the counter catches it by accident.
    b->setAutoDefault(false);
    b->setDefault(false);
    if (grande) {
        b->setMinimumHeight(46);
        // setStyleSheet replaces the widget's whole sheet, so the large version has to carry the
        // base colours again and not just the size rule.
        b->setStyleSheet(hoja_de_boton(fondo, color_texto, true));
    }
    // The help is looked up by the visible text, so a reworded label needs its help entry to
    // follow.
    if (auto tip = ayuda_de(texto)) b->setToolTip(*tip);
    return b;
}

QString hoja_de_boton(const QString& fondo, const QString& color_texto, bool grande) {
    QString hoja = estilo_boton(fondo, color_texto);
    // Appended after the base rules, because between equally specific rules the later one wins.
    if (grande) hoja += QStringLiteral("QPushButton { font-size: %1pt; padding: 10px 24px; }").arg(PT_MEDIANA);
    return hoja;
}

// ---- shared pieces of the module's dialogs ----

QDoubleSpinBox* campo_monto(QWidget* padre, double maximo) { return new campos::CampoMonto(padre, 0, maximo); }

QLabel* etiqueta_campo(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setObjectName(QStringLiteral("etiqueta"));
    return l;
}

void poner_logo_chico(QVBoxLayout* cuerpo, Database* db, QWidget* dialogo) {
    // With no database or no logo nothing is added, not even the spacing, so the dialog starts
    // directly with its first field.
    if (!db) return;
    QLabel* logo = etiqueta_de_logo(*db, LADO_LOGO_CHICO);
    if (!logo) return;
    // The dialog becomes the label's parent and deletes it along with its other children.
    logo->setParent(dialogo);
    cuerpo->addWidget(logo, 0, Qt::AlignHCenter);
    cuerpo->addSpacing(12);
}

void pedir_repintar_turno(QWidget* pagina) {
    // A page that ventana_de finds no window for is simply skipped.
    if (VentanaDePantallas* ventana = ventana_de(pagina)) ventana->pintar_turno();
}

// ---- opening ----

DialogoAbrirTurno::DialogoAbrirTurno(QWidget* padre, Database* db) : QDialog(padre) {
    QVBoxLayout* cuerpo = armar_dialogo(
        this, {.emoji = QStringLiteral("💰"), .titulo = QStringLiteral("Abrir turno de caja"), .ancho_minimo = 440});

    poner_logo_chico(cuerpo, db, this);
    cuerpo->addWidget(etiqueta_campo(QStringLiteral("¿Con cuánto dinero abre la caja?"), this));
    // The default maximum applies, so the opening amount stays between 0 and 1,000,000.
    monto = campo_monto(this);
    cuerpo->addWidget(monto);
    auto* ayuda = new QLabel(QStringLiteral("Es el número contra el que se compara todo al cierre."), this);
    ayuda->setObjectName(QStringLiteral("ayuda"));
    cuerpo->addWidget(ayuda);

    cuerpo->addSpacing(16);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    // No reader is in use here: Enter in the amount presses "Abrir turno", so the
    // keyboard alone finishes the opening.
    btn_abrir = _boton(QStringLiteral("Abrir turno"), EXITO, [this] { accept(); }, QStringLiteral("white"), false,
                       this);
    // Switches back on, for this button alone, what _boton turned off; Cancelar keeps both
    // settings off.
    btn_abrir->setAutoDefault(true);
    btn_abrir->setDefault(true);
    fila->addWidget(btn_abrir);
    fila->addWidget(_boton(QStringLiteral("Cancelar"), FONDO_ALT, [this] { reject(); }, QStringLiteral("#333333"),
                           false, this));
    cuerpo->addLayout(fila);

    setStyleSheet(hoja_de(padre));
    monto->setFocus();
    // With the starting value selected, the first digit typed replaces it instead of being
    // inserted beside it.
    monto->selectAll();
}

bool abrir_turno(QWidget* padre, Database& db, const QString& usuario) {
    // A shift needs a user: a blank name ends here before any dialog opens, with the same false as
    // a cancelled opening.
    if (usuario.trimmed().isEmpty()) return false;
    DialogoAbrirTurno dlg(padre, &db);
    if (ejecutar(dlg) != QDialog::Accepted) return false;
    const double monto = dlg.monto->value();
    // Declining here drops the amount as well, since the first dialog has already ended; the
    // caller gets false and nothing has been written.
    if (!askyesno(QStringLiteral("Confirmar apertura de turno"),
                  QStringLiteral("¿Abrir turno de caja con $%1?").arg(formato_numero(monto)), padre, true))
        return false;
    try {
        // The shift is recorded before the configuration is touched, so a refused opening leaves
        // the previous opening amount in place. Errors other than ErrorValidacion pass on to the
        // caller.
        db.abrir_turno(usuario, monto);
    } catch (const ErrorValidacion& e) {
        showerror(QStringLiteral("No se pudo abrir el turno"), e.mensaje(), padre);
        return false;
    }
    // The balance report reads the last opening amount; always with a decimal (500.0).
    db.set_config(clave_config::MONTO_CAJA_INICIAL, texto_con_decimal(monto));
    return true;
}

QString texto_con_decimal(double monto) {
    // The shortest plain decimal that reads back as the same amount, with a decimal
    // always. Plain: the shortest form of 100000 would be "1e+05".
    char buf[400];
    // The buffer holds any finite double in fixed form: the largest takes 309 digits and the
    // longest fractions stay under 350 characters. to_chars writes no terminating zero, so the
    // length comes from the returned end pointer.
    auto fin = std::to_chars(buf, buf + sizeof buf, monto, std::chars_format::fixed).ptr;
    QString t = QString::fromLatin1(buf, int(fin - buf));
    // 100000 comes out as "100000" and becomes "100000.0", while 1250.75 already has its point and
    // is left alone.
    if (!t.contains(QLatin1Char('.'))) t += QStringLiteral(".0");
    return t;
}

// ---- cash cut ----

namespace {

// Every sale of the window, and those paid by card or transfer; none when the read fails.
std::optional<std::pair<double, double>> vendido_en(Database& db, const QString& desde, const QString& hasta) {
    try {
        const Database::VendidoEnVentana v = db.vendido_en_ventana(desde, hasta);
        return std::make_pair(v.todo, v.tarjeta_o_transferencia);
    } catch (const std::exception&) {
        // These totals are only informative, so a failed read must not stop the close: the
        // constructor then leaves both fields untouched.
        return std::nullopt;
    }
}

}  // namespace

DialogoCerrarTurno::DialogoCerrarTurno(QWidget* padre, Database& db, const TurnoCaja& turno_)
    : QDialog(padre), turno(turno_), db_(db) {
    QVBoxLayout* cuerpo = armar_dialogo(
        this, {.emoji = QStringLiteral("🔒"), .titulo = QStringLiteral("Cerrar turno de caja"), .ancho_minimo = 520});
    poner_logo_chico(cuerpo, &db, this);

    // Not caught here, unlike the totals further down: without an expected amount there is nothing
    // to compare the count with, so an error leaves the constructor and no dialog appears.
    const Database::CorteCaja corte = db.calcular_corte_caja(turno.entero("id"));
    esperado = corte.monto_esperado;

    auto* rejilla = new QGridLayout;
    rejilla->setColumnStretch(0, 1);
    int fila = 0;
    // Adds a caption and its amount on the current row and moves `fila` on. The counter is
    // captured by reference, so whatever is placed in the grid without this helper must advance it
    // too, or two items would share a row.
    auto renglon = [&](const QString& texto, double monto, bool fuerte = false, const QString& color = {}) {
        auto* izq = new QLabel(texto, this);
        auto* der = new QLabel(formato_moneda(monto), this);
        der->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QString estilo;
        if (fuerte) estilo += QStringLiteral("font-size: %1pt; font-weight: 600;").arg(PT_MEDIANA);
        if (!color.isEmpty()) estilo += QStringLiteral("color: %1;").arg(color);
        if (!estilo.isEmpty()) {
            izq->setStyleSheet(estilo);
            der->setStyleSheet(estilo);
        }
        rejilla->addWidget(izq, fila, 0);
        rejilla->addWidget(der, fila, 1);
        ++fila;
    };
    renglon(QStringLiteral("Abrió con"), corte.monto_apertura);
    renglon(QStringLiteral("+ Ventas en efectivo"), corte.ventas_efectivo);
    // Cash movements get a row only when there were some; the opening amount, the cash sales and
    // the expected amount are shown even at zero.
    if (corte.entradas_caja != 0) renglon(QStringLiteral("+ Entradas de caja"), corte.entradas_caja);
    if (corte.salidas_caja != 0) renglon(QStringLiteral("− Salidas de caja"), corte.salidas_caja);
    renglon(QStringLiteral("Debería haber en caja"), esperado, true);

    // The span comes from the cut itself, so these totals cover the same period as the amounts
    // above.
    if (auto sumas = vendido_en(db, corte.fecha_apertura, corte.fecha_hasta)) {
        vendido_total = sumas->first;
        vendido_tarjeta_o_transf = sumas->second;
    }
    // Anything up to half a cent counts as no card or transfer sale, which keeps a rounding
    // residue from bringing up a note about $0.00.
    if (vendido_tarjeta_o_transf > 0.005) {
        rejilla->addItem(new QSpacerItem(0, 12), fila++, 0);
        renglon(QStringLiteral("Vendido en el turno (todos los métodos)"), vendido_total, false, TEXTO_TENUE);
        // Wrapped, and the dialog keeps the height its lines need at any width.
        auto* nota = new EtiquetaQueEnvuelve(
            QStringLiteral("De eso, $%1 se cobró con tarjeta o transferencia y no entra al cajón.")
                .arg(formato_numero(vendido_tarjeta_o_transf)),
            this);
        nota->setObjectName(QStringLiteral("ayuda"));
        // The note spans both columns, so its length does not widen the caption column.
        rejilla->addWidget(nota, fila++, 0, 1, 2);
    }
    cuerpo->addLayout(rejilla);

    cuerpo->addSpacing(12);
    cuerpo->addWidget(etiqueta_campo(QStringLiteral("¿Cuánto hay contado?"), this));
    contado = campo_monto(this);
    cuerpo->addWidget(contado);
    linea_diferencia = new QLabel(this);
    cuerpo->addWidget(linea_diferencia);
    // Connected only after linea_diferencia exists, because _pintar_diferencia writes into that
    // label.
    connect(contado, &QDoubleSpinBox::valueChanged, this, [this] { _pintar_diferencia(); });
    // valueChanged does not fire for the value the field starts with, so the first difference is
    // painted by hand.
    _pintar_diferencia();

    cuerpo->addSpacing(8);
    cuerpo->addWidget(etiqueta_campo(QStringLiteral("Notas del cierre (opcional)"), this));
    notas = new QLineEdit(this);
    cuerpo->addWidget(notas);

    cuerpo->addSpacing(18);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    // Left as _boton makes it, without default: Enter in the counted amount or in the notes does
    // not press it, as a close cannot be undone.
    btn_cerrar = _boton(QStringLiteral("Cerrar turno"), PELIGRO, [this] { _cerrar(); }, QStringLiteral("white"),
                        false, this);
    botones->addWidget(btn_cerrar);
    botones->addWidget(_boton(QStringLiteral("Cancelar"), FONDO_ALT, [this] { reject(); },
                              QStringLiteral("#333333"), false, this));
    cuerpo->addLayout(botones);

    setStyleSheet(hoja_de(padre));
    contado->setFocus();
    contado->selectAll();
}

// Negative means money is missing, positive means there is too much: 1480 counted against 1500
// expected gives -20.
double DialogoCerrarTurno::diferencia() const { return contado->value() - esperado; }

// The tolerance itself already counts as a mismatch, because the comparison is strict. The
// coloured line and the question in _cerrar share this test, so they cannot disagree.
bool DialogoCerrarTurno::cuadra() const { return std::fabs(diferencia()) < TOLERANCIA_DESCUADRE_CAJA; }

void DialogoCerrarTurno::_pintar_diferencia() {
    const double d = diferencia();
    QString texto, color;
    // Tested before the sign, so a residue within the tolerance reads as exact and not as a tiny
    // shortage or surplus.
    if (cuadra()) {
        texto = QStringLiteral("Cuadra exacto.");
        color = EXITO;
    } else if (d < 0) {
        // The word already tells the direction, so the amount is negated to show it as positive.
        texto = QStringLiteral("Faltan $%1").arg(formato_numero(-d));
        color = PELIGRO;
    } else {
        texto = QStringLiteral("Sobran $%1").arg(formato_numero(d));
        color = PRIMARIO;
    }
    linea_diferencia->setText(texto);
    linea_diferencia->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2pt; "
                                                   "background: transparent;")
                                        .arg(color)
                                        .arg(PT_MEDIANA));
}

void DialogoCerrarTurno::_cerrar() {
    if (!cuadra()) {
        const double d = diferencia();
        // A shift whose record has a blank user still gets a readable sentence.
        QString quien = turno.texto("empleado_usuario").trimmed();
        if (quien.isEmpty()) quien = QStringLiteral("quien abrió");
        // Each literal gets its own arguments before the pieces are joined. Both values go in one
        // arg call, which substitutes in a single pass, so a user name containing "%1" stays as
        // typed.
        const QString texto =
            QStringLiteral("%1 $%2 respecto a lo que debería haber.")
                .arg(d < 0 ? QStringLiteral("Faltan") : QStringLiteral("Sobran"), formato_numero(std::fabs(d))) +
            QStringLiteral("\n\n") +
            QStringLiteral("Si cierras el turno así, la diferencia queda registrada como %1 a nombre de %2 y aparece "
                           "en el balance. El turno no se puede reabrir para corregirla.")
                .arg(d < 0 ? QStringLiteral("faltante") : QStringLiteral("sobrante"), quien) +
            QStringLiteral("\n\n¿Seguro que quieres cerrarlo?");
        // Answering no returns to the open dialog with count and notes kept, so the drawer can be
        // counted again.
        if (!askyesno(QStringLiteral("La caja no cuadra"), texto, this)) return;
    }
    try {
        // What is passed on is the counted amount, not the difference shown on screen.
        db_.cerrar_turno(turno.entero("id"), contado->value(), notas->text().trimmed());
    } catch (const ErrorValidacion& e) {
        showerror(QStringLiteral("No se pudo cerrar"), e.mensaje(), this);
        // A refused close keeps the dialog open with `cerrado` unset, so the user can correct the
        // entry or cancel.
        return;
    }
    // Set only after the database took the close. The sale page checks it together with the
    // dialog's result before it repaints the shift button.
    cerrado = true;
    accept();
}

}  // namespace caja_qt
