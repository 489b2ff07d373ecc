// An exclusive lock on a file shared by several processes: flock's, which closing the
// descriptor releases, so a run that dies cannot leave it held. Waiting for it is bounded: a
// process stopped while it holds it (Ctrl+Z, a debugger), or any process that opened the file,
// must not keep the next run waiting for ever.
#pragma once

#include <chrono>

#include "descriptores/descriptores.hpp"

namespace fontaneria {

// Whose lock file may be used: any owner where only the user can write in its folder, root or
// the caller alone where every user can, as what another user put at its name is theirs.
enum class DuenoDelCerrojo { cualquiera, root_o_este_usuario };

enum class TomaDelCerrojo {
    tomado,
    ocupado,  // another process held it for the whole wait
    ajeno,    // not a regular file, or not of an owner allowed: not waited on
    fallido,  // flock refused it: errno says why
};

class CerrojoDeArchivo {
  public:
    // Takes the lock on `archivo`, asked again every 10 ms for `espera` at most (flock cannot be
    // told how long to wait); the lock is held, and the file open, for as long as this lives.
    TomaDelCerrojo tomar(descriptores::Descriptor archivo, DuenoDelCerrojo dueno,
                         std::chrono::steady_clock::duration espera);

  private:
    descriptores::Descriptor archivo_;
};

}  // namespace fontaneria
