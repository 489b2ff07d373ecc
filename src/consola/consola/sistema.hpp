// The backend of the platform the program was built for.
#pragma once

#include "consola/plataforma.hpp"

namespace consola {

// The real console of this machine, set up for the program (raw keyboard, signals that
// restore it). Without a terminal to run in, the process ends here with a message.
Plataforma& sistema();

}  // namespace consola
