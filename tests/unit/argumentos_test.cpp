#include "argumentos.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "casos.hpp"
#include "linea_de_ordenes/argumentos_del_proceso.hpp"

namespace {

using argumentos::responder;
using argumentos::Resultado;
using argumentos::Sistema;

// Linux itself gives a program started with an empty argv an empty name since 5.18, so only
// the helper shows what an older kernel, or another, hands to main.
TEST(Argumentos, DeUnArgvVacioNoSeLeeNadaTrasElFinal) {
    char nombre[] = "durmar-logind";
    char opcion[] = "/c";
    char* argv[] = {nombre, opcion, nullptr};
    EXPECT_EQ(linea_de_ordenes::argumentos_tras_el_nombre(0, argv + 2), std::vector<std::string>{});
    EXPECT_EQ(linea_de_ordenes::argumentos_tras_el_nombre(1, argv), std::vector<std::string>{});
    EXPECT_EQ(linea_de_ordenes::argumentos_tras_el_nombre(2, argv), std::vector<std::string>{"/c"});
}

TEST(Argumentos, SinArgumentosLaEjecucionSigueALasPantallas) {
    EXPECT_FALSE(responder({}, Sistema::posix));
    EXPECT_FALSE(responder({}, Sistema::windows));
}

TEST(Argumentos, VersionEnUnaLineaPorLaSalidaEstandar) {
    for (Sistema s : {Sistema::posix, Sistema::windows}) {
        auto r = responder({"--version"}, s);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->estado, 0);
        // regex_match takes the whole text, so the line break at the end also shows that nothing
        // follows the version.
        EXPECT_TRUE(std::regex_match(r->salida, std::regex("durmar [0-9]+\\.[0-9]+\\.[0-9]+\n")))
            << r->salida;
        EXPECT_EQ(r->error, "");
    }
}

struct Ayuda {
    const char* nombre;
    Sistema sistema;
    const char* argumento;
    std::vector<std::string> dice;
    // Texts that must be missing, so that one system's help does not speak of what belongs to the
    // other.
    std::vector<std::string> calla;
};

class AyudaDeCadaSistema : public ::testing::TestWithParam<Ayuda> {};

TEST_P(AyudaDeCadaSistema, DiceLoQueCuentaEnEseSistema) {
    const Ayuda& a = GetParam();
    auto r = responder({a.argumento}, a.sistema);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 0);
    EXPECT_EQ(r->error, "");
    EXPECT_EQ(r->salida.rfind("Uso: durmar [", 0), 0u) << r->salida;
    for (const std::string& texto : a.dice)
        EXPECT_NE(r->salida.find(texto), std::string::npos) << "falta " << texto;
    for (const std::string& texto : a.calla)
        EXPECT_EQ(r->salida.find(texto), std::string::npos) << "sobra " << texto;
}

// The blanks around 48 and 2 keep the same digits inside a longer number from counting as found.
const std::vector<std::string> comun = {"apagado", "--version", "COMSPEC", "  48 ", "  2 "};

std::vector<std::string> con(std::vector<std::string> mas) {
    mas.insert(mas.end(), comun.begin(), comun.end());
    return mas;
}

INSTANTIATE_TEST_SUITE_P(
    Argumentos, AyudaDeCadaSistema,
    ::testing::Values(
        Ayuda{"Posix",
              Sistema::posix,
              "--help",
              con({"DURMAR_DRIVE_C", "durmar-cmd", "simula", "130", "carpeta personal",
                   "descriptores", "128 + n", "durmar-interprete", "DURMAR_ENSAYO",
                   "  DURMAR_ENSAYO=1 durmar   ", "  durmar                   de verdad"}),
              {"/?", "0xC000013A"}},
        Ayuda{"WindowsConHelp",
              Sistema::windows,
              "--help",
              con({"/?", "cmd.exe", "C:\\durmar.cnf", "0xC000013A"}),
              {"DURMAR_DRIVE_C", "durmar-cmd", "SIGINT", "DURMAR_ENSAYO"}},
        Ayuda{"WindowsConBarra", Sistema::windows, "/?", con({"/?"}), {"DURMAR_DRIVE_C"}}),
    prueba::por_nombre);

struct Rechazo {
    const char* nombre;
    Sistema sistema;
    std::vector<std::string> argumentos;
    const char* nombrado;  // what the error line shows of the offending argument
};

class Rechazos : public ::testing::TestWithParam<Rechazo> {};

// One line that names the argument, then the usage line; nothing on standard output.
TEST_P(Rechazos, UnaLineaDeErrorYElUsoConEstado2) {
    const Rechazo& c = GetParam();
    auto r = responder(c.argumentos, c.sistema);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 2);
    EXPECT_EQ(r->salida, "");
    // An argument's own line break, printed raw, would make a third one here; ControlesALaVista
    // has such an argument.
    ASSERT_EQ(std::count(r->error.begin(), r->error.end(), '\n'), 2) << r->error;
    std::string primera = r->error.substr(0, r->error.find('\n'));
    std::string segunda = r->error.substr(primera.size() + 1);
    EXPECT_EQ(primera.rfind("durmar: ", 0), 0u) << primera;
    EXPECT_NE(primera.find(std::string("«") + c.nombrado + "»"), std::string::npos) << primera;
    // The cast matters where char is signed: the bytes of « are above 0x7f and would compare as
    // negative, that is, below 0x20.
    EXPECT_TRUE(std::none_of(primera.begin(), primera.end(),
                             [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }));
    EXPECT_EQ(segunda.rfind("Uso: durmar [", 0), 0u) << segunda;
}

