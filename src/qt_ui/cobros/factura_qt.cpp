/*
 * Runs the dialog that issues the electronic invoice of one sale and records the outcome. The
 * constructor reads the sale and builds one of three bodies: a notice that the sale is gone, the
 * data of an existing stamp, or the form. From the form, `timbrar` checks the data, builds the
 * invoice and hands it to a worker, which brings back a `Timbrado` for `terminar` to record.
 * `en_curso_` covers the wait between the two and keeps the dialog from closing. A stamp that
 * cannot be recorded locally leaves the button disabled for the rest of the dialog's life.
 */
#include "qt_ui/cobros/factura_qt.h"

#include "base/claves_config.h"
#include "base/rutas.h"
#include "base/utilidades.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>
#include <array>

namespace factura_qt {

// Pads the number to six digits, so sale 42 gives factura_venta_000042.pdf; a longer number is
// kept whole. It only composes the path: `terminar` creates the folder before offering it.
QString ruta_sugerida_pdf(qint64 venta_id) {
    return QDir(rutas::FACTURAS_DIR()).filePath(QString::asprintf("factura_venta_%06lld.pdf", venta_id));
}

// Turns sale lines into invoice items, one for one and in the same order. Text, quantity and
// amounts come from the sale line, so a later change to the product does not alter them; the two
// catalogue keys are looked up in the product as it is now. Blank keys count as absent.
std::vector<cfdi::Item> items_de_venta(Database& db, const std::vector<VentaDetalle>& detalle) {
    auto no_vacio = [](const std::optional<QString>& t) -> std::optional<QString> {
        if (!t || t->trimmed().isEmpty()) return std::nullopt;
        return t->trimmed();
    };
    // Keys a shop of an older version kept for every line without its own.
    const std::optional<QString> prod_serv_tienda = no_vacio(db.get_config(clave_config::CLAVE_PROD_SERV_DEFAULT));
    const std::optional<QString> unidad_tienda = no_vacio(db.get_config(clave_config::CLAVE_UNIDAD_DEFAULT));

    std::vector<cfdi::Item> items;
    items.reserve(detalle.size());
    for (const VentaDetalle& d : detalle) {
        cfdi::Item item{.descripcion = d.texto("nombre_producto"),
                        .cantidad = d.entero("cantidad"),
                        .precio_unitario = d.opt_real("precio_unitario").value_or(0),
                        .subtotal = d.opt_real("subtotal").value_or(0)};
        // A line without a variant, or whose variant or product is no longer found, is still
        // invoiced: its keys stay unset here and go on to the shop's values.
        if (const auto variante_id = d.opt_entero("variante_id")) {
            if (const auto v = db.obtener_variante(*variante_id)) {
                if (const auto p = db.obtener_producto(v->entero("producto_id"))) {
                    item.clave_prod_serv = no_vacio(p->opt_texto("clave_prod_serv"));
                    item.clave_unidad = no_vacio(p->opt_texto("clave_unidad"));
                }
            }
        }
        // Each key falls back by itself: a product with its own `clave_prod_serv` but no
        // `clave_unidad` keeps the first and takes only the unit from the shop. When the shop has
        // none either, the key is left unset.
        if (!item.clave_prod_serv) item.clave_prod_serv = prod_serv_tienda;
        if (!item.clave_unidad) item.clave_unidad = unidad_tienda;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace factura_qt

using namespace factura_qt;

namespace {

// Shared by `armar_formulario` and `restaurar_boton`, so the button gets back the same label after
// an attempt.
const QString TEXTO_TIMBRAR = QStringLiteral("Generar y timbrar");
// For display only: the record receives the missing value itself, not this text.
const QString SIN_UUID = QStringLiteral("(no disponible)");

// Qt makes push buttons inside a dialog auto-default, which lets Enter in a text field press one.
// Turning that off keeps a stray Enter from starting a real stamp.
QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto = QStringLiteral("white")) {
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto);
    b->setAutoDefault(false);
    return b;
}

QLabel* _leyenda(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setObjectName(QStringLiteral("etiqueta"));
    return l;
}

// Fills a catalogue box with "key - description" and chooses `clave`; a key that is
// not in the list leaves the first entry chosen.
template <size_t N>
void llenar_catalogo(QComboBox* combo, const std::array<sat::EntradaCatalogo, N>& catalogo, const QString& clave) {
    // The bare key goes in as item data: the search below matches on it and `timbrar` reads it
    // back, so the visible text plays no part in the invoice.
    for (const auto& e : catalogo)
        combo->addItem(QStringLiteral("%1 - %2").arg(QString::fromUtf8(e.clave), QString::fromUtf8(e.descripcion)),
                       QString::fromUtf8(e.clave));
    const int i = combo->findData(clave);
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

// A customer's field, or the default when the sale has no customer or the field is empty.
QString o_por_omision(const std::optional<Cliente>& c, const char* campo, const QString& por_omision) {
    if (!c) return por_omision;
    // A field holding only spaces counts as empty, and a real value is returned without its outer
    // spaces.
    const QString t = c->opt_texto(campo).value_or(QString()).trimmed();
    return t.isEmpty() ? por_omision : t;
}

}  // namespace

// What the worker brings back from the service.
struct DialogoGenerarFactura::Timbrado {
    // The fields below are filled only when this reports success and carries a JSON body.
    Resultado timbre;
    std::optional<QString> uuid;
    std::optional<QString> serie;
    std::optional<QString> folio;
    std::optional<QString> xml;
    // Raw bytes, as written to the file the user chooses; the database gets them as base64 text.
    std::optional<QByteArray> pdf;
};

// Loads everything before building any widget, because the choice of body depends on `venta_` and
// `ya_facturada`, and the form is prefilled from `cliente_`. Only the form body creates the fields
// and the stamp button, so `timbrar` tests the first two before it touches the button.
DialogoGenerarFactura::DialogoGenerarFactura(QWidget* padre, Database& db, qint64 venta_id,
                                             std::function<QString()> empleado_getter)
    : DialogoQueCabe(padre), db_(db), venta_id_(venta_id), empleado_getter_(std::move(empleado_getter)) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("🧾"),
               .titulo = QString::asprintf("Generar factura — venta #%06lld", venta_id),
               .ancho_minimo = 460,
               .margenes = {24, 18, 24, 20},
               .espaciado = 8});

    // The lines are kept as they were when the dialog opened, and `timbrar` invoices this copy.
    // The stamp records, by contrast, are read again just before sending.
    auto [venta, detalle] = db_.obtener_venta(venta_id);
    venta_ = std::move(venta);
    detalle_ = std::move(detalle);
    if (venta_) {
        // The first stamped record, newest first; error rows after it do not matter.
        for (const FacturaCfdi& f : db_.cfdis_por_venta(venta_id))
            if (f.texto("estado") == QLatin1String("timbrada")) {
                ya_facturada = f;
                break;
            }
        // A sale without a customer leaves `cliente_` empty, and the form then starts with the
        // general-public values.
        if (const auto cliente_id = venta_->opt_entero("cliente_id")) cliente_ = db_.obtener_cliente(*cliente_id);
    }

    if (!venta_) {
        auto* aviso = new QLabel(QStringLiteral("Esa venta ya no existe."));
        cuerpo->addWidget(aviso);
        auto* fila = new QHBoxLayout;
        fila->addStretch(1);
        fila->addWidget(_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
        cuerpo->addLayout(fila);
    } else if (ya_facturada) {
        armar_timbrada(cuerpo, *ya_facturada);
    } else {
        armar_formulario(cuerpo);
    }
    setStyleSheet(es::hoja_de(padre));
}

