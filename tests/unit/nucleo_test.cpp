#include "nucleo.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "casos.hpp"
#include "comandos/codigos.hpp"
#include "consola_prueba.hpp"
#include "familia.hpp"
#include "nucleovs.hpp"
#include "nucleoxp.hpp"

namespace {

namespace color = pantalla::color;
namespace scan = pantalla::scan;
namespace teclas = pantalla::teclas;

using prueba::hay;

class Nucleo : public ::testing::Test {
  protected:
    // Answers the three prompts in reading order. It must be called before the keys that answer
    // the confirmation are queued.
    void tiempo(int h, int m, int s) {
        c.linea(std::to_string(h));
        c.linea(std::to_string(m));
        c.linea(std::to_string(s));
    }
    // Drops the instants so that the commands compare with plain strings; tests that care about
    // timing use c.ordenes() directly.
    std::vector<std::string> ordenes() const {
        std::vector<std::string> r;
        for (const prueba::OrdenEjecutada& o : c.ordenes()) r.push_back(o.linea);
        return r;
    }
    // The countdown line at (x, y), `ancho` cells wide, in every frame that shows one, with
    // the virtual time of the frame; repeated frames are listed once.
    std::vector<std::pair<long, std::string>> cuenta(int x, int y, int ancho) const {
        std::vector<std::pair<long, std::string>> r;
        for (const prueba::Cuadro& q : c.cuadros()) {
            // Both columns are inclusive, hence the - 1.
            std::string linea = prueba::texto(q.pantalla, y, x, x + ancho - 1);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (linea.rfind("Quedan ", 0) != 0) continue;
            // Only a repeat of the entry just before is dropped. The same text at a later instant
            // is kept, which is how the last second shows up twice in the expected lists.
            if (r.empty() || r.back() != std::pair{q.instante, linea})
                r.emplace_back(q.instante, linea);
        }
        return r;
    }
    prueba::ConsolaPrueba c;
};

// Pads with blanks up to the width, and would cut a longer text.
std::string ajustar(std::string s, std::size_t ancho) {
    s.resize(ancho, ' ');
    return s;
}

std::string lineas_blancas(int ancho) {
    return std::string(static_cast<std::size_t>(ancho), ' ');
}

// The lines expected, from the family's table, which comandos_test holds byte for byte.
std::string programada(const Familia& f, int t) {
    return comandos::local(f.comandos.programada_local, t);
}
std::string anular_local(const Familia& f) {
    return comandos::local(f.comandos.anular_local);
}
std::string cerrar_sesion(const Familia& f) {
    return comandos::local(f.comandos.cerrar_sesion);
}

// ---------------------------------------------------------------- scheduled shutdown

struct CasoPrograma {
    const char* nombre;
    const Familia& (*familia)();
    int t;
};

class NucleoDurmarPrograma : public Nucleo, public ::testing::WithParamInterface<CasoPrograma> {};

// Once a second from t down to 16, then the final command; at once when t is 15 or less.
TEST_P(NucleoDurmarPrograma, CuentaHasta16YEntregaElFinal) {
    const Familia& f = GetParam().familia();
    int t = GetParam().t;
    tiempo(0, 0, t);
    c.teclas("1");
    EXPECT_EQ(nucleo::durmar(f, {"", 0}), 0);

    // The program stops counting at 16, so t = 16 gives 1 step, t = 100 gives 85, and 15 or less
    // gives none.
    int pasos = t > 15 ? t - 15 : 0;
    std::vector<std::pair<long, std::string>> esperada;
    esperada.reserve(static_cast<std::size_t>(pasos) + 1);
    // Step k is shown at k seconds with t - k left. The width of 22 fits three digits plus three
    // blanks; with two digits the text is one shorter, and the padding checks that no letter of
    // the longer line remains.
    for (int k = 0; k < pasos; ++k)
        esperada.emplace_back(k * 1000L,
                              ajustar("Quedan " + std::to_string(t - k) + " segundos   ", 22));
    if (pasos > 0) {
        // For t = 16 the list is 16 at instant 0 and 16 again at 1000, the moment the command
        // runs.
        std::string ultima = esperada.back().second;  // the command follows the last second
        esperada.emplace_back(pasos * 1000L, ultima);
    }
    EXPECT_EQ(cuenta(28, 5, 22), esperada);
    EXPECT_EQ(c.esperas(), std::vector<int>(static_cast<std::size_t>(pasos), 1000));
    // Asserted, not just expected, because the next line indexes the first command.
    ASSERT_EQ(ordenes(), std::vector<std::string>{std::string(f.comandos.final_local)});
    EXPECT_EQ(c.ordenes()[0].instante, pasos * 1000L);
}

// 15 and 16 lie on either side of the limit; zero and negative times must behave like 15 and not
// start a count.
INSTANTIATE_TEST_SUITE_P(Nucleo, NucleoDurmarPrograma,
                         ::testing::Values(CasoPrograma{"xp_15", familia_xp, 15},
                                           CasoPrograma{"vista_0", familia_vista, 0},
                                           CasoPrograma{"xp_negativo", familia_xp, -20},
                                           CasoPrograma{"xp_16", familia_xp, 16},
                                           CasoPrograma{"vista_16", familia_vista, 16},
                                           CasoPrograma{"xp_100_sin_cifra_de_mas", familia_xp,
                                                        100}),
                         prueba::por_nombre);

TEST_F(Nucleo, DurmarPantallaDeCuenta) {
    // 16 is the shortest time that still draws a countdown, so there is exactly one second to
    // picture.
    tiempo(0, 0, 16);
    c.teclas("1");
    nucleo::durmar(familia_xp(), {"Sereno", 1});
    // The frame shown during the one second of count, just before the command.
    EXPECT_TRUE(prueba::igual_a_imagen(c.cuadros().back().pantalla, "durmar_cuenta_xp"));
}

struct CasoConfirmacion {
    // Selects the stored picture as well as naming the case.
    const char* nombre;
    const Familia& (*familia)();
    int h, m, s;
};

class NucleoDurmarConfirmacion : public Nucleo,
                                 public ::testing::WithParamInterface<CasoConfirmacion> {};

// '4' leaves without a command and with the confirmation on screen.
TEST_P(NucleoDurmarConfirmacion, CuatroSaleYDejaLaPantalla) {
    const CasoConfirmacion& caso = GetParam();
    tiempo(caso.h, caso.m, caso.s);
    c.teclas("4");
    // Leaving gives 1, which tells it apart from the 0 of a delivered command.
    EXPECT_EQ(nucleo::durmar(caso.familia(), {"Sereno", 1}), 1);
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), caso.nombre));
}

INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoDurmarConfirmacion,
    ::testing::Values(CasoConfirmacion{"durmar_confirmacion_xp", familia_xp, 1, 2, 3},
                      CasoConfirmacion{"durmar_confirmacion_vista", familia_vista, 0, 5, 30}),
    prueba::por_nombre);

TEST_F(Nucleo, DurmarDosConNoventaSegundosEnAmbosDialectos) {
    // 1 minute 30 and plain 90 seconds must give the same delay: 1 * 60 + 30 = 90.
    tiempo(0, 1, 30);
    c.teclas("2");
    EXPECT_EQ(nucleo::durmar(familia_xp(), {"", 0}), 0);
    tiempo(0, 0, 90);
    c.teclas("2");
    EXPECT_EQ(nucleo::durmar(familia_vista(), {"", 0}), 0);
    // Both runs share one console, so its list holds the two commands in order.
    EXPECT_EQ(ordenes(), (std::vector<std::string>{programada(familia_xp(), 90),
                                                   programada(familia_vista(), 90)}));
    // With option 2 Windows does the counting, so the program itself must not wait.
    EXPECT_TRUE(c.esperas().empty());
}

// Vista's Windows countdown goes up to 600 seconds: beyond, option 2 is neither shown nor taken.
struct CasoLimiteVista {
    const char* nombre;
    int segundos;
    // 0 when '2' is taken and the command goes out, 1 when '2' is ignored and '4' leaves.
    int resultado;           // of "2" then "4"
    // At 600 the '4' is never reached and stays queued; at 601 both keys are read.
    std::size_t pendientes;  // keys left unread
    std::string fila_9;      // columns 2 to 74
    std::vector<std::string> ordenes;
};

