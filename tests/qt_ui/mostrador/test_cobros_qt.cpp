// The card terminal on screen, against a real HTTP server on 127.0.0.1 that plays the
// provider: the wait while the customer pays, its cancellation, the charge at the
// checkout with its log rows and its sale, the charge log and the Stripe location.
#include "test_caja_apoyo_qt.h"
#include "proveedor_falso.h"
#include "galeria.h"

#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "servicios/cobrador_terminal.h"
#include "servicios/cobros_comun.h"
#include "servicios/seguridad_secretos.h"
#include "servicios/terminal_mercadopago.h"
#include "servicios/terminal_stripe.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <atomic>

using namespace caja_qt;
using namespace cobros_qt;
using Contestacion = ProveedorFalso::Contestacion;
using Pedido = ProveedorFalso::Pedido;

namespace {

// Runs the payment dialogs against a local fake provider and reads the results from the widgets,
// the requests received and the charge rows in the database. Each test aims the provider client at
// its fake server and sets up a Respondedor before it runs a dialog, because the dialogs spin
// their own event loops. The waiting dialog polls until a final answer; the checkout turns that
// outcome into a status line, an approval and a log row, and confirming the sale links the row to
// it. Base URLs, polling intervals and the key file are shared by the whole process, so they are
// set before use.
Contestacion json(int estado, const nlohmann::json& j) { return {estado, j.dump()}; }

using galeria::foto;

// Mercado Pago that accepts the order and then answers each query with the next status
// of `estados` (the last one again once they run out).
struct MercadoPagoFalso {
    // Must hold at least one status, since the last one is repeated once the list runs out. The
    // handler reads it while a dialog polls, so a test replaces it only between charges.
    std::vector<std::string> estados;
    // Atomic because the server's handler increments it while the test thread waits on it. Only
    // status queries count, not creations or cancellations.
    std::atomic<int> consultas{0};
    int fallar_consultas = 0;  // the first queries answer 500
    int estado_cancelar = 200;
    int estado_crear = 201;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the fields
    // the handler reads exist before the server can answer and outlive it.
    ProveedorFalso servidor{[this](const Pedido& p) { return contestar(p); }};

    // The redirection applies to the whole client, not to one dialog, so two of these alive at
    // once would compete for it: the last one built receives the requests.
    explicit MercadoPagoFalso(std::vector<std::string> e) : estados(std::move(e)) {
        terminal_mercadopago::fijar_url_base(servidor.url());
    }
    // The body runs before the members are destroyed, so the client stops pointing here while the
    // server is still up.
    ~MercadoPagoFalso() { terminal_mercadopago::fijar_url_base(QString()); }

    // Routes by path: creation, then cancellation, and whatever is left is taken for a status
    // query. A cancellation returns before the counter, so it never uses up one of the statuses.
    Contestacion contestar(const Pedido& p) {
        if (p.metodo == QLatin1String("POST") && p.ruta == QLatin1String("/v1/orders")) {
            // The checkout repeats this message after the ✗ in its status line and stores it in
            // the error column of the log row, so both checks depend on this text.
            if (estado_crear >= 300) return json(estado_crear, {{"message", "La terminal está apagada"}});
            return json(201, {{"id", "ORD1"}, {"status", "created"}});
        }
        if (p.ruta.endsWith(QStringLiteral("/cancel")))
            return estado_cancelar < 300 ? json(200, {{"id", "ORD1"}, {"status", "canceled"}})
                                         : json(estado_cancelar, {{"message", "No se puede cancelar"}});
        const int n = consultas++;
        // The failure is a 500 whose body is not JSON either, so the client has to cope without a
        // parsed answer.
        if (n < fallar_consultas) return {500, "<html>caído</html>", "text/html"};
        // Failed queries do not consume statuses. With fallar_consultas at 3 and two statuses,
        // query 3 gives index 0, query 4 gives index 1, and query 5 is held at index 1 by the
        // minimum.
        const int i = std::min<int>(n - fallar_consultas, int(estados.size()) - 1);
        return json(200, {{"id", "ORD1"}, {"status", estados[size_t(i)]}});
    }
};

// Saves a complete Mercado Pago setup through the program's own configuration function. The tests
// call it before they build the checkout dialog, and the charge button then shows for a card sale.
void configurar_mp(Database& db) {
    ConfigTerminal c;
    c.proveedor = PROVEEDOR_MERCADOPAGO;
    c.mp_access_token = QStringLiteral("APP_USR-token");
    c.mp_terminal_id = QStringLiteral("TERM1");
    guardar_config_terminal(db, c);
}

// A shop ready to sell: one product with a single variant, code P1, ten in stock, and a shift
// opened for ana. The default price of 300 is the amount the charge tests expect to see in the
// order.
struct Caja {
    Tienda t;
    explicit Caja(double precio = 300) {
        t.producto(QStringLiteral("Pastel"), precio, {Tienda::variante(QStringLiteral("P1"), 10)});
        t.db->abrir_turno(QStringLiteral("ana"), 0);
    }
    // Builds the cart line from the stored variant, so ids, price and stock agree with the
    // database when the sale is recorded. The lookup is dereferenced without a check: it relies on
    // the constructor having created P1.
    std::vector<RenglonCarrito> carrito() {
        const Variante v = *t.db->variante_por_codigo(QStringLiteral("P1"));
        RenglonCarrito r;
        r.variante_id = v.entero("id");
        r.producto_id = v.entero("producto_id");
        r.nombre = v.texto("nombre_producto");
        r.cantidad = 1;
        r.precio_unitario = v.real("precio_venta_efectivo");
        r.stock_disponible = v.entero("stock");
        r.categoria = v.opt_texto("categoria");
        return {r};
    }
};

// The waiting dialog is left to poll on its own: the test only watches it.
void dejar_esperar(Respondedor& r) {
    // Any other dialog is rejected, so an unexpected one closes instead of holding the test inside
    // its event loop.
    r.al_dialogo = [](QDialog* d) {
        if (!qobject_cast<DialogoEsperandoCobro*>(d)) d->reject();
    };
}

}  // namespace

