/*
 * Blocks signals in the constructor and puts the earlier mask back in the destructor, so holds may
 * nest.
 */
#include "fontaneria/senales_retenidas.hpp"

#include <algorithm>

namespace fontaneria {

bool es_fallo_propio(int senal) {
    return std::find(fallos_propios.begin(), fallos_propios.end(), senal) != fallos_propios.end();
}

SenalesRetenidas::SenalesRetenidas(bool retener) {
    if (!retener) return;
    sigset_t todas;
    sigfillset(&todas);
    for (int fallo : fallos_propios) sigdelset(&todas, fallo);
    retenidas_ = ::sigprocmask(SIG_BLOCK, &todas, &antes_) == 0;
}

SenalesRetenidas::~SenalesRetenidas() {
    // Without a successful block `antes_` holds no saved mask, and setting it would unblock
    // everything.
    if (retenidas_) ::sigprocmask(SIG_SETMASK, &antes_, nullptr);
}

}  // namespace fontaneria
