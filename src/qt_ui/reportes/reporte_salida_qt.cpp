/*
 * Takes a finished report image out of the program on paper, as a PDF file, by e-mail or through
 * WhatsApp. exportar runs the caller's drawing function and opens DialogoReporte, which keeps the
 * image and the suggested name and gives them to whichever way out is pressed. Saving and WhatsApp
 * share guardar_pdf, while e-mail builds the PDF in memory. Printing and sending run through
 * segundo_plano::correr and report back in a second function, the one that touches the window. Two
 * replaceable functions, one for opening addresses and one for choosing a path, are shared by the
 * whole program, and the last recipient and number are kept in the settings.
 */
#include "qt_ui/reportes/reporte_salida_qt.h"

#include "servicios/logo.h"

#include "base/reloj.h"
#include "base/rutas.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "reportes/pdf_reporte.h"
#include "servicios/correo.h"
#include "servicios/seguridad_secretos.h"
#include "venta/impresora.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reporte_salida {
namespace {

// The slot is created on the first call, so it can be set or read at any moment of the start-up.
// It begins empty, which abrir_url takes as "use the desktop", and it is returned by reference so
// that fijar_abridor_url can replace it in place.
AbridorUrl& abridor() {
    static AbridorUrl a;
    return a;
}

// Same scheme for the path chooser: while the slot is empty, guardar_pdf shows the save dialog.
ElegirRuta& elegidor() {
    static ElegirRuta e;
    return e;
}

// The header band of the module's dialogs: the theme's band, or a coloured one.
QVBoxLayout* _cabecera(QDialog* dialogo, const QString& texto, const QString& emoji, const QString& fondo = QString()) {
    QVBoxLayout* cuerpo = messagebox::armar_columna(dialogo, emoji + QStringLiteral("  ") + texto, {24, 18, 24, 20});
    if (!fondo.isEmpty()) {
        // The band is looked up by object name; if no label carries that name, the dialog keeps
        // the theme's look and goes on.
        if (auto* banda = dialogo->findChild<QLabel*>(QStringLiteral("encabezado"))) {
            // A widget's own sheet wins over its dialog's, so this colour survives the
            // setStyleSheet the constructors call later on the whole dialog.
            banda->setStyleSheet(QStringLiteral("background: %1; color: white; font-size: 14pt; font-weight: 600; "
                                                "padding: 18px 24px;")
                                     .arg(fondo));
        }
    }
    return cuerpo;
}

// Sized once its sheet is on: measured before, a button's bold text (the shop's own
// address) came out wider than the dialog and lost its end.
void a_su_medida(QDialog* dialogo) {
    // Call it last in a constructor, after the sheet is set and the widgets are in. The minimum
    // still holds: a hint 400 wide in a dialog with a minimum of 480 gives 480.
    dialogo->ensurePolished();
    dialogo->resize(dialogo->sizeHint().expandedTo(dialogo->minimumSize()));
}

}  // namespace

// ---------------------------------------------------------------- helpers

QString sello_de_tiempo() { return reloj::ahora().toString(QStringLiteral("yyyyMMdd_HHmm")); }

QString nombre_negocio(Database& db) {
    return db.get_config(clave_config::NOMBRE_FARMACIA, QStringLiteral("Mi Pastelería"));
}

QString logo_del_reporte(Database& db) {
    try {
        // "No logo" and "the lookup failed" both end as an empty path, so the callers have a
        // single case to handle and a logo problem cannot stop a report.
        return logo::ruta_del_logo(db).value_or(QString());
    } catch (...) {
        return {};  // the report is drawn without a logo
    }
}

QString normalizar_numero_whatsapp(const QString& numero) {
    // Compares with '0' to '9' instead of using isDigit, which would also let through the digits
    // of other scripts. "+52 (55) 1234-5678" gives "525512345678".
    QString r;
    for (QChar c : numero)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) r += c;
    return r;
}

