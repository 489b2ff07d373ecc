/*
 * Keeps the state in one file, read whole and replaced whole, with its path converted from UTF-8
 * for the wide Windows calls. No lock is taken here: a read and a later replace are separate
 * steps.
 */
#include "sustituto/windows/almacen_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>

namespace sustituto {

namespace {

std::wstring ancho(std::string_view texto) {
    // MultiByteToWideChar rejects a zero length, so empty text is answered first.
    if (texto.empty()) return {};
    // The first call counts and the second fills. With an explicit length no terminator is
    // counted: "año" is 4 bytes and gives n = 3.
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n);
    return r;
}

// Converted on the first call and kept until the program ends, so the reference stays valid.
const std::wstring& ruta_estado() {
    static const std::wstring ruta = ancho(archivo_estado);
    return ruta;
}

class Manejador {
  public:
    explicit Manejador(HANDLE h) : h_(h) {}
    Manejador(const Manejador&) = delete;
    Manejador& operator=(const Manejador&) = delete;
    ~Manejador() {
        if (valido()) ::CloseHandle(h_);
    }
    bool valido() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

bool escribir_todo(HANDLE h, std::string_view texto) {
    while (!texto.empty()) {
        DWORD escritos = 0;
        // Bounded before narrowing to DWORD: 2,500,000 bytes go as 1,048,576 twice, then 402,848,
        // if each write is complete.
        DWORD trozo = static_cast<DWORD>(std::min<std::size_t>(texto.size(), 1 << 20));
        if (!::WriteFile(h, texto.data(), trozo, &escritos, nullptr)) return false;
        texto.remove_prefix(escritos);
    }
    return ::FlushFileBuffers(h) != 0;
}

}  // namespace

std::optional<std::string> AlmacenWindows::leer() {
    Manejador archivo(::CreateFileW(ruta_estado().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file that cannot be opened gives nullopt, whereas an empty one gives an empty string.
    if (!archivo.valido()) return std::nullopt;
    std::string texto;
    std::array<char, 4096> trozo{};
    for (DWORD n = 0; ::ReadFile(archivo.get(), trozo.data(), trozo.size(), &n, nullptr) && n > 0;)
        texto.append(trozo.data(), n);
    return texto;
}

// Written beside the state and moved over it, so a crash never leaves it half written.
bool AlmacenWindows::reemplazar(std::string_view texto) {
    std::wstring nuevo = ruta_estado() + L".nuevo";
    bool bien = false;
    {
        // Opened without sharing, so the handle must close at the end of this block or the move
        // and the delete below would fail. A leftover file of that name is truncated.
        Manejador archivo(::CreateFileW(nuevo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!archivo.valido()) return false;
        bien = escribir_todo(archivo.get(), texto);
    }
    bien = bien && ::MoveFileExW(nuevo.c_str(), ruta_estado().c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!bien) ::DeleteFileW(nuevo.c_str());
    return bien;
}

}  // namespace sustituto
