// DURMAR_ENSAYO asks durmar-logind for a rehearsal; the program reads it the same way, to keep a
// rehearsal's answer in view. Any value but empty or "0" rehearses.
#pragma once

#include <cstdlib>
#include <string_view>

namespace comandos {

inline bool ensayo_pedido() {
    const char* v = std::getenv("DURMAR_ENSAYO");
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

}  // namespace comandos
