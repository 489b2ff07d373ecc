// The process's command line and its standard streams, for what is answered before the console
// is taken: they work without a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linea_de_ordenes {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> argumentos(int argc, char** argv);
// Whether the conventions of the command line are Windows' ("/?") rather than POSIX ones.
bool linea_de_windows();

// UTF-8 text to standard output or standard error, as this platform shows it there.
// Standard output is closed after it, so that what is lost only at the close is seen too:
// false when any of it did not get there (a full disk, a closed descriptor).
bool escribir_salida(std::string_view texto);
void escribir_error(std::string_view texto);

}  // namespace linea_de_ordenes
