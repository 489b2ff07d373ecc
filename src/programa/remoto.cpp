#include "remoto.hpp"

#include <string>

#include "comandos/comandos.hpp"
#include "consola/consola.hpp"
#include "mislibre.hpp"
#include "pantalla/colores.hpp"
#include "piezas.hpp"
#include "tiempo.hpp"

using texto::operator""_cp850;
namespace color = pantalla::color;

namespace remoto {

namespace {

// --- the selector ---

struct OpcionRemota {
    int fila;
    std::string_view resaltada;
    std::string_view normal;
};

constexpr OpcionRemota programar_remoto{8, ">Programar el Ordenador Remoto para que se apague",
                                        "Programar el Ordenador Remoto para que se apague "};
constexpr OpcionRemota anular_remoto{9, ">Anular el Apagado automático Remoto"_cp850,
                                     "Anular el Apagado automático Remoto "_cp850};

void dibujar_opcion_remota(const OpcionRemota& e, int columna, bool resaltada) {
    consola::textbackground(resaltada ? color::rojo : color::verde);
    en(columna, e.fila, resaltada ? e.resaltada : e.normal);
}

// --- the remote shutdown ---

constexpr std::string_view titulo_apagado = "PRGRAMAR APAGADO REMOTO";

// The fields keep their values from one entry screen to the next: after a failed read the
// numbers are not read again and stay what they were.
struct Datos {
    std::string ip;  // the host as typed, shown and put into the command as it stands
    Tiempo tiempo;
    int t = 0;  // the whole delay in seconds
    // Whether `ip` may enter a command.
    comandos::VeredictoDeHost veredicto = comandos::VeredictoDeHost::vacio;
};

void pedir_host(const Familia& f, const Saludo& saludo, Datos& d) {
    borradot(color::blanco, color::azul, f.titulo_remoto, saludo);
    en(2, 6, "Escribe la direccion IP o el nombre de Red del ordenador remoto");
    en(2, 7, "Recuerda q una direcion IP es del tipo AAA.BBB.CCC.DDD");
    consola::gotoxy(2, 8);
    consola::leer_palabra(d.ip);
}

void pedir_datos(const Familia& f, const Saludo& saludo, Datos& d) {
    pedir_host(f, saludo, d);
    pedir_tiempo(9, {color::magenta, color::amarillo, color::verde_claro}, d.tiempo);
    d.t = segundos(d.tiempo);
    d.veredicto = comandos::validar_host(d.ip);
}

bool windows_puede(const Familia& f, const Datos& d) {
    return d.t <= f.limite_windows;
}

void mostrar_bloque_opcion2(const Familia& f, const Datos& d) {
    consola::textcolor(color::verde_claro);
    if (windows_puede(f, d))
        en(2, 9, "> Pulsa 2 si es correcto, y Windows llevara la cuenta atrás."_cp850);
    if (d.t >= f.aviso_remoto_desde && d.t <= f.aviso_remoto_hasta) {
        consola::textcolor(color::rojo);
        consola::textbackground(color::blanco);
        en(2, 17, f.aviso_remoto);
    }
    mostrar_avisos(f.avisos_remotos);
}

// Row 19 is free on this screen in both families, inside the frame and above the banner. It is
// written before the rows of keys 3 and 4, so the cursor still waits at row 12.
void mostrar_host_rechazado(const Datos& d) {
    if (d.veredicto == comandos::VeredictoDeHost::valido) return;
    consola::textcolor(color::blanco);
    consola::textbackground(color::rojo);
    en(2, 19, comandos::motivo(d.veredicto));
}

void mostrar_confirmacion(const Familia& f, const Saludo& saludo, const Datos& d) {
    borradot(color::blanco, color::azul, titulo_apagado, saludo);
    mostrar_datos(4, d.tiempo, " IP/HOST:" + d.ip);
    consola::textcolor(color::amarillo);
    en(2, 8, "> Pulsa 1 si es correcto, y este programa llevara la cuenta atrás"_cp850);
    mostrar_bloque_opcion2(f, d);
    mostrar_host_rechazado(d);
    consola::textbackground(color::azul);
    consola::textcolor(color::magenta);
    en(2, 10, "> Pulsa 3 si te has equivocado y quieres volver a intentarlo");
    consola::textcolor(color::rojo_claro);
    en(2, 11, "> Pulsa 4 para cancelar");
    consola::imprimir("\n");
}

enum class Eleccion { programa, windows, otra_vez, cancelar };

// Draws the confirmation screen again after every key it does not take. A refused host takes
// neither countdown, so only '3' and '4' lead anywhere.
Eleccion confirmar(const Familia& f, const Saludo& saludo, const Datos& d) {
    const bool host_valido = d.veredicto == comandos::VeredictoDeHost::valido;
    for (;;) {
        mostrar_confirmacion(f, saludo, d);
        const int meb = consola::getch();  // the confirmation key
        if (meb == '1' && host_valido) return Eleccion::programa;
        if (meb == '2' && host_valido && windows_puede(f, d)) return Eleccion::windows;
        if (meb == '3') return Eleccion::otra_vez;
        if (meb == '4') return Eleccion::cancelar;
    }
}

// Only a host that passed the check reaches a countdown, so the line is always there.
std::string linea_remota(std::string_view plantilla, const Datos& d) {
    return comandos::remota(plantilla, d.ip, d.t).value();
}

int cuenta_programa(const Familia& f, const Saludo& saludo, const Datos& d) {
    borradot(color::marron, color::azul, titulo_apagado, saludo);
    consola::gotoxy(2, 7);
    consola::imprimir("Para anular presiona Crtl + C");
    const std::string final_remota = linea_remota(f.comandos.final_remota, d);
    if (!se_aceptaria(final_remota, tras_programar)) return resultado::hecho;
    contar_hasta_entrega(d.t);
    tras_programar(ejecutar(final_remota));
    return resultado::hecho;
}

int cuenta_windows(const Familia& f, const Saludo& saludo, const Datos& d) {
    const std::string coman = linea_remota(f.comandos.programada_remota, d);  // the timed command
    borradot(color::marron, color::azul, titulo_apagado, saludo);
    en(20, 3, "Enviando el comando al equipo remoto....");
    tras_programar(ejecutar(coman));
    return resultado::hecho;
}

int programar(const Familia& f, const Saludo& saludo) {
    Datos d;
    for (;;) {
        pedir_datos(f, saludo, d);
        switch (confirmar(f, saludo, d)) {
            case Eleccion::programa:
                return cuenta_programa(f, saludo, d);
            case Eleccion::windows:
                return cuenta_windows(f, saludo, d);
            case Eleccion::otra_vez:
                break;
            case Eleccion::cancelar:
                return resultado::cancelado;
        }
    }
}

// --- the remote cancel ---

void dibujar_anular(const Familia& f, const Saludo& saludo) {
    if (f.anular_remoto_propio) {
        consola::textbackground(color::azul);
        consola::clrscr();
        cuadrado(f.color_anular_remoto, color::azul);
        barra(30, f.titulo_anular_remoto, saludo, '\xF0');
    } else {
        borradot(f.color_anular_remoto, color::azul, f.titulo_anular_remoto, saludo);
    }
}

// A refused host is explained at row 4, where the command's output would have appeared.
int anular(const Familia& f, const Saludo& saludo) {
    dibujar_anular(f, saludo);
    en(2, 6, f.pregunta_host_anular);
    en(2, 7, f.recordatorio_anular);
    std::string ip;  // the host as typed
    consola::gotoxy(2, 8);
    consola::leer_palabra(ip);
    consola::gotoxy(30, 3);
    consola::imprimir("Anulando apagado en " + ip + ".... Por favor espera...\n");
    if (auto temp = comandos::remota(f.comandos.anular_remota, ip)) {  // the cancel command
        ejecutar(*temp);
        consola::gotoxy(30, 4);
    } else {
        en(2, 4, comandos::motivo(comandos::validar_host(ip)));
    }
    consola::delay(3000);
    return resultado::hecho;
}

}  // namespace

int selector(const Familia& f) {
    std::string nxm;  // the selector's own greeting text
    const int cpn = cargarnom(nxm);
    borradot(color::amarillo, color::azul, f.titulo_menu, Saludo{nxm, cpn});
    if (f.encabezado_selector) en(10, 6, "******OPCIONES REOMTAS*******");
    return elegir_de_dos([&f](int dnd) {
        dibujar_opcion_remota(programar_remoto, f.columna_selector, dnd == 1);
        dibujar_opcion_remota(anular_remoto, f.columna_selector, dnd == 2);
    });
}

int remoto(const Familia& f, const Saludo& saludo) {
    const int opcion = f.selector();  // 1 schedule, 2 cancel
    consola::textcolor(color::blanco);
    consola::textbackground(color::azul);
    return opcion == 1 ? programar(f, saludo) : anular(f, saludo);
}

}  // namespace remoto
