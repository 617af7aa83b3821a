/*
 * Manages the employee accounts: creation, editing, removal in two stages and login. Passwords are
 * stored as a random salt and a PBKDF2 key in one text, and login derives the key again from the
 * stored salt to compare. Editing and deactivating refuse to leave the shop without an active
 * administrator, which they check under the write lock they then write with. Permanent removal
 * works only on someone already deactivated. Edits and removals leave an audit row in the same
 * transaction.
 */
#include "almacen/database.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace {

// The stored text holds only salt and key, not this count. Changing it, or the key length, makes
// each existing hash fail verification.
constexpr int ITERACIONES_PBKDF2 = 100000;
// Used for new salts only; verification takes the salt, whatever its length, from the stored text.
constexpr int BYTES_SAL = 16;
constexpr int BYTES_CLAVE = 32;
// The message below spells the number out, so both must change together.
constexpr int LARGO_MINIMO_PASSWORD = 4;

const QString MSG_ADMIN_ACTIVO = QStringLiteral("Debe existir al menos un administrador activo.");
const QString MSG_PASSWORD_CORTA = QStringLiteral("La contraseña debe tener al menos 4 caracteres.");
const QString MSG_NO_EXISTE = QStringLiteral("Ese empleado ya no existe.");

// Length in characters as the user sees them, not UTF-16 units.
qsizetype caracteres(const QString& texto) { return texto.toUcs4().size(); }

// Hexadecimal salt to bytes; no value for anything that is not plain hexadecimal.
std::optional<QByteArray> sal_de_hex(const QString& hex) {
    // Checked by hand because QByteArray::fromHex skips characters that are not hexadecimal
    // instead of failing, which would quietly yield a different salt.
    if (hex.size() % 2 != 0) return std::nullopt;
    for (QChar c : hex)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

// Gives "salt$key" in lowercase hexadecimal. With a new 16-byte salt that is 32 + 1 + 64 = 97
// characters. Hashing and verifying both go through here, so the two formats cannot drift apart.
QString derivar(const QString& password, const QByteArray& sal) {
    const QByteArray utf8 = password.toUtf8();
    unsigned char clave[BYTES_CLAVE];
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(sal.constData()),
                          int(sal.size()), ITERACIONES_PBKDF2, EVP_sha256(), BYTES_CLAVE, clave) != 1)
        throw std::runtime_error("PBKDF2 falló");
    return QString::fromLatin1(sal.toHex()) + QLatin1Char('$') +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(clave), BYTES_CLAVE).toHex());
}

bool es_admin_activo(const Fila& f) { return f.booleano("es_admin") && f.booleano("activo"); }

// Leaves out the employee in question, so zero means that nobody else could administer. Pass the
// connection that holds the open transaction, or the count may be stale by the time of the write.
qint64 otros_admins_activos(Conexion& cur, qint64 empleado_id) {
    return cur
        .escalar(QStringLiteral("SELECT COUNT(*) FROM empleados WHERE id <> ? AND es_admin = 1 AND activo = 1"),
                 {empleado_id})
        .entero();
}

}  // namespace

// Without a salt it draws a new one, so hashing the same password twice gives different texts.
// With a given salt the result is repeatable, and a salt that is not hexadecimal throws.
QString Database::_hash_password(const QString& password, const std::optional<QString>& salt_hex) {
    QByteArray sal;
    if (salt_hex) {
        auto bytes = sal_de_hex(*salt_hex);
        if (!bytes) throw std::invalid_argument("La sal no es hexadecimal.");
        sal = *bytes;
    } else {
        // The buffer must have its full size before RAND_bytes writes into it. A failure throws
        // rather than going on with a predictable salt.
        sal.resize(BYTES_SAL);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), BYTES_SAL) != 1)
            throw std::runtime_error("No se pudo obtener azar seguro del sistema.");
    }
    return derivar(password, sal);
}

