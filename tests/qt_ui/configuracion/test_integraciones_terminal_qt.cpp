// The card terminal's settings dialog: the provider's group, what it refuses, the
// record it stores (both secrets enciphered), and its actions against a real HTTP
// server on 127.0.0.1 that plays Mercado Pago or Stripe.
#include "qt_ui/configuracion/integraciones_terminal_qt.h"
#include "apoyo.h"
#include "galeria.h"
#include "modales.h"
#include "proveedor_falso.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "servicios/cobros_comun.h"
#include "servicios/seguridad_secretos.h"
#include "servicios/terminal_mercadopago.h"
#include "servicios/terminal_stripe.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using integraciones::DialogoTerminal;
using Contestacion = ProveedorFalso::Contestacion;
using Pedido = ProveedorFalso::Pedido;

namespace {

// Builds a server answer from a status code and a JSON body, so the handlers below read as plain
// tables of replies.
Contestacion json(int estado, const nlohmann::json& j) { return {estado, j.dump()}; }

using galeria::foto;

}  // namespace

// Most tests point one provider's base address at a ProveedorFalso, drive the dialog by its fields
// and buttons, and read the outcome from the status label, the messages or the stored setting. The
// provider is chosen by its place in the list: 0 is Mercado Pago, 1 is Stripe.
class PruebaTerminalQt : public PruebaConBase {
    Q_OBJECT

    void preparar() override { secretos_en_la_carpeta(QStringLiteral("clave_secretos")); }
    // The base addresses are shared by the whole process and point at a server that lives only as
    // long as its test, so both are cleared afterwards, whichever one was set.
    void terminar() override {
        terminal_mercadopago::fijar_url_base(QString());
        terminal_stripe::fijar_url_base(QString());
    }

private slots:
    void abre_con_lo_guardado_y_cambia_de_grupo();
    void guardar_exige_lo_del_proveedor_data();
    void guardar_exige_lo_del_proveedor();
    void guarda_ambos_secretos_cifrados();
    void token_en_claro_de_antes_se_guarda_cifrado();
    void acciones_piden_la_credencial();
    void probar_conexion_dice_lo_del_proveedor();
    void buscar_terminales_llena_la_primera();
    void stripe_crea_ubicacion_y_registra_lector();
};

void PruebaTerminalQt::abre_con_lo_guardado_y_cambia_de_grupo() {
    {
        // With nothing stored the first provider is chosen. The block ends this dialog before a
        // setting is written for the next one.
        DialogoTerminal vacio(nullptr, *db);
        QCOMPARE(vacio.proveedor_elegido(), PROVEEDOR_MERCADOPAGO);
        QCOMPARE(vacio.proveedor->count(), 2);
        QCOMPARE(vacio.proveedor->itemText(1), QStringLiteral("Stripe Terminal"));
    }
    db->set_config(clave_config::CONFIG_TERMINAL, QStringLiteral("{\"proveedor\": \"paypal\"}"));
    QCOMPARE(DialogoTerminal(nullptr, *db).proveedor_elegido(), PROVEEDOR_MERCADOPAGO);  // unknown: the first

    ConfigTerminal c;
    c.proveedor = PROVEEDOR_STRIPE;
    c.stripe_secret_key = QStringLiteral("sk_test_ñ");
    c.stripe_location_id = QStringLiteral("tml_1");
    c.stripe_reader_id = QStringLiteral("tmr_1");
    // The service stores the record here, so the dialog is tested against the format the rest of
    // the program writes and not against its own.
    guardar_config_terminal(*db, c);
    DialogoTerminal dlg(nullptr, *db);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Terminal de cobro"));
    QCOMPARE(dlg.minimumWidth(), 680);
    QCOMPARE(dlg.proveedor_elegido(), PROVEEDOR_STRIPE);
    // isVisible() is true only when the parents are showing too, so these checks need the show()
    // above.
    QVERIFY(dlg.grupo_stripe->isVisible());
    QVERIFY(!dlg.grupo_mp->isVisible());
    QCOMPARE(dlg.stripe_secret_key->text(), QStringLiteral("sk_test_ñ"));  // deciphered, masked
    QCOMPARE(dlg.stripe_secret_key->echoMode(), QLineEdit::Password);
    QCOMPARE(dlg.mp_access_token->echoMode(), QLineEdit::Password);
    foto(&dlg, QStringLiteral("terminal_stripe"));
    // Changing the choice swaps the groups at once; only the window's height needs time to settle,
    // which is why it alone is polled below.
    dlg.proveedor->setCurrentIndex(0);
    QVERIFY(dlg.grupo_mp->isVisible());
    QVERIFY(!dlg.grupo_stripe->isVisible());
    // The room of the group that went away goes back with it.
    QTRY_COMPARE(dlg.height(), dlg.sizeHint().height());
    foto(&dlg, QStringLiteral("terminal_mercadopago"));
}

