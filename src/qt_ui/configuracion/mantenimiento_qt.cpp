/*
 * Runs the database upkeep a user starts by hand: copying the open database out, putting another
 * file in its place, removing the sample rows, trimming disk use and wiping the movement history.
 * The free functions and the two dialogs work alike: they ask first, act through Database or
 * mantenimiento_bd, then report in a message box. Export and import are split in two, one function
 * asking for a path and one working on it, so the second can be called with a path already known.
 * The maintenance dialog rereads its figures after each action, while the history dialog works
 * from figures taken when it opens.
 */
#include "qt_ui/configuracion/mantenimiento_qt.h"

#include "almacen/database.h"
#include "base/reloj.h"
#include "base/rutas.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "servicios/mantenimiento_bd.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>

namespace mantenimiento_qt {
namespace {

// Wraps the shared button factory to give the buttons here one minimum height. Inside a QDialog a
// QPushButton is autoDefault unless told otherwise, and Enter would then press one of them; with
// erase buttons around, and a text field next to one, Enter must not start anything.
QPushButton* boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                   const QString& color_texto = QStringLiteral("white")) {
    QPushButton* b = es::boton(texto, fondo, al_pulsar, color_texto);
    b->setMinimumHeight(ALTO_BOTON);
    b->setAutoDefault(false);
    return b;
}

// Picks the text by the exception's dynamic type: the two application errors carry their own
// QString, and the rest fall back to what() read as UTF-8. The runtime_error that borrar() builds
// with toStdString() keeps its accents this way, since toStdString() encodes UTF-8 too.
QString texto_de(const std::exception& e) {
    if (const auto* v = dynamic_cast<const ErrorValidacion*>(&e)) return v->mensaje();
    if (const auto* b = dynamic_cast<const ErrorBaseDatos*>(&e)) return b->texto();
    return QString::fromUtf8(e.what());
}

// The fields run from largest to smallest, so file names carrying the stamp sort by time; 14:07:09
// ends it in _140709. Two stamps taken within the same second are equal.
QString sello() { return reloj::ahora().toString(QStringLiteral("yyyyMMdd_HHmmss")); }

// Raises the first character and leaves the rest as it came: "productos" gives "Productos".
QString con_mayuscula(const QString& t) { return t.isEmpty() ? t : t.left(1).toUpper() + t.mid(1); }

// Two paths naming the same file (links and relative parts resolved).
bool mismo_archivo(const QString& a, const QString& b) {
    // canonicalFilePath() is empty for a path that does not exist, the usual case for a new export
    // file. Two empty results would compare equal, so the canonical forms count only when both are
    // there; otherwise the absolute paths decide, with links left unresolved.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The layout is already installed on the box it returns, so callers add widgets through layout().
// Creating another one on the same box would not work, as Qt refuses a second layout on a widget.
QGroupBox* grupo(const QString& titulo, QWidget* padre) {
    auto* g = new QGroupBox(titulo, padre);
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(10);
    return g;
}

// The label starts empty and wraps, so the caller can set its text once or again on each refresh,
// as recalcular() does.
QLabel* linea(QWidget* padre) {
    auto* l = new EtiquetaQueEnvuelve(QString(), padre);
    l->setWordWrap(true);
    return l;
}

// Gives a fixed-pitch font, which the history count needs because its columns are lined up with
// spaces.
QFont monoespaciada() {
    QFont f(QStringLiteral("Consolas"));
    // A QFont is only a request; QFontInfo tells which font the system matched. If Consolas is
    // missing, Qt silently puts another one in its place, perhaps a proportional one, so the
    // system's own fixed font is taken instead.
    if (!QFontInfo(f).fixedPitch() || QFontInfo(f).family() != f.family())
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return f;
}

}  // namespace

// The first text of each pair must equal the table name used in the counts, since
// lineas_de_historial() matches on it; the second is only for display. The list is built on the
// first call and lives until the program ends, so the reference stays valid.
const std::vector<std::pair<QString, QString>>& ETIQUETAS_HISTORIAL() {
    static const std::vector<std::pair<QString, QString>> etiquetas = {
        {QStringLiteral("ventas"), QStringLiteral("Ventas")},
        {QStringLiteral("venta_detalle"), QStringLiteral("Renglones de venta")},
        {QStringLiteral("abonos"), QStringLiteral("Abonos")},
        {QStringLiteral("devoluciones"), QStringLiteral("Devoluciones")},
        {QStringLiteral("devolucion_detalle"), QStringLiteral("Renglones de devolución")},
        {QStringLiteral("cfdis"), QStringLiteral("Facturas (CFDI)")},
        {QStringLiteral("cobros_terminal"), QStringLiteral("Cobros con terminal")},
        {QStringLiteral("turnos_caja"), QStringLiteral("Turnos de caja")},
        {QStringLiteral("movimientos_caja"), QStringLiteral("Movimientos de caja")},
        {QStringLiteral("movimientos_inventario"), QStringLiteral("Movimientos de inventario")},
        {QStringLiteral("auditoria"), QStringLiteral("Registros de auditoría")},
    };
    return etiquetas;
}

// Export relies on it as well, to recognise and refuse the open file as its target.
QString ruta_de(Database& db) {
    const QString ruta = db.ruta_del_archivo();
    return ruta.isEmpty() ? rutas::DB_PATH() : ruta;
}

// Walks the labels and not the counts, so the order is fixed and a table absent from the counts is
// taken as 0. A count whose table has no label enters neither the lines nor the TOTAL.
QStringList lineas_de_historial(const std::vector<std::pair<QString, qint64>>& conteo) {
    QStringList lineas;
    qint64 total = 0;
    for (const auto& [tabla, etiqueta] : ETIQUETAS_HISTORIAL()) {
        const auto it = std::find_if(conteo.begin(), conteo.end(), [&](const auto& c) { return c.first == tabla; });
        const qint64 n = it == conteo.end() ? 0 : it->second;
        total += n;
        // Labels are padded to 26 columns and numbers to 6. The longest label, "Movimientos de
        // inventario", has 25 characters and fits. Nothing is cut: a longer label, or a count of
        // 1000000 with its 7 digits, would push its own line out of the column.
        if (n > 0) lineas << etiqueta.leftJustified(26) + u' ' + QString::number(n).rightJustified(6);
    }
    // The empty list is how the history dialog learns that there is nothing to show; otherwise it
    // would print a rule and a TOTAL of 0.
    if (total == 0) return {};
    // Keeps the columns of the rows: 26 blanks, one space and six dashes make 33, so the rule sits
    // exactly under the numbers.
    lineas << QString(26, u' ') + u' ' + QStringLiteral("——————");
    lineas << QStringLiteral("TOTAL").leftJustified(26) + u' ' + QString::number(total).rightJustified(6);
    return lineas;
}

// ---- export and import ----

bool exportar_bd(QWidget* padre, Database& db) {
    // writableLocation() can come back empty when no such folder is known; the bare file name is
    // then suggested.
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString nombre = QStringLiteral("dorvena_backup_%1.db").arg(sello());
    const QString ruta = messagebox::guardar_archivo(padre, QStringLiteral("Exportar base de datos"),
                                                     carpeta.isEmpty() ? nombre : QDir(carpeta).filePath(nombre),
                                                     FILTROS_BD);
    // An empty path is taken as a cancelled dialog: nothing is written and no message follows.
    if (ruta.isEmpty()) return false;
    return exportar_bd_a(padre, db, ruta);
}

// The refusal of the open file and a failure in the copy both travel as exceptions to the one
// catch, so either ends in a single message box and false. The success box is reached only after
// respaldar_a() has returned.
bool exportar_bd_a(QWidget* padre, Database& db, const QString& ruta) {
    try {
        // Written over the open file, the copy would take its place and every later
        // sale would go to a file no longer in the folder.
        if (mismo_archivo(ruta, ruta_de(db)))
            throw ErrorValidacion(QStringLiteral("Ese archivo es la base de datos que está abierta; elige otro nombre."));
        db.respaldar_a(ruta);
    } catch (const std::exception& e) {
        messagebox::showerror(QStringLiteral("Error al exportar"),
                              QStringLiteral("No se pudo exportar la base de datos:\n%1").arg(texto_de(e)), padre);
        return false;
    }
    messagebox::showinfo(QStringLiteral("Exportación completa"),
                         QStringLiteral("Base de datos exportada a:\n%1").arg(ruta), padre);
    return true;
}

bool importar_bd(QWidget* padre, Database& db) {
    const QString ruta = messagebox::abrir_archivo(padre, QStringLiteral("Importar base de datos"),
                                                   QFileInfo(ruta_de(db)).absolutePath(), FILTROS_BD);
    if (ruta.isEmpty()) return false;
    return importar_bd_desde(padre, db, ruta);
}

// Works in three stages. Up to the confirmation the chosen file is only read. Then it is copied
// beside the live file and the copy is checked, with the connection still open. Last, the
// connection is closed and the live file replaced; the connection is not opened again here.
bool importar_bd_desde(QWidget* padre, Database& db, const QString& ruta) {
    QStringList tablas;
    try {
        // An exception here is reported as a file that is not a valid database. One that can be
        // read but holds other tables gets a different message from the loop below.
        tablas = mantenimiento_bd::tablas_del_archivo(ruta);
    } catch (const std::exception& e) {
        messagebox::showerror(QStringLiteral("Error"),
                              QStringLiteral("El archivo seleccionado no es una base de datos válida:\n%1").arg(texto_de(e)),
                              padre);
        return false;
    }
    // A few tables stand for the whole schema: extra tables do no harm, while a file without
    // "productos" is refused. Only the names are compared, not the columns or the rows.
    for (const QString& t : TABLAS_ESPERADAS) {
        if (!tablas.contains(t)) {
            messagebox::showerror(QStringLiteral("Error"),
                                  QStringLiteral("El archivo seleccionado no parece ser una base de datos de este sistema."),
                                  padre);
            return false;
        }
    }
    if (!messagebox::askyesno(QStringLiteral("Confirmar importación"),
                              QStringLiteral("Se va a reemplazar TODA la información del sistema por la del archivo "
                                             "elegido.\n\nLo que haya ahora se pierde. ¿Continuar?"),
                              padre))
        return false;

    // Taken while the connection is still open, because ruta_de() asks the database for its file
    // and uses the default path when it gets none.
    const QString destino = ruta_de(db);
    // Keeping the copy in the live file's own folder puts both on the same volume, which an atomic
    // replace needs. A file tienda.db is staged as tienda.db.importando.
    const QString temporal = destino + QStringLiteral(".importando");
    try {
        mantenimiento_bd::copiar_archivo(ruta, temporal);
        // The copy is read back before anything is replaced: a file that changed or was cut
        // short meanwhile is caught here, while the shop's data is still in place.
        const QStringList copiadas = mantenimiento_bd::tablas_del_archivo(temporal);
        // Throwing sends a copy with missing tables down the same path as a failed one: temporary
        // file removed, message shown, live data untouched.
        for (const QString& t : TABLAS_ESPERADAS)
            if (!copiadas.contains(t)) throw std::runtime_error("La copia no tiene las tablas del sistema.");
    } catch (const std::exception& e) {
        // A partial copy must not stay behind. If none was created, remove() just returns false.
        QFile::remove(temporal);
        messagebox::showerror(QStringLiteral("Error al importar"),
                              QStringLiteral("No se pudo leer el archivo:\n%1\n\nNo se cambió nada; el sistema sigue con "
                                             "su información de siempre.")
                                  .arg(texto_de(e)),
                              padre);
        return false;
    }

    // The engine has to let go of the file before the swap: an open handle can block the
    // replacement on Windows, and on other systems the connection would go on using the old file.
    db.close();
    try {
        mantenimiento_bd::reemplazar_archivo(temporal, destino);
    } catch (const std::exception& e) {
        QFile::remove(temporal);
        // The connection is already closed at this point, which is why the text asks for a
        // restart, unlike the earlier failures, where the user can simply go on working.
        messagebox::showerror(QStringLiteral("Error al importar"),
                              QStringLiteral("No se pudo reemplazar la base de datos:\n%1\n\nCierra el sistema y vuelve a "
                                             "abrirlo.")
                                  .arg(texto_de(e)),
                              padre);
        return false;
    }
    messagebox::showinfo(QStringLiteral("Importación completa"),
                         QStringLiteral("La base de datos se reemplazó.\n\nEl sistema se va a cerrar: ábrelo de nuevo para "
                                        "trabajar con la información importada."),
                         padre);
    return true;
}

// ---- sample data ----

bool eliminar_bd_ejemplo(QWidget* padre, Database& db, const EmpleadoGetter& empleado_getter) {
    // The counts come before the question so that it can list them, for example "· Productos: 12".
    // Tables at 0 are left out, and if none remains the function stops without asking.
    const auto conteo = db.contar_datos_ejemplo();
    QStringList lineas;
    for (const auto& [tabla, n] : conteo)
        if (n > 0) lineas << QStringLiteral("· %1: %2").arg(con_mayuscula(tabla)).arg(n);
    if (lineas.isEmpty()) {
        messagebox::showinfo(QStringLiteral("Nada que eliminar"), QStringLiteral("No quedan datos de ejemplo en el sistema."),
                             padre);
        return false;
    }
    if (!messagebox::askyesno(QStringLiteral("Eliminar datos de ejemplo"),
                              QStringLiteral("Se van a quitar los datos que vinieron de fábrica:\n\n%1\n\nLo que hayas "
                                             "agregado o editado tú NO se toca. ¿Continuar?")
                                  .arg(lineas.join(u'\n')),
                              padre))
        return false;
    // An empty getter is allowed and gives an empty name; calling an empty std::function would
    // throw std::bad_function_call.
    db.eliminar_bd_ejemplo(empleado_getter ? empleado_getter() : QString());
    messagebox::showinfo(QStringLiteral("Listo"), QStringLiteral("Se quitaron los datos de ejemplo."), padre);
    return true;
}

// ---- routine clean-up ----

namespace {
// Pairs the word shown in the files line with the folder it stands for.
struct Carpeta {
    QString nombre;
    QString ruta;
};
// One list serves both the figures and the deletion, so a folder added here is measured by
// recalcular() and emptied by vaciar_carpetas(). The button and the messages name the folders in
// fixed text and must be changed along with it. The first folder is also where borrar() puts its
// copy before a wipe.
std::vector<Carpeta> carpetas_a_vaciar() {
    return {{QStringLiteral("respaldos"), rutas::RESPALDOS_DIR()},
            {QStringLiteral("tickets"), rutas::TICKETS_DIR()},
            {QStringLiteral("reportes"), rutas::REPORTES_DIR()}};
}
}  // namespace

// Builds three groups of the same shape, a line of figures above the button that acts on them.
// recalcular() has to come after the three labels exist, since it writes to them without a null
// check. The database is held by reference and must outlive the dialog.
DialogoDepurar::DialogoDepurar(QWidget* padre, Database& db, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("🧹"), .titulo = QStringLiteral("Depurar sistema"), .ancho_minimo = 620,
               .margenes = {24, 18, 24, 20}, .espaciado = 14});

    QGroupBox* g_bd = grupo(QStringLiteral("Base de datos"), this);
    linea_bd = linea(g_bd);
    btn_optimizar = boton(QStringLiteral("Optimizar ahora (VACUUM)"), es::PRIMARIO, [this] { optimizar(); });
    g_bd->layout()->addWidget(linea_bd);
    g_bd->layout()->addWidget(btn_optimizar);

    QGroupBox* g_arch = grupo(QStringLiteral("Archivos en disco"), this);
    linea_archivos = linea(g_arch);
    btn_vaciar = boton(QStringLiteral("Vaciar respaldos, tickets y reportes"), es::PELIGRO, [this] { vaciar_carpetas(); });
    g_arch->layout()->addWidget(linea_archivos);
    g_arch->layout()->addWidget(btn_vaciar);

    QGroupBox* g_aud = grupo(QStringLiteral("Registros de auditoría"), this);
    linea_auditoria = linea(g_aud);
    btn_auditoria = boton(QStringLiteral("Eliminar más antiguos que…"), es::PELIGRO, [this] { eliminar_auditoria(); });
    g_aud->layout()->addWidget(linea_auditoria);
    g_aud->layout()->addWidget(btn_auditoria);

    for (QGroupBox* g : {g_bd, g_arch, g_aud}) cuerpo->addWidget(g);
    cuerpo->addStretch();
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    btn_cerrar = boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { accept(); }, es::TEXTO_BOTON_NEUTRO);
    fila->addWidget(btn_cerrar);
    cuerpo->addLayout(fila);

    recalcular();
    setStyleSheet(es::hoja_de(padre));
}

