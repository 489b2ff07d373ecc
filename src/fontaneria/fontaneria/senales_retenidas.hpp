// The signals that would end the process, held back while it does something that must not be
// cut in two, and the faults of its own code, which no hold can keep back.
#pragma once

#include <signal.h>

#include <array>

namespace fontaneria {

// What the kernel raises on the running code when it faults: blocked, the kernel ends the
// process at once anyway, with no handler run. SIGABRT is not among them: abort() unblocks it
// itself, so holding it keeps back only an abort sent from outside.
inline constexpr std::array fallos_propios = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

bool es_fallo_propio(int senal);

// Every signal but the faults blocked for as long as this lives, and delivered with its usual
// effect once it goes; with `retener` false, nothing is held.
class SenalesRetenidas {
  public:
    explicit SenalesRetenidas(bool retener = true);
    ~SenalesRetenidas();
    SenalesRetenidas(const SenalesRetenidas&) = delete;
    SenalesRetenidas& operator=(const SenalesRetenidas&) = delete;

  private:
    sigset_t antes_{};
    bool retenidas_ = false;
};

}  // namespace fontaneria
