#include "consola/posix/terminal.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>

#include "consola/posix/interprete.hpp"

namespace consola {

namespace {

// Sent once the terminal is ours: DECAWM off (CSI ? 7 l; the VT100's autowrap mode, in xterm's
// control sequences and console_codes(4)), so that writing cell (80, 25) never scrolls.
constexpr std::string_view al_entrar = "\x1b[?7l";
// Sent on the way out, from a signal handler too, hence a constant. Output processing stays
// as the user had it, so the line feed is a bare one: the cursor is in column 1 already.
constexpr std::string_view al_salir =
    "\x1b[0m"     // SGR 0 (ECMA-48 8.3.117): the terminal's own colours
    "\x1b[?25h"   // DECTCEM (the VT220's mode 25): the cursor shown
    "\x1b[?7h"    // DECAWM: autowrap back
    "\x1b[25;1H"  // CUP (ECMA-48 8.3.21): row 25, column 1, the program's last row
    "\n"          // a fresh line below it, scrolling where the screen ends there
    "\x1b[K";     // EL 0 (ECMA-48 8.3.41): that line empty, to its end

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

// A fault of the running code, which the kernel raises again if the code runs on.
constexpr int senales_de_fallo[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

bool termina(int senal) {
    if (senal >= SIGRTMIN && senal <= SIGRTMAX) return true;
    return std::find(std::begin(senales_de_fin), std::end(senales_de_fin), senal) !=
           std::end(senales_de_fin);
}

bool es_fallo(int senal) {
    return std::find(std::begin(senales_de_fallo), std::end(senales_de_fallo), senal) !=
           std::end(senales_de_fallo);
}

// What the signal handlers need, set up before they are installed. Plain data, constant
// initialised: nothing of it runs before main.
struct Guardado {
    termios original{};
    int entrada = -1;
    int salida = -1;
    char ruta_salida[32]{};  // /proc/self/fd/<salida>, to open the terminal again
    int tubo[2] = {-1, -1};  // written by the SIGWINCH handler, watched by aguardar
    // Set by the same handler before it writes, so that a flush can ask without a system call.
    volatile sig_atomic_t tamano_cambiado = 0;
    pid_t duenio = 0;
    volatile sig_atomic_t activo = 0;
    struct sigaction anteriores[NSIG] {};  // by signal number, as they were before ours
    stack_t pila_anterior{};
};

constinit Guardado guardado{};

// Where the handlers run when the stack itself has overflowed.
alignas(16) constinit char pila_de_senales[64 * 1024]{};

void escribir_todo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            return;  // the terminal is gone; there is nobody left to show anything to
        }
    }
}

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

enum class Desde { programa, senal };

