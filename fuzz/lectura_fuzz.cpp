// Any key stream into the line reads: no crash, no read past the input, and the cursor always
// stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "consola/consola.hpp"
#include "plataforma_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    PlataformaFuzz p;
    p.teclas.assign(reinterpret_cast<const char*>(datos), n);
    consola::instalar(p);
    try {
        for (int i = 0; i < 64; ++i) {
            int numero = 77;
            std::string palabra = "x";
            if (i % 3 == 0) {
                consola::leer_palabra(palabra);
            } else {
                consola::leer_entero(numero);
            }
            const pantalla::Pantalla& s = consola::pantalla();
            if (s.x() < 1 || s.x() > 80 || s.y() < 1 || s.y() > 25) std::abort();
        }
    } catch (const FinFuzz&) {
    }
    return 0;
}
