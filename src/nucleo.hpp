// The menu and action flows, each written once and driven by a family's table.
#pragma once

#include <array>
#include <string_view>

#include "familia.hpp"

namespace nucleo {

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
// The three prompts from row `fila` down, each in its colour on blue, each followed by its read.
void pedir_tiempo(int fila, const std::array<int, 3>& colores, Tiempo& t);
// "Quedan N segundos   " at (28, 5) once a second while more than 15 seconds are left: the last
// 15 belong to Windows' own countdown.
void contar_hasta_entrega(int t);

int menu(const Familia& f);
int durmar(const Familia& f, std::string_view nxm, int cpn);
int anular(const Familia& f, std::string_view nxm, int cpn);
int cerrar(const Familia& f, std::string_view nxm, int cpn);

}  // namespace nucleo
