// The menu and action flows, each written once and driven by a family's table.
#pragma once

#include <string_view>

#include "familia.hpp"

namespace nucleo {

int menu(const Familia& f);
int durmar(const Familia& f, std::string_view nxm, int cpn);
int anular(const Familia& f, std::string_view nxm, int cpn);
int cerrar(const Familia& f, std::string_view nxm, int cpn);

}  // namespace nucleo
