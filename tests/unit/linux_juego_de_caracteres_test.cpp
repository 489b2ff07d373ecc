// The terminal's character set: what each CP850 code is written as and what each typed byte
// reads as, from the set's name and from the locale, and a real terminal in an 8-bit locale.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "carpeta_temporal.hpp"
#include "casos.hpp"
#include "terminal_de_prueba.hpp"
#include "texto/linux/juego_de_caracteres.hpp"

namespace {

using texto::JuegoDeCaracteres;
namespace fs = std::filesystem;

JuegoDeCaracteres juego_de(const char* nombre) {
    return nombre != nullptr ? JuegoDeCaracteres::de_codigo(nombre) : JuegoDeCaracteres::utf8();
}

struct Glifo {
    const char* nombre;
    const char* juego;  // nullptr: UTF-8
    unsigned char codigo;
    std::string bytes;
};

class Glifos : public ::testing::TestWithParam<Glifo> {};

TEST_P(Glifos, CadaCodigoSeEscribeEnElJuego) {
    const Glifo& c = GetParam();
    EXPECT_EQ(juego_de(c.juego).glifo(c.codigo), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    JuegoDeCaracteres, Glifos,
    ::testing::Values(Glifo{"utf8_a_acentuada", nullptr, 0xA0, "\xC3\xA1"},
                      Glifo{"utf8_bloque", nullptr, 0xDB, "\xE2\x96\x88"},
                      Glifo{"latin9_a_acentuada", "ISO-8859-15", 0xA0, "\xE1"},
                      Glifo{"latin9_u_circunfleja_no_es_un_csi", "ISO-8859-15", 0xEA, "\xDB"},
                      Glifo{"latin9_nbsp", "ISO-8859-15", 0xFF, "\xA0"},
                      Glifo{"latin9_calderon_de_un_control", "ISO-8859-15", 0x14, "\xB6"},
                      Glifo{"latin9_bloque", "ISO-8859-15", 0xDB, "#"},
                      Glifo{"latin9_sombra_clara", "ISO-8859-15", 0xB0, "."},
                      Glifo{"latin9_sombra_oscura", "ISO-8859-15", 0xB2, "#"},
                      Glifo{"latin9_linea_horizontal", "ISO-8859-15", 0xC4, "-"},
                      Glifo{"latin9_linea_doble_horizontal", "ISO-8859-15", 0xCD, "="},
                      Glifo{"latin9_linea_doble_vertical", "ISO-8859-15", 0xBA, "|"},
                      Glifo{"latin9_esquina_doble", "ISO-8859-15", 0xC9, "+"},
                      Glifo{"latin9_cruce", "ISO-8859-15", 0xC5, "+"},
                      Glifo{"latin9_guion_de_los_titulos", "ISO-8859-15", 0xF0, "-"},
                      Glifo{"latin9_sin_moneda_que_es_su_euro", "ISO-8859-15", 0xCF, "*"},
                      Glifo{"latin9_sin_medio", "ISO-8859-15", 0xAB, "/"},
                      Glifo{"latin9_cara_de_un_control", "ISO-8859-15", 0x01, "o"},
                      Glifo{"latin1_moneda", "ISO-8859-1", 0xCF, "\xA4"},
                      Glifo{"latin1_medio", "ISO-8859-1", 0xAB, "\xBD"},
                      Glifo{"cp1252_florin_caeria_en_c1", "CP1252", 0x9F, "f"},
                      Glifo{"koi8r_linea_caeria_en_c1", "KOI8-R", 0xC4, "-"},
                      Glifo{"koi8r_linea_doble_propia", "KOI8-R", 0xCD, "\xA0"},
                      Glifo{"koi8r_sin_a_acentuada", "KOI8-R", 0xA0, "a"},
                      Glifo{"ascii_sin_u_circunfleja", "ANSI_X3.4-1968", 0xEA, "U"},
                      Glifo{"juego_desconocido_solo_ascii", "NO-EXISTE-9", 0xA5, "N"}),
    prueba::por_nombre);

struct Tecla {
    const char* nombre;
    const char* juego;  // nullptr: UTF-8
    unsigned char byte;
    int codigo;  // -1: no key by itself
};

class TeclasDelJuego : public ::testing::TestWithParam<Tecla> {};

TEST_P(TeclasDelJuego, CadaByteTecleadoSeLeeEnElJuego) {
    const Tecla& c = GetParam();
    EXPECT_EQ(juego_de(c.juego).tecla(c.byte), c.codigo);
}

INSTANTIATE_TEST_SUITE_P(
    JuegoDeCaracteres, TeclasDelJuego,
    ::testing::Values(Tecla{"latin9_a_acentuada", "ISO-8859-15", 0xE1, 0xA0},
                      Tecla{"latin9_enye_mayuscula", "ISO-8859-15", 0xD1, 0xA5},
                      Tecla{"latin9_nbsp", "ISO-8859-15", 0xA0, 0xFF},
                      Tecla{"latin9_calderon", "ISO-8859-15", 0xB6, 0xF4},
                      Tecla{"latin9_euro_que_cp850_no_tiene", "ISO-8859-15", 0xA4, '?'},
                      Tecla{"latin9_oe_que_cp850_no_tiene", "ISO-8859-15", 0xBD, '?'},
                      Tecla{"latin9_csi_de_ocho_bits", "ISO-8859-15", 0x9B, -1},
                      Tecla{"latin1_medio", "ISO-8859-1", 0xBD, 0xAB},
                      Tecla{"latin1_moneda", "ISO-8859-1", 0xA4, 0xCF},
                      Tecla{"koi8r_linea_doble", "KOI8-R", 0xA0, 0xCD},
                      Tecla{"ascii_nada_por_encima", "ANSI_X3.4-1968", 0xE1, -1},
                      Tecla{"utf8_un_byte_no_es_una_tecla", nullptr, 0xC3, -1}),
    prueba::por_nombre);

// A locale of our own under the build directory, made once with localedef; the machine's own
// locales are left as they are. Nothing if this machine cannot make it.
std::optional<fs::path> locales(const char* fuente, const char* mapa, const char* nombre) {
    fs::path carpeta = DURMAR_LOCALES_DIR;
    if (fs::exists(carpeta / nombre / "LC_CTYPE")) return carpeta;
    std::error_code e;
    fs::create_directories(carpeta, e);
    // Tests run side by side: each makes its own copy and the first to finish puts it in place.
    fs::path propia = carpeta / (std::string(nombre) + "." + std::to_string(::getpid()));
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int nulo = ::open("/dev/null", O_WRONLY);
        ::dup2(nulo, 1);
        ::dup2(nulo, 2);
        ::execlp("localedef", "localedef", "-i", fuente, "-f", mapa, propia.c_str(), nullptr);
        ::_exit(127);
    }
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    // Status 1 is localedef's warnings, with the locale made all the same.
    bool hecho = WIFEXITED(estado) && WEXITSTATUS(estado) <= 1 && fs::exists(propia / "LC_CTYPE");
    if (hecho) fs::rename(propia, carpeta / nombre, e);
    fs::remove_all(propia, e);
    if (!fs::exists(carpeta / nombre / "LC_CTYPE")) return std::nullopt;
    return carpeta;
}

// Why a test that needs a locale of its own cannot run here.
constexpr const char* sin_locales =
    "localedef cannot make the locale here (Debian's package locales has its sources)";

// What a child writes on its standard output and error, until it ends.
std::string lo_que_escribe(const std::function<void()>& hijo) {
    int tubo[2];
    if (::pipe(tubo) != 0) return "(no pipe)";
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(tubo[1], 1);
        ::dup2(tubo[1], 2);
        ::close(tubo[0]);
        ::close(tubo[1]);
        hijo();
        ::_exit(0);
    }
    ::close(tubo[1]);
    std::string leido;
    char b[512];
    for (ssize_t n = 0; (n = ::read(tubo[0], b, sizeof b)) > 0;)
        leido.append(b, static_cast<std::size_t>(n));
    ::close(tubo[0]);
    ::waitpid(pid, nullptr, 0);
    return leido;
}

