#pragma once
// A realistic large shop on disk: 10,000 products, 50,000 variants, 300 promotions,
// 200,000 past sales. Built once and reused while its size marker matches.
#include <QString>

struct TiendaGrande {
    QString ruta;
    qint64 producto_con_promociones = 0;  // a product with its own promotion and scope promotions on its category
    QString categoria_con_promociones;
    QString codigo_existente;             // a 13-digit barcode of an active variant
};

TiendaGrande preparar_tienda_grande(const QString& ruta);