QPixmap pixmap_de(const QImage& imagen) {
    // fromImage copies the pixels: the pixmap does not depend on the image's buffer.
    return QPixmap::fromImage(imagen.convertToFormat(QImage::Format_RGBA8888));
}

// The message is encoded before the address is put together, so an "&" or "#" in it travels as %26
// or %23 and cannot cut the text short. "Hola, qué tal" ends as "?text=Hola%2C%20qu%C3%A9%20tal".
// fromEncoded then takes the bytes as already encoded; encoding them again would turn %20 into
// %2520. Slashes at the end of the base are dropped because one is added before the digits.
QUrl url_whatsapp(const QString& base, const QString& digitos, const QString& mensaje) {
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/'))) b.chop(1);
    // Letters, digits, "-", ".", "_", "~" and "/" stay; everything else travels %XX of its UTF-8 bytes.
    const QByteArray texto = mensaje.trimmed().toUtf8().toPercentEncoding("/");
    return QUrl::fromEncoded(b.toUtf8() + "/" + digitos.toLatin1() + "?text=" + texto, QUrl::StrictMode);
}

QString asunto_de(const QString& nombre_sugerido) {
    QString base = nombre_sugerido;
    // "corte_de_caja.pdf" becomes "Pastelería — corte de caja". Only the last extension goes, and
    // the test is > 0 so that a name without a dot (-1), or whose only dot comes first (0), is
    // kept whole.
    const int punto = base.lastIndexOf(QLatin1Char('.'));
    if (punto > 0) base.truncate(punto);
    base.replace(QLatin1Char('_'), QLatin1Char(' '));
    return QStringLiteral("Pastelería — ") + base;
}

bool abrir_url(const QUrl& url) {
    // An empty std::function tests false, and calling one would throw, hence the check before the
    // call.
    if (abridor()) return abridor()(url);
    return QDesktopServices::openUrl(url);
}

void fijar_abridor_url(AbridorUrl a) { abridor() = std::move(a); }

void fijar_elegir_ruta(ElegirRuta e) { elegidor() = std::move(e); }

QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto) {
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto);
    // Minimums and not fixed sizes: a long caption, such as the one holding the shop's e-mail
    // address, can still widen its button.
    b->setMinimumHeight(36);
    b->setMinimumWidth(130);
    return b;
}

QLabel* _etiqueta(const QString& texto, bool ayuda) {
    // The label has no parent until a layout installed in a widget takes it, so a caller must add
    // it to one or delete it. The object name is what the style sheet's selectors can match.
    auto* l = new QLabel(texto);
    l->setObjectName(ayuda ? QStringLiteral("ayuda") : QStringLiteral("etiqueta"));
    l->setWordWrap(true);
    return l;
}

std::optional<QString> guardar_pdf(const QImage& imagen, QWidget* padre, const QString& nombre_sugerido) {
    // mkpath also creates missing parent folders and succeeds when the folder is already there, so
    // the dialog can start in it even on the first export.
    QDir().mkpath(rutas::REPORTES_DIR());
    const QString sugerida = QDir(rutas::REPORTES_DIR()).filePath(nombre_sugerido);
    const QString ruta = elegidor() ? elegidor()(padre, sugerida)
                                    : messagebox::guardar_archivo(padre, QStringLiteral("Guardar reporte"), sugerida,
                                                                  FILTRO_PDF);
    // An empty path means the user cancelled: there is nothing to report, so it ends without a
    // message.
    if (ruta.isEmpty()) return std::nullopt;
    // The optional holds the failure, not the success: entering this branch means the file was not
    // written. Cancelled and failed both answer nothing, so callers simply stop, the user having
    // already been told of a failure.
    if (auto fallo = reporte::escribir_pdf(imagen, ruta)) {
        // The two-argument arg fills both marks in one pass; with chained calls, a path that
        // itself contains "%2" would have the detail written into it.
        messagebox::showerror(QStringLiteral("No se pudo guardar"),
                              QStringLiteral("No se pudo guardar el PDF en:\n%1\n\nVerifica que el archivo no esté "
                                             "abierto en otro programa y que la carpeta sea accesible.\n\nDetalle: %2")
                                  .arg(QDir::toNativeSeparators(ruta), *fallo),
                              padre);
        return std::nullopt;
    }
    return ruta;
}