// Offers nothing but closing, through `reject`, so the caller does not see an accepted dialog for
// a sale that was stamped earlier. A missing UUID or folio shows a placeholder instead of a blank.
void DialogoGenerarFactura::armar_timbrada(QVBoxLayout* cuerpo, const FacturaCfdi& f) {
    auto* aviso = new QLabel(QStringLiteral("⚠ Esta venta ya tiene una factura timbrada."));
    aviso->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(es::PELIGRO));
    aviso->setWordWrap(true);
    cuerpo->addWidget(aviso);

    const QString uuid = f.opt_texto("uuid").value_or(QString());
    const QString folio = f.opt_texto("folio").value_or(QString());
    datos_timbre_ = new QLabel(QStringLiteral("UUID: %1\nFolio: %2\nFecha: %3")
                                   .arg(uuid.isEmpty() ? SIN_UUID : uuid, folio.isEmpty() ? QStringLiteral("-") : folio,
                                        f.texto("fecha")));
    // Lets the user select and copy the UUID instead of retyping it.
    datos_timbre_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cuerpo->addWidget(datos_timbre_);

    auto* ayuda = new EtiquetaQueEnvuelve(
        QStringLiteral("Volver a generarla crearía una segunda factura fiscal real para la misma venta. Si necesitas "
                       "cancelarla o corregirla, hazlo directamente en tu cuenta de Facturama."));
    ayuda->setObjectName(QStringLiteral("ayuda"));
    cuerpo->addWidget(ayuda);

    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 12, 0, 0);
    fila->addStretch(1);
    fila->addWidget(_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(fila);
}

