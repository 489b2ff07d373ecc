// Where the stand-in keeps its state: the seam between its logic and the platform's files.
// Each change is a read and a replace under one exclusive lock, so that runs at the same time
// change the state as if they had run one after another.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace sustituto {

// The state file's name on drive C:, on every platform, and the file whose lock guards it
// (the state itself is replaced by a new file, which a lock held on the old one cannot guard).
inline constexpr std::string_view archivo_estado = "c:/durmar-sustituto.estado";
inline constexpr std::string_view archivo_cerrojo = "c:/durmar-sustituto.cerrojo";

// A state larger than this is not a state the stand-in wrote: it is damaged, and not read.
inline constexpr std::size_t tamano_maximo = std::size_t{1} << 20;

enum class ResultadoDeLectura {
    leida,
    ausente,       // no state file: nothing pending
    ilegible,      // there, but it cannot be read (no permission, not a regular file)
    sin_recursos,  // no file descriptor left to read it with
    danada,        // larger than tamano_maximo
};

struct Contenido {
    ResultadoDeLectura lectura = ResultadoDeLectura::ausente;
    std::string texto;
};

// Held for as long as it lives.
class CerrojoDelEstado {
  public:
    virtual ~CerrojoDelEstado() = default;
};

// The longest a run waits for the lock: a run stopped while it holds it (Ctrl+Z, a debugger),
// or any process that holds it, must not keep every later run, and the program's screen behind
// them, waiting for ever. A run that holds it only reads and replaces a small file.
inline constexpr std::chrono::seconds espera_del_cerrojo{10};

struct Bloqueo {
    std::unique_ptr<CerrojoDelEstado> cerrojo;  // none when the lock was not taken
    bool ocupado = false;  // not taken: someone else held it for the whole wait
};

class Almacen {
  public:
    // espera: how long bloquear() waits for the lock; the stand-in's is espera_del_cerrojo.
    explicit Almacen(std::chrono::milliseconds espera = espera_del_cerrojo) : espera_(espera) {}
    virtual ~Almacen() = default;
    // Waits for the state's exclusive lock, for espera() at most.
    virtual Bloqueo bloquear() = 0;
    virtual Contenido leer() = 0;
    virtual bool reemplazar(std::string_view texto) = 0;
    std::chrono::milliseconds espera() const { return espera_; }

  private:
    std::chrono::milliseconds espera_;
};

}  // namespace sustituto
