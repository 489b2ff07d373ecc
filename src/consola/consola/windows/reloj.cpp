/*
 * Reads the performance counter and the system's two tick counts, each call a fresh reading. A
 * missing source, or a frequency that could not be divided by, comes back as nothing.
 */
#include "consola/windows/reloj.hpp"

namespace consola {

LlamadasDelReloj::LlamadasDelReloj(Novedades novedades)
    : get_tick_count64_(novedad<GetTickCount64_t>(novedades, L"kernel32.dll", "GetTickCount64")) {}

std::optional<std::int64_t> LlamadasDelReloj::frecuencia() {
    LARGE_INTEGER f{};
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return std::nullopt;
    return f.QuadPart;
}

std::int64_t LlamadasDelReloj::contador() {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

std::optional<std::uint64_t> LlamadasDelReloj::milisegundos64() {
    if (get_tick_count64_ == nullptr) return std::nullopt;
    return get_tick_count64_();
}

// Wraps to 0 after 2^32 ms, about 49.7 days.
std::uint32_t LlamadasDelReloj::milisegundos32() {
    return GetTickCount();
}

}  // namespace consola
