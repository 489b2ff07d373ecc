// Any bytes as the `equipos` file: no crash; either the file is refused, with nothing listed,
// or every computer listed has a name, is found by it in any letter case, and has credentials
// only as an absolute path on a Windows line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logind/equipos.hpp"
#include "texto/minusculas.hpp"

namespace {

std::string en_mayusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    std::string_view texto(reinterpret_cast<const char*>(datos), n);
    const logind::ListaDeEquipos lista = logind::analizar_equipos(texto, "equipos", "/home/ana");
    if (!lista.error.empty()) {
        if (!lista.equipos.empty()) std::abort();
        return 0;
    }
    for (const logind::Equipo& e : lista.equipos) {
        if (e.nombre.empty()) std::abort();
        const logind::Equipo* hallado = logind::buscar_equipo(lista, en_mayusculas(e.nombre));
        if (hallado == nullptr || !texto::iguales_sin_mayusculas(hallado->nombre, e.nombre))
            std::abort();
        if (!e.credenciales.empty() &&
            (e.forma != logind::Forma::windows || !e.credenciales.starts_with('/')))
            std::abort();
    }
    return 0;
}