struct Entorno {
    const char* nombre;
    const char* lc_all;  // nullptr: unset
    const char* lang;
    bool utf8;
    std::string escrito;  // CP850's á and ¤ as written
};

class DelEntorno : public ::testing::TestWithParam<Entorno> {};

// Taken in a child: the locale is the process's.
TEST_P(DelEntorno, ElJuegoEsElDelLocale) {
    std::optional<fs::path> latin9 = locales("es_ES@euro", "ISO-8859-15", "es_ES@euro");
    if (!latin9 || !locales("es_ES", "ISO-8859-1", "es_ES")) GTEST_SKIP() << sin_locales;
    const Entorno& c = GetParam();
    std::string leido = lo_que_escribe([&c, &latin9] {
        ::setenv("LOCPATH", latin9->c_str(), 1);
        ::unsetenv("LC_CTYPE");
        if (c.lc_all != nullptr)
            ::setenv("LC_ALL", c.lc_all, 1);
        else
            ::unsetenv("LC_ALL");
        if (c.lang != nullptr)
            ::setenv("LANG", c.lang, 1);
        else
            ::unsetenv("LANG");
        JuegoDeCaracteres j = JuegoDeCaracteres::del_entorno();
        std::string r =
            std::string(j.es_utf8() ? "utf8 " : "8bit ") + j.glifo(0xA0) + j.glifo(0xCF);
        ::write(1, r.data(), r.size());
    });
    EXPECT_EQ(leido, std::string(c.utf8 ? "utf8 " : "8bit ") + c.escrito);
}