// Async-signal-safe from a handler: write (without waiting there), tcsetattr, open and close.
// The modes come back even when the terminal took none of the bytes.
void restaurar_ya(Desde desde) {
    if (guardado.activo == 0) return;
    guardado.activo = 0;
    if (desde == Desde::senal)
        escribir_sin_esperar(al_salir);
    else
        escribir_todo(guardado.salida, al_salir);
    ::tcsetattr(guardado.entrada, desde == Desde::senal ? TCSANOW : TCSADRAIN, &guardado.original);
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
int para_la_orden(int senal, bool fallo_propio) {
    return fallo_propio || senal == SIGABRT ? SIGTERM : senal;
}

// Async-signal-safe: write, open, tcsetattr, kill, sigaction and raise only.
extern "C" void al_recibir_fin(int senal, siginfo_t* info, void*) {
    int error = errno;
    bool fallo_propio = es_fallo(senal) && info != nullptr && info->si_code > 0;
    // A child between fork and exec runs this too; neither the terminal nor the command is
    // its own. The command's process group has no terminal to be hung up with the program's,
    // and would carry on unseen.
    if (::getpid() == guardado.duenio) {
        acabar_la_orden_en_curso(para_la_orden(senal, fallo_propio));
        restaurar_ya(Desde::senal);
    }
    // A fault of the running code comes back as soon as this handler returns, to the action
    // it had before (the default, or a sanitizer's, which then reports it), and dumps core
    // with the fault's own status.
    if (fallo_propio) {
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

termios crudo(termios t);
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
    bool nuestro = ::getpid() == guardado.duenio && guardado.activo != 0;
    if (nuestro) restaurar_ya(Desde::senal);
    por_defecto(senal);
    sigset_t esta;
    sigemptyset(&esta);
    sigaddset(&esta, senal);
    ::sigprocmask(SIG_UNBLOCK, &esta, nullptr);
    ::raise(senal);  // the process stops here until it is continued
    manejar_suspension();
    if (nuestro) {
        termios t = crudo(guardado.original);
        ::tcsetattr(guardado.entrada, TCSANOW, &t);
        escribir_sin_esperar(al_entrar);
        guardado.activo = 1;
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
        if (guardado.activo != 0) {
            termios t = crudo(guardado.original);
            ::tcsetattr(guardado.entrada, TCSANOW, &t);
            escribir_sin_esperar(al_entrar);
        }
        al_cambiar_tamano(0);
    }
    errno = error;
}

termios crudo(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void abrir_tubo() {
    if (::pipe(guardado.tubo) != 0) {
        if (Terminal::sin_descriptores(errno)) Terminal::faltan_descriptores();
        std::abort();
    }
    for (int fd : guardado.tubo) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

// The flag goes first: a signal that comes in between leaves it set, and is seen again.
void vaciar_tubo() {
    guardado.tamano_cambiado = 0;
    char b[64];
    while (::read(guardado.tubo[0], b, sizeof b) > 0) {
    }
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

void instalar_senales() {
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

void reponer_senales() {
    for (int s = 1; s < NSIG; ++s)
        if (termina(s) || s == SIGWINCH || s == SIGTSTP || s == SIGCONT)
            ::sigaction(s, &guardado.anteriores[s], nullptr);
    ::sigaltstack(&guardado.pila_anterior, nullptr);
}

// What a wait watches. A poll() of the three would look at every one of them and hook onto
// and off its wait queue on every wait; an epoll set keeps the hooks, and a wait that the
// timer ends looks at the timer alone.
enum class Fuente : std::uint32_t { teclado, tubo, reloj };

void vigilar(int sondeo, int fd, Fuente fuente) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = static_cast<std::uint32_t>(fuente);
    if (::epoll_ctl(sondeo, EPOLL_CTL_ADD, fd, &e) != 0) std::abort();
}

}  // namespace

bool Terminal::es_terminal(int entrada, int salida) {
    return ::isatty(entrada) == 1 && ::isatty(salida) == 1;
}

bool Terminal::admite_secuencias(int salida, const char* term) {
    if (term == nullptr) return true;
    std::string_view nombre = term;
    if (nombre == "dumb") return false;
    char tipo = 0;
    return !nombre.empty() || ::ioctl(salida, KDGKBTYPE, &tipo) == 0;
}

Terminal::Terminal(int entrada, int salida) {
    guardado.entrada = entrada;
    guardado.salida = salida;
    std::string ruta = "/proc/self/fd/" + std::to_string(salida);
    ruta.copy(guardado.ruta_salida, sizeof guardado.ruta_salida - 1);
    guardado.duenio = ::getpid();
    if (::tcgetattr(entrada, &guardado.original) != 0) std::abort();
    abrir_tubo();
    reloj_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    sondeo_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (reloj_ < 0 || sondeo_ < 0) {
        if (sin_descriptores(errno)) faltan_descriptores();
        std::abort();
    }
    vigilar(sondeo_, entrada, Fuente::teclado);
    vigilar(sondeo_, guardado.tubo[0], Fuente::tubo);
    vigilar(sondeo_, reloj_, Fuente::reloj);
    instalar_senales();
    termios t = crudo(guardado.original);
    guardado.activo = 1;
    ::tcsetattr(entrada, TCSANOW, &t);
    escribir(al_entrar);
}

Terminal::~Terminal() {
    restaurar();
    reponer_senales();
    ::close(guardado.tubo[0]);
    ::close(guardado.tubo[1]);
    guardado.tubo[0] = guardado.tubo[1] = -1;
    ::close(sondeo_);
    ::close(reloj_);
}

void Terminal::escribir(std::string_view bytes) {
    escribir_todo(guardado.salida, bytes);
}

Tamano Terminal::tamano() const {
    winsize w{};
    if (::ioctl(guardado.salida, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0)
        return Tamano{};
    return Tamano{w.ws_col, w.ws_row};
}

// A timed poll may end up to 0.1 % of its timeout late (1 ms on a second), which a countdown
// of one-second delays would add up. A timer armed for an absolute moment of the monotonic
// clock gets no such slack: polled beside the terminal, it ends the wait once, when it goes
// off. steady_clock is that clock, so the moment is the caller's own.
void Terminal::armar(std::optional<Momento> hasta) {
    if (armado_ == hasta) return;
    armado_ = hasta;
    itimerspec t{};
    if (!hasta) {
        // A timer that went off stays readable, and would end every wait at once.
        ::timerfd_settime(reloj_, 0, &t, nullptr);
        return;
    }
    suena_ = *hasta - despertar_;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(suena_.time_since_epoch());
    ns = std::max(ns, std::chrono::nanoseconds{1});  // zero would disarm it
    auto s = std::chrono::duration_cast<std::chrono::seconds>(ns);
    t.it_value.tv_sec = static_cast<time_t>(s.count());
    t.it_value.tv_nsec = static_cast<long>((ns - s).count());
    // Arming again also forgets an expiry nobody read: until then the timer stays readable,
    // which is right for a later wait on the same, past, moment.
    ::timerfd_settime(reloj_, TFD_TIMER_ABSTIME, &t, nullptr);
}

// Even a timer without slack wakes the process some time after it goes off: tens of
// microseconds, a hundred or more on a virtual machine after a second asleep, and a
// countdown would add that up every second. So the timer goes off about that long before
// the deadline and the rest is waited awake. How long is learnt from the wake-ups seen: the
// estimate steps towards each by an eighth of itself (4 us at least), so it settles on their
// median within a few seconds, and a rare late one (the host busy elsewhere) moves it one
// step only. It wakes early as often as late, and then never waits awake longer than the
// estimate, which is kept to a quarter of a millisecond.
void Terminal::llegar_a(Momento hasta, Momento dormido_desde) {
    using namespace std::chrono_literals;
    constexpr std::chrono::nanoseconds paso_minimo = 4us, tope = 250us;
    Momento ahora = std::chrono::steady_clock::now();
    if (dormido_desde < suena_) {
        auto paso = std::max(despertar_ / 8, paso_minimo);
        despertar_ += ahora - suena_ > despertar_ ? paso : -paso;
        despertar_ = std::clamp(despertar_, std::chrono::nanoseconds{}, tope);
    }
    while (ahora < hasta) ahora = std::chrono::steady_clock::now();
}

Terminal::Llegada Terminal::aguardar(std::optional<std::chrono::steady_clock::time_point> hasta,
                                     std::string& leido) {
    armar(hasta);
    Momento dormido_desde = std::chrono::steady_clock::now();
    epoll_event e[3];
    int r = ::epoll_wait(sondeo_, e, 3, -1);
    if (r < 0) return errno == EINTR ? Llegada::nada : Llegada::fin;
    bool teclas = false, tamano = false, reloj = false;
    for (int i = 0; i < r; ++i) {
        auto fuente = static_cast<Fuente>(e[i].data.u32);
        teclas = teclas || fuente == Fuente::teclado;
        tamano = tamano || fuente == Fuente::tubo;
        reloj = reloj || fuente == Fuente::reloj;
    }
    if (tamano) {
        vaciar_tubo();
        return Llegada::tamano;
    }
    if (!teclas) {
        if (reloj && hasta) llegar_a(*hasta, dormido_desde);
        return Llegada::nada;
    }
    char b[256];
    ssize_t n = ::read(guardado.entrada, b, sizeof b);
    if (n > 0) {
        leido.append(b, static_cast<std::size_t>(n));
        return Llegada::teclas;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Llegada::nada;
    return Llegada::fin;
}

bool Terminal::tomar_cambio_de_tamano() {
    if (guardado.tamano_cambiado == 0) return false;
    vaciar_tubo();
    return true;
}

void Terminal::restaurar() {
    restaurar_ya(Desde::programa);
}

void Terminal::salir(int estado) {
    restaurar();
    std::exit(estado);
}

bool Terminal::sin_descriptores(int error) {
    return error == EMFILE || error == ENFILE;
}

void Terminal::faltan_descriptores() {
    restaurar_ya(Desde::programa);
    escribir_todo(STDERR_FILENO,
                  "durmar: no quedan descriptores de archivo libres para abrir lo que necesita "
                  "(el límite de archivos abiertos es demasiado bajo; pruebe antes con "
                  "«ulimit -n 64»).\n");
    std::exit(2);
}

void Terminal::morir_por(int senal) {
    restaurar();
    por_defecto(senal);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, senal);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(senal);
    std::_Exit(128 + senal);  // only if the signal could not end the process
}

}  // namespace consola
