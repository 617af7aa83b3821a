// A committed sale survives a power cut. A kill -9 loses nothing that reached the page
// cache, so it proves nothing here: this test puts a recording layer under SQLite (a VFS
// over the real one) that keeps, for every file, what its last sync made durable and, for
// the folder, which names its last sync made durable. At chosen moments it writes out
// exactly what a power cut would leave on the disk; that state is opened as the program
// would open it after the cut, and every sale reported done before the cut must be there.
#include "apoyo.h"
#include "almacen/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace {

// ---- The recorded disk ----

struct Inodo {
    QByteArray volatil;  // what the running system sees
    QByteArray durable;  // what its last sync put on the platter
};

struct Disco {
    std::string prefijo;  // only files under this folder are recorded
    std::map<std::string, std::shared_ptr<Inodo>> carpeta;          // names as the system sees them
    std::map<std::string, std::shared_ptr<Inodo>> carpeta_durable;  // names as of the folder's last sync
    std::function<void()> tras_sincronizar;                         // called after every sync and delete

    bool registrado(const char* nombre) const {
        return nombre && std::string(nombre).rfind(prefijo, 0) == 0;
    }
    void aviso() {
        if (tras_sincronizar) tras_sincronizar();
    }
    // What a power cut right now leaves: each durable name with its file's durable content.
    void volcar(const QString& destino) const {
        QDir().mkpath(destino);
        for (const auto& [nombre, inodo] : carpeta_durable) {
            QFile f(QDir(destino).filePath(QString::fromStdString(nombre.substr(prefijo.size()))));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("no se pudo volcar");
            f.write(inodo->durable);
        }
    }
};

Disco* g_disco = nullptr;
sqlite3_vfs* g_real = nullptr;

struct ArchivoGrabado {
    sqlite3_file base;
    std::shared_ptr<Inodo>* inodo;  // null for files not recorded
    bool sincroniza_carpeta;        // a journal just created: its first sync also syncs the folder
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ArchivoGrabado* grabado(sqlite3_file* f) { return reinterpret_cast<ArchivoGrabado*>(f); }

int g_close(sqlite3_file* f) {
    ArchivoGrabado* a = grabado(f);
    const int rc = a->real()->pMethods->xClose(a->real());
    delete a->inodo;
    a->inodo = nullptr;
    return rc;
}
int g_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return grabado(f)->real()->pMethods->xRead(grabado(f)->real(), buf, n, off);
}
int g_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    ArchivoGrabado* a = grabado(f);
    const int rc = a->real()->pMethods->xWrite(a->real(), buf, n, off);
    if (rc == SQLITE_OK && a->inodo) {
        QByteArray& v = (**a->inodo).volatil;
        if (v.size() < off + n) v.resize(qsizetype(off + n), '\0');
        std::memcpy(v.data() + off, buf, size_t(n));
    }
    return rc;
}
int g_truncate(sqlite3_file* f, sqlite3_int64 size) {
    ArchivoGrabado* a = grabado(f);
    const int rc = a->real()->pMethods->xTruncate(a->real(), size);
    if (rc == SQLITE_OK && a->inodo) (**a->inodo).volatil.resize(qsizetype(size), '\0');
    return rc;
}
int g_sync(sqlite3_file* f, int flags) {
    ArchivoGrabado* a = grabado(f);
    const int rc = a->real()->pMethods->xSync(a->real(), flags);
    if (rc == SQLITE_OK && a->inodo) {
        (**a->inodo).durable = (**a->inodo).volatil;
        // As the unix VFS does: the folder is synced after the first sync of a new journal.
        if (a->sincroniza_carpeta) {
            g_disco->carpeta_durable = g_disco->carpeta;
            a->sincroniza_carpeta = false;
        }
        g_disco->aviso();
    }
    return rc;
}
int g_size(sqlite3_file* f, sqlite3_int64* s) { return grabado(f)->real()->pMethods->xFileSize(grabado(f)->real(), s); }
int g_lock(sqlite3_file* f, int l) { return grabado(f)->real()->pMethods->xLock(grabado(f)->real(), l); }
int g_unlock(sqlite3_file* f, int l) { return grabado(f)->real()->pMethods->xUnlock(grabado(f)->real(), l); }
int g_reserved(sqlite3_file* f, int* r) {
    return grabado(f)->real()->pMethods->xCheckReservedLock(grabado(f)->real(), r);
}
int g_control(sqlite3_file* f, int op, void* arg) {
    return grabado(f)->real()->pMethods->xFileControl(grabado(f)->real(), op, arg);
}
int g_sector(sqlite3_file* f) { return grabado(f)->real()->pMethods->xSectorSize(grabado(f)->real()); }
int g_caracteristicas(sqlite3_file* f) {
    return grabado(f)->real()->pMethods->xDeviceCharacteristics(grabado(f)->real());
}

