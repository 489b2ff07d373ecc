// The signals while the program has the terminal: every one whose default ends the process
// restores the terminal first (and ends the command that runs), a stop from outside hands the
// terminal back to the shell until it is continued, and a change of size reaches the wait
// through a pipe. One terminal at a time: what the handlers need lives here, set up before
// they are installed.
#pragma once

#include <termios.h>

#include <string_view>

namespace consola::senales {

// The terminal the handlers restore: its descriptors, the process that owns it and the modes it
// has now, as found. Aborts when they cannot be read.
void recordar(int fd_teclado, int salida);
const termios& modos_originales();

// The pipe the SIGWINCH handler writes to, non-blocking and closed on exec; false when it
// cannot be made, errno saying why.
bool abrir_tubo();
void cerrar_tubo();
int tubo_de_lectura();
// Empties it, and forgets that the size changed.
void vaciar_tubo();
// Whether the size changed since the pipe was last emptied, without a system call.
bool tamano_cambiado();

// The program's handlers, and back to the ones found before them.
void instalar();
void reponer();

// From now on the terminal is the program's to restore.
void activar();

enum class Desde { programa, senal };
// Modes, colours, cursor and autowrap as they were, the cursor on a fresh line below the
// screen; once they are back, later calls do nothing until activar, but a signal handler's
// call while the program's own restore still writes restores again. From a signal handler,
// without ever blocking: a terminal that takes nothing keeps nothing from ending.
void restaurar(Desde desde);

// Ends the process by this signal's default action.
[[noreturn]] void morir_por(int senal);

}  // namespace consola::senales
