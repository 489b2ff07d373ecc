// The command interpreter on POSIX: $COMSPEC, or the stand-in durmar-cmd installed beside the
// program, run directly with no shell in between.
#pragma once

#include <string>
#include <string_view>

#include "consola/plataforma.hpp"

namespace consola {

// $COMSPEC when set, else durmar-cmd in the directory of the running executable.
std::string interprete_del_entorno();

// Runs `interprete /c <linea>` with the CP850 line as UTF-8 and waits for it. The command reads
// no keyboard (its standard input is /dev/null, so keys typed meanwhile stay for the program);
// what it writes to its standard output and error comes back as CP850. A command ended by a
// signal gives 128 + the signal; one that cannot be started gives 127 and says so.
Ejecucion ejecutar_con(const std::string& interprete, std::string_view linea);

}  // namespace consola
