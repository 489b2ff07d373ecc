#include "mislibre.hpp"

#include <array>
#include <string>

#include "ascii.hpp"
#include "consola/consola.hpp"
#include "consola/teclas.hpp"
#include "durmar.hpp"
#include "piezas.hpp"

using consola::operator""_cp850;
namespace color = consola::color;
namespace scan = consola::scan;
namespace teclas = consola::teclas;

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

int cargarnom(std::string& nxm) {
    auto contenido = consola::leer_archivo("c:/windows/MVXPER.KEY", consola::Modo::texto, 149);
    if (!contenido) return 0;
    // The greeting is a C string: it ends at the first NUL byte the file holds, if any.
    nxm = contenido->substr(0, contenido->find('\0'));
    return 1;
}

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

int verwindows() {
    int win = codigo_familia::sin_determinar;  // the family code of the first sign found
    if (consola::se_abre("c:/windows/system32/tabcal.exe", consola::Modo::binario))
        win = codigo_familia::vista;
    if (win == codigo_familia::sin_determinar &&
        consola::se_abre("c:/windows/a pescar.bmp", consola::Modo::texto))
        win = codigo_familia::xp;
    // The Windows 2000 wallpaper: the third sign of the XP family.
    if (win == codigo_familia::sin_determinar &&
        consola::se_abre("c:/winnt/web/wallpaper/eclipse.jpg", consola::Modo::texto))
        win = codigo_familia::xp;
    return win;
}

namespace {

void entradas(int dnd) {
    consola::textcolor(color::blanco);
    consola::textbackground(dnd == codigo_familia::vista ? color::rojo : color::verde);
    en(32, 7, "Windows Vista");
    consola::textbackground(dnd == codigo_familia::xp ? color::rojo : color::verde);
    en(32, 8, "Windows XP/2000/2003 Server");
}

}  // namespace

int elegir_de_dos(const std::function<void(int dnd)>& dibujar) {
    int dnd = 1;  // the highlighted entry
    dibujar(dnd);
    for (;;) {
        const int tecla = consola::getch();  // the key read
        if (tecla == teclas::enter) return dnd;
        if (tecla == teclas::extendida) {
            const int teclab = consola::getch();  // the second byte of an extended key
            if (teclab == scan::arriba) dnd = 1;
            if (teclab == scan::abajo) dnd = 2;
        }
        dibujar(dnd);
    }
}

int selcwin() {
    const int carg = cargarcnum("c:/durmar.cnf");  // the family code saved by an earlier run
    if (carg != codigo_familia::sin_determinar) return carg;
    consola::clrscr();
    cuadrado(color::verde, color::rojo);
    consola::gotoxy(2, 4);
    consola::imprimir("Error! No se pudo determinar tu versión de windows...\n"_cp850);
    consola::imprimir("           Selecciónala manualmente..."_cp850);
    // The entries are the family codes: 1 Vista, 2 XP.
    const int dnd = elegir_de_dos(entradas);
    guardn(dnd, "C:/durmar.cnf");
    return dnd;
}

int cargarcnum(std::string_view arch) {
    auto contenido = consola::leer_archivo(arch, consola::Modo::texto, 1);
    if (!contenido || contenido->empty()) return codigo_familia::sin_determinar;
    if (contenido->front() == '1') return codigo_familia::vista;
    if (contenido->front() == '2') return codigo_familia::xp;
    return codigo_familia::sin_determinar;
}

int guardn(int num, std::string_view arch) {
    // Replaced whole, so a crash leaves the old choice or the new one, never half a file.
    if (consola::reemplazar_archivo(arch, std::to_string(num))) return 0;
    consola::textcolor(color::blanco);
    consola::textbackground(color::rojo);
    consola::clrscr();
    consola::imprimir("Fallo al guardar la configuración en "_cp850);
    consola::imprimir(arch);
    consola::imprimir(
        "\nVerifica que tengas acceso\nNo es un error grave pero se te pedira que elijas el "
        "windows\ncada vez que inicies el programa :-\\");
    consola::getch();
    return -1;
}
