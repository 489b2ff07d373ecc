#pragma once

#include <string>

namespace sustituto {

// The name of the user this process runs for.
std::string usuario();

}  // namespace sustituto
