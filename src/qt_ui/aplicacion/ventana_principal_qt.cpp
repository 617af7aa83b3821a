/*
 * Builds and runs the main window: a top bar, a side rail and a stack of pages made from one
 * navigation table. Construction creates the pages the user may see; mostrar then switches the
 * stack, repaints the rail and refreshes the page shown. Three timers keep the counters, the
 * periodic backup and the changes made from the phone up to date. Closing passes through
 * closeEvent, which settles held sales, notes, the open shift and a final backup in that order.
 * Changing user goes through the same close before a new window takes over.
 */
#include "qt_ui/kit/apariencia_qt.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"

#include "qt_ui/aplicacion/avisos_qt.h"
#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/aplicacion/login_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "servicios/respaldos.h"
#include "base/rutas.h"
#include "base/utilidades.h"

#include "qt_ui/trastienda/pedidos_qt.h"
#include "qt_ui/aplicacion/servidor_de_la_ventana_qt.h"
#include "qt_ui/configuracion/actualizacion_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace app_qt {

// ---- navigation table ----

namespace {
// The factory system colour, taken before any saved colour is applied: the
// catalogue section keeps it whatever colour the business chooses.
const QString AZUL_DE_FABRICA = QStringLiteral("#1565c0");
}  // namespace

// The table is built on the first call and lives until the program ends. The rail keeps pointers
// to its items while it is being built, so the returned reference must stay stable.
const std::vector<Grupo>& GRUPOS() {
    static const std::vector<Grupo> grupos = {
        {QStringLiteral("catalogo"), QStringLiteral("Catálogo"), QStringLiteral("📦"), AZUL_DE_FABRICA,
         {{QStringLiteral("inventario"), QStringLiteral("📦 Inventario"), Derecho::ninguno, {}},
          {QStringLiteral("proveedores"), QStringLiteral("🚚 Proveedores"), Derecho::administrador, {}},
          {QStringLiteral("compras"), QStringLiteral("📥 Compras"), Derecho::administrador, {}}}},
        {QStringLiteral("personas"), QStringLiteral("Personas"), QStringLiteral("👥"), QStringLiteral("#00897b"),
         {{QStringLiteral("clientes"), QStringLiteral("👥 Clientes"), Derecho::ninguno, {}},
          {QStringLiteral("empleados"), QStringLiteral("👤 Empleados"), Derecho::administrador, {}}}},
        {QStringLiteral("cobros"), QStringLiteral("Cobros y servicios"), QStringLiteral("💳"), QStringLiteral("#6a4c93"),
         {{QStringLiteral("movimientos"), QStringLiteral("🔄 Entradas y Salidas"), Derecho::ninguno, {}},
          {QStringLiteral("servicios"), QStringLiteral("✨ Servicios"), Derecho::ninguno, {}},
          {QStringLiteral("promociones"), QStringLiteral("🏷 Promociones"), Derecho::ninguno, {}}}},
        {QStringLiteral("administracion"), QStringLiteral("Administración"), QStringLiteral("📊"),
         QStringLiteral("#8d6e63"),
         {{QStringLiteral("tickets"), QStringLiteral("🧾 Tickets"), Derecho::ninguno, {}},
          {QStringLiteral("reportes"), QStringLiteral("📊 Reportes / Balance"), Derecho::permiso,
           &PermisosCajero::ver_reportes},
          {QStringLiteral("auditoria"), QStringLiteral("🔍 Auditoría"), Derecho::administrador, {}},
          {QStringLiteral("app_movil"), QStringLiteral("📱 Dorvena Móvil"), Derecho::administrador, {}}}},
    };
    return grupos;
}

// The sale page stands outside the groups: the rail creates it first, without asking puede_ver or
// hay_pantalla.
const ItemRail& VENTAS() {
    static const ItemRail ventas{QStringLiteral("ventas"), QStringLiteral("🛒 Caja"), Derecho::ninguno, {}};
    return ventas;
}

// The page tips are kept with the other tips.
const std::map<QString, QString>& AYUDAS() { return ayudas::AYUDAS; }

// Administrators pass at once, whatever the item asks for. For a cashier, "proveedores" is refused
// outright, while "reportes" follows the ver_reportes flag read through the member pointer. An
// item that asks for a permission but carries no pointer is refused.
bool puede_ver(const ItemRail& item, bool es_admin, const PermisosCajero& permisos) {
    if (item.derecho == Derecho::ninguno || es_admin) return true;
    if (item.derecho == Derecho::administrador) return false;
    return item.permiso && permisos.*item.permiso;
}

// ---- page factory ----

namespace {

// Pages that change the catalogue or the stock tell the sale page to search again.
const QStringList CAMBIAN_EL_CATALOGO = {QStringLiteral("inventario"), QStringLiteral("proveedores"),
                                         QStringLiteral("compras"), QStringLiteral("movimientos")};

// A page that only says why it is not there: its name, large, over a grey line, centred.
void armar_pagina_ausente(QWidget* w, const QString& etiqueta, const QString& color, const QString& porque) {
    auto* l = new QVBoxLayout(w);
    // This stretch and the one after the labels share the free height equally, which keeps the
    // text in the middle.
    l->addStretch();
    auto* t = new QLabel(etiqueta, w);
    t->setAlignment(Qt::AlignCenter);
    t->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold; color: %1;").arg(color));
    auto* e = new QLabel(porque, w);
    e->setObjectName(QStringLiteral("ayuda"));
    e->setAlignment(Qt::AlignCenter);
    e->setWordWrap(true);
    l->addWidget(t);
    l->addWidget(e);
    l->addStretch();
}

// Page protocol: its errors stay with the page, which keeps what it showed.
void refrescar_pagina(Pantalla* pagina) {
    // Null is accepted on purpose: callers pass the result of a qobject_cast or of pagina_actual
    // directly.
    if (!pagina) return;
    try {
        pagina->refrescar();
    } catch (...) {
    }
}

// The icon of a label: the part before the first blank, or its first character.
QString icono_de(const QString& etiqueta) {
    // For "📦 Inventario" the part before the blank is "📦". A label that starts with a blank gives
    // an empty part, and the first character of the whole label is used instead.
    const QString antes = etiqueta.section(u' ', 0, 0).trimmed();
    return antes.isEmpty() ? etiqueta.left(1) : antes;
}

}  // namespace

