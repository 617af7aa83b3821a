#pragma once
// The notices of the main window's top bar: alerts (low stock, held sales),
// the three staff notes, today's promotions, and the four-way choice that a
// change of user asks while a cash shift is open.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class Database;
class QLineEdit;
class QPushButton;

namespace avisos_qt {

inline constexpr int CUANTAS_NOTAS = 3;
inline const QString VERDE_SUAVE = QStringLiteral("#eafaf0");
inline const QString ROJO_SUAVE = QStringLiteral("#fdecea");

// A coloured card: red with a pending count (or when `hay_pendiente` says so), green otherwise.
QWidget* _tarjeta(const QString& icono, const QString& titulo, long long cantidad, const QString& texto,
                  std::optional<bool> hay_pendiente = std::nullopt, QWidget* padre = nullptr);

// Low stock and held sales. `horas_en_espera` holds, oldest first, the moment
// each sale was held ("%Y-%m-%d %H:%M:%S", empty when unknown).
class DialogoAlertas : public QDialog {
    Q_OBJECT
public:
    DialogoAlertas(QWidget* padre, Database& db, const QStringList& horas_en_espera = {});
};

class DialogoNotas : public QDialog {
    Q_OBJECT
public:
    DialogoNotas(QWidget* padre, Database& db);
    bool guardado = false;
    std::vector<QLineEdit*> campos;

private:
    void _guardar();
    Database& db_;
};

class DialogoPromociones : public QDialog {
    Q_OBJECT
public:
    DialogoPromociones(QWidget* padre, Database& db);
};

class DialogoTurnoAbierto : public QDialog {
    Q_OBJECT
public:
    struct Opcion {
        QString texto;
        std::optional<QString> valor;
        QString fondo;
        QString color_texto;
    };
    static const std::vector<Opcion>& OPCIONES();

    explicit DialogoTurnoAbierto(QWidget* padre = nullptr);
    // "corte", "solo_corte", "cambiar", or none (cancelled or closed).
    std::optional<QString> eleccion;
    std::vector<QPushButton*> botones;
};

}  // namespace avisos_qt
