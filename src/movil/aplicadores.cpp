#include "movil/aplicadores.h"

#include "almacen/database.h"
#include "base/errores.h"
#include "movil/bandeja.h"

#include <map>
#include <sqlite3.h>

namespace movil {

namespace {

[[noreturn]] Efecto sin_aplicador(Database&, const json&, const ContextoOperacion& c) {
    // Not recorded: once this system applies the type, the phone's resend goes through.
    throw std::logic_error(QStringLiteral("esta versión todavía no aplica «%1»").arg(c.tipo).toStdString());
}

const std::map<QString, Aplicador>& APLICADORES() {
    static const std::map<QString, Aplicador> tabla = [] {
        std::map<QString, Aplicador> t;
        for (const char* tipo : {"cliente_nuevo", "cliente_modificado", "venta", "producto_nuevo", "producto_entrada",
                                 "producto_modificado", "pedido_nuevo", "pedido_abono", "pedido_estado"})
            t[QString::fromLatin1(tipo)] = sin_aplicador;
        return t;
    }();
    return tabla;
}

}  // namespace

const Aplicador* aplicador_de(const QString& tipo) {
    const auto it = APLICADORES().find(tipo);
    return it == APLICADORES().end() ? nullptr : &it->second;
}

Clasificacion clasificar(std::exception_ptr falla) {
    try {
        std::rethrow_exception(falla);
    } catch (const ErrorTodaviaNoLlega& e) {
        return {Desenlace::en_espera, e.mensaje()};
    } catch (const ErrorValidacion& e) {
        return {Desenlace::rechazada, e.mensaje()};
    } catch (const json::type_error&) {
        return {Desenlace::rechazada, QStringLiteral("La operación llegó incompleta.")};
    } catch (const json::out_of_range&) {
        return {Desenlace::rechazada, QStringLiteral("La operación llegó incompleta.")};
    } catch (const ErrorBaseDatos& e) {
        switch (e.codigo()) {
        case SQLITE_CONSTRAINT:
            return {Desenlace::rechazada, QStringLiteral("Lo que nombra ya no está en la computadora.")};
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {Desenlace::en_espera,
                    QStringLiteral("La computadora estaba ocupada guardando otra cosa: esto entra en el siguiente envío.")};
        default:
            return {Desenlace::fin_de_bandeja, e.texto()};
        }
    } catch (const std::exception& e) {
        return {Desenlace::fin_de_bandeja, QString::fromUtf8(e.what())};
    } catch (...) {
        return {Desenlace::fin_de_bandeja, QStringLiteral("falla desconocida")};
    }
}

json aplicar_en_una_transaccion(Database& db, const Aplicador& aplicador, const json& op, const QString& uuid,
                                const QString& tipo, const QString& telefono, const std::optional<QString>& usuario) {
    const ContextoOperacion contexto{uuid, tipo, telefono, usuario};
    const QString firma = telefono.isEmpty() ? QStringLiteral("Desde un teléfono: ")
                                             : QStringLiteral("Desde el teléfono de %1: ").arg(telefono);
    std::exception_ptr falla;
    try {
        UnidadAgrupada unidad(db);
        db.begin_immediate();  // the write lock from the first read: what is checked stays true
        Efecto efecto = aplicador(db, op, contexto);
        const QString resultado = efecto.avisos.isEmpty() ? APLICADA : CON_AVISO;
        const QString mensaje = efecto.avisos.join(QLatin1Char(' '));
        db.anotar_movil_operacion(uuid, tipo, resultado, efecto.entidad, efecto.id, mensaje, telefono,
                                  efecto.detalle.isEmpty() ? QString() : firma + efecto.detalle,
                                  usuario.value_or(QString()));
        if (unidad.hubo_rollback()) throw std::runtime_error("Una parte de la operación se deshizo a medias.");
        if (!unidad.confirmar()) throw std::runtime_error("Una parte de la operación se deshizo a medias.");
        json a = {{"uuid", texto_json(uuid)}, {"resultado", texto_json(resultado)},
                  {"id", efecto.id ? json(*efecto.id) : json()}, {"mensaje", texto_json(mensaje)}};
        if (!efecto.detalle.isEmpty()) a["texto"] = texto_json(efecto.detalle);
        return a;
    } catch (...) {
        falla = std::current_exception();
    }
    const Clasificacion c = clasificar(falla);
    if (c.desenlace == Desenlace::fin_de_bandeja) std::rethrow_exception(falla);
    if (c.desenlace == Desenlace::en_espera)
        return {{"uuid", texto_json(uuid)}, {"resultado", texto_json(EN_ESPERA)}, {"id", nullptr},
                {"mensaje", texto_json(c.mensaje)}};
    db.anotar_movil_operacion(uuid, tipo, RECHAZADA, QString(), std::nullopt, c.mensaje, telefono, QString(),
                              usuario.value_or(QString()));
    return {{"uuid", texto_json(uuid)}, {"resultado", texto_json(RECHAZADA)}, {"id", nullptr},
            {"mensaje", texto_json(c.mensaje)}};
}

}  // namespace movil
