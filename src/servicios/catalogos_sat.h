#pragma once
// The two SAT catalogues the customer form, the business information and the
// invoice dialog offer: fiscal regimes and CFDI uses, key and description, in
// the order the SAT lists them. No dependencies, so any layer may include it.
#include <array>

namespace sat {

struct EntradaCatalogo {
    const char* clave;
    const char* descripcion;  // UTF-8
};

inline constexpr std::array<EntradaCatalogo, 9> REGIMENES_FISCALES{{
    {"601", "General de Ley Personas Morales"},
    {"603", "Personas Morales con Fines no Lucrativos"},
    {"606", "Arrendamiento"},
    {"608", "Demás ingresos"},
    {"612", "Personas Físicas con Actividades Empresariales y Profesionales"},
    {"616", "Sin obligaciones fiscales"},
    {"621", "Incorporación Fiscal"},
    {"625", "Régimen de las Actividades Empresariales con ingresos a través de Plataformas Tecnológicas"},
    {"626", "Régimen Simplificado de Confianza (RESICO)"},
}};

inline constexpr std::array<EntradaCatalogo, 5> USOS_CFDI{{
    {"G01", "Adquisición de mercancías"},
    {"G03", "Gastos en general"},
    {"D01", "Honorarios médicos, dentales y gastos hospitalarios"},
    {"S01", "Sin efectos fiscales"},
    {"CP01", "Pagos"},
}};

}  // namespace sat
