// The DOS key stream as the key decoders' tests expect it, written with the named key codes.
#pragma once

#include <initializer_list>
#include <string>

#include "pantalla/teclas.hpp"

namespace prueba {

inline std::string dos(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// An extended key as the program reads it: 0, then the scan code.
inline std::string ext(int codigo) {
    return dos({pantalla::teclas::extendida, codigo});
}

}  // namespace prueba
