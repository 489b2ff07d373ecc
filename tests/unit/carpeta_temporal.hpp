// A folder of a test's own under the system's temporary one, removed with all it holds when
// the object goes, however the test ends: a failed ASSERT returns from the body early, and a
// folder removed by hand at the end of it would stay behind.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace prueba {

class CarpetaTemporal {
  public:
    // prefijo: the start of the folder's name, so that one left by a killed run says whose.
    explicit CarpetaTemporal(std::string_view prefijo) {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / (std::string(prefijo) + "-XXXXXX")).string();
        if (::mkdtemp(plantilla.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + plantilla);
        ruta_ = plantilla;
    }
    // A test may have taken its own rights away from the folder: they are given back first.
    ~CarpetaTemporal() {
        std::error_code e;
        std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, e);
        std::filesystem::remove_all(ruta_, e);
    }
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

    const std::filesystem::path& ruta() const { return ruta_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return ruta_ / p; }
    std::string texto() const { return ruta_.string(); }

  private:
    std::filesystem::path ruta_;
};

}  // namespace prueba