class NucleoLimiteVista : public Nucleo, public ::testing::WithParamInterface<CasoLimiteVista> {};

TEST_P(NucleoLimiteVista, ElDosSoloHastaElLimite) {
    const CasoLimiteVista& caso = GetParam();
    tiempo(0, 0, caso.segundos);
    c.teclas("24");
    EXPECT_EQ(nucleo::durmar(familia_vista(), {"", 0}), caso.resultado);
    EXPECT_EQ(c.teclas_pendientes(), caso.pendientes);
    // Columns 2 to 74 are 73 cells, the width the expected rows are padded or blanked to.
    EXPECT_EQ(prueba::texto(c.pantalla(), 9, 2, 74), caso.fila_9);
    EXPECT_EQ(ordenes(), caso.ordenes);
}

INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoLimiteVista,
    ::testing::Values(
        CasoLimiteVista{"hasta_600_lo_toma",
                        600,
                        0,
                        1,
                        ajustar("> Pulsa 2 si es correcto, y Windows llevara la cuenta atras.", 73),
                        {programada(familia_vista(), 600)}},
        CasoLimiteVista{"con_601_ni_se_ve", 601, 1, 0, lineas_blancas(73), {}}),
    prueba::por_nombre);

// The time entry blanks rows 5, 6 and 8 to 11 only.
TEST_F(Nucleo, DurmarTresVuelveALaEntradaConLosAvisosAunEnPantalla) {
    const Familia& f = familia_vista();
    tiempo(0, 0, 30);
    c.teclas("3");
    EXPECT_THROW(nucleo::durmar(f, {"", 0}), prueba::SinTeclas);
    const pantalla::Pantalla& p = c.pantalla();
    EXPECT_TRUE(hay(p, 2, 5, "Escribe las horas: ", color::magenta, color::azul));
    EXPECT_EQ(prueba::texto(p, 6, 2, 75), lineas_blancas(74));
    for (int fila = 8; fila <= 11; ++fila)
        EXPECT_EQ(prueba::texto(p, fila, 2, 74), lineas_blancas(73)) << "row " << fila;
    EXPECT_TRUE(hay(p, 2, 13, "AVISO1: Windows Vista no avisa de cuanto queda para el cierre",
                    color::blanco, color::rojo));
    EXPECT_TRUE(hay(p, 2, 15,
                    "AVISO2: Si el tiempo es superior a 600 seg no es posible que Vista lleve",
                    color::blanco, color::rojo));
    EXPECT_TRUE(hay(p, 2, 16, "la cuenta atras :-(", color::blanco, color::rojo));
}

TEST_F(Nucleo, DurmarTresPideDatosNuevos) {
    tiempo(0, 0, 30);
    c.teclas("3");
    tiempo(0, 0, 45);
    c.teclas("2");
    nucleo::durmar(familia_xp(), {"", 0});
    // The delay is 45, neither 30 nor 75: the second entry replaces the first and is not added to
    // it.
    EXPECT_EQ(ordenes(), std::vector<std::string>{programada(familia_xp(), 45)});
}

struct CasoBlancos {
    const char* nombre;
    // The last line is the one whose echo is measured; any before it only answer the earlier
    // prompts.
    std::vector<std::string> lineas;
    int fila;
    // Where the typed text begins, right after the prompt of that row.
    int columna_eco;
    int ancho;  // cells blanked from column 2
};

