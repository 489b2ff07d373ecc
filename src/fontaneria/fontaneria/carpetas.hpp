// The user's own folders, as the XDG base directory rules and the password database give them.
// A relative path counts as none: it would move with the working directory.
#pragma once

#include <string>

namespace fontaneria {

// HOME when it is absolute, else the password database's home when that is; empty when neither.
std::string carpeta_personal();

enum class CarpetaXdg {
    datos,         // $XDG_DATA_HOME, else ~/.local/share
    configuracion  // $XDG_CONFIG_HOME, else ~/.config
};

// The folder's variable when it is absolute, else its place under the home folder; empty with no
// home folder either.
std::string carpeta_xdg(CarpetaXdg cual);

}  // namespace fontaneria
