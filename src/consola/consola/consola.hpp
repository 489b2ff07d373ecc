// The conio-style console the screens are written against. Every call acts on one screen model
// and one platform backend; program code never touches a terminal, a host path or a process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "consola/plataforma.hpp"
#include "pantalla/pantalla.hpp"
#include "texto/cp850.hpp"

namespace consola {

// Installs the backend the calls below use, and a fresh screen model and input state.
void instalar(Plataforma& plataforma);
const pantalla::Pantalla& pantalla();

void textcolor(int c);
void textbackground(int c);
void gotoxy(int x, int y);
void clrscr();
// Attributed output (cprintf), verbatim: a '%' is shown, never interpreted.
void cprintf(std::string_view texto);
// Plain output (printf / cout): the cells keep their colours.
void imprimir(std::string_view texto);
void imprimir(int numero);

int getch();
void delay(int ms);

// The line reads (cin >> int, cin >> word): echoed, edited with Backspace, taken token by token
// from the buffered line. After a failed read every later read returns at once: numbers keep
// their value and words come back empty.
void leer_entero(int& numero);
void leer_palabra(std::string& palabra);

// What a command did: its exit status, and whether it printed words the program received (on
// Windows a command writes to the console itself, and this stays false).
struct Ejecutada {
    int estado = 0;
    bool escribio = false;
    bool simulada = false;  // the interpreter only simulates: nothing was carried out
};
// Hands one CP850 command line to the command interpreter and shows what it prints at the
// cursor.
Ejecutada ejecutar(std::string_view linea);
// What an interpreter known to rehearse answered to a rehearsal of the line: its exit status and
// its words (CP850), shown nowhere. Nothing when the interpreter is not known to rehearse, and
// then the line was given to no one.
struct Ensayada {
    int estado = 0;
    std::string salida;
};
std::optional<Ensayada> ensayar(std::string_view linea);
// Whether an exit status is the given Windows exit code (POSIX keeps only its low 8 bits).
bool es_codigo(int estado, int codigo_windows);

// At most `maximo` characters; se_abre only opens the file.
std::optional<std::string> leer_archivo(std::string_view ruta, unidad_c::Modo modo,
                                        std::size_t maximo = std::string::npos);
bool se_abre(std::string_view ruta, unidad_c::Modo modo);
bool crear_archivo(std::string_view ruta);
bool reemplazar_archivo(std::string_view ruta, std::string_view contenido);

unsigned semilla();
[[noreturn]] void terminar(int estado);

}  // namespace consola