const sqlite3_io_methods METODOS = {1,       g_close, g_read,   g_write,     g_truncate, g_sync,
                                    g_size,  g_lock,  g_unlock, g_reserved,  g_control,  g_sector,
                                    g_caracteristicas};

int g_open(sqlite3_vfs*, const char* nombre, sqlite3_file* f, int flags, int* salida) {
    ArchivoGrabado* a = grabado(f);
    a->base.pMethods = nullptr;
    a->inodo = nullptr;
    a->sincroniza_carpeta = false;
    const int rc = g_real->xOpen(g_real, nombre, a->real(), flags, salida);
    if (rc != SQLITE_OK) return rc;
    a->base.pMethods = &METODOS;
    const bool de_interes = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)) && g_disco->registrado(nombre);
    if (de_interes) {
        auto& en_carpeta = g_disco->carpeta[nombre];
        if (!en_carpeta) en_carpeta = std::make_shared<Inodo>();
        a->inodo = new std::shared_ptr<Inodo>(en_carpeta);
        a->sincroniza_carpeta = (flags & SQLITE_OPEN_MAIN_JOURNAL) && (flags & SQLITE_OPEN_CREATE);
    }
    return SQLITE_OK;
}
int g_delete(sqlite3_vfs*, const char* nombre, int sincronizar_carpeta) {
    const int rc = g_real->xDelete(g_real, nombre, sincronizar_carpeta);
    if (rc == SQLITE_OK && g_disco->registrado(nombre)) {
        g_disco->carpeta.erase(nombre);
        if (sincronizar_carpeta) g_disco->carpeta_durable = g_disco->carpeta;
        g_disco->aviso();
    }
    return rc;
}
int g_access(sqlite3_vfs*, const char* n, int flags, int* r) { return g_real->xAccess(g_real, n, flags, r); }
int g_full(sqlite3_vfs*, const char* n, int sz, char* out) { return g_real->xFullPathname(g_real, n, sz, out); }
void* g_dlopen(sqlite3_vfs*, const char* n) { return g_real->xDlOpen(g_real, n); }
void g_dlerror(sqlite3_vfs*, int n, char* m) { g_real->xDlError(g_real, n, m); }
void (*g_dlsym(sqlite3_vfs*, void* h, const char* s))(void) { return g_real->xDlSym(g_real, h, s); }
void g_dlclose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int g_random(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int g_sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int g_time(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int g_error(sqlite3_vfs*, int n, char* m) { return g_real->xGetLastError(g_real, n, m); }
int g_time64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }

sqlite3_vfs g_vfs;

// While alive, every connection the program opens goes through the recorded disk.
class DiscoGrabado {
public:
    explicit DiscoGrabado(const QString& carpeta) {
        disco_.prefijo = QFileInfo(carpeta).canonicalFilePath().toStdString() + "/";
        g_disco = &disco_;
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = sqlite3_vfs{2,        int(sizeof(ArchivoGrabado)) + g_real->szOsFile,
                            g_real->mxPathname, nullptr, "grabado", nullptr, g_open, g_delete, g_access,
                            g_full,   g_dlopen, g_dlerror, g_dlsym, g_dlclose, g_random, g_sleep, g_time,
                            g_error,  g_time64};
        sqlite3_vfs_register(&g_vfs, 1);
    }
    ~DiscoGrabado() {
        sqlite3_vfs_unregister(&g_vfs);
        sqlite3_vfs_register(g_real, 1);
        g_disco = nullptr;
    }
    Disco& disco() { return disco_; }

private:
    Disco disco_;
};

// Opens what a cut left, as the program would after the power came back (a hot journal
// is rolled back here), and returns the ids of the sales it holds; -1 in front when the
// file is damaged.
QList<qint64> ventas_tras_el_corte(const QString& carpeta) {
    sqlite3* db = nullptr;
    const QByteArray ruta = QDir(carpeta).filePath(QStringLiteral("dorvena.db")).toUtf8();
    QList<qint64> ids;
    if (sqlite3_open_v2(ruta.constData(), &db, SQLITE_OPEN_READWRITE, g_real->zName) != SQLITE_OK) {
        sqlite3_close(db);
        return {-1};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW &&
        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") != 0)
        ids << -1;
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db, "SELECT id FROM ventas ORDER BY id", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) ids << sqlite3_column_int64(st, 0);
    else
        ids << -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ids;
}

qint64 vender(Database& db) {
    const RenglonCarrito r{.nombre = QStringLiteral("Decorado"), .cantidad = 1, .precio_unitario = 50};
    return db.registrar_venta({r}, QStringLiteral("Efectivo"), {}, 50, QStringLiteral("caja"));
}

}  // namespace

