/*
 * Runs one Windows family's screens from its Familia table: a four-entry menu, then the chosen
 * action, which takes a time, has it confirmed and counts down, or cancels a pending shutdown.
 * Titles, the time limit and the commands come from the table, so the flows have no branch per
 * family. The menu reads the greeting once and passes text and flag on to the action. Each timed
 * action owns its Tiempo and turns it into seconds with segundos. Colours are console state, so
 * colour calls must stay ahead of the output they affect.
 */
#include "nucleo.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "ascii.hpp"
#include "comandos.hpp"
#include "consola/consola.hpp"
#include "consola/teclas.hpp"
#include "mislibre.hpp"

namespace nucleo {

using consola::operator""_cp850;
namespace color = consola::color;
namespace scan = consola::scan;
namespace teclas = consola::teclas;

namespace {

// ---------------------------------------------------------------- shared pieces

void en(int x, int y, std::string_view texto) {
    consola::gotoxy(x, y);
    consola::cprintf(texto);
}

// Blanks with plain output, so the cells keep their colours. The width must not be negative, since
// the cast would turn it into a huge length.
void en_blanco(int x, int y, int ancho) {
    consola::gotoxy(x, y);
    consola::imprimir(std::string(static_cast<std::size_t>(ancho), ' '));
}

// ---------------------------------------------------------------- local options menu

struct Entrada {
    int fila;
    std::string_view etiqueta;
};

// An entry's position picks its action in the menu, so a new order here must be matched in each
// family's acciones. Row 13 stays free for the second heading.
constexpr std::array<Entrada, 4> entradas{{
    {8, "Programar el Ordenador este ordenador para que se apague"},
    {9, "Anular el Apagado automático"_cp850},
    {11, "Cerrar sesión"_cp850},
    {15, "Programar o anular apagado automático en un ordenador remoto"_cp850},
}};

// Both forms have the same length, so either one fully covers the other.
std::string forma(const Entrada& e, bool resaltada) {
    std::string texto = resaltada ? ">" : "";
    texto += e.etiqueta;
    if (!resaltada) texto += ' ';
    return texto;
}

void dibujar_entradas(int dnd) {
    for (int i = 1; i <= 4; ++i) {
        const Entrada& e = entradas[static_cast<std::size_t>(i - 1)];
        consola::gotoxy(10, e.fila);
        consola::textbackground(i == dnd ? color::rojo : color::verde);
        consola::cprintf(forma(e, i == dnd));
    }
}

// Wraps at both ends: up from 1 gives 4 and down from 4 gives 1. Other scan codes leave the entry
// as it was.
int mover(int dnd, int teclab) {
    if (teclab == scan::arriba) return dnd >= 2 ? dnd - 1 : 4;
    if (teclab == scan::abajo) return dnd <= 3 ? dnd + 1 : 1;
    return dnd;
}

// The entry highlighted when Enter is pressed.
int elegir_entrada() {
    // Must match the entry the menu has already drawn highlighted, because nothing is drawn here
    // before the first key.
    int dnd = 1;
    for (;;) {
        int tecla = consola::getch();
        if (tecla == teclas::enter) return dnd;
        // An extended key arrives as two bytes; the second is consumed here so that the next round
        // does not take it for a key of its own.
        if (tecla == teclas::extendida) dnd = mover(dnd, consola::getch());
        dibujar_entradas(dnd);
    }
}

// ---------------------------------------------------------------- scheduled shutdown

void abrir_programar(const Familia& f, std::string_view nxm, int cpn) {
    consola::textcolor(color::blanco);
    consola::textbackground(color::azul);
    consola::clrscr();
    cuadrado(color::blanco, color::azul);
    barra(38, f.titulo_programar, cpn, nxm, '\xF0');
}

// Also runs after option 3, when rows 6 and 8 to 11 still hold the confirmation's data line and
// options; they are blanked before the prompts return on rows 5 to 7.
void pedir_tiempo_programar(Tiempo& t) {
    en_blanco(2, 5, 74);
    en_blanco(2, 6, 74);
    for (int fila = 8; fila <= 11; ++fila) en_blanco(2, fila, 73);
    pedir_tiempo(5, {color::magenta, color::amarillo, color::verde_claro}, t);
}

void mostrar_datos(const Tiempo& t) {
    consola::textcolor(color::blanco);
    en(2, 6, "Los datos introducidos son: ");
    consola::imprimir(t.h);
    consola::imprimir(" horas ");
    consola::imprimir(t.m);
    consola::imprimir(" minutos ");
    consola::imprimir(t.s);
    consola::imprimir(" segundos\n");
}

void mostrar_avisos(const Familia& f) {
    // A family whose three warnings are empty gets no red block. Otherwise the background must go
    // back to blue afterwards, because the caller sets only the text colour for its next option.
    if (std::ranges::all_of(f.avisos, [](std::string_view a) { return a.empty(); })) return;
    consola::textcolor(color::blanco);
    consola::textbackground(color::rojo);
    en(2, 13, f.avisos[0]);
    en(2, 15, f.avisos[1]);
    en(2, 16, f.avisos[2]);
    consola::textbackground(color::azul);
}

char confirmar(const Familia& f, const Tiempo& tiempo, int t) {
    consola::textbackground(color::azul);
    consola::textcolor(color::blanco);
    // The prompts on rows 5 to 7 are blanked first, since the data line reuses row 6.
    en_blanco(2, 5, 37);
    en_blanco(2, 6, 37);
    en_blanco(2, 7, 38);
    mostrar_datos(tiempo);
    consola::textcolor(color::amarillo);
    // Byte 0xFF, a blank on screen, stands where the accented letter of "atrás" belongs.
    en(2, 8, "> Pulsa 1 si es correcto, y este programa llevara la cuenta atr\u00A0s"_cp850);
    consola::textcolor(color::verde_claro);
    // The option is shown only within the limit. The flow in durmar repeats this test on key 2, so
    // both conditions must change together.
    if (t <= f.limite_windows) en(2, 9, f.linea_opcion2);
    mostrar_avisos(f);
    consola::textcolor(f.color_opcion3);
    en(2, 10, "> Pulsa 3 si te has equivocado y quieres volver a intentarlo");
    consola::textcolor(color::rojo_claro);
    en(2, 11, "> Pulsa 4 para cancelar");
    consola::imprimir("\n");
    return static_cast<char>(consola::getch());
}

// The program shows the seconds left and hands the last 15 to Windows. The screen is cleared
// in the colours the confirmation left, so the frame and the plain texts show light red.
int cuenta_programa(const Familia& f, int t) {
    consola::clrscr();
    cuadrado(color::blanco, color::azul);
    barra(38, f.titulo_programar, 0, {}, '\xF0');
    consola::gotoxy(2, 7);
    consola::imprimir("Para anular presiona Crtl + C");
    asciidurmar(2, 20, color::blanco, color::rojo);
    contar_hasta_entrega(t);
    consola::ejecutar(f.comandos.final_local);
    return 0;
}

// Shows no countdown: the whole delay goes into the command, and durmar calls this only when t is
// within limite_windows.
int cuenta_windows(const Familia& f, int t) {
    consola::ejecutar(comandos::local(f.comandos.programada_local, t));
    return 0;
}

// ---------------------------------------------------------------- cancel

// Nothing pending to cancel is as good as cancelled.
bool anulado(int estado) {
    return consola::es_codigo(estado, 0) || consola::es_codigo(estado, 1116);
}

std::string mensaje_anular(const Familia& f, int estado) {
    if (anulado(estado)) return std::string(f.mensaje_anulado);
    return std::string("No se pudo anular el apagado (código "_cp850) + std::to_string(estado) +
           ")\n";
}

// ---------------------------------------------------------------- timed log-off

void pedir_tiempo_cerrar(const Familia& f, std::string_view nxm, int cpn, Tiempo& t) {
    borradot(color::amarillo, color::azul, f.titulo_cerrar, cpn, nxm);
    pedir_tiempo(6, {color::rojo, color::amarillo, color::magenta}, t);
}

void confirmar_cerrar(const Familia& f, std::string_view nxm, int cpn, const Tiempo& t) {
    borradot(color::amarillo, color::azul, f.titulo_cerrar, cpn, nxm);
    consola::gotoxy(2, 3);
    consola::textbackground(color::azul);
    std::string tem = "Los datos son " + std::to_string(t.h) + " horas " + std::to_string(t.m) +
                      " minutos " + std::to_string(t.s) + " segundos";
    consola::cprintf(tem);
    en(2, 5, "Pulsa 1 si es correcto");
    en(2, 6, "Pulsa 2 si es incorrecto");
    en(2, 7, "Pulsa 3 para salir");
}

enum class Respuesta { correcto, repetir, salir };

// Once the user has said the data are wrong (seg = 1), any unknown key also asks again;
// before that, unknown keys are ignored.
Respuesta respuesta_cerrar(int& seg) {
    for (;;) {
        char tecla = static_cast<char>(consola::getch());
        if (tecla == '1') return Respuesta::correcto;
        if (tecla == '3') return Respuesta::salir;
        if (tecla == '2') {
            // The time entry is drawn over it at once.
            consola::imprimir("Regresando a intro");
            seg = 1;
            return Respuesta::repetir;
        }
        if (seg == 1) return Respuesta::repetir;
    }
}

int cuenta_cerrar(const Familia& f, std::string_view nxm, int cpn, int t) {
    borradot(color::blanco, color::rojo, f.titulo_cerrar, cpn, nxm);
    en(2, 12, "Para cancelar pulsa CTRL + C");
    asciidurmar(2, 20, color::blanco, color::rojo);
    // Counts down to zero before logging off, without the 15-second handover of the shutdown: 3
    // shows 3, 2, 1. The trailing blank covers the letter left over when 10 becomes 9.
    for (; t > 0; --t) {
        consola::gotoxy(20, 4);
        consola::imprimir("Quedan " + std::to_string(t) + " segundos ");
        consola::delay(1000);
    }
    consola::ejecutar(f.comandos.cerrar_sesion);
    return 0;
}

}  // namespace

int segundos(const Tiempo& t) {
    // The long long factors keep the sum from overflowing an int: 1 h 2 min 3 s gives 3600 + 120 +
    // 3 = 3723, while 600000 hours, or 2160000000 seconds, is cut to INT_MAX.
    long long total = 3600LL * t.h + 60LL * t.m + t.s;
    return static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
}

void pedir_tiempo(int fila, const std::array<int, 3>& colores, Tiempo& t) {
    constexpr std::array<std::string_view, 3> preguntas = {
        "Escribe las horas: ", "Escribe los minutos: ", "Escribe los segundos: "};
    const std::array<int*, 3> campos = {&t.h, &t.m, &t.s};
    consola::textbackground(color::azul);
    for (std::size_t i = 0; i < 3; ++i) {
        consola::textcolor(colores[i]);
        en(2, fila + static_cast<int>(i), preguntas[i]);
        consola::leer_entero(*campos[i]);
    }
}

void contar_hasta_entrega(int t) {
    // From 20 it shows 20 down to 16 and returns after about five seconds; from 15 or less it
    // returns at once. The trailing blanks cover what a longer number leaves behind, as when 100
    // becomes 99.
    for (; t > 15; --t) {
        consola::gotoxy(28, 5);
        consola::imprimir("Quedan ");
        consola::imprimir(t);
        consola::imprimir(" segundos   ");
        consola::delay(1000);
    }
}

int menu(const Familia& f) {
    // The action runs inside this call, so the greeting text it is handed stays alive until it
    // returns.
    std::string nxm;
    int cpn = cargarnom(nxm);
    borradot(color::amarillo, color::azul, f.titulo_menu, cpn, nxm);
    en(20, 6, "******OPCIONES LOCALES*******");
    en(20, 13, "******OPCIONES REOMTAS*******");
    dibujar_entradas(1);
    en(2, 20, f.pista);
    int dnd = elegir_entrada();
    f.acciones[static_cast<std::size_t>(dnd - 1)](nxm, cpn);
    return 0;
}

// Returns 1 when the user cancels with 4, and 0 after a shutdown command has been run. Unknown
// keys, and 2 above the limit, only redraw the confirmation with the same data.
int durmar(const Familia& f, std::string_view nxm, int cpn) {
    abrir_programar(f, nxm, cpn);
    Tiempo tiempo;
    pedir_tiempo_programar(tiempo);
    for (;;) {
        // Worked out again each round, because option 3 rewrites tiempo.
        int t = segundos(tiempo);
        switch (confirmar(f, tiempo, t)) {
            case '1':
                return cuenta_programa(f, t);
            case '2':
                if (t <= f.limite_windows) return cuenta_windows(f, t);
                break;
            case '3':
                pedir_tiempo_programar(tiempo);
                break;
            case '4':
                return 1;
            default:
                break;
        }
    }
}

int anular(const Familia& f, std::string_view nxm, int cpn) {
    consola::textbackground(color::azul);
    consola::clrscr();
    cuadrado(color::blanco, color::azul);
    barra(38, f.titulo_anular, cpn, nxm, '\xF0');
    consola::gotoxy(30, 3);
    consola::imprimir("Anulandoooooo....\n");
    int estado = consola::ejecutar(f.comandos.anular_local);
    consola::gotoxy(30, 4);
    consola::imprimir(mensaje_anular(f, estado));
    consola::delay(3000);
    return 0;
}

int cerrar(const Familia& f, std::string_view nxm, int cpn) {
    Tiempo tiempo;
    // Kept outside the loop so that, once the user has answered 2, it stays 1 for every later
    // confirmation.
    int seg = 0;
    for (;;) {
        pedir_tiempo_cerrar(f, nxm, cpn, tiempo);
        confirmar_cerrar(f, nxm, cpn, tiempo);
        switch (respuesta_cerrar(seg)) {
            case Respuesta::correcto:
                return cuenta_cerrar(f, nxm, cpn, segundos(tiempo));
            case Respuesta::salir:
                return -1;
            case Respuesta::repetir:
                break;
        }
    }
}

}  // namespace nucleo
