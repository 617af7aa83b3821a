/*
 * Maps short stored keys to header colours, zebra colours and font families, and lets the user
 * choose among them in a dialog. cargar_apariencia reads the keys from the settings, turns each
 * into its value through the lookup functions and hands the result to es:: in one call.
 * DialogoApariencia fills its lists from the same tables, keeps the choices in its widgets until
 * guardar writes them, and then runs cargar_apariencia again so that the new look is taken from
 * what was stored. The colour of the Caja is the exception: it is stored as a colour, not as a
 * key.
 */
#include "qt_ui/kit/apariencia_qt.h"

#include "almacen/database.h"
#include "base/claves_config.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace apariencia {

// The row order is the order of the dialog's list, and the first row is what the list shows for an
// unknown key. Keys are what the settings hold, so renaming one turns every saved choice of it
// into the grey fallback; labels and colours can change freely.
const std::vector<ColorEncabezado> COLORES_ENCABEZADO = {
    {QStringLiteral("gris"), QStringLiteral("Gris azulado"), QStringLiteral("#e3e7ef"), QStringLiteral("#222222")},
    {QStringLiteral("azul"), QStringLiteral("Azul institucional"), QString(), QStringLiteral("white")},
    {QStringLiteral("marino"), QStringLiteral("Marino oscuro"), QStringLiteral("#2c3e50"), QStringLiteral("white")},
    {QStringLiteral("verde"), QStringLiteral("Verde bosque"), QStringLiteral("#2e7d32"), QStringLiteral("white")},
    {QStringLiteral("carbon"), QStringLiteral("Gris carbón"), QStringLiteral("#37474f"), QStringLiteral("white")},
    {QStringLiteral("rosa"), QStringLiteral("Rosa pastel"), QStringLiteral("#f8d7e3"), QStringLiteral("#4a2733")},
    {QStringLiteral("morado"), QStringLiteral("Morado"), QStringLiteral("#6a1b9a"), QStringLiteral("white")},
    {QStringLiteral("violeta"), QStringLiteral("Violeta"), QStringLiteral("#7e57c2"), QStringLiteral("white")},
};

// "plano" gets no special treatment in the code: it is an ordinary row whose colour is white.
const std::vector<EstiloZebra> ESTILOS_ZEBRA = {
    {QStringLiteral("gris"), QStringLiteral("Gris claro"), QStringLiteral("#f2f4f8")},
    {QStringLiteral("azul"), QStringLiteral("Azul pálido"), QStringLiteral("#eaf1fb")},
    {QStringLiteral("verde"), QStringLiteral("Verde pálido"), QStringLiteral("#eafaf0")},
    {QStringLiteral("amarillo"), QStringLiteral("Amarillo pálido"), QStringLiteral("#fff8e1")},
    {QStringLiteral("rosa"), QStringLiteral("Rosa pálido"), QStringLiteral("#fdeef3")},
    {QStringLiteral("violeta"), QStringLiteral("Violeta pálido"), QStringLiteral("#f3eefb")},
    {QStringLiteral("plano"), QStringLiteral("Sin zebra (plano)"), QStringLiteral("#ffffff")},
};

// The label may carry a remark, as in "Georgia (con serifa)"; only the third string is the family
// name handed on to the interface.
const std::vector<Fuente> FUENTES = {
    {QStringLiteral("segoe"), QStringLiteral("Segoe UI (predeterminada)"), QStringLiteral("Segoe UI")},
    {QStringLiteral("calibri"), QStringLiteral("Calibri"), QStringLiteral("Calibri")},
    {QStringLiteral("arial"), QStringLiteral("Arial"), QStringLiteral("Arial")},
    {QStringLiteral("verdana"), QStringLiteral("Verdana"), QStringLiteral("Verdana")},
    {QStringLiteral("tahoma"), QStringLiteral("Tahoma"), QStringLiteral("Tahoma")},
    {QStringLiteral("trebuchet"), QStringLiteral("Trebuchet MS"), QStringLiteral("Trebuchet MS")},
    {QStringLiteral("century_gothic"), QStringLiteral("Century Gothic"), QStringLiteral("Century Gothic")},
    {QStringLiteral("corbel"), QStringLiteral("Corbel"), QStringLiteral("Corbel")},
    {QStringLiteral("georgia"), QStringLiteral("Georgia (con serifa)"), QStringLiteral("Georgia")},
    {QStringLiteral("consolas"), QStringLiteral("Consolas (monoespaciada)"), QStringLiteral("Consolas")},
};

// "marino" gives (#2c3e50, white); "azul" has an empty background, so it gives es::PRIMARIO with
// white text. The comparison is exact, including case.
std::pair<QString, QString> color_encabezado(const QString& clave) {
    for (const auto& c : COLORES_ENCABEZADO)
        if (c.clave == clave) return {c.fondo.isEmpty() ? es::PRIMARIO : c.fondo, c.texto};
    // An unknown or empty key lands here. The values repeat the "gris" row, so a change to that
    // row has to be made here as well.
    return {QStringLiteral("#e3e7ef"), QStringLiteral("#222222")};
}

