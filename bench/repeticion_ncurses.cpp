// Draws frames written by `fotogramas` through ncurses, on a pseudo-terminal of 80x25, and prints
// how many bytes ncurses' screen optimiser sends to the terminal for each one:
//
//   repeticion_ncurses FRAMES FIRST LAST
//
// prints "frame N BYTES" for every frame from FIRST to LAST. The first of them is drawn on
// ncurses' own cleared screen; what it costs is printed like the others, for the caller to
// leave out. Colours are the program's: the same 256-colour indices, the terminal's own
// colours where the program kept them, blink as blink.
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int columnas = 80;
constexpr int filas = 25;
// Written straight to the terminal after each frame, so that the reader knows where it ends.
constexpr std::string_view fin_de_cuadro = "\x1b_fin-de-cuadro\x1b\\";

struct Celda {
    int caracter = ' ';
    int atributo = 0x07;
    int banderas = 0;  // 1 written by the program, 2 own text colour, 4 own background
};

struct Cuadro {
    int indice = 0;
    int x = 1;
    int y = 1;
    std::vector<Celda> celdas;
};

struct Cuadros {
    std::array<unsigned, 256> glifos{};
    std::array<int, 16> colores{};
    std::vector<Cuadro> lista;
};

[[noreturn]] void fallar(const std::string& por_que) {
    std::cerr << "repeticion_ncurses: " << por_que << "\n";
    std::exit(1);
}

void esperar_palabra(std::istream& in, const std::string& palabra) {
    std::string leida;
    if (!(in >> leida) || leida != palabra) fallar("expected '" + palabra + "' in the frames");
}

Cuadros leer(const std::string& ruta, int primero, int ultimo) {
    std::ifstream in(ruta);
    if (!in) fallar("cannot read " + ruta);
    Cuadros c;
    esperar_palabra(in, "durmar-fotogramas");
    esperar_palabra(in, "1");
    esperar_palabra(in, "glyphs");
    for (unsigned& g : c.glifos) in >> g;
    esperar_palabra(in, "colours");
    for (int& color : c.colores) in >> color;
    std::string palabra;
    while (in >> palabra) {
        if (palabra != "frame") fallar("expected 'frame', found '" + palabra + "'");
        Cuadro f;
        int bytes = 0;
        in >> f.indice >> f.x >> f.y >> bytes;
        f.celdas.resize(std::size_t{columnas} * filas);
        for (Celda& celda : f.celdas) in >> celda.caracter >> celda.atributo >> celda.banderas;
        if (!in) fallar("frame " + std::to_string(f.indice) + " is cut short");
        if (f.indice >= primero && f.indice <= ultimo) c.lista.push_back(std::move(f));
    }
    return c;
}

// The colours ncurses is given for a cell: -1 where the terminal's own colour stays.
std::pair<int, int> colores_de(const Celda& celda, const Cuadros& c) {
    int texto = (celda.banderas & 2) != 0 ? -1 : c.colores[celda.atributo & 0x0F];
    int fondo = (celda.banderas & 4) != 0 ? -1 : c.colores[(celda.atributo >> 4) & 0x07];
    return {texto, fondo};
}

std::map<std::pair<int, int>, short> definir_pares(const Cuadros& c) {
    std::map<std::pair<int, int>, short> pares{{{-1, -1}, 0}};
    for (const Cuadro& f : c.lista) {
        for (const Celda& celda : f.celdas) {
            auto colores = colores_de(celda, c);
            if (pares.contains(colores)) continue;
            short n = static_cast<short>(pares.size());
            if (n >= COLOR_PAIRS) fallar("the terminal has too few colour pairs");
            init_pair(n, static_cast<short>(colores.first), static_cast<short>(colores.second));
            pares.emplace(colores, n);
        }
    }
    return pares;
}

void poner(const Cuadro& f, const Cuadros& c, const std::map<std::pair<int, int>, short>& pares) {
    for (int y = 0; y < filas; ++y) {
        for (int x = 0; x < columnas; ++x) {
            const Celda& celda =
                f.celdas[static_cast<std::size_t>(y) * columnas + static_cast<std::size_t>(x)];
            bool escrita = (celda.banderas & 1) != 0;
            wchar_t texto[2] = {
                static_cast<wchar_t>(escrita ? c.glifos[static_cast<unsigned char>(celda.caracter)]
                                             : ' '),
                0};
            attr_t atributos = escrita && (celda.atributo & 0x80) != 0 ? A_BLINK : A_NORMAL;
            short par = escrita ? pares.at(colores_de(celda, c)) : short{0};
            cchar_t cc;
            setcchar(&cc, texto, atributos, par, nullptr);
            // The bottom right cell is refused by a window that cannot scroll, but it is kept.
            mvadd_wch(y, x, &cc);
        }
    }
    move(f.y - 1, f.x - 1);
}

// Everything the terminal received up to the end-of-frame mark.
std::size_t recoger(int maestro) {
    std::string recibido;
    char b[65536];
    for (;;) {
        pollfd p{maestro, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) fallar("the terminal stopped answering");
        ssize_t n = ::read(maestro, b, sizeof b);
        if (n <= 0) fallar("the terminal closed");
        recibido.append(b, static_cast<std::size_t>(n));
        std::size_t marca = recibido.find(fin_de_cuadro);
        if (marca != std::string::npos) return marca;
    }
}

// A frame number from the command line; anything else ends the run.
int numero(const char* texto) {
    char* fin = nullptr;
    long n = std::strtol(texto, &fin, 10);
    if (fin == texto || *fin != '\0' || n < 0 || n > 1000000)
        fallar("not a frame number: " + std::string(texto));
    return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: repeticion_ncurses FRAMES FIRST LAST\n";
        return 2;
    }
    Cuadros cuadros = leer(argv[1], numero(argv[2]), numero(argv[3]));
    if (cuadros.lista.empty()) fallar("no frames in that range");

    int maestro = -1, esclavo = -1;
    winsize w{};
    w.ws_row = filas;
    w.ws_col = columnas;
    if (::openpty(&maestro, &esclavo, nullptr, nullptr, &w) != 0) fallar("no pseudo-terminal");
    termios t{};
    ::tcgetattr(esclavo, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(esclavo, TCSANOW, &t);

    std::setlocale(LC_ALL, "C.UTF-8");
    FILE* salida = ::fdopen(::dup(esclavo), "w");
    FILE* entrada = ::fdopen(::dup(esclavo), "r");
    const char* term = std::getenv("TERM");
    SCREEN* pantalla = newterm(term != nullptr ? term : "xterm-256color", salida, entrada);
    if (pantalla == nullptr) fallar("ncurses cannot drive this terminal");
    set_term(pantalla);
    nonl();
    typeahead(-1);
    start_color();
    use_default_colors();
    auto pares = definir_pares(cuadros);

    for (const Cuadro& f : cuadros.lista) {
        poner(f, cuadros, pares);
        refresh();
        std::fflush(salida);
        if (::write(esclavo, fin_de_cuadro.data(), fin_de_cuadro.size()) !=
            static_cast<ssize_t>(fin_de_cuadro.size()))
            fallar("cannot mark the end of a frame");
        std::printf("frame %d %zu\n", f.indice, recoger(maestro));
    }
    endwin();
    delscreen(pantalla);
    return 0;
}
