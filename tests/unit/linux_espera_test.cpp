// The wait: a delay lasts what it says whatever comes meanwhile, and Ctrl+C ends it at once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "terminal_de_prueba.hpp"

namespace {

TEST(Terminal, UnCtrlCEnColaTerminaLaEsperaSiguiente) {
    Sesion s([] {
        empezar("TECLA");
        if (consola::getch() != 'a') consola::terminar(1);
        consola::delay(5000);
        consola::terminar(0);
    });
    ASSERT_TRUE(s.esperar_texto("TECLA"));
    auto inicio = Reloj::now();
    s.teclear("a\x03");
    int estado = s.esperar_fin();
    EXPECT_TRUE(por_senal(estado, SIGINT)) << estado;
    EXPECT_LT(Reloj::now() - inicio, 2s);
    EXPECT_TRUE(termina_restaurado(s));
}

// The exit status says how the delay went: 48 right, 1 too short, 2 too long, 3 key lost.
TEST(Terminal, UnaEsperaDuraLoQueDiceAunqueLleguenTeclasYCambiosDeTamano) {
    Sesion s([] {
        empezar("RELOJ");
        consola::getch();
        auto inicio = Reloj::now();
        consola::delay(400);
        auto duracion = Reloj::now() - inicio;
        if (duracion < 400ms) consola::terminar(1);
        if (duracion > 580ms) consola::terminar(2);  // a restarted wait lasts 600 ms or more
        auto sigue = [](int tecla) { return consola::getch() == tecla; };
        consola::terminar(sigue('k') && sigue(0) && sigue(72) ? 48 : 3);
    });
    ASSERT_TRUE(s.esperar_texto("RELOJ"));
    s.teclear(" ");
    std::this_thread::sleep_for(100ms);
    s.teclear("k");
    std::this_thread::sleep_for(50ms);
    std::size_t hasta_ahora = s.salida().size();
    s.cambiar_tamano(100, 30);
    std::this_thread::sleep_for(50ms);
    s.teclear("\x1b[A");
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    // The resize during the delay repainted the screen at once.
    auto repinte = s.salida().find("\x1b[2J", hasta_ahora);
    EXPECT_NE(repinte, std::string::npos);
    EXPECT_NE(s.salida().find("RELOJ", repinte), std::string::npos);
    EXPECT_TRUE(termina_restaurado(s));
}

// A delay sleeps once and wakes when it ends, not a little before and then again. The exit
// status says how it went: 48 right, 1 too short, 2 too long, 10 + n when it slept n times.
TEST(Terminal, UnaEsperaDuermeUnaSolaVezYDespiertaAlAcabar) {
    Sesion s([] {
        empezar("SUENO");
        consola::delay(1);  // the picture reaches the screen before the delay measured
        rusage antes{};
        ::getrusage(RUSAGE_SELF, &antes);
        auto inicio = Reloj::now();
        consola::delay(300);
        auto duracion = Reloj::now() - inicio;
        rusage despues{};
        ::getrusage(RUSAGE_SELF, &despues);
        long veces = despues.ru_nvcsw - antes.ru_nvcsw;
        if (duracion < 300ms) consola::terminar(1);
        if (duracion > 400ms) consola::terminar(2);
        consola::terminar(veces == 1 ? 48 : 10 + static_cast<int>(std::min(veces, 100L)));
    });
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
}

// A delay counts from its call: the picture it sends first is part of the wait, however long
// the terminal takes to take it. Here the terminal takes none of a large picture for 300 ms,
// so the write blocks; a 200 ms delay then ends as soon as the write does, not 200 ms later.
// The exit status says how it went: 48 right, 1 too short, 2 too long, 3 the write never
// blocked (the picture fitted in the terminal's buffers, and nothing was shown).
TEST(Terminal, UnaEsperaCuentaDesdeQueSeLlamaAunqueElTerminalTardeEnTomarElDibujo) {
    Sesion s([] {
        ::setenv("COLORTERM", "truecolor", 1);
        empezar("LENTO");
        consola::delay(1);
        // Every cell another colour on another background, a few blinking: the longest SGR
        // per cell, and a two-byte glyph.
        for (int y = 1; y <= pantalla::filas; ++y) {
            for (int x = 1; x <= pantalla::columnas; ++x) {
                int i = x + y * pantalla::columnas;
                consola::textcolor(i % 16 | (i % 7 == 0 ? 0x80 : 0));
                consola::textbackground((i / 16) % 8);
                consola::gotoxy(x, y);
                consola::cprintf("\xB1");
            }
        }
        auto inicio = Reloj::now();
        consola::delay(200);
        auto duracion = Reloj::now() - inicio;
        if (duracion < 200ms) consola::terminar(1);
        if (duracion < 250ms) consola::terminar(3);
        consola::terminar(duracion > 450ms ? 2 : 48);
    });
    ASSERT_TRUE(s.esperar_texto("LENTO"));
    std::this_thread::sleep_for(300ms);
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
}

TEST(Terminal, UnCtrlCDuranteUnaEsperaLaTerminaEnseguida) {
    Sesion s([] {
        empezar("LARGA");
        consola::delay(10000);
        consola::terminar(0);
    });
    ASSERT_TRUE(s.esperar_texto("LARGA"));
    std::this_thread::sleep_for(100ms);
    auto inicio = Reloj::now();
    s.teclear("\x03");
    int estado = s.esperar_fin();
    EXPECT_TRUE(por_senal(estado, SIGINT)) << estado;
    EXPECT_LT(Reloj::now() - inicio, 1s);
    EXPECT_TRUE(termina_restaurado(s));
}

}  // namespace
