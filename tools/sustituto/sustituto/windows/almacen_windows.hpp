// The stand-in's state on Windows: a file on the real drive C:, guarded by LockFileEx on a lock
// file beside it.
#pragma once

#include "sustituto/almacen.hpp"

namespace sustituto {

class AlmacenWindows : public Almacen {
  public:
    Bloqueo bloquear() override;
    Contenido leer() override;
    bool reemplazar(std::string_view texto) override;
};

}  // namespace sustituto