INSTANTIATE_TEST_SUITE_P(
    JuegoDeCaracteres, DelEntorno,
    ::testing::Values(Entorno{"sin_locale", nullptr, nullptr, true, "\xC3\xA1\xC2\xA4"},
                      Entorno{"c", "C", nullptr, true, "\xC3\xA1\xC2\xA4"},
                      Entorno{"posix", "POSIX", nullptr, true, "\xC3\xA1\xC2\xA4"},
                      Entorno{"c_utf8", "C.UTF-8", nullptr, true, "\xC3\xA1\xC2\xA4"},
                      Entorno{"latin9", "es_ES@euro", nullptr, false, "\xE1*"},
                      Entorno{"latin1", "es_ES", nullptr, false, "\xE1\xA4"},
                      Entorno{"latin9_por_lang", nullptr, "es_ES@euro", false, "\xE1*"},
                      Entorno{"lc_all_antes_que_lang", "C", "es_ES@euro", true, "\xC3\xA1\xC2\xA4"},
                      Entorno{"locale_que_falta", "xx_XX.ISO-8859-15", nullptr, true,
                              "\xC3\xA1\xC2\xA4"}),
    prueba::por_nombre);

struct Mensaje {
    const char* nombre;
    const char* lc_all;
    const char* argumento;  // nullptr: none, and no terminal
    std::string dice;
};

class Mensajes : public ::testing::TestWithParam<Mensaje> {};

// What the program says before it has a terminal (its help, or why it cannot start) is in the
// locale's set too, line breaks as they are.
TEST_P(Mensajes, LoQueDiceSinTerminalVaEnElJuegoDelLocale) {
    std::optional<fs::path> carpeta = locales("es_ES@euro", "ISO-8859-15", "es_ES@euro");
    if (!carpeta) GTEST_SKIP() << sin_locales;
    const Mensaje& c = GetParam();
    std::string dicho = lo_que_escribe([&c, &carpeta] {
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::setenv("LOCPATH", carpeta->c_str(), 1);
        ::setenv("LC_ALL", c.lc_all, 1);
        ::execl(DURMAR_BIN, "durmar", c.argumento, nullptr);
    });
    EXPECT_NE(dicho.find(c.dice), std::string::npos) << dicho;
}

INSTANTIATE_TEST_SUITE_P(
    JuegoDeCaracteres, Mensajes,
    ::testing::Values(
        Mensaje{"ayuda_en_latin9", "es_ES@euro", "--help",
                "la cuenta atr\xE1s de Windows; lo anula"},
        Mensaje{"ayuda_en_utf8", "C.UTF-8", "--help", "la cuenta atrás de Windows; lo anula"},
        Mensaje{"sin_terminal_en_latin9", "es_ES@euro", nullptr,
                "durmar: necesita un terminal. Ejec\xFAtelo en una ventana de terminal, sin "
                "redirigir la entrada ni la salida.\n"},
        Mensaje{"sin_terminal_en_utf8", "C.UTF-8", nullptr, "terminal. Ejecútelo en una"}),
    prueba::por_nombre);

