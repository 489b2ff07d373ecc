// The shutdowns the stand-in has scheduled, as its state file keeps them: one line each with
// the action, the deadline, the host and the comment, separated by tabs. Lines of any other
// form are kept as they are and where they are, so that nothing this version does not
// understand is lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ordenes.hpp"

namespace sustituto {

struct ApagadoPendiente {
    Accion accion = Accion::apagar;  // apagar or reiniciar
    long long plazo = 0;             // wall-clock epoch seconds
    std::string host;                // empty for this computer
    std::string comentario;
};

class Estado {
  public:
    // What is still to come at `ahora` (epoch seconds): a deadline that has passed is a
    // shutdown that already happened, and is forgotten.
    static Estado leer(std::string_view texto, long long ahora);
    std::string texto() const;

    bool hay_para(const std::optional<std::string>& host) const;
    void agregar(ApagadoPendiente pendiente);
    // Forgets what is pending for the host; false when nothing was.
    bool anular(const std::optional<std::string>& host);

    std::vector<ApagadoPendiente> pendientes() const;

  private:
    struct Linea {
        std::optional<ApagadoPendiente> pendiente;
        std::string texto;  // the line as read, when it is not a pending shutdown
    };
    std::vector<Linea> lineas_;
};

}  // namespace sustituto
