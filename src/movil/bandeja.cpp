#include "movil/bandeja.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "movil/aplicadores.h"
#include "movil/foto.h"

#include <map>

namespace movil {

namespace {

const std::map<QString, QString> QUE_ESPERA = {
    {QStringLiteral("venta"), QStringLiteral("una venta")},
    {QStringLiteral("pedido_nuevo"), QStringLiteral("un pedido especial")},
    {QStringLiteral("pedido_abono"), QStringLiteral("un abono a un pedido que todavía no llega")},
    {QStringLiteral("pedido_estado"), QStringLiteral("un cambio a un pedido que todavía no llega")},
};

json acuse_de(const QString& uuid, const QString& resultado, const json& id, const QString& mensaje,
              const QString& texto = QString()) {
    // nlohmann's json sorts keys; the reply travels as canonical JSON anyway.
    json a = {{"uuid", texto_json(uuid)}, {"resultado", texto_json(resultado)}, {"id", id},
              {"mensaje", texto_json(mensaje)}};
    if (!texto.isEmpty()) a["texto"] = texto_json(texto);
    return a;
}

// The order reference names a phone operation that has no record yet.
bool pedido_sin_llegar(Database& db, const json& op) {
    const auto ref = op.find("pedido");
    if (ref == op.end() || !ref->is_object()) return false;
    const auto id = ref->find("id");
    if (id != ref->end() && !id->is_null() && !(id->is_string() && id->get<std::string>().empty())) return false;
    const auto uuid = ref->find("uuid");
    if (uuid == ref->end() || !uuid->is_string() || uuid->get<std::string>().empty()) return false;
    return !db.movil_operacion(texto_de_json(*uuid)).has_value();
}

}  // namespace

QString _texto(const json& valor) {
    if (valor.is_null()) return {};
    if (valor.is_string()) return texto_de_json(valor).trimmed();
    return QString::fromStdString(valor.dump(-1, ' ', false, json::error_handler_t::replace)).trimmed();
}

QString cortar(const QString& texto, int n) {
    qsizetype i = 0;
    for (int puntos = 0; i < texto.size() && puntos < n; ++puntos)
        i += (texto.at(i).isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return texto.left(i);
}

std::optional<QString> _usuario_valido(Database& db, const json& usuario) {
    const QString u = cortar(_texto(usuario), 80);
    if (u.isEmpty()) return std::nullopt;
    for (const Empleado& e : db.listar_empleados())
        if (e.texto("usuario") == u) return u;
    return std::nullopt;
}

QString resumen(const json& procesadas) {
    struct Palabra {
        QString resultado, singular, plural;
    };
    static const std::vector<Palabra> PALABRAS = {
        {APLICADA, QStringLiteral("aplicada"), QStringLiteral("aplicadas")},
        {CON_AVISO, QStringLiteral("con aviso"), QStringLiteral("con aviso")},
        {RECHAZADA, QStringLiteral("rechazada"), QStringLiteral("rechazadas")},
        {INVALIDA, QStringLiteral("inválida"), QStringLiteral("inválidas")},
        {EN_ESPERA, QStringLiteral("en espera"), QStringLiteral("en espera")},
    };
    QStringList partes;
    for (const Palabra& p : PALABRAS) {
        int n = 0;
        for (const json& a : procesadas)
            if (!a.value("repetida", false) && _texto(a.value("resultado", json())) == p.resultado) ++n;
        if (n > 0) partes << QStringLiteral("%1 %2").arg(n).arg(n == 1 ? p.singular : p.plural);
    }
    return partes.isEmpty() ? QStringLiteral("nada nuevo") : partes.join(QStringLiteral(", "));
}

bool hubo_cambios(const json& acuse) {
    if (!acuse.is_object() || !acuse.contains("procesadas")) return false;
    for (const json& a : acuse["procesadas"]) {
        if (a.value("repetida", false)) continue;
        const QString r = _texto(a.value("resultado", json()));
        if (r == APLICADA || r == CON_AVISO) return true;
    }
    return false;
}

json aplicar_bandeja(Database& db, const json& datos) {
    if (!datos.is_object() || !datos.contains("operaciones") || !datos["operaciones"].is_array())
        throw ErrorValidacion(QStringLiteral("Lo que llegó no es una bandeja de %1.").arg(NOMBRE_APP));
    QString telefono = cortar(datos.contains("telefono") ? _texto(datos["telefono"]) : QString(), 80);
    const std::optional<QString> usuario = _usuario_valido(db, datos.value("usuario", json()));
    json procesadas = json::array();
    for (const json& op : datos["operaciones"]) procesadas.push_back(_aplicar_una(db, op, telefono, usuario));
    return {{"procesadas", procesadas}, {"resumen", texto_json(resumen(procesadas))}};
}

json _aplicar_una(Database& db, const json& op, const QString& telefono, const std::optional<QString>& usuario) {
    const json uuid_json = op.is_object() ? op.value("uuid", json()) : json();
    const QString uuid = uuid_json.is_string() ? texto_de_json(uuid_json) : QString();
    if (!uuid_json.is_string() || uuid.size() < 8 || uuid.size() > 64)
        return acuse_de(uuid, INVALIDA, nullptr, QStringLiteral("La operación llegó sin su identificador."));

    if (const auto registro = db.movil_operacion(uuid)) {
        json a = acuse_de(uuid, registro->texto("resultado"),
                          registro->es_nulo("entidad_id") ? json() : json(registro->entero("entidad_id")),
                          registro->texto("mensaje"));
        a["repetida"] = true;
        return a;
    }

    const QString tipo = _texto(op.value("tipo", json()));
    const Aplicador* aplicador = aplicador_de(tipo);
    if (!aplicador) {
        const QString mensaje = QStringLiteral("La computadora no sabe hacer «%1». Hay que actualizar el sistema.")
                                    .arg(cortar(tipo, 40));
        db.anotar_movil_operacion(uuid, tipo.isEmpty() ? QStringLiteral("?") : cortar(tipo, 40), INVALIDA, QString(),
                                  std::nullopt, mensaje, telefono, QString(), usuario.value_or(QString()));
        return acuse_de(uuid, INVALIDA, nullptr, mensaje);
    }

    if ((tipo == QLatin1String("venta") || tipo == QLatin1String("pedido_nuevo")) && !db.turno_abierto())
        return acuse_de(uuid, EN_ESPERA, nullptr,
                        tipo == QLatin1String("venta") ? MENSAJE_SIN_TURNO : MENSAJE_PEDIDO_SIN_TURNO,
                        QUE_ESPERA.at(tipo));
    if ((tipo == QLatin1String("pedido_abono") || tipo == QLatin1String("pedido_estado")) && pedido_sin_llegar(db, op))
        return acuse_de(uuid, EN_ESPERA, nullptr, MENSAJE_PEDIDO_SIN_LLEGAR, QUE_ESPERA.at(tipo));

    return aplicar_en_una_transaccion(db, *aplicador, op, uuid, tipo, telefono, usuario);
}

}  // namespace movil
