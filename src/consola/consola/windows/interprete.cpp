/*
 * Converts the command line to UTF-16 and returns what _wsystem gives for it, unchanged.
 */
#include "consola/windows/interprete.hpp"

#include <cstdlib>
#include <string>

#include "texto/windows/texto.hpp"

namespace consola {

using texto::a_utf16;

int ejecutar_orden(std::string_view linea) {
    std::wstring orden = a_utf16(linea);
    return _wsystem(orden.c_str());
}

}  // namespace consola
