// The release catalogue query against a real HTTP server on 127.0.0.1, and the
// comparison of versions.
#include "servicios/version.h"

#include <QtTest>
#ifndef Q_MOC_RUN
#include <httplib.h>
#endif
#include <memory>
#include <thread>

namespace {

// A catalogue site on 127.0.0.1 answering `cuerpo` with `estado` on the catalogue's path.
class Sitio {
public:
    // The handler runs on the server's thread, so it captures the body and status by value: the
    // constructor's parameters are gone by the time a request arrives. The constructor returns
    // only once the server reports that it is running, so a query made on the next line finds it
    // answering.
    Sitio(std::string cuerpo, int estado = 200) {
        srv_.Get(version::RUTA_CATALOGO.toStdString(), [this, cuerpo, estado](const httplib::Request& q, httplib::Response& r) {
            agente = q.get_header_value("User-Agent");
            r.status = estado;
            r.set_content(cuerpo, "application/json");
        });
        // Binding happens before the thread starts, so the port number is already known and base()
        // can be used as soon as the constructor ends. The system picks the port, which avoids
        // clashing with a fixed one.
        puerto = srv_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop() is called, hence its own thread.
        hilo_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: stop() makes listen_after_bind return, and only then can join() finish.
    // Leaving the thread unjoined would terminate the program when hilo_ is destroyed.
    ~Sitio() {
        srv_.stop();
        hilo_.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(puerto); }
    QString catalogo() const { return version::URL_CATALOGO(base()); }

    int puerto = 0;
    // Written by the handler on the server's thread; read it only after a query has returned.
    std::string agente;

private:
    httplib::Server srv_;
    std::thread hilo_;
};

// Gives an empty text when the result carries no "error" key, so it can also serve as the failure
// message of a check that expects success.
QString error_de(const version::Consulta& c) {
    return c.second.contains("error") ? QString::fromStdString(c.second["error"].get<std::string>()) : QString();
}

}  // namespace

// Slots ending in _data fill a table, and Qt Test runs the slot of the same name once for each
// row.
class PruebaVersion : public QObject {
    Q_OBJECT

private slots:
    void comparar_versiones_data() {
        QTest::addColumn<QString>("instalada");
        QTest::addColumn<QString>("publicada");
        QTest::addColumn<bool>("nueva");
        QTest::newRow("siguiente") << "2.3.1" << "2.3.2" << true;
        QTest::newRow("la misma") << "2.3.1" << "2.3.1" << false;
        QTest::newRow("anterior") << "2.3.1" << "2.3.0" << false;
        QTest::newRow("vacia") << "2.3.1" << "" << false;
        // With an equal beginning, the version with more parts wins, even though the extra part is
        // 0.
        QTest::newRow("mas larga") << "2.3.1" << "2.3.1.0" << true;
        // The second parts compare as 10 > 9; compared as text, "10" would come before "9".
        QTest::newRow("numeros, no letras") << "2.9.9" << "2.10.0" << true;
        QTest::newRow("beta se lee 2.4") << "2.3.1" << "2.4-beta" << true;
        // The suffix does not count: "2.4-beta" is read as 2.4, which equals the installed version
        // and so is not new.
        QTest::newRow("beta igual") << "2.4" << "2.4-beta" << false;
    }
    void comparar_versiones() {
        QFETCH(QString, instalada);
        QFETCH(QString, publicada);
        QFETCH(bool, nueva);
        QCOMPARE(version::hay_version_nueva(instalada, publicada), nueva);
    }

