#include "mislibre/version_windows.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "casos.hpp"
#include "consola_prueba.hpp"
#include "mislibre/intro.hpp"

namespace {

namespace color = pantalla::color;
namespace scan = pantalla::scan;

using prueba::ConsolaPrueba;
using prueba::hay;

// Some tests save through the same path with a capital C and read it back through this one, so
// both spellings must reach one file.
constexpr const char* configuracion = "c:/durmar.cnf";

// Puts a directory, with its parents, where the program expects a file, so that opening or saving
// it fails.
void carpeta(ConsolaPrueba& c, std::string_view dos) {
    std::filesystem::create_directories(c.ruta(dos));
}

// --- detection ---

struct CasoDeteccion {
    const char* nombre;
    std::vector<std::string> archivos;  // DOS paths created on the drive
    std::vector<std::string> carpetas;  // DOS paths created as directories
    int familia;
};

class Deteccion : public ::testing::TestWithParam<CasoDeteccion> {};

TEST_P(Deteccion, ElPrimerMarcadorQueSeAbreDecideSinTocarLaPantalla) {
    const CasoDeteccion& caso = GetParam();
    ConsolaPrueba c;
    for (const std::string& a : caso.archivos) c.escribir(a, "x");
    for (const std::string& d : caso.carpetas) carpeta(c, d);
    // Taken after the files are in place and before the call; the frame count below also catches a
    // picture that was shown and then erased.
    const std::string antes = prueba::imagen(c.pantalla());
    EXPECT_EQ(verwindows(), caso.familia);
    EXPECT_EQ(prueba::imagen(c.pantalla()), antes);
    EXPECT_TRUE(c.cuadros().empty());
}

const std::string vista = "c:/windows/system32/tabcal.exe";
const std::string xp = "c:/windows/a pescar.bmp";
// The Windows 2000 marker yields the same code as the XP one; the two are not told apart.
const std::string fondo_2000 = "c:/winnt/web/wallpaper/eclipse.jpg";

// The Vista marker wins when the XP one is present too, and a saved choice has no say in
// detection. Names match in any mix of capitals, but a directory bearing a marker's name does not
// count.
INSTANTIATE_TEST_SUITE_P(
    FamiliaWindows, Deteccion,
    ::testing::Values(
        CasoDeteccion{"vista_aunque_haya_xp_y_configuracion",
                      {vista, xp, configuracion},
                      {},
                      codigo_familia::vista},
        CasoDeteccion{"solo_xp", {xp}, {}, codigo_familia::xp},
        CasoDeteccion{"solo_el_fondo_de_windows_2000", {fondo_2000}, {}, codigo_familia::xp},
        CasoDeteccion{"ninguno", {}, {}, codigo_familia::sin_determinar},
        CasoDeteccion{"ninguno_aunque_haya_configuracion",
                      {configuracion},
                      {},
                      codigo_familia::sin_determinar},
        CasoDeteccion{"nombres_en_otras_mayusculas",
                      {"c:/WINDOWS/System32/TabCal.EXE"},
                      {},
                      codigo_familia::vista},
        CasoDeteccion{
            "xp_en_otras_mayusculas", {"c:/Windows/A Pescar.BMP"}, {}, codigo_familia::xp},
        CasoDeteccion{"una_carpeta_no_es_un_marcador",
                      {},
                      {vista, xp, fondo_2000},
                      codigo_familia::sin_determinar}),
    prueba::por_nombre);

// --- the saved choice ---

struct CasoConfiguracion {
    const char* nombre;
    std::optional<std::string> contenido;  // nothing: no file
    int leido;
};

// Only a 1 or a 2 as the first character is a saved choice: it decides without a screen.
class ConfiguracionGuardada : public ::testing::TestWithParam<CasoConfiguracion> {};

TEST_P(ConfiguracionGuardada, DecideSinSelectorYSinTocarElArchivo) {
    const CasoConfiguracion& caso = GetParam();
    ConsolaPrueba c;
    // Dereferenced unchecked, so every case of this suite must have contents; a missing file
    // belongs in SinConfiguracion.
    c.escribir(configuracion, *caso.contenido);
    EXPECT_EQ(cargarcnum(configuracion), caso.leido);
    const std::string antes = prueba::imagen(c.pantalla());
    // No key is queued, so opening the selector here would throw instead of returning.
    EXPECT_EQ(selcwin(), caso.leido);
    EXPECT_EQ(prueba::imagen(c.pantalla()), antes);
    EXPECT_EQ(c.contenido(configuracion), caso.contenido);
}

INSTANTIATE_TEST_SUITE_P(
    FamiliaWindows, ConfiguracionGuardada,
    ::testing::Values(CasoConfiguracion{"uno", "1", codigo_familia::vista},
                      CasoConfiguracion{"dos", "2", codigo_familia::xp},
                      CasoConfiguracion{"solo_cuenta_el_primer_caracter", "21", codigo_familia::xp},
                      CasoConfiguracion{"retorno_delante_se_descarta", "\r2", codigo_familia::xp}),
    prueba::por_nombre);

// Anything else is no choice: the manual selector opens and saves what is chosen on it.
class SinConfiguracion : public ::testing::TestWithParam<CasoConfiguracion> {};

TEST_P(SinConfiguracion, AbreElSelectorYGuardaLaElegida) {
    const CasoConfiguracion& caso = GetParam();
    ConsolaPrueba c;
    if (caso.contenido) c.escribir(configuracion, *caso.contenido);
    EXPECT_EQ(cargarcnum(configuracion), caso.leido);
    // Enter alone accepts the row highlighted at the start, Vista, which is saved as 1 over
    // whatever the file held.
    c.enter();
    EXPECT_EQ(selcwin(), codigo_familia::vista);
    EXPECT_EQ(c.teclas_pendientes(), 0u);
    EXPECT_TRUE(hay(c.pantalla(), 32, 7, "Windows Vista", color::blanco, color::rojo));
    EXPECT_EQ(c.contenido(configuracion), "1");
}

// A leading blank is not skipped, unlike a carriage return, and Ctrl-Z ends the text before the 1
// is seen. That literal is split in two because \x1A1 would be read as a single hexadecimal
// escape.
INSTANTIATE_TEST_SUITE_P(
    FamiliaWindows, SinConfiguracion,
    ::testing::Values(CasoConfiguracion{"tres", "3", codigo_familia::sin_determinar},
                      CasoConfiguracion{"blanco_delante", " 1", codigo_familia::sin_determinar},
                      CasoConfiguracion{"vacio", "", codigo_familia::sin_determinar},
                      CasoConfiguracion{"ctrl_z_delante",
                                        "\x1A"
                                        "1",
                                        codigo_familia::sin_determinar},
                      CasoConfiguracion{"ausente", std::nullopt, codigo_familia::sin_determinar}),
    prueba::por_nombre);

// The directory spoils both ends: reading gives no choice, so the selector opens, and saving
// fails, so a second key is needed to leave the failure screen. The family picked is returned all
// the same.
TEST(FamiliaWindows, UnaCarpetaEnLugarDeLaConfiguracionAbreElSelectorYNoSeGuarda) {
    ConsolaPrueba c;
    carpeta(c, configuracion);
    EXPECT_EQ(cargarcnum(configuracion), codigo_familia::sin_determinar);
    c.enter();
    c.tecla('k');  // for the save failure screen
    EXPECT_EQ(selcwin(), codigo_familia::vista);
    EXPECT_EQ(c.teclas_pendientes(), 0u);
    EXPECT_TRUE(hay(c.pantalla(), 1, 1, "Fallo al guardar", color::blanco, color::rojo));
}

// --- the manual selector ---

TEST(FamiliaWindows, ElSelectorTrasLosColoresDeLaIntro) {
    ConsolaPrueba c;
    // Run first for the colours it leaves in effect, which the stored picture of the selector
    // depends on.
    presenta();
    EXPECT_THROW(selcwin(), prueba::SinTeclas);  // waiting for the first key
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "selector_tras_la_intro"));
}

