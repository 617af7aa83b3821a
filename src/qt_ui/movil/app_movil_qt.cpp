/*
 * Shows the page that links phones to this computer with a QR code and lists what the phone server
 * has logged. Whether a code is on screen depends on two things kept in step, the chosen owner in
 * dueno and the QR label's hidden flag; pintar derives the texts and buttons from them and from
 * the server's state, so it has to run after they change. Showing a code goes from turning the
 * server on, through the owner dialog, to drawing the image. A timer moves new log lines into the
 * text box; refrescar starts it and hiding the page stops it and drops the code.
 */
#include "qt_ui/movil/app_movil_qt.h"

#include "movil/foto.h"
#include "movil/servidor_movil.h"
#include "movil/vinculacion.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "servicios/seguridad_secretos.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app_movil_qt {

namespace {

// Builds a wrapped explanatory label. The object name lets a style sheet address these labels, and
// the plain text format keeps anything inserted into the text from being read as markup.
QLabel* ayuda(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setObjectName(QStringLiteral("ayuda"));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A full name made only of spaces counts as missing: "   " trims to empty and the user name is
// given instead.
QString nombre_de(const Empleado& e) {
    const QString completo = e.texto("nombre_completo").trimmed();
    return completo.isEmpty() ? e.texto("usuario") : completo;
}

void pintar_boton(QPushButton* b, const QString& fondo, const QString& texto) {
    b->setStyleSheet(es::estilo_boton(fondo, texto));
}

}  // namespace

// ---- owner chooser ----

DialogoElegirDueno::DialogoElegirDueno(const std::vector<Empleado>& empleados, QWidget* padre) : QDialog(padre) {
    // The caller reads the answer from resultado, not from the dialog's return code: an employee
    // button fills it and Cancelar empties it.
    setWindowTitle(QStringLiteral("¿De quién es este teléfono?"));
    iconos::poner_icono_ventana(this, QStringLiteral("📱"));
    setModal(true);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(24, 18, 24, 18);
    l->setSpacing(6);
    auto* texto = ayuda(QStringLiteral("Lo que se capture desde este teléfono queda a nombre de quien elijas: en la "
                                       "Auditoría y en los movimientos del inventario se ve quién recibió qué, y lo que "
                                       "cobre entra como venta suya."),
                        this);
    // A word-wrapped label can shrink to a narrow column; this width keeps the paragraph readable.
    texto->setMinimumWidth(380);
    l->addWidget(texto);
    l->addSpacing(8);
    for (const Empleado& e : empleados) {
        const bool admin = e.booleano("es_admin");
        QString etiqueta = nombre_de(e);
        if (admin) etiqueta += QStringLiteral("  ·  administrador");
        auto* b = new QPushButton(etiqueta, this);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(42);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press one. With this off, an owner is chosen only on purpose.
        b->setAutoDefault(false);
        b->setStyleSheet(admin ? es::estilo_boton(es::PRIMARIO, QStringLiteral("white"))
                               : es::estilo_boton(es::FONDO_ALT, QStringLiteral("black")));
        // The employee is captured by value, so the button keeps its own copy and does not depend
        // on the caller's list. The result is stored before accept, which ends the dialog.
        connect(b, &QPushButton::clicked, this, [this, e] {
            resultado = e;
            accept();
        });
        botones.push_back(b);
        l->addWidget(b);
    }
    l->addSpacing(10);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setCursor(Qt::PointingHandCursor);
    cancelar->setMinimumHeight(34);
    cancelar->setAutoDefault(false);
    cancelar->setStyleSheet(es::estilo_boton(es::FONDO_ALT, QStringLiteral("black")));
    // Clears the result before closing, so the caller finds nothing chosen and leaves the page
    // without a code.
    connect(cancelar, &QPushButton::clicked, this, [this] {
        resultado.reset();
        reject();
    });
    l->addWidget(cancelar);
    setStyleSheet(es::hoja_de(padre));
}

// ---- the page ----

TabAppMovil::TabAppMovil(Database& db_, servidor_movil::ServidorMovil& servidor_, bool oscuro_, QWidget* padre)
    : Pantalla(oscuro_, padre), db(db_), servidor(servidor_) {
    // Builds both columns first and paints at the very end, since pintar touches the QR label, the
    // status text and both buttons.
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    auto* encabezado = new QLabel(QStringLiteral("📱  %1").arg(movil::NOMBRE_APP), this);
    encabezado->setObjectName(QStringLiteral("encabezado"));
    raiz->addWidget(encabezado);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setContentsMargins(20, 16, 20, 18);
    cuerpo->setSpacing(16);
    raiz->addLayout(cuerpo, 1);

    auto* izquierda = new QVBoxLayout;
    auto* vinculados = new QGroupBox(QStringLiteral("Teléfonos vinculados"), this);
    auto* lv = new QVBoxLayout(vinculados);
    qr = new QLabel(vinculados);
    qr->setAlignment(Qt::AlignCenter);
    // Starts hidden, which together with an empty dueno is the "no code" state that codigo_visible
    // tests.
    qr->hide();
    lv->addWidget(qr, 0, Qt::AlignHCenter);
    estado = new QLabel(vinculados);
    estado->setWordWrap(true);
    estado->setTextFormat(Qt::PlainText);
    lv->addWidget(estado);
    btn_codigo = new QPushButton(QStringLiteral("Vincular un teléfono…"), vinculados);
    btn_desvincular = new QPushButton(QStringLiteral("Desvincular todos los teléfonos…"), vinculados);
    for (QPushButton* b : {btn_codigo, btn_desvincular}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(34);
        b->setAutoDefault(false);
        lv->addWidget(b);
    }
    pintar_boton(btn_desvincular, es::FONDO_ALT, QStringLiteral("#333333"));
    // Both buttons run their action through messagebox::proteger, which is where the errors that
    // alternar_codigo throws again end up.
    connect(btn_codigo, &QPushButton::clicked, this, [this] { messagebox::proteger(this, [this] { alternar_codigo(); }); });
    connect(btn_desvincular, &QPushButton::clicked, this,
            [this] { messagebox::proteger(this, [this] { desvincular_todos(); }); });
    izquierda->addWidget(vinculados);

    auto* app = new QGroupBox(QStringLiteral("La app «%1»").arg(movil::NOMBRE_APP), this);
    auto* la = new QVBoxLayout(app);
    la->addWidget(ayuda(
        QStringLiteral("En el teléfono de la pastelería: se ven las existencias, se le suma a cada producto lo que salió "
                       "del horno o llegó del proveedor, se dan de alta y se corrigen productos —con su tamaño y su "
                       "sabor—, y se registran clientes. También sin WiFi: lo que se captura se guarda en el teléfono y "
                       "entra a esta computadora en cuanto vuelve a la red."),
        app));
    la->addWidget(ayuda(
        QStringLiteral("También cobra, con un comprobante que se manda al cliente por WhatsApp. La venta entra al turno "
                       "de caja abierto a nombre de quien cobró, con los precios del teléfono y sin promociones; sin "
                       "turno abierto, espera en el teléfono."),
        app));
    la->addWidget(ayuda(
        QStringLiteral("Y los pedidos especiales: se ven por fecha de entrega con lo que deben, se levantan con su "
                       "anticipo, se abonan y se marcan listos o entregados, igual que en Pedidos especiales de aquí."),
        app));
    la->addWidget(ayuda(QStringLiteral("Se baja gratis para Android desde %1.").arg(UBICACION_DE_LA_APP), app));
    izquierda->addWidget(app);
    izquierda->addStretch();
    cuerpo->addLayout(izquierda, 1);

    auto* derecha = new QVBoxLayout;
    auto* llegado = new QGroupBox(QStringLiteral("Lo que llegó de los teléfonos"), this);
    auto* ll = new QVBoxLayout(llegado);
    ll->addWidget(ayuda(QStringLiteral("Cada entrada, alta, corrección, cliente y cobro que llega de la app, con el "
                                       "nombre del teléfono. Queda también en la Auditoría y en los movimientos del "
                                       "inventario."),
                        llegado));
    // Plain text: a phone's name never renders as markup.
    bitacora = new QPlainTextEdit(llegado);
    bitacora->setReadOnly(true);
    bitacora->setMinimumHeight(220);
    ll->addWidget(bitacora, 1);
    derecha->addWidget(llegado, 1);
    cuerpo->addLayout(derecha, 1);

    // Only prepared here. It starts in refrescar or once alternar_codigo has turned the server on,
    // so a page that was never opened does not poll.
    timer = new QTimer(this);
    timer->setInterval(MS_ENTRE_VIGILANCIAS);
    connect(timer, &QTimer::timeout, this, [this] { jalar_bitacora(); });

    setStyleSheet(es::hoja(oscuro));
    pintar();
}

// Uses isHidden because it tells whether the label itself was hidden, whatever happens to its
// parents. isVisible would also say no when just the page is off screen, and the code would then
// count as gone while its owner is still set.
bool TabAppMovil::codigo_visible() const { return dueno.has_value() && !qr->isHidden(); }

// Brings the page to one of three states: server off, code shown, or listening without a code. It
// is the one place that words the status and the main button, so callers change the state first
// and then call it.
void TabAppMovil::pintar() {
    if (!servidor.encendido()) {
        // A code is of no use while nothing is listening, so it is taken down together with its
        // owner; codigo_visible then answers no when the server comes back.
        qr->hide();
        dueno.reset();
        estado->setText(QStringLiteral(
            "La computadora no está escuchando a los teléfonos. Lo normal es que se encienda sola al abrir el sistema; "
            "si no lo hizo, el puerto está ocupado —quizá el sistema está abierto dos veces—."));
        btn_codigo->setText(QStringLiteral("Encender y mostrar el código…"));
        pintar_boton(btn_codigo, es::PRIMARIO, QStringLiteral("white"));
        btn_desvincular->setEnabled(false);
        return;
    }
    btn_desvincular->setEnabled(true);
    if (codigo_visible()) {
        estado->setText(QStringLiteral("Abre %1 en el teléfono de %2 y escanea este código, una sola vez. Después, cada "
                                       "vez que esté en el WiFi de la tienda, lo que capture entra aquí solo.")
                            .arg(movil::NOMBRE_APP, dueno ? nombre_de(*dueno) : QStringLiteral("quien lo vaya a usar")));
        btn_codigo->setText(QStringLiteral("Ocultar el código"));
        pintar_boton(btn_codigo, es::FONDO_ALT, QStringLiteral("#333333"));
    } else {
        estado->setText(QStringLiteral("Escuchando en %1. Los teléfonos ya vinculados entregan lo que capturaron en "
                                       "cuanto están en este WiFi.")
                            .arg(servidor.direccion()));
        btn_codigo->setText(QStringLiteral("Vincular un teléfono…"));
        pintar_boton(btn_codigo, es::PRIMARIO, QStringLiteral("white"));
    }
}

// Puts together what the QR code carries: the business name (the stored one or a default), the
// linking key, the server's port and the owner. The owner's name and user travel together or not
// at all, so dueno must be set before calling. The port is read on each call, which is why
// alternar_codigo turns the server on first.
QString TabAppMovil::texto_del_codigo() const {
    const QString negocio = db.get_config(clave_config::NOMBRE_FARMACIA, movil::NEGOCIO_POR_OMISION);
    const QString clave = servidor_movil::clave_de_vinculacion(db);
    return servidor_movil::texto_de_vinculacion(negocio, clave, std::nullopt, servidor.puerto(),
                                                dueno ? std::optional(nombre_de(*dueno)) : std::nullopt,
                                                dueno ? std::optional(dueno->texto("usuario")) : std::nullopt);
}

// The text and image are made before the label is touched, so an error while making them leaves
// the label as it was. Showing it comes last and, with dueno set, is what turns codigo_visible
// true.
void TabAppMovil::dibujar_codigo() {
    const QImage img = servidor_movil::imagen_qr(texto_del_codigo(), ESCALA_QR, 2);
    qr->setPixmap(QPixmap::fromImage(img));
    qr->setFixedSize(img.size());  // never squeezed: a cut code does not scan
    qr->show();
}

// Clears the pixmap as well as hiding it, so the label does not keep an image that contains the
// key. Both halves of the state are reset before pintar, which then words the page as having no
// code.
void TabAppMovil::ocultar_codigo() {
    qr->hide();
    qr->clear();
    dueno.reset();
    pintar();
}

// Hides the code if one is on screen; otherwise turns the server on if needed, asks whose phone it
// is and draws the code. Each early return leaves the page without a code and with texts that
// match.
void TabAppMovil::alternar_codigo() {
    if (codigo_visible()) {
        ocultar_codigo();
        return;
    }
    if (!servidor.encendido()) {
        try {
            servidor.encender();
        } catch (const std::exception& e) {
            messagebox::showerror(QStringLiteral("No se pudo encender"),
                                  QStringLiteral("No se pudo abrir la conexión con los teléfonos. Lo más probable es "
                                                 "que el sistema ya esté abierto en otra ventana.\n\nDetalle: %1")
                                      .arg(QString::fromUtf8(e.what())),
                                  this);
            return;
        }
        // Painted already here because the owner dialog may be cancelled: the page then says it is
        // listening instead of still offering to turn the server on.
        pintar();
        // jalar_bitacora stops the timer whenever it finds the server off, so turning the server
        // on has to start it again.
        timer->start();
    }
    const std::vector<Empleado> empleados = db.listar_empleados_activos();
    // Every code belongs to an employee, so without active ones there is nobody to choose and
    // nothing to draw.
    if (empleados.empty()) return;
    DialogoElegirDueno dialogo(empleados, this);
    messagebox::ejecutar(dialogo);
    if (!dialogo.resultado) return;
    try {
        // Set before drawing, because texto_del_codigo reads the owner from here. Both catch
        // blocks undo it, so a failed drawing does not leave an owner without a code.
        dueno = dialogo.resultado;
        dibujar_codigo();
    } catch (const ErrorProteccionSecreto& e) {
        // The key could not be kept enciphered: no code, and it says why.
        dueno.reset();
        qr->hide();
        messagebox::showerror(QStringLiteral("No se pudo mostrar el código"), e.mensaje(), this);
    } catch (...) {
        // Any other error is undone the same way and passed on, so the guard around the button's
        // click reports it.
        dueno.reset();
        qr->hide();
        throw;
    }
    // Now codigo_visible is true, so this writes the instructions for the chosen owner and turns
    // the button into the one that hides the code.
    pintar();
}

// Renews the shop's key, on which every linked phone depends, after a confirmation. If the new key
// cannot be protected it stops there, before touching the page or writing to the log.
void TabAppMovil::desvincular_todos() {
    if (!messagebox::askyesno(QStringLiteral("Desvincular todos los teléfonos"),
                              QStringLiteral("Se estrena la clave de la tienda. TODOS los teléfonos que ya estaban "
                                             "vinculados dejan de poder entregar lo que capturen hasta que vuelvan a "
                                             "escanear el código. Lo que tengan pendiente se queda guardado en cada "
                                             "teléfono.\n\n¿Continuar?"),
                              this))
        return;
    try {
        servidor_movil::renovar_clave_de_vinculacion(db);
    } catch (const ErrorProteccionSecreto& e) {
        messagebox::showerror(QStringLiteral("No se pudo estrenar la clave"), e.mensaje(), this);
        return;
    }
    // A code still on screen was drawn with the former key, so it comes down as soon as the key
    // has changed.
    ocultar_codigo();
    servidor.anotar(QStringLiteral("Se desvincularon todos los teléfonos: clave nueva."));
    // Pulled by hand so that the note just written need not wait for the next tick of the timer.
    jalar_bitacora();
    messagebox::showinfo(QStringLiteral("Listo"), QStringLiteral("Clave nueva. Vuelve a vincular cada teléfono con su código."),
                         this);
}

// Brings the page up to date, colours included, since oscuro may have changed since the last time.
// With the server off it stops after painting: the log keeps its text and the timer is not
// started.
void TabAppMovil::refrescar() {
    setStyleSheet(es::hoja(oscuro));
    pintar();
    if (!servidor.encendido()) return;
    // The full history replaces the text and the pending lines are dropped in the same call. If
    // the history is a, b, c and c was still pending, all three appear here, and without the drop
    // the next tick would append c again.
    bitacora->setPlainText(servidor.historial_y_descartar_pendientes().join(QLatin1Char('\n')));
    timer->start();
}

// Appends the lines gathered since the last call. When the server is off it stops its own timer,
// so an idle page does not keep polling.
void TabAppMovil::jalar_bitacora() {
    if (!servidor.encendido()) {
        timer->stop();
        return;
    }
    for (const QString& linea : servidor.recoger_bitacora()) bitacora->appendPlainText(linea);
}

// Leaving the page ends the polling and takes down the code, so coming back does not show it again
// and a new one needs its owner chosen anew. Lines logged in the meantime are picked up by
// refrescar from the history.
void TabAppMovil::hideEvent(QHideEvent* evento) {
    timer->stop();
    if (codigo_visible()) ocultar_codigo();
    QWidget::hideEvent(evento);
}

}  // namespace app_movil_qt
