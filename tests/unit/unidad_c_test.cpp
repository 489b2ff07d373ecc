#include "consola/posix/unidad_c.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Unidad : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "durmar-unidad-XXXXXX").string();
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        raiz = plantilla;
    }
    void TearDown() override {
        std::error_code e;
        fs::permissions(raiz, fs::perms::owner_all, e);
        fs::remove_all(raiz, e);
    }
    static std::string leer(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    fs::path raiz;
};

TEST_F(Unidad, LosNombresSeEncuentranSinMirarMayusculasYLaCarpetaWindowsSeCrea) {
    consola::UnidadC c(raiz);
    fs::create_directories(raiz / "WINNT" / "Web");
    std::ofstream(raiz / "WINNT" / "Web" / "Eclipse.JPG") << "x";
    EXPECT_TRUE(c.leer("c:/winnt/web/eclipse.jpg", consola::Modo::binario));
    EXPECT_TRUE(fs::is_directory(raiz / "windows"));
    EXPECT_FALSE(c.resolver("d:/otra.txt"));
    EXPECT_FALSE(c.resolver("c:/../fuera"));
}

TEST_F(Unidad, ReemplazarEscribeTodoElArchivoYNoDejaTemporales) {
    consola::UnidadC c(raiz);
    std::ofstream(raiz / "DURMAR.CNF") << "1 y algo mas";
    ASSERT_TRUE(c.reemplazar("C:/durmar.cnf", "2"));
    EXPECT_EQ(leer(raiz / "DURMAR.CNF"), "2");
    int archivos = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(raiz)) ++archivos;
    EXPECT_EQ(archivos, 2);  // the file and the windows folder
}

TEST_F(Unidad, ReemplazarUnEnlaceCambiaSuDestinoYDejaElEnlace) {
    consola::UnidadC c(raiz);
    std::ofstream(raiz / "real.cnf") << "1";
    fs::create_symlink(raiz / "real.cnf", raiz / "durmar.cnf");
    ASSERT_TRUE(c.reemplazar("C:/durmar.cnf", "2"));
    EXPECT_TRUE(fs::is_symlink(raiz / "durmar.cnf"));
    EXPECT_EQ(leer(raiz / "real.cnf"), "2");
}

TEST_F(Unidad, UnaCarpetaEnLugarDelArchivoNoSeReemplaza) {
    consola::UnidadC c(raiz);
    fs::create_directory(raiz / "durmar.cnf");
    EXPECT_FALSE(c.reemplazar("C:/durmar.cnf", "2"));
    EXPECT_TRUE(fs::is_directory(raiz / "durmar.cnf"));
}

TEST_F(Unidad, UnArchivoQueNoSePuedeEscribirSeQuedaComoEstaba) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    consola::UnidadC c(raiz);
    std::ofstream(raiz / "durmar.cnf") << "1";
    fs::permissions(raiz / "durmar.cnf", fs::perms::owner_read);
    EXPECT_FALSE(c.reemplazar("C:/durmar.cnf", "2"));
    EXPECT_EQ(leer(raiz / "durmar.cnf"), "1");
}

TEST(LectorDos, ElModoTextoQuitaRetornosParaEnCtrlZYGuardaComoMuchoLoPedido) {
    struct Caso {
        consola::Modo modo;
        std::size_t maximo;
        std::vector<std::string> trozos;
        std::string texto;
        bool quiere_mas;
    };
    const Caso casos[] = {
        {consola::Modo::texto, 100, {"a\r\nb", "\rc"}, "a\nbc", true},
        {consola::Modo::texto, 100, {"ab\x1A", "cd"}, "ab", false},
        {consola::Modo::texto, 3, {"\r\r\ra\rb", "\rcdef"}, "abc", false},
        {consola::Modo::binario,
         100,
         {"a\r\x1A", "b"},
         "a\r\x1A"
         "b",
         true},
        {consola::Modo::binario, 0, {"xyz"}, "", false},
    };
    for (const Caso& c : casos) {
        consola::LectorDos lector(c.modo, c.maximo);
        bool quiere = true;
        for (const std::string& t : c.trozos) quiere = lector.tomar(t);
        EXPECT_EQ(lector.texto(), c.texto);
        EXPECT_EQ(quiere, c.quiere_mas) << c.texto;
    }
}

TEST_F(Unidad, UnaLecturaLimitadaDaLosPrimerosCaracteresDeUnArchivoGrande) {
    consola::UnidadC c(raiz);
    std::string grande;
    for (int i = 0; i < 100000; ++i) grande += "\r\n";
    grande += "fin";
    std::ofstream(raiz / "grande.txt", std::ios::binary) << grande;
    EXPECT_EQ(c.leer("c:/grande.txt", consola::Modo::texto, 4), std::string(4, '\n'));
    EXPECT_EQ(c.leer("c:/grande.txt", consola::Modo::texto)->size(), 100003u);
    EXPECT_EQ(c.leer("c:/grande.txt", consola::Modo::binario, 0), "");
}

}  // namespace
