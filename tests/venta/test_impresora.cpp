// Printers and printing: the spooler's answers read through fake `lpstat`/`lp`
// commands put first on PATH, and a real CUPS queue (cups-pdf) that must turn
// a printed ticket into a PDF.
#include "apoyo.h"
#include "comandos_falsos.h"
#include "venta/impresora.h"
#include "venta/ticket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Builds the sale in memory, with no database. The figures agree with each other: 2 × 65 is the
// total of 130, and 200 received leaves 70 in change. The id has to be there because
// generar_ticket_imagen rejects a sale without one.
QImage ticket_de_prueba(const ConfigTicket& config = TICKET_CONFIG_DEFAULT()) {
    Venta v;
    v.poner(QStringLiteral("id"), 42);
    v.poner(QStringLiteral("fecha"), QStringLiteral("2026-08-20 10:15:00"));
    v.poner(QStringLiteral("total"), 130.0);
    v.poner(QStringLiteral("metodo_pago"), QStringLiteral("Efectivo"));
    v.poner(QStringLiteral("recibido"), 200.0);
    v.poner(QStringLiteral("cambio"), 70.0);
    VentaDetalle d;
    d.poner(QStringLiteral("nombre_producto"), QStringLiteral("Galletas decoradas"));
    d.poner(QStringLiteral("variante_desc"), QStringLiteral("Paquete de 6"));
    d.poner(QStringLiteral("cantidad"), 2);
    d.poner(QStringLiteral("precio_unitario"), 65.0);
    d.poner(QStringLiteral("subtotal"), 130.0);
    return generar_ticket_imagen(QStringLiteral("Mi Pastelería"), v, {d}, config);
}

// A codigo of -1 covers the runs with no usable exit code: the program did not start, ran out of
// time or crashed. When it did not start or ran out of time, salida holds the explanation instead
// of the program's output.
struct Corrida {
    int codigo = -1;
    QString salida;
};

// A command of the test's own set-up (CUPS administration), bounded in time.
Corrida correr(const QString& programa, const QStringList& argumentos, int ms = 15000) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // planificador_activo compares against an English sentence, so a translated answer would read
    // as a stopped scheduler.
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(e);
    // Error text arrives in salida together with normal output, so a failed administration command
    // can show its own complaint in the test's message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForStarted(ms)) return {-1, p.errorString()};
    if (!p.waitForFinished(ms)) {
        // The second, shorter wait lets Qt collect the killed process before p is destroyed. At
        // worst a call takes the start wait, the finish wait and these two seconds.
        p.kill();
        p.waitForFinished(2000);
        return {-1, QStringLiteral("%1 no terminó").arg(programa)};
    }
    // exitCode() means nothing after a crash, so a crash becomes -1 and cannot pass for a 0.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll()).trimmed()};
}

// With a list of folders given, findExecutable looks only there and not in PATH. That reaches the
// administration tools in the sbin folders even when a normal user's PATH lacks them. The result
// is empty when nothing is found, and callers must check it.
QString buscar(const QString& programa) {
    return QStandardPaths::findExecutable(programa, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                     QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

// The whole trimmed answer must match, so a command that fails to start or times out also counts
// as not active: its error text is simply a different string.
bool planificador_activo(const QString& lpstat) {
    return correr(lpstat, {QStringLiteral("-r")}, 5000).salida == QLatin1String("scheduler is running");
}

// Where cups-pdf leaves the files of the current user.
QString carpeta_de_pdf() {
    // This value stands when the configuration cannot be opened or sets no folder of its own.
    QString salida = QStringLiteral("/var/spool/cups-pdf/${USER}");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly))
        for (const QString& l : QString::fromUtf8(conf.readAll()).split('\n')) {
            const QString t = l.trimmed();
            // Requiring a space or tab after the key keeps longer keys with the same beginning
            // out, and a line commented with # does not match either. mid(4) drops the key and
            // that one separator, and trimming removes further padding. If the setting appears
            // twice, the last one wins.
            if (t.startsWith(QLatin1String("Out ")) || t.startsWith(QLatin1String("Out\t"))) salida = t.mid(4).trimmed();
        }
    // USER can be unset, for instance in a container. The last part of the home path then takes
    // its place: /home/ana gives ana.
    QString usuario = qEnvironmentVariable("USER");
    if (usuario.isEmpty()) usuario = QDir::home().dirName();
    // Only these two placeholders are expanded. With USER set to ana, the default folder becomes
    // /var/spool/cups-pdf/ana.
    return salida.replace(QLatin1String("${HOME}"), QDir::homePath()).replace(QLatin1String("${USER}"), usuario);
}

}  // namespace

