// The one interface between the program and the machine it runs on. A backend exists per
// platform (Linux terminal, Windows console) and one for tests (scripted, virtual clock).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pantalla/pantalla.hpp"
#include "unidad_c/lector_dos.hpp"

namespace consola {

struct Ejecucion {
    int estado = 0;      // the command's exit status, as this platform reports it
    std::string salida;  // what it wrote to its standard output and error, in CP850
    // Where the command wrote to the console itself: the 80x25 cells and the cursor as it left
    // them, which become the screen model's. Empty where its output is in `salida`.
    std::vector<pantalla::Celda> pantalla;
    int x = 1;
    int y = 1;
    // The interpreter said it only simulates (the stand-in): nothing was carried out.
    bool simulada = false;
};

class Plataforma {
  public:
    virtual ~Plataforma() = default;

    // Brings the real screen up to date with the model. Called whenever the program is about
    // to block, and once more before it ends by `terminar`; at no other time.
    virtual void volcar(const pantalla::Pantalla& pantalla) = 0;
    // The next byte of the DOS key stream (extended keys give 0, then their scan code),
    // waiting for a key if none is queued. Ctrl+C arrives as 3.
    virtual int leer_tecla() = 0;
    // A delay is written once, above the backends (consola::delay): it takes its deadline on
    // this clock, flushes, and waits with `aguardar_hasta` until that returns true, ending the
    // process as an interrupt whenever a Ctrl+C is queued.
    using Reloj = std::chrono::steady_clock;
    virtual Reloj::time_point ahora() { return Reloj::now(); }
    // Waits until `fin` at most. True when the moment has come (at once if it has passed);
    // false when something else woke the wait first (keys, which are queued, or another event
    // of the console), after which the delay waits again for the same moment.
    virtual bool aguardar_hasta(Reloj::time_point fin) = 0;
    // Whether a Ctrl+C is among the keys typed and not read yet.
    virtual bool ctrl_c_en_cola() const = 0;
    // Runs a CP850 command line through the command interpreter and waits for it.
    virtual Ejecucion ejecutar(std::string_view linea) = 0;
    // The interpreter's rehearsal of a line, where the interpreter is one known to rehearse: it
    // said so when asked in a way that carries nothing out. Nothing otherwise, and then the line
    // went to no one. Where no interpreter can be asked, none is.
    virtual std::optional<Ejecucion> ensayar(std::string_view /*linea*/) { return std::nullopt; }

    // Files by their fixed DOS paths ("c:/durmar.cnf"). A file that cannot be opened for
    // reading, directories included, gives nothing; one that opens gives its first `maximo`
    // characters as the mode reads them.
    virtual std::optional<std::string> leer_archivo(std::string_view ruta, unidad_c::Modo modo,
                                                    std::size_t maximo) = 0;
    // Opens for writing and closes at once: the file exists, empty, afterwards.
    virtual bool crear_archivo(std::string_view ruta) = 0;
    // Replaces the whole file so that a crash leaves either the old or the new content.
    virtual bool reemplazar_archivo(std::string_view ruta, std::string_view contenido) = 0;

    // A value from the clock, for seeding the pseudo-random generator.
    virtual unsigned semilla() = 0;
    // A Windows exit code as this platform's exit status shows it.
    virtual int estado_de(int codigo_windows) const = 0;

    // Ends the process with this status, the terminal restored.
    [[noreturn]] virtual void terminar(int estado) = 0;
    // Ends the process the way an interrupted program ends on this platform.
    [[noreturn]] virtual void interrumpir() = 0;
};

}  // namespace consola
