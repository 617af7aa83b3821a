/*
 * Holds the interface's current colours and font and turns them into Qt style sheet text.
 * aplicar_color and aplicar_apariencia change the shared variables at the top, and the public
 * references let other code read them. hoja and estilo_boton build a sheet from the values at the
 * moment of the call, so a widget styled earlier keeps its old look until a new sheet is set on
 * it. Settings come from the Database as text, and a failed read gives a default instead of an
 * exception.
 */
#include "qt_ui/kit/estilos_qt.h"

#include "almacen/database.h"

#include <QPushButton>
#include <QWidget>
#include <array>
#include <optional>

namespace {

// The current values, starting at the factory ones. Code outside reads them through the const
// references below and changes them through aplicar_color and aplicar_apariencia.
QString primario = es::PRIMARIO_DE_FABRICA;
QString primario_oscuro = es::PRIMARIO_OSCURO_DE_FABRICA;
QString encabezado_tabla = es::ENCABEZADO_TABLA_DE_FABRICA;
QString texto_encabezado_tabla = es::TEXTO_ENCABEZADO_TABLA_DE_FABRICA;
QString zebra = es::ZEBRA_DE_FABRICA;
QString familia = es::FAMILIA_DE_FABRICA;

// "#rrggbb" (blanks around allowed) into its three channels; anything else is unreadable.
std::optional<std::array<int, 3>> canales(const QString& color) {
    const QString t = color.trimmed();
    // Short forms such as "#fff" and names such as "red" are refused here, although Qt itself
    // understands them.
    if (t.size() != 7 || !t.startsWith(QLatin1Char('#'))) return std::nullopt;
    std::array<int, 3> c{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Channel i starts at position 1 + 2i: in "#1a2b3c", i = 1 takes "2b", which is 43.
        const QString par = t.mid(1 + 2 * i, 2);
        // toInt accepts a sign or blanks; a channel is exactly two hexadecimal digits.
        for (QChar ch : par)
            if (!ch.isDigit() && !QStringLiteral("abcdefABCDEF").contains(ch)) return std::nullopt;
        c[size_t(i)] = par.toInt(&ok, 16);
        if (!ok) return std::nullopt;
    }
    return c;
}

QString hex(const std::array<int, 3>& c) {
    QString s = QStringLiteral("#");
    // Padded to two digits, so 5 gives "05"; without the zero the text would be too short to be
    // read back as a colour. Expects channels from 0 to 255.
    for (int v : c) s += QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
    return s.toLower();
}

// The test is for empty, not blank: a text of spaces counts as a value and is kept.
QString o(const QString& valor, const QString& fabrica) { return valor.isEmpty() ? fabrica : valor; }

}  // namespace

