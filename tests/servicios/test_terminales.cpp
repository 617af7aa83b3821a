// The card terminals' core: the settings record, the Mercado Pago Point and Stripe
// Terminal clients against a real HTTP server on 127.0.0.1 that plays the provider,
// the charge's idempotency key and log rows, and the sale that takes its charge.
#include "apoyo.h"
#include "proveedor_falso.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "servicios/cobrador_terminal.h"
#include "servicios/cobros_comun.h"
#include "servicios/seguridad_secretos.h"
#include "servicios/terminal_mercadopago.h"
#include "servicios/terminal_stripe.h"

#include <QRegularExpression>
#include <QtTest>

namespace mp = terminal_mercadopago;
namespace st = terminal_stripe;
using Contestacion = ProveedorFalso::Contestacion;

namespace {

// nlohmann's parse throws on malformed JSON, so a client that sent a broken body fails the test
// here. The parsed object sorts its keys, so tests that care about key order look at the raw body
// instead.
nlohmann::json cuerpo_json(const ProveedorFalso::Pedido& p) { return nlohmann::json::parse(p.cuerpo.toStdString()); }

// Only the status and the text are given, and the third member of Contestacion keeps its default.
// Callers pass nested braces: a list whose elements are all pairs starting with a string becomes
// an object, so {{"id", "ORD01"}, {"status", "created"}} is sent as a record with two keys.
Contestacion json(int estado, const nlohmann::json& j) { return {estado, j.dump()}; }

// Only the Mercado Pago fields are filled. The Stripe ones stay as ConfigTerminal leaves them, so
// a test using this record passes only if the code reads the fields of the chosen provider.
ConfigTerminal config_mp() {
    ConfigTerminal c;
    c.proveedor = PROVEEDOR_MERCADOPAGO;
    c.mp_access_token = QStringLiteral("APP_USR-token");
    c.mp_terminal_id = QStringLiteral("PAX_A910__SMARTPOS1");
    return c;
}

// The counterpart for Stripe needs three values, not two: the secret key, the location and the
// reader. The reader id is what later shows up as terminal_id in the log rows and in the reader's
// URL.
ConfigTerminal config_stripe() {
    ConfigTerminal c;
    c.proveedor = PROVEEDOR_STRIPE;
    c.stripe_secret_key = QStringLiteral("sk_test_abc");
    c.stripe_location_id = QStringLiteral("tml_1");
    c.stripe_reader_id = QStringLiteral("tmr_1");
    return c;
}

// Accepts only the bare lowercase form with the version digit 4 and a variant digit of 8, 9, a or
// b. A UUID wrapped in braces, as QUuid::toString() writes by default, does not match. The
// expression is static so that it is compiled once.
bool es_uuid4(const QString& t) {
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return re.match(t).hasMatch();
}

}  // namespace

// Each provider test starts a ProveedorFalso, points the client's base URL at it, makes the call,
// and then inspects both the Resultado and the request the server recorded. The base URLs and the
// key file are process-wide settings, not members, so they outlive a test unless terminar resets
// them. The log and sale tests also read rows back through db.
class PruebaTerminales : public PruebaConBase {
    Q_OBJECT
    BaseTemporal claves_;

    // Saving terminal settings enciphers the credentials, which needs a key file. Pointing it into
    // a temporary folder keeps the tests from touching the key of the user who runs them.
    void preparar() override { secretos::fijar_archivo_clave(claves_.ruta(QStringLiteral("clave_secretos"))); }
    // Undoes the three process-wide overrides. The fake server is a local of each test and is gone
    // by now, so a base URL left behind would send the next test's requests to a dead port.
    void terminar() override {
        secretos::fijar_archivo_clave(QString());
        mp::fijar_url_base(QString());
        st::fijar_url_base(QString());
    }

private slots:
    // ---- settings ----
    void config_ilegible_es_vacia_data();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there. Renaming one of the two without the other breaks the pairing, and QFETCH
    // then finds no data.
    void config_ilegible_es_vacia();
    void configurada_data();
    void configurada();
    void config_guarda_cifrado_y_lee_en_claro();
    void config_de_texto_plano_anterior_se_lee_igual();

    // ---- Mercado Pago ----
    void mp_crear_cobro_envia_la_orden();
    void mp_errores_data();
    void mp_errores();
    void mp_sin_conexion();
    void mp_listar_filtra_y_prueba_credenciales();
    void mp_consultar_cancelar_y_modo_pdv();

    // ---- Stripe ----
    void stripe_aplanar_y_codificar();
    void stripe_payment_intent_en_centavos_con_basic();
    void stripe_location_y_readers();
    void stripe_errores_data();
    void stripe_errores();
    void stripe_prueba_credenciales();

    // ---- the charge ----
    void clave_idempotencia_por_monto();
    void mp_inicio_y_pendiente();
    void mp_inicio_fallido_queda_en_el_registro();
    void stripe_lector_que_rechaza_deja_el_intent_en_el_registro();
    void stripe_inicio_sigue_al_lector();
    void lectura_del_proveedor_data();
    void lectura_del_proveedor();
    void estado_tras_espera();

    // ---- the sale takes its charge ----
    void venta_enlaza_su_cobro_en_la_misma_transaccion();
    void venta_rechazada_no_toca_el_cobro();
};

// ---- settings ----

void PruebaTerminales::config_ilegible_es_vacia_data() {
    // The three rows fail in different ways: the first is cut-off JSON, the second has nothing to
    // parse, and the third parses well but is a list, so catching parse errors alone would not be
    // enough for it.
    QTest::addColumn<QString>("guardado");
    QTest::newRow("llave sola") << "{";
    QTest::newRow("vacío") << "";
    QTest::newRow("lista") << "[1, 2]";
}

void PruebaTerminales::config_ilegible_es_vacia() {
    QFETCH(QString, guardado);
    // Written straight with set_config, past guardar_config_terminal, because the normal writer
    // would not produce such text.
    db->set_config(clave_config::CONFIG_TERMINAL, guardado);
    const ConfigTerminal c = cargar_config_terminal(*db);
    QVERIFY(c.proveedor.isEmpty());
    QVERIFY(c.mp_access_token.isEmpty());
    // The stored provider stays empty while the effective one falls back to Mercado Pago. Code
    // that picks a client must therefore ask proveedor_efectivo() and not compare the raw field.
    QCOMPARE(c.proveedor_efectivo(), PROVEEDOR_MERCADOPAGO);
    QVERIFY(!terminal_configurada(c));
}

