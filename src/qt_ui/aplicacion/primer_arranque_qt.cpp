/*
 * Runs the first start of an installation in two modal steps. pedir_nombre_y_logo shows the
 * welcome dialog, reads its optional results once it has closed, and hands a chosen image path to
 * the caller's save function. crear_primer_admin shows the account dialog, which writes the
 * account to the database itself, and then loads the sample catalogue. The dialogs report through
 * public members rather than through their dialog code: an empty resultado means the welcome was
 * dismissed, and creado tells whether an account exists. hace_falta_estrenar tells a caller
 * whether the database still has no employees.
 */
#include "qt_ui/aplicacion/primer_arranque_qt.h"

#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "base/utilidades.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace primer_arranque_qt {
namespace {

// Auto-default is switched off because a QDialog otherwise lets Enter press such a button. With it
// off, Enter in a text field does just what that field's own returnPressed connection says.
QPushButton* _boton(const QString& texto, const QString& fondo, const QString& color_texto, QWidget* padre) {
    auto* b = new QPushButton(texto, padre);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    b->setStyleSheet(es::estilo_boton(fondo, color_texto));
    b->setAutoDefault(false);
    return b;
}

// The object name gives style sheets a handle for these grey help lines; the logo preview is built
// from one too.
QLabel* ayuda(const QString& texto, QWidget* padre) {
    auto* l = new QLabel(texto, padre);
    l->setObjectName(QStringLiteral("ayuda"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

const QString SIN_LOGO = QStringLiteral("Sin logo todavía");

}  // namespace

// ---- welcome ----

DialogoBienvenida::DialogoBienvenida(QWidget* padre) : QDialog(padre) {
    // The result members stay empty while the widgets are built. Buttons that need something
    // first, a name or a logo, start disabled and are enabled by the handlers connected at the
    // end.
    setWindowTitle(QStringLiteral("Bienvenido"));
    iconos::poner_icono_ventana(this, QStringLiteral("✨"));
    setModal(true);
    setMinimumWidth(620);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto* cabeza = new QWidget(this);
    cabeza->setObjectName(QStringLiteral("cabeza_bienvenida"));
    // The selector names the header by its object name, so the background does not cascade to the
    // two labels inside, which set their own transparent one.
    cabeza->setStyleSheet(QStringLiteral("QWidget#cabeza_bienvenida { background: %1; }").arg(es::PRIMARIO));
    cabeza->setAttribute(Qt::WA_StyledBackground);
    auto* lc = new QVBoxLayout(cabeza);
    lc->setContentsMargins(32, 22, 32, 20);
    auto* titulo = new QLabel(QStringLiteral("✨  Bienvenido a tu Dorvena"), cabeza);
    titulo->setStyleSheet(
        QStringLiteral("color: white; background: transparent; font-size: 16pt; font-weight: 600;"));
    auto* marca = new QLabel(QStringLiteral("Nubra-Tesk"), cabeza);
    marca->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: 600;"));
    lc->addWidget(titulo);
    lc->addWidget(marca);
    raiz->addWidget(cabeza);

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(48, 28, 48, 32);
    cuerpo->setSpacing(6);
    raiz->addLayout(cuerpo);

    auto* pregunta = new QLabel(QStringLiteral("¿Cómo se llama tu negocio?"), this);
    pregunta->setAlignment(Qt::AlignCenter);
    pregunta->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: 600; color: %1; background: transparent;")
                                .arg(es::PRIMARIO_OSCURO));
    cuerpo->addWidget(pregunta);
    cuerpo->addWidget(ayuda(QStringLiteral("Es el nombre que va a aparecer en los tickets, en los reportes\n"
                                           "y en la pantalla principal. Lo puedes cambiar después."),
                            this));
    cuerpo->addSpacing(18);

    nombre = new QLineEdit(this);
    nombre->setAlignment(Qt::AlignCenter);
    nombre->setStyleSheet(QStringLiteral("font-size: 20pt; padding: 8px;"));
    cuerpo->addWidget(nombre);

    // The label stays in the layout while it is empty; _comenzar writes into it and typing a
    // usable name clears it.
    error = new QLabel(this);
    error->setAlignment(Qt::AlignCenter);
    error->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(es::PELIGRO));
    cuerpo->addWidget(error);
    cuerpo->addSpacing(14);

    previa = ayuda(SIN_LOGO, this);
    // The row reserves the height that usar_logo scales to, so choosing a logo replaces the text
    // without making the row grow.
    previa->setMinimumHeight(ALTO_PREVIA_LOGO);
    cuerpo->addWidget(previa);

    auto* fila_logo = new QHBoxLayout;
    fila_logo->addStretch();
    btn_elegir = _boton(QStringLiteral("Elegir logo…"), es::FONDO_ALT, QStringLiteral("#333333"), this);
    btn_quitar = _boton(QStringLiteral("Quitar logo"), es::FONDO_ALT, QStringLiteral("#333333"), this);
    // There is nothing to remove until usar_logo has read an image; it enables this button and
    // _quitar_logo disables it again.
    btn_quitar->setEnabled(false);
    fila_logo->addWidget(btn_elegir);
    fila_logo->addWidget(btn_quitar);
    fila_logo->addStretch();
    cuerpo->addLayout(fila_logo);
    cuerpo->addSpacing(18);

    auto* fila_comenzar = new QHBoxLayout;
    fila_comenzar->addStretch();
    btn_comenzar = _boton(QStringLiteral("Comenzar"), es::EXITO, QStringLiteral("white"), this);
    btn_comenzar->setEnabled(false);
    fila_comenzar->addWidget(btn_comenzar);
    fila_comenzar->addStretch();
    cuerpo->addLayout(fila_comenzar);

    // A name counts only after trimming: three spaces keep the button disabled, while " Ana "
    // enables it. The error line is cleared only by a usable name, so typing blanks leaves the
    // message in place.
    connect(nombre, &QLineEdit::textChanged, this, [this](const QString& t) {
        const bool hay = !t.trimmed().isEmpty();
        btn_comenzar->setEnabled(hay);
        if (hay) error->clear();
    });
    // Enter in the field reaches _comenzar even while the button is disabled, which is why
    // _comenzar tests the name again.
    connect(nombre, &QLineEdit::returnPressed, this, [this] { _comenzar(); });
    connect(btn_comenzar, &QPushButton::clicked, this, [this] { _comenzar(); });
    connect(btn_elegir, &QPushButton::clicked, this, [this] { messagebox::proteger(this, [this] { _elegir_logo(); }); });
    connect(btn_quitar, &QPushButton::clicked, this, [this] { _quitar_logo(); });

    setStyleSheet(es::hoja());
    nombre->setFocus();
}

void DialogoBienvenida::_elegir_logo() {
    const QString ruta =
        messagebox::abrir_archivo(this, QStringLiteral("Elegir el logo de tu negocio"), QString(), FILTRO_IMAGENES);
    // An empty path means that the picker was cancelled; a logo chosen earlier stays as it was.
    if (ruta.isEmpty()) return;
    usar_logo(ruta);
}

// Decodes the file before touching any state, so an unreadable file leaves the previous preview,
// button and path unchanged.
void DialogoBienvenida::usar_logo(const QString& ruta) {
    QImageReader lector(ruta);
    // Applies the orientation stored in the image's metadata, so a photo taken with the camera
    // turned is previewed upright.
    lector.setAutoTransform(true);
    const QImage imagen = lector.read();
    if (imagen.isNull()) {
        messagebox::showerror(QStringLiteral("No se pudo leer la imagen"),
                  QStringLiteral("Ese archivo no se pudo abrir como imagen. Intenta con un PNG o un JPG."), this);
        return;
    }
    // Scaling by height keeps the proportions: an 800 x 400 image becomes 260 x 130. Smaller
    // images are enlarged to the same height.
    previa->setPixmap(QPixmap::fromImage(
        imagen.scaledToHeight(ALTO_PREVIA_LOGO, Qt::SmoothTransformation)));
    btn_quitar->setEnabled(true);
    // Only the path is kept. The scaled copy serves the preview, and the file itself is handed
    // over later by pedir_nombre_y_logo.
    logo_elegido = ruta;
}

// Puts the dialog back to its state before any choice: text instead of pixmap, and no path, so
// nothing is saved afterwards.
void DialogoBienvenida::_quitar_logo() {
    previa->clear();
    previa->setText(SIN_LOGO);
    btn_quitar->setEnabled(false);
    logo_elegido.reset();
}

void DialogoBienvenida::_comenzar() {
    const QString t = nombre->text().trimmed();
    if (t.isEmpty()) {
        error->setText(QStringLiteral("Escribe el nombre de tu negocio para continuar."));
        return;
    }
    // This is the one place that fills resultado. Closing the dialog any other way leaves it
    // empty, and pedir_nombre_y_logo then falls back to the default name.
    resultado = t;
    accept();
}

// ---- first administrator ----

DialogoPrimerAdmin::DialogoPrimerAdmin(Database& db, QWidget* padre) : QDialog(padre), db_(db) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("👤"),
               .titulo = QStringLiteral("Crear cuenta de administrador"),
               .ancho_minimo = 520,
               .titulo_ventana = QStringLiteral("Bienvenido - Crear cuenta de administrador")});
    cuerpo->addWidget(
        ayuda(QStringLiteral("Antes de comenzar, crea la cuenta del\nadministrador principal del sistema."), this));
    cuerpo->addSpacing(14);

    auto* rejilla = new QGridLayout;
    rejilla->setColumnStretch(1, 1);
    // The field is taken as a reference to a pointer, so each call stores the new line edit in the
    // matching member. _crear reads those members later; the four calls below must have run before
    // the button can be used.
    auto fila = [&](int n, const QString& texto, QLineEdit*& campo, bool oculto) {
        auto* l = new QLabel(texto, this);
        l->setObjectName(QStringLiteral("etiqueta"));
        campo = new QLineEdit(this);
        if (oculto) campo->setEchoMode(QLineEdit::Password);
        rejilla->addWidget(l, n, 0);
        rejilla->addWidget(campo, n, 1);
    };
    fila(0, QStringLiteral("Nombre completo:"), nombre, false);
    fila(1, QStringLiteral("Usuario:"), usuario, false);
    fila(2, QStringLiteral("Contraseña (mín. 4 caracteres):"), password, true);
    fila(3, QStringLiteral("Confirmar contraseña:"), confirmar, true);
    cuerpo->addLayout(rejilla);
    cuerpo->addSpacing(18);

    auto* fila_boton = new QHBoxLayout;
    fila_boton->addStretch();
    btn_crear = _boton(QStringLiteral("Crear administrador"), es::EXITO, QStringLiteral("white"), this);
    fila_boton->addWidget(btn_crear);
    fila_boton->addStretch();
    cuerpo->addLayout(fila_boton);

    connect(btn_crear, &QPushButton::clicked, this, [this] { _crear(); });
    // Enter submits only from the last field; in the others it does nothing, since the button is
    // not auto-default.
    connect(confirmar, &QLineEdit::returnPressed, this, [this] { _crear(); });

    setStyleSheet(es::hoja());
    nombre->setFocus();
}

