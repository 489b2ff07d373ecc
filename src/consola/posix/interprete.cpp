/*
 * Runs a command interpreter as a child process and collects what it prints. ejecutar_con opens a
 * pipe, spawns the child with both output streams on the write end, closes its own copy of that
 * end, reads to the end and only then waits for the exit status. The line goes out as UTF-8 and
 * the output comes back as CP850.
 */
#include "consola/posix/interprete.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "consola/cp850.hpp"

extern char** environ;

namespace consola {

namespace {

// The command's output comes through a pipe, never onto the terminal itself.
Ejecucion resultado(int estado, std::string salida) {
    Ejecucion e;
    e.estado = estado;
    e.salida = std::move(salida);
    return e;
}

std::string leer_hasta_el_final(int fd) {
    std::string todo;
    char b[4096];
    for (;;) {
        ssize_t n = ::read(fd, b, sizeof b);
        if (n > 0)
            todo.append(b, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return todo;
    }
}

int esperar_hijo(pid_t pid) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    // A child ended by SIGTERM, signal 15, gives 143.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return 127;
}

// The child starts with the signals the program handles back at their defaults and none blocked.
void preparar_atributos(posix_spawnattr_t& a) {
    posix_spawnattr_init(&a);
    sigset_t defecto;
    sigemptyset(&defecto);
    // Exec already resets caught signals, but ignored ones stay ignored in the new program unless
    // they are listed here.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGWINCH, SIGPIPE})
        sigaddset(&defecto, s);
    posix_spawnattr_setsigdefault(&a, &defecto);
    sigset_t vacio;
    sigemptyset(&vacio);
    posix_spawnattr_setsigmask(&a, &vacio);
    posix_spawnattr_setflags(&a, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

std::string interprete_del_entorno() {
    const char* comspec = std::getenv("COMSPEC");
    if (comspec != nullptr && *comspec != '\0') return comspec;
    std::error_code error;
    std::filesystem::path yo = std::filesystem::read_symlink("/proc/self/exe", error);
    // A bare name has no slash, so posix_spawnp looks for it in PATH.
    if (error) return "durmar-cmd";
    return (yo.parent_path() / "durmar-cmd").string();
}

Ejecucion ejecutar_con(const std::string& interprete, std::string_view linea) {
    int tubo[2];
    if (::pipe(tubo) != 0) return resultado(127, "No se pudo ejecutar la orden.\n");
    // Keeps the child from inheriting the pipe's original descriptors; the copies that dup2 makes
    // as 1 and 2 do not carry the flag.
    for (int fd : tubo) ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 2);
    posix_spawnattr_t atributos;
    preparar_atributos(atributos);

    std::string programa = interprete;
    std::string opcion = "/c";
    std::string orden = a_utf8(linea);
    // The whole line is a single argument, so splitting it and handling its quotes are left to the
    // interpreter.
    char* argumentos[] = {programa.data(), opcion.data(), orden.data(), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, programa.c_str(), &acciones, &atributos, argumentos, environ);
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    ::close(tubo[1]);

    if (error != 0) {
        ::close(tubo[0]);
        return resultado(
            127, desde_utf8("No se pudo ejecutar el intérprete de órdenes " + interprete + "\n"));
    }
    // Reading comes before waiting: a child with more output than the pipe holds would block on
    // its write and never exit. The end is seen only once every write end is closed, including
    // those held by processes the command left running.
    std::string salida = leer_hasta_el_final(tubo[0]);
    ::close(tubo[0]);
    return resultado(esperar_hijo(pid), desde_utf8(salida));
}

}  // namespace consola
