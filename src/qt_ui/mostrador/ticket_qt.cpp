/*
 * Draws sales as ticket images for two dialogs: one views and prints a sale, the other edits the
 * settings a ticket is drawn with. Both put the image from `generar_ticket_imagen` into the same
 * kind of fixed preview box and show the error text there when drawing fails. In the settings
 * dialog the stored configuration fills the controls once; from then on `config_actual` reads them
 * back, for the preview and for saving alike. The preview draws a made-up sale, so it needs no
 * recorded one.
 */
#include "qt_ui/mostrador/ticket_qt.h"
#include "servicios/logo.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "venta/impresora.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "venta/ticket.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

using nlohmann::json;

namespace ticket_qt {

// A stored size outside this list is shown as its nearest entry, and saving then writes that
// entry: 25 opens as 24 and is stored as 24.
const std::vector<int> TAMANOS_LETRA = {20, 22, 24, 26, 28, 30};

QPixmap pixmap_de(const QImage& imagen) {
    // fromImage copies the pixels, so the pixmap outlives the image it came from.
    return QPixmap::fromImage(imagen.convertToFormat(QImage::Format_RGBA8888));
}

int ancho_util(const QScrollArea* area) {
    // Room for the vertical bar is set aside even while it is hidden, because the preview box has
    // no horizontal bar to bring a covered edge into view. With a width of 400, a bar of 16 and a
    // frame of 1, 400 - 16 - 2 - 2 leaves 380.
    const int ancho = area->width() - area->verticalScrollBar()->sizeHint().width() - 2 * area->frameWidth() - 2;
    // The floor keeps a very narrow area from asking for a zero or negative width.
    return std::max(50, ancho);
}

QPixmap ajustar_al_ancho(const QPixmap& pixmap, int ancho) {
    // A null pixmap has nothing to scale, and one of the right width is spared a needless
    // resampling. Otherwise the height follows the proportions: 576 x 1200 brought to a width of
    // 288 becomes 288 x 600.
    if (pixmap.isNull() || pixmap.width() == ancho) return pixmap;
    return pixmap.scaledToWidth(ancho, Qt::SmoothTransformation);
}

QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto) {
    return es::boton(texto, fondo, al_pulsar, color_texto);
}

QString nombre_del_negocio(Database& db, const QString& del_llamador) {
    // A name given by the caller wins over the stored one.
    if (!del_llamador.isEmpty()) return del_llamador;
    return db.get_config(clave_config::NOMBRE_FARMACIA, QStringLiteral("Mi Pastelería"));
}

Venta venta_de_muestra() {
    Venta v;
    v.poner(QStringLiteral("id"), 1);
    v.poner(QStringLiteral("fecha"), QStringLiteral("2026-08-30 12:34:56"));
    v.poner(QStringLiteral("total"), 550.0);
    v.poner(QStringLiteral("metodo_pago"), METODO_EFECTIVO);
    v.poner(QStringLiteral("recibido"), 600.0);
    v.poner(QStringLiteral("cambio"), 50.0);
    v.poner(QStringLiteral("cliente"), QStringLiteral("Cliente Mostrador"));
    v.poner(QStringLiteral("empleado_usuario"), QStringLiteral("mostrador"));
    return v;
}

std::vector<VentaDetalle> detalle_de_muestra() {
    auto linea = [](const char* nombre, const char* desc, int cantidad, double precio, double subtotal) {
        VentaDetalle d;
        d.poner(QStringLiteral("nombre_producto"), QString::fromUtf8(nombre));
        d.poner(QStringLiteral("variante_desc"), QString::fromUtf8(desc));
        d.poner(QStringLiteral("cantidad"), cantidad);
        d.poner(QStringLiteral("precio_unitario"), precio);
        d.poner(QStringLiteral("subtotal"), subtotal);
        return d;
    };
    return {linea("Pastel de Chocolate", "Grande / Con fresas", 1, 420.0, 420.0),
            linea("Galletas decoradas", "Paquete de 6", 2, 65.0, 130.0)};
}

}  // namespace ticket_qt

