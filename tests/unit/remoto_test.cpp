#include "remoto.hpp"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "casos.hpp"
#include "comandos/comandos.hpp"
#include "consola_prueba.hpp"
#include "familia.hpp"

namespace {

namespace color = pantalla::color;
namespace scan = pantalla::scan;

using prueba::ConsolaPrueba;

// As wide as columns 2 to 78, both included: 78 - 2 + 1 = 77. It is compared with rows that must
// stay empty inside the frame.
const std::string blancos(77, ' ');

// The selector's choice, then what the user types.
int programar(ConsolaPrueba& c, const Familia& f, std::string_view datos, std::string_view teclas,
              std::string_view nxm = "", int cpn = 0) {
    // The order matters: this Enter accepts the selector's first entry, then the line gives host,
    // hours, minutes and seconds, and the last keys answer the confirmation. Keys that leave the
    // confirmation must be among them, or the call runs out of input.
    c.enter();
    c.linea(datos);
    c.teclas(teclas);
    return remoto::remoto(f, {nxm, cpn});
}

int anular(ConsolaPrueba& c, const Familia& f, std::string_view host, std::string_view nxm = "",
           int cpn = 0) {
    // The down arrow moves the selector to its second entry, the cancel, which asks for a host and
    // no time.
    c.flecha_abajo();
    c.enter();
    c.linea(host);
    return remoto::remoto(f, {nxm, cpn});
}

// Keeps the command text in the order of execution and drops the instant, so one comparison checks
// both the content and the number of commands.
std::vector<std::string> lineas(const ConsolaPrueba& c) {
    std::vector<std::string> r;
    for (const prueba::OrdenEjecutada& o : c.ordenes()) r.push_back(o.linea);
    return r;
}

// The text of a row inside the frame, without its trailing blanks.
std::string fila(const pantalla::Pantalla& p, int y) {
    std::string s = prueba::texto(p, y, 2, 78);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// A line expected, from the family's table, which comandos_test holds byte for byte.
using Fila = std::string_view comandos::Dialecto::*;
// The member pointer picks the same kind of command from either family's table. The delay defaults
// to 0 for the final and cancel lines, which are expected without one.
std::string remota(const Familia& f, Fila fila, std::string_view host, int t = 0) {
    return comandos::remota(f.comandos.*fila, host, t).value();
}
constexpr Fila final_remota = &comandos::Dialecto::final_remota;
constexpr Fila programada_remota = &comandos::Dialecto::programada_remota;
constexpr Fila anular_remota = &comandos::Dialecto::anular_remota;

std::string razon(comandos::VeredictoDeHost h) {
    return texto::a_utf8(comandos::motivo(h));
}

// --- the entry screen ---

TEST(Remoto, PantallaDeDatosConElSaludoDelMenu) {
    // Only the host, hours and minutes are queued, so the read of the seconds throws SinTeclas and
    // leaves the entry screen as it stood, before the confirmation could replace it.
    for (const Familia* f : {&familia_xp(), &familia_vista()}) {
        ConsolaPrueba c;
        c.escribir("c:/windows/MVXPER.KEY", "Ana");  // the selector's own greeting, not this one
        c.enter();
        c.linea("pc1");
        c.linea("1");
        c.linea("2");
        EXPECT_THROW(remoto::remoto(*f, {"Pepe", 1}), prueba::SinTeclas);  // waits for the seconds
        const auto& p = c.pantalla();
        EXPECT_TRUE(prueba::hay(p, 4, 2, "¡Bienvenido, Pepe!", color::blanco, color::rojo));
        EXPECT_TRUE(
            prueba::hay(p, 30, 2, std::string(f->titulo_remoto), color::blanco, color::rojo));
        EXPECT_TRUE(prueba::hay(p, 2, 6,
                                "Escribe la direccion IP o el nombre de Red del ordenador remoto",
                                color::blanco, color::rojo));
        EXPECT_TRUE(prueba::hay(p, 2, 7, "Recuerda q una direcion IP es del tipo AAA.BBB.CCC.DDD",
                                color::blanco, color::rojo));
        EXPECT_TRUE(prueba::hay(p, 2, 8, "pc1", color::blanco, color::azul));
    }
}

TEST(Remoto, HostYTiempoEnUnaLineaLlenanLosCuatroCampos) {
    ConsolaPrueba c;
    // Leaving with '4' sends nothing and keeps the confirmation on the screen, where row 4 shows
    // how the line was split into its four fields.
    EXPECT_EQ(programar(c, familia_xp(), "pc1 1 2 3", "4"), 1);
    EXPECT_EQ(fila(c.pantalla(), 4),
              "Los datos introducidos son: 1 horas 2 minutos 3 segundos IP/HOST:pc1");
}

TEST(Remoto, UnHostConBlancoDejaElRestoParaLasHoras) {
    ConsolaPrueba c;
    c.enter();
    // The 5 left after the host becomes the hours, and the next line supplies minutes and seconds:
    // 5 * 3600 + 6 * 60 + 7 = 18367.
    c.linea("pc1 5");
    c.linea("6 7");
    c.teclas("2");
    EXPECT_EQ(remoto::remoto(familia_xp(), {"", 0}), 0);
    EXPECT_EQ(lineas(c),
              std::vector<std::string>{remota(familia_xp(), programada_remota, "pc1", 18367)});
}

// The fields are ints: ten hours are 36000 seconds, and a sum beyond an int's range stays at
// its largest value instead of wrapping into a negative delay.
TEST(Remoto, ElRetrasoNoDaLaVuelta) {
    ConsolaPrueba c;
    EXPECT_EQ(programar(c, familia_xp(), "pc1 10 0 0", "2"), 0);
    EXPECT_EQ(lineas(c),
              std::vector<std::string>{remota(familia_xp(), programada_remota, "pc1", 36000)});

    ConsolaPrueba d;
    // 1000000 hours are 3600000000 seconds, above the 2147483647 that a 32-bit int holds, so the
    // command must carry INT_MAX.
    EXPECT_EQ(programar(d, familia_xp(), "pc1 1000000 0 0", "2"), 0);
    EXPECT_EQ(lineas(d),
              std::vector<std::string>{remota(familia_xp(), programada_remota, "pc1", INT_MAX)});
    EXPECT_EQ(prueba::texto(d.pantalla(), 3, 20, 59), "Enviando el comando al equipo remoto....");
}

// --- the confirmation screen ---

struct Confirmacion {
    // One delay near a limit and what the confirmation must offer for it. The orden field stays
    // empty when '2' is refused, since no command is expected then.
    const char* nombre;
    const Familia& (*familia)();
    const char* datos;
    bool linea2;  // the option-2 line and '2' taken
    bool aviso;   // the warning at row 17
    std::string orden;
};

class Confirmar : public ::testing::TestWithParam<Confirmacion> {};

TEST_P(Confirmar, LineaDeLaOpcion2AvisoYTecla2) {
    const Confirmacion& k = GetParam();
    const Familia& f = k.familia();
    ConsolaPrueba c;
    EXPECT_EQ(programar(c, f, k.datos, "4"), 1);
    EXPECT_TRUE(c.ordenes().empty());
    const auto& p = c.pantalla();
    EXPECT_TRUE(prueba::hay(p, 2, 8,
                            "> Pulsa 1 si es correcto, y este programa llevara la cuenta atrás",
                            color::amarillo, color::rojo));
    if (k.linea2)
        EXPECT_TRUE(prueba::hay(p, 2, 9,
                                "> Pulsa 2 si es correcto, y Windows llevara la cuenta atrás.",
                                color::verde_claro, color::rojo));
    else
        EXPECT_EQ(prueba::texto(p, 9, 2, 78), blancos);
    if (k.aviso)
        EXPECT_TRUE(
            prueba::hay(p, 2, 17, texto::a_utf8(f.aviso_remoto), color::rojo, color::gris_claro));
    else
        EXPECT_EQ(prueba::texto(p, 17, 2, 78), blancos);
    const std::array<std::pair<int, const char*>, 3> avisos = {{
        {13, "AVISO1: Windows Vista no avisa de cuanto tiempo queda para el cierre"},
        {15, "AVISO2: Si el tiempo es superior a 600 seg no es posible que Vista lleve"},
        {16, "la cuenta atras :-("},
    }};
    for (const auto& [fila, aviso] : avisos) {
        if (&f == &familia_vista())
            EXPECT_TRUE(prueba::hay(p, 2, fila, aviso, color::blanco, color::rojo));
        else
            EXPECT_EQ(prueba::texto(p, fila, 2, 78), blancos);
    }
    EXPECT_TRUE(prueba::hay(p, 2, 10,
                            "> Pulsa 3 si te has equivocado y quieres volver a intentarlo",
                            color::magenta, color::azul));
    EXPECT_TRUE(prueba::hay(p, 2, 11, "> Pulsa 4 para cancelar", color::rojo_claro, color::azul));
    EXPECT_EQ(p.x(), 1);
    EXPECT_EQ(p.y(), 12);

    ConsolaPrueba d;
    EXPECT_EQ(programar(d, f, k.datos, "24"), k.linea2 ? 0 : 1);
    EXPECT_EQ(lineas(d), k.linea2 ? std::vector<std::string>{k.orden} : std::vector<std::string>{});
}

// The cases sit on both sides of the limits. 9 minutes 59 seconds are 599 and bring no warning; 10
// minutes are 600 and do, in both families. Vista still takes option 2 at 600 but loses it, and
// the warning, at 601. XP has no such limit, as the longer delays tested above show.
INSTANTIATE_TEST_SUITE_P(
    Remoto, Confirmar,
    ::testing::Values(Confirmacion{"Xp599", familia_xp, "pc1 0 9 59", true, false,
                                   remota(familia_xp(), programada_remota, "pc1", 599)},
                      Confirmacion{"Xp600", familia_xp, "pc1 0 10 0", true, true,
                                   remota(familia_xp(), programada_remota, "pc1", 600)},
                      Confirmacion{"Vista600", familia_vista, "pc1 0 10 0", true, true,
                                   remota(familia_vista(), programada_remota, "pc1", 600)},
                      Confirmacion{"Vista601", familia_vista, "pc1 0 10 1", false, false, ""}),
    prueba::por_nombre);

// The name serves both as the test's name and as the picture's, so renaming a case means renaming
// its picture.
struct CasoPantalla {
    const char* nombre;  // the picture in tests/golden
    const Familia& (*familia)();
    const char* datos;
    const char* nxm;
    int cpn;
};

class PantallaDeConfirmacion : public ::testing::TestWithParam<CasoPantalla> {};

TEST_P(PantallaDeConfirmacion, ComoSuImagen) {
    const CasoPantalla& caso = GetParam();
    ConsolaPrueba c;
    EXPECT_EQ(programar(c, caso.familia(), caso.datos, "4", caso.nxm, caso.cpn), 1);
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), caso.nombre));
}

