/*
 * Converts the command line's arguments to UTF-8 and writes text to standard output and standard
 * error. `escribir` serves both streams and picks the console or the byte route by whether the
 * handle has a console mode.
 */
#include "consola/linea_de_ordenes.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace consola {

namespace {

// The first call only measures and the second fills the buffer; a failed or empty conversion
// yields an empty string.
std::wstring en_utf16(std::string_view texto, UINT pagina) {
    int n =
        MultiByteToWideChar(pagina, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    MultiByteToWideChar(pagina, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n);
    return r;
}

std::string en_utf8(std::wstring_view texto) {
    int n = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr,
                                0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n,
                        nullptr, nullptr);
    return r;
}

// On a console the text goes as characters, so its accents show whatever the code page;
// redirected, it goes as UTF-8 bytes.
bool escribir(DWORD cual, std::FILE* flujo, std::string_view texto) {
    HANDLE h = GetStdHandle(cual);
    DWORD modo = 0;
    // `GetConsoleMode` fails on a file or a pipe, which is how redirection is detected.
    if (GetConsoleMode(h, &modo)) {
        std::wstring w = en_utf16(texto, CP_UTF8);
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
    // Starts at 1 to leave out the program's name, and goes through UTF-16 because Windows
    // converts code pages only to and from it.
    for (int i = 1; i < argc; ++i) r.push_back(en_utf8(en_utf16(argv[i], CP_ACP)));
    return r;
}

bool linea_de_windows() {
    return true;
}

bool escribir_salida(std::string_view texto) {
    bool escrita = escribir(STD_OUTPUT_HANDLE, stdout, texto);
    // Closing reports write errors that surface late, so this must be the last output to `stdout`.
    return std::fclose(stdout) == 0 && escrita;
}
void escribir_error(std::string_view texto) {
    escribir(STD_ERROR_HANDLE, stderr, texto);
}

}  // namespace consola
