/*
 * Builds the sign-in dialog and checks the typed password against the database. The constructor
 * fills the list of users, _entrar authenticates the selected one and, on success, stores the
 * record in empleado before accepting. A wrong password leaves the dialog open for another try,
 * while every rejection empties empleado, so the caller can judge the outcome by that member
 * alone.
 */
#include "qt_ui/aplicacion/login_qt.h"

#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/sistema_qt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace login_qt {

VentanaLogin::VentanaLogin(Database& db, QWidget* padre, bool oscuro) : QDialog(padre), db_(db) {
    QVBoxLayout* cuerpo = messagebox::armar_dialogo(this, {.emoji = QStringLiteral("🔐"),
                                                           .titulo = QStringLiteral("Iniciar sesión"),
                                                           .ancho_minimo = 460,
                                                           .margenes = {30, 24, 30, 24},
                                                           .espaciado = 4});

    // There may be no logo to show; the label and the gap below it are then both left out.
    if (QLabel* logo = sistema::etiqueta_de_logo(db, sistema::LADO_LOGO, QString(), oscuro)) {
        logo->setParent(this);
        cuerpo->addWidget(logo, 0, Qt::AlignHCenter);
        cuerpo->addSpacing(14);
    }

    auto* cap_usuario = new QLabel(QStringLiteral("Usuario"), this);
    cap_usuario->setObjectName(QStringLiteral("etiqueta"));
    cuerpo->addWidget(cap_usuario);
    usuarios = new QComboBox(this);
    pantalla::sin_ensanchar(usuarios);
    // This read is not caught here, so a storage failure leaves the constructor and reaches
    // whoever is creating the window. The combo box selects its first entry by itself, so a user
    // is already chosen when the list is not empty.
    for (const Empleado& e : db.listar_empleados_activos())
        usuarios->addItem(QStringLiteral("%1 (%2)").arg(e.texto("nombre_completo"), e.texto("usuario")),
                          e.texto("usuario"));
    cuerpo->addWidget(usuarios);
    cuerpo->addSpacing(12);

    auto* cap_password = new QLabel(QStringLiteral("Contraseña"), this);
    cap_password->setObjectName(QStringLiteral("etiqueta"));
    cuerpo->addWidget(cap_password);
    password = new QLineEdit(this);
    password->setEchoMode(QLineEdit::Password);
    cuerpo->addWidget(password);

    error = new QLabel(this);
    error->setObjectName(QStringLiteral("aviso"));
    error->setWordWrap(true);
    cuerpo->addWidget(error);
    cuerpo->addSpacing(18);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    btn_entrar = new QPushButton(QStringLiteral("Entrar"), this);
    btn_entrar->setDefault(true);
    btn_entrar->setMinimumHeight(38);
    btn_entrar->setCursor(Qt::PointingHandCursor);
    btn_entrar->setStyleSheet(es::estilo_boton(es::PRIMARIO, QStringLiteral("white"), es::PRIMARIO_OSCURO));
    btn_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    // An auto-default button becomes the default one when it takes the focus. Switching that off
    // keeps "Entrar" as the dialog's default button.
    btn_cancelar->setAutoDefault(false);
    btn_cancelar->setMinimumHeight(38);
    btn_cancelar->setCursor(Qt::PointingHandCursor);
    btn_cancelar->setStyleSheet(es::estilo_boton(es::FONDO_ALT, QStringLiteral("#333333"), QStringLiteral("#dcdcdc")));
    botones->addWidget(btn_entrar);
    botones->addWidget(btn_cancelar);
    cuerpo->addLayout(botones);

    // Enter in the password field reaches the default button "Entrar". A storage
    // failure cannot travel out of a click: the kit's guard shows it instead.
    connect(btn_entrar, &QPushButton::clicked, this, [this] { messagebox::proteger(this, [this] { _entrar(); }); });
    connect(btn_cancelar, &QPushButton::clicked, this, [this] { reject(); });

    setStyleSheet(es::hoja(oscuro));
    password->setFocus();
}

// Runs inside the guard set up in the constructor, so an exception from the database is shown and
// the dialog stays open; only a wrong user or password comes back as an empty result.
void VentanaLogin::_entrar() {
    const QString usuario = usuarios->currentData().toString();
    // With no active employees the combo box has index -1, and the attempt ends here without
    // asking the database.
    if (usuarios->currentIndex() < 0 || usuario.isEmpty()) {
        error->setText(QStringLiteral("Selecciona un usuario."));
        return;
    }
    // The password goes exactly as typed, without trimming, so spaces at either end count.
    std::optional<Empleado> quien = db_.autenticar(usuario, password->text());
    if (!quien) {
        error->setText(QStringLiteral("Usuario o contraseña incorrectos."));
        password->clear();
        password->setFocus();
        return;
    }
    // Stored before accept, so the employee is already there when the dialog closes.
    empleado = std::move(quien);
    accept();
}

// Escape, the window's close button and Cancelar all end in this override, which drops any
// employee held before the base class closes the dialog.
void VentanaLogin::reject() {
    empleado.reset();
    QDialog::reject();
}

}  // namespace login_qt