// Reads the figures afresh, so an action just calls it when done and need not track what changed.
void DialogoDepurar::recalcular() {
    // The test is whether a size came back, not its value, so a file of 0 bytes still shows a
    // figure.
    const auto tam = mantenimiento_bd::tamano_de(ruta_de(db_));
    linea_bd->setText(tam ? QStringLiteral("Tamaño actual del archivo: %1 MB").arg(mantenimiento_bd::megas(*tam))
                          : QStringLiteral("No se pudo leer el tamaño del archivo de base de datos."));
    QStringList partes;
    for (const Carpeta& c : carpetas_a_vaciar()) {
        const QFileInfoList archivos = mantenimiento_bd::archivos_de(c.ruta);
        // Each arg() fills the lowest marker left, so the chain must keep the order name, count,
        // size. One listing feeds both the count and the bytes, which keeps the two consistent.
        partes << QStringLiteral("%1: %2 archivo(s), %3 MB")
                      .arg(c.nombre)
                      .arg(archivos.size())
                      .arg(mantenimiento_bd::megas(mantenimiento_bd::bytes_de(archivos)));
    }
    linea_archivos->setText(partes.join(QStringLiteral("  ·  ")));
    // n stays at 0 if the count throws, so the dialog can still open and its other lines remain
    // usable.
    qint64 n = 0;
    try {
        n = db_.contar_auditoria();
    } catch (const std::exception&) {
    }
    linea_auditoria->setText(QStringLiteral("%1 registro(s) de auditoría guardados.").arg(n));
}

