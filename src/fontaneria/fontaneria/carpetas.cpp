/*
 * Finds each folder by falling through from the environment to a default, passing over values that
 * are unset, empty or relative; no folder is created or checked to exist.
 */
#include "fontaneria/carpetas.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fontaneria {

namespace {

bool absoluta(const char* ruta) {
    return ruta != nullptr && *ruta == '/';
}

}  // namespace

std::string carpeta_personal() {
    if (const char* home = std::getenv("HOME"); absoluta(home)) return home;
    // The string returned is a copy, as getpwuid's record may be overwritten by a later call.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && absoluta(pw->pw_dir)) return pw->pw_dir;
    return {};
}

std::string carpeta_xdg(CarpetaXdg cual) {
    const bool datos = cual == CarpetaXdg::datos;
    if (const char* xdg = std::getenv(datos ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME"); absoluta(xdg))
        return xdg;
    std::string casa = carpeta_personal();
    if (casa.empty()) return {};
    return casa + (datos ? "/.local/share" : "/.config");
}

}  // namespace fontaneria
