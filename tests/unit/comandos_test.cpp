#include "comandos/comandos.hpp"

#include <gtest/gtest.h>

#include <string>

#include "casos.hpp"
#include "familia.hpp"

namespace {

std::string fila(const Familia& f, const char* cual) {
    const comandos::Dialecto& d = f.comandos;
    const std::string ip = "192.168.1.20";
    std::string c = cual;
    if (c == "final_local") return comandos::local(d.final_local);
    if (c == "programada_local") return comandos::local(d.programada_local, 90);
    if (c == "anular_local") return comandos::local(d.anular_local);
    if (c == "cerrar_sesion") return comandos::local(d.cerrar_sesion);
    if (c == "final_remota") return comandos::remota(d.final_remota, ip).value();
    if (c == "programada_remota") return comandos::remota(d.programada_remota, ip, 90).value();
    if (c == "anular_remota") return comandos::remota(d.anular_remota, ip).value();
    ADD_FAILURE() << "no row named " << c;
    return {};
}

struct Caso {
    const char* nombre;  // the row of the dialect, as fila() knows it
    const char* xp;
    const char* vista;
};

class Tabla : public ::testing::TestWithParam<Caso> {};

// Both dialects run under the same row name, so a change to one that leaks into the other shows up
// here.
TEST_P(Tabla, CadaFilaDeAmbosDialectosByteAByte) {
    const Caso& c = GetParam();
    EXPECT_EQ(fila(familia_xp(), c.nombre), c.xp);
    EXPECT_EQ(fila(familia_vista(), c.nombre), c.vista);
}

// Vista's local messages repeat the delay, so 90 must appear both after /t and in the text. XP
// puts two backslashes before the host and Vista none. \xA0 is the CP850 á, a single byte; the
// escape ends there because 't' is not a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Comandos, Tabla,
    ::testing::Values(
        Caso{"final_local",
             "shutdown -s -f -t 15 -c \"Para anularme ejecuta durmar 8.0 y selecciona anular "
             "apagado\"",
             "shutdown /s /f /t 15 /c \"Para anular ejecuta durmar y selecciona anular "
             "apagado.Qdan 15seg\""},
        Caso{"programada_local",
             "shutdown -s -f -t 90 -c \"Para anularme ejecuta durmar 8.0 y selecciona anular "
             "apagado\"",
             "shutdown /s /f /t 90 /c \"Para anular ejecuta durmar y selecciona anular "
             "apagado.Qdan 90seg\""},
        Caso{"anular_local", "shutdown -a", "shutdown /a"},
        Caso{"cerrar_sesion", "logoff", "shutdown /l /f"},
        Caso{"final_remota",
             "shutdown -s -f -t 15 -m \\\\192.168.1.20 -c \"Apagado autom\xA0tico remoto quedan "
             "15 seg\"",
             "shutdown /s /f /t 15 /m 192.168.1.20 /c \"Apagado autom\xA0tico remoto quedan 15 "
             "seg\""},
        Caso{"programada_remota",
             "shutdown -s -f -t 90 -m \\\\192.168.1.20 -c \"Se ha programado un apagado remoto\"",
             "shutdown /s /f /t 90 /m 192.168.1.20 /c \"Se ha programado un apagado remoto\""},
        Caso{"anular_remota", "shutdown -a -m \\\\192.168.1.20", "shutdown /a /m 192.168.1.20"}),
    prueba::por_nombre);

TEST(Comandos, UnRetrasoNegativoConservaSuSignoYUnoGrandeNoSeDesborda) {
    EXPECT_EQ(comandos::local(familia_vista().comandos.programada_local, -45),
              "shutdown /s /f /t -45 /c \"Para anular ejecuta durmar y selecciona anular "
              "apagado.Qdan -45seg\"");
    // 36000 is above 32767, so a signed 16-bit delay would turn it into -29536. The 24 characters
    // compared include the space after the number, which proves that no digit follows.
    EXPECT_EQ(comandos::local(familia_xp().comandos.programada_local, 36000).substr(0, 24),
              "shutdown -s -f -t 36000 ");
}

// Capitals, digits, '-', '_', '.' and ':' pass unchanged, the colon being needed for IPv6
// addresses.
TEST(Comandos, UnNombreDeEquipoEntraTalCual) {
    EXPECT_EQ(comandos::remota(familia_xp().comandos.anular_remota, "Sala-2_pc.lan").value(),
              "shutdown -a -m \\\\Sala-2_pc.lan");
    EXPECT_EQ(comandos::remota(familia_vista().comandos.anular_remota, "fe80::1").value(),
              "shutdown /a /m fe80::1");
}

TEST(Comandos, LosEquiposQueNoSonNombresDeRedSeRechazanConSuMotivo) {
    struct Rechazo {
        std::string host;
        comandos::VeredictoDeHost motivo;
    };
    const Rechazo casos[] = {
        {"pc1&del", comandos::VeredictoDeHost::caracteres},
        {"a|b", comandos::VeredictoDeHost::caracteres},
        {"x;y", comandos::VeredictoDeHost::caracteres},
        {"$(id)", comandos::VeredictoDeHost::caracteres},
        {"%PATH%", comandos::VeredictoDeHost::caracteres},
        {"a\"b", comandos::VeredictoDeHost::caracteres},
        {"a b", comandos::VeredictoDeHost::caracteres},
        {"pc\\x", comandos::VeredictoDeHost::caracteres},
        {"p\xA4", comandos::VeredictoDeHost::caracteres},
        {"", comandos::VeredictoDeHost::vacio},
        {std::string(300, 'a'), comandos::VeredictoDeHost::largo},
    };
    for (const Rechazo& r : casos) {
        SCOPED_TRACE(r.host);
        EXPECT_EQ(comandos::validar_host(r.host), r.motivo);
        EXPECT_FALSE(comandos::remota(familia_xp().comandos.final_remota, r.host));
        EXPECT_FALSE(comandos::motivo(r.motivo).empty());
    }
    EXPECT_EQ(comandos::validar_host(std::string(253, 'a')), comandos::VeredictoDeHost::valido);
    EXPECT_EQ(comandos::validar_host(std::string(254, 'a')), comandos::VeredictoDeHost::largo);
}

}  // namespace
