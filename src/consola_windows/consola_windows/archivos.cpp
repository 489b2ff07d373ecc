/*
 * Tries the path as given first and turns to a copy in the user's local folder only when that
 * fails. crear and reemplazar pass their call to escribir as a lambda and so share one fallback.
 * leer looks for the copy without making its folder.
 */
#include "consola_windows/archivos.hpp"

#include "texto/windows/texto.hpp"

namespace consola_windows {

using texto::a_utf16;
using unidad_c::Modo;

std::optional<std::wstring> carpeta_local_de(LlamadasDeCarpetas& llamadas) {
    // An empty name counts as none, so the next call is tried.
    if (auto carpeta = llamadas.conocida(); carpeta && !carpeta->empty()) return carpeta;
    if (auto carpeta = llamadas.por_csidl(); carpeta && !carpeta->empty()) return carpeta;
    return std::nullopt;
}

std::optional<std::string> Archivos::leer(std::string_view ruta, Modo modo, std::size_t maximo) {
    if (auto texto = llamadas_.leer(a_utf16(ruta), modo, maximo)) return texto;
    auto copia = copia_propia(ruta, false);
    if (!copia) return std::nullopt;
    return llamadas_.leer(*copia, modo, maximo);
}

bool Archivos::crear(std::string_view ruta) {
    return escribir(ruta, [&](const std::wstring& r) { return llamadas_.crear(r); });
}

bool Archivos::reemplazar(std::string_view ruta, std::string_view contenido) {
    return escribir(ruta,
                    [&](const std::wstring& r) { return llamadas_.reemplazar(r, contenido); });
}

template <class Escritura>
bool Archivos::escribir(std::string_view ruta, Escritura escritura) {
    const std::wstring fija = a_utf16(ruta);
    if (escritura(fija)) return true;
    // Asking for 0 characters only tests whether the file can be read; an empty string is still a
    // value.
    if (llamadas_.leer(fija, Modo::binario, 0)) return false;
    auto copia = copia_propia(ruta, true);
    return copia && escritura(*copia);
}

std::optional<std::wstring> Archivos::copia_propia(std::string_view ruta, bool hacer_carpeta) {
    // Without a separator npos + 1 wraps to 0 and the whole path is the name; a path ending in one
    // leaves no name, hence no copy.
    std::string_view nombre = ruta.substr(ruta.find_last_of("/\\") + 1);
    auto local = llamadas_.carpeta_local();
    if (nombre.empty() || !local || local->empty()) return std::nullopt;
    std::wstring carpeta = *local + L"\\Durmar";
    if (hacer_carpeta && !llamadas_.crear_carpeta(carpeta)) return std::nullopt;
    return carpeta + L"\\" + a_utf16(nombre);
}

}  // namespace consola_windows
