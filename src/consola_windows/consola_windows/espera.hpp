// How the Windows backend waits: a delay on a timer armed for its deadline, a key read on the
// console input alone. Pure and free of the Windows headers: the calls it makes are the
// interface below, so that the wait runs on any machine against a model of Windows' timers.
#pragma once

#include <chrono>
#include <optional>

namespace consola_windows {

// The Windows calls a wait is made of.
class LlamadasDeEspera {
  public:
    using Momento = std::chrono::steady_clock::time_point;
    enum class Aviso { entrada, plazo, fallo };

    virtual ~LlamadasDeEspera() = default;
    // SetWaitableTimer: the delay's timer goes off at `fin`.
    virtual void armar(Momento fin) = 0;
    // WaitForMultipleObjects on the console input, then the timer: `entrada` when console
    // events are waiting (they win when both are ready), `plazo` when the timer went off (and
    // is taken: it goes off once per arming), `fallo` when the console is gone.
    virtual Aviso aguardar() = 0;
    // WaitForSingleObject on the console input without limit: `entrada` or `fallo`.
    virtual Aviso aguardar_entrada() = 0;
    // timeBeginPeriod(1) and timeEndPeriod(1): the system's timer interrupt every millisecond
    // instead of every 15.625, for every program on the machine while it is held.
    virtual void afinar_periodo() = 0;
    virtual void soltar_periodo() = 0;
};

// A timer made with CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 and later) goes off
// within half a millisecond of its moment by itself. Where that flag is refused, the timer is an
// ordinary one, which goes off on the first timer interrupt after its moment: the interrupt is
// then made finer, but only while a delay waits, since it costs the whole machine power.
enum class TipoDeTemporizador { alta_resolucion, periodo_fino };

// The ways a waitable timer is made, newest first: CreateWaitableTimerExW (Vista and later,
// found at run time) with and without the high-resolution flag, and CreateWaitableTimerW, which
// every Windows has.
enum class CreacionDeTemporizador { ex_alta_resolucion, ex_ordinario, antiguo };

class LlamadasDeTemporizador {
  public:
    virtual ~LlamadasDeTemporizador() = default;
    // Makes the delays' timer that way; false where the system lacks the call or refuses it.
    virtual bool crear(CreacionDeTemporizador creacion) = 0;
};

// The finest timer this Windows makes, by the first way it accepts; nothing where none does.
std::optional<TipoDeTemporizador> crear_temporizador(LlamadasDeTemporizador& llamadas);

class Espera {
  public:
    Espera(LlamadasDeEspera& llamadas, TipoDeTemporizador tipo)
        : llamadas_(llamadas), tipo_(tipo) {}

    // Waits until `fin` or until console events arrive. The timer is armed once per deadline,
    // so that a wait woken by a key and started again ends at the same moment.
    LlamadasDeEspera::Aviso hasta(LlamadasDeEspera::Momento fin);
    // Waits for console events, however long; the interrupt is never made finer for this.
    LlamadasDeEspera::Aviso tecla() { return llamadas_.aguardar_entrada(); }

  private:
    LlamadasDeEspera& llamadas_;
    TipoDeTemporizador tipo_;
    std::optional<LlamadasDeEspera::Momento> armado_;  // the deadline the timer is set for
};

}  // namespace consola_windows
