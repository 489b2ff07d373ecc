// The screen model's cells as the Windows console holds them. The console's attribute byte is
// the DOS attribute byte and its cells are the PC's cells, so the mapping is one to one. Pure
// and free of the Windows headers, so that it is tested on any machine.
#pragma once

#include <cstdint>

#include "pantalla/pantalla.hpp"

namespace consola_windows {

// A cell as the console's CHAR_INFO holds it.
struct CeldaConsola {
    char16_t caracter = u' ';
    std::uint16_t atributo = 0x07;
    friend bool operator==(const CeldaConsola&, const CeldaConsola&) = default;
};

// How the console shows a cell of the model: its PC glyph, in the program's own colours and
// in the console's start colours (`inicial`) where the program set none.
CeldaConsola a_consola(const pantalla::Celda& c, std::uint16_t inicial);
// A cell read back from the console, as the byte that draws what it shows.
pantalla::Celda desde_consola(const CeldaConsola& c);

}  // namespace consola_windows
