// The terminal's wait: keys, a change of size, or a deadline kept to the microsecond.
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "consola/linux/senales.hpp"
#include "consola/linux/terminal.hpp"
#include "descriptores/descriptores.hpp"

namespace consola {

using descriptores::Descriptor;
using descriptores::sin_descriptores;

namespace {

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

void Terminal::preparar_espera() {
    reloj_ = Descriptor(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    sondeo_ = Descriptor(::epoll_create1(EPOLL_CLOEXEC));
    if (!reloj_.valido() || !sondeo_.valido()) {
        if (sin_descriptores(errno)) faltan_descriptores();
        std::abort();
    }
    vigilar(sondeo_.get(), fd_teclado_, Fuente::teclado);
    vigilar(sondeo_.get(), senales::tubo_de_lectura(), Fuente::tubo);
    vigilar(sondeo_.get(), reloj_.get(), Fuente::reloj);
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
        ::timerfd_settime(reloj_.get(), 0, &t, nullptr);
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
    ::timerfd_settime(reloj_.get(), TFD_TIMER_ABSTIME, &t, nullptr);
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
    int r = ::epoll_wait(sondeo_.get(), e, 3, -1);
    if (r < 0) return errno == EINTR ? Llegada::nada : Llegada::fin;
    bool teclas = false, tamano = false, reloj = false;
    for (int i = 0; i < r; ++i) {
        auto fuente = static_cast<Fuente>(e[i].data.u32);
        teclas = teclas || fuente == Fuente::teclado;
        tamano = tamano || fuente == Fuente::tubo;
        reloj = reloj || fuente == Fuente::reloj;
    }
    if (tamano) {
        senales::vaciar_tubo();
        return Llegada::tamano;
    }
    if (!teclas) {
        if (reloj && hasta) llegar_a(*hasta, dormido_desde);
        return Llegada::nada;
    }
    char b[256];
    ssize_t n = ::read(fd_teclado_, b, sizeof b);
    if (n > 0) {
        leido.append(b, static_cast<std::size_t>(n));
        return Llegada::teclas;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Llegada::nada;
    return Llegada::fin;
}

bool Terminal::tomar_cambio_de_tamano() {
    if (!senales::tamano_cambiado()) return false;
    senales::vaciar_tubo();
    return true;
}

}  // namespace consola
