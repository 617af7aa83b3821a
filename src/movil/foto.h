#pragma once
// The snapshot a phone works from while it is away from the shop's network: the
// catalogue with stock and prices, services, customers, the receipt's fixed lines
// and the special orders with what they owe. It reads only, inside one read
// transaction, so every order's balance agrees with its payments. No cost, no
// fiscal data, nothing about employees travels.
#include "base/vocabulario.h"
#include "movil/json_canonico.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

namespace movil {

inline constexpr int VERSION = 1;
inline constexpr const char* SISTEMA = "dorvena";
inline const QString NOMBRE_APP = QStringLiteral("Dorvena Móvil");
inline const QString NEGOCIO_POR_OMISION = QStringLiteral("Mi Pastelería");
inline const QStringList OPERACIONES_QUE_ACEPTA = {
    QStringLiteral("cliente_nuevo"),  QStringLiteral("cliente_modificado"),  QStringLiteral("venta"),
    QStringLiteral("producto_nuevo"), QStringLiteral("producto_entrada"),    QStringLiteral("producto_modificado"),
    QStringLiteral("pedido_nuevo"),   QStringLiteral("pedido_abono"),        QStringLiteral("pedido_estado")};
inline constexpr int DIAS_DE_ENTREGADOS = 30;
inline constexpr int MAXIMO_DE_PEDIDOS = 2000;
inline const QStringList METODOS_DE_PAGO = {METODO_EFECTIVO, METODO_TARJETA, METODO_TRANSFERENCIA};
inline const QString CLIENTE_SIN_FICHA = QStringLiteral("Cliente Mostrador");
inline constexpr int LADO_LOGO = 256;
inline constexpr int MAXIMO_DE_ARTICULOS = 20000;

// The snapshot as it travels: its canonical bytes, "huella" and "generada" included, and
// its fingerprint (the SHA-256 of the canonical form of everything but those two).
struct FotoArmada {
    QByteArray canonico;
    QString huella;
};
// `hoy` is today unless given, `ruta_logo` the logo file or none.
FotoArmada armar_foto(Database& db, std::optional<QDate> hoy = std::nullopt,
                      const std::optional<QString>& ruta_logo = std::nullopt);
// The same snapshot as an object, for whoever reads its fields.
json generar_foto(Database& db, std::optional<QDate> hoy = std::nullopt,
                  const std::optional<QString>& ruta_logo = std::nullopt);

// The logo as PNG in standard Base64, at most LADO_LOGO on its longer side; "" when
// there is none or it cannot be read. Re-encoded only when the path or the file changes.
QString _logo_en_base64(const std::optional<QString>& ruta);

}  // namespace movil
