#pragma once
// The look a business may choose beyond the system colour: table headers, the
// zebra of alternate rows, the interface's font family and the sale page's
// colour. Only table keys are stored, never colours or family names, so that a
// change of a row here reaches every installation that chose it.
#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

class Database;
class QComboBox;
class QLabel;

namespace apariencia {

struct ColorEncabezado {
    QString clave, etiqueta, fondo, texto;  // an empty fondo is the current system colour
};
struct EstiloZebra {
    QString clave, etiqueta, color;
};
struct Fuente {
    QString clave, etiqueta, familia;
};

extern const std::vector<ColorEncabezado> COLORES_ENCABEZADO;
extern const std::vector<EstiloZebra> ESTILOS_ZEBRA;
extern const std::vector<Fuente> FUENTES;
inline const QString COLOR_CAJA_DE_FABRICA = QStringLiteral("#ffb74d");

// (background, text) of a header choice; "azul" is PRIMARIO at the moment of the call.
std::pair<QString, QString> color_encabezado(const QString& clave);
QString color_zebra(const QString& clave);
QString familia_de(const QString& clave);

// Loads the saved system colour and appearance into the kit's live constants (es::).
// Never throws: what cannot be read leaves the factory look.
void cargar_apariencia(Database& db);

}  // namespace apariencia

class DialogoApariencia : public QDialog {
    Q_OBJECT
public:
    DialogoApariencia(QWidget* padre, Database& db);

    bool guardado = false;

    // What the dialog holds now (for the caller and for tests).
    QString clave_encabezado() const;
    QString clave_zebra() const;
    QString clave_fuente() const;
    QString color_caja() const { return color_caja_; }

    void elegir_color_caja();
    void restaurar_de_fabrica();
    void guardar();

private:
    void pintar_muestra();

    Database& db_;
    QComboBox* encabezado_ = nullptr;
    QComboBox* zebra_ = nullptr;
    QComboBox* fuente_ = nullptr;
    QLabel* muestra_ = nullptr;
    QString color_caja_;
};
