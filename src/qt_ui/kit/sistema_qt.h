#pragma once
// The business logo on screen (its file is found by servicios/logo.h) and two small
// dialogs: keyboard shortcuts and a long read-only text.
#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class Database;
class QComboBox;
class QLabel;

namespace sistema {

inline constexpr int LADO_LOGO = 132;
inline constexpr int LADO_LOGO_CHICO = 84;
inline constexpr int AIRE_LOGO = 8;
inline constexpr double MAXIMO_AGRANDAR = 2.0;
inline const QString SIN_ASIGNAR = QStringLiteral("(Sin asignar)");

// The logo fitted into a square of side `alto`, never enlarged beyond twice its size; null
// when there is no logo or it is not a readable image.
QImage logo_del_negocio(Database& db, int alto = LADO_LOGO, const QString& carpeta = QString());
// The logo centred in a fixed frame of (lado + 16) px, or none when there is no logo.
QLabel* etiqueta_de_logo(Database& db, int lado = LADO_LOGO, const QString& carpeta = QString(), bool oscuro = false);

// Lets the user choose a new logo and stores it; yes when the logo changed.
bool cambiar_logo(QWidget* padre, Database& db);
// The same once a file is chosen: refuses what does not read as an image.
bool cambiar_logo_a(QWidget* padre, Database& db, const QString& ruta, const QString& carpeta = QString());

// ---- Keyboard shortcuts F1..F12 ----
using Atajos = std::vector<std::pair<QString, QString>>;  // key name -> destination, in key order
QStringList teclas_de_funcion();
// The stored text read in its normalised form; empty for an empty or invalid text.
Atajos leer_atajos(const QString& texto);
// The stored form: {"F1": "tab:ventas", "F3": "tab:clientes"}.
QString texto_de_atajos(const Atajos& atajos);

}  // namespace sistema

class DialogoAtajos : public QDialog {
    Q_OBJECT
public:
    // `destinos`: destination ("tab:" and a page identifier) -> label, in the order to offer.
    DialogoAtajos(QWidget* padre, Database& db, const std::vector<std::pair<QString, QString>>& destinos);

    bool guardado = false;
    QComboBox* lista(const QString& tecla) const;
    void quitar_todos();
    void guardar();

private:
    Database& db_;
    std::vector<std::pair<QString, QComboBox*>> listas_;
};

class DialogoTexto : public QDialog {
    Q_OBJECT
public:
    DialogoTexto(QWidget* padre, const QString& titulo, const QString& emoji, const QString& texto);
};