QString color_zebra(const QString& clave) {
    for (const auto& z : ESTILOS_ZEBRA)
        if (z.clave == clave) return z.color;
    // Same colour as the "gris" row of ESTILOS_ZEBRA; keep the two equal.
    return QStringLiteral("#f2f4f8");
}

QString familia_de(const QString& clave) {
    for (const auto& f : FUENTES)
        if (f.clave == clave) return f.familia;
    return QStringLiteral("Segoe UI");
}

void cargar_apariencia(Database& db) {
    // The system colour first: the header choice "azul" resolves to it.
    es::cargar_color_guardado(db);
    // All three reads finish before the look is applied, so a failure in any of them gives the
    // defaults for all and not a mix of saved and default parts.
    try {
        // Two fallbacks work in turn: the default passed to get_config covers a missing setting,
        // and the lookup covers a stored key that no longer has a row.
        const auto [fondo, texto] =
            color_encabezado(db.get_config(clave_config::COLOR_ENCABEZADO_TABLA, QStringLiteral("gris")));
        const QString z = color_zebra(db.get_config(clave_config::ESTILO_ZEBRA_TABLA, QStringLiteral("gris")));
        const QString f = familia_de(db.get_config(clave_config::FUENTE_SISTEMA, QStringLiteral("segoe")));
        es::aplicar_apariencia(fondo, texto, z, f);
    } catch (...) {
        es::aplicar_apariencia();
    }
}


}  // namespace apariencia

namespace {

QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto = QStringLiteral("white")) {
    return es::boton(texto, fondo, al_pulsar, color_texto);
}

// One entry per table row: the label shown, the key carried; starts on `elegido` or the first row.
template <typename Fila>
QComboBox* _combo(const std::vector<Fila>& opciones, const QString& elegido) {
    auto* c = new QComboBox;
    for (const auto& o : opciones) c->addItem(o.etiqueta, o.clave);
    // findData searches the carried keys, not the labels: "verde" in ESTILOS_ZEBRA gives 2, and a
    // key without a row gives -1, which becomes row 0.
    const int i = c->findData(elegido);
    c->setCurrentIndex(i >= 0 ? i : 0);
    return c;
}

// The object name is what a style sheet can select on to tell hints from captions. Word wrap makes
// the height depend on the width, which is why the dialog's constructor works out its minimum
// height at the end.
QLabel* _etiqueta(const QString& texto, bool ayuda) {
    auto* l = new QLabel(texto);
    l->setObjectName(ayuda ? QStringLiteral("ayuda") : QStringLiteral("etiqueta"));
    l->setWordWrap(true);
    return l;
}

// An unknown key selects the first row. Passing -1 on would clear the selection, and guardar would
// then store an empty key.
void fijar_clave(QComboBox* c, const QString& clave) {
    const int i = c->findData(clave);
    c->setCurrentIndex(i >= 0 ? i : 0);
}

}  // namespace

