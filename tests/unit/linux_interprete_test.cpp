#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "carpeta_temporal.hpp"
#include "consola/linux/interprete.hpp"
#include "texto/cp850.hpp"
#include "variable.hpp"

namespace {

namespace fs = std::filesystem;
using texto::operator""_cp850;

// A run that ended by itself, as every run does that nobody interrupts.
consola::Ejecucion correr(const std::string& comspec, std::string_view linea) {
    // EXPECT is used because an ASSERT returns without a value and does not compile in a function
    // that returns one.
    consola::Corrida c = consola::ejecutar_con(comspec, linea);
    EXPECT_EQ(c.fin, consola::Corrida::Fin::hecha);
    return c.ejecucion;
}

// A stand-in interpreter that records its arguments, one per line, and answers as told.
class InterpreteGrabado : public ::testing::Test {
  protected:
    std::string guion(const std::string& nombre, const std::string& cuerpo) {
        fs::path ruta = carpeta_ / nombre;
        // The stream is a temporary, closed at the end of this statement. That matters because
        // Linux refuses to execute a file still open for writing. Scripts in one test share the
        // "argumentos" file, and each run overwrites it.
        std::ofstream(ruta) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << (carpeta_ / "argumentos").string() << "'\n"
                            << cuerpo;
        fs::permissions(ruta, fs::perms::owner_all);
        return ruta.string();
    }

    std::string argumentos() const {
        std::ifstream f(carpeta_ / "argumentos");
        return {std::istreambuf_iterator<char>(f), {}};
    }

