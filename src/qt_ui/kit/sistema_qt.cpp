/*
 * Handles the shop's logo and the function-key shortcuts, and offers a dialog for reading a long
 * text. A chosen logo is checked, copied by `logo::guardar_logo` and then recorded by name in the
 * settings; drawing it starts again from the settings and scales the file on each call. Shortcuts
 * are stored as the text of one JSON object: `leer_atajos` turns it into ordered pairs,
 * `DialogoAtajos` shows them as one list per key, and `texto_de_atajos` writes the choices back.
 */
#include "qt_ui/kit/sistema_qt.h"

#include "servicios/logo.h"

#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "base/rutas.h"
#include "base/utilidades.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace sistema {

namespace {

// Clicks go through the kit's guard, so an exception thrown while saving from a dialog is handled
// there.
QPushButton* _boton(const QString& texto, const QString& fondo, const std::function<void()>& al_pulsar,
                    const QString& color_texto = QStringLiteral("white")) {
    return es::boton(texto, fondo, al_pulsar, color_texto);
}

}  // namespace

// Answers a null image both when no logo is found and when its file cannot be decoded, so callers
// need a single check.
QImage logo_del_negocio(Database& db, int alto, const QString& carpeta) {
    const auto ruta = logo::ruta_del_logo(db, carpeta);
    if (!ruta) return {};
    const QImage imagen(*ruta);
    if (imagen.isNull()) return {};
    // `alto` limits both sides, not just the height: asked for 100, a 400 x 200 image comes out
    // 100 x 50, unless the enlargement limit below is smaller. Zero or a negative size becomes 1,
    // because scaling to an empty size would give a null image.
    int lado = std::max(1, alto);
    const int mayor = std::max(imagen.width(), imagen.height());
    // A small image grows to at most MAXIMO_AGRANDAR times its longer side, so the result can be
    // smaller than asked.
    if (mayor * MAXIMO_AGRANDAR < lado) lado = int(mayor * MAXIMO_AGRANDAR);
    return imagen.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Answers null without a usable logo, so check before adding it to a layout. The label has no
// parent yet: the caller owns it until a layout or a widget takes it.
QLabel* etiqueta_de_logo(Database& db, int lado, const QString& carpeta, bool oscuro) {
    const QImage logo = logo_del_negocio(db, lado, carpeta);
    if (logo.isNull()) return nullptr;
    auto* l = new QLabel;
    l->setPixmap(QPixmap::fromImage(logo));
    l->setAlignment(Qt::AlignCenter);
    // The size comes from `lado`, not from the scaled image, so the plate stays square around a
    // wide, tall or small logo.
    l->setFixedSize(lado + 2 * AIRE_LOGO, lado + 2 * AIRE_LOGO);
    l->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid %1; border-radius: 10px; }")
                         .arg(oscuro ? QStringLiteral("#4a4a4a") : QStringLiteral("#d8dce3")));
    return l;
}

