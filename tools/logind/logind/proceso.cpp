#include "logind/proceso.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "logind/reloj.hpp"

namespace logind {

namespace {

constexpr std::size_t salida_maxima = std::size_t{64} * 1024;
constexpr int descriptor_heredado = 3;
// How long a program that was passed a signal has to end by itself before it is killed.
constexpr std::uint64_t gracia_us = 2'000'000;
constexpr std::array senales_que_acaban = {SIGTERM, SIGINT, SIGHUP};

int senal_recibida = 0;

// The program's path as execvp would find it, looked up here: the child between fork and exec
// may only make system calls.
std::string buscar_en_path(const std::string& nombre) {
    if (nombre.find('/') != std::string::npos) return nombre;
    const char* path = std::getenv("PATH");
    std::string_view resto = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t fin = std::min(resto.find(':'), resto.size());
        std::string carpeta(resto.substr(0, fin));
        std::string ruta = (carpeta.empty() ? "." : carpeta) + "/" + nombre;
        if (::access(ruta.c_str(), X_OK) == 0) return ruta;
        if (fin == resto.size()) return {};
        resto.remove_prefix(fin + 1);
    }
}

// The signals the run watches are blocked and read from a descriptor while it lasts, and a
// child's end is always reported (an inherited SIG_IGN would reap it unseen, status and all).
class SenalesDeLaEjecucion {
  public:
    SenalesDeLaEjecucion() {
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
    SenalesDeLaEjecucion(const SenalesDeLaEjecucion&) = delete;
    SenalesDeLaEjecucion& operator=(const SenalesDeLaEjecucion&) = delete;
    ~SenalesDeLaEjecucion() {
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

struct Preparado {
    std::string ruta;
    std::vector<char*> argv;
    int salida = -1;
    int heredado = -1;
    int aviso = -1;  // where the child writes its errno when it cannot exec; closed by the exec
    const sigset_t* mascara = nullptr;
};

[[noreturn]] void fallar_en_el_hijo(int aviso) {
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(aviso, &error, sizeof error);
    ::_exit(127);
}

// Between fork and exec: system calls only. The child dies with this process (and does not
// start if that already happened), dumps no core, and gets the signal mask it would have had.
[[noreturn]] void en_el_hijo(const Preparado& p, pid_t padre) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != padre) ::_exit(127);
    const rlimit sin_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &sin_core);
    int nulo = ::open("/dev/null", O_RDONLY);
    if (nulo < 0 || ::dup2(nulo, 0) < 0 || ::dup2(p.salida, 1) < 0 || ::dup2(p.salida, 2) < 0)
        fallar_en_el_hijo(p.aviso);
    if (p.heredado == descriptor_heredado) {
        if (::fcntl(p.heredado, F_SETFD, 0) < 0) fallar_en_el_hijo(p.aviso);
    } else if (p.heredado >= 0 && ::dup2(p.heredado, descriptor_heredado) < 0) {
        fallar_en_el_hijo(p.aviso);
    }
    ::sigprocmask(SIG_SETMASK, p.mascara, nullptr);
    ::execve(p.ruta.c_str(), p.argv.data(), environ);
    fallar_en_el_hijo(p.aviso);
}

// The errno the child could not exec with (an argument list too long...), 0 once it has.
int error_del_hijo(Descriptor aviso) {
    int error = 0;
    ssize_t n = 0;
    while ((n = ::read(aviso.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void anadir(std::string& salida, const char* bloque, ssize_t n) {
    salida.append(bloque, static_cast<std::size_t>(n));
    if (salida.size() > salida_maxima) salida.erase(0, salida.size() - salida_maxima);
}

// What is in the pipe now, without waiting for more: whatever the program wrote before it
// exited is there already. At most what is kept, for another writer may still be writing.
void leer_lo_que_hay(int fd, std::string& salida) {
    char bloque[4096];
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::size_t leido = 0;
    ssize_t n = 0;
    while (leido <= salida_maxima &&
           ((n = ::read(fd, bloque, sizeof bloque)) > 0 || (n < 0 && errno == EINTR))) {
        if (n <= 0) continue;
        anadir(salida, bloque, n);
        leido += static_cast<std::size_t>(n);
    }
}

class Espera {
  public:
    Espera(pid_t pid, Descriptor lectura, SenalesDeLaEjecucion& senales, std::uint64_t limite)
        : pid_(pid), lectura_(std::move(lectura)), senales_(senales), limite_(limite) {}

    // Until the program exits or the deadline passes.
    void hasta_el_final(Ejecucion& e) {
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
            if (cuantos == 2 && p[1].revents != 0) leer(e);
        }
        if (lectura_.valido()) leer_lo_que_hay(lectura_.get(), e.salida);
        if (!salio_) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &estado_, 0) < 0 && errno == EINTR) {
            }
        }
        atender_senales(e);
        e.a_tiempo = salio_;
        if (salio_ && WIFEXITED(estado_)) e.estado = WEXITSTATUS(estado_);
    }

  private:
    void leer(Ejecucion& e) {
        char bloque[4096];
        ssize_t n = ::read(lectura_.get(), bloque, sizeof bloque);
        if (n > 0)
            anadir(e.salida, bloque, n);
        else if (n == 0 || errno != EINTR)
            lectura_.cerrar();
    }

    void atender_senales(Ejecucion& e) {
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
    SenalesDeLaEjecucion& senales_;
    std::uint64_t limite_;
    bool salio_ = false;
    int estado_ = 0;
};

}  // namespace

Ejecucion ejecutar(const std::vector<std::string>& argumentos, int heredado,
                   std::uint64_t espera_us) {
    Ejecucion e;
    const std::uint64_t limite = microsegundos(CLOCK_MONOTONIC) + espera_us;
    Preparado p{buscar_en_path(argumentos.at(0)), {}, -1, heredado, -1, nullptr};
    if (p.ruta.empty()) {
        e.error_al_empezar = ENOENT;
        e.fallo = std::strerror(ENOENT);
        return e;
    }
    int extremos[2];
    int avisos[2];
    if (::pipe2(extremos, O_CLOEXEC) != 0) {
        e.error_al_empezar = errno;
        e.fallo = std::strerror(errno);
        return e;
    }
    Descriptor lectura(extremos[0]);
    Descriptor escritura(extremos[1]);
    if (::pipe2(avisos, O_CLOEXEC) != 0) {
        e.error_al_empezar = errno;
        e.fallo = std::strerror(errno);
        return e;
    }
    Descriptor aviso_leido(avisos[0]);
    Descriptor aviso(avisos[1]);
    p.salida = escritura.get();
    p.aviso = aviso.get();
    p.argv.reserve(argumentos.size() + 1);
    for (const std::string& a : argumentos) p.argv.push_back(const_cast<char*>(a.c_str()));
    p.argv.push_back(nullptr);

    SenalesDeLaEjecucion senales;
    p.mascara = &senales.antes();
    const pid_t padre = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) en_el_hijo(p, padre);
    if (pid < 0) {
        e.error_al_empezar = errno;
        e.fallo = std::strerror(errno);
        return e;
    }
    escritura.cerrar();
    aviso.cerrar();
    if (int error = error_del_hijo(std::move(aviso_leido)); error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        e.error_al_empezar = error;
        e.fallo = std::strerror(error);
        return e;
    }
    Espera(pid, std::move(lectura), senales, limite).hasta_el_final(e);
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