class NucleoDurmarBlancos : public Nucleo, public ::testing::WithParamInterface<CasoBlancos> {};

// The confirmation blanks only so far: a long echo sticks out beyond the blanks.
TEST_P(NucleoDurmarBlancos, LaConfirmacionBorraHastaSuAncho) {
    const CasoBlancos& caso = GetParam();
    for (const std::string& l : caso.lineas) c.linea(l);
    c.teclas("4");
    nucleo::durmar(familia_xp(), {"", 0});
    const std::string& eco = caso.lineas.back();
    int fin = caso.columna_eco + static_cast<int>(eco.size()) - 1;
    // First column past the blanks. For fila_5, 2 + 37 = 39, and the echo began at 21, so its
    // first 18 characters are gone and the rest, up to column 56, is still there.
    int primera = 2 + caso.ancho;
    EXPECT_EQ(prueba::texto(c.pantalla(), caso.fila, 2, primera - 1), lineas_blancas(caso.ancho));
    EXPECT_EQ(prueba::texto(c.pantalla(), caso.fila, primera, fin),
              eco.substr(static_cast<std::size_t>(primera - caso.columna_eco)));
}

// Numbers beyond the three that are needed serve only to make the echo longer than the blanks. In
// fila_5 the first line already supplies 10, 2 and 3, so no further lines are queued.
INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoDurmarBlancos,
    ::testing::Values(CasoBlancos{"fila_5", {"10 2 3 4 5 6 7 8 9 10 11 12 13 14 15"}, 5, 21, 37},
                      CasoBlancos{
                          "fila_7", {"1", "2", "3 4 5 6 7 8 9 10 11 12 13 14 15"}, 7, 24, 38}),
    prueba::por_nombre);

TEST_F(Nucleo, DurmarTresNumerosEnUnaLinea) {
    // The reads split on blanks, not on lines, so one line answers the three prompts: 3600 + 120 +
    // 3 = 3723.
    c.linea("1 2 3");
    c.teclas("2");
    nucleo::durmar(familia_xp(), {"", 0});
    EXPECT_TRUE(hay(c.pantalla(), 2, 6, "Los datos introducidos son: 1 horas 2 minutos 3 segundos",
                    color::blanco, color::azul));
    EXPECT_EQ(ordenes(), std::vector<std::string>{programada(familia_xp(), 3723)});
}

// After a failed read every read returns at once, so '3' cannot wait for new numbers.
TEST_F(Nucleo, DurmarLetrasEnLasHoras) {
    c.linea("abc");
    // One key per confirmation: each '3' returns to an entry that passes straight through with
    // zeros, and '4' finally leaves.
    c.teclas("334");
    EXPECT_EQ(nucleo::durmar(familia_xp(), {"", 0}), 1);
    EXPECT_EQ(c.teclas_pendientes(), 0u);
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_TRUE(hay(c.pantalla(), 2, 6, "Los datos introducidos son: 0 horas 0 minutos 0 segundos",
                    color::blanco, color::azul));
}

TEST_F(Nucleo, DurmarExtendidaDeSegundoCodigo49ActuaComoUno) {
    // 17 seconds means two steps, 17 and 16, which proves that the count really started.
    tiempo(0, 0, 17);
    c.extendida(scan::alt_n);  // its scan code is the byte of '1'
    EXPECT_EQ(nucleo::durmar(familia_xp(), {"", 0}), 0);
    EXPECT_EQ(c.esperas().size(), 2u);
    EXPECT_EQ(ordenes(), std::vector<std::string>{std::string(familia_xp().comandos.final_local)});
}

struct CasoTotal {
    const char* nombre;
    int h, m, s;
    const char* mostrado;
    int t;
};

class NucleoDurmarTotal : public Nucleo, public ::testing::WithParamInterface<CasoTotal> {};