struct CasoTeclas {
    const char* nombre;
    // A function rather than a string, because arrows and other extended keys go in through their
    // own calls on the console that the test creates.
    std::function<void(ConsolaPrueba&)> teclas;  // before the final Enter
    int familia;
};

class TeclasSelector : public ::testing::TestWithParam<CasoTeclas> {};

TEST_P(TeclasSelector, MuevenElRealceSinDarLaVueltaYEnterGuarda) {
    const CasoTeclas& caso = GetParam();
    ConsolaPrueba c;
    consola::textcolor(15);
    consola::textbackground(1);
    caso.teclas(c);
    c.enter();
    c.tecla('z');  // must stay unread
    EXPECT_EQ(selcwin(), caso.familia);
    EXPECT_EQ(c.teclas_pendientes(), 1u);
    EXPECT_EQ(c.contenido(configuracion), std::to_string(caso.familia));
    const int fondo_vista = caso.familia == 1 ? 4 : 2;
    const int fondo_xp = caso.familia == 2 ? 4 : 2;
    EXPECT_TRUE(hay(c.pantalla(), 32, 7, "Windows Vista", 15, fondo_vista));
    EXPECT_TRUE(hay(c.pantalla(), 32, 8, "Windows XP/2000/2003 Server", 15, fondo_xp));
}

