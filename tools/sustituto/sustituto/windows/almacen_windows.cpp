#include "sustituto/windows/almacen_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "texto/windows/texto.hpp"

namespace sustituto {

namespace {

class Manejador {
  public:
    explicit Manejador(HANDLE h) : h_(h) {}
    // A copy would close the same handle twice, so the lock travels by unique_ptr instead.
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

// Closing the handle releases the lock.
class CerrojoWindows : public CerrojoDelEstado {
  public:
    explicit CerrojoWindows(HANDLE h) : archivo_(h) {}
    bool valido() const { return archivo_.valido(); }
    HANDLE get() const { return archivo_.get(); }

  private:
    Manejador archivo_;
};

HANDLE abrir(std::string_view ruta, DWORD acceso, DWORD como) {
    return ::CreateFileW(texto::utf16_de_utf8(ruta).c_str(), acceso,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, como,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// WriteFile may take fewer bytes than asked, so the text advances by what was written. The final
// flush makes a late disk error count as failure before the file is moved.
bool escribir_todo(HANDLE h, std::string_view texto) {
    while (!texto.empty()) {
        DWORD escritos = 0;
        auto trozo = static_cast<DWORD>(std::min<std::size_t>(texto.size(), tamano_maximo));
        if (!::WriteFile(h, texto.data(), trozo, &escritos, nullptr)) return false;
        texto.remove_prefix(escritos);
    }
    return ::FlushFileBuffers(h) != 0;
}

// A missing folder counts as a missing file; access denied, for instance, falls to ilegible.
ResultadoDeLectura por_error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ResultadoDeLectura::ausente;
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_NOT_ENOUGH_MEMORY:
            return ResultadoDeLectura::sin_recursos;
        default:
            return ResultadoDeLectura::ilegible;
    }
}

}  // namespace

// A lock that LockFileEx waits for cannot be given up after a while: asked again and again
// until the limit.
Bloqueo AlmacenWindows::bloquear() {
    auto cerrojo = std::make_unique<CerrojoWindows>(
        abrir(archivo_cerrojo, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    if (!cerrojo->valido() || ::GetFileType(cerrojo->get()) != FILE_TYPE_DISK) return {};
    const auto limite = std::chrono::steady_clock::now() + espera();
    for (;;) {
        OVERLAPPED todo{};
        if (::LockFileEx(cerrojo->get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         MAXDWORD, MAXDWORD, &todo))
            return {std::move(cerrojo)};
        if (::GetLastError() != ERROR_LOCK_VIOLATION) return {};
        if (std::chrono::steady_clock::now() >= limite) return {nullptr, true};
        ::Sleep(10);
    }
}

Contenido AlmacenWindows::leer() {
    Manejador archivo(abrir(archivo_estado, GENERIC_READ, OPEN_EXISTING));
    if (!archivo.valido()) return {por_error(::GetLastError()), ""};
    LARGE_INTEGER tamano{};
    if (::GetFileType(archivo.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(archivo.get(), &tamano))
        return {ResultadoDeLectura::ilegible, ""};
    // A size of exactly tamano_maximo is accepted. The loop checks again because the file can grow
    // after being measured.
    if (static_cast<unsigned long long>(tamano.QuadPart) > tamano_maximo)
        return {ResultadoDeLectura::danada, ""};
    std::string texto;
    std::array<char, 4096> trozo{};
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(archivo.get(), trozo.data(), trozo.size(), &n, nullptr))
            return {ResultadoDeLectura::ilegible, ""};
        if (n == 0) break;
        texto.append(trozo.data(), n);
        if (texto.size() > tamano_maximo) return {ResultadoDeLectura::danada, ""};
    }
    return {ResultadoDeLectura::leida, std::move(texto)};
}

// Written beside the state and moved over it, so a crash never leaves it half written; the
// lock keeps the name of the new file to one run at a time.
bool AlmacenWindows::reemplazar(std::string_view texto) {
    std::string nuevo = std::string(archivo_estado) + ".nuevo";
    bool bien = false;
    {
        Manejador archivo(abrir(nuevo, GENERIC_WRITE, CREATE_ALWAYS));
        if (!archivo.valido()) return false;
        bien = escribir_todo(archivo.get(), texto);
    }
    bien = bien && ::MoveFileExW(texto::utf16_de_utf8(nuevo).c_str(),
                                 texto::utf16_de_utf8(archivo_estado).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!bien) ::DeleteFileW(texto::utf16_de_utf8(nuevo).c_str());
    return bien;
}

}  // namespace sustituto
