// The remote options selector and the remote shutdown and cancel, written once over the
// family tables.
#pragma once

#include <string_view>

#include "familia.hpp"

namespace remoto {

int selector(const Familia& f);
int remoto(const Familia& f, std::string_view nxm, int cpn);

}  // namespace remoto
