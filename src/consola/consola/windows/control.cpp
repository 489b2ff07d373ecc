/*
 * Stores the callbacks in a global before installing the handler that calls them, as an event may
 * arrive on another thread at once.
 */
#include "consola/windows/control.hpp"

#include <windows.h>

namespace consola {

namespace {

AlEventoDeConsola acciones_{};

BOOL WINAPI al_evento(DWORD evento) {
    if (evento == CTRL_C_EVENT || evento == CTRL_BREAK_EVENT) acciones_.interrumpir();
    acciones_.dejar_teclado();
    return FALSE;
}

}  // namespace

void vigilar_eventos(AlEventoDeConsola acciones) {
    acciones_ = acciones;
    SetConsoleCtrlHandler(al_evento, TRUE);
}

}  // namespace consola