// QtTest runs the private slots as tests, each once per row when a slot of the same name ending in
// _data exists. claves_ is a member because the key file inside it must last from the first test
// to the last.
class PruebaCobrosQt : public QObject {
    Q_OBJECT
    BaseTemporal claves_;

private slots:
    void initTestCase() {
        // Must come before any test saves a terminal configuration, so that the key used for
        // stored secrets is one in the temporary folder.
        secretos::fijar_archivo_clave(claves_.ruta(QStringLiteral("clave_secretos")));
        // Replaces the dialog's own intervals for the whole class, so waits that need several
        // queries finish well within the test timeouts.
        DialogoEsperandoCobro::fijar_intervalos(20, 30);
    }
    void cleanupTestCase() {
        secretos::fijar_archivo_clave(QString());
        DialogoEsperandoCobro::fijar_intervalos(0, 0);
    }

    void espera_hasta_el_final_data();
    void espera_hasta_el_final();
    void consultas_fallidas_siguen_esperando();
    void escape_cancela_en_el_proveedor_data();
    void escape_cancela_en_el_proveedor();
    void pago_que_llega_mientras_se_cancela_cuenta();

    void boton_solo_para_tarjeta_con_terminal();
    void cobro_aprobado_queda_en_la_venta();
    void inicio_fallido_se_anota_y_se_dice();
    void cobro_rechazado_no_cuenta();
    void cancelacion_incierta_conserva_la_clave();
    void total_que_cambia_anula_la_aprobacion();
    void aprobado_exige_tarjeta();
    void salir_tras_aprobar_pregunta();

    void registro_marca_huerfanos();
    void registro_muestra_los_200_mas_nuevos();
    void location_pide_todo_y_crea();
};

// ---- the wait ----

void PruebaCobrosQt::espera_hasta_el_final_data() {
    QTest::addColumn<QString>("proveedor");
    QTest::addColumn<QString>("final");  // the provider's last answer
    QTest::addColumn<bool>("pagado");
    QTest::addColumn<QString>("detalle");
    QTest::newRow("mp processed") << "mercadopago" << "{\"status\":\"processed\"}" << true << "";
    QTest::newRow("mp expired") << "mercadopago" << "{\"status\":\"expired\"}" << false << "expired";
    // Stripe reports the outcome inside the reader's action while Mercado Pago puts it at the top
    // of the order. The rows therefore carry the whole answer, and the test can compare it without
    // knowing its shape.
    QTest::newRow("stripe succeeded") << "stripe" << "{\"action\":{\"status\":\"succeeded\"}}" << true << "";
    // With Stripe the expected detail is the provider's failure message, not the status word; the
    // expired Mercado Pago row expects the status word itself.
    QTest::newRow("stripe failed") << "stripe"
                                   << "{\"action\":{\"status\":\"failed\",\"failure_message\":\"Tarjeta declinada\"}}"
                                   << false << "Tarjeta declinada";
}

