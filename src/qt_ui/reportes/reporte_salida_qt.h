#pragma once
// The exit of every report image: a modal preview from which it is printed,
// saved as a one-page PDF, e-mailed as that PDF, or saved and offered through a
// WhatsApp chat; and the helpers every exporting page uses for the letterhead
// and the file name. Imports no other screen, so every screen can use it.
//
// The one call of an exporting page:
//     reporte_salida::exportar(this, db, QStringLiteral("inventario_"),
//         [&](const QString& negocio, const QString& logo) {
//             return reporte::generar_inventario_imagen(negocio, filtro, filas, 1150, logo); });
// draws the report (an error shows "No se pudo armar el reporte" and opens nothing)
// and opens the preview with the suggested name "inventario_" + sello_de_tiempo() + ".pdf".
#include "almacen/database.h"
#include "base/resultado.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace correo {
struct ConfigCorreo;
}

namespace reporte_salida {

inline const QString VERDE_WHATSAPP = QStringLiteral("#25D366");
inline const QString FILTRO_PDF = QStringLiteral("PDF (*.pdf)");
inline constexpr int MINIMO_DIGITOS_WHATSAPP = 10;

// Settings this module reads and writes.
inline const QString& CLAVE_CONFIG_CORREO = clave_config::CONFIG_CORREO;
inline const QString& CLAVE_CORREO_FARMACIA = clave_config::CORREO_FARMACIA;
inline const QString& CLAVE_ULTIMO_CORREO = clave_config::ULTIMO_CORREO_DESTINATARIO;
inline const QString& CLAVE_ULTIMO_WHATSAPP = clave_config::ULTIMO_WHATSAPP_NUMERO;
// The click-to-chat address the number is appended to (a setting; this is its default).
inline const QString CLAVE_WHATSAPP_BASE = QStringLiteral("whatsapp_url_base");
inline const QString WHATSAPP_BASE_POR_OMISION = QStringLiteral("https://wa.me");

// ---- Helpers of every report caller ----
// Local now as "%Y%m%d_%H%M".
QString sello_de_tiempo();
// The setting `nombre_farmacia`, default "Mi Pastelería".
QString nombre_negocio(Database& db);
// The business logo's path, or empty when there is none (or it cannot be found).
QString logo_del_reporte(Database& db);
// Only the digits of a number; empty for an empty one.
QString normalizar_numero_whatsapp(const QString& numero);
// The image as a pixmap that owns its pixels.
QPixmap pixmap_de(const QImage& imagen);
// The click-to-chat address for the digits and the message (percent-encoded UTF-8).
QUrl url_whatsapp(const QString& base, const QString& digitos, const QString& mensaje);
// The e-mail subject offered for a suggested file name.
QString asunto_de(const QString& nombre_sugerido);

// Every address the program opens in the browser goes through here; tests put a recorder in.
using AbridorUrl = std::function<bool(const QUrl&)>;
bool abrir_url(const QUrl& url);
// Replaces the opener (tests); an empty one restores the desktop's browser.
void fijar_abridor_url(AbridorUrl abridor);

// Where the save dialog's answer comes from; tests put an answer in (empty: cancelled).
// An empty function restores the toolkit's save dialog.
using ElegirRuta = std::function<QString(QWidget* padre, const QString& ruta_sugerida)>;
void fijar_elegir_ruta(ElegirRuta elegir);

// Asks where (starting at the reports folder with `nombre_sugerido`) and saves the
// image as a PDF. Answers the path, or nothing when cancelled or failed (the failure
// shown as "No se pudo guardar" with the path and the system's reason).
std::optional<QString> guardar_pdf(const QImage& imagen, QWidget* padre, const QString& nombre_sugerido);

// The preview, modal; returns when it is closed.
void mostrar_reporte(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido,
                     bool mostrar_acciones = true);

// Draws a report with the business name and logo and shows it with the suggested name
// `prefijo` + sello_de_tiempo() + ".pdf". An error while drawing (a missing field, a report
// too long for one sheet) is shown under `titulo_error` and opens no preview.
// Answers whether the preview was shown.
using Generador = std::function<QImage(const QString& nombre_negocio, const QString& logo_path)>;
bool exportar(QWidget* padre, Database& db, const QString& prefijo, const Generador& generar,
              const QString& titulo_error = QStringLiteral("No se pudo armar el reporte"));

// ---- Dialogs ----

class DialogoReporte : public QDialog {
    Q_OBJECT
public:
    DialogoReporte(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido,
                   bool mostrar_acciones = true);

    void _imprimir();
    // Prints on that printer (none: the system's default) and shows the outcome.
    void enviar_a_imprimir(const std::optional<QString>& nombre_impresora);
    void _exportar();
    QByteArray bytes_pdf() const;
    void _enviar_correo();
    void _enviar_whatsapp();

    const QImage& imagen() const { return imagen_; }
    QScrollArea* area() const { return area_; }
    QLabel* vista() const { return vista_; }
    std::vector<QPushButton*> botones() const { return botones_; }

private:
    Database& db_;
    QImage imagen_;
    QString nombre_sugerido_;
    QScrollArea* area_ = nullptr;
    QLabel* vista_ = nullptr;
    std::vector<QPushButton*> botones_;
};

class DialogoElegirImpresora : public QDialog {
    Q_OBJECT
public:
    DialogoElegirImpresora(QWidget* padre, const std::vector<ImpresoraConfigurada>& impresoras);
    std::optional<QString> elegida;
    QListWidget* lista() const { return lista_; }
    void _aceptar();

private:
    QListWidget* lista_ = nullptr;
};

class DialogoEnviarCorreo : public QDialog {
    Q_OBJECT
public:
    DialogoEnviarCorreo(QWidget* padre, Database& db, const QByteArray& datos_pdf, const QString& nombre_sugerido);
    bool enviado = false;
    // The stored settings with the password deciphered (in memory only), or nothing when
    // they cannot be read (shown to the user).
    std::optional<correo::ConfigCorreo> config_de_correo();
    void _enviar();

    QLineEdit* para() const { return para_; }
    QLineEdit* asunto() const { return asunto_; }
    QPlainTextEdit* mensaje() const { return mensaje_; }
    QPushButton* boton_enviar() const { return enviar_; }
    QPushButton* boton_tienda() const { return tienda_; }

private:
    Database& db_;
    QByteArray datos_pdf_;
    QString nombre_sugerido_;
    QLineEdit* para_ = nullptr;
    QLineEdit* asunto_ = nullptr;
    QPlainTextEdit* mensaje_ = nullptr;
    QPushButton* enviar_ = nullptr;
    QPushButton* tienda_ = nullptr;
};

class DialogoEnviarWhatsapp : public QDialog {
    Q_OBJECT
public:
    DialogoEnviarWhatsapp(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido);
    bool abierto = false;
    void _continuar();

    QLineEdit* numero() const { return numero_; }
    QPlainTextEdit* mensaje() const { return mensaje_; }
    QPushButton* boton_continuar() const { return continuar_; }

private:
    Database& db_;
    QImage imagen_;
    QString nombre_sugerido_;
    QLineEdit* numero_ = nullptr;
    QPlainTextEdit* mensaje_ = nullptr;
    QPushButton* continuar_ = nullptr;
};

// Small builders of the module.
QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto = QStringLiteral("white"));
QLabel* _etiqueta(const QString& texto, bool ayuda = false);

}  // namespace reporte_salida
