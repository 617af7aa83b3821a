/*
 * Applies a tray of phone operations inside one write transaction and builds the JSON reply, with
 * one acknowledgement per operation in the order they came. aplicar_bandeja takes the lock, works
 * out the acting employee and hands each operation to _aplicar_una, which screens it and then runs
 * its applier in a savepoint. A shared context carries the employee and rights down, and the
 * intacta callback lets both functions see whether the outer transaction still stands. A failure
 * that ends the tray travels as an exception; other outcomes come back as acknowledgements.
 */
#include "movil/bandeja.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "movil/foto.h"

#include <map>
#include <sqlite3.h>

namespace movil {

namespace {

// What the phone is told is waiting, by operation type. The lookups use at(), which throws on a
// missing key, so another type that is looked up here needs its row first.
const std::map<QString, QString> QUE_ESPERA = {
    {QStringLiteral("venta"), QStringLiteral("una venta")},
    {QStringLiteral("pedido_nuevo"), QStringLiteral("un pedido especial")},
    {QStringLiteral("pedido_abono"), QStringLiteral("un abono a un pedido que todavía no llega")},
    {QStringLiteral("pedido_estado"), QStringLiteral("un cambio a un pedido que todavía no llega")},
};

json acuse_de(const QString& uuid, const QString& resultado, std::optional<qint64> id, const QString& mensaje,
              const QString& texto = QString()) {
    // The keys travel sorted anyway: the envelope is canonical JSON. Filled in place,
    // without the initializer lists' temporary pairs: a tray answers hundreds of these.
    json a(json::value_t::object);
    json::object_t& o = *a.get_ptr<json::object_t*>();
    o.emplace("uuid", uuid.toStdString());
    o.emplace("resultado", resultado.toStdString());
    o.emplace("id", id ? json(*id) : json());
    o.emplace("mensaje", mensaje.toStdString());
    if (!texto.isEmpty()) o.emplace("texto", texto.toStdString());
    return a;
}

// The reply {procesadas, resumen}, the acknowledgements moved into it rather than copied.
json respuesta(json procesadas) {
    json r(json::value_t::object);
    // The summary is taken before the move: a moved-from json is null, and resumen would find
    // nothing to count in it.
    r["resumen"] = texto_json(resumen(procesadas));
    r["procesadas"] = std::move(procesadas);
    return r;
}

// The tray's transaction vanished under an operation: what was acknowledged before
// is gone too, so nothing of this tray may be answered as done.
[[noreturn]] void deshecha() { throw std::runtime_error("Una parte de la operación se deshizo a medias."); }

}  // namespace

std::optional<Empleado> _usuario_valido(Database& db, const json& usuario) {
    const QString u = cortar(_texto(usuario), 80).trimmed();
    if (u.isEmpty()) return std::nullopt;
    for (const Empleado& e : db.listar_empleados_activos())
        if (e.texto("usuario") == u) return e;
    return std::nullopt;
}

// A usable id wins over the uuid, and such a reference is not awaited. A null or "" id counts as
// absent: id null with an unrecorded uuid gives true, while id 7 with the same uuid gives false.
bool _todavia_no_llega(Database& db, const json& ref) {
    if (!ref.is_object()) return false;
    const auto id = ref.find("id");
    if (id != ref.end() && !id->is_null() && !(id->is_string() && id->get<std::string>().empty())) return false;
    const auto uuid = ref.find("uuid");
    if (uuid == ref.end() || !uuid->is_string() || uuid->get<std::string>().empty()) return false;
    // A record with whatever result ends the wait, a refusal included, so an operation that
    // depends on a refused one goes on to its applier instead of waiting for ever.
    return !db.movil_operacion(texto_de_json(*uuid)).has_value();
}

// Counts new acknowledgements by result and words them in the order of PALABRAS, whatever order
// they came in: one rechazada followed by two aplicada gives "2 aplicadas, 1 rechazada". A result
// without a row in the table is counted but not worded.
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
    std::map<QString, int> cuantas;  // one pass over the acknowledgements, reading them in place
    for (const json& a : procesadas) {
        if (!a.is_object()) continue;
        const auto repetida = a.find("repetida");
        if (repetida != a.end() && *repetida == true) continue;
        const auto r = a.find("resultado");
        ++cuantas[r == a.end() ? QString() : _texto(*r)];
    }
    QStringList partes;
    for (const Palabra& p : PALABRAS) {
        const auto it = cuantas.find(p.resultado);
        const int n = it == cuantas.end() ? 0 : it->second;
        if (n > 0) partes << QStringLiteral("%1 %2").arg(n).arg(n == 1 ? p.singular : p.plural);
    }
    return partes.isEmpty() ? QStringLiteral("nada nuevo") : partes.join(QStringLiteral(", "));
}

