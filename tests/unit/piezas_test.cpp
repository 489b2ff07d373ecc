// A command's run as the program sees it: in a rehearsal, a success's words stay in view (on
// screen, then three seconds) before the program goes on; a failure's pause is its caller's, and
// a plain run goes on at once.
#include "piezas.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "casos.hpp"
#include "consola_prueba.hpp"
#include "variable.hpp"

namespace {

using prueba::ConsolaPrueba;

struct OrdenEnsayada {
    const char* nombre;
    const char* ensayo;  // DURMAR_ENSAYO, or nullptr for none
    int estado;
    const char* salida;
    std::vector<int> esperas;
};

class OrdenesEnsayadas : public ::testing::TestWithParam<OrdenEnsayada> {};

TEST_P(OrdenesEnsayadas, SoloUnEnsayoLogradoSeQuedaALaVista) {
    const OrdenEnsayada& caso = GetParam();
    Variable guardada("DURMAR_ENSAYO");
    if (caso.ensayo != nullptr)
        ::setenv("DURMAR_ENSAYO", caso.ensayo, 1);
    else
        ::unsetenv("DURMAR_ENSAYO");
    ConsolaPrueba c;
    c.responder(caso.estado, caso.salida);
    EXPECT_EQ(ejecutar("orden"), caso.estado);
    EXPECT_EQ(c.esperas(), caso.esperas);
    if (!caso.esperas.empty()) {
        ASSERT_FALSE(c.cuadros().empty());
        EXPECT_EQ(c.cuadros().back().pantalla.celda(1, 1).caracter, caso.salida[0])
            << "the rehearsal's words were not flushed before the wait";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Piezas, OrdenesEnsayadas,
    ::testing::Values(OrdenEnsayada{"ensayo_logrado", "1", 0, "Ensayo: aceptado", {3000}},
                      OrdenEnsayada{"ensayo_con_otro_valor", "si", 0, "Ensayo: aceptado", {3000}},
                      OrdenEnsayada{"ensayo_fallido", "1", 5, "Acceso denegado", {}},
                      OrdenEnsayada{"ensayo_sin_palabras", "1", 0, "", {}},
                      OrdenEnsayada{"ensayo_0", "0", 0, "Apagado programado", {}},
                      OrdenEnsayada{"ensayo_vacio", "", 0, "Apagado programado", {}},
                      OrdenEnsayada{"orden_corriente", nullptr, 0, "Apagado programado", {}}),
    prueba::por_nombre);

}  // namespace
