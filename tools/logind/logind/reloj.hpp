// The clocks durmar-logind reads, in microseconds as logind counts them: the wall clock for a
// shutdown's moment (CLOCK_REALTIME, what ScheduleShutdown takes) and the monotonic one for its
// own waits (CLOCK_MONOTONIC, which setting the clock does not move); and a wall-clock moment
// as this computer's local time, for the notices.
#pragma once

#include <time.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace logind {

inline std::uint64_t microsegundos(clockid_t reloj) {
    timespec t{};
    clock_gettime(reloj, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

inline std::string hora_local(std::uint64_t usec) {
    time_t t = static_cast<time_t>(usec / 1000000u);
    tm local{};
    std::string texto(64, '\0');
    if (!localtime_r(&t, &local)) return std::to_string(usec) + " µs";
    texto.resize(std::strftime(texto.data(), texto.size(), "%d/%m/%Y a las %H:%M:%S", &local));
    return texto;
}

}  // namespace logind