// Takes both providers through the same dialog with no user action. Queries 0 and 1 get a status
// that is not final and query 2 gets the row's answer, which must close the dialog by itself.
void PruebaCobrosQt::espera_hasta_el_final() {
    QFETCH(QString, proveedor);
    QFETCH(QString, final);
    const bool stripe = proveedor == PROVEEDOR_STRIPE;
    std::atomic<int> consultas{0};
    const nlohmann::json ultimo = nlohmann::json::parse(final.toStdString());
    // The handler holds references to the counter and the final answer, so both are declared
    // before the server and outlive it.
    ProveedorFalso p([&](const Pedido&) {
        // Two answers that are not final, then the last one.
        if (consultas++ < 2)
            return json(200, stripe ? nlohmann::json{{"action", {{"status", "in_progress"}}}}
                                    : nlohmann::json{{"status", "at_terminal"}});
        return json(200, ultimo);
    });
    // Both clients are redirected whatever the row's provider, so a query sent through the wrong
    // one would still arrive here and be caught by the path check.
    terminal_mercadopago::fijar_url_base(p.url());
    // The Stripe base already contains /v1 because that client adds only the rest of the path; the
    // Mercado Pago client adds /v1 itself.
    terminal_stripe::fijar_url_base(p.url(QStringLiteral("/v1")));
    Respondedor r({}, Respondedor::Despues::como_cajero);
    dejar_esperar(r);
    // The identifier depends on the provider: Stripe is polled through the reader, Mercado Pago
    // through the order.
    DialogoEsperandoCobro dlg(nullptr, proveedor, QStringLiteral("credencial"), stripe ? QStringLiteral("tmr_1") : QStringLiteral("ORD1"), 1234.5);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Esperando pago en terminal"));
    QCOMPARE(dlg.subtitulo->text(), QStringLiteral("Cobrando $1,234.50 en la terminal"));
    QCOMPARE(dlg.estado->text(), QStringLiteral("Enviado a la terminal, esperando..."));
    // No value means the payment is undecided, which is different from false, a payment that did
    // not go through.
    QVERIFY(!dlg.resultado);
    // Blocks in a nested event loop until the final answer closes the dialog, so everything the
    // dialog needs has to be set up above.
    const int fin = dlg.exec();
    QFETCH(bool, pagado);
    QCOMPARE(fin, pagado ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(*dlg.resultado, pagado);
    QTEST(dlg.detalle_error, "detalle");
    // Compared as parsed JSON, so the order of keys or the spacing does not matter.
    QCOMPARE(*dlg.respuesta_final, ultimo);
    const Pedido pe = p.ultimo();
    QCOMPARE(pe.metodo, QStringLiteral("GET"));
    QCOMPARE(pe.ruta, stripe ? QStringLiteral("/v1/terminal/readers/tmr_1") : QStringLiteral("/v1/orders/ORD1"));
    QCOMPARE(p.cuantos(), 3);  // one query at a time, none after the end
    terminal_mercadopago::fijar_url_base(QString());
    terminal_stripe::fijar_url_base(QString());
}

// A failed query says nothing about the payment, so it must neither close the dialog nor decide
// the result. The gate below keeps the failures coming until the open dialog has been checked, and
// then lets a paid answer through.
void PruebaCobrosQt::consultas_fallidas_siguen_esperando() {
    MercadoPagoFalso mp({"at_terminal", "processed"});
    mp.fallar_consultas = 3;
    std::atomic<bool> soltar{false};
    // Failures until the test has seen the dialog still waiting after three of them.
    mp.servidor.contestar([&](const Pedido& p) {
        // This handler replaces the struct's own, so it has to count the queries itself: the
        // checks inside the dialog wait on that counter.
        if (!soltar) {
            mp.consultas++;
            return Contestacion{500, "<html>caído</html>", "text/html"};
        }
        return json(200, {{"status", "processed"}});
    });
    Respondedor r({}, Respondedor::Despues::como_cajero);
    QStringList vistos;
    r.al_dialogo = [&](QDialog* d) {
        auto* e = qobject_cast<DialogoEsperandoCobro*>(d);
        // exec blocks this function, so the checks are queued to run inside its event loop. The
        // QTRY macros go on processing events while they wait, which lets the dialog keep polling.
        QTimer::singleShot(0, d, [&, e] {
            QTRY_VERIFY_WITH_TIMEOUT(mp.consultas >= 3, 10000);
            QTRY_COMPARE(e->estado->text(), QStringLiteral("Error al consultar, reintentando..."));
            QVERIFY(e->isVisible());
            QVERIFY(!e->resultado);
            // Opened only after the checks on the waiting dialog, since the next query will be
            // answered as paid and close it.
            soltar = true;
        });
    };
    DialogoEsperandoCobro dlg(nullptr, PROVEEDOR_MERCADOPAGO, QStringLiteral("t"), QStringLiteral("ORD1"), 100);
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QVERIFY(*dlg.resultado);
    QVERIFY(mp.consultas >= 3);
}

void PruebaCobrosQt::escape_cancela_en_el_proveedor_data() {
    QTest::addColumn<int>("estado_cancelar");
    QTest::addColumn<QString>("detalle");
    QTest::addColumn<QString>("aviso");
    QTest::newRow("confirmada") << 200 << "cancelado_por_usuario" << "";
    // When the provider does not confirm, the customer may still have paid, so the detail differs
    // from a plain cancellation and the cashier gets a warning.
    QTest::newRow("sin confirmar") << 500 << "cancelacion_incierta" << "No se pudo confirmar la cancelación";
}

void PruebaCobrosQt::escape_cancela_en_el_proveedor() {
    QFETCH(int, estado_cancelar);
    // The single status is repeated forever and is not final, so nothing but the cancellation can
    // end this wait.
    MercadoPagoFalso mp({"at_terminal"});
    mp.estado_cancelar = estado_cancelar;
    Respondedor r({}, Respondedor::Despues::como_cajero);
    r.al_dialogo = [&](QDialog* d) {
        // Once it has asked at least once, the cashier presses Escape.
        QTimer::singleShot(0, d, [&, d] {
            // The dialog needs at least one good answer before Escape, because the last check
            // reads the status kept from it.
            QTRY_VERIFY(mp.consultas >= 1);
            // The counter rises when the server receives the query, before the answer reaches the
            // dialog. Waiting for this text makes sure the answer has been processed.
            QTRY_COMPARE(qobject_cast<DialogoEsperandoCobro*>(d)->estado->text(),
                         QStringLiteral("El cliente puede pagar ahora en la terminal..."));
            foto(d, QStringLiteral("esperando_cobro"));
            QTest::keyClick(d, Qt::Key_Escape);
        });
    };
    DialogoEsperandoCobro dlg(nullptr, PROVEEDOR_MERCADOPAGO, QStringLiteral("t"), QStringLiteral("ORD1"), 100);
    // Both rows end as rejected with a false result, so a caller can tell an uncertain
    // cancellation from a confirmed one only by detalle_error.
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QCOMPARE(*dlg.resultado, false);
    QTEST(dlg.detalle_error, "detalle");
    // Exactly one cancellation is sent, also when it fails: the dialog warns the cashier and does
    // not retry.
    QCOMPARE(mp.servidor.cuantos(QStringLiteral("POST"), QStringLiteral("/v1/orders/ORD1/cancel")), 1);
    QFETCH(QString, aviso);
    QCOMPARE(r.titulos(), aviso.isEmpty() ? QStringList() : QStringList{aviso});
    if (!aviso.isEmpty()) QVERIFY(r.ultimo_texto().contains(QStringLiteral("Es posible que el cliente ya haya pagado")));
    // The last good answer stays.
    QCOMPARE((*dlg.respuesta_final)["status"], "at_terminal");
}

void PruebaCobrosQt::pago_que_llega_mientras_se_cancela_cuenta() {
    // The query already on its way when the cashier cancels says it was paid: paid it is,
    // and nothing is cancelled.
    std::atomic<bool> cancelar_pedido{false};
    std::atomic<int> consultas{0};
    // The second query is held inside the handler, which works because the handler does not run on
    // the thread that drives the dialog. The hold is limited to 500 steps of 10 ms, five seconds,
    // so a failed check cannot block the server forever.
    ProveedorFalso p([&](const Pedido& pe) {
        if (pe.ruta.endsWith(QStringLiteral("/cancel"))) return json(200, {{"status", "canceled"}});
        if (consultas++ == 0) return json(200, {{"status", "at_terminal"}});
        // Answer the second query only once the cancellation was asked.
        for (int i = 0; i < 500 && !cancelar_pedido; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return json(200, {{"status", "processed"}});
    });
    terminal_mercadopago::fijar_url_base(p.url());
    Respondedor r({}, Respondedor::Despues::como_cajero);
    r.al_dialogo = [&](QDialog* d) {
        auto* e = qobject_cast<DialogoEsperandoCobro*>(d);
        QTimer::singleShot(0, d, [&, e] {
            // The second query being counted means it is already in the handler and held there, so
            // the click below is sure to come while an answer is pending.
            QTRY_VERIFY(consultas >= 2);
            e->btn_cancelar->click();
            // Disabled at once, so an impatient second click cannot ask for another cancellation
            // while the first is being settled.
            QVERIFY(!e->btn_cancelar->isEnabled());
            // Set after the click and never before: the paid answer must reach a dialog that has
            // already been told to cancel.
            cancelar_pedido = true;
        });
    };
    DialogoEsperandoCobro dlg(nullptr, PROVEEDOR_MERCADOPAGO, QStringLiteral("t"), QStringLiteral("ORD1"), 100);
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QVERIFY(*dlg.resultado);
    // The dialog lets the pending query finish before it sends a cancellation. As that answer says
    // paid, no cancellation goes out at all.
    QCOMPARE(p.cuantos(QStringLiteral("POST"), QStringLiteral("/v1/orders/ORD1/cancel")), 0);
    terminal_mercadopago::fijar_url_base(QString());
}

// ---- the checkout ----

void PruebaCobrosQt::boton_solo_para_tarjeta_con_terminal() {
    Caja c;
    {
        // The inner scope destroys this dialog before the terminal is configured, so the two cases
        // do not mix.
        DialogoFinalizarVenta sin(nullptr, *c.t.db, c.carrito(), {});
        // A child widget counts as visible only when its window is shown. Without this call the
        // check below would pass whatever the dialog did.
        sin.show();
        sin.combo_metodo->setCurrentText(METODO_TARJETA);
        QVERIFY(!sin.btn_terminal->isVisible());
    }
    configurar_mp(*c.t.db);
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), {});
    dlg.show();
    QVERIFY(!dlg.btn_terminal->isVisible());  // "Efectivo" first
    dlg.combo_metodo->setCurrentText(METODO_TARJETA);
    QVERIFY(dlg.btn_terminal->isVisible());
    QCOMPARE(dlg.btn_terminal->text(), QStringLiteral("💳 Cobrar en terminal"));
    QVERIFY(dlg.estado_terminal->isVisible());
    dlg.combo_metodo->setCurrentText(METODO_TRANSFERENCIA);
    QVERIFY(!dlg.btn_terminal->isVisible());
    QVERIFY(dlg.estado_terminal->text().isEmpty());
}

