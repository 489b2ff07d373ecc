// A command's run as the program sees it: in a rehearsal, and wherever the interpreter only
// simulates, a success's words stay in view (on screen, then three seconds) before the program
// goes on; a failure's pause is its caller's, and a plain run goes on at once. The code a failure
// line shows is Windows' own.
#include "piezas.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "casos.hpp"
#include "consola_prueba.hpp"
#include "pantalla/colores.hpp"
#include "texto/cp850.hpp"
#include "variable.hpp"

namespace {

using prueba::ConsolaPrueba;

struct OrdenEnsayada {
    const char* nombre;
    const char* ensayo;  // DURMAR_ENSAYO, or nullptr for none
    int estado;
    const char* salida;
    std::vector<int> esperas;
    bool simulada = false;  // the interpreter said it only simulates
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
    consola::Ejecucion respuesta;
    respuesta.estado = caso.estado;
    respuesta.salida = caso.salida;
    respuesta.simulada = caso.simulada;
    c.responder(respuesta);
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
                      OrdenEnsayada{"orden_corriente", nullptr, 0, "Apagado programado", {}},
                      OrdenEnsayada{"simulada", nullptr, 0, "Simulación: apagado", {3000}, true},
                      OrdenEnsayada{
                          "simulada_y_rechazada", nullptr, 166, "Ya programado", {}, true},
                      OrdenEnsayada{"simulada_sin_palabras", nullptr, 0, "", {}, true}),
    prueba::por_nombre);

struct CodigoMostrado {
    const char* nombre;
    int estado;  // as a POSIX status carries it
    const char* linea;
};

class CodigosMostrados : public ::testing::TestWithParam<CodigoMostrado> {};

TEST_P(CodigosMostrados, LaLineaDiceElCodigoDeWindows) {
    ConsolaPrueba c;
    EXPECT_EQ(con_codigo("No se pudo", GetParam().estado), texto::desde_utf8(GetParam().linea));
}

INSTANTIATE_TEST_SUITE_P(
    Piezas, CodigosMostrados,
    ::testing::Values(CodigoMostrado{"ya_programado", 1190 & 0xFF, "No se pudo (código 1190)"},
                      CodigoMostrado{"nada_que_anular", 1116 & 0xFF, "No se pudo (código 1116)"},
                      CodigoMostrado{"ya_apagandose", 1115 & 0xFF, "No se pudo (código 1115)"},
                      CodigoMostrado{"orden_desconocida", 9009 & 0xFF, "No se pudo (código 9009)"},
                      CodigoMostrado{"parametro", 87, "No se pudo (código 87)"},
                      CodigoMostrado{"acceso", 5, "No se pudo (código 5)"},
                      CodigoMostrado{"inalcanzable", 53, "No se pudo (código 53)"},
                      CodigoMostrado{"error_propio", 1, "No se pudo (código 1)"},
                      CodigoMostrado{"sin_interprete", 127, "No se pudo (código 127)"},
                      CodigoMostrado{"senal", 130, "No se pudo (código 130)"}),
    prueba::por_nombre);

// Before a countdown: an interpreter that cannot be asked is not; one that rehearses and
// refuses has its words and the failure line shown at once; one that accepts shows nothing.
TEST(Piezas, SinInterpreteQueEnsayeLaCuentaEmpiezaSinMas) {
    ConsolaPrueba c;
    EXPECT_TRUE(se_aceptaria("shutdown -s", tras_programar));
    ASSERT_EQ(c.ensayadas().size(), 1u);
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_TRUE(c.esperas().empty());
}

TEST(Piezas, UnEnsayoLogradoNoMuestraNada) {
    ConsolaPrueba c;
    consola::Ejecucion aceptado;
    aceptado.salida = "Ensayo: aceptado\n";
    c.ensaya({aceptado});
    const pantalla::Pantalla antes = c.pantalla();
    EXPECT_TRUE(se_aceptaria("shutdown -s", tras_programar));
    EXPECT_EQ(prueba::imagen(c.pantalla()), prueba::imagen(antes));
    EXPECT_TRUE(c.esperas().empty());
}

TEST(Piezas, UnEnsayoRechazadoSeMuestraComoUnRechazoAlFinal) {
    ConsolaPrueba c;
    consola::Ejecucion rechazo;
    rechazo.estado = 1;
    rechazo.salida = "No hay logind en el bus.\n";
    c.ensaya({rechazo});
    EXPECT_FALSE(se_aceptaria("shutdown -s", tras_programar));
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_EQ(prueba::texto(c.pantalla(), 1, 1, 24), "No hay logind en el bus.");
    EXPECT_TRUE(prueba::hay(c.pantalla(), 1, 2, "No se pudo programar el apagado (código 1)",
                            pantalla::color::amarillo, pantalla::color::azul));
    EXPECT_EQ(c.esperas(), std::vector<int>{3000});
}

}  // namespace
