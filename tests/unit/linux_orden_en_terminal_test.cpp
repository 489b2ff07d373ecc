// Commands run from a terminal: they have no keyboard, Ctrl+C ends them, and one that stops
// for touching the terminal is ended and reported.
#include <gtest/gtest.h>

#include <sstream>

#include "carpeta_temporal.hpp"
#include "casos.hpp"
#include "terminal_de_prueba.hpp"

namespace {

// A command interpreter in the folder: a shell script with this body.
std::string interprete(const prueba::CarpetaTemporal& carpeta, const std::string& cuerpo) {
    std::string comspec = (carpeta / "cmd").string();
    std::ofstream(comspec) << "#!/bin/sh\n" << cuerpo;
    std::filesystem::permissions(comspec, std::filesystem::perms::owner_all);
    return comspec;
}

// The command runs with no keyboard: what the user types meanwhile waits for the program.
TEST(Terminal, LasTeclasTecleadasDuranteUnaOrdenEsperanAlPrograma) {
    const prueba::CarpetaTemporal temporal("durmar-orden");
    const std::string carpeta = temporal.texto();
    const std::string comspec = interprete(temporal, "sleep 0.3\necho hecho\n");
    Sesion s([&comspec] {
        ::setenv("COMSPEC", comspec.c_str(), 1);
        empezar("ORDEN");
        int estado = consola::ejecutar("shutdown -a").estado;
        consola::terminar(estado == 0 && consola::getch() == 'z' ? 48 : 1);
    });
    ASSERT_TRUE(s.esperar_texto("ORDEN"));
    s.teclear("z");
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_NE(s.salida().find("hecho"), std::string::npos);
    EXPECT_TRUE(termina_restaurado(s));
}

// Ctrl+C while a command runs ends it, and the child it started, and then the program.
TEST(Terminal, CtrlCDuranteUnaOrdenTerminaLaOrdenYElPrograma) {
    const prueba::CarpetaTemporal temporal("durmar-orden");
    const std::string carpeta = temporal.texto();
    const std::string comspec = interprete(
        temporal, "cd '" + carpeta +
                      "'\nsh -c 'echo $PPID $$ > pids.tmp; mv pids.tmp pids; exec sleep 30'\n");
    Sesion s([&comspec] {
        ::setenv("COMSPEC", comspec.c_str(), 1);
        empezar("ORDEN");
        consola::ejecutar("shutdown -a");
        consola::terminar(48);
    });
    std::istringstream pids(esperar_linea(carpeta + "/pids"));
    pid_t interprete = 0, hijo = 0;
    ASSERT_TRUE(pids >> interprete >> hijo) << "the command did not start";
    auto inicio = Reloj::now();
    s.teclear("a\x03");
    int estado = s.esperar_fin();
    EXPECT_LT(Reloj::now() - inicio, 2s);
    EXPECT_TRUE(por_senal(estado, SIGINT)) << estado;
    EXPECT_TRUE(termina_restaurado(s));
    auto limite = Reloj::now() + 2s;
    while ((!termino(interprete) || !termino(hijo)) && Reloj::now() < limite)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(termino(interprete)) << "the interpreter still runs";
    EXPECT_TRUE(termino(hijo)) << "the interpreter's child still runs";
    if (!termino(hijo)) ::kill(hijo, SIGKILL);
    if (!termino(interprete)) ::kill(interprete, SIGKILL);
}

struct Parada {
    const char* nombre;
    const char* guion;  // the interpreter's body
    int senal;          // the one that stops it
};

class InterpreteParado : public ::testing::TestWithParam<Parada> {};

// Touching the terminal from the command's background group stops it: the program is not left
// waiting for ever, the group is ended and the command reported as failed, with a line.
TEST_P(InterpreteParado, SeTerminaYSeDaPorFallida) {
    const Parada& c = GetParam();
    const prueba::CarpetaTemporal temporal("durmar-orden");
    const std::string carpeta = temporal.texto();
    const std::string comspec = interprete(
        temporal, "echo $$ > '" + carpeta + "/pid'\necho antes\n" + c.guion + "\necho despues\n");
    int senal = c.senal;
    Sesion s([&comspec, senal] {
        ::setenv("COMSPEC", comspec.c_str(), 1);
        empezar("ORDEN");
        int estado = consola::ejecutar("shutdown -a").estado;
        consola::delay(1);
        consola::terminar(estado == 128 + senal ? 48 : 1);
    });
    int estado = s.esperar_fin();
    std::istringstream pid(esperar_linea(carpeta + "/pid"));
    pid_t interprete = 0;
    pid >> interprete;
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_NE(s.salida().find("antes"), std::string::npos);
    EXPECT_NE(s.salida().find("se detuvo"), std::string::npos) << legible(s.salida());
    EXPECT_EQ(s.salida().find("despues"), std::string::npos);
    EXPECT_TRUE(termina_restaurado(s));
    EXPECT_TRUE(interprete > 0 && termino(interprete)) << interprete;
    if (interprete > 0 && !termino(interprete)) ::kill(-interprete, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Terminal, InterpreteParado,
                         ::testing::Values(Parada{"LeeDeLaTerminal", "read x < /dev/tty", SIGTTIN},
                                           Parada{"CambiaLosModos", "stty sane < /dev/tty",
                                                  SIGTTOU},
                                           Parada{"UnHijoLee", "cat /dev/tty", SIGTTIN}),
                         prueba::por_nombre);

}  // namespace
