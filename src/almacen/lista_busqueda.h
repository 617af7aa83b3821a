#pragma once
// The variant search's texts, folded and in memory, in the search's own order.
//
// The search matches its text anywhere in five texts of each variant (its product's
// name and category, its barcode, size and flavour) with the engine's LIKE, and keeps
// the first rows in name order. No index of the engine serves a substring, so the
// texts are copied here once, case-folded the way LIKE folds (ASCII letters only), in
// that order, and a search scans them until it has the rows it keeps: a text found
// early stops early, and a text found nowhere reads a few megabytes at memory speed.
//
// The copy is made from the tables inside the caller's read transaction and is tied
// to the catalogue's change counter (`cambios_catalogo`, bumped by triggers whenever
// a searched text, an active mark or a supplier changes, by any connection): when the
// counter moves, the data store brings the copy up to date by reading again only the
// products the triggers noted (`actualizar`), or the whole copy when it cannot tell
// which. A sale's stock update leaves it alone.
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

class ListaBusqueda {
public:
    // Reads every variant with its product, in the search's order. `version` is the
    // counter the rows were read under.
    static std::unique_ptr<ListaBusqueda> leer(sqlite3* db, qint64 version);

    // Brings the copy to `version`, reading again from the tables (inside the caller's read
    // transaction) only what the given products touch: each one's old and new place in
    // the order, with every product of the same name (their variants interleave). No when
    // it cannot (a stored text that only the whole reading handles, or too many places);
    // then the copy is left unusable and the caller reads it whole.
    bool actualizar(sqlite3* db, const std::vector<qint64>& productos, qint64 version);

    qint64 version() const { return version_; }
    // No when a stored text holds one of the separators this copy is built with (then
    // the caller searches the tables); such texts are never typed at a counter.
    bool usable() const { return usable_; }

    // Whether a search text can be answered here: not too long for LIKE's own limit and
    // without a NUL, which LIKE reads as the end of the pattern.
    static bool admite(const QString& texto);

    struct Filtro {
        bool solo_nombre = false;
        bool solo_activos = true;
        std::optional<qint64> proveedor_id;
        int limite = 15;
    };
    // Ids of the first `limite` variants whose texts match "%" + texto + "%", in order.
    std::vector<qint64> buscar(const QString& texto, const Filtro& filtro) const;

    size_t filas() const;

    // Rows of a block: a new one starts at a name's first row once the last holds this
    // many. An edit writes one or two blocks again. Tests make it small to have many.
    static inline size_t filas_por_bloque = 2048;

private:
    // The copy is cut into blocks of whole name groups (products whose names are equal
    // under NOCASE, whose variants interleave), scanned one after the other: an edit
    // writes again only the block or two its products stand in.
    //
    // A block's text is a series of stretches, each after a separator byte: one with the
    // product's texts (name, category) before each run of its variants in the order,
    // then one per variant (barcode, size, flavour). A match never crosses a separator.
    struct Tramo {
        uint32_t fila;        // product: first row of its run; variant: its row
        uint32_t fin;         // first row after the run (for a variant too)
        uint32_t fin_nombre;  // product: offset of the separator after the name
        bool producto;
    };
    struct Fila {
        qint64 id;
        qint64 producto;
        qint64 proveedor_id;
        uint32_t tramo_producto;
        uint32_t tramo_variante;
        bool hay_proveedor;
        bool activa;
        uint8_t nulos;  // bit per text: name, category, barcode, size, flavour
    };
    struct FilaCruda;
    struct Catalogo;
    struct Patron;
    struct Bloque {
        std::string texto;
        std::vector<uint32_t> inicios;  // offset of each stretch, ascending
        std::vector<Tramo> tramos;
        std::vector<Fila> filas;
        std::vector<qint64> productos;  // its products' ids, sorted
        qint64 producto_anterior = 0;  // while writing: the run being written
        size_t tramo_producto = 0;
        bool usable = true;

        void anadir(const FilaCruda& fila);
        void cerrar();
        // A row's texts (folded) and marks, as they were added.
        FilaCruda fila_cruda(size_t fila) const;
        std::string_view nombre_de_fila(size_t fila) const;
        size_t inicio(size_t tramo) const { return tramo < inicios.size() ? inicios[tramo] : texto.size(); }
        size_t tramo_de(size_t posicion) const;
        bool fila_coincide(uint32_t fila, std::string_view patron, bool solo_nombre) const;
        // Appends the ids of matching rows, in order, until `ids` holds `limite`.
        void buscar(const Patron& patron, const Filtro& filtro, size_t limite, std::vector<qint64>& ids) const;
    };

    static std::unique_ptr<ListaBusqueda> leer_sin_ordenar(sqlite3* db, qint64 version);
    static std::unique_ptr<ListaBusqueda> leer_ordenado(sqlite3* db, qint64 version);
    // Writing in order: rows go to the last block, a new one started at a name's first row
    // once the last is full.
    void anadir(const FilaCruda& fila);
    void anadir_en_orden(const Catalogo& catalogo);
    void cerrar();
    // The products whose names fold to `clave` read again and put in their place.
    bool reemplazar_grupo(sqlite3* db, const std::string& clave);

    qint64 version_ = 0;
    bool usable_ = true;
    // Every product name is a text without a NUL, so the folded names order the copy as
    // the engine's NOCASE does and a name group can be found and read again alone.
    bool exacta_ = false;
    std::vector<Bloque> bloques_;
};

namespace busqueda_detalle {
// Offset of the first occurrence of `aguja` in `pajar` at or after `desde`, or npos.
size_t encontrar(std::string_view pajar, std::string_view aguja, size_t desde);
// LIKE of an already folded pattern over an already folded text: '%' any run, '_' one character.
bool coincide_like(std::string_view patron, std::string_view texto);
// ASCII letters to lower case, as LIKE compares them; every other byte unchanged.
std::string plegar(std::string_view texto);
}  // namespace busqueda_detalle
