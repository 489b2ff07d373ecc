// Any bytes as a command line split without fault; and any arguments (the input cut at its NUL
// bytes) joined into a line split back into exactly themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sustituto/linea.hpp"

namespace {

std::vector<std::string> cortar(std::string_view datos) {
    std::vector<std::string> partes;
    if (datos.empty()) return partes;
    std::size_t nul = 0;
    while ((nul = datos.find('\0')) != std::string_view::npos) {
        partes.emplace_back(datos.substr(0, nul));
        datos.remove_prefix(nul + 1);
    }
    partes.emplace_back(datos);
    return partes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t n) {
    std::string_view datos(reinterpret_cast<const char*>(bytes), n);
    std::vector<std::string> divididos = sustituto::dividir_linea(datos);
    for (const std::string& a : divididos)
        if (a.size() > n) std::abort();

    std::vector<std::string> argumentos = cortar(datos);
    auto linea = sustituto::unir_linea(argumentos);
    bool nombre_con_comillas = !argumentos.empty() && argumentos[0].find('"') != std::string::npos;
    if (linea.has_value() == nombre_con_comillas) std::abort();
    if (linea && sustituto::dividir_linea(*linea) != argumentos) std::abort();
    return 0;
}
