#pragma once
// The settings dialogs of the outside services (e-mail, invoicing, card terminal) and
// the frame they share. Each reads its record from the settings table with the
// secrets deciphered, can test the credentials before saving, and saves the whole
// record as JSON with the secrets enciphered; a secret that cannot be protected is
// never stored in the clear: the dialog says so, stores nothing and keeps what was typed.
//
// A new settings dialog of a service derives from `_DialogoBase`, named with where its
// record is kept: it reads `leer_guardado()`, lays its fields into `cuerpo()`, ends with
// `botonera(...)`, and overrides `registro()` (the record as typed), `revisar()` (what
// "Guardar" needs) and, with a test button, `probar()` (check, then `consultar` with the
// service's call).
#include "base/resultado.h"
#include "qt_ui/kit/pantalla_qt.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>

class Database;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace integraciones {

// Offered for a new e-mail account: most shops send through Gmail.
inline const QString SMTP_GMAIL = QStringLiteral("smtp.gmail.com");
inline constexpr int PUERTO_SMTP_POR_OMISION = 587;
// Where a Google account makes its app passwords.
inline const QString URL_CONTRASENAS_GOOGLE = QStringLiteral("https://myaccount.google.com/apppasswords");
// The five steps to an app password of Gmail, shown numbered.
extern const std::array<QString, 5> PASOS_GMAIL;

// The record stored under `clave`, with each field of `campos_cifrados` deciphered when
// it is a non-empty text. A missing value, an empty text, a text that is not a JSON
// object, or a store that cannot be read gives an empty object.
nlohmann::json _leer_config(Database& db, const QString& clave, const QStringList& campos_cifrados);

// Where a dialog keeps its record: the settings key and the fields stored enciphered.
struct DondeSeGuarda {
    QString clave;
    QStringList cifrados;
};

// The shared frame: modal, window title and icon, the band "emoji  titulo", a body with
// margins 24, 18, 24, 20; `guardado` stays no until a save succeeds.
class _DialogoBase : public DialogoQueCabe {
    Q_OBJECT
public:
    _DialogoBase(QWidget* padre, Database& db, DondeSeGuarda donde, const QString& titulo, const QString& emoji,
                 int ancho_minimo = 0);

    bool guardado = false;

    // A word-wrapped label: grey help text ("ayuda") or a field's caption ("etiqueta").
    QLabel* etiqueta(const QString& texto, bool ayuda = false);
    // The closing row, top margin 16, pushed right: "Probar conexión" (when `con_prueba`),
    // "Guardar", "Cancelar" (closes without saving). Answers the row, to be added last.
    QHBoxLayout* botonera(bool con_prueba = true);

    // The buttons of the closing row once built (the test button only with a test).
    QPushButton* boton_probar = nullptr;
    QPushButton* boton_guardar = nullptr;
    QPushButton* boton_cancelar = nullptr;

    // The record as typed, keys in their stored order.
    virtual nlohmann::ordered_json registro() const = 0;

    // What "Probar conexión" does.
    virtual void probar() {}
    // What "Guardar" does: revisar(), then the record enciphered and stored. When a secret
    // cannot be protected it shows why, stores nothing and keeps the dialog open; otherwise
    // it sets `guardado` and closes accepted. A storage error passes on to the caller (the
    // guard of the button shows it).
    void guardar();

protected:
    QVBoxLayout* cuerpo() const { return cuerpo_; }
    // The stored record with its secrets deciphered (_leer_config).
    nlohmann::json leer_guardado() const;
    // Whether "Guardar" may go on; when not, it has said what is missing.
    virtual bool revisar() = 0;

    // The module's button: pointing hand, at least 34 px high, its click through the guard.
    static QPushButton* boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                              const QString& color_texto = QStringLiteral("white"));

    // Runs the service's call off the interface thread (it blocks up to its time-out),
    // `ocupado` disabled meanwhile; the answer reaches `al_terminar` while the dialog lives.
    void consultar(QWidget* ocupado, std::function<Resultado()> llamada, std::function<void(Resultado)> al_terminar);

    // Shows the "Faltan datos" error when one of `obligatorios` is empty; yes when all are there.
    bool revisar_obligatorios(std::initializer_list<QString> obligatorios, const QString& mensaje);

    Database& db_;

private:
    const DondeSeGuarda donde_;
    QVBoxLayout* cuerpo_ = nullptr;
};

// The e-mail account that sends the reports.
class DialogoCorreo : public _DialogoBase {
    Q_OBJECT
public:
    DialogoCorreo(QWidget* padre, Database& db);

    QLineEdit* servidor = nullptr;
    QSpinBox* puerto = nullptr;
    QLineEdit* usuario = nullptr;
    QLineEdit* contrasena = nullptr;
    QLineEdit* remitente = nullptr;
    QCheckBox* usar_tls = nullptr;
    QPushButton* boton_google = nullptr;

    // Texts trimmed, the password exactly as typed.
    nlohmann::ordered_json registro() const override;
    void probar() override;

protected:
    bool revisar() override;
};

}  // namespace integraciones
