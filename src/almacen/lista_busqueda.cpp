#include "almacen/lista_busqueda.h"

#include "base/errores.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sqlite3.h>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DORVENA_SSE2 1
#endif

namespace busqueda_detalle {

std::string plegar(std::string_view texto) {
    std::string r(texto);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    return r;
}

size_t encontrar(std::string_view pajar, std::string_view aguja, size_t desde) {
    const size_t n = pajar.size(), m = aguja.size();
    if (m == 0) return desde <= n ? desde : std::string_view::npos;
    if (desde >= n || n - desde < m) return std::string_view::npos;
    const char* s = pajar.data();
    if (m == 1) {
        const void* p = std::memchr(s + desde, aguja[0], n - desde);
        return p ? size_t(static_cast<const char*>(p) - s) : std::string_view::npos;
    }
    size_t i = desde;
#ifdef DORVENA_SSE2
    // Sixteen places at a time: those where both the first and the last byte of the
    // needle sit are compared in full (the first and last byte rarely pair by chance).
    const __m128i primero = _mm_set1_epi8(aguja[0]);
    const __m128i ultimo = _mm_set1_epi8(aguja[m - 1]);
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
        unsigned mascara = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(primero, a), _mm_cmpeq_epi8(ultimo, b))));
        while (mascara) {
            const int k = std::countr_zero(mascara);
            if (std::memcmp(s + i + k + 1, aguja.data() + 1, m - 2) == 0) return i + size_t(k);
            mascara &= mascara - 1;
        }
    }
#endif
    return pajar.find(aguja, i);
}

namespace {
// Start of the UTF-8 character after the one at `i`.
size_t siguiente(std::string_view t, size_t i) {
    ++i;
    while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
    return i;
}
}  // namespace

bool coincide_like(std::string_view p, std::string_view t) {
    // Wildcard matching with one point of return: the last '%' seen and where the text
    // stood; on a mismatch the '%' takes one more character and matching starts again.
    size_t i = 0, j = 0;
    size_t tras_comodin = std::string_view::npos, desde = 0;
    while (j < t.size()) {
        if (i < p.size() && p[i] == '%') {
            tras_comodin = ++i;
            desde = j;
        } else if (i < p.size() && p[i] == '_') {
            ++i;
            j = siguiente(t, j);
        } else if (i < p.size() && p[i] == t[j]) {
            ++i;
            ++j;
        } else if (tras_comodin != std::string_view::npos) {
            desde = siguiente(t, desde);
            j = desde;
            i = tras_comodin;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == '%') ++i;
    return i == p.size();
}

}  // namespace busqueda_detalle

namespace {

using busqueda_detalle::coincide_like;
using busqueda_detalle::encontrar;

constexpr char SEP_TRAMO = '\x1E';
constexpr char SEP_CAMPO = '\x1F';
// LIKE refuses patterns longer than its limit (50,000 bytes by default); longer texts go
// to the engine, which answers them as it does.
constexpr int LARGO_MAXIMO = 1000;

enum : uint8_t { NULO_NOMBRE = 1, NULO_CATEGORIA = 2, NULO_CODIGO = 4, NULO_TAMANO = 8, NULO_SABOR = 16 };

// The search's own rows and order: every variant joined to its product (LIKE's view of
// each value is its text, so the texts are read as text).
const char* const SQL_LISTA =
    "SELECT v.id, v.producto_id, p.nombre, p.categoria, v.codigo, v.tamano, v.sabor, "
    "v.activo = 1 AND p.activo = 1, p.proveedor_id "
    "FROM variantes v JOIN productos p ON p.id = v.producto_id "
    "ORDER BY p.nombre COLLATE NOCASE, v.tamano, v.sabor, v.id";

bool tiene_separador(std::string_view t) {
    return t.find(SEP_TRAMO) != std::string_view::npos || t.find(SEP_CAMPO) != std::string_view::npos;
}

void anadir_plegado(std::string& destino, std::string_view t) {
    const size_t base = destino.size();
    destino.append(t);
    for (size_t i = base; i < destino.size(); ++i)
        if (destino[i] >= 'A' && destino[i] <= 'Z') destino[i] = char(destino[i] + ('a' - 'A'));
}

}  // namespace

