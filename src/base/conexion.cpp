#include "base/conexion.h"

#include "base/errores.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>

ConexionSqlite::ConexionSqlite(const QString& ruta) {
    const QByteArray utf8 = ruta.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString texto = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw ErrorBaseDatos(texto, rc);
    }
    sqlite3_extended_result_codes(db_, 1);
}

ConexionSqlite::~ConexionSqlite() { cerrar(); }

void ConexionSqlite::cerrar() {
    for (sqlite3_stmt* stmt : std::as_const(cache_)) sqlite3_finalize(stmt);
    cache_.clear();
    columnas_.clear();
    if (db_) {
        // Anything not committed is discarded, as closing promises.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void ConexionSqlite::fallar() {
    if (!db_) throw ErrorBaseDatos(QStringLiteral("La conexión a la base de datos está cerrada."), SQLITE_MISUSE);
    throw ErrorBaseDatos(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_extended_errcode(db_));
}

// A text's UTF-8 bytes are kept by the connection and bound without a copy of the engine's
// own: the statement is stepped to its end before the next one is prepared, and every value
// is bound again before it runs once more, so the engine never reads them afterwards. An
// ASCII text (nearly all of them) is written at `libre`, in the room reserved for all the
// statement's texts; any other is converted apart into `textos`.
static void enlazar(sqlite3_stmt* stmt, int i, const Valor& v, std::vector<QByteArray>& textos, char*& libre) {
    const auto& d = v.dato();
    if (auto e = std::get_if<qint64>(&d)) {
        sqlite3_bind_int64(stmt, i, *e);
    } else if (auto r = std::get_if<double>(&d)) {
        sqlite3_bind_double(stmt, i, *r);
    } else if (auto t = std::get_if<QString>(&d)) {
        const qsizetype n = t->size();
        if (n == 0) {
            sqlite3_bind_text(stmt, i, "", 0, SQLITE_STATIC);  // an empty text, never a NULL
            return;
        }
        const ushort* q = t->utf16();
        qsizetype k = 0;
        while (k < n && q[k] < 0x80) {
            libre[k] = char(q[k]);
            ++k;
        }
        if (k == n) {
            sqlite3_bind_text(stmt, i, libre, int(n), SQLITE_STATIC);
            libre += n;
        } else {
            const QByteArray& u = textos.emplace_back(t->toUtf8());
            sqlite3_bind_text(stmt, i, u.constData(), int(u.size()), SQLITE_STATIC);
        }
    } else if (auto b = std::get_if<QByteArray>(&d)) {
        sqlite3_bind_blob(stmt, i, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(stmt, i);
    }
}

sqlite3_stmt* ConexionSqlite::preparar(const QString& sql, const Parametros& parametros) {
    if (!db_) fallar();
    sqlite3_stmt* stmt = cache_.value(sql, nullptr);
    if (!stmt) {
        const QByteArray u = sql.toUtf8();
        if (sqlite3_prepare_v3(db_, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            fallar();
        if (!stmt) throw ErrorBaseDatos(QStringLiteral("Sentencia vacía."), SQLITE_MISUSE);
        cache_.insert(sql, stmt);
    }
    sqlite3_reset(stmt);
    // No sqlite3_clear_bindings: every parameter is bound again just below.
    if (int(parametros.size()) != sqlite3_bind_parameter_count(stmt))
        throw ErrorBaseDatos(QStringLiteral("Número de valores distinto del de la sentencia: ") + sql, SQLITE_RANGE);
    textos_.clear();
    size_t largo = 0;
    for (const Valor& v : parametros)
        if (const auto* t = std::get_if<QString>(&v.dato())) largo += size_t(t->size());
    if (ascii_.size() < largo) ascii_.resize(std::max(largo, 2 * ascii_.size()));  // reserved before any is bound
    char* libre = ascii_.data();
    for (size_t i = 0; i < parametros.size(); ++i) enlazar(stmt, int(i) + 1, parametros[i], textos_, libre);

    // Deferred mode: a change after a commit or rollback opens the transaction.
    if (!sqlite3_stmt_readonly(stmt) && sqlite3_get_autocommit(db_)) {
        char* error = nullptr;
        if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, &error) != SQLITE_OK) {
            sqlite3_free(error);
            fallar();
        }
    }
    return stmt;
}

Filas ConexionSqlite::recorrer(sqlite3_stmt* stmt, int limite) {
    Filas filas;
    std::shared_ptr<const QStringList> columnas;
    const int n = sqlite3_column_count(stmt);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            sqlite3_reset(stmt);
            fallar();
        }
        if (limite >= 0 && int(filas.size()) >= limite) {
            if (sqlite3_stmt_readonly(stmt)) break;  // a read may stop early; a write runs to its end
            continue;
        }
        if (!columnas) {
            Columnas& guardadas = columnas_[stmt];
            const char* primera = n > 0 ? sqlite3_column_name(stmt, 0) : nullptr;
            if (!guardadas.nombres || guardadas.primera != primera || guardadas.nombres->size() != n) {
                auto nombres = std::make_shared<QStringList>();
                nombres->reserve(n);
                for (int c = 0; c < n; ++c) nombres->append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
                guardadas = {std::move(nombres), primera};
            }
            columnas = guardadas.nombres;
        }
        std::vector<Valor> valores;
        valores.reserve(size_t(n));
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: valores.emplace_back(qint64(sqlite3_column_int64(stmt, c))); break;
                case SQLITE_FLOAT: valores.emplace_back(sqlite3_column_double(stmt, c)); break;
                case SQLITE_TEXT:
                    valores.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                                           sqlite3_column_bytes(stmt, c)));
                    break;
                case SQLITE_BLOB:
                    valores.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                                    sqlite3_column_bytes(stmt, c)));
                    break;
                default: valores.emplace_back(); break;
            }
        }
        filas.emplace_back(columnas, std::move(valores));
    }
    sqlite3_reset(stmt);
    return filas;
}

