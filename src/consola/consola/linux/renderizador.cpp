#include "consola/linux/renderizador.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "texto/utf8.hpp"

namespace consola {

using pantalla::Atributo;
using pantalla::Celda;
using pantalla::columnas;
using pantalla::filas;
using pantalla::Pantalla;
using texto::JuegoDeCaracteres;
using texto::leer_utf8;

namespace {

struct Rgb {
    int r, g, b;
};

// The PC's 16 colours as a VGA card shows them; brown is brown, not dark yellow.
constexpr Rgb paleta_vga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr Celda en_blanco_propio{' ', Atributo{}, true};

// Frames larger than this hide the cursor while they are drawn, so it does not race across.
constexpr std::size_t cuadro_grande = 256;

constexpr int niveles_256[6] = {0, 95, 135, 175, 215, 255};

constexpr Rgb rgb_256(int i) {
    if (i >= 232) {
        int gris = 8 + 10 * (i - 232);
        return {gris, gris, gris};
    }
    int n = i - 16;
    return {niveles_256[n / 36], niveles_256[(n / 6) % 6], niveles_256[n % 6]};
}

constexpr int mas_cercano_256(int color) {
    const Rgb& c = paleta_vga[color & 0x0F];
    int mejor = 16;
    long menor = -1;
    for (int i = 16; i < 256; ++i) {
        Rgb p = rgb_256(i);
        long d = static_cast<long>(p.r - c.r) * (p.r - c.r) +
                 static_cast<long>(p.g - c.g) * (p.g - c.g) +
                 static_cast<long>(p.b - c.b) * (p.b - c.b);
        if (menor < 0 || d < menor) {
            menor = d;
            mejor = i;
        }
    }
    return mejor;
}

// The 256-colour index closest to each PC colour among the fixed cube and grey ramp.
constexpr std::array<int, 16> indices_256 = [] {
    std::array<int, 16> r{};
    for (int i = 0; i < 16; ++i) r[static_cast<std::size_t>(i)] = mas_cercano_256(i);
    return r;
}();

std::size_t indice(int x, int y) {
    return static_cast<std::size_t>(y - 1) * columnas + static_cast<std::size_t>(x - 1);
}

// DOS numbers colours blue-green-red from bit 0, ANSI red-green-blue.
int orden_ansi(int color) {
    return ((color & 1) << 2) | (color & 2) | ((color & 4) >> 2);
}

// A control sequence (ECMA-48, 5.4): CSI (ESC [), its parameters, its final byte. Everything
// the renderer sends besides the glyphs is one of these, and every one is understood by the
// terminals in use (xterm and those that follow it: VTE, konsole, tmux, screen, the Linux
// console) unless its comment says otherwise.
std::string csi(std::string_view parametros, char final) {
    std::string s = "\x1b[";
    s += parametros;
    s.push_back(final);
    return s;
}

// CUF (CSI n C, ECMA-48 8.3.20) moves the cursor n columns right, CUB (CSI n D, 8.3.18) n
// left, within its row. 1 is the default and goes unsaid.
std::string mover(int n, char final) {
    return csi(n == 1 ? "" : std::to_string(n), final);
}

// CUP (CSI row ; column H, ECMA-48 8.3.21): the cursor to a place on the screen, counted from
// 1. Row 1 and column 1 are the defaults and go unsaid.
std::string posicion(int x, int y) {
    if (x == 1 && y == 1) return csi("", 'H');
    if (x == 1) return csi(std::to_string(y), 'H');
    return csi(std::to_string(y) + ";" + std::to_string(x), 'H');
}

// SGR 0 (CSI 0 m, ECMA-48 8.3.117) takes the terminal back to its own colours, then ED 2
// (CSI 2 J, 8.3.39) erases the whole screen in them.
std::string limpia_pantalla() {
    return csi("0", 'm') + csi("2", 'J');
}

// The bytes of the first `n` characters of a UTF-8 text (all of them, if it has fewer).
std::size_t bytes_de(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    for (; n > 0 && i < utf8.size(); --n) i += leer_utf8(utf8.substr(i)).largo;
    return i;
}

std::size_t caracteres(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++n) i += leer_utf8(utf8.substr(i)).largo;
    return n;
}

// Breaks a paragraph into lines of at most `ancho` characters, at spaces where it can.
void partir(std::string_view parrafo, std::size_t ancho, std::vector<std::string>& lineas) {
    std::string linea;
    std::size_t inicio = 0;
    while (inicio <= parrafo.size()) {
        std::size_t fin = parrafo.find(' ', inicio);
        if (fin == std::string_view::npos) fin = parrafo.size();
        std::string_view palabra = parrafo.substr(inicio, fin - inicio);
        inicio = fin + 1;
        if (!linea.empty() && caracteres(linea) + 1 + caracteres(palabra) > ancho) {
            lineas.push_back(linea);
            linea.clear();
        }
        if (!linea.empty()) linea += ' ';
        linea += palabra;
        while (caracteres(linea) > ancho) {
            std::size_t corte = bytes_de(linea, ancho);
            lineas.push_back(linea.substr(0, corte));
            linea.erase(0, corte);
        }
    }
    if (!linea.empty()) lineas.push_back(linea);
}

}  // namespace

