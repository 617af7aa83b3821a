// Qt's own texts in Spanish and the Mexican calendar, while money and stored dates keep
// their one fixed form whatever the locale.
#include "qt_ui/kit/idioma_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "apoyo.h"
#include "base/reloj.h"
#include "base/utilidades.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// Checks that Qt's own buttons, file dialog and calendar speak Spanish, and that money and stored
// dates keep one fixed form under the same locale. The translations and the locale are installed
// once on the application, before any widget is built, and the later tests rely on them. Tests
// that depend on the date fix the clock first, and it is released after each test so that one
// test's date does not leak into the next.
class PruebaIdioma : public QObject {
    Q_OBJECT
private slots:
    // When initTestCase fails, QtTest runs none of the test functions, so missing translations
    // give this one message and not a row of text mismatches.
    void initTestCase() { QVERIFY2(idioma::poner_en_espanol(qApp), "no se encontraron las traducciones de Qt"); }
    void cleanup() { reloj::fijar(std::nullopt); }

    void botones_de_qt_data() {
        // The button travels as a plain int, a type QTest columns know without registration; the
        // test casts it back to StandardButton.
        QTest::addColumn<int>("boton");
        QTest::addColumn<QString>("texto");
        QTest::newRow("Cancelar") << int(QDialogButtonBox::Cancel) << QStringLiteral("&Cancelar");
        QTest::newRow("Abrir") << int(QDialogButtonBox::Open) << QStringLiteral("&Abrir");
        QTest::newRow("Guardar") << int(QDialogButtonBox::Save) << QStringLiteral("&Guardar");
        QTest::newRow("Cerrar") << int(QDialogButtonBox::Close) << QStringLiteral("&Cerrar");
    }
    void botones_de_qt() {
        QFETCH(int, boton);
        QFETCH(QString, texto);
        const auto cual = QDialogButtonBox::StandardButton(boton);
        QDialogButtonBox caja{cual};
        // The mnemonic mark is removed from both sides, so "&Cancelar" and "Cancelar" count as
        // equal. remove() edits in place, hence the copy of texto.
        QCOMPARE(caja.button(cual)->text().remove(QLatin1Char('&')),
                 QString(texto).remove(QLatin1Char('&')));
    }

    // The logo's file dialog (Qt's own, as on a machine without a native one). Qt ships one Spanish,
    // that of Spain ("Ver en:", "fichero"): far better for the shop than English.
    void dialogo_de_archivos() {
        QFileDialog d(nullptr, QStringLiteral("Elegir el logo de tu negocio"));
        // A native dialog has no child widgets to search; only Qt's own gives findChildren its
        // labels and buttons.
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setFileMode(QFileDialog::ExistingFile);
        QStringList textos;
        for (QLabel* l : d.findChildren<QLabel*>()) textos << l->text().remove(QLatin1Char('&'));
        for (QPushButton* b : d.findChildren<QPushButton*>()) textos << b->text().remove(QLatin1Char('&'));
        // On failure the message lists all the texts that were found, joined by "|".
        QVERIFY2(textos.contains(QStringLiteral("Ver en:")), qPrintable(textos.join(QLatin1Char('|'))));
        QVERIFY2(textos.contains(QStringLiteral("Cancelar")), qPrintable(textos.join(QLatin1Char('|'))));
        QVERIFY2(!textos.contains(QStringLiteral("Look in:")), qPrintable(textos.join(QLatin1Char('|'))));
    }

    // The checkout's delivery calendar names months and days in Spanish.
    void calendario_de_la_entrega() {
        // Fixed before the dialog is built, since its starting date comes from this clock: 14
        // December gives both "diciembre" and the delivery date below.
        reloj::fijar(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        BaseTemporal tmp;
        auto db = tmp.abrir();
        caja_qt::DialogoFinalizarVenta dlg(nullptr, *db, {}, [] { return QStringLiteral("ana"); });
        QCalendarWidget* cal = dlg.fecha->calendarWidget();
        // calendarWidget() returns null when the date field has no calendar popup, so this stops
        // the test before cal is used.
        QVERIFY(cal);
        QCOMPARE(cal->locale().name(), QStringLiteral("es_MX"));
        QStringList textos;
        // The month name in the calendar's navigation bar is the text of a tool button.
        for (QToolButton* b : cal->findChildren<QToolButton*>()) textos << b->text();
        QVERIFY2(textos.contains(QStringLiteral("diciembre")), qPrintable(textos.join(QLatin1Char('|'))));
        QVERIFY(!textos.contains(QStringLiteral("December")));
        // Day 1 is Monday. Lower case and the cut to three letters let "lun", "Lun" and "lun." all
        // pass.
        QCOMPARE(cal->locale().dayName(1, QLocale::ShortFormat).toLower().left(3), QStringLiteral("lun"));
        // What is stored stays "yyyy-MM-dd HH:mm".
        QCOMPARE(dlg.entrega(), QStringLiteral("2026-12-14 18:00"));
        // The field shows the same ISO form that is stored, not the day-first order a Mexican
        // locale would use.
        QCOMPARE(dlg.fecha->text(), QStringLiteral("2026-12-14"));
    }

    // Money and stored moments never follow the locale.
    void dinero_y_fechas_guardadas_no_cambian() {
        QCOMPARE(QLocale().name(), QStringLiteral("es_MX"));
        QCOMPARE(formato_moneda(1234567.5), QStringLiteral("$1,234,567.50"));
        // One-digit month, day, hour, minute and second show that each part is padded with a zero.
        reloj::fijar(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));
        QCOMPARE(reloj::ahora_texto(), QStringLiteral("2026-03-05 09:07:03"));
        QCOMPARE(reloj::hoy_texto(), QStringLiteral("2026-03-05"));
        QDoubleSpinBox* campo = nullptr;
        {
            BaseTemporal tmp;
            auto db = tmp.abrir();
            caja_qt::DialogoAbrirTurno d(nullptr, db.get());
            // The field belongs to the dialog and dies with it at the end of this block, so campo
            // must not be read after that.
            campo = d.monto;
            campo->setValue(1234.5);
            // The field puts a space after the "$", unlike formato_moneda above.
            QCOMPARE(campo->text(), QStringLiteral("$ 1,234.50"));
        }
    }
};

QTEST_MAIN(PruebaIdioma)
#include "test_idioma_qt.moc"