    // carpeta_ refers into temporal_, so temporal_ must be declared first.
    prueba::CarpetaTemporal temporal_{"durmar-interprete"};
    const fs::path& carpeta_ = temporal_.ruta();
};

TEST_F(InterpreteGrabado, LaLineaLlegaTalCualEnUtf8YVuelvenSalidaYEstado) {
    std::string comspec = guion("cmd", "echo 'Se apagará'\necho 'año' >&2\nexit 7\n");
    std::string_view linea = "shutdown -s -f -t 90 -c \"Está 'así' $HOME; a|b\""_cp850;
    consola::Ejecucion e = correr(comspec, linea);
    // The line arrives as a single argument after /c, with quotes, $HOME, the semicolon and the
    // bar untouched: no shell has parsed it on the way.
    EXPECT_EQ(argumentos(), "/c\nshutdown -s -f -t 90 -c \"Está 'así' $HOME; a|b\"\n");
    // Standard output and standard error come back in one text, converted from UTF-8 to CP850.
    EXPECT_EQ(e.salida, "Se apagará\naño\n"_cp850);
    EXPECT_EQ(e.estado, 7);
}

// --- what the interpreter is, asked without giving it a line ---

using comandos::canal::Clase;

// Asking runs the interpreter with no arguments and nothing to read: a script that would run
// whatever it is given runs nothing, and words on its standard output count for nothing.
TEST_F(InterpreteGrabado, PreguntarleNoLeDaNingunaLinea) {
    std::string comspec = guion(
        "cmd", "cat > '" + (carpeta_ / "entrada").string() + "'\necho 'durmar-logind: ensaya'\n");
    EXPECT_EQ(consola::clase_de(comspec), Clase::desconocida);
    EXPECT_EQ(argumentos(), "");
    EXPECT_EQ(fs::file_size(carpeta_ / "entrada"), 0u);
}

// Only the exact line on the descriptor that DURMAR_CANAL names says what an interpreter is.
TEST_F(InterpreteGrabado, SoloLaLineaExactaEnElCanalCuenta) {
    const std::string escribir = "printf '%s' \"$DICHO\" >&\"$DURMAR_CANAL\"\n";
    std::string comspec = guion("cmd", escribir);
    Variable dicho("DICHO");
    for (auto [texto, clase] : {std::pair{"durmar-logind: ensaya\n", Clase::ensaya},
                                std::pair{"durmar-cmd: simula\n", Clase::simula},
                                std::pair{"durmar-logind: ensaya", Clase::desconocida},
                                std::pair{"durmar-logind: ensaya\nmas\n", Clase::desconocida}}) {
        ::setenv("DICHO", texto, 1);
        EXPECT_EQ(consola::clase_de(comspec), clase) << texto;
        EXPECT_EQ(consola::ejecutar_con(comspec, "x").clase, clase) << texto;
    }
}

TEST_F(InterpreteGrabado, UnoQueNoAcabaSeTerminaAlPlazoYNoSeSabeQueEs) {
    std::string comspec = guion("cmd", "exec sleep 30\n");
    auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(consola::clase_de(comspec, std::chrono::milliseconds(200)), Clase::desconocida);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
}

// The rehearsal is asked for whatever the user's own DURMAR_ENSAYO says; a plain run keeps it.
TEST_F(InterpreteGrabado, ElEnsayoLlevaDurmarEnsayo) {
    std::string comspec = guion("cmd", "printf '%s' \"$DURMAR_ENSAYO\"\n");
    Variable ensayo("DURMAR_ENSAYO");
    ::setenv("DURMAR_ENSAYO", "0", 1);
    consola::Corrida c = consola::ensayar_con(comspec, "shutdown -s");
    EXPECT_EQ(c.ejecucion.salida, "1");
    EXPECT_EQ(argumentos(), "/c\nshutdown -s\n");
    EXPECT_EQ(consola::ejecutar_con(comspec, "shutdown -s").ejecucion.salida, "0");
}

// The stand-in says it simulates, when asked and when it carries a line out.
TEST(Interprete, ElSustitutoDiceQueSimula) {
    prueba::CarpetaTemporal unidad{"durmar-unidad"};
    Variable c("DURMAR_DRIVE_C");
    ::setenv("DURMAR_DRIVE_C", unidad.ruta().c_str(), 1);
    EXPECT_EQ(consola::clase_de(DURMAR_CMD_BIN), Clase::simula);
    consola::Corrida corrida = consola::ejecutar_con(DURMAR_CMD_BIN, "shutdown -a");
    EXPECT_EQ(corrida.clase, Clase::simula);
    EXPECT_EQ(corrida.ejecucion.estado, 1116 & 0xFF);
}

TEST_F(InterpreteGrabado, LaOrdenNoLeeElTeclado) {
    std::string comspec =
        guion("cmd", "if read x; then echo 'leyo'; fi\nreadlink /proc/self/fd/0\n");
    // Standard input is /dev/null, so read meets the end at once and "leyo" is not printed.
    consola::Ejecucion e = correr(comspec, "logoff");
    EXPECT_EQ(e.salida, "/dev/null\n");
    EXPECT_EQ(e.estado, 0);
}

TEST_F(InterpreteGrabado, LosEstadosAltosYLasSenalesSeDistinguen) {
    EXPECT_EQ(correr(guion("a", "exit 92\n"), "x").estado, 92);
    // A script ended by a signal is reported as shells do it, 128 plus the signal number: 143 for
    // SIGTERM, which is 15.
    EXPECT_EQ(correr(guion("b", "kill -TERM $$\n"), "x").estado, 128 + SIGTERM);
}

TEST_F(InterpreteGrabado, UnInterpreteQueNoExisteLoDice) {
    consola::Ejecucion e = correr((carpeta_ / "no-existe").string(), "x");
    EXPECT_EQ(e.estado, 127);
    EXPECT_NE(e.salida.find("no-existe"), std::string::npos) << e.salida;
}

// Two megabytes of numbered lines: only the end is kept, starting with a whole line.
TEST_F(InterpreteGrabado, DeUnaSalidaEnormeSeGuardaSoloElFinal) {
    std::string comspec = guion("cmd", "seq 1 300000\nexit 3\n");
    consola::Ejecucion e = correr(comspec, "x");
    EXPECT_EQ(e.estado, 3);
    EXPECT_LE(e.salida.size(), 64u * 1024);
    EXPECT_GE(e.salida.size(), 60u * 1024);
    ASSERT_TRUE(e.salida.ends_with("\n299999\n300000\n")) << e.salida.substr(e.salida.size() - 30);
    ASSERT_EQ(e.salida.front(), '\n');
    std::size_t fin_primera = e.salida.find('\n', 1);
    int primera = std::stoi(e.salida.substr(1, fin_primera - 1));
    // Three consecutive numbers prove that the first was not cut: if 291234 had lost its first two
    // digits, 1234 would be followed by 291235 and not by 1235.
    std::string tres = std::to_string(primera) + "\n" + std::to_string(primera + 1) + "\n" +
                       std::to_string(primera + 2) + "\n";
    EXPECT_EQ(e.salida.substr(1, tres.size()), tres) << "the first kept line should be whole";
}

// A child left behind with the output pipe open keeps it for seconds; the run is over when
// the interpreter is.
TEST_F(InterpreteGrabado, UnHijoQueQuedaDetrasNoRetieneLaOrden) {
    // The background subshell inherits the output pipe and holds it for three seconds. Reading
    // until the pipe closes would break the two-second limit and add "tarde" to the output.
    std::string comspec = guion("cmd", "(sleep 3; echo tarde) &\necho pronto\nexit 4\n");
    auto inicio = std::chrono::steady_clock::now();
    consola::Ejecucion e = correr(comspec, "x");
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
    EXPECT_EQ(e.estado, 4);
    EXPECT_EQ(e.salida, "pronto\n");
}

// A parent that ignores SIGCHLD passes that on; waiting for a command must not suffer from it.
TEST_F(InterpreteGrabado, ConSigchldIgnoradoElEstadoLlegaIgual) {
    std::string comspec = guion("cmd", "exit 0\n");
    // The signal is ignored in a child so that the test process keeps its own handling. With
    // SIGCHLD ignored the kernel discards the status of ended children, and a plain waitpid fails
    // with ECHILD.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGCHLD, SIG_IGN);
        // Called directly rather than through correr, since a failed EXPECT in the child would not
        // reach the parent; only the exit status does.
        consola::Corrida c = consola::ejecutar_con(comspec, "x");
        ::_exit(c.ejecucion.estado);
    }
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}

