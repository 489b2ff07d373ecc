#include "consola/linux/senales.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>

#include "consola/linux/interprete.hpp"
#include "consola/linux/modo_crudo.hpp"
#include "descriptores/descriptores.hpp"
#include "fontaneria/senales_retenidas.hpp"

// The descriptors here are handled by hand, not through Descriptor: a handler uses them, so
// they live in plain storage a signal may read at any moment, and the handler's own write
// closes what it opened on the one path it has.
namespace consola::senales {

using descriptores::escribir_todo;

namespace {

// The signals whose default action ends the process, besides the real-time ones (SIGKILL ends
// it too, and nothing can catch it).
constexpr int senales_de_fin[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

bool termina(int senal) {
    if (senal >= SIGRTMIN && senal <= SIGRTMAX) return true;
    return std::find(std::begin(senales_de_fin), std::end(senales_de_fin), senal) !=
           std::end(senales_de_fin);
}

// Whose the terminal is. It is handed back only once its modes are: a signal that comes while
// the restore still writes (a stalled terminal takes nothing) restores it again.
enum Posesion : sig_atomic_t {
    devuelta = 0,      // as found: nothing to restore
    nuestra = 1,       // raw and set up, the program's
    devolviendose = 2  // a restore has begun and not yet put the modes back
};

// What the signal handlers need, set up before they are installed. Plain data, constant
// initialised: nothing of it runs before main.
struct Guardado {
    termios original{};
    int fd_teclado = -1;
    int salida = -1;
    char ruta_salida[32]{};  // /proc/self/fd/<salida>, to open the terminal again
    int tubo[2] = {-1, -1};  // written by the SIGWINCH handler, watched by aguardar
    // Set by the same handler before it writes, so that a flush can ask without a system call.
    volatile sig_atomic_t tamano_cambiado = 0;
    pid_t duenio = 0;
    volatile sig_atomic_t terminal = devuelta;  // a Posesion
    struct sigaction anteriores[NSIG] {};       // by signal number, as they were before ours
    stack_t pila_anterior{};
};

constinit Guardado guardado{};

// Where the handlers run when the stack itself has overflowed.
alignas(16) constinit char pila_de_senales[64 * 1024]{};

long long milisegundos_ya() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A signal handler's write to the terminal, async-signal-safe: a terminal that nobody reads
// (a stalled window, a full pseudo-terminal) must not keep the signal from ending the process.
// So it goes through a description of the terminal of its own, opened non-blocking, and what
// the terminal does not take within a fifth of a second is dropped. The program's own
// descriptor is not made non-blocking instead: its description is shared with the shell.
void escribir_sin_esperar(std::string_view bytes) {
    int fd = ::open(guardado.ruta_salida, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool propio = fd >= 0;
    int banderas = 0;
    // With no descriptor left, the program's own is made non-blocking for as long as this
    // write lasts.
    if (!propio) {
        fd = guardado.salida;
        banderas = ::fcntl(fd, F_GETFL);
        if (banderas < 0 || ::fcntl(fd, F_SETFL, banderas | O_NONBLOCK) != 0) return;
    }
    constexpr long long plazo_ms = 200;
    long long hasta = milisegundos_ya() + plazo_ms;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        long long queda = hasta - milisegundos_ya();
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN || queda <= 0) break;
        // A stopped terminal reports room it will not take: a short sleep, not a poll.
        ::poll(nullptr, 0, static_cast<int>(std::min(queda, 20LL)));
    }
    if (propio)
        ::close(fd);
    else
        ::fcntl(fd, F_SETFL, banderas);
}

void por_defecto(int senal) {
    struct sigaction accion {};
    accion.sa_handler = SIG_DFL;
    sigemptyset(&accion.sa_mask);
    ::sigaction(senal, &accion, nullptr);
}

// What the command that runs, if any, is sent when this signal ends the program: the same
// signal, so that a hang-up is a hang-up to it too; but the program's own fault or abort is not
// the command's, and it is only asked to end.
int para_la_orden(int senal, bool fallo_del_codigo) {
    return fallo_del_codigo || senal == SIGABRT ? SIGTERM : senal;
}

// Async-signal-safe: write, open, tcsetattr, kill, sigaction and raise only.
extern "C" void al_recibir_fin(int senal, siginfo_t* info, void*) {
    int error = errno;
    // Raised by the kernel (si_code > 0) on the running code, which faults again if it runs on.
    bool fallo_del_codigo =
        fontaneria::es_fallo_propio(senal) && info != nullptr && info->si_code > 0;
    // A child between fork and exec runs this too; neither the terminal nor the command is
    // its own. The command's process group has no terminal to be hung up with the program's,
    // and would carry on unseen.
    if (::getpid() == guardado.duenio) {
        acabar_la_orden_en_curso(para_la_orden(senal, fallo_del_codigo));
        restaurar(Desde::senal);
    }
    // A fault of the running code comes back as soon as this handler returns, to the action
    // it had before (the default, or a sanitizer's, which then reports it), and dumps core
    // with the fault's own status.
    if (fallo_del_codigo) {
        ::sigaction(senal, &guardado.anteriores[senal], nullptr);
    } else {
        // Any other signal, a "crash" sent from outside too, is sent again to the default
        // action: blocked until this handler returns, it then ends the process.
        por_defecto(senal);
        ::raise(senal);
    }
    errno = error;
}

extern "C" void al_cambiar_tamano(int) {
    int error = errno;
    guardado.tamano_cambiado = 1;
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(guardado.tubo[1], &b, 1);
    errno = error;
}

extern "C" void al_suspender(int senal);

void manejar_suspension() {
    struct sigaction accion {};
    accion.sa_handler = al_suspender;
    sigemptyset(&accion.sa_mask);
    ::sigaction(SIGTSTP, &accion, nullptr);
}

// A stop from outside (kill -TSTP; Ctrl+Z itself is only a key) gives the shell a usable
// terminal while the program sleeps; on continuing, raw mode comes back and the next wait
// repaints the whole picture over whatever the shell wrote meanwhile.
extern "C" void al_suspender(int senal) {
    int error = errno;
    const sig_atomic_t hallada = guardado.terminal;
    bool nuestro = ::getpid() == guardado.duenio && hallada != devuelta;
    if (nuestro) restaurar(Desde::senal);
    por_defecto(senal);
    sigset_t esta;
    sigemptyset(&esta);
    sigaddset(&esta, senal);
    ::sigprocmask(SIG_UNBLOCK, &esta, nullptr);
    ::raise(senal);  // the process stops here until it is continued
    manejar_suspension();
    // A terminal that was on its way back when the stop came stays handed back: the restore
    // that was under way goes on after this. Taken back, it is ours before its modes change,
    // so that a signal in between restores it.
    if (nuestro && hallada == nuestra) {
        guardado.terminal = nuestra;
        termios t = modo_crudo::desde(guardado.original);
        ::tcsetattr(guardado.fd_teclado, TCSANOW, &t);
        escribir_sin_esperar(modo_crudo::al_entrar);
        al_cambiar_tamano(0);
    }
    errno = error;
}

// Continuing after any stop, one the program did not see coming too (SIGSTOP): whatever ran
// meanwhile may have written over the picture and changed the modes, so raw mode and the set-up
// come back if the terminal is still ours, and the next wait repaints the whole picture. After
// a stop through al_suspender the terminal is not ours yet here; that handler takes it back.
extern "C" void al_continuar(int) {
    int error = errno;
    if (::getpid() == guardado.duenio) {
        if (guardado.terminal == nuestra) {
            termios t = modo_crudo::desde(guardado.original);
            ::tcsetattr(guardado.fd_teclado, TCSANOW, &t);
            escribir_sin_esperar(modo_crudo::al_entrar);
        }
        al_cambiar_tamano(0);
    }
    errno = error;
}

// The signals that the program relies on start as a program expects them, whatever its
// parent left: none blocked, and SIGCHLD not ignored (waiting for a command needs it).
void senales_por_defecto() {
    sigset_t ninguna;
    sigemptyset(&ninguna);
    ::sigprocmask(SIG_SETMASK, &ninguna, nullptr);
    por_defecto(SIGCHLD);
}

// A crash from a stack overflow needs a stack of its own for the handler; one already set up
// (a sanitizer's) is kept.
void preparar_pila() {
    ::sigaltstack(nullptr, &guardado.pila_anterior);
    if ((guardado.pila_anterior.ss_flags & SS_DISABLE) == 0) return;
    stack_t pila{};
    pila.ss_sp = pila_de_senales;
    pila.ss_size = sizeof pila_de_senales;
    ::sigaltstack(&pila, nullptr);
}

}  // namespace

void recordar(int fd_teclado, int salida) {
    guardado.fd_teclado = fd_teclado;
    guardado.salida = salida;
    std::string ruta = "/proc/self/fd/" + std::to_string(salida);
    ruta.copy(guardado.ruta_salida, sizeof guardado.ruta_salida - 1);
    guardado.duenio = ::getpid();
    if (::tcgetattr(fd_teclado, &guardado.original) != 0) std::abort();
}

const termios& modos_originales() {
    return guardado.original;
}

bool abrir_tubo() {
    if (::pipe(guardado.tubo) != 0) return false;
    for (int fd : guardado.tubo) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void cerrar_tubo() {
    ::close(guardado.tubo[0]);
    ::close(guardado.tubo[1]);
    guardado.tubo[0] = guardado.tubo[1] = -1;
}

int tubo_de_lectura() {
    return guardado.tubo[0];
}

// The flag goes first: a signal that comes in between leaves it set, and is seen again.
void vaciar_tubo() {
    guardado.tamano_cambiado = 0;
    char b[64];
    while (::read(guardado.tubo[0], b, sizeof b) > 0) {
    }
}

bool tamano_cambiado() {
    return guardado.tamano_cambiado != 0;
}

void instalar() {
    senales_por_defecto();
    preparar_pila();
    struct sigaction fin {};
    fin.sa_sigaction = al_recibir_fin;
    fin.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&fin.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        if (!termina(s)) continue;
        ::sigaction(s, nullptr, &guardado.anteriores[s]);
        // A signal the user's shell ignores (nohup) stays ignored.
        if (guardado.anteriores[s].sa_handler != SIG_IGN) ::sigaction(s, &fin, nullptr);
    }
    struct sigaction tamano {};
    tamano.sa_handler = al_cambiar_tamano;
    tamano.sa_flags = SA_RESTART;
    sigemptyset(&tamano.sa_mask);
    ::sigaction(SIGWINCH, &tamano, &guardado.anteriores[SIGWINCH]);
    ::sigaction(SIGTSTP, nullptr, &guardado.anteriores[SIGTSTP]);
    if (guardado.anteriores[SIGTSTP].sa_handler != SIG_IGN) manejar_suspension();
    struct sigaction continuar {};
    continuar.sa_handler = al_continuar;
    continuar.sa_flags = SA_RESTART;
    sigemptyset(&continuar.sa_mask);
    ::sigaction(SIGCONT, &continuar, &guardado.anteriores[SIGCONT]);
}

void reponer() {
    for (int s = 1; s < NSIG; ++s)
        if (termina(s) || s == SIGWINCH || s == SIGTSTP || s == SIGCONT)
            ::sigaction(s, &guardado.anteriores[s], nullptr);
    ::sigaltstack(&guardado.pila_anterior, nullptr);
}

void activar() {
    guardado.terminal = nuestra;
}

// Async-signal-safe from a handler: write (without waiting there), tcsetattr, open and close.
// The modes come back even when the terminal took none of the bytes.
void restaurar(Desde desde) {
    if (guardado.terminal == devuelta) return;
    guardado.terminal = devolviendose;
    if (desde == Desde::senal)
        escribir_sin_esperar(modo_crudo::al_salir);
    else
        escribir_todo(guardado.salida, modo_crudo::al_salir);  // nobody to tell if it fails
    ::tcsetattr(guardado.fd_teclado, desde == Desde::senal ? TCSANOW : TCSADRAIN,
                &guardado.original);
    guardado.terminal = devuelta;
}

void morir_por(int senal) {
    por_defecto(senal);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, senal);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(senal);
    std::_Exit(128 + senal);  // only if the signal could not end the process
}

}  // namespace consola::senales