// Follows one charge from the button to the linked sale. The log row exists and is approved before
// there is any sale; confirming only fills in venta_id and must leave the rest of the row as it
// was.
void PruebaCobrosQt::cobro_aprobado_queda_en_la_venta() {
    Caja c;
    configurar_mp(*c.t.db);
    MercadoPagoFalso mp({"created", "at_terminal", "processed"});
    Respondedor r({}, Respondedor::Despues::como_cajero);
    dejar_esperar(r);
    r.respuestas = {true};  // "Confirmar venta"
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    // The checkout is itself a dialog, so it is excluded from the automatic answers; otherwise
    // they could close it while the test is using it.
    r.no_tocar = &dlg;
    dlg.show();
    dlg.combo_metodo->setCurrentText(METODO_TARJETA);
    dlg.btn_terminal->click();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.estado_terminal->text(), QStringLiteral("✓ Pago aprobado en terminal"), 10000);
    QVERIFY(dlg.cobro_terminal_aprobado);
    QCOMPARE(dlg.monto_cobrado_terminal, 300.0);
    foto(&dlg, QStringLiteral("cobro_aprobado"));
    // The creation is the first request the fake receives, ahead of every status query, so the
    // front of the list is the order.
    const Pedido orden = mp.servidor.pedidos().front();
    QCOMPARE(nlohmann::json::parse(orden.cuerpo.toStdString())["description"], "Venta de 1 producto(s)");
    // The amount travels as text with two decimals: 300 becomes "300.00".
    QCOMPARE(nlohmann::json::parse(orden.cuerpo.toStdString())["transactions"]["payments"][0]["amount"], "300.00");

    const CobroTerminal antes = *c.t.db->obtener_cobro_terminal(*dlg.cobro_terminal_id);
    // The row stores the program's own word for a paid charge, whichever provider took it. The
    // provider's word, processed, is kept only inside the raw answer.
    QCOMPARE(antes.texto("estado"), QStringLiteral("aprobado"));
    QCOMPARE(antes.texto("order_id"), QStringLiteral("ORD1"));
    QCOMPARE(antes.texto("empleado_usuario"), QStringLiteral("ana"));
    QCOMPARE(nlohmann::json::parse(antes.texto("respuesta_raw").toStdString())["status"], "processed");
    QVERIFY(antes.es_nulo("venta_id"));

    // Pressed again: the same key brings the same paid order back; no second row of it.
    const size_t pedidos = mp.servidor.pedidos().size();
    dlg.btn_terminal->click();
    // The only new request is the repeated creation. It brings back ORD1, which is already
    // approved, so the charge id stays the same and the log keeps its single row.
    QTRY_COMPARE_WITH_TIMEOUT(mp.servidor.pedidos().size(), pedidos + 1, 10000);
    // The server counts the request before the dialog has handled the answer; the button being
    // enabled again marks the end of that handling.
    QTRY_VERIFY(dlg.btn_terminal->isEnabled());
    QCOMPARE(mp.servidor.pedidos().back().encabezado("X-Idempotency-Key"), orden.encabezado("X-Idempotency-Key"));
    QCOMPARE(dlg.estado_terminal->text(), QStringLiteral("✓ Pago aprobado en terminal"));
    QCOMPARE(*dlg.cobro_terminal_id, antes.entero("id"));
    QCOMPARE(c.t.db->listar_cobros_terminal().size(), size_t(1));

    dlg.btn_confirmar->click();
    QVERIFY(dlg.venta_id);
    // The first message is the confirmation summary. A charge that matches the total adds no
    // warning to it.
    QVERIFY(!r.mensajes.front().texto.contains(QStringLiteral("⚠")));
    const CobroTerminal despues = *c.t.db->obtener_cobro_terminal(*dlg.cobro_terminal_id);
    QCOMPARE(despues.entero("venta_id"), *dlg.venta_id);
    QCOMPARE(despues.texto("estado"), QStringLiteral("aprobado"));
    // Linking the sale must not overwrite the provider's answer, which is the evidence of the
    // payment.
    QCOMPARE(despues.texto("respuesta_raw"), antes.texto("respuesta_raw"));
    QCOMPARE(c.t.db->obtener_venta(*dlg.venta_id).first->texto("metodo_pago"), METODO_TARJETA);
    QCOMPARE(c.t.db->listar_cobros_terminal().size(), size_t(1));
}

