// The files' Windows calls made for real.
#pragma once

#include <windows.h>

#include "consola/windows/novedades.hpp"
#include "consola_windows/archivos.hpp"

namespace consola {

// Inherits the folder calls privately: users of the class see carpeta_local, while the class
// itself can still pass *this to the shared search, which calls back into conocida and por_csidl.
class LlamadasDelDisco final : public consola_windows::LlamadasDeArchivos,
                               private consola_windows::LlamadasDeCarpetas {
  public:
    explicit LlamadasDelDisco(Novedades novedades = Novedades::buscadas);

    std::optional<std::string> leer(const std::wstring& ruta, unidad_c::Modo modo,
                                    std::size_t maximo) override;
    bool crear(const std::wstring& ruta) override;
    bool reemplazar(const std::wstring& ruta, std::string_view contenido) override;
    std::optional<std::wstring> carpeta_local() override;
    bool crear_carpeta(const std::wstring& ruta) override;

  private:
    std::optional<std::wstring> conocida() override;
    std::optional<std::wstring> por_csidl() override;

    using SHGetKnownFolderPath_t = HRESULT WINAPI(const GUID&, DWORD, HANDLE, PWSTR*);
    // Looked up once, in the constructor. Null where the function was not found or novedades is
    // ignoradas, and conocida then gives nothing.
    SHGetKnownFolderPath_t* sh_get_known_folder_path_ = nullptr;
};

}  // namespace consola