void DialogoDepurar::optimizar() {
    if (!messagebox::askyesno(QStringLiteral("Optimizar base de datos"),
                              QStringLiteral("Esto compacta el archivo de la base de datos (VACUUM). No borra ni modifica "
                                             "ningún dato.\n\n¿Continuar?"),
                              this))
        return;
    // The employee is asked for when the action runs, not when the dialog opened.
    db_.optimizar_bd(empleado_getter_ ? empleado_getter_() : QString());
    // Done before the message box, so the new size already shows behind it.
    recalcular();
    messagebox::showinfo(QStringLiteral("Listo"), QStringLiteral("La base de datos quedó compactada."), this);
}

void DialogoDepurar::vaciar_carpetas() {
    QFileInfoList todos;
    // The list gathered before the question is the one deleted after it: a file that appears while
    // the box is open is neither announced nor touched.
    for (const Carpeta& c : carpetas_a_vaciar()) todos += mantenimiento_bd::archivos_de(c.ruta);
    if (todos.isEmpty()) {
        messagebox::showinfo(QStringLiteral("Nada que borrar"), QStringLiteral("No hay archivos guardados en esas carpetas."),
                             this);
        return;
    }
    if (!messagebox::askyesno(QStringLiteral("Vaciar carpetas"),
                              QStringLiteral("Se van a borrar %1 archivo(s) de respaldos, tickets y reportes.\n\nLos "
                                             "respaldos borrados no se pueden recuperar. ¿Continuar?")
                                  .arg(todos.size()),
                              this))
        return;
    // The closing message uses this returned count and not the size of the list, which was only
    // the number announced.
    const int borrados = mantenimiento_bd::borrar_archivos(todos);
    recalcular();
    messagebox::showinfo(QStringLiteral("Listo"), QStringLiteral("Se borraron %1 archivo(s).").arg(borrados), this);
}

