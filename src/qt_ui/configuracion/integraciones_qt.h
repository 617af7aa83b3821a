#pragma once
// The settings dialogs of the outside services (e-mail, invoicing, card terminal) and
// the frame they share. Each reads its record from the settings table with the
// secrets deciphered, can test the credentials before saving, and saves the whole
// record as JSON with the secrets enciphered; a secret that cannot be protected is
// never stored in the clear: the dialog says so, stores nothing and keeps what was typed.
//
// A new settings dialog of a service derives from `_DialogoBase`: it lays its fields
// into `cuerpo()`, ends with `botonera(...)`, and overrides `guardar()` (build the
// record, check it, then `guardar_registro`) and, with a test button, `probar()`
// (check, then `consultar` with the service's call).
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

// The shared frame: modal, window title and icon, the band "emoji  titulo", a body with
// margins 24, 18, 24, 20; `guardado` stays no until a save succeeds.
class _DialogoBase : public DialogoQueCabe {
    Q_OBJECT
public:
    _DialogoBase(QWidget* padre, const QString& titulo, const QString& emoji, int ancho_minimo = 0);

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

    // What "Probar conexión" and "Guardar" do.
    virtual void probar() {}
    virtual void guardar() = 0;

protected:
    QVBoxLayout* cuerpo() const { return cuerpo_; }

    // The module's button: pointing hand, at least 34 px high, its click through the guard.
    static QPushButton* boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                              const QString& color_texto = QStringLiteral("white"));

    // Enciphers the fields of `campos_cifrados` and stores the record under `clave`,
    // then sets `guardado` and closes accepted. When a secret cannot be protected it
    // shows why, stores nothing, keeps the dialog open and answers no. A storage error
    // passes on to the caller (the guard of the button shows it).
    bool guardar_registro(Database& db, const QString& clave, nlohmann::ordered_json registro,
                          const QStringList& campos_cifrados);

    // Runs the service's call off the interface thread (it blocks up to its time-out),
    // `ocupado` disabled meanwhile; the answer reaches `al_terminar` while the dialog lives.
    void consultar(QWidget* ocupado, std::function<Resultado()> llamada, std::function<void(Resultado)> al_terminar);

    // Shows the "Faltan datos" error when one of `obligatorios` is empty; yes when all are there.
    bool revisar_obligatorios(std::initializer_list<QString> obligatorios, const QString& mensaje);

private:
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

    // The record as typed: texts trimmed, the password exactly as typed, keys in stored order.
    nlohmann::ordered_json registro() const;

    void probar() override;
    void guardar() override;

private:
    bool revisar();
    Database& db_;
};

}  // namespace integraciones
