// The business logo (stored name, one file kept, lookup, sizes, choosing) and the
// keyboard-shortcut setting and dialog.
#include "apoyo.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "servicios/logo.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest>

namespace {

// Runs the logo functions against temporary program folders, comparing file names and bytes, and
// checks the shortcut setting through its stored text. Small helpers write images or plain bytes
// and list the logo files, so a test can lay out a folder, call the function and look at what is
// left. A logo lives in two places, a file in the folder and the logo_path setting, and changing
// it must keep both in step. DialogoAtajos reads its setting when it is built and writes it back
// in guardar(), so the tests store a value before building the dialog. A helper that cannot write
// its file ends the program.
QString imagen(const QString& ruta, int ancho, int alto, const char* formato = nullptr) {
    QImage img(ancho, alto, QImage::Format_RGB32);
    img.fill(QColor(QStringLiteral("#c2185b")));
    if (!img.save(ruta, formato)) qFatal("no se pudo escribir la imagen de prueba");
    return ruta;
}

// The file is closed when f goes out of scope, so the bytes are on disk by the time the caller
// uses the path.
void escribir(const QString& ruta, const QByteArray& datos) {
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) qFatal("no se pudo escribir");
    f.write(datos);
}

QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    // A file that cannot be opened reads as an empty array, the same as an empty file. Where it
    // matters whether a file exists, the folder listing is compared too.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList logos_en(const QString& carpeta) {
    // Sorted by name so the result can be compared with a literal list: logo.ico comes before
    // logo.png.
    return QDir(carpeta).entryList({QStringLiteral("logo*")}, QDir::Files, QDir::Name);
}

// Pairs of stored key and visible label. The dialog's lists show the label and the setting keeps
// the key.
const std::vector<std::pair<QString, QString>> DESTINOS = {
    {QStringLiteral("tab:ventas"), QStringLiteral("🛒 Caja")},
    {QStringLiteral("tab:clientes"), QStringLiteral("👥 Clientes")},
    {QStringLiteral("tab:inventario"), QStringLiteral("📦 Inventario")},
};

}  // namespace

class TestSistema : public QObject {
    Q_OBJECT

private slots:
    void nombre_del_logo_data() {
        QTest::addColumn<QString>("origen");
        QTest::addColumn<QString>("nombre");
        // Only the extension of the source survives, in lower case; the rest of its name is
        // replaced by "logo".
        QTest::newRow("mayusculas") << "/fotos/Pastel.PNG" << "logo.png";
        // The last dot decides, so "a.b.JPEG" gives "jpeg", and it is not shortened to "jpg".
        QTest::newRow("jpeg") << "/fotos/a.b.JPEG" << "logo.jpeg";
        QTest::newRow("sin extension") << "/fotos/marca" << "logo";
        QTest::newRow("icono: nunca logo.ico") << "/fotos/marca.ICO" << "logo.png";
    }
    void nombre_del_logo() {
        QFETCH(QString, origen);
        QFETCH(QString, nombre);
        QCOMPARE(logo::nombre_del_logo(origen), nombre);
    }

    void guardar_logo_deja_un_solo_logo_y_no_toca_el_icono() {
        QTemporaryDir programa, fotos;
        // The contents are short texts, different from each other and from the new image, so a
        // later read tells which file is which.
        escribir(programa.filePath(QStringLiteral("logo.jpg")), "viejo");
        escribir(programa.filePath(QStringLiteral("logo.webp")), "mas viejo");
        escribir(programa.filePath(QStringLiteral("logo.ico")), "icono de la ventana");
        const QString nuevo = imagen(fotos.filePath(QStringLiteral("Nuevo.PNG")), 40, 20, "PNG");
        QCOMPARE(logo::guardar_logo(nuevo, programa.path()), QStringLiteral("logo.png"));
        // The old .jpg and .webp are gone, so a search of the folder finds one logo. logo.ico
        // matches the same pattern but belongs to the window and has to stay.
        QCOMPARE(logos_en(programa.path()), (QStringList{"logo.ico", "logo.png"}));
        // Byte for byte the same: a PNG is copied, not decoded and written again.
        QCOMPARE(leer(programa.filePath(QStringLiteral("logo.png"))), leer(nuevo));
        QCOMPARE(leer(programa.filePath(QStringLiteral("logo.ico"))), QByteArray("icono de la ventana"));

        // Saving the stored file onto itself keeps it.
        QCOMPARE(logo::guardar_logo(programa.filePath(QStringLiteral("logo.png")), programa.path()),
                 QStringLiteral("logo.png"));
        // Source and target are the same file here. Clearing the old logos before copying would
        // destroy the only copy.
        QCOMPARE(leer(programa.filePath(QStringLiteral("logo.png"))), leer(nuevo));
    }

