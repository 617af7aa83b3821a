#include "almacen/lista_busqueda.h"

#include "base/errores.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sqlite3.h>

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

// The text of a column up to its first NUL, as LIKE reads it.
std::string_view columna(sqlite3_stmt* s, int i, bool& nulo) {
    nulo = sqlite3_column_type(s, i) == SQLITE_NULL;
    if (nulo) return {};
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return t ? std::string_view(t, std::strlen(t)) : std::string_view();
}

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

std::unique_ptr<ListaBusqueda> ListaBusqueda::leer(sqlite3* db, qint64 version) {
    auto lista = std::unique_ptr<ListaBusqueda>(new ListaBusqueda);
    lista->version_ = version;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, SQL_LISTA, -1, &s, nullptr) != SQLITE_OK)
        throw ErrorBaseDatos(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db));
    std::string& texto = lista->texto_;
    qint64 producto_anterior = 0;
    bool hay_anterior = false;
    size_t tramo_producto = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const qint64 producto = sqlite3_column_int64(s, 1);
        bool nulo = false;
        uint8_t nulos = 0;
        const uint32_t fila = uint32_t(lista->filas_.size());
        if (!hay_anterior || producto != producto_anterior) {
            // A new run: its product's texts come first.
            if (hay_anterior) lista->tramos_[tramo_producto].fin = fila;
            hay_anterior = true;
            producto_anterior = producto;
            tramo_producto = lista->tramos_.size();
            const std::string_view nombre = columna(s, 2, nulo);
            const std::string_view categoria = columna(s, 3, nulo);
            if (tiene_separador(nombre) || tiene_separador(categoria)) lista->usable_ = false;
            texto += SEP_TRAMO;
            lista->inicios_.push_back(uint32_t(texto.size()));
            anadir_plegado(texto, nombre);
            const uint32_t fin_nombre = uint32_t(texto.size());
            texto += SEP_CAMPO;
            anadir_plegado(texto, categoria);
            lista->tramos_.push_back({fila, fila + 1, fin_nombre, true});
        }
        if (sqlite3_column_type(s, 2) == SQLITE_NULL) nulos |= NULO_NOMBRE;
        if (sqlite3_column_type(s, 3) == SQLITE_NULL) nulos |= NULO_CATEGORIA;
        texto += SEP_TRAMO;
        lista->inicios_.push_back(uint32_t(texto.size()));
        const std::string_view campos[] = {columna(s, 4, nulo), {}, {}};
        if (nulo) nulos |= NULO_CODIGO;
        const std::string_view tamano = columna(s, 5, nulo);
        if (nulo) nulos |= NULO_TAMANO;
        const std::string_view sabor = columna(s, 6, nulo);
        if (nulo) nulos |= NULO_SABOR;
        if (tiene_separador(campos[0]) || tiene_separador(tamano) || tiene_separador(sabor)) lista->usable_ = false;
        anadir_plegado(texto, campos[0]);
        texto += SEP_CAMPO;
        anadir_plegado(texto, tamano);
        texto += SEP_CAMPO;
        anadir_plegado(texto, sabor);
        lista->tramos_.push_back({fila, 0, 0, false});
        const bool hay_proveedor = sqlite3_column_type(s, 8) == SQLITE_INTEGER;
        lista->filas_.push_back({sqlite3_column_int64(s, 0), hay_proveedor ? sqlite3_column_int64(s, 8) : 0,
                                 uint32_t(tramo_producto), uint32_t(lista->tramos_.size() - 1), hay_proveedor,
                                 sqlite3_column_int(s, 7) == 1, nulos});
        if (texto.size() > 0xF0000000u) lista->usable_ = false;  // offsets are 32 bits
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw ErrorBaseDatos(QString::fromUtf8(sqlite3_errmsg(db)), rc);
    if (hay_anterior) lista->tramos_[tramo_producto].fin = uint32_t(lista->filas_.size());
    // Each variant stretch knows where its run ends, to jump to the next product.
    for (Tramo& t : lista->tramos_)
        if (!t.producto) t.fin = lista->tramos_[lista->filas_[t.fila].tramo_producto].fin;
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
