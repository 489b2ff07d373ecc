/*
 * Runs a program with posix_spawnp and collects what it writes through a pipe, reading against a
 * deadline on the monotonic clock. The parent must give up its own write end before leer_hasta
 * drains the pipe, since end of file is what tells it the output is over. A child that misses the
 * deadline is killed, and each one that was started is reaped with waitpid.
 */
#include "logind/proceso.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "logind/reloj.hpp"

namespace logind {

namespace {

constexpr std::size_t salida_maxima = std::size_t{64} * 1024;
constexpr int descriptor_heredado = 3;

struct Acciones {
    posix_spawn_file_actions_t a{};
    Acciones() { posix_spawn_file_actions_init(&a); }
    ~Acciones() { posix_spawn_file_actions_destroy(&a); }
};

// Reads until the pipe closes or the deadline passes; false when the deadline came first.
bool leer_hasta(int fd, std::uint64_t limite, std::string& salida) {
    char bloque[4096];
    for (;;) {
        std::uint64_t ahora = microsegundos(CLOCK_MONOTONIC);
        if (ahora >= limite) return false;
        pollfd p{fd, POLLIN, 0};
        // Rounds up to whole milliseconds: with 300 µs left, (300 + 999) / 1000 gives 1, while
        // plain division would give 0 and end the wait early as a timeout.
        int ms = static_cast<int>((limite - ahora + 999) / 1000);
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t n = ::read(fd, bloque, sizeof bloque);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        salida.append(bloque, static_cast<std::size_t>(n));
        // Keeps the tail: at 65536 bytes plus a full block of 4096, the oldest 4096 are dropped.
        if (salida.size() > salida_maxima) salida.erase(0, salida.size() - salida_maxima);
    }
}

}  // namespace

Ejecucion ejecutar(const std::vector<std::string>& argumentos, int heredado,
                   std::uint64_t espera_us) {
    Ejecucion e;
    const std::uint64_t limite = microsegundos(CLOCK_MONOTONIC) + espera_us;
    int extremos[2];
    if (::pipe2(extremos, O_CLOEXEC) != 0) {
        e.fallo = std::strerror(errno);
        return e;
    }
    Descriptor lectura(extremos[0]);
    Descriptor escritura(extremos[1]);
    // dup2 onto descriptor 3 must start from another number, or it would keep close-on-exec.
    Descriptor copia;
    if (heredado == descriptor_heredado) {
        copia = Descriptor(::fcntl(heredado, F_DUPFD_CLOEXEC, descriptor_heredado + 1));
        heredado = copia.get();
    }

    Acciones acciones;
    posix_spawn_file_actions_addopen(&acciones.a, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones.a, escritura.get(), 1);
    posix_spawn_file_actions_adddup2(&acciones.a, escritura.get(), 2);
    if (heredado >= 0) posix_spawn_file_actions_adddup2(&acciones.a, heredado, descriptor_heredado);

    std::vector<char*> argv;
    argv.reserve(argumentos.size() + 1);
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int r = ::posix_spawnp(&pid, argv[0], &acciones.a, nullptr, argv.data(), environ);
    if (r != 0) {
        e.fallo = std::strerror(r);
        return e;
    }
    // While this process held a write end, read would never see end of file and every run would
    // last until the deadline.
    escritura.cerrar();

    e.a_tiempo = leer_hasta(lectura.get(), limite, e.salida);
    if (!e.a_tiempo) ::kill(pid, SIGKILL);
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status, so estado stays -1.
    if (e.a_tiempo && WIFEXITED(estado)) e.estado = WEXITSTATUS(estado);
    return e;
}

}  // namespace logind
