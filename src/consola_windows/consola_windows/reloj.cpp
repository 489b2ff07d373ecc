/*
 * Turns the chosen Windows counter into nanoseconds. The constructor picks the source once and
 * leer() keeps to it. ahora() holds the result at the highest value given so far, so a reading
 * that falls back repeats the last time.
 */
#include "consola_windows/reloj.hpp"

#include <algorithm>

namespace consola_windows {

namespace {

constexpr std::int64_t por_segundo = 1'000'000'000;

// Counts as nanoseconds in two steps, so that neither overflows: a 10 MHz counter times 10^9
// would pass 2^63 after fifteen minutes.
std::chrono::nanoseconds de_cuentas(std::int64_t cuentas, std::int64_t frecuencia) {
    const std::int64_t segundos = cuentas / frecuencia;
    const std::int64_t resto = cuentas % frecuencia;
    // At 10 MHz, 25,000,001 counts are 2 s with 5,000,001 left over: 2,500,000,100 ns.
    return std::chrono::nanoseconds(segundos * por_segundo + resto * por_segundo / frecuencia);
}

}  // namespace

RelojWindows::RelojWindows(LlamadasDeReloj& llamadas) : llamadas_(llamadas) {
    // leer() divides by this, so a frequency of zero counts as no counter.
    if (auto f = llamadas_.frecuencia(); f && *f > 0) {
        fuente_ = FuenteDelReloj::contador;
        frecuencia_ = *f;
    } else if (llamadas_.milisegundos64()) {
        fuente_ = FuenteDelReloj::milisegundos64;
    } else {
        ultimo32_ = llamadas_.milisegundos32();
    }
}

std::chrono::nanoseconds RelojWindows::leer() {
    switch (fuente_) {
        case FuenteDelReloj::contador:
            return de_cuentas(llamadas_.contador(), frecuencia_);
        case FuenteDelReloj::milisegundos64:
            return std::chrono::milliseconds(llamadas_.milisegundos64().value_or(0));
        case FuenteDelReloj::milisegundos32:
            break;
    }
    const std::uint32_t ms = llamadas_.milisegundos32();
    // A wrap shows only as a smaller value, so readings must come less than 49.7 days apart:
    // 4,294,967,295 and then 5 give 4,294,967,301 ms.
    if (ms < ultimo32_) ++vueltas_;
    ultimo32_ = ms;
    return std::chrono::milliseconds((vueltas_ << 32) | ms);
}

std::chrono::nanoseconds RelojWindows::ahora() {
    ultimo_ = std::max(ultimo_, leer());
    return ultimo_;
}

}  // namespace consola_windows
