#include "logind/cerrojo.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "logind/reloj.hpp"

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
    constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string nombre = "durmar-logind-";
    for (int desplazamiento = 60; desplazamiento >= 0; desplazamiento -= 4)
        nombre.push_back(hex[(h >> desplazamiento) & 0xF]);
    return nombre + ".lock";
}

Cerrojo::~Cerrojo() {
    if (fd_ >= 0) close(fd_);
}

std::string Cerrojo::tomar(std::string_view clave, std::uint64_t espera_us) {
    std::string ruta = carpeta_de_cerrojos() + "/" + nombre_de_cerrojo(clave);
    fd_ = abrir(ruta);
    if (fd_ < 0) return "no se pudo abrir el cerrojo " + ruta + ": " + std::strerror(errno);
    // The folder is writable by every user: what another one put there at our name is theirs.
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != 0 && st.st_uid != geteuid()))
        return "el cerrojo " + ruta + " no es un archivo normal de root ni de este usuario";
    const std::uint64_t limite = microsegundos(CLOCK_MONOTONIC) + espera_us;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return "no se pudo tomar el cerrojo " + ruta + ": " + std::strerror(errno);
        if (microsegundos(CLOCK_MONOTONIC) >= limite)
            return "otro proceso sigue con el cerrojo " + ruta + " tras " +
                   std::to_string(espera_us / 1000000u) + " s";
        timespec pausa{0, 10'000'000L};
        nanosleep(&pausa, nullptr);
    }
    return "";
}

}  // namespace logind
