// The report preview and its outputs: printing, PDF, e-mail and WhatsApp dialogs.
#include "apoyo.h"
#include "comandos_falsos.h"
#include "modales.h"
#include "base/reloj.h"
#include "base/rutas.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "reportes/reporte.h"
#include "servicios/correo.h"
#include "servicios/seguridad_secretos.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace reporte_salida;
using messagebox::Silenciar;

namespace {

// A new QImage has undefined pixels, so it is filled to give the same picture each run.
QImage imagen(int ancho, int alto) {
    QImage img(ancho, alto, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Keeps the order of the buttons, so a single comparison checks which ones exist and how they are
// arranged.
QStringList textos(const std::vector<QPushButton*>& botones) {
    QStringList t;
    for (auto* b : botones) t << b->text();
    return t;
}

// The save dialog answers `ruta` (empty: cancelled) and remembers what it was offered.
struct RutaElegida {
    QString ruta;
    QString sugerida;
    // Tells a cancelled save from a dialog that was never asked for, since ruta is empty in both
    // cases.
    int veces = 0;
    RutaElegida() {
        // The hook holds this object's address and reads ruta at the moment of the call, so a test
        // can change the answer between two saves. The destructor must remove the hook before the
        // object goes away.
        fijar_elegir_ruta([this](QWidget*, const QString& s) {
            sugerida = s;
            ++veces;
            return ruta;
        });
    }
    ~RutaElegida() { fijar_elegir_ruta({}); }
};

// The text goes to the caller's string through a pointer, so that string must outlive the
// responder. A widget that is not a QMessageBox is left untouched.
Respondedor::Paso pulsar_aceptar(QString* texto = nullptr) {
    return [texto](QWidget* m) {
        if (auto* c = qobject_cast<QMessageBox*>(m)) {
            if (texto) *texto = c->text();
            c->accept();
        }
    };
}

}  // namespace

// Each test that needs a database opens a fresh one. Base folder, key file, URL opener and save
// hook are shared by the whole process, so a test that sets one puts it back; the clock stays
// fixed for all of them.
class TestReporteSalidaQt : public QObject {
    Q_OBJECT

private slots:
    // 2 September 2026 at 18:05 gives the stamp 20260902_1805 used in the file names below.
    void initTestCase() { reloj::fijar(QDateTime(QDate(2026, 9, 2), QTime(18, 5))); }

    void ayudantes() {
        QCOMPARE(sello_de_tiempo(), QStringLiteral("20260902_1805"));
        // The subject is built from the file name: the extension goes and underscores turn into
        // spaces, so historial_ventas_20260902_1805.pdf ends up as "historial ventas 20260902
        // 1805" after the prefix.
        QCOMPARE(asunto_de(QStringLiteral("historial_ventas_20260902_1805.pdf")),
                 QStringLiteral("Pastelería — historial ventas 20260902 1805"));
        BaseTemporal tmp;
        auto db = tmp.abrir();
        QCOMPARE(nombre_negocio(*db), QStringLiteral("Mi Pastelería"));
    }

    // Qt Test pairs this slot with numero_whatsapp by the _data suffix and runs that test once for
    // each row.
    void numero_whatsapp_data() {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("digitos");
        // Only the digits stay: 52, 1, 55, 1234 and 5678 join into 5215512345678.
        QTest::newRow("con signos") << QStringLiteral("+52 (1) 55-1234-5678") << QStringLiteral("5215512345678");
        // Normalizing does not judge the length; six digits come back as they are, and it is the
        // WhatsApp dialog that refuses them.
        QTest::newRow("corto") << QStringLiteral("12 34 56") << QStringLiteral("123456");
        QTest::newRow("vacío") << QString() << QString();
    }
    void numero_whatsapp() {
        QFETCH(QString, tecleado);
        QFETCH(QString, digitos);
        QCOMPARE(normalizar_numero_whatsapp(tecleado), digitos);
    }

    void el_enlace_lleva_el_mensaje_codificado() {
        // The outer spaces are trimmed and the inner ones become %20. The dash and the ñ are
        // written as their UTF-8 bytes, E2 80 94 and C3 B1, while "/" and "~" stay as typed.
        const QUrl u = url_whatsapp(QStringLiteral("https://wa.me/"), QStringLiteral("5215512345678"),
                                    QStringLiteral("  Te comparto el reporte — año/mes ~ok  "));
        QCOMPARE(QString::fromLatin1(u.toEncoded()),
                 QStringLiteral("https://wa.me/5215512345678?text=Te%20comparto%20el%20reporte%20%E2%80%94%20a%C3%B1o/"
                                "mes%20~ok"));
    }

    void la_vista_previa_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("acciones");
        QTest::addColumn<int>("ancho_ventana");
        QTest::addColumn<QStringList>("botones");
        const QStringList todos = {"🖨 Imprimir", "Exportar PDF", "✉ Enviar por correo", "💬 WhatsApp", "Cerrar"};
        // The window is 60 wider than the image, 1150 + 60 = 1210 and 900 + 60 = 960, up to a
        // limit of 1300, which the 2000 row reaches. Without actions only "Cerrar" is left.
        QTest::newRow("tabla") << 1150 << true << 1210 << todos;
        QTest::newRow("página de información") << 900 << false << 960 << QStringList{"Cerrar"};
        QTest::newRow("muy ancho") << 2000 << true << 1300 << todos;
    }
    void la_vista_previa() {
        QFETCH(int, ancho);
        QFETCH(bool, acciones);
        QFETCH(int, ancho_ventana);
        QFETCH(QStringList, botones);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // A height of 3000 is far more than the 700 of the window, so the vertical bar has to
        // appear in every row.
        DialogoReporte d(nullptr, *db, imagen(ancho, 3000), QStringLiteral("reporte_x.pdf"), acciones);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.size(), QSize(ancho_ventana, 700));
        QCOMPARE(textos(d.botones()), botones);
        QCOMPARE(d.windowTitle(), QStringLiteral("Vista previa del reporte"));
        // The image at its natural size, scrolled when taller than the window.
        QCOMPARE(d.vista()->pixmap().size(), QSize(ancho, 3000));
        // Pictures are saved only on request, one for each row, named after its tag.
        if (qEnvironmentVariableIsSet("DORVENA_CAPTURAS"))
            d.grab().save(QStringLiteral("/tmp/previa_%1.png").arg(QTest::currentDataTag()));
        QTRY_VERIFY(d.area()->verticalScrollBar()->isVisible());
    }

