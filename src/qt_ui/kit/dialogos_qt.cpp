/*
 * Shows message boxes and runs dialogs and pickers, with one shared pointer,
 * EstadoSilencio::actual, deciding whether anything opens. Notices and questions funnel into
 * _mostrar, which either records the message in the innermost Silenciar or builds, translates,
 * colours and runs a QMessageBox. Dialogs go through ejecutar and the file pickers ask en_silencio
 * first, so they follow the same pointer. proteger turns an exception into a showerror call, which
 * therefore also ends in _mostrar. The layout helpers build the band and body of a window, and
 * boton ties a click to proteger.
 */
#include "qt_ui/kit/dialogos_qt.h"

#include "base/errores.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace messagebox {

// Searched as plain substrings in text that de_las_que_no_se_vuelve has already stripped of
// accents and lowered; an entry with an accent or a capital would never match.
const std::vector<QString> SENAS_DE_DESTRUIR = {
    QStringLiteral("para siempre"),   QStringLiteral("eliminar"),
    QStringLiteral("borrar"),         QStringLiteral("se perdera"),
    QStringLiteral("se perderan"),    QStringLiteral("no se puede deshacer"),
    QStringLiteral("vaciar"),         QStringLiteral("cancelar la orden"),
    QStringLiteral("cancelar orden"), QStringLiteral("se van a perder"),
    QStringLiteral("irreversible"),   QStringLiteral("definitivamente"),
};

// The innermost open silent scope, or none.
struct EstadoSilencio {
    // Not owned: it points at a Silenciar that lives in its creator's scope. Null means that
    // messages are really shown.
    static inline Silenciar* actual = nullptr;
    static void anotar(Silenciar& s, Mensaje m) { s.registro_.push_back(std::move(m)); }
    static bool respuesta(const Silenciar& s) { return s.respuesta_; }
    static bool acepta_dialogos(const Silenciar& s) { return s.acepta_dialogos_; }
};

// anterior_ takes the old pointer in the initialiser list, before the body overwrites it; the
// other way round the scope would point at itself.
Silenciar::Silenciar(bool respuesta, bool acepta_dialogos)
    : respuesta_(respuesta), acepta_dialogos_(acepta_dialogos), anterior_(EstadoSilencio::actual) {
    EstadoSilencio::actual = this;
}

// Scopes must end in the reverse order of their creation, as local variables do. With A around B,
// the end of B makes A current again and the end of A restores what was there before.
Silenciar::~Silenciar() { EstadoSilencio::actual = anterior_; }

bool en_silencio() { return EstadoSilencio::actual != nullptr; }

namespace {

// "info" has no line of its own: it and any unknown type get the information icon.
QMessageBox::Icon icono_de(const QString& tipo) {
    if (tipo == QLatin1String("error")) return QMessageBox::Critical;
    if (tipo == QLatin1String("warning")) return QMessageBox::Warning;
    if (tipo == QLatin1String("question")) return QMessageBox::Question;
    return QMessageBox::Information;
}

void textos_en_espanol(QMessageBox& caja) {
    const std::pair<QMessageBox::StandardButton, const char16_t*> textos[] = {
        {QMessageBox::Yes, u"Sí"},           {QMessageBox::No, u"No"},
        {QMessageBox::Ok, u"Aceptar"},       {QMessageBox::Cancel, u"Cancelar"},
        {QMessageBox::Retry, u"Reintentar"},
    };
    // button() gives null for an answer the box does not have, so one table serves every
    // combination of buttons.
    for (const auto& [boton, texto] : textos)
        if (QAbstractButton* b = caja.button(boton)) b->setText(QString::fromUtf16(texto));
}

// Common path of the five public message functions. `tipo` picks the icon and is also what the
// silent record keeps; `por_omision` is the button Enter presses and `escape` the one that closing
// the box stands for.
QMessageBox::StandardButton _mostrar(const QString& tipo, const QString& titulo, const QString& mensaje,
                                     QWidget* parent, QMessageBox::StandardButtons botones,
                                     QMessageBox::StandardButton por_omision, QMessageBox::StandardButton escape) {
    if (Silenciar* s = EstadoSilencio::actual) {
        EstadoSilencio::anotar(*s, {tipo, titulo, mensaje});
        // The silent answer is fitted to the buttons offered. For Retry and Cancel, a yes gives
        // Retry and a no gives Cancel; for a lone Ok, a no gives Cancel, which the notice
        // functions ignore.
        return EstadoSilencio::respuesta(*s) ? (botones.testFlag(QMessageBox::Yes)     ? QMessageBox::Yes
                                : botones.testFlag(QMessageBox::Retry) ? QMessageBox::Retry
                                                                       : QMessageBox::Ok)
                             : (botones.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Cancel);
    }
    QMessageBox caja(icono_de(tipo), titulo, mensaje, botones, parent);
    caja.setDefaultButton(por_omision);
    caja.setEscapeButton(escape);
    // Works on buttons that already exist: the constructor above created them from `botones`.
    textos_en_espanol(caja);
    caja.setStyleSheet(es::hoja_de(parent));
    // After the sheet, so that its general rules do not cover the answer colours.
    pintar_respuestas(&caja, de_las_que_no_se_vuelve(titulo, mensaje));
    return QMessageBox::StandardButton(caja.exec());
}

}  // namespace

