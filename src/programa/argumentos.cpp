#include "argumentos.hpp"

#include <string_view>

#include "texto/utf8.hpp"

namespace argumentos {

namespace {

// Both help texts spell out these three values under "Estado de salida", so a change here needs
// the same change there.
constexpr int bien = 0;
constexpr int fallo = 1;
constexpr int mal_uso = 2;

struct Textos {
    // Ends in its own newline: rechazar closes its message with it, and the help adds one more to
    // get a blank line before descripcion.
    std::string_view uso;
    std::string_view ayuda;  // what follows the usage line
};

constexpr std::string_view descripcion =
    "Programa el apagado de un ordenador con Windows, contado por el propio programa o\n"
    "entregado a la cuenta atrás de Windows; lo anula, cierra la sesión tras un tiempo, o\n"
    "programa o anula el apagado de otro ordenador de la red. Se maneja a pantalla completa\n"
    "con el teclado, en 80x25, y cada acción acaba en una orden de las herramientas shutdown\n"
    "o logoff de Windows.\n";

constexpr Textos posix{
    "Uso: durmar [--help | --version]\n",
    "En este sistema las órdenes las recibe durmar-cmd, que hace de intérprete de Windows\n"
    "y las simula (nada se apaga ni se cierra), o durmar-logind, que las lleva a cabo de\n"
    "verdad por medio de logind. Con el paquete durmar-logind instalado, el programa apaga\n"
    "el ordenador de verdad.\n"
    "\n"
    "Sin argumentos se abre el programa en la terminal (al menos 80 columnas y 25 filas).\n"
    "No admite otros argumentos que estos:\n"
    "  --help     muestra esta ayuda y termina\n"
    "  --version  muestra la versión y termina\n"
    "\n"
    "Entorno:\n"
    "  DURMAR_DRIVE_C  el directorio que hace de unidad C:; si falta,\n"
    "                  ${XDG_DATA_HOME:-$HOME/.local/share}/durmar/c\n"
    "  COMSPEC         el intérprete que ejecuta cada orden como «$COMSPEC /c orden»;\n"
    "                  si falta, durmar-interprete junto al programa (la alternativa de\n"
    "                  Debian: durmar-logind si está instalado, si no durmar-cmd), y\n"
    "                  donde no la hay, durmar-cmd junto al programa\n"
    "  DURMAR_ENSAYO   con 1, durmar-logind sólo ensaya: logind contesta de verdad y el\n"
    "                  apagado se anula en el acto, sin que quede nada pendiente\n"
    "\n"
    "Con durmar-logind instalado (o con COMSPEC=/ruta/de/durmar-logind delante):\n"
    "  DURMAR_ENSAYO=1 durmar   un ensayo: nada se apaga\n"
    "  durmar                   de verdad: el apagado que se programe, se hará\n"
    "\n"
    "Estado de salida:\n"
    "  48        la ejecución llegó a los créditos\n"
    "  0         --help o --version\n"
    "  1         --help o --version sin poder escribir en la salida estándar\n"
    "  2         un argumento no válido, sin terminal en la entrada y la salida, una\n"
    "            terminal sin secuencias de escape (TERM=dumb), sin carpeta personal\n"
    "            ni DURMAR_DRIVE_C, o sin descriptores de archivo libres\n"
    "  130       Ctrl+C al escribir un número o durante una cuenta atrás (SIGINT)\n"
    "  143, 129  terminado por SIGTERM o SIGHUP\n"
    "  128 + n   terminado por otra señal n\n"};

// descripcion already ends its line, so the newline that opens this help leaves a blank line; the
// posix help has none and carries on the paragraph.
constexpr Textos windows{
    "Uso: durmar [/? | --help | --version]\n",
    "\n"
    "Sin argumentos se abre el programa en la ventana de consola.\n"
    "No admite otros argumentos que estos:\n"
    "  /?, --help  muestra esta ayuda y termina\n"
    "  --version   muestra la versión y termina\n"
    "\n"
    "Entorno:\n"
    "  COMSPEC  el intérprete de órdenes de Windows que ejecuta cada orden\n"
    "           (normalmente C:\\Windows\\system32\\cmd.exe)\n"
    "Los archivos del programa están en la unidad C: (C:\\durmar.cnf, C:\\windows\\MVXPER.KEY,\n"
    "C:\\windows\\mvxcred.kry).\n"
    "\n"
    "Estado de salida (ERRORLEVEL):\n"
    "  48           la ejecución llegó a los créditos\n"
    "  0            /?, --help o --version\n"
    "  1            /?, --help o --version sin poder escribir en la salida estándar\n"
    "  2            un argumento no válido, o sin ventana de consola\n"
    "  -1073741510  Ctrl+C al escribir un número o durante una cuenta atrás (0xC000013A)\n"};

bool pide_ayuda(std::string_view a, Sistema sistema) {
    // On posix "/?" is refused like any unknown argument.
    return a == "--help" || (sistema == Sistema::windows && a == "/?");
}

bool se_ve(char32_t c) {
    // The bounds let through the space (0x20) and the no-break space (0xA0), the first code points
    // after each excluded range.
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

// A control character (C0, DEL or C1, whether as a raw byte or encoded) would split the one
// line of the error or act on the terminal, and bytes that are no UTF-8 at all are read by
// some terminals as C1 controls: each such character or byte shows as '?'.
std::string a_la_vista(std::string_view a) {
    std::string r;
    while (!a.empty()) {
        texto::CaracterUtf8 c = texto::leer_utf8(a);
        if (c.estado == texto::CaracterUtf8::Estado::completo && se_ve(c.punto))
            r.append(a.substr(0, c.largo));
        else
            r.append(c.estado == texto::CaracterUtf8::Estado::completo ? 1 : c.largo, '?');
        a.remove_prefix(c.largo);
    }
    return r;
}

Resultado rechazar(std::string_view que, std::string_view a, const Textos& t) {
    return {mal_uso, "",
            "durmar: " + std::string(que) + " «" + a_la_vista(a) + "»\n" + std::string(t.uso)};
}

}  // namespace

std::optional<Resultado> responder(const std::vector<std::string>& argumentos, Sistema sistema) {
    // Has to come first, since front() below needs an element.
    if (argumentos.empty()) return std::nullopt;
    const Textos& t = sistema == Sistema::windows ? windows : posix;
    const std::string& a = argumentos.front();
    // The first argument is judged before the count: "--foo --help" is refused for --foo, while
    // "--version --help" is refused for --help.
    if (a != "--version" && !pide_ayuda(a, sistema)) return rechazar("argumento no válido:", a, t);
    if (argumentos.size() > 1) return rechazar("sobra el argumento", argumentos[1], t);
    // DURMAR_VERSION must be a string literal, because it is joined to its neighbours at compile
    // time.
    if (a == "--version") return Resultado{bien, "durmar " DURMAR_VERSION "\n", ""};
    return Resultado{
        bien, std::string(t.uso) + "\n" + std::string(descripcion) + std::string(t.ayuda), ""};
}

Resultado salida_perdida() {
    return {fallo, "", "durmar: no se pudo escribir la respuesta en la salida estándar.\n"};
}

}  // namespace argumentos
