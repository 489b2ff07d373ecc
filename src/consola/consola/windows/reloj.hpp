// The steady clock's Windows calls made for real.
#pragma once

#include <windows.h>

#include "consola/windows/novedades.hpp"
#include "consola_windows/reloj.hpp"

namespace consola {

// Keeps no reading between calls: its one member is the function pointer found at construction, so
// the 64-bit tick count is either there for the object's whole life or not at all.
class LlamadasDelReloj final : public consola_windows::LlamadasDeReloj {
  public:
    explicit LlamadasDelReloj(Novedades novedades = Novedades::buscadas);

    std::optional<std::int64_t> frecuencia() override;
    std::int64_t contador() override;
    std::optional<std::uint64_t> milisegundos64() override;
    std::uint32_t milisegundos32() override;

  private:
    using GetTickCount64_t = ULONGLONG WINAPI();
    // Null makes milisegundos64 give nothing.
    GetTickCount64_t* get_tick_count64_ = nullptr;
};

}  // namespace consola
