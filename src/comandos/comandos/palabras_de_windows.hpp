// What Windows' shutdown prints for each failure code it answers with, in the Spanish edition's
// own words, which end with the code in parentheses. Whoever answers as Windows does places them,
// before or after what it adds on lines of its own.
#pragma once

#include <string_view>

#include "comandos/codigos.hpp"

namespace comandos {

// A code with Windows' words for it, made at compile time only: words that do not end with
// their own code stop the build.
class DeWindows {
  public:
    consteval DeWindows(int c, std::string_view p) : codigo(c), palabras(p) {
        if (!acaban_en_su_codigo(palabras, codigo))
            throw "Windows' words end with their own code in parentheses";
    }
    int codigo;
    std::string_view palabras;

  private:
    // Digit by digit from the end, so that no text is built at compile time.
    static constexpr bool acaban_en_su_codigo(std::string_view texto, int numero) {
        if (!texto.ends_with(')')) return false;
        texto.remove_suffix(1);
        do {
            if (texto.empty() || texto.back() != '0' + numero % 10) return false;
            texto.remove_suffix(1);
            numero /= 10;
        } while (numero > 0);
        return texto.ends_with('(');
    }
};

namespace windows {

inline constexpr DeWindows acceso_denegado{codigo::acceso_denegado, "Acceso denegado.(5)"};
inline constexpr DeWindows equipo_inalcanzable{
    codigo::equipo_inalcanzable, "No se ha encontrado la ruta de acceso de la red.(53)"};
inline constexpr DeWindows parametro_incorrecto{codigo::parametro_incorrecto,
                                                "El parámetro no es correcto.(87)"};
inline constexpr DeWindows ya_apagandose{codigo::ya_apagandose,
                                         "Ya se está apagando el sistema.(1115)"};
inline constexpr DeWindows nada_que_anular{
    codigo::nada_que_anular,
    "No se puede anular el apagado del sistema porque no había ningún apagado en curso.(1116)"};
inline constexpr DeWindows ya_programado{codigo::ya_programado,
                                         "Ya se ha programado un apagado del sistema.(1190)"};

}  // namespace windows

}  // namespace comandos
