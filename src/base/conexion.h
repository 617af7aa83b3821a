#pragma once
// The connection to the SQLite file, and the wrapper that groups several
// operations into one unit (commit does nothing, rollback is real and remembered).
//
// SQLite's C interface has no implicit BEGIN: this wrapper opens a deferred
// transaction right before the first statement that changes data after a
// commit or rollback, so every public write of the data store lasts from its
// first change to its own commit.
#include "base/fila.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class Conexion {
public:
    virtual ~Conexion() = default;

    // Runs one statement with its values bound; returns the rows it changed.
    virtual int ejecutar(const QString& sql, const Parametros& parametros = {}) = 0;
    virtual Filas consultar(const QString& sql, const Parametros& parametros = {}) = 0;
    virtual std::optional<Fila> consultar_uno(const QString& sql, const Parametros& parametros = {}) = 0;
    // First value of the first row, or null when there is no row.
    virtual Valor escalar(const QString& sql, const Parametros& parametros = {}) = 0;
    // Runs statements as written, with no implicit BEGIN (PRAGMA, VACUUM).
    virtual void ejecutar_directo(const QString& sql) = 0;

    virtual qint64 ultimo_id() = 0;
    virtual bool en_transaccion() = 0;
    // Takes the write lock now; does nothing when a transaction is already open.
    virtual void begin_immediate() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // The engine's handle, for the online backup API.
    virtual sqlite3* nativa() = 0;

    // Units of work (Transaccion) alive on this connection; one opened inside
    // another becomes a savepoint, so only the outermost one commits.
    int unidades_abiertas() const { return unidades_abiertas_; }

private:
    friend class Transaccion;
    int unidades_abiertas_ = 0;
    // The depth (1 = outermost) of the open unit that takes in the units opened inside
    // it; 0 = none. And whether one of those ended unconfirmed.
    int abarcadora_ = 0;
    bool deshecha_dentro_ = false;
};

class ConexionSqlite final : public Conexion {
public:
    // Opens (creating) the file; raises ErrorBaseDatos when it cannot.
    explicit ConexionSqlite(const QString& ruta);
    ~ConexionSqlite() override;
    ConexionSqlite(const ConexionSqlite&) = delete;
    ConexionSqlite& operator=(const ConexionSqlite&) = delete;

    int ejecutar(const QString& sql, const Parametros& parametros = {}) override;
    Filas consultar(const QString& sql, const Parametros& parametros = {}) override;
    std::optional<Fila> consultar_uno(const QString& sql, const Parametros& parametros = {}) override;
    Valor escalar(const QString& sql, const Parametros& parametros = {}) override;
    void ejecutar_directo(const QString& sql) override;

    qint64 ultimo_id() override;
    bool en_transaccion() override;
    void begin_immediate() override;
    void commit() override;
    void rollback() override;
    sqlite3* nativa() override { return db_; }

    void cerrar();

private:
    sqlite3_stmt* preparar(const QString& sql, const Parametros& parametros);
    // Steps the statement to the end, collecting rows up to `limite` (-1 = all).
    Filas recorrer(sqlite3_stmt* stmt, int limite);
    [[noreturn]] void fallar();

    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> cache_;
    // The column names of each prepared statement, shared by every row it reads; `primera`
    // is the engine's text of the first name, which moves when the statement is prepared
    // again after a change of the schema.
    struct Columnas {
        std::shared_ptr<const QStringList> nombres;
        const char* primera = nullptr;
    };
    QHash<sqlite3_stmt*, Columnas> columnas_;
    // The texts bound to the statement being run: the ASCII ones in one buffer, the rest apart.
    std::vector<char> ascii_;
    std::vector<QByteArray> textos_;
};

// The grouped-operation connection: several operations become one unit.
class ConexionAgrupada final : public Conexion {
public:
    explicit ConexionAgrupada(std::shared_ptr<Conexion> real) : real_(std::move(real)) {}

    int ejecutar(const QString& sql, const Parametros& p = {}) override { return real_->ejecutar(sql, p); }
    Filas consultar(const QString& sql, const Parametros& p = {}) override { return real_->consultar(sql, p); }
    std::optional<Fila> consultar_uno(const QString& sql, const Parametros& p = {}) override {
        return real_->consultar_uno(sql, p);
    }
    Valor escalar(const QString& sql, const Parametros& p = {}) override { return real_->escalar(sql, p); }
    void ejecutar_directo(const QString& sql) override { real_->ejecutar_directo(sql); }
    qint64 ultimo_id() override { return real_->ultimo_id(); }
    bool en_transaccion() override { return real_->en_transaccion(); }
    void begin_immediate() override { real_->begin_immediate(); }
    void commit() override {}
    void rollback() override {
        real_->rollback();
        hubo_rollback_ = true;
    }
    sqlite3* nativa() override { return real_->nativa(); }

    bool hubo_rollback() const { return hubo_rollback_; }

private:
    std::shared_ptr<Conexion> real_;
    bool hubo_rollback_ = false;
};

// RAII guard of one unit of work: rolls back unless confirmed.
//
// The outermost unit on a connection commits (through the connection, so a
// grouped operation's commit still does nothing) and, unconfirmed, rolls back
// the whole transaction. A unit opened while another is alive (an operation
// calling another operation) is a savepoint inside it: confirming it only
// releases the savepoint, and leaving it unconfirmed undoes its own changes
// and lets the error reach the outer unit, which rolls back everything unless
// it deliberately catches the error.
//
// A unit opened with `Anidadas::se_suman` takes in the units opened inside it, however
// deep: they open no savepoint of their own and their confirmation does nothing, since
// this unit already stands or falls as one (a phone operation and the store operations
// it calls). One of them left unconfirmed (its error on the way out) forbids confirming
// this unit: `confirmar` then raises and the unit is undone whole, never kept half-done.
class Transaccion {
public:
    enum class Anidadas { propias, se_suman };

    // `inmediata` takes the write lock at once (read-then-write operations, the sale);
    // inside an open transaction it does nothing.
    explicit Transaccion(Conexion& conexion, bool inmediata = false, Anidadas anidadas = Anidadas::propias);
    ~Transaccion();
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;

    void confirmar();

private:
    Conexion& conexion_;
    int savepoint_ = 0;  // its depth as a savepoint; 0 for the outermost unit
    bool terminada_ = false;
    bool sumada_ = false;  // taken in by an enclosing unit: no savepoint, no commit
    bool abarca_ = false;  // this unit takes in the ones opened inside it
};
