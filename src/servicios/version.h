#pragma once
// The installed version, the query of the maker's release catalogue and the comparison
// of two versions. The query never raises: every failure is a sentence for the user.
#include <QString>
#include <atomic>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

class Database;

namespace version {

inline const QString VERSION = QStringLiteral("2.3.1");
inline const QString ID_SISTEMA = QStringLiteral("dorvena");
// The maker's web site (the setting clave_config::SITIO_FABRICANTE); the paths below hang from it.
inline const QString SITIO_POR_OMISION = QStringLiteral("https://nubratesk.com");
inline const QString RUTA_CATALOGO = QStringLiteral("/assets/data/sistemas.json");
inline const QString RUTA_DEL_SISTEMA = QStringLiteral("/sistema/dorvena");
inline const QString RUTA_DESCARGAS = QStringLiteral("/sistemas.html#dorvena");
inline constexpr int ESPERA_MAXIMA = 8;  // seconds
// A catalogue is a few kilobytes; anything past this is not one.
inline constexpr qint64 MAXIMO_BYTES_CATALOGO = 1 << 20;

// The site as stored, else the environment's DORVENA_SITIO_FABRICANTE, else SITIO_POR_OMISION;
// a value that is not an http(s) address is ignored.
QString sitio_de(Database& db);
QString URL_CATALOGO(const QString& sitio = SITIO_POR_OMISION);
QString PAGINA_DEL_SISTEMA(const QString& sitio = SITIO_POR_OMISION);
QString PAGINA_DESCARGAS(const QString& sitio = SITIO_POR_OMISION);

// The numbers of a dotted version: each piece's digits read as an integer, 0 without any.
std::vector<long long> _numeros(const QString& version);
// Yes when `publicada` is not empty and its numbers come after those of `instalada`.
bool hay_version_nueva(const QString& instalada, const QString& publicada);

// (success, record): on success `version`, `url` and `peso_mb`; on failure `error`.
using Consulta = std::pair<bool, nlohmann::json>;

// GETs the catalogue (User-Agent "Nubra-Tesk", 8 s at most) and finds this product in it.
// While `cancelar` (when given) becomes true the transfer gives up.
Consulta consultar_ultima_version(const QString& url = URL_CATALOGO(), const QString& id_sistema = ID_SISTEMA,
                                  const std::atomic<bool>* cancelar = nullptr);

// Only web addresses are ever opened from what a catalogue says.
bool es_direccion_web(const QString& url);

}  // namespace version
