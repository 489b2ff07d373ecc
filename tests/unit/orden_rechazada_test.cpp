// A shutdown schedule or a log-off that the system refused stays on screen, with a line saying
// so, before the credits take the screen; one that succeeded goes on at once.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "casos.hpp"
#include "comandos/codigos.hpp"
#include "consola_prueba.hpp"
#include "familia.hpp"
#include "nucleo.hpp"
#include "remoto.hpp"

namespace {

namespace color = pantalla::color;
namespace codigo = comandos::codigo;

using prueba::ConsolaPrueba;

// Scripts the keys of one flow up to its command and runs it.
using Flujo = std::function<int(ConsolaPrueba&, const Familia&)>;

int cuenta_local(ConsolaPrueba& c, const Familia& f) {
    c.linea("0 0 5");
    c.teclas("1");
    return nucleo::durmar(f, {});
}

int cuenta_local_larga(ConsolaPrueba& c, const Familia& f) {
    c.linea("2 0 0");
    c.teclas("1");
    return nucleo::durmar(f, {});
}

int cuenta_windows_local(ConsolaPrueba& c, const Familia& f) {
    c.linea("0 1 30");
    c.teclas("2");
    return nucleo::durmar(f, {});
}

int cerrar_sesion(ConsolaPrueba& c, const Familia& f) {
    c.linea("0 0 2");
    c.teclas("1");
    return nucleo::cerrar(f, {});
}

int cerrar_sesion_ya(ConsolaPrueba& c, const Familia& f) {
    c.linea("0 0 0");
    c.teclas("1");
    return nucleo::cerrar(f, {});
}

int cerrar_sesion_larga(ConsolaPrueba& c, const Familia& f) {
    c.linea("2 0 0");
    c.teclas("1");
    return nucleo::cerrar(f, {});
}

int cuenta_remota_larga(ConsolaPrueba& c, const Familia& f) {
    c.enter();
    c.linea("pc1 2 0 0");
    c.teclas("1");
    return remoto::remoto(f, {});
}

int cuenta_remota(ConsolaPrueba& c, const Familia& f) {
    c.enter();
    c.linea("pc1 0 0 5");
    c.teclas("1");
    return remoto::remoto(f, {});
}

int cuenta_windows_remota(ConsolaPrueba& c, const Familia& f) {
    c.enter();
    c.linea("pc1 0 0 30");
    c.teclas("2");
    return remoto::remoto(f, {});
}

// The first row whose text holds `buscado`, or 0.
int fila_con(const pantalla::Pantalla& p, const std::string& buscado) {
    for (int y = 1; y <= 25; ++y)
        if (prueba::texto(p, y).find(buscado) != std::string::npos) return y;
    return 0;
}

struct Caso {
    const char* nombre;
    const Familia& (*familia)();
    Flujo flujo;
    std::vector<int> esperas_antes;  // the delays of the flow up to its command
    std::string mensaje;
};

// A refused schedule (1190) arrives on POSIX as its low 8 bits, and is shown as 1190.
const std::string no_programado = "No se pudo programar el apagado (código 1190)";
const std::string no_cerrada = "No se pudo cerrar la sesión (código 1190)";

const std::vector<Caso> casos = {
    {"cuenta_local_xp", familia_xp, cuenta_local, {}, no_programado},
    {"cuenta_local_vista", familia_vista, cuenta_local, {}, no_programado},
    {"cuenta_windows_local_xp", familia_xp, cuenta_windows_local, {}, no_programado},
    {"cuenta_windows_local_vista", familia_vista, cuenta_windows_local, {}, no_programado},
    {"cerrar_sesion_xp", familia_xp, cerrar_sesion, {1000, 1000}, no_cerrada},
    {"cerrar_sesion_vista", familia_vista, cerrar_sesion, {1000, 1000}, no_cerrada},
    {"cuenta_remota_xp", familia_xp, cuenta_remota, {}, no_programado},
    {"cuenta_remota_vista", familia_vista, cuenta_remota, {}, no_programado},
    {"cuenta_windows_remota_xp", familia_xp, cuenta_windows_remota, {}, no_programado},
    {"cuenta_windows_remota_vista", familia_vista, cuenta_windows_remota, {}, no_programado},
};

class OrdenRechazada : public ::testing::TestWithParam<Caso> {};

// The interpreter's words stay where they were printed, the line follows right below them in
// yellow on blue, and the screen holds for three seconds after the command.
TEST_P(OrdenRechazada, SusPalabrasQuedanConElMotivoDebajoTresSegundos) {
    const Caso& caso = GetParam();
    ConsolaPrueba c;
    c.responder(codigo::ya_programado & 0xFF, "Ya programado.\n");
    caso.flujo(c, caso.familia());
    ASSERT_EQ(c.ordenes().size(), 1u);

    const pantalla::Pantalla& p = c.pantalla();
    const int fila = fila_con(p, "Ya programado.");
    ASSERT_GT(fila, 0) << prueba::imagen(p);
    ASSERT_LT(fila, 25);
    EXPECT_TRUE(prueba::hay(p, 1, fila + 1, caso.mensaje, color::amarillo, color::azul));

    std::vector<int> esperas = caso.esperas_antes;
    esperas.push_back(3000);
    EXPECT_EQ(c.esperas(), esperas);
    EXPECT_EQ(c.cuadros().back().instante, c.ordenes()[0].instante);  // shown during the pause
}

// The same flows when the command succeeds: no line, no pause, whatever the interpreter said.
TEST_P(OrdenRechazada, SiSaleBienNoHayLineaNiPausa) {
    const Caso& caso = GetParam();
    ConsolaPrueba c;
    c.responder(0, "Hecho.\n");
    caso.flujo(c, caso.familia());
    ASSERT_EQ(c.ordenes().size(), 1u);
    EXPECT_EQ(fila_con(c.pantalla(), "No se pudo"), 0);
    EXPECT_GT(fila_con(c.pantalla(), "Hecho."), 0);
    EXPECT_EQ(c.esperas(), caso.esperas_antes);
}

INSTANTIATE_TEST_SUITE_P(Orden, OrdenRechazada, ::testing::ValuesIn(casos), prueba::por_nombre);

// Output that does not end its line still gets a line of its own below it, and the code is the
// status as it arrived.
TEST(OrdenRechazada, SalidaSinSaltoDeLineaYOtroCodigo) {
    ConsolaPrueba c;
    c.responder(5, "Acceso denegado.");
    cuenta_windows_local(c, familia_xp());
    const pantalla::Pantalla& p = c.pantalla();
    const int fila = fila_con(p, "Acceso denegado.");
    ASSERT_GT(fila, 0);
    EXPECT_TRUE(prueba::hay(p, 1, fila + 1, "No se pudo programar el apagado (código 5)",
                            color::amarillo, color::azul));
}

// Whole pictures of the pause: a local schedule, a remote one and a log-off.
struct Imagen {
    const char* nombre;
    const Familia& (*familia)();
    Flujo flujo;
};

class OrdenRechazadaImagen : public ::testing::TestWithParam<Imagen> {};

TEST_P(OrdenRechazadaImagen, PantallaDuranteLaPausa) {
    ConsolaPrueba c;
    c.responder(codigo::ya_programado & 0xFF, "Ya programado.\n");
    GetParam().flujo(c, GetParam().familia());
    EXPECT_TRUE(prueba::igual_a_imagen(c.cuadros().back().pantalla, GetParam().nombre));
}

INSTANTIATE_TEST_SUITE_P(
    Orden, OrdenRechazadaImagen,
    ::testing::Values(Imagen{"rechazo_cuenta_windows_xp", familia_xp, cuenta_windows_local},
                      Imagen{"rechazo_cuenta_local_vista", familia_vista, cuenta_local},
                      Imagen{"rechazo_cuenta_remota_vista", familia_vista, cuenta_remota},
                      Imagen{"rechazo_cerrar_sesion_xp", familia_xp, cerrar_sesion}),
    prueba::por_nombre);

// --- a refusal found by a rehearsal before a countdown of the program's own ---

consola::Ejecucion respuesta(int estado, std::string salida) {
    consola::Ejecucion e;
    e.estado = estado;
    e.salida = std::move(salida);
    return e;
}

bool alguna_cuenta(const ConsolaPrueba& c) {
    for (const prueba::Cuadro& q : c.cuadros())
        for (int y = 1; y <= 25; ++y)
            if (prueba::texto(q.pantalla, y).find("Quedan") != std::string::npos) return true;
    return false;
}

struct Previo {
    const char* nombre;
    const Familia& (*familia)();
    Flujo larga;  // a two-hour countdown
    Flujo corta;  // the same with no count left: the line is handed over at once
};

class RechazoPrevio : public ::testing::TestWithParam<Previo> {};

// Two hours early, the screen is the one a refusal at the hand-over leaves, nothing was handed
// over for real, and no second of the countdown was shown.
TEST_P(RechazoPrevio, SeMuestraAntesDeLaCuentaComoAlEntregar) {
    const Previo& caso = GetParam();
    ConsolaPrueba antes;
    antes.ensaya({respuesta(1, "No se pudo conectar con logind.\n")});
    caso.larga(antes, caso.familia());
    EXPECT_TRUE(antes.ordenes().empty());
    EXPECT_FALSE(alguna_cuenta(antes));
    EXPECT_EQ(antes.esperas(), std::vector<int>{3000});

    ConsolaPrueba al_entregar;
    al_entregar.responder(1, "No se pudo conectar con logind.\n");
    caso.corta(al_entregar, caso.familia());
    ASSERT_EQ(antes.ensayadas().size(), 1u);
    ASSERT_EQ(al_entregar.ordenes().size(), 1u);
    EXPECT_EQ(antes.ensayadas()[0].linea, al_entregar.ordenes()[0].linea);
    EXPECT_EQ(prueba::imagen(antes.pantalla()), prueba::imagen(al_entregar.pantalla()));
}

// A rehearsal that passes leaves the countdown and its hand-over exactly as they were, whatever
// the interpreter said to it.
TEST_P(RechazoPrevio, UnEnsayoAceptadoDejaLaCuentaComoEra) {
    const Previo& caso = GetParam();
    ConsolaPrueba con_ensayo;
    con_ensayo.ensaya({respuesta(0, "Ensayo: aceptado.\n")});
    con_ensayo.responder(0, "Hecho.\n");
    caso.corta(con_ensayo, caso.familia());
    ConsolaPrueba sin_ensayo;
    sin_ensayo.responder(0, "Hecho.\n");
    caso.corta(sin_ensayo, caso.familia());
    EXPECT_EQ(prueba::imagen(con_ensayo.pantalla()), prueba::imagen(sin_ensayo.pantalla()));
    EXPECT_EQ(con_ensayo.esperas(), sin_ensayo.esperas());
    ASSERT_EQ(con_ensayo.ordenes().size(), 1u);
    EXPECT_EQ(con_ensayo.ordenes()[0].linea, con_ensayo.ensayadas().at(0).linea);
}

INSTANTIATE_TEST_SUITE_P(
    Orden, RechazoPrevio,
    ::testing::Values(
        Previo{"cuenta_local_xp", familia_xp, cuenta_local_larga, cuenta_local},
        Previo{"cuenta_local_vista", familia_vista, cuenta_local_larga, cuenta_local},
        Previo{"cuenta_remota_xp", familia_xp, cuenta_remota_larga, cuenta_remota},
        Previo{"cuenta_remota_vista", familia_vista, cuenta_remota_larga, cuenta_remota},
        Previo{"cerrar_sesion_xp", familia_xp, cerrar_sesion_larga, cerrar_sesion_ya},
        Previo{"cerrar_sesion_vista", familia_vista, cerrar_sesion_larga, cerrar_sesion_ya}),
    prueba::por_nombre);

// The Windows countdown hands its line over at once: there is nothing to find early.
TEST(RechazoPrevio, LaCuentaDeWindowsNoEnsaya) {
    ConsolaPrueba c;
    c.ensaya();
    cuenta_windows_local(c, familia_xp());
    cuenta_windows_remota(c, familia_vista());
    EXPECT_TRUE(c.ensayadas().empty());
}

}  // namespace
