#include "mislibre/intro.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "consola_prueba.hpp"

namespace {

namespace scan = pantalla::scan;

TEST(Intro, ElUltimoCuadroDejaTrazasSobreLoQueHabiaEnPantalla) {
    prueba::ConsolaPrueba c;
    present();
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "intro_ultimo_cuadro"));
    // Left by the opening glyph's first frame; nothing drawn later covers them.
    const pantalla::Celda& barra = c.pantalla().celda(63, 11);
    const pantalla::Celda& invertida = c.pantalla().celda(63, 15);
    EXPECT_EQ(barra.caracter, '/');
    EXPECT_EQ(invertida.caracter, '\\');
    EXPECT_EQ(barra.atributo.texto(), 12);
    EXPECT_EQ(invertida.atributo.texto(), 12);
    EXPECT_TRUE(barra.atributo.fondo_propio);
}

TEST(Intro, PresentaApareceCuandoLaAperturaLlegaALaColumna27) {
    prueba::ConsolaPrueba c;
    present();
    // One flush per pause: the 33rd frame (opening glyph at 27) is the 33rd picture.
    ASSERT_GE(c.cuadros().size(), 33u);
    const pantalla::Pantalla& anterior = c.cuadros()[31].pantalla;
    const pantalla::Pantalla& cuadro = c.cuadros()[32].pantalla;
    // PRESENTA's blank sixth row wipes the trail the closing glyph left on row 15.
    EXPECT_EQ(anterior.celda(5, 15).caracter, '/');
    EXPECT_EQ(cuadro.celda(5, 15).caracter, ' ');
    EXPECT_TRUE(prueba::igual_a_imagen(cuadro, "intro_aparece_presenta"));
}

TEST(Intro, LaPantallaDeTituloEsRojaSobreAzulAunqueElRotuloDejeAmarillo) {
    prueba::ConsolaPrueba c;
    EXPECT_EQ(presenta(), 0);
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "titulo_pantalla"));
    EXPECT_EQ(c.pantalla().atributo().texto(), 15);
    EXPECT_EQ(c.pantalla().atributo().fondo(), 1);
    EXPECT_EQ(c.pantalla().x(), 1);
    EXPECT_EQ(c.pantalla().y(), 18);
}

TEST(Intro, DuraLoMismoPulseLoQuePulseYNoLeeTeclas) {
    prueba::ConsolaPrueba c;
    c.teclas("\r\x1B q");
    c.extendida(scan::arriba);
    presenta();
    std::vector<int> esperadas(56, 30);
    esperadas.push_back(3000);
    esperadas.push_back(3000);
    EXPECT_EQ(c.esperas(), esperadas);
    EXPECT_EQ(c.reloj(), 56 * 30 + 3000 + 3000);
    EXPECT_EQ(c.teclas_pendientes(), 6u);
}

}  // namespace
