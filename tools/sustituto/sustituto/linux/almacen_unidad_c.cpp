#include "sustituto/linux/almacen_unidad_c.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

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
Bloqueo AlmacenUnidadC::bloquear() {
    auto ruta = unidad_.resolver(archivo_cerrojo);
    if (!ruta) return {};
    int fd = ::open(ruta->c_str(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    auto cerrojo = std::make_unique<CerrojoFlock>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // flock cannot be told how long to wait: asked again and again until the limit.
    const auto limite = std::chrono::steady_clock::now() + espera_del_cerrojo;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return {};
        if (std::chrono::steady_clock::now() >= limite) return {nullptr, true};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {std::move(cerrojo)};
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
