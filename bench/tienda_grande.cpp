/*
 * Builds a large, repeatable shop database for the benchmarks and looks for the search texts that
 * take longest in it. preparar_tienda_grande first looks for a marker row in the file: a match
 * keeps the file, and otherwise it is deleted, given its schema again through Database and filled
 * over a plain SQLite connection in one transaction. Both ways end by choosing the products and
 * codes that TiendaGrande hands to its callers. One seeded generator feeds the whole fill, so the
 * order of the draws is part of the result. peores_textos then works on a filled shop: it collects
 * candidate texts by class, ranks them by how far a search must read, and times only the top of
 * each ranking.
 */
#include "tienda_grande.h"

#include "almacen/catalogo_comun.h"
#include "almacen/database.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sqlite3.h>
#include <stdexcept>

namespace {

constexpr int PROMOCIONES = 300;
constexpr int VENTAS = 200000;
constexpr int CLIENTES = 2500;
// VENTAS / PEDIDOS is used as a whole-number step: 200000 / 4000 = 50, so every 50th sale is an
// order. Keep the division exact, or the number of orders drifts from this constant.
constexpr int PEDIDOS = 4000;  // of the sales, special orders with a deposit
// Joined with the variant count and stored in the file, as in tienda_v2_12000. Change it whenever
// the generated data changes, because a file whose marker still matches is reused as it is.
const char* const MARCA = "tienda_v2";

// What a pastry shop sells, by category: the kinds of product, then what tells one
// product of that kind from another. Names are a kind, a style, sometimes a second
// style and sometimes a line or a brand, so they spread over the whole alphabet.
struct Familia {
    QString categoria;
    QStringList tipos;
    // At least four sizes and three flavours are needed in each family: the variants of a product
    // index up to four and three of them without a bounds check.
    QStringList tamanos;
    QStringList sabores;
};
// The order of the families matters: preparar_tienda_grande picks them by position, with a
// different weight for each. The list is built on the first call and shared from then on.
const std::vector<Familia>& familias() {
    static const std::vector<Familia> f = {
        {"Pasteles",
         {"Pastel", "Tarta", "Cheesecake", "Pay", "Rosca", "Brazo gitano", "Selva negra", "Volcán", "Carlota",
          "Mostachón", "Pastel de boda", "Pastel infantil", "Marquesa", "Tres leches", "Strudel", "Tiramisú", "Ópera",
          "Charlotte", "Chiffon", "Pastel imposible", "Budín", "Panqué", "Red velvet", "Sacher", "Pavlova"},
         {"Individual", "Chico", "Mediano", "Grande", "Familiar", "1/2 kg", "1 kg", "2 kg", "10 porciones",
          "20 porciones", "30 porciones", "Rebanada"},
         {"Chocolate", "Vainilla", "Fresa", "Nuez", "Zarzamora", "Cajeta", "Moka", "Limón", "Mango", "Coco",
          "Durazno", "Piña", "Frambuesa", "Guayaba", "Queso", "Zanahoria", "Plátano", "Maracuyá", "Pistache",
          "Avellana", "Mazapán", "Rompope", "Café", "Cereza"}},
        {"Panadería",
         {"Concha", "Bolillo", "Telera", "Cuernito", "Oreja", "Polvorón", "Bísquet", "Dona", "Chilindrina", "Cocol",
          "Trenza", "Rol de canela", "Pan de muerto", "Rosca de reyes", "Mantecada", "Garibaldi", "Beso", "Ojo de buey",
          "Cuerno", "Campechana", "Novia", "Picón", "Pan de elote", "Baguette", "Croissant", "Chocolatín", "Pambazo",
          "Birote", "Hojaldra", "Empanada", "Muffin", "Magdalena", "Brioche", "Pan de caja", "Pan de centeno"},
         {"Pieza", "Bolsa 4", "Bolsa 6", "Docena", "Media docena", "Charola", "Mini", "Jumbo"},
         {"Natural", "Vainilla", "Chocolate", "Integral", "Azúcar", "Canela", "Nata", "Mantequilla", "Ajonjolí",
          "Pasas", "Nuez", "Queso crema", "Cajeta", "Piloncillo", "Anís", "Naranja", "Arándano", "Jamón y queso",
          "Piña", "Guayaba", "Manzana", "Calabaza"}},
        {"Postres individuales",
         {"Flan", "Gelatina", "Brownie", "Éclair", "Merengue", "Crepa", "Alfajor", "Churro", "Profiterol",
          "Cupcake", "Macaron", "Mousse", "Panna cotta", "Arroz con leche", "Jericalla", "Capirotada", "Crème brûlée",
          "Buñuelo", "Cannoli", "Trufa", "Tartaleta", "Milhojas", "Bombón", "Carlota individual", "Natilla"},
         {"Individual", "Chico", "Grande", "Vaso", "Caja 4", "Caja 6", "Caja 12", "Mini"},
         {"Chocolate", "Vainilla", "Fresa", "Limón", "Mango", "Coco", "Cajeta", "Rompope", "Mosaico", "Napolitano",
          "Café", "Maracuyá", "Frutos rojos", "Cereza", "Menta", "Caramelo", "Dulce de leche", "Pistache",
          "Oreo", "Nutella", "Tamarindo", "Guanábana"}},
        {"Galletas",
         {"Galleta", "Polvorón", "Mantecadito", "Hojarasca", "Biscotti", "Cookie", "Shortbread", "Lengua de gato",
          "Barquillo", "Rosquilla", "Alfajor de maicena", "Pretzel", "Wafer", "Galleta de avena", "Galleta glaseada",
          "Macaroon", "Amaretti", "Tejas", "Palmera", "Cocada"},
         {"Pieza", "Bolsa 100 g", "Bolsa 250 g", "Caja 12", "Caja 24", "Lata", "Mini", "Granel 1 kg"},
         {"Chispas", "Avena", "Nuez", "Chocolate", "Vainilla", "Mantequilla", "Coco", "Jengibre", "Canela",
          "Limón", "Naranja", "Almendra", "Cacahuate", "Pasas", "Glaseada", "Integral", "Sin azúcar", "Matcha"}},
        {"Bebidas",
         {"Café", "Capuchino", "Latte", "Americano", "Expreso", "Chocolate caliente", "Té", "Chai", "Frappé",
          "Smoothie", "Jugo", "Agua fresca", "Licuado", "Malteada", "Atole", "Champurrado", "Refresco", "Agua",
          "Limonada", "Naranjada", "Horchata", "Jamaica", "Tisana", "Mocaccino", "Cold brew"},
         {"250 ml", "355 ml", "500 ml", "600 ml", "1 L", "Chico", "Mediano", "Grande", "Jarra"},
         {"Natural", "Vainilla", "Caramelo", "Avellana", "Moka", "Canela", "Fresa", "Mango", "Naranja", "Limón",
          "Guayaba", "Coco", "Deslactosado", "Almendra", "Avena", "Soya", "Menta", "Taro", "Matcha", "Cajeta"}},
        {"Insumos",
         {"Harina", "Azúcar glass", "Mantequilla", "Crema", "Betún", "Fondant", "Chispas", "Colorante", "Esencia",
          "Levadura", "Polvo para hornear", "Cocoa", "Leche condensada", "Cajeta", "Mermelada", "Nuez picada",
          "Grenetina", "Capacillos", "Caja para pastel", "Vela", "Base de cartón", "Manga pastelera", "Duya",
          "Sprinkles", "Glaseado"},
         {"100 g", "250 g", "500 g", "1 kg", "5 kg", "Pieza", "Paquete 10", "Paquete 50", "Paquete 100", "Galón"},
         {"Natural", "Blanca", "Chocolate", "Vainilla", "Fresa", "Rojo", "Azul", "Verde", "Amarillo", "Rosa",
          "Negro", "Dorado", "Plateado", "Multicolor", "Sin sal", "Con sal", "Integral", "Sin gluten"}},
        {"Otros",
         {"Piñata", "Globo", "Tarjeta", "Gorro de fiesta", "Topper", "Figura de azúcar", "Servilletas", "Platos",
          "Vasos", "Cubiertos", "Moño", "Bolsa de regalo", "Caja de regalo", "Listón", "Confeti"},
         {"Pieza", "Paquete 6", "Paquete 12", "Paquete 25", "Chico", "Grande"},
         {"Rojo", "Azul", "Rosa", "Dorado", "Plateado", "Blanco", "Multicolor", "Cumpleaños", "Boda", "XV años",
          "Bautizo", "Navidad", "Halloween", "Día de muertos"}},
    };
    return f;
}
// A change in the length of this list or the ones below shifts the random picks that use it, and
// so gives a different shop for the same seed.
const QStringList ESTILOS = {
    "de la casa", "tres leches", "imposible", "de nuez", "de fresa", "de vainilla", "de chocolate", "de zarzamora",
    "de cajeta", "de queso", "integral", "glaseado", "relleno", "de temporada", "mexicano", "especial", "artesanal",
    "sin azúcar", "sin gluten", "vegano", "light", "clásico", "gourmet", "tradicional", "de la abuela", "casero",
    "francés", "italiano", "oaxaqueño", "poblano", "jarocho", "norteño", "yucateco", "de elote", "de guayaba",
    "de rompope", "de mazapán", "de pistache", "de almendra", "de avellana", "de dulce de leche", "de frutos rojos",
    "de moka", "de limón", "de coco", "de mango", "de naranja", "de plátano", "de zanahoria", "de calabaza",
    "marmoleado", "bicolor", "con chispas", "con nuez", "con fresas", "con crema", "con betún", "con fondant",
    "helado", "horneado", "al vapor", "de tres chocolates", "de queso crema", "tipo New York", "de higo"};
const QStringList LINEAS = {"Premium", "Mini", "Jumbo", "Económico", "Fit", "Kids", "Navideño", "Primavera",
                            "Edición especial", "Reserva", "Del día", "Gran Reserva", "Dulce Hogar", "Doña Rosa",
                            "La Espiga", "El Molino", "San Ángel", "Coyoacán", "Santa Clara", "Los Arcos"};
// Categories that belong to no family; about one product in 20 gets one of these instead of its
// family's.
const QStringList PROPIAS = {"Temporada", "Sin gluten", "Veganos", "Eventos"};
const QStringList NOMBRES = {"Ana", "Luis", "María", "José", "Guadalupe", "Juan", "Sofía", "Carlos", "Fernanda",
                             "Miguel", "Valeria", "Jorge", "Daniela", "Ricardo", "Paola", "Alejandro", "Ximena",
                             "Roberto", "Camila", "Eduardo", "Regina", "Francisco", "Mariana", "Héctor"};
const QStringList APELLIDOS = {"López", "García", "Hernández", "Martínez", "González", "Pérez", "Rodríguez",
                               "Sánchez", "Ramírez", "Cruz", "Flores", "Gómez", "Morales", "Vázquez", "Reyes",
                               "Jiménez", "Torres", "Díaz", "Gutiérrez", "Ruiz", "Mendoza", "Aguilar", "Ortiz"};

// For SQL without parameters or results. The message belongs to SQLite, so it is copied before
// being freed and only then thrown.
void ejecutar(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string texto = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(texto);
    }
}

