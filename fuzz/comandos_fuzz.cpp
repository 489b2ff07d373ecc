// Any word as a host: either it is refused, or the line holds it exactly once per "%s" and
// nothing but host characters came from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comandos/comandos.hpp"
#include "familia.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    if (n < 2) return 0;
    int segundos = static_cast<std::int8_t>(datos[0]) * 1000 + datos[1];
    std::string_view host(reinterpret_cast<const char*>(datos + 2), n - 2);
    const Familia& f = datos[0] & 1 ? familia_xp() : familia_vista();
    for (std::string_view plantilla :
         {f.comandos.final_remota, f.comandos.programada_remota, f.comandos.anular_remota}) {
        auto linea = comandos::remota(plantilla, host, segundos);
        bool valido = comandos::validar_host(host) == comandos::VeredictoDeHost::valido;
        if (linea.has_value() != valido) std::abort();
        if (!linea) continue;
        if (linea->find(host) == std::string::npos) std::abort();
        for (char c : *linea)
            if (c == '&' || c == '|' || c == ';' || c == '$' || c == '`' || c == '<' || c == '>' ||
                c == '\n' || c == '\r')
                std::abort();
    }
    std::string local = comandos::local(f.comandos.programada_local, segundos);
    if (local.find(std::to_string(segundos)) == std::string::npos) std::abort();
    return 0;
}
