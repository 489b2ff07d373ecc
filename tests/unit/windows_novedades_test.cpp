// The Windows backend's choices between Vista's calls and the older ones XP and Server 2003
// have (the steady clock, the delays' timer, the user's local folder), run here against models
// of each system's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "casos.hpp"
#include "consola_windows/archivos.hpp"
#include "consola_windows/espera.hpp"
#include "consola_windows/reloj.hpp"

namespace {

using consola_windows::CreacionDeTemporizador;
using consola_windows::FuenteDelReloj;
using consola_windows::TipoDeTemporizador;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The counters a system has, at one moment that the test moves.
class RelojModelo final : public consola_windows::LlamadasDeReloj {
  public:
    std::optional<std::int64_t> frecuencia_;
    std::int64_t contador_ = 0;
    std::optional<std::uint64_t> milisegundos64_;
    std::uint32_t milisegundos32_ = 0;

    std::optional<std::int64_t> frecuencia() override { return frecuencia_; }
    std::int64_t contador() override { return contador_; }
    std::optional<std::uint64_t> milisegundos64() override { return milisegundos64_; }
    std::uint32_t milisegundos32() override { return milisegundos32_; }
};

struct CasoDeReloj {
    const char* nombre;
    bool con_contador;
    bool con_milisegundos64;
    FuenteDelReloj fuente;
};

class Reloj : public ::testing::TestWithParam<CasoDeReloj> {};

// Whichever source it reads, a second of the system's is a second of the clock's.
TEST_P(Reloj, TomaLaFuenteMasFinaQueHayYCuentaElTiempoEnteroPorElla) {
    const CasoDeReloj& caso = GetParam();
    RelojModelo m;
    if (caso.con_contador) m.frecuencia_ = 10'000'000;  // Wine's and Windows 10's 10 MHz
    if (caso.con_milisegundos64) m.milisegundos64_ = 0;
    consola_windows::RelojWindows reloj(m);
    EXPECT_EQ(reloj.fuente(), caso.fuente);
    const nanoseconds antes = reloj.ahora();
    m.contador_ += 10'000'000 + 25;  // one second and 2.5 microseconds
    if (m.milisegundos64_) *m.milisegundos64_ += 1000;
    m.milisegundos32_ += 1000;
    const nanoseconds pasado = reloj.ahora() - antes;
    EXPECT_EQ(pasado, caso.fuente == FuenteDelReloj::contador ? nanoseconds(1'000'002'500)
                                                              : milliseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Reloj,
    ::testing::Values(
        CasoDeReloj{"vista_y_posteriores_el_contador", true, true, FuenteDelReloj::contador},
        CasoDeReloj{"xp_el_contador", true, false, FuenteDelReloj::contador},
        CasoDeReloj{"sin_contador_get_tick_count64", false, true, FuenteDelReloj::milisegundos64},
        CasoDeReloj{"sin_contador_ni_get_tick_count64_get_tick_count", false, false,
                    FuenteDelReloj::milisegundos32}),
    prueba::por_nombre);

// Days of uptime on a 10 MHz counter would overflow a product of counts and 10^9: the clock
// still gives the exact time.
TEST(Reloj, ElContadorDeMuchosDiasNoSeDesborda) {
    RelojModelo m;
    m.frecuencia_ = 10'000'000;
    m.contador_ = 40LL * 86'400 * 10'000'000;  // 40 days
    consola_windows::RelojWindows reloj(m);
    EXPECT_EQ(reloj.ahora(), std::chrono::hours(40 * 24));
    m.contador_ += 3;
    EXPECT_EQ(reloj.ahora(), std::chrono::hours(40 * 24) + nanoseconds(300));
}

// GetTickCount wraps to 0 after 49.7 days: a delay that spans the wrap still lasts its time.
TEST(Reloj, GetTickCountDaLaVueltaSinQueElRelojVuelvaAtras) {
    RelojModelo m;
    m.milisegundos32_ = 0xFFFF'FFFFU - 400;
    consola_windows::RelojWindows reloj(m);
    const nanoseconds antes = reloj.ahora();
    m.milisegundos32_ += 1000;  // wraps
    EXPECT_EQ(reloj.ahora() - antes, milliseconds(1000));
    m.milisegundos32_ += 1000;
    EXPECT_EQ(reloj.ahora() - antes, milliseconds(2000));
}

// On some multiprocessor XP machines the counter read on one processor lags the one read on
// another: a delay must never see its clock go back.
TEST(Reloj, UnContadorQueRetrocedeNoHaceVolverAtrasElReloj) {
    RelojModelo m;
    m.frecuencia_ = 3'579'545;  // the ACPI timer XP often counts on
    m.contador_ = 3'579'545;
    consola_windows::RelojWindows reloj(m);
    const nanoseconds antes = reloj.ahora();
    m.contador_ -= 1000;
    EXPECT_EQ(reloj.ahora(), antes);
    m.contador_ += 1000 + 3'579'545;
    EXPECT_EQ(reloj.ahora() - antes, std::chrono::seconds(1));
}

// The ways of making a timer a system accepts, and what it was asked, in order.
class TemporizadoresModelo final : public consola_windows::LlamadasDeTemporizador {
  public:
    explicit TemporizadoresModelo(std::vector<CreacionDeTemporizador> aceptadas)
        : aceptadas_(std::move(aceptadas)) {}
    bool crear(CreacionDeTemporizador c) override {
        pedidas.push_back(c);
        return std::find(aceptadas_.begin(), aceptadas_.end(), c) != aceptadas_.end();
    }
    std::vector<CreacionDeTemporizador> pedidas;

  private:
    std::vector<CreacionDeTemporizador> aceptadas_;
};

struct CasoDeTemporizador {
    const char* nombre;
    std::vector<CreacionDeTemporizador> aceptadas;
    std::optional<TipoDeTemporizador> tipo;
    std::size_t pedidas;
};

class Temporizador : public ::testing::TestWithParam<CasoDeTemporizador> {};

TEST_P(Temporizador, ElMasFinoQueElSistemaHace) {
    TemporizadoresModelo m(GetParam().aceptadas);
    EXPECT_EQ(consola_windows::crear_temporizador(m), GetParam().tipo);
    EXPECT_EQ(m.pedidas.size(), GetParam().pedidas) << "it went on asking after a timer was made";
}

using enum CreacionDeTemporizador;
INSTANTIATE_TEST_SUITE_P(
    Windows, Temporizador,
    ::testing::Values(
        CasoDeTemporizador{"windows_10_1803_y_posteriores",
                           {ex_alta_resolucion, ex_ordinario, antiguo},
                           TipoDeTemporizador::alta_resolucion,
                           1},
        CasoDeTemporizador{"vista_a_windows_10_1709",
                           {ex_ordinario, antiguo},
                           TipoDeTemporizador::periodo_fino,
                           2},
        // Without CreateWaitableTimerExW the older call, and the finer interrupt around each
        // wait: on the model, each tick of a countdown within a millisecond (windows_espera).
        CasoDeTemporizador{"xp_y_2003", {antiguo}, TipoDeTemporizador::periodo_fino, 3},
        CasoDeTemporizador{"ninguno", {}, std::nullopt, 3}),
    prueba::por_nombre);

class CarpetasModelo final : public consola_windows::LlamadasDeCarpetas {
  public:
    std::optional<std::wstring> conocida_, por_csidl_;
    std::optional<std::wstring> conocida() override { return conocida_; }
    std::optional<std::wstring> por_csidl() override { return por_csidl_; }
};

struct CasoDeCarpeta {
    const char* nombre;
    std::optional<std::wstring> conocida, por_csidl, carpeta;
};

class CarpetaLocal : public ::testing::TestWithParam<CasoDeCarpeta> {};

TEST_P(CarpetaLocal, LaDeLaLlamadaMasNuevaQueLaNombra) {
    CarpetasModelo m;
    m.conocida_ = GetParam().conocida;
    m.por_csidl_ = GetParam().por_csidl;
    EXPECT_EQ(consola_windows::carpeta_local_de(m), GetParam().carpeta);
}

const std::wstring vista = L"C:\\Users\\ana\\AppData\\Local";
const std::wstring xp = L"C:\\Documents and Settings\\ana\\Configuración local\\Datos de programa";

INSTANTIATE_TEST_SUITE_P(
    Windows, CarpetaLocal,
    ::testing::Values(CasoDeCarpeta{"vista_y_posteriores", vista, xp, vista},
                      CasoDeCarpeta{"xp_sin_sh_get_known_folder_path", std::nullopt, xp, xp},
                      CasoDeCarpeta{"una_respuesta_vacia_no_es_carpeta", L"", xp, xp},
                      CasoDeCarpeta{"ninguna", std::nullopt, std::nullopt, std::nullopt}),
    prueba::por_nombre);

}  // namespace
