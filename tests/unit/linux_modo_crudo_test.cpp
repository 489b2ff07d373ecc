// Raw mode: the keyboard as the program reads it, and the terminal's modes given back.
#include <gtest/gtest.h>

#include "terminal_de_prueba.hpp"

namespace {

TEST(Terminal, UnFinNormalDejaElTerminalComoEstaba) {
    Sesion s([] {
        empezar("LISTO");
        int tecla = consola::getch();
        consola::terminar(tecla == 'x' ? 48 : 1);
    });
    ASSERT_TRUE(s.esperar_texto("LISTO"));
    termios crudo = s.ahora();
    EXPECT_EQ(crudo.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(crudo.c_iflag & (ICRNL | IXON), 0u);
    s.teclear("x");
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_TRUE(termina_restaurado(s));
}

TEST(Terminal, CtrlCEnUnaLecturaTerminaComoUnaInterrupcion) {
    Sesion s([] {
        empezar("NUMERO");
        int n = 0;
        consola::leer_entero(n);
        consola::terminar(0);
    });
    ASSERT_TRUE(s.esperar_texto("NUMERO"));
    std::size_t desde = s.salida().size();
    s.teclear("78");
    // Every flush starts with an absolute cursor move, here to row 2 and a column from 9 to
    // 11: an 8 can only be the echo of the second digit.
    ASSERT_TRUE(s.esperar_texto("8", desde));
    s.teclear("\x03");
    int estado = s.esperar_fin();
    EXPECT_TRUE(por_senal(estado, SIGINT)) << estado;
    EXPECT_TRUE(termina_restaurado(s));
}

}  // namespace