// Creates the widgets that `timbrar`, `restaurar_boton` and `terminar` work on, so those three
// depend on this body having been built.
void DialogoGenerarFactura::armar_formulario(QVBoxLayout* cuerpo) {
    total_ = new QLabel(QStringLiteral("Total de la venta: $") + formato_numero(venta_->opt_real("total").value_or(0)));
    total_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    cuerpo->addWidget(total_);

    auto* campos = new QVBoxLayout;
    campos->setSpacing(4);
    cuerpo->addLayout(campos);

    // Each field falls back separately: a customer with a name but no RFC starts with that name
    // next to the general-public RFC, and the user has to settle the mismatch before sending.
    rfc_ = new QLineEdit(o_por_omision(cliente_, "rfc", cfdi::RFC_PUBLICO_GENERAL));
    // The limit also cuts a longer value already stored for the customer, not just what is typed.
    rfc_->setMaxLength(13);
    nombre_ = new QLineEdit(cliente_ && !cliente_->texto("nombre").trimmed().isEmpty()
                                ? cliente_->texto("nombre").trimmed()
                                : NOMBRE_PUBLICO_GENERAL);
    nombre_->setMaxLength(300);
    regimen_ = new QComboBox;
    llenar_catalogo(regimen_, cfdi::REGIMENES_FISCALES, o_por_omision(cliente_, "regimen_fiscal", REGIMEN_PUBLICO_GENERAL));
    pantalla::sin_ensanchar(regimen_);
    uso_ = new QComboBox;
    llenar_catalogo(uso_, cfdi::USOS_CFDI, o_por_omision(cliente_, "uso_cfdi", USO_PUBLICO_GENERAL));
    pantalla::sin_ensanchar(uso_);
    // The postal code is the one field without a general-public default: it starts empty, and
    // `timbrar` refuses to go on until it is filled in.
    cp_ = new QLineEdit(o_por_omision(cliente_, "codigo_postal_fiscal", QString()));
    cp_->setMaxLength(5);
    cp_->setPlaceholderText(QStringLiteral("5 dígitos"));

    auto poner = [&](const QString& leyenda, QWidget* campo) {
        campos->addWidget(_leyenda(leyenda));
        campos->addWidget(campo);
    };
    poner(QStringLiteral("RFC del receptor *"), rfc_);
    poner(QStringLiteral("Nombre o razón social *"), nombre_);
    poner(QStringLiteral("Régimen fiscal *"), regimen_);
    poner(QStringLiteral("Uso de CFDI *"), uso_);
    poner(QStringLiteral("Código postal fiscal *"), cp_);

    estado_ = new QLabel;
    estado_->setObjectName(QStringLiteral("ayuda"));
    estado_->setWordWrap(true);
    cuerpo->addWidget(estado_);

    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 12, 0, 0);
    fila->addStretch(1);
    timbrar_ = _boton(TEXTO_TIMBRAR, es::EXITO, [this] { timbrar(); });
    fila->addWidget(timbrar_);
    fila->addWidget(_boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(fila);
}

