#include "texto/windows/texto.hpp"

#include <windows.h>

namespace texto {

namespace {

std::wstring utf16_de(std::string_view texto, UINT pagina) {
    // The API treats a length of zero as an error, so empty text is answered here.
    if (texto.empty()) return {};
    int largo = static_cast<int>(texto.size());
    int n = MultiByteToWideChar(pagina, 0, texto.data(), largo, nullptr, 0);
    if (n <= 0) return {};
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(pagina, 0, texto.data(), largo, r.data(), n);
    return r;
}

}  // namespace

std::wstring utf16_de_utf8(std::string_view utf8) {
    return utf16_de(utf8, CP_UTF8);
}

std::string utf8_de_utf16(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    int largo = static_cast<int>(utf16.size());
    // Given an explicit length, the API adds no terminating null, so n counts the text alone.
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), largo, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), largo, r.data(), n, nullptr, nullptr);
    return r;
}

std::string utf8_de_ansi(std::string_view ansi) {
    return utf8_de_utf16(utf16_de(ansi, CP_ACP));
}

}  // namespace texto
