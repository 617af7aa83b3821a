#include "almacen/database.h"

using nlohmann::json;

const std::array<PermisoCajeroDef, 6> PERMISOS_CAJERO_DEFAULT = {{
    {"agregar_producto", false, "Agregar productos nuevos al inventario"},
    {"editar_precios", false, "Editar precios de costo/venta de productos"},
    {"eliminar_producto", false, "Eliminar productos del inventario"},
    {"ver_reportes", false, "Ver la pestaña Reportes / Balance"},
    {"gestionar_promociones", true, "Crear y eliminar promociones"},
    {"eliminar_clientes", true, "Eliminar clientes"},
}};

namespace {

bool PermisosCajero::* miembro(const QString& clave) {
    static const std::pair<const char*, bool PermisosCajero::*> tabla[] = {
        {"agregar_producto", &PermisosCajero::agregar_producto},
        {"editar_precios", &PermisosCajero::editar_precios},
        {"eliminar_producto", &PermisosCajero::eliminar_producto},
        {"ver_reportes", &PermisosCajero::ver_reportes},
        {"gestionar_promociones", &PermisosCajero::gestionar_promociones},
        {"eliminar_clientes", &PermisosCajero::eliminar_clientes},
    };
    for (const auto& [nombre, m] : tabla)
        if (clave == QLatin1String(nombre)) return m;
    return nullptr;
}

// JSON truth: false, null, 0, "", [] and {} are no; anything else is yes.
bool verdad(const json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty() && !(v.is_string() && v.get<std::string>().empty());
    return true;
}

std::optional<json> objeto_json(const QString& texto) {
    if (texto.isEmpty()) return std::nullopt;
    json v = json::parse(texto.toStdString(), nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    return v;
}

void aplicar(PermisosCajero& permisos, const json& objeto) {
    for (const PermisoCajeroDef& def : PERMISOS_CAJERO_DEFAULT)
        if (objeto.contains(def.clave)) permisos.fijar(QString::fromLatin1(def.clave), verdad(objeto[def.clave]));
}

// Settings written by the data store escape everything outside ASCII.
QString texto_ascii(const json& v) { return QString::fromStdString(v.dump(-1, ' ', true)); }

}  // namespace

bool PermisosCajero::valor(const QString& clave) const {
    auto m = miembro(clave);
    return m ? this->*m : false;
}

void PermisosCajero::fijar(const QString& clave, bool v) {
    if (auto m = miembro(clave)) this->*m = v;
}

const ConfigTicket& TICKET_CONFIG_DEFAULT() {
    static const ConfigTicket defaults = {
        {"fuente_familia", "Courier New"}, {"fuente_tamano", 20},     {"mostrar_logo", true},
        {"negrita", false},                {"campos_extra", json::array()},
        {"ancho_papel_px", 576},           {"escala_contenido", 100},
    };
    return defaults;
}

QString Database::get_config(const QString& clave, const QString& por_omision) {
    auto fila = conn->consultar_uno(QStringLiteral("SELECT valor FROM config WHERE clave = ?"), {clave});
    if (!fila || fila->es_nulo("valor")) return por_omision;
    return fila->texto("valor");
}

void Database::set_config(const QString& clave, const QString& valor) {
    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("INSERT INTO config (clave, valor) VALUES (?, ?) "
                                  "ON CONFLICT(clave) DO UPDATE SET valor = excluded.valor"),
                   {clave, valor});
    tx.confirmar();
}

PermisosCajero Database::get_permisos_empleado(qint64 empleado_id) {
    PermisosCajero permisos;
    if (auto compartidos = objeto_json(get_config(QStringLiteral("permisos_cajero")))) aplicar(permisos, *compartidos);
    auto fila = conn->consultar_uno(QStringLiteral("SELECT permisos_json FROM empleados WHERE id = ?"), {empleado_id});
    if (fila && !fila->es_nulo("permisos_json"))
        if (auto propios = objeto_json(fila->texto("permisos_json"))) aplicar(permisos, *propios);
    return permisos;
}

void Database::set_permisos_empleado(qint64 empleado_id, const std::map<QString, bool>& permisos,
                                     const QString& empleado_usuario) {
    auto empleado = conn->consultar_uno(QStringLiteral("SELECT usuario FROM empleados WHERE id = ?"), {empleado_id});
    if (!empleado) throw ErrorValidacion(QStringLiteral("Ese empleado no existe."));

    // All six keys in the table's order; missing ones take their default, others are dropped.
    nlohmann::ordered_json ordenado = nlohmann::ordered_json::object();
    QStringList concedidos;
    for (const PermisoCajeroDef& def : PERMISOS_CAJERO_DEFAULT) {
        auto it = permisos.find(QString::fromLatin1(def.clave));
        const bool si = it != permisos.end() ? it->second : def.por_omision;
        ordenado[def.clave] = si;
        if (si) concedidos << QString::fromUtf8(def.etiqueta);
    }

    Transaccion tx(*conn);
    conn->ejecutar(QStringLiteral("UPDATE empleados SET permisos_json = ? WHERE id = ?"),
                   {QString::fromStdString(ordenado.dump(-1, ' ', true)), empleado_id});
    const QString detalle = QStringLiteral("Permisos de '") + empleado->texto("usuario") +
                            QStringLiteral("' actualizados: ") +
                            (concedidos.isEmpty() ? QStringLiteral("ninguno") : concedidos.join(QStringLiteral(", ")));
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("EDITAR_PERMISOS"), QStringLiteral("empleado"),
                         empleado_id, detalle);
    tx.confirmar();
}

ConfigTicket Database::get_ticket_config() {
    ConfigTicket config = TICKET_CONFIG_DEFAULT();
    if (auto guardado = objeto_json(get_config(QStringLiteral("ticket_config"))))
        for (auto it = guardado->begin(); it != guardado->end(); ++it) config[it.key()] = it.value();
    return config;
}

void Database::set_ticket_config(const ConfigTicket& config) {
    set_config(QStringLiteral("ticket_config"), texto_ascii(config));
}

QStringList Database::get_notas_personalizadas() {
    QStringList notas;
    const QString texto = get_config(QStringLiteral("notas_personalizadas"));
    if (!texto.isEmpty()) {
        json v = json::parse(texto.toStdString(), nullptr, false);
        if (!v.is_discarded() && v.is_array())
            for (const json& e : v) {
                if (notas.size() == 3) break;
                notas << (e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString());
            }
    }
    while (notas.size() < 3) notas << QString();
    return notas;
}

void Database::set_notas_personalizadas(const QStringList& notas) {
    json arreglo = json::array();
    for (int i = 0; i < notas.size() && i < 3; ++i) arreglo.push_back(notas[i].toStdString());
    set_config(QStringLiteral("notas_personalizadas"), texto_ascii(arreglo));
}
