#pragma once
// The invoicing account at Facturama, the PAC that stamps the CFDI invoices: its
// user and password (stored enciphered), and whether it works in the sandbox,
// which stamps nothing real. Built on the frame of the services' settings dialogs.
#include "qt_ui/configuracion/integraciones_qt.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace integraciones {

// Facturama's sandbox site, where a free test account is made.
inline const QString URL_FACTURAMA_SANDBOX = QStringLiteral("https://dev.facturama.mx");

class DialogoFacturacion : public _DialogoBase {
    Q_OBJECT
public:
    DialogoFacturacion(QWidget* padre, Database& db);

    QLineEdit* usuario = nullptr;
    QLineEdit* contrasena = nullptr;
    QCheckBox* sandbox = nullptr;
    QPushButton* boton_sitio = nullptr;

    // The user trimmed, the password exactly as typed.
    nlohmann::ordered_json registro() const override;
    void probar() override;

protected:
    bool revisar() override;
};

}  // namespace integraciones