    void un_icono_elegido_se_guarda_como_png() {
        QTemporaryDir programa, fotos;
        escribir(programa.filePath(QStringLiteral("logo.ico")), "icono de la ventana");
        // Has to be a real ICO, since storing it as PNG means decoding it.
        const QString ico = imagen(fotos.filePath(QStringLiteral("marca.ico")), 32, 32, "ICO");
        QCOMPARE(logo::guardar_logo(ico, programa.path()), QStringLiteral("logo.png"));
        QCOMPARE(leer(programa.filePath(QStringLiteral("logo.ico"))), QByteArray("icono de la ventana"));
        // Loading the stored file shows that it is a readable image and kept its 32 x 32 size.
        QCOMPARE(QImage(programa.filePath(QStringLiteral("logo.png"))).size(), QSize(32, 32));
    }

    void si_no_se_puede_copiar_el_logo_anterior_se_queda() {
        QTemporaryDir programa;
        escribir(programa.filePath(QStringLiteral("logo.jpg")), "viejo");
        // The missing source would become logo.png, a different name from the present logo.jpg.
        // The old logo may therefore be removed only once the new one is in place.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 logo::guardar_logo(programa.filePath(QStringLiteral("no-existe.png")), programa.path()));
        QCOMPARE(logos_en(programa.path()), QStringList{"logo.jpg"});
    }

    void ruta_del_logo() {
        QTemporaryDir programa;
        BaseTemporal base;
        auto db = base.abrir();
        QCOMPARE(logo::ruta_del_logo(*db, programa.path()), std::nullopt);
        escribir(programa.filePath(QStringLiteral("logo.webp")), "w");
        escribir(programa.filePath(QStringLiteral("logo.jpg")), "j");
        // With no logo_path set the folder is searched, and .jpg is taken before .webp.
        QCOMPARE(logo::ruta_del_logo(*db, programa.path()), programa.filePath(QStringLiteral("logo.jpg")));
        db->set_config(QStringLiteral("logo_path"), QStringLiteral("logo.webp"));
        // The configured name wins over the search order, although logo.jpg is still there.
        QCOMPARE(logo::ruta_del_logo(*db, programa.path()), programa.filePath(QStringLiteral("logo.webp")));
        // The stored file removed and no other logo: none.
        QFile::remove(programa.filePath(QStringLiteral("logo.webp")));
        // logo_path still names logo.webp at this point, so the check below also covers a setting
        // that points to a file no longer there.
        QFile::remove(programa.filePath(QStringLiteral("logo.jpg")));
        QCOMPARE(logo::ruta_del_logo(*db, programa.path()), std::nullopt);
        // Without a logo the function returns a null pointer and not an empty label, so callers
        // must test it before adding it to a layout.
        QVERIFY(!sistema::etiqueta_de_logo(*db, sistema::LADO_LOGO, programa.path()));
    }