// Lets the rail leave out group entries that have no registered factory, so they never get a
// button.
bool hay_pantalla(const QString& ident) { return fabricas_en_uso().count(ident) > 0; }

// Stands in for an identifier without a factory. Group entries are filtered by hay_pantalla
// beforehand, so within the rail only the sale page can end up here.
PantallaPendiente::PantallaPendiente(const QString& etiqueta, QWidget* padre) : Pantalla(false, padre) {
    armar_pagina_ausente(this, etiqueta, es::TEXTO_TENUE,
                         QStringLiteral("Esta pantalla no se pudo construir. Es una red de seguridad: si aparece, hay "
                                        "un error en el sistema, no algo que falte por hacer."));
}

// Takes the place of a page whose factory threw and shows the reason, so that one broken page does
// not stop the window from being built.
PantallaConError::PantallaConError(const QString& etiqueta, const QString& error, QWidget* padre)
    : Pantalla(false, padre) {
    armar_pagina_ausente(this, etiqueta, es::PELIGRO, QStringLiteral("Esta pantalla no se pudo abrir:\n%1").arg(error));
}

// Turns both a missing factory and a std::exception into a substitute page, so callers can add the
// result to the stack without a special case. The page is not yet inside a scroll frame;
// _agregar_pagina does that.
Pantalla* construir_pantalla(const QString& ident, const QString& etiqueta, const ArgumentosPantalla& args) {
    const auto& fabricas = fabricas_en_uso();
    const auto it = fabricas.find(ident);
    if (it == fabricas.end()) return new PantallaPendiente(etiqueta);
    try {
        return it->second(args);
    } catch (const ErrorValidacion& e) {
        return new PantallaConError(etiqueta, e.mensaje());
    } catch (const std::exception& e) {
        return new PantallaConError(etiqueta, QString::fromUtf8(e.what()));
    }
}

// Holds the window in use. Being a reference to the owning pointer, it lets _cambiar_usuario
// replace the window from inside one of that window's own methods.
std::unique_ptr<VentanaPrincipal>& _ventana_viva() {
    static std::unique_ptr<VentanaPrincipal> viva;
    return viva;
}

// ---- building the window ----

VentanaPrincipal::VentanaPrincipal(Database& db_, Empleado empleado_, std::optional<bool> oscuro_, QWidget* padre)
    : QWidget(padre), db(db_), empleado(std::move(empleado_)) {
    // An explicit theme wins over the saved one; without it the stored preference is read. Both
    // this and the folded state must be known before any widget is painted.
    oscuro = oscuro_ ? *oscuro_ : es::tema_oscuro_guardado(db);
    plegado = es::menu_plegado_guardado(db);
    // The server is created here but not started; encender_movil does that. It has to exist before
    // the rail is built, because every page receives its pointer.
    servidor_movil = std::make_unique<ServidorDeLaVentana>(db);
    // Created before the top bar, which connects the update button to its announcement.
    buscador_actualizaciones =
        std::make_unique<actualizacion_qt::BuscadorDeActualizaciones>(nullptr, actualizacion_qt::consulta_del_sitio(db));

    // At this point the name label does not exist yet, so this call only sets the window title.
    // _armar_barra calls it again to fill the label.
    _leer_nombre_negocio();
    const QString ico = QDir(rutas::BASE_DIR()).filePath(QStringLiteral("logo.ico"));
    // A QIcon made from a file can be non-null although the file holds no usable image. Checking
    // the available sizes as well sends a damaged file to the emoji icon.
    const QIcon icono_archivo = QFile::exists(ico) ? QIcon(ico) : QIcon();
    if (!icono_archivo.isNull() && !icono_archivo.availableSizes().isEmpty())
        setWindowIcon(icono_archivo);
    else
        iconos::poner_icono_ventana(this, QStringLiteral("🎂"));

    const QSize tam = pantalla::tamano_que_cabe(this, 1600, 900);
    resize(tam);
    setMinimumSize(900, 520);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->setMenuBar(configuracion::armar_menu(this, db, es_admin(), empleado_getter()));
    _armar_barra(raiz);

    auto* contenido = new QHBoxLayout;
    contenido->setContentsMargins(0, 0, 0, 0);
    contenido->setSpacing(0);
    raiz->addLayout(contenido, 1);

    rail_ = new QWidget;
    rail_->setObjectName(QStringLiteral("rail"));
    rail_->setAttribute(Qt::WA_StyledBackground);
    auto* lr = new QVBoxLayout(rail_);
    lr->setContentsMargins(8, 12, 8, 12);
    lr->setSpacing(4);
    marco_rail = pantalla::area_con_barras(rail_, false);
    contenido->addWidget(marco_rail);

    // The stack must exist before _armar_rail, which adds one frame to it for each button it
    // creates.
    paginas = new QStackedWidget(this);
    contenido->addWidget(paginas, 1);

    _armar_rail(rail_, lr);

    // Folding and painting work on the maps and the fold button that _armar_rail has just filled,
    // so they cannot come earlier.
    _aplicar_plegado();
    _pintar_rail();
    setStyleSheet(es::hoja(oscuro));

    // Shortcuts are bound only to pages that were built, so this has to follow the rail.
    aplicar_atajos();
    actualizar_contadores();
    mostrar(VENTAS().ident);

    timer_contadores = new QTimer(this);
    timer_contadores->setInterval(MS_ENTRE_CONTADORES);
    connect(timer_contadores, &QTimer::timeout, this, [this] { messagebox::proteger(this, [this] { actualizar_contadores(); }); });
    timer_respaldo = new QTimer(this);
    timer_respaldo->setInterval(respaldos::INTERVALO_RESPALDO_PERIODICO_MS);
    connect(timer_respaldo, &QTimer::timeout, this, [this] { _respaldo_periodico(); });
    timer_telefono = new QTimer(this);
    timer_telefono->setInterval(MS_ENTRE_MIRADAS_AL_TELEFONO);
    connect(timer_telefono, &QTimer::timeout, this, [this] { _mirar_telefono(); });
    // Started last, once the pages, labels and counters that the handlers touch are all in place.
    timer_contadores->start();
    timer_respaldo->start();
    timer_telefono->start();
}

