#include "ordenes.hpp"

#include "comandos/codigos.hpp"
#include "linea.hpp"
#include "texto/minusculas.hpp"

namespace sustituto {

namespace codigo = comandos::codigo;
using texto::en_minusculas;
using texto::iguales_sin_mayusculas;
using texto::minuscula;

namespace {

// The XP dialect names a remote computer as \\host; the Vista dialect takes it either way.
std::optional<std::string> host_de(char prefijo, std::string_view valor) {
    // With '-', \\pc gives pc and a bare pc is refused; with '/', both give pc. Two backslashes
    // with nothing after them are refused in either dialect.
    bool barras = valor.size() >= 2 && valor[0] == '\\' && valor[1] == '\\';
    if (barras)
        valor.remove_prefix(2);
    else if (prefijo == '-')
        return std::nullopt;
    if (valor.empty()) return std::nullopt;
    return std::string(valor);
}

bool fijar_accion(Orden& orden, Accion accion) {
    // Repeating the same action is accepted: -s -s passes, while -s -r fails.
    if (orden.accion != Accion::ninguna && orden.accion != accion) return false;
    orden.accion = accion;
    return true;
}

Accion accion_de(char letra) {
    switch (letra) {
        case 's':
            return Accion::apagar;
        case 'r':
            return Accion::reiniciar;
        case 'a':
            return Accion::anular;
        // The parser calls this for s, r, a and l only, so what falls here is l.
        default:
            return Accion::cerrar_sesion;
    }
}

// The options that make sense only together.
std::string incompatibles(const Orden& o) {
    if (o.accion == Accion::ninguna) return "Falta la acción (-s, -r, -a o -l)";
    // A log-off happens at once on this computer: a delay or a host would be ignored, and the
    // session ended sooner, or elsewhere, than the line says.
    if (o.accion == Accion::cerrar_sesion && (o.host || o.segundos)) return "-l no admite -m ni -t";
    // A host stays allowed with -a, since a cancel may be meant for another computer.
    if (o.accion == Accion::anular && (o.segundos || o.comentario)) return "-a no admite -t ni -c";
    return "";
}

Respuesta shutdown(const std::vector<std::string>& opciones, Efectos& efectos) {
    Analisis a = analizar_shutdown(opciones);
    if (!a.error.empty()) return parametro_no_valido(a.error);
    // Must come before the switch: with help asked for, incompatibles is skipped, so the action
    // may still be ninguna or clash with other options.
    if (a.orden.ayuda) return efectos.ayuda();
    switch (a.orden.accion) {
        case Accion::anular:
            return efectos.anular(a.orden);
        case Accion::cerrar_sesion:
            return efectos.cerrar_sesion();
        case Accion::apagar:
        case Accion::reiniciar:
        case Accion::ninguna:  // refused by incompatibles before this
            break;
    }
    return efectos.programar(a.orden);
}

Respuesta logoff(const std::vector<std::string>& opciones, Efectos& efectos) {
    std::string error = analizar_logoff(opciones);
    if (!error.empty()) return parametro_no_valido(error);
    return efectos.cerrar_sesion();
}

}  // namespace

const std::string_view uso_de_shutdown =
    "Uso: shutdown [-s | -r | -a | -l] [-f] [-m \\\\equipo] [-t xx] [-c \"comentario\"]\n"
    "     shutdown [/s | /r | /a | /l] [/f] [/m equipo] [/t xx] [/c \"comentario\"]";

long long segundos_de(const Orden& orden) {
    return orden.segundos.value_or(espera_por_omision);
}

std::optional<long long> numero(std::string_view cifras, long long maximo) {
    if (cifras.empty()) return std::nullopt;
    long long n = 0;
    for (char c : cifras) {
        if (c < '0' || c > '9') return std::nullopt;
        int cifra = c - '0';
        // Tests the next value before computing it. With maximo 315360000 and n at 31536000, a
        // digit 0 passes because the limit is 31536000, and a digit 1 fails because the limit
        // drops to 31535999.
        if (n > (maximo - cifra) / 10) return std::nullopt;
        n = n * 10 + cifra;
    }
    return n;
}

Analisis analizar_shutdown(const std::vector<std::string>& opciones) {
    Analisis a;
    Orden& o = a.orden;
    if (opciones.empty()) o.ayuda = true;
    for (std::size_t i = 0; i < opciones.size() && a.error.empty(); ++i) {
        const std::string& arg = opciones[i];
        // An option is exactly a sign and one letter; its value must be the next argument, so -t30
        // is refused.
        if (arg.size() != 2 || (arg[0] != '-' && arg[0] != '/')) {
            a.error = "Opción no válida: " + arg;
            break;
        }
        char letra = minuscula(arg[1]);
        bool con_valor = letra == 't' || letra == 'c' || letra == 'm';
        // This check is what keeps the opciones[++i] reads below inside the vector.
        if (con_valor && i + 1 == opciones.size()) {
            a.error = "Falta el valor de " + arg;
            break;
        }
        switch (letra) {
            case 's':
            case 'r':
            case 'a':
            case 'l':
                if (!fijar_accion(o, accion_de(letra)))
                    a.error = "Sólo se admite una acción: " + arg;
                break;
            case 'f':
                o.forzar = true;
                break;
            case '?':
                o.ayuda = true;
                break;
            case 't':
                // The following argument is consumed as the value whatever it looks like, so -c -s
                // makes "-s" the comment and sets no action. When an option with a value is
                // repeated, the last one stays.
                o.segundos = numero(opciones[++i], espera_maxima);
                if (!o.segundos) a.error = "Tiempo no válido: " + opciones[i];
                break;
            case 'c':
                o.comentario = opciones[++i];
                break;
            case 'm':
                o.host = host_de(arg[0], opciones[++i]);
                if (!o.host) a.error = "Equipo no válido: " + opciones[i];
                break;
            default:
                a.error = "Opción no válida: " + arg;
        }
    }
    // Clashes can only be judged once all the options are in, since they may come in any order.
    if (a.error.empty() && !o.ayuda) a.error = incompatibles(o);
    return a;
}

std::string analizar_logoff(const std::vector<std::string>& opciones) {
    // Only /v is accepted, in either letter case and any number of times.
    for (const std::string& opcion : opciones)
        if (!iguales_sin_mayusculas(opcion, "/v")) return "Opción no válida: " + opcion;
    return "";
}

std::string nombre_de_orden(std::string_view nombre) {
    std::string n = en_minusculas(nombre);
    // Shutdown.EXE becomes shutdown; a name that is just .exe is left whole instead of becoming
    // empty.
    if (n.size() > 4 && n.ends_with(".exe")) n.resize(n.size() - 4);
    return n;
}

std::optional<std::string> linea_de_cmd(const std::vector<std::string>& argumentos) {
    if (argumentos.empty() || !iguales_sin_mayusculas(argumentos[0], "/c")) return std::nullopt;
    std::string linea;
    // The pieces after /c are joined as they come: /c, shutdown, -s gives "shutdown -s", and /c
    // alone gives an empty line, not nullopt.
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        if (i > 1) linea.push_back(' ');
        linea += argumentos[i];
    }
    return linea;
}

