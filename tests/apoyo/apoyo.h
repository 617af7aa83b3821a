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

private slots:
    void init();
    void cleanup();
};