// Asked when a record is written, not when the dialog opens, so the row names whoever the getter
// returns at that moment. No getter or an empty name leaves the user unset.
std::optional<QString> DialogoGenerarFactura::usuario() const {
    if (!empleado_getter_) return std::nullopt;
    const QString u = empleado_getter_();
    if (u.isEmpty()) return std::nullopt;
    return u;
}

// Makes the form usable again after a refused attempt or a recorded stamp. The branch for a stamp
// that could not be recorded must not call it, since it would allow a second invoice.
void DialogoGenerarFactura::restaurar_boton() {
    timbrar_->setText(TEXTO_TIMBRAR);
    timbrar_->setEnabled(true);
    estado_->clear();
}

void DialogoGenerarFactura::timbrar() {
    // The test of the button is more than a double-click guard: after a stamp that could not be
    // recorded, `ya_facturada` is still empty and the disabled button is what stops another
    // attempt. Every early return from here to the sending leaves no record.
    if (!venta_ || ya_facturada || en_curso_ || !timbrar_->isEnabled()) return;

    // 1. The receiver.
    cfdi::Receptor receptor{rfc_->text().trimmed().toUpper(), nombre_->text().trimmed(), uso_->currentData().toString(),
                            regimen_->currentData().toString(), cp_->text().trimmed()};
    // The two catalogue boxes are not tested because `llenar_catalogo` leaves an entry chosen in
    // each.
    if (receptor.rfc.isEmpty() || receptor.nombre.isEmpty() || receptor.codigo_postal.isEmpty()) {
        messagebox::showerror(QStringLiteral("Faltan datos"),
                              QStringLiteral("Todos los campos marcados con * son obligatorios."), this);
        return;
    }
    // The code is handled as text so that a leading zero counts: "01234" passes and "1234" is
    // refused. The field's own limit only stops longer input.
    static const QRegularExpression CINCO_DIGITOS(QStringLiteral("^[0-9]{5}$"));
    if (!CINCO_DIGITOS.match(receptor.codigo_postal).hasMatch()) {
        messagebox::showerror(QStringLiteral("Error"), QStringLiteral("El código postal fiscal debe tener 5 dígitos."),
                              this);
        return;
    }

    // 2. The account and the place of issue.
    const cfdi::CuentaLeida cuenta = cfdi::leer_config_facturacion(db_);
    // The missing and the invalid account are both turned away before `cuenta.config` is used
    // further down; the shop's postal code is checked between them, so its message comes before
    // the one about an invalid account.
    if (cuenta.estado == cfdi::CuentaLeida::Estado::falta) {
        messagebox::showerror(QStringLiteral("Falta configuración"),
                              QStringLiteral("Configura primero Configuración > Mi Sistema > Facturación (CFDI) con tus "
                                             "credenciales de Facturama."),
                              this);
        return;
    }
    const QString cp_tienda = db_.get_config(clave_config::CODIGO_POSTAL_FARMACIA).trimmed();
    if (cp_tienda.isEmpty()) {
        messagebox::showerror(QStringLiteral("Falta configuración"),
                              QStringLiteral("Falta el código postal del establecimiento — captúralo en Configuración > "
                                             "Mi Sistema > Modificar información de tienda."),
                              this);
        return;
    }
    if (cuenta.estado == cfdi::CuentaLeida::Estado::invalida) {
        messagebox::showerror(QStringLiteral("Error"),
                              QStringLiteral("La configuración de facturación es inválida. Vuelve a configurarla."), this);
        return;
    }

    // Another window (or another computer on the same file) may have stamped it meanwhile.
    for (const FacturaCfdi& f : db_.cfdis_por_venta(venta_id_))
        if (f.texto("estado") == QLatin1String("timbrada")) {
            const QString uuid = f.opt_texto("uuid").value_or(QString());
            messagebox::showwarning(QStringLiteral("Ya está facturada"),
                                    QStringLiteral("Esta venta ya tiene una factura timbrada (UUID: %1). No se volvió a "
                                                   "timbrar.")
                                        .arg(uuid.isEmpty() ? SIN_UUID : uuid),
                                    this);
            // This closes the dialog because `en_curso_` is still false; once it is set, `reject`
            // does nothing.
            reject();
            return;
        }

    // 3. The invoice.
    const nlohmann::ordered_json registro =
        cfdi::construir_cfdi({cp_tienda}, receptor, items_de_venta(db_, detalle_));

    // 4. Off the interface thread; the dialog stays put until the answer is in.
    timbrar_->setEnabled(false);
    timbrar_->setText(QStringLiteral("Timbrando..."));
    estado_->setText(QStringLiteral("Enviando al PAC, un momento..."));
    // Set before the worker starts, so there is no moment when a request is out and the dialog can
    // still be closed.
    en_curso_ = true;
    // The worker gets its own copies of the settings and the invoice, and uses neither the
    // database nor any widget.
    const cfdi::ConfigFacturacion config = cuenta.config;
    segundo_plano::correr<Timbrado>(
        this,
        [registro, config]() {
            Timbrado t;
            t.timbre = cfdi::timbrar_cfdi(registro, config.usuario, config.contrasena, config.sandbox);
            // A refusal goes back with only `timbre` filled. A success without a JSON body leaves
            // here too, and `terminar` still treats it as stamped, with no UUID, folio or
            // documents.
            if (!t.timbre.exito || !t.timbre.json()) return t;
            const nlohmann::json& r = *t.timbre.json();
            t.uuid = cfdi::uuid_de(r);
            t.serie = cfdi::texto_de(r, "Serie");
            t.folio = cfdi::texto_de(r, "Folio");
            // A failed download leaves that document out; the invoice is stamped all the same,
            // and nothing here may keep the stamp from reaching the record.
            try {
                // The documents are requested by the service's own identifier; without one, both
                // downloads are skipped. They are independent: a failed XML does not prevent the
                // PDF from being requested.
                if (const auto id = cfdi::texto_de(r, "Id")) {
                    const Resultado xml = cfdi::descargar_representacion(*id, QStringLiteral("xml"), config.usuario,
                                                                         config.contrasena, config.sandbox);
                    if (xml.exito && xml.bytes()) t.xml = QString::fromUtf8(*xml.bytes());
                    const Resultado pdf = cfdi::descargar_representacion(*id, QStringLiteral("pdf"), config.usuario,
                                                                         config.contrasena, config.sandbox);
                    if (pdf.exito && pdf.bytes()) t.pdf = *pdf.bytes();
                }
            } catch (...) {
                // An exception discards both documents, even an XML that had already arrived,
                // whereas an unsuccessful result leaves out only its own.
                t.xml.reset();
                t.pdf.reset();
            }
            return t;
        },
        [this, receptor](Timbrado t) {
            // Cleared before anything else, because `terminar` may leave the form open after a
            // refusal and the user must then be able to cancel it.
            en_curso_ = false;
            // The receiver was captured when the request was sent. The fields stay editable during
            // the wait, so reading them now could record data that differs from the invoice.
            terminar(t, receptor);
        });
}

