// Any bytes from a terminal, cut anywhere, in UTF-8, in an 8-bit set and in a
// multibyte one whose trail bytes can be ASCII: the decoder yields
// only DOS key codes, and the same bytes give the same keys however they are split between
// reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "consola/linux/teclado.hpp"

namespace {

void comprobar(const std::vector<pantalla::Tecla>& teclas) {
    for (const pantalla::Tecla& t : teclas) {
        if (t.codigo < 0 || t.codigo > 255) std::abort();
        if (t.extendida && t.codigo == 0) std::abort();
    }
}

void probar(const texto::JuegoDeCaracteres& juego, std::string_view bytes, std::size_t corte) {
    consola::Teclado entero(juego);
    std::vector<pantalla::Tecla> a = entero.alimentar(bytes);
    comprobar(a);

    consola::Teclado partido(juego);
    std::vector<pantalla::Tecla> b = partido.alimentar(bytes.substr(0, corte));
    std::vector<pantalla::Tecla> resto = partido.alimentar(bytes.substr(corte));
    b.insert(b.end(), resto.begin(), resto.end());
    comprobar(b);
    if (a != b) std::abort();

    std::vector<pantalla::Tecla> fin = entero.expirar();
    comprobar(fin);
    if (entero.pendiente()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    if (n == 0) return 0;
    std::size_t corte = datos[0] % n;
    std::string_view bytes(reinterpret_cast<const char*>(datos + 1), n - 1);
    corte = corte < bytes.size() ? corte : bytes.size();
    static const texto::JuegoDeCaracteres latin9 =
        texto::JuegoDeCaracteres::de_codigo("ISO-8859-15");
    static const texto::JuegoDeCaracteres gb18030 = texto::JuegoDeCaracteres::de_codigo("GB18030");
    probar(texto::JuegoDeCaracteres::utf8(), bytes, corte);
    probar(latin9, bytes, corte);
    probar(gb18030, bytes, corte);
    return 0;
}