void PruebaCobrosQt::inicio_fallido_se_anota_y_se_dice() {
    Caja c;
    configurar_mp(*c.t.db);
    // No query should be made when the creation fails. If one were, this fake would answer it as
    // paid and the checks below would fail.
    MercadoPagoFalso mp({"processed"});
    mp.estado_crear = 400;
    Respondedor r({}, Respondedor::Despues::fallar);  // no dialog at all: the status line says it
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    r.no_tocar = &dlg;
    dlg.show();
    dlg.combo_metodo->setCurrentText(METODO_TARJETA);
    dlg.btn_terminal->click();
    // Checked straight after the click with no event processing in between, so the text must be
    // set before the request is answered.
    QCOMPARE(dlg.estado_terminal->text(), QStringLiteral("Enviando a la terminal…"));
    QVERIFY(!dlg.btn_confirmar->isEnabled());  // nothing else while the reader is asked
    QTRY_COMPARE_WITH_TIMEOUT(dlg.estado_terminal->text(), QStringLiteral("✗ La terminal está apagada"), 10000);
    QVERIFY(dlg.btn_confirmar->isEnabled());
    QVERIFY(dlg.btn_terminal->isEnabled());
    QVERIFY(!dlg.cobro_terminal_aprobado);
    // An attempt that never reached the customer still leaves a row, with the reason, so the log
    // shows failed starts as well.
    const auto filas = c.t.db->listar_cobros_terminal();
    QCOMPARE(filas.size(), size_t(1));
    QCOMPARE(filas[0].texto("estado"), QStringLiteral("error"));
    QCOMPARE(filas[0].texto("error"), QStringLiteral("La terminal está apagada"));
}

void PruebaCobrosQt::cobro_rechazado_no_cuenta() {
    Caja c;
    configurar_mp(*c.t.db);
    MercadoPagoFalso mp({"at_terminal", "failed"});
    Respondedor r({}, Respondedor::Despues::como_cajero);
    dejar_esperar(r);
    r.respuestas = {false};  // the summary
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    r.no_tocar = &dlg;
    dlg.show();
    dlg.combo_metodo->setCurrentText(METODO_TARJETA);
    dlg.btn_terminal->click();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.estado_terminal->text(),
                              QStringLiteral("✗ No se completó el pago (cancelado, rechazado o expiró)."), 10000);
    QVERIFY(!dlg.cobro_terminal_aprobado);
    // A refusal is logged with the provider's own status word, unlike an approval, which is stored
    // as aprobado.
    QCOMPARE(c.t.db->obtener_cobro_terminal(*dlg.cobro_terminal_id)->texto("estado"), QStringLiteral("failed"));
    // A second attempt after a refusal is a new charge: it goes with a new key.
    mp.consultas = 0;
    mp.estados = {"processed"};
    dlg.btn_terminal->click();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.cobro_terminal_aprobado, 10000);
    const auto ordenes = mp.servidor.pedidos();
    QStringList claves;
    // The list mixes creations and queries, so it is filtered down to the creations, the requests
    // whose idempotency keys matter here.
    for (const Pedido& p : ordenes)
        if (p.metodo == QLatin1String("POST") && p.ruta == QLatin1String("/v1/orders"))
            claves << p.encabezado("X-Idempotency-Key");
    QCOMPARE(claves.size(), 2);
    QVERIFY(claves[0] != claves[1]);
    dlg.cobro_terminal_aprobado = false;  // back to the refused charge for the summary below
    // The approval lives in the flag and in this id, so both are cleared together to leave no
    // trace of the second charge.
    dlg.cobro_aprobado_id.reset();
    dlg.btn_confirmar->click();
    QVERIFY(!dlg.venta_id);
    // A refused charge shows in the status line only: the summary is a card sale's own.
    QCOMPARE(r.mensajes.back().titulo, QStringLiteral("Confirmar venta"));
    QCOMPARE(r.mensajes.back().texto,
             QStringLiteral("Total a pagar: $%1\nMétodo de pago: Tarjeta").arg(formato_numero(dlg.total)));
}

