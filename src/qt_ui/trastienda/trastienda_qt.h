#pragma once
// The back office's shared pieces, so that every page, form and small dialog of
// the back office has one shape and one way of saving:
// - PantallaLista: the list page (search, buttons, table, footer) whose buttons
//   that act on one row are enabled only while a row is chosen, and whose footer
//   speaks of the chosen row;
// - FormularioBase: the form frame (band, captions over fields, Guardar/Cancelar)
//   and its save template: own checks under "Falta un dato", then the store call,
//   whose refusal is shown unchanged under the form's title; a row deleted
//   meanwhile is said so, never re-created; only Guardar saves on Enter;
// - DialogoUnMonto: the small dialog that asks one amount (a payment, a stock
//   entry, a quantity and cost, a price);
// - DialogoHistorial: a summary line over a read-only table of past rows;
// - exportar: the one road from a page to the report output.
#include "base/errores.h"
#include "base/fila.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Database;
class QDoubleSpinBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace trastienda {

// "$1,234.50".
QString pesos(double monto);
// "#000042".
QString numero_pedido(qint64 id);
// The text, or "—" when it is empty.
QString o_raya(const QString& texto);

// The back office's button: the kit's button (guarded click), never the dialog's
// default, so that an Enter typed in a field presses nothing.
QPushButton* boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                   const QString& color_texto = QStringLiteral("white"));
// "Cancelar", "Cerrar", secondary actions: FONDO_ALT with dark text.
QPushButton* boton_neutro(const QString& texto, const std::function<void()>& al_pulsar);
// Soft blue with the system's dark colour ("Editar", "Historial de pagos").
QPushButton* boton_suave(const QString& texto, const std::function<void()>& al_pulsar);

// A money field: prefix "$ ", two decimals, thousands separators, between the bounds.
QDoubleSpinBox* campo_dinero(double minimo, double maximo, double inicial);
// A caption (object name `etiqueta`) with the field under it.
QWidget* con_titulo(const QString& titulo, QWidget* campo);

// Rows a long list hands its table at a time; the next ones come as the table scrolls.
inline constexpr int TANDA_DE_FILAS = 1000;

// One kind of row that a page lists and a form edits (a customer, a supplier, …): what
// the user calls it, the column that names a row, and how the store reads one again,
// so the page and its form say the same when it was deleted meanwhile.
struct TipoDeFila {
    QString nombre;                  // "cliente"
    const char* campo_nombre;        // "nombre", "usuario"
    std::function<std::optional<Fila>(Database&, qint64 id)> leer;  // nothing: the row is gone

    // "El cliente 'Lupita' ya no existe: se eliminó mientras tanto."
    QString ya_no_existe(const Fila& fila) const;
};
// The row when the store still has it active; nothing for a row gone or logically deleted.
std::optional<Fila> si_activa(std::optional<Fila> fila);

class FormularioBase;

// ---- The list page ----
class PantallaLista : public PantallaTabla {
    Q_OBJECT
public:
    using PantallaTabla::PantallaTabla;

    // The choice handler: buttons of the chosen row on or off, footer again. It runs on
    // every change of the selection and after every reload (the model's reset), so
    // the kit's refresh needs no override.
    void al_cambiar_eleccion();

protected:
    // Second phase: the kit's page, then the choice handler wired to the table.
    void armar();
    // For a page that keeps the rows it read: a keystroke runs buscar() over them (the
    // kit's refresh), while the page's own refrescar() reads the store again.
    void buscar_en_lo_leido();
    // For a page whose buttons and search hint are wider together than the page beside
    // the rail: the buttons, in their order, take a row of their own right under the search.
    void botones_en_su_fila();
    // A bar button that acts on the chosen row: enabled only while one is chosen.
    QPushButton* boton_de_fila(const QString& texto, const QString& fondo, const QString& color_texto,
                               const QString& hover, std::function<void()> al_pulsar);
    // The footer without a chosen row, and with one (default: the same as without).
    virtual QString pie_sin_eleccion(const Filas& filas);
    virtual QString pie_con_eleccion(const Fila& elegida, const Filas& filas);
    QString texto_pie(const Filas& filas) final;
    // The bar's usual buttons: "+ Agregar …" (EXITO), and on the chosen row "Editar" (soft
    // blue) and "Eliminar" (PELIGRO).
    QPushButton* boton_agregar(const QString& texto, std::function<void()> al_pulsar);
    QPushButton* boton_editar(std::function<void()> al_pulsar);
    QPushButton* boton_eliminar(std::function<void()> al_pulsar);
    // The chosen row as the store has it now. One deleted meanwhile is said so under "Ya no
    // existe" and the page refreshes: nothing is answered then.
    std::optional<Fila> elegida_vigente(const TipoDeFila& tipo);
    // Runs a form of this page, then tras_formulario.
    void abrir(FormularioBase& formulario);
    // After a form: the page refreshes, and tells `on_cambio`, when the form saved or found
    // its row gone.
    void tras_formulario(bool guardado, bool desaparecido);
    // Asks `pregunta` (its %1: the chosen row's `campo_nombre`), then calls `borrar` with the
    // row's id; a refusal of the store is shown under "No se pudo eliminar". After a deletion
    // the page refreshes and tells `on_cambio`. True when the row was deleted.
    bool eliminar_elegido(const std::function<void(qint64)>& borrar,
                          const QString& pregunta = QStringLiteral("¿Eliminar a '%1'?"),
                          const char* campo_nombre = "nombre");

public:
    // Told whenever the page saved, deleted or found a row gone (the sale page searches again).
    std::function<void()> on_cambio;

private:
    std::vector<QPushButton*> botones_de_fila_;
};

