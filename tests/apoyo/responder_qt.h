#pragma once
// Answers the next modal widget of type T (a message box, a dialog) from a timer,
// while the code under test sits in its exec(). Header-only: only the *_qt tests,
// which link the user interface, include it.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

template <typename T>
void responder_cuando_abra(std::function<void(T*)> responder, int intentos = 200) {
    auto quedan = std::make_shared<int>(intentos);
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, quedan, responder] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            QPointer<QWidget> abierto(w);
            responder(w);
            // A responder that failed a check must not leave the test waiting on the box.
            QTimer::singleShot(200, qApp, [abierto] {
                if (abierto && abierto->isVisible()) abierto->close();
            });
        } else if (--*quedan <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}
