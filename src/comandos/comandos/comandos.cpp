#include "comandos/comandos.hpp"

#include "texto/cp850.hpp"

namespace comandos {

using texto::operator""_cp850;

namespace {

// The message for Host::largo repeats this number, so change both together.
constexpr std::size_t largo_maximo = 253;

// Explicit ASCII ranges keep the answer independent of the locale; accented letters are refused.
bool caracter_de_host(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':';
}

std::string formatear(std::string_view plantilla, int segundos, std::string_view host) {
    std::string linea;
    linea.reserve(plantilla.size() + host.size() + 16);
    for (std::size_t i = 0; i < plantilla.size(); ++i) {
        // One pass, so inserted text is never scanned again. With 60 and "pc1", "%i %s" gives "60
        // pc1", while "%d" or a final "%" is copied unchanged.
        if (plantilla[i] == '%' && i + 1 < plantilla.size()) {
            if (plantilla[i + 1] == 'i') {
                linea += std::to_string(segundos);
                ++i;
                continue;
            }
            if (plantilla[i + 1] == 's') {
                linea += host;
                ++i;
                continue;
            }
        }
        linea.push_back(plantilla[i]);
    }
    return linea;
}

}  // namespace

VeredictoDeHost validar_host(std::string_view host) {
    if (host.empty()) return VeredictoDeHost::vacio;
    if (host.size() > largo_maximo) return VeredictoDeHost::largo;
    for (char c : host)
        if (!caracter_de_host(c)) return VeredictoDeHost::caracteres;
    return VeredictoDeHost::valido;
}

std::string_view motivo(VeredictoDeHost h) {
    switch (h) {
        case VeredictoDeHost::vacio:
            return "No has escrito ninguna direcci\u00f3n IP ni nombre de equipo"_cp850;
        case VeredictoDeHost::largo:
            return "El nombre del equipo es demasiado largo (m\u00e1ximo 253 caracteres)"_cp850;
        case VeredictoDeHost::caracteres:
            return "Nombre no v\u00e1lido: usa solo letras, n\u00fameros, '.', '-', '_' o ':'"_cp850;
        case VeredictoDeHost::valido:
            break;
    }
    return {};
}

std::string local(std::string_view plantilla, int segundos) {
    return formatear(plantilla, segundos, {});
}

std::optional<std::string> remota(std::string_view plantilla, std::string_view host, int segundos) {
    if (validar_host(host) != VeredictoDeHost::valido) return std::nullopt;
    return formatear(plantilla, segundos, host);
}

}  // namespace comandos