namespace {

using namespace ticket_qt;

QLabel* etiqueta(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setObjectName(QStringLiteral("etiqueta"));
    return l;
}

// The fixed-size preview box: the content keeps its own size, never a horizontal bar.
QScrollArea* caja_de_previa(QLabel*& vista) {
    auto* area = new QScrollArea;
    area->setFixedSize(ANCHO_PREVIA, ALTO_PREVIA);
    // The area does not size the label, so whoever changes its content must resize it too, as the
    // two functions below do.
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    vista = new QLabel;
    vista->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // setWidget makes the area the owner of the label; `vista` just lets the caller reach it.
    area->setWidget(vista);
    return area;
}

// Shows a drawn ticket in the box, scaled to the box's usable width.
void mostrar_en_caja(QScrollArea* area, QLabel* vista, const QImage& imagen) {
    const QPixmap p = ajustar_al_ancho(pixmap_de(imagen), ancho_util(area));
    vista->setWordWrap(false);
    vista->setPixmap(p);
    // After an error message the label still has the fixed width set for the text; the image fits
    // it because both use `ancho_util`.
    vista->resize(p.size());
}

void mostrar_texto_en_caja(QScrollArea* area, QLabel* vista, const QString& texto) {
    vista->setPixmap(QPixmap());
    vista->setWordWrap(true);
    vista->setText(texto);
    // The width is fixed before adjustSize, so that the text wraps at it and the label grows in
    // height, where the vertical bar can reach it.
    vista->setFixedWidth(ancho_util(area));
    vista->adjustSize();
}

std::optional<QString> ruta_logo(Database& db) {
    try {
        return logo::ruta_del_logo(db);
    } catch (...) {
        return std::nullopt;  // a ticket without its logo still prints
    }
}

// A whole number of the stored settings, read leniently for choosing list entries.
std::optional<double> numero(const ConfigTicket& config, const char* clave) {
    // Takes a JSON number or a text such as " 24 ", which is trimmed and gives 24. A missing key,
    // another type or a text that does not parse gives no value, and the caller then supplies its
    // own default.
    if (!config.is_object()) return std::nullopt;
    auto it = config.find(clave);
    if (it == config.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

// The index of the offered value nearest to `valor`; ties go to the earlier entry.
int indice_cercano(const std::vector<int>& ofrecidos, double valor) {
    // The strict comparison settles ties: for 27 among 20, 22, 24, 26, 28 and 30, both 26 and 28
    // are 1 away, so index 3, that of 26, stays. An empty list also gives 0, which is then no
    // valid position.
    int mejor = 0;
    for (int i = 1; i < int(ofrecidos.size()); ++i)
        if (std::abs(ofrecidos[size_t(i)] - valor) < std::abs(ofrecidos[size_t(mejor)] - valor)) mejor = i;
    return mejor;
}

bool bandera(const ConfigTicket& config, const char* clave) {
    // An absent key falls back on the default configuration, which has to contain it, since at()
    // throws otherwise. A value that is present but neither boolean nor number reads as false, so
    // the text "true" does not switch an option on.
    const json& v = config.is_object() && config.contains(clave) ? config.at(clave) : TICKET_CONFIG_DEFAULT().at(clave);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    return false;
}

QString etiqueta_posicion(const QString& valor) {
    for (const auto& [v, etiqueta] : POSICIONES_CAMPO_EXTRA)
        if (v == valor) return etiqueta;
    // A value with no known label is shown as it is, not left blank.
    return valor;
}

const std::shared_ptr<const QStringList> COLUMNAS_CAMPO =
    std::make_shared<const QStringList>(QStringList{QStringLiteral("texto"), QStringLiteral("posicion")});

// The values go in by position, in the order of COLUMNAS_CAMPO.
Fila fila_campo(const CampoExtra& c) { return Fila(COLUMNAS_CAMPO, {c.texto, c.posicion}); }

}  // namespace

// ---------------------------------------------------------------- DialogoTicket

DialogoTicket::DialogoTicket(QWidget* padre, Database& db, const Venta& venta, const std::vector<VentaDetalle>& detalle,
                             const QString& nombre_negocio)
    : QDialog(padre), db_(db) {
    // A sale with no id, or a null one, gets number 0 and the title "Ticket #000000"; id 42 gives
    // "Ticket #000042".
    const qint64 id = venta.contiene("id") && !venta.es_nulo("id") ? venta.entero("id") : 0;
    const QString titulo = QStringLiteral("Ticket #%1").arg(id, 6, 10, QLatin1Char('0'));
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("🧾"), .titulo = titulo, .margenes = {20, 16, 20, 16}, .espaciado = 0});

    area_ = caja_de_previa(vista_);
    cuerpo->addWidget(area_, 0, Qt::AlignHCenter);

