#pragma once
// Small pieces shared by the counter's screens (not part of the module's interface).
#include "qt_ui/kit/ayudas_qt.h"
#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/sistema_qt.h"

#include <QString>

class QDoubleSpinBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace caja_qt {

// The kit's names the counter's screens use everywhere.
using namespace es;
using namespace messagebox;
using ayudas::ayuda_de;
using iconos::poner_icono_ventana;
using pantalla::encajar_en_la_pantalla;
using sistema::etiqueta_de_logo;
using sistema::LADO_LOGO;
using sistema::LADO_LOGO_CHICO;

// The sheet of a button of the module's factory: `estilo_boton`, and for a large one the
// medium font size with more padding.
QString hoja_de_boton(const QString& fondo, const QString& color_texto, bool grande);
// A field caption (object name `etiqueta`).
QLabel* etiqueta_campo(const QString& texto, QWidget* padre);
// A money field: "$ " prefix, two decimals, thousands separators, from 0.
QDoubleSpinBox* campo_monto(QWidget* padre, double maximo = 1000000.0);
// The small business logo, centred with 12 px below it, when there is one.
void poner_logo_chico(QVBoxLayout* cuerpo, Database* db, QWidget* dialogo);
// Asks the page's top-level window to repaint its shift button, when it offers that.
void pedir_repintar_turno(QWidget* pagina);
// The amount as decimal text with at least one decimal: 500 -> "500.0", 12.5 -> "12.5".
QString texto_con_decimal(double monto);

}  // namespace caja_qt