namespace es {

// References to the variables above, not copies, so a reader sees each change at once. A QString
// copied from one of them stays at the old value.
const QString& PRIMARIO = primario;
const QString& PRIMARIO_OSCURO = primario_oscuro;
const QString& ENCABEZADO_TABLA = encabezado_tabla;
const QString& TEXTO_ENCABEZADO_TABLA = texto_encabezado_tabla;
const QString& ZEBRA = zebra;
const QString& FAMILIA = familia;

// Each channel is cut to three quarters and rounded down: "#4080ff" is 64, 128, 255, which become
// 48, 96, 191, or "#3060bf". A colour that canales cannot read gives the factory dark tone.
QString _oscurecer(const QString& color) {
    auto c = canales(color);
    if (!c) return PRIMARIO_OSCURO_DE_FABRICA;
    for (int& v : *c) v = int(v * 0.75);
    return hex(*c);
}

// Moves each channel 55 % of the way to 255, rounded down: "#64c800" is 100, 200, 0, which become
// 185, 230, 140, or "#b9e68c". The result cannot pass 255, and an unreadable colour gives white.
QString _aclarar(const QString& color) {
    auto c = canales(color);
    if (!c) return QStringLiteral("#ffffff");
    for (int& v : *c) v = int(v + (255 - v) * 0.55);
    return hex(*c);
}

QString color_de_la_caja(Database& db) {
    try {
        // A blank setting counts as none and gives COLOR_VENTAS, as a failed read does. Other text
        // is returned trimmed, without a check that it is a colour.
        const QString v = db.get_config(clave_config::COLOR_VENTAS_FONDO).trimmed();
        return v.isEmpty() ? COLOR_VENTAS : v;
    } catch (...) {
        return COLOR_VENTAS;
    }
}

QString color_del_rail(bool oscuro) { return oscuro ? O_PANEL : COLOR_RAIL; }

// Lightened on the dark theme so that it stands out from the dark background; there an unreadable
// colour comes out white, while the light theme passes it on unchanged.
QString color_de_seccion(const QString& color, bool oscuro) { return oscuro ? _aclarar(color) : color; }

// Sets the main colour and its dark tone together, so the two never belong to different choices.
// Blank text restores both factory colours. A name such as "red" is kept as the main colour, but
// its dark tone is the factory one, since _oscurecer reads only "#rrggbb".
QString aplicar_color(const QString& color) {
    const QString t = color.trimmed();
    if (t.isEmpty()) {
        primario = PRIMARIO_DE_FABRICA;
        primario_oscuro = PRIMARIO_OSCURO_DE_FABRICA;
    } else {
        primario = t;
        primario_oscuro = _oscurecer(t);
    }
    return primario;
}

QString cargar_color_guardado(Database& db) {
    try {
        return aplicar_color(db.get_config(clave_config::COLOR_SISTEMA));
    } catch (...) {
        // Applies the factory colours explicitly; otherwise a failed read would leave whatever
        // colour was in force before.
        return aplicar_color(QString());
    }
}

// Replaces all four values in one call: an empty argument goes back to the factory value and does
// not keep the current one. To change one of them, pass the other three as they are now.
void aplicar_apariencia(const QString& encabezado, const QString& texto_encabezado, const QString& zebra_,
                        const QString& familia_) {
    encabezado_tabla = o(encabezado, ENCABEZADO_TABLA_DE_FABRICA);
    texto_encabezado_tabla = o(texto_encabezado, TEXTO_ENCABEZADO_TABLA_DE_FABRICA);
    zebra = o(zebra_, ZEBRA_DE_FABRICA);
    familia = o(familia_, FAMILIA_DE_FABRICA);
}

bool preferencia_guardada(Database& db, const QString& clave) {
    try {
        // Just "1" means yes; a missing key, "0", "true" or a failed read all mean no.
        return db.get_config(clave) == QLatin1String("1");
    } catch (...) {
        return false;
    }
}

void guardar_preferencia(Database& db, const QString& clave, bool valor) {
    try {
        // Must write the same "1" that preferencia_guardada compares with.
        db.set_config(clave, valor ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (...) {
        // A preference that cannot be stored is simply not remembered.
    }
}

// Each reader shares its key with the writer below it. Until something is stored, the theme is
// light and the menu unfolded.
bool tema_oscuro_guardado(Database& db) { return preferencia_guardada(db, CLAVE_TEMA); }
void guardar_tema_oscuro(Database& db, bool oscuro) { guardar_preferencia(db, CLAVE_TEMA, oscuro); }
bool menu_plegado_guardado(Database& db) { return preferencia_guardada(db, CLAVE_MENU_PLEGADO); }
void guardar_menu_plegado(Database& db, bool plegado) { guardar_preferencia(db, CLAVE_MENU_PLEGADO, plegado); }

// Builds the whole sheet. The dark theme takes stripes and table header from its own fixed
// colours, so those set by aplicar_apariencia show on the light theme alone; PRIMARIO and FAMILIA
// apply to both.
QString hoja(bool oscuro) {
    const QString fondo = oscuro ? O_FONDO : FONDO;
    const QString panel = oscuro ? O_PANEL : QStringLiteral("#ffffff");
    const QString texto = oscuro ? O_TEXTO : TEXTO;
    const QString tenue = oscuro ? O_TEXTO_TENUE : TEXTO_TENUE;
    const QString borde = oscuro ? O_BORDE : BORDE;
    const QString zeb = oscuro ? O_ZEBRA : ZEBRA;
    const QString enc = oscuro ? O_ENCABEZADO : ENCABEZADO_TABLA;
    const QString texto_enc = oscuro ? O_TEXTO : TEXTO_ENCABEZADO_TABLA;
    const QString entrada = oscuro ? O_PANEL : QStringLiteral("#ffffff");
    const QString contorno = oscuro ? QStringLiteral("#6b7079") : QStringLiteral("#8a9099");
    const QString campos = QStringLiteral("QTextEdit, QLineEdit, QComboBox, QDateEdit, QDoubleSpinBox, QSpinBox");
    // The state is written on every selector because a comma separates complete selectors: one
    // ":focus" at the end would apply to QSpinBox alone.
    const QString campos_foco = QStringLiteral(
        "QTextEdit:focus, QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QDoubleSpinBox:focus, QSpinBox:focus");

    QString h;
    // The call with several arguments fills %1 to %3 in one pass, and the next arg() takes the
    // lowest number left, %4. The order of the calls must therefore follow the numbers. Quotes
    // around the family allow names with blanks.
    h += QStringLiteral("QWidget { background: %1; color: %2; font-family: \"%3\"; font-size: %4pt; }\n")
             .arg(fondo, texto, FAMILIA)
             .arg(PT_BASE);
    h += QStringLiteral("QLabel#encabezado { background: %1; color: white; font-size: %2pt; font-weight: bold; "
                        "padding: 18px 24px; }\n")
             .arg(PRIMARIO)
             .arg(PT_MEDIANA);
    // Labels need the transparent background because the QWidget rule above would otherwise paint
    // the page colour behind them, visible on top of a panel of another colour.
    h += QStringLiteral("QLabel#etiqueta { color: %1; font-size: %2pt; font-weight: bold; background: transparent; }\n")
             .arg(tenue)
             .arg(PT_CAMPO);
    h += QStringLiteral("QLabel#ayuda { color: %1; font-size: %2pt; background: transparent; }\n")
             .arg(TEXTO_MUY_TENUE)
             .arg(PT_CHICA);
    h += QStringLiteral("QLabel#aviso { color: %1; font-size: %2pt; background: transparent; }\n")
             .arg(PELIGRO)
             .arg(PT_CHICA);
    h += QStringLiteral("QTableView { background: %1; alternate-background-color: %2; border: 1px solid %3; "
                        "border-radius: 6px; font-size: %4pt; selection-background-color: %5; "
                        "selection-color: white; gridline-color: transparent; }\n")
             .arg(panel, zeb, borde)
             .arg(PT_CHICA)
             .arg(PRIMARIO);
    h += QStringLiteral("QHeaderView::section { background: %1; color: %2; border: none; padding: 8px; "
                        "font-size: %3pt; font-weight: bold; }\n")
             .arg(enc, texto_enc)
             .arg(PT_CHICA);
    // Has to stay ahead of the spin box rule below: both weigh the same, so the later one wins,
    // and this `padding` shorthand would otherwise undo its padding-right.
    h += QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 6px; "
                        "padding: 6px 8px; font-size: %5pt; }\n")
             .arg(campos, entrada, texto, borde)
             .arg(PT_CAMPO);
    h += QStringLiteral("%1 { border: 1px solid %2; }\n").arg(campos_foco, PRIMARIO);
    // The arrows keep Qt's native drawing; the padding keeps them clear of the editor.
    h += QStringLiteral("QSpinBox, QDoubleSpinBox { padding-right: 22px; }\n");
    // The drop-down list is a view of its own inside the combo box, so the rule for the closed
    // field does not give it selection colours.
    h += QStringLiteral("QComboBox QAbstractItemView { background: %1; alternate-background-color: %2; color: %3; "
                        "selection-background-color: %4; selection-color: white; }\n")
             .arg(entrada, zeb, texto, PRIMARIO);
    h += QStringLiteral("QRadioButton, QCheckBox { background: transparent; font-size: %1pt; spacing: 8px; }\n")
             .arg(PT_BASE);
    // Once the sheet touches QCheckBox Qt stops drawing the native indicator: give all of it.
    h += QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; "
                        "border: 2px solid %1; background: %2; }\n")
             .arg(contorno, entrada);
    h += QStringLiteral("QCheckBox::indicator { border-radius: 4px; }\n");
    // Half of the full width, 18 px plus a 2 px border on both sides, 22 in all, which makes the
    // square a circle.
    h += QStringLiteral("QRadioButton::indicator { border-radius: 11px; }\n");
    h += QStringLiteral("QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %1; }\n")
             .arg(PRIMARIO);
    // %1 appears twice and a single arg() fills both places.
    h += QStringLiteral("QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %1; "
                        "border-color: %1; }\n")
             .arg(PRIMARIO);
    h += QStringLiteral("QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %1; "
                        "background: %2; }\n")
             .arg(borde, fondo);
    h += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px; }\n")
             .arg(panel, texto, borde);
    return h;
}

