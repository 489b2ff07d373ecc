// The interpreters' side of the program's side channel (comandos/canal.hpp).
#pragma once

#include <string_view>

namespace sustituto {

// Says on the channel what this interpreter is, when the program offered one, and closes it at
// once: the programs this one starts (ssh, net) neither inherit it nor hold the program's read.
// A descriptor that is not a pipe is not the program's channel and is left alone.
void presentarse(std::string_view dicho);

}  // namespace sustituto