// Keeps a reference to the database for guardar, so the database must outlive the dialog. The
// lists start from the stored settings, not from the look now applied.
DialogoApariencia::DialogoApariencia(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(this, {.emoji = QStringLiteral("🎨"),
                                                           .titulo = QStringLiteral("Apariencia"),
                                                           .ancho_minimo = 560,
                                                           .margenes = {24, 18, 24, 20},
                                                           .espaciado = 12});

    // Reads that only feed the dialog fall back to the factory choice.
    auto leer = [&db](const QString& clave, const QString& por_omision) {
        // Each read has its own catch, so one setting that fails does not reset the others.
        try {
            return db.get_config(clave, por_omision);
        } catch (...) {
            return por_omision;
        }
    };

    auto* tablas = new QGroupBox(QStringLiteral("Tablas"));
    auto* lt = new QVBoxLayout(tablas);
    lt->addWidget(_etiqueta(QStringLiteral("El resaltado alternado (zebra) siempre corre por filas: las tablas de "
                                           "este sistema no pueden alternar por columnas."),
                            true));
    lt->addWidget(_etiqueta(QStringLiteral("Color de encabezado"), false));
    encabezado_ = _combo(apariencia::COLORES_ENCABEZADO,
                         leer(clave_config::COLOR_ENCABEZADO_TABLA, QStringLiteral("gris")));
    lt->addWidget(encabezado_);
    lt->addWidget(_etiqueta(QStringLiteral("Estilo de zebra"), false));
    zebra_ = _combo(apariencia::ESTILOS_ZEBRA, leer(clave_config::ESTILO_ZEBRA_TABLA, QStringLiteral("gris")));
    lt->addWidget(zebra_);
    cuerpo->addWidget(tablas);

    auto* letra = new QGroupBox(QStringLiteral("Letra"));
    auto* ll = new QVBoxLayout(letra);
    ll->addWidget(_etiqueta(QStringLiteral("La tipografía de todo el sistema. El tamaño no se toca aquí: Qt lo "
                                           "ajusta solo según la pantalla."),
                            true));
    fuente_ = _combo(apariencia::FUENTES, leer(clave_config::FUENTE_SISTEMA, QStringLiteral("segoe")));
    ll->addWidget(fuente_);
    cuerpo->addWidget(letra);

    auto* caja = new QGroupBox(QStringLiteral("Color de la Caja"));
    auto* lc = new QVBoxLayout(caja);
    lc->addWidget(_etiqueta(QStringLiteral("Va aparte del color del sistema: es la pantalla que se mira todo el "
                                           "día, y muchos negocios la quieren distinta sin repintar el resto."),
                            true));
    // The default is empty on purpose: a missing, blank or unreadable setting all end up as an
    // empty string, and the next line swaps it for the factory colour.
    color_caja_ = leer(clave_config::COLOR_VENTAS_FONDO, QString()).trimmed();
    if (color_caja_.isEmpty()) color_caja_ = apariencia::COLOR_CAJA_DE_FABRICA;
    muestra_ = new QLabel;
    muestra_->setMinimumHeight(46);
    lc->addWidget(muestra_);
    auto* fila_color = new QHBoxLayout;
    fila_color->addWidget(_boton(QStringLiteral("Elegir color…"), es::PRIMARIO, [this] { elegir_color_caja(); }));
    fila_color->addStretch(1);
    lc->addLayout(fila_color);
    cuerpo->addWidget(caja);

    cuerpo->addStretch(1);
    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(0, 14, 0, 0);
    botones->addStretch(1);
    botones->addWidget(_boton(QStringLiteral("Restaurar lo de fábrica"), es::FONDO_ALT,
                              [this] { restaurar_de_fabrica(); }, es::TEXTO_BOTON_NEUTRO));
    botones->addWidget(_boton(QStringLiteral("Guardar"), es::EXITO, [this] { guardar(); }));
    botones->addWidget(_boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(botones);

    // Needs both muestra_ and color_caja_ set. The swatch's own style sheet takes precedence over
    // the one given to the dialog next.
    pintar_muestra();
    setStyleSheet(es::hoja_de(padre));
    // Wrapped hints inside group boxes: the toolkit's first size ignores the height they
    // need at this width and squeezes the lists; ask for that height as the minimum.
    ensurePolished();
    // The order matters: polishing applies the sheet's fonts and paddings, activating the layout
    // recomputes it with them, and only then is the height for the minimum width right.
    layout()->activate();
    // Only ever raises the minimum: a needed height of 640 against a minimum of 500 sets 640. A
    // layout without height for width answers -1 and changes nothing.
    if (const int alto = heightForWidth(minimumWidth()); alto > minimumHeight()) setMinimumHeight(alto);
}

// These three answer the key carried by the selected row, never its visible label.
QString DialogoApariencia::clave_encabezado() const { return encabezado_->currentData().toString(); }
QString DialogoApariencia::clave_zebra() const { return zebra_->currentData().toString(); }
QString DialogoApariencia::clave_fuente() const { return fuente_->currentData().toString(); }

// Must run after every change of color_caja_, since the swatch keeps its own copy of the colour in
// its text and sheet.
void DialogoApariencia::pintar_muestra() {
    muestra_->setText(QStringLiteral("  ") + color_caja_);
    muestra_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; "
                                           "border-radius: 6px; padding: 10px; }")
                                .arg(color_caja_, es::TEXTO_VENTAS));
}

// When no colour comes back, the previous one and the swatch stay as they were.
void DialogoApariencia::elegir_color_caja() {
    if (auto c = messagebox::elegir_color(this, color_caja_, QStringLiteral("Color de la Caja"))) {
        color_caja_ = *c;
        pintar_muestra();
    }
}

// Changes only what the dialog shows; nothing is stored until guardar, so cancelling still keeps
// the saved look. The keys are the same defaults that cargar_apariencia uses.
void DialogoApariencia::restaurar_de_fabrica() {
    fijar_clave(encabezado_, QStringLiteral("gris"));
    fijar_clave(zebra_, QStringLiteral("gris"));
    fijar_clave(fuente_, QStringLiteral("segoe"));
    color_caja_ = apariencia::COLOR_CAJA_DE_FABRICA;
    pintar_muestra();
}

void DialogoApariencia::guardar() {
    // A failed store ends the save here: `guardado` stays no and the caller does not repaint.
    db_.set_config(clave_config::COLOR_ENCABEZADO_TABLA, clave_encabezado());
    db_.set_config(clave_config::ESTILO_ZEBRA_TABLA, clave_zebra());
    db_.set_config(clave_config::FUENTE_SISTEMA, clave_fuente());
    db_.set_config(clave_config::COLOR_VENTAS_FONDO, color_caja_);
    // Has to follow the writes, because it reads the keys back from the settings.
    apariencia::cargar_apariencia(db_);
    // Set before accept, which closes the dialog, so that whoever reacts to the closing already
    // finds it true.
    guardado = true;
    accept();
}
