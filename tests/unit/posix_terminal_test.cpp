// The real console in a pseudo-terminal: a child process takes the terminal, draws, and ends
// one way or another; the parent plays the user and checks the terminal afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "casos.hpp"
#include "consola/consola.hpp"
#include "consola/sistema.hpp"

namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

// What the restore leaves behind it on the screen: colours, cursor, autowrap, a fresh line
// (its line feed reaches the screen as CR LF, the pseudo-terminal's own output processing).
constexpr std::string_view restauracion = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[25;1H\r\n\x1b[K";

class Sesion {
  public:
    // Runs `programa` in a child whose standard input, output and error are the slave side
    // of a new pseudo-terminal of that size, and whose controlling terminal it is.
    explicit Sesion(const std::function<void()>& programa, unsigned short columnas = 80,
                    unsigned short filas = 25) {
        maestro_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (maestro_ < 0 || ::grantpt(maestro_) != 0 || ::unlockpt(maestro_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        nombre_ = ::ptsname(maestro_);
        esclavo_ = ::open(nombre_.c_str(), O_RDWR | O_NOCTTY);
        cambiar_tamano(columnas, filas);
        ::tcgetattr(esclavo_, &antes_);
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) hijo(programa);
    }
    ~Sesion() {
        if (!terminado_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(esclavo_);
        ::close(maestro_);
    }
    Sesion(const Sesion&) = delete;
    Sesion& operator=(const Sesion&) = delete;

    void teclear(std::string_view bytes) {
        ASSERT_EQ(::write(maestro_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void cambiar_tamano(unsigned short columnas, unsigned short filas) {
        winsize w{};
        w.ws_col = columnas;
        w.ws_row = filas;
        ::ioctl(maestro_, TIOCSWINSZ, &w);
    }
    // The terminal goes away, as when its window is closed: the kernel hangs it up.
    void colgar() {
        ::close(maestro_);
        maestro_ = -1;
    }
    // The terminal stops taking output, as a terminal that stalls (or XOFF) does.
    void parar_salida() { ::tcflow(esclavo_, TCOOFF); }
    pid_t pid() const { return pid_; }
    const termios& antes() const { return antes_; }
    termios ahora() const {
        termios t{};
        ::tcgetattr(esclavo_, &t);
        return t;
    }
    const std::string& salida() const { return salida_; }

    // Reads the screen output until `texto` has appeared after position `desde`.
    bool esperar_texto(std::string_view texto, std::size_t desde = 0) {
        auto limite = Reloj::now() + 10s;
        while (salida_.find(texto, desde) == std::string::npos) {
            if (Reloj::now() > limite || !leer(100)) return false;
        }
        return true;
    }

    // Waits for the child to end for as long as `plazo`, reading none of its output: its wait
    // status, or nothing if it still runs.
    std::optional<int> esperar_fin_sin_leer(std::chrono::milliseconds plazo) {
        auto limite = Reloj::now() + plazo;
        int estado = 0;
        while (::waitpid(pid_, &estado, WNOHANG) == 0) {
            if (Reloj::now() > limite) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        terminado_ = true;
        return estado;
    }

    // Waits for the child to end, reading its output meanwhile; its wait status.
    int esperar_fin() {
        auto limite = Reloj::now() + 10s;
        int estado = 0;
        while (::waitpid(pid_, &estado, WNOHANG) == 0) {
            if (Reloj::now() > limite) {
                ADD_FAILURE() << "the program did not end";
                return -1;
            }
            leer(20);
        }
        terminado_ = true;
        while (leer(50)) {
        }
        return estado;
    }

  private:
    [[noreturn]] void hijo(const std::function<void()>& programa) {
        ::setsid();
        int fd = ::open(nombre_.c_str(), O_RDWR);
        ::ioctl(fd, TIOCSCTTY, 0);
        for (int i = 0; i < 3; ++i) ::dup2(fd, i);
        ::close(fd);
        ::close(esclavo_);
        ::close(maestro_);
        // The terminal is a pseudo-terminal that takes every sequence, whatever TERM the tests
        // were started with (a CI runner's may be "dumb").
        ::setenv("TERM", "xterm-256color", 1);
        programa();
        ::_exit(99);
    }

    bool leer(int ms) {
        pollfd p{maestro_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char b[4096];
        ssize_t n = ::read(maestro_, b, sizeof b);
        if (n <= 0) return false;
        salida_.append(b, static_cast<std::size_t>(n));
        return true;
    }

    int maestro_ = -1;
    int esclavo_ = -1;
    std::string nombre_;
    termios antes_{};
    pid_t pid_ = -1;
    bool terminado_ = false;
    std::string salida_;
};

::testing::AssertionResult mismos_modos(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
        a.c_lflag != b.c_lflag || !std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc))
        return ::testing::AssertionFailure() << "terminal modes differ from the ones found";
    return ::testing::AssertionSuccess();
}

// The last bytes of the output, control bytes spelled out.
std::string legible(const std::string& salida) {
    std::string r;
    for (char c : salida.substr(salida.size() > 60 ? salida.size() - 60 : 0)) {
        auto b = static_cast<unsigned char>(c);
        r += b < 0x20 ? "<" + std::to_string(b) + ">" : std::string(1, c);
    }
    return r;
}

::testing::AssertionResult termina_restaurado(const Sesion& s) {
    auto fin = s.salida().rfind(restauracion);
    if (fin == std::string::npos || fin + restauracion.size() != s.salida().size())
        return ::testing::AssertionFailure()
               << "the output does not end with the restore: ..." << legible(s.salida());
    if (s.salida().find("\x1b[?7l") == std::string::npos)
        return ::testing::AssertionFailure() << "autowrap was never turned off";
    return mismos_modos(s.antes(), s.ahora());
}

bool por_senal(int estado, int senal) {
    return WIFSIGNALED(estado) && WTERMSIG(estado) == senal;
}

void empezar(std::string_view marca) {
    consola::instalar(consola::sistema());
    consola::textcolor(14);
    consola::textbackground(1);
    consola::gotoxy(3, 2);
    consola::cprintf(marca);
}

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

TEST(Terminal, LasSenalesDeFueraRestauranYTerminanPorEsaSenal) {
    for (int senal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                      SIGVTALRM, SIGRTMIN + 3}) {
        Sesion s([] {
            empezar("ESPERA");
            consola::delay(10000);
            consola::terminar(0);
        });
        ASSERT_TRUE(s.esperar_texto("ESPERA"));
        ::kill(s.pid(), senal);
        int estado = s.esperar_fin();
        EXPECT_TRUE(por_senal(estado, senal)) << "signal " << senal << ", status " << estado;
        EXPECT_TRUE(termina_restaurado(s)) << "signal " << senal;
    }
}

// The program runs as a job of a little shell of its own (the session leader), so that a stop
// really stops it; the shell reports the stop on the terminal and continues it half a second
// later, as `fg` would.
TEST(Terminal, UnaParadaDevuelveElTerminalYAlSeguirVuelveTodoElDibujo) {
    Sesion s([] {
        pid_t trabajo = ::fork();
        if (trabajo == 0) {
            ::setpgid(0, 0);
            while (::tcgetpgrp(STDIN_FILENO) != ::getpid()) ::usleep(1000);
            empezar("PAUSA");
            if (consola::getch() == 's') ::kill(::getpid(), SIGTSTP);
            consola::terminar(consola::getch() == 'x' ? 48 : 1);
        }
        ::signal(SIGTTOU, SIG_IGN);
        ::setpgid(trabajo, trabajo);
        ::tcsetpgrp(STDIN_FILENO, trabajo);
        int estado = 0;
        ::waitpid(trabajo, &estado, WUNTRACED);
        if (!WIFSTOPPED(estado)) ::_exit(2);
        [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, "PARADO", 6);
        ::usleep(500000);
        ::tcsetpgrp(STDIN_FILENO, trabajo);
        ::kill(trabajo, SIGCONT);
        ::waitpid(trabajo, &estado, 0);
        ::_exit(WIFEXITED(estado) ? WEXITSTATUS(estado) : 3);
    });
    ASSERT_TRUE(s.esperar_texto("PAUSA"));
    s.teclear("s");
    ASSERT_TRUE(s.esperar_texto("PARADO"));
    EXPECT_TRUE(mismos_modos(s.ahora(), s.antes())) << "the stopped program left the terminal raw";
    std::size_t parada = s.salida().find("PARADO");
    std::this_thread::sleep_for(700ms);  // the little shell continues the job after 500 ms
    ASSERT_TRUE(s.esperar_texto("PAUSA", parada)) << "no repaint after continuing";
    EXPECT_EQ(s.ahora().c_lflag & (ECHO | ICANON | ISIG), 0u);
    s.teclear("x");
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_TRUE(termina_restaurado(s));
}

// A real fault, not a signal sent: the terminal is restored and the process still dies of
// it (under the sanitizers, their report follows the restore and ends the process instead).
TEST(Terminal, UnFalloDeSegmentacionRestauraYMuereDeEl) {
    Sesion s([] {
        rlimit sin_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &sin_core);
        void* pagina = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        empezar("FALLO");
        consola::getch();
        *static_cast<volatile int*>(pagina) = 1;
    });
    ASSERT_TRUE(s.esperar_texto("FALLO"));
    s.teclear(" ");
    int estado = s.esperar_fin();
#ifdef __SANITIZE_ADDRESS__
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) != 0) << estado;
    EXPECT_NE(s.salida().find(restauracion), std::string::npos) << legible(s.salida());
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
#else
    EXPECT_TRUE(por_senal(estado, SIGSEGV)) << estado;
    EXPECT_TRUE(termina_restaurado(s));
#endif
}

TEST(Terminal, UnAbortTambienRestaura) {
    Sesion s([] {
        empezar("ABORTO");
        consola::getch();
        std::abort();
    });
    ASSERT_TRUE(s.esperar_texto("ABORTO"));
    s.teclear(" ");
    int estado = s.esperar_fin();
    EXPECT_TRUE(por_senal(estado, SIGABRT)) << estado;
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
        for (int y = 1; y <= consola::filas; ++y) {
            for (int x = 1; x <= consola::columnas; ++x) {
                int i = x + y * consola::columnas;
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

TEST(Terminal, UnaVentanaPequenaMuestraElAvisoHastaQueCrece) {
    Sesion s(
        [] {
            empezar("CUADRO");
            consola::getch();
            consola::terminar(48);
        },
        60, 20);
    ASSERT_TRUE(s.esperar_texto("demasiado pequeña"));
    ASSERT_TRUE(s.esperar_texto("60 columnas y 20 filas"));
    EXPECT_EQ(s.salida().find("CUADRO"), std::string::npos);
    s.cambiar_tamano(80, 25);
    ASSERT_TRUE(s.esperar_texto("CUADRO"));
    s.teclear("\r");
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_TRUE(termina_restaurado(s));
}

// The command runs with no keyboard: what the user types meanwhile waits for the program.
TEST(Terminal, LasTeclasTecleadasDuranteUnaOrdenEsperanAlPrograma) {
    std::string carpeta = (std::filesystem::temp_directory_path() / "durmar-orden-XXXXXX").string();
    ASSERT_NE(::mkdtemp(carpeta.data()), nullptr);
    std::string comspec = carpeta + "/cmd";
    std::ofstream(comspec) << "#!/bin/sh\nsleep 0.3\necho hecho\n";
    std::filesystem::permissions(comspec, std::filesystem::perms::owner_all);
    Sesion s([&comspec] {
        ::setenv("COMSPEC", comspec.c_str(), 1);
        empezar("ORDEN");
        int estado = consola::ejecutar("shutdown -a");
        consola::terminar(estado == 0 && consola::getch() == 'z' ? 48 : 1);
    });
    ASSERT_TRUE(s.esperar_texto("ORDEN"));
    s.teclear("z");
    int estado = s.esperar_fin();
    std::filesystem::remove_all(carpeta);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_NE(s.salida().find("hecho"), std::string::npos);
    EXPECT_TRUE(termina_restaurado(s));
}

// Gone, or a zombie that nobody reaps (a container's first process may not).
bool termino(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_y_nombre, estado;
    return !(f >> pid_y_nombre >> pid_y_nombre >> estado) || estado == "Z";
}

std::string esperar_linea(const std::filesystem::path& ruta) {
    auto limite = Reloj::now() + 10s;
    std::string linea;
    while (Reloj::now() < limite) {
        std::ifstream f(ruta);
        if (std::getline(f, linea) && !linea.empty()) return linea;
        std::this_thread::sleep_for(20ms);
    }
    return "";
}

// Ctrl+C while a command runs ends it, and the child it started, and then the program.
TEST(Terminal, CtrlCDuranteUnaOrdenTerminaLaOrdenYElPrograma) {
    std::string carpeta = (std::filesystem::temp_directory_path() / "durmar-orden-XXXXXX").string();
    ASSERT_NE(::mkdtemp(carpeta.data()), nullptr);
    std::string comspec = carpeta + "/cmd";
    std::ofstream(comspec)
        << "#!/bin/sh\ncd '" << carpeta
        << "'\nsh -c 'echo $PPID $$ > pids.tmp; mv pids.tmp pids; exec sleep 30'\n";
    std::filesystem::permissions(comspec, std::filesystem::perms::owner_all);
    Sesion s([&comspec] {
        ::setenv("COMSPEC", comspec.c_str(), 1);
        empezar("ORDEN");
        consola::ejecutar("shutdown -a");
        consola::terminar(48);
    });
    std::istringstream pids(esperar_linea(carpeta + "/pids"));
    pid_t interprete = 0, hijo = 0;
    ASSERT_TRUE(pids >> interprete >> hijo) << "the command did not start";
    auto inicio = Reloj::now();
    s.teclear("a\x03");
    int estado = s.esperar_fin();
    EXPECT_LT(Reloj::now() - inicio, 2s);
    EXPECT_TRUE(por_senal(estado, SIGINT)) << estado;
    EXPECT_TRUE(termina_restaurado(s));
    auto limite = Reloj::now() + 2s;
    while ((!termino(interprete) || !termino(hijo)) && Reloj::now() < limite)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(termino(interprete)) << "the interpreter still runs";
    EXPECT_TRUE(termino(hijo)) << "the interpreter's child still runs";
    if (!termino(hijo)) ::kill(hijo, SIGKILL);
    if (!termino(interprete)) ::kill(interprete, SIGKILL);
    std::filesystem::remove_all(carpeta);
}

// A command interpreter that leaves its own pid and its child's in `pids`, then waits on the
// child for half a minute.
class OrdenLarga {
  public:
    OrdenLarga() {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "durmar-orden-XXXXXX").string();
        if (::mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("no folder");
        carpeta_ = plantilla;
        comspec_ = (carpeta_ / "cmd").string();
        std::ofstream(comspec_) << "#!/bin/sh\ncd '" << carpeta_.string()
                                << "'\nsh -c 'echo $PPID $$ > pids.tmp; mv pids.tmp pids; exec "
                                   "sleep 30'\n";
        std::filesystem::permissions(comspec_, std::filesystem::perms::owner_all);
    }
    ~OrdenLarga() {
        for (pid_t p : {interprete_, hijo_})
            if (p > 0 && !termino(p)) ::kill(p, SIGKILL);
        std::filesystem::remove_all(carpeta_);
    }
    OrdenLarga(const OrdenLarga&) = delete;
    OrdenLarga& operator=(const OrdenLarga&) = delete;

    const std::string& comspec() const { return comspec_; }
    bool empezo() {
        std::istringstream pids(esperar_linea(carpeta_ / "pids"));
        return static_cast<bool>(pids >> interprete_ >> hijo_);
    }
    // Whether the interpreter and its child are gone, within two seconds.
    ::testing::AssertionResult terminada() const {
        auto limite = Reloj::now() + 2s;
        while ((!termino(interprete_) || !termino(hijo_)) && Reloj::now() < limite)
            std::this_thread::sleep_for(20ms);
        if (!termino(interprete_)) return ::testing::AssertionFailure() << "the interpreter runs";
        if (!termino(hijo_)) return ::testing::AssertionFailure() << "its child still runs";
        return ::testing::AssertionSuccess();
    }

  private:
    std::filesystem::path carpeta_;
    std::string comspec_;
    pid_t interprete_ = 0, hijo_ = 0;
};

struct FinDeFuera {
    const char* nombre;
    int senal;    // the one the program dies of
    bool colgar;  // the terminal hung up, rather than the signal sent
};

class UnaOrdenEnCurso : public ::testing::TestWithParam<FinDeFuera> {};

// The command's process group has no terminal: whatever ends the program while it runs ends it
// too, or it would carry on unseen (a shutdown scheduled after the window was closed on it).
TEST_P(UnaOrdenEnCurso, LoQueTerminaElProgramaTerminaTambienLaOrden) {
    const FinDeFuera& c = GetParam();
    OrdenLarga orden;
    Sesion s([&orden] {
        ::setenv("COMSPEC", orden.comspec().c_str(), 1);
        empezar("ORDEN");
        consola::ejecutar("shutdown -a");
        consola::terminar(48);
    });
    ASSERT_TRUE(orden.empezo()) << "the command did not start";
    if (c.colgar)
        s.colgar();
    else
        ::kill(s.pid(), c.senal);
    int estado = s.esperar_fin();
    EXPECT_TRUE(por_senal(estado, c.senal)) << estado;
    if (!c.colgar) {
        EXPECT_TRUE(termina_restaurado(s));
    }
    EXPECT_TRUE(orden.terminada());
}

INSTANTIATE_TEST_SUITE_P(Terminal, UnaOrdenEnCurso,
                         ::testing::Values(FinDeFuera{"Sigterm", SIGTERM, false},
                                           FinDeFuera{"Sigint", SIGINT, false},
                                           FinDeFuera{"Sighup", SIGHUP, false},
                                           FinDeFuera{"TerminalColgada", SIGHUP, true}),
                         prueba::por_nombre);

// The system call a process is in, as /proc tells; -1 when it runs.
long llamada_en_curso(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long numero = -1;
    return f >> numero ? numero : -1;
}

class TerminalAtascado : public ::testing::TestWithParam<FinDeFuera> {};

// The terminal takes nothing, and the program's write waits for room that never comes: a signal
// still ends it, its restore tried without waiting and the modes put back.
TEST_P(TerminalAtascado, UnaSenalTerminaElProgramaIgual) {
    const FinDeFuera& c = GetParam();
    Sesion s([] {
        ::setenv("COLORTERM", "truecolor", 1);
        empezar("LLENO");
        consola::delay(1);
        for (int vuelta = 0;; ++vuelta) {
            for (int y = 1; y <= consola::filas; ++y) {
                for (int x = 1; x <= consola::columnas; ++x) {
                    consola::textcolor((x + y + vuelta) % 16);
                    consola::textbackground((x + vuelta) % 8);
                    consola::gotoxy(x, y);
                    consola::cprintf("\xB1");
                }
            }
            consola::delay(1);
        }
    });
    ASSERT_TRUE(s.esperar_texto("LLENO"));
    // Output stopped, as by XOFF: however much room the kernel's buffers find meanwhile, the
    // terminal takes nothing more.
    s.parar_salida();
    auto limite = Reloj::now() + 5s;
    while (llamada_en_curso(s.pid()) != SYS_write && Reloj::now() < limite)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(llamada_en_curso(s.pid()), SYS_write) << "the program never waited to write";
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(llamada_en_curso(s.pid()), SYS_write) << "the terminal is not full";
    ::kill(s.pid(), c.senal);
    std::optional<int> estado = s.esperar_fin_sin_leer(3s);
    ASSERT_TRUE(estado) << "alive 3 s after signal " << c.senal;
    EXPECT_TRUE(por_senal(*estado, c.senal)) << *estado;
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalAtascado,
                         ::testing::Values(FinDeFuera{"Sigterm", SIGTERM, false},
                                           FinDeFuera{"Sigint", SIGINT, false},
                                           FinDeFuera{"Sighup", SIGHUP, false}),
                         prueba::por_nombre);

struct Parada {
    const char* nombre;
    const char* guion;  // the interpreter's body
    int senal;          // the one that stops it
};

class InterpreteParado : public ::testing::TestWithParam<Parada> {};

// Touching the terminal from the command's background group stops it: the program is not left
// waiting for ever, the group is ended and the command reported as failed, with a line.
TEST_P(InterpreteParado, SeTerminaYSeDaPorFallida) {
    const Parada& c = GetParam();
    std::string carpeta = (std::filesystem::temp_directory_path() / "durmar-orden-XXXXXX").string();
    ASSERT_NE(::mkdtemp(carpeta.data()), nullptr);
    std::string comspec = carpeta + "/cmd";
    std::ofstream(comspec) << "#!/bin/sh\necho $$ > '" << carpeta << "/pid'\necho antes\n"
                           << c.guion << "\necho despues\n";
    std::filesystem::permissions(comspec, std::filesystem::perms::owner_all);
    int senal = c.senal;
    Sesion s([&comspec, senal] {
        ::setenv("COMSPEC", comspec.c_str(), 1);
        empezar("ORDEN");
        int estado = consola::ejecutar("shutdown -a");
        consola::delay(1);
        consola::terminar(estado == 128 + senal ? 48 : 1);
    });
    int estado = s.esperar_fin();
    std::istringstream pid(esperar_linea(carpeta + "/pid"));
    pid_t interprete = 0;
    pid >> interprete;
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_EQ(WEXITSTATUS(estado), 48);
    EXPECT_NE(s.salida().find("antes"), std::string::npos);
    EXPECT_NE(s.salida().find("se detuvo"), std::string::npos) << legible(s.salida());
    EXPECT_EQ(s.salida().find("despues"), std::string::npos);
    EXPECT_TRUE(termina_restaurado(s));
    EXPECT_TRUE(interprete > 0 && termino(interprete)) << interprete;
    if (interprete > 0 && !termino(interprete)) ::kill(-interprete, SIGKILL);
    std::filesystem::remove_all(carpeta);
}

INSTANTIATE_TEST_SUITE_P(Terminal, InterpreteParado,
                         ::testing::Values(Parada{"LeeDeLaTerminal", "read x < /dev/tty", SIGTTIN},
                                           Parada{"CambiaLosModos", "stty sane < /dev/tty",
                                                  SIGTTOU},
                                           Parada{"UnHijoLee", "cat /dev/tty", SIGTTIN}),
                         prueba::por_nombre);

// Without a terminal the program refuses to start, with a message and status 2.
TEST(Terminal, SinTerminalNoArranca) {
    for (bool entrada_redirigida : {true, false}) {
        int error[2];
        ASSERT_EQ(::pipe(error), 0);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int nulo = ::open("/dev/null", O_RDWR);
            ::dup2(nulo, entrada_redirigida ? 0 : 1);
            ::dup2(error[1], 2);
            consola::sistema();
            ::_exit(99);
        }
        ::close(error[1]);
        std::string mensaje;
        char b[512];
        ssize_t n = 0;
        while ((n = ::read(error[0], b, sizeof b)) > 0)
            mensaje.append(b, static_cast<std::size_t>(n));
        ::close(error[0]);
        int estado = 0;
        ::waitpid(pid, &estado, 0);
        ASSERT_TRUE(WIFEXITED(estado));
        EXPECT_EQ(WEXITSTATUS(estado), 2);
        EXPECT_NE(mensaje.find("necesita un terminal"), std::string::npos) << mensaje;
    }
}

// With descriptors for the terminal alone, for it and the program's own pipe but not its timer,
// for those but not the set that watches them, or for all of them but no file, the run ends
// with a message and status 2: no bare abort, no "check your access" screen.
TEST(Terminal, SinDescriptoresLibresTerminaConUnAvisoYEstado2) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check anything";
#endif
    std::string unidad = (std::filesystem::temp_directory_path() / "durmar-fd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(unidad.data()), nullptr);
    for (rlim_t limite : {4, 5, 6, 7}) {
        Sesion s([limite, &unidad] {
            ::close_range(3, ~0U, 0);
            rlimit l{limite, limite};
            ::setrlimit(RLIMIT_NOFILE, &l);
            ::setenv("DURMAR_DRIVE_C", unidad.c_str(), 1);
            empezar("SIN FD");
            consola::delay(1);
            consola::reemplazar_archivo("C:/durmar.cnf", "2");
            consola::terminar(48);
        });
        int estado = s.esperar_fin();
        SCOPED_TRACE("ulimit -n " + std::to_string(limite));
        ASSERT_TRUE(WIFEXITED(estado)) << estado;
        EXPECT_EQ(WEXITSTATUS(estado), 2);
        EXPECT_NE(s.salida().find("no quedan descriptores de archivo libres"), std::string::npos)
            << legible(s.salida());
        EXPECT_EQ(s.salida().find("SIN FD") == std::string::npos, limite < 7);
        EXPECT_EQ(s.salida().find(restauracion) == std::string::npos, limite < 7);
        EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
    }
    std::filesystem::remove_all(unidad);
}

struct Term {
    const char* nombre;
    const char* valor;  // nullptr: unset
    bool arranca;
};

class TerminalSegunTerm : public ::testing::TestWithParam<Term> {};

// A terminal that declares it has no escape sequences gets a message and status 2, with
// nothing drawn; so does an empty TERM on a terminal that is not the Linux console.
TEST_P(TerminalSegunTerm, SinSecuenciasNoSeDibujaNada) {
    const Term& c = GetParam();
    Sesion s([&c] {
        if (c.valor == nullptr)
            ::unsetenv("TERM");
        else
            ::setenv("TERM", c.valor, 1);
        empezar("DIBUJO");
        consola::delay(1);
        consola::terminar(48);
    });
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
    if (c.arranca) {
        EXPECT_EQ(WEXITSTATUS(estado), 48);
        EXPECT_NE(s.salida().find("DIBUJO"), std::string::npos);
        return;
    }
    EXPECT_EQ(WEXITSTATUS(estado), 2);
    EXPECT_NE(s.salida().find("no admite las secuencias de escape"), std::string::npos)
        << legible(s.salida());
    EXPECT_EQ(s.salida().find('\x1b'), std::string::npos) << "something was drawn";
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalSegunTerm,
                         ::testing::Values(Term{"Dumb", "dumb", false},
                                           Term{"VaciaEnUnPseudoterminal", "", false},
                                           Term{"SinDefinir", nullptr, true},
                                           Term{"Xterm", "xterm-256color", true}),
                         prueba::por_nombre);

TEST(Terminal, SinCarpetaPersonalNoArranca) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can become a user with no home";
    Sesion s([] {
        for (const char* v : {"HOME", "XDG_DATA_HOME", "DURMAR_DRIVE_C"}) ::unsetenv(v);
        if (::setuid(54321) != 0) ::_exit(98);
        consola::sistema();
        ::_exit(99);
    });
    int estado = s.esperar_fin();
    ASSERT_TRUE(WIFEXITED(estado)) << estado;
    EXPECT_EQ(WEXITSTATUS(estado), 2);
    EXPECT_NE(s.salida().find("no se encuentra su carpeta personal"), std::string::npos)
        << legible(s.salida());
    EXPECT_EQ(s.salida().find('\x1b'), std::string::npos) << "something was drawn";
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
}

}  // namespace
