// The signals: each one that ends the program restores the terminal and ends the command that
// runs, a stop hands the terminal back, a fault still kills, a stalled terminal blocks nothing.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "carpeta_temporal.hpp"
#include "casos.hpp"
#include "consola/linux/modo_crudo.hpp"
#include "consola/linux/terminal.hpp"
#include "terminal_de_prueba.hpp"

namespace {

struct SenalDeFuera {
    const char* nombre;
    int senal;
};

class SenalesDeFuera : public ::testing::TestWithParam<SenalDeFuera> {};

TEST_P(SenalesDeFuera, RestauranYTerminanPorEsaSenal) {
    const int senal = GetParam().senal;
    Sesion s([] {
        empezar("ESPERA");
        consola::delay(10000);
        consola::terminar(0);
    });
    ASSERT_TRUE(s.esperar_texto("ESPERA"));
    ::kill(s.pid(), senal);
    int estado = s.esperar_fin();
    EXPECT_TRUE(por_senal(estado, senal)) << "status " << estado;
    EXPECT_TRUE(termina_restaurado(s));
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, SenalesDeFuera,
    ::testing::Values(SenalDeFuera{"sigterm", SIGTERM}, SenalDeFuera{"sighup", SIGHUP},
                      SenalDeFuera{"sigint", SIGINT}, SenalDeFuera{"sigquit", SIGQUIT},
                      SenalDeFuera{"sigusr1", SIGUSR1}, SenalDeFuera{"sigusr2", SIGUSR2},
                      SenalDeFuera{"sigalrm", SIGALRM}, SenalDeFuera{"sigpipe", SIGPIPE},
                      SenalDeFuera{"sigxcpu", SIGXCPU}, SenalDeFuera{"sigvtalrm", SIGVTALRM},
                      SenalDeFuera{"sigrtmin_mas_3", SIGRTMIN + 3}),
    prueba::por_nombre);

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

// A real fault of the program's own, not a signal sent: the terminal is restored and the
// process still dies of it. Under the sanitizers a segmentation fault is theirs to report: the
// report follows the restore and ends the process instead.
struct FalloPropio {
    const char* nombre;
    int senal;
    void (*fallar)();
    bool lo_informan_los_sanitizadores;
};

class FallosPropios : public ::testing::TestWithParam<FalloPropio> {};

TEST_P(FallosPropios, RestauranYMuerenDeEl) {
    const FalloPropio& caso = GetParam();
    Sesion s([&caso] {
        rlimit sin_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &sin_core);
        empezar("FALLO");
        consola::getch();
        caso.fallar();
    });
    ASSERT_TRUE(s.esperar_texto("FALLO"));
    s.teclear(" ");
    int estado = s.esperar_fin();
#ifdef __SANITIZE_ADDRESS__
    if (caso.lo_informan_los_sanitizadores) {
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) != 0) << estado;
        EXPECT_NE(s.salida().find(restauracion), std::string::npos) << legible(s.salida());
        EXPECT_TRUE(mismos_modos(s.antes(), s.ahora()));
        return;
    }
#endif
    EXPECT_TRUE(por_senal(estado, caso.senal)) << estado;
    EXPECT_TRUE(termina_restaurado(s));
}

void escribir_en_pagina_protegida() {
    void* pagina = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(pagina) = 1;
}

INSTANTIATE_TEST_SUITE_P(Terminal, FallosPropios,
                         ::testing::Values(FalloPropio{"fallo_de_segmentacion", SIGSEGV,
                                                       escribir_en_pagina_protegida, true},
                                           FalloPropio{"abort", SIGABRT, [] { std::abort(); },
                                                       false}),
                         prueba::por_nombre);

// A command interpreter, a shell script that runs `guion` in a folder of its own, where the
// script leaves its own pid and its child's in `pids`.
class OrdenDePrueba {
  public:
    explicit OrdenDePrueba(std::string_view guion) : carpeta_(temporal_.ruta()) {
        comspec_ = (carpeta_ / "cmd").string();
        std::ofstream(comspec_) << "#!/bin/sh\ncd '" << carpeta_.string() << "'\n" << guion << "\n";
        std::filesystem::permissions(comspec_, std::filesystem::perms::owner_all);
    }
    ~OrdenDePrueba() {
        for (pid_t p : {interprete_, hijo_})
            if (p > 0 && !termino(p)) ::kill(p, SIGKILL);
    }
    OrdenDePrueba(const OrdenDePrueba&) = delete;
    OrdenDePrueba& operator=(const OrdenDePrueba&) = delete;

