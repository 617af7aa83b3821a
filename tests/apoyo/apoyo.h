#pragma once
// Small helpers of the tests: a temporary folder with a fresh database file, and
// the sentence of a refusal.
#include "almacen/database.h"

#include <QObject>
#include <QString>
#include <QStringList>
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

// A fresh database with two employees: the administrator "ana" ("Ana María López",
// password "clave1") and the cashier "beto" ("Beto Ruiz Paz", password "clave2").
struct TiendaConEmpleados {
    BaseTemporal base;
    std::unique_ptr<Database> db = base.abrir();
    Empleado admin, cajero;
    TiendaConEmpleados();
};

// A product of one size/flavour that counts no stock (a cake made to order), added to the
// store, as a cart line of one piece without a price.
RenglonCarrito renglon_sin_stock(Database& db, const QString& nombre);

// Registers the printers of a test's table, one "alias|queue|1" per printer (1: the
// default one, anything else: not).
void registrar_impresoras(Database& db, const QStringList& filas);

// The sentence of the refusal (ErrorValidacion) that `accion` raises, or
// "(sin rechazo)" when it goes through. Any other error passes on to the test.
QString rechazo(const std::function<void()>& accion);

// What the two bases below share: a database file in a temporary folder (`db`, in
// `base`), and preparar() for what a test adds once it is open, never a slot of its own,
// since a slot is a test function.
class PruebaConArchivo : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<BaseTemporal> base;
    std::unique_ptr<Database> db;
    virtual void preparar() {}
    void abrir_base();
    // Closes the file and removes the folder; the clock is real again.
    void cerrar_base();
};

// The base of the tests that work on one database: every test function gets a fresh
// file, then preparar(); terminar() runs before it is closed.
class PruebaConBase : public PruebaConArchivo {
    Q_OBJECT
protected:
    virtual void terminar() {}
    // Secrets enciphered under a key file of this test's folder, never the user's, until
    // the test function ends; answers the file's path.
    QString secretos_en_la_carpeta(const QString& nombre = QStringLiteral("config/dorvena/clave_secretos"));
    // Secrets that cannot be protected until the test function ends: a plain file stands where
    // the key file's folder would be made. No when that file could not be written.
    bool secretos_sin_proteccion();

private slots:
    void init();
    void cleanup();

private:
    bool secretos_propios_ = false;
};

// The base of the tests that look at one sample shop from every test function (the
// galleries): one file with the sample catalogue, opened once with the clock at
// 10 March 2026, 12:00; preparar() runs after the catalogue is loaded.
class PruebaConTiendaDeEjemplo : public PruebaConArchivo {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
};
