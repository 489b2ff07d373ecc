#include "estado.hpp"

#include <algorithm>

#include "texto/minusculas.hpp"

namespace sustituto {

namespace {

// Far beyond any clock, and far from overflowing when seconds are added to it.
constexpr long long plazo_maximo = 1LL << 62;

bool mismo_host(std::string_view a, std::string_view b) {
    return texto::iguales_sin_mayusculas(a, b);
}

// A tab separates fields and a newline ends a line, so both must be escaped for a comment holding
// them to stay in one field; the backslash is escaped too, so that desescapar can tell it from an
// escape.
std::string escapar(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\t')
            r += "\\t";
        else if (c == '\n')
            r += "\\n";
        else if (c == '\r')
            r += "\\r";
        else
            r.push_back(c);
    }
    return r;
}

std::string desescapar(std::string_view s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the end stands for itself; before a character other than t, n or r,
        // the backslash is dropped and that character kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            r.push_back(s[i]);
            continue;
        }
        char c = s[++i];
        r.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
    }
    return r;
}

// Empty fields are kept, so two tabs in a row still count: a line with n tabs gives n + 1 fields.
// The views point into the caller's text.
std::vector<std::string_view> campos(std::string_view linea) {
    std::vector<std::string_view> r;
    std::size_t tab = 0;
    while ((tab = linea.find('\t')) != std::string_view::npos) {
        r.push_back(linea.substr(0, tab));
        linea.remove_prefix(tab + 1);
    }
    r.push_back(linea);
    return r;
}

std::optional<ApagadoPendiente> pendiente_de(std::string_view linea) {
    auto c = campos(linea);
    if (c.size() != 4) return std::nullopt;
    ApagadoPendiente p;
    if (c[0] == "apagar")
        p.accion = Accion::apagar;
    else if (c[0] == "reiniciar")
        p.accion = Accion::reiniciar;
    else
        return std::nullopt;
    auto fin = numero(c[1], plazo_maximo);
    if (!fin) return std::nullopt;
    p.plazo = *fin;
    p.host = desescapar(c[2]);
    p.comentario = desescapar(c[3]);
    return p;
}

}  // namespace

Estado Estado::leer(std::string_view texto, long long ahora) {
    Estado e;
    while (!texto.empty()) {
        std::size_t fin = texto.find('\n');
        std::string_view linea = texto.substr(0, fin);
        texto.remove_prefix(fin == std::string_view::npos ? texto.size() : fin + 1);
        auto p = pendiente_de(linea);
        if (!p)
            e.lineas_.push_back({std::nullopt, std::string(linea)});
        else if (p->plazo > ahora)
            e.lineas_.push_back({std::move(*p), ""});
    }
    return e;
}

std::string Estado::texto() const {
    std::string texto;
    for (const Linea& l : lineas_) {
        if (!l.pendiente) {
            texto += l.texto + '\n';
            continue;
        }
        const ApagadoPendiente& p = *l.pendiente;
        texto += p.accion == Accion::reiniciar ? "reiniciar" : "apagar";
        texto += '\t' + std::to_string(p.plazo) + '\t' + escapar(p.host) + '\t' +
                 escapar(p.comentario) + '\n';
    }
    return texto;
}

bool Estado::hay_para(const std::optional<std::string>& host) const {
    return std::ranges::any_of(lineas_, [&](const Linea& l) {
        // An Orden without a host matches the entries whose host is empty.
        return l.pendiente && mismo_host(l.pendiente->host, host.value_or(""));
    });
}

void Estado::agregar(ApagadoPendiente pendiente) {
    lineas_.push_back({std::move(pendiente), ""});
}

bool Estado::anular(const std::optional<std::string>& host) {
    return std::erase_if(lineas_, [&](const Linea& l) {
               return l.pendiente && mismo_host(l.pendiente->host, host.value_or(""));
           }) > 0;
}

std::vector<ApagadoPendiente> Estado::pendientes() const {
    std::vector<ApagadoPendiente> r;
    for (const Linea& l : lineas_)
        if (l.pendiente) r.push_back(*l.pendiente);
    return r;
}

}  // namespace sustituto
