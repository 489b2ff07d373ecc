// Code page 850: the program's texts are CP850 bytes, the terminal speaks Unicode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "texto/utf8.hpp"

namespace texto {

// The glyph each of the 256 codes shows on a PC screen, control codes included, so that no
// byte of a screen cell is ever sent to a terminal as a control character. Sixteen codes a row,
// as the code page is printed.
// clang-format off
inline constexpr std::array<char32_t, 256> glifos_cp850 = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'ø', U'£', U'Ø', U'×', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'®', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'Á', U'Â', U'À', U'©', U'╣', U'║', U'╗', U'╝', U'¢', U'¥', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'ã', U'Ã', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'¤',
    U'ð', U'Ð', U'Ê', U'Ë', U'È', U'ı', U'Í', U'Î', U'Ï', U'┘', U'┌', U'█', U'▄', U'¦', U'Ì', U'▀',
    U'Ó', U'ß', U'Ô', U'Ò', U'õ', U'Õ', U'µ', U'þ', U'Þ', U'Ú', U'Û', U'Ù', U'ý', U'Ý', U'¯', U'´',
    U'‐', U'±', U'‗', U'¾', U'¶', U'§', U'÷', U'¸', U'°', U'¨', U'·', U'¹', U'³', U'²', U'■',
    U'\u00A0',
};
// clang-format on

// The CP850 code that shows one character, or -1: the one reverse lookup, over all 256 codes.
// Printable ASCII is itself. A glyph two codes share (¶, §) is the upper half's, the code a
// typed character has; the PC glyphs of the control codes give those codes (☺ 0x01, ⌂ 0x7F), so
// that what a console shows reads back as the byte that drew it.
constexpr int codigo_cp850(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
    for (int i = 0x80; i < 256; ++i)
        if (glifos_cp850[static_cast<std::size_t>(i)] == c) return i;
    for (int i = 0; i < 0x80; ++i)
        if (glifos_cp850[static_cast<std::size_t>(i)] == c) return i;
    return -1;
}

// The byte of a screen cell that shows this character, as a console reads back: ASCII is
// itself, any other character its code (☺ 0x01); what CP850 cannot show becomes '?'.
std::uint8_t celda_cp850(char32_t c);
// The CP850 character a typed or printed character stands for. ASCII is itself, control codes
// included; but the PC glyph of a control code is not that control (a typed ♥ is no Ctrl+C, an
// interpreter's ◙ no line break), so it becomes '?', as does what CP850 cannot show.
std::uint8_t caracter_cp850(char32_t c);

// CP850 bytes as UTF-8, for terminals and for the command lines handed to a Linux interpreter.
// Codes below 0x20 and 0x7F become their PC glyphs.
std::string a_utf8(std::string_view cp850);
// UTF-8 text as CP850 characters (caracter_cp850); broken sequences are dropped.
std::string desde_utf8(std::string_view utf8);

namespace detalle {

template <std::size_t N>
struct Literal {
    char bytes[N]{};
    // Implicit: the literal operator template receives its string literal through it.
    constexpr Literal(const char (&s)[N]) {  // NOLINT(google-explicit-constructor)
        for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
};

template <std::size_t N>
struct Convertido {
    char bytes[N]{};
    std::size_t largo = 0;
};

template <std::size_t N>
constexpr Convertido<N> convertir(const Literal<N>& l) {
    Convertido<N> r;
    std::string_view texto(l.bytes, N - 1);
    for (std::size_t i = 0; i < texto.size();) {
        CaracterUtf8 c = leer_utf8(texto.substr(i));
        if (c.estado != CaracterUtf8::Estado::completo) throw "broken UTF-8 in a screen text";
        i += c.largo;
        // Control characters written in the source (\r, \n) are those codes, not glyphs.
        int codigo = c.punto < 0x20 ? static_cast<int>(c.punto) : codigo_cp850(c.punto);
        if (codigo < 0) throw "character with no CP850 code in a screen text";
        r.bytes[r.largo++] = static_cast<char>(codigo);
    }
    return r;
}

template <Literal L>
inline constexpr Convertido<sizeof(L.bytes)> texto_cp850 = convertir(L);

}  // namespace detalle

// "Versión"_cp850 is the CP850 text written in the source in readable UTF-8, converted at compile
// time; a character CP850 lacks is a compile error.
template <detalle::Literal L>
constexpr std::string_view operator""_cp850() {
    return {detalle::texto_cp850<L>.bytes, detalle::texto_cp850<L>.largo};
}

}  // namespace texto
