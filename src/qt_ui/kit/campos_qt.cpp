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

SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app) {
    static QPointer<SeleccionarAlEnfocar> filtro;
    if (!filtro) filtro = new SeleccionarAlEnfocar(app);
    if (app) app->installEventFilter(filtro);
    return filtro;
}

}  // namespace campos
