#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casos.hpp"
#include "consola_prueba.hpp"
#include "familia.hpp"
#include "nucleo.hpp"

namespace {

namespace color = pantalla::color;
namespace scan = pantalla::scan;
namespace teclas = pantalla::teclas;

using prueba::hay;

constexpr const char* archivo_saludo = "c:/windows/MVXPER.KEY";

// What the menu handed to the action it called.
struct Llamada {
    // Stays 0 when no action ran, since entries count from 1.
    int opcion = 0;
    std::string nxm;
    // The menu is expected to pass 0 or 1, so -1 cannot be mistaken for a real call.
    int cpn = -1;
};

// Global because the fake actions are plain functions with no object to write into.
Llamada llamada;

// N is fixed at compile time, so four functions with one signature can each report their own entry
// number.
template <int N>
int accion_falsa(std::string_view nxm, int cpn) {
    // The text is copied because the view may not outlive the call.
    llamada = {N, std::string(nxm), cpn};
    return N;
}

// The family's own table, with actions that only record that they were called.
Familia sin_acciones(const Familia& f) {
    // Works on a copy, so the table the family function returns by reference stays intact for the
    // other tests.
    Familia r = f;
    r.acciones = {accion_falsa<1>, accion_falsa<2>, accion_falsa<3>, accion_falsa<4>};
    return r;
}

struct FilaDelMenu {
    int fila;
    std::string etiqueta;  // UTF-8
};

// Entry i sits at index i - 1. The rows have gaps, so they are listed and not computed from the
// number.
const std::vector<FilaDelMenu> filas_del_menu = {
    {8, "Programar el Ordenador este ordenador para que se apague"},
    {9, "Anular el Apagado automático"},
    {11, "Cerrar sesión"},
    {15, "Programar o anular apagado automático en un ordenador remoto"},
};

// Entry dnd in its highlighted form on red, the others plain on green, and right after each
// the frame's blank: nothing of the other form is left over.
void solo_resaltada(const pantalla::Pantalla& p, int dnd) {
    for (int i = 1; i <= 4; ++i) {
        const FilaDelMenu& e = filas_del_menu[static_cast<std::size_t>(i - 1)];
        bool resaltada = i == dnd;
        std::string forma = resaltada ? ">" + e.etiqueta : e.etiqueta + " ";
        EXPECT_TRUE(hay(p, 10, e.fila, forma, 14, resaltada ? color::rojo : color::verde))
            << "entry " << i;
        int despues = 10 + static_cast<int>(texto::desde_utf8(forma).size());
        EXPECT_TRUE(hay(p, despues, e.fila, " ", color::amarillo, color::azul)) << "entry " << i;
    }
}

class NucleoMenu : public ::testing::Test {
  protected:
    void SetUp() override { llamada = {}; }
    prueba::ConsolaPrueba c;
};

struct CasoTeclas {
    const char* nombre;
    std::vector<int> teclas;  // before Enter; extended keys as 0 and their second code
    int opcion;
};

class NucleoMenuTeclas : public NucleoMenu, public ::testing::WithParamInterface<CasoTeclas> {};

TEST_P(NucleoMenuTeclas, MuevenElResaltadoYEnterLlamaALaEntrada) {
    for (int t : GetParam().teclas) c.tecla(t);
    c.enter();
    // The menu gives 0 although the fake action returned 1 to 4.
    EXPECT_EQ(nucleo::menu(sin_acciones(familia_xp())), 0);
    EXPECT_EQ(llamada.opcion, GetParam().opcion);
    EXPECT_EQ(c.teclas_pendientes(), 0u);
    solo_resaltada(c.pantalla(), GetParam().opcion);
}

// The highlight starts on entry 1 and wraps: up twice goes 1, 4, 3.
INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoMenuTeclas,
    ::testing::Values(
        CasoTeclas{"enter_en_seguida", {}, 1},
        CasoTeclas{"arriba_desde_la_primera_va_a_la_cuarta", {teclas::extendida, scan::arriba}, 4},
        CasoTeclas{"abajo_desde_la_cuarta_va_a_la_primera",
                   {teclas::extendida, scan::arriba, teclas::extendida, scan::abajo},
                   1},
        CasoTeclas{"abajo_de_una_en_una",
                   {teclas::extendida, scan::abajo, teclas::extendida, scan::abajo},
                   3},
        CasoTeclas{"arriba_de_una_en_una",
                   {teclas::extendida, scan::arriba, teclas::extendida, scan::arriba},
                   3},
        CasoTeclas{"una_letra_no_mueve", {teclas::extendida, scan::abajo, 'x'}, 2},
        CasoTeclas{"otra_extendida_no_mueve",
                   {teclas::extendida, scan::abajo, teclas::extendida, scan::izquierda},
                   2},
        // A second code of 13 is not Enter: both codes are read first.
        CasoTeclas{"extendida_de_segundo_codigo_13",
                   {teclas::extendida, teclas::enter, teclas::extendida, scan::abajo},
                   2}),
    prueba::por_nombre);

TEST_F(NucleoMenu, LaAccionRecibeElSaludoLeido) {
    c.enter();
    nucleo::menu(sin_acciones(familia_vista()));
    // No greeting file exists yet on this console, hence flag 0; the second run finds one and gets
    // 1.
    EXPECT_EQ(llamada.cpn, 0);

    c.escribir(archivo_saludo, "Sereno");
    c.enter();
    nucleo::menu(sin_acciones(familia_vista()));
    EXPECT_EQ(llamada.cpn, 1);
    EXPECT_EQ(llamada.nxm, "Sereno");
}

struct CasoPantalla {
    // Also the name of the stored picture, so renaming a case changes which picture it is compared
    // with.
    const char* nombre;
    const Familia& (*familia)();
    std::string pista;
};

class NucleoMenuPantalla : public NucleoMenu, public ::testing::WithParamInterface<CasoPantalla> {};

TEST_P(NucleoMenuPantalla, ConSaludo) {
    c.escribir(archivo_saludo, "Sereno");
    c.enter();
    nucleo::menu(sin_acciones(GetParam().familia()));
    // The hint lies over the top row of the banner, on the green the last entry left.
    EXPECT_TRUE(hay(c.pantalla(), 2, 20, GetParam().pista, color::amarillo, color::verde));
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), GetParam().nombre));
}

INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoMenuPantalla,
    ::testing::Values(CasoPantalla{"menu_xp", familia_xp,
                                   "Si no tienes este windows borra de la unidad C \"durmar.cnf\""},
                      CasoPantalla{
                          "menu_vista", familia_vista,
                          "Si no tienes windows Vista borra de la unidad C \"durmar.cnf\""}),
    prueba::por_nombre);

}  // namespace