bool cambiar_logo(QWidget* padre, Database& db) {
    const QString ruta = messagebox::abrir_archivo(
        padre, QStringLiteral("Elegir logo de la tienda"), QString(),
        QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;Todos los archivos (*.*)"));
    if (ruta.isEmpty()) return false;
    return cambiar_logo_a(padre, db, ruta);
}

// Each step runs only if the one before succeeded: check, copy, record. A failed copy therefore
// leaves the setting as it was, and only a true answer means that the new name was recorded.
bool cambiar_logo_a(QWidget* padre, Database& db, const QString& ruta, const QString& carpeta) {
    // Checked first, so that a file that is not an image never replaces the working logo.
    if (!QImageReader(ruta).canRead()) {
        messagebox::showerror(QStringLiteral("Error"),
                              QStringLiteral("El archivo elegido no se puede leer como imagen. Elige una imagen "
                                             "PNG, JPG, GIF, BMP o WEBP."),
                              padre);
        return false;
    }
    QString nombre;
    try {
        nombre = logo::guardar_logo(ruta, carpeta);
    } catch (const std::exception& e) {
        messagebox::showerror(QStringLiteral("Error"),
                              QStringLiteral("No se pudo copiar la imagen:\n") + QString::fromUtf8(e.what()), padre);
        return false;
    }
    // The setting gets the name that `guardar_logo` returned, not the path the user picked. A
    // false answer from the guard also skips the success message.
    if (!messagebox::proteger(padre, [&] { db.set_config(clave_config::LOGO_PATH, nombre); },
                              QStringLiteral("No se pudo guardar el logo:")))
        return false;
    messagebox::showinfo(QStringLiteral("Logo cambiado"),
                         QStringLiteral("El logo nuevo sale en el ticket y en la pantalla de inicio."), padre);
    return true;
}

QStringList teclas_de_funcion() {
    QStringList t;
    for (int n = 1; n <= 12; ++n) t << QStringLiteral("F%1").arg(n);
    return t;
}

// Blank text, broken JSON or anything but an object gives an empty list. Pairs come out in F1 to
// F12 order whatever the order in the text, and other keys, non-string values and empty
// destinations are skipped: {"F3": "a", "F1": 7, "X": "b"} yields only F3.
Atajos leer_atajos(const QString& texto) {
    Atajos atajos;
    if (texto.trimmed().isEmpty()) return atajos;
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    const nlohmann::json v = nlohmann::json::parse(texto.toStdString(), nullptr, false);
    if (v.is_discarded() || !v.is_object()) return atajos;
    for (const QString& tecla : teclas_de_funcion()) {
        auto it = v.find(tecla.toStdString());
        if (it == v.end() || !it->is_string()) continue;
        const QString destino = QString::fromStdString(it->get<std::string>());
        if (!destino.isEmpty()) atajos.emplace_back(tecla, _normalizar_destino_atajo(destino));
    }
    return atajos;
}

// Joined by hand to keep the order of the pairs: a `nlohmann::json` object sorts its keys as text
// and would put F10 before F2. An empty list gives {}.
QString texto_de_atajos(const Atajos& atajos) {
    auto cita = [](const QString& s) { return QString::fromStdString(nlohmann::json(s.toStdString()).dump(-1, ' ', true)); };
    QStringList pares;
    for (const auto& [tecla, destino] : atajos) pares << cita(tecla) + QStringLiteral(": ") + cita(destino);
    return QLatin1Char('{') + pares.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace sistema

DialogoAtajos::DialogoAtajos(QWidget* padre, Database& db, const std::vector<std::pair<QString, QString>>& destinos)
    : QDialog(padre), db_(db) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(
        this, {.emoji = QStringLiteral("⌨"), .titulo = QStringLiteral("Atajos de teclado"), .ancho_minimo = 560,
               .espaciado = 0});

    auto* ayuda = new QLabel(QStringLiteral("Asigna una pantalla a las teclas F1–F12 que quieras. Es opcional: ninguna "
                                            "viene asignada de fábrica. Una misma pantalla se puede asignar a varias "
                                            "teclas, y siempre se puede volver a cambiar."));
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    cuerpo->addSpacing(12);

    sistema::Atajos guardados;
    try {
        guardados = sistema::leer_atajos(db.get_config(clave_config::ATAJOS_TECLADO));
    } catch (...) {
        // Unreadable settings open the dialog with every key unassigned.
    }

    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(12);
    rejilla->setVerticalSpacing(8);
    const QStringList teclas = sistema::teclas_de_funcion();
    for (int i = 0; i < teclas.size(); ++i) {
        const QString& tecla = teclas[i];
        auto* caption = new QLabel(tecla);
        caption->setObjectName(QStringLiteral("etiqueta"));
        auto* combo = new QComboBox;
        // Entry 0 carries empty data and means unassigned; `guardar` and `quitar_todos` both
        // depend on it staying first.
        combo->addItem(sistema::SIN_ASIGNAR, QString());
        for (const auto& [destino, etiqueta] : destinos) combo->addItem(etiqueta, destino);
        for (const auto& [t, destino] : guardados)
            if (t == tecla) {
                // `findData` answers -1 for a stored destination that this window does not offer.
                // The key then shows as unassigned, and saving leaves it out.
                const int j = combo->findData(destino);
                combo->setCurrentIndex(j > 0 ? j : 0);
            }
        // Two keys share a row, each using a caption column and a list column: F6 (i = 5) goes to
        // row 2, columns 2 and 3.
        const int fila = i / 2, columna = (i % 2) * 2;
        rejilla->addWidget(caption, fila, columna);
        rejilla->addWidget(combo, fila, columna + 1);
        listas_.emplace_back(tecla, combo);
    }
    // Columns 1 and 3 hold the lists, so they take the spare width and the captions stay narrow.
    rejilla->setColumnStretch(1, 1);
    rejilla->setColumnStretch(3, 1);
    cuerpo->addLayout(rejilla);
    cuerpo->addSpacing(18);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(sistema::_boton(QStringLiteral("Guardar"), es::EXITO, [this] { guardar(); }));
    botones->addWidget(sistema::_boton(QStringLiteral("Quitar todos"), es::FONDO_ALT, [this] { quitar_todos(); },
                                       es::TEXTO_BOTON_NEUTRO));
    botones->addWidget(sistema::_boton(QStringLiteral("Cancelar"), es::FONDO_ALT, [this] { reject(); },
                                       es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(botones);

    setStyleSheet(es::hoja_de(padre));
}

// Null for a key outside F1 to F12.
QComboBox* DialogoAtajos::lista(const QString& tecla) const {
    for (const auto& [t, combo] : listas_)
        if (t == tecla) return combo;
    return nullptr;
}

// Changes only the lists on screen; the stored shortcuts stay until `guardar` runs, so cancelling
// still keeps them.
void DialogoAtajos::quitar_todos() {
    for (const auto& [t, combo] : listas_) combo->setCurrentIndex(0);
}

// Replaces the whole setting with what the lists show, leaving out unassigned keys; with none
// assigned it stores {}. If `set_config` throws, `guardado` is not set here and the dialog is not
// accepted.
void DialogoAtajos::guardar() {
    sistema::Atajos atajos;
    for (const auto& [tecla, combo] : listas_) {
        const QString destino = combo->currentData().toString();
        if (!destino.isEmpty()) atajos.emplace_back(tecla, destino);
    }
    db_.set_config(clave_config::ATAJOS_TECLADO, sistema::texto_de_atajos(atajos));
    // Set before `accept`, so code that runs when the dialog closes already sees it.
    guardado = true;
    accept();
}

DialogoTexto::DialogoTexto(QWidget* padre, const QString& titulo, const QString& emoji, const QString& texto)
    : QDialog(padre) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(this, {.emoji = emoji,
                                                           .titulo = titulo,
                                                           .ancho_minimo = 620,
                                                           .alto_minimo = 460,
                                                           .margenes = {24, 18, 24, 20},
                                                           .espaciado = 0});
    // A plain-text box shows markup characters literally instead of interpreting them.
    auto* caja = new QPlainTextEdit(texto);
    caja->setReadOnly(true);
    // The stretch gives the text box the extra height when the dialog grows.
    cuerpo->addWidget(caja, 1);
    cuerpo->addSpacing(14);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(sistema::_boton(QStringLiteral("Cerrar"), es::FONDO_ALT, [this] { accept(); },
                                       es::TEXTO_BOTON_NEUTRO));
    cuerpo->addLayout(botones);
    setStyleSheet(es::hoja_de(padre));
}
