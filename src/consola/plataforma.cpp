/*
 * Text mode drops carriage returns and stops at the first 0x1A byte; binary mode copies the bytes
 * whole.
 */
#include "consola/plataforma.hpp"

namespace consola {

std::string segun_modo(std::string_view bytes, Modo modo) {
    if (modo == Modo::binario) return std::string(bytes);
    std::string texto;
    texto.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\x1A') break;
        if (c != '\r') texto.push_back(c);
    }
    return texto;
}

}  // namespace consola
