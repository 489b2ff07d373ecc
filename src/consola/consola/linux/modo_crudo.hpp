// Raw mode: the terminal's modes and set-up while the program has it, and what puts the set-up
// back on the way out.
#pragma once

#include <termios.h>

#include <string_view>

namespace consola::modo_crudo {

// Sent once the terminal is ours: DECAWM off (CSI ? 7 l; the VT100's autowrap mode, in xterm's
// control sequences and console_codes(4)), so that writing cell (80, 25) never scrolls.
inline constexpr std::string_view al_entrar = "\x1b[?7l";
// Sent on the way out, from a signal handler too, hence a constant. Output processing stays
// as the user had it, so the line feed is a bare one: the cursor is in column 1 already.
inline constexpr std::string_view al_salir =
    "\x1b[0m"     // SGR 0 (ECMA-48 8.3.117): the terminal's own colours
    "\x1b[?25h"   // DECTCEM (the VT220's mode 25): the cursor shown
    "\x1b[?7h"    // DECAWM: autowrap back
    "\x1b[25;1H"  // CUP (ECMA-48 8.3.21): row 25, column 1, the program's last row
    "\n"          // a fresh line below it, scrolling where the screen ends there
    "\x1b[K";     // EL 0 (ECMA-48 8.3.41): that line empty, to its end

// The modes `t` becomes while the program has the terminal: no echo, no line editing,
// no signals from keys (Ctrl+C is a key), eight clean bits.
termios desde(termios t);

}  // namespace consola::modo_crudo