void PruebaTerminalQt::guardar_exige_lo_del_proveedor_data() {
    QTest::addColumn<int>("proveedor");
    QTest::addColumn<QStringList>("campos");  // token, terminal, key, location, reader
    QTest::addColumn<QString>("rechazo");
    const QString mp = QStringLiteral("El Access Token y la terminal a usar son obligatorios.");
    const QString st = QStringLiteral("La Secret Key, la ubicación y el lector son obligatorios.");
    // A terminal of one blank counts as missing, so the check is made on trimmed text.
    QTest::newRow("mp sin terminal") << 0 << QStringList{"tok", " ", "", "", ""} << mp;
    QTest::newRow("mp sin token") << 0 << QStringList{"", "T1", "", "", ""} << mp;
    // Mercado Pago's fields are complete here, but Stripe is chosen: only the chosen provider's
    // fields can satisfy the check.
    QTest::newRow("stripe con solo lo de mp") << 1 << QStringList{"tok", "T1", "", "", ""} << st;
    // Key and reader are not enough; Stripe needs all three values.
    QTest::newRow("stripe sin location") << 1 << QStringList{"", "", "sk", "", "tmr"} << st;
    // An empty refusal means that the save is expected to go through.
    QTest::newRow("mp completo") << 0 << QStringList{"tok", "T1", "", "", ""} << "";
    QTest::newRow("stripe completo") << 1 << QStringList{"", "", "sk", "tml", "tmr"} << "";
}

void PruebaTerminalQt::guardar_exige_lo_del_proveedor() {
    QFETCH(int, proveedor);
    QFETCH(QStringList, campos);
    QFETCH(QString, rechazo);
    Modales m;
    DialogoTerminal dlg(nullptr, *db);
    // Modales deals with the dialogs that appear, so the one under test is exempted and stays
    // under the test's control.
    m.no_tocar = &dlg;
    dlg.show();
    // The provider is set before Guardar is pressed, since it decides which fields are required
    // and which message is shown.
    dlg.proveedor->setCurrentIndex(proveedor);
    dlg.mp_access_token->setText(campos[0]);
    dlg.mp_terminal_id->setText(campos[1]);
    dlg.stripe_secret_key->setText(campos[2]);
    dlg.stripe_location_id->setText(campos[3]);
    dlg.stripe_reader_id->setText(campos[4]);
    dlg.boton_guardar->click();
    // The accepted rows end here. They are checked by loading the setting again through the
    // service, which must find the terminal ready for use.
    if (rechazo.isEmpty()) {
        QVERIFY(m.mensajes.empty());
        QVERIFY(dlg.guardado);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(terminal_configurada(cargar_config_terminal(*db)));
        return;
    }
    QCOMPARE(m.titulos(), QStringList{QStringLiteral("Faltan datos")});
    QCOMPARE(m.ultimo_texto(), rechazo);
    // A refusal leaves the dialog open and the setting untouched, so the user can complete what is
    // lacking.
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.guardado);
    QVERIFY(db->get_config(clave_config::CONFIG_TERMINAL).isEmpty());
}

