// Command lines run by Windows' own command interpreter.
#pragma once

#include <string_view>

namespace consola {

// Runs a CP850 command line through the interpreter, as system() does, and gives its exit
// code. The command writes straight to the console.
int ejecutar_orden(std::string_view linea);

}  // namespace consola
