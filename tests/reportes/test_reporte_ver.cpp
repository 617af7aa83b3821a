// The "Ver" pages' images and the machine diagnosis: score colours, the about page's
// band with and without the maker's logo, the card icons, and the points of each measure.
#include "base/rutas.h"
#include "reportes/contenido_ver.h"
#include "reportes/reporte_ver.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace contenido_ver;

namespace {

// With DORVENA_GALERIA set to a folder, the image is saved there for a person to look at.
const QImage& guardar(const QImage& img, const QString& nombre) {
    // The variable is read on each call, and when it is unset or empty nothing is written. The
    // result of save is ignored, so a missing folder cannot fail a test. The image comes back by
    // reference so that a call can wrap an expression; a caller that passes a temporary has to
    // copy it in the same statement, as sin_logo does.
    const QString carpeta = qEnvironmentVariable("DORVENA_GALERIA");
    if (!carpeta.isEmpty()) img.save(carpeta + QLatin1Char('/') + nombre + QStringLiteral(".png"));
    return img;
}

// Searches rows y0 to y1 - 1, and a negative y1 means down to the bottom. The match is exact, so
// the blended pixels on the edge of a letter do not count; only a solid area or stroke of the
// colour does.
bool tiene_color(const QImage& img, const QColor& c, int y0 = 0, int y1 = -1) {
    if (y1 < 0) y1 = img.height();
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c) return true;
    return false;
}

// The score is set by hand and does not come from the parts, which add up to 25 of 60 whatever
// puntaje is. One part has no points and the other has full marks, so both extremes are on the
// page at any score.
Diagnostico con_puntaje(int puntaje) {
    Diagnostico d;
    d.puntaje = puntaje;
    d.veredicto = veredicto_de(puntaje);
    d.partes = {{QStringLiteral("Sistema operativo"), QStringLiteral("x"), 0, 35},
                {QStringLiteral("Pantalla"), QStringLiteral("y"), 25, 25}};
    return d;
}

// Draws the page with the program's own texts. Two calls differ only in what the base folder holds
// at that moment, which is what the logo test relies on.
QImage nosotros() {
    const Nosotros& n = NOSOTROS();
    return reporte::generar_nosotros_imagen(n.marca, n.subtitulo_marca, QStringLiteral("Mi Pastelería"), n.parrafos,
                                            n.mision_titulo, n.mision_texto, n.cierre);
}

}  // namespace

class PruebaReporteVer : public QObject {
    Q_OBJECT

private slots:
    // Green needs every point: 99 of 100 is still amber, and red is for 0 alone. With 0 of 0 both
    // ends apply and full marks win, so that check has to come before the one for zero.
    void colores_del_puntaje_data() {
        QTest::addColumn<int>("pts");
        QTest::addColumn<int>("maximo");
        QTest::addColumn<QString>("color");
        QTest::newRow("100") << 100 << 100 << "#2e7d32";
        QTest::newRow("99") << 99 << 100 << "#f59e0b";
        QTest::newRow("0") << 0 << 100 << "#c62828";
        QTest::newRow("0 de 35") << 0 << 35 << "#c62828";
        QTest::newRow("20 de 35") << 20 << 35 << "#f59e0b";
        QTest::newRow("35 de 35") << 35 << 35 << "#2e7d32";
        QTest::newRow("sin maximo") << 0 << 0 << "#2e7d32";
    }
    void colores_del_puntaje() {
        QFETCH(int, pts);
        QFETCH(int, maximo);
        QFETCH(QString, color);
        QCOMPARE(reporte::_color_por_puntaje(pts, maximo), color);
    }

    // The colours are looked for over the whole page, so the negative checks hold only while
    // nothing else, such as the rows of the parts, is painted with these two fills. Amber is
    // recognised by the absence of both.
    void la_caja_del_puntaje_toma_su_color() {
        const QImage verde = reporte::generar_compatibilidad_imagen(QStringLiteral("Mi Pastelería"), 900, con_puntaje(100));
        const QImage ambar = reporte::generar_compatibilidad_imagen(QStringLiteral("Mi Pastelería"), 900, con_puntaje(99));
        guardar(ambar, QStringLiteral("img_compatibilidad"));
        const QImage rojo = reporte::generar_compatibilidad_imagen(QStringLiteral("Mi Pastelería"), 900, con_puntaje(0));
        const QImage sin = reporte::generar_compatibilidad_imagen(QStringLiteral("Mi Pastelería"), 900, std::nullopt);
        QVERIFY(tiene_color(verde, QColor("#f0fdf4")) && !tiene_color(verde, QColor("#fef2f2")));
        QVERIFY(!tiene_color(ambar, QColor("#f0fdf4")) && !tiene_color(ambar, QColor("#fef2f2")));
        QVERIFY(tiene_color(rojo, QColor("#fef2f2")));
        QVERIFY(sin.height() < ambar.height());  // without a diagnosis the page ends after the limitation box
        QCOMPARE(sin.width(), 900);
    }