void PruebaTerminalQt::guarda_ambos_secretos_cifrados() {
    DialogoTerminal dlg(nullptr, *db);
    // Mercado Pago is the default choice and has its token and terminal, so saving passes.
    // Stripe's key is typed as well, with no location or reader, to show that the other provider's
    // data is stored too and not lost.
    dlg.mp_access_token->setText(QStringLiteral(" APP_USR-123 "));  // secrets stay as typed
    dlg.mp_terminal_id->setText(QStringLiteral("  PAX_1 "));
    dlg.mp_store_id->setText(QStringLiteral(" S1 "));
    dlg.stripe_secret_key->setText(QStringLiteral("sk_live_otro"));
    dlg.guardar();
    QVERIFY(dlg.guardado);
    const QString texto = db->get_config(clave_config::CONFIG_TERMINAL);
    // The raw setting is searched for a piece of each secret, so neither can be in it under any
    // key.
    QVERIFY(!texto.contains(QStringLiteral("APP_USR")));
    QVERIFY(!texto.contains(QStringLiteral("sk_live")));
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(texto.toStdString());
    std::vector<std::string> claves;
    for (auto it = j.begin(); it != j.end(); ++it) claves.push_back(it.key());
    // All eight keys are expected, in the order written. Sorted keys would put mp_access_token
    // ahead of proveedor, so the record is read as ordered_json.
    const std::vector<std::string> orden = {"proveedor",        "mp_access_token",   "mp_store_id",
                                            "mp_pos_id",        "mp_terminal_id",    "stripe_secret_key",
                                            "stripe_location_id", "stripe_reader_id"};
    QCOMPARE(claves, orden);
    QCOMPARE(j["mp_terminal_id"], "PAX_1");
    QCOMPARE(j["mp_store_id"], "S1");
    // A field left blank is still written, as an empty string, and not dropped from the record.
    QCOMPARE(j["stripe_reader_id"], "");
    const ConfigTerminal leida = cargar_config_terminal(*db);
    // Loading deciphers the token and gives it back with its outer blanks, while the terminal "
    // PAX_1 " was stored as "PAX_1".
    QCOMPARE(leida.mp_access_token, QStringLiteral(" APP_USR-123 "));
    QCOMPARE(leida.stripe_secret_key, QStringLiteral("sk_live_otro"));
}

void PruebaTerminalQt::token_en_claro_de_antes_se_guarda_cifrado() {
    // The record names no provider either, and the dialog must still open on Mercado Pago for this
    // save to pass.
    db->set_config(clave_config::CONFIG_TERMINAL,
                   QStringLiteral("{\"mp_access_token\": \"APP_USR-viejo\", \"mp_terminal_id\": \"T1\"}"));
    DialogoTerminal dlg(nullptr, *db);
    QCOMPARE(dlg.mp_access_token->text(), QStringLiteral("APP_USR-viejo"));
    // Saving with no edits is enough to replace the readable token by an enciphered one.
    dlg.guardar();
    QVERIFY(dlg.guardado);
    QVERIFY(!db->get_config(clave_config::CONFIG_TERMINAL).contains(QStringLiteral("APP_USR-viejo")));
    QCOMPARE(cargar_config_terminal(*db).mp_access_token, QStringLiteral("APP_USR-viejo"));
}

void PruebaTerminalQt::acciones_piden_la_credencial() {
    ProveedorFalso p;
    // Both providers point at the same fake server, so a request sent by any of the buttons would
    // be counted at the end.
    terminal_mercadopago::fijar_url_base(p.url());
    terminal_stripe::fijar_url_base(p.url(QStringLiteral("/v1")));
    Modales m;
    DialogoTerminal dlg(nullptr, *db);
    m.no_tocar = &dlg;
    dlg.show();
    dlg.boton_probar_terminal->click();
    dlg.boton_buscar->click();
    QCOMPARE(m.titulos(), (QStringList{"Falta el Access Token", "Falta el Access Token"}));
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Captura el Access Token primero."));
    dlg.proveedor->setCurrentIndex(1);
    dlg.boton_crear_location->click();
    dlg.boton_registrar->click();
    // The first two titles belong to Mercado Pago's buttons, so only those after them are
    // compared.
    QCOMPARE(m.titulos().mid(2), (QStringList{"Falta la Secret Key", "Falta la Secret Key"}));
    // From here one requirement is met at a time, key, then location, then code, and each click
    // must name the next one lacking.
    dlg.stripe_secret_key->setText(QStringLiteral("sk"));
    dlg.boton_registrar->click();
    QCOMPARE(m.mensajes.back().titulo, QStringLiteral("Falta la ubicación"));
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Elige o crea una ubicación antes de registrar el lector."));
    dlg.stripe_location_id->setText(QStringLiteral("tml_1"));
    dlg.boton_registrar->click();
    QCOMPARE(m.mensajes.back().titulo, QStringLiteral("Falta el código"));
    QCOMPARE(m.ultimo_texto(), QStringLiteral("Escribe el código de registro que trae pegado el lector."));
    QCOMPARE(p.cuantos(), 0);  // nothing reached the provider
}