    void el_logo_se_muestra_en_su_marco_fijo_data() {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("dibujado");
        // Filling the 132 box would give 132 x 66, more than three times the original. Enlarging
        // stops at double, 80 x 40.
        QTest::newRow("chico: a lo mas el doble") << QSize(40, 20) << QSize(80, 40);
        // Scaled by 132 / 600 = 0.22, so the height becomes 300 x 0.22 = 66. The next row is the
        // same case turned on its side.
        QTest::newRow("ancho") << QSize(600, 300) << QSize(132, 66);
        QTest::newRow("alto") << QSize(300, 600) << QSize(66, 132);
    }
    void el_logo_se_muestra_en_su_marco_fijo() {
        QFETCH(QSize, original);
        QFETCH(QSize, dibujado);
        QTemporaryDir programa;
        BaseTemporal base;
        auto db = base.abrir();
        imagen(programa.filePath(QStringLiteral("logo.png")), original.width(), original.height(), "PNG");
        QCOMPARE(sistema::logo_del_negocio(*db, 132, programa.path()).size(), dibujado);
        std::unique_ptr<QLabel> marco(sistema::etiqueta_de_logo(*db, 132, programa.path()));
        QVERIFY(marco);
        // The frame is the logo side plus 16: 132 + 16 = 148. It does not depend on the picture's
        // shape, and equal minimum and maximum sizes keep a layout from stretching it.
        QCOMPARE(marco->size(), QSize(148, 148));
        QCOMPARE(marco->minimumSize(), QSize(148, 148));
        QCOMPARE(marco->maximumSize(), QSize(148, 148));
        QCOMPARE(marco->pixmap().size(), dibujado);
        QVERIFY(marco->styleSheet().contains(QStringLiteral("#d8dce3")));
        // The last argument asks for the dark look, whose style sheet carries a different colour
        // from the light one above.
        std::unique_ptr<QLabel> oscuro(sistema::etiqueta_de_logo(*db, sistema::LADO_LOGO_CHICO, programa.path(), true));
        QCOMPARE(oscuro->size(), QSize(100, 100));
        QVERIFY(oscuro->styleSheet().contains(QStringLiteral("#4a4a4a")));
    }

    void cambiar_el_logo() {
        QTemporaryDir programa, fotos;
        BaseTemporal base;
        auto db = base.abrir();
        const QString viejo = imagen(programa.filePath(QStringLiteral("logo.jpg")), 10, 10, "JPG");
        db->set_config(QStringLiteral("logo_path"), QStringLiteral("logo.jpg"));
        // Kept so that the refusal below can be checked byte by byte, not just by file name.
        const QByteArray antes = leer(viejo);

        // Records the messages and keeps them from waiting for a click, which would hang the test.
        messagebox::Silenciar s;
        // Not an image: refused before anything is touched.
        const QString falso = fotos.filePath(QStringLiteral("nota.png"));
        // The name ends in .png, so only the content can give it away: checking the extension
        // would let it through.
        escribir(falso, "esto no es una imagen");
        QVERIFY(!sistema::cambiar_logo_a(nullptr, *db, falso, programa.path()));
        QCOMPARE(s.registro().back().tipo, QStringLiteral("error"));
        QCOMPARE(logos_en(programa.path()), QStringList{"logo.jpg"});
        QCOMPARE(leer(viejo), antes);
        // A refusal must leave the setting alone too, or it would name a logo.png that was not
        // stored.
        QCOMPARE(db->get_config(QStringLiteral("logo_path")), QStringLiteral("logo.jpg"));

        const QString bueno = imagen(fotos.filePath(QStringLiteral("Marca.PNG")), 50, 50, "PNG");
        QVERIFY(sistema::cambiar_logo_a(nullptr, *db, bueno, programa.path()));
        QCOMPARE(s.registro().back(), (messagebox::Mensaje{QStringLiteral("info"), QStringLiteral("Logo cambiado"),
                                                          QStringLiteral("El logo nuevo sale en el ticket y en la "
                                                                         "pantalla de inicio.")}));
        // The new logo has another extension, so the setting must change along with the file; left
        // at logo.jpg it would name a file that has been removed.
        QCOMPARE(db->get_config(QStringLiteral("logo_path")), QStringLiteral("logo.png"));
        QCOMPARE(logos_en(programa.path()), QStringList{"logo.png"});

        // Nothing chosen in the picker: nothing changes.
        QVERIFY(!sistema::cambiar_logo(nullptr, *db));
    }

    void atajos_se_leen_normalizados_y_se_escriben_en_su_forma() {
        using A = sistema::Atajos;
        // "ventas" gains the "tab:" prefix, while values that already have "tab:" or "accion:"
        // pass unchanged. F13 is dropped because the keys end at F12, and F4 because its value is
        // a number and not text.
        QCOMPARE(sistema::leer_atajos(QStringLiteral(
                     R"({"F3": "accion:nueva_venta", "F1": "ventas", "F2": "tab:clientes", "F13": "tab:x", "F4": 5})")),
                 (A{{"F1", "tab:ventas"}, {"F2", "tab:clientes"}, {"F3", "accion:nueva_venta"}}));
        // Text that cannot be parsed gives an empty set of shortcuts and no exception, just like
        // an empty setting.
        QCOMPARE(sistema::leer_atajos(QStringLiteral("{no es json")), A{});
        QCOMPARE(sistema::leer_atajos(QString()), A{});
        QCOMPARE(sistema::texto_de_atajos({{"F1", "tab:ventas"}, {"F12", "tab:clientes"}}),
                 QStringLiteral(R"({"F1": "tab:ventas", "F12": "tab:clientes"})"));
        QCOMPARE(sistema::texto_de_atajos({}), QStringLiteral("{}"));
    }

