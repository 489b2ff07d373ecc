#include "unidad_c/linux/unidad_c.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "descriptores/descriptores.hpp"
#include "fontaneria/carpetas.hpp"
#include "texto/minusculas.hpp"

namespace unidad_c {

using texto::iguales_sin_mayusculas;

using descriptores::Descriptor;
using descriptores::escribir_todo;
using descriptores::sin_descriptores;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> componentes(std::string_view ruta) {
    std::vector<std::string> partes;
    std::string actual;
    for (char c : ruta) {
        if (c == '/' || c == '\\') {
            if (!actual.empty()) partes.push_back(std::move(actual));
            actual.clear();
        } else {
            actual.push_back(c);
        }
    }
    if (!actual.empty()) partes.push_back(std::move(actual));
    return partes;
}

// The entry of a directory that a DOS name means: the exact name if it exists, else the first
// that differs only in letter case, else the name as given (for a file about to be created).
// A directory that cannot be listed for want of descriptors is no answer at all.
std::optional<fs::path> buscar_en_carpeta(const fs::path& carpeta, const std::string& nombre,
                                          int& fallo) {
    std::error_code error;
    fs::path exacta = carpeta / nombre;
    if (fs::exists(fs::symlink_status(exacta, error))) return exacta;
    fs::directory_iterator it(carpeta, error);
    if (sin_descriptores(error.value())) {
        fallo = error.value();
        return std::nullopt;
    }
    for (fs::directory_iterator fin; !error && it != fin; it.increment(error))
        if (iguales_sin_mayusculas(it->path().filename().string(), nombre)) return it->path();
    return exacta;
}

// Where a write on a path of the drive lands: the directory that holds it, opened without
// passing through any link, and the name in it.
struct Destino {
    Descriptor carpeta;
    std::string nombre;
};

bool dentro_de(const fs::path& ruta, const fs::path& raiz) {
    auto [fin_raiz, fin_ruta] = std::mismatch(raiz.begin(), raiz.end(), ruta.begin(), ruta.end());
    return fin_raiz == raiz.end();
}

// A link in place of the file is followed, dangling or not, as opening it would follow it.
fs::path sin_enlaces_al_final(fs::path ruta) {
    std::error_code error;
    for (int saltos = 0; saltos < 40 && fs::is_symlink(fs::symlink_status(ruta, error)); ++saltos) {
        fs::path destino = fs::read_symlink(ruta, error);
        if (error) break;
        ruta = (destino.is_absolute() ? destino : ruta.parent_path() / destino).lexically_normal();
    }
    return ruta;
}

// The directory is reached from the drive's root one real directory at a time, so that a link
// swapped in on the way cannot lead the write out of the drive.
std::optional<Destino> destino_de(const fs::path& raiz, const fs::path& ruta, int& fallo) {
    std::error_code error;
    fs::path raiz_real = fs::canonical(raiz, error);
    fs::path final = sin_enlaces_al_final(ruta);
    fs::path carpeta = error ? fs::path() : fs::canonical(final.parent_path(), error);
    if (error) {
        fallo = error.value();
        return std::nullopt;
    }
    if (!dentro_de(carpeta, raiz_real) || final.filename().empty()) {
        fallo = EXDEV;
        return std::nullopt;
    }
    Descriptor fd(::open(raiz_real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& parte : carpeta.lexically_relative(raiz_real)) {
        if (fd.get() < 0 || parte == ".") continue;
        fd = Descriptor(
            ::openat(fd.get(), parte.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (fd.get() < 0) {
        fallo = errno;
        return std::nullopt;
    }
    return Destino{std::move(fd), final.filename().string()};
}

// What is already there under that name: nothing (ENOENT), a regular file, or something that
// a write must leave alone.
int en_el_camino(const Destino& d, struct stat& st) {
    if (::fstatat(d.carpeta.get(), d.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// A name of our own beside the file, made as mkstemp makes it but inside an open directory.
Descriptor temporal(const Destino& d, std::string& nombre) {
    static std::mt19937 azar(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    for (int intento = 0; intento < 100; ++intento) {
        nombre = d.nombre + '.' + std::to_string(azar() % 1000000);
        int fd = ::openat(d.carpeta.get(), nombre.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return Descriptor(fd);
    }
    return Descriptor();
}

// The old file's mode, and its owner where the process may give it: root may, others may at
// most keep a group they belong to, and the new file is otherwise theirs. False when what
// could be kept was not.
bool como_el_original(int fd, const struct stat& original) {
    bool duenio = ::fchown(fd, original.st_uid, original.st_gid) == 0 ||
                  ::fchown(fd, static_cast<uid_t>(-1), original.st_gid) == 0;
    return ::fchmod(fd, original.st_mode & 07777) == 0 && (duenio || ::geteuid() != 0);
}

}  // namespace

UnidadC::UnidadC(fs::path raiz) : raiz_(std::move(raiz)) {}

fs::path UnidadC::raiz_del_entorno() {
    if (const char* propia = std::getenv("DURMAR_DRIVE_C"); propia && *propia) return propia;
    std::string datos = fontaneria::carpeta_xdg(fontaneria::CarpetaXdg::datos);
    if (datos.empty()) return {};
    return fs::path(datos) / "durmar" / "c";
}

bool UnidadC::fallar(int error) const {
    error_ = error;
    return false;
}

void UnidadC::preparar() const {
    if (preparada_) return;
    preparada_ = true;
    std::error_code error;
    fs::create_directories(raiz_, error);
    int fallo = 0;
    if (buscar_en_carpeta(raiz_, "windows", fallo) == raiz_ / "windows")
        fs::create_directory(raiz_ / "windows", error);
}

std::optional<fs::path> UnidadC::resolver(std::string_view ruta_dos) const {
    error_ = ENOENT;
    if (raiz_.empty()) return std::nullopt;
    if (ruta_dos.size() >= 2 && ruta_dos[1] == ':') {
        if (ruta_dos[0] != 'c' && ruta_dos[0] != 'C') return std::nullopt;
        ruta_dos.remove_prefix(2);
    }
    preparar();
    fs::path ruta = raiz_;
    for (const std::string& parte : componentes(ruta_dos)) {
        if (parte == "." || parte == "..") return std::nullopt;
        auto siguiente = buscar_en_carpeta(ruta, parte, error_);
        if (!siguiente) return std::nullopt;
        ruta = std::move(*siguiente);
    }
    error_ = 0;
    return ruta;
}

std::optional<std::string> UnidadC::leer(std::string_view ruta_dos, Modo modo,
                                         std::size_t maximo) const {
    auto ruta = resolver(ruta_dos);
    if (!ruta) return std::nullopt;
    Descriptor fd(::open(ruta->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        fallar(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        fallar(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return std::nullopt;
    }
    LectorDos lector(modo, maximo);
    std::array<char, 4096> trozo{};
    bool mas = maximo > 0;
    while (mas) {
        ssize_t n = ::read(fd.get(), trozo.data(), trozo.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fallar(errno);
            return std::nullopt;
        }
        mas = n > 0 && lector.tomar({trozo.data(), static_cast<std::size_t>(n)});
    }
    error_ = 0;
    return std::move(lector.texto());
}

bool UnidadC::crear(std::string_view ruta_dos) const {
    auto ruta = resolver(ruta_dos);
    if (!ruta) return false;
    auto d = destino_de(raiz_, *ruta, error_);
    if (!d) return false;
    struct stat st {};
    if (int hay = en_el_camino(*d, st); hay != 0 && hay != ENOENT) return fallar(hay);
    Descriptor fd(::openat(d->carpeta.get(), d->nombre.c_str(),
                           O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           0644));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return fallar(errno);
    if (!S_ISREG(st.st_mode)) return fallar(EINVAL);
    if (::ftruncate(fd.get(), 0) != 0 || !fd.cerrar()) return fallar(errno);
    error_ = 0;
    return true;
}

// A hard link is cut off rather than written through: its twin may lie outside the drive,
// where nothing may be written, and writing in place would lose the all-or-nothing save.
bool UnidadC::reemplazar(std::string_view ruta_dos, std::string_view contenido) const {
    auto ruta = resolver(ruta_dos);
    if (!ruta) return false;
    auto d = destino_de(raiz_, *ruta, error_);
    if (!d) return false;
    struct stat original {};
    int hay = en_el_camino(*d, original);
    if (hay != 0 && hay != ENOENT) return fallar(hay);
    // Replacing must not do what opening the file for writing could not.
    if (hay == 0 && ::faccessat(d->carpeta.get(), d->nombre.c_str(), W_OK, 0) != 0)
        return fallar(errno);
    std::string nombre;
    Descriptor fd = temporal(*d, nombre);
    if (fd.get() < 0) return fallar(errno);
    bool bien = hay != 0 || como_el_original(fd.get(), original);
    bien = bien && escribir_todo(fd.get(), contenido) && ::fsync(fd.get()) == 0;
    bien = fd.cerrar() && bien;
    bien = bien &&
           ::renameat(d->carpeta.get(), nombre.c_str(), d->carpeta.get(), d->nombre.c_str()) == 0;
    int motivo = errno;
    if (!bien) {
        ::unlinkat(d->carpeta.get(), nombre.c_str(), 0);
        return fallar(motivo);
    }
    ::fsync(d->carpeta.get());
    error_ = 0;
    return true;
}

}  // namespace unidad_c
