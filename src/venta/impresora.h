#pragma once
// The system's printers and the printing of one raster image (a ticket or a
// report page) on one page. Windows: the print spooler and a printer device
// context. Elsewhere: CUPS through `lpstat` and `lp`, run with LC_ALL=C so that
// their answers can be read. Nothing here throws: detection answers a list and
// keeps the reason of a failure, printing answers a Resultado.
#include "base/fila.h"
#include "base/resultado.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

inline const QString MENSAJE_TICKET_ENVIADO = QStringLiteral("Ticket enviado a la impresora.");

// Names of the printers the system knows, possibly none. When the list is
// empty because the query failed, motivo_de_no_detectar() tells why.
QStringList detectar_impresoras_sistema();
// The reason of the last detection's failure; empty when it did not fail.
QString motivo_de_no_detectar();

// The system's default printer, or no value when it has none (or cannot tell).
std::optional<QString> impresora_predeterminada_sistema();

// The printer a ticket or a report goes to: the system name of the first
// registered printer (in the order given) marked as default; no value means
// the system's default printer.
std::optional<QString> impresora_para_imprimir(const std::vector<ImpresoraConfigurada>& registradas);

// Prints the image on one page of `nombre_impresora` (no value: the system's
// default printer). On success the message is "Ticket enviado a la impresora.";
// on failure, the printer's own message or one of our sentences.
Resultado imprimir_imagen(const QImage& imagen, const std::optional<QString>& nombre_impresora = std::nullopt);

// How long the spooler commands may take (10 s to list, 30 s to print). Tests shorten them.
struct EsperasImpresion {
    std::chrono::milliseconds consulta{10000};
    std::chrono::milliseconds impresion{30000};
    std::chrono::milliseconds powershell{30000};
};
void fijar_esperas_impresion(const EsperasImpresion& esperas);