// A prepared statement, finalized when it leaves scope. It is meant for inserts run many times:
// bind the values, call correr, and bind again for the next row.
struct Sentencia {
    sqlite3_stmt* s = nullptr;
    Sentencia(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Sentencia() { sqlite3_finalize(s); }
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, which is needed
    // because the UTF-8 buffer is gone when this returns, before the statement runs.
    void texto(int i, const QString& t) {
        const QByteArray u = t.toUtf8();
        sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    // Runs a statement that returns no rows; anything but SQLITE_DONE throws. Clearing the
    // bindings matters as much as the reset: a parameter the next row leaves unbound goes in as
    // NULL rather than keeping the previous row's value.
    void correr() {
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s)));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// An EAN-13 with its check digit: Mexican (750) mostly, with US and Canadian, Spanish,
// Argentinian, Guatemalan, German and in-store (2x) prefixes.
QString ean13(std::mt19937& azar, QSet<QString>& usados) {
    // Repeating an entry raises its odds: 750 holds six of the sixteen places.
    static const char* const PAISES[] = {"750", "750", "750", "750", "750", "750", "0", "1", "84", "779", "740", "20",
                                         "21", "29", "789", "400"};
    for (;;) {
        QString c = QString::fromLatin1(PAISES[azar() % (sizeof PAISES / sizeof *PAISES)]);
        while (c.size() < 12) c += QChar(u'0' + int(azar() % 10));
        // Digits at even indexes weigh 1 and at odd indexes 3. For 750 followed by nine zeros the
        // sum is 7 + 15 = 22, so the check digit is 10 - 2 = 8. The outer % 10 turns the 10 of a
        // sum that ends in 0 into a 0.
        int suma = 0;
        for (int i = 0; i < 12; ++i) suma += (c[i].unicode() - u'0') * (i % 2 ? 3 : 1);
        c += QChar(u'0' + (10 - suma % 10) % 10);
        // A repeated code is thrown away and drawn again in full, so the codes handed out with one
        // set are unique.
        if (!usados.contains(c)) {
            usados.insert(c);
            return c;
        }
    }
}

}  // namespace