Respuesta decir(std::string_view texto) {
    return {codigo::hecho, std::string(texto) + '\n', ""};
}

Respuesta fallar(int codigo, std::string_view texto) {
    return {codigo, "", std::string(texto) + '\n'};
}

Respuesta fallar(const comandos::DeWindows& w) {
    return fallar(w.codigo, w.palabras);
}

Respuesta fallar(const comandos::DeWindows& w, std::string_view detalle) {
    return fallar(w.codigo, std::string(w.palabras) + '\n' + std::string(detalle));
}

Respuesta parametro_no_valido(std::string_view detalle) {
    const comandos::DeWindows& w = comandos::windows::parametro_incorrecto;
    return fallar(w.codigo, std::string(detalle) + '\n' + std::string(w.palabras));
}

Respuesta interpretar(std::string_view linea, Efectos& efectos) {
    std::vector<std::string> args = dividir_linea(linea);
    // A blank line does nothing and answers with code 0 and no output; returning here also keeps
    // args[0] and args.begin() + 1 valid below.
    if (args.empty()) return {};
    std::string orden = nombre_de_orden(args[0]);
    std::vector<std::string> opciones(args.begin() + 1, args.end());
    if (orden == "shutdown") return shutdown(opciones, efectos);
    if (orden == "logoff") return logoff(opciones, efectos);
    return fallar(codigo::orden_desconocida,
                  "'" + args[0] +
                      "' no se reconoce como un comando interno o externo,\nprograma o archivo "
                      "por lotes ejecutable.");
}

}  // namespace sustituto
