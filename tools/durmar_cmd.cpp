// durmar-cmd: plays Windows' command interpreter (`cmd /c <line>`) and its `shutdown` and
// `logoff` tools on POSIX, so that the program's command lines can run where Windows is absent.
// Nothing is ever powered off or logged out: a scheduled shutdown is only written down in a
// state file on the stand-in drive C:, where a later run can find it and cancel it.

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consola/posix/unidad_c.hpp"

namespace {

// Windows' exit codes for the outcomes the program can meet.
constexpr int hecho = 0;
constexpr int parametro_incorrecto = 87;
constexpr int nada_que_anular = 1116;
constexpr int ya_programado = 1190;
constexpr int comando_desconocido = 9009;
constexpr int fallo_propio = 1;

constexpr long long espera_maxima = 315360000;  // ten years, Windows' own limit
constexpr std::string_view archivo_estado = "c:/durmar-sustituto.estado";

char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string en_minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = minuscula(c);
    return r;
}

bool es_blanco(char c) {
    return c == ' ' || c == '\t';
}

// --- splitting a command line as Windows does ---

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
    int comillas = 0;  // 1 inside a quoted run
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

// --- the pending shutdowns ---

enum class Accion { ninguna, apagar, reiniciar, anular, cerrar_sesion };

struct Pendiente {
    Accion accion = Accion::apagar;
    long long plazo = 0;  // wall-clock epoch seconds
    std::string host;     // empty for this computer
    std::string comentario;
};

long long ahora() {
    using namespace std::chrono;
    return floor<seconds>(system_clock::now()).time_since_epoch().count();
}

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
        if (s[i] != '\\' || i + 1 == s.size()) {
            r.push_back(s[i]);
            continue;
        }
        char c = s[++i];
        r.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
    }
    return r;
}

std::vector<std::string_view> campos(std::string_view linea) {
    std::vector<std::string_view> r;
    for (std::size_t tab; (tab = linea.find('\t')) != std::string_view::npos;) {
        r.push_back(linea.substr(0, tab));
        linea.remove_prefix(tab + 1);
    }
    r.push_back(linea);
    return r;
}

std::optional<long long> numero(std::string_view s, long long maximo) {
    if (s.empty()) return std::nullopt;
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > maximo) return std::nullopt;
    }
    return n;
}

// One line per pending shutdown: action, deadline, host and comment, separated by tabs.
std::optional<Pendiente> leer_pendiente(std::string_view linea) {
    auto c = campos(linea);
    if (c.size() != 4) return std::nullopt;
    Pendiente p;
    if (c[0] == "apagar")
        p.accion = Accion::apagar;
    else if (c[0] == "reiniciar")
        p.accion = Accion::reiniciar;
    else
        return std::nullopt;
    auto plazo = numero(c[1], 1LL << 62);
    if (!plazo) return std::nullopt;
    p.plazo = *plazo;
    p.host = desescapar(c[2]);
    p.comentario = desescapar(c[3]);
    return p;
}

// Only what is still to come: a deadline that has passed is a shutdown that already happened.
std::vector<Pendiente> cargar(const consola::UnidadC& unidad) {
    std::vector<Pendiente> pendientes;
    auto contenido = unidad.leer(archivo_estado, consola::Modo::binario);
    if (!contenido) return pendientes;
    std::string_view resto = *contenido;
    long long hoy = ahora();
    while (!resto.empty()) {
        std::size_t fin = resto.find('\n');
        std::string_view linea = resto.substr(0, fin);
        resto.remove_prefix(fin == std::string_view::npos ? resto.size() : fin + 1);
        auto p = leer_pendiente(linea);
        if (p && p->plazo > hoy) pendientes.push_back(std::move(*p));
    }
    return pendientes;
}

bool guardar(const consola::UnidadC& unidad, const std::vector<Pendiente>& pendientes) {
    std::string texto;
    for (const Pendiente& p : pendientes) {
        texto += p.accion == Accion::reiniciar ? "reiniciar" : "apagar";
        texto += '\t' + std::to_string(p.plazo) + '\t' + escapar(p.host) + '\t' +
                 escapar(p.comentario) + '\n';
    }
    return unidad.reemplazar(archivo_estado, texto);
}