// The count is part of the name, so shops of different sizes can stand side by side. The
// environment variable, when set, replaces the program's folder.
QString ruta_de_tienda(const QString& carpeta_programa, int variantes) {
    const QString carpeta = qEnvironmentVariable("DORVENA_BENCH_DIR", carpeta_programa);
    return QDir(carpeta).filePath(QStringLiteral("tienda_%1.db").arg(variantes));
}

// Returns the shop at ruta with exactly the requested number of variants, building it only when
// the marker differs. Sale dates are counted back from the moment of building, so a reused file
// keeps its old dates. SQL errors during the fill are thrown as std::runtime_error.
TiendaGrande preparar_tienda_grande(const QString& ruta, int variantes) {
    TiendaGrande t;
    t.ruta = ruta;
    t.variantes = variantes;
    const QString marca = QStringLiteral("%1_%2").arg(QLatin1String(MARCA)).arg(variantes);
    // Run after a reuse as well as after a build, since these values are not stored as such but
    // looked up again. It opens its own Database on the file.
    auto datos_fijos = [&] {
        Database db(ruta);
        // The join leaves out promotions that are not tied to a product, and ordering by id gives
        // the same product on every run.
        const auto p = db.conn->consultar_uno(QStringLiteral(
            "SELECT p.id, p.categoria FROM promociones pr JOIN productos p ON p.id = pr.producto_id "
            "WHERE pr.activo = 1 AND p.activo = 1 ORDER BY pr.id LIMIT 1"));
        t.producto_con_promociones = p->entero("id");
        t.categoria_con_promociones = p->texto("categoria");
        // Takes a code from well inside the table rather than its first row. About 88 % of the
        // variants qualify (11/12 with a code, 39/40 active, 49/50 with an active product), so
        // with 12000 variants the offset of 6000 still falls within some 10500 rows.
        t.codigo_existente = db.conn->escalar(QStringLiteral("SELECT v.codigo FROM variantes v JOIN productos p ON "
                                                             "p.id = v.producto_id WHERE v.activo = 1 AND p.activo = 1 "
                                                             "AND length(v.codigo) = 13 ORDER BY v.id LIMIT 1 OFFSET ?"),
                                             {variantes / 2})
                                .texto();
        t.codigo_con_stock = db.conn->escalar(QStringLiteral("SELECT v.codigo FROM variantes v WHERE v.producto_id = ? "
                                                             "AND v.codigo IS NOT NULL ORDER BY v.id LIMIT 1"),
                                              {t.producto_con_promociones})
                                 .texto();
        // Makes this variant sellable whatever the generator gave it, and tops its stock up again
        // on every run, so that repeated sales do not use it up.
        db.conn->ejecutar(QStringLiteral("UPDATE variantes SET controla_stock = 1, activo = 1, stock = 1000000 "
                                         "WHERE codigo = ?"),
                          {t.codigo_con_stock});
        db.conn->commit();
    };
    {
        Database db(ruta);  // schema and migrations
        // The marker is written in the same transaction as the rest of the data, so finding it
        // means the fill reached its end. A new or half-built file has none.
        if (db.get_config(QStringLiteral("bench_marca")) == marca) {
            db.close();
            datos_fijos();
            return t;
        }
    }
    // Starting from no file avoids mixing old rows with new ones. Opening a Database for a moment
    // then creates the empty tables the inserts below need.
    QFile::remove(ruta);
    { Database db(ruta); }

    sqlite3* db = nullptr;
    sqlite3_open(ruta.toUtf8().constData(), &db);
    // Skips waiting for the disk, which is acceptable for a file that can be generated again. It
    // has to come before BEGIN, because SQLite refuses to change this setting inside a
    // transaction.
    ejecutar(db, "PRAGMA synchronous = OFF");
    // One transaction for the whole fill: a commit for each of the many thousands of inserts would
    // be far slower, and an exception halfway leaves no marker behind.
    ejecutar(db, "BEGIN");
    // The count is part of the seed, so each size has its own shop, and the same size draws the
    // same sequence again.
    std::mt19937 azar(20240603u + unsigned(variantes));
    // Both ends are included. Each call advances the shared generator, so adding, removing or
    // moving a call changes the data drawn after it.
    auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); };
    auto uno = [&](const QStringList& l) { return l[entre(0, int(l.size()) - 1)]; };

    // Products take a proveedor_id from 1 to 5 below, which relies on these five rows being
    // numbered from 1 in the new table.
    ejecutar(db, "INSERT INTO proveedores (nombre, contacto, telefono) VALUES ('Harinas del Bajío', 'Marta', '4421112233'), "
                 "('Lácteos San Marcos', 'Pedro', '5553334455'), ('Empaques Monterrey', 'Lucía', '8187776655'), "
                 "('Chocolates Tabasco', 'Raúl', '9931234567'), ('Frutas La Merced', 'Nora', '5550001122')");
    Sentencia producto(db, "INSERT INTO productos (id, nombre, categoria, precio_costo, precio_venta, proveedor, "
                           "proveedor_id, activo) VALUES (?, ?, ?, ?, ?, '', ?, ?)");
    Sentencia variante(db, "INSERT INTO variantes (id, producto_id, tamano, sabor, codigo, stock, stock_minimo, "
                           "controla_stock, alerta_stock, precio_venta, activo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Names are kept in lower case, so two products cannot differ by capitals alone.
    QSet<QString> nombres, codigos;
    int v_id = 0, p_id = 0;
    // Inactive variants and products are included too, so past sales also refer to things no
    // longer on sale.
    std::vector<std::pair<int, int>> vendibles;  // (variant, product)
    // The target is a number of variants; the number of products is whatever it takes to reach it.
    while (v_id < variantes) {
        ++p_id;
        const int dado = entre(0, 99);
        // The thresholds are cumulative, giving the seven families 30, 25, 15, 12, 10, 5 and 3 %.
        // A roll of 60 is not below 55 but is below 70, so it picks index 2.
        const Familia& f = familias()[size_t(dado < 30 ? 0 : dado < 55 ? 1 : dado < 70 ? 2 : dado < 82 ? 3 : dado < 92 ? 4 : dado < 97 ? 5 : 6)];
        QString nombre;
        // Each attempt builds the name from scratch. From the eighth on a number is added as well,
        // which widens the choice so the loop does not get stuck once the plain combinations run
        // short.
        for (int intento = 0; nombre.isEmpty() || nombres.contains(nombre.toLower()); ++intento) {
            nombre = uno(f.tipos) + QLatin1Char(' ') + uno(ESTILOS);
            if (entre(0, 2) == 0) nombre += QLatin1Char(' ') + uno(ESTILOS);
            if (entre(0, 3) == 0) nombre += QLatin1Char(' ') + uno(LINEAS);
            if (intento > 6) nombre += QStringLiteral(" %1").arg(entre(2, 99));
        }
        nombres.insert(nombre.toLower());
        const QString categoria = entre(0, 19) == 0 ? uno(PROPIAS) : f.categoria;
        const double precio = entre(12, 900);
        sqlite3_bind_int(producto.s, 1, p_id);
        producto.texto(2, nombre);
        producto.texto(3, categoria);
        sqlite3_bind_double(producto.s, 4, precio * 0.42);
        sqlite3_bind_double(producto.s, 5, precio);
        sqlite3_bind_int(producto.s, 6, entre(1, 5));
        // About one product in 50 is inactive.
        sqlite3_bind_int(producto.s, 7, entre(0, 49) != 0);
        producto.correr();
        // Sizes and flavours of this product: its own few of its family's.
        QStringList tamanos = f.tamanos, sabores = f.sabores;
        // The lists are copies, so shuffling leaves the family alone. Using the first few entries
        // of a shuffled list gives this product distinct sizes and flavours.
        std::shuffle(tamanos.begin(), tamanos.end(), azar);
        std::shuffle(sabores.begin(), sabores.end(), azar);
        const int n_tam = entre(1, 4), n_sab = entre(1, 3);
        // The smallest of three limits: the variants still missing, the size and flavour
        // combinations, and a draw from 1 to 8. With 4 sizes, 3 flavours and a draw of 8 there are
        // 8 variants. The first limit makes the total end exactly on the requested count.
        const int cuantas = std::min(variantes - v_id, std::min(n_tam * n_sab, entre(1, 8)));
        // With several sizes or flavours the column must be filled to tell the variants apart.
        // With just one, the size is filled two times in three and the flavour every other time.
        const bool con_tamano = n_tam > 1 || entre(0, 2) != 0, con_sabor = n_sab > 1 || entre(0, 1) != 0;
        for (int k = 0; k < cuantas; ++k) {
            ++v_id;
            const bool cuenta = entre(0, 6) != 0;
            sqlite3_bind_int(variante.s, 1, v_id);
            sqlite3_bind_int(variante.s, 2, p_id);
            // Size changes fastest and flavour moves on after each round of sizes: with 3 sizes
            // and 2 flavours, k = 4 gives size 1 and flavour 1. A product that uses neither still
            // gets a numbered size, so no variant is left without a description. Columns not bound
            // here stay NULL.
            if (con_tamano || !con_sabor) variante.texto(3, tamanos[k % n_tam] + (con_tamano ? QString() : QStringLiteral(" %1").arg(k + 1)));
            if (con_sabor) variante.texto(4, sabores[(k / n_tam) % n_sab] + (con_tamano ? QString() : QStringLiteral(" %1").arg(k + 1)));
            // About one variant in 12 has no code and keeps NULL.
            if (entre(0, 11) != 0) variante.texto(5, ean13(azar, codigos));
            const int minimo = cuenta ? entre(1, 8) : 0;
            // One counted variant in ten is drawn at or below its minimum, so there is low stock
            // to find; the others get 0 to 80. Variants without stock control have 0 for both
            // values.
            sqlite3_bind_int(variante.s, 6, cuenta ? (entre(0, 9) == 0 ? entre(0, minimo) : entre(0, 80)) : 0);
            sqlite3_bind_int(variante.s, 7, minimo);
            sqlite3_bind_int(variante.s, 8, cuenta);
            sqlite3_bind_int(variante.s, 9, cuenta && entre(0, 4) != 0);
            // About a third of the variants after the first get a price of their own, rising with
            // k: from 100, the one at k = 2 costs 160. The rest keep NULL.
            if (k > 0 && entre(0, 2) == 0) sqlite3_bind_double(variante.s, 10, precio * (1 + 0.3 * k));
            sqlite3_bind_int(variante.s, 11, entre(0, 39) != 0);
            variante.correr();
            vendibles.emplace_back(v_id, p_id);
        }
    }
    const int productos = p_id;

    Sentencia promo(db, "INSERT INTO promociones (tipo, producto_id, nombre_producto, porcentaje, precio_especial, "
                        "dias_semana, alcance, alcance_categoria, fecha_fin, activo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
    // The position in this list is tied to the i % 4 tests below: 2 needs a percentage and 3 a
    // special price.
    const char* const TIPOS_PRODUCTO[] = {"2X1", "3X2", "PORCENTAJE_PRODUCTO", "PRECIO_ESPECIAL"};
    // Null entries leave dias_semana as NULL, which happens for two promotions in every six.
    const char* const DIAS[] = {nullptr, "4,5", "0,1,2,3,4", "5,6", nullptr, "2"};
    for (int i = 0; i < PROMOCIONES; ++i) {
        const bool de_producto = i % 5 != 0;  // 240 on a product, 60 over all products or a category
        const int p = entre(1, productos);
        const char* dias = DIAS[i % 6];
        if (de_producto) {
            promo.texto(1, QString::fromLatin1(TIPOS_PRODUCTO[i % 4]));
            sqlite3_bind_int(promo.s, 2, p);
            promo.texto(3, QStringLiteral("Producto %1").arg(p));
            if (i % 4 == 2) sqlite3_bind_double(promo.s, 4, 20);
            if (i % 4 == 3) sqlite3_bind_double(promo.s, 5, 99);
            promo.texto(7, QStringLiteral("TODOS"));
        } else {
            // i / 5 numbers these promotions from 0 to 59. Of every ten, eight go to a category
            // and two to all products, which makes 48 and 12.
            const int k = (i / 5) % 10;
            const bool de_categoria = k < 8;
            // Within a category, k = 1, 4 and 7 give 2X1, k = 2 and 5 give 3X2, and the others a
            // percentage. The two over all products are always a percentage.
            const char* tipo = de_categoria && k % 3 == 1 ? "2X1" : de_categoria && k % 3 == 2 ? "3X2" : "PORCENTAJE_DIA";
            promo.texto(1, QString::fromLatin1(tipo));
            // The percentage comes out as 10 for k = 0, 3, 6 and 9, and as 20 for k = 8.
            if (QLatin1String(tipo) == QLatin1String("PORCENTAJE_DIA")) sqlite3_bind_double(promo.s, 4, 10 + 5 * (k % 3));
            promo.texto(7, de_categoria ? QStringLiteral("CATEGORIA") : QStringLiteral("TODOS"));
            if (de_categoria) promo.texto(8, OPCIONES_CATEGORIA[(i / 5) % OPCIONES_CATEGORIA.size()]);
        }
        if (dias) promo.texto(6, QString::fromLatin1(dias));
        // Every eleventh promotion has an end date; the others leave it NULL.
        if (i % 11 == 0) promo.texto(9, QStringLiteral("2030-12-31"));
        promo.correr();
    }

    Sentencia cliente(db, "INSERT INTO clientes (id, nombre, telefono, correo, descuento) VALUES (?, ?, ?, ?, ?)");
    for (int c = 1; c <= CLIENTES; ++c) {
        sqlite3_bind_int(cliente.s, 1, c);
        cliente.texto(2, uno(NOMBRES) + QLatin1Char(' ') + uno(APELLIDOS) + QLatin1Char(' ') + uno(APELLIDOS));
        cliente.texto(3, QStringLiteral("55%1").arg(entre(10000000, 99999999)));
        if (entre(0, 2) == 0) cliente.texto(4, QStringLiteral("cliente%1@correo.mx").arg(c));
        sqlite3_bind_int(cliente.s, 5, entre(0, 9) == 0 ? 10 : 0);
        cliente.correr();
    }

    // The sales and payments below carry this user name as a fixed value in their SQL.
    ejecutar(db, "INSERT INTO empleados (usuario, password_hash, nombre_completo, es_admin) "
                 "VALUES ('caja', 'x', 'Cajera de la tarde', 0)");
    // Change and employee are literals, so parameter numbers stop matching column positions after
    // the eighth: parameter 9 is saldo_pendiente, and 10 to 12 are the order columns.
    Sentencia venta(db, "INSERT INTO ventas (id, fecha, total, costo_total, metodo_pago, cliente, cliente_id, recibido, "
                        "cambio, empleado_usuario, saldo_pendiente, fecha_entrega, instrucciones, estado_pedido) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 'caja', ?, ?, ?, ?)");
    Sentencia linea(db, "INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, variante_desc, cantidad, "
                        "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Sentencia abono(db, "INSERT INTO abonos (venta_id, fecha, monto, empleado_usuario) VALUES (?, ?, ?, 'caja')");
    // Two years of sales up to the last hour.
    const QDateTime hoy = QDateTime::currentDateTime();
    const qint64 segundos = qint64(730) * 24 * 3600;
    const QDateTime inicio = hoy.addSecs(-segundos);
    const char* const METODOS[] = {"Efectivo", "Efectivo", "Efectivo", "Tarjeta", "Tarjeta", "Transferencia"};
    const QString FORMATO = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (int v = 1; v <= VENTAS; ++v) {
        // Spreads the sales evenly, about 315 seconds apart, so dates rise with the ids and the
        // last sale falls one hour before now. The product is taken before dividing and reaches
        // about 1.26e13, hence the 64-bit type.
        const QDateTime fecha = inicio.addSecs(qint64(v) * (segundos - 3600) / VENTAS);
        const bool pedido = v % (VENTAS / PEDIDOS) == 0;
        const int renglones = pedido ? 1 : entre(1, 6);
        double total = 0;
        // Lines go in before their sale because the total is only known after adding them up.
        // SQLite allows this since foreign keys are off by default and this connection does not
        // turn them on.
        for (int r = 0; r < renglones; ++r) {
            const auto [var, prod] = vendibles[size_t(entre(0, int(vendibles.size()) - 1))];
            const int q = entre(1, 4);
            // Drawn for the line alone: it has no relation to the price stored for the product or
            // the variant.
            const double precio = entre(10, 600);
            sqlite3_bind_int(linea.s, 1, v);
            sqlite3_bind_int(linea.s, 2, var);
            linea.texto(3, QStringLiteral("Producto %1").arg(prod));
            linea.texto(4, QStringLiteral("Mediano / Fresa"));
            sqlite3_bind_int(linea.s, 5, q);
            sqlite3_bind_double(linea.s, 6, precio);
            sqlite3_bind_double(linea.s, 7, precio * 0.42);
            sqlite3_bind_double(linea.s, 8, q * precio);
            linea.correr();
            total += q * precio;
        }
        // Orders always have a customer; about one in four of the other sales does. 0 stands for a
        // counter sale and leaves cliente_id as NULL.
        const int c = entre(0, 3) == 0 || pedido ? entre(1, CLIENTES) : 0;
        sqlite3_bind_int(venta.s, 1, v);
        venta.texto(2, fecha.toString(FORMATO));
        sqlite3_bind_double(venta.s, 3, total);
        sqlite3_bind_double(venta.s, 4, total * 0.42);
        venta.texto(5, pedido ? METODO_PEDIDO : QString::fromLatin1(METODOS[v % 6]));
        venta.texto(6, c ? QStringLiteral("Cliente %1").arg(c) : QStringLiteral("Cliente Mostrador"));
        if (c) sqlite3_bind_int(venta.s, 7, c);
        double saldo = 0;
        if (pedido) {
            // Orders delivered long ago; the recent ones still pending or ready, owing half.
            const bool reciente = fecha.daysTo(hoy) < 20;
            // The deposit is rounded to a whole amount and the balance is what remains, so the two
            // always add up: a total of 333 gives 167 and 166.
            const double anticipo = std::round(total * 0.5);
            saldo = reciente ? total - anticipo : 0;
            sqlite3_bind_double(venta.s, 8, anticipo);
            venta.texto(10, fecha.addDays(entre(1, 25)).toString(FORMATO));
            venta.texto(11, QStringLiteral("Con letrero de felicidades"));
            venta.texto(12, reciente ? (entre(0, 1) ? QStringLiteral("Pendiente") : QStringLiteral("Listo para entregar"))
                                     : QStringLiteral("Entregado"));
            sqlite3_bind_int(abono.s, 1, v);
            abono.texto(2, fecha.toString(FORMATO));
            sqlite3_bind_double(abono.s, 3, anticipo);
            abono.correr();
            // An older order gets a second payment for the rest, so its payments add up to the
            // total and agree with its balance of 0. A recent one has only the deposit.
            if (!reciente) {
                sqlite3_bind_int(abono.s, 1, v);
                abono.texto(2, fecha.addDays(1).toString(FORMATO));
                sqlite3_bind_double(abono.s, 3, total - anticipo);
                abono.correr();
            }
        } else {
            // An ordinary sale is paid in full. Its delivery date, instructions and order state
            // stay unbound and so NULL.
            sqlite3_bind_double(venta.s, 8, total);
        }
        sqlite3_bind_double(venta.s, 9, saldo);
        venta.correr();
    }
    // Written last and within the transaction, so the marker and the data become visible together
    // at COMMIT. datos_fijos has to wait for that, as it reads through another connection.
    Sentencia config(db, "INSERT INTO config (clave, valor) VALUES ('bench_marca', ?)");
    config.texto(1, marca);
    config.correr();
    ejecutar(db, "COMMIT");
    sqlite3_close(db);
    datos_fijos();
    return t;
}

namespace {

// Every variant's five searched texts, lower-cased as LIKE compares them, in the search's
// order, to tell how late a text's 15th active match comes without timing anything.
struct Fila5 {
    // Name, category, code, size and flavour, in the order of the query's columns. peores_textos
    // relies on index 2 being the code.
    std::string t[5];
    bool activa;
};
// Reads the whole table once, so that ranking thousands of texts needs no further queries. The
// ORDER BY must stay the same as the search's, or the positions found by tardanza mean nothing.
std::vector<Fila5> filas_en_orden(Database& db) {
    std::vector<Fila5> filas;
    for (const Fila& f : db.conn->consultar(QStringLiteral(
             "SELECT p.nombre, p.categoria, v.codigo, v.tamano, v.sabor, v.activo = 1 AND p.activo = 1 AS activa "
             "FROM variantes v JOIN productos p ON p.id = v.producto_id "
             "ORDER BY p.nombre COLLATE NOCASE, v.tamano, v.sabor, v.id"))) {
        Fila5 r;
        for (int i = 0; i < 5; ++i) {
            // A NULL column becomes an empty text, which no candidate can match.
            std::string s = f.at(i).es_nulo() ? std::string() : f.at(i).texto().toStdString();
            // Only A to Z are folded. The bytes of accented letters in UTF-8 lie outside that
            // range and pass unchanged, so Á and á remain different.
            for (char& c : s)
                if (c >= 'A' && c <= 'Z') c = char(c + 32);
            r.t[i] = std::move(s);
        }
        r.activa = f.booleano("activa");
        filas.push_back(std::move(r));
    }
    return filas;
}

// Position of the 15th active match; past the end when fewer match (fewer is later).
size_t tardanza(const std::vector<Fila5>& filas, const QString& texto) {
    std::string a = texto.toStdString();
    for (char& c : a)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    int n = 0;
    for (size_t i = 0; i < filas.size(); ++i) {
        // Inactive rows still count towards the position, as rows to be passed over, but not
        // towards the 15 matches.
        if (!filas[i].activa) continue;
        for (const std::string& t : filas[i].t)
            if (t.find(a) != std::string::npos) {
                if (++n == 15) return i;
                // A row counts once, however many of its texts match.
                break;
            }
    }
    // The fewer the matches, the higher the rank: over 1000 rows, 3 matches give 1012 and none
    // gives 1015.
    return filas.size() + size_t(15 - n);
}

}  // namespace

// Returns, for each class of text, the one with the slowest median time and that time in
// milliseconds. buscar has to finish the search before it returns, because only the time inside
// the call is measured. The classes come back in the map's key order, not in the order they are
// added here.
std::vector<TextoDePrueba> peores_textos(Database& db, const TiendaGrande& t,
                                         const std::function<void(const QString&)>& buscar) {
    const std::vector<Fila5> filas = filas_en_orden(db);
    std::map<QString, QStringList> candidatos;
    const QString letras = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    for (const QChar c : letras + QStringLiteral("0123456789ñéáíóú"))
        candidatos[QStringLiteral("1 carácter")] << QString(c);
    for (const QChar a : letras)
        for (const QChar b : letras) candidatos[QStringLiteral("2 caracteres")] << QString(a) + b;
    // Words come from the four descriptive columns, without the codes, and from inactive rows too.
    // Words under three characters are left to the one- and two-character classes.
    QSet<QString> palabras;
    for (const Fila5& f : filas)
        for (int i : {0, 1, 3, 4})
            for (const QString& w : QString::fromStdString(f.t[i]).split(u' ', Qt::SkipEmptyParts))
                if (w.size() >= 3) palabras.insert(w);
    for (const QString& w : std::as_const(palabras)) {
        candidatos[QStringLiteral("palabra")] << w;
        // Adds a text with a space in it, which matches only where the two words stand together,
        // as in the style "de chocolate".
        candidatos[QStringLiteral("palabra")] << QStringLiteral("de ") + w;
    }
    // Its own fixed seed gives the same 40 texts on every run, each of 3 to 10 random letters and
    // so unlikely to match anything.
    std::mt19937 azar(7);
    for (int i = 0; i < 40; ++i) {
        QString s;
        const int n = 3 + int(azar() % 8);
        for (int k = 0; k < n; ++k) s += letras[int(azar() % 26)];
        candidatos[QStringLiteral("nada")] << s;
    }
    // Every prefix a keyboard scanner types on the way to a code.
    const auto codigos = db.conn->consultar(QStringLiteral("SELECT codigo FROM variantes WHERE length(codigo) = 13 "
                                                           "ORDER BY (id * 7919) % 1009, id LIMIT 30"));
    for (const Fila& f : codigos) {
        const QString c = f.texto("codigo");
        // Stops at 12 characters; the complete code goes into its own class below.
        for (int n = 1; n < 13; ++n) candidatos[QStringLiteral("prefijo de código")] << c.left(n);
        candidatos[QStringLiteral("código")] << c;
    }
    candidatos[QStringLiteral("código")] << t.codigo_existente;

    std::vector<TextoDePrueba> peores;
    for (auto& [clase, lista] : candidatos) {
        // Prefixes repeat a lot, since many codes share their first digits; without this, copies
        // would take up places among the 25.
        lista.removeDuplicates();
        // The latest ones, each measured five times; the slowest median is kept.
        std::vector<std::pair<size_t, QString>> orden;
        for (const QString& c : std::as_const(lista)) orden.emplace_back(tardanza(filas, c), c);
        std::stable_sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // Ranking is cheap and searching is not: this caps each class at 25 texts, or 125 timed
        // searches.
        if (orden.size() > 25) orden.resize(25);
        // Starts below any possible time, so the first text measured always replaces it.
        TextoDePrueba peor{clase, {}, -1};
        for (const auto& par : orden) {
            double ms[5];
            for (double& m : ms) {
                QElapsedTimer reloj;
                reloj.start();
                buscar(par.second);
                m = double(reloj.nsecsElapsed()) / 1e6;
            }
            // After sorting, ms[2] is the median of the five, so one or two runs slowed by a cold
            // cache or other work do not decide the result.
            std::sort(ms, ms + 5);
            if (ms[2] > peor.ms) peor = {clase, par.second, ms[2]};
        }
        peores.push_back(peor);
    }
    return peores;
}
