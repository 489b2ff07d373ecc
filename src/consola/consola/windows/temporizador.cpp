/*
 * Makes one waitable timer at construction and waits on it together with the console's input.
 * armar sets the deadline, aguardar then tells whether input or the deadline came first, and
 * aguardar_entrada waits for input alone. The object owns the timer and closes it, while the input
 * handle stays the caller's.
 */
#include "consola/windows/temporizador.hpp"

#include <timeapi.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace consola {

using consola_windows::CreacionDeTemporizador;
using consola_windows::crear_temporizador;
using consola_windows::LlamadasDeEspera;
using consola_windows::RelojWindows;

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// For SDK headers that do not define the flag yet.
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

}  // namespace

LlamadasDeLaConsola::LlamadasDeLaConsola(HANDLE entrada, RelojWindows& reloj, Novedades novedades)
    : create_waitable_timer_ex_w_(
          novedad<CreateWaitableTimerExW_t>(novedades, L"kernel32.dll", "CreateWaitableTimerExW")),
      entrada_(entrada),
      reloj_(reloj) {
    // Run in the body, once the function pointer is set, because the choice of timer comes back
    // through crear, which reads it.
    tipo_ = crear_temporizador(*this);
}

LlamadasDeLaConsola::~LlamadasDeLaConsola() {
    if (temporizador_ != nullptr) CloseHandle(temporizador_);
}

bool LlamadasDeLaConsola::crear(CreacionDeTemporizador creacion) {
    if (creacion == CreacionDeTemporizador::antiguo) {
        // FALSE asks for an auto-reset timer, as the flags below do by leaving out manual reset:
        // the wait that reports the deadline also clears it.
        temporizador_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    } else if (create_waitable_timer_ex_w_ != nullptr) {
        const DWORD banderas = creacion == CreacionDeTemporizador::ex_alta_resolucion
                                   ? CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
                                   : 0;
        temporizador_ = create_waitable_timer_ex_w_(nullptr, nullptr, banderas, TIMER_ALL_ACCESS);
    }
    return temporizador_ != nullptr;
}

// As an interval from now on the steady clock rather than as a moment: an absolute due time
// is wall-clock time, and moves when the clock is set.
void LlamadasDeLaConsola::armar(Momento fin) {
    auto resto = std::chrono::duration_cast<std::chrono::nanoseconds>(fin.time_since_epoch() -
                                                                      reloj_.ahora());
    LARGE_INTEGER debido{};
    // A negative due time means an interval: 15 ms left are 15,000,000 ns, so -150000. A deadline
    // already past is raised to one unit, giving -1, because zero or a positive value would be
    // read as an absolute time.
    debido.QuadPart = -std::max<LONGLONG>(resto.count() / 100, 1);  // in units of 100 ns
    SetWaitableTimer(temporizador_, &debido, 0, nullptr, nullptr, FALSE);
}

LlamadasDeEspera::Aviso LlamadasDeLaConsola::aguardar() {
    // The order matters: when both are signalled the lower index is reported, so input wins over
    // the deadline.
    std::array<HANDLE, 2> objetos{entrada_, temporizador_};
    switch (WaitForMultipleObjects(static_cast<DWORD>(objetos.size()), objetos.data(), FALSE,
                                   INFINITE)) {
        case WAIT_OBJECT_0:
            return Aviso::entrada;
        case WAIT_OBJECT_0 + 1:
            return Aviso::plazo;
        default:
            return Aviso::fallo;
    }
}

LlamadasDeEspera::Aviso LlamadasDeLaConsola::aguardar_entrada() {
    return WaitForSingleObject(entrada_, INFINITE) == WAIT_OBJECT_0 ? Aviso::entrada : Aviso::fallo;
}

void LlamadasDeLaConsola::afinar_periodo() {
    // Must be matched by a soltar_periodo, which passes the same 1 ms, as Windows requires of the
    // pair.
    timeBeginPeriod(1);
}

void LlamadasDeLaConsola::soltar_periodo() {
    timeEndPeriod(1);
}

}  // namespace consola
