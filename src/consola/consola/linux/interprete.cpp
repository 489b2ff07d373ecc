#include "consola/linux/interprete.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "descriptores/descriptores.hpp"
#include "fontaneria/hijo.hpp"
#include "fontaneria/senales_retenidas.hpp"
#include "texto/cp850.hpp"
#include "texto/utf8.hpp"

namespace consola {

using texto::a_utf8;
using texto::continua_caracter;
using texto::desde_utf8;

using descriptores::Descriptor;
using descriptores::sin_descriptores;

namespace {

Corrida resultado(int estado, std::string salida) {
    Corrida c;
    c.ejecucion.estado = estado;
    c.ejecucion.salida = std::move(salida);
    return c;
}

// What the screen can show of a command's output is its end (64 KiB is far more than the
// 80x25 cells can show): the rest is read and dropped, so an interpreter that writes without
// end neither scrolls for hours. A cut output starts with the line break before its first
// whole line, which lands in column 1 as it did, or failing one, at a whole UTF-8 character.
std::string lo_que_se_muestra(fontaneria::UltimaSalida salida) {
    const bool recortada = salida.recortada();
    std::string texto = std::move(salida).texto();
    if (!recortada) return texto;
    std::size_t desde = texto.find('\n');
    if (desde == std::string::npos)
        desde = static_cast<std::size_t>(
            std::find_if_not(texto.begin(), texto.end(), continua_caracter) - texto.begin());
    texto.erase(0, desde);
    return texto;
}

// The process group of the command that runs, for the handlers; 0 when none does.
constinit volatile sig_atomic_t grupo_en_curso = 0;

struct Final {
    int estado = 0;
    int parada = 0;  // the signal that stopped it, when it was stopped and then ended here
};

// Reaps the interpreter. Once it is reaped its pid, which is its group's id, is free for any new
// process to take, and a signal to that group could reach another program's: so the handlers
// forget the group first, while the zombie still keeps the id from being reused.
void enterrar(pid_t pid) {
    grupo_en_curso = 0;
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
}

// Killed whole: a stopped process takes no other signal until it is continued.
Final acabar_parada(pid_t pid, int senal) {
    ::kill(-pid, SIGKILL);
    enterrar(pid);
    return {128 + senal, senal};
}

// The interpreter's end once it has exited, died or stopped, without waiting. It is looked at
// first and reaped only then (WNOWAIT), so that its group is forgotten in between.
std::optional<Final> recoger(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) !=
        0) {
        if (errno == EINTR) return std::nullopt;
        grupo_en_curso = 0;
        return Final{127};
    }
    if (info.si_pid == 0) return std::nullopt;
    switch (info.si_code) {
        case CLD_EXITED:
            enterrar(pid);
            return Final{info.si_status};
        case CLD_KILLED:
        case CLD_DUMPED:
            enterrar(pid);
            return Final{128 + info.si_status};
        case CLD_STOPPED:
        case CLD_TRAPPED:
            return acabar_parada(pid, info.si_status);
        default:
            return std::nullopt;
    }
}

std::string por_que_paro(int senal) {
    std::string causa = senal == SIGTTIN   ? "al querer leer de la terminal (SIGTTIN)"
                        : senal == SIGTTOU ? "al querer escribir en la terminal o cambiar sus "
                                             "modos (SIGTTOU)"
                                           : "por la señal " + std::to_string(senal);
    return "El intérprete de órdenes se detuvo " + causa + " y se ha terminado.\n";
}

extern "C" void al_terminar_hijo(int) {}

// While a command runs, SIGCHLD is blocked but for the waits, which it wakes: its end cannot
// slip in between a look at the child and the next wait.
class AvisoDeFin {
  public:
    AvisoDeFin() {
        struct sigaction accion {};
        accion.sa_handler = al_terminar_hijo;  // a stop wakes the wait too
        sigemptyset(&accion.sa_mask);
        ::sigaction(SIGCHLD, &accion, &anterior_);
        sigset_t hijo;
        sigemptyset(&hijo);
        sigaddset(&hijo, SIGCHLD);
        ::sigprocmask(SIG_BLOCK, &hijo, &mascara_);
        en_la_espera_ = mascara_;
        sigdelset(&en_la_espera_, SIGCHLD);
    }
    ~AvisoDeFin() {
        ::sigprocmask(SIG_SETMASK, &mascara_, nullptr);
        ::sigaction(SIGCHLD, &anterior_, nullptr);
    }
    AvisoDeFin(const AvisoDeFin&) = delete;
    AvisoDeFin& operator=(const AvisoDeFin&) = delete;
    const sigset_t& en_la_espera() const { return en_la_espera_; }