void mostrar_reporte(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido,
                     bool mostrar_acciones) {
    // The dialog lives on the stack and is destroyed on return, together with its copy of the
    // image, once the modal run ends.
    DialogoReporte d(padre, db, imagen, nombre_sugerido, mostrar_acciones);
    messagebox::ejecutar(d);
}

bool exportar(QWidget* padre, Database& db, const QString& prefijo, const Generador& generar,
              const QString& titulo_error) {
    QImage imagen;
    try {
        // The name and the logo are looked up inside the try as well, so an error reading the
        // business name is shown under the same title as an error in the drawing. The generator is
        // called before exportar returns, which lets callers capture their locals by reference.
        imagen = generar(nombre_negocio(db), logo_del_reporte(db));
    } catch (...) {
        // The error's own text: a refusal's sentence, or what was missing from the rows.
        messagebox::showerror(titulo_error, messagebox::texto_del_error(std::current_exception()), padre);
        return false;
    }
    // A generator that returns a null image without throwing gets no message and no preview, just
    // false.
    if (imagen.isNull()) return false;
    // The time is stamped once, after drawing. The same name then serves the saved file, the
    // e-mail's subject and attachment, and the WhatsApp message of this preview.
    mostrar_reporte(padre, db, imagen, prefijo + sello_de_tiempo() + QStringLiteral(".pdf"));
    return true;
}

// ---------------------------------------------------------------- DialogoReporte

DialogoReporte::DialogoReporte(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido,
                               bool mostrar_acciones)
    : QDialog(padre), db_(db), imagen_(imagen), nombre_sugerido_(nombre_sugerido) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(this, {.emoji = QStringLiteral("📊"),
                                                          .titulo = QStringLiteral("Vista previa del reporte"),
                                                          .margenes = {0, 0, 0, 0},
                                                          .espaciado = 0});
    // An image 1150 wide opens at 1210, leaving room for the label's margins and the scroll bar.
    // From 1240 upwards the dialog stays at 1300, and what does not fit is reached by scrolling.
    resize(std::min(imagen.width() + 60, 1300), 700);

    area_ = new QScrollArea;
    // Not resizable, so the label keeps the size given below and the area scrolls over it;
    // otherwise the area would size the label itself.
    area_->setWidgetResizable(false);
    area_->setStyleSheet(QStringLiteral("QScrollArea { background: #dddddd; } QScrollArea > QWidget > QWidget "
                                        "{ background: #dddddd; }"));
    area_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    vista_ = new QLabel;
    vista_->setMargin(10);
    vista_->setPixmap(pixmap_de(imagen_));
    area_->setWidget(vista_);
    // The natural size (adjustSize would cap a tall report at a share of the screen).
    vista_->resize(vista_->sizeHint());
    cuerpo->addWidget(area_, 1);

    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(16, 10, 16, 12);
    fila->setSpacing(8);
    fila->addStretch(1);
    // The print button must stay first in botones_, because enviar_a_imprimir takes front() as the
    // button that goes with its task. Without actions the list holds just "Cerrar".
    if (mostrar_acciones) {
        botones_.push_back(_boton(QStringLiteral("🖨 Imprimir"), es::PRIMARIO, [this] { _imprimir(); }));
        botones_.push_back(_boton(QStringLiteral("Exportar PDF"), es::EXITO, [this] { _exportar(); }));
        botones_.push_back(
            _boton(QStringLiteral("✉ Enviar por correo"), es::PRIMARIO_OSCURO, [this] { _enviar_correo(); }));
        botones_.push_back(_boton(QStringLiteral("💬 WhatsApp"), VERDE_WHATSAPP, [this] { _enviar_whatsapp(); }));
    }
    botones_.push_back(_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    for (QPushButton* b : botones_) fila->addWidget(b);
    fila->addStretch(1);
    cuerpo->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
}

