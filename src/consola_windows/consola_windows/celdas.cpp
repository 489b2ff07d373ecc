/*
 * Converts cells between the model and the console, both ways.
 */
#include "consola_windows/celdas.hpp"

#include "texto/cp850.hpp"

namespace consola_windows {

using texto::celda_cp850;

using pantalla::Atributo;
using pantalla::Celda;
using texto::glifos_cp850;

CeldaConsola a_consola(const Celda& c, std::uint16_t inicial) {
    const Atributo& a = c.atributo;
    auto frente = static_cast<std::uint16_t>(a.texto_propio ? (inicial & 0x0F) : (a.dos & 0x0F));
    // Bit 7 stays the cell's even over the start background: dos 0x9E with only fondo_propio set
    // and inicial 0x07 gives 0x0E | 0x00 | 0x80 = 0x8E.
    auto fondo = static_cast<std::uint16_t>(a.fondo_propio ? (inicial & 0xF0) : (a.dos & 0x70));
    return {static_cast<char16_t>(glifos_cp850[c.caracter]),
            static_cast<std::uint16_t>(frente | fondo | (a.dos & 0x80))};
}

Celda desde_consola(const CeldaConsola& c) {
    // Both flags are false, so a_consola gives these colours back and not those of inicial.
    return {celda_cp850(c.caracter),
            Atributo{static_cast<std::uint8_t>(c.atributo & 0xFF), false, false}, true};
}

}  // namespace consola_windows
