// Database maintenance as the owner runs it: export, import (with a real file, refused
// files leaving the open database exactly as it was), sample removal, the clean-up
// dialog and starting from zero.
#include "apoyo.h"
#include "galeria.h"
#include "modales.h"
#include "base/rutas.h"
#include "qt_ui/aplicacion/ventana_principal_qt.h"
#include "qt_ui/configuracion/mantenimiento_qt.h"
#include "servicios/mantenimiento_bd.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace mantenimiento_qt;

namespace {

// The whole file is read and hashed, so a single changed byte shows up when the hash is taken
// before and after an operation. A file that cannot be opened gives an empty array instead of
// failing the test here.
QByteArray huella(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// WriteOnly creates the file or empties an existing one, but does not create its parent folder, so
// that must exist already. The file is closed when f goes out of scope, so the bytes are written
// out by the time this returns. A failed QVERIFY records the failure and leaves only this helper,
// not the test that called it.
void escribir(const QString& ruta, const QByteArray& datos) {
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(datos);
}

// es_ejemplo defaults to 0, which marks the product as the shop's own, so the sample removal has
// to leave it alone. The commit makes the row visible to anything that reads the file through
// another connection.
void producto(Database& db, const QString& nombre, int es_ejemplo = 0) {
    db.conn->ejecutar(QStringLiteral("INSERT INTO productos (nombre, categoria, precio_costo, precio_venta, proveedor, "
                                     "activo, es_ejemplo) VALUES (?, 'Pasteles', 10, 20, '', 1, ?)"),
                      {nombre, es_ejemplo});
    db.conn->commit();
}

qint64 contar(Database& db, const QString& sql) { return db.conn->escalar(sql).entero(); }

// A history of `ventas` sales with `renglones` lines spread over them and `abonos` payments.
void historial(Database& db, int ventas, int renglones, int abonos) {
    // The later loops refer to sales by id starting at 1, so this helper expects an empty ventas
    // table.
    for (int i = 0; i < ventas; ++i)
        db.conn->ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago) "
                                         "VALUES ('2026-03-01 10:00:00', 100, 50, 'Efectivo')"));
    // The lines go round the sales in turn: with 5 sales and 12 lines, i = 0, 5 and 10 land on
    // sale 1, and i = 11 gives 1 + 11 % 5 = 2. Sales 1 and 2 end up with three lines and the
    // others with two. ventas must be above zero whenever renglones is, because of the modulo.
    for (int i = 0; i < renglones; ++i)
        db.conn->ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, nombre_producto, cantidad, "
                                         "precio_unitario, costo_unitario, subtotal) VALUES (?, 'Concha', 1, 10, 5, 10)"),
                          {1 + i % ventas});
    // The payments all hang from sale 1, so asking for any needs at least one sale.
    for (int i = 0; i < abonos; ++i)
        db.conn->ejecutar(QStringLiteral("INSERT INTO abonos (venta_id, fecha, monto) VALUES (1, '2026-03-01 10:00:00', 5)"));
    db.conn->commit();
}

QStringList titulos(const Respondedor& r) { return r.titulos(); }

