#include "mislibre/marco.hpp"

#include <string>

#include "ascii.hpp"
#include "consola/consola.hpp"
#include "pantalla/colores.hpp"
#include "piezas.hpp"

namespace color = pantalla::color;

namespace {

constexpr std::string_view borde =
    "*=============================================================================*\n";
constexpr std::string_view lado =
    "|                                                                             |\n";

}  // namespace

void cuadrado(int texto, int fondo) {
    consola::textcolor(texto);
    consola::textbackground(fondo);
    // Plain output: the frame keeps the colours of the clear that came before it.
    consola::imprimir(borde);
    for (int i = 0; i < 22; ++i) consola::imprimir(lado);
    consola::imprimir(borde);
    asciidurmar(2, 20, texto, fondo);
}

void barra(int columna, std::string_view ti, const Saludo& saludo, char apertura) {
    consola::textbackground(color::rojo);
    en(2, 2, std::string(77, ' '));
    en(columna, 2, ti);
    if (saludo.cpn != 1) return;
    // Written after the title, so a long greeting lies over it.
    en(4, 2, std::string(1, apertura) + "Bienvenido, ");
    consola::cprintf(saludo.nxm);
    consola::cprintf("!");
}

void borradot(int colora, int colorb, std::string_view ti, const Saludo& saludo) {
    consola::textbackground(colorb);
    consola::textcolor(colora);
    consola::clrscr();
    cuadrado(colora, colorb);
    barra(30, ti, saludo, '\xAD');
}
