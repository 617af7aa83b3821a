#pragma once
// First run of a new installation: the welcome asks the business name and its
// logo, then a dialog that cannot be left without creating the first
// administrator (or quitting), then the sample catalogue is loaded.
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class Database;
class QLabel;
class QLineEdit;
class QPushButton;

namespace primer_arranque_qt {

inline const QString NOMBRE_POR_DEFECTO = QStringLiteral("Mi Pastelería");
inline constexpr int ALTO_PREVIA_LOGO = 130;
inline const QString FILTRO_IMAGENES =
    QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;Todos los archivos (*)");

// Copies the chosen image beside the program and answers the stored file name;
// raises on an operating-system error.
using GuardarLogo = std::function<QString(const QString& ruta_origen)>;

class DialogoBienvenida : public QDialog {
    Q_OBJECT
public:
    explicit DialogoBienvenida(QWidget* padre = nullptr);

    std::optional<QString> resultado;     // the trimmed name, once "Comenzar" succeeded
    std::optional<QString> logo_elegido;  // path of the chosen image, not copied yet

    QLineEdit* nombre = nullptr;
    QLabel* error = nullptr;
    QLabel* previa = nullptr;
    QPushButton* btn_elegir = nullptr;
    QPushButton* btn_quitar = nullptr;
    QPushButton* btn_comenzar = nullptr;

    // The picker's work once a path is chosen; public so that tests skip the picker.
    void usar_logo(const QString& ruta);

private:
    void _elegir_logo();
    void _quitar_logo();
    void _comenzar();
};

class DialogoPrimerAdmin : public QDialog {
    Q_OBJECT
public:
    DialogoPrimerAdmin(Database& db, QWidget* padre = nullptr);

    bool creado = false;
    bool salir = false;

    QLineEdit* nombre = nullptr;
    QLineEdit* usuario = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* confirmar = nullptr;
    QPushButton* btn_crear = nullptr;

public slots:
    void reject() override;

private:
    void _crear();
    Database& db_;
};

// Yes exactly when the database holds no employee at all, active or not.
bool hace_falta_estrenar(Database& db);

// The business name ("Mi Pastelería" when the welcome was closed without one)
// and the saved logo's file name, or none.
std::pair<QString, std::optional<QString>> pedir_nombre_y_logo(QWidget* padre = nullptr,
                                                                GuardarLogo guardar_logo = {});

// Insists on the first administrator, then loads the sample catalogue; no when
// the user chose to quit.
bool crear_primer_admin(Database& db, QWidget* padre = nullptr);

}  // namespace primer_arranque_qt
