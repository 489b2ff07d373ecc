// The real console on Windows: the screen drawn into the console's buffer, keys read as the
// console's key events, commands through the platform's interpreter, files by their DOS paths.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consola/cola_de_teclas.hpp"
#include "consola/sistema.hpp"
#include "consola/windows/control.hpp"
#include "consola/windows/disco.hpp"
#include "consola/windows/interprete.hpp"
#include "consola/windows/reloj.hpp"
#include "consola/windows/temporizador.hpp"
#include "consola/windows/ventana.hpp"
#include "consola_windows/archivos.hpp"
#include "consola_windows/espera.hpp"
#include "consola_windows/reloj.hpp"
#include "consola_windows/teclado.hpp"
#include "linea_de_ordenes/linea_de_ordenes.hpp"

namespace consola {

using consola_windows::Archivos;
using consola_windows::Espera;
using consola_windows::EventoTecla;
using consola_windows::LlamadasDeEspera;
using consola_windows::RelojWindows;
using consola_windows::TipoDeTemporizador;
namespace modificador = consola_windows::modificador;
using consola_windows::traducir;
namespace vk = consola_windows::vk;
using linea_de_ordenes::escribir_error;
using pantalla::Pantalla;
using unidad_c::Modo;

// The key translation keeps its own copy of the Windows values; they must be these.
static_assert(vk::alt == VK_MENU && vk::re_pag == VK_PRIOR && vk::av_pag == VK_NEXT &&
              vk::fin == VK_END && vk::inicio == VK_HOME && vk::izquierda == VK_LEFT &&
              vk::arriba == VK_UP && vk::derecha == VK_RIGHT && vk::abajo == VK_DOWN &&
              vk::insertar == VK_INSERT && vk::suprimir == VK_DELETE && vk::f1 == VK_F1 &&
              vk::f10 == VK_F10 && vk::f11 == VK_F11 && vk::f12 == VK_F12);
static_assert(modificador::alt_derecha == RIGHT_ALT_PRESSED &&
              modificador::alt_izquierda == LEFT_ALT_PRESSED &&
              modificador::ctrl_derecha == RIGHT_CTRL_PRESSED &&
              modificador::ctrl_izquierda == LEFT_CTRL_PRESSED);

namespace {

// What an interrupted console program ends with on Windows (STATUS_CONTROL_C_EXIT).
constexpr UINT salida_interrumpida = 0xC000013A;

EventoTecla evento_de(const KEY_EVENT_RECORD& k) {
    return {k.bKeyDown != FALSE,
            k.wRepeatCount,
            k.wVirtualKeyCode,
            k.wVirtualScanCode,
            static_cast<char16_t>(k.uChar.UnicodeChar),
            k.dwControlKeyState};
}

class Windows final : public Plataforma {
  public:
    Windows(HANDLE entrada, HANDLE salida, DWORD modo_entrada, RelojWindows& reloj,
            LlamadasDeLaConsola& llamadas, TipoDeTemporizador tipo_de_temporizador)
        : entrada_(entrada),
          modo_original_(modo_entrada),
          reloj_(reloj),
          ventana_(salida),
          espera_(llamadas, tipo_de_temporizador) {
        en_marcha_ = this;
        vigilar_eventos({[] { en_marcha_->interrumpir(); }, [] { en_marcha_->dejar_teclado(); }});
        teclado_propio();
    }

    void volcar(const Pantalla& pantalla) override { ventana_.volcar(pantalla); }

    int leer_tecla() override {
        while (cola_.vacia()) atender(espera_.tecla());
        return cola_.siguiente();
    }

    Reloj::time_point ahora() override {
        return Reloj::time_point(std::chrono::duration_cast<Reloj::duration>(reloj_.ahora()));
    }

    bool aguardar_hasta(Reloj::time_point fin) override {
        LlamadasDeEspera::Aviso aviso = espera_.hasta(fin);
        atender(aviso);
        return aviso == LlamadasDeEspera::Aviso::plazo;
    }

    bool ctrl_c_en_cola() const override { return cola_.hay_ctrl_c(); }