// The highlight stops at either end: up on the first row stays there, and so does a second down on
// the last. Other keys are read and ignored, so typing 2 does not pick the second row, and neither
// Escape nor Ctrl-C leaves the selector.
INSTANTIATE_TEST_SUITE_P(
    FamiliaWindows, TeclasSelector,
    ::testing::Values(
        CasoTeclas{"enter_en_seguida", [](ConsolaPrueba&) {}, codigo_familia::vista},
        CasoTeclas{"abajo", [](ConsolaPrueba& c) { c.flecha_abajo(); }, codigo_familia::xp},
        CasoTeclas{"arriba_en_la_primera", [](ConsolaPrueba& c) { c.flecha_arriba(); }, 1},
        CasoTeclas{"abajo_en_la_segunda",
                   [](ConsolaPrueba& c) {
                       c.flecha_abajo();
                       c.flecha_abajo();
                   },
                   2},
        CasoTeclas{"abajo_y_arriba",
                   [](ConsolaPrueba& c) {
                       c.flecha_abajo();
                       c.flecha_arriba();
                   },
                   1},
        CasoTeclas{"letras_y_otras_extendidas_en_la_primera",
                   [](ConsolaPrueba& c) {
                       c.teclas("a2\x1B\x03");
                       c.extendida(scan::derecha);
                       c.extendida(scan::f1);
                   },
                   1},
        CasoTeclas{"letras_y_otras_extendidas_en_la_segunda",
                   [](ConsolaPrueba& c) {
                       c.flecha_abajo();
                       c.teclas("q ");
                       c.extendida(scan::izquierda);
                       c.extendida(scan::av_pag);
                       c.extendida(scan::inicio);
                   },
                   2}),
    prueba::por_nombre);

TEST(FamiliaWindows, GuardarEnUnSitioImposibleMuestraElAvisoYSigueConLaElegida) {
    ConsolaPrueba c;
    consola::textcolor(15);
    consola::textbackground(1);
    carpeta(c, configuracion);
    c.flecha_abajo();
    c.enter();
    // The k answers the failure screen; the z stays queued for the direct guardn call below, which
    // shows that screen again and needs a key of its own.
    c.tecla('k');
    c.tecla('z');
    EXPECT_EQ(selcwin(), codigo_familia::xp);
    EXPECT_EQ(c.teclas_pendientes(), 1u);
    EXPECT_TRUE(prueba::igual_a_imagen(c.pantalla(), "selector_fallo_al_guardar"));
    // Unlike selcwin, which still returns the family, guardn reports the failure with -1.
    EXPECT_EQ(guardn(1, "C:/durmar.cnf"), -1);
    EXPECT_EQ(c.teclas_pendientes(), 0u);
}

TEST(FamiliaWindows, GuardarReemplazaElArchivoEntero) {
    ConsolaPrueba c;
    // Longer than the new contents on purpose: overwriting just the first character would still
    // load as 2, so the whole file is compared as well.
    c.escribir(configuracion, "1 y mucho mas texto\r\n");
    EXPECT_EQ(guardn(2, "C:/durmar.cnf"), 0);
    EXPECT_EQ(c.contenido(configuracion), "2");
    EXPECT_EQ(cargarcnum(configuracion), codigo_familia::xp);
}

}  // namespace
