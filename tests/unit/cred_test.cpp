/*
 * Runs cred on the scripted console and checks its exit status, screens and timing. A marker file
 * on the temporary drive decides the path: without it the text is typed slowly, and with it the
 * text appears at once in colours drawn from the seed. Both paths end in a five-second countdown,
 * so tests of the fast path write the marker before running the flow.
 */
#include "cred.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "consola_prueba.hpp"
#include "durmar.hpp"

namespace {

using prueba::ConsolaPrueba;

constexpr const char* marca = "c:/windows/mvxcred.kry";

const std::size_t letras = std::string("Programa creado por ").size() + durmar::autor.size() +
                           std::string("Para alguna queja por favor escribe a: ").size() +
                           durmar::contacto.size();

// One delay per letter, then five of a second each. With dely 0 the letters add no entries, so
// esperas(0) is just the five.
std::vector<int> esperas(int dely) {
    std::vector<int> r(dely > 0 ? letras : 0, dely);
    r.insert(r.end(), 5, 1000);
    return r;
}

void termina_con_48(ConsolaPrueba& c) {
    auto fin = c.correr(cred);
    // Guards the dereferences below. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_TRUE(fin.has_value());
    EXPECT_EQ(fin->estado, 48);
    EXPECT_FALSE(fin->interrumpido);
}

TEST(Cred, LaPrimeraVezTecleaDespacioEnAmarilloYDejaLaMarca) {
    ConsolaPrueba c;
    termina_con_48(c);
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "cred_primera_vez"));
    EXPECT_EQ(c.esperas(), esperas(100));
    EXPECT_EQ(c.contenido(marca), "");
}

TEST(Cred, ElCursorDeBarraVaDelanteDeLoTecleado) {
    ConsolaPrueba c;
    termina_con_48(c);
    const auto& cuadros = c.cuadros();
    ASSERT_GT(cuadros.size(), 60u);
    // One picture per pause: before the first letter, then after each letter but the last.
    EXPECT_EQ(prueba::texto(cuadros[0].pantalla, 15, 1, 3), "/  ");
    EXPECT_EQ(prueba::texto(cuadros[3].pantalla, 15, 1, 6), "Pro/  ");
    EXPECT_EQ(cuadros[3].instante, 300);
    // "Programa creado por " has 20 letters. After n15 letters the bar already waits at the start
    // of row 18.
    const int n15 = static_cast<int>(20 + durmar::autor.size());  // letters of row 15
    EXPECT_EQ(prueba::texto(cuadros[static_cast<std::size_t>(n15)].pantalla, 18, 1, 2), "/ ");
    EXPECT_EQ(prueba::texto(c.pantalla(), 15, n15, n15 + 2), "O\\ ");
}

TEST(Cred, LaCuentaAtrasMuestraDeCincoAUnoEnLaColumna13) {
    ConsolaPrueba c;
    c.escribir(marca, "");
    termina_con_48(c);
    const auto& cuadros = c.cuadros();
    // A picture at each one-second pause, and a last one as the process ends.
    ASSERT_GE(cuadros.size(), 6u);
    std::string digitos;
    // The last six screens are the five pauses and the final one, which repeats the 1.
    for (std::size_t i = cuadros.size() - 6; i < cuadros.size(); ++i)
        digitos += prueba::texto(cuadros[i].pantalla, 20, 1, 14);
    EXPECT_EQ(digitos,
              "Saliendo en 5 Saliendo en 4 Saliendo en 3 Saliendo en 2 Saliendo en 1 "
              "Saliendo en 1 ");
    EXPECT_EQ(c.reloj(), 5000);
}

TEST(Cred, LasDemasVecesTecleaDeGolpeEnColoresDelGenerador) {
    ConsolaPrueba primera;
    termina_con_48(primera);
    for (unsigned semilla : {1u, 7u, 2024u, 31337u}) {
        ConsolaPrueba c;
        c.escribir(marca, "");
        c.fijar_semilla(semilla);
        termina_con_48(c);
        // Repeats the flow's draws from the same seed, so the order matters: text first, then
        // background. A background draw of 13 shows as 5 after the mask.
        std::mt19937 azar(semilla);
        const int texto = static_cast<int>(azar() % 16);
        const int fondo = static_cast<int>(azar() % 16) & 7;  // only three bits reach the screen
        EXPECT_EQ(c.esperas(), esperas(0)) << semilla;
        for (int y : {1, 7, 15, 20, 25}) {
            const pantalla::Atributo a = c.pantalla().celda(40, y).atributo;
            EXPECT_EQ(a.texto(), texto) << semilla;
            EXPECT_EQ(a.fondo(), fondo) << semilla;
        }
        for (int y = 1; y <= 25; ++y)
            EXPECT_EQ(prueba::texto(c.pantalla(), y), prueba::texto(primera.pantalla(), y));
    }
}

TEST(Cred, SinPoderCrearLaMarcaCadaVezEsLaPrimera) {
    ConsolaPrueba c;
    // A directory in the marker's place makes creating the file fail, so the second run types
    // slowly again and its delays follow the first run's in the same list.
    std::filesystem::create_directories(c.ruta(marca));
    termina_con_48(c);
    termina_con_48(c);
    std::vector<int> dos = esperas(100);
    const std::vector<int> otra = esperas(100);
    dos.insert(dos.end(), otra.begin(), otra.end());
    EXPECT_EQ(c.esperas(), dos);
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "cred_primera_vez"));
}

}  // namespace
