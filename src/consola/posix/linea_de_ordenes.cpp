/*
 * Gives the arguments without the program's name and writes text to the standard streams, flushing
 * after each write so that it is not left in a buffer.
 */
#include "consola/linea_de_ordenes.hpp"

#include <cstdio>

namespace consola {

namespace {

void escribir(std::FILE* flujo, std::string_view texto) {
    std::fwrite(texto.data(), 1, texto.size(), flujo);
    std::fflush(flujo);
}

}  // namespace

std::vector<std::string> argumentos(int argc, char** argv) {
    // With argc at 0 there is no name to skip, and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool linea_de_windows() {
    return false;
}

void escribir_salida(std::string_view texto) {
    escribir(stdout, texto);
}
void escribir_error(std::string_view texto) {
    escribir(stderr, texto);
}

}  // namespace consola
