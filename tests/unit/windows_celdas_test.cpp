/*
 * Checks the conversion of screen cells to Windows console cells and back: colours first, then
 * glyphs, with a round trip over the character codes.
 */
#include <gtest/gtest.h>

#include "consola_windows/celdas.hpp"

namespace {

using consola_windows::CeldaConsola;
using pantalla::Atributo;
using pantalla::Celda;

constexpr std::uint16_t inicial = 0x1E;  // the console started yellow on blue

TEST(CeldasWindows, ElAtributoEsElDeDosConLosColoresDeLaConsolaDondeNoHayPropios) {
    EXPECT_EQ(consola_windows::a_consola(Celda{'A', Atributo{0xCF, false, false}, true}, inicial),
              (CeldaConsola{u'A', 0xCF}));
    // With the first flag set, the low digit comes from the console: 0x84 over 0x1E gives 0x8E.
    EXPECT_EQ(consola_windows::a_consola(Celda{'A', Atributo{0x84, true, false}, true}, inicial),
              (CeldaConsola{u'A', 0x8E}));
    // The second flag does the same for the high digit: 0x74 becomes 0x14.
    EXPECT_EQ(consola_windows::a_consola(Celda{'A', Atributo{0x74, false, true}, true}, inicial),
              (CeldaConsola{u'A', 0x14}));
    EXPECT_EQ(consola_windows::a_consola(Celda{}, inicial), (CeldaConsola{u' ', inicial}));
}

TEST(CeldasWindows, CadaCodigoSeMuestraConSuGlifoYSeLeeIgual) {
    EXPECT_EQ(consola_windows::a_consola(Celda{0x01, Atributo{}, true}, 7).caracter, u'☺');
    EXPECT_EQ(consola_windows::a_consola(Celda{0xDB, Atributo{}, true}, 7).caracter, u'█');
    for (int i = 1; i < 256; ++i) {
        if (i == 0x14 || i == 0x15) continue;  // glyphs the upper half shows too
        Celda c{static_cast<std::uint8_t>(i), Atributo{0x4F, false, false}, true};
        // Both flags are false, so 0x4F crosses unmixed with inicial and the whole cell can
        // compare equal.
        EXPECT_EQ(consola_windows::desde_consola(consola_windows::a_consola(c, inicial)), c) << i;
    }
    // A character with no code of its own reads back as a question mark.
    EXPECT_EQ(consola_windows::desde_consola({u'€', 0x07}).caracter, '?');
}

}  // namespace
