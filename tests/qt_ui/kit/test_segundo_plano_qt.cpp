// Slow work off the interface thread: the result reaches a window that still exists,
// a window closed before the result hears nothing (and nothing breaks), errors go
// through the guard, and nothing is left running at the end.
#include "apoyo.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <QtTest>
#include <QTimer>
#include <future>
#include <optional>

class PruebaSegundoPlano : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(segundo_plano::esperar_todo(5000)); }

    // While the call runs, the interface thread keeps turning, the cursor says busy and
    // the button is off; the result comes back to the window, on its own thread.
    void el_resultado_llega_a_la_ventana_viva() {
        QWidget ventana;
        auto* boton = new QPushButton(QStringLiteral("Imprimir"), &ventana);
        std::promise<void> soltar;
        std::shared_future<void> suelta = soltar.get_future().share();
        QThread* hilo_del_trabajo = nullptr;
        std::optional<int> recibido;
        QThread* hilo_del_resultado = nullptr;
        segundo_plano::correr<int>(
            &ventana,
            [&hilo_del_trabajo, suelta] {
                hilo_del_trabajo = QThread::currentThread();
                suelta.wait();
                return 42;
            },
            [&](int n) {
                recibido = n;
                hilo_del_resultado = QThread::currentThread();
            },
            boton);
        QVERIFY(!boton->isEnabled());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QCOMPARE(segundo_plano::en_curso(), 1);
        bool turno = false;
        QTimer::singleShot(0, [&] { turno = true; });
        QTRY_VERIFY(turno);  // the event loop is not held by the call
        QVERIFY(!recibido);
        soltar.set_value();
        QTRY_COMPARE(recibido, std::optional<int>(42));
        QCOMPARE(hilo_del_resultado, QThread::currentThread());
        QVERIFY(hilo_del_trabajo != QThread::currentThread());
        QVERIFY(boton->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QTRY_COMPARE(segundo_plano::en_curso(), 0);
    }

    // Work of the program's own shows no busy cursor; its widget is still held off.
    void sin_aviso_no_hay_cursor() {
        QWidget ventana;
        auto* boton = new QPushButton(QStringLiteral("Respaldar"), &ventana);
        std::promise<void> soltar;
        std::shared_future<void> suelta = soltar.get_future().share();
        bool recibido = false;
        segundo_plano::correr<int>(
            &ventana, [suelta] {
                suelta.wait();
                return 1;
            },
            [&](int) { recibido = true; }, boton, segundo_plano::Aviso::ninguno);
        QCOMPARE(segundo_plano::en_curso(), 1);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!boton->isEnabled());
        soltar.set_value();
        QTRY_VERIFY(recibido);
        QVERIFY(boton->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QTRY_COMPARE(segundo_plano::en_curso(), 0);
    }

    // The window goes before the answer: nothing is delivered, nothing breaks, the
    // busy cursor goes away.
    void una_ventana_cerrada_antes_no_recibe_nada() {
        auto ventana = std::make_unique<QWidget>();
        std::promise<void> soltar;
        std::shared_future<void> suelta = soltar.get_future().share();
        bool llamado = false;
        segundo_plano::correr<QString>(
            ventana.get(),
            [suelta] {
                suelta.wait();
                return QStringLiteral("listo");
            },
            [&](QString) { llamado = true; }, new QPushButton(ventana.get()));
        ventana.reset();
        soltar.set_value();
        QTRY_COMPARE(segundo_plano::en_curso(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!llamado);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // An error of the call reaches the window as the guard shows it.
    void un_error_se_muestra_con_la_guardia() {
        QWidget ventana;
        messagebox::Silenciar s;
        bool llamado = false;
        segundo_plano::correr<int>(
            &ventana, []() -> int { throw std::runtime_error("sin papel"); }, [&](int) { llamado = true; });
        QTRY_COMPARE(s.registro().size(), size_t(1));
        QCOMPARE(s.registro()[0].texto, messagebox::FRASE_GENERAL + QStringLiteral("\nsin papel"));
        QVERIFY(!llamado);
    }

    // A call that needs the store opens its own connection on the same file.
    void con_su_propia_base() {
        BaseTemporal tmp;
        auto db = tmp.abrir();
        QWidget ventana;
        std::optional<bool> otra_conexion;
        segundo_plano::correr_con_base<bool>(
            &ventana, tmp.ruta(),
            [&db](Database& propia) {
                propia.set_config(QStringLiteral("desde_el_hilo"), QStringLiteral("sí"));
                return &propia != db.get();
            },
            [&](bool distinta) { otra_conexion = distinta; });
        QTRY_VERIFY(otra_conexion.has_value());
        QVERIFY(*otra_conexion);
        QCOMPARE(db->get_config(QStringLiteral("desde_el_hilo")), QStringLiteral("sí"));
    }

    // At the end the program waits for what is still running, at most the time given.
    void al_salir_no_queda_nada_corriendo() {
        QWidget ventana;
        std::promise<void> soltar;
        std::shared_future<void> suelta = soltar.get_future().share();
        segundo_plano::correr<int>(
            &ventana,
            [suelta] {
                suelta.wait();
                return 1;
            },
            [](int) {});
        QVERIFY(!segundo_plano::esperar_todo(50));  // still held: not waited for beyond the bound
        QCOMPARE(segundo_plano::en_curso(), 1);
        soltar.set_value();
        QVERIFY(segundo_plano::esperar_todo(10000));
        QCOMPARE(segundo_plano::en_curso(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(PruebaSegundoPlano)
#include "test_segundo_plano_qt.moc"