    // The base folder is a new, empty temporary one, so the first drawing finds no logo; the
    // second finds the one saved in between.
    void nosotros_sin_y_con_el_logo_del_fabricante() {
        QTemporaryDir programa;
        rutas::fijar_base_dir(programa.path());
        const QImage sin_logo = guardar(nosotros(), QStringLiteral("img_nosotros"));
        // Column 5 lies left of the text. Row 129 is still band and row 131 is past it, which
        // fixes the band's height at about 130.
        QCOMPARE(sin_logo.pixelColor(5, 5), QColor("#1565c0"));
        QCOMPARE(sin_logo.pixelColor(5, 129), QColor("#1565c0"));
        QVERIFY(sin_logo.pixelColor(5, 131) != QColor("#1565c0"));
        QVERIFY(tiene_color(sin_logo, Qt::white, 22, 75));             // the name before its hyphen
        QVERIFY(tiene_color(sin_logo, QColor("#90caf9"), 22, 75));     // the hyphen and the rest
        // A plain red logo can be recognised after scaling. Its height of 100 is drawn as 250, and
        // the grey line below falls at 250 + 40 = 290.
        QImage logo(400, 100, QImage::Format_RGB32);
        logo.fill(QColor("#ff0000"));
        QVERIFY(logo.save(reporte::LOGO_NUBRATESK()));
        const QImage con_logo = nosotros();
        // Cleared before the checks below, because a failed QCOMPARE leaves the method at once and
        // the folder is deleted with programa.
        rutas::fijar_base_dir(QString());
        QCOMPARE(con_logo.pixelColor(5, 290), QColor("#dddddd"));  // a logo 250 high plus 40
        QVERIFY(con_logo.pixelColor(450, 30).red() > 200 && con_logo.pixelColor(450, 30).green() < 60);
        QVERIFY(!tiene_color(con_logo, QColor("#1565c0"), 0, 100));
    }

    void iconos_de_las_tarjetas() {
        auto tarjeta = [](const QString& icono) {
            return reporte::generar_consejo_imagen(QStringLiteral("Mi Pastelería"), 3, 6, QStringLiteral("Título"),
                                                   QStringLiteral("Texto de la tarjeta."), icono, 640,
                                                   QStringLiteral("Lineamientos"), QStringLiteral("Lineamiento"));
        };
        // Every card drawn by the lambda is the same except for its icon, so two images that
        // differ can differ only because of it.
        QCOMPARE(reporte::ICONOS_CONSEJOS().size(), size_t(13));
        const QImage alerta = tarjeta(QStringLiteral("alertas"));
        QCOMPARE(tarjeta(QStringLiteral("no_existe")), alerta);  // an unknown key draws the warning
        QVERIFY(tarjeta(QStringLiteral("monitor")) != alerta);
        QCOMPARE(alerta.width(), 640);
        QCOMPARE(alerta.pixelColor(320, 104), QColor("#eaf1fb"));  // the icon's circle
        // A misspelt key would not fail when drawn, since it falls back to the warning icon; it
        // has to be caught here.
        for (const Tarjeta& t : CONSEJOS_SISTEMA()) QVERIFY2(reporte::ICONOS_CONSEJOS().count(t.icono), qPrintable(t.icono));
        // A title wider than the card wraps instead of running off both edges.
        const QImage largo = reporte::generar_consejo_imagen(
            QStringLiteral("Mi Pastelería"), 21, 35, CONSEJOS_SISTEMA().at(20).titulo, CONSEJOS_SISTEMA().at(20).texto,
            CONSEJOS_SISTEMA().at(20).icono);
        guardar(largo, QStringLiteral("img_consejo_21"));
        // Text that ran past the card would leave marks in the first or last column of these rows,
        // where the title is.
        for (int y = 210; y < 250; ++y) {
            QCOMPARE(largo.pixelColor(0, y), QColor(Qt::white));
            QCOMPARE(largo.pixelColor(largo.width() - 1, y), QColor(Qt::white));
        }
        QCOMPARE(CONSEJOS_SISTEMA().size(), size_t(35));
        QCOMPARE(LINEAMIENTOS_SISTEMA().size(), size_t(6));
    }

