// The arguments a process was started with, after its own name, as main receives them on Linux.
#pragma once

#include <string>
#include <vector>

namespace linea_de_ordenes {

// Any caller of execve may pass an empty argv, with no name in it either: then there are none.
inline std::vector<std::string> argumentos_tras_el_nombre(int argc, char** argv) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace linea_de_ordenes
