/*
 * Keeps the shop's settings as text in a key and value table, and builds on it the cashier
 * permissions, the ticket layout and the custom notes, all stored as JSON. Ticket, notes and
 * shared permissions travel through get_config and set_config, while an employee's own permissions
 * live in that employee's row. Reading is tolerant: text that is empty, malformed or of the wrong
 * JSON kind is ignored and the defaults remain. One table of permission definitions drives
 * defaults, lookup by key, reading and writing.
 */
#include "almacen/database.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The record's own defaults are the table's: a cashier with nothing stored gets exactly these.
constexpr bool defaults_concuerdan() {
    for (const PermisoCajeroDef& def : PERMISOS_CAJERO_DEFAULT)
        if (PermisosCajero{}.*def.miembro != def.por_omision) return false;
    return true;
}
// Checked while compiling: changing a default in the record but not in the table, or the reverse,
// stops the build.
static_assert(defaults_concuerdan());

// Turns a key into the member it names. Callers must test for nullptr, which is the answer for an
// unknown key.
bool PermisosCajero::* miembro(const QString& clave) {
    for (const PermisoCajeroDef& def : PERMISOS_CAJERO_DEFAULT)
        if (clave == QLatin1String(def.clave)) return def.miembro;
    return nullptr;
}

// JSON truth: false, null, 0, "", [] and {} are no; anything else is yes.
bool verdad(const json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    // The extra test is needed because json::empty() looks at containers only and reports false
    // for the string "". A text such as "false" is not empty, so it counts as yes.
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty() && !(v.is_string() && v.get<std::string>().empty());
    return true;
}

std::optional<json> objeto_json(const QString& texto) {
    if (texto.isEmpty()) return std::nullopt;
    // The last argument turns parse exceptions off; bad text comes back as a discarded value,
    // which the next line turns into no value.
    json v = json::parse(texto.toStdString(), nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    return v;
}

void aplicar(PermisosCajero& permisos, const json& objeto) {
    // Only keys present in the object overwrite, so absent ones keep what an earlier layer set,
    // and unknown ones are ignored. The contains() test also protects the indexing, since a const
    // json must not be indexed by a missing key.
    for (const PermisoCajeroDef& def : PERMISOS_CAJERO_DEFAULT)
        if (objeto.contains(def.clave)) permisos.*def.miembro = verdad(objeto[def.clave]);
}

// Settings written by the data store escape everything outside ASCII.
QString texto_ascii(const json& v) { return QString::fromStdString(v.dump(-1, ' ', true)); }

}  // namespace

// An unknown key is answered with a refusal.
bool PermisosCajero::valor(const QString& clave) const {
    auto m = miembro(clave);
    return m ? this->*m : false;
}

void PermisosCajero::fijar(const QString& clave, bool v) {
    if (auto m = miembro(clave)) this->*m = v;
}

const ConfigTicket& TICKET_CONFIG_DEFAULT() {
    // Built on the first call and shared from then on; whoever needs to change it works on a copy,
    // as get_ticket_config does.
    static const ConfigTicket defaults = {
        {"fuente_familia", "Courier New"}, {"fuente_tamano", 20},     {"mostrar_logo", true},
        {"negrita", false},                {"campos_extra", json::array()},
        {"ancho_papel_px", 576},           {"escala_contenido", 100},
    };
    return defaults;
}

QString Database::get_config(const QString& clave, const QString& por_omision) {
    auto fila = conn->consultar_uno(QStringLiteral("SELECT valor FROM config WHERE clave = ?"), {clave});
    // A missing row and a NULL value both give the default, but a stored empty text is returned as
    // it is.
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

// Three layers, each over the last: built-in defaults, the shared setting, then the employee's
// own. A permission that is off by default, on in the shared text and off in the employee's ends
// up off.
PermisosCajero Database::get_permisos_empleado(qint64 empleado_id) {
    PermisosCajero permisos;
    if (auto compartidos = objeto_json(get_config(clave_config::PERMISOS_CAJERO))) aplicar(permisos, *compartidos);
    auto fila = conn->consultar_uno(QStringLiteral("SELECT permisos_json FROM empleados WHERE id = ?"), {empleado_id});
    if (fila && !fila->es_nulo("permisos_json"))
        if (auto propios = objeto_json(fila->texto("permisos_json"))) aplicar(permisos, *propios);
    return permisos;
}

void Database::set_permisos_empleado(qint64 empleado_id, const PermisosCajero& permisos,
                                     const QString& empleado_usuario) {
    auto empleado = conn->consultar_uno(QStringLiteral("SELECT usuario FROM empleados WHERE id = ?"), {empleado_id});
    if (!empleado) throw ErrorValidacion(QStringLiteral("Ese empleado no existe."));

    // All six keys in the table's order.
    nlohmann::ordered_json ordenado = nlohmann::ordered_json::object();
    QStringList concedidos;
    // Each key is written, granted or not, so from here on the shared setting no longer reaches
    // this employee. The ordered object keeps insertion order, where plain json would sort the
    // keys.
    for (const PermisoCajeroDef& def : PERMISOS_CAJERO_DEFAULT) {
        const bool si = permisos.*def.miembro;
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
    // Stored keys replace defaults one by one and at the top level only: a stored campos_extra
    // replaces the whole array, and a stored {"negrita": true} leaves the other defaults in place.
    if (auto guardado = objeto_json(get_config(clave_config::TICKET_CONFIG)))
        for (auto it = guardado->begin(); it != guardado->end(); ++it) config[it.key()] = it.value();
    return config;
}

void Database::set_ticket_config(const ConfigTicket& config) {
    set_config(clave_config::TICKET_CONFIG, texto_ascii(config));
}

QStringList Database::get_notas_personalizadas() {
    QStringList notas;
    const QString texto = get_config(clave_config::NOTAS_PERSONALIZADAS);
    if (!texto.isEmpty()) {
        json v = json::parse(texto.toStdString(), nullptr, false);
        if (!v.is_discarded() && v.is_array())
            for (const json& e : v) {
                // The result has exactly three entries: extra ones are dropped here and missing
                // ones are padded below. An element that is not text becomes an empty note, so
                // those after it keep their position.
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
    set_config(clave_config::NOTAS_PERSONALIZADAS, texto_ascii(arreglo));
}
