#pragma once
// Fonts named by their Windows TrueType files ("cour.ttf"). On Windows the file
// comes from the system's fonts folder; elsewhere from its metric twin among
// the Liberation and DejaVu fonts, so that a ticket keeps its measures.
#include <QFont>
#include <QString>

namespace fuentes {

// The file on this system that stands for a Windows font file, or empty when none can be found.
QString ruta_de(const QString& archivo_windows);

// A font of `pixeles` pixel size drawn from that file; the toolkit's default
// font (at that size) when the file cannot be found or read.
QFont fuente_de(const QString& archivo_windows, int pixeles, bool negrita = false);

// Yes when the file could be loaded (tests that compare images pin their family with it).
bool disponible(const QString& archivo_windows);

}  // namespace fuentes
