// Keys as a DOS program reads them, the sixteen colours of the text console, and the type-ahead
// queue both console backends keep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>

namespace consola {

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

// The colour numbers of `textcolor` and `textbackground`, in conio order. Backgrounds take only
// the first eight; a text colour from 8 on is the bright form of the one eight below it.
namespace color {
enum Color : int {
    negro,
    azul,
    verde,
    cian,
    rojo,
    magenta,
    marron,
    gris_claro,
    gris_oscuro,
    azul_claro,
    verde_claro,
    cian_claro,
    rojo_claro,
    magenta_claro,
    amarillo,
    blanco,
};
}  // namespace color

// One key: a character code, or an extended key (0, then its scan code).
struct Tecla {
    int codigo = 0;
    bool extendida = false;
    friend bool operator==(const Tecla&, const Tecla&) = default;
};

// Keys typed and not read yet, handed out byte by byte as the DOS key stream.
class ColaTeclas {
  public:
    void poner(Tecla t, std::size_t veces = 1) { cola_.insert(cola_.end(), veces, t); }
    template <class Teclas>
    void poner_todas(const Teclas& teclas) {
        cola_.insert(cola_.end(), teclas.begin(), teclas.end());
    }
    bool vacia() const { return cola_.empty() && !scan_; }
    // The next byte; the queue must not be empty.
    int siguiente() {
        if (scan_) {
            int s = *scan_;
            scan_.reset();
            return s;
        }
        Tecla t = cola_.front();
        cola_.pop_front();
        if (!t.extendida) return t.codigo;
        scan_ = t.codigo;
        return 0;
    }
    bool hay_ctrl_c() const {
        return std::find(cola_.begin(), cola_.end(), Tecla{teclas::ctrl_c, false}) != cola_.end();
    }

  private:
    std::deque<Tecla> cola_;
    std::optional<int> scan_;  // the scan code owed after the 0 of an extended key
};

}  // namespace consola
