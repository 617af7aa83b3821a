#pragma once
// The sign-in window: the employee is picked from the active accounts, only the
// password is typed; a failed attempt is told on a red line and the window stays.
#include "base/fila.h"

#include <QDialog>
#include <optional>

class Database;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace login_qt {

class VentanaLogin : public QDialog {
    Q_OBJECT
public:
    explicit VentanaLogin(Database& db, QWidget* padre = nullptr, bool oscuro = false);

    // The signed-in employee, or none after any cancel or close.
    std::optional<Empleado> empleado;

    QComboBox* usuarios = nullptr;  // text "name (user)", data the user name
    QLineEdit* password = nullptr;
    QLabel* error = nullptr;
    QPushButton* btn_entrar = nullptr;
    QPushButton* btn_cancelar = nullptr;

public slots:
    void reject() override;

private:
    void _entrar();
    Database& db_;
};

}  // namespace login_qt