    // The ticket is drawn once and the image kept, so screen and printer get the same one. A
    // failure does not stop the dialog from opening: the message takes the ticket's place, and the
    // empty `imagen_` makes `imprimir` return at once. The reset also covers an image that was
    // drawn but could not be shown.
    try {
        imagen_ = generar_ticket_imagen(nombre_del_negocio(db, nombre_negocio), venta, detalle, db.get_ticket_config(),
                                        ruta_logo(db).value_or(QString()));
        mostrar_en_caja(area_, vista_, *imagen_);
    } catch (...) {
        imagen_.reset();
        mostrar_texto_en_caja(area_, vista_,
                              QStringLiteral("No se pudo generar el ticket:\n") +
                                  messagebox::texto_del_error(std::current_exception()));
    }

    cuerpo->addSpacing(14);
    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    botones->addStretch(1);
    imprimir_ = _boton(QStringLiteral("🖨 Imprimir"), es::PRIMARIO, [this] { imprimir(); });
    botones->addWidget(imprimir_);
    botones->addWidget(_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(botones);

    setStyleSheet(es::hoja_de(padre));
}

void DialogoTicket::imprimir() {
    if (!imagen_) return;
    // The printer is settled before the job starts, and the job holds its own copies of the image
    // and the printer, so it touches neither the dialog nor the database.
    const std::optional<QString> impresora = impresora_para_imprimir(db_.listar_impresoras());
    // The spooler may take up to 30 s to answer: the counter goes on meanwhile, and a
    // ticket closed before the answer hears nothing of it.
    segundo_plano::correr<Resultado>(
        this, [imagen = *imagen_, impresora] { return imprimir_imagen(imagen, impresora); },
        [this](const Resultado& r) {
            if (r.exito) {
                messagebox::showinfo(QStringLiteral("Enviado"), QStringLiteral("El ticket se mandó a la impresora."),
                                     this);
            } else {
                messagebox::showerror(
                    QStringLiteral("No se pudo imprimir"),
                    r.mensaje() + QStringLiteral("\n\nRevisa la impresora en Configuración → Implementación → Impresoras."),
                    this);
            }
        },
        imprimir_);
}

// ---------------------------------------------------------------- DialogoConfigTicket

DialogoConfigTicket::DialogoConfigTicket(QWidget* padre, Database& db, const QString& nombre_negocio)
    : QDialog(padre), db_(db), nombre_negocio_(nombre_del_negocio(db, nombre_negocio)) {
    // Looked up once and reused by each preview; an empty path stands for no logo.
    ruta_logo_ = ruta_logo(db).value_or(QString());
    const ConfigTicket guardada = db.get_ticket_config();

    QVBoxLayout* marco = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("🧾"), .titulo = QStringLiteral("Configuración del ticket"),
               .margenes = {20, 16, 20, 16}});
    // Two columns side by side: the settings and the live preview.
    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(16);
    marco->addLayout(cuerpo, 1);

    // ---- settings column ----
    auto* ajustes = new QVBoxLayout;
    cuerpo->addLayout(ajustes, 1);
    auto* rejilla = new QGridLayout;
    ajustes->addLayout(rejilla);

    familia_ = new QComboBox;
    for (const FuenteTicket& f : FUENTES_TICKET) familia_->addItem(f.familia);
    {
        // A stored configuration that is not an object, lacks the key or holds something other
        // than text gives an empty name. findText answers -1 for a name that is not offered, and
        // max turns that into the first font.
        const QString f = guardada.is_object() && guardada.contains("fuente_familia") &&
                                  guardada.at("fuente_familia").is_string()
                              ? QString::fromStdString(guardada.at("fuente_familia").get<std::string>())
                              : QString();
        familia_->setCurrentIndex(std::max(0, familia_->findText(f)));
    }
    tamano_ = new QComboBox;
    for (int t : TAMANOS_LETRA) tamano_->addItem(QString::number(t), t);
    tamano_->setCurrentIndex(indice_cercano(TAMANOS_LETRA, numero(guardada, "fuente_tamano").value_or(20)));

    papel_ = new QComboBox;
    // `pixeles` grows in step with the combo box, so the nearest index found in one is valid in
    // the other.
    std::vector<int> pixeles;
    for (const auto& [etiqueta_papel, px] : ANCHOS_PAPEL_TICKET) {
        papel_->addItem(etiqueta_papel, px);
        pixeles.push_back(px);
    }
    papel_->setCurrentIndex(indice_cercano(pixeles, numero(guardada, "ancho_papel_px").value_or(576)));

    escala_ = new QComboBox;
    for (int e : ESCALAS_CONTENIDO_TICKET) escala_->addItem(QStringLiteral("%1%").arg(e), e);
    // A scale that is not offered shows the nearest offered one, like the size and the paper.
    escala_->setCurrentIndex(indice_cercano(ESCALAS_CONTENIDO_TICKET, numero(guardada, "escala_contenido").value_or(100)));

    rejilla->addWidget(etiqueta(QStringLiteral("Tipo de letra:")), 0, 0);
    rejilla->addWidget(familia_, 0, 1);
    rejilla->addWidget(etiqueta(QStringLiteral("Tamaño de letra:")), 1, 0);
    rejilla->addWidget(tamano_, 1, 1);
    rejilla->addWidget(etiqueta(QStringLiteral("Papel (ajustar al ancho):")), 2, 0);
    rejilla->addWidget(papel_, 2, 1);
    rejilla->addWidget(etiqueta(QStringLiteral("Escala del contenido:")), 3, 0);
    rejilla->addWidget(escala_, 3, 1);
    rejilla->setColumnStretch(1, 1);

    logo_ = new QCheckBox(QStringLiteral("Imprimir el logo del negocio"));
    logo_->setChecked(bandera(guardada, "mostrar_logo"));
    negrita_ = new QCheckBox(QStringLiteral("Negritas"));
    negrita_->setChecked(bandera(guardada, "negrita"));
    ajustes->addWidget(logo_);
    ajustes->addWidget(negrita_);

    auto* grupo = new QGroupBox(QStringLiteral("Datos fijos del negocio"));
    auto* lg = new QVBoxLayout(grupo);
    auto* ayuda = new QLabel(QStringLiteral(
        "Salen en TODOS los tickets: el RFC que le piden para facturar, la dirección, el teléfono, un «Síguenos en "
        "Facebook». Cada uno va donde tú digas — junto a los datos de la venta, o hasta abajo del ticket."));
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    lg->addWidget(ayuda);

    Filas filas;
    const json campos = guardada.is_object() && guardada.contains("campos_extra") ? guardada.at("campos_extra")
                                                                                   : json::array();
    for (const CampoExtra& c : campos_extra_activos(campos)) filas.push_back(fila_campo(c));
    // Until saving, the fixed lines live in the rows of this model, from which `config_actual`
    // reads them. A row holds the position's value; its label is looked up for display.
    modelo_campos_ = new ModeloTabla(
        {Columna{QStringLiteral("Texto"), [](const Fila& f) { return QVariant(f.texto("texto")); }, 300,
                 [](const Fila& f) { return QVariant(f.texto("texto").toLower()); }},
         Columna{QStringLiteral("¿Dónde sale?"),
                 [](const Fila& f) { return QVariant(etiqueta_posicion(f.texto("posicion"))); }, 200,
                 [](const Fila& f) { return QVariant(f.texto("posicion")); }}},
        std::move(filas), {}, {}, this);
    std::tie(tabla_campos_, proxy_campos_) = armar_tabla(modelo_campos_);
    tabla_campos_->setMaximumHeight(140);
    tabla_campos_->setMinimumHeight(120);  // a few lines stay in view however tall the window
    lg->addWidget(tabla_campos_);

    auto* fila_nueva = new QHBoxLayout;
    texto_campo_ = new QLineEdit;
    texto_campo_->setPlaceholderText(QStringLiteral("Ej: RFC ABC123456T1A"));
    texto_campo_->setMinimumWidth(240);
    posicion_campo_ = new QComboBox;
    for (const auto& [valor, etiqueta_pos] : POSICIONES_CAMPO_EXTRA) posicion_campo_->addItem(etiqueta_pos, valor);
    posicion_campo_->setCurrentIndex(posicion_campo_->findData(POSICION_FINAL));
    fila_nueva->addWidget(texto_campo_, 1);
    fila_nueva->addWidget(posicion_campo_);
    fila_nueva->addWidget(_boton(QStringLiteral("Agregar"), es::EXITO, [this] { agregar_campo(); }));
    fila_nueva->addWidget(
        _boton(QStringLiteral("Quitar"), es::FONDO_ALT, [this] { quitar_campo(); }, es::TEXTO_BOTON_NEUTRO));
    lg->addLayout(fila_nueva);
    ajustes->addWidget(grupo);
    connect(texto_campo_, &QLineEdit::returnPressed, this,
            [this] { messagebox::proteger(this, [this] { agregar_campo(); }); });

    ajustes->addSpacing(12);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(_boton(QStringLiteral("Guardar"), es::EXITO, [this] { guardar(); }));
    botones->addWidget(_boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    ajustes->addLayout(botones);
    ajustes->addStretch(1);

    // ---- preview column ----
    auto* grupo_previa = new QGroupBox(QStringLiteral("Vista previa"));
    auto* lp = new QVBoxLayout(grupo_previa);
    area_ = caja_de_previa(vista_);
    lp->addWidget(area_);
    cuerpo->addWidget(grupo_previa, 0, Qt::AlignTop);

    // Every change redraws; a drawing error stays in the box and never leaves the slot.
    auto redibujar = [this] { previa(); };
    // Connected after the controls have received their stored values, so filling them does not set
    // off a series of drawings.
    for (QComboBox* c : {familia_, tamano_, papel_, escala_})
        connect(c, &QComboBox::currentIndexChanged, this, redibujar);
    for (QCheckBox* c : {logo_, negrita_}) connect(c, &QCheckBox::toggled, this, redibujar);
    // `agregar_campo` and `quitar_campo` do not call `previa` themselves: their new rows reach the
    // preview through this reset signal.
    connect(modelo_campos_, &QAbstractItemModel::modelReset, this, redibujar);

    setStyleSheet(es::hoja_de(padre));
    // Until this is set `previa` returns at once, since `config_actual` reads the controls and the
    // table model and needs them in place. The first drawing is then asked for by hand.
    construido_ = true;
    previa();
    // The toolkit would open a top-level window at two thirds of the screen's height and
    // squeeze the wrapped help text over the table; open it at the size it asks for.
    resize(sizeHint());
}

