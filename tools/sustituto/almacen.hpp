// Where the stand-in keeps its state: the seam between its logic and the platform's files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sustituto {

// The state file's name on drive C:, on every platform.
inline constexpr std::string_view archivo_estado = "c:/durmar-sustituto.estado";

class Almacen {
  public:
    virtual ~Almacen() = default;
    // The state file's contents; an empty text when there is none.
    virtual std::optional<std::string> leer() = 0;
    virtual bool reemplazar(std::string_view texto) = 0;
};

}  // namespace sustituto