// Ends in one of three ways: refused, with the form ready again; stamped but not recorded, with
// the button locked; or stamped and recorded, the only case that sets `timbrada` and accepts the
// dialog.
void DialogoGenerarFactura::terminar(const Timbrado& t, const cfdi::Receptor& receptor) {
    const double total = venta_->opt_real("total").value_or(0);

    // 5. Refused or failed: recorded, and the form stays for another try.
    if (!t.timbre.exito) {
        // The same text goes into the record and the message, so a blank answer is replaced before
        // either uses it.
        QString mensaje = t.timbre.mensaje();
        if (mensaje.trimmed().isEmpty()) mensaje = QStringLiteral("Error desconocido");
        // The row is stored as "error", which the searches for an existing stamp pass over, so a
        // failed attempt does not block the next one.
        messagebox::proteger(this, [&] {
            db_.registrar_cfdi({.venta_id = venta_id_,
                                .estado = QStringLiteral("error"),
                                .receptor_rfc = receptor.rfc,
                                .receptor_nombre = receptor.nombre,
                                .total = total,
                                .error = mensaje,
                                .empleado_usuario = usuario()});
        }, QStringLiteral("No se pudo anotar el intento fallido:"));
        restaurar_boton();
        messagebox::showerror(QStringLiteral("Error al timbrar"), mensaje, this);
        return;
    }

    // 6–7. Stamped: recorded with whatever documents came.
    const QString uuid = t.uuid.value_or(SIN_UUID);
    try {
        // Recording comes before the PDF is offered, so cancelling the file dialog cannot lose the
        // stamp. Base64 turns every 3 bytes into 4 characters: a PDF of 300,000 bytes is stored as
        // 400,000 characters. Documents that did not arrive are stored as absent.
        db_.registrar_cfdi({.venta_id = venta_id_,
                            .estado = QStringLiteral("timbrada"),
                            .receptor_rfc = receptor.rfc,
                            .receptor_nombre = receptor.nombre,
                            .total = total,
                            .uuid = t.uuid,
                            .serie = t.serie,
                            .folio = t.folio,
                            .xml = t.xml,
                            .pdf_base64 = t.pdf ? std::optional<QString>(QString::fromLatin1(t.pdf->toBase64()))
                                                : std::nullopt,
                            .empleado_usuario = usuario()});
    } catch (...) {
        // 8. The invoice exists at the PAC: this dialog never stamps it again.
        timbrar_->setEnabled(false);
        // The label explains why the button stays disabled. The dialog remains open so the user
        // can note the UUID, and it can be closed normally because `en_curso_` is already false.
        timbrar_->setText(QStringLiteral("Ya se timbró — no reintentar"));
        estado_->clear();
        messagebox::showerror(
            QStringLiteral("⚠ Se timbró pero no se guardó localmente"),
            QStringLiteral("La factura SÍ se timbró correctamente con el PAC (UUID: %1), pero no se pudo guardar el "
                           "registro local:\n%2\n\nNO vuelvas a generar la factura para esta venta — ya existe. Anota "
                           "este UUID y contacta a soporte.")
                .arg(uuid, messagebox::texto_del_error(std::current_exception())),
            this);
        return;
    }

    // 9. Done: the PDF offered, then the news.
    restaurar_boton();
    // The outcome is settled here: cancelling the file dialog or failing to write the PDF affects
    // only the copy on disk, and the dialog still ends accepted.
    timbrada = true;
    if (t.pdf) {
        const QString sugerida = ruta_sugerida_pdf(venta_id_);
        // Creates any missing parent folders and does no harm when they exist, so the file dialog
        // can open at the suggested place.
        QDir().mkpath(QFileInfo(sugerida).absolutePath());
        const QString ruta =
            messagebox::guardar_archivo(this, QStringLiteral("Guardar factura"), sugerida, QStringLiteral("PDF (*.pdf)"));
        // An empty path means the user cancelled, which is not treated as an error.
        if (!ruta.isEmpty()) {
            // `QSaveFile` writes to a temporary file and replaces the target only on `commit`, so
            // a failed save leaves an earlier PDF of the same name intact.
            QSaveFile archivo(ruta);
            // The steps stop at the first failure. Comparing the count with the size catches a
            // partial write as well as the -1 that `write` returns on error.
            if (!archivo.open(QIODevice::WriteOnly) || archivo.write(*t.pdf) != t.pdf->size() || !archivo.commit())
                messagebox::showerror(QStringLiteral("No se pudo guardar el PDF"),
                                      QStringLiteral("La factura quedó timbrada y guardada en el sistema, pero el PDF no "
                                                     "se pudo escribir en «%1»:\n%2")
                                          .arg(QDir::toNativeSeparators(ruta), archivo.errorString()),
                                      this);
        }
    }
    messagebox::showinfo(QStringLiteral("Factura timbrada"),
                         QStringLiteral("La factura se timbró correctamente.\nUUID: %1").arg(uuid), this);
    accept();
}

// The Cancel button and the Esc key both come through here, so one test holds them back during a
// request.
void DialogoGenerarFactura::reject() {
    if (en_curso_) return;  // the answer is on its way and must reach the record
    DialogoQueCabe::reject();
}

void DialogoGenerarFactura::closeEvent(QCloseEvent* evento) {
    // The window's own close button arrives as this event. Ignoring it keeps the dialog on screen
    // until the worker's answer has been handled.
    if (en_curso_) {
        evento->ignore();
        return;
    }
    DialogoQueCabe::closeEvent(evento);
}
