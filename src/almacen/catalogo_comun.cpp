/*
 * Gathers product categories from the built-in list and the database, and matches a name against
 * such a list to find its stored spelling.
 */
#include "almacen/catalogo_comun.h"

#include "almacen/database.h"

QStringList categorias_disponibles(Database& db) {
    QStringList lista = OPCIONES_CATEGORIA;
    auto agregar = [&lista](const QString& nombre) {
        // Exact comparison: spellings differing only in case or accents each keep an entry.
        if (!lista.contains(nombre)) lista << nombre;
    };
    for (const QString& propia : db.listar_categorias_propias()) agregar(propia);
    const Filas en_uso = db.conn->consultar(
        QStringLiteral("SELECT DISTINCT categoria FROM productos "
                       "WHERE categoria IS NOT NULL AND trim(categoria) <> '' ORDER BY categoria COLLATE NOCASE"));
    for (const Fila& f : en_uso) agregar(f.texto("categoria"));
    return lista;
}

std::optional<QString> categoria_equivalente(const QString& nombre, const QStringList& disponibles) {
    const QString buscado = nombre.trimmed();
    if (buscado.isEmpty()) return std::nullopt;
    // Entries are folded the same way but not trimmed; "panaderia" gives "Panadería", and the
    // earliest match wins.
    const QString forma = Database::_sin_acentos(buscado).toLower();
    for (const QString& d : disponibles)
        if (Database::_sin_acentos(d).toLower() == forma) return d;
    return std::nullopt;
}
