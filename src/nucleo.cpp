// Placeholder so the test binary links while the local flows are written; replaced whole.
#include "nucleo.hpp"

namespace nucleo {
int menu(const Familia&) { return 0; }
int durmar(const Familia&, std::string_view, int) { return 1; }
int anular(const Familia&, std::string_view, int) { return 0; }
int cerrar(const Familia&, std::string_view, int) { return -1; }
}  // namespace nucleo