bool ListaBusqueda::admite(const QString& texto) {
    return texto.size() <= LARGO_MAXIMO && !texto.contains(QChar(u'\0')) && !texto.contains(QChar(SEP_TRAMO)) &&
           !texto.contains(QChar(SEP_CAMPO));
}

// One variant with its product's texts, as the search sees it.
struct ListaBusqueda::FilaCruda {
    qint64 id = 0;
    qint64 producto = 0;
    std::string_view nombre, categoria, codigo, tamano, sabor;
    uint8_t nulos = 0;
    bool activa = false;
    bool hay_proveedor = false;
    qint64 proveedor_id = 0;
};

namespace {

struct Sentencia {
    sqlite3_stmt* s = nullptr;
    Sentencia(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            throw ErrorBaseDatos(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db));
    }
    ~Sentencia() { sqlite3_finalize(s); }
    bool paso() {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) throw ErrorBaseDatos(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(s))), rc);
        return false;
    }
};

bool es_texto_o_nulo(sqlite3_stmt* s, int i) {
    const int t = sqlite3_column_type(s, i);
    return t == SQLITE_TEXT || t == SQLITE_NULL;
}

bool activo(sqlite3_stmt* s, int i) { return sqlite3_column_type(s, i) == SQLITE_INTEGER && sqlite3_column_int64(s, i) == 1; }

// A text column's whole bytes (as the collations compare them) and whether it is null.
struct Texto {
    std::string bytes;
    bool nulo = true;
};
Texto texto_de(sqlite3_stmt* s, int i) {
    Texto t;
    t.nulo = sqlite3_column_type(s, i) == SQLITE_NULL;
    if (!t.nulo) {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        t.bytes.assign(p ? p : "", size_t(sqlite3_column_bytes(s, i)));
    }
    return t;
}
// LIKE's view of a text: up to its first NUL.
std::string_view como_like(const Texto& t) {
    const std::string_view v(t.bytes);
    return v.substr(0, std::min(v.size(), v.find('\0')));
}

// The engine's BINARY order with nulls first.
int comparar_binario(const Texto& a, const Texto& b) {
    if (a.nulo || b.nulo) return int(b.nulo) - int(a.nulo);
    const int c = std::memcmp(a.bytes.data(), b.bytes.data(), std::min(a.bytes.size(), b.bytes.size()));
    if (c) return c;
    return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size() ? 1 : 0;
}

// Equal under the engine's NOCASE: same length, equal once ASCII letters are folded.
bool iguales_sin_mayusculas(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z') y = char(y + ('a' - 'A'));
        if (x != y) return false;
    }
    return true;
}

}  // namespace

void ListaBusqueda::Bloque::anadir(const FilaCruda& r) {
    const uint32_t fila = uint32_t(filas.size());
    if (filas.empty() || r.producto != producto_anterior) {
        // A new run: its product's texts come first.
        if (!filas.empty()) tramos[tramo_producto].fin = fila;
        producto_anterior = r.producto;
        tramo_producto = tramos.size();
        if (tiene_separador(r.nombre) || tiene_separador(r.categoria)) usable = false;
        texto += SEP_TRAMO;
        inicios.push_back(uint32_t(texto.size()));
        anadir_plegado(texto, r.nombre);
        const uint32_t fin_nombre = uint32_t(texto.size());
        texto += SEP_CAMPO;
        anadir_plegado(texto, r.categoria);
        tramos.push_back({fila, fila + 1, fin_nombre, true});
    }
    if (tiene_separador(r.codigo) || tiene_separador(r.tamano) || tiene_separador(r.sabor)) usable = false;
    texto += SEP_TRAMO;
    inicios.push_back(uint32_t(texto.size()));
    anadir_plegado(texto, r.codigo);
    texto += SEP_CAMPO;
    anadir_plegado(texto, r.tamano);
    texto += SEP_CAMPO;
    anadir_plegado(texto, r.sabor);
    tramos.push_back({fila, 0, 0, false});
    filas.push_back({r.id, r.producto, r.proveedor_id, uint32_t(tramo_producto), uint32_t(tramos.size() - 1),
                     r.hay_proveedor, r.activa, r.nulos});
    if (texto.size() > 0xF0000000u) usable = false;  // offsets are 32 bits
}

