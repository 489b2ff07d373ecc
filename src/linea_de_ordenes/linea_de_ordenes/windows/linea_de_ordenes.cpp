#include "linea_de_ordenes/linea_de_ordenes.hpp"

#include <windows.h>

#include <cstdio>

#include "texto/windows/texto.hpp"

namespace linea_de_ordenes {

using texto::utf16_de_utf8;
using texto::utf8_de_ansi;

namespace {

// On a console the text goes as characters, so its accents show whatever the code page;
// redirected, it goes as UTF-8 bytes.
bool escribir(DWORD cual, std::FILE* flujo, std::string_view texto) {
    HANDLE h = GetStdHandle(cual);
    DWORD modo = 0;
    if (GetConsoleMode(h, &modo)) {
        std::wstring w = utf16_de_utf8(texto);
        DWORD escritos = 0;
        return WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &escritos, nullptr) &&
               escritos == w.size();
    }
    std::fwrite(texto.data(), 1, texto.size(), flujo);
    return std::fflush(flujo) == 0 && std::ferror(flujo) == 0;
}

}  // namespace

// The narrow arguments are in the ANSI code page.
std::vector<std::string> argumentos(int argc, char** argv) {
    std::vector<std::string> r;
    for (int i = 1; i < argc; ++i) r.push_back(utf8_de_ansi(argv[i]));
    return r;
}

bool linea_de_windows() {
    return true;
}

bool escribir_salida(std::string_view texto) {
    bool escrita = escribir(STD_OUTPUT_HANDLE, stdout, texto);
    return std::fclose(stdout) == 0 && escrita;
}
void escribir_error(std::string_view texto) {
    escribir(STD_ERROR_HANDLE, stderr, texto);
}

}  // namespace linea_de_ordenes
