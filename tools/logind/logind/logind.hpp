// The shutdown tool's effects carried out by logind over D-Bus (sd-bus): on this computer
// through the system bus, on another over ssh. Nothing here runs shutdown, systemctl or
// loginctl, and no failure falls back to anything: each ends in Windows' exit code for it and
// a Spanish message naming the cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sustituto/ordenes.hpp"

namespace logind {

struct Programacion {
    std::string_view tipo;  // logind's shutdown type: "poweroff", "dry-reboot", ...
    std::uint64_t plazo;    // microseconds of CLOCK_REALTIME
    long long segundos;     // the delay as asked, for the notice
    std::string_view comentario;
};

// Without a host, this computer. A pending shutdown is left alone and answered with 1190, as
// Windows does; logind itself would quietly replace it.
sustituto::Respuesta programar(const std::optional<std::string>& host, const Programacion& p);
sustituto::Respuesta anular(const std::optional<std::string>& host);
// The caller's own session; a rehearsal finds it and says which, without ending it.
sustituto::Respuesta cerrar_sesion(bool ensayo);

}  // namespace logind
