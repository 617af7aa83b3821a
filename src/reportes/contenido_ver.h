#pragma once
// The texts of the "Ver" pages (tips, guidelines, about) and the machine diagnosis of
// the compatibility page, scored from 0 to 100.
#include <QString>
#include <optional>
#include <vector>

namespace contenido_ver {

struct Tarjeta {
    QString titulo;
    QString icono;  // key of the card's drawn icon
    QString texto;
};

const std::vector<Tarjeta>& CONSEJOS_SISTEMA();
const std::vector<Tarjeta>& LINEAMIENTOS_SISTEMA();

struct Nosotros {
    QString marca;
    QString subtitulo_marca;
    std::vector<QString> parrafos;
    QString mision_titulo;
    QString mision_texto;
    QString cierre;
};
const Nosotros& NOSOTROS();

struct Parte {
    QString elemento;
    QString descripcion;
    int puntos = 0;
    int maximo = 0;
};
struct Diagnostico {
    int puntaje = 0;
    QString veredicto;
    std::vector<Parte> partes;
};

QString veredicto_de(int puntaje);

// The facts measured; none where a measure could not be made.
struct Hechos {
    std::optional<int> build_windows;
    std::optional<double> ram_gb;
    std::optional<double> disco_libre_gb;
    int ancho = 1920;
    int alto = 1080;
    int escala = 100;
};
Diagnostico diagnosticar(const Hechos& hechos);

// Total physical memory in gigabytes (2^30 bytes), or none.
std::optional<double> _ram_total_gb();
// This machine's facts (the screen's measures are passed in).
Hechos hechos_del_equipo(int ancho, int alto, int escala);

}  // namespace contenido_ver
