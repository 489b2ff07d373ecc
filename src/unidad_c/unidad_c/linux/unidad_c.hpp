// Drive C: on Linux: a directory that stands for the root of the PC's drive, with DOS names
// resolved case-insensitively and DOS text-mode reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "unidad_c/lector_dos.hpp"

namespace unidad_c {

class UnidadC {
  public:
    // An empty root is a drive with nothing on it: every path on it fails.
    explicit UnidadC(std::filesystem::path raiz);
    // $DURMAR_DRIVE_C, else ${XDG_DATA_HOME:-$HOME/.local/share}/durmar/c, the home taken from
    // the password database when HOME is unset or relative; a relative XDG_DATA_HOME counts as
    // unset. Empty for a user with no home at all.
    static std::filesystem::path raiz_del_entorno();

    const std::filesystem::path& raiz() const { return raiz_; }
    // The host path for a DOS path on drive C:, or nothing for a path that leaves the drive.
    std::optional<std::filesystem::path> resolver(std::string_view ruta_dos) const;

    // Only a regular file is read; a device or FIFO in its place is not opened for long enough
    // to block.
    std::optional<std::string> leer(std::string_view ruta_dos, Modo modo,
                                    std::size_t maximo = std::string::npos) const;
    // Writes only ever land on a regular file inside the drive (through a link too, when it
    // points inside), never block, and refuse a device, FIFO, socket or directory in the way.
    bool crear(std::string_view ruta_dos) const;
    // Atomically: a new file renamed over the old one, with the old one's mode and, where the
    // process may, its owner. A hard link is cut off, its twin keeping the old content.
    bool reemplazar(std::string_view ruta_dos, std::string_view contenido) const;

    // Why the last operation failed, as an errno value (EMFILE when no descriptor was left,
    // ENOENT for a file that is not there); 0 after one that succeeded.
    int error() const { return error_; }

  private:
    // A real drive always has its windows folder; ours gets one on first use.
    void preparar() const;
    bool fallar(int error) const;

    std::filesystem::path raiz_;
    mutable bool preparada_ = false;
    mutable int error_ = 0;
};

}  // namespace unidad_c