// Qt Test runs initTestCase first and then the slots in the order declared, calling a test once
// for each row of its matching _data slot. The print waits outlive a single slot: cups_pdf
// replaces the short ones at the end, so a test that relies on them belongs before it.
class TestImpresora : public QObject {
    Q_OBJECT

private slots:
    // The silent fakes sleep for 5 s, well over these 400 ms, so their rows can end only through
    // the time limit and still finish quickly.
    void initTestCase() {
        // Short enough for the tests of commands that never answer.
        fijar_esperas_impresion({.consulta = std::chrono::milliseconds(400),
                                 .impresion = std::chrono::milliseconds(400),
                                 .powershell = std::chrono::milliseconds(400)});
    }

    void deteccion_data() {
        QTest::addColumn<QString>("lpstat");  // script body; empty: no such command
        // Expected names, in the order lpstat prints them. The first row mixes in decoys: the
        // tab-indented detail line, a bare `printer` with no name, and `printers listed: 2`, which
        // merely begins alike. A disabled printer still counts, hence two names.
        QTest::addColumn<QStringList>("nombres");
        QTest::addColumn<bool>("con_motivo");
        // Printer names come only from answers in C: a translated answer lists nothing.
        QTest::newRow("dos impresoras, respuesta en C")
            << QStringLiteral("[ \"$LC_ALL\" = C ] || { echo 'impresora Falsa está inactiva'; exit 0; }\n"
                              "echo 'printer Termica_80 is idle.  enabled since Mon 01 Jan 2026'\n"
                              "printf '\\tForm mounted:\\n'\n"
                              "echo 'printer PDF disabled since Mon 01 Jan 2026 -'\n"
                              "echo 'printer'\n"
                              "echo 'printers listed: 2'")
            << QStringList{"Termica_80", "PDF"} << false;
        // Exit code 1 with this text is an answer, not a failure: there are no printers, so the
        // list is empty and no reason is given.
        QTest::newRow("ninguna impresora (código 1)")
            << QStringLiteral("echo 'lpstat: No destinations added.' >&2\nexit 1") << QStringList{} << false;
        QTest::newRow("sin comando lpstat") << QString() << QStringList{} << true;
        // exec makes the shell become the sleep, so killing the command at the time limit leaves
        // no child holding its output open. The full path keeps the script independent of the
        // changed PATH.
        QTest::newRow("lpstat que no contesta") << QStringLiteral("exec /bin/sleep 5") << QStringList{} << true;
    }
    void deteccion() {
        QFETCH(QString, lpstat);
        QFETCH(QStringList, nombres);
        QFETCH(bool, con_motivo);
        ComandosFalsosDePath falsos;
        if (!lpstat.isEmpty()) falsos.escribir(QStringLiteral("lpstat"), lpstat);
        QCOMPARE(detectar_impresoras_sistema(), nombres);
        // Asked after the detection on purpose, because the reason describes the latest attempt.
        const QString motivo = motivo_de_no_detectar();
        if (con_motivo) {
            // The fixed opening has 46 characters and the ending 2, so a size over 50 requires at
            // least three characters of actual detail between the parentheses.
            QVERIFY2(motivo.startsWith(QStringLiteral("No se pudo consultar el sistema de impresión (")) &&
                         motivo.endsWith(QStringLiteral(").")) && motivo.size() > 50,
                     qPrintable(motivo));
        } else {
            QCOMPARE(motivo, QString());
        }
    }

