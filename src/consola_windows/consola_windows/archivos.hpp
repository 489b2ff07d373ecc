// Files on Windows, named by their DOS paths as they are. Those paths lie in C:\ and
// C:\Windows, where Windows lets no standard user create a file (nor an administrator without
// elevation: the manifest asks for no more, which also turns file virtualization off). Such a
// user's file takes the same name in their own %LOCALAPPDATA%\Durmar\ instead, and is read
// there whenever the fixed path has none. Pure and free of the Windows headers: the calls it
// makes are the interface below, so that it runs on any machine against a model of the disk.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "unidad_c/lector_dos.hpp"

namespace consola_windows {

// The Windows calls the files are made of.
class LlamadasDeArchivos {
  public:
    virtual ~LlamadasDeArchivos() = default;
    // The first `maximo` characters as the mode reads them; nothing when the file cannot be
    // opened or read.
    virtual std::optional<std::string> leer(const std::wstring& ruta, unidad_c::Modo modo,
                                            std::size_t maximo) = 0;
    // Opens for writing and closes at once: the file exists, empty, afterwards.
    virtual bool crear(const std::wstring& ruta) = 0;
    // A temporary file written beside it, put on the disk (FlushFileBuffers) and renamed over
    // it (MoveFileExW).
    virtual bool reemplazar(const std::wstring& ruta, std::string_view contenido) = 0;
    // The user's local application data (SHGetKnownFolderPath); nothing where there is none.
    virtual std::optional<std::wstring> carpeta_local() = 0;
    // CreateDirectoryW: true when the folder exists afterwards, made now or before.
    virtual bool crear_carpeta(const std::wstring& ruta) = 0;
};

// The Windows calls that name the user's local application data, newest first.
class LlamadasDeCarpetas {
  public:
    virtual ~LlamadasDeCarpetas() = default;
    // SHGetKnownFolderPath(FOLDERID_LocalAppData), found at run time: nothing before Vista.
    virtual std::optional<std::wstring> conocida() = 0;
    // SHGetFolderPathW(CSIDL_LOCAL_APPDATA), which every Windows from 2000 has: on XP the
    // user's "Local Settings\Application Data".
    virtual std::optional<std::wstring> por_csidl() = 0;
};

// The folder by the newest call that names one; nothing where neither does.
std::optional<std::wstring> carpeta_local_de(LlamadasDeCarpetas& llamadas);

class Archivos {
  public:
    explicit Archivos(LlamadasDeArchivos& llamadas) : llamadas_(llamadas) {}

    std::optional<std::string> leer(std::string_view ruta, unidad_c::Modo modo, std::size_t maximo);
    bool crear(std::string_view ruta);
    // So that a crash leaves either the old or the new content.
    bool reemplazar(std::string_view ruta, std::string_view contenido);

  private:
    // Tries the fixed path, then the user's copy. The copy is only written where no file can
    // be read at the fixed path: one there would hide it from every later read.
    template <class Escritura>
    bool escribir(std::string_view ruta, Escritura escritura);
    // %LOCALAPPDATA%\Durmar\<the path's last name>, its folder made first when asked.
    std::optional<std::wstring> copia_propia(std::string_view ruta, bool hacer_carpeta);

    LlamadasDeArchivos& llamadas_;
};

}  // namespace consola_windows