void DialogoReporte::_imprimir() {
    // Read at each press and not when the preview opens, so the choice follows the printers
    // configured at that moment: none asks about the system's default, one prints straight away,
    // several open the chooser.
    const std::vector<ImpresoraConfigurada> impresoras = db_.listar_impresoras();
    if (impresoras.empty()) {
        if (messagebox::askyesno(QStringLiteral("Sin impresoras configuradas"),
                                 QStringLiteral("No has configurado ninguna impresora todavía.\n¿Intentar imprimir con "
                                                "la impresora predeterminada de Windows?"),
                                 this))
            enviar_a_imprimir(std::nullopt);
        return;
    }
    if (impresoras.size() == 1) {
        enviar_a_imprimir(impresoras.front().texto("nombre_sistema"));
        return;
    }
    DialogoElegirImpresora d(this, impresoras);
    // Both tests matter: a dialog closed without accepting leaves elegida empty, and passing that
    // on would mean "the default printer" to enviar_a_imprimir, not "cancelled".
    if (messagebox::ejecutar(d) == QDialog::Accepted && d.elegida) enviar_a_imprimir(d.elegida);
}

// The background function gets its own image and printer name by value and uses no member or
// widget, so it does not depend on the dialog while it prints. The outcome is shown by the second
// function, with this dialog as parent.
void DialogoReporte::enviar_a_imprimir(const std::optional<QString>& nombre_impresora) {
    // The spooler may take its time: the preview keeps answering meanwhile.
    segundo_plano::correr<Resultado>(
        this, [imagen = imagen_, nombre_impresora] { return imprimir_imagen(imagen, nombre_impresora); },
        [this](Resultado r) {
            if (r.exito) {
                messagebox::showinfo(QStringLiteral("Impresión"), r.mensaje(), this);
            } else {
                messagebox::showerror(QStringLiteral("Error al imprimir"), r.mensaje(), this);
            }
        },
        botones_.empty() ? nullptr : botones_.front());
}

// Only success is announced here; guardar_pdf has already shown a failure, and a cancelled save
// needs no words.
void DialogoReporte::_exportar() {
    if (auto ruta = guardar_pdf(imagen_, this, nombre_sugerido_))
        messagebox::showinfo(QStringLiteral("Guardado"),
                             QStringLiteral("Reporte exportado en:\n") + QDir::toNativeSeparators(*ruta), this);
}

QByteArray DialogoReporte::bytes_pdf() const { return reporte::pdf_de_imagen(imagen_); }

void DialogoReporte::_enviar_correo() {
    // Checked before the PDF is built, so a missing account costs no work. Only emptiness is
    // tested at this point; whether the settings can be read is found out by config_de_correo when
    // sending.
    if (db_.get_config(CLAVE_CONFIG_CORREO).trimmed().isEmpty()) {
        messagebox::showwarning(QStringLiteral("Correo no configurado"),
                                QStringLiteral("Todavía no has configurado una cuenta de correo.\nVe a Configuración > "
                                               "Mi Sistema > Correo… para agregarla."),
                                this);
        return;
    }
    // The PDF is built once, here, and the dialog keeps the bytes: a second try after a failed
    // sending attaches the same document.
    DialogoEnviarCorreo d(this, db_, bytes_pdf(), nombre_sugerido_);
    messagebox::ejecutar(d);
}

void DialogoReporte::_enviar_whatsapp() {
    // Receives the image and not the PDF bytes, since guardar_pdf writes the file from the image
    // once the user has chosen where.
    DialogoEnviarWhatsapp d(this, db_, imagen_, nombre_sugerido_);
    messagebox::ejecutar(d);
}

// ---------------------------------------------------------------- DialogoElegirImpresora

