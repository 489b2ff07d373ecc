// Any bytes as the stand-in's state file: no crash, and what it writes back reads back as the
// same state, so that a run never changes what it does not understand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sustituto/estado.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    constexpr long long ahora = 1'700'000'000;
    std::string_view texto(reinterpret_cast<const char*>(datos), n);
    const std::string escrito = sustituto::Estado::leer(texto, ahora).texto();
    const sustituto::Estado releido = sustituto::Estado::leer(escrito, ahora);
    if (releido.texto() != escrito) std::abort();
    for (const sustituto::ApagadoPendiente& p : releido.pendientes())
        if (p.plazo <= ahora) std::abort();
    return 0;
}
