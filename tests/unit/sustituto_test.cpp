// The stand-in for Windows' command interpreter, run as the real binary on a temporary drive C:.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "casos.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Salida {
    int estado;
    std::string texto;  // standard output and error together
};

std::vector<std::string> entorno_con(const fs::path& unidad) {
    std::vector<std::string> entorno;
    for (char** v = environ; *v != nullptr; ++v)
        if (!std::string_view(*v).starts_with("DURMAR_DRIVE_C=")) entorno.emplace_back(*v);
    entorno.push_back("DURMAR_DRIVE_C=" + unidad.string());
    return entorno;
}

std::vector<char*> punteros(std::vector<std::string>& textos) {
    std::vector<char*> r;
    for (std::string& t : textos) r.push_back(t.data());
    r.push_back(nullptr);
    return r;
}

Salida correr(std::vector<std::string> args, const fs::path& unidad) {
    args.insert(args.begin(), DURMAR_CMD_BIN);
    std::vector<std::string> entorno = entorno_con(unidad);
    int tubo[2];
    if (::pipe(tubo) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 2);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    posix_spawn_file_actions_addclose(&acciones, tubo[1]);
    pid_t pid = 0;
    int error = ::posix_spawn(&pid, DURMAR_CMD_BIN, &acciones, nullptr, punteros(args).data(),
                              punteros(entorno).data());
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (error != 0) {
        ::close(tubo[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    Salida s{-1, ""};
    char trozo[512];
    for (ssize_t n; (n = ::read(tubo[0], trozo, sizeof trozo)) > 0;)
        s.texto.append(trozo, static_cast<std::size_t>(n));
    ::close(tubo[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    if (WIFEXITED(estado)) s.estado = WEXITSTATUS(estado);
    return s;
}

// What a POSIX parent sees of a Windows exit code.
constexpr int visto(int codigo_windows) {
    return codigo_windows & 0xFF;
}

class Sustituto : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "durmar-sustituto-XXXXXX").string();
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        unidad_ = plantilla;
    }
    void TearDown() override { fs::remove_all(unidad_); }

    Salida orden(const std::string& linea) { return correr({"/c", linea}, unidad_); }
    Salida orden_en_trozos(std::vector<std::string> trozos) {
        trozos.insert(trozos.begin(), "/c");
        return correr(std::move(trozos), unidad_);
    }

    fs::path unidad_;
};

struct Paso {
    const char* linea;
    int codigo;         // Windows' exit code
    const char* aviso;  // a piece of what it prints
};

struct Historia {
    const char* nombre;
    std::vector<Paso> pasos;
};

class Historias : public Sustituto, public ::testing::WithParamInterface<Historia> {};

TEST_P(Historias, CadaOrdenDaSuCodigoYSuAviso) {
    for (const Paso& p : GetParam().pasos) {
        Salida s = orden(p.linea);
        EXPECT_EQ(s.estado, visto(p.codigo)) << p.linea << "\n" << s.texto;
        EXPECT_NE(s.texto.find(p.aviso), std::string::npos)
            << p.linea << "\nexpected: " << p.aviso << "\ngot: " << s.texto;
    }
}

const char* const anular_sin_nada =
    "No se puede anular el apagado del sistema porque no había ningún apagado en curso.(1116)";
const char* const ya_hay = "Ya se ha programado un apagado del sistema.(1190)";
const char* const incorrecto = "El parámetro no es correcto.(87)";

INSTANTIATE_TEST_SUITE_P(
    Sustituto, Historias,
    ::testing::Values(
        Historia{"xp_programa_y_anula",
                 {{"shutdown -s -f -t 90 -c \"Para anularme ejecuta durmar 8.0 y selecciona "
                   "anular apagado\"",
                   0,
                   "Simulación: el equipo se apagará en 90 segundos.\nMensaje: Para anularme "
                   "ejecuta durmar 8.0 y selecciona anular apagado\n"},
                  {"shutdown -s -f -t 15 -c \"otra\"", 1190, ya_hay},
                  {"shutdown -a", 0, "Simulación: se anuló el apagado programado."},
                  {"shutdown -a", 1116, anular_sin_nada}}},
        Historia{"vista_programa_y_anula",
                 {{"shutdown /s /f /t 90 /c \"Para anular ejecuta durmar y selecciona anular "
                   "apagado.Qdan 90seg\"",
                   0, "se apagará en 90 segundos.\nMensaje: Para anular ejecuta durmar"},
                  {"shutdown /s /f /t 15 /c \"otra\"", 1190, ya_hay},
                  {"shutdown /a", 0, "se anuló el apagado programado."},
                  {"shutdown /a", 1116, anular_sin_nada}}},
        Historia{"opciones_en_cualquier_caja",
                 {{"SHUTDOWN /S /T 60", 0, "se apagará en 60 segundos."},
                  {"Shutdown.exe -A", 0, "se anuló"}}},
        Historia{"anular_sin_nada", {{"shutdown -a", 1116, anular_sin_nada}}},
        Historia{"parametros_incorrectos_no_programan_nada",
                 {{"shutdown -s -x", 87, "Opción no válida: -x"},
                  {"shutdown /s /t", 87, incorrecto},
                  {"shutdown /s /t 12a", 87, incorrecto},
                  {"shutdown /s /t -5", 87, incorrecto},
                  {"shutdown /s /t 315360001", 87, incorrecto},
                  {"shutdown -s -a", 87, incorrecto},
                  {"shutdown -f -t 10", 87, incorrecto},
                  {"shutdown -a -t 10", 87, incorrecto},
                  {"shutdown /l /m equipo", 87, incorrecto},
                  {"shutdown -s -m equipo", 87, "Equipo no válido: equipo"},
                  {"shutdown -s -m", 87, incorrecto},
                  {"shutdown -s -c hola mundo", 87, "Opción no válida: mundo"},
                  {"shutdown /a", 1116, anular_sin_nada},
                  {"shutdown /s /t 315360000", 0, "en 315360000 segundos"}}},
        Historia{"remoto_aparte_del_local",
                 {{"shutdown -s -f -t 15 -m \\\\192.168.1.20 -c \"Apagado automático remoto "
                   "quedan 15 seg\"",
                   0,
                   "Simulación: el equipo 192.168.1.20 se apagará en 15 segundos.\nMensaje: "
                   "Apagado automático remoto quedan 15 seg"},
                  {"shutdown -a", 1116, anular_sin_nada},
                  {"shutdown /s /t 60", 0, "el equipo se apagará"},
                  {"shutdown -s -t 30 -m \\\\192.168.1.20", 1190, ya_hay},
                  {"shutdown -a -m \\\\192.168.1.20", 0,
                   "se anuló el apagado programado de 192.168.1.20."},
                  {"shutdown /a /m 192.168.1.20", 1116, anular_sin_nada},
                  {"shutdown /a", 0, "se anuló el apagado programado."}}},
        Historia{"vista_remoto_con_o_sin_barras",
                 {{"shutdown /s /f /t 90 /m PC-Sala /c \"Se ha programado un apagado remoto\"", 0,
                   "el equipo PC-Sala se apagará en 90 segundos."},
                  {"shutdown /a /m \\\\pc-sala", 0, "de pc-sala."}}},
        Historia{"cerrar_sesion_no_toca_lo_pendiente",
                 {{"logoff", 0, "Simulación: se cerraría la sesión de "},
                  {"shutdown /l /f", 0, "Simulación: se cerraría la sesión de "},
                  {"shutdown /a", 1116, anular_sin_nada},
                  {"shutdown /s /t 60", 0, ""},
                  {"logoff", 0, "se cerraría la sesión"},
                  {"shutdown /l /f", 0, "se cerraría la sesión"},
                  {"shutdown /a", 0, "se anuló"}}},
        Historia{"orden_desconocida",
                 {{"dir c:", 9009,
                   "'dir' no se reconoce como un comando interno o externo,\nprograma o archivo "
                   "por lotes ejecutable.\n"},
                  {"\"mi programa\" -s", 9009, "'mi programa' no se reconoce"}}}),
    prueba::por_nombre);

struct Comillas {
    const char* nombre;
    const char* comentario;  // as written after -c on the line
    const char* mensaje;     // as it must arrive
};

class Entrecomillado : public Sustituto, public ::testing::WithParamInterface<Comillas> {};

TEST_P(Entrecomillado, ElComentarioLlegaComoWindowsLoParte) {
    const Comillas& c = GetParam();
    Salida s = orden(std::string("shutdown -s -t 60 -c ") + c.comentario);
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(s.texto, "Simulación: el equipo se apagará en 60 segundos.\nMensaje: " +
                           std::string(c.mensaje) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Sustituto, Entrecomillado,
    ::testing::Values(Comillas{"blancos_dentro", "\"a  b\tc\"", "a  b\tc"},
                      Comillas{"comilla_escapada", "\"dice \\\"hola\\\"\"", "dice \"hola\""},
                      Comillas{"barras_sueltas", "a\\\\b\\", "a\\\\b\\"},
                      Comillas{"barras_pares_ante_comilla", "\"ruta\\\\\\\\\"", "ruta\\\\"},
                      Comillas{"barras_impares_ante_comilla", "x\\\\\\\"y", "x\\\"y"},
                      Comillas{"tramos_pegados", "uno\" dos \"tres", "uno dos tres"},
                      Comillas{"comilla_doblada", "\"a\"\"b\"", "a\"b"},
                      Comillas{"acentos", "\"Apagado automático\"", "Apagado automático"},
                      Comillas{"una_palabra_sin_comillas", "hola", "hola"}),
    prueba::por_nombre);

TEST_F(Sustituto, LaLineaPuedeLlegarEnVariosArgumentos) {
    Salida s = orden_en_trozos({"shutdown", "-s", "-t", "60", "-c", "\"Se", "ha", "programado\""});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_NE(s.texto.find("Mensaje: Se ha programado\n"), std::string::npos) << s.texto;
}

TEST_F(Sustituto, UnPlazoVencidoEsUnApagadoQueYaOcurrio) {
    ASSERT_EQ(orden("shutdown -s -t 1").estado, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(orden("shutdown -a").estado, visto(1116));
    EXPECT_EQ(orden("shutdown /s /t 60").estado, 0);
    EXPECT_EQ(orden("shutdown /s /t 60").estado, visto(1190));
}

TEST_F(Sustituto, LaLineaVaciaNoHaceNada) {
    Salida s = orden("   ");
    EXPECT_EQ(s.estado, 0);
    EXPECT_EQ(s.texto, "");
}

}  // namespace