DialogoElegirImpresora::DialogoElegirImpresora(QWidget* padre, const std::vector<ImpresoraConfigurada>& impresoras)
    : QDialog(padre) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("🖨"), .titulo = QStringLiteral("Elegir impresora"), .ancho_minimo = 420});
    cuerpo->addWidget(_etiqueta(QStringLiteral("¿Con qué impresora quieres imprimir?")));
    lista_ = new QListWidget;
    // -1 stands for "no default found yet", so the first printer marked as default wins if several
    // are. With the marks no, yes, yes, row 1 is selected; with none marked, the max below turns
    // -1 into row 0.
    int elegir = -1;
    for (const ImpresoraConfigurada& i : impresoras) {
        auto* item = new QListWidgetItem(i.texto("alias") + QStringLiteral(" (") + i.texto("nombre_sistema") +
                                         QStringLiteral(")"));
        // The system name travels with the row as data, so the printer is not worked out from the
        // visible text, which mixes alias and name and could hold parentheses of its own.
        item->setData(Qt::UserRole, i.texto("nombre_sistema"));
        lista_->addItem(item);
        if (elegir < 0 && i.booleano("predeterminada")) elegir = lista_->count() - 1;
    }
    lista_->setCurrentRow(std::max(0, elegir));
    cuerpo->addWidget(lista_);
    connect(lista_, &QListWidget::itemDoubleClicked, this, [this] { _aceptar(); });
    cuerpo->addSpacing(14);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(_boton(QStringLiteral("Imprimir"), es::PRIMARIO, [this] { _aceptar(); }));
    fila->addWidget(_boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
    a_su_medida(this);
}

void DialogoElegirImpresora::_aceptar() {
    // With no row selected nothing happens and the dialog stays open. elegida is set before accept
    // because the caller reads it as soon as the modal run returns.
    if (QListWidgetItem* item = lista_->currentItem()) {
        elegida = item->data(Qt::UserRole).toString();
        accept();
    }
}

// ---------------------------------------------------------------- DialogoEnviarCorreo

