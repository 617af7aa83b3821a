#pragma once
// Database maintenance, as the configuration menu's database entries open it: export
// a copy, import a file in place of the open database, remove the sample data, the
// routine clean-up (compact, empty the backup/ticket/report folders, old audit rows)
// and starting from zero (the movement history wiped after a copy of its own).
//
// The writes are the data store's; the file side (reading a chosen file's tables, the
// copy and the atomic replace) is servicios/mantenimiento_bd.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class Database;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mantenimiento_qt {

using EmpleadoGetter = std::function<QString()>;

// The tables an imported file must hold.
inline const QStringList TABLAS_ESPERADAS = {QStringLiteral("ventas"), QStringLiteral("empleados"),
                                             QStringLiteral("productos")};
// Typed to start from zero.
inline const QString PALABRA_CONFIRMACION = QStringLiteral("BORRAR");
inline const QString FILTROS_BD = QStringLiteral("Base de datos SQLite (*.db);;Todos los archivos (*.*)");
inline constexpr int ALTO_BOTON = 36;

// The history tables with their labels, in the order they are shown.
const std::vector<std::pair<QString, QString>>& ETIQUETAS_HISTORIAL();

// The open database's file as the engine reports it; the default database path when
// it reports none. Import and the size shown use it.
QString ruta_de(Database& db);

// The lines of the history group: one per table with rows, then the rule and "TOTAL";
// empty when there is no movement at all.
QStringList lineas_de_historial(const std::vector<std::pair<QString, qint64>>& conteo);

// Asks where, then exports. Yes when a copy was written.
bool exportar_bd(QWidget* padre, Database& db);
bool exportar_bd_a(QWidget* padre, Database& db, const QString& ruta);

// Asks for the file, then imports. Yes when the database file was replaced: the connection
// is then closed and the caller must close the main window.
bool importar_bd(QWidget* padre, Database& db);
bool importar_bd_desde(QWidget* padre, Database& db, const QString& ruta);

// Yes when sample data was removed (the caller refreshes the pages).
bool eliminar_bd_ejemplo(QWidget* padre, Database& db, const EmpleadoGetter& empleado_getter);

// "Depurar sistema": stays open until "Cerrar" and runs several actions in a row.
class DialogoDepurar : public QDialog {
    Q_OBJECT
public:
    DialogoDepurar(QWidget* padre, Database& db, EmpleadoGetter empleado_getter);

    void optimizar();
    void vaciar_carpetas();
    void eliminar_auditoria();
    // Recomputes the three lines.
    void recalcular();

    QLabel* linea_bd = nullptr;
    QLabel* linea_archivos = nullptr;
    QLabel* linea_auditoria = nullptr;
    QPushButton* btn_optimizar = nullptr;
    QPushButton* btn_vaciar = nullptr;
    QPushButton* btn_auditoria = nullptr;
    QPushButton* btn_cerrar = nullptr;

private:
    Database& db_;
    EmpleadoGetter empleado_getter_;
};

// "Empezar de cero". `borrado` is set once the history was erased.
class DialogoBorrarHistorial : public QDialog {
    Q_OBJECT
public:
    DialogoBorrarHistorial(QWidget* padre, Database& db, EmpleadoGetter empleado_getter);

    bool borrado = false;

    void borrar();
    // Enables the erase button only for the word, with movement and no open shift.
    void revisar_confirmacion();

    QLabel* conteo = nullptr;
    QCheckBox* restaurar_stock = nullptr;
    QGroupBox* grupo_avisos = nullptr;
    QLabel* avisos = nullptr;
    QLineEdit* confirmacion = nullptr;
    QPushButton* btn_borrar = nullptr;
    QPushButton* btn_cancelar = nullptr;

private:
    Database& db_;
    EmpleadoGetter empleado_getter_;
    qint64 total_ = 0;
    bool turno_abierto_ = false;
};

// What the menu entries call: each runs its dialog modally.
void abrir_depurar(QWidget* padre, Database& db, const EmpleadoGetter& empleado_getter);
// Yes when the history was wiped (the caller refreshes the pages).
bool abrir_borrar_historial(QWidget* padre, Database& db, const EmpleadoGetter& empleado_getter);

}  // namespace mantenimiento_qt
