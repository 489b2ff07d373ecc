// The terminal taken and given back: what the program needs of it before it draws anything,
// and the picture it keeps on a terminal too small for it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>

#include "carpeta_temporal.hpp"
#include "casos.hpp"
#include "terminal_de_prueba.hpp"

namespace {

// Without a terminal the program refuses to start, with a message and status 2.
TEST(Terminal, SinTerminalNoArranca) {
    for (bool entrada_redirigida : {true, false}) {
        int error[2];
        ASSERT_EQ(::pipe(error), 0);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int nulo = ::open("/dev/null", O_RDWR);
            ::dup2(nulo, entrada_redirigida ? 0 : 1);
            ::dup2(error[1], 2);
            consola::sistema();
            ::_exit(99);
        }
        ::close(error[1]);
        std::string mensaje;
        char b[512];
        ssize_t n = 0;
        while ((n = ::read(error[0], b, sizeof b)) > 0)
            mensaje.append(b, static_cast<std::size_t>(n));
        ::close(error[0]);
        int estado = 0;
        ::waitpid(pid, &estado, 0);
        ASSERT_TRUE(WIFEXITED(estado));
        EXPECT_EQ(WEXITSTATUS(estado), 2);
        EXPECT_NE(mensaje.find("necesita un terminal"), std::string::npos) << mensaje;
    }
}

struct Term {
    const char* nombre;
    const char* valor;  // nullptr: unset
    bool arranca;
};

class TerminalSegunTerm : public ::testing::TestWithParam<Term> {};

// A terminal that declares it has no escape sequences gets a message and status 2, with
// nothing drawn; so does an empty TERM on a terminal that is not the Linux console.
TEST_P(TerminalSegunTerm, SinSecuenciasNoSeDibujaNada) {
    const Term& c = GetParam();
    Sesion s([&c] {
        if (c.valor == nullptr)
            ::unsetenv("TERM");
        else
            ::setenv("TERM", c.valor, 1);
        empezar("DIBUJO");
        consola::delay(1);
        consola::terminar(48);
    });
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
    if (c.arranca) {
        EXPECT_EQ(WEXITSTATUS(estado), 48);
        EXPECT_NE(s.salida().find("DIBUJO"), std::string::npos);
        return;
    }
    EXPECT_EQ(WEXITSTATUS(estado), 2);
    EXPECT_NE(s.salida().find("no admite las secuencias de escape"), std::string::npos)
        << legible(s.salida());
    EXPECT_EQ(s.salida().find('\x1b'), std::string::npos) << "something was drawn";
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalSegunTerm,
                         ::testing::Values(Term{"Dumb", "dumb", false},
                                           Term{"VaciaEnUnPseudoterminal", "", false},
                                           Term{"SinDefinir", nullptr, true},
                                           Term{"Xterm", "xterm-256color", true}),
                         prueba::por_nombre);

// With descriptors for the terminal alone, for it and the program's own pipe but not its timer,
// for those but not the set that watches them, or for all of them but no file, the run ends
// with a message and status 2: no bare abort, no "check your access" screen.
TEST(Terminal, SinDescriptoresLibresTerminaConUnAvisoYEstado2) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check anything";
#endif
    const prueba::CarpetaTemporal carpeta("durmar-fd");
    const std::string unidad = carpeta.texto();
    for (rlim_t limite : {4U, 5U, 6U, 7U}) {
        Sesion s([limite, &unidad] {
            ::close_range(3, ~0U, 0);
            rlimit l{limite, limite};
            ::setrlimit(RLIMIT_NOFILE, &l);
            ::setenv("DURMAR_DRIVE_C", unidad.c_str(), 1);
            empezar("SIN FD");
            consola::delay(1);
            consola::reemplazar_archivo("C:/durmar.cnf", "2");
            consola::terminar(48);
        });
        int estado = s.esperar_fin();
        SCOPED_TRACE("ulimit -n " + std::to_string(limite));
        ASSERT_TRUE(WIFEXITED(estado)) << estado;
        EXPECT_EQ(WEXITSTATUS(estado), 2);
        EXPECT_NE(s.salida().find("no quedan descriptores de archivo libres"), std::string::npos)
            << legible(s.salida());
        EXPECT_EQ(s.salida().find("SIN FD") == std::string::npos, limite < 7);
        EXPECT_EQ(s.salida().find(restauracion) == std::string::npos, limite < 7);
        EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
    }
}

// A user the password database does not know, so that no home folder can be found for it; or
// none, where every uid tried has an entry.
std::optional<uid_t> usuario_sin_entrada() {
    for (uid_t uid = 54321; uid < 54321 + 1000; ++uid)
        if (::getpwuid(uid) == nullptr) return uid;
    return std::nullopt;
}

TEST(Terminal, SinCarpetaPersonalNoArranca) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can become a user with no home";
    const std::optional<uid_t> uid = usuario_sin_entrada();
    if (!uid) GTEST_SKIP() << "every uid from 54321 to 55320 has a password entry here";
    Sesion s([uid] {
        for (const char* v : {"HOME", "XDG_DATA_HOME", "DURMAR_DRIVE_C"}) ::unsetenv(v);
        if (::setuid(*uid) != 0) ::_exit(98);
        consola::sistema();
        ::_exit(99);
    });
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_EQ(WEXITSTATUS(estado), 2);
    EXPECT_NE(s.salida().find("no se encuentra su carpeta personal"), std::string::npos)
        << legible(s.salida());
    EXPECT_EQ(s.salida().find('\x1b'), std::string::npos) << "something was drawn";
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
}

TEST(Terminal, UnaVentanaPequenaMuestraElAvisoHastaQueCrece) {
    Sesion s(
        [] {
            empezar("CUADRO");
            consola::getch();
            consola::terminar(48);
        },
        60, 20);
    ASSERT_TRUE(s.esperar_texto("demasiado pequeña"));
    ASSERT_TRUE(s.esperar_texto("60 columnas y 20 filas"));
    EXPECT_EQ(s.salida().find("CUADRO"), std::string::npos);
    s.cambiar_tamano(80, 25);
    ASSERT_TRUE(s.esperar_texto("CUADRO"));
    s.teclear("\r");
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_TRUE(termina_restaurado(s));
}

}  // namespace
