/*
 * Writes the ssh command line as a D-Bus unixexec address, one argvN key per argument, each value
 * escaped on its own so that the separating commas stay literal.
 */
#include "logind/direccion.hpp"

#include <array>
#include <string>

#include "texto/hexadecimal.hpp"

namespace logind {

namespace {

bool sin_escapar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
}

}  // namespace

std::string escapar_valor(std::string_view valor) {
    std::string r;
    r.reserve(valor.size());
    for (char c : valor) {
        if (sin_escapar(c)) {
            r.push_back(c);
            continue;
        }
        r.push_back('%');
        texto::anadir_hexadecimal(r, static_cast<unsigned char>(c));
    }
    return r;
}

std::string direccion_ssh(std::string_view host) {
    const std::array<std::string_view, 6> argumentos = {
        "-xT", "-oBatchMode=yes", "-oConnectTimeout=10", "--", host, "systemd-stdio-bridge"};
    std::string direccion = "unixexec:path=ssh";
    // Numbering starts at argv1 because argv0 is the program's own name. The "--" must stay before
    // the host, or a host beginning with a dash would be read as an option. A host "ana@nas"
    // becomes argv5=ana%40nas.
    for (std::size_t i = 0; i < argumentos.size(); ++i)
        direccion += ",argv" + std::to_string(i + 1) + "=" + escapar_valor(argumentos[i]);
    return direccion;
}

}  // namespace logind
