#pragma once
// The pairing page of the phone app: shows, on request, the QR code that pairs a phone
// (the desktop's address, the shop's pairing key and the phone's owner), unlinks every
// phone at once by renewing the key, and shows the activity log of what arrived from
// the phones, pulled from the server once a second while the page is visible. The
// server belongs to the main window; the page only shows it and switches it on when it
// could not start on its own. The code is hidden whenever the page is left.
#include "almacen/database.h"
#include "qt_ui/kit/pagina_qt.h"

#include <QDialog>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace servidor_movil {
class ServidorMovil;
}

namespace app_movil_qt {

inline constexpr int MS_ENTRE_VIGILANCIAS = 1000;
inline constexpr int ESCALA_QR = 6;
// Where the app is downloaded from: the product's page on the maker's web site.
inline const QString UBICACION_DE_LA_APP = QStringLiteral("nubratesk.com/sistema/dorvena");

// Whose phone it is: one button per active employee.
class DialogoElegirDueno : public QDialog {
    Q_OBJECT
public:
    explicit DialogoElegirDueno(const std::vector<Empleado>& empleados, QWidget* padre = nullptr);

    std::optional<Empleado> resultado;
    std::vector<QPushButton*> botones;
    QPushButton* cancelar = nullptr;
};

class TabAppMovil : public Pantalla {
    Q_OBJECT
public:
    TabAppMovil(Database& db, servidor_movil::ServidorMovil& servidor, bool oscuro = false, QWidget* padre = nullptr);

    // The QR payload for the chosen owner.
    QString texto_del_codigo() const;
    bool codigo_visible() const;

    // The first button: show or hide the code (switching the server on first if needed).
    void alternar_codigo();
    // The second button: renew the key after asking.
    void desvincular_todos();

    Database& db;
    servidor_movil::ServidorMovil& servidor;
    std::optional<Empleado> dueno;

    QLabel* qr = nullptr;
    QLabel* estado = nullptr;
    QPushButton* btn_codigo = nullptr;
    QPushButton* btn_desvincular = nullptr;
    QPlainTextEdit* bitacora = nullptr;
    QTimer* timer = nullptr;

    void refrescar() override;

protected:
    void hideEvent(QHideEvent* evento) override;

private:
    void pintar();
    void dibujar_codigo();
    void ocultar_codigo();
    void jalar_bitacora();
};

}  // namespace app_movil_qt
