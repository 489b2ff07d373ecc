/*
 * Exercises a text screen of 80 columns by 25 rows held in memory: colour arithmetic, cursor
 * moves, scrolling and erasing. Each test builds its own Pantalla, so nothing carries over between
 * them, then drives it and reads back cells and cursor, both counted from 1. The tests contrast
 * two ways of writing: escribir_con_atributo stamps the current colours on the cells, while
 * escribir_simple keeps the colours already there and treats a line feed differently.
 */
#include "pantalla/pantalla.hpp"

#include <gtest/gtest.h>

#include "casos.hpp"

namespace {

using pantalla::Pantalla;

// The first two numbers go into the setters; the `_visto` pair and the blink flag are what the
// attribute must report back.
struct CasoColor {
    const char* nombre;
    int texto;
    int fondo;
    int texto_visto;
    int fondo_visto;
    bool parpadeo;
};

class Colores : public ::testing::TestWithParam<CasoColor> {};

TEST_P(Colores, LaAritmeticaDelAtributo) {
    const CasoColor& c = GetParam();
    Pantalla p;
    p.textcolor(c.texto);
    p.textbackground(c.fondo);
    EXPECT_EQ(p.atributo().texto(), c.texto_visto);
    EXPECT_EQ(p.atributo().fondo(), c.fondo_visto);
    EXPECT_EQ(p.atributo().parpadeo(), c.parpadeo);
}

// Text keeps its low four bits and takes blink from bit 0x80: 0x8E gives 14 with blink, 0x1F gives
// 15 without. Background keeps three bits, so 15 becomes 7, 12 becomes 4 and 9 becomes 1, and its
// dropped high bit must not turn blink on.
INSTANTIATE_TEST_SUITE_P(
    Pantalla, Colores,
    ::testing::Values(CasoColor{"amarillo_sobre_azul", 14, 1, 14, 1, false},
                      CasoColor{"fondo_15_se_ve_7", 4, 15, 4, 7, false},
                      CasoColor{"fondo_12_se_ve_4", 15, 12, 15, 4, false},
                      CasoColor{"fondo_9_se_ve_1", 1, 9, 1, 1, false},
                      CasoColor{"texto_15_sin_parpadeo", 15, 0, 15, 0, false},
                      CasoColor{"texto_con_bit_de_parpadeo", 0x8E, 2, 14, 2, true},
                      CasoColor{"texto_fuera_de_rango_se_recorta", 0x1F, 3, 15, 3, false}),
    prueba::por_nombre);

TEST(Pantalla, ElTextoYElFondoSonIndependientesYEmpiezanConLosDelTerminal) {
    Pantalla p;
    EXPECT_TRUE(p.atributo().texto_propio);
    EXPECT_TRUE(p.atributo().fondo_propio);
    p.textcolor(12);
    EXPECT_FALSE(p.atributo().texto_propio);
    EXPECT_TRUE(p.atributo().fondo_propio);
    p.textbackground(1);
    // A second text change, made after the background is set, must leave that background at 1.
    p.textcolor(3);
    EXPECT_EQ(p.atributo().fondo(), 1);
    EXPECT_FALSE(p.atributo().fondo_propio);
}

TEST(Pantalla, EmpiezaSinNingunaCeldaConocida) {
    Pantalla p;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) ASSERT_FALSE(p.celda(x, y).conocida);
}

TEST(Pantalla, ClrscrBorraEnElAtributoActualYVaAlOrigen) {
    Pantalla p;
    p.gotoxy(40, 12);
    p.textcolor(14);
    p.textbackground(4);
    p.clrscr();
    EXPECT_EQ(p.x(), 1);
    EXPECT_EQ(p.y(), 1);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            const auto& c = p.celda(x, y);
            ASSERT_TRUE(c.conocida);
            ASSERT_EQ(c.caracter, ' ');
            ASSERT_EQ(c.atributo.texto(), 14);
            ASSERT_EQ(c.atributo.fondo(), 4);
        }
}

TEST(Pantalla, GotoxyFueraDeLaPantallaSeIgnora) {
    Pantalla p;
    p.gotoxy(10, 5);
    // One bad coordinate is enough to drop the whole move: {81, 5} leaves the cursor at column 10
    // instead of clamping it to 80.
    for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-3, -3}}) {
        p.gotoxy(x, y);
        EXPECT_EQ(p.x(), 10);
        EXPECT_EQ(p.y(), 5);
    }
    p.gotoxy(80, 25);
    EXPECT_EQ(p.x(), 80);
    EXPECT_EQ(p.y(), 25);
}

