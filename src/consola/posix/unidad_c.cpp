/*
 * Maps DOS paths on drive C: to a host directory and reads, creates or replaces files there.
 * Reading, creating and replacing all pass through `resolver` first and give up when it yields
 * nothing. `resolver` has `preparar` set up the root once, then walks the path one component at a
 * time, letting `entrada` settle the letter case of each. Failed file operations come back as an
 * empty optional or false.
 */
#include "consola/posix/unidad_c.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace consola {

namespace fs = std::filesystem;

namespace {

// Folds only ASCII A to Z, whatever the locale; bytes from 128 up must match exactly.
bool iguales_sin_mayusculas(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Both slashes separate and empty pieces vanish: `\a//b` gives `a`, `b`. No piece starts with a
// slash, which would make the `/` operator of `fs::path` discard the root.
std::vector<std::string> componentes(std::string_view ruta) {
    std::vector<std::string> partes;
    std::string actual;
    for (char c : ruta) {
        if (c == '/' || c == '\\') {
            if (!actual.empty()) partes.push_back(std::move(actual));
            // A moved-from string has unspecified contents, so it is emptied before reuse.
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
fs::path entrada(const fs::path& carpeta, const std::string& nombre) {
    std::error_code error;
    fs::path exacta = carpeta / nombre;
    // `symlink_status` does not follow links, so a dangling link still counts as an exact match.
    if (fs::exists(fs::symlink_status(exacta, error))) return exacta;
    // A folder that cannot be opened gives the end iterator, so the name falls through as given.
    for (fs::directory_iterator it(carpeta, error), fin; !error && it != fin; it.increment(error))
        if (iguales_sin_mayusculas(it->path().filename().string(), nombre)) return it->path();
    return exacta;
}

}  // namespace

UnidadC::UnidadC(fs::path raiz) : raiz_(std::move(raiz)) {}

fs::path UnidadC::raiz_del_entorno() {
    if (const char* propia = std::getenv("DURMAR_DRIVE_C"); propia && *propia) return propia;
    fs::path datos;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        datos = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        datos = fs::path(home) / ".local" / "share";
    else
        datos = fs::temp_directory_path();
    return datos / "durmar" / "c";
}

void UnidadC::preparar() const {
    if (preparada_) return;
    // Set before the work, so a failed attempt is not repeated on later calls.
    preparada_ = true;
    std::error_code error;
    fs::create_directories(raiz_, error);
    // An existing `WINDOWS` makes `entrada` return another path, and no second folder is created
    // beside it.
    if (entrada(raiz_, "windows") == raiz_ / "windows")
        fs::create_directory(raiz_ / "windows", error);
}

std::optional<fs::path> UnidadC::resolver(std::string_view ruta_dos) const {
    // `C:\dos\a.txt` loses its first two characters and becomes `dos`, then `a.txt`, under the
    // root; a path without a drive also starts at the root.
    if (ruta_dos.size() >= 2 && ruta_dos[1] == ':') {
        if (ruta_dos[0] != 'c' && ruta_dos[0] != 'C') return std::nullopt;
        ruta_dos.remove_prefix(2);
    }
    preparar();
    fs::path ruta = raiz_;
    for (const std::string& parte : componentes(ruta_dos)) {
        // One dot component rejects the whole path, so `..` cannot climb above the root.
        if (parte == "." || parte == "..") return std::nullopt;
        ruta = entrada(ruta, parte);
    }
    return ruta;
}

std::optional<std::string> UnidadC::leer(std::string_view ruta_dos, Modo modo,
                                         std::size_t maximo) const {
    auto ruta = resolver(ruta_dos);
    std::error_code error;
    if (!ruta || !fs::is_regular_file(*ruta, error)) return std::nullopt;
    std::ifstream archivo(*ruta, std::ios::binary);
    if (!archivo) return std::nullopt;
    LectorDos lector(modo, maximo);
    std::array<char, 4096> trozo{};
    // The last, short block makes `read` fail but leaves `gcount` above zero: 5000 bytes arrive as
    // 4096, then 904, then the loop ends.
    while (archivo.read(trozo.data(), trozo.size()) || archivo.gcount() > 0) {
        if (!lector.tomar({trozo.data(), static_cast<std::size_t>(archivo.gcount())})) break;
    }
    if (archivo.bad()) return std::nullopt;
    return std::move(lector.texto());
}

bool UnidadC::crear(std::string_view ruta_dos) const {
    auto ruta = resolver(ruta_dos);
    if (!ruta) return false;
    int fd = ::open(ruta->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

bool UnidadC::reemplazar(std::string_view ruta_dos, std::string_view contenido) const {
    auto ruta = resolver(ruta_dos);
    if (!ruta) return false;
    // Replacing must not do what opening the file for writing could not: a file this user may
    // not write stays as it is, and a link keeps its place, its target replaced.
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(*ruta, error))) {
        ruta = fs::canonical(*ruta, error);
        if (error) return false;
    }
    if (fs::exists(fs::status(*ruta, error)) && ::access(ruta->c_str(), W_OK) != 0) return false;
    // The temporary file sits in the target's own folder because `rename` cannot cross file
    // systems.
    std::string plantilla = ruta->string() + ".XXXXXX";
    int fd = ::mkstemp(plantilla.data());
    if (fd < 0) return false;
    bool bien = true;
    // `write` may take fewer bytes than asked, so each round resumes at `hecho`.
    for (std::size_t hecho = 0; bien && hecho < contenido.size();) {
        ssize_t n = ::write(fd, contenido.data() + hecho, contenido.size() - hecho);
        if (n < 0)
            bien = false;
        else
            hecho += static_cast<std::size_t>(n);
    }
    // `mkstemp` creates the file with mode 0600, hence the `fchmod`. The `fsync` comes before the
    // rename so that the name does not point at data not yet on disk.
    bien = bien && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // `close` stands on the left so that it runs even after an earlier failure.
    bien = ::close(fd) == 0 && bien;
    bien = bien && ::rename(plantilla.c_str(), ruta->c_str()) == 0;
    if (!bien) ::unlink(plantilla.c_str());
    return bien;
}

}  // namespace consola