// Starts from an empty object, not from the stored configuration, so a new setting must be added
// here to reach the preview and the store. Letter size, paper and scale come from the item data,
// not the visible label: the entry "100%" yields the number 100.
ConfigTicket DialogoConfigTicket::config_actual() const {
    std::vector<CampoExtra> campos;
    // The lines are taken from the model and not from the proxy, so their order does not depend on
    // how the view arranges them.
    for (const Fila& f : modelo_campos_->filas) campos.push_back({f.texto("texto"), f.texto("posicion")});
    ConfigTicket c = json::object();
    c["fuente_familia"] = familia_->currentText().toStdString();
    c["fuente_tamano"] = tamano_->currentData().toInt();
    c["mostrar_logo"] = logo_->isChecked();
    c["negrita"] = negrita_->isChecked();
    c["campos_extra"] = campos_extra_a_json(campos);
    c["ancho_papel_px"] = papel_->currentData().toInt();
    c["escala_contenido"] = escala_->currentData().toInt();
    return c;
}

// Draws with the unsaved settings, so trying out a change writes nothing to the database.
void DialogoConfigTicket::previa() {
    if (!construido_) return;
    try {
        imagen_previa_ = generar_ticket_imagen(nombre_negocio_, venta_de_muestra(), detalle_de_muestra(),
                                               config_actual(), ruta_logo_);
        mostrar_en_caja(area_, vista_, imagen_previa_);
    } catch (...) {
        // A null image replaces the former one, so `imagen_previa_` does not hold a drawing of
        // older settings while the box shows an error.
        imagen_previa_ = QImage();
        mostrar_texto_en_caja(area_, vista_,
                              QStringLiteral("No se pudo generar la vista previa:\n") +
                                  messagebox::texto_del_error(std::current_exception()));
    }
}

