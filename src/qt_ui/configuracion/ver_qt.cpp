/*
 * Provides the program's information windows: paged cards, two report-style pages, the contact
 * window and the version window with its update check. Cards and report pages are drawn as images
 * by the reporte functions and only placed in a window here. Contact details come from the
 * configuration with built-in values behind them, and links go through one function that filters
 * the address and hands it to a replaceable opener. In the version window, buscar() starts a query
 * off the interface thread, pintar_resultado() receives the answer, and the address it keeps is
 * what descargar() opens.
 */
#include "qt_ui/configuracion/ver_qt.h"

#include "almacen/database.h"
#include "base/claves_config.h"
#include "base/rutas.h"
#include "qt_ui/configuracion/actualizacion_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "reportes/reporte_ver.h"
#include "servicios/version.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace ver_qt {
namespace {

// Holds the opener set by fijar_abridor(). A static inside a function is built on first use, so it
// is ready whoever calls first, and the returned reference lets it be assigned.
AbridorUrl& abridor() {
    static AbridorUrl a;
    return a;
}

// Addresses may come from the configuration or from the update answer, so the check sits here,
// where they are opened. Web addresses and mailto: pass; anything else is dropped without a
// message. With no opener set, the system's own handler is used.
void abrir(const QString& url) {
    if (!version::es_direccion_web(url) && !url.startsWith(QLatin1String("mailto:"))) return;
    const QUrl u(url);
    if (abridor())
        abridor()(u);
    else
        QDesktopServices::openUrl(u);
}

// autoDefault is off so that Enter in a dialog does not press a button the user did not choose.
QPushButton* boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                   const QString& color_texto = QStringLiteral("white")) {
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto);
    b->setMinimumHeight(36);
    b->setAutoDefault(false);
    return b;
}

// A missing value, one made only of spaces and a read that throws all give por_omision, so the
// windows can be built without error handling of their own. A stored value comes back trimmed.
QString ajuste(Database& db, const QString& clave, const QString& por_omision) {
    try {
        const QString v = db.get_config(clave, por_omision).trimmed();
        return v.isEmpty() ? por_omision : v;
    } catch (const std::exception&) {
        return por_omision;
    }
}

// The address as the user reads it: without the scheme and the last slash.
QString legible(QString url) {
    for (const char* s : {"https://", "http://"})
        if (url.startsWith(QLatin1String(s))) url = url.mid(static_cast<int>(qstrlen(s)));
    while (url.endsWith(u'/')) url.chop(1);
    return url;
}

// Scales to the given width and lets the height follow. A missing or unreadable image gives a null
// pixmap, which tells the version window to write a name instead.
QPixmap logo_del_fabricante(int ancho) {
    const QImage img(QDir(rutas::BASE_DIR()).filePath(ARCHIVO_LOGO));
    if (img.isNull() || img.width() <= 0) return {};
    return QPixmap::fromImage(img.scaledToWidth(ancho, Qt::SmoothTransformation));
}

}  // namespace

QString CORREO(Database& db) { return ajuste(db, clave_config::CORREO_FABRICANTE, CORREO_POR_OMISION); }
QString SITIO(Database& db) { return version::sitio_de(db); }
// ajuste() covers the empty and failed cases; the second check replaces a stored text that is not
// a web address, which abrir() would otherwise drop and leave the button doing nothing.
QString FACEBOOK(Database& db) {
    const QString f = ajuste(db, clave_config::FACEBOOK_FABRICANTE, FACEBOOK_POR_OMISION);
    return version::es_direccion_web(f) ? f : FACEBOOK_POR_OMISION;
}

// Passing an empty function brings the system handler back, since abrir() tests the opener on each
// use.
void fijar_abridor(AbridorUrl a) { abridor() = std::move(a); }

