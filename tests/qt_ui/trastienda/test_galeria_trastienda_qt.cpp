// The back office's screens drawn offscreen at 1366 x 768 over the sample catalogue,
// in the light and the dark sheet: the state colours and the debt line must reach
// the pixels in both. With DORVENA_GALERIA set to a folder, each picture is also
// saved there as PNG for a person to look at.
#include "apoyo.h"
#include "galeria.h"
#include "almacen/database.h"
#include "base/reloj.h"
#include "qt_ui/kit/estilos_qt.h"
#include "modales.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "qt_ui/trastienda/compras_qt.h"
#include "qt_ui/trastienda/inventario_qt.h"
#include "qt_ui/trastienda/pedidos_qt.h"
#include "qt_ui/trastienda/personas_qt.h"
#include "qt_ui/trastienda/promociones_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLabel>
#include <QtTest>

using galeria::tema;
using galeria::tiene_color;

// Each test runs once per theme, builds a page or dialog over the sample shop, takes its picture
// and looks for given colours in the pixels, next to a few checks on figures and widths. Dialogs
// take their sheet from a parent widget that carries the light or the dark one, while pages
// receive the theme as an argument. The orders stored before each test supply the debts, payments
// and states that the pictures and sums rely on. The last test leaves pictures aside and follows
// the exports into their preview.
class PruebaGaleria : public PruebaConTiendaDeEjemplo {
    Q_OBJECT

    QWidget padre_claro_;
    // Never shown: the two parents exist to pass their style sheet down to the dialogs created
    // under them.
    QWidget padre_oscuro_;

    QWidget* padre(bool oscuro) { return oscuro ? &padre_oscuro_ : &padre_claro_; }

    // Sets both sheets and stores three orders of 650. The first two leave 200 each and the third
    // is paid in full, so with the later payment of 100 the debts are 350 and 450. It needs at
    // least three clients in the sample shop.
    void preparar() override {
        padre_claro_.setStyleSheet(es::hoja(false));
        padre_oscuro_.setStyleSheet(es::hoja(true));
        // Three orders: one pending and owing, one ready and owing, one delivered and paid.
        const Variante v = db->buscar_variantes({}).front();
        const auto clientes = db->listar_clientes();
        RenglonCarrito r{.variante_id = v.entero("id"), .producto_id = v.entero("producto_id"),
                         .nombre = v.texto("nombre_producto"), .cantidad = 1, .precio_unitario = 650};
        const char* instrucciones[] = {"Feliz cumpleaños Sofía, rosa y blanco", "Sin nuez", "Entregar a las 5"};
        // The index decides everything about an order: client, instructions, delivery day (11, 12
        // or 13 March), amount paid and how far its state advances.
        for (int i = 0; i < 3; ++i) {
            const qint64 id = db->registrar_venta(
                {r}, METODO_PEDIDO, clientes[size_t(i)].texto("nombre"), i == 2 ? 650.0 : 200.0,
                QStringLiteral("ana"),
                {.cliente_id = clientes[size_t(i)].entero("id"),
                 .fecha_entrega = QStringLiteral("2026-03-1%1 18:00").arg(i + 1),
                 .instrucciones = QString::fromUtf8(instrucciones[i])});
            // The third order passes through ready before delivered; the first keeps the state it
            // was registered with.
            if (i >= 1) db->actualizar_estado_pedido(id, QStringLiteral("Listo para entregar"));
            if (i == 2) db->actualizar_estado_pedido(id, QStringLiteral("Entregado"));
        }
        // Names the order by its literal id, so it counts on the first order above being sale
        // number 1 in the database.
        db->registrar_abono(1, 100, QStringLiteral("beto"));
    }

private slots:
    // Supplies the theme rows, with the bool column "oscuro" that the tests fetch. The other data
    // functions call this one, so a change to the themes reaches them all.
    void pedidos_data() {
        galeria::temas();
    }
    void pedidos() {
        QFETCH(bool, oscuro);
        DialogoPedidosEspeciales w(padre(oscuro), *db);
        // Makes it stand as a window of its own, while the parent still supplies the style sheet.
        w.setWindowFlag(Qt::Window);
        const QImage img = galeria::foto_de_pagina(&w, QStringLiteral("pedidos_") + tema(oscuro));
        // Every state's pale colour paints its rows, in both themes; the debt line is red.
        for (const auto& [estado, c] : pedidos_qt::COLORES_ESTADO()) QVERIFY2(tiene_color(img, c.palido), qPrintable(estado));
        // 350 left on the first order and 450 on the second; the delivered one owes nothing and is
        // not counted.
        QCOMPARE(w.linea_deuda()->text(), QStringLiteral("Por cobrar: 2 pedidos deben $800.00"));
        QVERIFY(tiene_color(img, es::PELIGRO));
        w.elegir_estado(QStringLiteral("Listo para entregar"));
        const QImage filtrado = galeria::foto_de_pagina(&w, QStringLiteral("pedidos_filtro_") + tema(oscuro));
        // The full list is searched for the pale row colours; once a state is chosen, its strong
        // colour has to appear too.
        QVERIFY(tiene_color(filtrado, pedidos_qt::COLORES_ESTADO().at(QStringLiteral("Listo para entregar")).fuerte));
    }

