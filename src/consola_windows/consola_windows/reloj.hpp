// The steady clock of the Windows backend, which the delays measure and arm their timer by.
// The C++ library's steady_clock is no such clock in every build: with MinGW's win32 thread
// model it reads the wall clock, which moves when the time is set. Pure and free of the
// Windows headers: the calls it makes are the interface below, so that the choice and the
// arithmetic run on any machine against a model of Windows' counters.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace consola_windows {

// The Windows calls the clock is made of.
class LlamadasDeReloj {
  public:
    virtual ~LlamadasDeReloj() = default;
    // QueryPerformanceFrequency: counts per second; nothing where the system has no counter
    // (only before XP, on hardware without one).
    virtual std::optional<std::int64_t> frecuencia() = 0;
    // QueryPerformanceCounter.
    virtual std::int64_t contador() = 0;
    // GetTickCount64, found at run time: nothing before Vista.
    virtual std::optional<std::uint64_t> milisegundos64() = 0;
    // GetTickCount: milliseconds since start-up in 32 bits, which wrap every 49.7 days.
    virtual std::uint32_t milisegundos32() = 0;
};

// The performance counter resolves a millisecond and better on every Windows from XP; the two
// tick counts follow the timer interrupt (10 to 16 ms), and are taken only without it.
enum class FuenteDelReloj { contador, milisegundos64, milisegundos32 };

class RelojWindows {
  public:
    explicit RelojWindows(LlamadasDeReloj& llamadas);

    FuenteDelReloj fuente() const { return fuente_; }
    // Time since an arbitrary start, never less than at the previous call: a counter read on
    // another processor of some XP machines may lag the one read before.
    std::chrono::nanoseconds ahora();

  private:
    std::chrono::nanoseconds leer();

    LlamadasDeReloj& llamadas_;
    FuenteDelReloj fuente_ = FuenteDelReloj::milisegundos32;
    std::int64_t frecuencia_ = 0;
    std::uint32_t ultimo32_ = 0;  // GetTickCount's last value and the wraps seen before it
    std::uint64_t vueltas_ = 0;
    std::chrono::nanoseconds ultimo_{};
};

}  // namespace consola_windows