void DialogoDepurar::eliminar_auditoria() {
    const std::optional<int> dias =
        messagebox::pedir_entero(this, QStringLiteral("Eliminar auditoría antigua"),
                                 QStringLiteral("Eliminar los registros con más de … días:"), 365, 1, 3650);
    // There are two ways out before anything is deleted: giving no number, or answering No to the
    // question that repeats it, "más de 90 días" for 90.
    if (!dias) return;
    if (!messagebox::askyesno(QStringLiteral("Confirmar"),
                              QStringLiteral("Se van a borrar los registros de auditoría con más de %1 días.\n\nNo se "
                                             "pueden recuperar. ¿Continuar?")
                                  .arg(*dias),
                              this))
        return;
    db_.eliminar_auditoria_antigua(*dias, empleado_getter_ ? empleado_getter_() : QString());
    recalcular();
    messagebox::showinfo(QStringLiteral("Listo"), QStringLiteral("Se eliminaron los registros antiguos."), this);
}

// ---- starting from zero ----

DialogoBorrarHistorial::DialogoBorrarHistorial(QWidget* padre, Database& db, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    // The counts and the open shift are read once, while the dialog is built, and are not
    // refreshed. The labels and the state of the erase button work from those figures.
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("🧨"), .titulo = QStringLiteral("Borrar el historial y empezar de cero"),
               .ancho_minimo = 620, .margenes = {24, 18, 24, 20}, .espaciado = 12,
               .titulo_ventana = QStringLiteral("Empezar de cero")});
    // The header is found by its object name and styled directly, so only this dialog gets the
    // danger colour and the shared sheet stays as it is. Without a label of that name the usual
    // header remains.
    if (auto* banda = findChild<QLabel*>(QStringLiteral("encabezado")))
        banda->setStyleSheet(QStringLiteral("QLabel#encabezado { background: %1; color: white; font-weight: bold; "
                                            "font-size: %2pt; padding: 18px 24px; }")
                                 .arg(es::PELIGRO)
                                 .arg(es::PT_MEDIANA));

    auto* explicacion = linea(this);
    explicacion->setText(QStringLiteral(
        "Se borra todo el movimiento del negocio: ventas, pedidos especiales y sus abonos, devoluciones, facturas, "
        "cobros con terminal, turnos y movimientos de caja, movimientos de inventario y la auditoría. Los catálogos "
        "quedan intactos: productos, clientes, proveedores, empleados, servicios, promociones, compras y la "
        "configuración."));
    cuerpo->addWidget(explicacion);

    Database::ConteoHistorial cuenta = db_.contar_historial();
    qint64 facturas = 0;
    // One pass gives the total, which decides whether the erase button can be enabled at all, and
    // the invoice count for the warning further down.
    for (const auto& [tabla, n] : cuenta) {
        total_ += n;
        if (tabla == QLatin1String("cfdis")) facturas = n;
    }
    // Nothing updates this flag later: after closing the shift, the user has to open the dialog
    // again to be let through.
    turno_abierto_ = db_.turno_abierto().has_value();

    QGroupBox* g_conteo = grupo(QStringLiteral("Lo que se va a borrar"), this);
    const QStringList lineas = lineas_de_historial(cuenta);
    conteo = new QLabel(g_conteo);
    conteo->setObjectName(QStringLiteral("conteo_historial"));
    if (lineas.isEmpty()) {
        conteo->setText(QStringLiteral("No hay ningún movimiento registrado: el sistema ya está en cero."));
        conteo->setWordWrap(true);
    } else {
        conteo->setText(lineas.join(u'\n'));
        // The sheet sets every label's family: the fixed one goes through the sheet too.
        conteo->setStyleSheet(QStringLiteral("font-family: '%1';").arg(monoespaciada().family()));
        // Plain text keeps the runs of spaces that line up the columns; rich text would collapse
        // each run into one.
        conteo->setTextFormat(Qt::PlainText);
    }
    g_conteo->layout()->addWidget(conteo);
    cuerpo->addWidget(g_conteo);

    QGroupBox* g_inv = grupo(QStringLiteral("Inventario"), this);
    // The box is read only when borrar() runs, so the choice can change until then.
    restaurar_stock = new QCheckBox(QStringLiteral("Devolverle al stock lo que se vendió"), g_inv);
    restaurar_stock->setChecked(true);
    auto* ayuda = linea(g_inv);
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setText(QStringLiteral("Marcado, el inventario queda como si nunca se hubiera vendido nada. Desmárcalo si el "
                                  "stock de hoy ya refleja lo que de verdad tienes."));
    g_inv->layout()->addWidget(restaurar_stock);
    g_inv->layout()->addWidget(ayuda);
    cuerpo->addWidget(g_inv);

    // The two warnings weigh differently: an open shift keeps the erase button disabled, while
    // invoices only inform and do not block. The group is built in either case and hidden when
    // there is nothing to say.
    QStringList advertencias;
    if (turno_abierto_) advertencias << QStringLiteral("· Hay un turno de caja abierto. Ciérralo antes de borrar.");
    if (facturas > 0)
        advertencias << QStringLiteral("· Hay %1 factura(s) timbrada(s). Borrarlas aquí NO las cancela ante el SAT: el SAT "
                                       "las sigue teniendo y tú te quedas sin tu copia de un comprobante que estás "
                                       "obligado a conservar.")
                            .arg(facturas);
    grupo_avisos = grupo(QStringLiteral("Antes de continuar"), this);
    avisos = linea(grupo_avisos);
    avisos->setObjectName(QStringLiteral("aviso"));
    avisos->setText(advertencias.join(u'\n'));
    grupo_avisos->layout()->addWidget(avisos);
    grupo_avisos->setVisible(!advertencias.isEmpty());
    cuerpo->addWidget(grupo_avisos);

    cuerpo->addWidget(new QLabel(QStringLiteral("Escribe %1 para confirmar:").arg(PALABRA_CONFIRMACION), this));
    confirmacion = new QLineEdit(this);
    cuerpo->addWidget(confirmacion);

    auto* fila = new QHBoxLayout;
    fila->addStretch();
    btn_borrar = boton(QStringLiteral("Borrar el historial"), es::PELIGRO, [this] { borrar(); });
    btn_cancelar = boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); }, es::TEXTO_BOTON_NEUTRO);
    fila->addWidget(btn_borrar);
    fila->addWidget(btn_cancelar);
    cuerpo->addLayout(fila);

    connect(confirmacion, &QLineEdit::textChanged, this, [this] { revisar_confirmacion(); });
    // Needed once by hand: textChanged does not fire for a field that simply starts empty, and the
    // button would begin enabled.
    revisar_confirmacion();
    setStyleSheet(es::hoja_de(padre));
}

