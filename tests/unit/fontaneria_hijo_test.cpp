// The start of another program that the interpreter run and durmar-logind share, and the end of
// what it writes that they keep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "fontaneria/hijo.hpp"

namespace {

// What the started program wrote on `fd` until its end, and how it ended.
std::string leer_hasta_el_final(int fd, pid_t pid, int& estado) {
    std::string leido;
    char b[256];
    ssize_t n = 0;
    while ((n = ::read(fd, b, sizeof b)) > 0) leido.append(b, static_cast<std::size_t>(n));
    ::waitpid(pid, &estado, 0);
    return leido;
}

// A descriptor that already sits at 3 in this process, closed on exec as every one of ours is,
// still reaches the program as its descriptor 3; the process group is its own.
TEST(Arrancar, ElTerceroYaEnSuSitioLlegaYElGrupoEsSuyo) {
    pid_t prueba = ::fork();
    if (prueba == 0) {
        int extremos[2];
        if (::pipe2(extremos, O_CLOEXEC) != 0 || ::dup3(extremos[1], 3, O_CLOEXEC) != 3)
            ::_exit(10);
        ::close(extremos[1]);
        fontaneria::Arranque a;
        a.argumentos = {"sh", "-c", "echo tercero >&3; cut -d' ' -f5 /proc/$$/stat >&3"};
        a.tercero = 3;
        a.grupo_propio = true;
        fontaneria::Arrancado hijo = fontaneria::arrancar(a);
        if (hijo.error != 0) ::_exit(11);
        ::close(3);
        int estado = 0;
        std::string dicho = leer_hasta_el_final(extremos[0], hijo.pid, estado);
        if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) ::_exit(12);
        if (dicho != "tercero\n" + std::to_string(hijo.pid) + "\n") ::_exit(13);
        ::_exit(0);
    }
    int estado = 0;
    ::waitpid(prueba, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}

TEST(Arrancar, UnProgramaQueNoEstaEnElPathEsEnoent) {
    fontaneria::Arranque a;
    a.argumentos = {"no-existe-este-programa-en-ninguna-parte"};
    fontaneria::Arrancado hijo = fontaneria::arrancar(a);
    EXPECT_EQ(hijo.pid, -1);
    EXPECT_EQ(hijo.error, ENOENT);
}

TEST(UltimaSalida, GuardaSoloLoUltimoYDiceSiSeRecorto) {
    fontaneria::UltimaSalida entera(8);
    entera.tomar("abc");
    entera.tomar("defgh");
    EXPECT_FALSE(entera.recortada());
    EXPECT_EQ(std::move(entera).texto(), "abcdefgh");

    fontaneria::UltimaSalida cortada(4);
    for (const char* trozo : {"abc", "defgh", "ij"}) cortada.tomar(trozo);
    EXPECT_TRUE(cortada.recortada());
    EXPECT_FALSE(cortada.al_principio_de_linea());
    EXPECT_EQ(std::move(cortada).texto(), "ghij");
}

}  // namespace
