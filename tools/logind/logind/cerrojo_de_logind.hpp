// One run at a time per logind: the lock held from reading what is pending to reading back what
// was scheduled, so that runs started together cannot each see nothing pending and each
// schedule, with logind keeping only the last. Only a help: the read-back after a schedule
// still tells ours from another's when the lock could not be had.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "fontaneria/cerrojo_de_archivo.hpp"

namespace logind {

class CerrojoDeLogind {
  public:
    // Waits at most `espera` for the lock of `clave` (the bus address of this computer's
    // logind, or the remote host). Empty when held, else why not, in Spanish: the caller goes
    // on without it, as any process may hold the file or put something else at its name.
    std::string tomar(std::string_view clave, std::chrono::seconds espera);

  private:
    fontaneria::CerrojoDeArchivo cerrojo_;
};

// The lock file's name for a key: the same for every user of this computer.
std::string nombre_de_cerrojo(std::string_view clave);

}  // namespace logind
