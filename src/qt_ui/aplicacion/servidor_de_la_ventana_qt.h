#pragma once
// The phone server as the main window owns it. The window sees only ServidorDelMovil;
// the pairing page is built with the server itself.
#include "movil/servidor_movil.h"
#include "servicios/logo.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"

namespace app_qt {

class ServidorDeLaVentana final : public ServidorDelMovil {
public:
    explicit ServidorDeLaVentana(Database& db)
        : servidor(db, std::nullopt, [](Database& d) { return logo::ruta_del_logo(d); }) {}
    void encender() override { servidor.encender(); }
    void apagar() override { servidor.apagar(); }
    qint64 cambios() const override { return servidor.cambios(); }

    servidor_movil::ServidorMovil servidor;
};

}  // namespace app_qt