// After an unconfirmed cancellation the first charge may have been paid, so trying again must
// repeat it under the same key. This is the opposite of a refusal, where the next attempt gets a
// new one.
void PruebaCobrosQt::cancelacion_incierta_conserva_la_clave() {
    Caja c;
    configurar_mp(*c.t.db);
    MercadoPagoFalso mp({"at_terminal"});
    mp.estado_cancelar = 500;
    Respondedor r({}, Respondedor::Despues::como_cajero);
    r.al_dialogo = [&](QDialog* d) {
        auto* e = qobject_cast<DialogoEsperandoCobro*>(d);
        // The warning that follows the failed cancellation also arrives here, and is closed so
        // that the checkout can continue.
        if (!e) return d->reject();
        QTimer::singleShot(0, d, [&, e] {
            QTRY_VERIFY(mp.consultas >= 1);
            e->btn_cancelar->click();
        });
    };
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    r.no_tocar = &dlg;
    dlg.show();
    dlg.combo_metodo->setCurrentText(METODO_TARJETA);
    for (int intento = 0; intento < 2; ++intento) {
        dlg.btn_terminal->click();
        QTRY_COMPARE_WITH_TIMEOUT(dlg.estado_terminal->text(),
                                  QStringLiteral("⚠ No se pudo confirmar la cancelación — revísalo con el proveedor "
                                                 "antes de volver a cobrar."),
                                  10000);
        QCOMPARE(c.t.db->obtener_cobro_terminal(*dlg.cobro_terminal_id)->texto("estado"),
                 QStringLiteral("cancelacion_incierta"));
        // Without this the second wait would match the text left by the first attempt and pass
        // before anything had happened.
        dlg.estado_terminal->clear();
    }
    QStringList claves;
    for (const Pedido& p : mp.servidor.pedidos())
        if (p.metodo == QLatin1String("POST") && p.ruta == QLatin1String("/v1/orders"))
            claves << p.encabezado("X-Idempotency-Key");
    QCOMPARE(claves.size(), 2);
    QCOMPARE(claves[0], claves[1]);  // the provider recognises the repeat: no second charge
    QCOMPARE(r.titulos(), (QStringList{"No se pudo confirmar la cancelación", "No se pudo confirmar la cancelación"}));
}

// An approval is valid only for the amount that was charged. The customer's 10 percent discount
// takes the total from 300 to 270, so the approval of 300 has to be dropped even though the money
// was taken.
void PruebaCobrosQt::total_que_cambia_anula_la_aprobacion() {
    Caja c;
    Database::DatosCliente cliente;
    cliente.nombre = QStringLiteral("Marta Ruiz");
    cliente.descuento = 10;
    // Added before the checkout is built, so that the customer can be chosen in its list.
    c.t.db->agregar_cliente(cliente);
    configurar_mp(*c.t.db);
    MercadoPagoFalso mp({"processed"});
    Respondedor r({}, Respondedor::Despues::como_cajero);
    dejar_esperar(r);
    r.respuestas = {true};
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    r.no_tocar = &dlg;
    dlg.show();
    dlg.combo_metodo->setCurrentText(METODO_TARJETA);
    dlg.btn_terminal->click();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.cobro_terminal_aprobado, 10000);
    // Kept apart from the dialog, because the row of the old charge is looked up again after the
    // dialog has moved on to another total.
    const qint64 cobro = *dlg.cobro_terminal_id;
    dlg.combo_cliente->setCurrentText(QStringLiteral("Marta Ruiz"));
    QCOMPARE(dlg.total, 270.0);
    QVERIFY(!dlg.cobro_terminal_aprobado);
    QCOMPARE(dlg.estado_terminal->text(), QStringLiteral("⚠ El total cambió: vuelve a cobrar en la terminal."));
    // The method is still card, and the sale goes through without a terminal approval: a card
    // payment does not have to come from the terminal.
    dlg.btn_confirmar->click();
    QVERIFY(dlg.venta_id);
    // The charge of the old total pays nothing: it waits in the log as an orphan.
    QVERIFY(c.t.db->obtener_cobro_terminal(cobro)->es_nulo("venta_id"));
    QVERIFY(c.t.db->cobros_terminal_por_venta(*dlg.venta_id).empty());
}

void PruebaCobrosQt::aprobado_exige_tarjeta() {
    Caja c;
    configurar_mp(*c.t.db);
    MercadoPagoFalso mp({"processed"});
    Respondedor r({}, Respondedor::Despues::como_cajero);
    dejar_esperar(r);
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    r.no_tocar = &dlg;
    dlg.show();
    dlg.combo_metodo->setCurrentText(METODO_TARJETA);
    dlg.btn_terminal->click();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.cobro_terminal_aprobado, 10000);
    dlg.combo_metodo->setCurrentText(METODO_EFECTIVO);
    // More than the 300 due, so the refusal below cannot be blamed on too little cash.
    dlg.recibido->setValue(500);
    dlg.btn_confirmar->click();
    QVERIFY(!dlg.venta_id);
    // The error is the only message, so the refusal comes before the summary that would normally
    // ask for confirmation.
    QCOMPARE(r.titulos(), QStringList{QStringLiteral("Error")});
    QCOMPARE(r.ultimo_texto(),
             QStringLiteral("Esta venta ya se cobró con la terminal: el método de pago debe ser «Tarjeta»."));
    QVERIFY(c.t.db->historial_ventas().empty());
}

