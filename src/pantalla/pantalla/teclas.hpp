// Keys as a DOS program reads them: the bytes of the keys that type no character, the scan
// codes of the extended keys, and one key as a backend decodes it.
#pragma once

namespace pantalla {

// The bytes `getch` returns for the keys that type no character.
namespace teclas {
inline constexpr int extendida = 0;  // the next byte is a scan code
inline constexpr int ctrl_c = 3;
inline constexpr int retroceso = 8;
inline constexpr int tabulador = 9;
inline constexpr int enter = 13;
inline constexpr int esc = 27;
inline constexpr int del_retroceso = 127;  // what many terminals send for Backspace
}  // namespace teclas

// The scan codes that follow the 0 of an extended key.
namespace scan {
inline constexpr int ctrl_arroba = 3;  // Ctrl+@, the key that types the byte 0
inline constexpr int shift_tab = 15;
inline constexpr int alt_q = 16;  // Alt+Q to Alt+P follow in the order of the keyboard's row
inline constexpr int alt_a = 30;  // Alt+A to Alt+L, likewise
inline constexpr int alt_z = 44;  // Alt+Z to Alt+M, likewise
inline constexpr int alt_n = 49;
inline constexpr int f1 = 59;  // F1 to F10 are 59 to 68
inline constexpr int f6 = 64;
inline constexpr int f10 = 68;
inline constexpr int inicio = 71;
inline constexpr int arriba = 72;
inline constexpr int re_pag = 73;
inline constexpr int izquierda = 75;
inline constexpr int derecha = 77;
inline constexpr int fin = 79;
inline constexpr int abajo = 80;
inline constexpr int av_pag = 81;
inline constexpr int insertar = 82;
inline constexpr int suprimir = 83;
inline constexpr int alt_1 = 120;  // Alt+1 to Alt+9 are 120 to 128
inline constexpr int alt_0 = 129;
inline constexpr int f11 = 133;
inline constexpr int f12 = 134;
}  // namespace scan

// One key: a character code, or an extended key (0, then its scan code).
struct Tecla {
    int codigo = 0;
    bool extendida = false;
    friend bool operator==(const Tecla&, const Tecla&) = default;
};

}  // namespace pantalla