void ListaBusqueda::Bloque::cerrar() {
    if (!filas.empty()) tramos[tramo_producto].fin = uint32_t(filas.size());
    // Each variant stretch knows where its run ends, to jump to the next product.
    for (Tramo& t : tramos)
        if (!t.producto) t.fin = tramos[filas[t.fila].tramo_producto].fin;
    for (const Tramo& t : tramos)
        if (t.producto) productos.push_back(filas[t.fila].producto);
    std::sort(productos.begin(), productos.end());
    productos.erase(std::unique(productos.begin(), productos.end()), productos.end());
}

std::string_view ListaBusqueda::Bloque::nombre_de_fila(size_t fila) const {
    const uint32_t t = filas[fila].tramo_producto;
    return std::string_view(texto).substr(inicios[t], tramos[t].fin_nombre - inicios[t]);
}

ListaBusqueda::FilaCruda ListaBusqueda::Bloque::fila_cruda(size_t fila) const {
    const Fila& f = filas[fila];
    const std::string_view todo(texto);
    FilaCruda r;
    r.id = f.id;
    r.producto = f.producto;
    r.nombre = nombre_de_fila(fila);
    const size_t fin_nombre = tramos[f.tramo_producto].fin_nombre;
    r.categoria = todo.substr(fin_nombre + 1, inicio(f.tramo_producto + 1) - 1 - fin_nombre - 1);
    const size_t desde = inicio(f.tramo_variante);
    const size_t hasta = f.tramo_variante + 1 < inicios.size() ? inicio(f.tramo_variante + 1) - 1 : texto.size();
    const std::string_view variante = todo.substr(desde, hasta - desde);
    const size_t a = variante.find(SEP_CAMPO), b = variante.find(SEP_CAMPO, a + 1);
    r.codigo = variante.substr(0, a);
    r.tamano = variante.substr(a + 1, b - a - 1);
    r.sabor = variante.substr(b + 1);
    r.nulos = f.nulos;
    r.activa = f.activa;
    r.hay_proveedor = f.hay_proveedor;
    r.proveedor_id = f.proveedor_id;
    return r;
}

void ListaBusqueda::anadir(const FilaCruda& r) {
    if (bloques_.empty() ||
        (bloques_.back().filas.size() >= filas_por_bloque &&
         !iguales_sin_mayusculas(bloques_.back().nombre_de_fila(bloques_.back().filas.size() - 1), r.nombre))) {
        if (!bloques_.empty()) bloques_.back().cerrar();
        bloques_.emplace_back();
    }
    Bloque& b = bloques_.back();
    b.anadir(r);
    if (!b.usable) usable_ = false;
}

void ListaBusqueda::cerrar() {
    if (!bloques_.empty()) bloques_.back().cerrar();
}

size_t ListaBusqueda::filas() const {
    size_t n = 0;
    for (const Bloque& b : bloques_) n += b.filas.size();
    return n;
}

std::unique_ptr<ListaBusqueda> ListaBusqueda::leer(sqlite3* db, qint64 version) {
    // Products come in name order from their NOCASE index and variants in table order; the
    // order of the search is then put together here, product by product, without the
    // engine sorting every row. A value that is not text where a text is compared (which the
    // engine orders by kind first) is left to the engine's own ORDER BY.
    if (auto lista = leer_sin_ordenar(db, version)) return lista;
    return leer_ordenado(db, version);
}

// Products (in name order) and their variants as read from the tables, before they are
// put in the search's order.
struct ListaBusqueda::Catalogo {
    struct Producto {
        qint64 id;
        Texto nombre, categoria;
        bool activo, hay_proveedor;
        qint64 proveedor_id;
    };
    struct Variante {
        qint64 id, producto;
        Texto codigo, tamano, sabor;
        bool activa;
    };
    std::vector<Producto> productos;
    std::vector<Variante> variantes;
    std::unordered_map<qint64, std::vector<uint32_t>> por_producto;
    bool nombres_exactos = true;  // every name a text without a NUL