class PruebaDurabilidad : public QObject {
    Q_OBJECT

private slots:
    void cada_conexion_sincroniza_tambien_la_carpeta() {
        BaseTemporal tmp;
        auto mostrador = tmp.abrir();
        auto movil = tmp.abrir();  // the phone server's own connection on the same file
        for (Database* db : {mostrador.get(), movil.get()})
            QCOMPARE(db->conn->escalar(QStringLiteral("PRAGMA synchronous")).entero(), 3);  // EXTRA
    }

    void una_venta_reportada_sobrevive_al_corte_de_luz() {
        BaseTemporal tmp;
        const QString carpeta = tmp.dir().filePath(QStringLiteral("disco"));
        QDir().mkpath(carpeta);
        DiscoGrabado grabadora(carpeta);
        Disco& disco = grabadora.disco();

        auto mostrador = std::make_unique<Database>(QDir(carpeta).filePath(QStringLiteral("dorvena.db")));
        auto movil = std::make_unique<Database>(QDir(carpeta).filePath(QStringLiteral("dorvena.db")));

        // A cut after every sync and every delete, each with the sales reported done by then.
        struct Corte {
            QString carpeta;
            QList<qint64> reportadas;
        };
        std::vector<Corte> cortes;
        QList<qint64> reportadas;
        disco.tras_sincronizar = [&] {
            const QString destino = tmp.dir().filePath(QStringLiteral("corte_%1").arg(cortes.size()));
            disco.volcar(destino);
            cortes.push_back({destino, reportadas});
        };
        for (int i = 0; i < 12; ++i) {
            reportadas << vender(i % 2 ? *movil : *mostrador);
            disco.tras_sincronizar();  // the cut that matters most: just after "done" was reported
        }
        disco.tras_sincronizar = nullptr;
        mostrador.reset();
        movil.reset();

        QVERIFY(cortes.size() > 24);
        for (const Corte& c : cortes) {
            const QList<qint64> halladas = ventas_tras_el_corte(c.carpeta);
            QVERIFY2(!halladas.contains(-1), qPrintable(c.carpeta));
            for (qint64 id : c.reportadas)
                QVERIFY2(halladas.contains(id), qPrintable(QStringLiteral("%1: falta la venta %2 (hay %3)")
                                                               .arg(c.carpeta)
                                                               .arg(id)
                                                               .arg(halladas.size())));
            // Besides those, at most the one that was being written.
            QVERIFY(halladas.size() <= c.reportadas.size() + 1);
        }
    }
};

QTEST_GUILESS_MAIN(PruebaDurabilidad)
#include "test_database_durabilidad.moc"
