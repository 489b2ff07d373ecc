// The stand-in for Windows' command interpreter, run as the real binary on a temporary drive C:.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "carpeta_temporal.hpp"
#include "sustituto/linux/almacen_unidad_c.hpp"
#include "sustituto/ordenes.hpp"
#include "sustituto/simulacion.hpp"
#include "unidad_c/linux/unidad_c.hpp"

namespace {

namespace fs = std::filesystem;

struct Salida {
    // The exit code as the parent sees it, or -1 when the process did not end by exiting, for
    // instance when a signal killed it.
    int estado;
    std::string texto;  // standard output and error together
};

// Drops any inherited DURMAR_DRIVE_C before adding the test's own. With two entries of the same
// name, the child might find the inherited one first and work on a real drive folder.
std::vector<std::string> entorno_con(const fs::path& unidad) {
    std::vector<std::string> entorno;
    for (char** v = environ; *v != nullptr; ++v)
        if (!std::string_view(*v).starts_with("DURMAR_DRIVE_C=")) entorno.emplace_back(*v);
    entorno.push_back("DURMAR_DRIVE_C=" + unidad.string());
    return entorno;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into textos, which
// must stay alive and unchanged while they are used.
std::vector<char*> punteros(std::vector<std::string>& textos) {
    std::vector<char*> r;
    r.reserve(textos.size() + 1);
    for (std::string& t : textos) r.push_back(t.data());
    r.push_back(nullptr);
    return r;
}

struct Proceso {
    pid_t pid;
    int salida;  // read end of its standard output and error
};

// Starts the binary and returns without waiting. The caller must pass the result to recoger, which
// closes the pipe and reaps the child.
Proceso lanzar(std::vector<std::string> args, const fs::path& unidad) {
    args.insert(args.begin(), DURMAR_CMD_BIN);
    std::vector<std::string> entorno = entorno_con(unidad);
    int tubo[2];
    if (::pipe(tubo) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // Output and error share one pipe, so the text arrives in the order it was written. The
    // actions run in the order added: the copies to 1 and 2 have to come before the originals are
    // closed.
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 2);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    posix_spawn_file_actions_addclose(&acciones, tubo[1]);
    pid_t pid = 0;
    // posix_spawn returns the error number itself. The arrays from punteros are temporaries that
    // last until the end of this statement, which is long enough for the call.
    int error = ::posix_spawn(&pid, DURMAR_CMD_BIN, &acciones, nullptr, punteros(args).data(),
                              punteros(entorno).data());
    // The parent's write end is closed next, whether or not the spawn worked. While it stayed
    // open, the read in recoger would never reach the end, and children started later would
    // inherit it too.
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (error != 0) {
        ::close(tubo[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    return {pid, tubo[0]};
}

// Reads to the end of the pipe before waiting. The other way round, a child that filled the pipe
// would block on its write while the parent waited for it to exit.
Salida recoger(Proceso p) {
    Salida s{-1, ""};
    std::array<char, 512> trozo{};
    ssize_t n = 0;
    while ((n = ::read(p.salida, trozo.data(), trozo.size())) > 0)
        s.texto.append(trozo.data(), static_cast<std::size_t>(n));
    ::close(p.salida);
    int estado = 0;
    ::waitpid(p.pid, &estado, 0);
    if (WIFEXITED(estado)) s.estado = WEXITSTATUS(estado);
    return s;
}

Salida correr(std::vector<std::string> args, const fs::path& unidad) {
    return recoger(lanzar(std::move(args), unidad));
}

// What a POSIX parent sees of a Windows exit code.
constexpr int visto(int codigo_windows) {
    // The codes used here stay distinct after the cut: 1190 becomes 166, 1116 becomes 92, 9009
    // becomes 49, and 87 stays as it is.
    return codigo_windows & 0xFF;
}

class Sustituto : public ::testing::Test {
  protected:
    Salida orden(const std::string& linea) { return correr({"/c", linea}, unidad_); }
    // All started before any is waited for.
    std::vector<Salida> a_la_vez(const std::vector<std::string>& lineas) {
        // The results follow the order of lineas, not the order in which the processes finish;
        // output not yet collected waits in each one's own pipe.
        std::vector<Proceso> procesos;
        procesos.reserve(lineas.size());
        for (const std::string& linea : lineas) procesos.push_back(lanzar({"/c", linea}, unidad_));
        std::vector<Salida> salidas;
        salidas.reserve(procesos.size());
        for (const Proceso& p : procesos) salidas.push_back(recoger(p));
        return salidas;
    }
    // Passes the pieces as separate arguments after /c, as a parent does that has split the line
    // itself.
    Salida orden_en_trozos(std::vector<std::string> trozos) {
        trozos.insert(trozos.begin(), "/c");
        return correr(std::move(trozos), unidad_);
    }

    // Declared before unidad_, which refers to its path: members are initialised in the order they
    // are declared.
    prueba::CarpetaTemporal temporal_{"durmar-sustituto"};
    const fs::path& unidad_ = temporal_.ruta();
};

// The state lives on drive C:, so a later process finds what an earlier one scheduled; the
// parent sees Windows' codes through their low 8 bits, and a notice on standard output.
TEST_F(Sustituto, LoProgramadoSigueParaElProcesoSiguiente) {
    Salida s = orden("shutdown -s -f -t 90 -c \"Apagado automático\"");
    EXPECT_EQ(s.estado, 0);
    EXPECT_EQ(s.texto,
              "Simulación: el equipo se apagará en 90 segundos.\nMensaje: Apagado automático\n");
    EXPECT_EQ(orden("shutdown /s /t 15").estado, visto(1190));
    EXPECT_EQ(orden("shutdown -a").estado, 0);
    s = orden("shutdown -a");
    EXPECT_EQ(s.estado, visto(1116));
    EXPECT_EQ(s.texto,
              "No se puede anular el apagado del sistema porque no había ningún apagado en "
              "curso.(1116)\n");
}

TEST_F(Sustituto, LosFallosLleganConSuCodigo) {
    EXPECT_EQ(orden("shutdown -s -x").estado, visto(87));
    Salida s = orden("shutdown /l /f /t 600 /c \"Hasta luego\"");
    EXPECT_EQ(s.estado, visto(87));
    // The notice names the option with a dash although the line used a slash. Only -m and -t are
    // named as clashing with -l; /f and /c are not.
    EXPECT_EQ(s.texto, "-l no admite -m ni -t\nEl parámetro no es correcto.(87)\n");
    s = orden("dir c:");
    EXPECT_EQ(s.estado, visto(9009));
    EXPECT_EQ(s.texto,
              "'dir' no se reconoce como un comando interno o externo,\nprograma o archivo por "
              "lotes ejecutable.\n");
}

TEST_F(Sustituto, LaLineaPuedeLlegarEnVariosArgumentos) {
    // The quote opens in one argument and closes in another, so the pieces must be joined with
    // spaces before the quotes are interpreted.
    Salida s = orden_en_trozos({"shutdown", "-s", "-t", "60", "-c", "\"Se", "ha", "programado\""});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_NE(s.texto.find("Mensaje: Se ha programado\n"), std::string::npos) << s.texto;
}

TEST_F(Sustituto, LaLineaVaciaNoHaceNada) {
    Salida s = orden("   ");
    EXPECT_EQ(s.estado, 0);
    EXPECT_EQ(s.texto, "");
}

TEST_F(Sustituto, SinSlashCDiceComoSeUsa) {
    Salida s = correr({"shutdown", "-a"}, unidad_);
    EXPECT_EQ(s.estado, 1);
    EXPECT_EQ(s.texto, "Uso: durmar-cmd /c <orden>\n");
}

// One schedule for each of pc-0, pc-1 and so on. The 600 seconds keep them from expiring while the
// tests that abort them are still running.
std::vector<std::string> programar_equipos(int cuantos) {
    std::vector<std::string> lineas;
    lineas.reserve(static_cast<std::size_t>(cuantos));
    for (int i = 0; i < cuantos; ++i)
        lineas.push_back("shutdown -s -t 600 -m \\\\pc-" + std::to_string(i));
    return lineas;
}

long cuantos_con(const std::vector<Salida>& salidas, int codigo) {
    return std::ranges::count_if(salidas, [&](const Salida& s) { return s.estado == codigo; });
}

// Runs at the same time change the state as if they had run one after another.
TEST_F(Sustituto, AlaVezSoloUnoProgramaElMismoEquipo) {
    auto salidas = a_la_vez(std::vector<std::string>(24, "shutdown -s -t 600"));
    // If reading and writing were not one step under the lock, several runs could find nothing
    // pending and each report success. One abort then clears the state, and the next finds
    // nothing.
    EXPECT_EQ(cuantos_con(salidas, 0), 1);
    EXPECT_EQ(cuantos_con(salidas, visto(1190)), 23);
    EXPECT_EQ(orden("shutdown -a").estado, 0);
    EXPECT_EQ(orden("shutdown -a").estado, visto(1116));
}

TEST_F(Sustituto, AlaVezCadaEquipoGuardaLoSuyo) {
    auto salidas = a_la_vez(programar_equipos(24));
    EXPECT_EQ(cuantos_con(salidas, 0), 24);
    // Every success has to be in the file at the end. A run that wrote back a state read before
    // another's change would erase that entry, and its abort would answer 1116.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(orden("shutdown -a -m \\\\pc-" + std::to_string(i)).estado, 0) << i;
}

TEST_F(Sustituto, AlaVezLoAnuladoSigueAnulado) {
    ASSERT_EQ(orden("shutdown -s -t 600").estado, 0);
    auto lineas = programar_equipos(23);
    // The abort starts among the schedules, after eleven of them and before twelve, to make it
    // likely that they overlap.
    lineas.insert(lineas.begin() + 11, "shutdown -a");
    auto salidas = a_la_vez(lineas);
    EXPECT_EQ(cuantos_con(salidas, 0), 24);
    // A schedule that had read the state before the abort and written it afterwards would have
    // brought the local shutdown back, and this would answer 0.
    EXPECT_EQ(orden("shutdown -a").estado, visto(1116));
}

TEST_F(Sustituto, UnEstadoIlegibleEsAccesoDenegado) {
    fs::create_directory(unidad_ / "DURMAR-SUSTITUTO.ESTADO");
    for (const char* linea : {"shutdown -a", "shutdown -s -t 60"}) {
        Salida s = orden(linea);
        EXPECT_EQ(s.estado, 5) << linea;
        EXPECT_NE(s.texto.find("Acceso denegado.(5)"), std::string::npos) << s.texto;
    }
    EXPECT_TRUE(fs::is_directory(unidad_ / "DURMAR-SUSTITUTO.ESTADO"));
}

TEST_F(Sustituto, UnEstadoDeMasDeUnMiBNoSeLeeNiSeToca) {
    const fs::path estado = unidad_ / "durmar-sustituto.estado";
    // One byte over the limit, 1,048,577 in all. Line breaks alone make blank lines, which hold no
    // entry, so that at the limit the same text reads as nothing pending.
    std::ofstream(estado, std::ios::binary) << std::string((1 << 20) + 1, '\n');
    Salida s = orden("shutdown -s -t 60");
    EXPECT_EQ(s.estado, 1);
    EXPECT_NE(s.texto.find("está dañado (ocupa más de 1 MiB)"), std::string::npos) << s.texto;
    EXPECT_EQ(fs::file_size(estado), (1u << 20) + 1);
    // At the limit it is read; a schedule would take it past the limit, and is refused.
    fs::resize_file(estado, 1 << 20);
    EXPECT_EQ(orden("shutdown -a").estado, visto(1116));
    EXPECT_EQ(orden("shutdown -s -t 60").estado, visto(87));
    EXPECT_EQ(fs::file_size(estado), 1u << 20);
}

// A comment of 1.2 MB, in pieces below the kernel's limit for one argument: a state that
// large would be refused as damaged by every later run, so it is never written.
TEST_F(Sustituto, UnProgramadoQueNoCabeEnElEstadoSeRechazaSinEscribirNada) {
    std::vector<std::string> trozos = {"shutdown", "-s", "-t", "60", "-c"};
    // The ten pieces make a single quoted comment: the quote opens before the first and closes
    // after the last. Their 1,200,000 characters exceed the 1,048,576 bytes allowed for the state.
    for (int i = 0; i < 10; ++i) trozos.push_back((i == 0 ? "\"" : "") + std::string(120000, 'x'));
    trozos.back() += '"';
    Salida s = orden_en_trozos(trozos);
    EXPECT_EQ(s.estado, visto(87));
    EXPECT_NE(s.texto.find("El parámetro no es correcto.(87)"), std::string::npos);
    // No file at all, not even an empty or partial one, so the orders that follow work as on a new
    // drive.
    EXPECT_FALSE(fs::exists(unidad_ / "durmar-sustituto.estado"));
    EXPECT_EQ(orden("shutdown -a").estado, visto(1116));
    EXPECT_EQ(orden("shutdown -s -t 60").estado, 0);
}

TEST_F(Sustituto, UnCerrojoQueNoEsUnArchivoNoSeEspera) {
    // A plain open of a FIFO for one direction waits until someone opens the other end, so a lock
    // file opened that way would hang the run here.
    ASSERT_EQ(::mkfifo((unidad_ / "durmar-sustituto.cerrojo").c_str(), 0644), 0);
    Salida s = orden("shutdown -s -t 60");
    EXPECT_EQ(s.estado, 1);
    EXPECT_EQ(s.texto, "Simulación: no se pudo bloquear el estado de los apagados programados.\n");
}

// Reads every byte unchanged. A file that cannot be opened gives an empty string, not an error.
std::string contenido_de(const fs::path& archivo) {
    std::ifstream f(archivo, std::ios::binary);
    std::ostringstream texto;
    texto << f.rdbuf();
    return texto.str();
}

// Someone holds the lock and never lets it go, as a durmar-cmd stopped by Ctrl+Z while it held
// it would: a run gives up at its bound (durmar-cmd's is espera_del_cerrojo, ten seconds; this
// one's a fraction of a second), says so, and leaves the state as it was.
TEST_F(Sustituto, UnCerrojoQueOtroNoSueltaSeEsperaSuPlazoYNoSeEscribeNada) {
    using namespace std::chrono_literals;
    // This run also leaves the lock file in place, which the open below needs because it does not
    // create it.
    ASSERT_EQ(orden("shutdown -s -t 600 -m \\\\pc-1").estado, 0);
    const std::string antes = contenido_de(unidad_ / "durmar-sustituto.estado");
    int ajeno = ::open((unidad_ / "durmar-sustituto.cerrojo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(ajeno, 0);
    // An flock lock belongs to one opening of the file, so holding it here shuts out the store
    // below even though both are in the same process.
    ASSERT_EQ(::flock(ajeno, LOCK_EX), 0);
    const unidad_c::UnidadC unidad(unidad_);
    // The store is used directly on the same folder, not through the binary, so that its waiting
    // time can be set to 300 ms.
    sustituto::AlmacenUnidadC almacen(unidad, 300ms);
    sustituto::Simulacion simulacion(almacen, sustituto::ahora(), "ana");
    auto inicio = std::chrono::steady_clock::now();
    sustituto::Respuesta r = sustituto::interpretar("shutdown -s -t 60", simulacion);
    auto tardo = std::chrono::steady_clock::now() - inicio;
    ::close(ajeno);
    EXPECT_EQ(r.codigo, sustituto::fallo_propio);
    EXPECT_TRUE(r.error.starts_with(
        "Simulación: otro proceso tiene bloqueado el estado de los apagados programados"))
        << r.error;
    // The lower bound proves that it waited and did not give up at once; the upper one is generous
    // for a slow machine yet well under ten seconds.
    EXPECT_GE(tardo, 300ms);
    EXPECT_LT(tardo, 3s);
    EXPECT_EQ(contenido_de(unidad_ / "durmar-sustituto.estado"), antes);
    // Closing ajeno released the lock. The same simulacion then works, and the pending shutdown of
    // pc-1 does not get in the way because this one is for the local machine.
    EXPECT_EQ(sustituto::interpretar("shutdown -s -t 60", simulacion).codigo, 0)
        << "the lock let go is taken at once";
}

}  // namespace
