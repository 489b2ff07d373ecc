#include "linea.hpp"

namespace sustituto {

namespace {

bool es_blanco(char c) {
    return c == ' ' || c == '\t';
}

// The program name ends at the first blank, or at the closing quote when it starts with one;
// backslashes mean nothing in it.
std::string primer_argumento(std::string_view& resto) {
    std::string nombre;
    std::size_t i = 0;
    if (!resto.empty() && resto[0] == '"') {
        for (i = 1; i < resto.size() && resto[i] != '"'; ++i) nombre.push_back(resto[i]);
        if (i < resto.size()) ++i;
    }
    for (; i < resto.size() && !es_blanco(resto[i]); ++i) nombre.push_back(resto[i]);
    resto.remove_prefix(i);
    return nombre;
}

bool necesita_comillas(std::string_view argumento) {
    return argumento.empty() || argumento.find_first_of(" \t\"") != std::string_view::npos;
}

// Backslashes are doubled only where a quote follows them, the closing one included.
std::string entrecomillado(std::string_view argumento) {
    std::string r = "\"";
    std::size_t barras = 0;
    for (char c : argumento) {
        if (c == '\\') {
            ++barras;
            continue;
        }
        if (c == '"') {
            r.append(2 * barras + 1, '\\');
        } else {
            r.append(barras, '\\');
        }
        barras = 0;
        r.push_back(c);
    }
    r.append(2 * barras, '\\');
    r.push_back('"');
    return r;
}

}  // namespace

// The quote rules: 2n backslashes before a quote give n backslashes and the quote opens or
// closes a quoted run; 2n+1 give n backslashes and a literal quote. Inside a run, a doubled
// quote is a literal quote that also ends the run, and three quotes in a row outside give one.
std::vector<std::string> dividir_linea(std::string_view linea) {
    std::vector<std::string> argumentos;
    while (!linea.empty() && es_blanco(linea[0])) linea.remove_prefix(1);
    if (linea.empty()) return argumentos;
    argumentos.push_back(primer_argumento(linea));

    std::string actual;
    bool hay_actual = false;
    // Between runs of quotes: 1 inside a quoted run, 0 outside. Within a run it counts on from
    // there: reaching 3 gives a literal quote and goes back to 0, and a run that stops at 2 is
    // outside.
    int comillas = 0;
    std::size_t barras = 0;
    for (std::size_t i = 0; i < linea.size();) {
        char c = linea[i];
        if (es_blanco(c) && comillas == 0) {
            actual.append(barras, '\\');
            barras = 0;
            if (hay_actual) argumentos.push_back(std::move(actual));
            actual.clear();
            hay_actual = false;
            ++i;
            continue;
        }
        hay_actual = true;
        if (c == '\\') {
            ++barras;
            ++i;
            continue;
        }
        if (c != '"') {
            actual.append(barras, '\\');
            barras = 0;
            actual.push_back(c);
            ++i;
            continue;
        }
        actual.append(barras / 2, '\\');
        bool literal = barras % 2 == 1;
        barras = 0;
        ++i;
        if (literal) {
            actual.push_back('"');
            continue;
        }
        ++comillas;
        for (; i < linea.size() && linea[i] == '"'; ++i) {
            if (++comillas == 3) {
                actual.push_back('"');
                comillas = 0;
            }
        }
        if (comillas == 2) comillas = 0;
    }
    actual.append(barras, '\\');
    if (hay_actual) argumentos.push_back(std::move(actual));
    return argumentos;
}

std::optional<std::string> unir_linea(const std::vector<std::string>& argumentos) {
    std::string linea;
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        const std::string& a = argumentos[i];
        if (i == 0) {
            if (a.find('"') != std::string::npos) return std::nullopt;
            linea += necesita_comillas(a) ? '"' + a + '"' : a;
            continue;
        }
        linea += ' ';
        linea += necesita_comillas(a) ? entrecomillado(a) : a;
    }
    return linea;
}

}  // namespace sustituto