// Both delays are 600 seconds, so the pictures include the warning and the option-2 line. One has
// a greeting with a name and the other is called with an empty name and 0.
INSTANTIATE_TEST_SUITE_P(Remoto, PantallaDeConfirmacion,
                         ::testing::Values(CasoPantalla{"remoto_confirmacion_xp", familia_xp,
                                                        "192.168.1.20 0 10 0", "Ana", 1},
                                           CasoPantalla{"remoto_confirmacion_vista", familia_vista,
                                                        "sala-2 0 10 0", "", 0}),
                         prueba::por_nombre);

// An extended key is two bytes, each matched by itself: its 0 redraws, and a second byte of
// '4' leaves like the key '4'.
TEST(Remoto, OtrasTeclasRedibujanLaConfirmacion) {
    // The bytes arrive as 'x', 0, the F1 code, 0 and '4'. The first four redraw and the last one
    // leaves, so nothing is pending and the result is 1.
    ConsolaPrueba c;
    c.enter();
    c.linea("pc1 0 0 30");
    c.teclas("x");
    c.extendida(scan::f1);
    c.extendida('4');
    EXPECT_EQ(remoto::remoto(familia_xp(), {"", 0}), 1);
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_EQ(c.teclas_pendientes(), 0u);
}

TEST(Remoto, ElTresVuelveAPedirHostYTiempo) {
    ConsolaPrueba c;
    c.enter();
    c.linea("pc1 0 0 30");
    c.teclas("3");
    // The new values replace the old ones instead of adding to them: the command must name pc2
    // with 60 seconds, not 90.
    c.linea("pc2 0 1 0");
    c.teclas("2");
    EXPECT_EQ(remoto::remoto(familia_vista(), {"", 0}), 0);
    EXPECT_EQ(lineas(c),
              std::vector<std::string>{remota(familia_vista(), programada_remota, "pc2", 60)});
}