    void abono_e_historiales_data() { pedidos_data(); }
    void abono_e_historiales() {
        QFETCH(bool, oscuro);
        DialogoRegistrarAbono a(padre(oscuro), QStringLiteral("Lupita Ramírez"), 150, true);
        a.setWindowFlag(Qt::Window);
        const QImage img = galeria::foto_mostrada(&a, QStringLiteral("abono_") + tema(oscuro));
        QVERIFY(tiene_color(img, es::EXITO));
        QVERIFY(a.width() >= 460);

        DialogoHistorialPagosGlobal h(padre(oscuro), *db);
        h.setWindowFlag(Qt::Window);
        galeria::foto_de_pagina(&h, QStringLiteral("historial_pagos_") + tema(oscuro));
        // The three amounts paid on placing the orders count as payments, together with the later
        // 100.
        QCOMPARE(h.modelo()->rowCount(), 4);
    }

    void clientes_data() { pedidos_data(); }
    void clientes() {
        QFETCH(bool, oscuro);
        TabClientes p(*db, {}, oscuro);
        const QImage img = galeria::foto_de_pagina(&p, QStringLiteral("clientes_") + tema(oscuro));
        QVERIFY(tiene_color(img, es::EXITO));  // "+ Agregar cliente"
        QVERIFY(p.modelo->rowCount() > 0);
        FormularioCliente f(&p, *db, db->listar_clientes().front());
        f.setWindowFlag(Qt::Window);
        // Ticked before the picture, so the form is drawn with a credit limit in use.
        f.tiene_limite->setChecked(true);
        galeria::foto_mostrada(&f, QStringLiteral("cliente_form_") + tema(oscuro));
        QVERIFY(f.width() >= 720);
        DialogoHistorialCompras hc(&p, *db, db->listar_clientes().front());
        hc.setWindowFlag(Qt::Window);
        galeria::foto_de_pagina(&hc, QStringLiteral("cliente_historial_") + tema(oscuro));
    }