Profundidad profundidad_de(const char* term, const char* colorterm) {
    std::string_view ct = colorterm != nullptr ? colorterm : "";
    if (ct == "truecolor" || ct == "24bit") return Profundidad::color_verdadero;
    std::string_view t = term != nullptr ? term : "";
    if (t.find("256color") != std::string_view::npos) return Profundidad::colores_256;
    return Profundidad::colores_16;
}

bool cabe(Tamano t) {
    return t.columnas >= columnas && t.filas >= filas;
}

int indice_256(int color) {
    return indices_256[static_cast<std::size_t>(color & 0x0F)];
}

std::string texto_aviso(Tamano t) {
    return "La ventana es demasiado pequeña: Durmar necesita " + std::to_string(columnas) +
           " columnas y " + std::to_string(filas) + " filas.\nAhora tiene " +
           std::to_string(t.columnas) + " columnas y " + std::to_string(t.filas) +
           " filas. Agrándela para continuar.";
}

Renderizador::Renderizador(Profundidad profundidad, Tamano tamano, const JuegoDeCaracteres& juego)
    : profundidad_(profundidad), tamano_(tamano), juego_(&juego) {}

// A flush after a second asleep finds the caches cold, and reading a screen of 2000 cells
// costs more then than drawing the few that changed: only the rows whose stamp is new are
// copied and drawn.
std::string Renderizador::volcar(const Pantalla& pantalla) {
    for (int y = 1; y <= filas; ++y) {
        auto i = static_cast<std::size_t>(y - 1);
        if (pantalla.sello(y) == sellos_[i]) continue;
        sellos_[i] = pantalla.sello(y);
        std::span<const Celda, columnas> fila = pantalla.fila(y);
        std::copy(fila.begin(), fila.end(),
                  deseadas_.begin() + static_cast<std::ptrdiff_t>(indice(1, y)));
        cambiadas_[i] = true;
    }
    cursor_deseado_ = Posicion{pantalla.x(), pantalla.y()};
    return dibujar();
}

void Renderizador::redimensionar(Tamano tamano) {
    tamano_ = tamano;
    limpiar_ = true;
    aviso_.reset();
}

Renderizador::Estilo Renderizador::estilo_de(const Atributo& a) {
    return {a.texto_propio ? -1 : a.texto(), a.fondo_propio ? -1 : a.fondo(), a.parpadeo()};
}

bool Renderizador::en_blanco(const Celda& c) {
    return c.caracter == ' ';
}

bool Renderizador::se_ve_igual(const Celda& a, const Celda& b) {
    if (!a.conocida || !b.conocida || a.caracter != b.caracter) return false;
    Estilo ea = estilo_de(a.atributo), eb = estilo_de(b.atributo);
    return en_blanco(a) ? ea.fondo == eb.fondo : ea == eb;
}

// A blank shows only its background, so any text colour draws it.
bool Renderizador::se_ve_con(const Celda& c, const Estilo& sgr) {
    Estilo e = estilo_de(c.atributo);
    return en_blanco(c) ? e.fondo == sgr.fondo : e == sgr;
}

Celda& Renderizador::mostrada(int x, int y) {
    return mostradas_[indice(x, y)];
}