    void el_catalogo_da_la_version_publicada() {
        // The list begins with a number and with another system whose version is higher. The query
        // has to pass over both and pick the entry by its id, not by position or by the largest
        // version.
        Sitio s(R"({"sistemas": [7, {"id": "otro", "descargaVersion": "9.9"}, )"
                R"({"id": "dorvena", "descargaVersion": "2.4.0", "descargaUrl": "https://ejemplo.test/d.exe", )"
                R"("descargaTamanoMB": 150}]})");
        const version::Consulta c = version::consultar_ultima_version(s.catalogo());
        QVERIFY2(c.first, qPrintable(error_de(c)));
        QCOMPARE(c.second["version"].get<std::string>(), std::string("2.4.0"));
        QCOMPARE(c.second["url"].get<std::string>(), std::string("https://ejemplo.test/d.exe"));
        QCOMPARE(c.second["peso_mb"].get<int>(), 150);
        QCOMPARE(s.agente, std::string("Nubra-Tesk"));

        // Only the id and version are given here. The link then falls back to the downloads page
        // of the same site, whose base has to come from the catalogue address, and the size is
        // null instead of 0.
        Sitio sin_url(R"({"sistemas": [{"id": "dorvena", "descargaVersion": "2.4.0"}]})");
        const version::Consulta d = version::consultar_ultima_version(sin_url.catalogo());
        QVERIFY(d.first);
        QCOMPARE(QString::fromStdString(d.second["url"].get<std::string>()), version::PAGINA_DESCARGAS(sin_url.base()));
        QVERIFY(d.second["peso_mb"].is_null());
    }

    void fallas_con_su_frase_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("frase");
        const QString no_entiende = QStringLiteral("La página contestó algo que no se entiende.");
        QTest::newRow("no es json") << QByteArray("<html>hola</html>") << 200 << no_entiende;
        // The bytes ff and fe cannot occur in UTF-8. QByteArray and std::string carry them
        // unchanged to the server.
        QTest::newRow("no es utf-8") << QByteArray("{\"sistemas\": [\"\xff\xfe\"]}") << 200 << no_entiende;
        // This is valid JSON with the wrong shape: "sistemas" holds an object where a list is
        // expected, so the phrase differs from the one for unreadable text.
        QTest::newRow("sin lista") << QByteArray(R"({"sistemas": {"id": "dorvena"}})") << 200
                                   << QStringLiteral("El catálogo del sitio no tiene el formato esperado.");
        QTest::newRow("lista suelta") << QByteArray(R"([{"id": "dorvena"}])") << 200
                                      << QStringLiteral("El catálogo del sitio no tiene el formato esperado.");
        QTest::newRow("sin el sistema") << QByteArray(R"({"sistemas": [{"id": "otro"}]})") << 200
                                        << QStringLiteral("El sitio todavía no publica este sistema.");
        // The body is valid JSON, so the status alone causes this failure, which shares its phrase
        // with an unreachable site.
        QTest::newRow("error del sitio") << QByteArray("{}") << 500
                                         << QStringLiteral("No se pudo conectar. Revisa tu conexión a internet.");
    }
    void fallas_con_su_frase() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, estado);
        QFETCH(QString, frase);
        Sitio s(cuerpo.toStdString(), estado);
        const version::Consulta c = version::consultar_ultima_version(s.catalogo());
        QVERIFY(!c.first);
        QCOMPARE(error_de(c), frase);
    }

    void sin_servidor_no_se_pudo_conectar() {
        int puerto = 0;
        {
            // The server is created only to obtain a port number that was free a moment ago; its
            // destructor closes it at the end of the block.
            Sitio s("{}");
            puerto = s.puerto;
        }  // closed: nothing listens there now
        const version::Consulta c =
            version::consultar_ultima_version(version::URL_CATALOGO(QStringLiteral("http://127.0.0.1:%1").arg(puerto)));
        QVERIFY(!c.first);
        QCOMPARE(error_de(c), QStringLiteral("No se pudo conectar. Revisa tu conexión a internet."));
    }

    void direcciones_del_sitio() {
        // A base that ends in a slash must not produce a double slash before "assets".
        QCOMPARE(version::URL_CATALOGO(QStringLiteral("https://x.test/")),
                 QStringLiteral("https://x.test/assets/data/sistemas.json"));
        QCOMPARE(version::PAGINA_DEL_SISTEMA(QStringLiteral("https://x.test")), QStringLiteral("https://x.test/sistema/dorvena"));
        QCOMPARE(version::PAGINA_DESCARGAS(QStringLiteral("https://x.test")),
                 QStringLiteral("https://x.test/sistemas.html#dorvena"));
        QVERIFY(version::es_direccion_web(QStringLiteral("https://x.test/a")));
        QVERIFY(!version::es_direccion_web(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!version::es_direccion_web(QStringLiteral("javascript:alert(1)")));
    }
};

QTEST_MAIN(PruebaVersion)
#include "test_version.moc"
