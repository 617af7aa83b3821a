#pragma once
// The look of every window: colour, size and width constants, the colour
// arithmetic behind the system colour, the yes/no appearance preferences, the
// saved appearance, and the two style sheets (the whole-window `hoja` and the
// per-button `estilo_boton`).
//
// Six constants change at run time (PRIMARIO, PRIMARIO_OSCURO, ENCABEZADO_TABLA,
// TEXTO_ENCABEZADO_TABLA, ZEBRA, FAMILIA). They are read-only references to the
// current value: read them where they are used, never keep a copy.
#include "base/claves_config.h"

#include <QString>
#include <functional>

class Database;
class QPushButton;
class QWidget;

namespace es {

// ---- Live constants (rebound by aplicar_color / aplicar_apariencia) ----
extern const QString& PRIMARIO;
extern const QString& PRIMARIO_OSCURO;
extern const QString& ENCABEZADO_TABLA;
extern const QString& TEXTO_ENCABEZADO_TABLA;
extern const QString& ZEBRA;
extern const QString& FAMILIA;

inline const QString PRIMARIO_DE_FABRICA = QStringLiteral("#1565c0");
inline const QString PRIMARIO_OSCURO_DE_FABRICA = QStringLiteral("#0d47a1");
inline const QString ENCABEZADO_TABLA_DE_FABRICA = QStringLiteral("#e3e7ef");
inline const QString TEXTO_ENCABEZADO_TABLA_DE_FABRICA = QStringLiteral("#222222");
inline const QString ZEBRA_DE_FABRICA = QStringLiteral("#f2f4f8");
inline const QString FAMILIA_DE_FABRICA = QStringLiteral("Segoe UI");

// ---- Fixed colours: light theme and meaning ----
inline const QString EXITO = QStringLiteral("#2e7d32");
inline const QString PELIGRO = QStringLiteral("#c62828");
inline const QString FONDO = QStringLiteral("#f5f6fa");
inline const QString FONDO_ALT = QStringLiteral("#eeeeee");
inline const QString BORDE = QStringLiteral("#d0d3d9");
inline const QString AZUL_SUAVE = QStringLiteral("#e3f2fd");
inline const QString AZUL = QStringLiteral("#1565c0");
inline const QString VIOLETA = QStringLiteral("#7b1fa2");
inline const QString TEXTO = QStringLiteral("#1a1a1a");
inline const QString TEXTO_TENUE = QStringLiteral("#555555");
inline const QString TEXTO_MUY_TENUE = QStringLiteral("#888888");
inline const QString BORDE_BOTON = QStringLiteral("#b9bfc7");
inline const QString COLOR_VENTAS = QStringLiteral("#ffb74d");
inline const QString TEXTO_VENTAS = QStringLiteral("#5c4200");
inline const QString COLOR_RAIL = FONDO_ALT;
// Text of secondary buttons drawn on FONDO_ALT.
inline const QString TEXTO_BOTON_NEUTRO = QStringLiteral("#333333");

// ---- Fixed colours: dark theme ----
inline const QString O_FONDO = QStringLiteral("#1e1f22");
inline const QString O_PANEL = QStringLiteral("#2b2d30");
inline const QString O_ZEBRA = QStringLiteral("#26282c");
inline const QString O_BORDE = QStringLiteral("#3a3d41");
inline const QString O_ENCABEZADO = QStringLiteral("#2f3236");
inline const QString O_TEXTO = QStringLiteral("#e3e3e3");
inline const QString O_TEXTO_TENUE = QStringLiteral("#9aa0a6");

// ---- Sizes (points) and widths (px) ----
inline constexpr int PT_CHICA = 11;
inline constexpr int PT_BASE = 12;
inline constexpr int PT_CAMPO = 13;
inline constexpr int PT_MEDIANA = 14;
inline constexpr int ANCHO_RAIL = 240;
inline constexpr int ANCHO_RAIL_PLEGADO = 58;
inline constexpr int ALTO_MINIMO_BOTON = 34;

inline const QString& CLAVE_TEMA = clave_config::TEMA_OSCURO;
inline const QString& CLAVE_MENU_PLEGADO = clave_config::MENU_PLEGADO;

// ---- Colour helpers ----
// Darker (x0.75) and lighter (towards white by 0.55) partners; channels truncated.
QString _oscurecer(const QString& color);
QString _aclarar(const QString& color);

QString color_de_la_caja(Database& db);
QString color_del_rail(bool oscuro);
QString color_de_seccion(const QString& color, bool oscuro);
// Makes `color` the system colour; a blank text restores the factory pair.
QString aplicar_color(const QString& color);
QString cargar_color_guardado(Database& db);
// Each missing or empty argument gives its factory value.
void aplicar_apariencia(const QString& encabezado = QString(), const QString& texto_encabezado = QString(),
                        const QString& zebra = QString(), const QString& familia = QString());
// System colour, table header and zebra, font family. Never fails.

// ---- Yes/no preferences: "1" is yes, anything else no ----
bool preferencia_guardada(Database& db, const QString& clave);
void guardar_preferencia(Database& db, const QString& clave, bool valor);
bool tema_oscuro_guardado(Database& db);
void guardar_tema_oscuro(Database& db, bool oscuro);
bool menu_plegado_guardado(Database& db);
void guardar_menu_plegado(Database& db, bool plegado);

// ---- Style sheets, built fresh from the current constants ----
QString hoja(bool oscuro = false);
// The parent's own sheet when it has one, else the light sheet.
QString hoja_de(const QWidget* padre);
QString estilo_boton(const QString& fondo, const QString& color_texto = QStringLiteral("white"),
                     const QString& hover = QString(), const QString& borde = QString());
// (The kit's push button `es::boton`, whose click runs through the guard, is declared
// with the guard in dialogos_qt.h: this file stays below the dialogs.)

}  // namespace es