void PruebaCobrosQt::salir_tras_aprobar_pregunta() {
    Caja c;
    configurar_mp(*c.t.db);
    MercadoPagoFalso mp({"processed"});
    Respondedor r({}, Respondedor::Despues::como_cajero);
    dejar_esperar(r);
    // The first answer goes to Escape and the second to the Cancelar button; both ways out ask the
    // same question.
    r.respuestas = {false, true};
    DialogoFinalizarVenta dlg(nullptr, *c.t.db, c.carrito(), [] { return QStringLiteral("ana"); });
    r.no_tocar = &dlg;
    dlg.show();
    dlg.combo_metodo->setCurrentText(METODO_TARJETA);
    dlg.btn_terminal->click();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.cobro_terminal_aprobado, 10000);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());  // No: it stays
    QCOMPARE(r.mensajes.back().titulo, QStringLiteral("Cobro ya aprobado en terminal"));
    QVERIFY(r.mensajes.back().texto.contains(QStringLiteral("Configuración → Mi Sistema → Cobros con terminal")));
    // Yes must not be the default, or a careless Enter would leave a paid charge without its sale.
    QVERIFY(!r.mensajes.back().si_por_omision);
    boton(&dlg, QStringLiteral("Cancelar"))->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    const CobroTerminal fila = *c.t.db->obtener_cobro_terminal(*dlg.cobro_terminal_id);
    // Leaving neither cancels nor deletes the charge: the row stays approved with no sale, which
    // is what the charge log reports as an orphan.
    QCOMPARE(fila.texto("estado"), QStringLiteral("aprobado"));
    QVERIFY(fila.es_nulo("venta_id"));
}

// ---- the charge log ----

namespace {

// Writes a log row directly, with no provider involved, and returns its id. With the default venta
// the row has no sale, so it counts as an orphan when its status is aprobado.
qint64 anotar(Database& db, const QString& estado, std::optional<qint64> venta = std::nullopt,
              const QString& usuario = QStringLiteral("ana"), double monto = 150) {
    Database::DatosCobroTerminal d;
    d.estado = estado;
    d.proveedor = PROVEEDOR_MERCADOPAGO;
    d.monto = monto;
    d.venta_id = venta;
    d.empleado_usuario = usuario;
    return db.registrar_cobro_terminal(d);
}

}  // namespace

// An orphan is an approved charge without a sale. Of the five rows below only the second and the
// last qualify; pending and failed charges also lack a sale but took no money.
void PruebaCobrosQt::registro_marca_huerfanos() {
    Caja c;
    const qint64 venta = c.t.db->registrar_venta(c.carrito(), METODO_TARJETA, QStringLiteral("x"), 300,
                                                 QStringLiteral("ana"));
    anotar(*c.t.db, QStringLiteral("aprobado"), venta);
    // The empty user and the amount with thousands are there for the cells checked below, which
    // show "-" and "$1,234.50".
    anotar(*c.t.db, QStringLiteral("aprobado"), std::nullopt, QString(), 1234.5);
    anotar(*c.t.db, QStringLiteral("pendiente"));
    anotar(*c.t.db, QStringLiteral("error"));
    anotar(*c.t.db, QStringLiteral("aprobado"));
    DialogoCobrosTerminal dlg(nullptr, *c.t.db);
    QCOMPARE(dlg.size(), QSize(940, 580));  // before the fitting to this (small) screen
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Cobros con terminal"));
    QCOMPARE(dlg.huerfanos, 2);
    QVERIFY(dlg.aviso->isVisible());
    // The warning box's own colours reach the pixels.
    const QImage aviso = foto(dlg.aviso, QStringLiteral("aviso_huerfanos"));
    // Sampled near the top edge of the box, where the background shows and not the text.
    QCOMPARE(aviso.pixelColor(aviso.width() / 2, 4).name(), QStringLiteral("#fdecea"));
    foto(&dlg, QStringLiteral("registro_cobros"));
    QCOMPARE(dlg.aviso->text(), QStringLiteral("⚠ 2 cobro(s) aprobado(s) sin venta asociada — el cliente ya pagó pero la "
                                               "venta no se guardó. Revísalos contra tu cuenta de Mercado Pago/Stripe."));
    QCOMPARE(dlg.modelo->rowCount(), 5);
    QStringList cabeceras;
    for (int i = 0; i < dlg.modelo->columnCount(); ++i)
        cabeceras << dlg.modelo->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(cabeceras, (QStringList{"Fecha", "Estado", "Proveedor", "Monto", "Venta asociada", "Cajero"}));
    // Newest first: the last orphan, the error, the pending one, the orphan of 1,234.50, the linked one.
    auto celda = [&](int fila, int col) { return dlg.modelo->data(dlg.modelo->index(fila, col)).toString(); };
    auto fondo = [&](int fila) {
        return dlg.modelo->data(dlg.modelo->index(fila, 0), Qt::BackgroundRole).value<QBrush>().color().name();
    };
    auto texto = [&](int fila) {
        return dlg.modelo->data(dlg.modelo->index(fila, 0), Qt::ForegroundRole).value<QBrush>().color().name();
    };
    // Row 3 is the second charge written: with five rows and the newest first, the last one
    // written is row 0 and the linked one is row 4.
    QCOMPARE(celda(3, 3), QStringLiteral("$1,234.50"));
    QCOMPARE(celda(3, 4), QStringLiteral("— sin venta —"));
    QCOMPARE(celda(3, 5), QStringLiteral("-"));
    // The sale number is padded to six digits, so sale 1 would read #000001.
    QCOMPARE(celda(4, 4), QStringLiteral("#%1").arg(venta, 6, 10, QLatin1Char('0')));
    QCOMPARE(fondo(0), QStringLiteral("#fdecea"));
    QCOMPARE(texto(0), QStringLiteral("#c62828"));
    QCOMPARE(fondo(3), QStringLiteral("#fdecea"));
    for (int f : {1, 2, 4}) QVERIFY2(texto(f) != QStringLiteral("#c62828"), qPrintable(QString::number(f)));

    // Linked meanwhile: "Actualizar" reads the log again.
    const qint64 otra = c.t.db->registrar_venta(c.carrito(), METODO_TARJETA, QStringLiteral("x"), 300,
                                                QStringLiteral("ana"));
    // The ids come from the rows the model still holds. The model is not reloaded until the button
    // is pressed, so both positions still mean the two orphans.
    c.t.db->actualizar_cobro_terminal(dlg.modelo->fila(0)->entero("id"), QStringLiteral("aprobado"), otra);
    c.t.db->actualizar_cobro_terminal(dlg.modelo->fila(3)->entero("id"), QStringLiteral("aprobado"), otra);
    boton(&dlg, QStringLiteral("Actualizar"))->click();
    QCOMPARE(dlg.huerfanos, 0);
    QVERIFY(!dlg.aviso->isVisible());
}