// After letters for a number every read returns at once: the fields keep their values, the
// host comes back empty after '3', and '4' is still the way out.
TEST(Remoto, TrasUnaLecturaFallidaElCuatroSigueSaliendo) {
    ConsolaPrueba c;
    c.enter();
    c.linea("pc1");
    c.linea("2");
    c.linea("x");
    c.teclas("3");
    c.teclas("12");
    c.teclas("4");
    EXPECT_EQ(remoto::remoto(familia_xp(), {"", 0}), 1);
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_EQ(c.teclas_pendientes(), 0u);
    const auto& p = c.pantalla();
    EXPECT_EQ(fila(p, 4), "Los datos introducidos son: 2 horas 0 minutos 0 segundos IP/HOST:");
    EXPECT_TRUE(
        prueba::hay(p, 2, 19, razon(comandos::VeredictoDeHost::vacio), color::blanco, color::rojo));
}

// --- refused hosts ---

struct Rechazo {
    const char* nombre;
    std::string host;
    comandos::VeredictoDeHost porque;
};

const std::vector<Rechazo> rechazos = {
    {"Ampersand", "pc&del", comandos::VeredictoDeHost::caracteres},
    {"Tuberia", "a|b", comandos::VeredictoDeHost::caracteres},
    {"Sustitucion", "$(id)", comandos::VeredictoDeHost::caracteres},
    {"Variable", "%PATH%", comandos::VeredictoDeHost::caracteres},
    {"Largo", std::string(300, 'a'), comandos::VeredictoDeHost::largo},
};

