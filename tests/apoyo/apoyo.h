#pragma once
// Small helpers of the tests: a temporary folder with a fresh database file, and
// the sentence of a refusal.
#include "almacen/database.h"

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
