// Button and page tips: the same button finds its tip whatever its emoji or count.
#include "qt_ui/kit/ayudas_qt.h"

#include <QtTest>

// Checks that a button caption is reduced to a plain lower-case key and that a caption or page key
// leads to the expected tip, or to none. Each _data slot fills a table, and QtTest calls the slot
// of the same name once per row. The first pair tests _normalizar on its own, so when a tip is not
// found it shows whether the key or the lookup is at fault.
class TestAyudas : public QObject {
    Q_OBJECT

private slots:
    void normalizar_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("clave");
        QTest::newRow("cuenta entre parentesis") << "⏸ En espera (3)" << "en espera";
        QTest::newRow("cuenta con blancos") << "En espera ( 12 )" << "en espera";
        QTest::newRow("emoji y acento") << "↩ Devolución" << "devolución";
        QTest::newRow("signos fuera") << "+ Vaciar!" << "vaciar";
        QTest::newRow("guion y diagonal se quedan") << "Entradas/Salidas - hoy" << "entradas/salidas - hoy";
        // Brackets around a word are not a count: the signs go but the word stays, while "(3)"
        // above disappears whole.
        QTest::newRow("parentesis sin numero") << "Cobrar (tarjeta)" << "cobrar tarjeta";
    }
    void normalizar() {
        QFETCH(QString, texto);
        QFETCH(QString, clave);
        QCOMPARE(ayudas::_normalizar(texto), clave);
    }

    void ayuda_de_cada_boton_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("tiene");
        QTest::addColumn<QString>("empieza");
        QTest::newRow("espera con cuenta") << "🕐 En espera (3)" << true << "Recupera una venta";
        QTest::newRow("venta en espera") << "⏸ Venta en espera" << true << "Guarda lo que hay";
        QTest::newRow("servicio") << "✨ Servicio" << true << "Cobrar algo que no está";
        QTest::newRow("cobrar en terminal") << "💳 Cobrar en terminal" << true << "Manda el cobro";
        QTest::newRow("quitar") << "Quitar" << false << "";
        QTest::newRow("guardar") << "Guardar" << false << "";
        QTest::newRow("cancelar") << "Cancelar" << false << "";
        QTest::newRow("finalizar venta") << "Finalizar venta" << false << "";
    }
    void ayuda_de_cada_boton() {
        QFETCH(QString, texto);
        QFETCH(bool, tiene);
        QFETCH(QString, empieza);
        const auto ayuda = ayudas::ayuda_de(texto);
        QCOMPARE(bool(ayuda), tiene);
        // The tip is optional and is dereferenced only when present; in the rows without one,
        // empieza is not looked at.
        if (ayuda) QVERIFY(ayuda->startsWith(empieza));
    }

    void ayudas_de_pagina() {
        QVERIFY(ayudas::ayuda_de_pagina(QStringLiteral("app_movil"))->startsWith(QStringLiteral("El teléfono")));
        QVERIFY(!ayudas::ayuda_de_pagina(QStringLiteral("configuracion")));
    }
};

QTEST_MAIN(TestAyudas)
#include "test_ayudas_qt.moc"
