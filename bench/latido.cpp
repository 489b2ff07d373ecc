// The least a countdown tick can cost here: once a second it arms a timer on the monotonic clock
// for an absolute moment, sleeps in poll until it goes off and writes a 13-byte tick to its
// terminal, as the program's tick does: one wake-up, one small write, three system calls and
// next to no code of its own. What the program costs above it is its own code and its wait.
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <ctime>
#include <string>

int main() {
    int reloj = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (reloj < 0) return 1;
    itimerspec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t.it_value);
    std::string tic = "\x1b[5;37H0\x1b[12C";
    for (int i = 0;; ++i) {
        ++t.it_value.tv_sec;
        ::timerfd_settime(reloj, TFD_TIMER_ABSTIME, &t, nullptr);
        pollfd p{reloj, POLLIN, 0};
        ::poll(&p, 1, -1);
        tic[7] = static_cast<char>('0' + i % 10);
        if (::write(STDOUT_FILENO, tic.data(), tic.size()) < 0) return 1;
    }
}
