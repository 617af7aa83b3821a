#pragma once
// The ticket screens: the preview of a recorded sale's ticket with its print
// button, the ticket settings with a live preview of a sample sale, and the
// shop's list of printers. Printing never throws: a refused job is shown with
// the spooler's own message and is never reported as sent.
#include "almacen/database.h"
#include "base/fila.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class ModeloTabla;
class OrdenPorValor;
class TablaProporcional;

namespace ticket_qt {

// The preview box of a ticket.
inline constexpr int ANCHO_PREVIA = 430;
inline constexpr int ALTO_PREVIA = 520;

// The offered font sizes of the settings dialog.
extern const std::vector<int> TAMANOS_LETRA;

// The image as a pixmap that owns its pixels (RGBA, 8 bits a channel); no file is written.
QPixmap pixmap_de(const QImage& imagen);
// The width an image may take inside the scroll area without a horizontal bar (at least 50).
int ancho_util(const QScrollArea* area);
// Scaled smoothly to `ancho`, proportions kept; a null pixmap or one of that width comes back as is.
QPixmap ajustar_al_ancho(const QPixmap& pixmap, int ancho);

// The module's button: pointing-hand cursor, at least 34 px, estilo_boton; the click runs through the guard.
QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto = QStringLiteral("white"));

// The caller's business name, else the stored one, else "Mi Pastelería".
QString nombre_del_negocio(Database& db, const QString& del_llamador);

// The sample sale drawn by the settings dialog's preview.
Venta venta_de_muestra();
std::vector<VentaDetalle> detalle_de_muestra();

}  // namespace ticket_qt

// The ticket of one recorded sale as it will print, and its printing.
class DialogoTicket : public QDialog {
    Q_OBJECT
public:
    DialogoTicket(QWidget* padre, Database& db, const Venta& venta, const std::vector<VentaDetalle>& detalle,
                  const QString& nombre_negocio = QString());

    // Prints the drawn image (not the preview) on the registered default printer, else the
    // system's, off the interface thread (the button is off meanwhile); the answer is shown
    // while the dialog is open.
    void imprimir();

    const std::optional<QImage>& imagen() const { return imagen_; }
    QScrollArea* area() const { return area_; }
    QLabel* vista() const { return vista_; }
    QPushButton* boton_imprimir() const { return imprimir_; }

private:
    Database& db_;
    std::optional<QImage> imagen_;
    QScrollArea* area_ = nullptr;
    QLabel* vista_ = nullptr;
    QPushButton* imprimir_ = nullptr;
};

// The ticket's look: font, size, paper, scale, logo, bold and the shop's fixed lines.
class DialogoConfigTicket : public QDialog {
    Q_OBJECT
public:
    DialogoConfigTicket(QWidget* padre, Database& db, const QString& nombre_negocio = QString());

    bool guardado = false;

    // The settings as the dialog shows them.
    ConfigTicket config_actual() const;
    // Redraws the live preview of the sample sale.
    void previa();

    void agregar_campo();
    void quitar_campo();
    void guardar();

    QComboBox* familia() const { return familia_; }
    QComboBox* tamano() const { return tamano_; }
    QComboBox* papel() const { return papel_; }
    QComboBox* escala() const { return escala_; }
    QCheckBox* logo() const { return logo_; }
    QCheckBox* negrita() const { return negrita_; }
    QLineEdit* texto_campo() const { return texto_campo_; }
    QComboBox* posicion_campo() const { return posicion_campo_; }
    TablaProporcional* tabla_campos() const { return tabla_campos_; }
    ModeloTabla* modelo_campos() const { return modelo_campos_; }
    QScrollArea* area() const { return area_; }
    QLabel* vista() const { return vista_; }
    // The sample ticket as last drawn; null when drawing failed.
    const QImage& imagen_previa() const { return imagen_previa_; }

private:
    Database& db_;
    QString nombre_negocio_;
    QString ruta_logo_;
    QComboBox* familia_ = nullptr;
    QComboBox* tamano_ = nullptr;
    QComboBox* papel_ = nullptr;
    QComboBox* escala_ = nullptr;
    QCheckBox* logo_ = nullptr;
    QCheckBox* negrita_ = nullptr;
    QLineEdit* texto_campo_ = nullptr;
    QComboBox* posicion_campo_ = nullptr;
    ModeloTabla* modelo_campos_ = nullptr;
    TablaProporcional* tabla_campos_ = nullptr;
    OrdenPorValor* proxy_campos_ = nullptr;
    QScrollArea* area_ = nullptr;
    QLabel* vista_ = nullptr;
    QImage imagen_previa_;
    bool construido_ = false;
};

// The shop's printers: detect the system's, choose the default, delete.
class DialogoImpresoras : public QDialog {
    Q_OBJECT
public:
    DialogoImpresoras(QWidget* padre, Database& db);

    void detectar();
    void usar_como_predeterminada();
    void eliminar();
    // Re-reads the registered printers.
    void refrescar();

    TablaProporcional* tabla() const { return tabla_; }
    ModeloTabla* modelo() const { return modelo_; }
    // Chooses the row of the printer with this system name (for the caller and tests); no when absent.
    bool elegir(const QString& nombre_sistema);

private:
    std::optional<ImpresoraConfigurada> elegida();
    void detectar_y_agregar();

    Database& db_;
    ModeloTabla* modelo_ = nullptr;
    TablaProporcional* tabla_ = nullptr;
    OrdenPorValor* proxy_ = nullptr;
};