VentanaPrincipal::~VentanaPrincipal() {
    // Stopping the timers first means that no tick works on a window being torn down. closeEvent
    // may already have switched the phone server off, in which case it is asked again here.
    detener_todo();
    // An automatic backup still running goes on with its own connection; the program
    // waits for it before it ends, and its outcome has no window to reach.
    if (servidor_movil) servidor_movil->apagar();
}

bool VentanaPrincipal::es_admin() const { return empleado.booleano("es_admin"); }

// The returned function holds its own copy of the user name, not a pointer to the window, so it
// stays valid for whoever keeps it longer than the window lives.
std::function<QString()> VentanaPrincipal::empleado_getter() const {
    const QString usuario = empleado.texto("usuario");
    return [usuario] { return usuario; };
}

void VentanaPrincipal::_leer_nombre_negocio() {
    // The default serves twice: as the answer when nothing is configured and as what remains when
    // reading the setting throws.
    QString nombre = QStringLiteral("Mi Pastelería");
    try {
        nombre = db.get_config(clave_config::NOMBRE_FARMACIA, nombre);
    } catch (const std::exception&) {
    }
    setWindowTitle(QStringLiteral("Dorvena - %1").arg(nombre));
    if (nombre_negocio) nombre_negocio->setText(nombre);
}

// Makes a bar button that can fold: the full text is kept in a property, because the visible text
// may be cut to an icon, and the button joins the list that _ajustar_barra goes through. Adding it
// to the layout is left to the caller.
QPushButton* VentanaPrincipal::_boton_barra(const QString& texto, std::function<void()> al_pulsar) {
    auto* b = new QPushButton(texto, barra_superior);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setStyleSheet(es::estilo_boton(QStringLiteral("white"), QStringLiteral("#333333"), QString(), es::BORDE_BOTON));
    b->setProperty("texto_largo", texto);
    connect(b, &QPushButton::clicked, this, [this, al_pulsar = std::move(al_pulsar)] { messagebox::proteger(this, al_pulsar); });
    botones_plegables_.push_back(b);
    return b;
}

