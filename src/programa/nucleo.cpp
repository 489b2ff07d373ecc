#include "nucleo.hpp"

#include <array>
#include <string>

#include "ascii.hpp"
#include "comandos/codigos.hpp"
#include "comandos/comandos.hpp"
#include "consola/consola.hpp"
#include "pantalla/colores.hpp"
#include "pantalla/teclas.hpp"
#include "piezas.hpp"
#include "tiempo.hpp"

namespace nucleo {

using texto::operator""_cp850;
namespace color = pantalla::color;
namespace scan = pantalla::scan;
namespace teclas = pantalla::teclas;

namespace {

// ---------------------------------------------------------------- local options menu

struct FilaDelMenu {
    int fila;
    std::string_view etiqueta;
};

constexpr std::array<FilaDelMenu, 4> filas_del_menu{{
    {8, "Programar el Ordenador este ordenador para que se apague"},
    {9, "Anular el Apagado automático"_cp850},
    {11, "Cerrar sesión"_cp850},
    {15, "Programar o anular apagado automático en un ordenador remoto"_cp850},
}};

// Both forms have the same length, so either one fully covers the other.
std::string forma(const FilaDelMenu& e, bool resaltada) {
    std::string texto = resaltada ? ">" : "";
    texto += e.etiqueta;
    if (!resaltada) texto += ' ';
    return texto;
}

void dibujar_menu(int dnd) {
    for (int i = 1; i <= 4; ++i) {
        const FilaDelMenu& e = filas_del_menu[static_cast<std::size_t>(i - 1)];
        consola::gotoxy(10, e.fila);
        consola::textbackground(i == dnd ? color::rojo : color::verde);
        consola::cprintf(forma(e, i == dnd));
    }
}

// The entry highlighted after the extended key whose second code is `teclab`: up and down wrap
// around the four entries.
int mover(int dnd, int teclab) {
    if (teclab == scan::arriba) return dnd >= 2 ? dnd - 1 : 4;
    if (teclab == scan::abajo) return dnd <= 3 ? dnd + 1 : 1;
    return dnd;
}

// The entry highlighted when Enter is pressed.
int elegir_del_menu() {
    int dnd = 1;  // the highlighted entry
    for (;;) {
        const int tecla = consola::getch();  // the key read
        if (tecla == teclas::enter) return dnd;
        if (tecla == teclas::extendida) dnd = mover(dnd, consola::getch());
        dibujar_menu(dnd);
    }
}

// ---------------------------------------------------------------- scheduled shutdown

void abrir_programar(const Familia& f, const Saludo& saludo) {
    consola::textcolor(color::blanco);
    consola::textbackground(color::azul);
    consola::clrscr();
    cuadrado(color::blanco, color::azul);
    barra(38, f.titulo_programar, saludo, '\xF0');
}

void pedir_tiempo_programar(Tiempo& tiempo) {
    borrar_campo(2, 5, 74);
    borrar_campo(2, 6, 74);
    for (int fila = 8; fila <= 11; ++fila) borrar_campo(2, fila, 73);
    pedir_tiempo(5, {color::magenta, color::amarillo, color::verde_claro}, tiempo);
}

// The confirmation key.
char confirmar(const Familia& f, const Tiempo& tiempo, int t) {
    consola::textbackground(color::azul);
    consola::textcolor(color::blanco);
    borrar_campo(2, 5, 37);
    borrar_campo(2, 6, 37);
    borrar_campo(2, 7, 38);
    mostrar_datos(6, tiempo);
    consola::textcolor(color::amarillo);
    // Byte 0xFF, a blank on screen, stands where the accented letter of "atrás" belongs.
    en(2, 8, "> Pulsa 1 si es correcto, y este programa llevara la cuenta atr\u00A0s"_cp850);
    consola::textcolor(color::verde_claro);
    if (t <= f.limite_windows) en(2, 9, f.linea_opcion2);
    mostrar_avisos(f.avisos);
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
    barra(38, f.titulo_programar, Saludo{}, '\xF0');
    consola::gotoxy(2, 7);
    consola::imprimir("Para anular presiona Crtl + C");
    asciidurmar(2, 20, color::blanco, color::rojo);
    if (!se_aceptaria(f.comandos.final_local, tras_programar)) return resultado::hecho;
    contar_hasta_entrega(t);
    tras_programar(ejecutar(f.comandos.final_local));
    return resultado::hecho;
}

int cuenta_windows(const Familia& f, int t) {
    tras_programar(ejecutar(comandos::local(f.comandos.programada_local, t)));
    return resultado::hecho;
}

// ---------------------------------------------------------------- cancel

// Nothing pending to cancel is as good as cancelled.
bool anulado(int estado) {
    return consola::es_codigo(estado, comandos::codigo::hecho) ||
           consola::es_codigo(estado, comandos::codigo::nada_que_anular);
}

std::string mensaje_anular(const Familia& f, int estado) {
    if (anulado(estado)) return std::string(f.mensaje_anulado);
    return con_codigo("No se pudo anular el apagado", estado) + "\n";
}

// ---------------------------------------------------------------- timed log-off

void pedir_tiempo_cerrar(const Familia& f, const Saludo& saludo, Tiempo& tiempo) {
    borradot(color::amarillo, color::azul, f.titulo_cerrar, saludo);
    pedir_tiempo(6, {color::rojo, color::amarillo, color::magenta}, tiempo);
}

void confirmar_cerrar(const Familia& f, const Saludo& saludo, const Tiempo& tiempo) {
    borradot(color::amarillo, color::azul, f.titulo_cerrar, saludo);
    consola::textbackground(color::azul);
    const std::string tem = "Los datos son " + en_palabras(tiempo);  // the confirmation line
    en(2, 3, tem);
    en(2, 5, "Pulsa 1 si es correcto");
    en(2, 6, "Pulsa 2 si es incorrecto");
    en(2, 7, "Pulsa 3 para salir");
}

enum class Decision { correcto, repetir, salir };

// Once the user has said the data are wrong (seg = 1), any unknown key also asks again;
// before that, unknown keys are ignored.
Decision decision_cerrar(int& seg) {
    for (;;) {
        const char tecla = static_cast<char>(consola::getch());  // the key just read
        if (tecla == '1') return Decision::correcto;
        if (tecla == '3') return Decision::salir;
        if (tecla == '2') {
            // The time entry is drawn over it at once.
            consola::imprimir("Regresando a intro");
            seg = 1;
            return Decision::repetir;
        }
        if (seg == 1) return Decision::repetir;
    }
}

int cuenta_cerrar(const Familia& f, const Saludo& saludo, int t) {
    borradot(color::blanco, color::rojo, f.titulo_cerrar, saludo);
    en(2, 12, "Para cancelar pulsa CTRL + C");
    asciidurmar(2, 20, color::blanco, color::rojo);
    if (!se_aceptaria(f.comandos.cerrar_sesion, tras_cerrar_sesion)) return resultado::hecho;
    for (; t > 0; --t) {
        consola::gotoxy(20, 4);
        consola::imprimir("Quedan " + std::to_string(t) + " segundos ");
        consola::delay(1000);
    }
    tras_cerrar_sesion(ejecutar(f.comandos.cerrar_sesion));
    return resultado::hecho;
}

}  // namespace

int menu(const Familia& f) {
    std::string nxm;  // the greeting text, lent to the action
    const int cpn = cargarnom(nxm);
    const Saludo saludo{nxm, cpn};
    borradot(color::amarillo, color::azul, f.titulo_menu, saludo);
    en(20, 6, "******OPCIONES LOCALES*******");
    en(20, 13, "******OPCIONES REOMTAS*******");
    dibujar_menu(1);
    en(2, 20, f.pista);
    const int dnd = elegir_del_menu();
    f.acciones[static_cast<std::size_t>(dnd - 1)](saludo.nxm, saludo.cpn);
    return 0;
}

int durmar(const Familia& f, const Saludo& saludo) {
    abrir_programar(f, saludo);
    Tiempo tiempo;
    pedir_tiempo_programar(tiempo);
    for (;;) {
        const int t = segundos(tiempo);  // the delay in seconds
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
                return resultado::cancelado;
            default:
                break;
        }
    }
}

int anular(const Familia& f, const Saludo& saludo) {
    consola::textbackground(color::azul);
    consola::clrscr();
    cuadrado(color::blanco, color::azul);
    barra(38, f.titulo_anular, saludo, '\xF0');
    consola::gotoxy(30, 3);
    consola::imprimir("Anulandoooooo....\n");
    const int estado = ejecutar(f.comandos.anular_local);
    consola::gotoxy(30, 4);
    consola::imprimir(mensaje_anular(f, estado));
    consola::delay(3000);
    return resultado::hecho;
}

int cerrar(const Familia& f, const Saludo& saludo) {
    Tiempo tiempo;
    int seg = 0;  // 1 once the user has said the data are wrong
    for (;;) {
        pedir_tiempo_cerrar(f, saludo, tiempo);
        confirmar_cerrar(f, saludo, tiempo);
        switch (decision_cerrar(seg)) {
            case Decision::correcto:
                return cuenta_cerrar(f, saludo, segundos(tiempo));
            case Decision::salir:
                return resultado::abandonado;
            case Decision::repetir:
                break;
        }
    }
}

}  // namespace nucleo
