#include "linea_de_ordenes/linea_de_ordenes.hpp"

#include <cstdio>

#include "linea_de_ordenes/argumentos_del_proceso.hpp"
#include "texto/linux/juego_de_caracteres.hpp"

namespace linea_de_ordenes {

using texto::JuegoDeCaracteres;

namespace {

// In the locale's character set, as the terminal or the file the user reads it in expects.
bool escribir(std::FILE* flujo, std::string_view utf8) {
    std::string texto = JuegoDeCaracteres::del_proceso().texto(utf8);
    std::fwrite(texto.data(), 1, texto.size(), flujo);
    return std::fflush(flujo) == 0 && std::ferror(flujo) == 0;
}

}  // namespace

std::vector<std::string> argumentos(int argc, char** argv) {
    return argumentos_tras_el_nombre(argc, argv);
}

bool linea_de_windows() {
    return false;
}

// A full disk or a closed descriptor shows at the flush at the latest; some file systems only
// say at the close.
bool escribir_salida(std::string_view texto) {
    bool escrita = escribir(stdout, texto);
    return std::fclose(stdout) == 0 && escrita;
}
void escribir_error(std::string_view texto) {
    escribir(stderr, texto);
}

}  // namespace linea_de_ordenes