int ConexionSqlite::ejecutar(const QString& sql, const Parametros& parametros) {
    recorrer(preparar(sql, parametros), 0);
    return sqlite3_changes(db_);
}

Filas ConexionSqlite::consultar(const QString& sql, const Parametros& parametros) {
    return recorrer(preparar(sql, parametros), -1);
}

std::optional<Fila> ConexionSqlite::consultar_uno(const QString& sql, const Parametros& parametros) {
    Filas filas = recorrer(preparar(sql, parametros), 1);
    if (filas.empty()) return std::nullopt;
    return std::move(filas.front());
}

Valor ConexionSqlite::escalar(const QString& sql, const Parametros& parametros) {
    auto fila = consultar_uno(sql, parametros);
    return fila && fila->size() > 0 ? fila->at(0) : Valor();
}

void ConexionSqlite::ejecutar_directo(const QString& sql) {
    if (!db_) fallar();
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        fallar();
    }
}

qint64 ConexionSqlite::ultimo_id() { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

bool ConexionSqlite::en_transaccion() { return db_ && !sqlite3_get_autocommit(db_); }

void ConexionSqlite::begin_immediate() {
    if (!en_transaccion()) ejecutar_directo(QStringLiteral("BEGIN IMMEDIATE"));
}

void ConexionSqlite::commit() {
    if (!en_transaccion()) return;
    char* error = nullptr;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        const ErrorBaseDatos fallo(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_extended_errcode(db_));
        // A failed COMMIT may leave the transaction open: end it, so nothing half-written stays.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw fallo;
    }
}

void ConexionSqlite::rollback() {
    if (en_transaccion()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

namespace {

// "SAVEPOINT unidad_N", "RELEASE unidad_N", "ROLLBACK TO unidad_N; RELEASE unidad_N":
// written once per depth, since a phone tray opens hundreds of units.
struct TextosDeSavepoint {
    QString abrir, soltar, deshacer;
};
const TextosDeSavepoint& textos_de_savepoint(int profundidad) {
    static std::deque<TextosDeSavepoint> hechos;  // references stay put as it grows
    static std::mutex candado;
    const std::lock_guard<std::mutex> cerrado(candado);
    while (int(hechos.size()) <= profundidad) {
        const QString nombre = QStringLiteral("unidad_%1").arg(hechos.size());
        hechos.push_back({QStringLiteral("SAVEPOINT ") + nombre, QStringLiteral("RELEASE ") + nombre,
                          QStringLiteral("ROLLBACK TO ") + nombre + QStringLiteral("; RELEASE ") + nombre});
    }
    return hechos[size_t(profundidad)];
}

}  // namespace

Transaccion::Transaccion(Conexion& conexion, bool inmediata, Anidadas anidadas) : conexion_(conexion) {
    if (inmediata) conexion_.begin_immediate();
    if (conexion_.abarcadora_ > 0) {
        // An enclosing unit stands for this one: its savepoint already undoes all of it.
        sumada_ = true;
    } else if (conexion_.unidades_abiertas_ > 0) {
        // A savepoint outside a transaction would open one that its RELEASE commits:
        // the outer unit may not have written yet, so make sure a transaction is open.
        if (!conexion_.en_transaccion()) conexion_.ejecutar_directo(QStringLiteral("BEGIN"));
        savepoint_ = conexion_.unidades_abiertas_;
        const TextosDeSavepoint& t = textos_de_savepoint(savepoint_);
        // Through the connection's prepared statements: preparing each anew cost more than
        // the writes inside them. The engine counts SAVEPOINT and RELEASE as read-only, so
        // no deferred BEGIN is added in front.
        conexion_.ejecutar(t.abrir);
    }
    ++conexion_.unidades_abiertas_;
    if (anidadas == Anidadas::se_suman && !sumada_) {
        abarca_ = true;
        conexion_.abarcadora_ = conexion_.unidades_abiertas_;
        conexion_.deshecha_dentro_ = false;
    }
}

Transaccion::~Transaccion() {
    --conexion_.unidades_abiertas_;
    if (abarca_) {
        conexion_.abarcadora_ = 0;
        conexion_.deshecha_dentro_ = false;
    }
    if (sumada_) {
        if (!terminada_) conexion_.deshecha_dentro_ = true;
        return;
    }
    if (terminada_) return;
    try {
        if (savepoint_ == 0) {
            conexion_.rollback();
        } else if (conexion_.en_transaccion()) {
            // Fails harmlessly when the engine already rolled the whole transaction back.
            conexion_.ejecutar_directo(textos_de_savepoint(savepoint_).deshacer);
        }
    } catch (...) {
    }
}

void Transaccion::confirmar() {
    if (terminada_) return;
    if (sumada_) {
        terminada_ = true;
        return;
    }
    if (abarca_ && conexion_.deshecha_dentro_)
        throw std::runtime_error("Una parte de la operación se deshizo a medias.");  // the destructor undoes it
    terminada_ = true;  // a failed commit has already rolled back
    if (savepoint_ == 0) conexion_.commit();
    else conexion_.ejecutar(textos_de_savepoint(savepoint_).soltar);
}