// ---- The form ----
// Thrown by a form's hook that has already told the user why it stops: the form stays open.
struct YaDicho {};

class FormularioBase : public QDialog {
    Q_OBJECT
public:
    FormularioBase(QWidget* padre, const messagebox::Marco& marco);

    bool guardado = false;      // a save went through
    bool desaparecido = false;  // the row being edited was deleted meanwhile

    QPushButton* btn_guardar = nullptr;
    QPushButton* btn_cancelar = nullptr;

    // The save template; "Guardar" runs it.
    void guardar();

protected:
    QVBoxLayout* cuerpo = nullptr;

    // A form that edits a row of the store: sigue_ahi() reads it again as its kind says,
    // and texto_ya_no_existe() names it. Without this call the form adds a row.
    void edita(Database& db, const TipoDeFila& tipo, const Fila& fila);

    // The fields in a grid of two equal columns, field n at row n div 2, column n mod 2.
    QGridLayout* rejilla();
    void agregar_a_rejilla(QGridLayout* rejilla, int n, const QString& titulo, QWidget* campo);
    QLineEdit* linea(const QString& texto, int largo_maximo = 0);
    // "Guardar" (EXITO) and "Cancelar", right-aligned 18 px below; then the parent's sheet.
    void poner_botones();

    // Hooks of the template, in the order they run. revisar() reads the fields,
    // trimmed, and answers the sentence of a missing datum, if any.
    virtual std::optional<QString> revisar() { return std::nullopt; }
    // Editing: whether the row is still there (read from the store now).
    virtual bool sigue_ahi();
    virtual QString texto_ya_no_existe();
    // The store call.
    virtual void escribir() = 0;
    // The sentence for a storage error the form knows (a UNIQUE rule, told by the columns the
    // engine names), shown under "Error"; nothing: the general sentence and the engine's text.
    virtual std::optional<QString> frase_de_error(const ErrorBaseDatos& error) {
        (void)error;
        return std::nullopt;
    }
    QString titulo_rechazo = QStringLiteral("Error de validación");
    QString frase_general = QStringLiteral("No se pudo guardar:");

    // Enter saves only from the focused "Guardar": a reader's Enter in a field does nothing.
    void keyPressEvent(QKeyEvent* evento) override;

private:
    Database* db_editada_ = nullptr;
    const TipoDeFila* tipo_editado_ = nullptr;
    std::optional<Fila> fila_editada_;
};

// The sentence shown when a row chosen on a page is no longer in the store.
inline const QString TITULO_YA_NO_EXISTE = QStringLiteral("Ya no existe");

// ---- The one-amount dialog ----
class DialogoUnMonto : public QDialog {
    Q_OBJECT
public:
    DialogoUnMonto(QWidget* padre, const messagebox::Marco& marco);

    QVBoxLayout* cuerpo = nullptr;
    QPushButton* btn_aceptar = nullptr;

    // The name line in bold at PT_MEDIANA.
    QLabel* poner_nombre(const QString& texto);
    QLabel* poner_linea(const QString& texto);
    QDoubleSpinBox* poner_dinero(const QString& titulo, double minimo, double maximo, double inicial);
    QSpinBox* poner_entero(const QString& titulo, int minimo, int maximo, int inicial);
    QLabel* poner_ayuda(const QString& texto);
    // The accept button (EXITO, the default: Enter in the amount accepts) and "Cancelar",
    // right-aligned 18 px below; then the parent's sheet. The first field takes the focus.
    void poner_botones(const QString& texto_aceptar);

    // Checks on accepting: a sentence keeps the dialog open under "Error" (an empty one:
    // the check has said why itself).
    std::function<std::optional<QString>()> revisar;
    // Runs after the checks passed, just before the dialog closes as accepted.
    std::function<void()> al_aceptar;

    void aceptar();

private:
    QWidget* primer_campo_ = nullptr;
};

// ---- The history dialog ----
class DialogoHistorial : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoHistorial(QWidget* padre, const messagebox::Marco& marco, const QString& resumen,
                     std::vector<Columna> columnas, Filas filas, const QString& texto_vacio);

    QLabel* resumen = nullptr;
    ModeloTabla* modelo = nullptr;
    TablaProporcional* tabla = nullptr;
    QLabel* vacio = nullptr;  // shown only without rows
};

// ---- Export ----
// What a page exports: the report's kind (its generator), the filter line that says
// what the sheet covers, and the rows shown.
struct Informe {
    QString tipo;  // "pedidos_especiales", "historial_abonos", "inventario", "compras", "lista_compra"
    QString filtro;
    Filas filas;
    Fila cabecera{};  // the record the rows belong to (a shopping list)
};
// Draws the report and hands it to the report output (preview, print, PDF, e-mail)
// with the suggested name prefijo + timestamp + ".pdf". A failure to draw is shown as
// "No se pudo armar el reporte" with its text.
void exportar(QWidget* padre, Database& db, const Informe& informe, const QString& prefijo);

// Joins the parts of a report's filter line with "  ·  ".
QString unir_filtro(const QStringList& partes);

}  // namespace trastienda
