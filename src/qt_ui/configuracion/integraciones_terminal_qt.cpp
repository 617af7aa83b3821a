/*
 * Edits the settings of the card terminal for one of two providers and helps find or register the
 * device that takes the charges. The provider list decides which group of fields is visible and
 * which service the test, the search and the save check deal with, while the record keeps the
 * fields of both. Each action first asks for the chosen provider's credential and stops if it is
 * missing. The calls run in the background on values copied at the click, and the location has a
 * dialog of its own. Ids that come back are written into the fields, and they reach the stored
 * record only through "Guardar".
 */
#include "qt_ui/configuracion/integraciones_terminal_qt.h"

#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "servicios/cobros_comun.h"
#include "servicios/http.h"
#include "servicios/terminal_mercadopago.h"
#include "servicios/terminal_stripe.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace integraciones {

// The first text of a pair is what gets stored and compared, the second is only shown. The first
// entry is also the choice when the stored provider is missing or unknown.
const std::vector<std::pair<QString, QString>> PROVEEDORES_TERMINAL = {
    {PROVEEDOR_MERCADOPAGO, QStringLiteral("Mercado Pago Point")},
    {PROVEEDOR_STRIPE, QStringLiteral("Stripe Terminal")},
};

namespace {

// Gives an empty text for a missing key or a value that is not text. It reads the stored record
// and also the elements of a provider's answer.
QString texto_de(const nlohmann::json& registro, const char* clave) {
    auto it = registro.find(clave);
    if (it == registro.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The "id" of an element of a provider's answer.
QString id_de(const nlohmann::json& elemento) { return http::texto_de(elemento, "id"); }

}  // namespace

DialogoTerminal::DialogoTerminal(QWidget* padre, Database& db)
    // Both secrets, also the one of the provider not chosen: neither is ever stored in the clear.
    : _DialogoBase(padre, db,
                   {clave_config::CONFIG_TERMINAL, {QStringLiteral("mp_access_token"), QStringLiteral("stripe_secret_key")}},
                   QStringLiteral("Terminal de cobro"), QStringLiteral("💳"), 680) {
    const nlohmann::json guardada = leer_guardado();
    QVBoxLayout* c = cuerpo();

    auto* fila_proveedor = new QHBoxLayout;
    fila_proveedor->addWidget(etiqueta(QStringLiteral("Proveedor:")));
    proveedor = new QComboBox;
    // The stored value travels as the item's data, so the shown name can change without touching
    // saved records or the comparisons.
    for (const auto& [valor, nombre] : PROVEEDORES_TERMINAL) proveedor->addItem(nombre, valor);
    // This local is a position in the list, not the base's flag of the same name. findData gives
    // -1 when nothing matches, and the next line then takes the first provider.
    const int guardado = proveedor->findData(texto_de(guardada, "proveedor"));
    proveedor->setCurrentIndex(guardado >= 0 ? guardado : 0);
    fila_proveedor->addWidget(proveedor, 1);
    c->addLayout(fila_proveedor);

    // Adds a caption and a field filled from the record, and returns the field so that the member
    // can keep it. The key given here must be one that registro() writes, or the value would not
    // come back at the next opening.
    auto campo = [&](QVBoxLayout* en, const QString& titulo, const char* clave, bool secreto = false) {
        en->addWidget(etiqueta(titulo));
        auto* e = new QLineEdit(texto_de(guardada, clave));
        if (secreto) e->setEchoMode(QLineEdit::Password);
        en->addWidget(e);
        return e;
    };
    // A field with its button at the right.
    auto campo_con_boton = [&](QVBoxLayout* en, const QString& titulo, QLineEdit* e, QPushButton* b) {
        en->addWidget(etiqueta(titulo));
        auto* fila = new QHBoxLayout;
        fila->addWidget(e, 1);
        fila->addWidget(b);
        en->addLayout(fila);
    };

    grupo_mp = new QGroupBox(QStringLiteral("Mercado Pago Point"));
    auto* mp = new QVBoxLayout(grupo_mp);
    mp_access_token = campo(mp, QStringLiteral("Access Token *"), "mp_access_token", true);
    mp->addWidget(etiqueta(QStringLiteral("El Access Token de producción empieza con «APP_USR-». Está en tu panel de "
                                          "Mercado Pago, en «Tus integraciones» → «Credenciales de producción»."),
                           true));
    mp_terminal_id = campo(mp, QStringLiteral("Terminal a usar *"), "mp_terminal_id");
    mp_store_id = campo(mp, QStringLiteral("Store ID (opcional)"), "mp_store_id");
    mp_pos_id = campo(mp, QStringLiteral("POS ID (opcional)"), "mp_pos_id");
    mp->addWidget(etiqueta(QStringLiteral("Solo si tienes varias sucursales o cajas dadas de alta en Mercado Pago."),
                           true));
    c->addWidget(grupo_mp);

    grupo_stripe = new QGroupBox(QStringLiteral("Stripe Terminal"));
    auto* st = new QVBoxLayout(grupo_stripe);
    stripe_secret_key = campo(st, QStringLiteral("Secret Key *"), "stripe_secret_key", true);
    st->addWidget(etiqueta(QStringLiteral("La Secret Key empieza con «sk_live_» (o «sk_test_» para pruebas). Nunca uses "
                                          "la Publishable Key («pk_…»): con ella no se puede cobrar."),
                           true));
    // Made without the helper above, which would place the field alone on its line; this one
    // shares its row with a button.
    stripe_location_id = new QLineEdit(texto_de(guardada, "stripe_location_id"));
    boton_crear_location = boton(QStringLiteral("Crear…"), es::FONDO_ALT, [this] { crear_location(); },
                                 es::TEXTO_BOTON_NEUTRO);
    campo_con_boton(st, QStringLiteral("Location ID *"), stripe_location_id, boton_crear_location);
    stripe_reader_id = campo(st, QStringLiteral("Reader ID (el lector) *"), "stripe_reader_id");
    // Starts empty at each opening and is not part of registro(): the code serves for one
    // registration and is not kept.
    codigo_registro = new QLineEdit;
    codigo_registro->setPlaceholderText(QStringLiteral("p. ej. A1B2-C3D4-E5F6"));
    boton_registrar = boton(QStringLiteral("Registrar lector"), es::FONDO_ALT, [this] { registrar_lector(); },
                            es::TEXTO_BOTON_NEUTRO);
    campo_con_boton(st, QStringLiteral("Código de registro"), codigo_registro, boton_registrar);
    st->addWidget(etiqueta(QStringLiteral("El que trae pegado el lector. Al registrarlo, su Reader ID se escribe solo "
                                          "aquí arriba — no hay que copiarlo a mano."),
                           true));
    c->addWidget(grupo_stripe);

    c->addWidget(etiqueta(QStringLiteral("El token y la clave se guardan cifrados en la base, igual que la contraseña "
                                         "del correo."),
                          true));
    auto* acciones = new QHBoxLayout;
    // The closing row below is built without a test button, so the base's boton_probar stays null
    // and this one is what gets disabled during a test.
    boton_probar_terminal = boton(QStringLiteral("Probar conexión"), es::FONDO_ALT, [this] { probar(); },
                                  es::TEXTO_BOTON_NEUTRO);
    boton_buscar = boton(QStringLiteral("Buscar terminales"), es::PRIMARIO, [this] { buscar_terminales(); });
    acciones->addWidget(boton_probar_terminal);
    acciones->addWidget(boton_buscar);
    acciones->addStretch(1);
    c->addLayout(acciones);
    // A plain label: empty, it takes no room.
    estado = new QLabel;
    // The search writes all the devices it found into this one label, which can be far wider than
    // the dialog.
    estado->setWordWrap(true);
    c->addWidget(estado);
    c->addLayout(botonera(false));

    // Connected only now because adding the first item and setting the index already emit this
    // signal, and _mostrar_grupo() would then have met groups that did not exist yet.
    connect(proveedor, &QComboBox::currentIndexChanged, this, [this] { _mostrar_grupo(); });
    // The choice made above came before the connection, so the first display has to be set by
    // hand.
    _mostrar_grupo();
}

QString DialogoTerminal::proveedor_elegido() const { return proveedor->currentData().toString(); }

// Hiding a group leaves its texts in place, so switching provider and back loses nothing, and
// registro() still reads the hidden fields.
void DialogoTerminal::_mostrar_grupo() {
    const bool stripe = proveedor_elegido() == PROVEEDOR_STRIPE;
    grupo_mp->setVisible(!stripe);
    grupo_stripe->setVisible(stripe);
    // The other group's room goes back: the dialog keeps its width and takes the height it needs.
    QPointer<DialogoTerminal> yo(this);
    // A zero delay lets the current event finish first, so the size hint is asked for after the
    // groups have changed and not in the middle of the switch.
    QTimer::singleShot(0, this, [yo] {
        // A dialog that is gone or not on screen by then is left alone.
        if (yo && yo->isVisible()) yo->resize(yo->width(), yo->sizeHint().height());
    });
}

// Fills both providers' fields whichever is chosen, so saving with one does not wipe the settings
// of the other.
nlohmann::ordered_json DialogoTerminal::registro() const {
    ConfigTerminal c;
    c.proveedor = proveedor_elegido();
    c.mp_access_token = mp_access_token->text();
    c.mp_store_id = mp_store_id->text().trimmed();
    c.mp_pos_id = mp_pos_id->text().trimmed();
    c.mp_terminal_id = mp_terminal_id->text().trimmed();
    c.stripe_secret_key = stripe_secret_key->text();
    c.stripe_location_id = stripe_location_id->text().trimmed();
    c.stripe_reader_id = stripe_reader_id->text().trimmed();
    // The key names come from this conversion. The constructor, revisar() and the list of
    // enciphered fields spell the same names by hand, so a renamed key has to change in all of
    // them.
    return config_terminal_a_json(c);
}

// The common gate of the test, the new location, the registration and the search. It reads the
// field and not the stored record, so a key just typed can be used before it is saved. The text is
// returned as typed, and only a completely empty one counts as missing.
std::optional<QString> DialogoTerminal::_credencial() {
    if (proveedor_elegido() == PROVEEDOR_STRIPE) {
        if (stripe_secret_key->text().isEmpty()) {
            messagebox::showerror(QStringLiteral("Falta la Secret Key"), QStringLiteral("Captura la Secret Key primero."),
                                  this);
            return std::nullopt;
        }
        return stripe_secret_key->text();
    }
    if (mp_access_token->text().isEmpty()) {
        messagebox::showerror(QStringLiteral("Falta el Access Token"),
                              QStringLiteral("Captura el Access Token primero."), this);
        return std::nullopt;
    }
    return mp_access_token->text();
}

void DialogoTerminal::probar() {
    // Asks for the credential alone and not for all that revisar() demands, so a key can be tested
    // before any location or reader is known.
    const std::optional<QString> credencial = _credencial();
    if (!credencial) return;
    // Taken once at the click and copied into the call, so changing the provider during the wait
    // cannot send one provider's credential to the other.
    const bool stripe = proveedor_elegido() == PROVEEDOR_STRIPE;
    consultar(
        boton_probar_terminal,
        [stripe, k = *credencial] {
            return stripe ? terminal_stripe::probar_credenciales(k) : terminal_mercadopago::probar_credenciales(k);
        },
        [this](Resultado r) {
            if (r.exito)
                messagebox::showinfo(QStringLiteral("Conexión"), r.mensaje(), this);
            else
                messagebox::showerror(QStringLiteral("Error de conexión"), r.mensaje(), this);
        });
}

void DialogoTerminal::crear_location() {
    // Stripe only: the button lives in Stripe's group.
    const std::optional<QString> credencial = _credencial();
    if (!credencial) return;
    cobros_qt::DialogoCrearLocationStripe dlg(this, *credencial);
    // Both tests are needed: the dialog can be closed without accepting, and the id is
    // dereferenced just below.
    if (messagebox::ejecutar(dlg) != QDialog::Accepted || !dlg.resultado_id) return;
    // Only the field changes here. The new location exists at the provider already, but the stored
    // settings learn of it when the user saves.
    stripe_location_id->setText(*dlg.resultado_id);
    estado->setText(QStringLiteral("Ubicación creada: ") + *dlg.resultado_id);
}

void DialogoTerminal::registrar_lector() {
    const std::optional<QString> credencial = _credencial();
    if (!credencial) return;
    const QString location = stripe_location_id->text().trimmed();
    const QString codigo = codigo_registro->text().trimmed();
    // The registration call takes both the location and the code, so each is checked before
    // anything is sent. The location comes first, and only one message is shown at a time.
    if (location.isEmpty()) {
        messagebox::showerror(QStringLiteral("Falta la ubicación"),
                              QStringLiteral("Elige o crea una ubicación antes de registrar el lector."), this);
        return;
    }
    if (codigo.isEmpty()) {
        messagebox::showerror(QStringLiteral("Falta el código"),
                              QStringLiteral("Escribe el código de registro que trae pegado el lector."), this);
        return;
    }
    consultar(
        boton_registrar,
        [k = *credencial, codigo, location] {
            return terminal_stripe::registrar_reader(k, codigo, location, QStringLiteral("Caja"));
        },
        [this](Resultado r) {
            // A failure, an answer without JSON and an answer without an "id" all end as an empty
            // id, which the next line handles in one place.
            const QString id = r.exito && r.json() ? id_de(*r.json()) : QString();
            // A success without an id is treated as an error, because there would be nothing to
            // write into the reader field. The message then names the missing id instead of the
            // service's text.
            if (!r.exito || id.isEmpty()) {
                messagebox::showerror(QStringLiteral("Error"),
                                      QStringLiteral("No se pudo registrar: ") +
                                          (r.exito ? QStringLiteral("Stripe no devolvió el Reader ID.") : r.mensaje()),
                                      this);
                return;
            }
            stripe_reader_id->setText(id);
            // Cleared only after a success; on the error path above the code stays, so the user
            // can correct it or try again.
            codigo_registro->clear();
            estado->setText(QStringLiteral("Lector registrado: ") + id);
        });
}

void DialogoTerminal::buscar_terminales() {
    const std::optional<QString> credencial = _credencial();
    if (!credencial) return;
    const bool stripe = proveedor_elegido() == PROVEEDOR_STRIPE;
    // Unlike in the registration, the location may be empty here, and so may the store and the
    // POS. They are passed on as they stand.
    const QString location = stripe_location_id->text().trimmed();
    const QString store = mp_store_id->text().trimmed();
    const QString pos = mp_pos_id->text().trimmed();
    consultar(
        boton_buscar,
        [stripe, k = *credencial, location, store, pos] {
            return stripe ? terminal_stripe::listar_readers(k, location)
                          : terminal_mercadopago::listar_terminales(k, store, pos);
        },
        [this, stripe](Resultado r) {
            if (!r.exito) {
                messagebox::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo consultar: ") + r.mensaje(),
                                      this);
                return;
            }
            // An answer without JSON, or with JSON that is not a list, becomes an empty list and
            // is reported as nothing found.
            const nlohmann::json lista = r.json() && r.json()->is_array() ? *r.json() : nlohmann::json::array();
            // The id fields are left untouched here, so an empty search does not erase a device
            // chosen earlier.
            if (lista.empty()) {
                estado->setText(QStringLiteral("No se encontró ninguna %1 en esta cuenta.")
                                    .arg(stripe ? QStringLiteral("lector") : QStringLiteral("terminal")));
                return;
            }
            QStringList descripciones;
            for (const nlohmann::json& e : lista) {
                const QString id = id_de(e);
                const QString extra = texto_de(e, stripe ? "label" : "operating_mode");
                // The name leads for Stripe and the id for Mercado Pago. A reader labelled Caja
                // with id R1 reads "Caja (R1)", and a terminal T1 in mode M reads "T1 (M)".
                descripciones << (stripe ? QStringLiteral("%1 (%2)").arg(extra, id) : QStringLiteral("%1 (%2)").arg(id, extra));
            }
            // The first device found replaces whatever the field held, unless its id is empty.
            // With several, the others appear only in the text below, and the user has to type the
            // id to choose one of them.
            if (const QString primero = id_de(lista.front()); !primero.isEmpty())
                (stripe ? stripe_reader_id : mp_terminal_id)->setText(primero);
            estado->setText(QStringLiteral("Encontradas: ") + descripciones.join(QStringLiteral(", ")));
        });
}

// Checks the record and not the fields, so what is tested is the same trimmed text that would be
// stored: a location of only spaces counts as missing.
bool DialogoTerminal::revisar() {
    const nlohmann::ordered_json r = registro();
    // The record is const, so this lookup cannot add a key: each name asked for below must be one
    // the conversion writes, and as text.
    auto dato = [&](const char* clave) { return QString::fromStdString(r[clave].get<std::string>()); };
    // Only the chosen provider's fields are required; the other's may be blank or half filled and
    // are saved as they are.
    if (proveedor_elegido() == PROVEEDOR_STRIPE)
        return revisar_obligatorios({dato("stripe_secret_key"), dato("stripe_location_id"), dato("stripe_reader_id")},
                                    QStringLiteral("La Secret Key, la ubicación y el lector son obligatorios."));
    // The store and the POS are left out of the list because they are optional.
    return revisar_obligatorios({dato("mp_access_token"), dato("mp_terminal_id")},
                                QStringLiteral("El Access Token y la terminal a usar son obligatorios."));
}

}  // namespace integraciones
