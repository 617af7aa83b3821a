#pragma once
// One-sentence tips for the pages of the navigation rail and for the buttons whose
// purpose does not follow from their name.
#include <QString>
#include <map>
#include <optional>

namespace ayudas {

// Page tips by page identifier; a page without one has no tip.
extern const std::map<QString, QString> AYUDAS;
// Button tips by normalised button text.
extern const std::map<QString, QString> AYUDAS_BOTONES;

// Counts in parentheses, emoji and punctuation dropped; blanks collapsed; lower case.
QString _normalizar(const QString& texto);
std::optional<QString> ayuda_de(const QString& texto);
std::optional<QString> ayuda_de_pagina(const QString& id_pantalla);

}  // namespace ayudas
