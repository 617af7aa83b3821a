#pragma once
// Small helpers of the tests: a temporary folder with a fresh database file, and
// the sentence of a refusal.
#include "almacen/database.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class BaseTemporal {
public:
    BaseTemporal();
    QString ruta(const QString& nombre = QStringLiteral("dorvena.db")) const { return dir_.filePath(nombre); }
    std::unique_ptr<Database> abrir(const QString& nombre = QStringLiteral("dorvena.db")) const;
    const QTemporaryDir& dir() const { return dir_; }

private:
    QTemporaryDir dir_;
};

// The sentence of the refusal (ErrorValidacion) that `accion` raises, or
// "(sin rechazo)" when it goes through. Any other error passes on to the test.
QString rechazo(const std::function<void()>& accion);

// The base of the tests that work on one database: every test function gets a fresh
// file (`db`, in `base`), and afterwards the clock is real again. A test that needs
// more on every function puts it in preparar() (after the file is open) and
// terminar() (before it is closed), never in a slot of its own, since a slot is a
// test function.
class PruebaConBase : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<BaseTemporal> base;
    std::unique_ptr<Database> db;
    virtual void preparar() {}
    virtual void terminar() {}
    // Secrets enciphered under a key file of this test's folder, never the user's, until
    // the test function ends; answers the file's path.
    QString secretos_en_la_carpeta(const QString& nombre = QStringLiteral("config/dorvena/clave_secretos"));

private slots:
    void init();
    void cleanup();

private:
    bool secretos_propios_ = false;
};

// The base of the tests that look at one sample shop from every test function (the
// galleries): a file of its own (`db`, in `base`) with the sample catalogue, opened once
// with the clock at 10 March 2026, 12:00. What a test adds to the shop goes in
// preparar() (after the catalogue is loaded), never in a slot of its own. The clock is
// real again at the end.
class PruebaConTiendaDeEjemplo : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<BaseTemporal> base;
    std::unique_ptr<Database> db;
    virtual void preparar() {}

private slots:
    void initTestCase();
    void cleanupTestCase();
};