// --- output ---

void decir(std::string_view texto) {
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fputc('\n', stdout);
}

int fallar(int codigo, std::string_view texto) {
    std::fflush(stdout);
    std::fwrite(texto.data(), 1, texto.size(), stderr);
    std::fputc('\n', stderr);
    return codigo;
}

int parametro_no_valido(std::string_view detalle) {
    return fallar(parametro_incorrecto,
                  std::string(detalle) + "\nEl parámetro no es correcto.(87)");
}

std::string usuario() {
    for (const char* variable : {"USER", "LOGNAME"})
        if (const char* v = std::getenv(variable); v && *v) return v;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return "usuario";
}

int cerrar_sesion() {
    decir("Simulación: se cerraría la sesión de " + usuario() + ".");
    return hecho;
}

// --- shutdown ---

struct Orden {
    Accion accion = Accion::ninguna;
    std::optional<long long> segundos;
    std::optional<std::string> comentario;
    std::optional<std::string> host;
    bool ayuda = false;
};

struct Analisis {
    Orden orden;
    std::string error;  // empty when the options are good
};

void mostrar_uso() {
    decir(
        "Uso: shutdown [-s | -r | -a | -l] [-f] [-m \\\\equipo] [-t xx] [-c \"comentario\"]\n"
        "     shutdown [/s | /r | /a | /l] [/f] [/m equipo] [/t xx] [/c \"comentario\"]\n"
        "Simulación: ninguna orden apaga ni cierra nada en este sistema.");
}

// The XP dialect names a remote computer as \\host; the Vista dialect takes it either way.
std::optional<std::string> host_de(char prefijo, std::string_view valor) {
    bool barras = valor.size() >= 2 && valor[0] == '\\' && valor[1] == '\\';
    if (barras)
        valor.remove_prefix(2);
    else if (prefijo == '-')
        return std::nullopt;
    if (valor.empty()) return std::nullopt;
    return std::string(valor);
}

bool fijar_accion(Orden& orden, Accion accion) {
    if (orden.accion != Accion::ninguna && orden.accion != accion) return false;
    orden.accion = accion;
    return true;
}

Analisis analizar(const std::vector<std::string>& args) {
    Analisis a;
    Orden& o = a.orden;
    if (args.empty()) o.ayuda = true;
    for (std::size_t i = 0; i < args.size() && a.error.empty(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() != 2 || (arg[0] != '-' && arg[0] != '/')) {
            a.error = "Opción no válida: " + arg;
            break;
        }
        char letra = minuscula(arg[1]);
        bool con_valor = letra == 't' || letra == 'c' || letra == 'm';
        if (con_valor && i + 1 == args.size()) {
            a.error = "Falta el valor de " + arg;
            break;
        }
        switch (letra) {
            case 's':
            case 'r':
            case 'a':
            case 'l': {
                Accion ac = letra == 's'   ? Accion::apagar
                            : letra == 'r' ? Accion::reiniciar
                            : letra == 'a' ? Accion::anular
                                           : Accion::cerrar_sesion;
                if (!fijar_accion(o, ac)) a.error = "Sólo se admite una acción: " + arg;
                break;
            }
            case 'f':
                break;
            case '?':
                o.ayuda = true;
                break;
            case 't':
                o.segundos = numero(args[++i], espera_maxima);
                if (!o.segundos) a.error = "Tiempo no válido: " + args[i];
                break;
            case 'c':
                o.comentario = args[++i];
                break;
            case 'm':
                o.host = host_de(arg[0], args[++i]);
                if (!o.host) a.error = "Equipo no válido: " + args[i];
                break;
            default:
                a.error = "Opción no válida: " + arg;
        }
    }
    if (!a.error.empty() || o.ayuda) return a;
    if (o.accion == Accion::ninguna)
        a.error = "Falta la acción (-s, -r, -a o -l)";
    else if (o.accion == Accion::cerrar_sesion && o.host)
        a.error = "-l no admite -m";
    else if (o.accion == Accion::anular && (o.segundos || o.comentario))
        a.error = "-a no admite -t ni -c";
    return a;
}