    void un_fallo_anterior_no_queda_como_motivo() {
        {
            // No fake is written here, so the query fails and leaves a reason behind. The inner
            // block ends this set-up before the working lpstat below is installed.
            ComandosFalsosDePath sin_nada;
            QVERIFY(detectar_impresoras_sistema().isEmpty());
            QVERIFY(!motivo_de_no_detectar().isEmpty());
        }
        ComandosFalsosDePath falsos;
        falsos.escribir(QStringLiteral("lpstat"), QStringLiteral("echo 'printer Caja is idle.'"));
        QCOMPARE(detectar_impresoras_sistema(), QStringList{"Caja"});
        QCOMPARE(motivo_de_no_detectar(), QString());
    }

    void predeterminada_del_sistema_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("esperada");  // empty: none
        QTest::newRow("con predeterminada") << QStringLiteral("system default destination: Termica_80") << "Termica_80";
        QTest::newRow("sin predeterminada") << QStringLiteral("no system default destination") << QString();
    }
    void predeterminada_del_sistema() {
        QFETCH(QString, respuesta);
        QFETCH(QString, esperada);
        ComandosFalsosDePath falsos;
        // The fake answers only when its first argument is -d and the language is C. Any other
        // call prints nothing, and the row that expects a name would fail.
        falsos.escribir(QStringLiteral("lpstat"),
                        QStringLiteral("[ \"$1\" = -d ] && [ \"$LC_ALL\" = C ] && echo '%1'").arg(respuesta));
        // No default and an empty string compare as the same here, which lets one text column
        // describe both rows.
        QCOMPARE(impresora_predeterminada_sistema().value_or(QString()), esperada);
    }

    void impresora_registrada_para_imprimir() {
        BaseTemporal base;
        auto db = base.abrir();
        QCOMPARE(impresora_para_imprimir(db->listar_impresoras()), std::nullopt);
        db->agregar_impresora(QStringLiteral("Caja 1"), QStringLiteral("Termica_80"));
        // The third argument marks the default. Placing it between two ordinary printers shows
        // that neither the first nor the latest added is chosen, and the expected value is the
        // system's queue name, not the label shown to people.
        const qint64 segunda = db->agregar_impresora(QStringLiteral("Caja 2"), QStringLiteral("EPSON_TM"), true);
        db->agregar_impresora(QStringLiteral("Oficina"), QStringLiteral("HP_Oficina"));
        QCOMPARE(impresora_para_imprimir(db->listar_impresoras()), QStringLiteral("EPSON_TM"));
        // Deleting the default leaves none: the ticket goes to the system's default printer.
        db->eliminar_impresora(segunda);
        QCOMPARE(impresora_para_imprimir(db->listar_impresoras()), std::nullopt);
    }

    void impresion_data() {
        QTest::addColumn<QString>("lp");  // script body; empty: no such command
        QTest::addColumn<QString>("impresora");  // empty: the system's default
        QTest::addColumn<bool>("exito");
        QTest::addColumn<QString>("mensaje");
        // Every fake notes the file it was given, so the test can see it removed.
        const QString anota = QStringLiteral("for a; do ultimo=\"$a\"; done\necho \"$ultimo\" > \"$D/ruta\"\n");
        // The only fake that also keeps its arguments one per line, its language and a copy of the
        // image. The copy has to be made while lp runs, since the original must be gone
        // afterwards.
        QTest::newRow("aceptada en la impresora nombrada")
            << anota + QStringLiteral("printf '%s\\n' \"$@\" > \"$D/args\"\necho \"$LC_ALL\" > \"$D/lc_all\"\n"
                                      "/bin/cp \"$ultimo\" \"$D/recibido.png\"\necho 'request id is Termica_80-7 (1 file(s))'")
            << QStringLiteral("Termica_80") << true << MENSAJE_TICKET_ENVIADO;
        QTest::newRow("aceptada en la predeterminada")
            << anota + QStringLiteral("printf '%s\\n' \"$@\" > \"$D/args\"") << QString() << true << MENSAJE_TICKET_ENVIADO;
        // Both outputs carry text here, and the message must come from the error output, not from
        // the half-written line on the normal one.
        QTest::newRow("impresora que el sistema no tiene")
            << anota + QStringLiteral("echo 'request id is?' \necho 'lp: The printer or class does not exist.' >&2\nexit 1")
            << QStringLiteral("Vieja") << false << QStringLiteral("lp: The printer or class does not exist.");
        // With nothing on the error output the normal one supplies the message, trimmed of the
        // spaces around it.
        QTest::newRow("error solo en la salida normal")
            << anota + QStringLiteral("echo ' lp: Unable to print file: Forbidden '\nexit 2") << QStringLiteral("Caja")
            << false << QStringLiteral("lp: Unable to print file: Forbidden");
        QTest::newRow("error sin texto") << anota + QStringLiteral("exit 3") << QStringLiteral("Caja") << false
                                         << QStringLiteral("No se pudo enviar a la impresora seleccionada.");
        QTest::newRow("sin comando lp")
            << QString() << QStringLiteral("Caja") << false
            << QStringLiteral("Este sistema no tiene un comando de impresión de imágenes disponible.");
        QTest::newRow("lp que no contesta") << anota + QStringLiteral("exec /bin/sleep 5") << QStringLiteral("Caja") << false
                                            << QStringLiteral("La impresora tardó demasiado en responder.");
    }
    void impresion() {
        QFETCH(QString, lp);
        QFETCH(QString, impresora);
        QFETCH(bool, exito);
        QFETCH(QString, mensaje);
        // Drawn once and shared by the rows; it is also the reference for the image that the fake
        // lp receives.
        static const QImage ticket = ticket_de_prueba();
        ComandosFalsosDePath falsos;
        if (!lp.isEmpty()) falsos.escribir(QStringLiteral("lp"), lp);

        const Resultado r = imprimir_imagen(ticket, impresora.isEmpty() ? std::nullopt : std::optional(impresora));
        QCOMPARE(r.exito, exito);
        QCOMPARE(r.mensaje(), mensaje);

        const QString entregado = falsos.leer(QStringLiteral("ruta")).trimmed();
        if (!lp.isEmpty()) {
            QVERIFY(entregado.endsWith(QLatin1String(".png")));
            // Checked for refused and timed-out jobs as well as accepted ones: the temporary image
            // must not survive any of these outcomes.
            QVERIFY2(!QFile::exists(entregado), "el archivo temporal sigue ahí");
        }
        const QString args = falsos.leer(QStringLiteral("args"));
        if (!args.isEmpty()) {
            const QStringList a = args.trimmed().split('\n');
            // -d must appear exactly when a printer was named. Without one, lp has to choose the
            // system's default by itself.
            QCOMPARE(a.contains(QStringLiteral("-d")), !impresora.isEmpty());
            if (!impresora.isEmpty()) QCOMPARE(a.at(a.indexOf(QStringLiteral("-d")) + 1), impresora);
        }
        if (QFile::exists(falsos.ruta(QStringLiteral("recibido.png")))) {
            QCOMPARE(falsos.leer(QStringLiteral("lc_all")).trimmed(), QStringLiteral("C"));
            // Reading a PNG back may give another pixel format, and images of different formats do
            // not compare equal, so the copy is converted before its pixels are compared.
            QCOMPARE(QImage(falsos.ruta(QStringLiteral("recibido.png"))).convertToFormat(ticket.format()), ticket);
        }
    }

    void sin_imagen_no_se_imprime() {
        ComandosFalsosDePath falsos;
        // The fake only creates an empty marker file, so the marker's absence proves that a null
        // image is refused before lp is started.
        falsos.escribir(QStringLiteral("lp"), QStringLiteral(": > \"$D/llamado\""));
        const Resultado r = imprimir_imagen(QImage(), QStringLiteral("Caja"));
        QVERIFY(!r.exito);
        QVERIFY(r.mensaje().startsWith(QStringLiteral("Error al imprimir: ")));
        QVERIFY(!QFile::exists(falsos.ruta(QStringLiteral("llamado"))));
    }

    // A real queue: cups-pdf must turn the printed ticket into a one-page PDF,
    // and lp's own refusal of an unknown printer must come back as the message.
    void cups_pdf() {
        fijar_esperas_impresion({});  // the real spooler gets its real time
        const QString lpstat = buscar(QStringLiteral("lpstat")), lpadmin = buscar(QStringLiteral("lpadmin")),
                      cupsd = buscar(QStringLiteral("cupsd"));
        if (lpstat.isEmpty() || lpadmin.isEmpty() || cupsd.isEmpty())
            QSKIP("cupsd no puede arrancar aquí: CUPS no está instalado (scripts/setup instala cups y printer-driver-cups-pdf)");
        if (!planificador_activo(lpstat)) {
            // Run without arguments, cupsd goes to the background and this call returns early. The
            // scheduler may need a moment more, hence the polling for up to 10 s.
            const Corrida arranque = correr(cupsd, {});
            QElapsedTimer t;
            t.start();
            while (!planificador_activo(lpstat) && t.elapsed() < 10000) QThread::msleep(100);
            if (!planificador_activo(lpstat))
                QSKIP(qPrintable(QStringLiteral("cupsd no pudo arrancar (código %1): %2")
                                     .arg(arranque.codigo)
                                     .arg(arranque.salida.isEmpty() ? QStringLiteral("sin mensaje") : arranque.salida)));
        }
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        // A missing driver fails the test instead of skipping it: CUPS is present by now, so the
        // set-up is incomplete.
        QVERIFY2(QFile::exists(ppd) && QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")),
                 "falta el controlador cups-pdf (paquete printer-driver-cups-pdf)");

        const QString cola = QStringLiteral("DorvenaPruebas");
        // The order matters to lpadmin: -E after -p enables the queue and lets it accept jobs,
        // while before it the same option asks for an encrypted connection.
        const Corrida alta = correr(lpadmin, {"-p", cola, "-E", "-v", "cups-pdf:/", "-P", ppd});
        QVERIFY2(alta.codigo == 0, qPrintable(alta.salida));
        // QVERIFY and QCOMPARE leave the slot on failure. This destructor removes the queue on
        // those paths too, so no test printer stays on the system.
        struct Baja {
            QString lpadmin, cola;
            ~Baja() { correr(lpadmin, {"-x", cola}); }
        } baja{lpadmin, cola};

        QVERIFY(detectar_impresoras_sistema().contains(cola));
        QCOMPARE(motivo_de_no_detectar(), QString());

        const QDir carpeta(carpeta_de_pdf());
        // The PDFs already there are noted before printing, because the new one is recognised only
        // by its name not being in this list.
        const QStringList antes = carpeta.entryList({QStringLiteral("*.pdf")}, QDir::Files);
        // A letter-width ticket, wider than tall: it must still print upright.
        ConfigTicket carta = TICKET_CONFIG_DEFAULT();
        carta["ancho_papel_px"] = 850;
        const Resultado r = imprimir_imagen(ticket_de_prueba(carta), cola);
        QVERIFY2(r.exito, qPrintable(r.mensaje()));
        QCOMPARE(r.mensaje(), MENSAJE_TICKET_ENVIADO);

        QString nuevo;
        QElapsedTimer t;
        t.start();
        while (nuevo.isEmpty() && t.elapsed() < 45000) {
            QThread::msleep(200);
            for (const QString& f : QDir(carpeta).entryList({QStringLiteral("*.pdf")}, QDir::Files))
                if (!antes.contains(f)) nuevo = carpeta.filePath(f);
        }
        QVERIFY2(!nuevo.isEmpty(), qPrintable(QStringLiteral("no llegó ningún PDF a ") + carpeta.path()));
        // cups-pdf may still be closing the file.
        QByteArray pdf;
        // The first read is immediate and up to 24 more follow at 200 ms, about 4.8 s in all. The
        // loop ends as soon as the end marker of a PDF is present.
        for (int i = 0; i < 25 && !pdf.contains("%%EOF"); ++i) {
            QThread::msleep(i ? 200 : 0);
            QFile f(nuevo);
            if (f.open(QIODevice::ReadOnly)) pdf = f.readAll();
        }
        QTemporaryDir trabajo;
        const QString copia = trabajo.filePath(QStringLiteral("ticket.pdf"));
        QVERIFY(QFile::copy(nuevo, copia));
        // Removed from the user's folder before the content checks, so a failing check leaves
        // nothing there; the copy goes away with the temporary folder.
        QFile::remove(nuevo);
        QVERIFY(pdf.startsWith("%PDF-") && pdf.contains("%%EOF"));
        // The word boundary stops a count of 12 from passing as 1. Latin-1 maps each byte to one
        // character, so the binary parts of the PDF cannot upset the conversion.
        QVERIFY2(QRegularExpression(QStringLiteral("/Count\\s+1\\b")).match(QString::fromLatin1(pdf)).hasMatch(),
                 "el ticket no quedó en una sola página");

        // The page as ink: upright (wider than tall, like the ticket) and filling the printable width.
        const QString pdftoppm = buscar(QStringLiteral("pdftoppm"));
        QVERIFY2(!pdftoppm.isEmpty(), "falta pdftoppm (paquete poppler-utils)");
        const QString pagina = trabajo.filePath(QStringLiteral("pagina"));
        // At 30 dots per inch a letter page is only 255 × 330 pixels, quick to scan one by one.
        // -singlefile leaves the page number out of the name, which is why pagina.pgm can be
        // opened directly.
        const Corrida dibujo = correr(pdftoppm, {"-r", "30", "-gray", "-singlefile", copia, pagina});
        QVERIFY2(dibujo.codigo == 0, qPrintable(dibujo.salida));
        const QImage hoja(pagina + QStringLiteral(".pgm"));
        QVERIFY(!hoja.isNull());
        // Grows into the smallest rectangle holding the dark pixels; joining the initial null
        // rectangle with the first pixel gives just that pixel.
        QRect tinta;
        for (int y = 0; y < hoja.height(); ++y)
            for (int x = 0; x < hoja.width(); ++x)
                if (qGray(hoja.pixel(x, y)) < 128) tinta |= QRect(x, y, 1, 1);
        // A ticket turned on its side would be taller than wide, and one shrunk too far would miss
        // the 80 %: on a sheet 255 pixels wide the ink must span more than 204.
        QVERIFY2(tinta.width() > tinta.height() && tinta.width() > hoja.width() * 0.8,
                 qPrintable(QStringLiteral("tinta %1×%2 en una hoja de %3×%4")
                                .arg(tinta.width()).arg(tinta.height()).arg(hoja.width()).arg(hoja.height())));
        if (qEnvironmentVariableIsSet("DORVENA_IMAGENES"))
            hoja.save(QDir(qEnvironmentVariable("DORVENA_IMAGENES")).filePath(QStringLiteral("ticket_cups.png")));

        const Resultado rechazo = imprimir_imagen(ticket_de_prueba(), QStringLiteral("NoExisteEnEsteSistema"));
        QVERIFY(!rechazo.exito);
        // lp's own words, in C: "lp: Error - The printer or class does not exist."
        QVERIFY2(rechazo.mensaje().contains(QLatin1String("does not exist")), qPrintable(rechazo.mensaje()));
    }
};

// The generated .moc file has to be included below because a class with Q_OBJECT is defined in
// this .cpp and not in a header.
QTEST_MAIN(TestImpresora)
#include "test_impresora.moc"
