#pragma once
// The one road by which every notice, question, dialog run and file, colour or
// number picker of the program reaches the user, so that silent mode covers all
// of them; the guard that every user action calling the data store or a
// service runs through, so that no exception ever reaches Qt's event loop; and
// the frame that every dialog and page is built in.
#include <QMargins>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

class QDialog;
class QMessageBox;
class QVBoxLayout;
class QWidget;

namespace messagebox {

// Twelve phrases, lower case and without accents, that make a question destructive.
extern const std::vector<QString> SENAS_DE_DESTRUIR;

void showinfo(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr);
void showerror(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr);
void showwarning(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr);
// Yes exactly when "Sí" was chosen; closing or Escape answers no. "No" is the default unless asked.
bool askyesno(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr, bool si_por_omision = false);
// Yes exactly when "Reintentar" was chosen; "Cancelar" is the default.
bool askretrycancel(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr);

// Whether title and text read as destructive: accents and case do not matter.
bool de_las_que_no_se_vuelve(const QString& titulo, const QString& mensaje);
// Sí green and No red; swapped when the question destroys something.
void pintar_respuestas(QMessageBox* caja, bool destruye);

// Qt's own colour dialog (never the native one): "#rrggbb" in lower case, or nothing when cancelled.
std::optional<QString> elegir_color(QWidget* padre, const QString& actual, const QString& titulo);

// Runs a modal dialog: its exec(), or at once the silent answer while silent mode is on
// (whatever the dialog did while being built still happened).
int ejecutar(QDialog& dialogo);

// File and number pickers: an empty path, or nothing, while silent mode is on.
QString abrir_archivo(QWidget* padre, const QString& titulo, const QString& carpeta, const QString& filtros);
QString guardar_archivo(QWidget* padre, const QString& titulo, const QString& ruta_sugerida, const QString& filtros);
QString elegir_carpeta(QWidget* padre, const QString& titulo, const QString& carpeta);
std::optional<int> pedir_entero(QWidget* padre, const QString& titulo, const QString& etiqueta, int valor, int minimo,
                                int maximo, int paso = 1);

// One message that silent mode kept instead of showing.
struct Mensaje {
    QString tipo;  // "info", "error", "warning", "question"
    QString titulo;
    QString texto;
    bool operator==(const Mensaje&) const = default;
};

// A scope in which no message box or dialog opens: messages land in `registro()`
// and answer `respuesta`; dialog runs answer accepted or rejected at once; pickers
// answer empty. Scopes nest: leaving one restores the one around it.
class Silenciar {
public:
    explicit Silenciar(bool respuesta = true, bool acepta_dialogos = false);
    ~Silenciar();
    Silenciar(const Silenciar&) = delete;
    Silenciar& operator=(const Silenciar&) = delete;

    const std::vector<Mensaje>& registro() const { return registro_; }

private:
    friend struct EstadoSilencio;
    std::vector<Mensaje> registro_;
    bool respuesta_;
    bool acepta_dialogos_;
    Silenciar* anterior_;
};

bool en_silencio();

// ---- The guard of every user action ----
inline const QString FRASE_GENERAL = QStringLiteral("Ocurrió un error inesperado:");

// Runs `accion`. A refusal of the data store (ErrorValidacion) is shown with its sentence
// unchanged; any other error as `frase_general`, a line break and the error's text.
// Nothing escapes. Answers yes when the action ended without an error.
bool proteger(QWidget* padre, const std::function<void()>& accion, const QString& frase_general = FRASE_GENERAL,
              const QString& titulo = QStringLiteral("Error"));

// The same for an action with a result: the result, or nothing when it failed.
template <typename F>
auto proteger_valor(QWidget* padre, F&& accion, const QString& frase_general = FRASE_GENERAL,
                    const QString& titulo = QStringLiteral("Error")) -> std::optional<std::invoke_result_t<F>> {
    std::optional<std::invoke_result_t<F>> resultado;
    proteger(padre, [&] { resultado.emplace(accion()); }, frase_general, titulo);
    return resultado;
}

// The text of whatever is being handled now (for callers that catch themselves).
QString texto_del_error(std::exception_ptr error);

// ---- The frame of dialogs and pages ----

// The column a dialog or page is laid out in, on `ventana`: no margins, the header
// band (object name `encabezado`, full width) with the text `encabezado` when it is
// not empty, and below it the body with `margenes`, which takes all the height the
// band leaves. `espaciado` is the space between the body's items; negative keeps the
// style's. Answers the body.
QVBoxLayout* armar_columna(QWidget* ventana, const QString& encabezado, const QMargins& margenes,
                           int espaciado = -1);

struct Marco {
    QString emoji;
    QString titulo;  // of the window and, after the emoji and two blanks, of the band
    int ancho_minimo = 0;
    int alto_minimo = 0;
    QMargins margenes{28, 20, 28, 24};
    int espaciado = -1;
    QString titulo_ventana;  // when the window's title is not the band's
};

// The usual dialog: window title, window icon from the emoji, modal, the minimum
// size, and the column with the band "emoji  titulo". Answers the body.
QVBoxLayout* armar_dialogo(QDialog* dialogo, const Marco& marco);

}  // namespace messagebox

class QPushButton;
class QWidget;

namespace es {

// The kit's push button: pointing-hand cursor, at least 34 px high, estilo_boton.
// The click runs `al_pulsar` through the guard above, so nothing it throws reaches
// Qt's event dispatch.
QPushButton* boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar = {},
                   const QString& color_texto = QStringLiteral("white"), const QString& hover = QString(),
                   QWidget* padre = nullptr);

}  // namespace es
