// The Windows backend's delays, run here against a model of Windows' timers: how long a
// countdown's ticks last on each kind of timer, what keys and console events do to a delay,
// and when the finer timer interrupt is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "casos.hpp"
#include "consola/cola_de_teclas.hpp"
#include "consola/consola.hpp"
#include "consola_windows/espera.hpp"
#include "pantalla/teclas.hpp"

namespace {

using consola_windows::Espera;
using consola_windows::LlamadasDeEspera;
using consola_windows::TipoDeTemporizador;
using Aviso = LlamadasDeEspera::Aviso;
using Momento = LlamadasDeEspera::Momento;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The model, as Windows documents its timers: a wait's timeout and an ordinary timer end on the
// first timer interrupt at or after their moment; the interrupt comes every 15.625 ms, every
// millisecond while some program holds timeBeginPeriod(1); a high-resolution timer goes off
// within half a millisecond of its moment, by itself.
constexpr nanoseconds interrupcion_normal{15'625'000};
constexpr nanoseconds interrupcion_fina{1'000'000};
constexpr std::int64_t retraso_alta_maximo_ns = 500'000;
// What the program's own code costs around a delay: drawing a tick before it, and the flush
// inside it. Any time between two delays puts the next deadline just after an interrupt,
// the worst place for an ordinary timer.
constexpr nanoseconds coste_del_dibujo{7'000};
constexpr nanoseconds coste_de_un_tic{20'000};

class ModeloWindows final : public LlamadasDeEspera {
  public:
    explicit ModeloWindows(TipoDeTemporizador t)
        : alta_(t == TipoDeTemporizador::alta_resolucion) {}

    Momento ahora() const { return Momento(ahora_); }
    void avanzar(nanoseconds d) { ahora_ += d; }
    // A console event at that moment: a key, or (nothing) a focus or mouse event.
    void evento(milliseconds en, std::optional<pantalla::Tecla> tecla) {
        eventos_.push_back({en, tecla});
    }
    // ReadConsoleInput: every event that has arrived, its keys in order.
    std::vector<pantalla::Tecla> leer() {
        std::vector<pantalla::Tecla> teclas;
        while (!eventos_.empty() && eventos_.front().en <= ahora_) {
            if (eventos_.front().tecla) teclas.push_back(*eventos_.front().tecla);
            eventos_.pop_front();
        }
        return teclas;
    }

    void armar(Momento fin) override {
        debido_ = fin.time_since_epoch();
        // A fixed sequence of lateness, spread over the half millisecond.
        semilla_ = semilla_ * 6364136223846793005ULL + 1442695040888963407ULL;
        retraso_ = nanoseconds(static_cast<std::int64_t>(semilla_ >> 33) % retraso_alta_maximo_ns);
    }

    Aviso aguardar() override {
        if (!alta_ && periodo_ == 0) ++esperas_con_periodo_normal;
        if (!debido_) throw std::logic_error("a wait on a timer nobody armed");
        nanoseconds suena = alta_ ? *debido_ + retraso_ : interrupcion_desde(*debido_);
        if (auto e = siguiente_evento(); e && *e <= suena) return llegar(*e, Aviso::entrada);
        debido_.reset();
        return llegar(suena, Aviso::plazo);
    }

    Aviso aguardar_entrada() override {
        if (periodo_ > 0) ++teclas_con_periodo_fino;
        auto e = siguiente_evento();
        if (!e) throw std::logic_error("a key was waited for, and none was scripted");
        return llegar(*e, Aviso::entrada);
    }

    // The wait the backend made before it had a timer: the console input with a timeout.
    Aviso aguardar_con_plazo(milliseconds plazo) {
        nanoseconds fin = interrupcion_desde(ahora_ + plazo);
        if (auto e = siguiente_evento(); e && *e <= fin) return llegar(*e, Aviso::entrada);
        return llegar(fin, Aviso::plazo);
    }

    void afinar_periodo() override {
        ++periodo_;
        ++afinados;
    }
    void soltar_periodo() override { --periodo_; }
    int periodo_pedido() const { return periodo_; }

    int afinados = 0;                    // timeBeginPeriod calls
    int esperas_con_periodo_normal = 0;  // ordinary timer waited on with the coarse interrupt
    int teclas_con_periodo_fino = 0;     // key waits made while the fine interrupt was held

  private:
    struct Evento {
        nanoseconds en;
        std::optional<pantalla::Tecla> tecla;
    };

    nanoseconds interrupcion_desde(nanoseconds t) const {
        nanoseconds p = periodo_ > 0 ? interrupcion_fina : interrupcion_normal;
        return (t + p - nanoseconds(1)) / p * p;
    }
    std::optional<nanoseconds> siguiente_evento() const {
        if (eventos_.empty()) return std::nullopt;
        return std::max(eventos_.front().en, ahora_);
    }
    Aviso llegar(nanoseconds t, Aviso aviso) {
        ahora_ = std::max(ahora_, t);
        return aviso;
    }

    bool alta_;
    nanoseconds ahora_{};
    std::deque<Evento> eventos_;
    std::optional<nanoseconds> debido_;
    nanoseconds retraso_{};
    std::uint64_t semilla_ = 1;
    int periodo_ = 0;
};

struct Interrumpido {
    Momento cuando;
};

// The Windows backend's side of a delay, over the model instead of the Windows calls.
class WindowsSimulada final : public consola::Plataforma {
  public:
    explicit WindowsSimulada(TipoDeTemporizador t) : modelo(t), espera_(modelo, t) {
        consola::instalar(*this);
    }

    void volcar(const pantalla::Pantalla&) override { modelo.avanzar(coste_de_un_tic); }
    int leer_tecla() override {
        while (cola_.vacia()) atender(espera_.tecla());
        return cola_.siguiente();
    }
    Reloj::time_point ahora() override { return modelo.ahora(); }
    bool aguardar_hasta(Reloj::time_point fin) override {
        Aviso aviso = espera_.hasta(fin);
        atender(aviso);
        return aviso == Aviso::plazo;
    }
    bool ctrl_c_en_cola() const override { return cola_.hay_ctrl_c(); }

    consola::Ejecucion ejecutar(std::string_view) override { return {}; }
    std::optional<std::string> leer_archivo(std::string_view, unidad_c::Modo,
                                            std::size_t) override {
        return std::nullopt;
    }
    bool crear_archivo(std::string_view) override { return false; }
    bool reemplazar_archivo(std::string_view, std::string_view) override { return false; }
    unsigned semilla() override { return 0; }
    int estado_de(int codigo_windows) const override { return codigo_windows; }
    [[noreturn]] void terminar(int) override { throw std::logic_error("the run ended"); }
    [[noreturn]] void interrumpir() override { throw Interrumpido{modelo.ahora()}; }

    ModeloWindows modelo;

  private:
    void atender(Aviso aviso) {
        if (aviso == Aviso::fallo) throw std::logic_error("the console went away");
        if (aviso == Aviso::entrada) cola_.poner_todas(modelo.leer());
    }

    Espera espera_;
    consola::ColaTeclas cola_;
};

double en_ms(nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Cuenta {
    std::vector<double> esperas_ms;  // each delay, from its call to its return
    double retraso_ms = 0;           // how much later than 105 s the count ended
};

// A countdown as the program runs it: draw the tick, delay(1000), 105 times.
template <class Retraso>
Cuenta contar(ModeloWindows& modelo, Retraso&& retraso) {
    Cuenta c;
    const Momento inicio = modelo.ahora();
    for (int tic = 0; tic < 105; ++tic) {
        modelo.avanzar(coste_del_dibujo);
        Momento antes = modelo.ahora();
        retraso();
        c.esperas_ms.push_back(en_ms(modelo.ahora() - antes));
    }
    c.retraso_ms = en_ms(modelo.ahora() - inicio) - 105'000.0;
    return c;
}

double media(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

// What the backend did before: WaitForSingleObject on the console input with the milliseconds
// left, rounded up, again until the clock passed the deadline. Kept here to show the model
// gives what it gave on Windows.
void espera_de_antes(ModeloWindows& modelo, int ms) {
    const Momento fin = modelo.ahora() + milliseconds(ms);
    modelo.avanzar(coste_de_un_tic);
    for (;;) {
        auto resto = std::chrono::ceil<milliseconds>(fin - modelo.ahora());
        if (resto <= milliseconds(0)) return;
        if (modelo.aguardar_con_plazo(resto) == Aviso::entrada) modelo.leer();
    }
}

TEST(EsperaWindows, ElBucleDeAntesAlargabaCadaTicUnaInterrupcionEntera) {
    ModeloWindows modelo(TipoDeTemporizador::periodo_fino);
    Cuenta c = contar(modelo, [&] { espera_de_antes(modelo, 1000); });
    std::cout << "old loop: mean delay " << media(c.esperas_ms) << " ms, 105 ticks " << c.retraso_ms
              << " ms late\n";
    for (double e : c.esperas_ms) {
        EXPECT_GT(e, 1015.5);
        EXPECT_LT(e, 1015.7);
    }
    EXPECT_GT(c.retraso_ms, 1600.0);
}

struct CasoTemporizador {
    const char* nombre;
    TipoDeTemporizador tipo;
};

class EsperaWindowsCon : public ::testing::TestWithParam<CasoTemporizador> {
  protected:
    WindowsSimulada w{GetParam().tipo};
};

const auto temporizadores =
    ::testing::Values(CasoTemporizador{"alta_resolucion", TipoDeTemporizador::alta_resolucion},
                      CasoTemporizador{"periodo_fino", TipoDeTemporizador::periodo_fino});

TEST_P(EsperaWindowsCon, CadaTicDeUnaCuentaDe105DuraSuSegundoConMenosDeUnMsDeMas) {
    Cuenta c = contar(w.modelo, [&] {
        consola::delay(1000);
        EXPECT_EQ(w.modelo.periodo_pedido(), 0) << "the finer interrupt outlived its delay";
    });
    std::cout << GetParam().nombre << ": mean delay " << media(c.esperas_ms) << " ms, 105 ticks "
              << c.retraso_ms << " ms late\n";
    for (double e : c.esperas_ms) {
        EXPECT_GE(e, 1000.0);
        EXPECT_LT(e, 1001.0);
    }
    // The finer interrupt is asked for around each wait, only where the timer needs it.
    EXPECT_EQ(w.modelo.esperas_con_periodo_normal, 0);
    EXPECT_EQ(w.modelo.afinados, GetParam().tipo == TipoDeTemporizador::periodo_fino ? 105 : 0);
}

TEST_P(EsperaWindowsCon, LasTeclasYLosEventosDuranteUnaEsperaNoLaCortanNiLaAlarganYQuedanEnCola) {
    WindowsSimulada sin_teclas(GetParam().tipo);
    consola::delay(1000);
    const Momento fin_sin_teclas = sin_teclas.modelo.ahora();

    consola::instalar(w);
    w.modelo.evento(milliseconds(300), pantalla::Tecla{'a', false});
    w.modelo.evento(milliseconds(500), std::nullopt);  // the window got the focus
    w.modelo.evento(milliseconds(700), pantalla::Tecla{pantalla::scan::arriba, true});
    w.modelo.evento(milliseconds(1000), pantalla::Tecla{'b', false});  // with the deadline
    consola::delay(1000);
    EXPECT_EQ(w.modelo.ahora(), fin_sin_teclas);
    EXPECT_EQ(w.modelo.periodo_pedido(), 0);
    EXPECT_EQ(consola::getch(), 'a');
    EXPECT_EQ(consola::getch(), pantalla::teclas::extendida);
    EXPECT_EQ(consola::getch(), pantalla::scan::arriba);
    EXPECT_EQ(consola::getch(), 'b');
    // They were there to be read: nothing was waited for but the flush before each read.
    EXPECT_EQ(w.modelo.ahora() - fin_sin_teclas, 4 * coste_de_un_tic);
}

TEST_P(EsperaWindowsCon, UnCtrlCDuranteUnaEsperaLaAcabaEnEseMomento) {
    w.modelo.evento(milliseconds(400), pantalla::Tecla{pantalla::teclas::ctrl_c, false});
    try {
        consola::delay(1000);
        ADD_FAILURE() << "the delay ran to its end";
    } catch (const Interrumpido& i) {
        EXPECT_EQ(i.cuando, Momento(milliseconds(400)));
    }
    EXPECT_EQ(w.modelo.periodo_pedido(), 0);
}

TEST_P(EsperaWindowsCon, EsperarUnaTeclaNoAfinaLaInterrupcion) {
    w.modelo.evento(milliseconds(5000), std::nullopt);
    w.modelo.evento(milliseconds(9000), pantalla::Tecla{'x', false});
    EXPECT_EQ(consola::getch(), 'x');
    EXPECT_EQ(w.modelo.ahora(), Momento(milliseconds(9000)));
    EXPECT_EQ(w.modelo.teclas_con_periodo_fino, 0);
    EXPECT_EQ(w.modelo.afinados, 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, EsperaWindowsCon, temporizadores, prueba::por_nombre);

}  // namespace
