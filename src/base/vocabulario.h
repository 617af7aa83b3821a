#pragma once
// The words several subsystems must spell the same way. Each text is a stored
// value (sales, promotions, movements in the shops' files): never change one.
#include <QString>
#include <QStringList>

// ---- Payment methods, as stored in ventas.metodo_pago ----
inline const QString METODO_EFECTIVO = QStringLiteral("Efectivo");  // the only one the cash cut counts
inline const QString METODO_TARJETA = QStringLiteral("Tarjeta");
inline const QString METODO_TRANSFERENCIA = QStringLiteral("Transferencia");
// A special order, paid in part and collected later; shown as ETIQUETA_PEDIDO.
inline const QString METODO_PEDIDO = QStringLiteral("Apartado");
inline const QString ETIQUETA_PEDIDO = QStringLiteral("Pedido especial");
// Methods that may leave a balance.
inline const QStringList METODOS_PAGO_SALDO_PENDIENTE = {METODO_PEDIDO};

// ---- Special-order states, in their order (the last one is delivered) ----
inline const QStringList ESTADOS_PEDIDO = {QStringLiteral("Pendiente"), QStringLiteral("Listo para entregar"),
                                           QStringLiteral("Entregado")};

// ---- Weekdays, 0 = Monday ----
inline const QStringList DIAS_SEMANA = {QStringLiteral("Lunes"),  QStringLiteral("Martes"),
                                        QStringLiteral("Miércoles"), QStringLiteral("Jueves"),
                                        QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                        QStringLiteral("Domingo")};

// ---- Cash and stock movements ----
inline constexpr double TOLERANCIA_DESCUADRE_CAJA = 0.005;
inline const QString TIPO_ENTRADA = QStringLiteral("ENTRADA");
inline const QString TIPO_SALIDA = QStringLiteral("SALIDA");

// ---- Promotions: kinds (promociones.tipo) and scopes (promociones.alcance) ----
inline const QString PROMO_2X1 = QStringLiteral("2X1");
inline const QString PROMO_3X2 = QStringLiteral("3X2");
inline const QString PROMO_PORCENTAJE_PRODUCTO = QStringLiteral("PORCENTAJE_PRODUCTO");
inline const QString PROMO_PRECIO_ESPECIAL = QStringLiteral("PRECIO_ESPECIAL");
inline const QString PROMO_PORCENTAJE_DIA = QStringLiteral("PORCENTAJE_DIA");
inline const QString ALCANCE_TODOS = QStringLiteral("TODOS");
inline const QString ALCANCE_CATEGORIA = QStringLiteral("CATEGORIA");
inline const QString ALCANCE_PRODUCTO = QStringLiteral("PRODUCTO");
