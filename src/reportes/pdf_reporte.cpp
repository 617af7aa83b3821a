/*
 * Renders an image as a one-page PDF in memory, then saves those bytes through a QSaveFile. An
 * empty byte array carries the null-image case from the first step to the second, which turns it
 * into a message.
 */
#include "reportes/pdf_reporte.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace reporte {

QByteArray pdf_de_imagen(const QImage& imagen) {
    if (imagen.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer before the buffer it writes to is closed.
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Dorvena"));
        // At 72 dots per inch one pixel is one point, so pixel sizes serve as page sizes.
        pdf.setResolution(72);
        // ExactMatch, or the page snaps to the nearest paper size.
        pdf.setPageLayout(QPageLayout(
            QPageSize(QSizeF(imagen.width(), imagen.height()), QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter p(&pdf);
        // Without it the image is embedded as JPEG and the text blurs.
        p.setRenderHint(QPainter::LosslessImageRendering);
        p.drawImage(QRect(0, 0, imagen.width(), imagen.height()), imagen.convertToFormat(QImage::Format_RGB888));
        p.end();
    }
    buffer.close();
    return bytes;
}

std::optional<QString> escribir_pdf(const QImage& imagen, const QString& ruta) {
    const QByteArray bytes = pdf_de_imagen(imagen);
    if (bytes.isEmpty()) return QStringLiteral("no hay imagen que guardar.");
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly)) return archivo.errorString();
    if (archivo.write(bytes) != bytes.size()) {
        // Copied first, because cancelWriting sets an error of its own.
        const QString motivo = archivo.errorString();
        archivo.cancelWriting();
        return motivo;
    }
    if (!archivo.commit()) return archivo.errorString();
    return std::nullopt;
}

}  // namespace reporte
