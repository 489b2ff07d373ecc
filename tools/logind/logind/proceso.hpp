// Another program run to its end within a bound: its standard input closed, so it can never
// stop to ask for anything, and what it writes on standard output and error read as one text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "descriptores/descriptores.hpp"

namespace logind {

using consola::Descriptor;

struct Ejecucion {
    bool a_tiempo = false;  // it ended by itself within the bound
    int estado = -1;        // its exit status, when it exited
    std::string salida;     // standard output and error, interleaved as written (the last 64 KiB)
    std::string fallo;      // why it could not be started, empty when it was
};

// `argumentos[0]` found on PATH. `heredado`, when not negative, is a descriptor the program gets
// as its descriptor 3. Past `espera_us` it is killed and `a_tiempo` is false. It stays in this
// process group, so whatever ends the group ends it too.
Ejecucion ejecutar(const std::vector<std::string>& argumentos, int heredado,
                   std::uint64_t espera_us);

}  // namespace logind