void VentanaPrincipal::_armar_barra(QVBoxLayout* raiz) {
    barra_superior = new QWidget;
    barra_superior->setObjectName(QStringLiteral("barra_superior"));
    auto* lb = new QHBoxLayout(barra_superior);
    lb->setContentsMargins(16, 6, 16, 6);
    lb->setSpacing(8);

    // Created before _leer_nombre_negocio is called again, so that this time the name reaches the
    // label as well as the title.
    nombre_negocio = new EtiquetaQueSeEncoge(QString(), barra_superior);
    nombre_negocio->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt;").arg(es::PT_MEDIANA));
    _leer_nombre_negocio();
    lb->addWidget(nombre_negocio, 1);
    lb->addStretch();
    // Hidden until a newer version is announced; its announcement measures the bar again.
    auto* boton_nueva = new actualizacion_qt::BotonActualizacion(
        barra_superior, [](const QUrl& url) { reporte_salida::abrir_url(url); },
        version::PAGINA_DEL_SISTEMA(version::sitio_de(db)));
    btn_actualizacion = boton_nueva;
    lb->addWidget(btn_actualizacion);
    // The updater is held through a more general pointer. The signal is connected only when it
    // really is this type; with another implementation the button just stays hidden.
    if (auto* buscador = dynamic_cast<actualizacion_qt::BuscadorDeActualizaciones*>(buscador_actualizaciones.get()))
        connect(buscador, &actualizacion_qt::BuscadorDeActualizaciones::nueva, this,
                [this, boton_nueva](const nlohmann::json& datos) {
                    boton_nueva->mostrar(datos);
                    _ajustar_barra();
                });

    // The zeros are placeholders; the constructor calls actualizar_contadores once the rail is
    // ready, and that writes the real numbers.
    btn_alertas = _boton_barra(QStringLiteral("🔔 Alertas (0)"), [this] { _abrir_alertas(); });
    btn_pedidos = _boton_barra(QStringLiteral("🎂 Pedidos especiales (0)"), [this] { _abrir_pedidos(); });
    btn_notas = _boton_barra(QStringLiteral("📝 Notas"), [this] { _abrir_notas(); });
    btn_promociones = _boton_barra(QStringLiteral("🏷 Promociones (0)"), [this] { _abrir_promociones(); });
    for (QPushButton* b : {btn_alertas, btn_pedidos, btn_notas, btn_promociones}) lb->addWidget(b);
    lb->addSpacing(12);

    // Falls back to the user name when the employee has no full name stored, so the label is not
    // left with just the role in brackets.
    const QString nombre = empleado.texto("nombre_completo").isEmpty() ? empleado.texto("usuario")
                                                                        : empleado.texto("nombre_completo");
    etiqueta_usuario = new EtiquetaQueSeEncoge(
        QStringLiteral("%1 (%2)").arg(nombre, es_admin() ? QStringLiteral("Administrador") : QStringLiteral("Empleado")),
        barra_superior);
    etiqueta_usuario->setObjectName(QStringLiteral("ayuda"));
    lb->addWidget(etiqueta_usuario);

    // Built by hand instead of with _boton_barra, so it is not in the folding list: its text stays
    // whole on a narrow window, and pintar_turno can set it directly.
    btn_turno = new QPushButton(QStringLiteral("💰 Abrir turno"), barra_superior);
    btn_turno->setCursor(Qt::PointingHandCursor);
    btn_turno->setAutoDefault(false);
    btn_turno->setStyleSheet(es::estilo_boton(es::EXITO));
    connect(btn_turno, &QPushButton::clicked, this, [this] { messagebox::proteger(this, [this] { _turno(); }); });
    lb->addWidget(btn_turno);

    btn_cambiar_usuario = _boton_barra(QStringLiteral("Cambiar de usuario"), [this] { _cambiar_usuario(); });
    lb->addWidget(btn_cambiar_usuario);

    marco_barra = pantalla::area_con_barras(barra_superior, true);
    marco_barra->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the bar that lands on no button (or on the update button, which never
    // takes the focus) leaves the focus where it was: the sale page's search field.
    marco_barra->setFocusPolicy(Qt::NoFocus);
    // The height is taken from the finished bar, so this must come after every widget has been
    // added.
    marco_barra->setFixedHeight(barra_superior->sizeHint().height());
    raiz->addWidget(marco_barra);
}

void VentanaPrincipal::_abrir_pedidos() {
    DialogoPedidosEspeciales dlg(this, db, empleado_getter());
    // The dialog blocks until it is closed; the count is then read again because orders may have
    // changed meanwhile.
    messagebox::ejecutar(dlg);
    actualizar_contadores();
}

void VentanaPrincipal::_armar_rail(QWidget* rail, QVBoxLayout* lr) {
    // Only the sale page is on screen once the window shows: the others read their rows
    // when they are first shown (showing a page refreshes it), not all of them at start-up.
    const SinLeerAlConstruir sin_leer;
    PermisosCajero permisos;
    if (!es_admin()) permisos = db.get_permisos_empleado(empleado.entero("id"));

    // Gathers what a page needs from the window. The change callback depends on the page: the
    // catalogue and stock pages make the sale page search again, promotions recount the bar, and
    // the rest get none.
    auto argumentos = [&](const QString& ident) {
        ArgumentosPantalla a{db, oscuro, empleado_getter(), {}, {}, servidor_movil.get()};
        a.permisos = es_admin() ? PermisosCajero::todos() : permisos;
        if (CAMBIAN_EL_CATALOGO.contains(ident))
            a.on_cambio = [this] { _al_cambiar_catalogo(); };
        else if (ident == QLatin1String("promociones"))
            a.on_cambio = [this] { actualizar_contadores(); };
        return a;
    };

    // Creates a button and its page together, so every button has something to show. Both maps
    // must be filled before _pintar_boton_rail runs, because it looks the identifier up with at(),
    // which throws on a missing key.
    auto boton_rail = [&](const ItemRail& item, const QString& fondo, const QString& texto) {
        auto* b = new QPushButton(item.etiqueta, rail);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(38);
        b->setAutoDefault(false);
        // Copied so that the click handler owns its identifier.
        const QString ident = item.ident;
        connect(b, &QPushButton::clicked, this, [this, ident] { messagebox::proteger(this, [this, ident] { mostrar(ident); }); });
        botones_rail[ident] = b;
        colores_rail_[ident] = {fondo, texto, item.etiqueta};
        _pintar_boton_rail(ident, false);
        lr->addWidget(b);
        _agregar_pagina(ident, construir_pantalla(ident, item.etiqueta, argumentos(ident)));
    };

    boton_rail(VENTAS(), es::color_de_la_caja(db), es::TEXTO_VENTAS);
    // The cast gives null when construir_pantalla returned a substitute page. The _caja_ methods
    // and horas_en_espera therefore test caja_ before using it.
    caja_ = qobject_cast<PantallaDeCaja*>(pagina_por_id[VENTAS().ident]);

    for (const Grupo& g : GRUPOS()) {
        // Collected before anything is drawn, so a group whose entries are all refused leaves
        // neither a title nor a gap.
        std::vector<const ItemRail*> visibles;
        for (const ItemRail& i : g.items)
            if (puede_ver(i, es_admin(), permisos) && hay_pantalla(i.ident)) visibles.push_back(&i);
        if (visibles.empty()) continue;
        lr->addSpacing(10);
        auto* titulo = new QLabel(QStringLiteral("%1  %2").arg(g.icono, g.etiqueta), rail);
        titulo->setObjectName(QStringLiteral("titulo_seccion"));
        // The colour is kept beside the title because _pintar_rail derives a shade from it again
        // for each theme.
        titulos_seccion_.push_back({titulo, g.color});
        lr->addWidget(titulo);
        for (const ItemRail* i : visibles) boton_rail(*i, g.color, QStringLiteral("white"));
    }

    // Takes the spare height and so keeps the fold button at the bottom.
    lr->addStretch();
    btn_plegar = new QPushButton(rail);
    btn_plegar->setCursor(Qt::PointingHandCursor);
    btn_plegar->setMinimumHeight(28);
    btn_plegar->setAutoDefault(false);
    connect(btn_plegar, &QPushButton::clicked, this, [this] { messagebox::proteger(this, [this] { alternar_plegado(); }); });
    lr->addWidget(btn_plegar);
}

// What enters the stack is the scroll frame, not the page. The identifier is written on both, and
// pagina_en uses the frame's copy to get back to the page; the two maps serve lookups by name.
void VentanaPrincipal::_agregar_pagina(const QString& ident, Pantalla* pagina) {
    pagina->setProperty("id_pantalla", ident);
    QScrollArea* marco = pantalla::area_con_barras(pagina, true);
    marco->setProperty("id_pantalla", ident);
    pagina_por_id[ident] = pagina;
    marco_por_id[ident] = marco;
    paginas->addWidget(marco);
}

// ---- rail ----

void VentanaPrincipal::_pintar_boton_rail(const QString& ident, bool activo) {
    // The identifier must belong to a button already registered by the rail, otherwise at()
    // throws; mostrar checks this through marco_por_id before calling.
    QPushButton* b = botones_rail.at(ident);
    const ColoresRail& c = colores_rail_.at(ident);
    QString hoja_boton = es::estilo_boton(c.fondo, c.texto);
    // Appended after the base sheet, so that for the same property the later rule wins; the rest
    // of the button style is kept.
    if (activo) hoja_boton += QStringLiteral("QPushButton { border-left: 5px solid white; padding-left: 11px; }");
    b->setStyleSheet(hoja_boton);
}

// Covers the parts of the rail that depend on the theme: background, section titles and fold
// button. Page buttons keep their own colours and are painted separately.
void VentanaPrincipal::_pintar_rail() {
    rail_->setStyleSheet(QStringLiteral("QWidget#rail { background: %1; }").arg(es::color_del_rail(oscuro)));
    for (const auto& [titulo, color] : titulos_seccion_)
        titulo->setStyleSheet(
            QStringLiteral("font-weight: bold; font-size: %1pt; padding: 4px 8px; background: transparent; color: %2;")
                .arg(es::PT_CHICA)
                .arg(es::color_de_seccion(color, oscuro)));
    btn_plegar->setStyleSheet(es::estilo_boton(QStringLiteral("transparent"), oscuro ? es::O_TEXTO_TENUE : es::TEXTO_TENUE,
                                           oscuro ? es::O_BORDE : es::BORDE));
}

void VentanaPrincipal::_aplicar_plegado() {
    const int ancho = plegado ? es::ANCHO_RAIL_PLEGADO : es::ANCHO_RAIL;
    // The frame holds the width; the rail inside gives way to a vertical bar
    // on a short screen instead of being cut under it.
    marco_rail->setFixedWidth(ancho);
    btn_plegar->setText(plegado ? QStringLiteral("›") : QStringLiteral("‹  Ocultar menú"));
    btn_plegar->setToolTip(plegado ? QStringLiteral("Mostrar el menú completo") : QStringLiteral("Dejar solo los iconos"));
    for (auto& [ident, b] : botones_rail) {
        const QString& etiqueta = colores_rail_.at(ident).etiqueta;
        // Folded, "📦 Inventario" shows only "📦" and the whole label moves to the tooltip.
        // Unfolded, the label is visible again and the tooltip goes back to the page's tip, or to
        // nothing if it has none.
        b->setText(plegado ? icono_de(etiqueta) : etiqueta);
        if (plegado) {
            b->setToolTip(etiqueta);
        } else {
            const auto tip = AYUDAS().find(ident);
            b->setToolTip(tip != AYUDAS().end() ? tip->second : QString());
        }
    }
    for (const auto& [titulo, color] : titulos_seccion_) titulo->setVisible(!plegado);
}

void VentanaPrincipal::alternar_plegado() {
    plegado = !plegado;
    // Saved at once, so the next window that is built reads the same state.
    es::guardar_menu_plegado(db, plegado);
    _aplicar_plegado();
    _pintar_rail();
}

// Does nothing for an identifier without a page, for example one that this user may not see.
// Otherwise the old button loses its mark, the new one gets it, and the page is refreshed last.
// Asking for the page already shown refreshes it too.
void VentanaPrincipal::mostrar(const QString& ident) {
    const auto it = marco_por_id.find(ident);
    if (it == marco_por_id.end()) return;
    // On the first call, from the constructor, there is no current page and so no button to clear.
    if (pantalla_actual && botones_rail.count(*pantalla_actual)) _pintar_boton_rail(*pantalla_actual, false);
    paginas->setCurrentWidget(it->second);
    _pintar_boton_rail(ident, true);
    pantalla_actual = ident;
    refrescar_pagina(pagina_por_id.at(ident));
}

// Looks through the whole table, including pages hidden from this user. An unknown identifier is
// returned as it is, so the caller still has something to show.
QString VentanaPrincipal::etiqueta_de(const QString& ident) const {
    if (ident == VENTAS().ident) return VENTAS().etiqueta;
    for (const Grupo& g : GRUPOS())
        for (const ItemRail& i : g.items)
            if (i.ident == ident) return i.etiqueta;
    return ident;
}

Pantalla* VentanaPrincipal::pagina_actual() const {
    if (!pantalla_actual) return nullptr;
    const auto it = pagina_por_id.find(*pantalla_actual);
    return it == pagina_por_id.end() ? nullptr : it->second;
}

// Translates a position in the stack into the page inside the frame. Outside the range, widget()
// returns null and so does this. A frame without a registered page is returned itself, which is
// why callers cast the result to Pantalla.
QWidget* VentanaPrincipal::pagina_en(int n) const {
    QWidget* entrada = paginas->widget(n);
    if (!entrada) return nullptr;
    const auto it = pagina_por_id.find(entrada->property("id_pantalla").toString());
    return it == pagina_por_id.end() ? entrada : it->second;
}

// ---- top bar ----

void VentanaPrincipal::_pintar_boton_barra(QPushButton* b) {
    // Normally the property holds the full text; the visible text is only a fallback for a button
    // without it.
    const QString largo = b->property("texto_largo").isValid() ? b->property("texto_largo").toString() : b->text();
    if (!barra_plegada) {
        b->setText(largo);
        b->setToolTip(QString());
        return;
    }
    // Keeps the first word, and the last one when it is a count. "🎂 Pedidos especiales (3)"
    // becomes "🎂 (3)", and "📝 Notas" becomes "📝". The full text goes to the tooltip so that
    // nothing is lost.
    const QStringList partes = largo.split(u' ');
    QString corto = partes.front();
    if (partes.size() > 1 && partes.back().startsWith(u'(')) corto += u' ' + partes.back();
    b->setText(corto);
    b->setToolTip(largo);
}

// Counts must be written through here and not with setText: the full text is what survives
// folding, and a direct change would be overwritten at the next repaint. The current folded state
// is applied, not measured again.
void VentanaPrincipal::texto_barra(QPushButton* boton, const QString& texto) {
    boton->setProperty("texto_largo", texto);
    _pintar_boton_barra(boton);
}

void VentanaPrincipal::_ajustar_barra() {
    // A resize can be handled only once the bar has its buttons; before that there is nothing to
    // fold.
    if (botones_plegables_.empty()) return;
    barra_superior->ensurePolished();  // measure with the style sheet's sizes
    // Measured unfolded each time. Starting from the folded texts would give a smaller width, and
    // the bar would flip between both states as the window is resized.
    barra_plegada = false;
    for (QPushButton* b : botones_plegables_) _pintar_boton_barra(b);
    // The bar fits when every text shows whole. The two labels that shrink count at
    // their full text: measured at their minimum, the business name would vanish
    // into "…" before a single button folded.
    int ancho = barra_superior->minimumSizeHint().width();
    // Adds what each label gives up at its minimum. With a hint of 220 and a minimum of 40, a
    // label contributes 180 more.
    for (EtiquetaQueSeEncoge* e : {nombre_negocio, etiqueta_usuario})
        ancho += std::max(0, e->sizeHint().width() - e->minimumSizeHint().width());
    // Leaves 40 pixels of slack: in a window 1000 wide the bar stays whole up to 960 and folds at
    // 961. All the foldable buttons change together.
    if (ancho > std::max(1, width()) - 40) {
        barra_plegada = true;
        for (QPushButton* b : botones_plegables_) _pintar_boton_barra(b);
    }
}

void VentanaPrincipal::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    _ajustar_barra();
}

