#pragma once
// The one way tests answer modal dialogs. A watcher looks at the modal widget on top
// from a timer while the code under test sits in its exec(), and answers it:
//   - with the next step, each time a different modal comes on top (a dialog seen
//     again once a message over it closed takes the next step too);
//   - once the steps are used up: as a cashier would (`Modales`: yes/no questions
//     from `respuestas`, then No; other message boxes with their first button; any
//     other dialog through `al_dialogo`, once per dialog, or rejected), or else by
//     failing the test, since nobody expected that dialog.
// A dialog left on top longer than the limit also fails the test. Either way the
// dialog is closed at once, and after any failure every dialog that follows is
// rejected and the event loop of the program under test is ended, so a broken test
// fails in seconds instead of hanging. Header-only: only the *_qt tests, which link
// the user interface, include it.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <vector>

// A message box as it was shown.
struct MensajeVisto {
    QString titulo;
    QString texto;
    bool si_por_omision = false;  // a yes/no box whose default button is "Sí"
};

class Respondedor {
public:
    using Paso = std::function<void(QWidget* modal)>;
    // What becomes of a dialog once the steps are used up.
    enum class Despues { fallar, como_cajero };
    static constexpr int MS_POR_DIALOGO = 15000;

    explicit Respondedor(std::deque<Paso> pasos = {}, Despues despues = Despues::fallar,
                         int ms_por_dialogo = MS_POR_DIALOGO)
        : pasos_(std::move(pasos)), despues_(despues), ms_por_dialogo_(ms_por_dialogo), anterior_(activo()) {
        activo() = this;  // the newest watcher answers; an older one waits until it is gone
        QObject::connect(&timer_, &QTimer::timeout, [this] { mirar(); });
        timer_.start(10);
    }
    ~Respondedor() { activo() = anterior_; }
    Respondedor(const Respondedor&) = delete;
    Respondedor& operator=(const Respondedor&) = delete;

    // Answers to yes/no questions once the steps are used up, in order; then No.
    std::deque<bool> respuestas;
    // Any other dialog once the steps are used up; it fills the dialog and closes it.
    std::function<void(QDialog*)> al_dialogo;
    // A modal dialog the test itself shows and drives (not through exec()).
    QPointer<QWidget> no_tocar;

    // Every modal seen, in order: its title (message boxes add ": " and their text).
    QStringList vistos;
    // Every message box seen, in order.
    std::vector<MensajeVisto> mensajes;

    bool terminado() const { return pasos_.empty(); }
    QStringList titulos() const {
        QStringList t;
        for (const MensajeVisto& m : mensajes) t << m.titulo;
        return t;
    }
    QString ultimo_texto() const { return mensajes.empty() ? QString() : mensajes.back().texto; }

private:
    static void cerrar(QWidget* modal) {
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->done(QDialog::Rejected);
        else if (modal)
            modal->close();
    }

    void fallar(QWidget* modal, const QString& porque) {
        const QString texto = porque + QStringLiteral(": «") + modal->windowTitle() + QStringLiteral("» (") +
                              QString::fromLatin1(modal->metaObject()->className()) + u')';
        QTest::qFail(qPrintable(texto), __FILE__, __LINE__);
        cerrar(modal);
    }

    static Respondedor*& activo() {
        static Respondedor* actual = nullptr;
        return actual;
    }

    void mirar() {
        if (activo() != this) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (QTest::currentTestFailed()) {
            // Nothing waits for the user any more: every dialog ends at once, and so does
            // the event loop of a program under test once no dialog is left.
            if (modal)
                cerrar(modal);
            else
                QCoreApplication::exit(99);
            return;
        }
        if (!modal || modal == no_tocar) {
            volviendo_ = nullptr;
            return;
        }
        if (modal != arriba_) {
            // A dialog answered before, back on top: closing the message over it hides
            // that message a moment before its loop ends, and the code that showed it
            // may open the next one at once. Only a dialog still on top at the next
            // look has really come back.
            if (ya_atendido(modal) && volviendo_ != modal) {
                volviendo_ = modal;
                return;
            }
            volviendo_ = nullptr;
            arriba_ = modal;
            desde_.start();
            atender(modal);
        } else if (desde_.elapsed() > ms_por_dialogo_) {
            fallar(modal, QStringLiteral("Un diálogo siguió abierto %1 ms").arg(ms_por_dialogo_));
        }
    }

