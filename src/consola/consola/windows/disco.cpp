/*
 * Reads, creates and replaces files and finds the local application data folder, reporting failure
 * as false or an empty optional. Replacing writes and flushes a temporary file beside the target
 * and then moves it over, so a failure before the move leaves the target as it was. The folder
 * search is left to carpeta_local_de, which is handed this object; conocida and por_csidl are the
 * newer and the older way to ask Windows.
 */
#include "consola/windows/disco.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace consola {

using consola_windows::carpeta_local_de;
using unidad_c::LectorDos;
using unidad_c::Modo;

namespace {

// Written whole and put on the disk before the rename can make it the file's (WriteFile only
// hands the bytes to Windows' cache), so that a power cut leaves the old content or the new.
bool escribir_entero(const std::wstring& ruta, std::string_view contenido) {
    HANDLE h = CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool bien = true;
    // Pieces of 1 MiB at most keep the size within a DWORD: 2,500,000 bytes go as 1,048,576 twice
    // and then 402,848. A call that writes nothing counts as a failure, or the loop would not end.
    // Empty content skips the loop and leaves an empty file.
    while (bien && !contenido.empty()) {
        DWORD escritos = 0;
        const auto trozo = static_cast<DWORD>(std::min<std::size_t>(contenido.size(), 1U << 20));
        bien = WriteFile(h, contenido.data(), trozo, &escritos, nullptr) != 0 && escritos > 0;
        contenido.remove_prefix(escritos);
    }
    bien = bien && FlushFileBuffers(h) != 0;
    // CloseHandle stands on the left of && so that the handle is closed even after a failed write.
    bien = CloseHandle(h) != 0 && bien;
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
    // Asked before fclose, after which f is no longer valid. A read error discards what was read
    // instead of passing off a part as the file.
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
    // In the target's own folder, hence normally on the same volume, where the move is a rename.
    // The process id keeps two running copies apart: for process 1234, "a.cnf" is written as
    // "a.cnf.1234.tmp".
    std::wstring temporal = ruta + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!escribir_entero(temporal, contenido)) {
        DeleteFileW(temporal.c_str());
        return false;
    }
    // MOVEFILE_WRITE_THROUGH holds the call back until the move has reached the disk.
    if (MoveFileExW(temporal.c_str(), ruta.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporal.c_str());
    return false;
}

LlamadasDelDisco::LlamadasDelDisco(Novedades novedades)
    : sh_get_known_folder_path_(
          novedad<SHGetKnownFolderPath_t>(novedades, L"shell32.dll", "SHGetKnownFolderPath")) {}

std::optional<std::wstring> LlamadasDelDisco::carpeta_local() {
    return carpeta_local_de(*this);
}

std::optional<std::wstring> LlamadasDelDisco::conocida() {
    if (sh_get_known_folder_path_ == nullptr) return std::nullopt;
    PWSTR ruta = nullptr;
    std::optional<std::wstring> carpeta;
    if (SUCCEEDED(
            sh_get_known_folder_path_(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &ruta)) &&
        ruta != nullptr)
        carpeta = std::wstring(ruta);
    CoTaskMemFree(ruta);  // owned by the caller even when the call fails
    return carpeta;
}

std::optional<std::wstring> LlamadasDelDisco::por_csidl() {
    std::array<wchar_t, MAX_PATH> ruta{};  // the size the call writes at most, its end included
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                ruta.data())))
        return std::nullopt;
    return std::wstring(ruta.data());
}

bool LlamadasDelDisco::crear_carpeta(const std::wstring& ruta) {
    if (CreateDirectoryW(ruta.c_str(), nullptr)) return true;
    // Creation also fails when the name exists: a folder already there is a success, a plain file
    // of that name is not.
    DWORD atributos = GetFileAttributesW(ruta.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace consola
