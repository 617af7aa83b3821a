#pragma once
// A report image as a one-page PDF: the page measures the image in points (72 dots
// per inch), no margins, the image embedded losslessly.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace reporte {

// The PDF's bytes (they start with "%PDF"); empty when the image is null.
QByteArray pdf_de_imagen(const QImage& imagen);

// Writes the PDF at `ruta` in one step: the whole file or, on any failure, nothing
// new there. Answers the system's reason of a failure, or nothing on success.
std::optional<QString> escribir_pdf(const QImage& imagen, const QString& ruta);

}  // namespace reporte