void VentanaPrincipal::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // The first measurement before the window was shown ran without the final fonts.
    _ajustar_barra();
}

// ---- counters and shift button ----

void VentanaPrincipal::pintar_turno() {
    // Text and colour come from the database on each call, so a shift opened or closed elsewhere
    // shows up at the next recount.
    try {
        const bool abierto = db.turno_abierto().has_value();
        btn_turno->setText(abierto ? QStringLiteral("🔒 Cerrar turno") : QStringLiteral("💰 Abrir turno"));
        // A sheet set again restyles the button even when it is the same: every 30 s for nothing.
        const QString estilo = es::estilo_boton(abierto ? es::PELIGRO : es::EXITO);
        if (btn_turno->styleSheet() != estilo) btn_turno->setStyleSheet(estilo);
    } catch (const std::exception&) {
        // The button keeps its last state.
    }
}

void VentanaPrincipal::actualizar_contadores() {
    pintar_turno();
    // Wraps each query separately: one that fails counts as 0 and the remaining counters are still
    // updated.
    auto contar = [](auto&& consulta) -> long long {
        try {
            return consulta();
        } catch (const std::exception&) {
            return 0;
        }
    };
    // Counted, not listed: each count reads only the few rows of its own partial index.
    const long long bajos = contar([this] { return (long long)db.contar_stock_bajo(); });
    // Low-stock products and held sales share one figure: 4 products and 2 sales show as 6.
    const long long alertas = bajos + horas_en_espera().size();
    texto_barra(btn_alertas, QStringLiteral("🔔 Alertas (%1)").arg(alertas));
    const long long pedidos = contar([this] { return (long long)db.contar_pedidos_sin_entregar(); });
    texto_barra(btn_pedidos, QStringLiteral("🎂 Pedidos especiales (%1)").arg(pedidos));
    const long long promos = contar([this] { return (long long)db.contar_promociones_activas_hoy(); });
    texto_barra(btn_promociones, QStringLiteral("🏷 Promociones (%1)").arg(promos));
    const long long notas = contar([this] {
        // Notes that are empty or hold only blanks do not count, the same rule closeEvent uses
        // before it lets the program end. Three notes with one blank give 2.
        long long n = 0;
        for (const QString& t : db.get_notas_personalizadas())
            if (!t.trimmed().isEmpty()) ++n;
        return n;
    });
    // With no notes the brackets are left out, so folding then leaves just the icon.
    texto_barra(btn_notas, notas > 0 ? QStringLiteral("📝 Notas (%1)").arg(notas) : QStringLiteral("📝 Notas"));
}

