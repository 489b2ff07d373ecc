// Texts fixed at build time, shown by the intro and the credits.
#pragma once

#include <string_view>

namespace durmar {

// The author's handle: at most 32 columns, the width of its field in the credits' sword.
inline constexpr std::string_view autor = "SERENO";
inline constexpr std::string_view contacto = "sereno@example.org";
inline constexpr std::string_view fabricante = "Hecho a mano, de noche, con C++ y paciencia";

static_assert(autor.size() <= 32);

}  // namespace durmar