class HostRechazado : public ::testing::TestWithParam<Rechazo> {};

// The reason stands at row 19; '1' and '2' only redraw; '3' lets the host be typed again.
TEST_P(HostRechazado, NoLlegaANingunaOrdenDeApagado) {
    for (const Familia* f : {&familia_xp(), &familia_vista()}) {
        ConsolaPrueba c;
        // All three keys have to be read: '1' and '2' are turned down, and '4' gives the result 1.
        // A pending key would mean that one of the first two had ended the screen.
        EXPECT_EQ(programar(c, *f, GetParam().host + " 0 0 20", "124"), 1);
        EXPECT_TRUE(c.ordenes().empty());
        EXPECT_EQ(c.teclas_pendientes(), 0u);
        EXPECT_TRUE(
            prueba::hay(c.pantalla(), 2, 19, razon(GetParam().porque), color::blanco, color::rojo));

        ConsolaPrueba d;
        d.enter();
        d.linea(GetParam().host + " 0 0 20");
        d.teclas("3");
        // Five seconds are below the countdown's threshold, so '1' sends the final command at
        // once. This shows that the refusal does not outlast the corrected host.
        d.linea("pc1 0 0 5");
        d.teclas("1");
        EXPECT_EQ(remoto::remoto(*f, {"", 0}), 0);
        ASSERT_EQ(d.ordenes().size(), 1u);
        EXPECT_EQ(d.ordenes()[0].linea, comandos::remota(f->comandos.final_remota, "pc1").value());
    }
}