void VentanaPrincipal::_turno() {
    // The sale page does the work; the button is repainted afterwards whether the shift was
    // opened, closed or left alone.
    _caja_turno();
    pintar_turno();
}

void VentanaPrincipal::_abrir_alertas() {
    // The held sales are passed in because they live in the sale page, not in the database that
    // the dialog receives.
    avisos_qt::DialogoAlertas d(this, db, horas_en_espera());
    messagebox::ejecutar(d);
}

void VentanaPrincipal::_abrir_notas() {
    avisos_qt::DialogoNotas d(this, db);
    messagebox::ejecutar(d);
    actualizar_contadores();
}

void VentanaPrincipal::_abrir_promociones() {
    avisos_qt::DialogoPromociones d(this, db);
    messagebox::ejecutar(d);
}

// ---- sale page ----

QStringList VentanaPrincipal::horas_en_espera() const { return caja_ ? caja_->horas_en_espera() : QStringList(); }

bool VentanaPrincipal::_hay_venta_en_espera() const { return !horas_en_espera().isEmpty(); }

void VentanaPrincipal::_caja_ver_en_espera() {
    if (caja_) caja_->_ver_en_espera();
}

void VentanaPrincipal::_caja_cerrar_turno() {
    if (caja_) caja_->_cerrar_turno();
}

void VentanaPrincipal::_caja_turno() {
    if (caja_) caja_->_turno();
}

void VentanaPrincipal::_caja_buscar() {
    if (caja_) caja_->_buscar();
}

// Callback given to the pages that alter products or stock, so the sale page does not keep showing
// old search results.
void VentanaPrincipal::_al_cambiar_catalogo() { _caja_buscar(); }

// ---- shortcuts ----

void VentanaPrincipal::aplicar_atajos() {
    // deleteLater removes the old shortcuts only when control returns to the event loop. Until
    // then an old and a new one on the same key would be ambiguous to Qt and neither would fire
    // normally, so the old ones are disabled first.
    for (QShortcut* a : atajos) {
        a->setEnabled(false);
        a->deleteLater();
    }
    atajos.clear();
    QString texto;
    try {
        texto = db.get_config(clave_config::ATAJOS_TECLADO).trimmed();
    } catch (const std::exception&) {
        // The previous shortcuts are already gone here, so a failed read leaves the window with
        // none.
        return;
    }
    if (texto.isEmpty()) return;
    // The last argument turns parse exceptions off: broken text gives a discarded value, tested
    // just below, instead of an error at start-up.
    const nlohmann::ordered_json asignados = nlohmann::ordered_json::parse(texto.toStdString(), nullptr, false);
    if (asignados.is_discarded() || !asignados.is_object()) return;
    for (const auto& [tecla, valor] : asignados.items()) {
        if (!valor.is_string()) continue;
        const QString destino = QString::fromStdString(valor.get<std::string>());
        if (destino.isEmpty()) continue;
        // Takes what follows the first colon, or the whole value without one: "x:clientes" and
        // "clientes" both lead to the page "clientes".
        const int dos_puntos = destino.indexOf(u':');
        const QString ident = dos_puntos < 0 ? destino : destino.mid(dos_puntos + 1);
        // Only pages built for this user are in the map, so a shortcut cannot open one that the
        // rail withheld.
        if (!marco_por_id.count(ident)) continue;
        auto* atajo = new QShortcut(QKeySequence(QString::fromStdString(tecla)), this);
        connect(atajo, &QShortcut::activated, this, [this, ident] { messagebox::proteger(this, [this, ident] { mostrar(ident); }); });
        atajos.push_back(atajo);
    }
}

// ---- repaint, settings, theme ----

void VentanaPrincipal::repintar() {
    // The saved appearance is loaded before any sheet or colour is requested, since everything
    // below is painted from those values.
    apariencia::cargar_apariencia(db);
    setStyleSheet(es::hoja(oscuro));
    _leer_nombre_negocio();
    // Only the sale button's colour is read again; the other buttons keep the group colours from
    // the navigation table.
    colores_rail_[VENTAS().ident].fondo = es::color_de_la_caja(db);
    for (const auto& [ident, b] : botones_rail) _pintar_boton_rail(ident, pantalla_actual == ident);
    _pintar_rail();
    for (int i = 0; i < paginas->count(); ++i) {
        QWidget* p = pagina_en(i);
        auto* pagina = qobject_cast<Pantalla*>(p);
        // The page must know the theme before it is refreshed, so that whatever it draws while
        // refreshing uses the new one. Every page in the stack is covered, not just the visible
        // one.
        if (pagina) pagina->oscuro = oscuro;
        p->setStyleSheet(es::hoja(oscuro));
        refrescar_pagina(pagina);
    }
}

