// The files' Windows calls made for real.
#pragma once

#include "consola_windows/archivos.hpp"

namespace consola {

// Implements the file-access interface on wide-character paths. windows.cpp declares its instance
// ahead of the Archivos built from it, so it is constructed first and destroyed last.
class LlamadasDelDisco final : public LlamadasDeArchivos {
  public:
    std::optional<std::string> leer(const std::wstring& ruta, Modo modo,
                                    std::size_t maximo) override;
    bool crear(const std::wstring& ruta) override;
    bool reemplazar(const std::wstring& ruta, std::string_view contenido) override;
    std::optional<std::wstring> carpeta_local() override;
    bool crear_carpeta(const std::wstring& ruta) override;
};

}  // namespace consola