std::string Renderizador::dibujar() {
    if (!cabe(tamano_)) return aviso_ == tamano_ ? std::string() : aviso();
    std::string s;
    // Others may have written to the terminal since the last flush (a broadcast such as wall's,
    // a shell while the program was stopped) and moved its cursor; nothing can come between the
    // moves of one flush, so only the first of them needs to be absolute.
    cursor_.reset();
    // A row the model left as it was is settled already, unless the screen was cleared.
    bool todas = limpiar_;
    if (limpiar_) limpiar(s);
    // The model knows every cell from its first clear on: what the terminal had before is gone
    // from the picture, and must go from around it too.
    if (!fuera_limpio_ && std::ranges::all_of(deseadas_, &Celda::conocida)) limpiar_fuera(s);
    for (int y = 1; y <= filas; ++y) {
        if (!todas && !cambiadas_[static_cast<std::size_t>(y - 1)]) continue;
        for (int x = 1; x <= columnas; ++x) {
            const Celda& c = deseadas_[indice(x, y)];
            // Most cells are what the terminal shows already: settle those first and cheaply,
            // a countdown tick changes a handful of the 2000.
            if (c.conocida && c == mostrada(x, y)) continue;
            if (c.conocida) {
                // A cell that only looks the same (a blank in another text colour) is taken
                // as the model's, so that the next flush settles it by the cheap test too.
                if (se_ve_igual(mostrada(x, y), c))
                    mostrada(x, y) = c;
                else
                    poner_celda(s, x, y, c);
            } else if (mostrada(x, y).conocida && !se_ve_igual(mostrada(x, y), en_blanco_propio)) {
                // A scroll brought back a cell the program never wrote over one it did: what
                // the terminal had there is gone, so it shows a blank.
                poner_celda(s, x, y, en_blanco_propio);
            }
        }
    }
    cambiadas_.fill(false);
    ir_a(s, cursor_deseado_.x, cursor_deseado_.y);
    // DECTCEM (CSI ? 25 l, CSI ? 25 h; the VT220's private mode 25, in xterm's control
    // sequences) hides the cursor and shows it again.
    if (s.size() > cuadro_grande) s = csi("?25", 'l') + s + csi("?25", 'h');
    return s;
}

// The notice replaces whatever was on screen; the picture comes back whole once it fits.
std::string Renderizador::aviso() {
    std::string s = limpia_pantalla();
    sgr_ = Estilo{};
    std::vector<std::string> lineas;
    std::string texto = texto_aviso(tamano_);
    std::size_t ancho = static_cast<std::size_t>(tamano_.columnas > 0 ? tamano_.columnas : 1);
    for (std::size_t inicio = 0; inicio < texto.size();) {
        std::size_t fin = texto.find('\n', inicio);
        if (fin == std::string::npos) fin = texto.size();
        partir(std::string_view(texto).substr(inicio, fin - inicio), ancho, lineas);
        inicio = fin + 1;
    }
    for (std::size_t i = 0; i < lineas.size() && static_cast<int>(i) < tamano_.filas; ++i)
        s += posicion(1, static_cast<int>(i) + 1) + juego_->texto(lineas[i]);
    cursor_.reset();
    mostradas_.fill(Celda{});
    aviso_ = tamano_;
    limpiar_ = true;
    return s;
}

void Renderizador::limpiar(std::string& s) {
    s += limpia_pantalla();
    fuera_limpio_ = true;
    sgr_ = Estilo{};
    mostradas_.fill(en_blanco_propio);
    cursor_.reset();
    limpiar_ = false;
}

// EL (CSI K, ECMA-48 8.3.41) from column 81 to the end of each of the 25 rows, and ED (CSI J,
// 8.3.39) from row 26 to the end of the screen, both in the terminal's own colours: on a larger
// terminal the cells the program never owns are cleared as it clears its own.
void Renderizador::limpiar_fuera(std::string& s) {
    fuera_limpio_ = true;
    if (tamano_.columnas <= columnas && tamano_.filas <= filas) return;
    s += csi("0", 'm');
    sgr_ = Estilo{};
    if (tamano_.columnas > columnas)
        for (int y = 1; y <= filas; ++y) s += posicion(columnas + 1, y) + csi("", 'K');
    if (tamano_.filas > filas) s += posicion(1, filas + 1) + csi("", 'J');
    cursor_.reset();
}

