#pragma once
// Windows that fit the screen they open on: counter PCs often have 1366 x 768
// monitors, and a window whose children ask for more would open partly off the
// screen with the total and the pay button below its lower edge.
#include <QDialog>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <optional>

class QComboBox;
class QScrollArea;

namespace pantalla {

// Pixels kept free for a window's title bar.
inline constexpr int ALTO_DEL_MARCO = 40;

// The usable rectangle of the widget's screen (else the primary one); nothing without a screen.
std::optional<QRect> area_disponible(const QWidget* widget);
// The asked size clipped to the area; unchanged when there is no screen.
QSize tamano_que_cabe(const QWidget* widget, int ancho, int alto, std::optional<QRect> area = std::nullopt);
// A transparent, frameless scroll frame whose bars appear only when needed.
QScrollArea* area_con_barras(QWidget* interior, bool horizontal = true);
// Limits a top-level window to the area and resizes it between what it needs and the limit.
void encajar_en_la_pantalla(QWidget* ventana, int margen = 0, std::optional<QRect> area = std::nullopt);
// A drop-down of names the business types (customers, employees, services): it asks for
// room for `caracteres` characters, not for its longest entry, so a long name never
// widens its dialog; the open list still shows whole names.
void sin_ensanchar(QComboBox* combo, int caracteres = 24);

}  // namespace pantalla

// A label for texts whose length differs between installations: it gives way with an
// ellipsis instead of pushing its neighbours, and shows the whole text as its tip.
class EtiquetaQueSeEncoge : public QLabel {
    Q_OBJECT
public:
    explicit EtiquetaQueSeEncoge(const QString& texto = QString(), QWidget* parent = nullptr);
    void setText(const QString& texto);
    QString texto_completo() const { return texto_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void redibujar();
    QString texto_;
};

// A wrapped label that never gets less height than its lines need at its width: the
// toolkit sizes windows without asking wrapped text its height, so a window opened or
// narrowed below it would cut the text and lay its neighbours over it.
class EtiquetaQueEnvuelve : public QLabel {
    Q_OBJECT
public:
    explicit EtiquetaQueEnvuelve(const QString& texto = QString(), QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* evento) override;
};

// A dialog that fits itself to the screen on its first show; later shows keep the user's size.
class DialogoQueCabe : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    bool encajado_ = false;
};
