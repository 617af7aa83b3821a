// The administration pages drawn offscreen at 1366 x 768 over the sample shop with a
// day of sales and a few movements, in the light and the dark sheet: the movement
// colours must reach the pixels of their cells in both. With DORVENA_GALERIA set to a
// folder, each picture is also saved there as PNG for a person to look at.
#include "apoyo.h"
#include "galeria.h"
#include "almacen/database.h"
#include "base/reloj.h"
#include "qt_ui/administracion/administracion_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QLineEdit>
#include <QtTest>

using galeria::tema;
using galeria::tiene_color;

// Photographs the history, audit and movements pages in each theme over the sample shop, and
// checks a few figures along the way. The preparation adds twelve sales, two cash movements and
// two stock movements, and the expected counts and balance follow from those. The pictures matter
// for the movements page, where both movement colours are looked for in the rendered image and not
// just in the model.
class PruebaGaleriaAdministracion : public PruebaConTiendaDeEjemplo {
    Q_OBJECT


    void preparar() override {
        const auto variantes = db->buscar_variantes({});
        const auto clientes = db->listar_clientes();
        const char* metodos[] = {"Efectivo", "Tarjeta", "Transferencia"};
        for (int i = 0; i < 12; ++i) {
            // The remainder wraps round the list, so the loop works even with fewer than twelve
            // sizes in the sample; an empty list would divide by zero.
            const Variante& v = variantes[size_t(i) % variantes.size()];
            RenglonCarrito r{.variante_id = v.entero("id"), .producto_id = v.entero("producto_id"),
                             .nombre = v.texto("nombre_producto"), .cantidad = 1 + i % 3,
                             .precio_unitario = v.real("precio_venta_efectivo")};
            // Set before each sale, so the sales spread over the morning from 8:00 to 13:17.
            reloj::fijar(QDateTime(QDate(2026, 3, 10), QTime(8 + i / 2, (i * 7) % 60)));
            // The methods rotate, which gives four sales to each. Sales 0, 4 and 8 carry a
            // customer and the rest none.
            db->registrar_venta({r}, QString::fromLatin1(metodos[i % 3]),
                                 i % 4 == 0 ? clientes[size_t(i) % clientes.size()].texto("nombre") : QString(),
                                 std::nullopt, i % 2 ? QStringLiteral("ana") : QStringLiteral("beto"));
        }
        db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 150, QStringLiteral("Gas"), QStringLiteral("ana"));
        db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 500, QStringLiteral("Cambio para la caja"),
                                       QStringLiteral("beto"));
        // Six pieces come in before one goes out, so the exit has stock to draw on whatever the
        // sample holds.
        db->registrar_movimiento_inventario(variantes.front().entero("id"), QStringLiteral("ENTRADA"), 6,
                                             QStringLiteral("Surtido de la mañana"), QStringLiteral("ana"));
        db->registrar_movimiento_inventario(variantes.front().entero("id"), QStringLiteral("SALIDA"), 1,
                                             QStringLiteral("merma"), QStringLiteral("beto"));
    }

private slots:
    void paginas_data() {
        galeria::temas();
    }
    void paginas() {
        QFETCH(bool, oscuro);
        TabHistorial h(*db, {}, oscuro);
        galeria::foto_de_pagina(&h, QStringLiteral("tickets_") + tema(oscuro));
        QCOMPARE(h.modelo->rowCount(), 12);
        h.busqueda->setText(QStringLiteral("tarjeta"));
        // Selects a row so that the second picture shows the page with a selection.
        h.tabla->selectRow(0);
        galeria::foto_de_pagina(&h, QStringLiteral("tickets_busqueda_") + tema(oscuro));
        // The card sales are numbers 1, 4, 7 and 10 of the twelve.
        QCOMPARE(h.modelo->rowCount(), 4);

        TabAuditoria a(*db, {}, oscuro);
        galeria::foto_de_pagina(&a, QStringLiteral("auditoria_") + tema(oscuro));

        TabMovimientos m(*db, {}, oscuro);
        const QImage img = galeria::foto_de_pagina(&m, QStringLiteral("movimientos_") + tema(oscuro));
        // 500 in less 150 out.
        QCOMPARE(m.saldo->text(), QStringLiteral("Saldo neto: $350.00"));
        QVERIFY(tiene_color(img, administracion_qt::COLOR_SALIDA));
        QVERIFY(tiene_color(img, administracion_qt::COLOR_ENTRADA));
    }
};

QTEST_MAIN(PruebaGaleriaAdministracion)
#include "test_galeria_administracion_qt.moc"
