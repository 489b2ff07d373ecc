/*
 * Reads, creates and replaces files through the wide C runtime calls, after `a_utf16` has
 * converted the CP850 path. Failures come back as an empty optional or false.
 */
#include "consola/windows/archivos.hpp"

#include <windows.h>

#include <array>
#include <cstdio>

#include "consola/windows/texto.hpp"

namespace consola::archivos {

namespace {

// Buffered data may fail to reach the file only at the flush or the close, so both results count;
// both run even after a short write.
bool escribir_entero(const std::wstring& ruta, std::string_view contenido) {
    std::FILE* f = _wfopen(ruta.c_str(), L"wb");
    if (f == nullptr) return false;
    bool bien = std::fwrite(contenido.data(), 1, contenido.size(), f) == contenido.size();
    bien = std::fflush(f) == 0 && bien;
    bien = std::fclose(f) == 0 && bien;
    return bien;
}

}  // namespace

std::optional<std::string> leer(std::string_view ruta, Modo modo, std::size_t maximo) {
    std::FILE* f = _wfopen(a_utf16(ruta).c_str(), L"rb");
    if (f == nullptr) return std::nullopt;
    LectorDos lector(modo, maximo);
    std::array<char, 4096> trozo{};
    for (std::size_t n = 0; (n = std::fread(trozo.data(), 1, trozo.size(), f)) > 0;)
        if (!lector.tomar({trozo.data(), n})) break;
    // `fread` returns 0 at the end and on an error alike; `ferror` tells them apart and must be
    // asked before `fclose`.
    bool bien = std::ferror(f) == 0;
    std::fclose(f);
    if (!bien) return std::nullopt;
    return std::move(lector.texto());
}

bool crear(std::string_view ruta) {
    std::FILE* f = _wfopen(a_utf16(ruta).c_str(), L"wb");
    return f != nullptr && std::fclose(f) == 0;
}

bool reemplazar(std::string_view ruta, std::string_view contenido) {
    std::wstring destino = a_utf16(ruta);
    // The process id keeps two running processes from sharing one temporary name.
    std::wstring temporal = destino + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!escribir_entero(temporal, contenido)) {
        DeleteFileW(temporal.c_str());
        return false;
    }
    if (MoveFileExW(temporal.c_str(), destino.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporal.c_str());
    return false;
}

}  // namespace consola::archivos