std::tuple<int, int, int> medidas_de_pantalla() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to measure, so fixed values are returned and callers need
    // no special case.
    if (!s) return {1920, 1080, 100};
    const QRect g = s->geometry();
    // 96 dots per inch count as 100 %: 120 gives 120 / 96 * 100 = 125, and 144 gives 150. lround()
    // is there because a bare cast would turn 124.99 into 124.
    return {g.width(), g.height(), static_cast<int>(std::lround(s->logicalDotsPerInch() / 96.0 * 100))};
}

contenido_ver::Diagnostico diagnostico_equipo(std::optional<int> ancho, std::optional<int> alto,
                                              std::optional<int> escala) {
    // Only the values left out are measured, so a given width can be combined with the real height
    // and scale. With all three given, the screen is not consulted.
    if (!ancho || !alto || !escala) {
        const auto [w, h, e] = medidas_de_pantalla();
        if (!ancho) ancho = w;
        if (!alto) alto = h;
        if (!escala) escala = e;
    }
    return contenido_ver::diagnosticar(contenido_ver::hechos_del_equipo(*ancho, *alto, *escala));
}

// Gives the card and contact windows the same heading and margins; they add their content to the
// layout it returns.
QVBoxLayout* _cabecera(QDialog* d, const QString& emoji, const QString& titulo) {
    return messagebox::armar_columna(d, emoji + QStringLiteral("  ") + titulo, QMargins(20, 14, 20, 16));
}

// ---- paged cards ----

DialogoPaginado::DialogoPaginado(QWidget* padre, Database& db, const QString& titulo, const QString& emoji,
                                 std::vector<contenido_ver::Tarjeta> tarjetas, const QString& etiqueta,
                                 const QString& texto_siguiente)
    : QDialog(padre), negocio_(reporte_salida::nombre_negocio(db)), titulo_(titulo), tarjetas_(std::move(tarjetas)),
      etiqueta_(etiqueta) {
    // The cards are moved into the dialog, so it does not depend on the caller's list. _mostrar()
    // comes last because it draws the first card into the image label, which must exist by then.
    setModal(true);
    setWindowTitle(titulo);
    iconos::poner_icono_ventana(this, emoji);
    QVBoxLayout* cuerpo = _cabecera(this, emoji, titulo);
    imagen = new QLabel(this);
    imagen->setAlignment(Qt::AlignCenter);
    imagen->setStyleSheet(QStringLiteral("background: #dddddd;"));
    cuerpo->addWidget(imagen, 1);
    cuerpo->addSpacing(10);
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    btn_anterior = boton(QStringLiteral("◀ Anterior"), es::FONDO_ALT, [this] { anterior(); }, es::TEXTO_BOTON_NEUTRO);
    btn_siguiente = boton(texto_siguiente, es::PRIMARIO, [this] { siguiente(); });
    btn_cerrar = boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO);
    for (QPushButton* b : {btn_anterior, btn_siguiente, btn_cerrar}) fila->addWidget(b);
    fila->addStretch();
    cuerpo->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
    _mostrar();
}

// Goes round from the last card to the first: with 5 cards, index 4 gives (4 + 1) % 5 = 0. The
// empty check is required, as a remainder by zero is undefined.
void DialogoPaginado::siguiente() {
    if (tarjetas_.empty()) return;
    actual = (actual + 1) % static_cast<int>(tarjetas_.size());
    _mostrar();
}

void DialogoPaginado::anterior() {
    if (tarjetas_.empty()) return;
    // The size is added before the remainder because -1 % 5 is -1 in C++, not 4: from index 0 with
    // 5 cards, (0 - 1 + 5) % 5 = 4. The casts keep the arithmetic signed.
    actual = (actual - 1 + static_cast<int>(tarjetas_.size())) % static_cast<int>(tarjetas_.size());
    _mostrar();
}

