// Files as a DOS program reads them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace unidad_c {

// How a file is opened: text mode ends at a Ctrl+Z and drops carriage returns.
enum class Modo { texto, binario };

// A file's characters as a DOS program reads them, fed piece by piece: text mode drops carriage
// returns and ends at a Ctrl+Z; no more than `maximo` characters are kept, so a huge file is
// never read further than a read asks for.
class LectorDos {
  public:
    LectorDos(Modo modo, std::size_t maximo) : modo_(modo), maximo_(maximo) {}
    // Takes the next bytes of the file; false once nothing more is wanted.
    bool tomar(std::string_view bytes);
    std::string& texto() { return texto_; }

  private:
    Modo modo_;
    std::size_t maximo_;
    bool fin_ = false;
    std::string texto_;
};

}  // namespace unidad_c