    void catalogo_data() { pedidos_data(); }
    // Stock equal to the minimum already counts as low: 2 of 2 must paint the row and bring it to
    // the top. The change is written straight to the table and committed before the page is built,
    // so the page loads it.
    void catalogo() {
        QFETCH(bool, oscuro);
        // One size/flavour at its minimum: red first in the inventory, in both themes.
        const Variante v = db->buscar_variantes({}).back();
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET stock = 2, stock_minimo = 2, controla_stock = 1, "
                                           "alerta_stock = 1 WHERE id = ?"),
                            {v.entero("id")});
        db->conn->commit();
        TabInventario inv(*db, {}, oscuro);
        const QImage img = galeria::foto_de_pagina(&inv, QStringLiteral("inventario_") + tema(oscuro));
        // Each theme has its own low-stock background, so the colour looked for depends on the
        // theme.
        QVERIFY(tiene_color(img, oscuro ? inventario_qt::FONDO_STOCK_BAJO_OSCURO : inventario_qt::FONDO_STOCK_BAJO));
        QCOMPARE(inv.modelo->filas.front().entero("id"), v.entero("id"));

        FormularioProducto f(&inv, *db, db->obtener_producto(v.entero("producto_id")), db->obtener_variante(v.entero("id")));
        f.setWindowFlag(Qt::Window);
        galeria::foto_mostrada(&f, QStringLiteral("producto_form_") + tema(oscuro));
        QVERIFY(f.width() >= 720);

        DialogoAgregarStock st(&inv, *db, *db->obtener_variante(v.entero("id")));
        st.setWindowFlag(Qt::Window);
        galeria::foto_mostrada(&st, QStringLiteral("stock_") + tema(oscuro));
        // The 2 pieces in stock plus the 1 the dialog proposes before anything is typed.
        QCOMPARE(st.queda_en->text(), QStringLiteral("Queda en: 3"));

        TabProveedores prov(*db, {}, oscuro);
        galeria::foto_de_pagina(&prov, QStringLiteral("proveedores_") + tema(oscuro));
        TabEmpleados emp(*db, {}, oscuro);
        galeria::foto_de_pagina(&emp, QStringLiteral("empleados_") + tema(oscuro));
        TabServicios ser(*db, {}, oscuro);
        galeria::foto_de_pagina(&ser, QStringLiteral("servicios_") + tema(oscuro));
        QVERIFY(ser.modelo->rowCount() > 0);
    }

    void compras_data() { pedidos_data(); }
    void compras() {
        QFETCH(bool, oscuro);
        TabCompras c(*db, {}, oscuro);
        // A broad search, so the picture is taken with the capture area in use.
        c.busqueda->setText(QStringLiteral("a"));
        const QImage img = galeria::foto_de_pagina(&c, QStringLiteral("compras_") + tema(oscuro));
        QVERIFY(tiene_color(img, es::EXITO));  // "Registrar compra"
        DialogoEditarLista e(&c, *db);
        e.setWindowFlag(Qt::Window);
        galeria::foto_de_pagina(&e, QStringLiteral("lista_") + tema(oscuro));
        DialogoListasCompra l(&c, *db);
        l.setWindowFlag(Qt::Window);
        galeria::foto_de_pagina(&l, QStringLiteral("listas_") + tema(oscuro));
        TabPromociones promo(*db, {}, oscuro);
        galeria::foto_de_pagina(&promo, QStringLiteral("promociones_") + tema(oscuro));
        QVERIFY(promo.caja);
        DialogoCambioDePrecio precio(&c, QStringLiteral("Pastel de tres leches"), 120, 100);
        precio.setWindowFlag(Qt::Window);
        // 90 is below both the 120 and the 100 given to the dialog, so the warning must appear. It
        // is set before the picture so the warning is drawn as well.
        precio.precio->setValue(90);
        galeria::foto_mostrada(&precio, QStringLiteral("precio_") + tema(oscuro));
        QVERIFY(precio.aviso->text().startsWith(QStringLiteral("⚠ Queda por DEBAJO")));
    }

    // Every export draws its report from the rows its page shows and opens the preview.
    void exportes() {
        const qint64 lista = db->guardar_lista_compra(
            QStringLiteral("Semana"), {{.variante_id = db->buscar_variantes({}).at(0).entero("id"),
                                        .nombre_producto = QStringLiteral("Harina"), .cantidad = 3, .costo_estimado = 20}});
        // Collects the class of every window the exports open, to be compared once all have run.
        QStringList vistos;
        auto vista_previa = [&](QWidget* m) {
            vistos << m->metaObject()->className();
            // Closing the preview lets the export call return; a modal dialog left open would hold
            // the test there.
            if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        };
        DialogoPedidosEspeciales pedidos(nullptr, *db);
        DialogoHistorialPagosGlobal pagos(nullptr, *db);
        TabInventario inv(*db);
        TabCompras compras(*db);
        DialogoListasCompra listas(nullptr, *db);
        // The table shows the proxy's order, so each visible row is mapped back to the model to
        // find the list just saved. Printing works on the selected row.
        for (int i = 0; i < listas.proxy->rowCount(); ++i)
            if (listas.modelo->fila(listas.proxy->mapToSource(listas.proxy->index(i, 0)).row())->entero("id") == lista)
                listas.tabla->selectRow(i);
        // One answer for each of the five exports that follow. It has to exist before the first of
        // them opens its preview.
        Respondedor r({vista_previa, vista_previa, vista_previa, vista_previa, vista_previa});
        pedidos.exportar();
        pagos.exportar();
        inv.exportar();
        compras.exportar();
        listas.imprimir();
        // Five equal names prove that each export opened one preview and no other window, such as
        // a message, came in its place. The class name includes its namespace.
        QCOMPARE(vistos, QStringList(5, QStringLiteral("reporte_salida::DialogoReporte")));
    }
};

QTEST_MAIN(PruebaGaleria)
#include "test_galeria_trastienda_qt.moc"