QString hoja_de(const QWidget* padre) {
    // styleSheet() returns what was set on this very widget, not what it inherits, so a parent
    // styled through its window or the application falls to hoja().
    if (padre && !padre->styleSheet().isEmpty()) return padre->styleSheet();
    return hoja();
}

// The text goes on one button through setStyleSheet, as boton and pintar_respuestas do, and there
// it outranks the sheet of the window around it.
QString estilo_boton(const QString& fondo, const QString& color_texto, const QString& hover, const QString& borde) {
    // An empty `borde` gives "none"; "#ccc" would give "1px solid #ccc".
    const QString marco = borde.isEmpty() ? QStringLiteral("none") : QStringLiteral("1px solid ") + borde;
    QString s;
    s += QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 8px; "
                        "padding: 8px 16px; font-size: %4pt; font-weight: bold; }\n")
             .arg(fondo, color_texto, marco)
             .arg(PT_CHICA);
    // Without a hover colour the background repeats, so the button does not change under the
    // pointer.
    s += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(hover.isEmpty() ? fondo : hover);
    // Placed last so that, at equal weight, it wins over the hover rule when the pointer is on a
    // disabled button.
    s += QStringLiteral("QPushButton:disabled { background: %1; color: %2; }\n").arg(FONDO_ALT, TEXTO_MUY_TENUE);
    return s;
}

}  // namespace es