    const std::string& comspec() const { return comspec_; }
    // Whether the pids were written, within ten seconds.
    bool empezo() {
        std::istringstream pids(esperar_linea(carpeta_ / "pids"));
        return static_cast<bool>(pids >> interprete_ >> hijo_);
    }
    pid_t interprete() const { return interprete_; }
    pid_t hijo() const { return hijo_; }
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
    prueba::CarpetaTemporal temporal_{"durmar-orden"};
    const std::filesystem::path& carpeta_;
    std::string comspec_;
    pid_t interprete_ = 0, hijo_ = 0;
};

// An interpreter that waits on its child for half a minute.
class OrdenLarga : public OrdenDePrueba {
  public:
    OrdenLarga()
        : OrdenDePrueba("sh -c 'echo $PPID $$ > pids.tmp; mv pids.tmp pids; exec sleep 30'") {}
};

// An interpreter that leaves a child behind in its process group and exits at once.
class OrdenQueDejaUnHijo : public OrdenDePrueba {
  public:
    OrdenQueDejaUnHijo()
        : OrdenDePrueba(
              "sleep 30 </dev/null >/dev/null 2>&1 &\necho $$ $! > pids.tmp; mv pids.tmp pids") {}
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

// Runs `proceso`, which the caller traces and has stopped, one system call at a time until
// it returns from the wait4 that reaped `recogido()` (0 while unknown), and leaves it stopped
// there. False if that never happens within five seconds.
bool hasta_que_recoja(pid_t proceso, const std::function<pid_t()>& recogido) {
    long entrada = -1;
    auto limite = Reloj::now() + 5s;
    int senal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, proceso, nullptr, senal) != 0) return false;
        senal = 0;
        int estado = 0;
        pid_t r = 0;
        while ((r = ::waitpid(proceso, &estado, __WALL | WNOHANG)) == 0) {
            if (Reloj::now() > limite) return false;
            std::this_thread::sleep_for(100us);
        }
        if (r < 0 || !WIFSTOPPED(estado)) return false;
        if (WSTOPSIG(estado) != (SIGTRAP | 0x80)) {
            // A signal for it goes on to it as it came; the stop PTRACE_INTERRUPT made, not.
            if (estado >> 16 != PTRACE_EVENT_STOP) senal = WSTOPSIG(estado);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, proceso, sizeof info, &info) <= 0) return false;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) entrada = static_cast<long>(info.entry.nr);
        if (info.op == PTRACE_SYSCALL_INFO_EXIT && entrada == SYS_wait4 && info.exit.rval > 0 &&
            info.exit.rval == recogido())
            return true;
    }
}

