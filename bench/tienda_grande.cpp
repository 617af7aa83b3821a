#include "tienda_grande.h"

#include "almacen/catalogo_comun.h"
#include "almacen/database.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <random>
#include <sqlite3.h>
#include <stdexcept>

namespace {

constexpr int PRODUCTOS = 10000;
constexpr int VARIANTES_POR_PRODUCTO = 5;
constexpr int PROMOCIONES = 300;
constexpr int VENTAS = 200000;
const char* const MARCA = "tienda_grande_v1";

const QStringList BASES = {
    "Pastel", "Concha", "Dona", "Galleta", "Pay", "Flan", "Gelatina", "Brownie", "Cheesecake", "Rosca",
    "Bolillo", "Cuernito", "Empanada", "Muffin", "Café", "Jugo", "Chocolate caliente", "Tarta", "Mantecada",
    "Oreja", "Polvorón", "Panqué", "Bísquet", "Churro", "Alfajor", "Crepa", "Budín", "Marquesina", "Chilindrina",
    "Volcán", "Éclair", "Merengue", "Mostachón", "Garibaldi", "Beso", "Cocol", "Trenza", "Strudel", "Tiramisú",
    "Pan de elote"};
const QStringList ESTILOS = {"de la casa", "tres leches", "imposible", "de nuez", "de fresa", "de vainilla",
                             "de chocolate", "de zarzamora", "de cajeta", "de queso", "integral", "glaseado",
                             "relleno", "de temporada", "mexicano", "especial"};
const QStringList TAMANOS = {"Chico", "Mediano", "Grande", "Individual", "Familiar"};
const QStringList SABORES = {"Chocolate", "Vainilla", "Fresa", "Nuez", "Limón", "Mango", "Cajeta", "Moka",
                             "Coco", "Durazno", "Piña", "Café"};

void ejecutar(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string texto = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(texto);
    }
}

struct Sentencia {
    sqlite3_stmt* s = nullptr;
    Sentencia(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Sentencia() { sqlite3_finalize(s); }
    void texto(int i, const QString& t) {
        const QByteArray u = t.toUtf8();
        sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void correr() {
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s)));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

QString codigo_de(int variante) { return QStringLiteral("750%1").arg(variante, 10, 10, QLatin1Char('0')); }

}  // namespace