// The delay never wraps: large totals stay large, and past the int range they saturate.
TEST_P(NucleoDurmarTotal, DosEntregaElTotalSinDesbordar) {
    const CasoTotal& caso = GetParam();
    tiempo(caso.h, caso.m, caso.s);
    c.teclas("2");
    nucleo::durmar(familia_xp(), {"", 0});
    // Column 30 is where the numbers begin: the text before them starts at column 2 and takes 28
    // cells.
    EXPECT_TRUE(hay(c.pantalla(), 30, 6, caso.mostrado, color::blanco, color::azul));
    EXPECT_EQ(ordenes(), std::vector<std::string>{programada(familia_xp(), caso.t)});
}

// 596523 * 3600 + 14 * 60 + 7 is 2147483647, exactly INT_MAX, so one second more must give the
// same delay and not turn negative. A plain negative total such as -45 is within range and passes
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoDurmarTotal,
    ::testing::Values(
        CasoTotal{"diez_horas", 10, 0, 0, "10 horas 0 minutos 0 segundos", 36000},
        CasoTotal{"negativo", 0, 0, -45, "0 horas 0 minutos -45 segundos", -45},
        CasoTotal{"justo_el_maximo", 596523, 14, 7, "596523 horas 14 minutos 7 segundos", INT_MAX},
        CasoTotal{"uno_mas_satura", 596523, 14, 8, "596523 horas 14 minutos 8 segundos", INT_MAX},
        CasoTotal{"satura_por_abajo", INT_MIN, 0, 0, "-2147483648 horas 0 minutos 0 segundos",
                  INT_MIN}),
    prueba::por_nombre);

// Vista's Windows countdown stops at 600 seconds, so ten hours can only be counted by the
// program, from 36000.
TEST_F(Nucleo, DurmarVistaDiezHorasLasCuentaElPrograma) {
    tiempo(10, 0, 0);
    // At 36000 seconds '2' is ignored, so the '1' behind it is what starts the count.
    c.teclas("21");
    // Arrives at 1500 ms, in the middle of the second wait, so just two countdown frames exist.
    c.tecla(teclas::ctrl_c, 1500);
    auto fin = c.correr([] { nucleo::durmar(familia_vista(), {"", 0}); });
    ASSERT_TRUE(fin.has_value());
    EXPECT_TRUE(fin->interrumpido);
    EXPECT_TRUE(c.ordenes().empty());
    // Five digits need 24 cells, against 22 for the shorter counts.
    EXPECT_EQ(cuenta(28, 5, 24),
              (std::vector<std::pair<long, std::string>>{{0, "Quedan 36000 segundos   "},
                                                         {1000, "Quedan 35999 segundos   "}}));
}

TEST_F(Nucleo, DurmarCtrlCDuranteLaCuentaNoEntregaNada) {
    // Left alone, this would wait five times and then give the command; the interruption falls in
    // the third wait.
    tiempo(0, 0, 20);
    c.teclas("1");
    c.tecla(teclas::ctrl_c, 2500);
    auto fin = c.correr([] { nucleo::durmar(familia_xp(), {"", 0}); });
    ASSERT_TRUE(fin.has_value());
    EXPECT_TRUE(fin->interrumpido);
    EXPECT_TRUE(c.ordenes().empty());
    // The clock stops at the very instant of the key: the wait in progress is cut short, not
    // completed.
    EXPECT_EQ(c.reloj(), 2500);
}

// ---------------------------------------------------------------- cancel

struct CasoAnular {
    const char* nombre;
    // A whole program entry point, so the test goes through the menu and not straight to the
    // cancel flow.
    int (*menu)();
    std::string orden;
};

class NucleoAnularPantalla : public Nucleo, public ::testing::WithParamInterface<CasoAnular> {};

