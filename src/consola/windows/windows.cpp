// The real console on Windows. The console's attribute byte is the DOS attribute byte and its
// cells are the PC's cells, so the screen model maps onto an 80x25 region of the screen buffer
// one to one. A flush writes only the cells the program changed since the previous one: cells it
// never wrote keep what the console showed before it started, and what a command printed stays
// on screen until the program draws there, as it would under DOS.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consola/cp850.hpp"
#include "consola/sistema.hpp"
#include "consola/teclas.hpp"

namespace consola {

namespace {

using Reloj = std::chrono::steady_clock;

// What an interrupted console program ends with on Windows (STATUS_CONTROL_C_EXIT).
constexpr UINT salida_interrumpida = 0xC000013A;

// A CP850 text in UTF-16 as the PC shows it. Control codes stay themselves only where asked:
// a command line needs its tabs, a screen cell needs the glyph.
std::wstring a_utf16(std::string_view cp850, bool controles_como_glifos) {
    std::wstring r;
    r.reserve(cp850.size());
    for (char b : cp850) {
        auto c = static_cast<unsigned char>(b);
        bool control = c < 0x20 && !controles_como_glifos;
        r.push_back(static_cast<wchar_t>(control ? c : glifos_cp850[c]));
    }
    return r;
}

// The DOS scan codes of the keys that give no character.
std::optional<int> scan_de(WORD tecla_virtual) {
    switch (tecla_virtual) {
        case VK_UP:
            return 72;
        case VK_DOWN:
            return 80;
        case VK_LEFT:
            return 75;
        case VK_RIGHT:
            return 77;
        case VK_HOME:
            return 71;
        case VK_END:
            return 79;
        case VK_PRIOR:
            return 73;
        case VK_NEXT:
            return 81;
        case VK_INSERT:
            return 82;
        case VK_DELETE:
            return 83;
        case VK_F11:
            return 133;
        case VK_F12:
            return 134;
        default:
            break;
    }
    if (tecla_virtual >= VK_F1 && tecla_virtual <= VK_F10) return 59 + (tecla_virtual - VK_F1);
    return std::nullopt;
}

std::optional<Tecla> caracter(wchar_t c) {
    if (c == 0) return std::nullopt;
    return Tecla{caracter_cp850(c), false};
}

std::optional<Tecla> traducir(const KEY_EVENT_RECORD& k) {
    wchar_t c = k.uChar.UnicodeChar;
    // A character composed with Alt and the numeric keypad comes with the release of Alt.
    if (!k.bKeyDown) return k.wVirtualKeyCode == VK_MENU ? caracter(c) : std::nullopt;
    constexpr DWORD alt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
    constexpr DWORD ctrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
    // AltGr arrives as Ctrl+Alt and types characters; only Alt alone makes Alt+letter keys.
    bool solo_alt = (k.dwControlKeyState & alt) != 0 && (k.dwControlKeyState & ctrl) == 0;
    if (solo_alt && k.wVirtualKeyCode >= 'A' && k.wVirtualKeyCode <= 'Z')
        return Tecla{k.wVirtualScanCode, true};
    if (c == 0) {
        if (auto scan = scan_de(k.wVirtualKeyCode)) return Tecla{*scan, true};
        return std::nullopt;
    }
    return caracter(c);
}

class Windows final : public Plataforma {
  public:
    Windows(HANDLE entrada, HANDLE salida, DWORD modo_entrada)
        : entrada_(entrada), salida_(salida), modo_original_(modo_entrada) {
        en_marcha_ = this;
        SetConsoleCtrlHandler(al_evento_de_consola, TRUE);
        teclado_propio();
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(salida_, &info);
        atributo_inicial_ = static_cast<WORD>(info.wAttributes & 0xFF);
        anclar();
    }

    void volcar(const Pantalla& pantalla) override {
        for (int y = 0; y < alto_; ++y) volcar_fila(pantalla, y);
        if (pantalla.x() <= ancho_ && pantalla.y() <= alto_)
            SetConsoleCursorPosition(salida_, en_consola(pantalla.x() - 1, pantalla.y() - 1));
    }

    int leer_tecla() override {
        while (cola_.vacia()) atender(INFINITE);
        return cola_.siguiente();
    }

    // The deadline is fixed once: keys wake the wait, never restart it.
    void esperar(int ms) override {
        Reloj::time_point fin = Reloj::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (cola_.hay_ctrl_c()) interrumpir();
            auto resto = std::chrono::ceil<std::chrono::milliseconds>(fin - Reloj::now()).count();
            if (resto <= 0) return;
            atender(static_cast<DWORD>(resto));
        }
    }

    // The command writes straight to the console, at the cursor. Should it scroll the window,
    // the program's screen moves with it, as a DOS screen scrolls. What it left there becomes
    // the program's screen, so that later screens draw over it as over their own text.
    Ejecucion ejecutar(std::string_view linea) override {
        SetConsoleMode(entrada_, modo_original_);
        std::wstring orden = a_utf16(linea, false);
        Ejecucion e;
        e.estado = _wsystem(orden.c_str());
        teclado_propio();
        anclar();
        leer_consola(e);
        return e;
    }