// In an ISO-8859-15 terminal the picture came as UTF-8: each accent took two cells there and
// pushed its row, and CP850's Û (C3 9B) was a C1 CSI that the rest of a greeting could finish
// ("2;6r", a scrolling region that outlived the program).
TEST(JuegoDeCaracteres, UnTerminalLatin9RecibeSusBytesYSeLeeEnEllos) {
    std::optional<fs::path> carpeta = locales("es_ES@euro", "ISO-8859-15", "es_ES@euro");
    if (!carpeta) GTEST_SKIP() << sin_locales;
    Sesion s([&carpeta] {
        ::setenv("LOCPATH", carpeta->c_str(), 1);
        ::setenv("LC_ALL", "es_ES@euro", 1);
        using texto::operator""_cp850;
        empezar("Anular el Apagado automático"_cp850);
        consola::cprintf(
            "\xEA"
            "2;6r\xDB\xC9\xCD\xBB");
        std::string palabra;
        consola::leer_palabra(palabra);
        consola::gotoxy(3, 4);
        consola::cprintf("[" + palabra + "]");
        consola::terminar(48);
    });
    ASSERT_TRUE(
        s.esperar_texto("Anular el Apagado autom\xE1tico\xDB"
                        "2;6r#+=+"))
        << legible(s.salida());
    s.teclear("\xE1\xF1o\r");
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_NE(s.salida().find("[\xE1\xF1o]"), std::string::npos) << "typed in Latin-9, read back";
    for (char c : s.salida()) {
        auto b = static_cast<unsigned char>(c);
        ASSERT_FALSE(b >= 0x80 && b < 0xA0) << "C1 byte " << int(b) << " written";
    }
    EXPECT_TRUE(termina_restaurado(s));
}

// The want of descriptors is told after the terminal is handed back, in its own set too.
TEST(JuegoDeCaracteres, SinDescriptoresElAvisoVaEnLatin9) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check anything";
#endif
    std::optional<fs::path> carpeta = locales("es_ES@euro", "ISO-8859-15", "es_ES@euro");
    if (!carpeta) GTEST_SKIP() << sin_locales;
    const prueba::CarpetaTemporal unidad("durmar-fd");
    Sesion s([&carpeta, &unidad] {
        ::setenv("LOCPATH", carpeta->c_str(), 1);
        ::setenv("LC_ALL", "es_ES@euro", 1);
        ::setenv("DURMAR_DRIVE_C", unidad.texto().c_str(), 1);
        empezar("SIN FD");
        // From here no descriptor can be opened: the lowest free number is the limit.
        int libre = ::dup(0);
        ::close(libre);
        rlimit l{static_cast<rlim_t>(libre), static_cast<rlim_t>(libre)};
        ::setrlimit(RLIMIT_NOFILE, &l);
        consola::reemplazar_archivo("C:/durmar.cnf", "2");
        consola::terminar(48);
    });
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_EQ(WEXITSTATUS(estado), 2);
    EXPECT_NE(s.salida().find("el l\xEDmite de archivos abiertos"), std::string::npos)
        << legible(s.salida());
    EXPECT_NE(s.salida().find(restauracion), std::string::npos) << legible(s.salida());
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
}

struct Limite {
    const char* nombre;
    int archivos;  // RLIMIT_NOFILE
};

class PocosDescriptores : public ::testing::TestWithParam<Limite> {};

// Started with so few descriptors that the terminal cannot be taken, the program says so in
// the locale's set: worked out again when the message was written, the set needed locale
// files that no descriptor was left to open, and the message came out in UTF-8.
TEST_P(PocosDescriptores, ElAvisoVaEnElJuegoDelLocale) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check anything";
#endif
    std::optional<fs::path> carpeta = locales("es_ES", "ISO-8859-1", "es_ES");
    if (!carpeta) GTEST_SKIP() << sin_locales;
    const prueba::CarpetaTemporal unidad("durmar-fd");
    const int limite = GetParam().archivos;
    Sesion s([&carpeta, &unidad, limite] {
        ::setenv("LOCPATH", carpeta->c_str(), 1);
        ::setenv("LC_ALL", "es_ES", 1);
        ::setenv("DURMAR_DRIVE_C", unidad.texto().c_str(), 1);
        ::close_range(3, ~0U, 0);
        rlimit l{static_cast<rlim_t>(limite), static_cast<rlim_t>(limite)};
        ::setrlimit(RLIMIT_NOFILE, &l);
        ::execl(DURMAR_BIN, "durmar", nullptr);
    });
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_EQ(WEXITSTATUS(estado), 2);
    EXPECT_NE(s.salida().find("el l\xEDmite de archivos abiertos"), std::string::npos)
        << legible(s.salida());
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
}

INSTANTIATE_TEST_SUITE_P(JuegoDeCaracteres, PocosDescriptores,
                         ::testing::Values(Limite{"cinco", 5}, Limite{"seis", 6}),
                         prueba::por_nombre);

}  // namespace
