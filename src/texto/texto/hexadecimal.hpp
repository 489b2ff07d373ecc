// Bytes as lower-case hexadecimal digits, as D-Bus addresses escape them and as names and
// records that must stay plain ASCII write them.
#pragma once

#include <string>
#include <string_view>

namespace texto {

inline constexpr std::string_view cifras_hexadecimales = "0123456789abcdef";

// Appends `byte` as its two digits, the high one first.
inline void anadir_hexadecimal(std::string& destino, unsigned char byte) {
    destino.push_back(cifras_hexadecimales[byte >> 4]);
    destino.push_back(cifras_hexadecimales[byte & 0xF]);
}

}  // namespace texto
