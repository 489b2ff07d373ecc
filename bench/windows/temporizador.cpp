// Says which timer durmar.exe's delays get on this Windows (or Wine): it makes the timer the
// same way the console backend does, with the same code, and prints its kind.
//
//   temporizador.exe          the kind this system gives
//   temporizador.exe medir    each way the backend may take, by the same code: the steady
//                             clock's source, the timer, the user's local folder, and the
//                             lateness of five 1-second delays measured on the performance
//                             counter; the older ways as XP takes them (the newer calls
//                             ignored), and the clock without the counter as a Windows without
//                             one would read it
#include "consola/windows/temporizador.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "consola/windows/disco.hpp"
#include "consola/windows/reloj.hpp"
#include "consola_windows/espera.hpp"
#include "consola_windows/reloj.hpp"

namespace {

using consola::Novedades;
using consola_windows::FuenteDelReloj;
using consola_windows::TipoDeTemporizador;

const char* nombre(std::optional<TipoDeTemporizador> tipo) {
    if (!tipo) return "ninguno";
    return *tipo == TipoDeTemporizador::alta_resolucion ? "alta_resolucion" : "periodo_fino";
}

const char* nombre(FuenteDelReloj fuente) {
    switch (fuente) {
        case FuenteDelReloj::contador:
            return "QueryPerformanceCounter";
        case FuenteDelReloj::milisegundos64:
            return "GetTickCount64";
        case FuenteDelReloj::milisegundos32:
            return "GetTickCount";
    }
    return "?";
}

// The system's clock calls with the sources before `desde` refused, as a system without them.
class RelojSin final : public consola_windows::LlamadasDeReloj {
  public:
    RelojSin(consola::LlamadasDelReloj& real, FuenteDelReloj desde) : real_(real), desde_(desde) {}
    std::optional<std::int64_t> frecuencia() override {
        return desde_ == FuenteDelReloj::contador ? real_.frecuencia() : std::nullopt;
    }
    std::int64_t contador() override { return real_.contador(); }
    std::optional<std::uint64_t> milisegundos64() override {
        return desde_ == FuenteDelReloj::milisegundos32 ? std::nullopt : real_.milisegundos64();
    }
    std::uint32_t milisegundos32() override { return real_.milisegundos32(); }

  private:
    consola::LlamadasDelReloj& real_;
    FuenteDelReloj desde_;
};

double ms_del_contador() {
    LARGE_INTEGER c{}, f{};
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// Five delays of one second as the backend makes them, each measured on the counter.
void medir(Novedades novedades, FuenteDelReloj desde) {
    consola::LlamadasDelReloj sistema(novedades);
    RelojSin llamadas(sistema, desde);
    consola_windows::RelojWindows reloj(llamadas);
    // An event nobody sets stands for a console where no key is typed.
    HANDLE sin_teclas = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    consola::LlamadasDeLaConsola consola_(sin_teclas, reloj, novedades);
    consola::LlamadasDelDisco disco(novedades);
    auto tipo = consola_.tipo_de_temporizador();
    std::string carpeta = "(ninguna)";
    if (auto c = disco.carpeta_local()) {
        carpeta.clear();
        for (wchar_t w : *c) carpeta += w < 128 ? static_cast<char>(w) : '?';
    }
    std::printf("reloj %s, temporizador %s (%s), carpeta %s\n", nombre(reloj.fuente()),
                nombre(tipo), novedades == Novedades::buscadas ? "las llamadas nuevas" : "como XP",
                carpeta.c_str());
    if (!tipo) return;
    consola_windows::Espera espera(consola_, *tipo);
    double suma = 0, peor = 0;
    for (int tic = 0; tic < 5; ++tic) {
        const double antes = ms_del_contador();
        const consola_windows::LlamadasDeEspera::Momento fin(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                reloj.ahora() + std::chrono::seconds(1)));
        while (espera.hasta(fin) != consola_windows::LlamadasDeEspera::Aviso::plazo) {
        }
        const double tarde = ms_del_contador() - antes - 1000.0;
        suma += tarde;
        peor = std::max(peor, tarde);
    }
    std::printf("  5 esperas de 1000 ms: %.2f ms de más de media, %.2f ms la peor\n", suma / 5,
                peor);
    CloseHandle(sin_teclas);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "medir") {
        medir(Novedades::buscadas, FuenteDelReloj::contador);
        medir(Novedades::ignoradas, FuenteDelReloj::contador);
        medir(Novedades::buscadas, FuenteDelReloj::milisegundos64);
        medir(Novedades::ignoradas, FuenteDelReloj::milisegundos32);
        return 0;
    }
    consola::LlamadasDelReloj llamadas_del_reloj;
    consola_windows::RelojWindows reloj(llamadas_del_reloj);
    consola::LlamadasDeLaConsola llamadas(GetStdHandle(STD_INPUT_HANDLE), reloj);
    auto tipo = llamadas.tipo_de_temporizador();
    std::puts(nombre(tipo));
    return tipo ? 0 : 1;
}
