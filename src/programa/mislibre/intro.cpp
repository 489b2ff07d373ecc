#include "mislibre/intro.hpp"

#include <array>
#include <string>

#include "ascii.hpp"
#include "consola/consola.hpp"
#include "durmar.hpp"
#include "pantalla/colores.hpp"

using texto::operator""_cp850;
namespace color = pantalla::color;

void present() {
    int xc = 4;   // the column of the closing bracket, moving right
    int xa = 59;  // the column of the opening bracket, moving left
    // Nothing is cleared between frames: each glyph leaves the strokes its next position
    // does not cover, and PRESENTA's blanks wipe what lies under it.
    for (;;) {
        firma(5, 1, color::azul);
        if (xa <= 27) presnta(4, 10, color::verde);
        corchc(xc, 10, color::rojo_claro);
        corcha(xa, 10, color::rojo_claro);
        if (xa == 3) break;
        xa -= 1;
        xc += 1;
        consola::delay(30);
    }
    consola::delay(3000);
}

int presenta() {
    present();
    consola::clrscr();
    consola::textcolor(color::rojo);
    consola::textbackground(color::azul);
    consola::clrscr();
    asciidurmar(1, 1, color::amarillo, color::azul);
    consola::gotoxy(2, 8);
    // Plain output: the lines keep the red on blue of the clear, not the banner's yellow.
    const std::array<std::string, 10> lineas = {
        std::string(24, ' ') + std::string("DURMAR Versión 8.0 BUILD 07/04/07"_cp850),
        std::string(28, ' ') + "Escrito por " + std::string(durmar::autor),
        std::string(14, ' ') +
            std::string("Para informar de algún fallo por favor escribe a:"_cp850),
        "",
        std::string(26, ' ') + std::string(durmar::contacto),
        "",
        "",
        "",
        "",
        std::string(21, ' ') + std::string(durmar::fabricante),
    };
    for (const std::string& linea : lineas) consola::imprimir(linea + "\n");
    consola::textcolor(color::blanco);
    consola::delay(3000);
    return 0;
}
