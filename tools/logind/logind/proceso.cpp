#include "logind/proceso.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "fontaneria/hijo.hpp"
#include "logind/reloj.hpp"

namespace logind {

namespace {

// How long a program that was passed a signal has to end by itself before it is killed.
constexpr std::uint64_t gracia_us = 2'000'000;
constexpr std::array senales_que_acaban = {SIGTERM, SIGINT, SIGHUP};

int senal_recibida = 0;

// The signals the run watches are blocked and read from a descriptor while it lasts, and a
// child's end is always reported (an inherited SIG_IGN would reap it unseen, status and all).
class SenalesDelProceso {
  public:
    SenalesDelProceso() {
        sigemptyset(&vigiladas_);
        sigaddset(&vigiladas_, SIGCHLD);
        // One this process was started to ignore stays ignored: blocked, it would be read.
        for (int s : senales_que_acaban) {
            struct sigaction ahora {};
            if (::sigaction(s, nullptr, &ahora) == 0 && ahora.sa_handler != SIG_IGN)
                sigaddset(&vigiladas_, s);
        }
        struct sigaction por_defecto {};
        por_defecto.sa_handler = SIG_DFL;
        ::sigaction(SIGCHLD, &por_defecto, &hijo_antes_);
        ::sigprocmask(SIG_BLOCK, &vigiladas_, &antes_);
        fd_ = Descriptor(::signalfd(-1, &vigiladas_, SFD_CLOEXEC | SFD_NONBLOCK));
    }
    SenalesDelProceso(const SenalesDelProceso&) = delete;
    SenalesDelProceso& operator=(const SenalesDelProceso&) = delete;
    ~SenalesDelProceso() {
        fd_.cerrar();
        ::sigaction(SIGCHLD, &hijo_antes_, nullptr);
        ::sigprocmask(SIG_SETMASK, &antes_, nullptr);
    }

    int fd() const { return fd_.get(); }
    const sigset_t& antes() const { return antes_; }

    // The signals that came, in order; 0 once none is left.
    int siguiente() {
        signalfd_siginfo info{};
        ssize_t n = ::read(fd_.get(), &info, sizeof info);
        return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
    }

  private:
    sigset_t vigiladas_{};
    sigset_t antes_{};
    struct sigaction hijo_antes_ {};
    Descriptor fd_;
};

ProcesoAcabado sin_empezar(int error) {
    ProcesoAcabado e;
    e.error_al_empezar = error;
    e.fallo = std::strerror(error);
    return e;
}

class Espera {
  public:
    Espera(pid_t pid, Descriptor lectura, SenalesDelProceso& senales, std::uint64_t limite)
        : pid_(pid), lectura_(std::move(lectura)), senales_(senales), limite_(limite) {}

    // Until the program exits or the deadline passes.
    void hasta_el_final(ProcesoAcabado& e) {
        while (!salio_) {
            std::uint64_t ahora = microsegundos(CLOCK_MONOTONIC);
            if (ahora >= limite_) break;
            std::array<pollfd, 2> p{pollfd{senales_.fd(), POLLIN, 0},
                                    pollfd{lectura_.get(), POLLIN, 0}};
            const nfds_t cuantos = lectura_.valido() ? 2 : 1;
            int r = ::poll(p.data(), cuantos, static_cast<int>((limite_ - ahora + 999) / 1000));
            if (r < 0 && errno != EINTR) break;
            if (r <= 0) continue;
            if (p[0].revents != 0) atender_senales(e);
            if (cuantos == 2 && p[1].revents != 0 && !salida_.leer(lectura_.get()))
                lectura_.cerrar();
        }
        if (lectura_.valido()) salida_.tomar_lo_que_hay(lectura_.get());
        if (!salio_) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &estado_, 0) < 0 && errno == EINTR) {
            }
        }
        atender_senales(e);
        e.salida = std::move(salida_).texto();
        e.a_tiempo = salio_;
        if (salio_ && WIFEXITED(estado_)) e.estado = WEXITSTATUS(estado_);
    }

  private:
    void atender_senales(ProcesoAcabado& e) {
        while (int s = senales_.siguiente()) {
            if (s == SIGCHLD) {
                if (!salio_ && ::waitpid(pid_, &estado_, WNOHANG) == pid_) salio_ = true;
                continue;
            }
            if (e.senal != 0) continue;
            e.senal = s;
            if (!salio_) ::kill(pid_, s);
            limite_ = std::min(limite_, microsegundos(CLOCK_MONOTONIC) + gracia_us);
        }
    }

    pid_t pid_;
    Descriptor lectura_;
    SenalesDelProceso& senales_;
    std::uint64_t limite_;
    fontaneria::UltimaSalida salida_;  // standard output and error, the last 64 KiB
    bool salio_ = false;
    int estado_ = 0;
};

}  // namespace

ProcesoAcabado ejecutar(const std::vector<std::string>& argumentos, int heredado,
                        std::uint64_t espera_us) {
    ProcesoAcabado e;
    const std::uint64_t limite = microsegundos(CLOCK_MONOTONIC) + espera_us;
    int extremos[2];
    if (::pipe2(extremos, O_CLOEXEC) != 0) return sin_empezar(errno);
    Descriptor lectura(extremos[0]);
    Descriptor escritura(extremos[1]);
    fontaneria::Arranque arranque;
    arranque.argumentos = argumentos;
    arranque.salida = escritura.get();
    arranque.tercero = heredado;
    arranque.atado = true;

    SenalesDelProceso senales;
    arranque.mascara = senales.antes();  // the mask it would have had
    const fontaneria::Arrancado arrancado = fontaneria::arrancar(arranque);
    if (arrancado.error != 0) return sin_empezar(arrancado.error);
    escritura.cerrar();
    Espera(arrancado.pid, std::move(lectura), senales, limite).hasta_el_final(e);
    if (e.senal != 0) senal_recibida = e.senal;
    return e;
}

void acabar_por_la_senal_recibida() {
    if (senal_recibida == 0) return;
    ::signal(senal_recibida, SIG_DFL);
    sigset_t sola;
    sigemptyset(&sola);
    sigaddset(&sola, senal_recibida);
    ::sigprocmask(SIG_UNBLOCK, &sola, nullptr);
    ::raise(senal_recibida);
}

}  // namespace logind