  private:
    struct sigaction anterior_ {};
    sigset_t mascara_{};
    sigset_t en_la_espera_{};
};

// What the interpreter said on the side channel by the time it ended: a line, never more.
comandos::canal::Clase lo_dicho(int canal) {
    int hay = 0;
    if (::ioctl(canal, FIONREAD, &hay) != 0 || hay <= 0) return comandos::canal::Clase::desconocida;
    char b[64];
    ssize_t n = ::read(canal, b, sizeof b);
    if (n <= 0) return comandos::canal::Clase::desconocida;
    return comandos::canal::clase_de({b, static_cast<std::size_t>(n)});
}

using Reloj = std::chrono::steady_clock;

// The wait's timeout for ppoll: none without a deadline, else what is left of it.
std::optional<timespec> hasta(std::optional<Reloj::time_point> plazo) {
    if (!plazo) return std::nullopt;
    auto queda = std::max(Reloj::duration::zero(), *plazo - Reloj::now());
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(queda).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// Waits for the interpreter's end, reading its output and watching the keyboard meanwhile. Past
// `plazo` it is ended, its group with it.
Corrida esperar(pid_t pid, int tubo, int canal, const Vigia* vigia, const AvisoDeFin& aviso,
                std::optional<Reloj::time_point> plazo) {
    fontaneria::UltimaSalida salida;
    for (;;) {
        std::optional<Final> final = recoger(pid);
        if (!final && plazo && Reloj::now() >= *plazo) final = acabar_parada(pid, SIGKILL);
        if (final) {
            if (tubo >= 0) salida.tomar_lo_que_hay(tubo);
            // A line of the program's own, at the start of a line.
            if (final->parada != 0 && final->parada != SIGKILL) {
                if (!salida.al_principio_de_linea()) salida.tomar("\n");
                salida.tomar(por_que_paro(final->parada));
            }
            Corrida c = resultado(final->estado, desde_utf8(lo_que_se_muestra(std::move(salida))));
            c.clase = lo_dicho(canal);
            return c;
        }
        pollfd p[2] = {{tubo, POLLIN, 0}, {vigia ? vigia->teclado : -1, POLLIN, 0}};
        std::optional<timespec> espera = hasta(plazo);
        if (::ppoll(p, 2, espera ? &*espera : nullptr, &aviso.en_la_espera()) <= 0) continue;
        if (p[0].revents != 0 && !salida.leer(tubo)) tubo = -1;
        if (vigia == nullptr || p[1].revents == 0) continue;
        char b[256];
        ssize_t n = ::read(vigia->teclado, b, sizeof b);
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) vigia = nullptr;
        if (n > 0 && vigia->al_teclear({b, static_cast<std::size_t>(n)})) {
            ::kill(-pid, SIGINT);
            Corrida c;
            c.fin = Corrida::Fin::interrumpida;
            return c;
        }
    }
}

// The command's group, known to the handlers for as long as the command is waited for.
class OrdenEnCurso {
  public:
    explicit OrdenEnCurso(pid_t grupo) { grupo_en_curso = grupo; }
    ~OrdenEnCurso() { grupo_en_curso = 0; }
    OrdenEnCurso(const OrdenEnCurso&) = delete;
    OrdenEnCurso& operator=(const OrdenEnCurso&) = delete;
};

}  // namespace

void acabar_la_orden_en_curso(int senal) {
    pid_t grupo = grupo_en_curso;
    if (grupo > 0) ::kill(-grupo, senal);
}

std::string interprete_junto_a(const std::filesystem::path& carpeta) {
    std::filesystem::path alternativa = carpeta / "durmar-interprete";
    std::error_code error;
    // Only Debian's alternatives make this link, so only an installed package has it; one that
    // leads nowhere is still taken, since a failure that names it says what is wrong where
    // falling back to the simulation would hide it.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(alternativa, error))) {
        return alternativa.string();
    }
    return (carpeta / "durmar-cmd").string();
}

std::string interprete_del_entorno() {
    const char* comspec = std::getenv("COMSPEC");
    if (comspec != nullptr && *comspec != '\0') return comspec;
    std::error_code error;
    std::filesystem::path yo = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "durmar-cmd";
    return interprete_junto_a(yo.parent_path());
}