void showinfo(const QString& titulo, const QString& mensaje, QWidget* parent) {
    _mostrar(QStringLiteral("info"), titulo, mensaje, parent, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

void showerror(const QString& titulo, const QString& mensaje, QWidget* parent) {
    _mostrar(QStringLiteral("error"), titulo, mensaje, parent, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

void showwarning(const QString& titulo, const QString& mensaje, QWidget* parent) {
    _mostrar(QStringLiteral("warning"), titulo, mensaje, parent, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

// `si_por_omision` moves the default button and nothing else; the escape button stays No. In
// silent mode it has no effect, since the scope's own answer decides.
bool askyesno(const QString& titulo, const QString& mensaje, QWidget* parent, bool si_por_omision) {
    return _mostrar(QStringLiteral("question"), titulo, mensaje, parent, QMessageBox::Yes | QMessageBox::No,
                    si_por_omision ? QMessageBox::Yes : QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// A silent scope that answers yes makes this true on each call, so a loop that repeats while it is
// true needs another way to end.
bool askretrycancel(const QString& titulo, const QString& mensaje, QWidget* parent) {
    return _mostrar(QStringLiteral("warning"), titulo, mensaje, parent, QMessageBox::Retry | QMessageBox::Cancel,
                    QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Retry;
}

bool de_las_que_no_se_vuelve(const QString& titulo, const QString& mensaje) {
    // Form D splits an accented letter into its base and a combining mark: "perderá" becomes
    // "perdera" plus an accent, which the loop below drops. Title and message are joined by a
    // blank, so a phrase may span both: "Cancelar" and "la orden 5" match "cancelar la orden".
    const QString junto = (titulo + QLatin1Char(' ') + mensaje).normalized(QString::NormalizationForm_D);
    QString plano;
    plano.reserve(junto.size());
    for (QChar c : junto)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining &&
            c.category() != QChar::Mark_Enclosing)
            plano += c;
    plano = plano.toLower();
    for (const QString& sena : SENAS_DE_DESTRUIR)
        if (plano.contains(sena)) return true;
    return false;
}

void pintar_respuestas(QMessageBox* caja, bool destruye) {
    QAbstractButton* si = caja->button(QMessageBox::Yes);
    QAbstractButton* no = caja->button(QMessageBox::No);
    // Boxes without both Yes and No, such as notices and retry questions, keep the colours of
    // their sheet.
    if (!si || !no) return;
    si->setStyleSheet(es::estilo_boton(destruye ? es::PELIGRO : es::EXITO));
    no->setStyleSheet(es::estilo_boton(destruye ? es::EXITO : es::PELIGRO));
}

std::optional<QString> elegir_color(QWidget* padre, const QString& actual, const QString& titulo) {
    QColorDialog dialogo(QColor(actual.trimmed()), padre);
    dialogo.setWindowTitle(titulo);
    dialogo.setOption(QColorDialog::DontUseNativeDialog, true);
    if (ejecutar(dialogo) != QDialog::Accepted) return std::nullopt;
    const QColor elegido = dialogo.selectedColor();
    // Also the way out when a silent scope accepts dialogs: ejecutar never ran the dialog, so no
    // colour was selected and the answer is nothing.
    if (!elegido.isValid()) return std::nullopt;
    // HexRgb leaves out any alpha channel.
    return elegido.name(QColor::HexRgb).toLower();
}

// The silent branch stores the result without calling accept() or done(), so code that waits for
// the accepted or finished signals is not run; dialogo.result() still agrees with the value
// returned.
int ejecutar(QDialog& dialogo) {
    if (Silenciar* s = EstadoSilencio::actual) {
        const int r = EstadoSilencio::acepta_dialogos(*s) ? QDialog::Accepted : QDialog::Rejected;
        dialogo.setResult(r);
        return r;
    }
    return dialogo.exec();
}

QString abrir_archivo(QWidget* padre, const QString& titulo, const QString& carpeta, const QString& filtros) {
    // An empty path is also what Qt returns on cancel, so callers have one case to handle for
    // both.
    if (en_silencio()) return QString();
    return QFileDialog::getOpenFileName(padre, titulo, carpeta, filtros);
}

QString guardar_archivo(QWidget* padre, const QString& titulo, const QString& ruta_sugerida, const QString& filtros) {
    if (en_silencio()) return QString();
    return QFileDialog::getSaveFileName(padre, titulo, ruta_sugerida, filtros);
}

QString elegir_carpeta(QWidget* padre, const QString& titulo, const QString& carpeta) {
    if (en_silencio()) return QString();
    return QFileDialog::getExistingDirectory(padre, titulo, carpeta);
}

std::optional<int> pedir_entero(QWidget* padre, const QString& titulo, const QString& etiqueta, int valor, int minimo,
                                int maximo, int paso) {
    QInputDialog dialogo(padre);
    dialogo.setInputMode(QInputDialog::IntInput);
    dialogo.setWindowTitle(titulo);
    dialogo.setLabelText(etiqueta);
    // The range goes in before the value, because a value is cut to the range in force when it is
    // set.
    dialogo.setIntRange(minimo, maximo);
    dialogo.setIntStep(paso);
    dialogo.setIntValue(valor);
    dialogo.setOkButtonText(QStringLiteral("Aceptar"));
    dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
    dialogo.setStyleSheet(es::hoja_de(padre));
    // The extra en_silencio() test matters when the scope accepts dialogs: ejecutar answers
    // Accepted, yet nobody chose a number, so `valor` must not come back as if chosen.
    if (ejecutar(dialogo) != QDialog::Accepted || en_silencio()) return std::nullopt;
    return dialogo.intValue();
}

// Rethrows the stored exception so that the handlers can sort it by type; the two program types
// come first, so their own text is used rather than what(). A null pointer throws nothing and
// falls through to the last sentence, as does an exception of unknown type.
QString texto_del_error(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ErrorValidacion& e) {
        return e.mensaje();
    } catch (const ErrorBaseDatos& e) {
        return e.texto();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Error desconocido.");
}

bool proteger(QWidget* padre, const std::function<void()>& accion, const QString& frase_general,
              const QString& titulo) {
    try {
        // An empty `accion` throws std::bad_function_call here and is reported like any other
        // unexpected error.
        accion();
        return true;
    } catch (const ErrorValidacion& e) {
        // Showing the error can throw too; the inner try keeps that from leaving the handler, and
        // the caller still gets false.
        try {
            showerror(titulo, e.mensaje(), padre);
        } catch (...) {
        }
    } catch (...) {
        // current_exception() must be called inside the handler, while the exception is still
        // being handled.
        const QString texto = texto_del_error(std::current_exception());
        try {
            showerror(titulo, frase_general + QLatin1Char('\n') + texto, padre);
        } catch (...) {
        }
    }
    return false;
}

// `ventana` must not have a layout yet, since a widget takes one. It owns the outer layout, the
// band and the returned body, so the caller deletes none of them.
QVBoxLayout* armar_columna(QWidget* ventana, const QString& encabezado, const QMargins& margenes, int espaciado) {
    auto* raiz = new QVBoxLayout(ventana);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    if (!encabezado.isEmpty()) {
        auto* banda = new QLabel(encabezado, ventana);
        // This name is what the QLabel#encabezado rule of es::hoja selects; without it the band
        // would look like an ordinary label.
        banda->setObjectName(QStringLiteral("encabezado"));
        raiz->addWidget(banda);
    }
    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(margenes);
    // Unset, the body and every row nested in it would inherit the band's 0 and lay
    // captions against their fields and buttons against each other: give the style's.
    if (espaciado < 0) {
        // Zero is a real spacing and stays; a negative one asks the style, and 6 is used when the
        // style's answer is negative as well.
        espaciado = ventana->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, ventana);
        if (espaciado < 0) espaciado = 6;  // a style that answers per pair of widgets
    }
    cuerpo->setSpacing(espaciado);
    // The body takes the height a taller window gives; the band keeps its own.
    raiz->addLayout(cuerpo, 1);
    return cuerpo;
}

QVBoxLayout* armar_dialogo(QDialog* dialogo, const Marco& marco) {
    dialogo->setWindowTitle(marco.titulo_ventana.isEmpty() ? marco.titulo : marco.titulo_ventana);
    iconos::poner_icono_ventana(dialogo, marco.emoji);
    dialogo->setModal(true);
    dialogo->setMinimumSize(marco.ancho_minimo, marco.alto_minimo);
    // The two blanks make this text non-empty even when emoji and title are both empty, so a
    // dialog built here always has its band.
    return armar_columna(dialogo, marco.emoji + QStringLiteral("  ") + marco.titulo, marco.margenes, marco.espaciado);
}

}  // namespace messagebox

namespace es {

// Without `padre` the button has no owner until the caller adds it to a layout or a parent.
QPushButton* boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                   const QString& color_texto, const QString& hover, QWidget* padre) {
    auto* b = new QPushButton(texto, padre);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(es::ALTO_MINIMO_BOTON);
    b->setStyleSheet(es::estilo_boton(fondo, color_texto, hover));
    // The button is also the connection's context, so the connection ends with it. window() is
    // asked at the click, not now, so an error box opens over the window the button ended up in.
    if (al_pulsar)
        QObject::connect(b, &QPushButton::clicked, b, [b, al_pulsar] { messagebox::proteger(b->window(), al_pulsar); });
    return b;
}

}  // namespace es
