#include "sustituto/linux/almacen_unidad_c.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sustituto {

namespace {

class CerrojoFlock : public Cerrojo {
  public:
    explicit CerrojoFlock(int fd) : fd_(fd) {}
    CerrojoFlock(const CerrojoFlock&) = delete;
    CerrojoFlock& operator=(const CerrojoFlock&) = delete;
    // Closing the descriptor releases the lock.
    ~CerrojoFlock() override { ::close(fd_); }

  private:
    int fd_;
};

}  // namespace

AlmacenUnidadC::AlmacenUnidadC(const consola::UnidadC& unidad) : unidad_(unidad) {}

// The lock file is only ever a regular file of its own: no link is followed to create it, and
// nothing else in its place is waited on.
std::unique_ptr<Cerrojo> AlmacenUnidadC::bloquear() {
    auto ruta = unidad_.resolver(archivo_cerrojo);
    if (!ruta) return nullptr;
    int fd = ::open(ruta->c_str(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    auto cerrojo = std::make_unique<CerrojoFlock>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    int hecho = 0;
    while ((hecho = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (hecho != 0) return nullptr;
    return cerrojo;
}

Contenido AlmacenUnidadC::leer() {
    auto texto = unidad_.leer(archivo_estado, consola::Modo::binario, tamano_maximo + 1);
    if (texto) {
        if (texto->size() > tamano_maximo) return {ResultadoDeLectura::danada, ""};
        return {ResultadoDeLectura::leida, std::move(*texto)};
    }
    switch (unidad_.error()) {
        case ENOENT:
            return {ResultadoDeLectura::ausente, ""};
        case EMFILE:
        case ENFILE:
            return {ResultadoDeLectura::sin_recursos, ""};
        default:
            return {ResultadoDeLectura::ilegible, ""};
    }
}

bool AlmacenUnidadC::reemplazar(std::string_view texto) {
    return unidad_.reemplazar(archivo_estado, texto);
}

}  // namespace sustituto
