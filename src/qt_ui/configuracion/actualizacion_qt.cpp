/*
 * Runs catalogue queries on short-lived threads and brings each answer back to the thread of the
 * object that asked, where the checker decides whether a version is worth announcing. Workers are
 * counted in one process-wide registry and share a small mailbox with their launcher, so an answer
 * is posted only while the receiver exists and shutdown has not begun. The checker's three timers
 * all lead to one numbered check, and only the latest number's answer counts. Ending the queries
 * raises a cancel flag that nothing here lowers, so it must come last.
 */
#include "qt_ui/configuracion/actualizacion_qt.h"

#include "qt_ui/kit/estilos_qt.h"

#include <QDesktopServices>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>

namespace actualizacion_qt {
namespace {

// Kept for the whole process (never destroyed): a query still running at exit may touch it.
struct Registro {
    // Guards vivas; cancelar is atomic because workers read it without this lock.
    std::mutex m;
    std::condition_variable cv;
    int vivas = 0;
    std::atomic<bool> cancelar{false};
};
Registro& registro() {
    static Registro* r = new Registro;
    return *r;
}

// Where a worker leaves its answer: the receiver while it exists.
struct Buzon {
    // Held both while a worker posts and while the destroyed handler clears receptor, so the
    // receiver cannot finish dying in the middle of a post.
    std::mutex m;
    QObject* receptor = nullptr;
};

QString texto_json(const nlohmann::json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
}

}  // namespace

Consultar consulta_del_sitio(Database& db) {
    // The address is worked out here, before any thread starts, so the worker never touches the
    // database; a site changed later needs a new Consultar.
    const QString url = version::URL_CATALOGO(version::sitio_de(db));
    return [url](const std::atomic<bool>& cancelar) {
        return version::consultar_ultima_version(url, version::ID_SISTEMA, &cancelar);
    };
}

void lanzar(const QString& nombre, Consultar consultar, QObject* receptor,
            std::function<void(bool, const nlohmann::json&)> al_llegar) {
    auto buzon = std::make_shared<Buzon>();
    buzon->receptor = receptor;
    QObject::connect(receptor, &QObject::destroyed, [buzon] {
        std::lock_guard<std::mutex> l(buzon->m);
        buzon->receptor = nullptr;
    });
    {
        std::lock_guard<std::mutex> l(registro().m);
        // Counted before the thread starts, so terminar_consultas cannot see zero while a launch
        // is under way.
        ++registro().vivas;
    }
    QThread* hilo = QThread::create([consultar = std::move(consultar), buzon, al_llegar = std::move(al_llegar)] {
        // This preset failure is the answer when consultar is empty or throws something that is
        // not a std::exception.
        version::Consulta r{false, nlohmann::json{{"error", "No se pudo consultar."}}};
        try {
            if (consultar) r = consultar(registro().cancelar);
        } catch (const std::exception& e) {
            r = {false, nlohmann::json{{"error", e.what()}}};
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> l(buzon->m);
            if (buzon->receptor && !registro().cancelar.load()) {
                QPointer<QObject> vivo(buzon->receptor);
                QMetaObject::invokeMethod(
                    buzon->receptor,
                    [vivo, al_llegar, r] {
                        if (vivo) al_llegar(r.first, r.second);
                    },
                    Qt::QueuedConnection);
            }
        }
        // The count drops only after the answer is queued, so zero running queries does not mean
        // that al_llegar has already run.
        std::lock_guard<std::mutex> l(registro().m);
        --registro().vivas;
        registro().cv.notify_all();
    });
    hilo->setObjectName(nombre);
    QObject::connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}

bool terminar_consultas(int ms) {
    Registro& r = registro();
    r.cancelar = true;
    std::unique_lock<std::mutex> l(r.m);
    // The wait releases the lock while it sleeps, letting workers lower the count; on timeout it
    // returns false if one is still running.
    return r.cv.wait_for(l, std::chrono::milliseconds(ms), [&r] { return r.vivas == 0; });
}

int consultas_en_curso() {
    std::lock_guard<std::mutex> l(registro().m);
    return registro().vivas;
}

QString peso_de(const nlohmann::json& datos) {
    if (!datos.is_object() || !datos.contains("peso_mb")) return QString();
    const nlohmann::json& p = datos["peso_mb"];
    if (p.is_null()) return QString();
    // Only a numeric zero counts as absent: 0 and 0.0 give an empty text, 85.5 gives "85.5", and
    // the string "0" is kept.
    if (p.is_number() && p.get<double>() == 0) return QString();
    if (p.is_boolean() && !p.get<bool>()) return QString();
    const QString t = texto_json(p).trimmed();
    if (t.isEmpty()) return QString();
    return t;
}

// ---- the checker ----

BuscadorDeActualizaciones::BuscadorDeActualizaciones(QObject* padre, Consultar consultar, const QString& instalada)
    : QObject(padre), consultar_(std::move(consultar)), instalada_(instalada) {
    if (!consultar_)
        consultar_ = [](const std::atomic<bool>& cancelar) {
            return version::consultar_ultima_version(version::URL_CATALOGO(), version::ID_SISTEMA, &cancelar);
        };
    timer_primera = new QTimer(this);
    timer_primera->setSingleShot(true);
    timer_regular = new QTimer(this);
    timer_reintento = new QTimer(this);
    timer_reintento->setSingleShot(true);
    for (QTimer* t : {timer_primera, timer_regular, timer_reintento})
        connect(t, &QTimer::timeout, this, [this] { buscar(); });
}

BuscadorDeActualizaciones::~BuscadorDeActualizaciones() { detener(); }

void BuscadorDeActualizaciones::iniciar(int primera_ms, int cada_ms) {
    // Both timers count from this call, so with the defaults the first check comes after 5 seconds
    // and the first regular one 6 hours after the start.
    timer_primera->start(primera_ms);
    timer_regular->start(cada_ms);
}

void BuscadorDeActualizaciones::detener() {
    for (QTimer* t : {timer_primera, timer_regular, timer_reintento})
        if (t) t->stop();
    std::lock_guard<std::mutex> l(mutex_);
    ++trabajo_;  // a check in flight is dropped when it ends
}

void BuscadorDeActualizaciones::buscar() {
    qint64 trabajo = 0;
    {
        std::lock_guard<std::mutex> l(mutex_);
        // A newer check outdates the earlier ones: if 7 starts while 6 is running, the answer to 6
        // is dropped even when it succeeded.
        trabajo = ++trabajo_;
    }
    lanzar(QStringLiteral("actualizacion"), consultar_, this,
           [this, trabajo](bool exito, const nlohmann::json& datos) { _al_resultado(exito, datos, trabajo); });
}

void BuscadorDeActualizaciones::_al_resultado(bool exito, const nlohmann::json& datos, qint64 trabajo) {
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (trabajo != trabajo_) return;
    }
    if (!exito) {
        // Single-shot and restarted by each failure, so failed checks repeat every reintento_ms
        // while the regular timer keeps its own pace.
        timer_reintento->start(reintento_ms);
        return;
    }
    timer_reintento->stop();
    const QString publicada = datos.is_object() && datos.contains("version") ? texto_json(datos["version"]) : QString();
    if (!version::hay_version_nueva(instalada_, publicada)) return;
    // Each check finds the same version again until it is installed; this announces it once in a
    // row, while a different newer one is still announced.
    if (avisada && *avisada == publicada) return;
    avisada = publicada;
    emit nueva(datos);
}