// Takes the whole reply, not its list. Waiting, invalid and refused operations leave at most their
// own record, so they do not count as a change, and neither does a resent one.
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
    const json& operaciones = datos["operaciones"];

    ContextoOperacion bandeja;
    bandeja.telefono = cortar(datos.contains("telefono") ? _texto(datos["telefono"]) : QString(), 80);
    json procesadas = json::array();

    UnidadAgrupada unidad(db);
    try {
        db.begin_immediate();  // the write lock from the first read: what is checked stays true
    } catch (const ErrorBaseDatos& e) {
        if (e.codigo() != SQLITE_BUSY && e.codigo() != SQLITE_LOCKED) throw;
        // The counter holds the file: everything waits for the next sending.
        for (const json& op : operaciones) {
            const json uuid = op.is_object() ? op.value("uuid", json()) : json();
            procesadas.push_back(acuse_de(uuid.is_string() ? texto_de_json(uuid) : QString(), EN_ESPERA, std::nullopt,
                                          OCUPADA));
        }
        return respuesta(std::move(procesadas));
    }
    // The outer unit on the grouped connection: every unit opened inside, the
    // operations' and the store's own, is a savepoint of this one transaction.
    Transaccion toda(*db.conn);

    // With no valid employee the tray goes on: usuario stays unset, both rights stay false, and
    // _aplicar_una refuses the operations that get as far as its employee check.
    if (const auto empleado = _usuario_valido(db, datos.value("usuario", json()))) {
        bandeja.usuario = empleado->texto("usuario");
        const bool admin = empleado->booleano("es_admin");
        const PermisosCajero permisos = admin ? PermisosCajero{} : db.get_permisos_empleado(empleado->entero("id"));
        bandeja.puede_agregar_producto = admin || permisos.agregar_producto;
        bandeja.puede_editar_precios = admin || permisos.editar_precios;
    }
    const auto intacta = [&] { return !unidad.hubo_rollback() && db.conn->en_transaccion(); };
    LeidoDeLaBandeja leido;
    leido.firma = bandeja.telefono.isEmpty() ? QStringLiteral("Desde un teléfono: ")
                                             : QStringLiteral("Desde el teléfono de %1: ").arg(bandeja.telefono);

    // Holds the failure while the work before it is committed; letting it escape from the loop
    // would skip the commit below.
    std::exception_ptr fin;
    for (const json& op : operaciones) {
        try {
            procesadas.push_back(_aplicar_una(db, op, bandeja, leido, intacta));
        } catch (...) {
            fin = std::current_exception();
            break;
        }
        // An operation can return normally although the tray's transaction is gone; going on would
        // run the next ones outside it.
        if (!intacta()) {
            fin = std::make_exception_ptr(std::runtime_error("Una parte de la operación se deshizo a medias."));
            break;
        }
    }
    // What was applied before a failure stays: commit it, then report the failure.
    toda.confirmar();
    if (!unidad.confirmar()) deshecha();
    // The acknowledgements gathered so far are dropped here. When the phone sends the tray again,
    // the recorded operations are answered as repetida and the rest are tried anew.
    if (fin) std::rethrow_exception(fin);
    return respuesta(std::move(procesadas));
}

