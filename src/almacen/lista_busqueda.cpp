#include "almacen/lista_busqueda.h"

#include "base/errores.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sqlite3.h>
#include <unordered_map>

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
bool iguales_sin_mayusculas(const std::string& a, const std::string& b) {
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

void ListaBusqueda::anadir(const FilaCruda& r) {
    const uint32_t fila = uint32_t(filas_.size());
    if (filas_.empty() || r.producto != producto_anterior_) {
        // A new run: its product's texts come first.
        if (!filas_.empty()) tramos_[tramo_producto_].fin = fila;
        producto_anterior_ = r.producto;
        tramo_producto_ = tramos_.size();
        if (tiene_separador(r.nombre) || tiene_separador(r.categoria)) usable_ = false;
        texto_ += SEP_TRAMO;
        inicios_.push_back(uint32_t(texto_.size()));
        anadir_plegado(texto_, r.nombre);
        const uint32_t fin_nombre = uint32_t(texto_.size());
        texto_ += SEP_CAMPO;
        anadir_plegado(texto_, r.categoria);
        tramos_.push_back({fila, fila + 1, fin_nombre, true});
    }
    if (tiene_separador(r.codigo) || tiene_separador(r.tamano) || tiene_separador(r.sabor)) usable_ = false;
    texto_ += SEP_TRAMO;
    inicios_.push_back(uint32_t(texto_.size()));
    anadir_plegado(texto_, r.codigo);
    texto_ += SEP_CAMPO;
    anadir_plegado(texto_, r.tamano);
    texto_ += SEP_CAMPO;
    anadir_plegado(texto_, r.sabor);
    tramos_.push_back({fila, 0, 0, false});
    filas_.push_back({r.id, r.proveedor_id, uint32_t(tramo_producto_), uint32_t(tramos_.size() - 1), r.hay_proveedor,
                      r.activa, r.nulos});
    if (texto_.size() > 0xF0000000u) usable_ = false;  // offsets are 32 bits
}

void ListaBusqueda::cerrar() {
    if (!filas_.empty()) tramos_[tramo_producto_].fin = uint32_t(filas_.size());
    // Each variant stretch knows where its run ends, to jump to the next product.
    for (Tramo& t : tramos_)
        if (!t.producto) t.fin = tramos_[filas_[t.fila].tramo_producto].fin;
}

std::unique_ptr<ListaBusqueda> ListaBusqueda::leer(sqlite3* db, qint64 version) {
    // Products come in name order from their NOCASE index and variants in table order; the
    // order of the search is then put together here, product by product, without the
    // engine sorting every row. A value that is not text where a text is compared (which the
    // engine orders by kind first) is left to the engine's own ORDER BY.
    if (auto lista = leer_sin_ordenar(db, version)) return lista;
    return leer_ordenado(db, version);
}

std::unique_ptr<ListaBusqueda> ListaBusqueda::leer_sin_ordenar(sqlite3* db, qint64 version) {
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
    {
        Sentencia s(db, "SELECT id, nombre, categoria, activo, proveedor_id FROM productos "
                        "ORDER BY nombre COLLATE NOCASE, id");
        while (s.paso()) {
            if (!es_texto_o_nulo(s.s, 1)) return nullptr;
            productos.push_back({sqlite3_column_int64(s.s, 0), texto_de(s.s, 1), texto_de(s.s, 2), activo(s.s, 3),
                                 sqlite3_column_type(s.s, 4) == SQLITE_INTEGER, sqlite3_column_int64(s.s, 4)});
        }
    }
    std::vector<Variante> variantes;
    std::unordered_map<qint64, std::vector<uint32_t>> por_producto;
    {
        Sentencia s(db, "SELECT id, producto_id, codigo, tamano, sabor, activo FROM variantes");
        while (s.paso()) {
            if (!es_texto_o_nulo(s.s, 3) || !es_texto_o_nulo(s.s, 4)) return nullptr;
            const qint64 producto = sqlite3_column_int64(s.s, 1);
            if (sqlite3_column_type(s.s, 1) != SQLITE_INTEGER) return nullptr;
            por_producto[producto].push_back(uint32_t(variantes.size()));
            variantes.push_back({sqlite3_column_int64(s.s, 0), producto, texto_de(s.s, 2), texto_de(s.s, 3),
                                 texto_de(s.s, 4), activo(s.s, 5)});
        }
    }
    auto lista = std::unique_ptr<ListaBusqueda>(new ListaBusqueda);
    lista->version_ = version;
    lista->texto_.reserve(variantes.size() * 40 + productos.size() * 40);
    std::vector<std::pair<const Producto*, uint32_t>> grupo;  // (product, variant) of equal names
    for (size_t i = 0; i < productos.size();) {
        // Products whose names are equal under NOCASE: their variants interleave.
        size_t j = i + 1;
        while (j < productos.size() && iguales_sin_mayusculas(productos[j].nombre.bytes, productos[i].nombre.bytes)) ++j;
        grupo.clear();
        for (size_t k = i; k < j; ++k)
            if (const auto it = por_producto.find(productos[k].id); it != por_producto.end())
                for (const uint32_t v : it->second) grupo.emplace_back(&productos[k], v);
        std::sort(grupo.begin(), grupo.end(), [&](const auto& a, const auto& b) {
            const Variante& x = variantes[a.second];
            const Variante& y = variantes[b.second];
            if (const int c = comparar_binario(x.tamano, y.tamano)) return c < 0;
            if (const int c = comparar_binario(x.sabor, y.sabor)) return c < 0;
            return x.id < y.id;
        });
        for (const auto& [p, vi] : grupo) {
            const Variante& v = variantes[vi];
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
            lista->anadir(r);
        }
        i = j;
    }
    lista->cerrar();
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

size_t ListaBusqueda::tramo_de(size_t posicion) const {
    const auto it = std::upper_bound(inicios_.begin(), inicios_.end(), uint32_t(posicion));
    return size_t(it - inicios_.begin()) - 1;
}

bool ListaBusqueda::pasa(const Fila& f, const Filtro& filtro) const {
    if (filtro.solo_activos && !f.activa) return false;
    if (filtro.proveedor_id && (!f.hay_proveedor || f.proveedor_id != *filtro.proveedor_id)) return false;
    return true;
}

bool ListaBusqueda::fila_coincide(uint32_t fila, std::string_view patron, bool solo_nombre) const {
    const Fila& f = filas_[fila];
    const std::string_view todo(texto_);
    const Tramo& p = tramos_[f.tramo_producto];
    const size_t a = inicio(f.tramo_producto);
    if (!(f.nulos & NULO_NOMBRE) && coincide_like(patron, todo.substr(a, p.fin_nombre - a))) return true;
    if (solo_nombre) return false;
    const size_t fin_categoria = inicio(f.tramo_producto + 1) - 1;
    if (!(f.nulos & NULO_CATEGORIA) &&
        coincide_like(patron, todo.substr(p.fin_nombre + 1, fin_categoria - p.fin_nombre - 1)))
        return true;
    // Barcode, size and flavour, in that order, up to the next stretch.
    size_t desde = inicio(f.tramo_variante);
    const size_t fin = f.tramo_variante + 1 < inicios_.size() ? inicio(f.tramo_variante + 1) - 1 : texto_.size();
    const uint8_t bits[] = {NULO_CODIGO, NULO_TAMANO, NULO_SABOR};
    for (const uint8_t bit : bits) {
        size_t hasta = todo.find(SEP_CAMPO, desde);
        if (hasta == std::string_view::npos || hasta > fin) hasta = fin;
        if (!(f.nulos & bit) && coincide_like(patron, todo.substr(desde, hasta - desde))) return true;
        desde = hasta + 1;
    }
    return false;
}

std::vector<qint64> ListaBusqueda::buscar(const QString& texto, const Filtro& filtro) const {
    std::vector<qint64> ids;
    if (filtro.limite <= 0) return ids;
    const size_t limite = size_t(filtro.limite);
    const std::string aguja = busqueda_detalle::plegar(texto.toStdString());
    auto agregar = [&](uint32_t fila) {
        if (pasa(filas_[fila], filtro)) ids.push_back(filas_[fila].id);
    };

    if (aguja.empty()) {
        for (uint32_t f = 0; f < filas_.size() && ids.size() < limite; ++f) agregar(f);
        return ids;
    }

    // A text with the user's wildcards is looked for by its longest plain piece (every
    // matching text holds it) and each candidate row is then tried with the whole pattern.
    const bool comodines = aguja.find_first_of("%_") != std::string::npos;
    std::string_view pieza(aguja);
    std::string patron;
    if (comodines) {
        patron = '%' + aguja + '%';
        pieza = {};
        size_t i = 0;
        while (i < aguja.size()) {
            const size_t j = std::min(aguja.find_first_of("%_", i), aguja.size());
            if (j - i > pieza.size()) pieza = std::string_view(aguja).substr(i, j - i);
            i = j + 1;
        }
        if (pieza.empty()) {
            for (uint32_t f = 0; f < filas_.size() && ids.size() < limite; ++f)
                if (fila_coincide(f, patron, filtro.solo_nombre)) agregar(f);
            return ids;
        }
    }
    auto probar = [&](uint32_t fila) {
        if (!comodines || fila_coincide(fila, patron, filtro.solo_nombre)) agregar(fila);
    };

    size_t desde = 0;
    while (ids.size() < limite) {
        const size_t hallado = encontrar(texto_, pieza, desde);
        if (hallado == std::string_view::npos) break;
        const size_t k = tramo_de(hallado);
        const Tramo& t = tramos_[k];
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
    return ids;
}