bool Database::_verificar_password(const QString& password, const std::optional<QString>& hash_guardado) {
    if (!hash_guardado) return false;
    const QStringList partes = hash_guardado->split(QLatin1Char('$'));
    // Any stored text that does not have the expected shape means a failed login, not an
    // exception.
    if (partes.size() != 2) return false;
    auto sal = sal_de_hex(partes[0]);
    if (!sal) return false;
    // The whole text is rebuilt, salt included, and compared with the stored one.
    const QByteArray calculado = derivar(password, *sal).toLatin1();
    const QByteArray guardado = hash_guardado->toUtf8();
    // The length is not secret; the content is compared in constant time.
    if (calculado.size() != guardado.size()) return false;
    // Reads the same number of bytes from both buffers, so the size test above must come first.
    return CRYPTO_memcmp(calculado.constData(), guardado.constData(), size_t(calculado.size())) == 0;
}

bool Database::hay_empleados() {
    // EXISTS stops at the first row, and inactive employees count too.
    return conn->escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM empleados)")).booleano();
}

qint64 Database::crear_empleado(const QString& usuario, const QString& password, const QString& nombre_completo,
                                bool es_admin, bool activo) {
    // The user name is trimmed here and again in autenticar, so stray spaces do not block a login.
    // The password is used exactly as typed.
    const QString u = usuario.trimmed();
    const QString nombre = nombre_completo.trimmed();
    if (u.isEmpty()) throw ErrorValidacion(QStringLiteral("El usuario es obligatorio."));
    if (nombre.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre completo es obligatorio."));
    if (caracteres(password) < LARGO_MINIMO_PASSWORD) throw ErrorValidacion(MSG_PASSWORD_CORTA);
    const QString hash = _hash_password(password);
    Transaccion tx(*conn);
    // With permisos_json NULL the new employee follows the shared permissions until
    // set_permisos_empleado stores their own.
    conn->ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo, es_admin, activo, "
                                  "permisos_json) VALUES (?, ?, ?, ?, ?, NULL)"),
                   {u, hash, nombre, es_admin, activo});
    const qint64 id = conn->ultimo_id();
    tx.confirmar();
    return id;
}

void Database::editar_empleado(qint64 empleado_id, const QString& nombre_completo, bool es_admin, bool activo,
                               const std::optional<QString>& nueva_password, const QString& empleado_usuario) {
    const QString nombre = nombre_completo.trimmed();
    if (nombre.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre completo es obligatorio."));
    // No value and an empty text both mean that the password stays.
    const bool cambia_password = nueva_password && !nueva_password->isEmpty();
    // Hashed before the write lock is taken: the derivation is the slow part.
    std::optional<QString> hash_nuevo;
    // A short password is not rejected yet: it leaves hash_nuevo empty, and the check inside the
    // transaction throws. That way the administrator rule is reported first when both fail.
    if (cambia_password && caracteres(*nueva_password) >= LARGO_MINIMO_PASSWORD)
        hash_nuevo = _hash_password(*nueva_password);

    // The count of administrators and the change must see the same table.
    Transaccion tx(*conn, true);
    auto actual = conn->consultar_uno(
        QStringLiteral("SELECT usuario, es_admin, activo FROM empleados WHERE id = ?"), {empleado_id});
    // Matters only when the edit takes away an active administrator's role or activity. If the
    // only one is saved with es_admin true and activo false, the count of others is 0 and the edit
    // is refused.
    if (actual && es_admin_activo(*actual) && !(es_admin && activo) && otros_admins_activos(*conn, empleado_id) == 0)
        throw ErrorValidacion(MSG_ADMIN_ACTIVO);
    if (cambia_password && !hash_nuevo) throw ErrorValidacion(MSG_PASSWORD_CORTA);

    if (hash_nuevo) {
        conn->ejecutar(QStringLiteral("UPDATE empleados SET nombre_completo = ?, es_admin = ?, activo = ?, "
                                      "password_hash = ? WHERE id = ?"),
                       {nombre, es_admin, activo, *hash_nuevo, empleado_id});
    } else {
        conn->ejecutar(
            QStringLiteral("UPDATE empleados SET nombre_completo = ?, es_admin = ?, activo = ? WHERE id = ?"),
            {nombre, es_admin, activo, empleado_id});
    }

    // Compared with the row as read before the UPDATE, so only real changes are listed. The audit
    // says that the password changed, without its content.
    QStringList cambios;
    if (actual) {
        if (actual->booleano("es_admin") != es_admin)
            cambios << (es_admin ? QStringLiteral("ahora es admin") : QStringLiteral("ya no es admin"));
        if (actual->booleano("activo") != activo)
            cambios << (activo ? QStringLiteral("activado") : QStringLiteral("desactivado"));
    }
    if (cambia_password) cambios << QStringLiteral("contraseña cambiada");
    QString detalle = QStringLiteral("Editó a '%1'").arg(actual ? actual->texto("usuario")
                                                              : QStringLiteral("id %1").arg(empleado_id));
    if (!cambios.isEmpty()) detalle += QStringLiteral(" (%1)").arg(cambios.join(QStringLiteral(", ")));
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("EDITAR_EMPLEADO"), QStringLiteral("empleado"),
                         empleado_id, detalle);
    tx.confirmar();
}