// The columns give the provider, then the two Mercado Pago values, then the three Stripe values,
// then the expected answer. Rows are streamed by position, so a new column has to be inserted at
// the same place in every row.
void PruebaTerminales::configurada_data() {
    QTest::addColumn<QString>("proveedor");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("configurada");
    QTest::newRow("mp sin proveedor") << "" << "tok" << "T1" << "" << "" << "" << true;
    QTest::newRow("mp sin terminal") << "mercadopago" << "tok" << "" << "" << "" << "" << false;
    // An unknown provider name is treated like an empty one: with a token and a terminal present,
    // the Mercado Pago rule applies and the answer is true.
    QTest::newRow("proveedor desconocido usa mp") << "otro" << "tok" << "T1" << "" << "" << "" << true;
    QTest::newRow("stripe completo") << "stripe" << "" << "" << "sk" << "tml" << "tmr" << true;
    // The Mercado Pago fields are filled on purpose. They must not make up for the missing Stripe
    // location, since only the chosen provider's fields count.
    QTest::newRow("stripe sin location") << "stripe" << "tok" << "T1" << "sk" << "" << "tmr" << false;
    QTest::newRow("stripe sin reader") << "stripe" << "" << "" << "sk" << "tml" << "" << false;
}

void PruebaTerminales::configurada() {
    QFETCH(QString, proveedor);
    ConfigTerminal c;
    c.proveedor = proveedor;
    QFETCH(QString, token);
    QFETCH(QString, terminal);
    QFETCH(QString, clave);
    QFETCH(QString, location);
    QFETCH(QString, reader);
    c.mp_access_token = token;
    c.mp_terminal_id = terminal;
    c.stripe_secret_key = clave;
    c.stripe_location_id = location;
    c.stripe_reader_id = reader;
    // QTEST compares the result with the value of the named column in the current row, so the
    // expected answer needs no QFETCH of its own.
    QTEST(terminal_configurada(c), "configurada");
}

void PruebaTerminales::config_guarda_cifrado_y_lee_en_claro() {
    ConfigTerminal c = config_mp();
    c.stripe_secret_key = QStringLiteral("sk_live_ñandú");  // the provider not chosen is enciphered too
    guardar_config_terminal(*db, c);
    const QString guardado = db->get_config(clave_config::CONFIG_TERMINAL);
    // The raw stored text is searched, not the loaded record, since loading deciphers the values
    // and would show them in the clear either way.
    QVERIFY(!guardado.contains(QStringLiteral("APP_USR-token")));
    QVERIFY(!guardado.contains(QStringLiteral("sk_live")));
    // Every key of both providers, in the record's order.
    QVERIFY(guardado.startsWith(QStringLiteral("{\"proveedor\":\"mercadopago\",\"mp_access_token\":")));
    const nlohmann::json j = nlohmann::json::parse(guardado.toStdString());
    // The test fills only four fields (provider, token, terminal and Stripe key), yet eight keys
    // are stored: unset fields are written too. The next check shows how, as get<std::string>()
    // would throw on a null, so an unset location is stored as an empty string.
    QCOMPARE(j.size(), size_t(8));
    QCOMPARE(QString::fromStdString(j["stripe_location_id"].get<std::string>()), QString());

    // The round trip closes here: what was unreadable in the stored text comes back in the clear,
    // accents included, and the record still counts as configured.
    const ConfigTerminal leida = cargar_config_terminal(*db);
    QCOMPARE(leida.mp_access_token, QStringLiteral("APP_USR-token"));
    QCOMPARE(leida.stripe_secret_key, QStringLiteral("sk_live_ñandú"));
    QCOMPARE(leida.mp_terminal_id, c.mp_terminal_id);
    QVERIFY(terminal_configurada(leida));
}

// A record holding a plain token still loads, because descifrar_texto hands back text that is not
// protected data. The blank in "APP_USR 123" already rules it out as Base64. The record also lacks
// a provider, so terminal_id() falls back to the Mercado Pago field and gives T9.
void PruebaTerminales::config_de_texto_plano_anterior_se_lee_igual() {
    db->set_config(clave_config::CONFIG_TERMINAL,
                   QStringLiteral("{\"mp_access_token\": \"APP_USR 123\", \"mp_terminal_id\": \"T9\"}"));
    const ConfigTerminal c = cargar_config_terminal(*db);
    QCOMPARE(c.mp_access_token, QStringLiteral("APP_USR 123"));
    QCOMPARE(c.terminal_id(), QStringLiteral("T9"));
    QVERIFY(terminal_configurada(c));
}

// ---- Mercado Pago ----

void PruebaTerminales::mp_crear_cobro_envia_la_orden() {
    // The server answers 201, not 200, so the client has to accept other success codes as well.
    ProveedorFalso p([](const auto&) { return json(201, {{"id", "ORD01"}, {"status", "created"}}); });
    mp::fijar_url_base(p.url());
    const Resultado r =
        mp::crear_cobro(QStringLiteral("APP_USR-token"), QStringLiteral("TERM1"), 1234.5, QString(), QString(),
                        QStringLiteral("clave-1"));
    QVERIFY(r.exito);
    // The provider's answer is passed on whole in the Resultado. json() gives something that can
    // be null, so it is dereferenced only after exito has been checked.
    QCOMPARE(QString::fromStdString((*r.json())["id"].get<std::string>()), QStringLiteral("ORD01"));

    const auto pedido = p.ultimo();
    QCOMPARE(pedido.metodo, QStringLiteral("POST"));
    QCOMPARE(pedido.ruta, QStringLiteral("/v1/orders"));
    QCOMPARE(pedido.encabezado("Authorization"), QStringLiteral("Bearer APP_USR-token"));
    QCOMPARE(pedido.encabezado("Content-Type"), QStringLiteral("application/json"));
    QCOMPARE(pedido.encabezado("X-Idempotency-Key"), QStringLiteral("clave-1"));
    // Keys in their order, the amount as text with two decimals.
    QVERIFY(pedido.cuerpo.startsWith("{\"type\":\"point\",\"external_reference\":\""));
    const nlohmann::json b = cuerpo_json(pedido);
    // The amount travels as text, not as a number: 1234.5 becomes "1234.50" and, further down, 150
    // becomes "150.00". A JSON number would lose the trailing zeros.
    QCOMPARE(b["transactions"]["payments"][0]["amount"], "1234.50");
    QCOMPARE(b["description"], "Venta Dorvena");
    QCOMPARE(b["expiration_time"], "PT16M");
    QCOMPARE(b["config"]["point"]["terminal_id"], "TERM1");
    QCOMPARE(b["config"]["point"]["print_on_terminal"], "no_ticket");
    // The reference was passed empty, so the client makes a UUID for it. It is not taken from the
    // idempotency key, which here is "clave-1" and would not match. A caller that wants a repeat
    // to be identical must pass its own reference, as CobradorTerminal does.
    QVERIFY(es_uuid4(QString::fromStdString(b["external_reference"].get<std::string>())));

    // No key given: a fresh UUID travels; a description with accents goes as ASCII escapes.
    mp::crear_cobro(QStringLiteral("t"), QStringLiteral("TERM1"), 150, QStringLiteral("ref-9"),
                    QStringLiteral("Pastel de piña"));
    const auto otro = p.ultimo();
    QVERIFY(es_uuid4(otro.encabezado("X-Idempotency-Key")));
    QVERIFY(otro.cuerpo.contains("\"description\":\"Pastel de pi\\u00f1a\""));
    QCOMPARE(cuerpo_json(otro)["external_reference"], "ref-9");
    QCOMPARE(cuerpo_json(otro)["transactions"]["payments"][0]["amount"], "150.00");
}

