// The waits' Windows calls made for real: a waitable timer of the highest resolution this
// Windows grants, and the console's input handle.
#pragma once

#include <windows.h>

#include <optional>

#include "consola_windows/espera.hpp"

namespace consola {

class LlamadasDeLaConsola final : public LlamadasDeEspera {
  public:
    explicit LlamadasDeLaConsola(HANDLE entrada);
    ~LlamadasDeLaConsola() override;
    LlamadasDeLaConsola(const LlamadasDeLaConsola&) = delete;
    LlamadasDeLaConsola& operator=(const LlamadasDeLaConsola&) = delete;

    // The kind of timer made; nothing where not even an ordinary one could be.
    std::optional<TipoDeTemporizador> tipo_de_temporizador() const { return tipo_; }

    void armar(Momento fin) override;
    Aviso aguardar() override;
    Aviso aguardar_entrada() override;
    void afinar_periodo() override;
    void soltar_periodo() override;

  private:
    HANDLE entrada_ = nullptr;
    HANDLE temporizador_ = nullptr;
    std::optional<TipoDeTemporizador> tipo_;
};

}  // namespace consola
