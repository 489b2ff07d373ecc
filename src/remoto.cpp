/*
 * Takes the user through a remote shutdown or its cancel, with texts, colours, limits and commands
 * read from a Familia table. remoto shows the selector, then goes to programar, which loops
 * between entry and confirmation until a countdown or a cancel is chosen, or to anular, which asks
 * for a host and runs at most one command. On the schedule path one Datos carries host, delay and
 * verdict: pedir_datos fills it, and the later steps only read it. The host has to be checked
 * before the confirmation, because building the command relies on a valid verdict. Cursor and
 * colours are shared console state, so the drawing order matters.
 */
#include "remoto.hpp"

#include <optional>
#include <string>

#include "comandos.hpp"
#include "consola/consola.hpp"
#include "consola/teclas.hpp"
#include "mislibre.hpp"
#include "nucleo.hpp"

using consola::operator""_cp850;
namespace color = consola::color;
namespace scan = consola::scan;
namespace teclas = consola::teclas;

namespace remoto {

namespace {

// --- the selector ---

struct Entrada {
    int fila;
    // The two texts of an entry need the same length: one starts with the marker, the other ends
    // in a space, so drawing either covers the other completely.
    std::string_view resaltada;
    std::string_view normal;
};

constexpr Entrada programar_remoto{8, ">Programar el Ordenador Remoto para que se apague",
                                   "Programar el Ordenador Remoto para que se apague "};
constexpr Entrada anular_remoto{9, ">Anular el Apagado automático Remoto"_cp850,
                                "Anular el Apagado automático Remoto "_cp850};

void dibujar_entrada(const Entrada& e, int columna, bool resaltada) {
    consola::gotoxy(columna, e.fila);
    consola::textbackground(resaltada ? color::rojo : color::verde);
    consola::cprintf(resaltada ? e.resaltada : e.normal);
}

// Draws both rows each time, so the row that loses the highlight goes back to green.
void dibujar_entradas(int columna, int dnd) {
    dibujar_entrada(programar_remoto, columna, dnd == 1);
    dibujar_entrada(anular_remoto, columna, dnd == 2);
}

// --- the remote shutdown ---

constexpr std::string_view titulo_apagado = "PRGRAMAR APAGADO REMOTO";

// The fields keep their values from one entry screen to the next: after a failed read the
// numbers are not read again and stay what they were.
struct Datos {
    std::string ip;
    nucleo::Tiempo tiempo;
    // Derived from tiempo by pedir_datos, so a change to one needs the other brought into line.
    int t = 0;  // the whole delay in seconds
    // Starts as vacio, so a Datos that has not been through pedir_datos counts as refused in
    // confirmar.
    comandos::Host host = comandos::Host::vacio;
};

void pedir_host(const Familia& f, std::string_view nxm, int cpn, Datos& d) {
    borradot(color::blanco, color::azul, f.titulo_remoto, cpn, nxm);
    consola::gotoxy(2, 6);
    consola::cprintf("Escribe la direccion IP o el nombre de Red del ordenador remoto");
    consola::gotoxy(2, 7);
    consola::cprintf("Recuerda q una direcion IP es del tipo AAA.BBB.CCC.DDD");
    consola::gotoxy(2, 8);
    consola::leer_palabra(d.ip);
}

void pedir_datos(const Familia& f, std::string_view nxm, int cpn, Datos& d) {
    pedir_host(f, nxm, cpn, d);
    nucleo::pedir_tiempo(9, {color::magenta, color::amarillo, color::verde_claro}, d.tiempo);
    // Delay and verdict are worked out again at the end of each round, so after key 3 they belong
    // to the current fields and not to the round before.
    d.t = nucleo::segundos(d.tiempo);
    d.host = comandos::validar_host(d.ip);
}

// The limit is inclusive: with 600 in the table, 600 seconds pass and 601 do not. The option 2
// text and the check of key 2 both use this test, so they agree about the delay.
bool windows_puede(const Familia& f, const Datos& d) {
    return d.t <= f.limite_windows;
}

void mostrar_datos(const Datos& d) {
    consola::gotoxy(2, 4);
    consola::textcolor(color::blanco);
    consola::cprintf("Los datos introducidos son: ");
    consola::imprimir(d.tiempo.h);
    consola::imprimir(" horas ");
    consola::imprimir(d.tiempo.m);
    consola::imprimir(" minutos ");
    consola::imprimir(d.tiempo.s);
    consola::imprimir(" segundos ");
    consola::imprimir("IP/HOST:");
    consola::imprimir(d.ip);
    consola::imprimir("\n");
}

void mostrar_bloque_opcion2(const Familia& f, const Datos& d) {
    consola::textcolor(color::verde_claro);
    consola::gotoxy(2, 9);
    // Over the limit, row 9 stays without its text.
    if (windows_puede(f, d))
        consola::cprintf("> Pulsa 2 si es correcto, y Windows llevara la cuenta atrás."_cp850);
    // This range is separate from the limit above, and both ends count. From 600 to INT_MAX, a
    // delay of 599 shows no notice and 600 does; from INT_MIN to 600, the notice disappears at
    // 601.
    if (d.t >= f.aviso_remoto_desde && d.t <= f.aviso_remoto_hasta) {
        consola::gotoxy(2, 17);
        consola::textcolor(color::rojo);
        consola::textbackground(color::blanco);
        consola::cprintf(f.aviso_remoto);
    }
    // The first entry decides for all three rows, so a family with warnings has to fill it.
    if (f.avisos_remotos[0].empty()) return;
    consola::gotoxy(2, 13);
    consola::textcolor(color::blanco);
    consola::textbackground(color::rojo);
    consola::cprintf(f.avisos_remotos[0]);
    consola::gotoxy(2, 15);
    consola::cprintf(f.avisos_remotos[1]);
    consola::gotoxy(2, 16);
    consola::cprintf(f.avisos_remotos[2]);
}

// Row 19 is free on this screen in both families, inside the frame and above the banner. It is
// written before the rows of keys 3 and 4, so the cursor still waits at row 12.
void mostrar_host_rechazado(const Datos& d) {
    if (d.host == comandos::Host::valido) return;
    consola::gotoxy(2, 19);
    consola::textcolor(color::blanco);
    consola::textbackground(color::rojo);
    consola::cprintf(comandos::motivo(d.host));
}

void mostrar_confirmacion(const Familia& f, std::string_view nxm, int cpn, const Datos& d) {
    borradot(color::blanco, color::azul, titulo_apagado, cpn, nxm);
    mostrar_datos(d);
    consola::textcolor(color::amarillo);
    consola::gotoxy(2, 8);
    consola::cprintf("> Pulsa 1 si es correcto, y este programa llevara la cuenta atrás"_cp850);
    mostrar_bloque_opcion2(f, d);
    mostrar_host_rechazado(d);
    // The blocks above can leave a white or red background behind, so blue is set again before
    // rows 10 and 11.
    consola::textbackground(color::azul);
    consola::textcolor(color::magenta);
    consola::gotoxy(2, 10);
    consola::cprintf("> Pulsa 3 si te has equivocado y quieres volver a intentarlo");
    consola::textcolor(color::rojo_claro);
    consola::gotoxy(2, 11);
    consola::cprintf("> Pulsa 4 para cancelar");
    consola::imprimir("\n");
}

enum class Eleccion { programa, windows, otra_vez, cancelar };

// Draws the confirmation screen again after every key it does not take. A refused host takes
// neither countdown, so only '3' and '4' lead anywhere.
Eleccion confirmar(const Familia& f, std::string_view nxm, int cpn, const Datos& d) {
    // Nothing in the loop changes d, so the verdict is taken once.
    const bool host_valido = d.host == comandos::Host::valido;
    for (;;) {
        mostrar_confirmacion(f, nxm, cpn, d);
        const int meb = consola::getch();
        if (meb == '1' && host_valido) return Eleccion::programa;
        // The delay is tested again here because leaving out the text of row 9 does not stop the
        // key from being pressed.
        if (meb == '2' && host_valido && windows_puede(f, d)) return Eleccion::windows;
        if (meb == '3') return Eleccion::otra_vez;
        if (meb == '4') return Eleccion::cancelar;
    }
}

// Only a host that passed the check reaches a countdown, so the line is always there.
std::string linea_remota(std::string_view plantilla, const Datos& d) {
    // value() throws when there is no line, so call this only after confirmar has returned
    // programa or windows.
    return comandos::remota(plantilla, d.ip, d.t).value();
}

int cuenta_programa(const Familia& f, std::string_view nxm, int cpn, const Datos& d) {
    borradot(color::marron, color::azul, titulo_apagado, cpn, nxm);
    consola::gotoxy(2, 7);
    consola::imprimir("Para anular presiona Crtl + C");
    // The command goes out only after this count returns, so ending the program during it means
    // nothing has been sent. The final_remota lines in the family tables carry a fixed 15-second
    // delay, which is why the count stops short of zero.
    nucleo::contar_hasta_entrega(d.t);
    consola::ejecutar(linea_remota(f.comandos.final_remota, d));
    return 0;
}

int cuenta_windows(const Familia& f, std::string_view nxm, int cpn, const Datos& d) {
    // Here the delay travels inside the command, so the program does not wait: for host PC1 and 90
    // seconds the Vista template starts with shutdown /s /f /t 90 /m PC1.
    const std::string coman = linea_remota(f.comandos.programada_remota, d);
    borradot(color::marron, color::azul, titulo_apagado, cpn, nxm);
    consola::gotoxy(20, 3);
    consola::cprintf("Enviando el comando al equipo remoto....");
    consola::ejecutar(coman);
    return 0;
}

int programar(const Familia& f, std::string_view nxm, int cpn) {
    Datos d;
    for (;;) {
        pedir_datos(f, nxm, cpn, d);
        switch (confirmar(f, nxm, cpn, d)) {
            case Eleccion::programa:
                return cuenta_programa(f, nxm, cpn, d);
            case Eleccion::windows:
                return cuenta_windows(f, nxm, cpn, d);
            case Eleccion::otra_vez:
                // Leaves the switch and not the loop, so the entry screen comes up again with the
                // same Datos.
                break;
            case Eleccion::cancelar:
                // Sets a cancel apart from the 0 that both countdowns return.
                return 1;
        }
    }
}

// --- the remote cancel ---

void dibujar_anular(const Familia& f, std::string_view nxm, int cpn) {
    // Families with their own cancel screen get it piece by piece, with a different bar character;
    // the others leave the whole background to borradot.
    if (f.anular_remoto_propio) {
        consola::textbackground(color::azul);
        consola::clrscr();
        cuadrado(f.color_anular_remoto, color::azul);
        barra(30, f.titulo_anular_remoto, cpn, nxm, '\xF0');
    } else {
        borradot(f.color_anular_remoto, color::azul, f.titulo_anular_remoto, cpn, nxm);
    }
}

// A refused host is explained at row 4, where the command's output would have appeared.
int anular(const Familia& f, std::string_view nxm, int cpn) {
    // No confirmation stands between the host prompt and the command: a host that is accepted is
    // used as soon as it has been read.
    dibujar_anular(f, nxm, cpn);
    consola::gotoxy(2, 6);
    consola::cprintf(f.pregunta_host_anular);
    consola::gotoxy(2, 7);
    consola::cprintf(f.recordatorio_anular);
    std::string ip;
    consola::gotoxy(2, 8);
    consola::leer_palabra(ip);
    consola::gotoxy(30, 3);
    consola::imprimir("Anulando apagado en ");
    consola::imprimir(ip);
    consola::imprimir(".... Por favor espera...\n");
    // An empty result means the host was refused, and then no command runs.
    if (auto temp = comandos::remota(f.comandos.anular_remota, ip)) {
        consola::ejecutar(*temp);
        consola::gotoxy(30, 4);
    } else {
        consola::gotoxy(2, 4);
        // The empty result carries no reason, so the host is validated once more to get the
        // verdict that motivo puts into words.
        consola::cprintf(comandos::motivo(comandos::validar_host(ip)));
    }
    // Both branches pause here, so the command's output or the reason for the refusal can be read
    // before the screen changes.
    consola::delay(3000);
    return 0;
}

}  // namespace

int selector(const Familia& f) {
    // This greeting serves the selector's title only; remoto keeps the caller's for the screens
    // that follow.
    std::string nxm;
    const int cpn = cargarnom(nxm);
    borradot(color::amarillo, color::azul, f.titulo_menu, cpn, nxm);
    if (f.encabezado_selector) {
        consola::gotoxy(10, 6);
        consola::cprintf("******OPCIONES REOMTAS*******");
    }
    // Enter without any arrow key therefore chooses to schedule.
    int dnd = 1;
    dibujar_entradas(f.columna_selector, dnd);
    for (;;) {
        const int tecla = consola::getch();
        if (tecla == teclas::enter) return dnd;
        if (tecla == teclas::extendida) {
            // An extended key arrives as a prefix and then a scan code. The second read is needed
            // even for keys that are not handled, or their scan code would be taken for an
            // ordinary key on the next turn.
            const int teclab = consola::getch();
            // Each arrow sets a fixed entry instead of stepping, so the choice does not wrap:
            // pressing down twice stays on 2.
            if (teclab == scan::arriba) dnd = 1;
            if (teclab == scan::abajo) dnd = 2;
        }
        dibujar_entradas(f.columna_selector, dnd);
    }
}

int remoto(const Familia& f, std::string_view nxm, int cpn) {
    const int opcion = selector(f);
    // The selector's last drawn row leaves a red or green background, so the colours are reset
    // before the chosen flow starts.
    consola::textcolor(color::blanco);
    consola::textbackground(color::azul);
    return opcion == 1 ? programar(f, nxm, cpn) : anular(f, nxm, cpn);
}

}  // namespace remoto
