// Windows' command-line conventions: how a program's one line becomes its arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sustituto {

// The arguments a Windows program finds in its command line, its own name first.
std::vector<std::string> dividir_linea(std::string_view linea);

// The line that dividir_linea splits back into exactly these arguments; nothing when the first
// holds a quote, which no program name on Windows can.
std::optional<std::string> unir_linea(const std::vector<std::string>& argumentos);

}  // namespace sustituto