// The dialog as drawn; with DORVENA_GALERIA set to a folder, also saved there for a person to look at.
QImage foto(QWidget* w, const QString& nombre) {
    // A dialog that was never shown may not have its final size yet; fitting it to its contents
    // first makes the measured width and the sampled pixels meaningful.
    w->adjustSize();
    return galeria::foto(w, nombre);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The db and base members used throughout come from PruebaConBase. The base
// directory is pointed at the test's own folder, so backups, tickets and reports land there and
// not in a real installation.
class PruebaMantenimiento : public PruebaConBase {
    Q_OBJECT

    void preparar() override { rutas::fijar_base_dir(base->dir().path()); }
    // Replaces the folder set in preparar, so paths stop pointing into this test's directory once
    // it is over.
    void terminar() override { rutas::fijar_base_dir(QString()); }

private slots:
    void la_ruta_es_la_del_archivo_abierto() {
        // Both sides are made canonical because the same file can be spelled in different ways,
        // for instance through a symbolic link in the temporary folder.
        QCOMPARE(QFileInfo(ruta_de(*db)).canonicalFilePath(), QFileInfo(base->ruta()).canonicalFilePath());
    }

    void exportar_escribe_una_copia_y_falla_con_mensaje() {
        producto(*db, QStringLiteral("Pastel de tres leches"));
        const QString destino = base->dir().filePath(QStringLiteral("fuera/copia.db"));
        // Only the parent folder is prepared; the file itself has to come from the export.
        QDir().mkpath(QFileInfo(destino).absolutePath());
        {
            // Each block has its own Modales, so the titles compared are only those of the dialogs
            // raised inside that block.
            Modales m;
            QVERIFY(exportar_bd_a(nullptr, *db, destino));
            QCOMPARE(titulos(m), QStringList{QStringLiteral("Exportación completa")});
            QCOMPARE(m.ultimo_texto(), QStringLiteral("Base de datos exportada a:\n") + destino);
        }
        // Reading the table list back shows that the result is a readable database with the
        // expected schema, not merely a file that exists.
        QVERIFY(mantenimiento_bd::tablas_del_archivo(destino).contains(QStringLiteral("ventas")));
        // Held by pointer so that reset() can close the copy at a chosen moment, before the test
        // goes on.
        auto copia = std::make_unique<Database>(destino);
        QCOMPARE(contar(*copia, QStringLiteral("SELECT COUNT(*) FROM productos")), 1);
        copia.reset();

        // A folder that cannot be written: the message, and no file at all.
        const QString imposible = base->dir().filePath(QStringLiteral("no_existe/otra/copia.db"));
        {
            Modales m;
            QVERIFY(!exportar_bd_a(nullptr, *db, imposible));
            QCOMPARE(titulos(m), QStringList{QStringLiteral("Error al exportar")});
            QVERIFY(m.ultimo_texto().startsWith(QStringLiteral("No se pudo exportar la base de datos:\n")));
        }
        QVERIFY(!QFile::exists(imposible));

        // Over the open file itself: refused, the open file untouched.
        const QByteArray antes = huella(base->ruta());
        {
            Modales m;
            // The destination is the source here. Writing over it would destroy the database being
            // exported, so a refusal is the only acceptable result.
            QVERIFY(!exportar_bd_a(nullptr, *db, base->ruta()));
            QCOMPARE(titulos(m), QStringList{QStringLiteral("Error al exportar")});
        }
        // Both checks are needed: the bytes could be intact with the connection already closed, or
        // the connection could work over a file that was changed.
        QCOMPARE(huella(base->ruta()), antes);
        QVERIFY(db->conexion_utilizable());
    }

    // There are two kinds of refusal. A file that cannot be read as a database gets the "no es una
    // base de datos válida" message, which ends in a line break because the error detail follows;
    // one that can be read but lacks the expected tables gets the other.
    void importar_rechaza_lo_que_no_es_del_sistema_data() {
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("texto");
        QTest::newRow("texto") << "texto" << "El archivo seleccionado no es una base de datos válida:\n";
        // SQLite takes a zero-length file as a valid database with no tables, so this case fails
        // on the missing tables and not on the format.
        QTest::newRow("vacio") << "vacio" << "El archivo seleccionado no parece ser una base de datos de este sistema.";
        QTest::newRow("sin_empleados")
            << "sin_empleados" << "El archivo seleccionado no parece ser una base de datos de este sistema.";
        // No branch in the test creates a file for this class, so the chosen path really is
        // absent.
        QTest::newRow("no_existe") << "no_existe" << "El archivo seleccionado no es una base de datos válida:\n";
    }
    void importar_rechaza_lo_que_no_es_del_sistema() {
        QFETCH(QString, clase);
        QFETCH(QString, texto);
        // One known product, so the count at the end can show that the open database kept its
        // data.
        producto(*db, QStringLiteral("Concha"));
        const QString elegido = base->dir().filePath(QStringLiteral("elegido.db"));
        if (clase == QLatin1String("texto")) {
            // The text carries the names of the tables on purpose: finding those words in the file
            // must not be enough to accept it. Repeating the 33 bytes 200 times gives 6600, well
            // beyond the 100-byte SQLite header, so the refusal is due to the content and not to a
            // short file.
            escribir(elegido, QByteArray("ventas,empleados,productos\n1,2,3\n").repeated(200));
        } else if (clase == QLatin1String("vacio")) {
            escribir(elegido, QByteArray());
        } else if (clase == QLatin1String("sin_empleados")) {
            {
                // Opening a Database on a new path creates its tables. The inner scope closes it
                // before the helper opens the same file again to drop one.
                Database otra(elegido);
            }
            sqlite3_abrir_y_quitar_empleados(elegido);
        }
        const QByteArray antes = huella(base->ruta());
        Modales m;
        QVERIFY(!importar_bd_desde(nullptr, *db, elegido));
        // A single title means the file was refused before the confirmation: the owner is never
        // asked to replace everything with a file that cannot be used.
        QCOMPARE(titulos(m), QStringList{QStringLiteral("Error")});
        QVERIFY2(m.ultimo_texto().startsWith(texto), qPrintable(m.ultimo_texto()));
        QCOMPARE(huella(base->ruta()), antes);
        QVERIFY(db->conexion_utilizable());
        QCOMPARE(contar(*db, QStringLiteral("SELECT COUNT(*) FROM productos")), 1);
        // The import works through a copy beside the open file with this suffix, and a refusal
        // must not leave one behind.
        QVERIFY(!QFile::exists(base->ruta() + QStringLiteral(".importando")));
    }

    void importar_reemplaza_y_la_siguiente_apertura_ve_lo_importado() {
        producto(*db, QStringLiteral("Lo de antes"));
        const QString elegido = base->dir().filePath(QStringLiteral("otra_tienda.db"));
        {
            // The scope closes this second database before its hash is taken; otherwise the file
            // could still change afterwards.
            Database otra(elegido);
            producto(otra, QStringLiteral("Lo importado"));
        }
        const QByteArray importado = huella(elegido);
        {
            // "No" to the confirmation: nothing changes.
            Modales m;
            // respuestas holds the answers given to the questions, here a single "No".
            m.respuestas = {false};
            QVERIFY(!importar_bd_desde(nullptr, *db, elegido));
            QCOMPARE(titulos(m), QStringList{QStringLiteral("Confirmar importación")});
            QCOMPARE(m.ultimo_texto(), QStringLiteral("Se va a reemplazar TODA la información del sistema por la del "
                                                      "archivo elegido.\n\nLo que haya ahora se pierde. ¿Continuar?"));
            QVERIFY(db->conexion_utilizable());
        }
        Modales m;
        m.respuestas = {true};
        QVERIFY(importar_bd_desde(nullptr, *db, elegido));
        QCOMPARE(titulos(m), (QStringList{QStringLiteral("Confirmar importación"), QStringLiteral("Importación completa")}));
        // After a successful import the old connection is finished, so the caller has to reopen
        // the database before using it again.
        QVERIFY(!db->conexion_utilizable());
        // Compared before reopening, because opening the database may write to the file and change
        // its hash.
        QCOMPARE(huella(base->ruta()), importado);
        QVERIFY(!QFile::exists(base->ruta() + QStringLiteral(".importando")));
        QCOMPARE(huella(elegido), importado);  // the chosen file stays as it was
        db = base->abrir();
        // The names are joined into one text, so a leftover "Lo de antes" would show up here. The
        // import replaces the data and does not merge it.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT group_concat(nombre) FROM productos")).texto(),
                 QStringLiteral("Lo importado"));
    }

    // After an import the window closes at once: no pending checks, no cash cut, no backup.
    void tras_importar_la_ventana_cierra_sin_preguntar() {
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López"), true);
        const Empleado ana = db->listar_empleados().front();
        // An open shift is what would normally give the window something to ask about on closing,
        // which makes the silent close below a real check.
        db->abrir_turno(QStringLiteral("ana"), 500.0);
        const QString elegido = base->dir().filePath(QStringLiteral("otra.db"));
        {
            Database otra(elegido);
        }
        app_qt::VentanaPrincipal w(*db, ana);
        w.show();
        {
            Modales m;
            m.respuestas = {true};
            // The window is passed as parent, unlike the nullptr in the other import tests,
            // because it is the one that has to close without questions afterwards.
            QVERIFY(importar_bd_desde(&w, *db, elegido));
        }
        Respondedor nadie;  // any dialog now fails the test
        QVERIFY(w.close());
        // Either a missing folder or an empty one proves that closing made no backup.
        QVERIFY(!QDir(rutas::RESPALDOS_DIR()).exists() || QDir(rutas::RESPALDOS_DIR()).isEmpty());
    }

    void importar_sin_poder_copiar_no_cambia_nada() {
        producto(*db, QStringLiteral("Concha"));
        const QString elegido = base->dir().filePath(QStringLiteral("otra.db"));
        {
            // The chosen file is a good one, so the import gets past validation and the
            // confirmation and fails only when copying.
            Database otra(elegido);
        }
        // Where the working copy goes there is a folder: the copy cannot be written.
        QDir().mkpath(base->ruta() + QStringLiteral(".importando"));
        const QByteArray antes = huella(base->ruta());
        Modales m;
        m.respuestas = {true};
        QVERIFY(!importar_bd_desde(nullptr, *db, elegido));
        QCOMPARE(titulos(m), (QStringList{QStringLiteral("Confirmar importación"), QStringLiteral("Error al importar")}));
        // Only the start and the end of the message are fixed; the detail of the error sits
        // between them and depends on the system.
        QVERIFY(m.ultimo_texto().startsWith(QStringLiteral("No se pudo leer el archivo:\n")));
        QVERIFY(m.ultimo_texto().endsWith(
            QStringLiteral("\n\nNo se cambió nada; el sistema sigue con su información de siempre.")));
        QCOMPARE(huella(base->ruta()), antes);
        QVERIFY(db->conexion_utilizable());
    }

    void datos_de_ejemplo_se_van_menos_lo_editado() {
        db->cargar_bd_ejemplo();
        // The shop edited one sample product: it is the shop's now.
        const QString editado = db->conn->escalar(QStringLiteral("SELECT nombre FROM productos ORDER BY id LIMIT 1")).texto();
        db->conn->ejecutar(QStringLiteral("UPDATE productos SET es_ejemplo = 0 WHERE nombre = ?"), {editado});
        // Variants carry their own es_ejemplo mark, so the edited product's variants are claimed
        // along with it.
        db->conn->ejecutar(QStringLiteral("UPDATE variantes SET es_ejemplo = 0 WHERE producto_id = "
                                          "(SELECT id FROM productos WHERE nombre = ?)"),
                           {editado});
        producto(*db, QStringLiteral("Nuestro pan"));
        // Counted after the edit, so the edited product is already out of the figure that the
        // question must show.
        const qint64 productos = contar(*db, QStringLiteral("SELECT COUNT(*) FROM productos WHERE es_ejemplo = 1"));
        const qint64 clientes = contar(*db, QStringLiteral("SELECT COUNT(*) FROM clientes WHERE es_ejemplo = 1"));
        {
            Modales m;
            m.respuestas = {true};
            // The last argument is a function that returns the user name, not the name itself.
            QVERIFY(eliminar_bd_ejemplo(nullptr, *db, [] { return QStringLiteral("admin"); }));
            QCOMPARE(titulos(m), (QStringList{QStringLiteral("Eliminar datos de ejemplo"), QStringLiteral("Listo")}));
            // The first message is the question and the last one the closing notice, so front()
            // and back() pick them out.
            const QString pregunta = m.mensajes.front().texto;
            QVERIFY2(pregunta.startsWith(QStringLiteral("Se van a quitar los datos que vinieron de fábrica:\n\n· Clientes: %1\n")
                                             .arg(clientes)),
                     qPrintable(pregunta));
            QVERIFY(pregunta.contains(QStringLiteral("\n· Productos: %1\n").arg(productos)));
            QVERIFY(pregunta.endsWith(QStringLiteral("\n\nLo que hayas agregado o editado tú NO se toca. ¿Continuar?")));
            QCOMPARE(m.mensajes.back().texto, QStringLiteral("Se quitaron los datos de ejemplo."));
        }
        // The inner query sorts before the names are joined, which gives a fixed order to compare
        // with quedan_ordenados. Only active products are looked at.
        QCOMPARE(db->conn->escalar(QStringLiteral("SELECT group_concat(nombre, '|') FROM (SELECT nombre FROM productos "
                                                  "WHERE activo = 1 ORDER BY nombre)"))
                     .texto(),
                 quedan_ordenados(editado));
        Modales m;
        // With no sample rows left there is nothing to confirm: the call returns false after a
        // single notice, and no answer has to be prepared.
        QVERIFY(!eliminar_bd_ejemplo(nullptr, *db, [] { return QStringLiteral("admin"); }));
        QCOMPARE(titulos(m), QStringList{QStringLiteral("Nada que eliminar")});
        QCOMPARE(m.ultimo_texto(), QStringLiteral("No quedan datos de ejemplo en el sistema."));
    }

    void depurar_muestra_y_vacia_las_carpetas() {
        QDir raiz(base->dir().path());
        for (const QString& c : {QStringLiteral("respaldos"), QStringLiteral("tickets"), QStringLiteral("reportes")})
            raiz.mkpath(c);
        // 1048576 bytes are exactly 1.00 MB. The one-byte backup added next raises the file count
        // to 2 but disappears in the rounding, and the 524288 bytes of the ticket give 0.50 MB.
        escribir(raiz.filePath(QStringLiteral("respaldos/dorvena_respaldo_1.db")), QByteArray(1048576, 'x'));
        escribir(raiz.filePath(QStringLiteral("respaldos/antes_de_borrar_historial_20260101_000000.db")), "y");
        escribir(raiz.filePath(QStringLiteral("tickets/t1.png")), QByteArray(524288, 'x'));
        raiz.mkpath(QStringLiteral("reportes/sub"));  // a folder inside is not a file and stays

        DialogoDepurar d(nullptr, *db, [] { return QStringLiteral("admin"); });
        QVERIFY(d.minimumWidth() >= 620);
        QVERIFY(foto(&d, QStringLiteral("depurar")).width() >= 620);
        QVERIFY(d.linea_bd->text().startsWith(QStringLiteral("Tamaño actual del archivo: ")));
        QVERIFY(d.linea_bd->text().endsWith(QStringLiteral(" MB")));
        QCOMPARE(d.linea_archivos->text(), QStringLiteral("respaldos: 2 archivo(s), 1.00 MB  ·  tickets: 1 archivo(s), "
                                                          "0.50 MB  ·  reportes: 0 archivo(s), 0.00 MB"));
        {
            Modales m;
            m.respuestas = {true};
            d.vaciar_carpetas();
            QCOMPARE(titulos(m), (QStringList{QStringLiteral("Vaciar carpetas"), QStringLiteral("Listo")}));
            // The 3 is two backups plus one ticket; the subfolder in reportes is not counted.
            QCOMPARE(m.mensajes.front().texto, QStringLiteral("Se van a borrar 3 archivo(s) de respaldos, tickets y "
                                                              "reportes.\n\nLos respaldos borrados no se pueden "
                                                              "recuperar. ¿Continuar?"));
            QCOMPARE(m.ultimo_texto(), QStringLiteral("Se borraron 3 archivo(s)."));
        }
        // The same dialog is still open, so the line has to be refreshed by the clean-up itself.
        QCOMPARE(d.linea_archivos->text(), QStringLiteral("respaldos: 0 archivo(s), 0.00 MB  ·  tickets: 0 archivo(s), "
                                                          "0.00 MB  ·  reportes: 0 archivo(s), 0.00 MB"));
        QVERIFY(raiz.exists(QStringLiteral("reportes/sub")));
        Modales m;
        d.vaciar_carpetas();
        QCOMPARE(m.mensajes.size(), size_t(1));
        QCOMPARE(m.mensajes[0].titulo, QStringLiteral("Nada que borrar"));
    }

    void depurar_compacta_y_borra_auditoria_antigua() {
        // The rows carry the action PRUEBA so that they can be told apart from those the
        // maintenance operations add to the same table.
        auto auditoria = [this](const QString& fecha) {
            db->conn->ejecutar(QStringLiteral("INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, detalle) "
                                              "VALUES (?, 'x', 'PRUEBA', 'sistema', '')"),
                               {fecha});
        };
        auditoria(QStringLiteral("2020-01-01 00:00:00"));
        auditoria(QStringLiteral("2021-06-01 00:00:00"));
        // Calculated from the current date so that this row stays recent whenever the test runs,
        // while the two fixed dates stay beyond the 365-day limit.
        auditoria(QDateTime::currentDateTime().addDays(-10).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        db->conn->commit();
        DialogoDepurar d(nullptr, *db, [] { return QStringLiteral("admin"); });
        QCOMPARE(d.linea_auditoria->text(), QStringLiteral("3 registro(s) de auditoría guardados."));
        {
            Modales m;
            m.respuestas = {true};
            d.optimizar();
            QCOMPARE(titulos(m), (QStringList{QStringLiteral("Optimizar base de datos"), QStringLiteral("Listo")}));
            QCOMPARE(m.ultimo_texto(), QStringLiteral("La base de datos quedó compactada."));
        }
        // The three rows from the test plus the one that the compaction writes about itself.
        QCOMPARE(d.linea_auditoria->text(), QStringLiteral("4 registro(s) de auditoría guardados."));
        {
            Modales m;
            m.respuestas = {true};
            // Answers the prompt for the number of days: it checks the default of 365 and the
            // maximum of 3650, then accepts without changing the value. The QVERIFY inside returns
            // only from this function, so a wrong dialog would not be accepted.
            m.al_dialogo = [](QDialog* dlg) {
                auto* pide = qobject_cast<QInputDialog*>(dlg);
                QVERIFY(pide);
                QCOMPARE(pide->windowTitle(), QStringLiteral("Eliminar auditoría antigua"));
                QCOMPARE(pide->intValue(), 365);
                QCOMPARE(pide->intMaximum(), 3650);
                pide->accept();
            };
            d.eliminar_auditoria();
            // Three dialogs in all, with the number prompt and the final notice among them.
            QCOMPARE(m.vistos.size(), 3);
            QCOMPARE(m.mensajes.back().texto, QStringLiteral("Se eliminaron los registros antiguos."));
        }
        // The two old rows went; the recent one, the compaction's and the deletion's own remain.
        QCOMPARE(d.linea_auditoria->text(), QStringLiteral("3 registro(s) de auditoría guardados."));
        // The total alone would not tell which rows survived; this shows that just one of the
        // test's three did. The total works out as 4 - 2 + 1 = 3.
        QCOMPARE(contar(*db, QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE accion = 'PRUEBA'")), 1);
    }

    // The button needs three things at once: the word typed, some movement to delete and no open
    // shift. The last two rows type the right word and break one of the other conditions each.
    void borrar_historial_lista_y_habilita_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("con_movimiento");
        QTest::addColumn<bool>("turno");
        QTest::addColumn<bool>("habilitado");
        QTest::newRow("la palabra") << "BORRAR" << true << false << true;
        // Surrounding blanks and letter case are ignored, but the word must be complete, as the
        // next row shows.
        QTest::newRow("minusculas y blancos") << "  borrar " << true << false << true;
        QTest::newRow("otra palabra") << "BORRA" << true << false << false;
        QTest::newRow("vacio") << "" << true << false << false;
        QTest::newRow("turno abierto") << "BORRAR" << true << true << false;
        QTest::newRow("sin movimiento") << "BORRAR" << false << false << false;
    }
    void borrar_historial_lista_y_habilita() {
        QFETCH(QString, texto);
        QFETCH(bool, con_movimiento);
        QFETCH(bool, turno);
        QFETCH(bool, habilitado);
        if (con_movimiento) historial(*db, 5, 12, 3);
        // The shift is opened before the dialog is built, so the dialog finds it already there.
        if (turno) db->abrir_turno(QStringLiteral("admin"), 500.0);
        DialogoBorrarHistorial d(nullptr, *db, [] { return QStringLiteral("admin"); });
        QCOMPARE(d.windowTitle(), QStringLiteral("Empezar de cero"));
        QVERIFY(d.restaurar_stock->isChecked());
        // Key by key, as a person would type, so the dialog reacts to each change. An empty text
        // sends no keys and leaves the button in its initial state.
        QTest::keyClicks(d.confirmacion, texto);
        QCOMPARE(d.btn_borrar->isEnabled(), habilitado);
        // The danger colour goes with the enabled state: a disabled button must not look ready to
        // delete.
        QCOMPARE(d.btn_borrar->styleSheet().contains(es_peligro()), habilitado);
        // The dialog is never shown in this test, so isVisible() would be false in every row;
        // isVisibleTo asks whether the group would appear if the dialog did.
        QCOMPARE(d.grupo_avisos->isVisibleTo(&d), turno);
        if (!con_movimiento) {
            QCOMPARE(d.conteo->text(), QStringLiteral("No hay ningún movimiento registrado: el sistema ya está en cero."));
        } else if (!turno) {
            // Only the kinds of record that have rows are listed, with the total 5 + 12 + 3 = 20
            // beneath. The padding is part of the expected text, because it lines up the figures.
            QCOMPARE(d.conteo->text(), QStringList({QStringLiteral("Ventas                          5"),
                                                    QStringLiteral("Renglones de venta             12"),
                                                    QStringLiteral("Abonos                          3"),
                                                    QStringLiteral("                           ——————"),
                                                    QStringLiteral("TOTAL                          20")})
                                           .join(u'\n'));
        } else {
            // With a shift open only the warning is compared, and it must be the whole text of the
            // label.
            QCOMPARE(d.avisos->text(), QStringLiteral("· Hay un turno de caja abierto. Ciérralo antes de borrar."));
        }
    }

    void borrar_historial_respalda_primero_y_borra() {
        historial(*db, 2, 2, 0);
        // One stamped invoice brings the movement to 2 sales + 2 lines + 1 invoice = 5 records,
        // the figure expected in the confirmation.
        db->conn->ejecutar(QStringLiteral("INSERT INTO cfdis (venta_id, uuid, fecha, estado, receptor_rfc, "
                                          "receptor_nombre, total) VALUES (1, 'u', '2026-03-01', 'timbrado', "
                                          "'XAXX010101000', 'Público', 100)"));
        db->conn->commit();
        DialogoBorrarHistorial d(nullptr, *db, [] { return QStringLiteral("admin"); });
        // The header band is drawn on the danger colour.
        QCOMPARE(foto(&d, QStringLiteral("empezar_de_cero")).pixelColor(4, 4), QColor(es_peligro()));
        // Unlike an open shift, stamped invoices only warn: the deletion below still goes ahead.
        QVERIFY(d.avisos->text().startsWith(QStringLiteral("· Hay 1 factura(s) timbrada(s). Borrarlas aquí NO las cancela")));
        // Unticked so that the deletion takes the path that leaves stock alone, which the audit
        // detail has to state at the end.
        d.restaurar_stock->setChecked(false);
        QTest::keyClicks(d.confirmacion, QStringLiteral("borrar"));
        Modales m;
        m.respuestas = {true};
        // click() does nothing on a disabled button, so this also depends on the lowercase word
        // having enabled it.
        d.btn_borrar->click();
        QCOMPARE(titulos(m), (QStringList{QStringLiteral("Última confirmación"), QStringLiteral("Historial borrado")}));
        QCOMPARE(m.mensajes.front().texto,
                 QStringLiteral("Se van a borrar 5 registro(s) de movimiento.\n\nEsto no se puede deshacer. ¿Continuar?"));
        QVERIFY(d.borrado);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The rest of the file name varies from run to run, so the backup is found by pattern, and
        // there must be exactly one.
        const QStringList copias = QDir(rutas::RESPALDOS_DIR()).entryList({QStringLiteral("antes_de_borrar_historial_*.db")});
        QCOMPARE(copias.size(), 1);
        QVERIFY(m.ultimo_texto().endsWith(QDir(rutas::RESPALDOS_DIR()).filePath(copias[0])));
        auto copia = std::make_unique<Database>(QDir(rutas::RESPALDOS_DIR()).filePath(copias[0]));
        // The two sales are still in the copy, which proves that the backup was taken before the
        // deletion.
        QCOMPARE(contar(*copia, QStringLiteral("SELECT COUNT(*) FROM ventas")), 2);
        copia.reset();
        QCOMPARE(contar(*db, QStringLiteral("SELECT COUNT(*) FROM ventas")), 0);
        QVERIFY(db->conn->escalar(QStringLiteral("SELECT detalle FROM auditoria")).texto().endsWith(
            QStringLiteral("El stock no se modificó.")));
    }

    void sin_respaldo_no_se_borra_nada() {
        historial(*db, 1, 1, 0);
        // Where the backups folder should be there is a file: the copy cannot be made.
        escribir(rutas::RESPALDOS_DIR(), "no soy carpeta");
        DialogoBorrarHistorial d(nullptr, *db, [] { return QStringLiteral("admin"); });
        QTest::keyClicks(d.confirmacion, QStringLiteral("BORRAR"));
        Modales m;
        m.respuestas = {true};
        d.btn_borrar->click();
        // The backup is attempted only after the confirmation, and its failure stops the process
        // before anything is deleted.
        QCOMPARE(titulos(m), (QStringList{QStringLiteral("Última confirmación"), QStringLiteral("No se pudo respaldar")}));
        QVERIFY(m.ultimo_texto().startsWith(
            QStringLiteral("No se pudo guardar el respaldo previo, así que no se borró nada:\n")));
        QVERIFY(!d.borrado);
        QCOMPARE(contar(*db, QStringLiteral("SELECT COUNT(*) FROM ventas")), 1);
    }

private:
    // The edited product's name is read from the sample data and not known in advance, so the
    // expected order is worked out here. The separator must match the one given to group_concat.
    static QString quedan_ordenados(const QString& editado) {
        QStringList quedan{editado, QStringLiteral("Nuestro pan")};
        quedan.sort();
        return quedan.join(u'|');
    }
    // One place for the danger colour, used both to look for it in the button's style and to
    // compare it with a drawn pixel.
    static QString es_peligro() { return QStringLiteral("#c62828"); }
    // Leaves a file that is a genuine database of the system except for one missing table. It is
    // closed on return, so the import finds it complete on disk.
    static void sqlite3_abrir_y_quitar_empleados(const QString& ruta) {
        Database otra(ruta);
        otra.conn->ejecutar_directo(QStringLiteral("PRAGMA foreign_keys = OFF"));
        otra.conn->ejecutar_directo(QStringLiteral("DROP TABLE empleados"));
    }
};

// Creates the QApplication that the dialogs need and runs the slots. The .moc include that follows
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(PruebaMantenimiento)
#include "test_mantenimiento_qt.moc"