// Blank text is ignored without a message, and a line equal to an existing one is accepted. The
// rows are copied, extended and handed back whole. The text is cleared for the next line, while
// the chosen position stays.
void DialogoConfigTicket::agregar_campo() {
    const QString texto = texto_campo_->text().trimmed();
    if (texto.isEmpty()) return;
    Filas filas = modelo_campos_->filas;
    filas.push_back(fila_campo({texto, posicion_campo_->currentData().toString()}));
    modelo_campos_->poner(std::move(filas));
    texto_campo_->clear();
}

void DialogoConfigTicket::quitar_campo() {
    const QModelIndexList elegidas = tabla_campos_->selectionModel()->selectedRows();
    if (elegidas.isEmpty()) return;
    // The selection follows the order on screen, so it is mapped to the source model, whose row
    // number is the position in `filas`. An index that maps to nothing has row -1, which the check
    // below stops.
    const int n = proxy_campos_->mapToSource(elegidas.first()).row();
    if (n < 0 || n >= int(modelo_campos_->filas.size())) return;
    Filas filas = modelo_campos_->filas;
    filas.erase(filas.begin() + n);
    modelo_campos_->poner(std::move(filas));
}

// The order matters: if storing throws, `guardado` is not set and the dialog is not accepted, so
// the edits are still in the controls.
void DialogoConfigTicket::guardar() {
    db_.set_ticket_config(config_actual());
    guardado = true;
    accept();
}