// Works as a ladder in which the first check that applies gives the answer. The order matters: the
// record comes before the employee and the shift, so an operation applied yesterday is
// acknowledged the same way even if its employee has left or the shift is closed.
json _aplicar_una(Database& db, const json& op, const ContextoOperacion& bandeja, LeidoDeLaBandeja& leido,
                  const std::function<bool()>& intacta) {
    static const json NADA;
    const auto campo = [&](const char* nombre) -> const json& {  // read in place, never copied
        if (!op.is_object()) return NADA;
        const auto it = op.find(nombre);
        return it == op.end() ? NADA : *it;
    };
    const json& uuid_json = campo("uuid");
    const QString uuid = uuid_json.is_string() ? texto_de_json(uuid_json) : QString();
    qsizetype largo = uuid.size();  // in code points: a surrogate pair counts once
    // Seven letters and an emoji have size 9 and largo 8, just inside the range of 8 to 64. The
    // extra step of i jumps over the second half of the pair.
    for (qsizetype i = 0; i + 1 < uuid.size(); ++i)
        if (uuid.at(i).isHighSurrogate() && uuid.at(i + 1).isLowSurrogate()) --largo, ++i;
    if (!uuid_json.is_string() || largo < 8 || largo > 64)
        return acuse_de(uuid, INVALIDA, std::nullopt, QStringLiteral("La operación llegó sin su identificador."));

    if (const auto registro = db.movil_operacion(uuid)) {
        json a = acuse_de(uuid, registro->texto("resultado"), registro->opt_entero("entidad_id"),
                          registro->texto("mensaje"));
        a["repetida"] = true;
        return a;
    }

    const QString tipo = _texto(campo("tipo"));
    const QString usuario = bandeja.usuario.value_or(QString());
    const Aplicador* aplicador = aplicador_de(tipo);
    if (!aplicador) {
        const QString mensaje = QStringLiteral("La computadora no sabe hacer «%1». Hay que actualizar el sistema.")
                                    .arg(cortar(tipo, 40));
        // Being recorded, this answer is final for the uuid: a later sending meets the record
        // above and does not get as far as the type.
        db.anotar_movil_operacion(uuid, tipo.isEmpty() ? QStringLiteral("?") : cortar(tipo, 40), INVALIDA, QString(),
                                  std::nullopt, mensaje, bandeja.telefono, QString(), usuario);
        return acuse_de(uuid, INVALIDA, std::nullopt, mensaje);
    }
    // Whoever the phone belongs to acts here: a phone of nobody, or of someone who
    // no longer works here, changes nothing.
    if (!bandeja.usuario) {
        db.anotar_movil_operacion(uuid, tipo, RECHAZADA, QString(), std::nullopt, MENSAJE_SIN_EMPLEADO,
                                  bandeja.telefono, QString(), QString());
        return acuse_de(uuid, RECHAZADA, std::nullopt, MENSAJE_SIN_EMPLEADO);
    }

    const bool cobra = tipo == QLatin1String("venta") || tipo == QLatin1String("pedido_nuevo");
    // Asked of the database at most once per tray, and not at all by a tray without sales or new
    // orders. The dereference below relies on this line having filled the value whenever cobra is
    // true.
    if (cobra && !leido.hay_turno) leido.hay_turno = db.turno_abierto().has_value();
    if (cobra && !*leido.hay_turno)
        return acuse_de(uuid, EN_ESPERA, std::nullopt,
                        tipo == QLatin1String("venta") ? MENSAJE_SIN_TURNO : MENSAJE_PEDIDO_SIN_TURNO,
                        QUE_ESPERA.at(tipo));
    // The uuid may belong to an order held back moments ago in this same tray. With no shift open,
    // a pedido_nuevo waits unrecorded, so the pedido_abono that names it by uuid waits too.
    if ((tipo == QLatin1String("pedido_abono") || tipo == QLatin1String("pedido_estado")) &&
        _todavia_no_llega(db, campo("pedido")))
        return acuse_de(uuid, EN_ESPERA, std::nullopt, MENSAJE_PEDIDO_SIN_LLEGAR, QUE_ESPERA.at(tipo));

    ContextoOperacion contexto = bandeja;
    contexto.uuid = uuid;
    contexto.tipo = tipo;
    // Carried out of the block so that a refusal is recorded after the savepoint is undone;
    // written inside, the record would be undone with it.
    std::exception_ptr falla;
    {
        // A savepoint of the tray's transaction, which takes in the store's own units
        // inside it: it alone undoes the whole operation, record and audit row included.
        Transaccion una(*db.conn, false, Transaccion::Anidadas::se_suman);
        try {
            const Efecto efecto = (*aplicador)(db, op, contexto);
            // The throw lands in the catch just below, and the intacta check after the block sends
            // it on up as the end of the tray.
            if (!intacta()) deshecha();
            const QString resultado = efecto.avisos.isEmpty() ? APLICADA : CON_AVISO;
            const QString mensaje = efecto.avisos.join(QLatin1Char(' '));
            db.anotar_movil_operacion(uuid, tipo, resultado, efecto.entidad, efecto.id, mensaje, bandeja.telefono,
                                      efecto.detalle.isEmpty() ? QString() : leido.firma + efecto.detalle, usuario);
            una.confirmar();
            return acuse_de(uuid, resultado, efecto.id, mensaje, efecto.detalle);
        } catch (...) {
            falla = std::current_exception();
        }
    }  // unconfirmed: the savepoint is rolled back, the operations before stay
    // Comes before the classification: with the tray's transaction gone, even an ordinary refusal
    // must not be recorded, for it would be written outside the tray.
    if (!intacta()) std::rethrow_exception(falla);
    const Clasificacion c = clasificar(falla);
    if (c.desenlace == Desenlace::fin_de_bandeja) std::rethrow_exception(falla);
    if (c.desenlace == Desenlace::en_espera) return acuse_de(uuid, EN_ESPERA, std::nullopt, c.mensaje);
    db.anotar_movil_operacion(uuid, tipo, RECHAZADA, QString(), std::nullopt, c.mensaje, bandeja.telefono, QString(),
                              usuario);
    return acuse_de(uuid, RECHAZADA, std::nullopt, c.mensaje);
}

}  // namespace movil
