// The terminal the program runs in: a raw keyboard while it runs, and the terminal left as it
// was found on every way out (normal end, interrupt, a signal from outside, a failed assert).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "consola/linux/renderizador.hpp"
#include "descriptores/descriptores.hpp"

namespace consola {

class Terminal {
  public:
    // Whether both descriptors are terminals; the program cannot run otherwise.
    static bool es_terminal(int fd_teclado, int salida);
    // Whether the terminal on `salida` takes the escape sequences the picture is drawn with, as
    // far as `term` (TERM, nullptr when unset) tells: not when it is "dumb", nor when it is
    // empty, unless the terminal is the Linux console (which an ioctl recognises without
    // writing anything). An unset TERM keeps the old behaviour: the terminal is taken to.
    static bool admite_secuencias(int salida, const char* term);

    // Takes the terminal over: raw keyboard (no echo, no line editing, Ctrl+C as a key),
    // autowrap off, and handlers that restore it if a signal ends the process. One at a time.
    Terminal(int fd_teclado, int salida);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void escribir(std::string_view bytes);
    // The terminal's size; one that reports none is taken to be 80x25.
    Tamano tamano() const;

    enum class Llegada { nada, teclas, tamano, fin };
    // Waits until `hasta` at most (none: without limit) for keys, which are appended to
    // `leido`, or a change of size. `nada`: the moment came, or a signal woke the wait.
    // `fin`: the terminal is gone.
    Llegada aguardar(std::optional<std::chrono::steady_clock::time_point> hasta,
                     std::string& leido);
    // Whether the size changed since the last time this was asked (without waiting).
    bool tomar_cambio_de_tamano();

    // Modes, colours, cursor and autowrap as they were, the cursor on a fresh line below the
    // screen. Only the first call does anything.
    void restaurar();
    [[noreturn]] void salir(int estado);
    // Ends the process by this signal's default action, the terminal restored first.
    [[noreturn]] void morir_por(int senal);

    // Ends the process for want of file descriptors: the terminal restored, a message, status 2.
    [[noreturn]] static void faltan_descriptores();

  private:
    using Momento = std::chrono::steady_clock::time_point;
    // The wait's timer and the epoll set that watches it beside the keyboard and the resize
    // pipe, kept for the whole run.
    void preparar_espera();
    void armar(std::optional<Momento> hasta);
    void llegar_a(Momento hasta, Momento dormido_desde);

    int fd_teclado_ = -1;
    int salida_ = -1;
    descriptores::Descriptor
        reloj_;  // a timer on the monotonic clock, armed for the wait's deadline
    descriptores::Descriptor
        sondeo_;                     // an epoll set of the keyboard, the resize pipe and the timer
    std::optional<Momento> armado_;  // the deadline it is armed for, if any
    Momento suena_{};                // when it goes off, a wake-up before that deadline
    std::chrono::nanoseconds despertar_{};  // how long a wake-up takes here, as seen so far
};

}  // namespace consola
