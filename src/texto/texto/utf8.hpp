// UTF-8, as terminals, the sources' texts and Linux command lines write it: the one decoder and
// the one encoder of the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace texto {

// One character read from the front of a UTF-8 text.
struct CaracterUtf8 {
    enum class Estado { completo, incompleto, invalido };
    Estado estado = Estado::incompleto;
    char32_t punto = 0;     // the character, when complete
    std::size_t largo = 0;  // the bytes read: the character's, or those to drop before reading on
};

// Reads the character at the front of `texto`, checked as RFC 3629 asks: no overlong forms, no
// surrogates, nothing above U+10FFFF. A valid start that `texto` ends too soon for is
// `incompleto` (more bytes may finish it). A sequence broken by a byte that cannot come next is
// `invalido`, and `largo` stops before that byte, which starts a character of its own.
constexpr CaracterUtf8 leer_utf8(std::string_view texto) {
    using Estado = CaracterUtf8::Estado;
    if (texto.empty()) return {Estado::incompleto, 0, 0};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(texto[i]); };
    unsigned char primero = byte(0);
    if (primero < 0x80) return {Estado::completo, primero, 1};
    std::size_t largo = 0;
    char32_t punto = 0;
    // The second byte's range is narrower after some first bytes: that is what rules out the
    // overlong forms (E0, F0), the surrogates (ED) and what lies beyond U+10FFFF (F4).
    unsigned char menor = 0x80, mayor = 0xBF;
    if (primero >= 0xC2 && primero <= 0xDF) {
        largo = 2;
        punto = primero & 0x1F;
    } else if (primero >= 0xE0 && primero <= 0xEF) {
        largo = 3;
        punto = primero & 0x0F;
        if (primero == 0xE0) menor = 0xA0;
        if (primero == 0xED) mayor = 0x9F;
    } else if (primero >= 0xF0 && primero <= 0xF4) {
        largo = 4;
        punto = primero & 0x07;
        if (primero == 0xF0) menor = 0x90;
        if (primero == 0xF4) mayor = 0x8F;
    } else {
        return {Estado::invalido, 0, 1};  // a continuation byte or a byte UTF-8 never uses
    }
    for (std::size_t i = 1; i < largo; ++i) {
        if (i >= texto.size()) return {Estado::incompleto, 0, i};
        unsigned char b = byte(i);
        if (b < menor || b > mayor) return {Estado::invalido, 0, i};
        menor = 0x80;
        mayor = 0xBF;
        punto = (punto << 6) | (b & 0x3F);
    }
    return {Estado::completo, punto, largo};
}

// A byte that can only continue a character, never start one: a text cut before it starts at a
// whole character.
constexpr bool continua_caracter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Appends one character (a valid code point) to `destino` as UTF-8.
inline void poner_utf8(std::string& destino, char32_t c) {
    auto poner = [&](char32_t b) { destino.push_back(static_cast<char>(b)); };
    if (c < 0x80) {
        poner(c);
    } else if (c < 0x800) {
        poner(0xC0 | (c >> 6));
        poner(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        poner(0xE0 | (c >> 12));
        poner(0x80 | ((c >> 6) & 0x3F));
        poner(0x80 | (c & 0x3F));
    } else {
        poner(0xF0 | (c >> 18));
        poner(0x80 | ((c >> 12) & 0x3F));
        poner(0x80 | ((c >> 6) & 0x3F));
        poner(0x80 | (c & 0x3F));
    }
}

}  // namespace texto