void VentanaPrincipal::tras_configurar() {
    // Lighter than repintar: it renews the name and the contents of all pages without touching the
    // sheets or colours.
    _leer_nombre_negocio();
    for (int i = 0; i < paginas->count(); ++i) refrescar_pagina(qobject_cast<Pantalla*>(pagina_en(i)));
}

void VentanaPrincipal::cambiar_tema(bool oscuro_) {
    oscuro = oscuro_;
    // The member is set first because repintar reads it, and the choice is stored so that a later
    // window opens with it.
    es::guardar_tema_oscuro(db, oscuro);
    repintar();
}

// ---- phone and backups ----

bool VentanaPrincipal::encender_movil() {
    // The result tells whether the phone server is running; callers may ignore it, as
    // _cambiar_usuario does.
    if (!servidor_movil) return false;
    try {
        servidor_movil->encender();
        return true;
    } catch (const std::exception&) {
        return false;  // the port is taken: the program runs without the phone
    }
}

void VentanaPrincipal::_mirar_telefono() {
    if (!servidor_movil) return;
    const qint64 visto = servidor_movil->cambios();
    if (visto == ultimo_cambio_visto_) return;
    // Noted before refreshing, so one change causes one refresh even if that refresh fails, rather
    // than a new attempt at every tick.
    ultimo_cambio_visto_ = visto;
    // Never the sale page: a cashier who is charging keeps the focus and the cart.
    if (pantalla_actual && *pantalla_actual != VENTAS().ident) refrescar_pagina(pagina_actual());
    try {
        actualizar_contadores();
    } catch (...) {
    }
}

void VentanaPrincipal::_respaldo_periodico() {
    // Off this thread, with a connection of its own: copying a big file here froze the
    // counter. A copy still running when the next one is due is simply left to end.
    // Silent: nobody asked for it, so no busy cursor over the cashier's work either.
    if (respaldo_en_curso) return;
    // Raised here and lowered by the completion handler, or by closeEvent after its wait. While it
    // is up, further ticks return at once.
    respaldo_en_curso = true;
    // The path is copied out so that the worker needs neither the window nor its connection.
    const QString ruta = db.db_name;
    segundo_plano::correr<QString>(
        this,
        [ruta]() -> QString {
            // Exceptions are turned into text inside the worker, because the result is the only
            // thing carried back. An empty text means success.
            try {
                Database propia(ruta);
                respaldos::crear_respaldo(propia);
                return {};
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            } catch (...) {
                return QStringLiteral("Error desconocido.");
            }
        },
        [this](QString error) {
            // Lowered before the message is shown, so a failed copy does not block later ones
            // while the error box waits for an answer.
            respaldo_en_curso = false;
            if (error.isEmpty()) return;
            messagebox::showerror(QStringLiteral("Error al respaldar"),
                                  QStringLiteral("No se pudo generar el respaldo automático periódico:\n%1").arg(error),
                                  this);
        },
        nullptr, segundo_plano::Aviso::ninguno);
}

void VentanaPrincipal::avisar_del_respaldo_externo() {
    bool toca = false;
    // A reminder is not worth an error box: if the check fails, nothing is shown.
    try {
        toca = respaldos::toca_avisar_del_respaldo_externo(db);
    } catch (const std::exception&) {
        return;
    }
    if (!toca) return;
    messagebox::showinfo(QStringLiteral("Recordatorio de respaldo"),
             QStringLiteral("El sistema hace copias de seguridad automáticas, pero todas quedan guardadas en esta misma "
                            "computadora (carpeta «respaldos»).\n\nDe vez en cuando copia esa carpeta a una memoria USB, "
                            "a un disco externo o a la nube — así no las pierdes si algo le llegara a pasar a este "
                            "equipo."),
             this);
}

void VentanaPrincipal::detener_todo() {
    // Leaves the window inert without destroying it. It can run twice, as happens on a change of
    // user, where it is called after the close and again from the destructor.
    for (QTimer* t : {timer_contadores, timer_respaldo, timer_telefono})
        if (t) t->stop();
    for (QShortcut* a : atajos) a->setEnabled(false);
    if (buscador_actualizaciones) buscador_actualizaciones->detener();
}

// ---- closing ----

bool VentanaPrincipal::_conexion_utilizable() { return db.conexion_utilizable(); }

