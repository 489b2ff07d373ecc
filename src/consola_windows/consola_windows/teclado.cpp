#include "consola_windows/teclado.hpp"

#include <algorithm>
#include <optional>

#include "texto/cp850.hpp"

namespace consola_windows {

using pantalla::Tecla;
namespace scan = pantalla::scan;
using texto::caracter_cp850;

namespace {

// The DOS scan codes of the keys that give no character.
std::optional<int> scan_de(std::uint16_t tecla_virtual) {
    switch (tecla_virtual) {
        case vk::arriba:
            return scan::arriba;
        case vk::abajo:
            return scan::abajo;
        case vk::izquierda:
            return scan::izquierda;
        case vk::derecha:
            return scan::derecha;
        case vk::inicio:
            return scan::inicio;
        case vk::fin:
            return scan::fin;
        case vk::re_pag:
            return scan::re_pag;
        case vk::av_pag:
            return scan::av_pag;
        case vk::insertar:
            return scan::insertar;
        case vk::suprimir:
            return scan::suprimir;
        case vk::f11:
            return scan::f11;
        case vk::f12:
            return scan::f12;
        default:
            break;
    }
    if (tecla_virtual >= vk::f1 && tecla_virtual <= vk::f10)
        return scan::f1 + (tecla_virtual - vk::f1);
    return std::nullopt;
}

bool es_sustituto_alto(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// A character beyond UTF-16's first plane comes as two events; the first types nothing and
// the second the '?' CP850 has for it, as one character does on a POSIX terminal.
std::optional<Tecla> caracter(char16_t c) {
    if (c == 0 || es_sustituto_alto(c)) return std::nullopt;
    return Tecla{caracter_cp850(c), false};
}

std::optional<Tecla> tecla_de(const EventoTecla& e) {
    // A character composed with Alt and the numeric keypad comes with the release of Alt.
    if (!e.pulsada) return e.tecla_virtual == vk::alt ? caracter(e.caracter) : std::nullopt;
    constexpr std::uint32_t alt = modificador::alt_izquierda | modificador::alt_derecha;
    constexpr std::uint32_t ctrl = modificador::ctrl_izquierda | modificador::ctrl_derecha;
    // AltGr arrives as Ctrl+Alt and types characters; only Alt alone makes Alt+letter keys.
    bool solo_alt = (e.modificadores & alt) != 0 && (e.modificadores & ctrl) == 0;
    if (solo_alt && e.tecla_virtual >= 'A' && e.tecla_virtual <= 'Z') return Tecla{e.scan, true};
    if (e.caracter == 0) {
        if (auto codigo = scan_de(e.tecla_virtual)) return Tecla{*codigo, true};
        return std::nullopt;
    }
    return caracter(e.caracter);
}

}  // namespace

std::vector<Tecla> traducir(const EventoTecla& e) {
    std::optional<Tecla> t = tecla_de(e);
    if (!t) return {};
    return std::vector<Tecla>(std::max<std::uint16_t>(e.repeticiones, 1), *t);
}

}  // namespace consola_windows
