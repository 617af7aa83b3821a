#pragma once
// The card terminal on screen: the dialog that waits while the customer pays on the
// reader, the log of every charge attempt (where an orphan charge — approved by the
// provider, never tied to a stored sale — stands out in red), and the dialog that
// creates a Stripe location from the terminal settings.
#include "almacen/database.h"
#include "base/resultado.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QDialog>
#include <QString>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class ModeloTabla;
class TablaProporcional;

namespace cobros_qt {

// Milliseconds between a provider's answer and the next query, and after a query that failed.
inline constexpr int MS_ENTRE_CONSULTAS = 2000;
inline constexpr int MS_TRAS_ERROR = 3000;

// Asks the provider every two seconds whether the charge was paid, refused or cancelled,
// each query off the interface thread, never two at once. The dialog never closes
// without an outcome: Escape, the close button and "Cancelar cobro" all cancel on the
// provider first, and a cancellation the provider did not confirm is told to the
// cashier and ends as "cancelacion_incierta", never as a refusal.
class DialogoEsperandoCobro : public QDialog {
    Q_OBJECT
public:
    DialogoEsperandoCobro(QWidget* padre, const QString& proveedor, const QString& credencial,
                          const QString& identificador, double monto);

    // Read after it closes.
    std::optional<bool> resultado;            // yes only when paid; none while open
    QString detalle_error;                    // why it did not end paid
    std::optional<nlohmann::json> respuesta_final;  // the last answer read successfully

    QLabel* subtitulo = nullptr;
    QLabel* estado = nullptr;
    QPushButton* btn_cancelar = nullptr;

    // Tests shorten the waits; (0, 0) or negative values bring back the constants.
    static void fijar_intervalos(int entre_consultas, int tras_error);

public slots:
    void reject() override;  // the cancelling road

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void _consultar();
    void _al_leer(const Resultado& r);
    void _cancelar();
    void _pedir_cancelacion();
    void _terminar(bool pagado, const QString& motivo);

    QString proveedor_;
    QString credencial_;
    QString identificador_;
    QTimer timer_;
    bool empezado_ = false;
    bool consultando_ = false;
    bool cancelar_tras_consulta_ = false;
    bool cancelando_ = false;
    bool terminado_ = false;
};

// ---- The charge log ----

inline constexpr int LIMITE_COBROS = 200;

// Approved by the provider and tied to no sale: the customer paid, nothing else shows it.
bool es_huerfano(const Fila& cobro);
std::vector<Columna> COLUMNAS_COBROS();

class DialogoCobrosTerminal : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoCobrosTerminal(QWidget* padre, Database& db);

    QLabel* aviso = nullptr;  // hidden without orphans
    ModeloTabla* modelo = nullptr;
    TablaProporcional* tabla = nullptr;
    int huerfanos = 0;

public slots:
    void refrescar();

private:
    Database& db_;
};

// ---- Stripe location ----

// (key, label) of the form's fields, in order.
extern const std::vector<std::pair<QString, QString>> CAMPOS_LOCATION;

class DialogoCrearLocationStripe : public QDialog {
    Q_OBJECT
public:
    DialogoCrearLocationStripe(QWidget* padre, const QString& secret_key);

    std::optional<QString> resultado_id;  // the new location's id; none when cancelled
    std::vector<QLineEdit*> campos;        // in the order of CAMPOS_LOCATION
    QPushButton* btn_crear = nullptr;

    QLineEdit* campo(const QString& clave) const;

private:
    void _crear();
    QString secret_key_;
};

}  // namespace cobros_qt
