/*
 * Loads, edits, tests and saves the settings record of an outside service, and builds the e-mail
 * dialog on that shared cycle. A derived constructor reads the stored JSON through the base, with
 * its secrets deciphered, and fills its fields from it. Saving goes back through the base: the
 * derived check, the derived record, the enciphering of the listed fields, one write, then
 * closing. The settings key and the field list handed to the base constructor serve both reading
 * and saving. A test works from the fields as they stand on screen, not from the stored record,
 * and makes its blocking call in the background.
 */
#include "qt_ui/configuracion/integraciones_qt.h"

#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "servicios/correo.h"
#include "servicios/seguridad_secretos.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace integraciones {

// The e-mail dialog numbers these from their position, so their order here is the order shown and
// the texts carry no number of their own.
const std::array<QString, 5> PASOS_GMAIL{
    QStringLiteral("Entra a tu cuenta de Google desde el navegador."),
    QStringLiteral("Activa la verificación en dos pasos si no la tienes (Google la exige para el siguiente paso)."),
    QStringLiteral("Abre la página de contraseñas de aplicación (myaccount.google.com/apppasswords) o usa el botón "
                   "de abajo."),
    QStringLiteral("Crea una nueva, ponle un nombre como «Pastelería» y dale «Crear»."),
    QStringLiteral("Copia la clave de 16 caracteres que te muestra Google (sin espacios) y pégala aquí en "
                   "«Contraseña» — NO tu contraseña normal de Gmail."),
};

nlohmann::json _leer_config(Database& db, const QString& clave, const QStringList& campos_cifrados) {
    QString texto;
    try {
        // Trimmed so that a value made only of spaces counts as empty and never reaches the
        // parser.
        texto = db.get_config(clave).trimmed();
    } catch (const std::exception&) {
        return nlohmann::json::object();  // the dialog opens with its defaults
    }
    if (texto.isEmpty()) return nlohmann::json::object();
    // The false turns off the parser's exceptions: broken JSON comes back as a discarded value,
    // which the next line catches. Valid JSON of another kind, such as [1], is refused there too,
    // because the search by key below needs an object.
    nlohmann::json registro = nlohmann::json::parse(texto.toStdString(), nullptr, false);
    if (registro.is_discarded() || !registro.is_object()) return nlohmann::json::object();
    for (const QString& campo : campos_cifrados) {
        auto it = registro.find(campo.toStdString());
        // A listed field that is missing or is not text is passed over, and the rest of the record
        // is still used.
        if (it == registro.end() || !it->is_string()) continue;
        const QString guardado = QString::fromStdString(it->get<std::string>());
        // The iterator points into the record, so this replaces the enciphered text in place. An
        // empty text means nothing was stored for the field and stays empty.
        if (!guardado.isEmpty()) *it = descifrar_texto(guardado).toStdString();
    }
    return registro;
}

// ---------------------------------------------------------------- the frame

_DialogoBase::_DialogoBase(QWidget* padre, Database& db, DondeSeGuarda donde, const QString& titulo,
                           const QString& emoji, int ancho_minimo)
    : DialogoQueCabe(padre), db_(db), donde_(std::move(donde)) {
    // The body exists as soon as the base constructor ends, so a derived constructor can lay out
    // its fields through cuerpo() straight away.
    cuerpo_ = messagebox::armar_dialogo(
        this, {.emoji = emoji, .titulo = titulo, .ancho_minimo = ancho_minimo, .margenes = {24, 18, 24, 20}});
    setStyleSheet(es::hoja_de(padre));
}

// Both kinds are the same widget and differ only in object name, which is what a style sheet can
// select them by.
QLabel* _DialogoBase::etiqueta(const QString& texto, bool ayuda) {
    auto* l = new EtiquetaQueEnvuelve(texto);
    l->setObjectName(ayuda ? QStringLiteral("ayuda") : QStringLiteral("etiqueta"));
    return l;
}

QPushButton* _DialogoBase::boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                                 const QString& color_texto) {
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto);
    // Push buttons in a Qt dialog are auto-default, so Enter in a text field could click one of
    // them. With this off, Enter does not pick a button made here.
    b->setAutoDefault(false);
    return b;
}

// The row and its buttons have no parent yet. They get one when the caller adds the row to the
// dialog's layout, so the answer must not be dropped.
QHBoxLayout* _DialogoBase::botonera(bool con_prueba) {
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 16, 0, 0);
    fila->addStretch(1);
    // Without a test boton_probar stays null, so a dialog with its own test button must hand that
    // one to consultar().
    if (con_prueba) {
        boton_probar = boton(QStringLiteral("Probar conexión"), es::FONDO_ALT, [this] { probar(); }, es::TEXTO_BOTON_NEUTRO);
        fila->addWidget(boton_probar);
    }
    boton_guardar = boton(QStringLiteral("Guardar"), es::EXITO, [this] { guardar(); });
    boton_cancelar = boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO);
    fila->addWidget(boton_guardar);
    fila->addWidget(boton_cancelar);
    return fila;
}

