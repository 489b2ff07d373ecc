// Any greeting file: at most 149 characters arrive, text mode holds (no carriage return, nothing
// from a Ctrl+Z on), the title bar draws it without leaving the screen, and what the terminal
// receives holds no control byte but the ESC of our own CSI sequences.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "consola/consola.hpp"
#include "consola/linux/renderizador.hpp"
#include "mislibre.hpp"
#include "plataforma_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    PlataformaFuzz p;
    p.archivo.assign(reinterpret_cast<const char*>(datos), n);
    p.hay_archivo = true;
    consola::instalar(p);
    std::string nxm;
    if (cargarnom(nxm) != 1) std::abort();
    if (nxm.size() > 149) std::abort();
    if (nxm.find('\r') != std::string::npos || nxm.find('\x1A') != std::string::npos) std::abort();
    borradot(14, 1, "WINDOWS VISTA", Saludo{nxm, 1});
    const pantalla::Pantalla& s = consola::pantalla();
    if (s.x() < 1 || s.x() > 80 || s.y() < 1 || s.y() > 25) std::abort();
    consola::Renderizador r(consola::Profundidad::colores_256, {});
    std::string salida = r.volcar(s);
    for (std::size_t i = 0; i < salida.size(); ++i) {
        auto b = static_cast<unsigned char>(salida[i]);
        if (b == 0x7F) std::abort();
        if (b < 0x20 && (b != 0x1B || i + 1 >= salida.size() || salida[i + 1] != '[')) std::abort();
    }
    return 0;
}
