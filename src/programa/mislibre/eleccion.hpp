// The choice between two entries, on the manual selector and the remote options selector.
#pragma once

#include <functional>

// Draws with entry 1 highlighted, then again after every key but Enter; up highlights entry 1,
// down entry 2, with no wrap-around. The entry highlighted when Enter is pressed.
int elegir_de_dos(const std::function<void(int dnd)>& dibujar);