nlohmann::json _DialogoBase::leer_guardado() const { return _leer_config(db_, donde_.clave, donde_.cifrados); }

void _DialogoBase::guardar() {
    // The check has already told the user what is missing, so leaving without a message is enough.
    if (!revisar()) return;
    // Enciphering below changes this copy and not the fields, so after a failure the dialog still
    // shows what was typed.
    nlohmann::ordered_json registro = this->registro();
    try {
        // Every secret is enciphered before the single write further down. If the second of two
        // fails, the first has not been stored either.
        for (const QString& campo : donde_.cifrados) {
            auto it = registro.find(campo.toStdString());
            if (it == registro.end() || !it->is_string()) continue;
            *it = cifrar_texto(QString::fromStdString(it->get<std::string>())).toStdString();
        }
    } catch (const ErrorProteccionSecreto& e) {
        messagebox::showerror(QStringLiteral("No se pudo guardar"),
                              e.mensaje() + QStringLiteral("\n\nNo se guardó nada: la contraseña nunca se guarda sin "
                                                           "cifrar."),
                              this);
        return;
    }
    // The text holds only what registro() wrote, with nothing merged from the stored record, so a
    // key without a line there is not carried over. If this throws, the flag stays false and the
    // dialog stays open.
    db_.set_config(donde_.clave, QString::fromStdString(registro.dump()));
    guardado = true;
    accept();
}

// The call runs off the interface thread, so it must work on copied values and touch no widget.
// Message boxes and changes to fields belong in al_terminar.
void _DialogoBase::consultar(QWidget* ocupado, std::function<Resultado()> llamada,
                             std::function<void(Resultado)> al_terminar) {
    segundo_plano::correr<Resultado>(this, std::move(llamada), std::move(al_terminar), ocupado);
}

