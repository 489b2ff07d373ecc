#include "sustituto/linux/almacen_unidad_c.hpp"

#include <fcntl.h>

#include <cerrno>
#include <memory>

#include "fontaneria/cerrojo_de_archivo.hpp"

namespace sustituto {

namespace {

class CerrojoEnLaUnidad : public CerrojoDelEstado {
  public:
    fontaneria::CerrojoDeArchivo cerrojo;
};

}  // namespace

AlmacenUnidadC::AlmacenUnidadC(const unidad_c::UnidadC& unidad, std::chrono::milliseconds espera)
    : Almacen(espera), unidad_(unidad) {}

// The lock file is only ever a regular file of its own: no link is followed to create it, and
// nothing else in its place is waited on.
Bloqueo AlmacenUnidadC::bloquear() {
    auto ruta = unidad_.resolver(archivo_cerrojo);
    if (!ruta) return {};
    descriptores::Descriptor archivo(::open(
        ruta->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    if (!archivo.valido()) return {};
    // The drive is the user's own: whoever made the file there may lock it.
    auto cerrojo = std::make_unique<CerrojoEnLaUnidad>();
    switch (cerrojo->cerrojo.tomar(std::move(archivo), fontaneria::DuenoDelCerrojo::cualquiera,
                                   espera())) {
        case fontaneria::TomaDelCerrojo::tomado:
            return {std::move(cerrojo)};
        case fontaneria::TomaDelCerrojo::ocupado:
            return {nullptr, true};
        case fontaneria::TomaDelCerrojo::ajeno:
        case fontaneria::TomaDelCerrojo::fallido:
            return {};
    }
    return {};
}

Contenido AlmacenUnidadC::leer() {
    auto texto = unidad_.leer(archivo_estado, unidad_c::Modo::binario, tamano_maximo + 1);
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
