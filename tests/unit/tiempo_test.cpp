/*
 * Checks that each screen asking for a delay puts its three prompts in the right rows and colours.
 * Each case queues the keys that lead to the questions, then an hour and a minute, and runs the
 * action until it asks for a key that is not there. The exception leaves the screen as it stood at
 * the third prompt, so the test can compare texts, colours and cursor on it.
 */
#include "tiempo.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "casos.hpp"
#include "consola_prueba.hpp"
#include "familia.hpp"
#include "nucleo.hpp"
#include "remoto.hpp"

namespace {

namespace color = pantalla::color;

using prueba::ConsolaPrueba;
using prueba::hay;

// The three prompts of a delay, as each screen that asks for one draws them: its first row, the
// colour of each prompt and of what is typed after it.
struct CasoEntradaDeTiempo {
    const char* nombre;
    std::function<void(ConsolaPrueba&)> abrir;  // types what comes before the hours
    std::function<void()> accion;
    // Row of the hours prompt; the minutes and the seconds are expected one and two rows below it.
    int fila;
    std::array<int, 3> colores;
    int eco;
};

class EntradaDeTiempo : public ::testing::TestWithParam<CasoEntradaDeTiempo> {};

// Hours and minutes typed, the seconds still awaited: the cursor waits after the third prompt.
TEST_P(EntradaDeTiempo, TresPreguntasEnSuFilaYSusColores) {
    const CasoEntradaDeTiempo& caso = GetParam();
    ConsolaPrueba c;
    // The keys are read in the order they are typed here, so what opens the screen has to go in
    // before the two numbers.
    caso.abrir(c);
    c.linea("1");
    c.linea("2");
    // With no seconds typed, the action cannot get past the third prompt: the exception is the
    // expected way out, and a normal return fails the test.
    EXPECT_THROW(caso.accion(), prueba::SinTeclas);
    const pantalla::Pantalla& p = c.pantalla();
    const int y = caso.fila;
    EXPECT_TRUE(hay(p, 2, y, "Escribe las horas: ", caso.colores[0], color::azul));
    // The echo starts where the prompt ends: 19 characters from column 2 lead to column 21, and
    // likewise 21 characters give 23 for the minutes and 22 give 24 for the seconds.
    EXPECT_TRUE(hay(p, 21, y, "1", caso.eco, color::azul));
    EXPECT_TRUE(hay(p, 2, y + 1, "Escribe los minutos: ", caso.colores[1], color::azul));
    EXPECT_TRUE(hay(p, 23, y + 1, "2", caso.eco, color::azul));
    EXPECT_TRUE(hay(p, 2, y + 2, "Escribe los segundos: ", caso.colores[2], color::azul));
    EXPECT_EQ(std::pair(p.x(), p.y()), std::pair(24, y + 2));
}

const auto nada = [](ConsolaPrueba&) {};

INSTANTIATE_TEST_SUITE_P(
    Tiempo, EntradaDeTiempo,
    ::testing::Values(CasoEntradaDeTiempo{"programar_el_apagado",
                                          nada,
                                          [] {
                                              nucleo::durmar(familia_xp(), {"", 0});
                                          },
                                          5,
                                          {color::magenta, color::amarillo, color::verde_claro},
                                          color::blanco},
                      CasoEntradaDeTiempo{"cerrar_la_sesion",
                                          nada,
                                          [] {
                                              nucleo::cerrar(familia_vista(), {"", 0});
                                          },
                                          6,
                                          {color::rojo, color::amarillo, color::magenta},
                                          color::amarillo},
                      CasoEntradaDeTiempo{"apagar_otro_ordenador",
                                          [](ConsolaPrueba& c) {
                                              // This case needs two more answers than the others,
                                              // and its prompts start lower, at row 9.
                                              c.enter();  // the remote selector's first entry
                                              c.linea("pc1");
                                          },
                                          [] {
                                              remoto::remoto(familia_xp(), {"", 0});
                                          },
                                          9,
                                          {color::magenta, color::amarillo, color::verde_claro},
                                          color::blanco}),
    prueba::por_nombre);

}  // namespace
