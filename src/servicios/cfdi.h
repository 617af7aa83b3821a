#pragma once
// Electronic invoices (CFDI 4.0) through Facturama, the shop's PAC: a recorded
// sale turned into the JSON record the service stamps, the stamping itself, the
// download of the stamped XML and PDF, and a test of the account's credentials.
//
// Nothing here throws: the three calls answer a Resultado with a Spanish sentence
// on failure. The password travels only in the Authorization header; it is never
// written into a message, an error or a log.
//
// Money: every amount of the invoice is worked in whole cents, so each line's
// subtotal, discount, VAT and total, and the invoice's sums, add up exactly.
#include "base/resultado.h"
#include "servicios/catalogos_sat.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class Database;

namespace cfdi {

inline const QString URL_SANDBOX = QStringLiteral("https://apisandbox.facturama.mx");
inline const QString URL_PRODUCCION = QStringLiteral("https://api.facturama.mx");

inline constexpr double IVA_TASA = 0.16;
inline const QString RFC_PUBLICO_GENERAL = QStringLiteral("XAXX010101000");
inline const QString CLAVE_PROD_SERV_GENERICA = QStringLiteral("01010101");
inline const QString CLAVE_UNIDAD_GENERICA = QStringLiteral("H87");
inline const QString UNIDAD_GENERICA = QStringLiteral("Pieza");

using sat::REGIMENES_FISCALES;
using sat::USOS_CFDI;

inline constexpr int SEGUNDOS_TIMBRADO = 30;  // stamping and each download
inline constexpr int SEGUNDOS_PRUEBA = 15;    // the credentials test

// ---- The account ----

// Stored as JSON under `config_facturacion`, `contrasena` enciphered.
struct ConfigFacturacion {
    QString usuario;
    QString contrasena;
    bool sandbox = true;  // stamps nothing real
};

// Reads a stored record as it is (the password as stored); a missing `sandbox`
// reads true. Raises nlohmann's exception when the value is not a JSON object.
ConfigFacturacion config_desde_json(const nlohmann::json& j);
// The record as it is stored, keys in the order usuario, contrasena, sandbox.
nlohmann::ordered_json config_a_json(const ConfigFacturacion& c);

struct CuentaLeida {
    enum class Estado { falta, invalida, lista };
    Estado estado = Estado::falta;
    ConfigFacturacion config;  // password deciphered; meaningful only when `lista`
};
// The account in the settings: `falta` when nothing is stored (or no user or password), `invalida`
// when the stored text is not a JSON object.
CuentaLeida leer_config_facturacion(Database& db);
// Stores the account with the password enciphered; raises ErrorProteccionSecreto when
// it cannot be protected, and then stores nothing.
void guardar_config_facturacion(Database& db, const ConfigFacturacion& config);

// ---- The builder ----

struct Emisor {
    QString codigo_postal;  // the place of issue
};

struct Receptor {
    QString rfc;
    QString nombre;
    QString uso_cfdi;
    QString regimen_fiscal;
    QString codigo_postal;
};

// One sale line.
struct Item {
    QString descripcion;
    qint64 cantidad = 1;
    double precio_unitario = 0;  // the list price of one piece
    double subtotal = 0;         // what the line charged, after promotions and discounts
    std::optional<QString> clave_prod_serv{};
    std::optional<QString> clave_unidad{};
    std::optional<QString> unidad{};
    std::optional<QString> numero_identificacion{};
};

// The figures of one line as the invoice states them, in cents.
//   subtotal = cantidad × precio_unitario; descuento = subtotal − base;
//   base = the line's subtotal to the cent; iva = base × 16 % to the cent; total = base + iva.
// A line that charged more than its list price states the smallest unit price that
// covers it, the few cents over it as its discount.
struct ImportesLinea {
    qint64 precio_unitario = 0;
    qint64 subtotal = 0;
    qint64 descuento = 0;
    qint64 base = 0;
    qint64 iva = 0;
    qint64 total = 0;
};
ImportesLinea importes_de(const Item& item);

// The invoice's sums, in cents: total = subtotal − descuento + iva, exactly.
struct Totales {
    qint64 subtotal = 0;
    qint64 descuento = 0;
    qint64 iva = 0;
    qint64 total = 0;
};
Totales totales_de(const std::vector<Item>& items);

// Pesos to cents by correct decimal rounding of the binary value ("%.2f").
qint64 a_centavos(double pesos);
// "1234.50": cents as text with exactly two decimals.
QString texto_centavos(qint64 centavos);

// The CFDI record Facturama stamps (keys in the order the service documents them).
nlohmann::ordered_json construir_cfdi(const Emisor& emisor, const Receptor& receptor, const std::vector<Item>& items,
                                      const QString& forma_pago = QStringLiteral("01"),
                                      const QString& metodo_pago = QStringLiteral("PUE"),
                                      const std::optional<QString>& serie = std::nullopt,
                                      const std::optional<QString>& folio = std::nullopt);

// ---- The service ----

// The service's address: the sandbox's or production's.
QString _url_base(bool sandbox);

// POST /3/cfdis. Success: the service's answer record. Failure: a record whose
// "error" holds the sentence.
Resultado timbrar_cfdi(const nlohmann::ordered_json& cfdi, const QString& usuario, const QString& password,
                       bool sandbox);

// GET /Cfdi/{xml|pdf}/{tipo}/{id}. Success: the document's bytes (unwrapped when the
// service sends it inside its Base64 envelope). Failure: the sentence.
Resultado descargar_representacion(const QString& cfdi_id, const QString& formato, const QString& usuario,
                                   const QString& password, bool sandbox,
                                   const QString& tipo = QStringLiteral("issued"));

// GET /catalogs/FiscalRegimens: stamps nothing. Success or failure carry the sentence.
Resultado probar_credenciales(const QString& usuario, const QString& password, bool sandbox);

// What the system keeps of a stamp's answer.
std::optional<QString> uuid_de(const nlohmann::json& respuesta);  // Complement.TaxStamp.Uuid
std::optional<QString> texto_de(const nlohmann::json& respuesta, const char* clave);  // Id, Serie, Folio

// ---- For tests ----
// Sends everything to other addresses (a local server); empty texts return to the real ones.
void fijar_urls(const QString& sandbox, const QString& produccion);
// Every call gives up after `segundos` instead of its own limit; 0 returns to the real limits.
void fijar_limite_segundos(int segundos);

}  // namespace cfdi