// Reached from the menu, whose colours the clearing takes.
TEST_P(NucleoAnularPantalla, DesdeElMenu) {
    // With a greeting on file the picture includes it. One arrow down from entry 1 then reaches
    // the cancel entry.
    c.escribir("c:/windows/MVXPER.KEY", "Sereno");
    c.flecha_abajo();
    c.enter();
    EXPECT_EQ(GetParam().menu(), 0);
    EXPECT_EQ(ordenes(), std::vector<std::string>{GetParam().orden});
    EXPECT_EQ(c.esperas(), std::vector<int>{3000});
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), GetParam().nombre));
}

INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoAnularPantalla,
    ::testing::Values(CasoAnular{"anular_xp", winxp, anular_local(familia_xp())},
                      CasoAnular{"anular_vista", winvista, anular_local(familia_vista())}),
    prueba::por_nombre);

struct CasoEstado {
    const char* nombre;
    int estado;
    const char* mensaje;
};

class NucleoAnularEstado : public Nucleo, public ::testing::WithParamInterface<CasoEstado> {};

TEST_P(NucleoAnularEstado, ElMensajeFinalDiceLoQuePaso) {
    consola::textcolor(14);
    consola::textbackground(2);
    c.responder(GetParam().estado);
    EXPECT_EQ(nucleo::anular(familia_xp(), {"", 0}), 0);
    const pantalla::Pantalla& p = c.cuadros().back().pantalla;  // during the 3-second pause
    EXPECT_TRUE(hay(p, 30, 4, GetParam().mensaje, color::amarillo, color::azul));
    EXPECT_EQ(c.esperas(), std::vector<int>{3000});
    EXPECT_EQ(c.ordenes().at(0).instante, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoAnularEstado,
    ::testing::Values(CasoEstado{"hecho", comandos::codigo::hecho, "Ya no se durmará!"},
                      CasoEstado{"nada_pendiente", comandos::codigo::nada_que_anular & 0xFF,
                                 "Ya no se durmará!"},
                      CasoEstado{"otro_fallo", comandos::codigo::acceso_denegado,
                                 "No se pudo anular el apagado (código 5)"},
                      CasoEstado{"ya_programado", comandos::codigo::ya_programado & 0xFF,
                                 "No se pudo anular el apagado (código 1190)"}),
    prueba::por_nombre);

struct CasoBandera {
    const char* nombre;
    int cpn;
    bool saluda;
};

class NucleoAnularSaludo : public Nucleo, public ::testing::WithParamInterface<CasoBandera> {};

TEST_P(NucleoAnularSaludo, SoloConBandera1) {
    nucleo::anular(familia_vista(), {"Ana", GetParam().cpn});
    const std::string saludo = texto::a_utf8("\xF0") + "Bienvenido, Ana!";
    EXPECT_EQ(prueba::texto(c.pantalla(), 2, 4, 4 + 17 - 1),
              GetParam().saluda ? saludo : lineas_blancas(17));
    EXPECT_TRUE(hay(c.pantalla(), 38, 2, "ANULAR", color::blanco, color::rojo));
}

INSTANTIATE_TEST_SUITE_P(Nucleo, NucleoAnularSaludo,
                         ::testing::Values(CasoBandera{"bandera_0", 0, false},
                                           CasoBandera{"bandera_1", 1, true}),
                         prueba::por_nombre);

// ---------------------------------------------------------------- timed log-off

struct CasoCerrar {
    const char* nombre;
    const Familia& (*familia)();
    std::string orden;
};

class NucleoCerrarCuenta : public Nucleo, public ::testing::WithParamInterface<CasoCerrar> {};

TEST_P(NucleoCerrarCuenta, CincoSegundosDeUnoEnUnoYLuegoLaOrden) {
    tiempo(0, 0, 5);
    c.teclas("1");
    EXPECT_EQ(nucleo::cerrar(GetParam().familia(), {"", 0}), 0);
    // Unlike the shutdown count, which stops at 16, this one goes all the way to 1: five seconds
    // make five waits. The entry at 5000 is the last text still on screen when the command runs.
    EXPECT_EQ(cuenta(20, 4, 19),
              (std::vector<std::pair<long, std::string>>{{0, "Quedan 5 segundos  "},
                                                         {1000, "Quedan 4 segundos  "},
                                                         {2000, "Quedan 3 segundos  "},
                                                         {3000, "Quedan 2 segundos  "},
                                                         {4000, "Quedan 1 segundos  "},
                                                         {5000, "Quedan 1 segundos  "}}));
    EXPECT_TRUE(hay(c.pantalla(), 20, 4, "Quedan 1 segundos ", color::blanco, color::rojo));
    EXPECT_EQ(ordenes(), std::vector<std::string>{GetParam().orden});
    EXPECT_EQ(c.ordenes()[0].instante, 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Nucleo, NucleoCerrarCuenta,
    ::testing::Values(CasoCerrar{"xp", familia_xp, cerrar_sesion(familia_xp())},
                      CasoCerrar{"vista", familia_vista, cerrar_sesion(familia_vista())}),
    prueba::por_nombre);

struct CasoSinTiempo {
    const char* nombre;
    // With zero or less there is nothing to count, yet the countdown screen must still be drawn
    // and the log-off given.
    int segundos;
};

class NucleoCerrarSinTiempo : public Nucleo, public ::testing::WithParamInterface<CasoSinTiempo> {};

TEST_P(NucleoCerrarSinTiempo, DibujaLaCuentaYCierraEnSeguida) {
    tiempo(0, 0, GetParam().segundos);
    c.teclas("1");
    EXPECT_EQ(nucleo::cerrar(familia_vista(), {"", 0}), 0);
    const pantalla::Pantalla& p = c.cuadros().back().pantalla;
    EXPECT_TRUE(hay(p, 2, 12, "Para cancelar pulsa CTRL + C", color::blanco, color::rojo));
    EXPECT_EQ(prueba::texto(p, 4, 20, 40), lineas_blancas(21));
    EXPECT_TRUE(c.esperas().empty());
    EXPECT_EQ(ordenes(), std::vector<std::string>{cerrar_sesion(familia_vista())});
}

INSTANTIATE_TEST_SUITE_P(Nucleo, NucleoCerrarSinTiempo,
                         ::testing::Values(CasoSinTiempo{"cero", 0},
                                           CasoSinTiempo{"negativo", -10}),
                         prueba::por_nombre);

TEST_F(Nucleo, CerrarConfirmacionConLosNumerosTalCual) {
    tiempo(0, 90, 0);
    EXPECT_THROW(nucleo::cerrar(familia_xp(), {"", 0}), prueba::SinTeclas);
    const pantalla::Pantalla& p = c.pantalla();
    EXPECT_TRUE(hay(p, 30, 2, "CERRAR SESIÓN 2000/XP/2003 Server", color::amarillo, color::rojo));
    EXPECT_TRUE(
        hay(p, 2, 3, "Los datos son 0 horas 90 minutos 0 segundos", color::amarillo, color::azul));
    EXPECT_TRUE(hay(p, 2, 5, "Pulsa 1 si es correcto", color::amarillo, color::azul));
    EXPECT_TRUE(hay(p, 2, 6, "Pulsa 2 si es incorrecto", color::amarillo, color::azul));
    EXPECT_TRUE(hay(p, 2, 7, "Pulsa 3 para salir", color::amarillo, color::azul));
}

// '2' always asks again; after it, so does any unknown key.
TEST_F(Nucleo, CerrarDosVuelveALaEntradaYDesdeEntoncesCualquierTecla) {
    // The 5 is dropped by '2' and the 7 by 'x', so only the final 2 is counted. That gives two
    // waits, where adding the entries up would give 14.
    tiempo(0, 0, 5);
    c.teclas("2");
    tiempo(0, 0, 7);
    c.teclas("x");
    tiempo(0, 0, 2);
    c.teclas("1");
    EXPECT_EQ(nucleo::cerrar(familia_xp(), {"", 0}), 0);
    EXPECT_EQ(c.esperas(), (std::vector<int>{1000, 1000}));
    EXPECT_EQ(ordenes(), std::vector<std::string>{cerrar_sesion(familia_xp())});
}

TEST_F(Nucleo, CerrarDosBorraLaConfirmacion) {
    tiempo(0, 0, 5);
    c.teclas("2");
    EXPECT_THROW(nucleo::cerrar(familia_xp(), {"", 0}), prueba::SinTeclas);
    // The new prompt takes row 6, which held one of the options; row 7 held another and must be
    // blank.
    EXPECT_TRUE(hay(c.pantalla(), 2, 6, "Escribe las horas: ", color::rojo, color::azul));
    EXPECT_EQ(prueba::texto(c.pantalla(), 7, 2, 40), lineas_blancas(39));
}

struct CasoSalir {
    const char* nombre;
    // Single codes, queued one by one, so an extended key is written as its two codes.
    std::vector<int> teclas;
};

class NucleoCerrarSalir : public Nucleo, public ::testing::WithParamInterface<CasoSalir> {};

// Before any '2', unknown keys are ignored; every byte of an extended key counts by itself.
TEST_P(NucleoCerrarSalir, LasTeclasDesconocidasSeIgnoranYTresSale) {
    tiempo(0, 0, 3);
    for (int t : GetParam().teclas) c.tecla(t);
    EXPECT_EQ(nucleo::cerrar(familia_xp(), {"", 0}), resultado::abandonado);
    EXPECT_EQ(c.teclas_pendientes(), 0u);
    // Had an ignored key started the count, the three seconds entered would show up here as waits.
    EXPECT_TRUE(c.esperas().empty());
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_TRUE(hay(c.pantalla(), 2, 7, "Pulsa 3 para salir", color::amarillo, color::azul));
}

// Enter, 13, is just another unknown key at this confirmation. In the last case the leading code
// is ignored and the second one is taken as '3'.
INSTANTIATE_TEST_SUITE_P(Nucleo, NucleoCerrarSalir,
                         ::testing::Values(CasoSalir{"tres_sale", {'3'}},
                                           CasoSalir{"letras_y_luego_tres", {'x', 'y', 13, '3'}},
                                           CasoSalir{"extendida_51_es_tres",
                                                     {teclas::extendida, '3'}}),
                         prueba::por_nombre);

TEST_F(Nucleo, CerrarUnaExtendida49EsUnUno) {
    tiempo(0, 0, 3);
    // The first code is passed over and the second, 49, is the byte of '1', so the three-second
    // count starts.
    c.tecla(teclas::extendida);
    c.tecla('1');
    EXPECT_EQ(nucleo::cerrar(familia_xp(), {"", 0}), resultado::hecho);
    EXPECT_EQ(c.teclas_pendientes(), 0u);
    EXPECT_EQ(c.esperas().size(), 3u);
    EXPECT_EQ(ordenes(), std::vector<std::string>{cerrar_sesion(familia_xp())});
}

TEST_F(Nucleo, CerrarCtrlCDuranteLaCuentaNoCierra) {
    tiempo(0, 90, 0);
    c.teclas("1");
    c.tecla(teclas::ctrl_c, 1500);
    auto fin = c.correr([] { nucleo::cerrar(familia_xp(), {"", 0}); });
    ASSERT_TRUE(fin.has_value());
    EXPECT_TRUE(fin->interrumpido);
    EXPECT_TRUE(c.ordenes().empty());
    // 90 minutes are 5400 seconds. The key at 1500 ms falls in the second wait, so the last frame
    // is the one drawn at 1000 with 5399 left.
    EXPECT_EQ(cuenta(20, 4, 21).back(),
              (std::pair<long, std::string>{1000, "Quedan 5399 segundos "}));
}

}  // namespace
