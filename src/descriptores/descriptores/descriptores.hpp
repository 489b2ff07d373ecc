// What every user of raw descriptors on Linux needs alike: telling a want of descriptors from
// any other failure, and writing a whole text. Both are safe in a signal handler.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace consola {

// The process (EMFILE) or the system (ENFILE) has no descriptor left to give.
constexpr bool sin_descriptores(int error) {
    return error == EMFILE || error == ENFILE;
}

// Writes all of `bytes`, going on after a signal and waiting for room on a descriptor that
// would block. False when the descriptor fails for good: the rest is not written.
inline bool escribir_todo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace consola