    // Where the report goes: no printer asks first, one prints at once, several open the chooser.
    void imprimir_data() {
        QTest::addColumn<QStringList>("registradas");  // "alias|sistema|1"
        QTest::addColumn<QStringList>("respuestas");   // what the steps do
        QTest::addColumn<QString>("destino");          // -d given to lp; "-" lp not called; "" system default
        QTest::newRow("ninguna, No") << QStringList{} << QStringList{"No"} << "-";
        QTest::newRow("ninguna, Sí") << QStringList{} << QStringList{"Sí", "ok"} << "";
        // A single printer is used even though it is not marked as default, and with no chooser:
        // the only answer needed is for the final notice.
        QTest::newRow("una, sin marcar") << QStringList{"Caja|caja_1|0"} << QStringList{"ok"} << "caja_1";
        QTest::newRow("tres, la segunda marcada")
            << QStringList{"A|a_1|0", "B|b_2|1", "C|c_3|0"} << QStringList{"elegir:b_2", "ok"} << "b_2";
        QTest::newRow("tres, cancelar") << QStringList{"A|a_1|0", "B|b_2|1", "C|c_3|0"} << QStringList{"cancelar"}
                                        << "-";
    }
    void imprimir() {
        QFETCH(QStringList, registradas);
        QFETCH(QStringList, respuestas);
        QFETCH(QString, destino);
        BaseTemporal tmp;
        auto db = tmp.abrir();
        registrar_impresoras(*db, registradas);
        ComandosFalsosDePath falsos;
        // Writes one argument per line to the args file and answers as lp does when it accepts a
        // job. The file exists only if lp was run, which is how the "-" rows are checked.
        falsos.escribir(QStringLiteral("lp"), QStringLiteral("printf '%s\\n' \"$@\" > \"$D/args\"\n"
                                                             "echo 'request id is x-1 (1 file(s))'"));
        QString aviso;
        std::deque<Respondedor::Paso> pasos;
        // Turns each word of the row into one step, in the order in which the boxes will appear.
        for (const QString& r : respuestas) {
            if (r == QStringLiteral("Sí") || r == QStringLiteral("No"))
                pasos.push_back([r](QWidget* m) { pulsar(m, r); });
            else if (r == QLatin1String("ok"))
                pasos.push_back(pulsar_aceptar(&aviso));
            else if (r == QLatin1String("cancelar"))
                pasos.push_back([](QWidget* m) { qobject_cast<QDialog*>(m)->reject(); });
            else
                pasos.push_back([esperada = r.mid(7)](QWidget* m) {
                    auto* d = qobject_cast<DialogoElegirImpresora*>(m);
                    QVERIFY(d);
                    // Opens on the printer marked as default.
                    QCOMPARE(d->lista()->currentItem()->data(Qt::UserRole).toString(), esperada);
                    QCOMPARE(d->lista()->currentItem()->text(), QStringLiteral("B (b_2)"));
                    // Accepts without touching the list, so the job goes to the preselected
                    // printer.
                    d->_aceptar();
                });
        }
        Respondedor resp(pasos);
        DialogoReporte d(nullptr, *db, imagen(400, 300), QStringLiteral("reporte_x.pdf"));
        d._imprimir();
        QTRY_VERIFY(resp.terminado());
        const QStringList args = falsos.leer(QStringLiteral("args")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (destino == QLatin1String("-")) {
            QVERIFY(!falsos.existe(QStringLiteral("args")));
        } else {
            // The printer is the argument after -d. Without -d the index is -1 and the result is
            // an empty string, which matches the rows that expect the system default.
            const int i = int(args.indexOf(QStringLiteral("-d")));
            QCOMPARE(i >= 0 ? args.value(i + 1) : QString(), destino);
            // The printer's own message, the same for a report as for a ticket.
            QCOMPARE(aviso, QStringLiteral("Ticket enviado a la impresora."));
        }
    }

    void exportar_pdf_y_el_error_de_guardar() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // Moves the reports folder inside the temporary one, so the test neither needs nor touches
        // a real one.
        rutas::fijar_base_dir(tmp.dir().path());
        DialogoReporte d(nullptr, *db, imagen(300, 200), QStringLiteral("reporte_20260902_1805.pdf"));
        const QString bien = tmp.ruta(QStringLiteral("guardado.pdf"));
        QString texto;
        RutaElegida eleccion;
        eleccion.ruta = bien;
        {
            Respondedor resp({pulsar_aceptar(&texto)});
            d._exportar();
            QTRY_VERIFY(resp.terminado());
        }
        QCOMPARE(eleccion.sugerida, QDir(rutas::REPORTES_DIR()).filePath(QStringLiteral("reporte_20260902_1805.pdf")));
        QCOMPARE(texto, QStringLiteral("Reporte exportado en:\n") + bien);
        QFile f(bien);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A PDF file starts with these four bytes, so this shows that a PDF was written and not
        // just any file.
        QVERIFY(f.read(4) == "%PDF");
        QVERIFY(QDir(rutas::REPORTES_DIR()).exists());  // made for the dialog to start in

        // A path that cannot be written: the path and the system's reason, and nothing left there.
        QVERIFY(QDir(tmp.dir().path()).mkdir(QStringLiteral("ocupado.pdf")));
        const QString mala = tmp.ruta(QStringLiteral("ocupado.pdf"));
        eleccion.ruta = mala;
        {
            Respondedor resp({pulsar_aceptar(&texto)});
            d._exportar();
            QTRY_VERIFY(resp.terminado());
        }
        // On failure the whole message is printed, since its last part depends on the system.
        QVERIFY2(texto.startsWith(QStringLiteral("No se pudo guardar el PDF en:\n") + mala + QStringLiteral("\n\n")),
                 qPrintable(texto));
        QVERIFY(texto.contains(QStringLiteral("\n\nDetalle: ")));
        // Takes everything after "Detalle: " and asks for more than two characters, so an empty
        // reason does not pass.
        QVERIFY(texto.section(QStringLiteral("Detalle: "), 1).size() > 2);
        rutas::fijar_base_dir(QString());
    }

