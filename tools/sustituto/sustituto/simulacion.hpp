// The stand-in's effects: nothing is powered off or logged out; a scheduled shutdown is only
// written down in the state, where a later run finds it and may cancel it.
#pragma once

#include <optional>
#include <string>

#include "almacen.hpp"
#include "estado.hpp"
#include "ordenes.hpp"

namespace sustituto {

// The wall clock in whole epoch seconds, as the state's deadlines are written.
long long ahora();

class Simulacion : public Efectos {
  public:
    // `ahora` is the time of this run in epoch seconds; `usuario` the one who would log off.
    Simulacion(Almacen& almacen, long long ahora, std::string usuario);

    Respuesta programar(const Orden& orden) override;
    Respuesta anular(const Orden& orden) override;
    Respuesta cerrar_sesion() override;
    Respuesta ayuda() override;

  private:
    // The state as it stands, read under the lock that `cerrojo` then holds until the
    // replace; or why it could not be read.
    std::optional<Respuesta> tomar(std::unique_ptr<CerrojoDelEstado>& cerrojo, Estado& estado);

    Almacen& almacen_;
    long long ahora_;
    std::string usuario_;
};

}  // namespace sustituto
