#pragma once
// A large shop on disk that looks like a shop: product names made of many words by
// category, sizes and flavours that differ between products, EAN-13 barcodes with varied
// prefixes, 300 promotions, customers, 200,000 sales up to today and special orders.
// Built once per size and reused while its marker matches.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Database;

struct TiendaGrande {
    QString ruta;
    int variantes = 0;
    qint64 producto_con_promociones = 0;  // a product with its own promotion and scope promotions on its category
    QString categoria_con_promociones;
    QString codigo_existente;             // a 13-digit barcode of an active variant
    QString codigo_con_stock;             // the same, of a counted variant with plenty of stock
};

// The shop with about `variantes` variants in the file `ruta` (made when missing or stale).
TiendaGrande preparar_tienda_grande(const QString& ruta, int variantes);
// The 50,000-variant shop at `ruta`.
inline TiendaGrande preparar_tienda_grande(const QString& ruta) { return preparar_tienda_grande(ruta, 50000); }

// The file beside the program for that size (or in $DORVENA_BENCH_DIR).
QString ruta_de_tienda(const QString& carpeta_programa, int variantes);

// A search text with what it stands for.
struct TextoDePrueba {
    QString clase;  // "1 carácter", "2 caracteres", "palabra", "nada", "prefijo de código", "código"
    QString texto;
    double ms = 0;  // the slowest measured time while choosing it
};

// The slowest text of each class for `buscar` (called with the text; returns nothing),
// chosen by measuring: the candidates of each class that sort their matches latest (or
// match nothing) are each timed a few times and the slowest median is kept.
std::vector<TextoDePrueba> peores_textos(Database& db, const TiendaGrande& t,
                                         const std::function<void(const QString&)>& buscar);