    // Reads the rows of the two statements (bound to `clave` when given). No when a value
    // is not of a kind this reading orders as the engine does.
    bool leer(sqlite3* db, const char* sql_productos, const char* sql_variantes, const std::string* clave) {
        {
            Sentencia s(db, sql_productos);
            if (clave) sqlite3_bind_text(s.s, 1, clave->data(), int(clave->size()), SQLITE_STATIC);
            while (s.paso()) {
                if (!es_texto_o_nulo(s.s, 1)) return false;
                productos.push_back({sqlite3_column_int64(s.s, 0), texto_de(s.s, 1), texto_de(s.s, 2), activo(s.s, 3),
                                     sqlite3_column_type(s.s, 4) == SQLITE_INTEGER, sqlite3_column_int64(s.s, 4)});
                const Texto& n = productos.back().nombre;
                if (n.nulo || n.bytes.find('\0') != std::string::npos) nombres_exactos = false;
            }
        }
        Sentencia s(db, sql_variantes);
        if (clave) sqlite3_bind_text(s.s, 1, clave->data(), int(clave->size()), SQLITE_STATIC);
        while (s.paso()) {
            if (!es_texto_o_nulo(s.s, 3) || !es_texto_o_nulo(s.s, 4)) return false;
            const qint64 producto = sqlite3_column_int64(s.s, 1);
            if (sqlite3_column_type(s.s, 1) != SQLITE_INTEGER) return false;
            por_producto[producto].push_back(uint32_t(variantes.size()));
            variantes.push_back({sqlite3_column_int64(s.s, 0), producto, texto_de(s.s, 2), texto_de(s.s, 3),
                                 texto_de(s.s, 4), activo(s.s, 5)});
        }
        return true;
    }
};

void ListaBusqueda::anadir_en_orden(const Catalogo& c) {
    using Producto = Catalogo::Producto;
    std::vector<std::pair<const Producto*, uint32_t>> grupo;  // (product, variant) of equal names
    for (size_t i = 0; i < c.productos.size();) {
        // Products whose names are equal under NOCASE: their variants interleave.
        size_t j = i + 1;
        while (j < c.productos.size() && iguales_sin_mayusculas(c.productos[j].nombre.bytes, c.productos[i].nombre.bytes))
            ++j;
        grupo.clear();
        for (size_t k = i; k < j; ++k)
            if (const auto it = c.por_producto.find(c.productos[k].id); it != c.por_producto.end())
                for (const uint32_t v : it->second) grupo.emplace_back(&c.productos[k], v);
        std::sort(grupo.begin(), grupo.end(), [&](const auto& a, const auto& b) {
            const Catalogo::Variante& x = c.variantes[a.second];
            const Catalogo::Variante& y = c.variantes[b.second];
            if (const int r = comparar_binario(x.tamano, y.tamano)) return r < 0;
            if (const int r = comparar_binario(x.sabor, y.sabor)) return r < 0;
            return x.id < y.id;
        });
        for (const auto& [p, vi] : grupo) {
            const Catalogo::Variante& v = c.variantes[vi];
            FilaCruda r;
            r.id = v.id;
            r.producto = p->id;
            r.nombre = como_like(p->nombre);
            r.categoria = como_like(p->categoria);
            r.codigo = como_like(v.codigo);
            r.tamano = como_like(v.tamano);
            r.sabor = como_like(v.sabor);
            r.nulos = uint8_t((p->nombre.nulo ? NULO_NOMBRE : 0) | (p->categoria.nulo ? NULO_CATEGORIA : 0) |
                              (v.codigo.nulo ? NULO_CODIGO : 0) | (v.tamano.nulo ? NULO_TAMANO : 0) |
                              (v.sabor.nulo ? NULO_SABOR : 0));
            r.activa = v.activa && p->activo;
            r.hay_proveedor = p->hay_proveedor;
            r.proveedor_id = p->proveedor_id;
            anadir(r);
        }
        i = j;
    }
    cerrar();
}

