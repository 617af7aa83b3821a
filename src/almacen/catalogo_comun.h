#pragma once
// Catalogue rules every screen applies the same way: stock-mode choices, the
// supplier drop-down's "new supplier" entry and the product categories, kept so
// that "Gelatinas" and "gelatinas" can never become two categories.
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class Database;

inline const QString TEXTO_OMITIR_ALERTAS = QStringLiteral("Omitir alertas");
inline const QString TEXTO_OMITIR_STOCK = QStringLiteral("Omitir stock");
inline const QStringList OPCIONES_STOCK_MINIMO = {
    QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
    QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), TEXTO_OMITIR_ALERTAS, TEXTO_OMITIR_STOCK};
// The drop-down shows every choice without scrolling.
inline constexpr int ALTURA_DESPLEGABLE_STOCK_MINIMO = 10;

inline const QString TEXTO_NUEVO_PROVEEDOR = QStringLiteral("── Nuevo proveedor… ──");
// The data of that entry: a type of its own, so it equals no supplier id and no null.
struct MarcaNuevoProveedor {
    bool operator==(const MarcaNuevoProveedor&) const { return true; }
};
Q_DECLARE_METATYPE(MarcaNuevoProveedor)
inline const QVariant NUEVO_PROVEEDOR = QVariant::fromValue(MarcaNuevoProveedor{});

inline const QStringList OPCIONES_CATEGORIA = {
    QStringLiteral("Pasteles"), QStringLiteral("Panadería"), QStringLiteral("Postres individuales"),
    QStringLiteral("Galletas"), QStringLiteral("Bebidas"),   QStringLiteral("Insumos"),
    QStringLiteral("Otros")};
inline constexpr int ALTURA_DESPLEGABLE_CATEGORIA = 20;

// Factory categories, then the shop's own in creation order, then those in use;
// each text once.
QStringList categorias_disponibles(Database& db);
// The entry of `disponibles` equivalent to the trimmed name (accents and case
// aside), spelled as stored; none for an empty name.
std::optional<QString> categoria_equivalente(const QString& nombre, const QStringList& disponibles);
