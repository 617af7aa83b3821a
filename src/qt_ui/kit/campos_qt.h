#pragma once
// One event filter on the whole application: a number field (any spin box) that
// gets the focus or a plain click selects its whole content, so that what is
// typed replaces the old number instead of being inserted into it.
#include <QObject>

class QAbstractSpinBox;
class QApplication;

namespace campos {

class SeleccionarAlEnfocar : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Never consumes an event.
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

// Installs the process's one filter on `app` and returns it; installing again reuses it.
SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app);

}  // namespace campos