std::unique_ptr<ListaBusqueda> ListaBusqueda::leer_sin_ordenar(sqlite3* db, qint64 version) {
    Catalogo c;
    if (!c.leer(db,
                "SELECT id, nombre, categoria, activo, proveedor_id FROM productos ORDER BY nombre COLLATE NOCASE, id",
                "SELECT id, producto_id, codigo, tamano, sabor, activo FROM variantes", nullptr))
        return nullptr;
    auto lista = std::unique_ptr<ListaBusqueda>(new ListaBusqueda);
    lista->version_ = version;
    lista->exacta_ = c.nombres_exactos;
    lista->anadir_en_orden(c);
    return lista;
}

std::unique_ptr<ListaBusqueda> ListaBusqueda::leer_ordenado(sqlite3* db, qint64 version) {
    auto lista = std::unique_ptr<ListaBusqueda>(new ListaBusqueda);
    lista->version_ = version;
    Sentencia s(db, SQL_LISTA);
    while (s.paso()) {
        const Texto t[] = {texto_de(s.s, 2), texto_de(s.s, 3), texto_de(s.s, 4), texto_de(s.s, 5), texto_de(s.s, 6)};
        FilaCruda r;
        r.id = sqlite3_column_int64(s.s, 0);
        r.producto = sqlite3_column_int64(s.s, 1);
        r.nombre = como_like(t[0]);
        r.categoria = como_like(t[1]);
        r.codigo = como_like(t[2]);
        r.tamano = como_like(t[3]);
        r.sabor = como_like(t[4]);
        for (int i = 0; i < 5; ++i)
            if (t[i].nulo) r.nulos |= uint8_t(1u << i);
        r.activa = sqlite3_column_int(s.s, 7) == 1;
        r.hay_proveedor = sqlite3_column_type(s.s, 8) == SQLITE_INTEGER;
        r.proveedor_id = sqlite3_column_int64(s.s, 8);
        lista->anadir(r);
    }
    lista->cerrar();
    return lista;
}

bool ListaBusqueda::reemplazar_grupo(sqlite3* db, const std::string& clave) {
    // The group's rows as they stand in the tables now, put in order on their own.
    Catalogo c;
    if (!c.leer(db, "SELECT id, nombre, categoria, activo, proveedor_id FROM productos "
                    "WHERE nombre = ?1 COLLATE NOCASE ORDER BY id",
                "SELECT id, producto_id, codigo, tamano, sabor, activo FROM variantes WHERE producto_id IN "
                "(SELECT id FROM productos WHERE nombre = ?1 COLLATE NOCASE)",
                &clave) ||
        !c.nombres_exactos)
        return false;
    ListaBusqueda pieza;
    pieza.anadir_en_orden(c);
    if (!pieza.usable_) return false;

    // The block the group stands in (or would): the last one whose first name is not after
    // it. A group is never cut between blocks.
    const std::string_view k(clave);
    const auto tras = std::upper_bound(bloques_.begin(), bloques_.end(), k, [](std::string_view x, const Bloque& b) {
        return x < b.nombre_de_fila(0);
    });
    const size_t indice = tras == bloques_.begin() ? 0 : size_t(tras - bloques_.begin()) - 1;
    static const Bloque VACIO;
    const Bloque& viejo = indice < bloques_.size() ? bloques_[indice] : VACIO;
    // Its rows [r0, r1) in that block.
    size_t r0 = 0, r1 = viejo.filas.size();
    {
        size_t a = 0, b = r1;
        while (a < b) {
            const size_t m = (a + b) / 2;
            if (viejo.nombre_de_fila(m) < k) a = m + 1; else b = m;
        }
        r0 = a;
        b = viejo.filas.size();
        while (a < b) {
            const size_t m = (a + b) / 2;
            if (viejo.nombre_de_fila(m) <= k) a = m + 1; else b = m;
        }
        r1 = a;
    }
    // The block written again: its rows before the group, the group, its rows after.
    ListaBusqueda nueva;
    for (size_t f = 0; f < r0; ++f) nueva.anadir(viejo.fila_cruda(f));
    for (const Bloque& b : pieza.bloques_)
        for (size_t f = 0; f < b.filas.size(); ++f) nueva.anadir(b.fila_cruda(f));
    for (size_t f = r1; f < viejo.filas.size(); ++f) nueva.anadir(viejo.fila_cruda(f));
    nueva.cerrar();
    if (!nueva.usable_) return false;
    if (indice < bloques_.size()) bloques_.erase(bloques_.begin() + indice);
    bloques_.insert(bloques_.begin() + indice, std::make_move_iterator(nueva.bloques_.begin()),
                    std::make_move_iterator(nueva.bloques_.end()));
    return true;
}