void DialogoPrimerAdmin::_crear() {
    // The checks run from the cheapest to the database call, and each failure returns with the
    // dialog open and the typed text intact. The local tests cover the number of words in the name
    // and the equality of both passwords; any other objection comes from crear_empleado as an
    // exception.
    const QString completo = nombre->text().trimmed();
    if (!_nombre_tiene_al_menos_3_palabras(completo)) {
        messagebox::showerror(QStringLiteral("Error"),
                  QStringLiteral("Escribe el nombre completo: nombre y los dos apellidos (mínimo 3 palabras)."), this);
        return;
    }
    if (password->text() != confirmar->text()) {
        messagebox::showerror(QStringLiteral("Error"), QStringLiteral("Las contraseñas no coinciden."), this);
        return;
    }
    try {
        // The user name is trimmed but the password goes exactly as typed, because blanks at its
        // ends are part of it.
        db_.crear_empleado(usuario->text().trimmed(), password->text(), completo, true);
    } catch (const ErrorValidacion& e) {
        // Validation errors carry a message meant for the user and are shown as they are. The
        // general handler comes second and adds a prefix to the exception text.
        messagebox::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    } catch (const std::exception& e) {
        messagebox::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo crear: %1").arg(QString::fromUtf8(e.what())),
                  this);
        return;
    }
    // Set only after crear_empleado has returned without throwing, because crear_primer_admin
    // relies on it to decide whether to go on.
    creado = true;
    accept();
}

