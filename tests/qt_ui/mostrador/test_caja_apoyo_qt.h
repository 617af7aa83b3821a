#pragma once
// Helpers of the counter's screen tests: a shop with a few products; modal dialogs
// are answered by `Modales` (modales.h), as a cashier would.
#include "apoyo.h"
#include "modales.h"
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
