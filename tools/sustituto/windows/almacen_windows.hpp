// The stand-in's state on Windows: a file on the real drive C:.
#pragma once

#include "sustituto/almacen.hpp"

namespace sustituto {

class AlmacenWindows : public Almacen {
  public:
    std::optional<std::string> leer() override;
    bool reemplazar(std::string_view texto) override;
};

}  // namespace sustituto