// Row 4, where the command's output would have gone, holds the reason for three seconds.
TEST_P(HostRechazado, NoLlegaANingunaOrdenDeAnular) {
    for (const Familia* f : {&familia_xp(), &familia_vista()}) {
        ConsolaPrueba c;
        // The result is 0 although nothing was sent, so the return value does not tell a refused
        // cancel from one carried out; the command list does.
        EXPECT_EQ(anular(c, *f, GetParam().host), 0);
        EXPECT_TRUE(c.ordenes().empty());
        EXPECT_EQ(c.esperas(), std::vector<int>{3000});
        EXPECT_TRUE(prueba::hay(c.pantalla(), 2, 4, razon(GetParam().porque),
                                f->color_anular_remoto, color::rojo));
    }
}

INSTANTIATE_TEST_SUITE_P(Remoto, HostRechazado, ::testing::ValuesIn(rechazos), prueba::por_nombre);

TEST(Remoto, UnHostVacioTrasUnaLecturaFallidaNoLlegaAAnular) {
    ConsolaPrueba c;
    c.linea("x");
    int n = 0;
    consola::leer_entero(n);  // leaves the input failed, as after letters for a number
    c.flecha_abajo();
    c.enter();
    EXPECT_EQ(remoto::remoto(familia_vista(), {"", 0}), 0);
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_EQ(c.esperas(), std::vector<int>{3000});
    EXPECT_TRUE(prueba::hay(c.pantalla(), 2, 4, razon(comandos::VeredictoDeHost::vacio),
                            color::amarillo, color::rojo));
}

// --- the countdowns and the command lines ---

TEST(Remoto, CuentaDelProgramaDe20A16YLuegoLaOrdenFinal) {
    ConsolaPrueba c;
    EXPECT_EQ(programar(c, familia_xp(), "pc1 0 0 20", "1"), 0);
    std::vector<std::string> vistos;
    // Several flushed screens can show the same second, so a text is kept only when it differs
    // from the last one kept. Screens from before the countdown do not start with "Quedan" and are
    // skipped.
    for (const prueba::Cuadro& q : c.cuadros()) {
        const std::string s = prueba::texto(q.pantalla, 5, 28, 48);
        if (s.starts_with("Quedan") && (vistos.empty() || vistos.back() != s)) vistos.push_back(s);
    }
    EXPECT_EQ(vistos, (std::vector<std::string>{"Quedan 20 segundos   ", "Quedan 19 segundos   ",
                                                "Quedan 18 segundos   ", "Quedan 17 segundos   ",
                                                "Quedan 16 segundos   "}));
    // The count shows 20, 19, 18, 17 and 16 with a wait of 1000 ms for each, and stops on reaching
    // 15. The final command therefore runs at 5 * 1000 = 5000 ms, after the last wait.
    EXPECT_EQ(c.esperas(), std::vector<int>(5, 1000));
    ASSERT_EQ(c.ordenes().size(), 1u);
    EXPECT_EQ(c.ordenes()[0].instante, 5000);
    const auto& p = c.pantalla();
    EXPECT_TRUE(prueba::hay(p, 30, 2, "PRGRAMAR APAGADO REMOTO", color::marron, color::rojo));
    EXPECT_TRUE(prueba::hay(p, 28, 5, "Quedan 16 segundos   ", color::marron, color::azul));
    EXPECT_TRUE(prueba::hay(p, 2, 7, "Para anular presiona Crtl + C", color::marron, color::azul));
}

TEST(Remoto, ConQuinceSegundosOMenosLaOrdenFinalVaEnSeguida) {
    // 15 is the largest value with no countdown. Zero and a negative delay take the same path, so
    // neither may start a count or a wait.
    for (const char* datos : {"pc1 0 0 15", "pc1 0 0 0", "pc1 0 0 -5"}) {
        ConsolaPrueba c;
        EXPECT_EQ(programar(c, familia_vista(), datos, "1"), 0);
        EXPECT_TRUE(c.esperas().empty()) << datos;
        EXPECT_EQ(lineas(c),
                  std::vector<std::string>{remota(familia_vista(), final_remota, "pc1")});
        // Six blanks where "Quedan" would begin show that the countdown text was never left on
        // screen.
        EXPECT_EQ(prueba::texto(c.pantalla(), 5, 28, 33), "      ");
    }
}