void DialogoPaginado::_mostrar() {
    if (tarjetas_.empty()) return;
    const contenido_ver::Tarjeta& t = tarjetas_[actual];
    // The index counts from 0 and the drawn number from 1, so index 2 of 5 cards is passed as 3
    // and 5.
    const QImage img = reporte::generar_consejo_imagen(negocio_, actual + 1, static_cast<int>(tarjetas_.size()), t.titulo,
                                                       t.texto, t.icono, 640, titulo_, etiqueta_);
    imagen->setPixmap(reporte_salida::pixmap_de(img));
    // Centred with 20 pixels to spare, the card keeps a grey edge of at least 10 on each side. The
    // minimum follows the current card, so the window cannot be shrunk until it cuts the image.
    imagen->setMinimumSize(img.width() + 20, img.height() + 20);
}

// Builds the window without showing it; the caller owns it and decides when to run it. padre is
// its Qt parent too, so the pointer must be released before padre is destroyed, or the dialog
// would be deleted twice.
std::unique_ptr<DialogoPaginado> abrir_consejos(QWidget* padre, Database& db) {
    return std::make_unique<DialogoPaginado>(padre, db, QStringLiteral("Consejos del sistema"), QStringLiteral("💡"),
                                             contenido_ver::CONSEJOS_SISTEMA(), QStringLiteral("Consejo"),
                                             QStringLiteral("Siguiente consejo ▶"));
}

std::unique_ptr<DialogoPaginado> abrir_lineamientos(QWidget* padre, Database& db) {
    return std::make_unique<DialogoPaginado>(padre, db, QStringLiteral("Lineamientos"), QStringLiteral("📖"),
                                             contenido_ver::LINEAMIENTOS_SISTEMA(), QStringLiteral("Lineamiento"),
                                             QStringLiteral("Siguiente ▶"));
}

std::unique_ptr<reporte_salida::DialogoReporte> abrir_nosotros(QWidget* padre, Database& db) {
    const contenido_ver::Nosotros& n = contenido_ver::NOSOTROS();
    const QImage img = reporte::generar_nosotros_imagen(n.marca, n.subtitulo_marca, reporte_salida::nombre_negocio(db),
                                                        n.parrafos, n.mision_titulo, n.mision_texto, n.cierre);
    return std::make_unique<reporte_salida::DialogoReporte>(padre, db, img, QStringLiteral("nosotros.pdf"), false);
}

std::unique_ptr<reporte_salida::DialogoReporte> abrir_compatibilidad(QWidget* padre, Database& db) {
    // The diagnosis is asked for without arguments, so size and scale are measured on the primary
    // screen at each opening.
    const QImage img = reporte::generar_compatibilidad_imagen(reporte_salida::nombre_negocio(db), 900, diagnostico_equipo());
    return std::make_unique<reporte_salida::DialogoReporte>(padre, db, img, QStringLiteral("compatibilidad.pdf"), false);
}

// ---- contact ----

