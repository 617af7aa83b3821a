#pragma once
// Helpers of the counter's screen tests: a shop with a few products, and a
// watcher that answers every modal window as a cashier would, remembering what
// each message box said.
#include "apoyo.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "base/reloj.h"
#include "base/utilidades.h"

#include <QComboBox>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

struct Mensaje {
    QString titulo;
    QString texto;
    bool si_por_omision = false;  // a yes/no box whose default button is "Sí"
};

class Modales {
public:
    // Answers to yes/no questions, in order; once used up every question is answered No.
    std::deque<bool> respuestas;
    std::vector<Mensaje> vistos;
    // Called for any other modal dialog; it fills the dialog and closes it.
    std::function<void(QDialog*)> al_dialogo;
    // A modal dialog the test itself shows and drives (not through exec()).
    QPointer<QWidget> no_tocar;

    Modales() {
        vigia_.setInterval(5);
        QObject::connect(&vigia_, &QTimer::timeout, [this] { mirar(); });
        vigia_.start();
    }

    QStringList titulos() const {
        QStringList t;
        for (const Mensaje& m : vistos) t << m.titulo;
        return t;
    }
    QString ultimo_texto() const { return vistos.empty() ? QString() : vistos.back().texto; }

private:
    void mirar() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == no_tocar || ya_atendido(w)) return;
        atendidos_.emplace_back(w);
        if (auto* caja = qobject_cast<QMessageBox*>(w)) {
            QAbstractButton* si = caja->button(QMessageBox::Yes);
            QAbstractButton* no = caja->button(QMessageBox::No);
            vistos.push_back({caja->windowTitle(), caja->text(), si && caja->defaultButton() == si});
            QAbstractButton* pulsar = nullptr;
            if (si && no) {
                const bool r = !respuestas.empty() && respuestas.front();
                if (!respuestas.empty()) respuestas.pop_front();
                pulsar = r ? si : no;
            } else {
                pulsar = caja->buttons().value(0);
            }
            // Queued: the click opens no nested loop inside this timer's own slot.
            if (pulsar) QMetaObject::invokeMethod(pulsar, "click", Qt::QueuedConnection);
            return;
        }
        if (auto* d = qobject_cast<QDialog*>(w)) {
            QPointer<QDialog> dlg(d);
            auto accion = al_dialogo;
            QTimer::singleShot(0, [dlg, accion] {
                if (!dlg) return;
                if (accion)
                    accion(dlg);
                else
                    dlg->reject();
            });
        }
    }

    QTimer vigia_;
    // Every dialog answered so far: a dialog seen again once a message over it
    // closes is still being driven by its own step and must not get a second one.
    std::vector<QPointer<QWidget>> atendidos_;
    bool ya_atendido(QWidget* w) const {
        for (const auto& a : atendidos_)
            if (a == w) return true;
        return false;
    }
};

// The button of a dialog or page by its text.
inline QPushButton* boton(QWidget* w, const QString& texto) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == texto) return b;
    return nullptr;
}

// A shop: products with sizes and flavours and their stock.
struct Tienda {
    BaseTemporal tmp;
    std::unique_ptr<Database> db = tmp.abrir();

    qint64 producto(const QString& nombre, double precio, const std::vector<DatosVariante>& variantes,
                    const QString& categoria = QStringLiteral("Pasteles"), double costo = 0) {
        DatosProducto p;
        p.nombre = nombre;
        p.categoria = categoria;
        p.precio_venta = precio;
        p.precio_costo = costo;
        return db->agregar_producto_con_variantes(p, variantes);
    }
    static DatosVariante variante(const QString& codigo, qint64 stock, const QString& tamano = {},
                                  const QString& sabor = {}, bool controla = true) {
        DatosVariante v;
        v.codigo = codigo;
        v.stock = stock;
        v.tamano = tamano;
        v.sabor = sabor;
        v.controla_stock = controla;
        v.stock_minimo = 1;
        return v;
    }
    qint64 id_de(const QString& codigo) { return db->variante_por_codigo(codigo)->entero("id"); }
    qint64 stock_de(const QString& codigo) { return db->variante_por_codigo(codigo)->entero("stock"); }
};