    // The command writes straight to the console, at the cursor. Should it scroll the window,
    // the program's screen moves with it, as a DOS screen scrolls. What it left there becomes
    // the program's screen, so that later screens draw over it as over their own text.
    Ejecucion ejecutar(std::string_view linea) override {
        dejar_teclado();
        Ejecucion e;
        e.estado = ejecutar_orden(linea);
        teclado_propio();
        ventana_.anclar();
        ventana_.leer(e);
        return e;
    }

    std::optional<std::string> leer_archivo(std::string_view ruta, Modo modo,
                                            std::size_t maximo) override {
        return archivos_.leer(ruta, modo, maximo);
    }
    bool crear_archivo(std::string_view ruta) override { return archivos_.crear(ruta); }
    bool reemplazar_archivo(std::string_view ruta, std::string_view contenido) override {
        return archivos_.reemplazar(ruta, contenido);
    }

    unsigned semilla() override {
        auto t = std::chrono::system_clock::now().time_since_epoch();
        auto segundos = std::chrono::duration_cast<std::chrono::seconds>(t).count();
        return static_cast<unsigned>(segundos) ^ static_cast<unsigned>(GetTickCount());
    }

    int estado_de(int codigo_windows) const override { return codigo_windows; }

    [[noreturn]] void terminar(int estado) override {
        dejar_consola();
        std::fflush(stdout);
        std::exit(estado);
    }

    [[noreturn]] void interrumpir() override {
        dejar_consola();
        ExitProcess(salida_interrumpida);
    }

  private:
    // Raw keys: no line editing, no echo, Ctrl+C as a key, arrows as keys and not sequences.
    void teclado_propio() {
        SetConsoleMode(entrada_,
                       modo_original_ &
                           ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                               ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT));
    }

    void dejar_teclado() { SetConsoleMode(entrada_, modo_original_); }

    // What woke a wait: console events go to the queue (keys) or are dropped (focus, mouse,
    // buffer size).
    void atender(LlamadasDeEspera::Aviso aviso) {
        if (aviso == LlamadasDeEspera::Aviso::plazo) return;
        DWORD hay = 0;
        if (aviso == LlamadasDeEspera::Aviso::fallo ||
            !GetNumberOfConsoleInputEvents(entrada_, &hay))
            interrumpir();  // the console is gone: nobody is left to answer
        if (hay == 0) return;
        std::vector<INPUT_RECORD> eventos(hay);
        DWORD leidos = 0;
        if (!ReadConsoleInputW(entrada_, eventos.data(), static_cast<DWORD>(eventos.size()),
                               &leidos))
            interrumpir();
        for (DWORD i = 0; i < leidos; ++i)
            if (eventos[i].EventType == KEY_EVENT)
                cola_.poner_todas(traducir(evento_de(eventos[i].Event.KeyEvent)));
    }

    // The keyboard as it was, and the prompt on a fresh line under the program's screen.
    void dejar_consola() {
        dejar_teclado();
        ventana_.dejar();
    }

    inline static Windows* en_marcha_ = nullptr;
    HANDLE entrada_;
    DWORD modo_original_;
    RelojWindows& reloj_;
    Ventana ventana_;
    Espera espera_;
    ColaTeclas cola_;
    LlamadasDelDisco disco_;
    Archivos archivos_{disco_};
};

}  // namespace

Plataforma& sistema() {
    HANDLE entrada = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE salida = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD modo_entrada = 0;
    DWORD modo_salida = 0;
    if (!GetConsoleMode(entrada, &modo_entrada) || !GetConsoleMode(salida, &modo_salida)) {
        escribir_error(
            "durmar: necesita una consola. Ejecútelo en una ventana de consola, sin "
            "redirigir la entrada ni la salida.\n");
        std::exit(2);
    }
    static LlamadasDelReloj llamadas_del_reloj;
    static RelojWindows reloj(llamadas_del_reloj);
    static LlamadasDeLaConsola llamadas(entrada, reloj);
    if (!llamadas.tipo_de_temporizador()) {
        escribir_error("durmar: Windows no le da un temporizador para medir el tiempo.\n");
        std::exit(2);
    }
    static Windows windows(entrada, salida, modo_entrada, reloj, llamadas,
                           *llamadas.tipo_de_temporizador());
    return windows;
}

}  // namespace consola
