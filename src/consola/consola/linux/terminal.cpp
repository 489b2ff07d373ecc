/*
 * Takes over a terminal when constructed and gives it back on the way out. The saved modes and the
 * signal handling live in senales, so the destructor, salir, morir_por and faltan_descriptores
 * each begin with the same senales::restaurar. The resize pipe and the wait's descriptors are made
 * before the keyboard is switched to raw.
 */
#include "consola/linux/terminal.hpp"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "consola/linux/modo_crudo.hpp"
#include "consola/linux/senales.hpp"
#include "descriptores/descriptores.hpp"
#include "linea_de_ordenes/linea_de_ordenes.hpp"

namespace consola {

using linea_de_ordenes::escribir_error;

using descriptores::escribir_todo;
using descriptores::sin_descriptores;

bool Terminal::es_terminal(int fd_teclado, int salida) {
    return ::isatty(fd_teclado) == 1 && ::isatty(salida) == 1;
}

bool Terminal::admite_secuencias(int salida, const char* term) {
    // Tested first because a string_view cannot be built from a null pointer.
    if (term == nullptr) return true;
    std::string_view nombre = term;
    if (nombre == "dumb") return false;
    char tipo = 0;
    return !nombre.empty() || ::ioctl(salida, KDGKBTYPE, &tipo) == 0;
}

Terminal::Terminal(int fd_teclado, int salida) : fd_teclado_(fd_teclado), salida_(salida) {
    senales::recordar(fd_teclado, salida);
    if (!senales::abrir_tubo()) {
        if (sin_descriptores(errno)) faltan_descriptores();
        std::abort();
    }
    preparar_espera();
    // The handlers go in before tcsetattr changes the modes, so a signal in between does not find
    // a raw terminal with nothing to restore it.
    senales::instalar();
    termios t = modo_crudo::desde(senales::modos_originales());
    senales::activar();
    ::tcsetattr(fd_teclado, TCSANOW, &t);
    escribir(modo_crudo::al_entrar);
}

Terminal::~Terminal() {
    restaurar();
    senales::reponer();
    senales::cerrar_tubo();
}

void Terminal::escribir(std::string_view bytes) {
    escribir_todo(salida_, bytes);  // a terminal that is gone has nobody to tell
}

Tamano Terminal::tamano() const {
    winsize w{};
    // Zeros count as no answer, since a terminal whose size was not set can report them with
    // success.
    if (::ioctl(salida_, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return Tamano{};
    return Tamano{w.ws_col, w.ws_row};
}

void Terminal::restaurar() {
    senales::restaurar(senales::Desde::programa);
}

void Terminal::salir(int estado) {
    // std::exit does not destroy automatic objects, so a local Terminal's destructor cannot be
    // relied on here.
    restaurar();
    std::exit(estado);
}

void Terminal::faltan_descriptores() {
    // Called directly because this function is static: the constructor needs it before the object
    // is complete.
    senales::restaurar(senales::Desde::programa);
    escribir_error(
        "durmar: no quedan descriptores de archivo libres para abrir lo que necesita "
        "(el límite de archivos abiertos es demasiado bajo; pruebe antes con «ulimit -n 64»).\n");
    std::exit(2);
}

void Terminal::morir_por(int senal) {
    restaurar();
    senales::morir_por(senal);
}

}  // namespace consola
