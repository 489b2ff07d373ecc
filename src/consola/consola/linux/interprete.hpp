// The command interpreter on Linux: $COMSPEC, or the one installed beside the program (the
// alternative that the packages choose, else the stand-in durmar-cmd), run directly with no
// shell in between.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "comandos/canal.hpp"
#include "consola/plataforma.hpp"

namespace consola {

// $COMSPEC when set, else the interpreter beside the running executable.
std::string interprete_del_entorno();

// In the program's folder `carpeta`: the link durmar-interprete, which Debian's alternatives
// point at durmar-logind or at the stand-in, where the packages made one; else (a build tree,
// a plain install) the stand-in durmar-cmd.
std::string interprete_junto_a(const std::filesystem::path& carpeta);

// The keyboard watched while a command runs: every piece the terminal sends goes to
// `al_teclear`, which answers whether it held a Ctrl+C.
struct Vigia {
    int teclado = -1;
    std::function<bool(std::string_view)> al_teclear;
};

struct Corrida {
    enum class Fin {
        hecha,            // the interpreter exited (or died); `ejecucion` says how
        interrumpida,     // Ctrl+C: the interpreter's process group was sent SIGINT
        sin_descriptores  // no descriptor was left to start it
    };
    Fin fin = Fin::hecha;
    Ejecucion ejecucion;
    // What the interpreter said it is on the side channel (comandos/canal.hpp), which every run
    // offers it.
    comandos::canal::Clase clase = comandos::canal::Clase::desconocida;
};

// Runs `interprete /c <linea>` with the CP850 line as UTF-8, in a process group of its own, and
// waits for it. The command reads no keyboard (its standard input is /dev/null, so keys typed
// meanwhile stay for the program); what it writes to its standard output and error comes back
// as CP850, at most its last 64 KiB, from the start of a line. The wait ends when the
// interpreter itself has exited, with what was written by then: a child it left behind holding
// the output does not hold the program. A command ended by a signal gives 128 + the signal; one
// that cannot be started gives 127 and says so. An interpreter that stops (touching the
// terminal from its background group stops it, SIGTTIN or SIGTTOU) would be waited for without
// end: its group is killed, and it gives 128 + the stop signal and a line that says so.
Corrida ejecutar_con(const std::string& interprete, std::string_view linea,
                     const Vigia* vigia = nullptr);

// What the interpreter is, asked without a line: it is run with no arguments and nothing on its
// standard input, where a command interpreter has nothing to carry out, and only the side
// channel is listened to. One that has not ended within `plazo` is ended, its group with it; what
// it wrote on the channel before then still counts, and silence is unknown. What it prints is
// dropped.
comandos::canal::Clase clase_de(const std::string& interprete,
                                std::chrono::milliseconds plazo = std::chrono::seconds(2));

// As ejecutar_con, with DURMAR_ENSAYO=1 in the interpreter's environment: for an interpreter
// that said it rehearses (clase_de), a rehearsal of the line.
Corrida ensayar_con(const std::string& interprete, std::string_view linea,
                    const Vigia* vigia = nullptr);

// Sends `senal` to the process group of the command that runs now, if one does, so that what
// ends the program does not leave the command running unseen. Async-signal-safe: for the
// handlers of the signals that end the program.
void acabar_la_orden_en_curso(int senal);

}  // namespace consola
