// Events that reach a console program from outside its keyboard: Ctrl+C or Ctrl+Break sent to
// the console, a closing window, a log-off, a shutdown.
#pragma once

namespace consola {

struct AlEventoDeConsola {
    void (*interrumpir)();    // Ctrl+C, Ctrl+Break: ends the process as an interrupt
    void (*dejar_teclado)();  // anything else: the keyboard goes back as it was
};

// Installs the handler, which Windows runs on a thread of its own. After `dejar_teclado` the
// default handler ends the process.
void vigilar_eventos(AlEventoDeConsola acciones);

}  // namespace consola