TEST(Pantalla, ConAtributo13VaALaColumna1Y10BajaEnLaMismaColumna) {
    Pantalla p;
    p.textcolor(2);
    p.gotoxy(5, 3);
    // After "ab" the cursor stands at column 7, which the line feed keeps, so "cd" fills columns 7
    // and 8 of row 4.
    p.escribir_con_atributo("ab\ncd\rZ");
    EXPECT_EQ(p.celda(5, 3).caracter, 'a');
    EXPECT_EQ(p.celda(6, 3).caracter, 'b');
    EXPECT_EQ(p.celda(7, 4).caracter, 'c');  // down one row, same column
    EXPECT_EQ(p.celda(8, 4).caracter, 'd');
    EXPECT_EQ(p.celda(1, 4).caracter, 'Z');  // 13: column 1 of the same row
    EXPECT_EQ(p.x(), 2);
    EXPECT_EQ(p.y(), 4);
    EXPECT_EQ(p.celda(7, 4).atributo.texto(), 2);
}

TEST(Pantalla, ConAtributoPasaDeLaColumna80ALaFilaSiguiente) {
    Pantalla p;
    p.gotoxy(79, 7);
    p.escribir_con_atributo("xyz");
    EXPECT_EQ(p.celda(79, 7).caracter, 'x');
    EXPECT_EQ(p.celda(80, 7).caracter, 'y');
    EXPECT_EQ(p.celda(1, 8).caracter, 'z');
    EXPECT_EQ(p.x(), 2);
    EXPECT_EQ(p.y(), 8);
}

TEST(Pantalla, AbajoDelTodoSubeLaPantallaYRellenaLaFilaNueva) {
    Pantalla p;
    p.textbackground(1);
    p.clrscr();
    p.gotoxy(1, 1);
    p.escribir_con_atributo("primera");
    p.gotoxy(1, 25);
    p.escribir_con_atributo("ultima");
    p.textbackground(4);
    p.gotoxy(80, 25);
    // The first character takes the bottom right corner and the second needs a row below it, which
    // forces the scroll.
    p.escribir_con_atributo("#!");
    EXPECT_EQ(p.celda(1, 24).caracter, 'u');  // the old last row moved up
    EXPECT_EQ(p.celda(80, 24).caracter, '#');
    EXPECT_EQ(p.celda(1, 25).caracter, '!');
    // Column 2 is checked because column 1 holds the '!', whose colour would prove nothing about
    // the fill.
    EXPECT_EQ(p.celda(2, 25).atributo.fondo(), 4);  // the new row in the current colours
    EXPECT_NE(p.celda(1, 1).caracter, 'p');         // the first row left the screen
    p.gotoxy(3, 25);
    // A line feed on the last row scrolls too, still keeping column 3.
    p.escribir_con_atributo("\n");
    EXPECT_EQ(p.y(), 25);
    EXPECT_EQ(p.x(), 3);
    EXPECT_EQ(p.celda(1, 24).caracter, '!');
}

TEST(Pantalla, LaSalidaSimpleConservaLosColoresDeLasCeldas) {
    Pantalla p;
    p.textcolor(4);
    p.textbackground(1);
    p.clrscr();
    p.textcolor(14);  // the current colour must not reach the cells
    p.gotoxy(3, 2);
    p.escribir_simple("hola\nmundo");
    EXPECT_EQ(p.celda(3, 2).caracter, 'h');
    EXPECT_EQ(p.celda(3, 2).atributo.texto(), 4);
    EXPECT_EQ(p.celda(1, 3).caracter, 'm');  // "\n" is a new line at column 1
    EXPECT_EQ(p.celda(1, 3).atributo.texto(), 4);
    EXPECT_EQ(p.x(), 6);
    EXPECT_EQ(p.y(), 3);
}

TEST(Pantalla, LaSalidaSimpleSobreCeldasDesconocidasUsaLosColoresDelTerminal) {
    Pantalla p;
    p.textcolor(12);
    p.escribir_simple("x");
    const auto& c = p.celda(1, 1);
    EXPECT_TRUE(c.conocida);
    EXPECT_TRUE(c.atributo.texto_propio);
    EXPECT_TRUE(c.atributo.fondo_propio);
    // Writing makes known only the cell it touches, not its neighbour.
    EXPECT_FALSE(p.celda(2, 1).conocida);
}

TEST(Pantalla, RetrocederBorraLaCeldaAnteriorTambienAlPrincipioDeFila) {
    Pantalla p;
    p.gotoxy(80, 4);
    // 'a' lands on column 80 of row 4 and 'b' wraps to column 1 of row 5, so the second step back
    // has to cross the row boundary.
    p.escribir_simple("ab");
    p.retroceder();
    EXPECT_EQ(p.celda(1, 5).caracter, ' ');
    EXPECT_EQ(p.x(), 1);
    EXPECT_EQ(p.y(), 5);
    p.retroceder();
    EXPECT_EQ(p.celda(80, 4).caracter, ' ');
    EXPECT_EQ(p.x(), 80);
    EXPECT_EQ(p.y(), 4);
}

}  // namespace