bool ListaBusqueda::actualizar(sqlite3* db, const std::vector<qint64>& productos, qint64 version) {
    // Past this many places, reading the copy whole is about as quick.
    constexpr size_t MAXIMO_DE_GRUPOS = 200;
    auto rendirse = [this] {
        usable_ = false;
        return false;
    };
    if (!usable_ || !exacta_) return rendirse();
    // The names the products had here (their old places) and have in the tables (their new ones).
    std::vector<std::string> claves;
    const std::unordered_set<qint64> buscados(productos.begin(), productos.end());
    for (const Bloque& b : bloques_)
        for (const qint64 id : buscados)
            if (std::binary_search(b.productos.begin(), b.productos.end(), id))
                for (size_t f = 0; f < b.filas.size(); ++f)
                    if (b.filas[f].producto == id) {
                        claves.emplace_back(b.nombre_de_fila(f));
                        break;
                    }
    {
        Sentencia s(db, "SELECT nombre FROM productos WHERE id = ?1");
        for (const qint64 id : buscados) {
            sqlite3_reset(s.s);
            sqlite3_bind_int64(s.s, 1, id);
            if (!s.paso()) continue;  // gone: only its old place changes
            if (sqlite3_column_type(s.s, 0) != SQLITE_TEXT) return rendirse();
            const Texto nombre = texto_de(s.s, 0);
            if (nombre.bytes.find('\0') != std::string::npos) return rendirse();
            claves.push_back(busqueda_detalle::plegar(nombre.bytes));
        }
    }
    std::sort(claves.begin(), claves.end());
    claves.erase(std::unique(claves.begin(), claves.end()), claves.end());
    if (claves.size() > MAXIMO_DE_GRUPOS) return rendirse();
    for (const std::string& clave : claves)
        if (!reemplazar_grupo(db, clave)) return rendirse();
    version_ = version;
    return true;
}

size_t ListaBusqueda::Bloque::tramo_de(size_t posicion) const {
    const auto it = std::upper_bound(inicios.begin(), inicios.end(), uint32_t(posicion));
    return size_t(it - inicios.begin()) - 1;
}

namespace {
bool pasa_filtro(bool solo_activos, const std::optional<qint64>& proveedor, bool activa, bool hay_proveedor,
                 qint64 proveedor_id) {
    if (solo_activos && !activa) return false;
    if (proveedor && (!hay_proveedor || proveedor_id != *proveedor)) return false;
    return true;
}
}  // namespace

bool ListaBusqueda::Bloque::fila_coincide(uint32_t fila, std::string_view patron, bool solo_nombre) const {
    const Fila& f = filas[fila];
    const std::string_view todo(texto);
    const Tramo& p = tramos[f.tramo_producto];
    const size_t a = inicio(f.tramo_producto);
    if (!(f.nulos & NULO_NOMBRE) && coincide_like(patron, todo.substr(a, p.fin_nombre - a))) return true;
    if (solo_nombre) return false;
    const size_t fin_categoria = inicio(f.tramo_producto + 1) - 1;
    if (!(f.nulos & NULO_CATEGORIA) &&
        coincide_like(patron, todo.substr(p.fin_nombre + 1, fin_categoria - p.fin_nombre - 1)))
        return true;
    // Barcode, size and flavour, in that order, up to the next stretch.
    size_t desde = inicio(f.tramo_variante);
    const size_t fin = f.tramo_variante + 1 < inicios.size() ? inicio(f.tramo_variante + 1) - 1 : texto.size();
    const uint8_t bits[] = {NULO_CODIGO, NULO_TAMANO, NULO_SABOR};
    for (const uint8_t bit : bits) {
        size_t hasta = todo.find(SEP_CAMPO, desde);
        if (hasta == std::string_view::npos || hasta > fin) hasta = fin;
        if (!(f.nulos & bit) && coincide_like(patron, todo.substr(desde, hasta - desde))) return true;
        desde = hasta + 1;
    }
    return false;
}

