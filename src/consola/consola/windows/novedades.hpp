// Calls that only newer Windows have, found at run time: an import the system lacks would keep
// the program from loading at all on the older ones (XP, Server 2003).
#pragma once

#include <windows.h>

namespace consola {

// Whether the newer calls are looked for. Ignoring them makes a newer Windows take the older
// calls, as XP does: the timer probe measures those ways with it.
enum class Novedades { buscadas, ignoradas };

// The function of that name in a DLL the process has loaded; nothing where the system lacks it.
template <class Funcion>
Funcion* novedad(Novedades novedades, const wchar_t* dll, const char* nombre) {
    if (novedades == Novedades::ignoradas) return nullptr;
    HMODULE modulo = GetModuleHandleW(dll);
    if (modulo == nullptr) return nullptr;
    // Through a generic function pointer, the one cast of GetProcAddress's answer that the
    // language allows between unrelated function types without a warning.
    return reinterpret_cast<Funcion*>(reinterpret_cast<void (*)()>(GetProcAddress(modulo, nombre)));
}

}  // namespace consola