DialogoEnviarCorreo::DialogoEnviarCorreo(QWidget* padre, Database& db, const QByteArray& datos_pdf,
                                         const QString& nombre_sugerido)
    : QDialog(padre), db_(db), datos_pdf_(datos_pdf), nombre_sugerido_(nombre_sugerido) {
    setWindowTitle(QStringLiteral("Enviar por correo"));
    iconos::poner_icono_ventana(this, QStringLiteral("📧"));
    setModal(true);
    setMinimumWidth(480);
    QVBoxLayout* cuerpo = _cabecera(this, QStringLiteral("Enviar por correo"), QStringLiteral("✉"));

    cuerpo->addWidget(_etiqueta(QStringLiteral("Para (correo del destinatario) *")));
    // Starts with the last address a report was successfully sent to; _enviar stores it after a
    // success only.
    para_ = new QLineEdit(db.get_config(CLAVE_ULTIMO_CORREO));
    cuerpo->addWidget(para_);
    const QString tienda = db.get_config(CLAVE_CORREO_FARMACIA).trimmed();
    // Without a shop address the button is not created, so tienda_ stays null and boton_tienda()
    // can answer null.
    if (!tienda.isEmpty()) {
        tienda_ = _boton(QStringLiteral("📩 Usar el correo de la tienda (") + tienda + QStringLiteral(")"),
                         es::FONDO_ALT, [this, tienda] { para_->setText(tienda); }, QStringLiteral("#555555"));
        cuerpo->addWidget(tienda_);
    }
    cuerpo->addWidget(_etiqueta(QStringLiteral("Asunto")));
    asunto_ = new QLineEdit(asunto_de(nombre_sugerido));
    cuerpo->addWidget(asunto_);
    cuerpo->addWidget(_etiqueta(QStringLiteral("Mensaje")));
    mensaje_ = new QPlainTextEdit(QStringLiteral("Te comparto el reporte adjunto en PDF."));
    mensaje_->setFixedHeight(110);
    cuerpo->addWidget(mensaje_);
    cuerpo->addSpacing(12);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    enviar_ = _boton(QStringLiteral("Enviar"), es::EXITO, [this] { _enviar(); });
    fila->addWidget(enviar_);
    fila->addWidget(_boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
    a_su_medida(this);
}

std::optional<correo::ConfigCorreo> DialogoEnviarCorreo::config_de_correo() {
    try {
        // The settings are read again for each sending. An empty or damaged text makes parse
        // throw, and that ends in the same message as settings with a wrong shape, because the
        // library's errors derive from std::exception.
        correo::ConfigCorreo c =
            correo::config_desde_json(nlohmann::json::parse(db_.get_config(CLAVE_CONFIG_CORREO).toStdString()));
        // An empty password means there is nothing to decipher, so it is passed on as it is.
        if (!c.contrasena.isEmpty()) c.contrasena = descifrar_texto(c.contrasena);
        return c;
    } catch (const std::exception&) {
        messagebox::showerror(QStringLiteral("Error"),
                              QStringLiteral("La configuración de correo es inválida. Vuelve a configurarla en "
                                             "Configuración > Mi Sistema > Correo…"),
                              this);
        return std::nullopt;
    }
}

void DialogoEnviarCorreo::_enviar() {
    // A light check that stops blanks and obvious slips: "ana" is refused, "ana@tienda" goes
    // through. Anything finer shows up in the result of the sending.
    const QString destinatario = para_->text().trimmed();
    if (destinatario.isEmpty() || !destinatario.contains(QLatin1Char('@'))) {
        messagebox::showerror(QStringLiteral("Error"), QStringLiteral("Ingresa un correo de destinatario válido."), this);
        return;
    }
    // Nothing means the user has already seen the error, so the dialog just stays open.
    std::optional<correo::ConfigCorreo> config = config_de_correo();
    if (!config) return;
    QString asunto = asunto_->text().trimmed();
    if (asunto.isEmpty()) asunto = QStringLiteral("Reporte de la pastelería");
    // Disabled before the task starts, so a second click cannot send the report twice. The
    // function that receives the result is the only place that enables it again.
    enviar_->setEnabled(false);
    enviar_->setText(QStringLiteral("Enviando..."));
    // The mail server may take up to its time-out: the window keeps answering meanwhile.
    segundo_plano::correr<Resultado>(
        this,
        [config = *config, destinatario, asunto, cuerpo = mensaje_->toPlainText().trimmed(), pdf = datos_pdf_,
         nombre = nombre_sugerido_]() mutable {
            const Resultado r = correo::enviar_correo(config, destinatario, asunto, cuerpo, pdf, nombre);
            config.contrasena.fill(QLatin1Char('\0'));
            return r;
        },
        [this, destinatario](Resultado r) {
            // Restored before looking at the outcome: after a failure the dialog stays open with
            // its fields as typed, ready for another try.
            enviar_->setEnabled(true);
            enviar_->setText(QStringLiteral("Enviar"));
            if (!r.exito) {
                messagebox::showerror(QStringLiteral("Error al enviar"), r.mensaje(), this);
                return;
            }
            // Saved after success only, so an address that failed is not offered next time.
            // enviado is set before the message and accept, ready for whoever reads it when the
            // dialog closes.
            db_.set_config(CLAVE_ULTIMO_CORREO, destinatario);
            enviado = true;
            messagebox::showinfo(QStringLiteral("Enviado"), r.mensaje(), this);
            accept();
        });
    // The task works on its own copy of the settings, and QString is copy-on-write, so changing
    // the text here does not alter the password the task uses.
    config->contrasena.fill(QLatin1Char('\0'));
}

// ---------------------------------------------------------------- DialogoEnviarWhatsapp

DialogoEnviarWhatsapp::DialogoEnviarWhatsapp(QWidget* padre, Database& db, const QImage& imagen,
                                             const QString& nombre_sugerido)
    : QDialog(padre), db_(db), imagen_(imagen), nombre_sugerido_(nombre_sugerido) {
    setWindowTitle(QStringLiteral("Enviar por WhatsApp"));
    iconos::poner_icono_ventana(this, QStringLiteral("📱"));
    setModal(true);
    setMinimumWidth(470);
    QVBoxLayout* cuerpo =
        _cabecera(this, QStringLiteral("Enviar por WhatsApp"), QStringLiteral("💬"), VERDE_WHATSAPP);
    cuerpo->addWidget(_etiqueta(
        QStringLiteral("WhatsApp no deja adjuntar archivos automáticamente desde otros programas: primero se guarda el "
                       "PDF en tu computadora, luego se abre WhatsApp con el mensaje ya escrito, y solo falta que "
                       "adjuntes ese archivo manualmente en el chat y le des enviar."),
        true));
    cuerpo->addWidget(_etiqueta(QStringLiteral("Número (con código de país) *")));
    // Shows the number as it was typed last time, spaces and signs included; _continuar takes the
    // digits out afresh on each use.
    numero_ = new QLineEdit(db.get_config(CLAVE_ULTIMO_WHATSAPP));
    cuerpo->addWidget(numero_);
    cuerpo->addWidget(_etiqueta(QStringLiteral("Ejemplo: 521XXXXXXXXXX (México, con lada y código de país)"), true));
    cuerpo->addWidget(_etiqueta(QStringLiteral("Mensaje")));
    mensaje_ = new QPlainTextEdit(QStringLiteral("Te comparto el reporte \"%1\" — adjunto el PDF a continuación.")
                                      .arg(nombre_sugerido));
    mensaje_->setFixedHeight(95);
    cuerpo->addWidget(mensaje_);
    cuerpo->addSpacing(12);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    continuar_ = _boton(QStringLiteral("Guardar PDF y abrir WhatsApp"), es::EXITO, [this] { _continuar(); });
    fila->addWidget(continuar_);
    fila->addWidget(_boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(fila);
    setStyleSheet(es::hoja_de(padre));
    a_su_medida(this);
}

void DialogoEnviarWhatsapp::_continuar() {
    const QString digitos = normalizar_numero_whatsapp(numero_->text());
    // The length is measured on the digits alone: "55-1234-5678" has 10 and passes, while "+52
    // 1234" has 6 and is refused although it is 8 characters long.
    if (digitos.size() < MINIMO_DIGITOS_WHATSAPP) {
        messagebox::showerror(QStringLiteral("Error"),
                              QStringLiteral("Ingresa un número válido, con código de país (mínimo 10 dígitos)."), this);
        return;
    }
    // Saving comes first because the user has to attach this file by hand in the chat. If the save
    // is cancelled or fails, no chat is opened, the number is not stored and the dialog stays
    // open.
    const std::optional<QString> ruta = guardar_pdf(imagen_, this, nombre_sugerido_);
    if (!ruta) return;
    db_.set_config(CLAVE_ULTIMO_WHATSAPP, numero_->text().trimmed());
    // Trimmed and tested again below, so a setting stored as blanks also falls back to the default
    // address instead of producing one without a host.
    const QString base = db_.get_config(CLAVE_WHATSAPP_BASE, WHATSAPP_BASE_POR_OMISION).trimmed();
    abrir_url(url_whatsapp(base.isEmpty() ? WHATSAPP_BASE_POR_OMISION : base, digitos, mensaje_->toPlainText()));
    abierto = true;
    messagebox::showinfo(QStringLiteral("Listo"),
                         QStringLiteral("El PDF se guardó en:\n%1\n\nSe abrió WhatsApp con el mensaje listo — solo "
                                        "falta que adjuntes ese archivo en el chat y le des enviar.")
                             .arg(QDir::toNativeSeparators(*ruta)),
                         this);
    accept();
}

}  // namespace reporte_salida
