#pragma once
// Small helpers of the tests: a temporary folder with a fresh database file.
#include "database.h"

#include <QString>
#include <QTemporaryDir>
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