std::string el_equipo(const std::optional<std::string>& host) {
    return host ? "el equipo " + *host : "el equipo";
}

bool mismo_destino(const Pendiente& p, const std::optional<std::string>& host) {
    return en_minusculas(p.host) == en_minusculas(host.value_or(""));
}

int programar(const consola::UnidadC& unidad, const Orden& o) {
    auto pendientes = cargar(unidad);
    for (const Pendiente& p : pendientes)
        if (mismo_destino(p, o.host))
            return fallar(ya_programado, "Ya se ha programado un apagado del sistema.(1190)");
    long long segundos = o.segundos.value_or(30);
    pendientes.push_back(
        {o.accion, ahora() + segundos, o.host.value_or(""), o.comentario.value_or("")});
    if (!guardar(unidad, pendientes))
        return fallar(fallo_propio, "Simulación: no se pudo guardar el apagado programado.");
    std::string verbo = o.accion == Accion::reiniciar ? " se reiniciará en " : " se apagará en ";
    std::string aviso =
        "Simulación: " + el_equipo(o.host) + verbo + std::to_string(segundos) + " segundos.";
    if (o.comentario && !o.comentario->empty()) aviso += "\nMensaje: " + *o.comentario;
    decir(aviso);
    return hecho;
}

int anular(const consola::UnidadC& unidad, const Orden& o) {
    auto pendientes = cargar(unidad);
    std::size_t antes = pendientes.size();
    std::erase_if(pendientes, [&](const Pendiente& p) { return mismo_destino(p, o.host); });
    if (pendientes.size() == antes)
        return fallar(nada_que_anular,
                      "No se puede anular el apagado del sistema porque no había ningún apagado "
                      "en curso.(1116)");
    if (!guardar(unidad, pendientes))
        return fallar(fallo_propio, "Simulación: no se pudo anular el apagado programado.");
    decir(o.host ? "Simulación: se anuló el apagado programado de " + *o.host + "."
                 : std::string("Simulación: se anuló el apagado programado."));
    return hecho;
}

int shutdown(const std::vector<std::string>& args) {
    Analisis a = analizar(args);
    if (!a.error.empty()) return parametro_no_valido(a.error);
    if (a.orden.ayuda) {
        mostrar_uso();
        return hecho;
    }
    consola::UnidadC unidad(consola::UnidadC::raiz_del_entorno());
    switch (a.orden.accion) {
        case Accion::anular:
            return anular(unidad, a.orden);
        case Accion::cerrar_sesion:
            return cerrar_sesion();
        default:
            return programar(unidad, a.orden);
    }
}

int logoff(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (en_minusculas(arg) != "/v") return parametro_no_valido("Opción no válida: " + arg);
    return cerrar_sesion();
}

// cmd finds shutdown.exe as well as shutdown, in any letter case.
std::string nombre_de_orden(std::string_view nombre) {
    std::string n = en_minusculas(nombre);
    if (n.size() > 4 && n.ends_with(".exe")) n.resize(n.size() - 4);
    return n;
}

int interpretar(std::string_view linea) {
    std::vector<std::string> args = dividir_linea(linea);
    if (args.empty()) return hecho;
    std::string orden = nombre_de_orden(args[0]);
    std::vector<std::string> opciones(args.begin() + 1, args.end());
    if (orden == "shutdown") return shutdown(opciones);
    if (orden == "logoff") return logoff(opciones);
    return fallar(comando_desconocido,
                  "'" + args[0] +
                      "' no se reconoce como un comando interno o externo,\nprograma o archivo "
                      "por lotes ejecutable.");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || en_minusculas(argv[1]) != "/c")
        return fallar(fallo_propio, "Uso: durmar-cmd /c <orden>");
    std::string linea;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) linea.push_back(' ');
        linea += argv[i];
    }
    int codigo = interpretar(linea);
    std::fflush(stdout);
    return codigo;
}