// Only clears the active flag: the row stays, and autenticar stops accepting it.
void Database::eliminar_empleado(qint64 empleado_id, const QString& empleado_usuario) {
    Transaccion tx(*conn, true);
    auto fila = conn->consultar_uno(
        QStringLiteral("SELECT usuario, nombre_completo, es_admin, activo FROM empleados WHERE id = ?"), {empleado_id});
    if (!fila) throw ErrorValidacion(MSG_NO_EXISTE);
    if (es_admin_activo(*fila) && otros_admins_activos(*conn, empleado_id) == 0) throw ErrorValidacion(MSG_ADMIN_ACTIVO);
    conn->ejecutar(QStringLiteral("UPDATE empleados SET activo = 0 WHERE id = ?"), {empleado_id});
    _registrar_auditoria(*conn, empleado_usuario, QStringLiteral("ELIMINAR_EMPLEADO"), QStringLiteral("empleado"),
                         empleado_id,
                         QStringLiteral("Eliminó a '%1' (%2)").arg(fila->texto("nombre_completo"), fila->texto("usuario")));
    tx.confirmar();
}

void Database::eliminar_empleado_permanente(qint64 empleado_id, const QString& empleado_usuario) {
    Transaccion tx(*conn, true);
    auto fila = conn->consultar_uno(
        QStringLiteral("SELECT usuario, nombre_completo, activo FROM empleados WHERE id = ?"), {empleado_id});
    if (!fila) throw ErrorValidacion(MSG_NO_EXISTE);
    // Requiring an inactive employee also covers the administrator rule: someone inactive is not
    // counted as an active administrator, so no count is needed here.
    if (fila->booleano("activo"))
        throw ErrorValidacion(QStringLiteral(
            "Solo se pueden eliminar permanentemente empleados que ya están inactivos. Primero elimínalo (baja "
            "lógica) desde la pestaña Empleados."));
    // Written with the name and user read above, which exist nowhere else in this table once the
    // row is deleted. Both steps are confirmed together.
    _registrar_auditoria(
        *conn, empleado_usuario, QStringLiteral("ELIMINAR_EMPLEADO_PERMANENTE"), QStringLiteral("empleado"), empleado_id,
        QStringLiteral("Eliminó permanentemente a '%1' (%2)").arg(fila->texto("nombre_completo"), fila->texto("usuario")));
    conn->ejecutar(QStringLiteral("DELETE FROM empleados WHERE id = ?"), {empleado_id});
    tx.confirmar();
}

std::vector<Empleado> Database::listar_empleados() {
    // NOCASE ignores case for ASCII letters only; the id settles equal names.
    return conn->consultar(QStringLiteral("SELECT * FROM empleados ORDER BY nombre_completo COLLATE NOCASE, id"));
}

std::vector<Empleado> Database::listar_empleados_activos() {
    return conn->consultar(
        QStringLiteral("SELECT * FROM empleados WHERE activo = 1 ORDER BY nombre_completo COLLATE NOCASE, id"));
}

std::optional<Empleado> Database::obtener_empleado(qint64 empleado_id) {
    return conn->consultar_uno(QStringLiteral("SELECT * FROM empleados WHERE id = ?"), {empleado_id});
}

// An unknown user, an inactive one and a wrong password give the same empty result, so the caller
// cannot tell them apart.
std::optional<Empleado> Database::autenticar(const QString& usuario, const QString& password) {
    auto fila = conn->consultar_uno(QStringLiteral("SELECT * FROM empleados WHERE usuario = ? AND activo = 1"),
                                    {usuario.trimmed()});
    if (!fila) return std::nullopt;
    if (!_verificar_password(password, fila->opt_texto("password_hash"))) return std::nullopt;
    return fila;
}