void PruebaTerminalQt::probar_conexion_dice_lo_del_proveedor() {
    // The server accepts a single token: "Bearer bueno" gets two terminals, and anything else gets
    // a 401 with the provider's message.
    ProveedorFalso p([](const Pedido& pe) {
        if (pe.encabezado("Authorization") != QLatin1String("Bearer bueno"))
            return json(401, {{"message", "invalid access token"}});
        return json(200, {{"data", {{"terminals", {{{"id", "T1"}}, {{"id", "T2"}}}}}}});
    });
    terminal_mercadopago::fijar_url_base(p.url());
    Modales m;
    DialogoTerminal dlg(nullptr, *db);
    m.no_tocar = &dlg;
    dlg.show();
    dlg.mp_access_token->setText(QStringLiteral("malo"));
    dlg.boton_probar_terminal->click();
    QTRY_COMPARE(m.mensajes.size(), size_t(1));
    QCOMPARE(m.mensajes[0].titulo, QStringLiteral("Error de conexión"));
    // The provider's own words follow the fixed opening, so the user learns why the token was
    // refused.
    QCOMPARE(m.mensajes[0].texto, QStringLiteral("No se pudo conectar: invalid access token"));
    dlg.mp_access_token->setText(QStringLiteral("bueno"));
    dlg.boton_probar_terminal->click();
    // Modales keeps the first message, so the second answer is known by the count reaching 2.
    QTRY_COMPARE(m.mensajes.size(), size_t(2));
    QCOMPARE(m.mensajes[1].titulo, QStringLiteral("Conexión"));
    // The identifiers are listed in the order in which the provider sent them.
    QCOMPARE(m.mensajes[1].texto, QStringLiteral("Conexión exitosa. Terminales encontradas: T1, T2"));
    QVERIFY(db->get_config(clave_config::CONFIG_TERMINAL).isEmpty());  // a test saves nothing
}

void PruebaTerminalQt::buscar_terminales_llena_la_primera() {
    nlohmann::json terminales = nlohmann::json::array({{{"id", "PAX_A"}, {"operating_mode", "PDV"}},
                                                       {{"id", "PAX_B"}, {"operating_mode", "STANDALONE"}},
                                                       {{"id", "PAX_C"}, {"operating_mode", "PDV"}}});
    // The list is captured by reference, so changing it later in the test changes the server's
    // next answer.
    ProveedorFalso p([&](const Pedido&) { return json(200, {{"data", {{"terminals", terminales}}}}); });
    terminal_mercadopago::fijar_url_base(p.url());
    Modales m;
    DialogoTerminal dlg(nullptr, *db);
    m.no_tocar = &dlg;
    dlg.show();
    dlg.mp_access_token->setText(QStringLiteral("tok"));
    dlg.mp_store_id->setText(QStringLiteral(" SUC1 "));
    dlg.boton_buscar->click();
    QTRY_COMPARE(dlg.estado->text(),
                 QStringLiteral("Encontradas: PAX_A (PDV), PAX_B (STANDALONE), PAX_C (PDV)"));
    // The search fills the terminal field with PAX_A, the first one in the answer.
    QCOMPARE(dlg.mp_terminal_id->text(), QStringLiteral("PAX_A"));
    // The store typed as " SUC1 " goes out trimmed, as a filter next to the paging values.
    QCOMPARE(p.ultimo().consulta, QStringLiteral("limit=50&offset=0&store_id=SUC1"));
    terminales = nlohmann::json::array();
    dlg.boton_buscar->click();
    QTRY_COMPARE(dlg.estado->text(), QStringLiteral("No se encontró ninguna terminal en esta cuenta."));
    // An empty answer must not wipe the terminal already found; only the status text changes.
    QCOMPARE(dlg.mp_terminal_id->text(), QStringLiteral("PAX_A"));
    // The results of a search are told in the status label, so no message box may appear in either
    // case.
    QVERIFY(m.mensajes.empty());
}