// The text is trimmed and upper-cased before comparing, so " borrar " is accepted and "BORRA" is
// not. Reacting to the text alone is enough, because the other two conditions do not change after
// construction.
void DialogoBorrarHistorial::revisar_confirmacion() {
    const bool listo =
        confirmacion->text().trimmed().toUpper() == PALABRA_CONFIRMACION && total_ > 0 && !turno_abierto_;
    btn_borrar->setEnabled(listo);
    // The style changes together with the state, so a disabled button does not keep the danger
    // colour.
    btn_borrar->setStyleSheet(listo ? es::estilo_boton(es::PELIGRO)
                                    : es::estilo_boton(es::FONDO_ALT, es::TEXTO_MUY_TENUE));
}

// The order matters: check, last question, backup, wipe. A failure in the backup returns before
// anything is erased, so the wipe is reached only after respaldar_a() has come back without
// throwing.
void DialogoBorrarHistorial::borrar() {
    // This method is public, and a disabled button stops only clicks and keys, so a direct call
    // has to meet the same conditions here.
    if (!btn_borrar->isEnabled()) return;
    if (!messagebox::askyesno(QStringLiteral("Última confirmación"),
                              QStringLiteral("Se van a borrar %1 registro(s) de movimiento.\n\nEsto no se puede deshacer. "
                                             "¿Continuar?")
                                  .arg(total_),
                              this))
        return;
    const QString carpeta = rutas::RESPALDOS_DIR();
    // The stamp gives wipes made at different seconds their own files, so an earlier copy is not
    // written over.
    const QString copia =
        QDir(carpeta).filePath(QStringLiteral("antes_de_borrar_historial_%1.db").arg(sello()));
    try {
        // mkpath() also returns true when the folder already exists, so false means a real
        // failure. Throwing it lets the folder and the copy share one error message.
        if (!QDir().mkpath(carpeta))
            throw std::runtime_error(QStringLiteral("No se pudo crear la carpeta %1.").arg(carpeta).toStdString());
        db_.respaldar_a(copia);
    } catch (const std::exception& e) {
        messagebox::showerror(QStringLiteral("No se pudo respaldar"),
                              QStringLiteral("No se pudo guardar el respaldo previo, así que no se borró nada:\n%1")
                                  .arg(texto_de(e)),
                              this);
        return;
    }
    try {
        db_.borrar_historial(restaurar_stock->isChecked(), empleado_getter_ ? empleado_getter_() : QString());
    } catch (const ErrorValidacion& e) {
        // A refusal leaves the dialog open and borrado false; the backup just made stays in its
        // folder.
        messagebox::showerror(QStringLiteral("No se pudo borrar"), e.mensaje(), this);
        return;
    }
    // Set before accept(), since abrir_borrar_historial() reads it once the modal run has ended.
    borrado = true;
    messagebox::showinfo(QStringLiteral("Historial borrado"),
                         QStringLiteral("El sistema quedó en cero.\n\nSe guardó un respaldo previo en:\n%1").arg(copia),
                         this);
    accept();
}

// The dialog lives on the stack, so ejecutar() has to block until it closes. No result is
// returned, as each action inside reports its own.
void abrir_depurar(QWidget* padre, Database& db, const EmpleadoGetter& empleado_getter) {
    DialogoDepurar d(padre, db, empleado_getter);
    messagebox::ejecutar(d);
}

bool abrir_borrar_historial(QWidget* padre, Database& db, const EmpleadoGetter& empleado_getter) {
    DialogoBorrarHistorial d(padre, db, empleado_getter);
    messagebox::ejecutar(d);
    // Acceptance alone is not enough: the flag set after the wipe must be there too, so cancelling
    // or closing the window gives false.
    return d.result() == QDialog::Accepted && d.borrado;
}

}  // namespace mantenimiento_qt
