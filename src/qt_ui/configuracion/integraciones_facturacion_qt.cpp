/*
 * Shows the Facturama credentials in a form, turns the form back into a JSON record and can try
 * the credentials out. The constructor reads the stored record through cfdi::config_desde_json,
 * and registro does the reverse with cfdi::config_a_json. probar goes through revisar first, then
 * gives the base dialog's consultar the request and what to do with its answer. The test uses what
 * is in the boxes at that moment, saved or not, and nothing here writes to the database itself.
 */
#include "qt_ui/configuracion/integraciones_facturacion_qt.h"

#include "almacen/database.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/reportes/reporte_salida_qt.h"
#include "servicios/cfdi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace integraciones {

// The base is built first, with the configuration key, so leer_guardado and cuerpo can already be
// used in the body.
DialogoFacturacion::DialogoFacturacion(QWidget* padre, Database& db)
    : _DialogoBase(padre, db, {clave_config::CONFIG_FACTURACION, {QStringLiteral("contrasena")}},
                   QStringLiteral("Facturación (CFDI)"), QStringLiteral("🧾"), 620) {
    // A stored record that cannot be read opens with the defaults (sandbox on).
    const cfdi::ConfigFacturacion guardada = cfdi::config_desde_json(leer_guardado());

    QVBoxLayout* c = cuerpo();
    c->setSpacing(4);
    c->addWidget(etiqueta(QStringLiteral("Credenciales de tu cuenta en Facturama, el PAC que timbra las facturas. Si "
                                         "todavía no tienes cuenta, crea una gratis en modo sandbox (pruebas): no cuesta "
                                         "nada y no timbra facturas reales."),
                          true));
    c->addSpacing(8);

    c->addWidget(etiqueta(QStringLiteral("Usuario (correo de Facturama) *")));
    usuario = new QLineEdit(guardada.usuario);
    c->addWidget(usuario);
    c->addWidget(etiqueta(QStringLiteral("El correo con el que te registraste en Facturama, NO tu correo personal."), true));
    c->addSpacing(6);

    c->addWidget(etiqueta(QStringLiteral("Contraseña *")));
    contrasena = new QLineEdit(guardada.contrasena);
    contrasena->setEchoMode(QLineEdit::Password);
    c->addWidget(contrasena);
    c->addSpacing(8);

    sandbox = new QCheckBox(QStringLiteral("Modo sandbox (pruebas, no timbra facturas reales)"));
    sandbox->setChecked(guardada.sandbox);
    c->addWidget(sandbox);
    c->addWidget(etiqueta(QStringLiteral("Nadie debería estrenar la facturación con un CFDI de verdad: deja el sandbox "
                                         "encendido hasta que hayas timbrado una de prueba y la hayas revisado."),
                          true));
    c->addSpacing(6);

    // The caption takes its host from the same constant that the click opens, so the two cannot
    // disagree.
    boton_sitio = boton(QStringLiteral("Abrir ") + QUrl(URL_FACTURAMA_SANDBOX).host(), es::PRIMARIO,
                        [] { reporte_salida::abrir_url(QUrl(URL_FACTURAMA_SANDBOX)); });
    auto* fila_sitio = new QHBoxLayout;
    fila_sitio->addWidget(boton_sitio);
    fila_sitio->addStretch(1);
    c->addLayout(fila_sitio);

    c->addStretch(1);
    c->addLayout(botonera(true));
    usuario->setFocus();
}

// The values are given by position: user, password, sandbox. The user is trimmed, but the password
// is kept exactly as typed, since a space may be part of it.
nlohmann::ordered_json DialogoFacturacion::registro() const {
    return cfdi::config_a_json({usuario->text().trimmed(), contrasena->text(), sandbox->isChecked()});
}

// The user is trimmed before the check, so one made of spaces arrives as empty.
bool DialogoFacturacion::revisar() {
    return revisar_obligatorios({usuario->text().trimmed(), contrasena->text()},
                                QStringLiteral("El usuario y la contraseña de Facturama son obligatorios."));
}

// The request works on copies of the three values and touches no widget. The lambda is mutable
// because it overwrites its captured password, which has to happen after the call that uses it.
void DialogoFacturacion::probar() {
    if (!revisar()) return;
    consultar(
        boton_probar,
        [u = usuario->text().trimmed(), clave = contrasena->text(), s = sandbox->isChecked()]() mutable {
            const Resultado r = cfdi::probar_credenciales(u, clave, s);
            clave.fill(QLatin1Char('\0'));
            return r;
        },
        [this](Resultado r) {
            if (r.exito)
                messagebox::showinfo(QStringLiteral("Conexión correcta"), QStringLiteral("Facturama aceptó las credenciales."),
                                     this);
            else
                messagebox::showerror(QStringLiteral("No se pudo conectar"), r.mensaje(), this);
        });
}

}  // namespace integraciones