// ---- the top-bar button ----

BotonActualizacion::BotonActualizacion(QWidget* padre, AbrirPagina abrir_pagina, const QString& pagina_)
    : QPushButton(TEXTO, padre), pagina(pagina_), abrir_pagina_(std::move(abrir_pagina)) {
    setObjectName(QStringLiteral("actualizacion"));
    setCursor(Qt::PointingHandCursor);
    // The sale page's search field keeps the focus: a barcode reader types into it.
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    setStyleSheet(es::estilo_boton(ACTUALIZAR, ACTUALIZAR_TEXTO, ACTUALIZAR_CLARO, ACTUALIZAR));
    if (!abrir_pagina_) abrir_pagina_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(this, &QPushButton::clicked, this, [this] {
        if (version::es_direccion_web(pagina)) abrir_pagina_(QUrl(pagina));
    });
    hide();
}

void BotonActualizacion::mostrar(const nlohmann::json& datos) {
    publicada = datos.is_object() && datos.contains("version") ? texto_json(datos["version"]) : QString();
    const QString peso = peso_de(datos);
    // A known size adds " (85.5 MB)" after the version; an empty one leaves no stray parentheses.
    setToolTip(QStringLiteral("Ya salió la versión %1%2. Tienes la %3.\nClic para ir a la página del sistema y ver lo "
                              "que trae.")
                   .arg(publicada, peso.isEmpty() ? QString() : QStringLiteral(" (%1 MB)").arg(peso), version::VERSION));
    show();
}

}  // namespace actualizacion_qt