// The delay t is what the expected line carries, not what is typed. The typed time is 1 minute 30
// seconds in every scheduling case, so only the Windows countdown expects 90; the program's own
// countdown ends in a final line and expects 0.
struct CasoDeOrden {
    const char* nombre;
    const Familia& (*familia)();
    char camino;  // '1' program countdown, '2' Windows countdown, 'a' cancel
    const char* host;
    Fila fila;  // of the family's table
    int t;      // the delay it takes
};

class Ordenes : public ::testing::TestWithParam<CasoDeOrden> {};

TEST_P(Ordenes, ByteAByte) {
    const CasoDeOrden& o = GetParam();
    ConsolaPrueba c;
    // The return value is ignored here because the recorded line already shows whether the path
    // reached its command.
    if (o.camino == 'a')
        anular(c, o.familia(), o.host);
    else
        programar(c, o.familia(), std::string(o.host) + " 0 1 30", std::string(1, o.camino));
    EXPECT_EQ(lineas(c), std::vector<std::string>{remota(o.familia(), o.fila, o.host, o.t)});
}

// Each family runs its final, scheduled and cancel lines. The hosts are a dotted address and a
// name with capitals, a hyphen and an underscore, which must be accepted and reach the command
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Remoto, Ordenes,
    ::testing::Values(
        CasoDeOrden{"XpFinalIp", familia_xp, '1', "192.168.1.20", final_remota, 0},
        CasoDeOrden{"XpProgramadaIp", familia_xp, '2', "192.168.1.20", programada_remota, 90},
        CasoDeOrden{"XpAnularIp", familia_xp, 'a', "192.168.1.20", anular_remota, 0},
        CasoDeOrden{"XpAnularNombre", familia_xp, 'a', "Sala-2_pc", anular_remota, 0},
        CasoDeOrden{"VistaFinalNombre", familia_vista, '1', "Sala-2_pc", final_remota, 0},
        CasoDeOrden{"VistaProgramadaIp", familia_vista, '2', "192.168.1.20", programada_remota, 90},
        CasoDeOrden{"VistaAnularIp", familia_vista, 'a', "192.168.1.20", anular_remota, 0},
        CasoDeOrden{"VistaAnularNombre", familia_vista, 'a', "Sala-2_pc", anular_remota, 0}),
    prueba::por_nombre);

// --- the cancel screen ---

TEST(Remoto, ElMensajeDeAnularQuedaTresSegundosTrasLaOrden) {
    ConsolaPrueba c;
    c.responder(0, "Hecho.\n");
    EXPECT_EQ(anular(c, familia_xp(), "pc1", "Ana", 1), 0);
    ASSERT_EQ(c.ordenes().size(), 1u);
    // Instant 0 together with the single 3000 ms wait proves the order: the command runs first and
    // the pause follows, leaving time to read the result.
    EXPECT_EQ(c.ordenes()[0].instante, 0);
    EXPECT_EQ(c.esperas(), std::vector<int>{3000});
    // The cursor position is checked apart from the picture, so a change in where the cancel
    // screen leaves it shows up by itself.
    EXPECT_EQ(c.pantalla().x(), 30);
    EXPECT_EQ(c.pantalla().y(), 4);
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "remoto_anular_xp"));
}

TEST(Remoto, PantallaDeAnularVista) {
    ConsolaPrueba c;
    // No reply is prepared here, unlike in the XP test, so the picture shows the cancel screen
    // without the output "Hecho.".
    EXPECT_EQ(anular(c, familia_vista(), "10.0.0.7", "Ana", 1), 0);
    EXPECT_EQ(c.esperas(), std::vector<int>{3000});
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "remoto_anular_vista"));
}

}  // namespace
