#include "consola/windows/disco.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <array>
#include <cstdio>

namespace consola {

namespace {

// fflush only hands the bytes to Windows: FlushFileBuffers puts them on the disk before the
// rename can make them the file's, so a power cut leaves the old content or the new one.
bool escribir_entero(const std::wstring& ruta, std::string_view contenido) {
    std::FILE* f = _wfopen(ruta.c_str(), L"wb");
    if (f == nullptr) return false;
    bool bien = std::fwrite(contenido.data(), 1, contenido.size(), f) == contenido.size();
    bien = std::fflush(f) == 0 && bien;
    bien = bien && ::FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) != 0;
    bien = std::fclose(f) == 0 && bien;
    return bien;
}

}  // namespace

std::optional<std::string> LlamadasDelDisco::leer(const std::wstring& ruta, Modo modo,
                                                  std::size_t maximo) {
    std::FILE* f = _wfopen(ruta.c_str(), L"rb");
    if (f == nullptr) return std::nullopt;
    LectorDos lector(modo, maximo);
    std::array<char, 4096> trozo{};
    for (std::size_t n = 0; (n = std::fread(trozo.data(), 1, trozo.size(), f)) > 0;)
        if (!lector.tomar({trozo.data(), n})) break;
    bool bien = std::ferror(f) == 0;
    std::fclose(f);
    if (!bien) return std::nullopt;
    return std::move(lector.texto());
}

bool LlamadasDelDisco::crear(const std::wstring& ruta) {
    std::FILE* f = _wfopen(ruta.c_str(), L"wb");
    return f != nullptr && std::fclose(f) == 0;
}

bool LlamadasDelDisco::reemplazar(const std::wstring& ruta, std::string_view contenido) {
    std::wstring temporal = ruta + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!escribir_entero(temporal, contenido)) {
        DeleteFileW(temporal.c_str());
        return false;
    }
    if (MoveFileExW(temporal.c_str(), ruta.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporal.c_str());
    return false;
}

std::optional<std::wstring> LlamadasDelDisco::carpeta_local() {
    PWSTR ruta = nullptr;
    std::optional<std::wstring> carpeta;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &ruta)) &&
        ruta != nullptr)
        carpeta = std::wstring(ruta);
    CoTaskMemFree(ruta);  // owned by the caller even when the call fails
    return carpeta;
}

bool LlamadasDelDisco::crear_carpeta(const std::wstring& ruta) {
    if (CreateDirectoryW(ruta.c_str(), nullptr)) return true;
    DWORD atributos = GetFileAttributesW(ruta.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace consola
