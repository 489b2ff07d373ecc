// The menu and action flows, each written once and driven by a family's table.
#pragma once

#include "familia.hpp"
#include "mislibre.hpp"

namespace nucleo {

// The local options menu: reads the greeting and runs the one action chosen.
int menu(const Familia& f);
// The scheduled shutdown, counted down by the program or by Windows.
int durmar(const Familia& f, const Saludo& saludo);
// The cancel of a pending shutdown on this computer.
int anular(const Familia& f, const Saludo& saludo);
// The log-off after a delay counted down by the program.
int cerrar(const Familia& f, const Saludo& saludo);

}  // namespace nucleo
