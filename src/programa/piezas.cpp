#include "piezas.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "comandos/codigos.hpp"
#include "comandos/ensayo.hpp"
#include "consola/consola.hpp"
#include "pantalla/colores.hpp"

using texto::operator""_cp850;
namespace color = pantalla::color;

namespace {

// Long enough to read a line or two; as long as a refused command's words stay in view.
constexpr int lectura_del_ensayo_ms = 3000;

// A status keeps only the low 8 bits of Windows' code on POSIX: a known code is given back
// whole, so that the line shows the number the interpreter printed.
int codigo_de_windows(int estado) {
    for (int codigo : comandos::codigo::conocidos)
        if (consola::es_codigo(estado, codigo)) return codigo;
    return estado;
}

void avisar_si_fallo(int estado, std::string_view que) {
    if (consola::es_codigo(estado, comandos::codigo::hecho)) return;
    // Below what the interpreter printed, on a line of its own.
    if (consola::pantalla().x() != 1) consola::imprimir("\n");
    consola::textcolor(color::amarillo);
    consola::textbackground(color::azul);
    consola::cprintf(con_codigo(que, estado));
    consola::delay(3000);
}

}  // namespace

void en(int x, int y, std::string_view texto) {
    consola::gotoxy(x, y);
    consola::cprintf(texto);
}

void borrar_campo(int x, int y, int ancho) {
    consola::gotoxy(x, y);
    // The width must not be negative: cast to size_t it would become a huge length that the string
    // cannot hold.
    consola::imprimir(std::string(static_cast<std::size_t>(ancho), ' '));
}

void mostrar_avisos(const std::array<std::string_view, 3>& avisos) {
    // One filled entry is enough to go on to all three rows.
    if (std::ranges::all_of(avisos, [](std::string_view a) { return a.empty(); })) return;
    consola::textcolor(color::blanco);
    consola::textbackground(color::rojo);
    en(2, 13, avisos[0]);
    en(2, 15, avisos[1]);
    en(2, 16, avisos[2]);
    consola::textbackground(color::azul);
}

int ejecutar(std::string_view linea) {
    const consola::Ejecutada e = consola::ejecutar(linea);
    if (e.estado == 0 && e.escribio && (e.simulada || comandos::ensayo_pedido()))
        consola::delay(lectura_del_ensayo_ms);
    return e.estado;
}

bool se_aceptaria(std::string_view linea, void (*tras)(int estado)) {
    const std::optional<consola::Ensayada> e = consola::ensayar(linea);
    if (!e || consola::es_codigo(e->estado, comandos::codigo::hecho)) return true;
    consola::imprimir(e->salida);
    tras(e->estado);
    return false;
}

std::string con_codigo(std::string_view que, int estado) {
    return std::string(que) + std::string(" (código "_cp850) +
           std::to_string(codigo_de_windows(estado)) + ")";
}

void tras_programar(int estado) {
    avisar_si_fallo(estado, "No se pudo programar el apagado");
}

void tras_cerrar_sesion(int estado) {
    avisar_si_fallo(estado, "No se pudo cerrar la sesión"_cp850);
}