TiendaGrande preparar_tienda_grande(const QString& ruta) {
    TiendaGrande t;
    t.ruta = ruta;
    t.producto_con_promociones = 4321;
    t.categoria_con_promociones = OPCIONES_CATEGORIA[4321 % OPCIONES_CATEGORIA.size()];
    t.codigo_existente = codigo_de(4321 * VARIANTES_POR_PRODUCTO + 2);
    {
        Database db(ruta);  // schema and migrations
        if (db.get_config(QStringLiteral("bench_marca")) == QLatin1String(MARCA)) return t;
    }
    QFile::remove(ruta);
    { Database db(ruta); }

    sqlite3* db = nullptr;
    sqlite3_open(ruta.toUtf8().constData(), &db);
    ejecutar(db, "PRAGMA synchronous = OFF");
    ejecutar(db, "BEGIN");
    std::mt19937 azar(20240603);
    auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); };

    Sentencia producto(db, "INSERT INTO productos (id, nombre, categoria, precio_costo, precio_venta, proveedor) "
                           "VALUES (?, ?, ?, ?, ?, '')");
    Sentencia variante(db, "INSERT INTO variantes (id, producto_id, tamano, sabor, codigo, stock, stock_minimo, "
                           "controla_stock, alerta_stock, precio_venta) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int p = 1; p <= PRODUCTOS; ++p) {
        const double precio = entre(10, 800);
        sqlite3_bind_int(producto.s, 1, p);
        producto.texto(2, QStringLiteral("%1 %2 %3").arg(BASES[(p * 7) % BASES.size()], ESTILOS[p % ESTILOS.size()])
                              .arg(p));
        producto.texto(3, OPCIONES_CATEGORIA[p % OPCIONES_CATEGORIA.size()]);
        sqlite3_bind_double(producto.s, 4, precio * 0.4);
        sqlite3_bind_double(producto.s, 5, precio);
        producto.correr();
        for (int k = 0; k < VARIANTES_POR_PRODUCTO; ++k) {
            const int id = p * VARIANTES_POR_PRODUCTO + k;
            const bool cuenta = entre(0, 9) != 0;
            sqlite3_bind_int(variante.s, 1, id);
            sqlite3_bind_int(variante.s, 2, p);
            variante.texto(3, TAMANOS[k]);
            variante.texto(4, SABORES[(p + k) % SABORES.size()]);
            variante.texto(5, codigo_de(id));
            sqlite3_bind_int(variante.s, 6, cuenta ? entre(0, 60) : 0);
            sqlite3_bind_int(variante.s, 7, cuenta ? entre(1, 8) : 0);
            sqlite3_bind_int(variante.s, 8, cuenta);
            sqlite3_bind_int(variante.s, 9, cuenta);
            if (k == 4) sqlite3_bind_double(variante.s, 10, precio * 1.8);
            else sqlite3_bind_null(variante.s, 10);
            variante.correr();
        }
    }

    Sentencia promo(db, "INSERT INTO promociones (tipo, producto_id, nombre_producto, porcentaje, precio_especial, "
                        "dias_semana, alcance, alcance_categoria, fecha_fin, activo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
    const char* const TIPOS_PRODUCTO[] = {"2X1", "3X2", "PORCENTAJE_PRODUCTO", "PRECIO_ESPECIAL"};
    const char* const DIAS[] = {nullptr, "4,5", "0,1,2,3,4", "5,6", nullptr, "2"};
    for (int i = 0; i < PROMOCIONES; ++i) {
        const bool de_producto = i % 5 != 0;  // 240 on a product, 60 over all products or a category
        const int p = i == 7 ? int(t.producto_con_promociones) : entre(1, PRODUCTOS);
        const char* dias = DIAS[i % 6];
        if (de_producto) {
            const char* tipo = TIPOS_PRODUCTO[i % 4];
            promo.texto(1, QString::fromLatin1(tipo));
            sqlite3_bind_int(promo.s, 2, p);
            promo.texto(3, QStringLiteral("Producto %1").arg(p));
            if (i % 4 == 2) sqlite3_bind_double(promo.s, 4, 20);
            if (i % 4 == 3) sqlite3_bind_double(promo.s, 5, 99);
            promo.texto(7, QStringLiteral("TODOS"));
        } else {
            const int k = (i / 5) % 10;
            const bool de_categoria = k < 8;
            const char* tipo = de_categoria && k % 3 == 1 ? "2X1" : de_categoria && k % 3 == 2 ? "3X2" : "PORCENTAJE_DIA";
            promo.texto(1, QString::fromLatin1(tipo));
            if (QLatin1String(tipo) == QLatin1String("PORCENTAJE_DIA")) sqlite3_bind_double(promo.s, 4, 10 + 5 * (k % 3));
            promo.texto(7, de_categoria ? QStringLiteral("CATEGORIA") : QStringLiteral("TODOS"));
            if (de_categoria) promo.texto(8, OPCIONES_CATEGORIA[(i / 5) % OPCIONES_CATEGORIA.size()]);
        }
        if (dias) promo.texto(6, QString::fromLatin1(dias));
        if (i % 11 == 0) promo.texto(9, QStringLiteral("2030-12-31"));
        promo.correr();
    }

    ejecutar(db, "INSERT INTO empleados (usuario, password_hash, nombre_completo, es_admin) "
                 "VALUES ('caja', 'x', 'Cajera de la tarde', 0)");
    Sentencia venta(db, "INSERT INTO ventas (id, fecha, total, costo_total, metodo_pago, cliente, recibido, cambio, "
                        "empleado_usuario, saldo_pendiente) VALUES (?, ?, ?, ?, ?, '', ?, ?, 'caja', 0)");
    Sentencia linea(db, "INSERT INTO venta_detalle (venta_id, variante_id, nombre_producto, variante_desc, cantidad, "
                        "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, 'Producto', 'Chico / Fresa', ?, ?, ?, ?)");
    const QDateTime inicio(QDate(2022, 6, 1), QTime(8, 0));
    const char* const METODOS[] = {"Efectivo", "Efectivo", "Tarjeta", "Transferencia"};
    for (int v = 1; v <= VENTAS; ++v) {
        const int renglones = entre(1, 5);
        double total = 0;
        for (int r = 0; r < renglones; ++r) {
            const int q = entre(1, 4);
            const double precio = entre(10, 400);
            sqlite3_bind_int(linea.s, 1, v);
            sqlite3_bind_int(linea.s, 2, entre(VARIANTES_POR_PRODUCTO, PRODUCTOS * VARIANTES_POR_PRODUCTO + 4));
            sqlite3_bind_int(linea.s, 3, q);
            sqlite3_bind_double(linea.s, 4, precio);
            sqlite3_bind_double(linea.s, 5, precio * 0.4);
            sqlite3_bind_double(linea.s, 6, q * precio);
            linea.correr();
            total += q * precio;
        }
        sqlite3_bind_int(venta.s, 1, v);
        venta.texto(2, inicio.addSecs(qint64(v) * 300).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        sqlite3_bind_double(venta.s, 3, total);
        sqlite3_bind_double(venta.s, 4, total * 0.4);
        venta.texto(5, QString::fromLatin1(METODOS[v % 4]));
        sqlite3_bind_double(venta.s, 6, total);
        sqlite3_bind_double(venta.s, 7, 0);
        venta.correr();
    }
    ejecutar(db, "INSERT INTO config (clave, valor) VALUES ('bench_marca', 'tienda_grande_v1')");
    ejecutar(db, "COMMIT");
    sqlite3_close(db);
    return t;
}