void Renderizador::poner_celda(std::string& s, int x, int y, const Celda& c) {
    ir_a(s, x, y);
    if (!sgr_ || !se_ve_con(c, *sgr_)) poner_estilo(s, estilo_de(c.atributo));
    s += juego_->glifo(c.caracter);
    mostrada(x, y) = c;
    // After the last column the cursor is where the terminal's margin puts it.
    if (x < columnas)
        cursor_ = Posicion{x + 1, y};
    else
        cursor_.reset();
}

void Renderizador::ir_a(std::string& s, int x, int y) {
    if (cursor_ == Posicion{x, y}) return;
    std::string mejor = posicion(x, y);
    if (cursor_ && cursor_->y == y) {
        int d = x - cursor_->x;
        std::string relativo = d > 0 ? mover(d, 'C') : mover(-d, 'D');
        if (relativo.size() < mejor.size()) mejor = relativo;
        if (d > 0) {
            std::optional<std::string> texto = atravesar(x, y);
            if (texto && texto->size() <= mejor.size()) mejor = *texto;
        }
    }
    s += mejor;
    cursor_ = Posicion{x, y};
}

// Writing the unchanged cells up to (x, y) again moves the cursor too, and can be shorter.
std::optional<std::string> Renderizador::atravesar(int x, int y) const {
    constexpr int mas_largo = 8;  // bytes; a CUF is never longer than this
    if (!sgr_ || !cursor_ || x - cursor_->x > mas_largo) return std::nullopt;
    std::string texto;
    for (int cx = cursor_->x; cx < x; ++cx) {
        const Celda& c = deseadas_[indice(cx, y)];
        const Celda& m = mostradas_[indice(cx, y)];
        if (!c.conocida || !se_ve_igual(m, c) || !se_ve_con(c, *sgr_)) return std::nullopt;
        texto += juego_->glifo(c.caracter);
        if (texto.size() > mas_largo) return std::nullopt;
    }
    return texto;
}

// SGR (CSI … m, ECMA-48 8.3.117) with the text colour and the background always both, so that
// no colour is left to what the terminal had: 0 first resets whatever the terminal was left in;
// 5 starts blinking (shown as blinking or as a bright background, as the terminal chooses) and
// 25 ends it.
void Renderizador::poner_estilo(std::string& s, const Estilo& e) {
    std::string p;
    if (!sgr_) p += "0;";
    poner_color(p, e.texto, false);
    p += ';';
    poner_color(p, e.fondo, true);
    if (e.parpadeo)
        p += ";5";
    else if (sgr_ && sgr_->parpadeo)
        p += ";25";
    s += csi(p, 'm');
    sgr_ = e;
}

// One colour's SGR parameters, text or background.
void Renderizador::poner_color(std::string& s, int color, bool fondo) const {
    if (color < 0) {
        s += fondo ? "49" : "39";  // the terminal's own colours (ECMA-48)
        return;
    }
    switch (profundidad_) {
        case Profundidad::colores_16: {
            // 30-37 and 40-47 are ECMA-48's eight colours; 90-97, the bright text colours, come
            // from aixterm and are what xterm and its followers (the Linux console too) take.
            int base = fondo ? 40 : (color & 8) != 0 ? 90 : 30;
            s += std::to_string(base + orden_ansi(color & 7));
            break;
        }
        case Profundidad::colores_256:
            // 38;5;n and 48;5;n, xterm's 256-colour palette (ITU T.416's form with ';').
            s += (fondo ? "48;5;" : "38;5;") + std::to_string(indice_256(color));
            break;
        case Profundidad::color_verdadero: {
            // 38;2;r;g;b and 48;2;r;g;b, T.416's direct colour as xterm, VTE and konsole take it.
            const Rgb& c = paleta_vga[color & 0x0F];
            s += (fondo ? "48;2;" : "38;2;") + std::to_string(c.r) + ";" + std::to_string(c.g) +
                 ";" + std::to_string(c.b);
            break;
        }
    }
}

}  // namespace consola