// The command's process-group id is known to the handlers only until its interpreter is
// reaped: from then on the id may name another group (pids come round), so what ends the
// program just after sends that group nothing. The child the interpreter left behind in the
// group stands for such a group here: the program is held at the very return of the wait that
// reaped the interpreter, and SIGTERM is delivered there.
TEST(Terminal, ElGrupoDeLaOrdenSeOlvidaAlRecogerElInterprete) {
    OrdenQueDejaUnHijo orden;
    Sesion s([&orden] {
        ::setenv("COMSPEC", orden.comspec().c_str(), 1);
        empezar("ORDEN");
        consola::getch();
        consola::ejecutar("shutdown -a");
        consola::terminar(48);
    });
    ASSERT_TRUE(s.esperar_texto("ORDEN"));
    if (::ptrace(PTRACE_SEIZE, s.pid(), nullptr, PTRACE_O_TRACESYSGOOD) != 0)
        GTEST_SKIP() << "this system lets no process trace its child: " << std::strerror(errno);
    ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, s.pid(), nullptr, 0), 0);
    int estado = 0;
    ASSERT_EQ(::waitpid(s.pid(), &estado, __WALL), s.pid());
    s.teclear("g");
    bool recogido =
        hasta_que_recoja(s.pid(), [&orden] { return orden.empezo() ? orden.interprete() : 0; });
    if (recogido) ::kill(s.pid(), SIGTERM);  // pending, delivered as the wait returns
    ::ptrace(PTRACE_DETACH, s.pid(), nullptr, 0);
    ASSERT_TRUE(recogido) << "the program never reaped its interpreter";
    estado = s.esperar_fin();
    EXPECT_TRUE(por_senal(estado, SIGTERM)) << estado;
    EXPECT_TRUE(termina_restaurado(s));
    ASSERT_GT(orden.hijo(), 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(termino(orden.hijo())) << "the handler signalled the reaped command's group";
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
            for (int y = 1; y <= pantalla::filas; ++y) {
                for (int x = 1; x <= pantalla::columnas; ++x) {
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

// The system call a process is in and its arguments, as /proc tells; empty when it runs.
std::vector<unsigned long> llamada_y_argumentos(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::vector<unsigned long> r;
    long numero = -1;
    if (!(f >> numero) || numero < 0) return r;
    r.push_back(static_cast<unsigned long>(numero));
    std::string arg;
    while (r.size() < 4 && f >> arg) r.push_back(std::stoul(arg, nullptr, 16));
    return r;
}

// Whether the process waits in write(2) to its terminal (descriptor 1) with the restore's bytes.
bool escribe_la_restauracion(pid_t pid) {
    std::vector<unsigned long> l = llamada_y_argumentos(pid);
    return l.size() == 4 && l[0] == SYS_write && l[1] == 1 &&
           l[3] == consola::modo_crudo::al_salir.size();
}

// Whether the process sleeps in poll(2), as the signal handlers' write does between tries.
bool en_una_pausa(pid_t pid) {
    long llamada = llamada_en_curso(pid);
#ifdef SYS_poll
    if (llamada == SYS_poll) return true;
#endif
    return llamada == SYS_ppoll;
}

// What the terminal layer does at the normal end once the last picture is out (the console's
// last flush always writes, so the terminal has to stop taking output just after it).
void salir_con_la_salida_parada() {
    consola::Terminal terminal(STDIN_FILENO, STDOUT_FILENO);
    terminal.escribir("DEVOLVER");
    char tecla = 0;
    while (::read(STDIN_FILENO, &tecla, 1) < 0 && errno == EINTR) {
    }
    ::tcflow(STDOUT_FILENO, TCOOFF);
    terminal.salir(48);
}

void ctrl_c_en_una_pregunta() {
    empezar("DEVOLVER");
    int numero = 0;
    consola::leer_entero(numero);
}

void tecla_y_fin() {
    empezar("DEVOLVER");
    consola::getch();
    consola::terminar(48);
}

struct RestauracionAtascada {
    const char* nombre;
    void (*programa)();
    bool parar_antes;    // the terminal stops taking output before the keys are typed
    const char* teclas;  // what ends the program
    int primera_senal;   // sent first, if any; its handler restores without waiting
};

class TerminalAtascadoAlDevolverlo : public ::testing::TestWithParam<RestauracionAtascada> {};

// The terminal stops taking output just as it is being handed back, so the restore's write
// waits: a signal that comes meanwhile ends the program with the modes as they were.
TEST_P(TerminalAtascadoAlDevolverlo, UnaSenalDuranteLaRestauracionDevuelveLosModos) {
    const RestauracionAtascada& c = GetParam();
    Sesion s(c.programa);
    ASSERT_TRUE(s.esperar_texto("DEVOLVER"));
    if (c.parar_antes) s.parar_salida();
    s.teclear(c.teclas);
    auto limite = Reloj::now() + 5s;
    if (c.primera_senal != 0) {
        ::kill(s.pid(), c.primera_senal);
        while (!en_una_pausa(s.pid()) && Reloj::now() < limite) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(en_una_pausa(s.pid())) << "the handler's write never waited";
    } else {
        while (!escribe_la_restauracion(s.pid()) && Reloj::now() < limite)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(escribe_la_restauracion(s.pid())) << "the restore never waited to write";
    }
    ::kill(s.pid(), SIGTERM);
    std::optional<int> estado = s.esperar_fin_sin_leer(3s);
    ASSERT_TRUE(estado) << "alive 3 s after SIGTERM";
    EXPECT_TRUE(por_senal(*estado, SIGTERM)) << *estado;
    EXPECT_TRUE(mismos_modos(s.antes(), s.ahora())) << "the terminal was left raw";
}

// A stop from outside hands the terminal back from its handler, which waits no longer than a
// fifth of a second for the terminal to take the restore: SIGTERM comes during that wait.
INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalAtascadoAlDevolverlo,
    ::testing::Values(
        RestauracionAtascada{"al_terminar", salir_con_la_salida_parada, false, " ", 0},
        RestauracionAtascada{"tras_ctrl_c_en_una_pregunta", ctrl_c_en_una_pregunta, true, "\x03",
                             0},
        RestauracionAtascada{"sigtstp_y_luego_sigterm", tecla_y_fin, true, "", SIGTSTP}),
    prueba::por_nombre);

}  // namespace
