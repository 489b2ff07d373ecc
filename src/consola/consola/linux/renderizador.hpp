// The screen model drawn on an ECMA-48 terminal. Pure: it turns the model into the bytes that
// bring the terminal from what it shows to what the model holds, and remembers what it sent.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pantalla/pantalla.hpp"
#include "texto/linux/juego_de_caracteres.hpp"

namespace consola {

enum class Profundidad { colores_16, colores_256, color_verdadero };

// From $TERM and $COLORTERM (either may be missing): truecolor when COLORTERM says so, 256
// colours when TERM names a 256-colour terminal, else the 16 colours every terminal has.
Profundidad profundidad_de(const char* term, const char* colorterm);

struct Tamano {
    int columnas = pantalla::columnas;
    int filas = pantalla::filas;
    friend bool operator==(const Tamano&, const Tamano&) = default;
};

// Whether the whole 80x25 screen fits.
bool cabe(Tamano t);

// The 256-colour index closest to a PC colour (0-15) among the fixed cube and grey ramp.
int indice_256(int color);

// The text shown instead of the screen while the terminal is too small for it (UTF-8; drawn in
// the terminal's character set).
std::string texto_aviso(Tamano t);

class Renderizador {
  public:
    // The glyphs go out in `juego`, which must outlive the renderer.
    Renderizador(Profundidad profundidad, Tamano tamano,
                 const texto::JuegoDeCaracteres& juego = texto::JuegoDeCaracteres::utf8());

    // The bytes that make the terminal show this model, its cursor included.
    std::string volcar(const pantalla::Pantalla& pantalla);
    // The terminal changed size and what it shows can no longer be trusted: the next picture
    // is drawn whole, on a cleared screen (or the notice, if the screen no longer fits).
    void redimensionar(Tamano tamano);
    // The bytes that show the last model again, after redimensionar.
    std::string redibujar() { return dibujar(); }

  private:
    // What a cell looks like: text colour (-1: the terminal's own), background, blink.
    struct Estilo {
        int texto = -1;
        int fondo = -1;
        bool parpadeo = false;
        friend bool operator==(const Estilo&, const Estilo&) = default;
    };
    struct Posicion {
        int x;
        int y;
        friend bool operator==(const Posicion&, const Posicion&) = default;
    };

    static Estilo estilo_de(const pantalla::Atributo& a);
    static bool en_blanco(const pantalla::Celda& c);
    static bool se_ve_igual(const pantalla::Celda& a, const pantalla::Celda& b);
    static bool se_ve_con(const pantalla::Celda& c, const Estilo& sgr);
    pantalla::Celda& mostrada(int x, int y);

    std::string dibujar();
    std::string aviso();
    void limpiar(std::string& s);
    void limpiar_fuera(std::string& s);
    void poner_celda(std::string& s, int x, int y, const pantalla::Celda& c);
    void ir_a(std::string& s, int x, int y);
    std::optional<std::string> atravesar(int x, int y) const;
    void poner_estilo(std::string& s, const Estilo& e);
    void poner_color(std::string& s, int color, bool fondo) const;

    Profundidad profundidad_;
    Tamano tamano_;
    const texto::JuegoDeCaracteres* juego_;
    std::array<pantalla::Celda, pantalla::total_celdas> deseadas_{};  // the last model's cells
    Posicion cursor_deseado_{1, 1};                                   // and its cursor
    std::array<std::uint64_t, pantalla::filas> sellos_{};             // and its rows' stamps
    std::array<bool, pantalla::filas> cambiadas_{};  // its rows that changed since the last flush
    std::array<pantalla::Celda, pantalla::total_celdas>
        mostradas_{};                 // never-written cells stay unknown
    std::optional<Estilo> sgr_;       // the terminal's current colours
    std::optional<Posicion> cursor_;  // the terminal's cursor
    std::optional<Tamano> aviso_;     // the notice is on screen, for this size
    bool limpiar_ = false;            // repaint whole on a cleared screen
    bool fuera_limpio_ = false;       // nothing of before is left beside or below the screen
};

}  // namespace consola
