// shutdown.exe and logoff.exe: the stand-in's logic built as Windows' own tools, so that
// durmar.exe can be run under Wine exactly as on Windows (its line through _wsystem to the
// system's cmd.exe to these) without anything being shut down. A scheduled shutdown is written
// down in the state file on drive C:, where a later run finds it and may cancel it; the exit
// code is Windows' own, whole.
//
// When DURMAR_REGISTRO names a file, each call appends to it one line: the exit code, then, in
// hexadecimal UTF-8, the command line as the process received it and each argument as the C
// runtime split it, separated by tabs. That is what the tests compare, rather than what
// durmar.exe meant to send.

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "linea_de_ordenes/linea_de_ordenes.hpp"
#include "sustituto/linea.hpp"
#include "sustituto/ordenes.hpp"
#include "sustituto/simulacion.hpp"
#include "sustituto/windows/almacen_windows.hpp"
#include "texto/hexadecimal.hpp"
#include "texto/windows/texto.hpp"

namespace {

std::string hexadecimal(std::string_view bytes) {
    std::string r;
    for (char c : bytes) texto::anadir_hexadecimal(r, static_cast<unsigned char>(c));
    return r;
}

void registrar(int codigo, std::wstring_view linea, int argc, wchar_t** argv) {
    const wchar_t* ruta = _wgetenv(L"DURMAR_REGISTRO");
    if (ruta == nullptr || *ruta == L'\0') return;
    std::string fila = std::to_string(codigo) + '\t' + hexadecimal(texto::utf8_de_utf16(linea));
    for (int i = 0; i < argc; ++i) fila += '\t' + hexadecimal(texto::utf8_de_utf16(argv[i]));
    fila += '\n';
    HANDLE h = CreateFileW(ruta, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD escritos = 0;
    WriteFile(h, fila.data(), static_cast<DWORD>(fila.size()), &escritos, nullptr);
    CloseHandle(h);
}

std::string usuario() {
    const wchar_t* nombre = _wgetenv(L"USERNAME");
    return nombre != nullptr && *nombre != L'\0' ? texto::utf8_de_utf16(nombre) : "usuario";
}

// The tool is what this executable was built as, whatever path or name started it: the
// stand-in's interpreter then reads the rest of the line as that tool's options.
std::string linea_de_la_herramienta(std::wstring_view recibida) {
    std::vector<std::string> argumentos = sustituto::dividir_linea(texto::utf8_de_utf16(recibida));
    if (argumentos.empty()) argumentos.emplace_back();
    argumentos[0] = HERRAMIENTA;
    return sustituto::unir_linea(argumentos).value_or(HERRAMIENTA);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace sustituto;
    std::wstring_view recibida = GetCommandLineW();
    AlmacenWindows almacen;
    Simulacion simulacion(almacen, ahora(), usuario());
    Respuesta r = interpretar(linea_de_la_herramienta(recibida), simulacion);
    registrar(r.codigo, recibida, argc, argv);
    linea_de_ordenes::escribir_salida(r.salida);
    linea_de_ordenes::escribir_error(r.error);
    return r.codigo;
}
