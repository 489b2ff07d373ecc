/*
 * Checks how a command line is handed to an interpreter program and what comes back. Each fixture
 * test writes a small shell script into its own temporary folder, passes its path to ejecutar_con,
 * and then compares the recorded arguments, the captured output and the exit status. The last test
 * checks how the interpreter's path is chosen from the environment, and puts the variable back
 * afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "consola/cp850.hpp"
#include "consola/posix/interprete.hpp"

namespace {

namespace fs = std::filesystem;
using consola::operator""_cp850;

// A stand-in interpreter that records its arguments, one per line, and answers as told.
class InterpreteGrabado : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "durmar-interprete-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // writable buffer.
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        carpeta_ = plantilla;
    }
    void TearDown() override { fs::remove_all(carpeta_); }

    // Writes an executable script that first records its arguments, overwriting those of an
    // earlier run, and then runs `cuerpo`. The stream is a temporary, closed at the end of its
    // statement, so the script is complete on disk before its path is returned.
    std::string guion(const std::string& nombre, const std::string& cuerpo) {
        fs::path ruta = carpeta_ / nombre;
        std::ofstream(ruta) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << (carpeta_ / "argumentos").string() << "'\n"
                            << cuerpo;
        fs::permissions(ruta, fs::perms::owner_all);
        return ruta.string();
    }

    std::string argumentos() const {
        std::ifstream f(carpeta_ / "argumentos");
        return {std::istreambuf_iterator<char>(f), {}};
    }

    fs::path carpeta_;
};

// The quotes, `$HOME`, `;` and `|` would change if a shell parsed the line on the way, so it must
// arrive as one argument after `/c`. Text goes out as UTF-8 and comes back as CP850, with standard
// error captured along with standard output.
TEST_F(InterpreteGrabado, LaLineaLlegaTalCualEnUtf8YVuelvenSalidaYEstado) {
    std::string comspec = guion("cmd", "echo 'Se apagará'\necho 'año' >&2\nexit 7\n");
    std::string_view linea = "shutdown -s -f -t 90 -c \"Está 'así' $HOME; a|b\""_cp850;
    consola::Ejecucion e = consola::ejecutar_con(comspec, linea);
    EXPECT_EQ(argumentos(), "/c\nshutdown -s -f -t 90 -c \"Está 'así' $HOME; a|b\"\n");
    EXPECT_EQ(e.salida, "Se apagará\naño\n"_cp850);
    EXPECT_EQ(e.estado, 7);
}

// With /dev/null as input, `read` meets end of file at once and "leyo" is not printed.
TEST_F(InterpreteGrabado, LaOrdenNoLeeElTeclado) {
    std::string comspec =
        guion("cmd", "if read x; then echo 'leyo'; fi\nreadlink /proc/self/fd/0\n");
    consola::Ejecucion e = consola::ejecutar_con(comspec, "logoff");
    EXPECT_EQ(e.salida, "/dev/null\n");
    EXPECT_EQ(e.estado, 0);
}

// A death by signal is reported as 128 plus its number, so SIGTERM, 15, gives 143, while a plain
// exit 92 stays 92.
TEST_F(InterpreteGrabado, LosEstadosAltosYLasSenalesSeDistinguen) {
    EXPECT_EQ(consola::ejecutar_con(guion("a", "exit 92\n"), "x").estado, 92);
    EXPECT_EQ(consola::ejecutar_con(guion("b", "kill -TERM $$\n"), "x").estado, 128 + SIGTERM);
}

TEST_F(InterpreteGrabado, UnInterpreteQueNoExisteLoDice) {
    consola::Ejecucion e = consola::ejecutar_con((carpeta_ / "no-existe").string(), "x");
    EXPECT_EQ(e.estado, 127);
    EXPECT_NE(e.salida.find("no-existe"), std::string::npos) << e.salida;
}

// Restores an environment variable as it was when the test ends.
class Variable {
  public:
    explicit Variable(const char* nombre) : nombre_(nombre) {
        // Copied, because a later setenv may invalidate the pointer getenv returned. An empty
        // optional means the variable was unset, which differs from set but empty.
        if (const char* v = std::getenv(nombre)) antes_ = v;
    }
    ~Variable() {
        if (antes_)
            ::setenv(nombre_, antes_->c_str(), 1);
        else
            ::unsetenv(nombre_);
    }

  private:
    // Only the pointer is kept, so the name must outlive this object, as a literal does.
    const char* nombre_;
    std::optional<std::string> antes_;
};

// An empty COMSPEC counts as unset: both fall back to DURMAR_CMD_BIN.
TEST(Interprete, ComspecOElSustitutoJuntoAlPrograma) {
    Variable guardada("COMSPEC");
    ::setenv("COMSPEC", "/opt/cmd.exe", 1);
    EXPECT_EQ(consola::interprete_del_entorno(), "/opt/cmd.exe");
    ::setenv("COMSPEC", "", 1);
    EXPECT_EQ(fs::path(consola::interprete_del_entorno()), fs::path(DURMAR_CMD_BIN));
    ::unsetenv("COMSPEC");
    EXPECT_EQ(fs::path(consola::interprete_del_entorno()), fs::path(DURMAR_CMD_BIN));
}

}  // namespace
