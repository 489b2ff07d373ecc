// The command lines of both dialects: templates with "%i" for a delay in seconds and "%s" for a
// host, formatted into strings, and the check every host passes before it enters a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace comandos {

// One dialect's seven rows, in CP850.
struct Dialecto {
    std::string_view final_local;       // the last 15 seconds of a program countdown
    std::string_view programada_local;  // the whole delay handed to Windows ("%i")
    std::string_view anular_local;
    std::string_view cerrar_sesion;
    std::string_view final_remota;       // "%s"
    std::string_view programada_remota;  // "%i", then "%s"
    std::string_view anular_remota;      // "%s"
};

// Why a host is refused, or that it is not.
enum class VeredictoDeHost { valido, vacio, largo, caracteres };

// A host is a network name or an IP address: letters, digits, '.', '-', '_' and ':' (IPv6), at
// most 253 characters. Nothing else can reach a command line, where a shell or the Windows
// interpreter would give other characters a meaning.
VeredictoDeHost validar_host(std::string_view host);
// The reason for a refusal as a short Spanish sentence (CP850), for the screen.
std::string_view motivo(VeredictoDeHost h);

// A row with no host: every "%i" takes the delay.
std::string local(std::string_view plantilla, int segundos = 0);
// A row with a host: "%i" takes the delay, "%s" the host. Nothing when the host is refused.
std::optional<std::string> remota(std::string_view plantilla, std::string_view host,
                                  int segundos = 0);

}  // namespace comandos
