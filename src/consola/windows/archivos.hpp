// Files on Windows, named by their DOS paths as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "consola/unidad_c/lector_dos.hpp"

namespace consola::archivos {

// The first `maximo` characters of a file as the mode reads them; nothing if it cannot be read.
std::optional<std::string> leer(std::string_view ruta, Modo modo, std::size_t maximo);
// Opens for writing and closes at once: the file exists, empty, afterwards.
bool crear(std::string_view ruta);
// Writes a temporary file beside it and renames it over the file, so that a crash leaves
// either the old or the new content.
bool reemplazar(std::string_view ruta, std::string_view contenido);

}  // namespace consola::archivos
