// CP850 texts handed to the Windows API, which speaks UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "consola/cp850.hpp"

namespace consola {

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

}  // namespace consola
