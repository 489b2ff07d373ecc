// The program's command line: a run takes no arguments, and the conventions every command-line
// program honours (--version, --help) are answered without a terminal, before anything is drawn.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace argumentos {

// The platform whose conventions the answers follow: the help option ("/?" on Windows), the
// environment that matters and the exit statuses a shell sees differ between them.
enum class Sistema { posix, windows };

struct Resultado {
    int estado = 0;
    std::string salida;  // for standard output, UTF-8
    std::string error;   // for standard error, UTF-8
};

// Nothing for a run with no arguments, which goes on to the screens.
std::optional<Resultado> responder(const std::vector<std::string>& argumentos, Sistema sistema);

// What is answered instead when the answer for standard output could not be written: success
// is not claimed for a version or a help nobody got.
Resultado salida_perdida();

}  // namespace argumentos
