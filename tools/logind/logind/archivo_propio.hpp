// A file whose contents the user's own secrets follow must be the user's: owned by them, and
// kept from others as much as its use needs (as ssh does with a private key).
#pragma once

#include <string>
#include <string_view>

namespace logind {

enum class Permisos {
    solo_el_duenio,     // no one else may read it (it holds a secret)
    nadie_mas_escribe,  // no one else may change it (it says where a secret goes)
};

// What is wrong with the regular file open on `fd`, named `ruta`, for user `uid`, and how to
// mend it; empty when nothing is.
std::string revisar_archivo_propio(int fd, std::string_view ruta, unsigned uid, Permisos p);

}  // namespace logind
