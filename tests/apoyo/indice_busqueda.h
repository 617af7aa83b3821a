#pragma once
// The search index of the variants next to what it must hold: the searched texts of
// every variant, under its id.
#include "almacen/database.h"

#include <QStringList>

namespace apoyo {

inline QStringList filas_como_texto(Database& db, const QString& sql) {
    QStringList t;
    for (const Fila& f : db.conn->consultar(sql)) {
        QStringList c;
        for (int i = 0; i < f.size(); ++i) c << (f.at(i).es_nulo() ? QStringLiteral("<nulo>") : f.at(i).texto());
        t << c.join(QLatin1Char('|'));
    }
    return t;
}

inline QStringList contenido_del_indice(Database& db) {
    return filas_como_texto(
        db, QStringLiteral("SELECT rowid, nombre, codigo, categoria, tamano, sabor FROM busqueda_variantes ORDER BY rowid"));
}

inline QStringList contenido_esperado_del_indice(Database& db) {
    return filas_como_texto(db, QStringLiteral("SELECT v.id, p.nombre, v.codigo, p.categoria, v.tamano, v.sabor "
                                               "FROM variantes v LEFT JOIN productos p ON p.id = v.producto_id "
                                               "ORDER BY v.id"));
}

}  // namespace apoyo
