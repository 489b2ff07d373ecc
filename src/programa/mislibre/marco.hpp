// The frame every screen is drawn in, and the title bar with the greeting.
#pragma once

#include <string_view>

#include "mislibre/saludo.hpp"

// The frame of rows 1 to 24 with the program-name banner in its lower left corner.
void cuadrado(int texto, int fondo);
// The red bar of row 2 with the title at `columna` and, when the greeting flag is 1, the greeting
// from column 4, opened by `apertura` and "Bienvenido, ". Leaves the background red.
void barra(int columna, std::string_view ti, const Saludo& saludo, char apertura);
// Clears the screen, draws the frame and the title bar with the greeting opened by '¡'.
void borradot(int colora, int colorb, std::string_view ti, const Saludo& saludo);
