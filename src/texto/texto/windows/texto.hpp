// Texts handed to the Windows API and taken from it, which speaks UTF-16: the program's CP850,
// and the UTF-8 of the standard streams, the arguments and the stand-in's files.
#pragma once

#include <string>
#include <string_view>

#include "texto/cp850.hpp"

namespace texto {

// A CP850 path or command line in UTF-16. Its control codes stay themselves (a command line
// needs its tabs); only a screen cell shows the glyph of one.
inline std::wstring a_utf16(std::string_view cp850) {
    std::wstring r;
    r.reserve(cp850.size());
    for (char b : cp850) {
        auto c = static_cast<unsigned char>(b);
        r.push_back(static_cast<wchar_t>(c < 0x20 ? c : glifos_cp850[c]));
    }
    return r;
}

// UTF-8 in UTF-16 and back, as Windows converts them: what is not a character becomes U+FFFD.
std::wstring utf16_de_utf8(std::string_view utf8);
std::string utf8_de_utf16(std::wstring_view utf16);
// Text in the ANSI code page (a process's narrow arguments) as UTF-8.
std::string utf8_de_ansi(std::string_view ansi);

}  // namespace texto
