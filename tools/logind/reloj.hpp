// The clocks durmar-logind reads, in microseconds as logind counts them: the wall clock for a
// shutdown's moment (CLOCK_REALTIME, what ScheduleShutdown takes) and the monotonic one for its
// own waits (CLOCK_MONOTONIC, which setting the clock does not move).
#pragma once

#include <time.h>

#include <cstdint>

namespace logind {

inline std::uint64_t microsegundos(clockid_t reloj) {
    timespec t{};
    clock_gettime(reloj, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

}  // namespace logind
