#include "mislibre/saludo.hpp"

#include <string>

#include "consola/consola.hpp"

int cargarnom(std::string& nxm) {
    auto contenido = consola::leer_archivo("c:/windows/MVXPER.KEY", unidad_c::Modo::texto, 149);
    if (!contenido) return 0;
    // The greeting is a C string: it ends at the first NUL byte the file holds, if any.
    nxm = contenido->substr(0, contenido->find('\0'));
    return 1;
}
