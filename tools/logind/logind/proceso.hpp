// Another program run to its end within a bound: its standard input closed, so it can never
// stop to ask for anything, and what it writes on standard output and error read as one text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "descriptores/descriptores.hpp"

namespace logind {

using descriptores::Descriptor;

struct ProcesoAcabado {
    bool a_tiempo = false;  // it exited by itself within the bound
    int estado = -1;        // its exit status, when it exited
    int senal = 0;          // the ending signal this process got meanwhile and passed on to it
    std::string salida;     // standard output and error, interleaved as written (the last 64 KiB)
    std::string fallo;      // why it could not be started, empty when it was
    int error_al_empezar = 0;  // errno of that failure
};

// `argumentos[0]` found on PATH. `heredado`, when not negative, is a descriptor the program gets
// as its descriptor 3. The bound covers the whole run: past `espera_us` it is killed and
// `a_tiempo` is false. Its own exit ends the run, whoever else still holds its output. It stays
// in this process group, dies with this process, and dumps no core. SIGTERM, SIGINT or SIGHUP
// sent meanwhile are passed on to it and it is given a moment to end; the signal is then kept
// for `acabar_por_la_senal_recibida`.
ProcesoAcabado ejecutar(const std::vector<std::string>& argumentos, int heredado,
                        std::uint64_t espera_us);

// Ends this process by the signal a run passed on, now that its answer has been written; returns
// when none came.
void acabar_por_la_senal_recibida();

}  // namespace logind
