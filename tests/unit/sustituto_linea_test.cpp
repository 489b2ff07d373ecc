/*
 * Checks how command lines are split into arguments and joined back. One table feeds literal lines
 * to dividir_linea and compares the pieces; a second sends argument lists through unir_linea and
 * splits the result again, so that for those lists the two functions undo each other. Two plain
 * tests then fix what a round trip cannot show: when quotes are left out and when joining is
 * refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casos.hpp"
#include "sustituto/linea.hpp"

namespace {

using sustituto::dividir_linea;
using sustituto::unir_linea;
using Argumentos = std::vector<std::string>;

struct Division {
    const char* nombre;
    const char* linea;
    Argumentos argumentos;
};

class Dividir : public ::testing::TestWithParam<Division> {};

TEST_P(Dividir, ComoWindowsParteLaLinea) {
    EXPECT_EQ(dividir_linea(GetParam().linea), GetParam().argumentos);
}

// The first argument follows rules of its own: c:\a\"b as program name keeps both its backslash
// and its quote. In later arguments backslashes are special only before a quote, where each pair
// gives one backslash and an odd one left over makes the quote literal, so x\\\"y becomes x\"y.
INSTANTIATE_TEST_SUITE_P(
    Linea, Dividir,
    ::testing::Values(
        Division{"vacia", "   \t ", {}},
        Division{
            "blancos_entre_argumentos", "  shutdown \t-s   -t 60 ", {"shutdown", "-s", "-t", "60"}},
        Division{"blancos_dentro", "x \"a  b\tc\"", {"x", "a  b\tc"}},
        Division{"comilla_escapada", "x \"dice \\\"hola\\\"\"", {"x", "dice \"hola\""}},
        Division{"barras_sueltas", "x a\\\\b\\", {"x", "a\\\\b\\"}},
        Division{"barras_pares_ante_comilla", "x \"ruta\\\\\\\\\"", {"x", "ruta\\\\"}},
        Division{"barras_impares_ante_comilla", "x x\\\\\\\"y", {"x", "x\\\"y"}},
        Division{"barras_al_final_de_un_argumento", "x a\\\\ b", {"x", "a\\\\", "b"}},
        Division{"tramos_pegados", "x uno\" dos \"tres", {"x", "uno dos tres"}},
        Division{"comilla_doblada", "x \"a\"\"b\"", {"x", "a\"b"}},
        Division{"tres_comillas_fuera", "x a\"\"\"b", {"x", "a\"b"}},
        Division{"tramo_sin_cerrar", "x \"a b", {"x", "a b"}},
        Division{"comillas_vacias", "x \"\" y", {"x", "", "y"}},
        Division{"acentos", "x \"Apagado automático\"", {"x", "Apagado automático"}},
        Division{"nombre_entre_comillas", "\"mi programa\" -s", {"mi programa", "-s"}},
        Division{"nombre_sin_escapes", "c:\\a\\\"b c", {"c:\\a\\\"b", "c"}},
        Division{"nombre_sigue_tras_la_comilla", "\"a b\"c d", {"a bc", "d"}},
        Division{"nombre_vacio", "\"\" x", {"", "x"}}),
    prueba::por_nombre);

struct Union {
    const char* nombre;
    Argumentos argumentos;
};

class Unir : public ::testing::TestWithParam<Union> {};

TEST_P(Unir, LoUnidoSeDivideEnLoMismo) {
    auto linea = unir_linea(GetParam().argumentos);
    // Reading an empty optional is undefined, so the test has to stop here if joining fails.
    ASSERT_TRUE(linea.has_value());
    EXPECT_EQ(dividir_linea(*linea), GetParam().argumentos) << *linea;
}

// In "a b\\" the blank forces quotes, and the final backslashes then need doubling: left as they
// are, the two before the closing quote would come back as one.
INSTANTIATE_TEST_SUITE_P(Linea, Unir,
                         ::testing::Values(Union{"nada", {}}, Union{"solo_el_nombre_vacio", {""}},
                                           Union{"nombre_con_blancos", {"mi programa", "-s"}},
                                           Union{"nombre_con_barras", {"c:\\dir\\", "a"}},
                                           Union{"argumentos_vacios", {"x", "", ""}},
                                           Union{"blancos", {"x", " a ", "\tb"}},
                                           Union{"comillas", {"x", "\"", "a\"\"b", "\"\"\""}},
                                           Union{"barras_ante_comillas",
                                                 {"x", "a\\\"", "\\\\\"b\\"}},
                                           Union{"barras_al_final_con_blancos", {"x", "a b\\\\"}},
                                           Union{"barras_sin_comillas", {"x", "\\\\servidor\\c$"}}),
                         prueba::por_nombre);

// \\pc stays bare because its backslashes precede no quote; only the argument with a blank is
// wrapped.
TEST(Linea, SinComillasLoQueNoLasNecesita) {
    EXPECT_EQ(unir_linea({"shutdown", "-m", "\\\\pc", "-c", "a b"}),
              "shutdown -m \\\\pc -c \"a b\"");
}

// A quote in the program name is refused with an empty optional, whereas later arguments may
// contain quotes and survive the round trip.
TEST(Linea, NingunNombreDeProgramaLlevaComillas) {
    EXPECT_FALSE(unir_linea({"a\"b", "x"}).has_value());
}

}  // namespace
