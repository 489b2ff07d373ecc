#include "mislibre.hpp"

#include <string>

#include "ascii.hpp"
#include "consola/consola.hpp"
#include "durmar.hpp"

using consola::operator""_cp850;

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

void barra(int columna, std::string_view ti, int cpn, std::string_view nxm, char apertura) {
    consola::textbackground(4);
    consola::gotoxy(2, 2);
    consola::cprintf(std::string(77, ' '));
    consola::gotoxy(columna, 2);
    consola::cprintf(ti);
    if (cpn != 1) return;
    // Written after the title, so a long greeting lies over it.
    consola::gotoxy(4, 2);
    consola::cprintf(std::string(1, apertura) + "Bienvenido, ");
    consola::cprintf(nxm);
    consola::cprintf("!");
}

void borradot(int colora, int colorb, std::string_view ti, int cpn, std::string_view nxm) {
    consola::textbackground(colorb);
    consola::textcolor(colora);
    consola::clrscr();
    cuadrado(colora, colorb);
    barra(30, ti, cpn, nxm, '\xAD');
}

int cargarnom(std::string& nxm) {
    auto contenido = consola::leer_archivo("c:/windows/MVXPER.KEY", consola::Modo::texto);
    if (!contenido) return 0;
    // The greeting is a C string: it ends at the first NUL byte the file holds, if any.
    std::string_view leido(*contenido);
    leido = leido.substr(0, 149);
    nxm = leido.substr(0, leido.find('\0'));
    return 1;
}
