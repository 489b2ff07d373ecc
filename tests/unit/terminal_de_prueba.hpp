// The real console in a pseudo-terminal: a child process takes the terminal, draws, and ends
// one way or another; the parent plays the user and checks the terminal afterwards.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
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
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "consola/consola.hpp"
#include "consola/sistema.hpp"

// In each test file's unnamed namespace, as the tests that use it.
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

// What the restore leaves behind it on the screen: colours, cursor, autowrap, a fresh line
// (its line feed reaches the screen as CR LF, the pseudo-terminal's own output processing).
inline constexpr std::string_view restauracion = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[25;1H\r\n\x1b[K";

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

inline ::testing::AssertionResult mismos_modos(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
        a.c_lflag != b.c_lflag || !std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc))
        return ::testing::AssertionFailure() << "terminal modes differ from the ones found";
    return ::testing::AssertionSuccess();
}

// The last bytes of the output, control bytes spelled out.
inline std::string legible(const std::string& salida) {
    std::string r;
    for (char c : salida.substr(salida.size() > 60 ? salida.size() - 60 : 0)) {
        auto b = static_cast<unsigned char>(c);
        r += b < 0x20 ? "<" + std::to_string(b) + ">" : std::string(1, c);
    }
    return r;
}

inline ::testing::AssertionResult termina_restaurado(const Sesion& s) {
    auto fin = s.salida().rfind(restauracion);
    if (fin == std::string::npos || fin + restauracion.size() != s.salida().size())
        return ::testing::AssertionFailure()
               << "the output does not end with the restore: ..." << legible(s.salida());
    if (s.salida().find("\x1b[?7l") == std::string::npos)
        return ::testing::AssertionFailure() << "autowrap was never turned off";
    return mismos_modos(s.antes(), s.ahora());
}

inline bool por_senal(int estado, int senal) {
    return WIFSIGNALED(estado) && WTERMSIG(estado) == senal;
}

inline void empezar(std::string_view marca) {
    consola::instalar(consola::sistema());
    consola::textcolor(14);
    consola::textbackground(1);
    consola::gotoxy(3, 2);
    consola::cprintf(marca);
}

// Gone, or a zombie that nobody reaps (a container's first process may not).
inline bool termino(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_y_nombre, estado;
    return !(f >> pid_y_nombre >> pid_y_nombre >> estado) || estado == "Z";
}

inline std::string esperar_linea(const std::filesystem::path& ruta) {
    auto limite = Reloj::now() + 10s;
    std::string linea;
    while (Reloj::now() < limite) {
        std::ifstream f(ruta);
        if (std::getline(f, linea) && !linea.empty()) return linea;
        std::this_thread::sleep_for(20ms);
    }
    return "";
}

// The system call a process is in, as /proc tells; -1 when it runs.
inline long llamada_en_curso(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long numero = -1;
    return f >> numero ? numero : -1;
}

}  // namespace
