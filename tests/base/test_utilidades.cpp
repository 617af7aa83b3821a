// Vocabularies, money and dates: the small helpers every screen leans on.
#include "almacen/database.h"
#include "base/utilidades.h"

#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Each slot ending in _data fills a table for the slot of the same name, which Qt Test then runs
// once per row. The other slots hold their cases inline. Times that depend on "now" get a fixed
// moment, so results don't change with the clock.
class PruebaUtilidades : public QObject {
    Q_OBJECT

private slots:
    void redondeo_data() {
        QTest::addColumn<double>("monto");
        QTest::addColumn<double>("pesos");
        QTest::newRow("media sube") << 10.5 << 11.0;
        QTest::newRow("abajo de media") << 10.49 << 10.0;
        // Halves go towards the larger number, not away from zero: 10.5 gives 11, but -2.5 gives
        // -2.
        QTest::newRow("negativo a medias") << -2.5 << -2.0;
        QTest::newRow("entero") << 350.0 << 350.0;
        // In doubles this sum lands on 10.5 itself, so it rounds up to 11.
        QTest::newRow("binario cerca de media") << 0.1 + 0.2 + 10.2 << 11.0;
    }
    void redondeo() {
        QFETCH(double, monto);
        QFETCH(double, pesos);
        QCOMPARE(redondear_moneda(monto), pesos);
    }

    void dos_decimales_data() {
        QTest::addColumn<double>("monto");
        QTest::addColumn<double>("esperado");
        // %.2f of the binary value: 2.675 is stored below the half, 1.005 too.
        QTest::newRow("2.675") << 2.675 << 2.67;
        QTest::newRow("1.005") << 1.005 << 1.0;
        // 0.125 is exact in binary, a true tie, and goes to the even digit: 0.12, not 0.13.
        QTest::newRow("0.125") << 0.125 << 0.12;
        // 33.335 is stored slightly above the half, so unlike 2.675 it goes up.
        QTest::newRow("33.335") << 33.335 << 33.34;
        QTest::newRow("negativo") << -1.239 << -1.24;
    }
    void dos_decimales() {
        QFETCH(double, monto);
        QFETCH(double, esperado);
        // QCOMPARE allows doubles a tiny relative difference; the exact comparison is made in
        // dos_decimales_como_se_imprime.
        QCOMPARE(redondear_2(monto), esperado);
    }

