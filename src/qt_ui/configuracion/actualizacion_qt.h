#pragma once
// The background update checker the main window owns, and the top-bar button it shows
// when a newer version was published. A check never disturbs the counter: it runs on
// a short thread of its own, shows nothing on failure and never takes the focus.
#include "qt_ui/aplicacion/ventana_principal_qt.h"
#include "servicios/version.h"

#include <QObject>
#include <QPushButton>
#include <QUrl>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

class QTimer;

Q_DECLARE_METATYPE(nlohmann::json)

namespace actualizacion_qt {

inline const QString TEXTO = QStringLiteral("Nueva Actualización Disponible");
inline const QString ACTUALIZAR = QStringLiteral("#1ccfd4");
inline const QString ACTUALIZAR_TEXTO = QStringLiteral("#1f1f1c");
inline const QString ACTUALIZAR_CLARO = QStringLiteral("#7be6e9");
inline constexpr int PRIMERA_CONSULTA_MS = 5000;
inline constexpr int ENTRE_CONSULTAS_MS = 21600000;
inline constexpr int REINTENTO_MS = 300000;

// One query of the catalogue; it runs on a worker thread and may be told to give up.
using Consultar = std::function<version::Consulta(const std::atomic<bool>& cancelar)>;
// The catalogue of the site stored in the settings.
Consultar consulta_del_sitio(Database& db);

// Runs `consultar` on a short thread named `nombre` and hands its answer to `al_llegar` on
// `receptor`'s thread, only while `receptor` exists. A query that raises answers a failure
// with the error's text. Never waits.
void lanzar(const QString& nombre, Consultar consultar, QObject* receptor,
            std::function<void(bool, const nlohmann::json&)> al_llegar);
// At the end of the process: every query in flight gives up; waits at most `ms` for them.
// Yes when none is left.
bool terminar_consultas(int ms = 2000);
// Queries running now (tests wait on it).
int consultas_en_curso();

class BuscadorDeActualizaciones : public QObject, public app_qt::BuscadorDeActualizaciones {
    Q_OBJECT
public:
    explicit BuscadorDeActualizaciones(QObject* padre = nullptr, Consultar consultar = {},
                                       const QString& instalada = version::VERSION);
    ~BuscadorDeActualizaciones() override;

    void iniciar() override { iniciar(PRIMERA_CONSULTA_MS, ENTRE_CONSULTAS_MS); }
    void iniciar(int primera_ms, int cada_ms);
    void detener() override;
    // Starts one check now.
    void buscar();

    int reintento_ms = REINTENTO_MS;
    std::optional<QString> avisada;  // the last version announced
    QTimer* timer_primera = nullptr;
    QTimer* timer_regular = nullptr;
    QTimer* timer_reintento = nullptr;

signals:
    // The success record of a newer version: `version`, `url`, `peso_mb`.
    void nueva(const nlohmann::json& datos);

private:
    void _al_resultado(bool exito, const nlohmann::json& datos, qint64 trabajo);

    Consultar consultar_;
    QString instalada_;
    std::mutex mutex_;
    qint64 trabajo_ = 0;
};

class BotonActualizacion : public QPushButton {
    Q_OBJECT
public:
    using AbrirPagina = std::function<void(const QUrl&)>;
    explicit BotonActualizacion(QWidget* padre = nullptr, AbrirPagina abrir_pagina = {},
                                const QString& pagina = version::PAGINA_DEL_SISTEMA());

    // Keeps the announced version, sets the tooltip and shows the button.
    void mostrar(const nlohmann::json& datos);

    QString pagina;
    QString publicada;

private:
    AbrirPagina abrir_pagina_;
};

// " (%s MB)"-style size text of `peso_mb`, empty when it is absent, zero or empty.
QString peso_de(const nlohmann::json& datos);

}  // namespace actualizacion_qt
