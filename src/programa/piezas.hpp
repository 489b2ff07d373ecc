// Small drawing pieces the screens share.
#pragma once

#include <array>
#include <string>
#include <string_view>

// Attributed text at column x, row y.
void en(int x, int y, std::string_view texto);
// Blanks `ancho` cells from column x of row y, keeping the colours the cells have.
void borrar_campo(int x, int y, int ancho);
// The red warning rows 13, 15 and 16, white on red; nothing when the family has none. Leaves
// the background blue.
void mostrar_avisos(const std::array<std::string_view, 3>& avisos);

// Runs a command line and returns its exit status. In a rehearsal (DURMAR_ENSAYO), and wherever
// the interpreter only simulates (the stand-in), what the interpreter says is the point of the
// run, so a success's words stay in view for three seconds before the program goes on; a
// failure's pause is the caller's (tras_programar and the like).
int ejecutar(std::string_view linea);
// Before a countdown the program keeps itself, whose end hands `linea` over: an interpreter
// known to rehearse is asked now whether it would take the line. A refusal is shown at once as
// a refusal at the end would be (its words, then `tras` with its status), and the countdown
// must not start: false. True when it may, also where no interpreter could be asked.
bool se_aceptaria(std::string_view linea, void (*tras)(int estado));
// "<que> (código N)": what could not be done, with Windows' code as the interpreter gave it.
std::string con_codigo(std::string_view que, int estado);
// After a shutdown schedule or a log-off command. A refusal must not vanish under the credits
// unseen: what the interpreter printed stays, and below it a line says what failed, for three
// seconds, yellow on blue like the cancel screen's failure line. Success shows nothing.
void tras_programar(int estado);
void tras_cerrar_sesion(int estado);
