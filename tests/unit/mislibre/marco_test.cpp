#include "mislibre/marco.hpp"

#include <gtest/gtest.h>

#include "consola_prueba.hpp"

namespace {

namespace color = pantalla::color;

using prueba::hay;

TEST(Marco, BorradotDibujaMarcoBarraYSaludo) {
    prueba::ConsolaPrueba c;
    borradot(15, 1, "OPCIONES 100% DE PRUEBA", {"Ernesto", 1});
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "cuadrado_borradot_saludo"));
    // The colours left behind are the bar's white on red (4), not the 1 passed as background.
    EXPECT_EQ(c.pantalla().atributo().texto(), 15);
    EXPECT_EQ(c.pantalla().atributo().fondo(), 4);
}

TEST(Marco, ElMarcoTomaLosColoresDelBorradoYElRotuloLosPasados) {
    prueba::ConsolaPrueba c;
    consola::textcolor(7);
    consola::textbackground(0);
    consola::clrscr();
    // The frame keeps the 7 on 0 of the cleared screen; 14 and 1 colour the label on row 24 and
    // stay current afterwards.
    cuadrado(14, 1);
    EXPECT_TRUE(hay(c.pantalla(), 1, 1, "*====", color::gris_claro, color::negro));
    EXPECT_TRUE(hay(c.pantalla(), 79, 19, "|", color::gris_claro, color::negro));
    EXPECT_TRUE(hay(c.pantalla(), 1, 24, "*", color::gris_claro, color::negro));
    EXPECT_TRUE(hay(c.pantalla(), 2, 24, "/____/", color::amarillo, color::azul));
    EXPECT_TRUE(hay(c.pantalla(), 47, 24, "=", color::gris_claro, color::negro));
    EXPECT_EQ(c.pantalla().atributo().texto(), 14);
    EXPECT_EQ(c.pantalla().atributo().fondo(), 1);
}

TEST(Marco, LaBarraDeLasAccionesUsaSuColumnaYSuApertura) {
    prueba::ConsolaPrueba c;
    consola::textcolor(14);
    consola::textbackground(1);
    consola::clrscr();
    barra(38, "APAGADO", {"Ana", 1}, '\xF0');
    EXPECT_EQ(c.pantalla().celda(4, 2).caracter, 0xF0);
    EXPECT_TRUE(hay(c.pantalla(), 5, 2, "Bienvenido, Ana!", color::amarillo, color::rojo));
    // The greeting ends at column 20; 22 plus 16 blanks gives 38, the title column passed.
    EXPECT_TRUE(
        hay(c.pantalla(), 22, 2, std::string(16, ' ') + "APAGADO", color::amarillo, color::rojo));
    EXPECT_TRUE(hay(c.pantalla(), 78, 2, " ", color::amarillo, color::rojo));
    EXPECT_TRUE(hay(c.pantalla(), 1, 2, " ", color::amarillo, color::azul));
    EXPECT_TRUE(hay(c.pantalla(), 79, 2, " ", color::amarillo, color::azul));
}

}  // namespace