// The rows fix the order in which an error text is chosen: "message" first, then "error", then the
// whole record as compact JSON, and the HTTP status when the body is not a record. The first row
// carries both fields to prove that "message" wins.
void PruebaTerminales::mp_errores_data() {
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("cuerpo");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("message") << 400 << "{\"message\": \"terminal ocupada\", \"error\": \"bad_request\"}"
                             << "terminal ocupada";
    QTest::newRow("solo error") << 403 << "{\"error\": \"forbidden\"}" << "forbidden";
    QTest::newRow("texto plano 401") << 401 << "Unauthorized" << "Error HTTP 401";
    QTest::newRow("lista") << 500 << "[1]" << "Error HTTP 500";
    // A record with neither field is shown as it is, without spaces: {"code": 7} comes out as
    // {"code":7}. The user then still sees what the provider said instead of a bare status number.
    QTest::newRow("registro sin mensaje") << 409 << "{\"code\": 7}" << "{\"code\":7}";
    // A success status alone is not enough. A 200 with an HTML page, as a proxy or a login portal
    // may answer, has to end as a failure with its own text.
    QTest::newRow("éxito que no es JSON") << 200 << "<html>" << "Mercado Pago respondió algo que no es JSON (HTTP 200).";
}

void PruebaTerminales::mp_errores() {
    QFETCH(int, estado);
    QFETCH(QString, cuerpo);
    // Even the JSON rows are served as text/plain, so the client must judge the body by parsing it
    // and not by its Content-Type. The handler captures the row's values by reference, which works
    // because they are declared before the server and so outlive it.
    ProveedorFalso p([&](const auto&) { return Contestacion{estado, cuerpo.toStdString(), "text/plain"}; });
    mp::fijar_url_base(p.url());
    const Resultado r = mp::consultar_cobro(QStringLiteral("t"), QStringLiteral("ORD1"));
    QVERIFY(!r.exito);
    QVERIFY(r.json() && r.json()->contains("error"));  // a record, as the raw requests answer
    QTEST(r.mensaje(), "mensaje");
    // The list call answers the text itself.
    const Resultado lista = mp::listar_terminales(QStringLiteral("t"));
    QVERIFY(!lista.exito);
    // On failure the two calls differ in shape: consultar_cobro gives a record with an "error"
    // key, while listar_terminales gives a plain QString. mensaje() yields the same text for both,
    // so callers should use it instead of looking into datos.
    QVERIFY(std::holds_alternative<QString>(lista.datos));
    QTEST(lista.mensaje(), "mensaje");
}

void PruebaTerminales::mp_sin_conexion() {
    // Nothing listens on this port, so the request fails before any HTTP status exists. That path
    // builds its own message, with the provider's name in front of the network error.
    mp::fijar_url_base(QStringLiteral("http://127.0.0.1:%1").arg(ProveedorFalso::puerto_cerrado()));
    const Resultado r = mp::consultar_cobro(QStringLiteral("APP_USR-secreto"), QStringLiteral("ORD1"));
    QVERIFY(!r.exito);
    QVERIFY2(r.mensaje().startsWith(QStringLiteral("No se pudo conectar con Mercado Pago: ")), qPrintable(r.mensaje()));
    // The token holds the word "secreto" just for this check: a connection error is shown to the
    // user, so it must not carry the credential.
    QVERIFY(!r.mensaje().contains(QStringLiteral("secreto")));
    const Resultado prueba = mp::probar_credenciales(QStringLiteral("t"));
    QVERIFY(!prueba.exito);
    // The start appears twice because probar_credenciales puts its own "No se pudo conectar: "
    // before the message that the failed listing already made.
    QVERIFY(prueba.mensaje().startsWith(QStringLiteral("No se pudo conectar: No se pudo conectar con Mercado Pago: ")));
}

void PruebaTerminales::mp_listar_filtra_y_prueba_credenciales() {
    nlohmann::json terminales = nlohmann::json::array(
        {{{"id", "T1"}, {"operating_mode", "PDV"}}, {{"id", "T2"}, {"operating_mode", "STANDALONE"}}});
    // The handler reads terminales by reference, and the list sits two levels down, under "data"
    // and then "terminals". The client has to unwrap both before it answers the bare array.
    ProveedorFalso p([&](const auto&) { return json(200, {{"data", {{"terminals", terminales}}}}); });
    mp::fijar_url_base(p.url() + QStringLiteral("/"));  // a trailing slash is not doubled

    const Resultado r = mp::listar_terminales(QStringLiteral("t"), QStringLiteral("SUC 1&x"), QStringLiteral("CAJA1"));
    QVERIFY(r.exito);
    // Both terminals come back, the STANDALONE one included. Filtering is done by the store_id and
    // pos_id sent to the provider, and the client drops nothing by operating mode.
    QCOMPARE(r.json()->size(), size_t(2));
    QCOMPARE(p.ultimo().ruta, QStringLiteral("/terminals/v1/list"));
    QCOMPARE(p.ultimo().metodo, QStringLiteral("GET"));
    // The value "SUC 1&x" must be escaped to SUC%201%26x, since a bare & would start a new
    // parameter. Filters left out are not sent at all, as the later request with only limit and
    // offset shows.
    QCOMPARE(p.ultimo().consulta, QStringLiteral("limit=50&offset=0&store_id=SUC%201%26x&pos_id=CAJA1"));

    QCOMPARE(mp::probar_credenciales(QStringLiteral("t")).mensaje(),
             QStringLiteral("Conexión exitosa. Terminales encontradas: T1, T2"));
    QCOMPARE(p.ultimo().consulta, QStringLiteral("limit=50&offset=0"));

    // A terminal without an id is still counted and shown as "?", so a gap in the provider's
    // answer does not make the credentials test fail.
    terminales = nlohmann::json::array({{{"operating_mode", "PDV"}}});
    p.contestar([&](const auto&) { return json(200, {{"data", {{"terminals", terminales}}}}); });
    QCOMPARE(mp::probar_credenciales(QStringLiteral("t")).mensaje(),
             QStringLiteral("Conexión exitosa. Terminales encontradas: ?"));

    // Here "data" has no "terminals" key. That counts as an empty list: the credentials work, so
    // the result is a success with a hint and not an error.
    p.contestar([](const auto&) { return json(200, {{"data", nlohmann::json::object()}}); });
    const Resultado vacia = mp::probar_credenciales(QStringLiteral("t"));
    QVERIFY(vacia.exito);
    QCOMPARE(vacia.mensaje(),
             QStringLiteral("Conexión exitosa, pero no se encontró ninguna terminal Point asociada a esta cuenta."));
}

