#pragma once
// Window icons drawn from an emoji that says what the window is for, drawn once
// per emoji and kept for the life of the process.
#include <QIcon>
#include <QString>

class QWidget;

namespace iconos {

inline constexpr int _TAMANO = 128;

// The emoji on a transparent 128 x 128 canvas; an empty icon when drawing fails.
QIcon icono_para_emoji(const QString& emoji);
// Any failure leaves the window with its default icon.
void poner_icono_ventana(QWidget* ventana, const QString& emoji);

}  // namespace iconos