    void correo_sin_configurar_avisa_antes_de_abrir() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        DialogoReporte d(nullptr, *db, imagen(300, 200), QStringLiteral("reporte_x.pdf"));
        // The missing account must be reported by one recorded notice, before any mail dialog
        // opens and waits for an answer.
        Silenciar s;
        d._enviar_correo();
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].titulo, QStringLiteral("Correo no configurado"));
        QCOMPARE(s.registro()[0].texto, QStringLiteral("Todavía no has configurado una cuenta de correo.\nVe a "
                                                       "Configuración > Mi Sistema > Correo… para agregarla."));
    }

    void el_dialogo_de_correo() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // The settings are stored before the dialog is built, because its recipient and shop
        // button are already filled in when it is first read. The broken JSON does not keep it
        // from opening; only sending reports it.
        db->set_config(CLAVE_CORREO_FARMACIA, QStringLiteral("pedidos.y.ventas@pasteleria-la-esperanza.mx"));
        db->set_config(CLAVE_ULTIMO_CORREO, QStringLiteral("antes@correo.mx"));
        db->set_config(CLAVE_CONFIG_CORREO, QStringLiteral("{no es json"));
        DialogoEnviarCorreo d(nullptr, *db, "%PDF-1.4", QStringLiteral("historial_ventas_20260902_1805.pdf"));
        QCOMPARE(d.para()->text(), QStringLiteral("antes@correo.mx"));
        QCOMPARE(d.asunto()->text(), QStringLiteral("Pastelería — historial ventas 20260902 1805"));
        QCOMPARE(d.mensaje()->toPlainText(), QStringLiteral("Te comparto el reporte adjunto en PDF."));
        QVERIFY(d.boton_tienda());
        QCOMPARE(d.boton_tienda()->text(), QStringLiteral("📩 Usar el correo de la tienda (pedidos.y.ventas@pasteleria-la-esperanza.mx)"));
        // Opened wide enough for that whole text in its bold button font.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The minimum size hint of a button covers its whole label, so a narrower one would cut
        // the address.
        QVERIFY(d.boton_tienda()->width() >= d.boton_tienda()->minimumSizeHint().width());
        d.boton_tienda()->click();
        QCOMPARE(d.para()->text(), QStringLiteral("pedidos.y.ventas@pasteleria-la-esperanza.mx"));

        Silenciar s;
        // The stored settings are invalid too, yet this notice is about the recipient: the address
        // is checked before the settings.
        d.para()->setText(QStringLiteral("sin-arroba"));
        d._enviar();
        QCOMPARE(s.registro().back().texto, QStringLiteral("Ingresa un correo de destinatario válido."));
        // The outer spaces are dropped, so this address is accepted and the attempt goes on to
        // fail at the settings.
        d.para()->setText(QStringLiteral(" alguien@correo.mx "));
        d._enviar();
        QCOMPARE(s.registro().back().texto, QStringLiteral("La configuración de correo es inválida. Vuelve a "
                                                           "configurarla en Configuración > Mi Sistema > Correo…"));
        QVERIFY(!d.enviado);
        // A failed attempt must not replace the remembered recipient.
        QCOMPARE(db->get_config(CLAVE_ULTIMO_CORREO), QStringLiteral("antes@correo.mx"));
    }

    void el_correo_sale_con_la_clave_descifrada_y_recuerda_al_destinatario() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        // Set before cifrar_texto, because encrypting here and decrypting in the dialog must use
        // the same key.
        secretos::fijar_archivo_clave(tmp.ruta(QStringLiteral("clave_secretos")));
        // Finds a free port by listening on 0, then closes the socket so that the mail server
        // started below can take that number.
        QTcpServer sonda;
        sonda.listen(QHostAddress::LocalHost, 0);
        const int puerto = sonda.serverPort();
        sonda.close();
        QTemporaryDir buzon;
        QProcess servidor;
        servidor.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(DORVENA_TESTS_DIR "/apoyo/servidor_smtp.py"), QString::number(puerto), buzon.path(),
                        QStringLiteral("--auth"), QStringLiteral("ana@pasteleria.mx:clave-Ñ")});
        // The first output of the script is taken as the sign that it is ready; sending earlier
        // could find nobody listening.
        QVERIFY(servidor.waitForReadyRead(15000));
        correo::ConfigCorreo c;
        c.host = QStringLiteral("127.0.0.1");
        c.puerto = puerto;
        c.usuario = QStringLiteral("ana@pasteleria.mx");
        // Stored encrypted, while the server was given the plain password. The login recorded
        // below as "autenticado" therefore works only if the dialog decrypts it before sending.
        c.contrasena = cifrar_texto(QStringLiteral("clave-Ñ"));
        c.usar_tls = false;
        QVERIFY(c.contrasena != QStringLiteral("clave-Ñ"));
        db->set_config(CLAVE_CONFIG_CORREO, QString::fromStdString(correo::config_a_json(c).dump()));
        DialogoEnviarCorreo d(nullptr, *db, "%PDF-1.4 prueba", QStringLiteral("reporte_20260902_1805.pdf"));
        d.para()->setText(QStringLiteral("  cliente@correo.mx "));
        QString texto;
        Respondedor resp({pulsar_aceptar(&texto)});
        d._enviar();
        // _enviar() returns while the mail is still on its way, and the button says so. The result
        // box comes later through the event loop, hence the long wait.
        QCOMPARE(d.boton_enviar()->text(), QStringLiteral("Enviando..."));
        QTRY_VERIFY_WITH_TIMEOUT(resp.terminado(), 25000);
        QCOMPARE(texto, QStringLiteral("Correo enviado correctamente."));
        QVERIFY(d.enviado);
        // Remembered only after a successful send, and without the spaces typed around it.
        QCOMPARE(db->get_config(CLAVE_ULTIMO_CORREO), QStringLiteral("cliente@correo.mx"));
        QDir dir(buzon.path());
        // The server leaves one JSON file for each message received, so a single file means that
        // the mail was not sent twice.
        QCOMPARE(dir.entryList({QStringLiteral("*.json")}).size(), 1);
        QFile f(dir.filePath(dir.entryList({QStringLiteral("*.json")}).first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject m = QJsonDocument::fromJson(f.readAll()).object();
        QVERIFY(m[QStringLiteral("autenticado")].toBool());
        QCOMPARE(m[QStringLiteral("subject")].toString(), QStringLiteral("Pastelería — reporte 20260902 1805"));
        servidor.closeWriteChannel();
        servidor.waitForFinished(3000);
        secretos::fijar_archivo_clave(QString());
    }

    void whatsapp_guarda_el_pdf_y_abre_el_chat() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        rutas::fijar_base_dir(tmp.dir().path());
        QList<QUrl> abiertas;
        // Collects the addresses instead of opening a browser; true reports that each one was
        // opened. It refers to the local list, so it has to be removed before the test returns.
        fijar_abridor_url([&](const QUrl& u) {
            abiertas << u;
            return true;
        });
        DialogoEnviarWhatsapp d(nullptr, *db, imagen(300, 200), QStringLiteral("reporte_20260902_1805.pdf"));
        QCOMPARE(d.mensaje()->toPlainText(),
                 QStringLiteral("Te comparto el reporte \"reporte_20260902_1805.pdf\" — adjunto el PDF a continuación."));
        {
            // Six digits: refused, nothing saved, nothing opened, nothing remembered.
            Silenciar s;
            // The dashes do not count: 12-34-56 leaves six digits, under the minimum of ten.
            d.numero()->setText(QStringLiteral("12-34-56"));
            d._continuar();
            QCOMPARE(s.registro().back().texto,
                     QStringLiteral("Ingresa un número válido, con código de país (mínimo 10 dígitos)."));
        }
        // Its path is still empty, so the first save counts as cancelled. Filling in ruta further
        // down makes the second one succeed.
        RutaElegida eleccion;
        {
            // A cancelled save opens nothing either.
            Silenciar s;
            d.numero()->setText(QStringLiteral(" +52 1 55 1234 5678 "));
            d._continuar();
            QVERIFY(s.registro().empty());
            // The number was accepted, as no notice was recorded, and the save dialog was asked
            // once; the cancelled save is what stopped it.
            QCOMPARE(eleccion.veces, 1);
        }
        QVERIFY(abiertas.isEmpty());
        QVERIFY(!d.abierto);
        QCOMPARE(db->get_config(CLAVE_ULTIMO_WHATSAPP), QString());

        const QString ruta = tmp.ruta(QStringLiteral("wa.pdf"));
        eleccion.ruta = ruta;
        QString texto;
        Respondedor resp({pulsar_aceptar(&texto)});
        // The number is still in the field from the cancelled attempt, so the same dialog can
        // simply be continued.
        d._continuar();
        QTRY_VERIFY(resp.terminado());
        QVERIFY(d.abierto);
        QVERIFY(QFile::exists(ruta));
        QCOMPARE(abiertas.size(), 1);
        QVERIFY(abiertas[0].toString(QUrl::FullyEncoded)
                    .startsWith(QStringLiteral("https://wa.me/5215512345678?text=Te%20comparto%20el%20reporte%20%22")));
        // What is remembered is the number as typed, with its plus sign and inner spaces and only
        // the outer ones trimmed; the bare digits are just for the link.
        QCOMPARE(db->get_config(CLAVE_ULTIMO_WHATSAPP), QStringLiteral("+52 1 55 1234 5678"));
        QVERIFY(texto.startsWith(QStringLiteral("El PDF se guardó en:\n") + ruta));
        fijar_abridor_url({});
        rutas::fijar_base_dir(QString());
    }

    void exportar_muestra_el_error_y_no_abre_nada() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        Silenciar s(true, true);
        // The function passed in draws the report, so its failure arises inside exportar, which
        // has to turn it into a single notice and return false.
        const bool abierto = exportar(nullptr, *db, QStringLiteral("historial_ventas_"), [](const QString& n, const QString& l) {
            const Fila v(std::make_shared<const QStringList>(QStringList{"id", "fecha", "cliente", "metodo_pago",
                                                                          "total", "costo_total"}),
                         {1, "2026-09-02 10:00:00", "Lupita", "Efectivo", 100.0, 60.0});
            // 1300 copies of one row make the report too tall for a single sheet, which is the
            // error expected below.
            Filas filas(1300, v);
            return reporte::generar_historial_ventas_imagen(n, QStringLiteral("Todo"), filas, 1150, l);
        });
        QVERIFY(!abierto);
        QCOMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].titulo, QStringLiteral("No se pudo armar el reporte"));
        QVERIFY(s.registro()[0].texto.contains(QStringLiteral("no cabe en una sola hoja")));
    }
};

QTEST_MAIN(TestReporteSalidaQt)
#include "test_reporte_salida_qt.moc"