void PruebaTerminales::mp_consultar_cancelar_y_modo_pdv() {
    ProveedorFalso p([](const ProveedorFalso::Pedido& pe) {
        // The cancel call is answered with 200 and an empty body. This is the one case where a
        // body that is not JSON is accepted, unlike the HTML page in mp_errores_data.
        if (pe.ruta.endsWith(QStringLiteral("/cancel"))) return Contestacion{200, ""};
        return json(200, {{"status", "at_terminal"}});
    });
    mp::fijar_url_base(p.url());
    const Resultado consulta = mp::consultar_cobro(QStringLiteral("t"), QStringLiteral("ORD/1"));
    QVERIFY(consulta.exito);
    QCOMPARE(p.ultimo().ruta, QStringLiteral("/v1/orders/ORD%2F1"));  // an id never reaches another path

    const Resultado cancelado = mp::cancelar_cobro(QStringLiteral("t"), QStringLiteral("ORD1"));
    QVERIFY(cancelado.exito);
    QCOMPARE(*cancelado.json(), nlohmann::json::object());  // an empty answer is an empty record
    QCOMPARE(p.ultimo().metodo, QStringLiteral("POST"));
    QCOMPARE(p.ultimo().ruta, QStringLiteral("/v1/orders/ORD1/cancel"));
    QVERIFY(p.ultimo().cuerpo.isEmpty());
    // Unlike creating a charge, cancelling sends neither a body nor an idempotency key.
    QVERIFY(!p.ultimo().tiene("X-Idempotency-Key"));

    QVERIFY(mp::poner_terminal_en_modo_pdv(QStringLiteral("t"), QStringLiteral("T1")).exito);
    QCOMPARE(p.ultimo().metodo, QStringLiteral("PATCH"));
    QCOMPARE(p.ultimo().ruta, QStringLiteral("/terminals/v1/setup"));
    // The exact bytes are compared, so this also fixes the nesting: the terminal is sent as a list
    // of one record, with its mode beside its id.
    QCOMPARE(p.ultimo().cuerpo, QByteArray("{\"terminals\":[{\"id\":\"T1\",\"operating_mode\":\"PDV\"}]}"));
}

// ---- Stripe ----

void PruebaTerminales::stripe_aplanar_y_codificar() {
    // The last argument is a C string so that null and "" can differ: null leaves the description
    // out, while "" keeps the field with an empty value.
    const auto pares = st::aplanar(st::campos_payment_intent(150, QStringLiteral("mxn"), nullptr));
    // Flattening turns nested data into form pairs. A list adds [] to its key, which is why
    // payment_method_types arrives as payment_method_types[], and 150 is already in cents as
    // 15000.
    const st::Pares esperados = {{"amount", "15000"},
                                 {"currency", "mxn"},
                                 {"payment_method_types[]", "card_present"},
                                 {"capture_method", "automatic"}};
    QCOMPARE(pares, esperados);  // a null description is left out, not sent empty
    const auto con_texto = st::aplanar(st::campos_payment_intent(150, QStringLiteral("mxn"), ""));
    QCOMPARE(con_texto.back(), (std::pair<QString, QString>{"description", ""}));

    // ordered_json keeps the keys as they were inserted. Plain nlohmann::json would sort them, put
    // address before display_name and break the comparison below.
    nlohmann::ordered_json anidado;
    anidado["display_name"] = "Pastelería Lupita";
    anidado["address"] = {{"line1", "Av. Juárez 5"}, {"city", "Puebla"}};
    anidado["tags"] = {"a", "b"};
    // A key inside a record becomes address[line1], and each list element repeats tags[]. The
    // brackets are then percent-encoded, a space becomes + and accented letters become their UTF-8
    // bytes, so á is %C3%A1.
    QCOMPARE(st::codificar_formulario(st::aplanar(anidado)),
             QByteArray("display_name=Pasteler%C3%ADa+Lupita&address%5Bline1%5D=Av.+Ju%C3%A1rez+5&"
                        "address%5Bcity%5D=Puebla&tags%5B%5D=a&tags%5B%5D=b"));
    // Amounts are rounded to the nearest cent, not cut off: 1234.565 must give 123457, where
    // cutting would give 123456. The next line covers binary noise, as 0.1 + 0.2 is slightly more
    // than 0.3 and must still be 30.
    QCOMPARE(st::centavos(1234.565), qint64(123457));
    QCOMPARE(st::centavos(0.1 + 0.2), qint64(30));
}

