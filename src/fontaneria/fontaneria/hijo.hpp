// Another program started from this one, and the end of what it writes. How it is waited for,
// and what its end means, is each caller's own.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fontaneria {

// What the program starts with besides its arguments. Its standard input is always /dev/null:
// it can never stop to ask for anything, and keys typed meanwhile stay with this process.
struct Arranque {
    std::vector<std::string> argumentos;  // [0] is the program, looked up on PATH without a '/'
    std::optional<std::vector<std::string>> entorno;  // none: this process's own
    int salida = -1;             // its standard output and error; -1: /dev/null
    int tercero = -1;            // the descriptor it gets as its descriptor 3; -1: none
    bool grupo_propio = false;   // in a process group of its own, whose id is its pid
    bool atado = false;          // killed when this process ends, and dumping no core
    std::vector<int> a_defecto;  // signals at their default action, even where ignored here
    sigset_t mascara{};          // its signal mask
};

struct Arrancado {
    pid_t pid = -1;
    int error = 0;  // errno of a start that failed; its pid is then -1
};

// Starts it and returns once it runs the program (or could not): by then its process group is
// there, and nothing of this process's is left in it.
Arrancado arrancar(const Arranque& arranque);

// The last bytes a program wrote, at most `guardar`: what comes beyond pushes out the oldest, so
// one that writes without end neither fills the memory nor is read for ever.
class UltimaSalida {
  public:
    explicit UltimaSalida(std::size_t guardar = std::size_t{64} * 1024) : guardar_(guardar) {}

    void tomar(std::string_view bytes);
    // One piece from `fd`; false at its end or on an error, when nothing more will come.
    bool leer(int fd);
    // What the pipe `fd` holds now, without waiting for more: once the program has exited, what
    // it wrote is there already, and a child it left behind may keep writing for ever.
    void tomar_lo_que_hay(int fd);

    // Whether what comes next starts a line: nothing was written, or it ended with one.
    bool al_principio_de_linea() const { return texto_.empty() || texto_.back() == '\n'; }
    // Whether older bytes were pushed out.
    bool recortada() const;
    std::string texto() &&;

  private:
    void recortar();

    std::size_t guardar_;
    std::string texto_;
    bool recortada_ = false;
};

}  // namespace fontaneria
