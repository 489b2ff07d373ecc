// What every user of raw descriptors on Linux needs alike: one owner that closes them, telling a
// want of descriptors from any other failure, and writing a whole text. The last two are safe in
// a signal handler.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace descriptores {

// A descriptor closed when it goes out of scope, on every path.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& otro) noexcept : fd_(std::exchange(otro.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& otro) noexcept {
        std::swap(fd_, otro.fd_);
        return *this;
    }
    int get() const { return fd_; }
    bool valido() const { return fd_ >= 0; }
    // Closes now, for a close whose failure matters (buffered data may be lost) or that must
    // happen before the owner's end (the write end of a pipe whose reader waits for its end).
    bool cerrar() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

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

}  // namespace descriptores
