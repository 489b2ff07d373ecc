// Drive C: on POSIX: a directory that stands for the root of the PC's drive, with DOS names
// resolved case-insensitively and DOS text-mode reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "consola/plataforma.hpp"

namespace consola {

class UnidadC {
  public:
    explicit UnidadC(std::filesystem::path raiz);
    // $DURMAR_DRIVE_C, else ${XDG_DATA_HOME:-$HOME/.local/share}/durmar/c.
    static std::filesystem::path raiz_del_entorno();

    const std::filesystem::path& raiz() const { return raiz_; }
    // The host path for a DOS path on drive C:, or nothing for a path that leaves the drive.
    std::optional<std::filesystem::path> resolver(std::string_view ruta_dos) const;

    std::optional<std::string> leer(std::string_view ruta_dos, Modo modo,
                                    std::size_t maximo = std::string::npos) const;
    bool crear(std::string_view ruta_dos) const;
    bool reemplazar(std::string_view ruta_dos, std::string_view contenido) const;

  private:
    // A real drive always has its windows folder; ours gets one on first use.
    void preparar() const;

    std::filesystem::path raiz_;
    mutable bool preparada_ = false;
};

}  // namespace consola
