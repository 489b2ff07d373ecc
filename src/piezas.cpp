/*
 * Small drawing helpers for the screens: coloured text at a position, blanking a field, and a
 * block of warnings.
 */
#include "piezas.hpp"

#include <algorithm>
#include <string>

#include "consola/consola.hpp"
#include "consola/teclas.hpp"

namespace color = consola::color;

void en(int x, int y, std::string_view texto) {
    consola::gotoxy(x, y);
    consola::cprintf(texto);
}

void borrar_campo(int x, int y, int ancho) {
    consola::gotoxy(x, y);
    consola::imprimir(std::string(static_cast<std::size_t>(ancho), ' '));
}

// Draws nothing when all three texts are empty; otherwise it leaves white text on blue, whatever
// the colours were before.
void mostrar_avisos(const std::array<std::string_view, 3>& avisos) {
    if (std::ranges::all_of(avisos, [](std::string_view a) { return a.empty(); })) return;
    consola::textcolor(color::blanco);
    consola::textbackground(color::rojo);
    en(2, 13, avisos[0]);
    en(2, 15, avisos[1]);
    en(2, 16, avisos[2]);
    consola::textbackground(color::azul);
}