void PruebaTerminalQt::stripe_crea_ubicacion_y_registra_lector() {
    ProveedorFalso p([](const Pedido& pe) {
        // Locations are matched by path alone, while registering a reader needs POST as well: a
        // search for readers uses the same path and falls through to the list at the end.
        if (pe.ruta == QLatin1String("/v1/terminal/locations")) return json(200, {{"id", "tml_nueva"}});
        if (pe.metodo == QLatin1String("POST") && pe.ruta == QLatin1String("/v1/terminal/readers")) {
            // The code is read as the first field of the form, so this reply depends on the order
            // in which the fields are sent.
            if (pe.formulario()[0].second == QLatin1String("MALO-MALO-MALO"))
                return json(400, {{"error", {{"message", "Invalid registration code."}}}});
            return json(200, {{"id", "tmr_nuevo"}, {"label", "Caja"}});
        }
        return json(200, {{"data", {{{"id", "tmr_1"}, {"label", "Mostrador"}}, {{"id", "tmr_2"}, {"label", "Caja"}}}}});
    });
    terminal_stripe::fijar_url_base(p.url(QStringLiteral("/v1")));
    // The creation dialog is answered from here: when it appears, each field is filled and its
    // create button pressed. It has to be set up before the click that opens that dialog.
    Respondedor r({con<cobros_qt::DialogoCrearLocationStripe>([](cobros_qt::DialogoCrearLocationStripe* d) {
                      for (QLineEdit* e : d->campos) e->setText(QStringLiteral("Puebla"));
                      d->btn_crear->click();
                  })},
                  Respondedor::Despues::como_cajero);
    DialogoTerminal dlg(nullptr, *db);
    r.no_tocar = &dlg;
    dlg.show();
    dlg.proveedor->setCurrentIndex(1);
    dlg.stripe_secret_key->setText(QStringLiteral("sk_test_1"));
    dlg.boton_crear_location->click();
    // Compared without polling: by the time click() returns, the new location must already be in
    // its field.
    QCOMPARE(dlg.stripe_location_id->text(), QStringLiteral("tml_nueva"));
    QCOMPARE(dlg.estado->text(), QStringLiteral("Ubicación creada: tml_nueva"));

    dlg.codigo_registro->setText(QStringLiteral("MALO-MALO-MALO"));
    dlg.boton_registrar->click();
    // The creation dialog is not counted as a message, so the refusal of the code is the first
    // one.
    QTRY_COMPARE(r.mensajes.size(), size_t(1));
    QCOMPARE(r.mensajes[0].titulo, QStringLiteral("Error"));
    QCOMPARE(r.mensajes[0].texto, QStringLiteral("No se pudo registrar: Invalid registration code."));
    QCOMPARE(dlg.codigo_registro->text(), QStringLiteral("MALO-MALO-MALO"));  // kept for correcting

    dlg.codigo_registro->setText(QStringLiteral(" A1B2-C3D4-E5F6 "));
    dlg.boton_registrar->click();
    QTRY_COMPARE(dlg.estado->text(), QStringLiteral("Lector registrado: tmr_nuevo"));
    QCOMPARE(dlg.stripe_reader_id->text(), QStringLiteral("tmr_nuevo"));
    // The code is cleared only once it has been accepted; the refused one above was kept.
    QVERIFY(dlg.codigo_registro->text().isEmpty());
    // The code goes out trimmed, with the location just created. The whole form is compared, so a
    // field added or moved would fail here.
    const std::vector<std::pair<QString, QString>> enviado = {
        {"registration_code", "A1B2-C3D4-E5F6"}, {"location", "tml_nueva"}, {"label", "Caja"}};
    QCOMPARE(p.ultimo().formulario(), enviado);

    dlg.boton_buscar->click();
    QTRY_COMPARE(dlg.estado->text(), QStringLiteral("Encontradas: Mostrador (tmr_1), Caja (tmr_2)"));
    // The search replaces the reader just registered, tmr_nuevo, with the first one listed, tmr_1.
    QCOMPARE(dlg.stripe_reader_id->text(), QStringLiteral("tmr_1"));
    // The search is limited to the location in the field, so the readers of other locations are
    // not asked for.
    QCOMPARE(p.ultimo().consulta, QStringLiteral("location=tml_nueva"));
    dlg.boton_guardar->click();
    QVERIFY(dlg.guardado);
    const ConfigTerminal c = cargar_config_terminal(*db);
    QCOMPARE(c.proveedor, PROVEEDOR_STRIPE);
    QCOMPARE(c.stripe_location_id, QStringLiteral("tml_nueva"));
    // What is saved is the reader the field holds at that moment, so tmr_1 and not the one
    // registered earlier.
    QCOMPARE(c.stripe_reader_id, QStringLiteral("tmr_1"));
}

QTEST_MAIN(PruebaTerminalQt)
#include "test_integraciones_terminal_qt.moc"
