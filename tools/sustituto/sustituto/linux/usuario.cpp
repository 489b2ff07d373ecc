/*
 * Takes the first non-empty of USER and LOGNAME, then the password entry of the real user id, then
 * a fixed word.
 */
#include "sustituto/linux/usuario.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace sustituto {

std::string usuario() {
    for (const char* variable : {"USER", "LOGNAME"})
        if (const char* v = std::getenv(variable); v && *v) return v;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return "usuario";
}

}  // namespace sustituto
