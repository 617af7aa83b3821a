#pragma once
// A real HTTP server on 127.0.0.1 that plays Facturama for the invoicing tests: it
// keeps every request it got (method, path, headers, body) and answers as a test
// tells it, or by default as the service does: a stamp with its id, series, folio
// and fiscal folio, the documents inside their Base64 envelope, and the catalogue
// query only for the right credentials. An answer can be held back to make the
// client's time limit run out. Header-only; one server per test.
#include "servicios/cfdi.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

class FacturamaFalso {
public:
    struct Peticion {
        QString metodo;
        QString ruta;
        QByteArray autorizacion;  // the path as sent, still percent-encoded, is `ruta`
        QByteArray tipo_contenido;
        QByteArray cuerpo;
    };
    struct Respuesta {
        int estado = 200;
        QByteArray cuerpo;
        QByteArray tipo = "application/json";
        int retraso_ms = 0;  // held back this long (or until the server stops)
    };

    // The account the catalogue query accepts.
    QString usuario = QStringLiteral("pasteleria@ejemplo.mx");
    QString contrasena = QStringLiteral("clave-Ñ:secreta");
    // The documents the downloads hand out.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cfdi:Comprobante Version=\"4.0\" Total=\"116.00\"/>";
    QByteArray pdf = "%PDF-1.4\n% factura de prueba\n%%EOF\n";

    FacturamaFalso() {
        auto manejar = [this](const httplib::Request& req, httplib::Response& res) {
            Peticion p{QString::fromStdString(req.method), QString::fromStdString(req.target),
                       QByteArray::fromStdString(req.get_header_value("Authorization")),
                       QByteArray::fromStdString(req.get_header_value("Content-Type")),
                       QByteArray::fromStdString(req.body)};
            std::function<Respuesta(const Peticion&)> r;
            {
                std::lock_guard<std::mutex> g(cerrojo_);
                peticiones_.push_back(p);
                r = responder;
            }
            const Respuesta a = r ? r(p) : por_omision(p);
            if (a.retraso_ms > 0) {
                std::unique_lock<std::mutex> g(cerrojo_);
                espera_.wait_for(g, std::chrono::milliseconds(a.retraso_ms), [this] { return parar_; });
            }
            res.status = a.estado;
            res.set_content(a.cuerpo.toStdString(), a.tipo.toStdString());
        };
        servidor_.Get(".*", manejar);
        servidor_.Post(".*", manejar);
        puerto_ = servidor_.bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { servidor_.listen_after_bind(); });
        // The socket already listens; stop() needs the loop running to end it.
        while (!servidor_.is_running()) std::this_thread::yield();
        cfdi::fijar_urls(url(QStringLiteral("/sandbox")), url(QStringLiteral("/produccion")));
    }
    ~FacturamaFalso() {
        {
            std::lock_guard<std::mutex> g(cerrojo_);
            parar_ = true;
        }
        espera_.notify_all();
        servidor_.stop();
        hilo_.join();
        cfdi::fijar_urls(QString(), QString());
        cfdi::fijar_limite_segundos(0);
    }
    FacturamaFalso(const FacturamaFalso&) = delete;
    FacturamaFalso& operator=(const FacturamaFalso&) = delete;

    QString url(const QString& ruta = QString()) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(puerto_).arg(ruta);
    }
    int puerto() const { return puerto_; }

    // Every answer from now on (set before the client calls; null returns to the default).
    void responder_con(std::function<Respuesta(const Peticion&)> r) {
        std::lock_guard<std::mutex> g(cerrojo_);
        responder = std::move(r);
    }
    std::vector<Peticion> peticiones() const {
        std::lock_guard<std::mutex> g(cerrojo_);
        return peticiones_;
    }

    // "Basic " + Base64 of "usuario:contraseña" in UTF-8.
    static QByteArray basic(const QString& usuario, const QString& contrasena) {
        return "Basic " + (usuario + QLatin1Char(':') + contrasena).toUtf8().toBase64();
    }

    static nlohmann::json timbre(const QString& id = QStringLiteral("fac-123"),
                                 const QString& uuid = QStringLiteral("6F1C2A4B-0D3E-4F5A-9B8C-7D6E5F4A3B2C")) {
        return {{"Id", id.toStdString()},
                {"Serie", "A"},
                {"Folio", "17"},
                {"Total", 116.0},
                {"Complement", {{"TaxStamp", {{"Uuid", uuid.toStdString()}, {"Date", "2026-12-26T20:00:00"}}}}}};
    }
    static QByteArray sobre(const QByteArray& contenido, const char* tipo) {
        return QByteArray::fromStdString(nlohmann::json{{"ContentEncoding", "base64"},
                                                        {"ContentType", tipo},
                                                        {"ContentLength", contenido.size()},
                                                        {"Content", contenido.toBase64().toStdString()}}
                                             .dump());
    }

private:
    Respuesta por_omision(const Peticion& p) const {
        const bool sabe = p.autorizacion == basic(usuario, contrasena);
        if (!sabe) return {401, R"({"Message":"Authorization has been denied for this request."})"};
        if (p.metodo == QLatin1String("POST") && p.ruta.endsWith(QLatin1String("/3/cfdis")))
            return {201, QByteArray::fromStdString(timbre().dump())};
        if (p.ruta.contains(QLatin1String("/Cfdi/xml/"))) return {200, sobre(xml, "xml")};
        if (p.ruta.contains(QLatin1String("/Cfdi/pdf/"))) return {200, sobre(pdf, "pdf")};
        if (p.ruta.endsWith(QLatin1String("/catalogs/FiscalRegimens")))
            return {200, R"([{"Name":"General de Ley Personas Morales","Value":"601"}])"};
        return {404, R"({"Message":"No se encontró el recurso."})"};
    }

    httplib::Server servidor_;
    std::thread hilo_;
    int puerto_ = 0;
    mutable std::mutex cerrojo_;
    std::condition_variable espera_;
    bool parar_ = false;
    std::vector<Peticion> peticiones_;
    std::function<Respuesta(const Peticion&)> responder;
};
