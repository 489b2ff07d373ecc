#include "logind/cerrojo_de_logind.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "texto/hexadecimal.hpp"

namespace logind {

namespace {

// /run/lock is shared by every user of the computer (sticky and writable by all on Debian), as
// logind is; without it, the user's own runtime folder, then /tmp.
std::string carpeta_de_cerrojos() {
    struct stat st {};
    if (stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        access("/run/lock", W_OK) == 0)
        return "/run/lock";
    const char* propia = std::getenv("XDG_RUNTIME_DIR");
    if (propia && *propia == '/') return propia;
    return "/tmp";
}

// A file only ever opened, never written: a link, a FIFO or a device in its place is not
// followed or waited on. Opening before creating keeps the file another user made usable.
int abrir(const std::string& ruta) {
    for (int intento = 0; intento < 3; ++intento) {
        int fd = open(ruta.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(ruta.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            fchmod(fd, 0644);  // whatever the umask, every user may open it to lock
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

std::string nombre_de_cerrojo(std::string_view clave) {
    std::uint64_t h = 14695981039346656037u;  // FNV-1a: a short fixed-size name for any key
    for (char c : clave) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211u;
    }
    std::string nombre = "durmar-logind-";
    for (int desplazamiento = 56; desplazamiento >= 0; desplazamiento -= 8)
        texto::anadir_hexadecimal(nombre, static_cast<unsigned char>(h >> desplazamiento));
    return nombre + ".lock";
}

std::string CerrojoDeLogind::tomar(std::string_view clave, std::chrono::seconds espera) {
    std::string ruta = carpeta_de_cerrojos() + "/" + nombre_de_cerrojo(clave);
    descriptores::Descriptor archivo(abrir(ruta));
    if (!archivo.valido())
        return "no se pudo abrir el cerrojo " + ruta + ": " + std::strerror(errno);
    // The folder is writable by every user: what another one put there at our name is theirs.
    switch (cerrojo_.tomar(std::move(archivo), fontaneria::DuenoDelCerrojo::root_o_este_usuario,
                           espera)) {
        case fontaneria::TomaDelCerrojo::tomado:
            return "";
        case fontaneria::TomaDelCerrojo::ocupado:
            return "otro proceso sigue con el cerrojo " + ruta + " tras " +
                   std::to_string(espera.count()) + " s";
        case fontaneria::TomaDelCerrojo::ajeno:
            return "el cerrojo " + ruta + " no es un archivo normal de root ni de este usuario";
        case fontaneria::TomaDelCerrojo::fallido:
            break;
    }
    return "no se pudo tomar el cerrojo " + ruta + ": " + std::strerror(errno);
}

}  // namespace logind
