// The shop's list of printers: the ones the system reports, the default one
// for tickets and reports, and deletions.
#include "qt_ui/kit/dialogos_qt.h"
#include "base/errores.h"
#include "qt_ui/kit/estilos_qt.h"
#include "venta/impresora.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/mostrador/ticket_qt.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

using ticket_qt::_boton;

// Lays out the detect button, the table and the action buttons, then loads the rows. The first
// load comes last because refrescar writes into modelo_, which has to exist by then.
DialogoImpresoras::DialogoImpresoras(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(this, {.emoji = QStringLiteral("🖨"),
                                                           .titulo = QStringLiteral("Impresoras"),
                                                           .ancho_minimo = 820,
                                                           .margenes = {20, 16, 20, 16},
                                                           .espaciado = 10});

    auto* arriba = new QHBoxLayout;
    arriba->addWidget(_boton(QStringLiteral("+ Detectar impresoras del sistema"), es::PRIMARIO, [this] { detectar(); }));
    arriba->addStretch(1);
    cuerpo->addLayout(arriba);

    // The lower-cased getters give a value in which capitals play no part, so "HP" and "hp"
    // compare as equal while the cell still shows the text as stored.
    modelo_ = new ModeloTabla(
        {Columna{QStringLiteral("Alias"), [](const Fila& f) { return QVariant(f.texto("alias")); }, 260,
                 [](const Fila& f) { return QVariant(f.texto("alias").toLower()); }},
         Columna{QStringLiteral("Nombre en el sistema"), [](const Fila& f) { return QVariant(f.texto("nombre_sistema")); },
                 400, [](const Fila& f) { return QVariant(f.texto("nombre_sistema").toLower()); }},
         Columna{QStringLiteral("Predeterminada"),
                 [](const Fila& f) {
                     // Rows other than the default one get an empty cell, so the mark stands out.
                     return QVariant(f.booleano("predeterminada") ? QStringLiteral("Sí") : QString());
                 },
                 180, {}, true}},
        {}, {}, {}, this);
    // The view shows the proxy's rows, not the model's. Every row number taken from tabla_ must go
    // through mapToSource before it is used on modelo_.
    std::tie(tabla_, proxy_) = armar_tabla(modelo_);
    cuerpo->addWidget(tabla_, 1);

    auto* abajo = new QHBoxLayout;
    abajo->addWidget(_boton(QStringLiteral("Usar como predeterminada"), es::FONDO_ALT,
                            [this] { usar_como_predeterminada(); }, es::TEXTO_BOTON_NEUTRO));
    abajo->addWidget(_boton(QStringLiteral("Eliminar"), es::PELIGRO, [this] { eliminar(); }));
    abajo->addStretch(1);
    abajo->addWidget(_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { accept(); }, es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(abajo);

    setStyleSheet(es::hoja_de(padre));
    messagebox::proteger(this, [this] { refrescar(); });
}

// Replaces all the rows with what the database holds now; the methods that change the list call it
// after writing.
void DialogoImpresoras::refrescar() { modelo_->poner(db_.listar_impresoras()); }

// Gives the printer behind the first selected row, or nothing when no row is selected. With the
// table sorted, view row 0 may be model row 2, hence the mapping before the model is asked.
std::optional<ImpresoraConfigurada> DialogoImpresoras::elegida() {
    const QModelIndexList filas = tabla_->selectionModel()->selectedRows();
    if (filas.isEmpty()) return std::nullopt;
    return modelo_->fila(proxy_->mapToSource(filas.first()).row());
}

// Walks the rows in the order shown, so that r can be handed straight to selectRow. The comparison
// is exact, capitals included, and the first match wins; without a match the selection stays as it
// was.
bool DialogoImpresoras::elegir(const QString& nombre_sistema) {
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        const auto f = modelo_->fila(proxy_->mapToSource(proxy_->index(r, 0)).row());
        if (f && f->texto("nombre_sistema") == nombre_sistema) {
            tabla_->selectRow(r);
            return true;
        }
    }
    return false;
}

// Wraps the whole detection so that a failure in it is shown under its own title. The error text
// is taken inside the catch block, because current_exception holds the error only there.
void DialogoImpresoras::detectar() {
    try {
        detectar_y_agregar();
    } catch (...) {
        messagebox::showerror(QStringLiteral("Error al detectar"), messagebox::texto_del_error(std::current_exception()),
                              this);
    }
}

void DialogoImpresoras::detectar_y_agregar() {
    const QStringList encontradas = detectar_impresoras_sistema();
    if (encontradas.isEmpty()) {
        // An empty result has two meanings: detection was not possible, and then there is a reason
        // to show, or the system simply has no printers.
        const QString motivo = motivo_de_no_detectar();
        if (!motivo.isEmpty())
            messagebox::showwarning(QStringLiteral("No se pueden detectar"), motivo, this);
        else
            messagebox::showinfo(QStringLiteral("Sin impresoras"),
                                 QStringLiteral("Windows no reportó ninguna impresora instalada."), this);
        return;
    }

    const std::vector<ImpresoraConfigurada> antes = db_.listar_impresoras();
    QSet<QString> registradas;
    // Printers are recognised by system name, not by alias, so one whose alias differs is not
    // added a second time.
    for (const ImpresoraConfigurada& i : antes) registradas.insert(i.texto("nombre_sistema"));
    // Only into an empty list does the first printer found become the default: an existing choice is never replaced.
    bool primera_en_lista_vacia = antes.empty();
    int agregadas = 0;
    // With A registered and A, B, B found, A is skipped, the first B is added and the second is
    // skipped because B has joined the set: one added. With nothing registered and A, B found, A
    // becomes the default and B does not.
    for (const QString& nombre : encontradas) {
        if (registradas.contains(nombre)) continue;
        try {
            db_.agregar_impresora(nombre, nombre, primera_en_lista_vacia);
        } catch (const ErrorValidacion&) {
            // Leaving here skips the lines below, so a refused first name does not use up the
            // default: the next accepted one gets it. Other kinds of error end the loop and reach
            // detectar.
            continue;  // a name the data store refuses is left out
        }
        registradas.insert(nombre);
        primera_en_lista_vacia = false;
        ++agregadas;
    }
    // Refreshed before the message, so the new rows are already in the table behind it.
    refrescar();
    messagebox::showinfo(QStringLiteral("Detección terminada"),
                         agregadas > 0 ? QStringLiteral("Se agregaron %1 impresora(s) nueva(s).").arg(agregadas)
                                       : QStringLiteral("No había ninguna impresora nueva que agregar."),
                         this);
}

void DialogoImpresoras::usar_como_predeterminada() {
    const auto fila = elegida();
    if (!fila) {
        messagebox::showwarning(QStringLiteral("Aviso"), QStringLiteral("Selecciona una impresora primero."), this);
        return;
    }
    // The row's id identifies the printer, so the text shown in the table plays no part. The
    // refresh then redraws the mark from what was stored.
    db_.establecer_impresora_predeterminada(fila->entero("id"));
    refrescar();
}

// Deletes the selected printer after a confirmation. The row is copied out before the question, so
// the alias asked about and the id deleted belong to the same printer.
void DialogoImpresoras::eliminar() {
    const auto fila = elegida();
    if (!fila) {
        messagebox::showwarning(QStringLiteral("Aviso"), QStringLiteral("Selecciona una impresora primero."), this);
        return;
    }
    if (!messagebox::askyesno(QStringLiteral("Confirmar"),
                              QStringLiteral("¿Eliminar la impresora '%1'?").arg(fila->texto("alias")), this))
        return;
    db_.eliminar_impresora(fila->entero("id"));
    refrescar();
}
