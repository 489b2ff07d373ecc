// What the Windows console reports for each key, turned into the key codes a PC keyboard gives
// a DOS program. Pure and free of the Windows headers, so that it is tested on any machine.
#pragma once

#include <cstdint>
#include <vector>

#include "pantalla/teclas.hpp"

namespace consola_windows {

// A console key event (KEY_EVENT_RECORD) in plain fields.
struct EventoTecla {
    bool pulsada = true;              // bKeyDown: false when the key is released
    std::uint16_t repeticiones = 1;   // wRepeatCount: a held key repeats in one event
    std::uint16_t tecla_virtual = 0;  // wVirtualKeyCode
    std::uint16_t scan = 0;           // wVirtualScanCode, the PC keyboard's own
    char16_t caracter = 0;            // uChar.UnicodeChar; 0 for keys that type nothing
    std::uint32_t modificadores = 0;  // dwControlKeyState
};

// The Windows values these fields use, as the console's documentation gives them.
namespace vk {
inline constexpr std::uint16_t alt = 0x12;  // VK_MENU
inline constexpr std::uint16_t re_pag = 0x21;
inline constexpr std::uint16_t av_pag = 0x22;
inline constexpr std::uint16_t fin = 0x23;
inline constexpr std::uint16_t inicio = 0x24;
inline constexpr std::uint16_t izquierda = 0x25;
inline constexpr std::uint16_t arriba = 0x26;
inline constexpr std::uint16_t derecha = 0x27;
inline constexpr std::uint16_t abajo = 0x28;
inline constexpr std::uint16_t insertar = 0x2D;
inline constexpr std::uint16_t suprimir = 0x2E;
inline constexpr std::uint16_t f1 = 0x70;  // F2 ... F12 follow in order
inline constexpr std::uint16_t f10 = 0x79;
inline constexpr std::uint16_t f11 = 0x7A;
inline constexpr std::uint16_t f12 = 0x7B;
}  // namespace vk

namespace modificador {
inline constexpr std::uint32_t alt_derecha = 0x0001;  // RIGHT_ALT_PRESSED
inline constexpr std::uint32_t alt_izquierda = 0x0002;
inline constexpr std::uint32_t ctrl_derecha = 0x0004;
inline constexpr std::uint32_t ctrl_izquierda = 0x0008;
}  // namespace modificador

// The keys one event gives, its repeats included: none for a release (but Alt's), a modifier
// alone or a key that neither types nor has a PC scan code.
std::vector<pantalla::Tecla> traducir(const EventoTecla& e);

}  // namespace consola_windows
