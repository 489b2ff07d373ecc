#include "ascii.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "casos.hpp"
#include "consola_prueba.hpp"

namespace {

namespace color = pantalla::color;

using prueba::ConsolaPrueba;

// Rows 1 to 20 full of '#' in light grey on magenta, so every cell a banner writes shows.
void relleno() {
    consola::textcolor(7);
    consola::textbackground(5);
    consola::clrscr();
    for (int y = 1; y <= 20; ++y) {
        consola::gotoxy(1, y);
        consola::cprintf(std::string(80, '#'));
    }
}

// The widths a banner's rows must fill, as its art gives them.
template <std::size_t N>
std::vector<int> anchos(const arte::Arte<N>& filas) {
    // The size in bytes serves as the width in cells, so the art must hold one byte per cell.
    std::vector<int> r;
    for (std::string_view fila : filas) r.push_back(static_cast<int>(fila.size()));
    return r;
}

// dibujar hides the differing parameter lists behind a plain (x, y), while texto and fondo are the
// colours expected on the screen, which may differ from the ones passed in.
struct CasoRotulo {
    const char* nombre;
    std::function<void(int x, int y)> dibujar;
    std::vector<int> anchos;
    std::vector<int> sangrias;  // leading blanks of each row, where the layout relies on them
    int texto;
    int fondo;
};

class Rotulo : public ::testing::TestWithParam<CasoRotulo> {};

TEST_P(Rotulo, CadaFilaEnteraConSusBlancosYNadaMas) {
    const CasoRotulo& caso = GetParam();
    ConsolaPrueba c;
    relleno();
    caso.dibujar(3, 2);
    const pantalla::Pantalla& p = c.pantalla();
    for (std::size_t i = 0; i < caso.anchos.size(); ++i) {
        const int y = 2 + static_cast<int>(i);
        const int fin = 3 + caso.anchos[i];
        EXPECT_EQ(p.celda(2, y).caracter, '#') << "row " << y;
        EXPECT_EQ(p.celda(fin, y).caracter, '#') << "row " << y;
        for (int x = 3; x < fin; ++x) {
            const pantalla::Celda& celda = p.celda(x, y);
            EXPECT_NE(celda.caracter, '#') << x << "," << y;
            EXPECT_EQ(celda.atributo.texto(), caso.texto) << x << "," << y;
            EXPECT_EQ(celda.atributo.fondo(), caso.fondo) << x << "," << y;
        }
        if (!caso.sangrias.empty()) {
            const int primera = 3 + caso.sangrias[i];
            EXPECT_EQ(prueba::texto(p, y, 3, primera - 1),
                      std::string(static_cast<std::size_t>(caso.sangrias[i]), ' '));
            EXPECT_NE(p.celda(primera, y).caracter, ' ') << "row " << y;
        }
    }
    EXPECT_EQ(p.celda(3, 2 + static_cast<int>(caso.anchos.size())).caracter, '#');
    EXPECT_EQ(p.atributo().texto(), caso.texto);
    EXPECT_EQ(p.atributo().fondo(), caso.fondo);
}

// The last case passes background 12 and expects 4, as only the low three bits count (12 & 7 = 4),
// while text colour 14 is kept whole. The other cases expect 5, the background set by relleno.
INSTANTIATE_TEST_SUITE_P(
    Ascii, Rotulo,
    ::testing::Values(
        CasoRotulo{"firma",
                   [](int x, int y) { firma(x, y, 1); },
                   anchos(arte::firma),
                   {4, 3, 3, 3, 3},
                   1,
                   5},
        CasoRotulo{
            "presnta", [](int x, int y) { presnta(x, y, 2); }, anchos(arte::presnta), {}, 2, 5},
        CasoRotulo{
            "corcha", [](int x, int y) { corcha(x, y, 12); }, anchos(arte::corcha), {}, 12, 5},
        CasoRotulo{
            "corchc", [](int x, int y) { corchc(x, y, 12); }, anchos(arte::corchc), {}, 12, 5},
        CasoRotulo{"asciidurmar_fondo_de_tres_bits",
                   [](int x, int y) { asciidurmar(x, y, 14, 12); },
                   anchos(arte::durmar),
                   {4, 3, 2, 1, 0},
                   14,
                   4}),
    prueba::por_nombre);

TEST(Ascii, LaSextaFilaDePresentaBorraLoQueCubre) {
    ConsolaPrueba c;
    relleno();
    presnta(4, 10, 2);
    // Row 15 is the sixth from 10, and its 59 blanks cover columns 4 to 62.
    EXPECT_TRUE(
        prueba::hay(c.pantalla(), 4, 15, std::string(59, ' '), color::verde, color::magenta));
    EXPECT_EQ(c.pantalla().celda(63, 15).caracter, '#');
}

TEST(Ascii, MoverUnaColumnaDejaElBordeViejo) {
    ConsolaPrueba c;
    relleno();
    corchc(10, 3, 12);
    corchc(11, 3, 12);
    // The second drawing starts one column to the right, so column 10 still shows the first one's
    // left edge.
    EXPECT_EQ(prueba::texto(c.pantalla(), 3, 10, 12), "___");
    EXPECT_EQ(prueba::texto(c.pantalla(), 4, 10, 13), "\\\\ \\");
    EXPECT_EQ(prueba::texto(c.pantalla(), 8, 10, 13), "//_/");
    corcha(40, 3, 12);
    corcha(39, 3, 12);
    EXPECT_EQ(prueba::texto(c.pantalla(), 4, 39, 44), "  / //");
    // Moving left leaves the right edge instead: column 42 keeps the old '<' and 43 was never
    // covered.
    EXPECT_EQ(prueba::texto(c.pantalla(), 6, 39, 43), "< <<#");
}

TEST(Ascii, UnaFilaQuePasaDeLaColumna80SigueEnLaSiguiente) {
    ConsolaPrueba c;
    relleno();
    presnta(30, 2, 2);
    // 51 cells to the edge, the other 10 of the first row at the start of row 3, which the
    // second row then writes over from column 30.
    EXPECT_TRUE(prueba::hay(c.pantalla(), 30, 2,
                            "      ____  ____  _____ ____  _____ _   _ _____  _ ", color::verde,
                            color::magenta));
    EXPECT_TRUE(
        prueba::hay(c.pantalla(), 1, 3, std::string(10, ' '), color::verde, color::magenta));
    EXPECT_EQ(c.pantalla().celda(11, 3).caracter, '#');
}

}  // namespace
