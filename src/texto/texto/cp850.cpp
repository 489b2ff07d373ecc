#include "texto/cp850.hpp"

namespace texto {

std::uint8_t celda_cp850(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    int codigo = codigo_cp850(c);
    return codigo < 0 ? '?' : static_cast<std::uint8_t>(codigo);
}

std::uint8_t caracter_cp850(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    std::uint8_t b = celda_cp850(c);
    // The lookup gives ☺ as 0x01 and ⌂ as 0x7F, which become '?' here; é, 0x82, passes.
    return b < 0x20 || b == 0x7F ? '?' : b;
}

std::string a_utf8(std::string_view cp850) {
    std::string s;
    s.reserve(cp850.size() * 2);
    for (char b : cp850) poner_utf8(s, glifos_cp850[static_cast<unsigned char>(b)]);
    return s;
}

std::string desde_utf8(std::string_view utf8) {
    std::string s;
    s.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // At least one byte of a non-empty text is read, so the loop ends.
        CaracterUtf8 c = leer_utf8(utf8.substr(i));
        i += c.largo;  // a stray, cut or broken sequence carries no character
        if (c.estado == CaracterUtf8::Estado::completo)
            s.push_back(static_cast<char>(caracter_cp850(c.punto)));
    }
    return s;
}

}  // namespace texto
