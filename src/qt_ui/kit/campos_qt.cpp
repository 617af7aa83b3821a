#include "qt_ui/kit/campos_qt.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace campos {
namespace {

QAbstractSpinBox* campo_de(QObject* objeto) {
    auto editable = [](QObject* o) -> QAbstractSpinBox* {
        auto* s = qobject_cast<QAbstractSpinBox*>(o);
        return s && !s->isReadOnly() ? s : nullptr;
    };
    if (auto* s = editable(objeto)) return s;
    // Mouse events reach the line editor inside the spin box, not the spin box.
    if (objeto && objeto->isWidgetType()) return editable(objeto->parent());
    return nullptr;
}

QLineEdit* editor_de(QAbstractSpinBox* campo) { return campo->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); }

}  // namespace

bool SeleccionarAlEnfocar::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tipo != QEvent::FocusIn && tipo != QEvent::MouseButtonRelease) return false;
    QAbstractSpinBox* campo = campo_de(objeto);
    if (!campo) return false;
    const bool es_clic = tipo == QEvent::MouseButtonRelease;
    QPointer<QAbstractSpinBox> vigilado(campo);
    // After the event that brought the focus (a click's release included) is done.
    QTimer::singleShot(0, campo, [vigilado, es_clic] {
        if (!vigilado || !vigilado->hasFocus()) return;
        if (es_clic) {
            // A selection the user dragged stays; a click that only placed the cursor selects all.
            QLineEdit* editor = editor_de(vigilado);
            if (editor && editor->hasSelectedText()) return;
        }
        vigilado->selectAll();
    });
    return false;
}

CampoMonto::CampoMonto(QWidget* padre, double minimo, double maximo) : QDoubleSpinBox(padre) {
    QLocale mx(QLocale::Spanish, QLocale::Mexico);
    mx.setNumberOptions(QLocale::DefaultNumberOptions);
    setLocale(mx);
    setRange(minimo, maximo);
    setDecimals(2);
    setGroupSeparatorShown(true);
    setPrefix(QStringLiteral("$ "));
    // Whatever text is still not a number when it is read becomes the nearest valid amount,
    // never the previous one.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setValue(minimo);
}

bool CampoMonto::sin_cifras(const QString& texto) const {
    for (QChar c : texto)
        if (c.isDigit()) return false;
    return true;
}

QValidator::State CampoMonto::validate(QString& texto, int& posicion) const {
    const QValidator::State estado = QDoubleSpinBox::validate(texto, posicion);
    // Only what could still become a number: letters stay refused as they are typed.
    if (estado == QValidator::Intermediate && sin_cifras(texto)) return QValidator::Acceptable;
    return estado;
}

double CampoMonto::valueFromText(const QString& texto) const {
    if (sin_cifras(texto)) return minimum();
    return QDoubleSpinBox::valueFromText(texto);
}

SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app) {
    static QPointer<SeleccionarAlEnfocar> filtro;
    if (!filtro) filtro = new SeleccionarAlEnfocar(app);
    if (app) app->installEventFilter(filtro);
    return filtro;
}

}  // namespace campos
