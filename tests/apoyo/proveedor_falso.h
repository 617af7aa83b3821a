#pragma once
// A real HTTP server on 127.0.0.1 that plays an outside web service (a card-terminal
// provider) for the tests: it records every request it gets and answers each with
// what the test's handler says. It runs on a thread of its own and stops with the
// object. Header-only (cpp-httplib).
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProveedorFalso {
public:
    struct Pedido {
        QString metodo;
        QString ruta;      // the path without the query
        QString consulta;  // the raw query string ("" when none)
        bool con_consulta = false;
        httplib::Headers encabezados;
        QByteArray cuerpo;

        QString encabezado(const std::string& nombre) const {
            auto it = encabezados.find(nombre);
            return it == encabezados.end() ? QString() : QString::fromStdString(it->second);
        }
        bool tiene(const std::string& nombre) const { return encabezados.count(nombre) > 0; }
        // The body's form fields in order (name, value), decoded.
        std::vector<std::pair<QString, QString>> formulario() const {
            std::vector<std::pair<QString, QString>> r;
            QByteArray c = cuerpo;
            c.replace('+', ' ');
            for (const QByteArray& par : c.split('&')) {
                if (par.isEmpty()) continue;
                const qsizetype igual = par.indexOf('=');
                r.emplace_back(QUrl::fromPercentEncoding(par.left(igual)),
                               QUrl::fromPercentEncoding(igual < 0 ? QByteArray() : par.mid(igual + 1)));
            }
            return r;
        }
    };
    struct Contestacion {
        int estado = 200;
        std::string cuerpo = "{}";
        std::string tipo = "application/json";
    };
    using Manejador = std::function<Contestacion(const Pedido&)>;

    explicit ProveedorFalso(Manejador manejador = {}) : manejador_(std::move(manejador)) {
        auto atender = [this](const httplib::Request& req, httplib::Response& res) {
            Pedido p;
            p.metodo = QString::fromStdString(req.method);
            const std::string& destino = req.target;
            const auto q = destino.find('?');
            p.ruta = QString::fromStdString(destino.substr(0, q));
            p.con_consulta = q != std::string::npos;
            p.consulta = p.con_consulta ? QString::fromStdString(destino.substr(q + 1)) : QString();
            p.encabezados = req.headers;
            p.cuerpo = QByteArray::fromStdString(req.body);
            Manejador m;
            {
                std::lock_guard<std::mutex> l(mutex_);
                pedidos_.push_back(p);
                m = manejador_;
            }
            const Contestacion c = m ? m(p) : Contestacion{};
            res.status = c.estado;
            res.set_content(c.cuerpo, c.tipo.c_str());
        };
        servidor_.Get(".*", atender);
        servidor_.Post(".*", atender);
        servidor_.Patch(".*", atender);
        servidor_.Delete(".*", atender);
        puerto_ = servidor_.bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { servidor_.listen_after_bind(); });
    }
    ~ProveedorFalso() {
        servidor_.stop();
        if (hilo_.joinable()) hilo_.join();
    }
    ProveedorFalso(const ProveedorFalso&) = delete;
    ProveedorFalso& operator=(const ProveedorFalso&) = delete;

    QString url(const QString& prefijo = QString()) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(puerto_) + prefijo;
    }
    void contestar(Manejador m) {
        std::lock_guard<std::mutex> l(mutex_);
        manejador_ = std::move(m);
    }
    std::vector<Pedido> pedidos() const {
        std::lock_guard<std::mutex> l(mutex_);
        return pedidos_;
    }
    int cuantos() const {
        std::lock_guard<std::mutex> l(mutex_);
        return int(pedidos_.size());
    }
    // How many requests reached this path (method and path, e.g. "GET /v1/orders/ORD1").
    int cuantos(const QString& metodo, const QString& ruta) const {
        std::lock_guard<std::mutex> l(mutex_);
        int n = 0;
        for (const Pedido& p : pedidos_)
            if (p.metodo == metodo && p.ruta == ruta) ++n;
        return n;
    }
    Pedido ultimo() const {
        std::lock_guard<std::mutex> l(mutex_);
        return pedidos_.empty() ? Pedido{} : pedidos_.back();
    }
    void olvidar() {
        std::lock_guard<std::mutex> l(mutex_);
        pedidos_.clear();
    }

    // A free port on 127.0.0.1 where nobody listens (for "no connection" cases).
    static int puerto_cerrado() {
        // Bound for a moment and never listened on: a connection there is refused.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t largo = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &largo);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    mutable std::mutex mutex_;
    Manejador manejador_;
    std::vector<Pedido> pedidos_;
    httplib::Server servidor_;
    int puerto_ = 0;
    std::thread hilo_;
};
