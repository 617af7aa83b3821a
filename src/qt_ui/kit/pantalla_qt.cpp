#include "qt_ui/kit/pantalla_qt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

namespace pantalla {

std::optional<QRect> area_disponible(const QWidget* widget) {
    // The widget's own screen first: with two monitors a window fits the one it opens on.
    QScreen* s = widget ? widget->screen() : nullptr;
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    return s->availableGeometry();
}

QSize tamano_que_cabe(const QWidget* widget, int ancho, int alto, std::optional<QRect> area) {
    if (!area) area = area_disponible(widget);
    if (!area) return {ancho, alto};
    return {std::min(ancho, area->width()), std::min(alto, std::max(200, area->height() - ALTO_DEL_MARCO))};
}

QScrollArea* area_con_barras(QWidget* interior, bool horizontal) {
    auto* marco = new QScrollArea;
    marco->setWidget(interior);
    marco->setWidgetResizable(true);
    marco->setFrameShape(QFrame::NoFrame);
    marco->viewport()->setAutoFillBackground(false);
    marco->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    marco->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    marco->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    return marco;
}

void encajar_en_la_pantalla(QWidget* ventana, int margen, std::optional<QRect> area) {
    if (!ventana) return;
    if (!area) area = area_disponible(ventana);
    if (!area) return;
    // Children that learnt their needs while being shown have only posted a layout request:
    // settle it now, or the layout would raise the minimum past the limits afterwards.
    if (ventana->layout()) ventana->layout()->activate();
    const int ancho_limite = std::max(320, area->width() - margen);
    const int alto_limite = std::max(240, area->height() - ALTO_DEL_MARCO - margen);
    // Both are needed: the maximum keeps it on the screen, the lowered minimum keeps the
    // toolkit from pinning it at the sum of what its children ask for.
    ventana->setMaximumSize(ancho_limite, alto_limite);
    if (ventana->minimumWidth() > ancho_limite) ventana->setMinimumWidth(ancho_limite);
    if (ventana->minimumHeight() > alto_limite) ventana->setMinimumHeight(alto_limite);
    const QSize necesita = ventana->minimumSizeHint();
    const int ancho = std::max(std::min(ventana->width(), ancho_limite), std::min(necesita.width(), ancho_limite));
    const int alto = std::max(std::min(ventana->height(), alto_limite), std::min(necesita.height(), alto_limite));
    const QRect antes = ventana->geometry();
    ventana->resize(ancho, alto);
    // A shown window was already placed (a dialog centred) at its old size: growing it from
    // that corner would hang it off the right or bottom edge. Keep its centre and pull it
    // back inside the area. A hidden one is placed by the toolkit when it is shown.
    if (ventana->isWindow() && ventana->isVisible()) {
        const QRect marco = ventana->frameGeometry();
        const int borde_x = marco.width() - ventana->width();
        const int borde_y = marco.height() - ventana->height();
        QRect nuevo(marco.topLeft(), QSize(ancho + borde_x, alto + borde_y));
        nuevo.moveCenter(QRect(marco.topLeft(), QSize(antes.width() + borde_x, antes.height() + borde_y)).center());
        nuevo.moveLeft(std::max(area->left(), std::min(nuevo.left(), area->right() + 1 - nuevo.width())));
        nuevo.moveTop(std::max(area->top(), std::min(nuevo.top(), area->bottom() + 1 - nuevo.height())));
        if (nuevo.topLeft() != marco.topLeft()) ventana->move(nuevo.topLeft());
    }
}

void sin_ensanchar(QComboBox* combo, int caracteres) {
    if (!combo) return;
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(caracteres);
    // The open list is as wide as its names, up to the screen: the toolkit keeps it there.
    combo->view()->setTextElideMode(Qt::ElideRight);
}

}  // namespace pantalla

EtiquetaQueSeEncoge::EtiquetaQueSeEncoge(const QString& texto, QWidget* parent) : QLabel(texto, parent), texto_(texto) {
    setToolTip(texto);
}

void EtiquetaQueSeEncoge::setText(const QString& texto) {
    texto_ = texto;
    setToolTip(texto);
    redibujar();
}

QSize EtiquetaQueSeEncoge::sizeHint() const {
    return {fontMetrics().horizontalAdvance(texto_) + 6, QLabel::sizeHint().height()};
}

QSize EtiquetaQueSeEncoge::minimumSizeHint() const { return {24, QLabel::minimumSizeHint().height()}; }

void EtiquetaQueSeEncoge::resizeEvent(QResizeEvent* evento) {
    QLabel::resizeEvent(evento);
    redibujar();
}

// Laid out while hidden, it would keep the full text until the next resize.
void EtiquetaQueSeEncoge::showEvent(QShowEvent* evento) {
    QLabel::showEvent(evento);
    redibujar();
}

void EtiquetaQueSeEncoge::redibujar() {
    if (!isVisible()) {
        QLabel::setText(texto_);
        return;
    }
    QLabel::setText(fontMetrics().elidedText(texto_, Qt::ElideRight, std::max(0, width())));
}

EtiquetaQueEnvuelve::EtiquetaQueEnvuelve(const QString& texto, QWidget* parent) : QLabel(texto, parent) {
    setWordWrap(true);
}

void EtiquetaQueEnvuelve::resizeEvent(QResizeEvent* evento) {
    QLabel::resizeEvent(evento);
    // Its height follows its width: the layout then raises the window's minimum with it.
    const int alto = heightForWidth(width());
    if (alto > 0 && alto != minimumHeight()) setMinimumHeight(alto);
}

void DialogoQueCabe::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (encajado_) return;
    encajado_ = true;
    pantalla::encajar_en_la_pantalla(this);
}