// A control character becomes one ?, even when UTF-8 gives it two bytes, as c2 9b. Bytes that are
// not valid UTF-8 become one ? each: six before the x and two after it, where e2 82 lacks its
// third byte. Valid text stays, c2 a0 included.
INSTANTIATE_TEST_SUITE_P(
    Argumentos, Rechazos,
    ::testing::Values(
        Rechazo{"Desconocido", Sistema::posix, {"-x"}, "-x"},
        Rechazo{"Vacio", Sistema::posix, {""}, ""},
        Rechazo{"MayusculasNoSonLaOpcion", Sistema::windows, {"--VERSION"}, "--VERSION"},
        Rechazo{"BarraSoloEnWindows", Sistema::posix, {"/?"}, "/?"},
        Rechazo{"NadaTrasLaVersion", Sistema::posix, {"--version", "x"}, "x"},
        Rechazo{"NadaTrasLaAyuda", Sistema::windows, {"/?", "--help"}, "--help"},
        Rechazo{"ElPrimeroQueNoVale", Sistema::posix, {"uno", "--help"}, "uno"},
        Rechazo{"ControlesALaVista", Sistema::posix, {"a\nb\x1b[2J"}, "a?b?[2J"},
        Rechazo{"SuprimirALaVista", Sistema::posix, {"a\x7f"}, "a?"},
        Rechazo{"C1EnUnByteALaVista", Sistema::posix, {"a\x9b[2J"}, "a?[2J"},
        Rechazo{"C1EnUtf8ALaVista", Sistema::posix, {"a\xc2\x9b[2J"}, "a?[2J"},
        Rechazo{"Utf8RotoALaVista",
                Sistema::windows,
                {"\xff\xc0\xaf\xed\xa0\x80x\xe2\x82"},
                "??????x??"},
        Rechazo{"Utf8BuenoSeQueda", Sistema::posix, {"año\xc2\xa0€"}, "año\xc2\xa0€"}),
    prueba::por_nombre);

// The real program, its standard output a full device, closed, or one that takes it all.
struct Escritura {
    const char* nombre;
    const char* argumento;
    enum class Salida { llena, cerrada, nula } salida;
    int estado;
    const char* dice;  // on standard error
};

class SalidaDeLaRespuesta : public ::testing::TestWithParam<Escritura> {};

TEST_P(SalidaDeLaRespuesta, SoloHayExitoSiLaRespuestaSeEscribio) {
    const Escritura& c = GetParam();
    int error[2];
    ASSERT_EQ(::pipe(error), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(1);
        // close has just freed descriptor 1 and open takes the lowest free number, so with
        // standard input open the device becomes standard output without a dup2. For cerrada the
        // program starts with no descriptor 1. If exec fails, the child ends with 99, a status
        // that no row expects.
        if (c.salida != Escritura::Salida::cerrada)
            ::open(c.salida == Escritura::Salida::llena ? "/dev/full" : "/dev/null", O_WRONLY);
        ::dup2(error[1], 2);
        ::execl(DURMAR_BIN, "durmar", c.argumento, nullptr);
        ::_exit(99);
    }
    ::close(error[1]);
    // The parent has closed its copy of the writing end, without which read would never report the
    // end. Reading comes before waitpid so that a child with much to say cannot block on a full
    // pipe.
    std::string dicho;
    char b[512];
    ssize_t n = 0;
    while ((n = ::read(error[0], b, sizeof b)) > 0) dicho.append(b, static_cast<std::size_t>(n));
    ::close(error[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    // Death by a signal stops the test here, as WEXITSTATUS only means something after a normal
    // exit.
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_EQ(WEXITSTATUS(estado), c.estado) << dicho;
    if (*c.dice == '\0') {
        EXPECT_EQ(dicho, "");
    } else {
        EXPECT_NE(dicho.find(c.dice), std::string::npos) << dicho;
    }
}

constexpr const char* perdida = "durmar: no se pudo escribir la respuesta en la salida estándar.";

// /dev/full can be opened but fails writes with ENOSPC, so the program learns of the loss only by
// checking its writes.
INSTANTIATE_TEST_SUITE_P(
    Argumentos, SalidaDeLaRespuesta,
    ::testing::Values(
        Escritura{"VersionEnUnDiscoLleno", "--version", Escritura::Salida::llena, 1, perdida},
        Escritura{"AyudaEnUnDiscoLleno", "--help", Escritura::Salida::llena, 1, perdida},
        Escritura{"VersionSinSalida", "--version", Escritura::Salida::cerrada, 1, perdida},
        Escritura{"AyudaSinSalida", "--help", Escritura::Salida::cerrada, 1, perdida},
        Escritura{"VersionEscrita", "--version", Escritura::Salida::nula, 0, ""},
        // A rejection writes nothing there: a closed standard output changes nothing.
        Escritura{"RechazoSinSalida", "-x", Escritura::Salida::cerrada, 2, "Uso: durmar ["}),
    prueba::por_nombre);

}  // namespace
