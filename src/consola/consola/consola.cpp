#include "consola/consola.hpp"

#include <cassert>
#include <chrono>
#include <cstdlib>
#include <string>

#include "consola/lectura.hpp"

namespace consola {

using pantalla::Pantalla;
using unidad_c::Modo;

namespace {

struct EstadoDeLaConsola {
    Plataforma* plataforma = nullptr;
    Pantalla pantalla;
    Lectura lectura;
};

EstadoDeLaConsola& estado() {
    static EstadoDeLaConsola e;
    return e;
}

Plataforma& activa() {
    assert(estado().plataforma != nullptr && "consola::instalar was not called");
    return *estado().plataforma;
}

// Everything drawn so far reaches the screen before the program waits for anything.
Plataforma& antes_de_esperar() {
    Plataforma& p = activa();
    p.volcar(estado().pantalla);
    return p;
}

}  // namespace

void instalar(Plataforma& p) {
    estado().plataforma = &p;
    estado().pantalla = Pantalla{};
    estado().lectura = Lectura{};
}

const Pantalla& pantalla() {
    return estado().pantalla;
}

void textcolor(int c) {
    estado().pantalla.textcolor(c);
}
void textbackground(int c) {
    estado().pantalla.textbackground(c);
}
void gotoxy(int x, int y) {
    estado().pantalla.gotoxy(x, y);
}
void clrscr() {
    estado().pantalla.clrscr();
}
void cprintf(std::string_view texto) {
    estado().pantalla.escribir_con_atributo(texto);
}
void imprimir(std::string_view texto) {
    estado().pantalla.escribir_simple(texto);
}
void imprimir(int numero) {
    estado().pantalla.escribir_simple(std::to_string(numero));
}

int getch() {
    return antes_de_esperar().leer_tecla();
}

// The deadline is fixed once, before the picture is sent: however long sending it takes, and
// whatever wakes the wait (keys, resizes, signals, console events), the delay ends that many
// milliseconds after its call, and keys typed meanwhile stay queued.
void delay(int ms) {
    if (ms <= 0) return;
    Plataforma& p = activa();
    const Plataforma::Reloj::time_point fin = p.ahora() + std::chrono::milliseconds(ms);
    p.volcar(estado().pantalla);
    for (bool llegado = false;; llegado = p.aguardar_hasta(fin)) {
        if (p.ctrl_c_en_cola()) p.interrumpir();
        if (llegado) return;
    }
}

void leer_entero(int& numero) {
    estado().lectura.entero(numero, activa(), estado().pantalla);
}

void leer_palabra(std::string& palabra) {
    estado().lectura.palabra(palabra, activa(), estado().pantalla);
}

Ejecutada ejecutar(std::string_view linea) {
    Ejecucion e = antes_de_esperar().ejecutar(linea);
    if (!e.pantalla.empty()) estado().pantalla.reponer(e.pantalla, e.x, e.y);
    estado().pantalla.escribir_simple(e.salida);
    return {e.estado, !e.salida.empty(), e.simulada};
}

std::optional<Ensayada> ensayar(std::string_view linea) {
    std::optional<Ejecucion> e = antes_de_esperar().ensayar(linea);
    if (!e) return std::nullopt;
    return Ensayada{e->estado, std::move(e->salida)};
}

bool es_codigo(int estado_salida, int codigo_windows) {
    return estado_salida == activa().estado_de(codigo_windows);
}

std::optional<std::string> leer_archivo(std::string_view ruta, Modo modo, std::size_t maximo) {
    return activa().leer_archivo(ruta, modo, maximo);
}

bool se_abre(std::string_view ruta, Modo modo) {
    return leer_archivo(ruta, modo, 0).has_value();
}

bool crear_archivo(std::string_view ruta) {
    return activa().crear_archivo(ruta);
}

bool reemplazar_archivo(std::string_view ruta, std::string_view contenido) {
    return activa().reemplazar_archivo(ruta, contenido);
}

unsigned semilla() {
    return activa().semilla();
}

void terminar(int estado_salida) {
    Plataforma& p = antes_de_esperar();
    p.terminar(estado_salida);
    std::abort();  // no backend returns from terminar
}

}  // namespace consola