    std::optional<std::string> leer_archivo(std::string_view ruta, Modo modo,
                                            std::size_t maximo) override {
        std::FILE* f = _wfopen(a_utf16(ruta, false).c_str(), L"rb");
        if (f == nullptr) return std::nullopt;
        LectorDos lector(modo, maximo);
        std::array<char, 4096> trozo{};
        for (std::size_t n; (n = std::fread(trozo.data(), 1, trozo.size(), f)) > 0;)
            if (!lector.tomar({trozo.data(), n})) break;
        bool bien = std::ferror(f) == 0;
        std::fclose(f);
        if (!bien) return std::nullopt;
        return std::move(lector.texto());
    }

    bool crear_archivo(std::string_view ruta) override {
        std::FILE* f = _wfopen(a_utf16(ruta, false).c_str(), L"wb");
        return f != nullptr && std::fclose(f) == 0;
    }

    bool reemplazar_archivo(std::string_view ruta, std::string_view contenido) override {
        std::wstring destino = a_utf16(ruta, false);
        std::wstring temporal = destino + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
        if (!escribir_entero(temporal, contenido)) {
            DeleteFileW(temporal.c_str());
            return false;
        }
        if (MoveFileExW(temporal.c_str(), destino.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DeleteFileW(temporal.c_str());
        return false;
    }

    unsigned semilla() override {
        auto t = std::chrono::system_clock::now().time_since_epoch();
        auto segundos = std::chrono::duration_cast<std::chrono::seconds>(t).count();
        return static_cast<unsigned>(segundos) ^ static_cast<unsigned>(GetTickCount64());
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
    // Events from outside reach the process on a thread of their own. Ctrl+C or Ctrl+Break sent
    // to the console end the program as an interrupt; for a closing window, a log-off or a
    // shutdown the keyboard is put back and the default handler ends the process.
    static BOOL WINAPI al_evento_de_consola(DWORD evento) {
        if (evento == CTRL_C_EVENT || evento == CTRL_BREAK_EVENT) en_marcha_->interrumpir();
        SetConsoleMode(en_marcha_->entrada_, en_marcha_->modo_original_);
        return FALSE;
    }

    // Raw keys: no line editing, no echo, Ctrl+C as a key, arrows as keys and not sequences.
    void teclado_propio() {
        SetConsoleMode(entrada_,
                       modo_original_ & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                          ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT));
    }

    // The program's screen is the 80x25 region at the top left of the console window, moved
    // up or left where the buffer ends sooner; a buffer smaller than the screen is enlarged.
    void anclar() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(salida_, &info);
        if (info.dwSize.X < columnas || info.dwSize.Y < filas) {
            COORD mayor{std::max<SHORT>(info.dwSize.X, columnas),
                        std::max<SHORT>(info.dwSize.Y, filas)};
            if (SetConsoleScreenBufferSize(salida_, mayor))
                GetConsoleScreenBufferInfo(salida_, &info);
        }
        origen_.X =
            std::clamp<SHORT>(info.srWindow.Left, 0, std::max<SHORT>(0, info.dwSize.X - columnas));
        origen_.Y =
            std::clamp<SHORT>(info.srWindow.Top, 0, std::max<SHORT>(0, info.dwSize.Y - filas));
        ancho_ = std::min<int>(columnas, info.dwSize.X - origen_.X);
        alto_ = std::min<int>(filas, info.dwSize.Y - origen_.Y);
    }

    COORD en_consola(int x, int y) const {
        return COORD{static_cast<SHORT>(origen_.X + x), static_cast<SHORT>(origen_.Y + y)};
    }

    SMALL_RECT zona_de(int x0, int y0, int x1, int y1) const {
        COORD a = en_consola(x0, y0);
        COORD b = en_consola(x1, y1);
        return SMALL_RECT{a.X, a.Y, b.X, b.Y};
    }

    // The program's own colours, with the console's start colours where it set none.
    WORD atributo_de(const Atributo& a) const {
        WORD frente = a.fg_propio ? (atributo_inicial_ & 0x0F) : (a.dos & 0x0F);
        WORD fondo = a.bg_propio ? (atributo_inicial_ & 0xF0) : (a.dos & 0x70);
        return static_cast<WORD>(frente | fondo | (a.dos & 0x80));
    }

    CHAR_INFO celda_de_consola(const Celda& c) const {
        CHAR_INFO r{};
        r.Char.UnicodeChar = static_cast<WCHAR>(glifos_cp850[c.caracter]);
        r.Attributes = atributo_de(c.atributo);
        return r;
    }

    bool por_escribir(const Pantalla& pantalla, int x, int y) const {
        const Celda& c = pantalla.celda(x + 1, y + 1);
        return c.conocida && !(c == anterior_[indice(x, y)]);
    }

    // Each run of changed cells in one call, so that the cells between runs stay untouched.
    void volcar_fila(const Pantalla& pantalla, int y) {
        std::array<CHAR_INFO, columnas> fila{};
        for (int x = 0; x < ancho_;) {
            if (!por_escribir(pantalla, x, y)) {
                ++x;
                continue;
            }
            int desde = x;
            for (; x < ancho_ && por_escribir(pantalla, x, y); ++x) {
                const Celda& c = pantalla.celda(x + 1, y + 1);
                fila[static_cast<std::size_t>(x)] = celda_de_consola(c);
                anterior_[indice(x, y)] = c;
            }
            SMALL_RECT zona = zona_de(desde, y, x - 1, y);
            WriteConsoleOutputW(salida_, fila.data(), COORD{columnas, 1},
                                COORD{static_cast<SHORT>(desde), 0}, &zona);
        }
    }

    static std::size_t indice(int x, int y) { return static_cast<std::size_t>(y * columnas + x); }

    // The console's cells and cursor, as the program's screen and as what is already shown.
    void leer_consola(Ejecucion& e) {
        std::array<CHAR_INFO, columnas * filas> leidas{};
        SMALL_RECT zona = zona_de(0, 0, ancho_ - 1, alto_ - 1);
        if (!ReadConsoleOutputW(salida_, leidas.data(), COORD{columnas, filas}, COORD{0, 0}, &zona))
            return;
        e.pantalla.assign(anterior_.begin(), anterior_.end());
        for (int y = 0; y < alto_; ++y)
            for (int x = 0; x < ancho_; ++x) {
                const CHAR_INFO& ci = leidas[indice(x, y)];
                Celda c{celda_cp850(ci.Char.UnicodeChar),
                        Atributo{static_cast<std::uint8_t>(ci.Attributes & 0xFF), false, false},
                        true};
                e.pantalla[indice(x, y)] = c;
                anterior_[indice(x, y)] = c;
            }
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(salida_, &info);
        e.x = info.dwCursorPosition.X - origen_.X + 1;
        e.y = info.dwCursorPosition.Y - origen_.Y + 1;
    }

    // One wait for the keyboard, `ms` at most; whatever arrived goes to the queue.
    void atender(DWORD ms) {
        DWORD espera = WaitForSingleObject(entrada_, ms);
        if (espera == WAIT_TIMEOUT) return;
        DWORD hay = 0;
        if (espera != WAIT_OBJECT_0 || !GetNumberOfConsoleInputEvents(entrada_, &hay))
            interrumpir();  // the console is gone: nobody is left to answer
        if (hay == 0) return;
        std::vector<INPUT_RECORD> eventos(hay);
        DWORD leidos = 0;
        if (!ReadConsoleInputW(entrada_, eventos.data(), static_cast<DWORD>(eventos.size()),
                               &leidos))
            interrumpir();
        for (DWORD i = 0; i < leidos; ++i) {
            if (eventos[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = eventos[i].Event.KeyEvent;
            if (auto t = traducir(k)) cola_.poner(*t, std::max<WORD>(k.wRepeatCount, 1));
        }
    }

    static bool escribir_entero(const std::wstring& ruta, std::string_view contenido) {
        std::FILE* f = _wfopen(ruta.c_str(), L"wb");
        if (f == nullptr) return false;
        bool bien = std::fwrite(contenido.data(), 1, contenido.size(), f) == contenido.size();
        bien = std::fflush(f) == 0 && bien;
        bien = std::fclose(f) == 0 && bien;
        return bien;
    }

    // The keyboard as it was, and the prompt on a fresh line under the program's screen.
    void dejar_consola() {
        SetConsoleMode(entrada_, modo_original_);
        SetConsoleCursorPosition(salida_, en_consola(0, alto_ - 1));
        DWORD escritos = 0;
        WriteConsoleW(salida_, L"\r\n", 2, &escritos, nullptr);
    }

    inline static Windows* en_marcha_ = nullptr;
    HANDLE entrada_;
    HANDLE salida_;
    DWORD modo_original_;
    WORD atributo_inicial_ = 0x07;
    COORD origen_{0, 0};
    int ancho_ = columnas;
    int alto_ = filas;
    std::array<Celda, columnas * filas> anterior_{};  // the model as last flushed
    ColaTeclas cola_;
};

// Said on the console where there is one for errors, in plain bytes where it was redirected.
void avisar(std::wstring_view texto) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD modo = 0;
    DWORD escritos = 0;
    if (GetConsoleMode(error, &modo)) {
        WriteConsoleW(error, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
        return;
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr,
                                0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), utf8.data(), n,
                        nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace

Plataforma& sistema() {
    HANDLE entrada = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE salida = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD modo_entrada = 0;
    DWORD modo_salida = 0;
    if (!GetConsoleMode(entrada, &modo_entrada) || !GetConsoleMode(salida, &modo_salida)) {
        avisar(
            L"durmar: necesita una consola. Ejecútelo en una ventana de consola, sin "
            L"redirigir la entrada ni la salida.\n");
        std::exit(2);
    }
    static Windows windows(entrada, salida, modo_entrada);
    return windows;
}

}  // namespace consola
