// Another connection (a phone) acting in the middle of one of this connection's operations:
// `accion` runs once, just before the first statement of `db` whose text starts with `prefijo`.
#pragma once

#include "almacen/database.h"

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <string>

class AMediaOperacion {
public:
    AMediaOperacion(Database& db, std::string prefijo, std::function<void()> accion)
        : db_(db), prefijo_(std::move(prefijo)), accion_(std::move(accion)) {
        sqlite3_trace_v2(db_.conn->nativa(), SQLITE_TRACE_STMT, &AMediaOperacion::gancho, this);
    }
    ~AMediaOperacion() { sqlite3_trace_v2(db_.conn->nativa(), 0, nullptr, nullptr); }
    AMediaOperacion(const AMediaOperacion&) = delete;
    AMediaOperacion& operator=(const AMediaOperacion&) = delete;

    bool ocurrio() const { return ocurrio_; }

private:
    static int gancho(unsigned, void* yo, void* sentencia, void*) {
        auto* a = static_cast<AMediaOperacion*>(yo);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(sentencia));
        if (a->ocurrio_ || !sql || std::strncmp(sql, a->prefijo_.c_str(), a->prefijo_.size()) != 0) return 0;
        a->ocurrio_ = true;
        a->accion_();
        return 0;
    }

    Database& db_;
    std::string prefijo_;
    std::function<void()> accion_;
    bool ocurrio_ = false;
};
