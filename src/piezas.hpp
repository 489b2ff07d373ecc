// Small drawing pieces the action screens share.
#pragma once

#include <array>
#include <string_view>

// Attributed text at column x, row y.
void en(int x, int y, std::string_view texto);
// Blanks `ancho` cells from column x of row y, keeping the colours the cells have.
void borrar_campo(int x, int y, int ancho);
// The red warning rows 13, 15 and 16, white on red; nothing when the family has none. Leaves
// the background blue.
void mostrar_avisos(const std::array<std::string_view, 3>& avisos);