    // The rows sit at the edges of each step: build 22000 gives 35 and 21999 gives 20. A fact that
    // could not be read, written as -1, gets a middle score and not zero: 20, 15 or 8.
    void puntos_del_diagnostico_data() {
        QTest::addColumn<QString>("parte");
        QTest::addColumn<int>("valor_entero");  // build, MB of RAM, MB free, or width*10000+height*10+scale code
        QTest::addColumn<int>("puntos");
        QTest::newRow("build 22000") << "so" << 22000 << 35;
        QTest::newRow("build 21999") << "so" << 21999 << 20;
        QTest::newRow("sin build") << "so" << -1 << 20;
        QTest::newRow("8.0 GB") << "ram" << 8000 << 25;
        QTest::newRow("7.9 GB") << "ram" << 7900 << 15;
        QTest::newRow("3.9 GB") << "ram" << 3900 << 0;
        QTest::newRow("RAM desconocida") << "ram" << -1 << 15;
        QTest::newRow("1.0 GB libre") << "disco" << 1000 << 15;
        QTest::newRow("0.2 GB libre") << "disco" << 200 << 8;
        QTest::newRow("0.19 GB libre") << "disco" << 190 << 0;
        QTest::newRow("disco desconocido") << "disco" << -1 << 8;
    }
    void puntos_del_diagnostico() {
        QFETCH(QString, parte);
        QFETCH(int, valor_entero);
        QFETCH(int, puntos);
        Hechos h;
        // Thousandths become gigabytes with 1000 and not 1024, so 7900 is 7.9. A negative figure
        // becomes an empty optional.
        const std::optional<double> valor =
            valor_entero < 0 ? std::nullopt : std::optional<double>(valor_entero / 1000.0);
        int indice = 0;
        if (parte == QLatin1String("so")) {
            if (valor_entero >= 0) h.build_windows = valor_entero;
        } else if (parte == QLatin1String("ram")) {
            h.ram_gb = valor;
            indice = 1;
        } else {
            h.disco_libre_gb = valor;
            indice = 2;
        }
        // The parts come in a fixed order: system, memory, disk, screen. The facts left unset do
        // not change the part under test.
        QCOMPARE(diagnosticar(h).partes.at(indice).puntos, puntos);
    }

    // Scaling costs points: the same 1920x1080 drops from 25 to 20 at 125 %. The number of pixels
    // does not decide alone, as 1280x1024 has more than 1366x768 and gets 5 against 17.
    void puntos_de_la_pantalla_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<int>("escala");
        QTest::addColumn<int>("puntos");
        QTest::newRow("1920x1080 al 100") << 1920 << 1080 << 100 << 25;
        QTest::newRow("1920x1080 al 125") << 1920 << 1080 << 125 << 20;
        QTest::newRow("1366x768 al 100") << 1366 << 768 << 100 << 17;
        QTest::newRow("1280x1024 al 100") << 1280 << 1024 << 100 << 5;
    }
    void puntos_de_la_pantalla() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(int, escala);
        QFETCH(int, puntos);
        Hechos h;
        h.ancho = ancho;
        h.alto = alto;
        h.escala = escala;
        const Parte p = diagnosticar(h).partes.at(3);
        QCOMPARE(p.puntos, puntos);
        // The text gives the real pixels and the scale apart, not the size that results from
        // scaling.
        QCOMPARE(p.descripcion, QStringLiteral("%1 x %2 px, escala de Windows al %3%").arg(ancho).arg(alto).arg(escala));
    }

    // 90, 75, 50 and 25 are the lowest scores of their sentences; 24 falls to the last one.
    void veredictos() {
        QCOMPARE(veredicto_de(90), QStringLiteral("Excelente: este equipo supera los requisitos recomendados."));
        QCOMPARE(veredicto_de(75), QStringLiteral("Bueno: este equipo cumple los requisitos recomendados."));
        QCOMPARE(veredicto_de(50), QStringLiteral("Aceptable: cumple los mínimos, pero no todos los recomendados."));
        QCOMPARE(veredicto_de(25),
                 QStringLiteral("Limitado: no cumple varios requisitos mínimos; el programa puede ir lento o verse mal."));
        QCOMPARE(veredicto_de(24), QStringLiteral("Este equipo no cumple los requisitos mínimos."));
        // Full marks are 35 for the system, 25 for memory, 15 for disk and 25 for the screen,
        // which make 100.
        Hechos h{22631, 16.0, 50.0, 1920, 1080, 100};
        const Diagnostico d = diagnosticar(h);
        QCOMPARE(d.puntaje, 100);
        QCOMPARE(d.veredicto, veredicto_de(90));
        QCOMPARE(d.partes.at(0).descripcion, QStringLiteral("Windows 11 (build 22631), 64 bits"));
        QCOMPARE(d.partes.at(1).descripcion, QStringLiteral("16.0 GB"));
        QCOMPARE(d.partes.at(2).descripcion, QStringLiteral("50.0 GB libres"));
    }

    // The facts of this machine: memory and disk are read here (Linux), the build is not Windows's.
    void hechos_de_esta_maquina() {
        // Only the screen is passed in. The limits below are loose because memory and disk depend
        // on the machine that runs the test.
        const Hechos h = hechos_del_equipo(1920, 1080, 100);
        QVERIFY(h.ram_gb && *h.ram_gb > 0.1);
        QVERIFY(h.disco_libre_gb && *h.disco_libre_gb >= 0);
#ifndef _WIN32
        QVERIFY(!h.build_windows);
        QCOMPARE(diagnosticar(h).partes.at(0).descripcion, QStringLiteral("No se pudo detectar"));
#endif
    }
};

QTEST_MAIN(PruebaReporteVer)
#include "test_reporte_ver.moc"
