/*
 * Plays the whole program, from intro to credits, on a scripted console. Each test sets up files
 * and keys before c.correr(principal), because the run takes its input from them, then checks the
 * exit state, the flushed screens or the commands issued. The cases cover a Windows family found
 * from marker files, from the saved c:/durmar.cnf or by asking the user.
 */
#include "principal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casos.hpp"
#include "consola_prueba.hpp"

namespace {

using prueba::ConsolaPrueba;

// Searches each flushed screen, not just the last, since later screens overwrite the menu and the
// messages.
bool alguna_vez(const ConsolaPrueba& c, int fila, const std::string& texto) {
    for (const prueba::Cuadro& cuadro : c.cuadros())
        if (prueba::texto(cuadro.pantalla, fila).find(texto) != std::string::npos) return true;
    return false;
}

struct Caso {
    const char* nombre;
    std::vector<std::pair<const char*, const char*>> archivos;
    bool selector;
    const char* titulo;  // of the menu that ran
    const char* anular;  // the cancel command it sent
};

class Secuencia : public ::testing::TestWithParam<Caso> {};

// Entry 2 of whichever menu runs is the cancel, which needs no typing: the run's path shows in
// the screens it flushed and in the one command line.
TEST_P(Secuencia, DeLaIntroALosCreditosPorLaFamiliaQueToca) {
    const Caso& caso = GetParam();
    ConsolaPrueba c;
    for (auto [ruta, contenido] : caso.archivos) c.escribir(ruta, contenido);
    // The selector takes this Enter for its first entry, Vista. Without it the down arrow and
    // Enter below would go to the selector and pick XP, leaving the menu with no keys.
    if (caso.selector) c.enter();
    c.flecha_abajo();
    c.enter();
    auto fin = c.correr(principal);
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->estado, 48);
    EXPECT_FALSE(fin->interrumpido);
    EXPECT_EQ(alguna_vez(c, 4, "No se pudo determinar"), caso.selector);
    EXPECT_TRUE(alguna_vez(c, 2, caso.titulo));
    ASSERT_EQ(c.ordenes().size(), 1u);
    EXPECT_EQ(c.ordenes()[0].linea, caso.anular);
    EXPECT_EQ(c.teclas_pendientes(), 0u);
}

// A saved "1" means Vista and "2" XP. The first case has tabcal.exe and a saved "2" together, and
// the file found on disk must win.
INSTANTIATE_TEST_SUITE_P(
    Principal, Secuencia,
    ::testing::Values(
        Caso{"vista_aunque_el_archivo_diga_xp",
             {{"c:/windows/system32/tabcal.exe", "MZ"}, {"c:/durmar.cnf", "2"}},
             false,
             "WINDOWS VISTA",
             "shutdown /a"},
        Caso{"xp_por_su_marca",
             {{"c:/windows/a pescar.bmp", "BM"}},
             false,
             "WINDOWS 2000/XP/2003 Server",
             "shutdown -a"},
        Caso{"xp_guardado",
             {{"c:/durmar.cnf", "2"}},
             false,
             "WINDOWS 2000/XP/2003 Server",
             "shutdown -a"},
        Caso{"vista_guardado", {{"c:/durmar.cnf", "1"}}, false, "WINDOWS VISTA", "shutdown /a"},
        Caso{"sin_nada_elige_el_usuario", {}, true, "WINDOWS VISTA", "shutdown /a"}),
    prueba::por_nombre);

TEST(Principal, LaEleccionHechaAManoSeGuardaParaLaSiguienteVez) {
    ConsolaPrueba c;
    c.flecha_abajo();
    c.enter();  // the selector: XP
    c.flecha_abajo();
    c.enter();  // the menu: cancel
    auto fin = c.correr(principal);
    ASSERT_TRUE(fin);
    EXPECT_EQ(c.contenido("c:/durmar.cnf"), "2");
    ASSERT_EQ(c.ordenes().size(), 1u);
    EXPECT_EQ(c.ordenes()[0].linea, "shutdown -a");
}

// '4' gives up the shutdown at its confirmation, yet the run still reaches the credits with state
// 48.
TEST(Principal, UnaAccionAbandonadaTambienLlevaALosCreditos) {
    ConsolaPrueba c;
    c.escribir("c:/durmar.cnf", "2");
    c.enter();  // entry 1: scheduled shutdown
    c.linea("1 0 0");
    c.teclas("4");
    auto fin = c.correr(principal);
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->estado, 48);
    EXPECT_TRUE(c.ordenes().empty());
    EXPECT_TRUE(alguna_vez(c, 20, "Saliendo en"));
}

}  // namespace