void PruebaTerminales::stripe_payment_intent_en_centavos_con_basic() {
    ProveedorFalso p([](const auto&) { return json(200, {{"id", "pi_1"}, {"status", "requires_payment_method"}}); });
    // Here the base URL includes /v1, while the Mercado Pago base has no path because that
    // client's own paths carry their version. A replacement base for Stripe must keep the prefix,
    // or the routes checked below change.
    st::fijar_url_base(p.url(QStringLiteral("/v1")));
    const Resultado r = st::crear_payment_intent(QStringLiteral("sk_test_abc"), 150, QStringLiteral("mxn"), QString(),
                                                 QStringLiteral("clave-7"));
    QVERIFY(r.exito);
    const auto pedido = p.ultimo();
    QCOMPARE(pedido.metodo, QStringLiteral("POST"));
    QCOMPARE(pedido.ruta, QStringLiteral("/v1/payment_intents"));
    // HTTP Basic joins user and password with a colon. The secret key is the user and the password
    // is empty, so the colon at the end must be encoded with it.
    QCOMPARE(pedido.encabezado("Authorization"), QStringLiteral("Basic ") + QByteArray("sk_test_abc:").toBase64());
    QCOMPARE(pedido.encabezado("Idempotency-Key"), QStringLiteral("clave-7"));
    QCOMPARE(pedido.encabezado("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    // The description was passed empty, yet "Venta Dorvena" is sent: crear_payment_intent fills in
    // the default before flattening. The pairs are compared in order, so moving a field also fails
    // the test.
    const std::vector<std::pair<QString, QString>> esperados = {{"amount", "15000"},
                                                                {"currency", "mxn"},
                                                                {"payment_method_types[]", "card_present"},
                                                                {"capture_method", "automatic"},
                                                                {"description", "Venta Dorvena"}};
    QCOMPARE(pedido.formulario(), esperados);

    // Without a key there is no idempotency header; a reader call never carries one.
    st::enviar_cobro_a_reader(QStringLiteral("sk"), QStringLiteral("tmr_1"), QStringLiteral("pi_1"));
    QCOMPARE(p.ultimo().ruta, QStringLiteral("/v1/terminal/readers/tmr_1/process_payment_intent"));
    QCOMPARE(p.ultimo().cuerpo, QByteArray("payment_intent=pi_1"));
    QVERIFY(!p.ultimo().tiene("Idempotency-Key"));

    st::cancelar_accion_reader(QStringLiteral("sk"), QStringLiteral("tmr_1"));
    QCOMPARE(p.ultimo().ruta, QStringLiteral("/v1/terminal/readers/tmr_1/cancel_action"));
    QVERIFY(p.ultimo().cuerpo.isEmpty());
    // A POST without fields still declares the form type. The GET that follows has no body and
    // must not declare one.
    QCOMPARE(p.ultimo().encabezado("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));

    st::consultar_reader(QStringLiteral("sk"), QStringLiteral("tmr_1"));
    QCOMPARE(p.ultimo().metodo, QStringLiteral("GET"));
    QVERIFY(!p.ultimo().tiene("Content-Type"));
}

void PruebaTerminales::stripe_location_y_readers() {
    // The server tells the calls apart by method alone: a GET gets a list with one reader, and a
    // POST gets a new id, whichever route it came by. The routes are therefore checked separately
    // through p.ultimo().
    ProveedorFalso p([](const ProveedorFalso::Pedido& pe) {
        if (pe.metodo == QLatin1String("GET")) return json(200, {{"data", {{{"id", "tmr_9"}, {"label", "Caja"}}}}});
        return json(200, {{"id", "tml_9"}});
    });
    st::fijar_url_base(p.url(QStringLiteral("/v1")));
    const Resultado loc = st::crear_location(QStringLiteral("sk"), QStringLiteral("Mi Pastelería"),
                                             QStringLiteral("Reforma 10"), QStringLiteral("CDMX"),
                                             QStringLiteral("CDMX"), QStringLiteral("06600"));
    QVERIFY(loc.exito);
    QCOMPARE(p.ultimo().ruta, QStringLiteral("/v1/terminal/locations"));
    // The caller gives name, street, city, state and postal code. The country MX is added by the
    // client, so creating a location elsewhere would need a change there.
    const std::vector<std::pair<QString, QString>> esperados = {{"display_name", "Mi Pastelería"},
                                                                {"address[line1]", "Reforma 10"},
                                                                {"address[city]", "CDMX"},
                                                                {"address[state]", "CDMX"},
                                                                {"address[postal_code]", "06600"},
                                                                {"address[country]", "MX"}};
    QCOMPARE(p.ultimo().formulario(), esperados);

    QVERIFY(st::registrar_reader(QStringLiteral("sk"), QStringLiteral("abc-def-ghi"), QStringLiteral("tml_9")).exito);
    // The label "Caja" was not passed; it is the default that registrar_reader adds.
    const std::vector<std::pair<QString, QString>> lector = {
        {"registration_code", "abc-def-ghi"}, {"location", "tml_9"}, {"label", "Caja"}};
    QCOMPARE(p.ultimo().formulario(), lector);

    const Resultado todos = st::listar_readers(QStringLiteral("sk"));
    QVERIFY(todos.exito);
    QCOMPARE(todos.json()->size(), size_t(1));
    QCOMPARE(p.ultimo().ruta, QStringLiteral("/v1/terminal/readers"));
    QVERIFY(!p.ultimo().con_consulta);  // no query string at all
    st::listar_readers(QStringLiteral("sk"), QStringLiteral("tml 9"));
    // The blank becomes + here, while the Mercado Pago query writes %20. This client uses the same
    // form encoding for its query strings as for its bodies.
    QCOMPARE(p.ultimo().consulta, QStringLiteral("location=tml+9"));
    QVERIFY(p.ultimo().cuerpo.isEmpty());
}

// Stripe nests its text one level deeper, in error.message. Without a message the error record
// itself is shown as compact JSON. When "error" is not a record, the status is used, even if
// "error" is a string, which the Mercado Pago client would have shown.
void PruebaTerminales::stripe_errores_data() {
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("cuerpo");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("402 con mensaje") << 402 << "{\"error\": {\"message\": \"Your card was declined.\", \"type\": \"card_error\"}}"
                                     << "Your card was declined.";
    QTest::newRow("error sin mensaje") << 400 << "{\"error\": {\"type\": \"invalid_request_error\"}}"
                                       << "{\"type\":\"invalid_request_error\"}";
    QTest::newRow("error que no es registro") << 400 << "{\"error\": \"mal\"}" << "Error HTTP 400";
    QTest::newRow("500 HTML") << 500 << "<html><body>Oops</body></html>" << "Error HTTP 500";
}

void PruebaTerminales::stripe_errores() {
    QFETCH(int, estado);
    QFETCH(QString, cuerpo);
    ProveedorFalso p([&](const auto&) { return Contestacion{estado, cuerpo.toStdString(), "text/html"}; });
    st::fijar_url_base(p.url(QStringLiteral("/v1")));
    // The same row is used for two calls, because a failed request for a single object answers a
    // record with "error" while a failed listing answers plain text. Both must give the same
    // mensaje().
    const Resultado r = st::crear_payment_intent(QStringLiteral("sk"), 10);
    QVERIFY(!r.exito);
    QVERIFY(r.json() && r.json()->contains("error"));
    QTEST(r.mensaje(), "mensaje");
    const Resultado lista = st::listar_locations(QStringLiteral("sk"));
    QVERIFY(std::holds_alternative<QString>(lista.datos));
    QTEST(lista.mensaje(), "mensaje");
}

void PruebaTerminales::stripe_prueba_credenciales() {
    // The second location has only an id. Names come from display_name and the id does not stand
    // in for it, so it is listed as "?".
    nlohmann::json locations = nlohmann::json::array({{{"display_name", "Centro"}}, {{"id", "tml_2"}}});
    ProveedorFalso p([&](const auto&) { return json(200, {{"object", "list"}, {"data", locations}}); });
    st::fijar_url_base(p.url(QStringLiteral("/v1")));
    QCOMPARE(st::probar_credenciales(QStringLiteral("sk")).mensaje(),
             QStringLiteral("Conexión exitosa. Locations encontrados: Centro, ?"));
    // The handler holds this variable by reference, so changing it alters the next answer without
    // installing another handler.
    locations = nlohmann::json::array();
    QCOMPARE(st::probar_credenciales(QStringLiteral("sk")).mensaje(),
             QStringLiteral("Conexión exitosa, pero no hay ningún Location creado todavía — crea uno antes de "
                            "registrar un lector."));
    st::fijar_url_base(QStringLiteral("http://127.0.0.1:%1/v1").arg(ProveedorFalso::puerto_cerrado()));
    const Resultado r = st::probar_credenciales(QStringLiteral("sk"));
    QVERIFY(!r.exito);
    QVERIFY(r.mensaje().startsWith(QStringLiteral("No se pudo conectar: No se pudo conectar con Stripe: ")));
}

// ---- the charge ----

void PruebaTerminales::clave_idempotencia_por_monto() {
    // The collector takes the database for its log rows, the settings, and a function that gives
    // the current user's name, which ends up in empleado_usuario.
    CobradorTerminal c(*db, config_mp(), [] { return QStringLiteral("ana"); });
    const QString k1 = c.clave_idempotencia(250.0);
    QVERIFY(es_uuid4(k1));
    QCOMPARE(c.clave_idempotencia(250.0), k1);
    const QString k2 = c.clave_idempotencia(260.0);
    QVERIFY(k2 != k1);
    // Only the latest amount is remembered. Going from 250 to 260 and back gives a third key, not
    // the first one again, so an abandoned attempt is not mistaken for a repeat of the new one.
    const QString k3 = c.clave_idempotencia(250.0);
    QVERIFY(k3 != k1 && k3 != k2);
}

void PruebaTerminales::mp_inicio_y_pendiente() {
    ProveedorFalso p([](const auto&) { return json(201, {{"id", "ORD7"}, {"status", "created"}}); });
    mp::fijar_url_base(p.url());
    CobradorTerminal c(*db, config_mp(), [] { return QStringLiteral("ana"); });
    // iniciar answers an optional pair: the provider's order id and its whole answer. Both go into
    // anotar_pendiente afterwards, so the caller has to keep them.
    const auto inicio = c.iniciar(180, QStringLiteral("Venta de 2 producto(s)"));
    QVERIFY(inicio);
    QCOMPARE(inicio->first, QStringLiteral("ORD7"));
    QVERIFY(!c.ultimo_error);
    QCOMPARE(cuerpo_json(p.ultimo())["description"], "Venta de 2 producto(s)");
    // Asking for the key after the start gives the one that was sent, because the amount has not
    // changed. Asking with another amount here would replace it.
    QCOMPARE(p.ultimo().encabezado("X-Idempotency-Key"), c.clave_idempotencia(180));
    QVERIFY(db->listar_cobros_terminal().empty());  // an accepted start writes nothing yet

    // Logging the pending charge is a separate step that the caller must take after an accepted
    // start. Without it, an order waiting on the terminal would have no row.
    const qint64 id = c.anotar_pendiente(180, inicio->first, inicio->second);
    const CobroTerminal fila = *db->obtener_cobro_terminal(id);
    QCOMPARE(fila.texto("estado"), QStringLiteral("pendiente"));
    QCOMPARE(fila.texto("proveedor"), QStringLiteral("mercadopago"));
    QCOMPARE(fila.texto("order_id"), QStringLiteral("ORD7"));
    QCOMPARE(fila.texto("terminal_id"), QStringLiteral("PAX_A910__SMARTPOS1"));
    QCOMPARE(fila.real("monto"), 180.0);
    QCOMPARE(fila.texto("empleado_usuario"), QStringLiteral("ana"));
    QCOMPARE(nlohmann::json::parse(fila.texto("respuesta_raw").toStdString())["status"], "created");
    // The sale does not exist yet, so the link stays null until registrar_venta sets it.
    QVERIFY(fila.es_nulo("venta_id"));

    // The pair tells the follow-up which credential to use and which id to ask about. For Mercado
    // Pago that is the order itself; for Stripe it is the reader.
    const auto [credencial, seguir] = c.credencial_y_seguimiento(QStringLiteral("ORD7"));
    QCOMPARE(credencial, QStringLiteral("APP_USR-token"));
    QCOMPARE(seguir, QStringLiteral("ORD7"));
}

void PruebaTerminales::mp_inicio_fallido_queda_en_el_registro() {
    ProveedorFalso p([](const auto&) { return json(400, {{"message", "La terminal no está en modo PDV"}}); });
    mp::fijar_url_base(p.url());
    CobradorTerminal c(*db, config_mp(), [] { return QStringLiteral("ana"); });
    QVERIFY(!c.iniciar(99, QStringLiteral("Venta de 1 producto(s)")));
    QCOMPARE(c.ultimo_error.value_or(QString()), QStringLiteral("La terminal no está en modo PDV"));
    // A failed start writes its own row, with no call to anotar_pendiente. Doing both would log
    // one attempt twice.
    const auto filas = db->listar_cobros_terminal();
    QCOMPARE(filas.size(), size_t(1));
    QCOMPARE(filas[0].texto("estado"), QStringLiteral("error"));
    QCOMPARE(filas[0].texto("error"), QStringLiteral("La terminal no está en modo PDV"));
    QCOMPARE(filas[0].texto("terminal_id"), QStringLiteral("PAX_A910__SMARTPOS1"));
    QVERIFY(filas[0].es_nulo("order_id"));
    // The same amount again reuses the attempt's key, so the provider recognises a repeat:
    // the very same request, its reference included.
    const auto primero = p.ultimo();
    const QString clave = primero.encabezado("X-Idempotency-Key");
    // CobradorTerminal sends the key as the external reference too. If crear_cobro made up a new
    // reference for each try, the second body would differ while its key stayed the same.
    QCOMPARE(cuerpo_json(primero)["external_reference"], clave.toStdString());
    p.contestar([](const auto&) { return json(201, {{"id", "ORD8"}}); });
    QVERIFY(c.iniciar(99, QStringLiteral("Venta de 1 producto(s)")));
    QVERIFY(!c.ultimo_error);  // cleared by the new start
    QCOMPARE(p.ultimo().encabezado("X-Idempotency-Key"), clave);
    // The whole body is compared byte for byte, description included. The text passed to iniciar
    // must therefore also stay the same when an attempt is repeated.
    QCOMPARE(p.ultimo().cuerpo, primero.cuerpo);
}

void PruebaTerminales::stripe_lector_que_rechaza_deja_el_intent_en_el_registro() {
    // Starting a Stripe charge takes two requests: create the intent, then hand it to the reader.
    // Here the first works and the second is refused.
    ProveedorFalso p([](const ProveedorFalso::Pedido& pe) {
        if (pe.ruta == QLatin1String("/v1/payment_intents")) return json(200, {{"id", "pi_42"}});
        return json(400, {{"error", {{"message", "Reader is busy."}}}});
    });
    st::fijar_url_base(p.url(QStringLiteral("/v1")));
    CobradorTerminal c(*db, config_stripe(), [] { return QStringLiteral("beto"); });
    QVERIFY(!c.iniciar(250, QStringLiteral("Venta de 3 producto(s)")));
    QCOMPARE(*c.ultimo_error, QStringLiteral("Reader is busy."));
    const auto filas = db->listar_cobros_terminal();
    QCOMPARE(filas.size(), size_t(1));
    QCOMPARE(filas[0].texto("estado"), QStringLiteral("error"));
    // Unlike a refused Mercado Pago start, whose order_id is null, this row keeps the intent's id.
    // The intent already exists at Stripe, and the row is what ties it to this attempt.
    QCOMPARE(filas[0].texto("order_id"), QStringLiteral("pi_42"));
    QCOMPARE(filas[0].texto("proveedor"), QStringLiteral("stripe"));
    QCOMPARE(filas[0].texto("terminal_id"), QStringLiteral("tmr_1"));
    QCOMPARE(filas[0].texto("empleado_usuario"), QStringLiteral("beto"));
}

void PruebaTerminales::stripe_inicio_sigue_al_lector() {
    ProveedorFalso p([](const ProveedorFalso::Pedido& pe) {
        if (pe.ruta == QLatin1String("/v1/payment_intents")) return json(200, {{"id", "pi_5"}});
        return json(200, {{"id", "tmr_1"}, {"action", {{"status", "in_progress"}}}});
    });
    st::fijar_url_base(p.url(QStringLiteral("/v1")));
    // The function that gives the user's name is left empty here. An accepted start and its
    // follow-up must work without it.
    CobradorTerminal c(*db, config_stripe(), {});
    const auto inicio = c.iniciar(80, QStringLiteral("Venta de 1 producto(s)"));
    QVERIFY(inicio);
    QCOMPARE(inicio->first, QStringLiteral("pi_5"));
    QCOMPARE(inicio->second["id"], "tmr_1");  // the reader's answer
    // The first request is inspected and not the last, because the last one is the call to the
    // reader, which carries no idempotency key.
    QCOMPARE(p.pedidos().front().encabezado("Idempotency-Key"), c.clave_idempotencia(80));
    QCOMPARE(p.pedidos().front().formulario()[0].second, QStringLiteral("8000"));
    const auto [credencial, seguir] = c.credencial_y_seguimiento(inicio->first);
    QCOMPARE(credencial, QStringLiteral("sk_test_abc"));
    QCOMPARE(seguir, QStringLiteral("tmr_1"));  // the reader, not the intent
}

// In these rows the reason is filled only when the charge ended unpaid, and the text only while it
// is still waiting. A paid charge has neither. New rows should keep to this, as the test compares
// all three fields.
void PruebaTerminales::lectura_del_proveedor_data() {
    QTest::addColumn<QString>("proveedor");
    QTest::addColumn<QString>("respuesta");
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("texto");
    // The enum is turned into int for the column, so the comparison further down has to convert it
    // in the same way.
    const int sigue = int(seguimiento_cobro::Fin::sigue), pagado = int(seguimiento_cobro::Fin::pagado),
              no = int(seguimiento_cobro::Fin::no_pagado);
    QTest::newRow("mp processed") << "mercadopago" << "{\"status\":\"processed\"}" << pagado << "" << "";
    QTest::newRow("mp expired") << "mercadopago" << "{\"status\":\"expired\"}" << no << "expired" << "";
    QTest::newRow("mp failed") << "mercadopago" << "{\"status\":\"failed\"}" << no << "failed" << "";
    QTest::newRow("mp canceled") << "mercadopago" << "{\"status\":\"canceled\"}" << no << "canceled" << "";
    QTest::newRow("mp created") << "mercadopago" << "{\"status\":\"created\"}" << sigue << ""
                                << "Enviado a la terminal, esperando...";
    QTest::newRow("mp at_terminal") << "mercadopago" << "{\"status\":\"at_terminal\"}" << sigue << ""
                                    << "El cliente puede pagar ahora en la terminal...";
    QTest::newRow("mp action_required") << "mercadopago" << "{\"status\":\"action_required\"}" << sigue << ""
                                        << "Esperando confirmación en la terminal...";
    // A status that is not known as an end keeps the wait going and is shown as it came. Treating
    // it as unpaid could drop a charge that the customer has in fact paid.
    QTest::newRow("mp otro") << "mercadopago" << "{\"status\":\"refunded\"}" << sigue << "" << "Estado: refunded";
    QTest::newRow("stripe succeeded") << "stripe" << "{\"action\":{\"status\":\"succeeded\"}}" << pagado << "" << "";
    QTest::newRow("stripe failed con mensaje")
        << "stripe" << "{\"action\":{\"status\":\"failed\",\"failure_message\":\"Card declined\"}}" << no << "Card declined"
        << "";
    // An empty failure_message counts as missing, so the status "failed" becomes the reason. An
    // unpaid end thus always has some reason to log.
    QTest::newRow("stripe failed sin mensaje")
        << "stripe" << "{\"action\":{\"status\":\"failed\",\"failure_message\":\"\"}}" << no << "failed" << "";
    // A reader with a null action is read as still waiting, neither paid nor failed. The reader
    // must check for null before looking for a status inside.
    QTest::newRow("stripe sin action") << "stripe" << "{\"id\":\"tmr_1\",\"action\":null}" << sigue << ""
                                       << "El cliente puede pagar ahora en el lector...";
    QTest::newRow("stripe en curso") << "stripe" << "{\"action\":{\"status\":\"in_progress\"}}" << sigue << ""
                                     << "El cliente puede pagar ahora en el lector...";
}

void PruebaTerminales::lectura_del_proveedor() {
    QFETCH(QString, proveedor);
    QFETCH(QString, respuesta);
    const auto l = seguimiento_cobro::leer(proveedor, nlohmann::json::parse(respuesta.toStdString()));
    QTEST(int(l.fin), "fin");
    QTEST(l.motivo, "motivo");
    QTEST(l.texto, "texto");
}

void PruebaTerminales::estado_tras_espera() {
    using seguimiento_cobro::estado_tras_espera;
    // A paid charge is "aprobado". Otherwise the reason itself becomes the state, so "expired" is
    // stored as "expired", and "rechazado" is used only when there is no reason.
    QCOMPARE(estado_tras_espera(true, QString()), QStringLiteral("aprobado"));
    QCOMPARE(estado_tras_espera(false, QStringLiteral("expired")), QStringLiteral("expired"));
    QCOMPARE(estado_tras_espera(false, QStringLiteral("cancelacion_incierta")), QStringLiteral("cancelacion_incierta"));
    QCOMPARE(estado_tras_espera(false, QString()), QStringLiteral("rechazado"));
}

// ---- the sale takes its charge ----

namespace {

// Puts one product in the database with 5 units under stock control and builds a cart with one of
// them. The variant is read back by its code because the cart needs the ids that the database gave
// out.
std::vector<RenglonCarrito> carrito_de(Database& db, double precio) {
    DatosProducto p;
    p.nombre = QStringLiteral("Pastel");
    p.categoria = QStringLiteral("Pasteles");
    p.precio_venta = precio;
    DatosVariante v;
    v.codigo = QStringLiteral("P1");
    v.stock = 5;
    v.controla_stock = true;
    db.agregar_producto_con_variantes(p, {v});
    const Variante var = *db.variante_por_codigo(QStringLiteral("P1"));
    RenglonCarrito r;
    r.variante_id = var.entero("id");
    r.producto_id = var.entero("producto_id");
    r.nombre = QStringLiteral("Pastel");
    r.cantidad = 1;
    r.precio_unitario = precio;
    r.stock_disponible = 1;
    return {r};
}

// Writes an approved charge directly, without a provider, and leaves it linked to no sale. The
// amount is a parameter because registrar_venta compares it with the sale's total.
qint64 cobro_aprobado(Database& db, double monto) {
    Database::DatosCobroTerminal d;
    d.estado = QStringLiteral("aprobado");
    d.proveedor = QStringLiteral("mercadopago");
    d.monto = monto;
    d.order_id = QStringLiteral("ORD1");
    d.respuesta_raw = QStringLiteral("{\"status\":\"processed\"}");
    return db.registrar_cobro_terminal(d);
}

}  // namespace

void PruebaTerminales::venta_enlaza_su_cobro_en_la_misma_transaccion() {
    const auto carrito = carrito_de(*db, 300);
    const qint64 cobro = cobro_aprobado(*db, 300);
    OpcionesVenta o;
    o.cobro_terminal_id = cobro;
    // The charge is linked inside registrar_venta through the options, not by a later call, so a
    // sale and its link are stored together or not at all.
    const qint64 venta = db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("Cliente Mostrador"),
                                             300, QStringLiteral("ana"), o);
    const CobroTerminal fila = *db->obtener_cobro_terminal(cobro);
    QCOMPARE(fila.entero("venta_id"), venta);
    QCOMPARE(fila.texto("estado"), QStringLiteral("aprobado"));
    QCOMPARE(fila.texto("respuesta_raw"), QStringLiteral("{\"status\":\"processed\"}"));  // the answer stays
    QCOMPARE(db->cobros_terminal_por_venta(venta).size(), size_t(1));

    // A charge already linked pays no second sale: that sale is refused whole.
    const int ventas_antes = int(db->historial_ventas().size());
    QCOMPARE(rechazo([&] {
                 db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("x"), 300,
                                     QStringLiteral("ana"), o);
             }),
             QStringLiteral("El cobro con terminal de esta venta ya no está disponible para asociarlo (ya pertenece "
                            "a otra venta o no existe)."));
    QCOMPARE(int(db->historial_ventas().size()), ventas_antes);
    QCOMPARE(db->obtener_cobro_terminal(cobro)->entero("venta_id"), venta);
}

void PruebaTerminales::venta_rechazada_no_toca_el_cobro() {
    const auto carrito = carrito_de(*db, 300);
    auto sin_stock = carrito;
    // 50 units are more than the 5 in stock, and 50 x 300 is the 15000 passed below. The stock is
    // then the first thing refused.
    sin_stock[0].cantidad = 50;
    const qint64 cobro = cobro_aprobado(*db, 300);
    OpcionesVenta o;
    o.cobro_terminal_id = cobro;
    QVERIFY(rechazo([&] {
                db->registrar_venta(sin_stock, QStringLiteral("Tarjeta"), QStringLiteral("x"), 15000,
                                    QStringLiteral("ana"), o);
            }).startsWith(QStringLiteral("Stock insuficiente")));
    // The charge must stay free after the refusal, so that the customer's payment can still be
    // used for a corrected sale.
    QVERIFY(db->obtener_cobro_terminal(cobro)->es_nulo("venta_id"));
    QVERIFY(db->historial_ventas().empty());

    // A charge of another amount pays no sale of this total.
    const qint64 otro = cobro_aprobado(*db, 250);
    // The cart is now the valid one, with a total of 300 against a charge of 250. Only the amounts
    // disagree, and the message names both.
    o.cobro_terminal_id = otro;
    QCOMPARE(rechazo([&] {
                 db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("x"), 300,
                                     QStringLiteral("ana"), o);
             }),
             QStringLiteral("El cobro con terminal fue por $250.00 y la venta suma $300.00: vuelve a cobrar en la "
                            "terminal."));
    QVERIFY(db->obtener_cobro_terminal(otro)->es_nulo("venta_id"));
    QVERIFY(db->historial_ventas().empty());
    // No charge has this id. It gives the same message as one that already belongs to another
    // sale, so callers cannot tell the two cases apart by the text.
    o.cobro_terminal_id = qint64(9999);
    QVERIFY(rechazo([&] {
                db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("x"), 300,
                                    QStringLiteral("ana"), o);
            }).startsWith(QStringLiteral("El cobro con terminal de esta venta ya no está disponible")));
}

// Runs under QCoreApplication, so no display is needed, while the clients and the fake server
// still have an application object. The .moc include that follows is needed because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(PruebaTerminales)
#include "test_terminales.moc"
