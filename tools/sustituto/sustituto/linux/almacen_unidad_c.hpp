// The stand-in's state on Linux: a file in the directory that plays drive C:, guarded by
// flock on a lock file beside it.
#pragma once

#include "sustituto/almacen.hpp"
#include "unidad_c/linux/unidad_c.hpp"

namespace sustituto {

class AlmacenUnidadC : public Almacen {
  public:
    explicit AlmacenUnidadC(const unidad_c::UnidadC& unidad,
                            std::chrono::milliseconds espera = espera_del_cerrojo);

    Bloqueo bloquear() override;
    Contenido leer() override;
    bool reemplazar(std::string_view texto) override;

  private:
    const unidad_c::UnidadC& unidad_;
};

}  // namespace sustituto
