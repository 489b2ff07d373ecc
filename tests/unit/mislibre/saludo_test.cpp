#include "mislibre/saludo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "casos.hpp"
#include "consola_prueba.hpp"
#include "mislibre/marco.hpp"

namespace {

namespace color = pantalla::color;

using prueba::hay;

// cargarnom takes no path, so this has to match the one it opens; written elsewhere, the file
// would count as missing.
constexpr const char* archivo_saludo = "c:/windows/MVXPER.KEY";
constexpr const char* titulo = "OPCIONES DE PRUEBA";

struct Trozo {
    int x;
    int y;
    std::string texto;  // UTF-8
    int fondo;          // the text colour is always 15
};

struct CasoSaludo {
    const char* nombre;
    std::optional<std::string> archivo;  // nothing: the file is missing
    int bandera;                         // what cargarnom gives
    std::string nxm;                     // the greeting text afterwards
    std::vector<Trozo> trozos;
};

class Saludo : public ::testing::TestWithParam<CasoSaludo> {};

TEST_P(Saludo, SeLeeYSeMuestraEnLaBarra) {
    const CasoSaludo& caso = GetParam();
    prueba::ConsolaPrueba c;
    if (caso.archivo) c.escribir(archivo_saludo, *caso.archivo);
    std::string nxm = "previo";
    int cpn = cargarnom(nxm);
    EXPECT_EQ(cpn, caso.bandera);
    EXPECT_EQ(nxm, caso.nxm);
    borradot(15, 1, titulo, {nxm, cpn});
    for (const Trozo& t : caso.trozos)
        EXPECT_TRUE(hay(c.pantalla(), t.x, t.y, t.texto, 15, t.fondo));
}

// Column 2 plus 28 blanks puts the title at column 30, with nothing where the greeting would go.
const std::string sin_saludo = std::string(28, ' ') + titulo;

INSTANTIATE_TEST_SUITE_P(
    Mislibre, Saludo,
    ::testing::Values(
        CasoSaludo{"nombre_de_siete_letras",
                   "Ernesto",
                   1,
                   "Ernesto",
                   {{2, 2, "  ¡Bienvenido, Ernesto!     OPCIONES DE PRUEBA", 4}}},
        CasoSaludo{"archivo_vacio",
                   "",
                   1,
                   "",
                   {{2, 2, "  ¡Bienvenido, !            OPCIONES DE PRUEBA", 4}}},
        CasoSaludo{"doce_caracteres_llegan_hasta_el_titulo",
                   "ABCDEFGHIJKL",
                   1,
                   "ABCDEFGHIJKL",
                   {{4, 2, "¡Bienvenido, ABCDEFGHIJKL!OPCIONES DE PRUEBA", 4}}},
        CasoSaludo{"trece_caracteres_tapan_el_titulo",
                   "ABCDEFGHIJKLM",
                   1,
                   "ABCDEFGHIJKLM",
                   {{4, 2, "¡Bienvenido, ABCDEFGHIJKLM!PCIONES DE PRUEBA", 4}}},
        CasoSaludo{"mas_de_64_pasan_a_la_fila_3",
                   std::string(70, 'x'),
                   1,
                   std::string(70, 'x'),
                   {{4, 2, "¡Bienvenido, " + std::string(64, 'x'), 4},
                    {1, 3, "xxxxxx!", 4},
                    {8, 3, " ", 1}}},
        CasoSaludo{
            "un_salto_final_baja_la_exclamacion",
            "Ernesto\n",
            1,
            "Ernesto\n",
            {{4, 2, "¡Bienvenido, Ernesto      OPCIONES", 4}, {23, 3, " ", 1}, {24, 3, "!", 4}}},
        CasoSaludo{"retornos_fuera_y_ctrl_z_termina",
                   "Er\rne\r\rsto\x1Ay mas",
                   1,
                   "Ernesto",
                   {{4, 2, "¡Bienvenido, Ernesto!", 4}}},
        CasoSaludo{"solo_los_primeros_149",
                   std::string(149, 'a') + std::string(51, 'b'),
                   1,
                   std::string(149, 'a'),
                   {{1, 4, "aaaaa!", 4}}},
        CasoSaludo{"termina_en_el_primer_nul",
                   std::string("Ana\0Luis", 8),
                   1,
                   "Ana",
                   {{4, 2, "¡Bienvenido, Ana!", 4}}},
        CasoSaludo{"archivo_ausente", std::nullopt, 0, "previo", {{2, 2, sin_saludo, 4}}}),
    prueba::por_nombre);

TEST(SaludoEnLaBarra, UnSaludoConEscapesYControlesSeVeComoCeldasConEsosBytes) {
    prueba::ConsolaPrueba c;
    // These 14 bytes fill columns 17 to 30, one cell each, tab and backspace included, so the
    // exclamation mark lands on 31.
    const std::string bytes = "\x1B[2J\x1B]0;x\x07\x08\t\x7F\x9B";
    c.escribir(archivo_saludo, bytes);
    std::string nxm;
    ASSERT_EQ(cargarnom(nxm), 1);
    borradot(15, 1, titulo, {nxm, 1});
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(c.pantalla().celda(17 + static_cast<int>(i), 2).caracter,
                  static_cast<std::uint8_t>(bytes[i]))
            << "column " << 17 + i;
    EXPECT_TRUE(
        hay(c.pantalla(), 17 + static_cast<int>(bytes.size()), 2, "!", color::blanco, color::rojo));
}

}  // namespace
