#include "unidad_c/lector_dos.hpp"

namespace unidad_c {

bool LectorDos::tomar(std::string_view bytes) {
    for (char c : bytes) {
        // Dropped returns do not count: with a maximum of 3, "a\r\nbc" keeps "a\nb".
        if (fin_ || texto_.size() >= maximo_) break;
        if (modo_ == Modo::texto && c == '\x1A')
            fin_ = true;
        else if (modo_ == Modo::binario || c != '\r')
            texto_.push_back(c);
    }
    return !fin_ && texto_.size() < maximo_;
}

}  // namespace unidad_c
