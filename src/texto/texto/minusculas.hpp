// Letter case as Windows' tools and DOS names ignore it: the ASCII letters alone; every other
// byte, those of CP850 and UTF-8 above 0x7F included, is its own lower case.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace texto {

constexpr char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string en_minusculas(std::string_view s) {
    std::string r(s);
    std::ranges::transform(r, r.begin(), minuscula);
    return r;
}

constexpr bool iguales_sin_mayusculas(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return minuscula(x) == minuscula(y); });
}

}  // namespace texto
