#pragma once
// One event filter on the whole application: a number field (any spin box) that
// gets the focus or a plain click selects its whole content, so that what is
// typed replaces the old number instead of being inserted into it.
#include <QDoubleSpinBox>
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

// A money field: "$ " and two decimals with thousands separators in the Mexican form
// whatever the machine's locale, from `minimo` to `maximo`. A text that holds no
// digit at all ("", "-", "$ ", ".") means the minimum at once, so the field never
// goes on using an older amount while it shows something else; Enter or leaving
// the field then writes that amount out.
class CampoMonto : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit CampoMonto(QWidget* padre = nullptr, double minimo = 0, double maximo = 1000000.0);
    QValidator::State validate(QString& texto, int& posicion) const override;
    double valueFromText(const QString& texto) const override;

private:
    bool sin_cifras(const QString& texto) const;
};

// Installs the process's one filter on `app` and returns it; installing again reuses it.
SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app);

}  // namespace campos
