#pragma once
// Every key of the settings table, in one place: a key spelled wrong would read as
// "not set" without any error. The texts are what the shops' files already hold;
// never change one.
#include <QString>

namespace clave_config {

// Business identity.
inline const QString NOMBRE_FARMACIA = QStringLiteral("nombre_farmacia");
inline const QString RAZON_SOCIAL_FARMACIA = QStringLiteral("razon_social_farmacia");
inline const QString SUCURSAL_FARMACIA = QStringLiteral("sucursal_farmacia");
inline const QString DIRECCION_FARMACIA = QStringLiteral("direccion_farmacia");
inline const QString LOCALIDAD_FARMACIA = QStringLiteral("localidad_farmacia");
inline const QString TELEFONO_FARMACIA = QStringLiteral("telefono_farmacia");
inline const QString RFC_FARMACIA = QStringLiteral("rfc_farmacia");
inline const QString CODIGO_POSTAL_FARMACIA = QStringLiteral("codigo_postal_farmacia");
inline const QString CORREO_FARMACIA = QStringLiteral("correo_farmacia");
inline const QString REGIMEN_FISCAL_FARMACIA = QStringLiteral("regimen_fiscal_farmacia");
inline const QString LOGO_PATH = QStringLiteral("logo_path");

// Records the data store reads itself.
inline const QString TICKET_CONFIG = QStringLiteral("ticket_config");
inline const QString NOTAS_PERSONALIZADAS = QStringLiteral("notas_personalizadas");
inline const QString PERMISOS_CAJERO = QStringLiteral("permisos_cajero");  // older shared form, read only
inline const QString CATEGORIAS_PRODUCTO_PROPIAS = QStringLiteral("categorias_producto_propias");

// The counter.
inline const QString MONTO_CAJA_INICIAL = QStringLiteral("monto_caja_inicial");

// Look of the program.
inline const QString COLOR_SISTEMA = QStringLiteral("color_sistema");
inline const QString COLOR_ENCABEZADO_TABLA = QStringLiteral("color_encabezado_tabla");
inline const QString ESTILO_ZEBRA_TABLA = QStringLiteral("estilo_zebra_tabla");
inline const QString FUENTE_SISTEMA = QStringLiteral("fuente_sistema");
inline const QString COLOR_VENTAS_FONDO = QStringLiteral("color_ventas_fondo");
inline const QString TEMA_OSCURO = QStringLiteral("tema_oscuro");    // "1" or "0"
inline const QString MENU_PLEGADO = QStringLiteral("menu_plegado");  // "1" or "0"
inline const QString ATAJOS_TECLADO = QStringLiteral("atajos_teclado");

// Outside services.
inline const QString CONFIG_CORREO = QStringLiteral("config_correo");
inline const QString CONFIG_FACTURACION = QStringLiteral("config_facturacion");
inline const QString CONFIG_TERMINAL = QStringLiteral("config_terminal");
inline const QString CLAVE_PROD_SERV_DEFAULT = QStringLiteral("clave_prod_serv_default");  // read only
inline const QString CLAVE_UNIDAD_DEFAULT = QStringLiteral("clave_unidad_default");        // read only
inline const QString ULTIMO_CORREO_DESTINATARIO = QStringLiteral("ultimo_correo_destinatario");
inline const QString ULTIMO_WHATSAPP_NUMERO = QStringLiteral("ultimo_whatsapp_numero");

// The maker of the program: its web site (release catalogue, product and downloads
// pages), contact address and social page.
inline const QString SITIO_FABRICANTE = QStringLiteral("sitio_fabricante");
inline const QString CORREO_FABRICANTE = QStringLiteral("correo_fabricante");
inline const QString FACEBOOK_FABRICANTE = QStringLiteral("facebook_fabricante");

// Backups and the phone.
inline const QString ULTIMO_AVISO_RESPALDO_EXTERNO = QStringLiteral("ultimo_aviso_respaldo_externo");
inline const QString CLAVE_VINCULACION_MOVIL = QStringLiteral("clave_vinculacion_movil");

}  // namespace clave_config