namespace {

// How the interpreter is started besides its arguments.
struct Peticion {
    bool ensayo = false;                     // DURMAR_ENSAYO=1 in its environment
    bool con_salida = true;                  // what it prints comes back; else it goes to /dev/null
    std::optional<Reloj::time_point> plazo;  // when it is ended if it has not ended
};

// The program's environment, with the side channel named and, for a rehearsal, asked for one
// whatever the user's own DURMAR_ENSAYO says.
std::vector<std::string> entorno_para(const Peticion& p) {
    const std::string canal = std::string(comandos::canal::variable) + "=";
    std::vector<std::string> entorno;
    for (char** v = environ; *v != nullptr; ++v) {
        std::string_view e(*v);
        if (e.starts_with(canal) || (p.ensayo && e.starts_with("DURMAR_ENSAYO="))) continue;
        entorno.emplace_back(e);
    }
    entorno.push_back(canal + std::to_string(comandos::canal::descriptor));
    if (p.ensayo) entorno.emplace_back("DURMAR_ENSAYO=1");
    return entorno;
}

// The child starts with the signals the program handles back at their defaults, none blocked,
// in a process group of its own, which Ctrl+C ends whole, and with the side channel at the
// descriptor the channel's variable names.
fontaneria::Arranque arranque_para(const std::string& interprete,
                                   std::vector<std::string> argumentos, const Peticion& peticion,
                                   int salida, int canal) {
    static_assert(comandos::canal::descriptor == 3, "the child's third descriptor");
    fontaneria::Arranque a;
    a.argumentos = std::move(argumentos);
    a.argumentos.insert(a.argumentos.begin(), interprete);
    a.entorno = entorno_para(peticion);
    a.salida = peticion.con_salida ? salida : -1;
    a.tercero = canal;
    a.grupo_propio = true;
    a.a_defecto = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGWINCH, SIGPIPE, SIGCHLD};
    sigemptyset(&a.mascara);
    return a;
}

Corrida sin_arrancar(int error, const std::string& que) {
    Corrida c = resultado(127, desde_utf8(que));
    if (sin_descriptores(error)) c.fin = Corrida::Fin::sin_descriptores;
    return c;
}

Corrida correr(const std::string& interprete, std::vector<std::string> argumentos,
               const Peticion& peticion, const Vigia* vigia) {
    int extremos[2];
    if (::pipe2(extremos, O_CLOEXEC) != 0)
        return sin_arrancar(errno, "No se pudo ejecutar la orden.\n");
    Descriptor lectura(extremos[0]);
    Descriptor escritura(extremos[1]);
    ::fcntl(lectura.get(), F_SETFL, ::fcntl(lectura.get(), F_GETFL) | O_NONBLOCK);
    int canales[2];
    if (::pipe2(canales, O_CLOEXEC | O_NONBLOCK) != 0)
        return sin_arrancar(errno, "No se pudo ejecutar la orden.\n");
    Descriptor canal(canales[0]);
    Descriptor canal_del_hijo(canales[1]);

    const fontaneria::Arranque arranque = arranque_para(interprete, std::move(argumentos), peticion,
                                                        escritura.get(), canal_del_hijo.get());
    AvisoDeFin aviso;
    fontaneria::Arrancado arrancado;
    std::optional<OrdenEnCurso> en_curso;
    {
        // Whatever comes from outside waits until the command's group is known to the
        // handlers, so that nothing ends the program with the command started and unseen.
        fontaneria::SenalesRetenidas retenidas;
        arrancado = fontaneria::arrancar(arranque);
        if (arrancado.error == 0) en_curso.emplace(arrancado.pid);
    }
    // Only the interpreter may hold the write ends, or their end would never be read.
    escritura.cerrar();
    canal_del_hijo.cerrar();

    if (arrancado.error != 0)
        return sin_arrancar(arrancado.error,
                            "No se pudo ejecutar el intérprete de órdenes " + interprete + "\n");
    return esperar(arrancado.pid, lectura.get(), canal.get(), vigia, aviso, peticion.plazo);
}

}  // namespace

Corrida ejecutar_con(const std::string& interprete, std::string_view linea, const Vigia* vigia) {
    return correr(interprete, {"/c", a_utf8(linea)}, Peticion{}, vigia);
}

Corrida ensayar_con(const std::string& interprete, std::string_view linea, const Vigia* vigia) {
    Peticion ensayo;
    ensayo.ensayo = true;
    return correr(interprete, {"/c", a_utf8(linea)}, ensayo, vigia);
}

comandos::canal::Clase clase_de(const std::string& interprete, std::chrono::milliseconds plazo) {
    Peticion pregunta;
    pregunta.con_salida = false;
    pregunta.plazo = Reloj::now() + plazo;
    return correr(interprete, {}, pregunta, nullptr).clase;
}

}  // namespace consola
