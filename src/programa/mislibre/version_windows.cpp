#include "mislibre/version_windows.hpp"

#include <string>

#include "consola/consola.hpp"
#include "mislibre/eleccion.hpp"
#include "mislibre/marco.hpp"
#include "pantalla/colores.hpp"
#include "piezas.hpp"

using texto::operator""_cp850;
namespace color = pantalla::color;

int verwindows() {
    int win = codigo_familia::sin_determinar;  // the family code of the first sign found
    if (consola::se_abre("c:/windows/system32/tabcal.exe", unidad_c::Modo::binario))
        win = codigo_familia::vista;
    if (win == codigo_familia::sin_determinar &&
        consola::se_abre("c:/windows/a pescar.bmp", unidad_c::Modo::texto))
        win = codigo_familia::xp;
    // The Windows 2000 wallpaper: the third sign of the XP family.
    if (win == codigo_familia::sin_determinar &&
        consola::se_abre("c:/winnt/web/wallpaper/eclipse.jpg", unidad_c::Modo::texto))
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
    auto contenido = consola::leer_archivo(arch, unidad_c::Modo::texto, 1);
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