DialogoContacto::DialogoContacto(QWidget* padre, Database& db) : QDialog(padre), correo_(CORREO(db)) {
    setModal(true);
    setWindowTitle(QStringLiteral("Contacto"));
    iconos::poner_icono_ventana(this, QStringLiteral("📞"));
    setMinimumWidth(460);
    QVBoxLayout* cuerpo = _cabecera(this, QStringLiteral("📞"), QStringLiteral("Contacto"));

    const QString gif = QDir(rutas::BASE_DIR()).filePath(ARCHIVO_VIDEO);
    // The animation is optional: if the file is absent or QMovie cannot read it, the window goes
    // straight to the buttons.
    if (QFile::exists(gif)) {
        auto* m = new QMovie(gif, QByteArray(), this);
        if (m->isValid()) {
            m->setCacheMode(QMovie::CacheAll);
            m->setScaledSize(QSize(ANCHO_VIDEO, ANCHO_VIDEO));
            auto* l = new QLabel(this);
            l->setAlignment(Qt::AlignCenter);
            l->setMovie(m);
            cuerpo->addWidget(l);
            cuerpo->addSpacing(16);
            // Set only for a valid movie, so null means there is nothing to stop when the window
            // closes.
            video = m;
            m->start();
        } else {
            // As a child of the dialog it would otherwise stay until the window is destroyed.
            // Deleting it also detaches it from its parent.
            delete m;
        }
    }
    // This address and the Facebook one are captured by value, because the locals end with the
    // constructor and the clicks come later. The mail address is a member, as copiar_correo()
    // needs it.
    const QString sitio = SITIO(db);
    btn_sitio = boton(QStringLiteral("🌐  ") + legible(sitio), es::PRIMARIO, [sitio] { abrir(sitio); });
    cuerpo->addWidget(btn_sitio);
    cuerpo->addSpacing(8);
    btn_correo = boton(QStringLiteral("✉  ") + correo_, es::FONDO_ALT, [this] { copiar_correo(); }, es::TEXTO_BOTON_NEUTRO);
    cuerpo->addWidget(btn_correo);
    aviso_correo = new QLabel(this);
    aviso_correo->setAlignment(Qt::AlignCenter);
    cuerpo->addWidget(aviso_correo);
    cuerpo->addSpacing(8);
    const QString facebook = FACEBOOK(db);
    btn_facebook = boton(QStringLiteral("Síguenos en Facebook"), AZUL_FACEBOOK, [facebook] { abrir(facebook); });
    cuerpo->addWidget(btn_facebook);
    cuerpo->addStretch();
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    fila->addWidget(boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
}

// The address is copied before the mail program is tried, so the user has it at hand even on a
// computer with no mail program set up.
void DialogoContacto::copiar_correo() {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(correo_);
    aviso_correo->setText(QStringLiteral("Dirección copiada al portapapeles"));
    aviso_correo->setStyleSheet(QStringLiteral("color: %1;").arg(es::EXITO));
    abrir(QStringLiteral("mailto:") + correo_);
}

void DialogoContacto::closeEvent(QCloseEvent* evento) {
    if (video) video->stop();
    QDialog::closeEvent(evento);
}

// accept() and reject() both end here, so the Cerrar button and Escape stop the animation too.
// Doing it again in closeEvent() is harmless.
void DialogoContacto::done(int r) {
    if (video) video->stop();
    QDialog::done(r);
}

// ---- version ----

DialogoVersion::DialogoVersion(QWidget* padre, Database& db, bool buscar_ya, Consulta consulta)
    : QDialog(padre), consulta_(std::move(consulta)), pagina_descargas_(version::PAGINA_DESCARGAS(version::sitio_de(db))) {
    // An empty query is replaced by the real one to the site. This must be done before buscar()
    // can run at the end of the constructor.
    if (!consulta_) consulta_ = actualizacion_qt::consulta_del_sitio(db);
    setModal(true);
    setWindowTitle(QStringLiteral("Versión"));
    iconos::poner_icono_ventana(this, QStringLiteral("ℹ"));
    setMinimumWidth(420);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(40, 28, 40, 22);
    l->setAlignment(Qt::AlignHCenter);

    auto* logo = new QLabel(this);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap px = logo_del_fabricante(ANCHO_LOGO);
    if (!px.isNull()) {
        logo->setPixmap(px);
        logo->setStyleSheet(QStringLiteral("background: white; border-radius: 10px; padding: 14px;"));
    } else {
        logo->setText(QStringLiteral("Nubra-Tesk"));
        logo->setStyleSheet(QStringLiteral("color: %1; font-size: 16pt; font-weight: 600;").arg(es::PRIMARIO));
    }
    l->addWidget(logo, 0, Qt::AlignHCenter);
    l->addSpacing(16);
    auto* ver = new QLabel(QStringLiteral("Versión %1").arg(version::VERSION), this);
    ver->setAlignment(Qt::AlignCenter);
    ver->setStyleSheet(QStringLiteral("font-weight: 600;"));
    l->addWidget(ver);
    auto* producto = new QLabel(QStringLiteral("Dorvena"), this);
    producto->setObjectName(QStringLiteral("ayuda"));
    producto->setAlignment(Qt::AlignCenter);
    l->addWidget(producto);
    l->addSpacing(14);
    estado = new QLabel(this);
    estado->setObjectName(QStringLiteral("ayuda"));
    estado->setAlignment(Qt::AlignCenter);
    estado->setWordWrap(true);
    l->addWidget(estado);
    btn_descargar = boton(QStringLiteral("⬇  Descargar la nueva versión"), es::EXITO, [this] { descargar(); });
    // Stays hidden until pintar_resultado() finds a newer version.
    btn_descargar->hide();
    l->addWidget(btn_descargar);
    btn_buscar = boton(QStringLiteral("Buscar actualizaciones"), es::FONDO_ALT, [this] { buscar(); }, es::TEXTO_BOTON_NEUTRO);
    l->addWidget(btn_buscar);
    l->addSpacing(10);
    btn_cerrar = boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO);
    l->addWidget(btn_cerrar);
    setStyleSheet(es::hoja_de(padre));
    // Comes last because buscar() touches the status label and both buttons.
    if (buscar_ya) buscar();
}