// Of the 250 rows only the newest 200 are loaded. The orphans fall outside them and are not
// counted, so the count and the warning cover the listed rows, not the whole table.
void PruebaCobrosQt::registro_muestra_los_200_mas_nuevos() {
    Caja c;
    for (int i = 0; i < 50; ++i) anotar(*c.t.db, QStringLiteral("aprobado"));  // the 50 oldest: orphans
    for (int i = 0; i < 200; ++i) anotar(*c.t.db, QStringLiteral("error"));
    DialogoCobrosTerminal dlg(nullptr, *c.t.db);
    QCOMPARE(dlg.modelo->rowCount(), 200);
    QCOMPARE(dlg.huerfanos, 0);
    // This dialog is never shown, so isVisible would be false in any case. isHidden tells whether
    // the warning itself was hidden.
    QVERIFY(dlg.aviso->isHidden());
}

void PruebaCobrosQt::location_pide_todo_y_crea() {
    ProveedorFalso p([](const Pedido&) { return json(200, {{"id", "tml_77"}, {"object", "terminal.location"}}); });
    terminal_stripe::fijar_url_base(p.url(QStringLiteral("/v1")));
    Respondedor r({}, Respondedor::Despues::como_cajero);
    DialogoCrearLocationStripe dlg(nullptr, QStringLiteral("sk_test_1"));
    r.no_tocar = &dlg;
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Nueva ubicación (Stripe)"));
    // The postal code is left empty to trigger the refusal, and the street has spaces around it to
    // check the trimming. The order follows that of the dialog's fields.
    const QStringList valores = {"Pastelería Lupita", " Av. Juárez 5 ", "Puebla", "Puebla", ""};
    for (size_t i = 0; i < dlg.campos.size(); ++i) dlg.campos[i]->setText(valores[int(i)]);
    dlg.btn_crear->click();
    QCOMPARE(r.titulos(), QStringList{QStringLiteral("Faltan datos")});
    QCOMPARE(r.ultimo_texto(), QStringLiteral("Todos los campos son obligatorios."));
    // The fields are checked before anything is sent, so an incomplete form never reaches the
    // provider.
    QCOMPARE(p.cuantos(), 0);
    QVERIFY(dlg.isVisible());

    dlg.campo(QStringLiteral("cp"))->setText(QStringLiteral("72000"));
    dlg.btn_crear->click();
    QTRY_VERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.resultado_id.value_or(QString()), QStringLiteral("tml_77"));
    // The form keeps the order in which its pairs were sent, so the checks below go by position.
    const auto campos = p.ultimo().formulario();
    QCOMPARE(campos[1], (std::pair<QString, QString>{"address[line1]", "Av. Juárez 5"}));  // trimmed
    // The country is not among the values typed above; the dialog adds it to the request.
    QCOMPARE(campos[5], (std::pair<QString, QString>{"address[country]", "MX"}));

    // The provider's refusal is shown and the typed values stay.
    p.contestar([](const Pedido&) { return json(401, {{"error", {{"message", "Invalid API Key provided"}}}}); });
    DialogoCrearLocationStripe otro(nullptr, QStringLiteral("sk_mala"));
    r.no_tocar = &otro;
    otro.show();
    // Every field is filled so that the form passes its own check and the refusal can come only
    // from the provider.
    for (size_t i = 0; i < otro.campos.size(); ++i) otro.campos[i]->setText(QStringLiteral("x"));
    otro.btn_crear->click();
    // The list still holds the earlier message about missing data, so the provider's error is the
    // second one.
    QTRY_COMPARE(r.titulos().size(), 2);
    QCOMPARE(r.titulos().last(), QStringLiteral("Error"));
    QCOMPARE(r.ultimo_texto(), QStringLiteral("No se pudo crear: Invalid API Key provided"));
    QVERIFY(otro.isVisible());
    QVERIFY(!otro.resultado_id);
    QCOMPARE(otro.campos[0]->text(), QStringLiteral("x"));
    terminal_stripe::fijar_url_base(QString());
}

QTEST_MAIN(PruebaCobrosQt)
#include "test_cobros_qt.moc"