    // Whatever road it takes, the rounding is the one "%.2f" prints of the binary value.
    void dos_decimales_como_se_imprime() {
        // Hand-picked edges: both zeros, sums with binary error, values near a half cent and
        // amounts large enough to strain a shortcut through scaled integers.
        std::vector<double> montos = {0.0, -0.0, 0.1 + 0.2, 1e13, 123456789.125, -0.005, 0.015, 1e15, 9.995};
        // The step of 7 shares no factor with 10, so the last digit of k takes every value. For
        // each k the list gets whole cents, a value near the half cent, the same cents reached by
        // multiplication (which may differ in the last bit), thousandths, and larger amounts up to
        // about 3.5 million.
        for (int k = -100000; k <= 100000; k += 7) {
            montos.push_back(k / 100.0);
            montos.push_back(k / 100.0 + 0.005);
            montos.push_back(k * 0.01);
            montos.push_back(k / 1000.0);
            montos.push_back(k * 35.5);
        }
        for (const double m : montos) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", m);
            // Printing and reading back use the same C locale, so the decimal separator agrees on
            // both sides.
            const double impreso = std::strtod(buf, nullptr);
            const double r = redondear_2(m);
            // The sign is compared apart because 0.0 == -0.0 is true: -0.0 prints as "-0.00" and
            // must come back negative. The printed text is the failure message.
            QVERIFY2(r == impreso && std::signbit(r) == std::signbit(impreso), buf);
        }
    }

    void moneda_data() {
        QTest::addColumn<double>("monto");
        QTest::addColumn<QString>("texto");
        QTest::newRow("miles") << 1234.5 << "$1,234.50";
        QTest::newRow("cero") << 0.0 << "$0.00";
        QTest::newRow("millones") << 1234567.891 << "$1,234,567.89";
        QTest::newRow("cien") << 100.0 << "$100.00";
        // The minus sign goes after the dollar sign.
        QTest::newRow("negativo") << -45.0 << "$-45.00";
        // -0.001 rounds to zero cents, and the text must not keep the minus of a negative zero.
        QTest::newRow("menos cero") << -0.001 << "$0.00";
    }
    void moneda() {
        QFETCH(double, monto);
        QFETCH(QString, texto);
        QCOMPARE(formato_moneda(monto), texto);
    }

    void metodos_de_pago() {
        // The label "Pedido especial" is stored as "Apartado", and etiqueta_metodo_pago turns it
        // back; the other methods tried here pass through both unchanged.
        QCOMPARE(metodo_pago_guardado(QStringLiteral("Pedido especial")), QStringLiteral("Apartado"));
        QCOMPARE(metodo_pago_guardado(QStringLiteral("Tarjeta")), QStringLiteral("Tarjeta"));
        QCOMPARE(etiqueta_metodo_pago(QStringLiteral("Apartado")), QStringLiteral("Pedido especial"));
        QCOMPARE(etiqueta_metodo_pago(QStringLiteral("Efectivo")), QStringLiteral("Efectivo"));
    }

    void horas_de_entrega() {
        // Half-hour steps from 07:00 to 21:30 make 29 intervals, hence 30 entries.
        QCOMPARE(HORAS_ENTREGA.size(), 30);
        QCOMPARE(HORAS_ENTREGA.first(), QStringLiteral("07:00"));
        QCOMPARE(HORAS_ENTREGA.last(), QStringLiteral("21:30"));
        QVERIFY(HORAS_ENTREGA.contains(HORA_ENTREGA_POR_OMISION));
        QCOMPARE(unir_fecha_hora(QStringLiteral(" 2026-08-25 "), QStringLiteral("18:00")),
                 QStringLiteral("2026-08-25 18:00"));
        // Without an hour the date stands alone, but an hour without a date gives an empty text.
        QCOMPARE(unir_fecha_hora(QStringLiteral("2026-08-25"), QString()), QStringLiteral("2026-08-25"));
        QCOMPARE(unir_fecha_hora(QString(), QStringLiteral("18:00")), QString());
        QCOMPARE(_separar_fecha_hora(QStringLiteral("2026-08-25  18:00 ")),
                 (std::pair<QString, QString>{"2026-08-25", "18:00"}));
    }

    void horas_para_la_entrega() {
        const QDateTime ahora(QDate(2026, 8, 25), QTime(12, 0));
        // A date with no hour counts until 23:59 of that day: from 12:00 that is 11 hours and 59
        // minutes.
        QCOMPARE(*horas_para_entrega(QStringLiteral("2026-08-25"), ahora), 11.0 + 59.0 / 60.0);
        QCOMPARE(*horas_para_entrega(QStringLiteral("2026-08-25 18:00"), ahora), 6.0);
        // A day-first date with slashes isn't read at all: the result is empty rather than zero
        // hours, which would mean due now.
        QVERIFY(!horas_para_entrega(QStringLiteral("25/08/2026 18:00"), ahora));
        QVERIFY(!horas_para_entrega(QString(), ahora));
    }

    void tiempo_que_falta_data() {
        QTest::addColumn<QString>("entrega");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("color");
        // With noon as "now", the rows cover each colour: red at half an hour, orange at 3 hours,
        // green from 5 hours on, and red again once overdue.
        QTest::newRow("media hora") << "2026-08-25 12:30" << "faltan 30 min" << "#c62828";
        QTest::newRow("tres horas") << "2026-08-25 15:00" << "faltan 3 h" << "#ef6c00";
        QTest::newRow("cinco horas") << "2026-08-25 17:00" << "faltan 5 h" << "#2e7d32";
        QTest::newRow("dos días") << "2026-08-27 12:00" << "faltan 2 d" << "#2e7d32";
        QTest::newRow("vencida por horas") << "2026-08-25 09:00" << "⚠ vencida hace 3 h" << "#c62828";
        // From the 23rd at 10:00 to the 25th at 12:00 are 50 hours, shown as 2 whole days; the 3
        // overdue hours above stay in hours.
        QTest::newRow("vencida 50 h") << "2026-08-23 10:00" << "⚠ vencida hace 2 d" << "#c62828";
        QTest::newRow("sin fecha") << "" << "" << "#555555";
    }
    void tiempo_que_falta() {
        QFETCH(QString, entrega);
        QFETCH(QString, texto);
        QFETCH(QString, color);
        const auto [t, c] = texto_faltan(entrega, QDateTime(QDate(2026, 8, 25), QTime(12, 0)));
        QCOMPARE(t, texto);
        QCOMPARE(c, color);
    }

    void fecha_en_palabras_data() {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QString>("hora");
        QTest::newRow("con hora") << "2026-08-25 18:00" << "martes 25 de agosto" << "18:00";
        QTest::newRow("día sin cero") << "2026-01-04" << "domingo 4 de enero" << "";
        // Text that can't be read as a date comes back as it was, with an empty hour.
        QTest::newRow("ilegible") << "mañana" << "mañana" << "";
        QTest::newRow("vacía") << "" << "" << "";
    }
    void fecha_en_palabras() {
        QFETCH(QString, valor);
        QFETCH(QString, fecha);
        QFETCH(QString, hora);
        // The :: is needed because this slot has the same name as the function under test and
        // would hide it.
        QCOMPARE(::fecha_en_palabras(valor), (std::pair<QString, QString>{fecha, hora}));
    }

    void nombres_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("tres_palabras");
        QTest::addColumn<bool>("valido");
        // The double blank adds no empty word, so this still counts as two.
        QTest::newRow("dos con doble blanco") << "Ana  López" << false << true;
        QTest::newRow("tres con doble blanco") << "Ana  López  Núñez" << true << true;
        QTest::newRow("apóstrofo y guion") << "María O'Neil Pérez-Gómez" << true << true;
        // The two checks are independent: "2" counts as a word, yet the digit makes the name
        // invalid.
        QTest::newRow("cifras") << "Ana 2 Pérez" << true << false;
        // An empty name passes the character check, so that check alone doesn't make a name
        // mandatory.
        QTest::newRow("vacío") << "" << false << true;
        QTest::newRow("emoji") << "Ana 🎂 Pérez" << true << false;
    }
    void nombres() {
        QFETCH(QString, nombre);
        QFETCH(bool, tres_palabras);
        QFETCH(bool, valido);
        QCOMPARE(_nombre_tiene_al_menos_3_palabras(nombre), tres_palabras);
        QCOMPARE(_validar_texto_nombre(nombre), valido);
    }

    void descuentos_y_atajos() {
        QCOMPARE(_formato_descuento(10), QStringLiteral("10%"));
        QCOMPARE(_formato_descuento(12.5), QStringLiteral("12.5%"));
        QCOMPARE(_formato_descuento(0), QStringLiteral("0%"));
        // A missing discount reads the same as a discount of zero.
        QCOMPARE(_formato_descuento(std::nullopt), QStringLiteral("0%"));
        // A bare name gets the "tab:" prefix, while a destination that already starts with
        // "accion:" or "tab:" stays as it is.
        QCOMPARE(_normalizar_destino_atajo(QStringLiteral("clientes")), QStringLiteral("tab:clientes"));
        QCOMPARE(_normalizar_destino_atajo(QStringLiteral("accion:corte")), QStringLiteral("accion:corte"));
        QCOMPARE(_normalizar_destino_atajo(QStringLiteral("tab:ventas")), QStringLiteral("tab:ventas"));
    }
};

QTEST_GUILESS_MAIN(PruebaUtilidades)
#include "test_utilidades.moc"
