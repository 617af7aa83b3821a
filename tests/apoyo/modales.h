#pragma once
// Answers the modal dialogs a screen opens, one step per dialog, from a timer:
// each step gets the dialog on top and answers whether it handled it.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <QDialog>
#include <deque>
#include <functional>

class Respondedor {
public:
    using Paso = std::function<void(QWidget* modal)>;

    explicit Respondedor(std::deque<Paso> pasos) : pasos_(std::move(pasos)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { mirar(); });
        timer_.start(15);
    }
    // Titles of the dialogs seen, in order (message boxes add ": " and their text).
    QStringList vistos;
    bool terminado() const { return pasos_.empty(); }

private:
    void mirar() {
        QWidget* modal = QApplication::activeModalWidget();
        // After a failed check nothing waits for the user: every dialog ends at once.
        if (QTest::currentTestFailed()) {
            if (auto* d = qobject_cast<QDialog*>(modal)) {
                d->done(QDialog::Rejected);
            } else if (!salida_pedida_) {
                salida_pedida_ = true;
                QCoreApplication::exit(99);  // the event loop of the program under test
            }
            return;
        }
        if (!modal || modal == ultimo_ || pasos_.empty()) return;
        ultimo_ = modal;
        if (qEnvironmentVariableIsSet("DORVENA_VER_MODALES")) qDebug() << "modal:" << modal->metaObject()->className() << modal->windowTitle();
        auto* caja = qobject_cast<QMessageBox*>(modal);
        vistos << (caja ? modal->windowTitle() + QStringLiteral(": ") + caja->text() : modal->windowTitle());
        // Run from a timer of its own: a step that opens another dialog (a nested
        // loop) must leave this timer free to answer that one.
        QTimer::singleShot(0, modal, [modal, paso = std::move(pasos_.front())] { paso(modal); });
        pasos_.pop_front();
    }
    std::deque<Paso> pasos_;
    QPointer<QWidget> ultimo_;
    bool salida_pedida_ = false;
    QTimer timer_;
};

// Presses the message box's button with that text ("Sí", "No", "Aceptar").
inline void pulsar(QWidget* modal, const QString& texto) {
    if (auto* caja = qobject_cast<QMessageBox*>(modal))
        for (QAbstractButton* b : caja->buttons())
            if (b->text() == texto) {
                b->click();
                return;
            }
}
