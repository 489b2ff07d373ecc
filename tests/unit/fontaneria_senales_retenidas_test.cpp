// The hold on the signals that would end the process: what comes from outside waits for the
// hold's end, an abort sent from outside too, and the code's own faults are never held back.
#include <gtest/gtest.h>
#include <signal.h>

#include "fontaneria/senales_retenidas.hpp"

namespace {

volatile sig_atomic_t llegadas = 0;

extern "C" void contar(int) {
    llegadas = llegadas + 1;
}

// A handler of the test's own for the signals it sends, put back as they were afterwards.
class Contadas {
  public:
    Contadas() {
        struct sigaction accion {};
        accion.sa_handler = contar;
        sigemptyset(&accion.sa_mask);
        for (int i = 0; i < 2; ++i) ::sigaction(senales_[i], &accion, &antes_[i]);
        llegadas = 0;
    }
    ~Contadas() {
        for (int i = 0; i < 2; ++i) ::sigaction(senales_[i], &antes_[i], nullptr);
    }
    Contadas(const Contadas&) = delete;
    Contadas& operator=(const Contadas&) = delete;

  private:
    static constexpr int senales_[2] = {SIGTERM, SIGABRT};
    struct sigaction antes_[2]{};
};

bool bloqueada(int senal) {
    sigset_t ahora;
    ::sigprocmask(SIG_BLOCK, nullptr, &ahora);
    return sigismember(&ahora, senal) == 1;
}

TEST(SenalesRetenidas, LoDeFueraEsperaAlFinDeLaRetencionYLosFallosPropiosNunca) {
    Contadas contadas;
    {
        fontaneria::SenalesRetenidas retenidas;
        ::raise(SIGTERM);
        ::raise(SIGABRT);
        EXPECT_EQ(llegadas, 0);
        for (int fallo : fontaneria::fallos_propios) EXPECT_FALSE(bloqueada(fallo)) << fallo;
    }
    EXPECT_EQ(llegadas, 2);
    EXPECT_FALSE(bloqueada(SIGTERM));
}

TEST(SenalesRetenidas, SinRetenerNadaEspera) {
    Contadas contadas;
    fontaneria::SenalesRetenidas retenidas(false);
    ::raise(SIGTERM);
    EXPECT_EQ(llegadas, 1);
}

}  // namespace
