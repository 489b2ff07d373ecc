/*
 * Checks how the orders of shutdown, logoff and cmd are recognised and how their options are read.
 * Accepted shutdown options are compared field by field with the Orden they should give; rejected
 * ones are compared by their exact error text, where an empty text means success. Smaller tests
 * cover the default delay, the command name, the line after /c and the digit parser with its
 * limit.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "casos.hpp"
#include "sustituto/ordenes.hpp"

namespace {

using sustituto::Accion;
using sustituto::analizar_shutdown;
using sustituto::Orden;

struct Opciones {
    const char* nombre;
    std::vector<std::string> opciones;
    Orden orden;
};

class Analizar : public ::testing::TestWithParam<Opciones> {};

TEST_P(Analizar, LasOpcionesDanSuOrden) {
    auto a = analizar_shutdown(GetParam().opciones);
    // An error ends the test here, because the fields compared below only matter for an accepted
    // list.
    ASSERT_EQ(a.error, "");
    const Orden& o = a.orden;
    const Orden& e = GetParam().orden;
    EXPECT_EQ(o.accion, e.accion);
    EXPECT_EQ(o.segundos, e.segundos);
    EXPECT_EQ(o.comentario, e.comentario);
    EXPECT_EQ(o.host, e.host);
    EXPECT_EQ(o.forzar, e.forzar);
    EXPECT_EQ(o.ayuda, e.ayuda);
}

INSTANTIATE_TEST_SUITE_P(
    Ordenes, Analizar,
    ::testing::Values(
        Opciones{"xp_remoto",
                 {"-s", "-f", "-t", "15", "-m", "\\\\192.168.1.20", "-c", "hola"},
                 {Accion::apagar, 15, "hola", "192.168.1.20", true, false}},
        Opciones{"vista_remoto_sin_barras",
                 {"/S", "/T", "0", "/M", "PC-Sala"},
                 {Accion::apagar, 0, std::nullopt, "PC-Sala", false, false}},
        Opciones{"reiniciar_sin_plazo", {"/r"}, {Accion::reiniciar, {}, {}, {}, false, false}},
        Opciones{
            "la_misma_accion_dos_veces", {"-a", "/A"}, {Accion::anular, {}, {}, {}, false, false}},
        Opciones{"cerrar_sesion", {"/l", "/f"}, {Accion::cerrar_sesion, {}, {}, {}, true, false}},
        Opciones{"sin_opciones_es_la_ayuda", {}, {Accion::ninguna, {}, {}, {}, false, true}},
        Opciones{"la_ayuda_no_pide_accion",
                 {"/?", "-t", "5"},
                 {Accion::ninguna, 5, {}, {}, false, true}},
        Opciones{"plazo_maximo",
                 {"-s", "-t", "315360000"},
                 {Accion::apagar, 315360000, {}, {}, false, false}}),
    prueba::por_nombre);

struct Rechazo {
    const char* nombre;
    std::vector<std::string> opciones;
    const char* error;
};

class Rechazar : public ::testing::TestWithParam<Rechazo> {};

// What counts is that an option is present, not its value or place: /t 0 before /l is refused just
// like -l -t 600.
TEST_P(Rechazar, LoQueNoPuedeHacerseComoSePideEsUnError) {
    EXPECT_EQ(analizar_shutdown(GetParam().opciones).error, GetParam().error);
}

// A log-off cannot wait, nor reach another computer: carried out, it would end this session
// at once.
INSTANTIATE_TEST_SUITE_P(
    Ordenes, Rechazar,
    ::testing::Values(
        Rechazo{"cerrar_sesion_con_plazo", {"-l", "-t", "600"}, "-l no admite -m ni -t"},
        Rechazo{"cerrar_sesion_vista_con_plazo_y_comentario",
                {"/l", "/f", "/t", "600", "/c", "hasta luego"},
                "-l no admite -m ni -t"},
        Rechazo{"cerrar_sesion_con_el_plazo_maximo",
                {"-l", "-t", "315360000"},
                "-l no admite -m ni -t"},
        Rechazo{"cerrar_sesion_con_plazo_cero", {"/t", "0", "/l"}, "-l no admite -m ni -t"},
        Rechazo{"cerrar_sesion_remota", {"/l", "/m", "pc-1"}, "-l no admite -m ni -t"},
        Rechazo{"anular_con_plazo", {"-a", "-t", "5"}, "-a no admite -t ni -c"},
        Rechazo{"sin_accion", {"-f", "-t", "5"}, "Falta la acción (-s, -r, -a o -l)"}),
    prueba::por_nombre);

// The parser leaves a missing delay unset and segundos_de supplies the 30, which keeps an explicit
// 0 apart from no delay at all.
TEST(Ordenes, SinPlazoEsperaTreintaSegundos) {
    EXPECT_EQ(sustituto::segundos_de(analizar_shutdown({"-s"}).orden), 30);
    EXPECT_EQ(sustituto::segundos_de(analizar_shutdown({"-s", "-t", "0"}).orden), 0);
}

struct Nombre {
    const char* nombre;
    const char* dado;
    const char* orden;
};

class NombreDeOrden : public ::testing::TestWithParam<Nombre> {};

TEST_P(NombreDeOrden, CmdLaEncuentraEnCualquierCaja) {
    EXPECT_EQ(sustituto::nombre_de_orden(GetParam().dado), GetParam().orden);
}

// Case and a final .exe are dropped, but .exe alone stays whole, since cutting it would leave an
// empty name.
INSTANTIATE_TEST_SUITE_P(Ordenes, NombreDeOrden,
                         ::testing::Values(Nombre{"tal_cual", "shutdown", "shutdown"},
                                           Nombre{"mayusculas_y_exe", "SHUTDOWN.EXE", "shutdown"},
                                           Nombre{"logoff_exe", "LogOff.Exe", "logoff"},
                                           Nombre{"solo_exe", ".exe", ".exe"},
                                           Nombre{"otra", "dir", "dir"}),
                         prueba::por_nombre);

// An empty string and nullopt differ: /c with nothing after it gives an empty line, while /k or no
// arguments at all give no line.
TEST(Ordenes, LaLineaDeCmdVieneTrasSlashC) {
    EXPECT_EQ(sustituto::linea_de_cmd({"/C", "shutdown", "-a"}), "shutdown -a");
    EXPECT_EQ(sustituto::linea_de_cmd({"/c"}), "");
    EXPECT_EQ(sustituto::linea_de_cmd({"/k", "shutdown"}), std::nullopt);
    EXPECT_EQ(sustituto::linea_de_cmd({}), std::nullopt);
}

// The result is the error text itself, empty when the options are accepted; the rejected option is
// named as it was given.
TEST(Ordenes, LogoffSoloAdmiteSlashV) {
    EXPECT_EQ(sustituto::analizar_logoff({}), "");
    EXPECT_EQ(sustituto::analizar_logoff({"/V"}), "");
    EXPECT_EQ(sustituto::analizar_logoff({"/v", "-x"}), "Opción no válida: -x");
}

struct Cifras {
    const char* nombre;
    const char* cifras;
    long long maximo;
    std::optional<long long> numero;
};

class Numero : public ::testing::TestWithParam<Cifras> {};

TEST_P(Numero, SoloCifrasYHastaElMaximoSinDesbordarse) {
    EXPECT_EQ(sustituto::numero(GetParam().cifras, GetParam().maximo), GetParam().numero);
}

constexpr long long mayor = std::numeric_limits<long long>::max();

// The limit is inclusive: with a maximum of 10, 10 passes and 11 does not. The last two rows guard
// against overflow: eighteen nines fit in a long long but nineteen do not, so a check made only
// after multiplying by ten would come too late.
INSTANTIATE_TEST_SUITE_P(
    Ordenes, Numero,
    ::testing::Values(Cifras{"vacio", "", 10, std::nullopt},
                      Cifras{"signo", "+5", 10, std::nullopt},
                      Cifras{"ceros_delante", "0007", 10, 7}, Cifras{"el_maximo", "10", 10, 10},
                      Cifras{"uno_mas", "11", 10, std::nullopt},
                      Cifras{"el_mayor_entero", "9223372036854775807", mayor, mayor},
                      Cifras{"desbordaria", "9223372036854775808", mayor, std::nullopt},
                      Cifras{"veinte_cifras", "99999999999999999999", 1LL << 62, std::nullopt}),
    prueba::por_nombre);

}  // namespace