    void el_dialogo_de_atajos() {
        BaseTemporal base;
        auto db = base.abrir();
        // F2 uses the short form and F5 points to a page that is not in DESTINOS, so both need
        // handling when the dialog is filled.
        db->set_config(QStringLiteral("atajos_teclado"), QStringLiteral(R"({"F2": "clientes", "F5": "tab:perdida"})"));
        DialogoAtajos d(nullptr, *db, DESTINOS);
        QCOMPARE(d.windowTitle(), QStringLiteral("Atajos de teclado"));
        QCOMPARE(d.lista(QStringLiteral("F2"))->currentText(), QStringLiteral("👥 Clientes"));
        QCOMPARE(d.lista(QStringLiteral("F5"))->currentText(), sistema::SIN_ASIGNAR);  // not offered this time
        // The three destinations plus the "not assigned" entry, which comes first; index 1 is
        // therefore the first destination, tab:ventas.
        QCOMPARE(d.lista(QStringLiteral("F1"))->count(), 4);
        d.lista(QStringLiteral("F1"))->setCurrentIndex(1);
        d.lista(QStringLiteral("F12"))->setCurrentIndex(1);  // the same page on two keys
        // Called directly on a dialog that was not shown; it stores the setting and also closes
        // with Accepted.
        d.guardar();
        QVERIFY(d.guardado);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // F2 is written back in its full form. F5 disappears, because its list showed "not
        // assigned" when saving. The keys follow their number: in text order F12 would come before
        // F2.
        QCOMPARE(db->get_config(QStringLiteral("atajos_teclado")),
                 QStringLiteral(R"({"F1": "tab:ventas", "F2": "tab:clientes", "F12": "tab:ventas"})"));

        DialogoAtajos otra(nullptr, *db, DESTINOS);
        // Changes only the lists on screen; the stored value waits for guardar().
        otra.quitar_todos();
        // Nothing is stored before "Guardar".
        QCOMPARE(db->get_config(QStringLiteral("atajos_teclado")),
                 QStringLiteral(R"({"F1": "tab:ventas", "F2": "tab:clientes", "F12": "tab:ventas"})"));
        otra.guardar();
        QCOMPARE(db->get_config(QStringLiteral("atajos_teclado")), QStringLiteral("{}"));

        db->set_config(QStringLiteral("atajos_teclado"), QStringLiteral("no es json"));
        DialogoAtajos rota(nullptr, *db, DESTINOS);
        // An unreadable setting must still open the dialog, with no key assigned.
        for (const QString& t : sistema::teclas_de_funcion())
            QCOMPARE(rota.lista(t)->currentText(), sistema::SIN_ASIGNAR);
        // Cancelling writes nothing, so even the unreadable text stays exactly as it was.
        rota.reject();
        QVERIFY(!rota.guardado);
        QCOMPARE(db->get_config(QStringLiteral("atajos_teclado")), QStringLiteral("no es json"));
    }

    void las_teclas_van_de_dos_en_dos() {
        BaseTemporal base;
        auto db = base.abrir();
        DialogoAtajos d(nullptr, *db, DESTINOS);
        // The lists have their final positions only after the dialog is shown and laid out, and
        // the checks below compare x and y.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* f1 = d.lista(QStringLiteral("F1"));
        auto* f2 = d.lista(QStringLiteral("F2"));
        auto* f3 = d.lista(QStringLiteral("F3"));
        auto* f12 = d.lista(QStringLiteral("F12"));
        // F1 and F2 share the first row and F3 starts the next one under F1. F12, an even key,
        // lines up with F2 in the second column.
        QCOMPARE(f1->y(), f2->y());
        QVERIFY(f1->x() < f2->x());
        QVERIFY(f3->y() > f1->y());
        QCOMPARE(f3->x(), f1->x());
        QCOMPARE(f12->x(), f2->x());
        QVERIFY(d.width() >= 560);
    }
};

QTEST_MAIN(TestSistema)
#include "test_sistema_qt.moc"