// The search text made ready once for every block.
struct ListaBusqueda::Patron {
    std::string aguja;       // folded
    bool comodines = false;  // holds the user's '%' or '_'
    std::string like;        // "%" + aguja + "%", with wildcards
    std::string_view pieza;  // with wildcards: the longest plain piece (every match holds it)
};

void ListaBusqueda::Bloque::buscar(const Patron& patron, const Filtro& filtro, size_t limite,
                                   std::vector<qint64>& ids) const {
    auto agregar = [&](uint32_t fila) {
        const Fila& f = filas[fila];
        if (pasa_filtro(filtro.solo_activos, filtro.proveedor_id, f.activa, f.hay_proveedor, f.proveedor_id))
            ids.push_back(f.id);
    };
    if (patron.aguja.empty()) {
        for (uint32_t f = 0; f < filas.size() && ids.size() < limite; ++f) agregar(f);
        return;
    }
    if (patron.comodines && patron.pieza.empty()) {
        for (uint32_t f = 0; f < filas.size() && ids.size() < limite; ++f)
            if (fila_coincide(f, patron.like, filtro.solo_nombre)) agregar(f);
        return;
    }
    auto probar = [&](uint32_t fila) {
        if (!patron.comodines || fila_coincide(fila, patron.like, filtro.solo_nombre)) agregar(fila);
    };
    const std::string_view pieza = patron.comodines ? patron.pieza : std::string_view(patron.aguja);
    size_t desde = 0;
    while (ids.size() < limite) {
        const size_t hallado = encontrar(texto, pieza, desde);
        if (hallado == std::string_view::npos) break;
        const size_t k = tramo_de(hallado);
        const Tramo& t = tramos[k];
        // The tramo after the run (its product's and all its variants' stretches).
        const size_t tras_corrida = t.producto ? k + 1 + (t.fin - t.fila) : k + (t.fin - t.fila);
        if (t.producto) {
            if (filtro.solo_nombre && hallado >= t.fin_nombre) {
                desde = inicio(tras_corrida);
                continue;
            }
            // Every variant of the run holds its product's texts.
            for (uint32_t f = t.fila; f < t.fin && ids.size() < limite; ++f) probar(f);
            desde = inicio(tras_corrida);
        } else if (filtro.solo_nombre) {
            desde = inicio(tras_corrida);
        } else {
            probar(t.fila);
            desde = inicio(k + 1);
        }
    }
}

std::vector<qint64> ListaBusqueda::buscar(const QString& texto, const Filtro& filtro) const {
    std::vector<qint64> ids;
    if (filtro.limite <= 0) return ids;
    const size_t limite = size_t(filtro.limite);
    Patron patron;
    patron.aguja = busqueda_detalle::plegar(texto.toStdString());
    // A text with the user's wildcards is looked for by its longest plain piece and each
    // candidate row is then tried with the whole pattern.
    patron.comodines = patron.aguja.find_first_of("%_") != std::string::npos;
    if (patron.comodines) {
        patron.like = '%' + patron.aguja + '%';
        const std::string_view aguja(patron.aguja);
        size_t i = 0;
        while (i < aguja.size()) {
            const size_t j = std::min(aguja.find_first_of("%_", i), aguja.size());
            if (j - i > patron.pieza.size()) patron.pieza = aguja.substr(i, j - i);
            i = j + 1;
        }
    }
    for (const Bloque& b : bloques_) {
        if (ids.size() >= limite) break;
        b.buscar(patron, filtro, limite, ids);
    }
    return ids;
}