// Stops at the first empty value and shows one message for the whole set. It does not trim: the
// caller decides by what it passes, so a user of only spaces, passed trimmed, fails, while a
// password of only spaces passes.
bool _DialogoBase::revisar_obligatorios(std::initializer_list<QString> obligatorios, const QString& mensaje) {
    for (const QString& valor : obligatorios) {
        if (valor.isEmpty()) {
            messagebox::showerror(QStringLiteral("Faltan datos"), mensaje, this);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- e-mail

namespace {

// A missing key and a value that is not text both give an empty text, so a damaged record leaves a
// blank field instead of throwing.
QString texto_de(const nlohmann::json& registro, const char* clave) {
    auto it = registro.find(clave);
    if (it == registro.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// Accepts the port as a whole number or as text: 465 and " 465 " both give 465. Text that is no
// number becomes 0, and 0, like 70000, falls outside 1 to 65535 and gives 587.
int puerto_de(const nlohmann::json& registro) {
    auto it = registro.find("puerto");
    int p = 0;
    if (it != registro.end()) {
        if (it->is_number_integer())
            p = it->get<int>();
        else if (it->is_string())
            p = QString::fromStdString(it->get<std::string>()).trimmed().toInt();
    }
    return p >= 1 && p <= 65535 ? p : PUERTO_SMTP_POR_OMISION;
}

// Only a stored false or a number equal to zero turns TLS off. A missing key, a null or a value of
// another type leaves it on.
bool tls_de(const nlohmann::json& registro) {
    auto it = registro.find("usar_tls");
    if (it == registro.end() || it->is_null()) return true;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return true;
}

}  // namespace

DialogoCorreo::DialogoCorreo(QWidget* padre, Database& db)
    : _DialogoBase(padre, db, {clave_config::CONFIG_CORREO, {QStringLiteral("contrasena")}},
                   QStringLiteral("Configuración de correo"), QStringLiteral("✉"), 760) {
    // One read serves all the fields. With nothing stored this is an empty object, and the dialog
    // opens with Gmail's server, port 587, TLS on and the other fields blank.
    const nlohmann::json guardada = leer_guardado();

    auto* columnas = new QHBoxLayout;
    columnas->setSpacing(20);

    auto* izquierda = new QVBoxLayout;
    izquierda->setSpacing(4);
    izquierda->addWidget(etiqueta(QStringLiteral("Gmail pide su servidor SMTP (%1), el puerto 587 y una contraseña de "
                                                 "aplicación en lugar de tu contraseña normal. A la derecha están los "
                                                 "pasos para sacarla.")
                                      .arg(SMTP_GMAIL),
                                  true));
    izquierda->addSpacing(8);

    auto campo = [&](const QString& titulo, QWidget* w) {
        izquierda->addWidget(etiqueta(titulo));
        izquierda->addWidget(w);
        izquierda->addSpacing(6);
    };
    // Trimmed before the test, so a host of only spaces also falls back to Gmail's server.
    const QString host = texto_de(guardada, "host").trimmed();
    servidor = new QLineEdit(host.isEmpty() ? SMTP_GMAIL : host);
    campo(QStringLiteral("Servidor SMTP *"), servidor);
    puerto = new QSpinBox;
    // The range has to come before the value: a spin box starts with 0 to 99 and would cut 587
    // down to 99.
    puerto->setRange(1, 65535);
    puerto->setValue(puerto_de(guardada));
    campo(QStringLiteral("Puerto *"), puerto);
    usuario = new QLineEdit(texto_de(guardada, "usuario"));
    usuario->setPlaceholderText(QStringLiteral("tucorreo@gmail.com"));
    campo(QStringLiteral("Usuario (correo) *"), usuario);
    contrasena = new QLineEdit(texto_de(guardada, "contrasena"));
    contrasena->setEchoMode(QLineEdit::Password);
    campo(QStringLiteral("Contraseña *"), contrasena);
    remitente = new QLineEdit(texto_de(guardada, "remitente"));
    campo(QStringLiteral("Nombre de remitente"), remitente);
    usar_tls = new QCheckBox(QStringLiteral("Usar TLS (recomendado)"));
    usar_tls->setChecked(tls_de(guardada));
    izquierda->addWidget(usar_tls);
    izquierda->addStretch(1);
    columnas->addLayout(izquierda, 1);

    auto* grupo = new QGroupBox(QStringLiteral("Cómo sacar la contraseña de aplicación (Gmail)"));
    auto* derecha = new QVBoxLayout(grupo);
    derecha->setSpacing(8);
    for (std::size_t i = 0; i < PASOS_GMAIL.size(); ++i) {
        // The number goes in first and the text last, so a percent marker inside a step would not
        // be taken for a place to fill.
        auto* paso = new EtiquetaQueEnvuelve(QStringLiteral("%1.  %2").arg(i + 1).arg(PASOS_GMAIL[i]));
        paso->setStyleSheet(QStringLiteral("background: transparent;"));
        derecha->addWidget(paso);
    }
    boton_google = boton(QStringLiteral("Abrir la página de Google"), QStringLiteral("#f59e0b"),
                         [] { reporte_salida::abrir_url(QUrl(URL_CONTRASENAS_GOOGLE)); });
    auto* fila_google = new QHBoxLayout;
    fila_google->addWidget(boton_google);
    fila_google->addStretch(1);
    derecha->addLayout(fila_google);
    derecha->addWidget(etiqueta(QStringLiteral("¿Usas otro proveedor (Outlook, Yahoo…)? Busca «contraseña de "
                                               "aplicación» en su ayuda: el procedimiento es parecido."),
                                true));
    derecha->addStretch(1);
    columnas->addWidget(grupo, 1);

    cuerpo()->addLayout(columnas, 1);
    cuerpo()->addLayout(botonera(true));
    servidor->setFocus();
}

// The keys must match those the constructor reads, and "contrasena" must match the name in the
// base's list, since guardar() enciphers by that name. An ordered_json keeps insertion order, so
// these lines set the order of the stored text.
nlohmann::ordered_json DialogoCorreo::registro() const {
    nlohmann::ordered_json r;
    r["host"] = servidor->text().trimmed().toStdString();
    r["puerto"] = puerto->value();
    r["usuario"] = usuario->text().trimmed().toStdString();
    r["remitente"] = remitente->text().trimmed().toStdString();
    r["contrasena"] = contrasena->text().toStdString();
    r["usar_tls"] = usar_tls->isChecked();
    return r;
}

bool DialogoCorreo::revisar() {
    // The sender's name may stay empty, and the port needs no check because the spin box cannot
    // leave its range.
    return revisar_obligatorios({servidor->text().trimmed(), usuario->text().trimmed(), contrasena->text()},
                                QStringLiteral("Servidor, usuario y contraseña son obligatorios."));
}

void DialogoCorreo::probar() {
    if (!revisar()) return;
    correo::ConfigCorreo config;
    config.host = servidor->text().trimmed();
    config.puerto = puerto->value();
    config.usuario = usuario->text().trimmed();
    config.remitente = remitente->text().trimmed();
    config.contrasena = contrasena->text();
    config.usar_tls = usar_tls->isChecked();
    // The call takes its own copy of the settings, so typing during a running test does not change
    // what is being tested.
    consultar(
        boton_probar,
        [config]() mutable {
            const Resultado r = correo::probar_conexion(config);
            config.contrasena.fill(QLatin1Char('\0'));
            return r;
        },
        [this](Resultado r) {
            if (r.exito)
                messagebox::showinfo(QStringLiteral("Conexión correcta"), QStringLiteral("El servidor aceptó las credenciales."),
                                     this);
            else
                messagebox::showerror(QStringLiteral("No se pudo conectar"),
                                      r.mensaje() +
                                          QStringLiteral("\n\nRevisa el servidor, el puerto y la contraseña de aplicación."),
                                      this);
        });
}

}  // namespace integraciones
