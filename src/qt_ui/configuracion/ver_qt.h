#pragma once
// The "Ver" menu's pages and dialogs: tips and guidelines one card at a time, the about
// and compatibility pages in the report preview, the machine diagnosis, and the contact
// and version dialogs. Each opener answers a dialog that the menu runs modally.
#include "reportes/contenido_ver.h"

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>
#include <vector>

class Database;
class QLabel;
class QMovie;
class QPushButton;
class QVBoxLayout;

namespace reporte_salida {
class DialogoReporte;
}

namespace ver_qt {

inline const QString AZUL_FACEBOOK = QStringLiteral("#1877F2");
inline const QString ARCHIVO_LOGO = QStringLiteral("logo_nubratesk.png");
inline const QString ARCHIVO_VIDEO = QStringLiteral("contacto_video.gif");
inline constexpr int ANCHO_VIDEO = 260;
// The maker's contact data (settings clave_config::CORREO_FABRICANTE and FACEBOOK_FABRICANTE).
inline const QString CORREO_POR_OMISION = QStringLiteral("contacto@nubratesk.com");
inline const QString FACEBOOK_POR_OMISION = QStringLiteral("https://www.facebook.com/nubratesk");
QString CORREO(Database& db);
QString SITIO(Database& db);
QString FACEBOOK(Database& db);

// Every address these dialogs open goes through here (tests put a recorder in).
using AbridorUrl = std::function<bool(const QUrl&)>;
void fijar_abridor(AbridorUrl abridor);

// (width, height, scale in percent) of the primary screen; (1920, 1080, 100) without one.
std::tuple<int, int, int> medidas_de_pantalla();
contenido_ver::Diagnostico diagnostico_equipo(std::optional<int> ancho = std::nullopt, std::optional<int> alto = std::nullopt,
                                              std::optional<int> escala = std::nullopt);

// The frame of these dialogs: no margins, the header "emoji  titulo", the body with
// margins 20, 14, 20, 16. Answers the body.
QVBoxLayout* _cabecera(QDialog* d, const QString& emoji, const QString& titulo);

class DialogoPaginado : public QDialog {
    Q_OBJECT
public:
    DialogoPaginado(QWidget* padre, Database& db, const QString& titulo, const QString& emoji,
                    std::vector<contenido_ver::Tarjeta> tarjetas, const QString& etiqueta, const QString& texto_siguiente);
    void siguiente();
    void anterior();

    int actual = 0;
    QLabel* imagen = nullptr;
    QPushButton* btn_anterior = nullptr;
    QPushButton* btn_siguiente = nullptr;
    QPushButton* btn_cerrar = nullptr;

private:
    void _mostrar();
    QString negocio_;
    QString titulo_;
    std::vector<contenido_ver::Tarjeta> tarjetas_;
    QString etiqueta_;
};

std::unique_ptr<DialogoPaginado> abrir_consejos(QWidget* padre, Database& db);
std::unique_ptr<DialogoPaginado> abrir_lineamientos(QWidget* padre, Database& db);
std::unique_ptr<reporte_salida::DialogoReporte> abrir_nosotros(QWidget* padre, Database& db);
std::unique_ptr<reporte_salida::DialogoReporte> abrir_compatibilidad(QWidget* padre, Database& db);

class DialogoContacto : public QDialog {
    Q_OBJECT
public:
    DialogoContacto(QWidget* padre, Database& db);
    void copiar_correo();

    QMovie* video = nullptr;
    QPushButton* btn_sitio = nullptr;
    QPushButton* btn_correo = nullptr;
    QPushButton* btn_facebook = nullptr;
    QLabel* aviso_correo = nullptr;

protected:
    void closeEvent(QCloseEvent* evento) override;
    void done(int r) override;

private:
    QString correo_;
};

class DialogoVersion : public QDialog {
    Q_OBJECT
public:
    static constexpr int ANCHO_LOGO = 260;
    using Consulta = std::function<std::pair<bool, nlohmann::json>(const std::atomic<bool>&)>;
    // The query of the site in the settings unless one is given.
    DialogoVersion(QWidget* padre, Database& db, bool buscar = true, Consulta consulta = {});

    void buscar();
    void pintar_resultado(bool exito, const nlohmann::json& datos);
    void descargar();

    std::optional<QString> url_descarga;
    QLabel* estado = nullptr;
    QPushButton* btn_descargar = nullptr;
    QPushButton* btn_buscar = nullptr;
    QPushButton* btn_cerrar = nullptr;

private:
    Consulta consulta_;
    QString pagina_descargas_;
};

}  // namespace ver_qt