// Both buttons are hidden during a query, so a click cannot start a second one and an earlier
// offer does not stay on screen. pintar_resultado() shows the search button again whatever the
// outcome.
void DialogoVersion::buscar() {
    btn_descargar->hide();
    btn_buscar->hide();
    estado->setText(QStringLiteral("Buscando actualizaciones…"));
    // Off this thread: the dialog never freezes while the site is slow. A result that
    // arrives after the dialog closed goes nowhere.
    actualizacion_qt::lanzar(QStringLiteral("version"), consulta_, this,
                             [this](bool exito, const nlohmann::json& datos) { pintar_resultado(exito, datos); });
}

void DialogoVersion::pintar_resultado(bool exito, const nlohmann::json& datos) {
    // Reads a field whatever its type: a missing key, a null or an answer that is not an object
    // give an empty text, and a number such as 2.5 is dumped as "2.5". Calling get<std::string>()
    // on something else than a string would throw.
    auto texto = [&](const char* clave) {
        if (!datos.is_object() || !datos.contains(clave)) return QString();
        const auto& v = datos[clave];
        return v.is_string() ? QString::fromStdString(v.get<std::string>()) : v.is_null() ? QString()
                                                                                           : QString::fromStdString(v.dump());
    };
    // Returns with the search button back for another try; the download button stays hidden, as
    // buscar() left it.
    if (!exito) {
        const QString e = texto("error");
        estado->setText(e.isEmpty() ? QStringLiteral("No se pudo consultar.") : e);
        btn_buscar->show();
        return;
    }
    const QString publicada = texto("version");
    if (version::hay_version_nueva(version::VERSION, publicada)) {
        // Set even when the answer carries no address; descargar() checks the text before using
        // it.
        url_descarga = texto("url");
        const QString peso = actualizacion_qt::peso_de(datos);
        // Both values go in through one arg() call, so a sequence such as %2 inside the received
        // version text is not taken for a marker.
        estado->setText(QStringLiteral("Hay una versión nueva en la página: %1%2")
                            .arg(publicada, peso.isEmpty() ? QString() : QStringLiteral("  (%1 MB)").arg(peso)));
        btn_descargar->show();
    } else {
        estado->setText(QStringLiteral("Tu sistema está actualizado."));
    }
    btn_buscar->show();
}

void DialogoVersion::descargar() {
    // Only ever a page in the browser: nothing downloaded is run by this program.
    const QString url = url_descarga && version::es_direccion_web(*url_descarga) ? *url_descarga : pagina_descargas_;
    abrir(url);
}

}  // namespace ver_qt
