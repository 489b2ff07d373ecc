// The waits' Windows calls made for real: a waitable timer of the highest resolution this
// Windows grants, armed by the backend's steady clock, and the console's input handle.
#pragma once

#include <windows.h>

#include <optional>

#include "consola/windows/novedades.hpp"
#include "consola_windows/espera.hpp"
#include "consola_windows/reloj.hpp"

namespace consola {

class LlamadasDeLaConsola final : public consola_windows::LlamadasDeEspera,
                                  private consola_windows::LlamadasDeTemporizador {
  public:
    LlamadasDeLaConsola(HANDLE entrada, consola_windows::RelojWindows& reloj,
                        Novedades novedades = Novedades::buscadas);
    ~LlamadasDeLaConsola() override;
    LlamadasDeLaConsola(const LlamadasDeLaConsola&) = delete;
    LlamadasDeLaConsola& operator=(const LlamadasDeLaConsola&) = delete;

    // The kind of timer made; nothing where not even an ordinary one could be.
    std::optional<consola_windows::TipoDeTemporizador> tipo_de_temporizador() const {
        return tipo_;
    }

    void armar(Momento fin) override;
    Aviso aguardar() override;
    Aviso aguardar_entrada() override;
    void afinar_periodo() override;
    void soltar_periodo() override;

  private:
    bool crear(consola_windows::CreacionDeTemporizador creacion) override;

    using CreateWaitableTimerExW_t = HANDLE WINAPI(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
    CreateWaitableTimerExW_t* create_waitable_timer_ex_w_ = nullptr;
    HANDLE entrada_ = nullptr;
    consola_windows::RelojWindows& reloj_;
    HANDLE temporizador_ = nullptr;
    std::optional<consola_windows::TipoDeTemporizador> tipo_;
};

}  // namespace consola