    void atender(QWidget* modal) {
        auto* caja = qobject_cast<QMessageBox*>(modal);
        if (!pasos_.empty()) {
            anotar(modal, caja);
            atendidos_.emplace_back(modal);
            // Run from a timer of its own: a step that opens another dialog (a nested
            // loop) must leave this timer free to answer that one.
            QTimer::singleShot(0, modal, [modal, paso = std::move(pasos_.front())] { paso(modal); });
            pasos_.pop_front();
            return;
        }
        if (ya_atendido(modal)) return;  // still driven by the answer it got
        if (despues_ == Despues::fallar) {
            anotar(modal, caja);
            fallar(modal, QStringLiteral("Diálogo sin respuesta prevista"));
            return;
        }
        anotar(modal, caja);
        atendidos_.emplace_back(modal);
        if (caja) {
            QAbstractButton* si = caja->button(QMessageBox::Yes);
            QAbstractButton* no = caja->button(QMessageBox::No);
            QAbstractButton* boton = caja->buttons().value(0);
            if (si && no) {
                const bool r = !respuestas.empty() && respuestas.front();
                if (!respuestas.empty()) respuestas.pop_front();
                boton = r ? si : no;
            }
            // Queued: the click opens no nested loop inside this timer's own slot.
            QPointer<QAbstractButton> pulsar(boton);
            QTimer::singleShot(0, caja, [pulsar] {
                if (pulsar) pulsar->click();
            });
            return;
        }
        QPointer<QDialog> dlg(qobject_cast<QDialog*>(modal));
        if (!dlg) return;
        QTimer::singleShot(0, dlg, [dlg, accion = al_dialogo] {
            if (!dlg) return;
            if (accion)
                accion(dlg);
            else
                dlg->reject();
        });
    }

    void anotar(QWidget* modal, QMessageBox* caja) {
        if (qEnvironmentVariableIsSet("DORVENA_VER_MODALES"))
            qDebug() << "modal:" << modal->metaObject()->className() << modal->windowTitle();
        vistos << (caja ? modal->windowTitle() + QStringLiteral(": ") + caja->text() : modal->windowTitle());
        if (caja) {
            QAbstractButton* si = caja->button(QMessageBox::Yes);
            mensajes.push_back({caja->windowTitle(), caja->text(), si && caja->defaultButton() == static_cast<QPushButton*>(si)});
        }
    }

    bool ya_atendido(QWidget* w) const {
        for (const auto& a : atendidos_)
            if (a == w) return true;
        return false;
    }

    std::deque<Paso> pasos_;
    Despues despues_;
    int ms_por_dialogo_;
    Respondedor* anterior_;
    QPointer<QWidget> arriba_;
    QPointer<QWidget> volviendo_;
    QElapsedTimer desde_;
    // Dialogs answered so far: once the steps are used up, one seen again after a
    // message over it closed is still being driven by its answer and gets no other.
    std::vector<QPointer<QWidget>> atendidos_;
    QTimer timer_;
};

// Answers every modal dialog as a cashier would (see Respondedor), from the first one.
class Modales : public Respondedor {
public:
    Modales() : Respondedor({}, Despues::como_cajero) {}
};

// A step for a dialog of type T: fails the test when another kind of dialog is on top.
template <typename T>
Respondedor::Paso con(std::function<void(T*)> responder) {
    return [responder](QWidget* modal) {
        T* d = qobject_cast<T*>(modal);
        QVERIFY2(d, qPrintable(QStringLiteral("Se esperaba otro diálogo que «%1» (%2)")
                                   .arg(modal->windowTitle(), QString::fromLatin1(modal->metaObject()->className()))));
        responder(d);
    };
}

// Presses the message box's button with that text ("Sí", "No", "Aceptar").
inline void pulsar(QWidget* modal, const QString& texto) {
    if (auto* caja = qobject_cast<QMessageBox*>(modal))
        for (QAbstractButton* b : caja->buttons())
            if (b->text() == texto) {
                b->click();
                return;
            }
    QFAIL(qPrintable(QStringLiteral("No hay botón «%1» en «%2»").arg(texto, modal->windowTitle())));
}