TEST(Interprete, ComspecOElSustitutoJuntoAlPrograma) {
    Variable guardada("COMSPEC");
    ::setenv("COMSPEC", "/opt/cmd.exe", 1);
    EXPECT_EQ(consola::interprete_del_entorno(), "/opt/cmd.exe");
    ::setenv("COMSPEC", "", 1);
    // Compared as paths, so a doubled slash in either spelling makes no difference.
    EXPECT_EQ(fs::path(consola::interprete_del_entorno()), fs::path(DURMAR_CMD_BIN));
    ::unsetenv("COMSPEC");
    EXPECT_EQ(fs::path(consola::interprete_del_entorno()), fs::path(DURMAR_CMD_BIN));
}

// What the packages leave in the program's folder decides; a build tree has only the stand-in.
TEST(Interprete, LaAlternativaJuntoAlProgramaOElSustituto) {
    struct Caso {
        const char* nombre;
        std::function<void(const fs::path&)> preparar;
        const char* elegido;
    };
    const Caso casos[] = {
        {"only the stand-in, as in a build tree", [](const fs::path&) {}, "durmar-cmd"},
        {"the alternative's link",
         [](const fs::path& d) {
             fs::create_symlink("/etc/alternatives/durmar-interprete", d / "durmar-interprete");
         },
         "durmar-interprete"},
        {"a link that leads nowhere is still the one chosen",
         [](const fs::path& d) { fs::create_symlink(d / "no-hay", d / "durmar-interprete"); },
         "durmar-interprete"},
        {"a file of that name is no alternative",
         [](const fs::path& d) { std::ofstream(d / "durmar-interprete") << "#!/bin/sh\n"; },
         "durmar-cmd"},
    };
    for (const Caso& caso : casos) {
        prueba::CarpetaTemporal carpeta("durmar-alternativa");
        std::ofstream(carpeta / "durmar-cmd") << "#!/bin/sh\n";
        caso.preparar(carpeta.ruta());
        EXPECT_EQ(fs::path(consola::interprete_junto_a(carpeta.ruta())), carpeta / caso.elegido)
            << caso.nombre;
    }
}

}  // namespace
