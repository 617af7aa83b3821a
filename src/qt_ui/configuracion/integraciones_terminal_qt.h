#pragma once
// The card terminal's settings: the provider, its credential (masked, stored
// enciphered) and the reader that takes the charges. The reader and terminal ids are
// filled from the provider's own answers (search, Stripe registration), so nobody
// types one by hand; a Stripe location can be created from here.
#include "qt_ui/configuracion/integraciones_qt.h"

#include <utility>
#include <vector>

class QComboBox;
class QGroupBox;

namespace integraciones {

// (stored value, shown name).
extern const std::vector<std::pair<QString, QString>> PROVEEDORES_TERMINAL;

class DialogoTerminal : public _DialogoBase {
    Q_OBJECT
public:
    DialogoTerminal(QWidget* padre, Database& db);

    QComboBox* proveedor = nullptr;
    QGroupBox* grupo_mp = nullptr;
    QLineEdit* mp_access_token = nullptr;
    QLineEdit* mp_terminal_id = nullptr;
    QLineEdit* mp_store_id = nullptr;
    QLineEdit* mp_pos_id = nullptr;
    QGroupBox* grupo_stripe = nullptr;
    QLineEdit* stripe_secret_key = nullptr;
    QLineEdit* stripe_location_id = nullptr;
    QLineEdit* stripe_reader_id = nullptr;
    QLineEdit* codigo_registro = nullptr;
    QPushButton* boton_crear_location = nullptr;
    QPushButton* boton_registrar = nullptr;
    QPushButton* boton_probar_terminal = nullptr;
    QPushButton* boton_buscar = nullptr;
    QLabel* estado = nullptr;

    // "mercadopago" or "stripe", as chosen.
    QString proveedor_elegido() const;
    // Both providers' fields: texts trimmed, the secrets exactly as typed.
    nlohmann::ordered_json registro() const override;
    void probar() override;
    void crear_location();
    void registrar_lector();
    void buscar_terminales();

protected:
    // The chosen provider's credential and reader.
    bool revisar() override;

private:
    void _mostrar_grupo();
    // The chosen provider's credential, or none after saying it is missing.
    std::optional<QString> _credencial();
};

}  // namespace integraciones