// Escape and the window's close button both arrive here through QDialog. Answering no skips the
// base call, so the dialog simply stays open; answering yes records the choice in salir and closes
// with creado still false.
void DialogoPrimerAdmin::reject() {
    if (messagebox::askyesno(QStringLiteral("Salir"),
                 QStringLiteral("Sin una cuenta de administrador no se puede usar el programa. ¿Salir del programa?"),
                 this)) {
        salir = true;
        QDialog::reject();
    }
}

// ---- the steps ----

bool hace_falta_estrenar(Database& db) { return !db.hay_empleados(); }

std::pair<QString, std::optional<QString>> pedir_nombre_y_logo(QWidget* padre, GuardarLogo guardar_logo) {
    DialogoBienvenida dialogo(padre);
    messagebox::ejecutar(dialogo);
    // A dismissed welcome also drops a logo that had been chosen, since it returns before the save
    // function is tried.
    if (!dialogo.resultado) return {NOMBRE_POR_DEFECTO, std::nullopt};
    std::optional<QString> guardado;
    if (dialogo.logo_elegido && guardar_logo) {
        try {
            // If saving throws, guardado stays empty and the name is still returned: losing the
            // image does not undo the rest of the welcome.
            guardado = guardar_logo(*dialogo.logo_elegido);
        } catch (const std::exception& e) {
            messagebox::showerror(QStringLiteral("No se pudo guardar el logo"),
                      QStringLiteral("El nombre del negocio sí se guardó, pero la imagen no:\n%1\n\n"
                                     "Lo puedes intentar después en Configuración > Mi Sistema > Cambiar logo.")
                          .arg(QString::fromUtf8(e.what())),
                      padre);
        }
    }
    return {*dialogo.resultado, guardado};
}

// Returns false only when the dialog ended without an account. Once the account exists the answer
// is true, even if the sample catalogue fails to load, so the caller must not read true as proof
// of a filled catalogue.
bool crear_primer_admin(Database& db, QWidget* padre) {
    DialogoPrimerAdmin dialogo(db, padre);
    messagebox::ejecutar(dialogo);
    if (!dialogo.creado) return false;
    // The account exists either way; without the samples the shop simply starts empty.
    try {
        db.cargar_bd_ejemplo();
    } catch (const std::exception& e) {
        messagebox::showerror(QStringLiteral("No se pudo cargar el catálogo de ejemplo"),
                  QStringLiteral("La cuenta de administrador sí se creó, pero los productos de ejemplo no se "
                                 "cargaron:\n%1\n\nPuedes dar de alta tu propio catálogo desde el Inventario.")
                      .arg(QString::fromUtf8(e.what())),
                  padre);
    }
    return true;
}

}  // namespace primer_arranque_qt