void VentanaPrincipal::closeEvent(QCloseEvent* evento) {
    // The boxes shown below run their own event loops, so another close request can arrive while
    // this one is still asking. It is ignored, and the first one decides.
    if (cerrando_) {
        evento->ignore();
        return;
    }
    cerrando_ = true;
    bool aceptar = false;
    try {
        const bool utilizable = _conexion_utilizable();
        bool pendiente = false;
        // Obstacles are handled one at a time: held sales first, then notes, then the open shift.
        // A held sale or a note takes the user to it and refuses this close even if it is settled
        // there; the user closes again afterwards.
        if (utilizable && _hay_venta_en_espera()) {
            messagebox::showwarning(QStringLiteral("Ventas en espera"),
                        QStringLiteral("Hay una venta pendiente. Finalízala o elimínala antes de cerrar el sistema."), this);
            mostrar(VENTAS().ident);
            _caja_ver_en_espera();
            actualizar_contadores();  // the resumed sale no longer counts as held
            pendiente = true;
        } else if (utilizable) {
            bool hay_nota = false;
            try {
                // Blank notes do not hold the program open. If the notes cannot be read, hay_nota
                // stays as it was and closing goes on.
                for (const QString& t : db.get_notas_personalizadas())
                    if (!t.trimmed().isEmpty()) hay_nota = true;
            } catch (const std::exception&) {
            }
            if (hay_nota) {
                messagebox::showwarning(QStringLiteral("Notas pendientes"),
                            QStringLiteral("Hay una nota guardada. Quítala antes de cerrar el sistema."), this);
                _abrir_notas();
                pendiente = true;
            }
        }
        if (!pendiente) {
            if (!utilizable) {
                aceptar = true;  // after an import: no questions, no cut, no backup
            } else {
                bool abierto = false;
                try {
                    abierto = db.turno_abierto().has_value();
                } catch (const std::exception&) {
                }
                bool corte_pendiente = false;
                // Skipped when _cambiar_usuario has agreed to keep the shift for the next user,
                // and when there is no working sale page, since the cut could not be made and the
                // window could not be closed.
                if (abierto && !cierre_sin_corte_ && caja_) {
                    messagebox::showwarning(QStringLiteral("Turno de caja abierto"),
                                QStringLiteral("Hay un turno de caja abierto. Debes cerrarlo (corte de caja) antes de "
                                               "cerrar el sistema."),
                                this);
                    mostrar(VENTAS().ident);
                    _caja_cerrar_turno();
                    try {
                        // The database is asked again instead of assuming that the cut was
                        // completed: if the user cancelled it, the shift is still open and the
                        // window stays.
                        corte_pendiente = db.turno_abierto().has_value();
                    } catch (const std::exception&) {
                        corte_pendiente = false;
                    }
                    pintar_turno();
                }
                if (!corte_pendiente) {
                    messagebox::showinfo(QStringLiteral("Cerrando el sistema"),
                             QStringLiteral("Se realizará una copia de seguridad de la base de datos antes de salir."),
                             this);
                    // An automatic copy still running ends first (and whatever else runs off
                    // this thread: the program is about to end).
                    segundo_plano::esperar_todo(segundo_plano::MS_ESPERA_AL_SALIR);
                    // The flag is reset here without relying on the completion handler having run.
                    respaldo_en_curso = false;
                    try {
                        respaldos::crear_respaldo(db);
                    } catch (const std::exception& e) {
                        // A failed backup is reported but does not stop the exit: aceptar is set
                        // after this handler either way.
                        messagebox::showerror(QStringLiteral("Error al respaldar"),
                                  QStringLiteral("No se pudo generar la copia de seguridad:\n%1")
                                      .arg(QString::fromUtf8(e.what())),
                                  this);
                    }
                    aceptar = true;
                }
            }
        }
    } catch (const std::exception& e) {
        // A failure inside the procedure keeps the program open: nothing is lost by asking again.
        messagebox::showerror(QStringLiteral("Error"), QString::fromUtf8(e.what()), this);
        aceptar = false;
    }
    if (aceptar) {
        evento->accept();
        // Switched off only once the close is certain; a refused close leaves the phones
        // connected.
        if (servidor_movil) servidor_movil->apagar();
    } else {
        evento->ignore();
    }
    // Lets a later attempt in after a refused one.
    cerrando_ = false;
}

// ---- change of user ----

void VentanaPrincipal::_cambiar_usuario() {
    // Held sales live in the sale page of this window and would go with it, so they must be
    // settled before anyone else signs in.
    if (_hay_venta_en_espera()) {
        messagebox::showwarning(QStringLiteral("Ventas en espera"),
                    QStringLiteral("Hay una venta pendiente. Finalízala o elimínala antes de cambiar de usuario."), this);
        mostrar(VENTAS().ident);
        _caja_ver_en_espera();
        actualizar_contadores();
        return;
    }
    bool conservar_turno = false;
    bool abierto = false;
    // A failed read counts as no open shift here, so the question is skipped; closeEvent reads the
    // state again for itself.
    try {
        abierto = db.turno_abierto().has_value();
    } catch (const std::exception&) {
    }
    if (abierto) {
        avisos_qt::DialogoTurnoAbierto eleccion(this);
        messagebox::ejecutar(eleccion);
        // No choice means that the dialog was dismissed, and the change of user is abandoned.
        if (!eleccion.eleccion) return;
        const QString opcion = *eleccion.eleccion;
        // "corte" makes the cut and goes on to the login, "solo_corte" makes it and stays with
        // this user, and any other choice passes the open shift to the next one.
        if (opcion == QLatin1String("corte") || opcion == QLatin1String("solo_corte")) {
            mostrar(VENTAS().ident);
            _caja_cerrar_turno();
            pintar_turno();
            if (opcion == QLatin1String("solo_corte")) return;
            if (db.turno_abierto()) return;  // the cut was cancelled
        } else {
            conservar_turno = true;
        }
    }

    // The login comes before anything is closed, so cancelling it leaves the current user working
    // as before.
    login_qt::VentanaLogin login(db);
    messagebox::ejecutar(login);
    if (login.result() != QDialog::Accepted || !login.empleado) return;
    const Empleado nuevo = *login.empleado;

    // The old window must really close before the next one exists; the process
    // must not end in between, when no window is visible.
    const bool salir_al_final = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    // Valid just for the close() below, where it makes closeEvent skip the demand for a cut; it is
    // lowered right after, so an ordinary close asks again.
    cierre_sin_corte_ = conservar_turno;
    // close() goes through closeEvent, so pending notes and the final backup apply to a change of
    // user too. It returns false when the event was ignored; then the quit setting is restored and
    // this window goes on.
    const bool cerrada = close();
    cierre_sin_corte_ = false;
    if (!cerrada) {
        QApplication::setQuitOnLastWindowClosed(salir_al_final);
        return;
    }
    // A closed widget is hidden, not destroyed, so its timers and shortcuts would keep working
    // beside the new window's.
    detener_todo();

    // The new window takes over the same database connection and is shown before its updater and
    // phone server start.
    auto siguiente = std::make_unique<VentanaPrincipal>(db, nuevo);
    siguiente->show();
    if (siguiente->buscador_actualizaciones) siguiente->buscador_actualizaciones->iniciar();
    siguiente->encender_movil();

    // This window is released once this call has returned, by whoever holds it.
    std::unique_ptr<VentanaPrincipal>& viva = _ventana_viva();
    // If this window is the one held, assigning over the pointer would delete it while this method
    // is still running. It is released first and deleted later by the event loop; otherwise its
    // owner keeps that duty.
    const bool era_la_viva = viva.get() == this;
    if (era_la_viva) (void)viva.release();
    viva = std::move(siguiente);
    if (era_la_viva) deleteLater();
    // Restored once the new window is visible, so closing that one can end the program again.
    QApplication::setQuitOnLastWindowClosed(salir_al_final);
}

}  // namespace app_qt
