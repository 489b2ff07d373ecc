/*
 * Decides whether an open file is a regular one, owned by the given user and closed enough to
 * others, and otherwise words the complaint with the command that mends it.
 */
#include "logind/archivo_propio.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace logind {

// Everything is judged on `fd`, so the answer holds for the file being read even if the path is
// replaced meanwhile; `ruta` only goes into messages.
std::string revisar_archivo_propio(int fd, std::string_view ruta, unsigned uid, Permisos p) {
    struct stat st {};
    const std::string nombre(ruta);
    if (::fstat(fd, &st) != 0)
        return "no se puede examinar " + nombre + " (" + std::strerror(errno) + ")";
    if (!S_ISREG(st.st_mode)) return nombre + " no es un archivo normal";
    if (st.st_uid != uid)
        return nombre + " es del usuario " + std::to_string(st.st_uid) +
               ", no suyo; hágalo suyo con «chown " + std::to_string(uid) + " " + nombre + "»";
    const bool solo = p == Permisos::solo_el_duenio;
    // Mode 0644 passes the 022 mask but not 077, as others can read it.
    if ((st.st_mode & (solo ? 077u : 022u)) == 0) return {};
    std::array<char, 8> modo{};
    std::snprintf(modo.data(), modo.size(), "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "los permisos de " + nombre + " (" + modo.data() + ") dejan que otros lo " +
           (solo ? "lean" : "cambien") + "; " +
           (solo ? "déjelo solo para usted con «chmod 600 " : "quíteselos con «chmod go-w ") +
           nombre + "»";
}

}  // namespace logind
