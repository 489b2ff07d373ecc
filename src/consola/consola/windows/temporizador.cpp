/*
 * Waits on the console's input handle and a one-shot waitable timer together. The constructor
 * picks the timer and records its kind, armar sets the deadline, and aguardar then tells whether
 * input, the deadline or a failure ended the wait. afinar_periodo and soltar_periodo raise and
 * release the system timer resolution, and Windows expects each begin to be matched by an end.
 */
#include "consola/windows/temporizador.hpp"

#include <timeapi.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace consola {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

HANDLE temporizador_con(DWORD banderas) {
    return CreateWaitableTimerExW(nullptr, nullptr, banderas, TIMER_ALL_ACCESS);
}

}  // namespace

LlamadasDeLaConsola::LlamadasDeLaConsola(HANDLE entrada) : entrada_(entrada) {
    temporizador_ = temporizador_con(CREATE_WAITABLE_TIMER_HIGH_RESOLUTION);
    if (temporizador_ != nullptr) {
        tipo_ = TipoDeTemporizador::alta_resolucion;
        return;
    }
    // A Windows that does not know the high-resolution flag refuses the first call. If this one
    // fails too, tipo_ stays empty, which sistema() checks before any wait.
    temporizador_ = temporizador_con(0);
    if (temporizador_ != nullptr) tipo_ = TipoDeTemporizador::periodo_fino;
}

LlamadasDeLaConsola::~LlamadasDeLaConsola() {
    if (temporizador_ != nullptr) CloseHandle(temporizador_);
}

// As an interval from now on the steady clock rather than as a moment: an absolute due time
// is wall-clock time, and moves when the clock is set.
void LlamadasDeLaConsola::armar(Momento fin) {
    auto resto = std::chrono::duration_cast<std::chrono::nanoseconds>(
        fin - std::chrono::steady_clock::now());
    LARGE_INTEGER debido{};
    // A negative due time is relative. 2 ms ahead is 2000000 ns, hence -20000; a moment already
    // past would turn into zero or an absolute time, so it is raised to one unit and goes off
    // almost at once.
    debido.QuadPart = -std::max<LONGLONG>(resto.count() / 100, 1);  // in units of 100 ns
    SetWaitableTimer(temporizador_, &debido, 0, nullptr, nullptr, FALSE);
}

LlamadasDeEspera::Aviso LlamadasDeLaConsola::aguardar() {
    // When both are signalled the lower index wins, so pending input is reported ahead of an
    // expired deadline.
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
    timeBeginPeriod(1);
}

void LlamadasDeLaConsola::soltar_periodo() {
    timeEndPeriod(1);
}

}  // namespace consola
