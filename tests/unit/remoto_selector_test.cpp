#include <gtest/gtest.h>

#include <string>

#include "casos.hpp"
#include "consola_prueba.hpp"
#include "familia.hpp"
#include "nucleovs.hpp"
#include "nucleoxp.hpp"

namespace {

namespace color = pantalla::color;
namespace scan = pantalla::scan;

using prueba::ConsolaPrueba;

// Both forms of an entry have the same width: '>' pushes the text one column right, and the plain
// form ends in a blank that covers the last letter of the highlighted one.
constexpr const char* primera_resaltada = ">Programar el Ordenador Remoto para que se apague";
constexpr const char* primera_normal = "Programar el Ordenador Remoto para que se apague ";
constexpr const char* segunda_resaltada = ">Anular el Apagado automático Remoto";
constexpr const char* segunda_normal = "Anular el Apagado automático Remoto ";

// 'E' Enter, 'D' down, 'U' up, 'L' left arrow (an extended key the selector does not use),
// anything else that byte.
void tocar(ConsolaPrueba& c, std::string_view guion) {
    for (char k : guion) {
        if (k == 'E')
            c.enter();
        else if (k == 'D')
            c.flecha_abajo();
        else if (k == 'U')
            c.flecha_arriba();
        else if (k == 'L')
            c.extendida(scan::izquierda);
        else
            c.teclas(std::string(1, k));
    }
}

struct Caso {
    const char* nombre;
    const char* guion;
    int elegida;
};

class Selector : public ::testing::TestWithParam<Caso> {};

// The highlight stops at both ends. "UUE" stays on entry 1, and "DDDE" stays on entry 2 where
// wrapping round would have ended elsewhere on the way.
TEST_P(Selector, DevuelveLaEntradaResaltadaSinDarLaVuelta) {
    for (const Familia* f : {&familia_xp(), &familia_vista()}) {
        ConsolaPrueba c;
        tocar(c, GetParam().guion);
        EXPECT_EQ(f->selector(), GetParam().elegida) << f->titulo_menu;
        // Nothing left over shows that ignored keys were consumed too, including both bytes of the
        // left arrow in "DxLE".
        EXPECT_EQ(c.teclas_pendientes(), 0u);
        const auto& p = c.pantalla();
        const int x = f->columna_selector;
        // With two entries, one being highlighted in red means the other must be back to green, so
        // both rows are checked.
        const bool primera = GetParam().elegida == 1;
        EXPECT_TRUE(prueba::hay(p, x, 8, primera ? primera_resaltada : primera_normal,
                                color::amarillo, primera ? color::rojo : color::verde))
            << f->titulo_menu;
        EXPECT_TRUE(prueba::hay(p, x, 9, primera ? segunda_normal : segunda_resaltada,
                                color::amarillo, primera ? color::verde : color::rojo))
            << f->titulo_menu;
    }
}

INSTANTIATE_TEST_SUITE_P(Remoto, Selector,
                         ::testing::Values(Caso{"Enter", "E", 1}, Caso{"AbajoEnter", "DE", 2},
                                           Caso{"AbajoArribaEnter", "DUE", 1},
                                           Caso{"ArribaEnLaPrimera", "UUE", 1},
                                           Caso{"AbajoEnLaSegunda", "DDDE", 2},
                                           Caso{"OtrasTeclasNoMueven", "DxLE", 2}),
                         prueba::por_nombre);

// The selector reads the greeting file itself; XP has no heading and its entries at column 20.
TEST(Remoto, PantallaDelSelectorXp) {
    ConsolaPrueba c;
    c.escribir("c:/windows/MVXPER.KEY", "Ana");
    c.enter();
    EXPECT_EQ(selectorxp(), 1);
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "selector_remoto_xp"));
}

TEST(Remoto, PantallaDelSelectorVistaConSuEncabezadoEnLaFila6) {
    ConsolaPrueba c;
    // Moves to entry 2 first, so the picture holds the second entry highlighted.
    c.flecha_abajo();
    c.enter();
    EXPECT_EQ(selectorvs(), 2);
    EXPECT_TRUE(prueba::hay(c.pantalla(), 10, 6, "******OPCIONES REOMTAS*******", color::amarillo,
                            color::rojo));
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "selector_remoto_vista"));
}

}  // namespace
