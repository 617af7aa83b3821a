#pragma once
// The pages of the main window: what each is built with, and the one list of every
// page the program has (paginas_qt.cpp). The rail shows an item when this list
// has its identifier and the employee may see it (GRUPOS holds the rule).
//
// Adding a page: one line in PANTALLAS() naming its identifier and building it,
// and its item in GRUPOS. The start-up test fails when the two disagree.
#include "almacen/database.h"

#include <QString>
#include <functional>
#include <map>

class Pantalla;

namespace app_qt {

class ServidorDelMovil;

// What a page is built with; a page's line takes only what that page needs.
struct ArgumentosPantalla {
    Database& db;
    bool oscuro = false;
    std::function<QString()> empleado_getter;
    // The rights in force: every one for an administrator, else the cashier's.
    PermisosCajero permisos;
    // The catalogue-changed callback, or the counters' recount for promotions.
    std::function<void()> on_cambio;
    ServidorDelMovil* servidor_movil = nullptr;
};

using FabricaPantalla = std::function<Pantalla*(const ArgumentosPantalla&)>;

// Every page of the program, by identifier.
const std::map<QString, FabricaPantalla>& PANTALLAS();

// The factories the window uses: PANTALLAS(), with the replacements a test made.
const std::map<QString, FabricaPantalla>& fabricas_en_uso();
// For tests: builds `ident` with `fabrica` instead (an identifier PANTALLAS() lacks
// is added) until restaurar_pantallas().
void sustituir_pantalla(const QString& ident, FabricaPantalla fabrica);
void restaurar_pantallas();

}  // namespace app_qt
