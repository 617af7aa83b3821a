/*
 * Brings the process up in a fixed order: the Qt application, the lock for the database path, the
 * database, its saved appearance, and then a plain window that shows the path while the event loop
 * runs. A refused lock or a database that fails to open shows a message and returns its own exit
 * code before that window exists.
 */
#include "app_qt.h"

#include "campos_qt.h"
#include "database.h"
#include "dialogos_qt.h"
#include "estilos_qt.h"
#include "instancia.h"
#include "rutas.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <memory>

namespace app_qt {

int main(int argc, char** argv) {
    std::unique_ptr<QApplication> propia;
    // A caller that already made the application keeps it, and `propia` stays null. Otherwise,
    // being declared first, it is destroyed last, after the window and the database.
    if (!QApplication::instance()) propia = std::make_unique<QApplication>(argc, argv);
    campos::que_las_cantidades_se_reemplacen(qApp);

    // The only argument read is the database path.
    const QString ruta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : rutas::DB_PATH();

    // The lock comes before the database is opened, so a second copy leaves without touching the
    // file.
    if (!instancia::adquirir(ruta)) {
        messagebox::showerror(QStringLiteral("El sistema ya está abierto"),
                              QStringLiteral("El programa ya se está ejecutando: en esta computadora, o en otra si la "
                                             "carpeta de la base de datos está compartida.\n\nCierra esa ventana antes de "
                                             "abrir una nueva, para no perder información al guardar."));
        return SALIDA_YA_ABIERTO;
    }

    std::unique_ptr<Database> db;
    try {
        db = std::make_unique<Database>(ruta);
    } catch (const std::exception& e) {
        messagebox::showerror(QStringLiteral("No se pudo abrir la base de datos"),
                              QStringLiteral("No se pudo abrir ni preparar la base de datos:\n%1\n\n%2")
                                  .arg(QFileInfo(ruta).absoluteFilePath(), QString::fromUtf8(e.what())));
        return SALIDA_BASE_INUTILIZABLE;
    }
    es::cargar_apariencia(*db);

    // The sign-in and the main window take this window's place.
    QMainWindow ventana;
    ventana.setWindowTitle(QStringLiteral("Dorvena"));
    auto* etiqueta = new QLabel(QStringLiteral("Base de datos abierta:\n%1").arg(QFileInfo(ruta).absoluteFilePath()));
    etiqueta->setAlignment(Qt::AlignCenter);
    etiqueta->setMargin(24);
    ventana.setCentralWidget(etiqueta);
    ventana.resize(520, 200);
    ventana.show();
    return QApplication::exec();
}

}  // namespace app_qt
