/*
 * Passes the state file's reads and replacements to the drive object it was built with, asking for
 * binary mode on reads.
 */
#include "sustituto/posix/almacen_unidad_c.hpp"

namespace sustituto {

AlmacenUnidadC::AlmacenUnidadC(const consola::UnidadC& unidad) : unidad_(unidad) {}

std::optional<std::string> AlmacenUnidadC::leer() {
    return unidad_.leer(archivo_estado, consola::Modo::binario);
}

bool AlmacenUnidadC::reemplazar(std::string_view texto) {
    return unidad_.reemplazar(archivo_estado, texto);
}

}  // namespace sustituto
