// The delay as the schedule and log-off screens ask for it: the three reads, the line that shows
// what was typed, and the countdown that hands the last seconds over to Windows.
#pragma once

#include <array>
#include <string>
#include <string_view>

// Hours, minutes and seconds as typed. They start at 0, which is what a field shows when its
// very first read fails.
struct Tiempo {
    int h = 0;
    int m = 0;
    int s = 0;
};

// The delay in seconds. Computed wide and saturated to the int range, so that a long delay is
// never taken for a negative one that shuts down at once: 10 hours are 36000 seconds.
int segundos(const Tiempo& t);
// "H horas M minutos S segundos", the numbers as typed.
std::string en_palabras(const Tiempo& t);
// The three prompts from row `fila` down, each in its colour on blue, each followed by its read.
void pedir_tiempo(int fila, const std::array<int, 3>& colores, Tiempo& t);
// "Los datos introducidos son: " and the time at column 2 of row `fila` in white, then `despues`
// and a new line, both as plain output.
void mostrar_datos(int fila, const Tiempo& t, std::string_view despues = {});
// "Quedan N segundos   " at (28, 5) once a second while more than 15 seconds are left: the last
// 15 belong to Windows' own countdown.
void contar_hasta_entrega(int t);
