// While logind holds something that only this process will undo (a rehearsal's schedule, until
// it is cancelled), the signals that would end the process wait: they are blocked, and
// delivered, with their usual effect, when the hold ends.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace logind {

class SenalesRetenidas {
  public:
    explicit SenalesRetenidas(bool retener) {
        if (!retener) return;
        sigset_t todas;
        sigfillset(&todas);
        // A fault of our own is not held: blocked, it would end the process at once anyway.
        for (int fallo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            sigdelset(&todas, fallo);
        retenidas_ = sigprocmask(SIG_BLOCK, &todas, &antes_) == 0;
    }
    SenalesRetenidas(const SenalesRetenidas&) = delete;
    SenalesRetenidas& operator=(const SenalesRetenidas&) = delete;
    ~SenalesRetenidas() {
        if (retenidas_) sigprocmask(SIG_SETMASK, &antes_, nullptr);
    }

  private:
    sigset_t antes_{};
    bool retenidas_ = false;
};

}  // namespace logind
